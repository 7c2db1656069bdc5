#include "app/cli/CommandTable.h"

#include "app/cli/Options.h"
#include "exchange/TestSupport.h"
#include "support/InProcessCli.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

using korvane::cli::Command;
using korvane::cli::commands;
using korvane::cli::Opens;

// A command as the user writes it: its name, and the option that chooses its form.
QString formOf(const Command& command)
{
    const QString name = QString::fromLatin1(command.name);
    return command.chosenBy ? name + QStringLiteral(" --") + command.chosenBy->names().constLast() : name;
}

QString helpText()
{
    const korvane::testing::CliRun help = korvane::testing::runCliHere({QStringLiteral("--help")});
    EXPECT_EQ(help.status, 0) << help.err.toStdString();
    return help.out;
}

} // namespace

// --help lists the table's commands in its order, each under its own name with the options it
// takes, and the commands it says only read are those the table opens the catalogue to read.
TEST(CommandTableTest, TheHelpListsEveryCommandAsTheTableHasIt)
{
    const QString help = helpText();
    QString lines;
    QStringList reading;
    for (const Command& command : commands()) {
        SCOPED_TRACE(formOf(command).toStdString());
        const QString text = QString::fromUtf8(command.help);
        EXPECT_TRUE(text.startsWith(QStringLiteral("  ") + formOf(command) + QLatin1Char(' '))) << text.toStdString();
        EXPECT_TRUE(text.endsWith(QLatin1Char('\n')));
        for (const QCommandLineOption* option : command.options)
            EXPECT_TRUE(text.contains(QStringLiteral("--") + option->names().constLast())) << text.toStdString();
        lines += text;
        if (command.opens == Opens::ToRead)
            reading << formOf(command);
    }
    EXPECT_TRUE(help.contains(QStringLiteral("\nCommands:\n") + lines + QStringLiteral("\nOptions:\n")))
        << help.toStdString();
    EXPECT_TRUE(help.simplified().contains(QStringLiteral("commands that only read (%1) need an existing catalogue")
                                               .arg(reading.join(QStringLiteral(", ")))))
        << help.toStdString();
}

// Every option a command takes is one the program reads, and two forms of a name take none in
// common: the option given chooses the form.
TEST(CommandTableTest, EachOptionBelongsToTheCommandsThatTakeIt)
{
    const auto& known = korvane::cli::commandOptions();
    QMap<QString, QList<const QCommandLineOption*>> taken;
    for (const Command& command : commands()) {
        SCOPED_TRACE(formOf(command).toStdString());
        for (const QCommandLineOption* option : command.options) {
            EXPECT_NE(std::find(known.begin(), known.end(), option), known.end())
                << option->names().constLast().toStdString();
            EXPECT_FALSE(taken[QString::fromLatin1(command.name)].contains(option));
            taken[QString::fromLatin1(command.name)] << option;
        }
        if (command.chosenBy) {
            EXPECT_NE(
                std::find(command.options.begin(), command.options.end(), command.chosenBy), command.options.end());
        }
    }
    for (const QCommandLineOption* option : known) {
        EXPECT_TRUE(std::any_of(commands().begin(), commands().end(), [&](const Command& command) {
            return std::find(command.options.begin(), command.options.end(), option) != command.options.end();
        })) << option->names().constLast().toStdString();
    }
}

// The bash completion offers the table's commands, no more and no fewer.
TEST(CommandTableTest, TheCompletionOffersEveryCommand)
{
    QFile completion(QStringLiteral(KORVANE_SOURCE_DIR "/data/bash-completion/korvane-cli"));
    ASSERT_TRUE(completion.open(QIODevice::ReadOnly));
    const QString script = QString::fromUtf8(completion.readAll());
    static const QRegularExpression commandWords(QStringLiteral("compgen -W '(import [a-z ]+)'"));
    const QRegularExpressionMatch offered = commandWords.match(script);
    ASSERT_TRUE(offered.hasMatch()) << script.toStdString();
    QStringList completed = offered.captured(1).split(QLatin1Char(' '));
    QStringList named;
    for (const Command& command : commands())
        if (!named.contains(QString::fromLatin1(command.name)))
            named << QString::fromLatin1(command.name);
    EXPECT_EQ(completed, named);
}

// How each command opens the catalogue --db names is how the table says: one that opens none or
// opens it to read makes no catalogue where there is none (and one that reads fails there); one
// that writes makes it.
TEST(CommandTableTest, EachCommandOpensTheCatalogueAsTheTableSays)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString exchangeFile = folder.filePath(QStringLiteral("parts.ktz"));
    {
        QFile file(exchangeFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(korvane::exchange::test::ownComponentFile());
    }
    const QString source = folder.filePath(QStringLiteral("source.mdb"));
    ASSERT_EQ(korvane::testing::runCliHere({QStringLiteral("--db"), source, QStringLiteral("clear")}).status, 0);
    // Arguments each command accepts besides --db; a form's own option among them.
    const QMap<QString, QStringList> examples {
        {QStringLiteral("import"), {exchangeFile}},
        {QStringLiteral("export"), {folder.filePath(QStringLiteral("out.ktz"))}},
        {QStringLiteral("search"), {QStringLiteral("--code"), QStringLiteral("1F")}},
        {QStringLiteral("clear"), {}},
        {QStringLiteral("show"), {exchangeFile}},
        {QStringLiteral("package"), {QStringLiteral("SOT-23")}},
        {QStringLiteral("package --list"), {QStringLiteral("--list")}},
        {QStringLiteral("check"), {}},
        {QStringLiteral("copy"), {source, folder.filePath(QStringLiteral("copied.mdb"))}},
    };
    int catalogues = 0;
    for (const Command& command : commands()) {
        const QString form = formOf(command);
        SCOPED_TRACE(form.toStdString());
        ASSERT_TRUE(examples.contains(form)) << "a command this test does not know";
        const QString catalogue = folder.filePath(QStringLiteral("catalogue-%1.mdb").arg(++catalogues));
        const korvane::testing::CliRun run = korvane::testing::runCliHere(
            QStringList {QStringLiteral("--db"), catalogue, QString::fromLatin1(command.name)} + examples.value(form));
        switch (command.opens) {
        case Opens::Nothing:
            EXPECT_EQ(run.status, 0) << run.err.toStdString();
            EXPECT_FALSE(QFile::exists(catalogue));
            break;
        case Opens::ToRead:
            EXPECT_EQ(run.status, 1) << run.err.toStdString();
            EXPECT_TRUE(run.err.contains(catalogue)) << run.err.toStdString();
            EXPECT_FALSE(QFile::exists(catalogue));
            break;
        case Opens::ToWrite:
            EXPECT_EQ(run.status, 0) << run.err.toStdString();
            EXPECT_TRUE(QFile::exists(catalogue));
            break;
        }
    }
}
