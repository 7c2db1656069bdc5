/*
 * Runs the two programs as child processes and checks how the language setting affects them. One
 * test walks a table of faulty command lines and compares exit status and the end of stderr; the
 * other runs one series of commands twice, with and without KORVANE_LANGUAGE=en, and compares what
 * comes back. Both go through one helper that fixes the locale variables, so a difference between
 * runs comes from the arguments or the environment a test adds. Each test works in temporary
 * folders of its own.
 */
#include "support/CliProcess.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using korvane::testing::CliLimits;
using korvane::testing::CliOutcome;
using korvane::testing::runProgram;

namespace {

const QString sample = QStringLiteral(KORVANE_SOURCE_DIR "/samples/sample.ktz");

CliOutcome runIn(
    const QString& program, const QString& folder, const QStringList& arguments, const QStringList& environment)
{
    CliLimits limits;
    // Relative file names in the arguments resolve here, so whatever a run creates by such a name
    // goes away with the caller's temporary folder.
    limits.workingDirectory = folder;
    // A locale that asks for English changes nothing: only --language and KORVANE_LANGUAGE do.
    limits.environment = QStringList {QStringLiteral("LANG=en_US.UTF-8"), QStringLiteral("LANGUAGE=en"),
                             QStringLiteral("QT_QPA_PLATFORM=no-such-platform")}
                         + environment;
    // Two minutes for each run, not for the whole test.
    limits.timeoutMs = 120000;
    return runProgram(program, arguments, limits);
}

} // namespace

// The faults and failures both programs tell, in the language the option or the environment asks
// for; the option wins over the environment, and Chinese is the default whatever the locale.
TEST(EnglishMessages, BothProgramsTellTheirFaultsInTheLanguageAskedFor)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Opening for writing and closing at once leaves an existing file of zero bytes, which the
    // show cases need: they expect the message for an empty file, not for a missing one.
    QFile empty(folder.filePath(QStringLiteral("empty.ktz")));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    const QString cli = QStringLiteral(KORVANE_CLI);
    const QString window = QStringLiteral(KORVANE_WINDOW);
    const QString english = QStringLiteral("KORVANE_LANGUAGE=en");
    struct Case
    {
        QString program;
        QStringList arguments;
        QStringList environment;
        int status;
        // Only the ending is compared, so text printed before the message does not fail a case.
        QString err; // how stderr ends
    };
    // Status 2 goes with faults in the command line or the language setting, 1 with a command that
    // failed on its file. The window cases also fix an order: as no such Qt platform exists, the
    // window program must report the fault and exit before it sets up its GUI, or Qt would abort
    // it. A language that is not known, such as fr or de, is itself reported in Chinese.
    const Case cases[] = {
        {cli, {QStringLiteral("--language"), QStringLiteral("en"), QStringLiteral("--foo")}, {}, 2,
            QStringLiteral("korvane-cli: unknown option --foo\nkorvane-cli --help shows the usage\n")},
        {cli, {QStringLiteral("--foo")}, {english}, 2,
            QStringLiteral("korvane-cli: unknown option --foo\nkorvane-cli --help shows the usage\n")},
        {cli, {QStringLiteral("search"), QStringLiteral("--language=en")}, {}, 2,
            QStringLiteral(
                "korvane-cli: search needs --type TEXT or --code TEXT\nkorvane-cli --help shows the usage\n")},
        {cli, {QStringLiteral("--language"), QStringLiteral("zh"), QStringLiteral("--foo")}, {english}, 2,
            QStringLiteral("korvane-cli: 未知选项 --foo\nkorvane-cli --help 查看用法\n")},
        {cli, {QStringLiteral("--foo")}, {}, 2,
            QStringLiteral("korvane-cli: 未知选项 --foo\nkorvane-cli --help 查看用法\n")},
        {cli, {QStringLiteral("--language"), QStringLiteral("fr"), QStringLiteral("clear")}, {}, 2,
            QStringLiteral("korvane-cli: --language 的值 fr 不是 zh 或 en\nkorvane-cli --help 查看用法\n")},
        {cli, {QStringLiteral("clear")}, {QStringLiteral("KORVANE_LANGUAGE=de")}, 2,
            QStringLiteral("korvane-cli: KORVANE_LANGUAGE 的值 de 不是 zh 或 en\nkorvane-cli --help 查看用法\n")},
        {cli, {QStringLiteral("show"), empty.fileName()}, {english}, 1,
            QStringLiteral("korvane-cli: exchange file %1 is empty.\n").arg(empty.fileName())},
        {cli, {QStringLiteral("show"), empty.fileName()}, {}, 1,
            QStringLiteral("korvane-cli: 交换文件 %1 是空的。\n").arg(empty.fileName())},
        {window, {QStringLiteral("--language"), QStringLiteral("en"), QStringLiteral("--bogus")}, {}, 2,
            QStringLiteral("korvane: unknown option --bogus\nkorvane --help shows the usage\n")},
        {window, {QStringLiteral("--db")}, {english}, 2,
            QStringLiteral("korvane: option --db lacks its value (CATALOGUE)\nkorvane --help shows the usage\n")},
        {window, {QStringLiteral("--bogus")}, {}, 2,
            QStringLiteral("korvane: 未知选项 --bogus\nkorvane --help 查看用法\n")},
        {window, {QStringLiteral("--language=xx")}, {}, 2,
            QStringLiteral("korvane: --language 的值 xx 不是 zh 或 en\nkorvane --help 查看用法\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.environment.join(u' ') + u' ' + c.program + u' ' + c.arguments.join(u' ')).toStdString());
        const CliOutcome run = runIn(c.program, folder.path(), c.arguments, c.environment);
        // A crash ends the whole test here, leaving later cases unrun, while a wrong status or
        // text below lets the loop go on.
        ASSERT_FALSE(run.crashed) << run.err.toStdString();
        EXPECT_EQ(run.status, c.status) << run.err.toStdString();
        EXPECT_TRUE(run.err.endsWith(c.err)) << run.err.toStdString();
    }
}

// The same commands give the same rows, files and statuses in either language; only the words
// of the messages differ.
TEST(EnglishMessages, SwitchingToEnglishChangesNoBehaviour)
{
    struct Outcome
    {
        QList<int> statuses;
        QStringList outputs;
        QByteArray exported;
    };
    // Each call gets a fresh folder, so the second language does not start from files the first
    // left there.
    auto runAll = [](const QStringList& environment) {
        QTemporaryDir folder;
        const QString cli = QStringLiteral(KORVANE_CLI);
        const QString exported = folder.filePath(QStringLiteral("out.ktz"));
        // Order matters: import comes first, so that the searches, check and export have its data
        // to work on.
        const QList<QStringList> commands {
            {QStringLiteral("import"), sample},
            {QStringLiteral("search"), QStringLiteral("--code"), QStringLiteral("1A")},
            {QStringLiteral("search"), QStringLiteral("--code"), QStringLiteral("1A"), QStringLiteral("--similar"),
                QStringLiteral("--rotated")},
            {QStringLiteral("search"), QStringLiteral("--type"), QStringLiteral("BC8")},
            {QStringLiteral("package"), QStringLiteral("--list")},
            {QStringLiteral("check")},
            {QStringLiteral("export"), exported},
        };
        Outcome outcome;
        for (const QStringList& command : commands) {
            const CliOutcome run = runIn(cli, folder.path(), command, environment);
            outcome.statuses << run.status;
            // import and export tell what they did on stdout: counts, not rows.
            if (command.front() != QLatin1String("import"))
                outcome.outputs << run.out;
        }
        // The bytes are read now because the folder, and the file with it, is deleted when the
        // lambda returns.
        QFile file(exported);
        if (file.open(QIODevice::ReadOnly))
            outcome.exported = file.readAll();
        return outcome;
    };
    const Outcome chinese = runAll({});
    const Outcome english = runAll({QStringLiteral("KORVANE_LANGUAGE=en")});
    EXPECT_EQ(english.statuses, chinese.statuses);
    EXPECT_EQ(english.outputs, chinese.outputs);
    // An export that cannot be opened leaves this empty, and two empty results would pass the
    // comparison below.
    EXPECT_FALSE(chinese.exported.isEmpty());
    EXPECT_EQ(english.exported, chinese.exported);
    // Equal statuses could also mean that both runs failed alike, so success is required too: one
    // zero for each of the seven commands, in their order. A command added to the list needs
    // another zero here.
    EXPECT_EQ(chinese.statuses, QList<int>({0, 0, 0, 0, 0, 0, 0}));
}
