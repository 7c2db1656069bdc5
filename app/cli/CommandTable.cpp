/*
 * Holds the one table that the usage text, the choice of a command and the check of its options
 * all read. A name may stand in several entries, told apart by the option in chosenBy, so
 * commandNamed needs the parsed options as well as the name. commandTakes joins the options of all
 * entries of a name. A new command needs an entry here and a handler, and any new option must be
 * the shared object that the parser is given too.
 */
#include "app/cli/CommandTable.h"

#include "app/cli/Options.h"
#include "app/cli/commands/Handlers.h"

#include <algorithm>

namespace korvane::cli {

const std::vector<Command>& commands()
{
    // Built on the first call and constant from then on, so pointers to its entries stay valid
    // while the program runs. Fields left out of an entry take their defaults: no choosing option,
    // no options of its own. The fields that are given must follow the order in which Command
    // declares them.
    static const std::vector<Command> all {
        {
            .name = "import",
            .help = R"(  import FILE               merge an exchange file (.ktz) or a CSV file (.csv): components
                            whose type and marking code are not in the catalogue yet are added
    --format ktz|csv        the file's format, for - or a name of another extension
)",
            .options = {&formatOption},
            .opens = Opens::ToWrite,
            .run = importFile,
        },
        {
            .name = "export",
            .help = R"(  export FILE               write every component to an exchange file, or to a CSV file when
                            FILE ends in .csv (replaced when it exists)
    --format ktz|csv        the file's format, for - or a name of another extension
)",
            .options = {&formatOption},
            .opens = Opens::ToRead,
            .run = exportFile,
        },
        {
            .name = "search",
            .help = R"(  search --type TEXT        list the components whose type contains TEXT
  search --code TEXT        list the components whose marking code contains TEXT
    --similar               with either: also where a character of TEXT was misread for a
                            look-alike (0 O D Q, 1 I L 7, 2 Z, 5 S, 6 G, 8 B, U V)
    --rotated               also where TEXT is the code read upside down (M9 for 6W);
                            with an option a last column MATCH says exact, similar or
                            rotated, and the rows are listed in that order
    --format tsv|csv        tsv: the rows tab-separated (the default); csv: a CSV file
)",
            .options = {&typeOption, &codeOption, &similarOption, &rotatedOption, &formatOption},
            .opens = Opens::ToRead,
            .run = search,
        },
        {
            .name = "clear",
            .help = R"(  clear                     delete every component (packages stay)
)",
            .opens = Opens::ToWrite,
            .run = clear,
        },
        {
            .name = "show",
            .help = R"(  show FILE                 print an exchange file's column names and rows; needs no catalogue
)",
            .opens = Opens::Nothing,
            .run = show,
        },
        {
            .name = "package",
            .help = R"(  package NAME [--image FILE] [--outline FILE]
                            add the package when it is missing and store the given pictures
                            (BMP, PNG or JPEG of at most 2048 x 2048 pixels; stored as BMP)
)",
            .options = {&imageOption, &outlineOption},
            .opens = Opens::ToWrite,
            .run = storePackage,
        },
        {
            .name = "package",
            .chosenBy = &listOption,
            .help = R"(  package --list            list the packages and which pictures they have
)",
            .options = {&listOption},
            .opens = Opens::ToRead,
            .run = listPackages,
        },
        {
            .name = "check",
            .help = R"(  check                     run the database engine's integrity check on the catalogue;
                            prints ok, or what is damaged or stored in a form that export
                            and copy cannot write (exit status 1)
)",
            .opens = Opens::ToRead,
            .run = check,
        },
        {
            .name = "copy",
            .help = R"(  copy FROM TO [--replace]  copy both tables, pictures included, from one catalogue to another
                            (a file to a server or back); a target that holds rows is refused
                            unless --replace is given
)",
            .options = {&replaceOption},
            // It opens the two catalogues it names itself.
            .opens = Opens::Nothing,
            .run = copy,
        },
    };
    return all;
}

const Command* commandNamed(const QString& name, const QCommandLineParser& parser)
{
    const Command* own = nullptr;
    for (const Command& command : commands()) {
        if (name != QLatin1String(command.name))
            continue;
        // The plain form is only remembered, since a later entry may still be chosen by its
        // option. "package --list" passes the first package entry and returns the second; "package
        // SOT23" finds --list unset there and falls back to the first.
        if (!command.chosenBy)
            own = &command;
        else if (parser.isSet(*command.chosenBy))
            return &command;
    }
    // Still null when no entry has the name, or when its only entries wait for an option that was
    // not given.
    return own;
}

bool commandTakes(const QString& name, const QCommandLineOption& option)
{
    // Looks through all forms of the name, not just the chosen one: "package --list --image F"
    // passes, because the storing form lists --image. "check --format csv" does not, as check
    // lists no options, and an unknown name gives false.
    return std::any_of(commands().begin(), commands().end(), [&](const Command& command) {
        // Compares addresses, not option names: an entry has to point at the very object that is
        // asked about, and a copy of an option would never match.
        return name == QLatin1String(command.name)
               && std::find(command.options.begin(), command.options.end(), &option) != command.options.end();
    });
}

} // namespace korvane::cli
