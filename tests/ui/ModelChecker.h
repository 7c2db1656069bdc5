#pragma once

#include <QAbstractItemModelTester>
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

namespace korvane::testing {

// Qt's model tester over a model for as long as this lives; what it finds wrong is collected
// from its log category and reported as a test failure when the checker goes.
class ModelChecker
{
public:
    explicit ModelChecker(QAbstractItemModel* model)
        : m_outerFindings(s_findings)
    {
        s_findings = &m_findings;
        m_previous = qInstallMessageHandler(&ModelChecker::collect);
        // A checker inside another hands other messages on to the handler outside both, never
        // to itself.
        if (m_previous != &ModelChecker::collect)
            s_previous = m_previous;
        m_tester = std::make_unique<QAbstractItemModelTester>(
            model, QAbstractItemModelTester::FailureReportingMode::Warning);
    }

    ~ModelChecker()
    {
        m_tester.reset();
        qInstallMessageHandler(m_previous);
        s_findings = m_outerFindings;
        EXPECT_TRUE(m_findings.isEmpty()) << m_findings.join(QLatin1Char('\n')).toStdString();
    }

    ModelChecker(const ModelChecker&) = delete;
    ModelChecker& operator=(const ModelChecker&) = delete;

    const QStringList& findings() const { return m_findings; }

private:
    static void collect(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (s_findings && type == QtWarningMsg && qstrcmp(context.category, "qt.modeltest") == 0)
            s_findings->append(message);
        else if (s_previous)
            s_previous(type, context, message);
    }

    static inline QStringList* s_findings = nullptr;
    static inline QtMessageHandler s_previous = nullptr;
    QStringList* m_outerFindings;
    QtMessageHandler m_previous = nullptr;
    QStringList m_findings;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
};

} // namespace korvane::testing
