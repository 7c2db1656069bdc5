#include "app/commandline/CommandLine.h"

#include "app/VersionInfo.h"
#include "core/FileName.h"

#include <QCoreApplication>

namespace korvane::commandline {

namespace {

// The text of an option as the user wrote it, without a value.
QString written(const QString& argument)
{
    const qsizetype equals = argument.indexOf(QLatin1Char('='));
    return argument.startsWith(QLatin1String("--")) && equals > 0 ? argument.left(equals) : argument;
}

const QCommandLineOption* optionNamed(const QList<QCommandLineOption>& options, const QString& name)
{
    for (const QCommandLineOption& option : options) {
        if (option.names().contains(name))
            return &option;
    }
    return nullptr;
}

bool looksLikeAnOption(const QString& argument)
{
    return argument.startsWith(QLatin1Char('-')) && argument != QLatin1String("-");
}

} // namespace

QStringList arguments(int argc, char** argv)
{
    QStringList list;
    list.reserve(argc);
    for (int i = 0; i < argc; ++i)
        list << fileNameFromBytes(QByteArray(argv[i]));
    return list;
}

QString versionLine(const QString& program)
{
    // The number the running executable's own version block carries, which the window's status
    // bar shows too; the program's name alone when it has none.
    const QString version = app::versioninfo::fileVersion(QStringLiteral("/proc/self/exe"));
    return version.isEmpty() ? program : QStringLiteral("%1 %2").arg(program, version);
}

QString usageErrorText(const QString& program, const QString& fault)
{
    return QCoreApplication::translate("korvane::commandline", "%1: %2\n%1 --help 查看用法\n")
        .arg(program, readableNames(fault));
}

void parse(QCommandLineParser& parser, const QList<QCommandLineOption>& options, const QStringList& arguments)
{
    // QCommandLineParser's own messages are English and take the next argument as a value
    // whatever it is; the faults are found here first, in the order they were written.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String("--"))
            break;
        if (!looksLikeAnOption(argument))
            continue;
        const bool isLong = argument.startsWith(QLatin1String("--"));
        const QString name = written(argument).sliced(isLong ? 2 : 1);
        // A short option stands alone: "-hv" is no option of these programs.
        const QCommandLineOption* option
            = (isLong && name.size() > 1) || (!isLong && name.size() == 1) ? optionNamed(options, name) : nullptr;
        if (!option)
            throw UsageError(QCoreApplication::translate("korvane::commandline", "未知选项 %1").arg(written(argument)));
        const bool valueGiven = isLong && argument.size() > written(argument).size();
        if (option->valueName().isEmpty()) {
            if (valueGiven)
                throw UsageError(
                    QCoreApplication::translate("korvane::commandline", "选项 %1 不接受值").arg(written(argument)));
            continue;
        }
        if (valueGiven)
            continue;
        if (i + 1 >= arguments.size())
            throw UsageError(QCoreApplication::translate("korvane::commandline", "选项 %1 缺少值（%2）")
                                 .arg(argument, option->valueName()));
        if (looksLikeAnOption(arguments[i + 1]))
            throw UsageError(QCoreApplication::translate(
                "korvane::commandline", "选项 %1 缺少值（%2）：%3 是一个选项；以 - 开头的值写成 %1=%3")
                                 .arg(argument, option->valueName(), arguments[i + 1]));
        ++i;
    }
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    parser.addOptions(options);
    if (!parser.parse(arguments))
        throw UsageError(parser.errorText());
}

QString onlyValue(const QCommandLineParser& parser, const QCommandLineOption& option)
{
    const QStringList values = parser.values(option);
    if (values.size() > 1)
        throw UsageError(QCoreApplication::translate("korvane::commandline", "选项 --%1 只能给出一次")
                             .arg(option.names().constLast()));
    return values.isEmpty() ? QString() : values.front();
}

} // namespace korvane::commandline
