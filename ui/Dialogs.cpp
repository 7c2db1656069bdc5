/*
 * Shows the program's message, question and file dialogs, or stands in for them under test. Each
 * function first looks at the shared s_script pointer: when it is set, no dialog opens, texts are
 * recorded and answers are taken from the front of its queues. An empty queue then counts as the
 * user cancelling, so it is the pointer and not the queue that decides whether a real dialog
 * appears. The file dialogs also translate the classic filter form into Qt's.
 */
#include "ui/Dialogs.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace korvane::ui {

void Dialogs::message(QWidget* parent, const QString& text, MessageKind kind)
{
    if (s_script) {
        // The two queues grow together, so an index in one matches the same index in the other.
        s_script->messagesShown.push_back(text);
        s_script->messageKinds.push_back(kind);
        return;
    }
    if (kind == MessageKind::Error)
        QMessageBox::critical(parent, QStringLiteral("Korvane"), text, QMessageBox::Ok);
    else
        QMessageBox::information(parent, QStringLiteral("Korvane"), text, QMessageBox::Ok);
}

bool Dialogs::confirm(QWidget* parent, const QString& text)
{
    if (s_script) {
        s_script->questionsAsked.push_back(text);
        if (s_script->confirmations.empty())
            return false;
        const bool answer = s_script->confirmations.front();
        s_script->confirmations.pop_front();
        return answer;
    }
    // Cancel is the default button, so pressing Enter at once does not confirm.
    return QMessageBox::question(
               parent, QStringLiteral("Korvane"), text, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel)
           == QMessageBox::Ok;
}

SaveAnswer Dialogs::askSave(QWidget* parent, const QString& text)
{
    if (s_script) {
        s_script->questionsAsked.push_back(text);
        // The question is recorded even when no answer is queued.
        if (s_script->saveAnswers.empty())
            return SaveAnswer::Cancel;
        const SaveAnswer answer = s_script->saveAnswers.front();
        s_script->saveAnswers.pop_front();
        return answer;
    }
    QMessageBox box(QMessageBox::Question, QStringLiteral("Korvane"), text,
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, parent);
    box.button(QMessageBox::Save)->setText(QCoreApplication::translate("korvane::ui::Dialogs", "保存"));
    box.button(QMessageBox::Discard)->setText(QCoreApplication::translate("korvane::ui::Dialogs", "不保存"));
    box.button(QMessageBox::Cancel)->setText(QCoreApplication::translate("korvane::ui::Dialogs", "取消"));
    box.setDefaultButton(QMessageBox::Save);
    box.setEscapeButton(QMessageBox::Cancel);
    box.exec();
    // Whatever is neither Save nor Discard, including closing the box, ends as Cancel.
    if (box.clickedButton() == box.button(QMessageBox::Save))
        return SaveAnswer::Save;
    if (box.clickedButton() == box.button(QMessageBox::Discard))
        return SaveAnswer::Discard;
    return SaveAnswer::Cancel;
}

namespace {

// The empty string returned for an empty queue is the same result a cancelled file dialog gives.
QString scriptedFileName(Dialogs::Script* script)
{
    if (script->fileNames.empty())
        return {};
    QString name = script->fileNames.front();
    script->fileNames.pop_front();
    return name;
}

// "KTZ 数据格式(*.ktz)|*.ktz" is the classic description|pattern form; Qt wants "description (pattern)".
QString qtFilter(const QString& filter)
{
    // Parts come in pairs of description and patterns: "Text|*.txt;*.log|All|*.*" becomes "Text
    // (*.txt *.log);;All (*.*)". A last part without a partner is left out.
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        const QString patterns = QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' '));
        // A description that already has a parenthesis is used unchanged, since adding the
        // patterns would repeat them.
        filters << (parts[i].contains(QLatin1Char('(')) ? parts[i] : QStringLiteral("%1 (%2)").arg(parts[i], patterns));
    }
    // A filter without a bar yields no pairs and is passed on as it stands.
    return filters.isEmpty() ? filter : filters.join(QStringLiteral(";;"));
}

// The extension of a Qt filter's first pattern, "csv" of "CSV 文件(*.csv)"; empty when it has none.
QString extensionOfFilter(const QString& filter)
{
    const qsizetype star = filter.indexOf(QLatin1String("*."));
    if (star < 0)
        return {};
    // Starts after the "*." and stops at the first character that is not a letter or digit, so
    // "*.*" gives an empty extension and saveFile() falls back to its default.
    qsizetype end = star + 2;
    while (end < filter.size() && filter[end].isLetterOrNumber())
        ++end;
    return filter.mid(star + 2, end - star - 2);
}

} // namespace

QString Dialogs::openFile(QWidget* parent, const QString& title, const QString& filter)
{
    if (s_script)
        return scriptedFileName(s_script);
    return QFileDialog::getOpenFileName(parent, title, QString(), qtFilter(filter));
}

QString Dialogs::saveFile(QWidget* parent, const QString& title, const QString& filter, const QString& defaultSuffix)
{
    QString name;
    if (s_script) {
        name = scriptedFileName(s_script);
    } else {
        QFileDialog dialog(parent, title, QString(), qtFilter(filter));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(defaultSuffix);
        // A name typed without an extension takes the one of the file type chosen.
        QObject::connect(
            &dialog, &QFileDialog::filterSelected, &dialog, [&dialog, defaultSuffix](const QString& chosen) {
                const QString extension = extensionOfFilter(chosen);
                dialog.setDefaultSuffix(extension.isEmpty() ? defaultSuffix : extension);
            });
        // The dialog returns the name of an existing file without asking about overwriting it.
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return {};
        name = dialog.selectedFiles().constFirst();
    }
    // Covers scripted names as well: "report" with the suffix csv becomes "report.csv", while
    // "report.txt" is kept. An empty name stays empty, so it still means cancelled.
    if (!name.isEmpty() && QFileInfo(name).suffix().isEmpty())
        name += QLatin1Char('.') + defaultSuffix;
    return name;
}

} // namespace korvane::ui
