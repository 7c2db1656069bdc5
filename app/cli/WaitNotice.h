#pragma once

#include "catalogue/db/Wait.h"

#include <cstdio>

namespace korvane::cli {

// korvane-cli's word on stderr, said once, that a command waits for another program that holds
// the catalogue, and for how long at most.
class StderrWaitNotice final : public db::WaitObserver
{
public:
    explicit StderrWaitNotice(std::FILE* err);

    void waitStarted(const QString& where) override;
    void stillWaiting() override { }
    void waitEnded() override { }

private:
    std::FILE* m_err;
    bool m_said = false;
    db::WaitObserverInstalled m_installed;
};

} // namespace korvane::cli
