#pragma once

#include <QString>
#include <deque>
#include <optional>

class QWidget;

namespace korvane::ui {

enum class MessageKind { Error, Information };
enum class SaveAnswer { Save, Discard, Cancel };

// Every modal question the program asks goes through here, so that tests can answer it.
// With no scripted answer queued, the real dialog is shown.
class Dialogs
{
public:
    // Errors show the error icon, plain information the information icon.
    static void message(QWidget* parent, const QString& text, MessageKind kind = MessageKind::Error);
    static bool confirm(QWidget* parent, const QString& text); // OK / Cancel
    // 保存 / 不保存 / 取消 for changes that would otherwise be lost; closing the box is 取消.
    static SaveAnswer askSave(QWidget* parent, const QString& text);
    // An empty result means the user cancelled.
    static QString openFile(QWidget* parent, const QString& title, const QString& filter);
    static QString saveFile(QWidget* parent, const QString& title, const QString& filter, const QString& defaultSuffix);

    // Test seam: answers taken in order instead of showing a dialog.
    struct Script
    {
        std::deque<bool> confirmations;
        std::deque<SaveAnswer> saveAnswers; // none left: 取消
        std::deque<QString> fileNames;
        std::deque<QString> messagesShown; // filled by message() while scripted
        std::deque<MessageKind> messageKinds; // the kind of each of messagesShown
        std::deque<QString> questionsAsked; // by confirm() and askSave()
    };
    static void setScript(Script* script) { s_script = script; }
    static Script* script() { return s_script; }

private:
    static inline Script* s_script = nullptr;
};

// A file dialog's settings, which each user sets before showing it.
struct OpenFileDialog
{
    QString title;
    QString filter;
    QString execute(QWidget* parent) const { return Dialogs::openFile(parent, title, filter); }
};

struct SaveFileDialog
{
    QString title;
    QString filter;
    QString defaultExt; // a name typed without an extension gets this one
    QString execute(QWidget* parent) const { return Dialogs::saveFile(parent, title, filter, defaultExt); }
};

} // namespace korvane::ui
