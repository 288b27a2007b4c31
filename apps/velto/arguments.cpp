// Parsing of velto's command line: a command word, its options (also as --name=value) and files.
#include "arguments.hpp"

#include "documents/documentreader.hpp"

#include <algorithm>
#include <array>
#include <charconv>

namespace velto::cli
{
namespace
{
// Which commands accept an option, as a bit mask of Command values.
constexpr unsigned bit(Command c)
{
    // The enumerator's value is the bit's position: Check is 1 and gives 2, Lsp is 5 and gives 32.
    // Reordering Command changes the masks but keeps them consistent, since they are all built
    // here.
    return 1u << static_cast<unsigned>(c);
}
// 2 | 4 | 8 = 14, so a test against Serve's bit, 16, gives 0.
constexpr unsigned CLIENT_COMMANDS = bit(Command::Check) | bit(Command::Probe) | bit(Command::Info);
constexpr unsigned LSP = bit(Command::Lsp);

// Ties a row of OPTIONS to its case in apply, so that the spelling of an option is kept in the
// table. A new enumerator needs both: without the case, the option would be accepted and do
// nothing.
enum class Option
{
    Format,
    FailOn,
    Include,
    Exclude,
    Hidden,
    NoIgnore,
    Color,
    Lang,
    UiLang,
    Ignore,
    Jobs,
    Quiet,
    Config,
    Server,
    Host,
    Port,
    InputFormat
};

// What the parser has to know about an option before it looks at the value: its spelling, whether
// a value follows, and which commands accept it. Checking the value itself is left to apply.
struct OptionSpec
{
    std::string_view name;
    Option option;
    // When true, the value is the text after "=" or else the next argument; when false, an "="
    // after the name is an error.
    bool takesValue;
    // A union of bit() values, tested only after all arguments are read, because the command may
    // come after the option.
    unsigned commands;
};

// --help, -h, --version and the bare "--" have no row, because parseArguments handles them before
// it searches here. A new row also needs its line in the help text of each command in its mask.
constexpr std::array OPTIONS{
    OptionSpec{"--format", Option::Format, true, CLIENT_COMMANDS},
    OptionSpec{"--fail-on", Option::FailOn, true, bit(Command::Check)},
    OptionSpec{"--include", Option::Include, true, bit(Command::Check)},
    OptionSpec{"--exclude", Option::Exclude, true, bit(Command::Check)},
    OptionSpec{"--hidden", Option::Hidden, false, bit(Command::Check)},
    OptionSpec{"--no-ignore", Option::NoIgnore, false, bit(Command::Check)},
    OptionSpec{"--color", Option::Color, true, bit(Command::Check)},
    OptionSpec{"--lang", Option::Lang, true, bit(Command::Check) | LSP},
    OptionSpec{"--ui-lang", Option::UiLang, true, CLIENT_COMMANDS | LSP},
    OptionSpec{"--ignore", Option::Ignore, true, bit(Command::Check)},
    OptionSpec{"--jobs", Option::Jobs, true, bit(Command::Check) | LSP},
    OptionSpec{"--quiet", Option::Quiet, false, CLIENT_COMMANDS},
    OptionSpec{"--config", Option::Config, true, CLIENT_COMMANDS | LSP},
    OptionSpec{"--server", Option::Server, true, CLIENT_COMMANDS | LSP},
    OptionSpec{"--host", Option::Host, true, bit(Command::Serve)},
    OptionSpec{"--port", Option::Port, true, bit(Command::Serve)},
    OptionSpec{"--input-format", Option::InputFormat, true, bit(Command::Check)},
};

// Shown for Command::None, which is what "velto --help" ends with, since a request for help is
// answered before a missing command is an error. As a raw literal it is printed with the line
// breaks and columns typed here.
constexpr std::string_view OVERVIEW = R"(usage: velto COMMAND [OPTIONS] [FILE...]

Proofreads text with the Velto component and a correction server.

Commands:
  check [FILE...]   proofread text files (standard input when none or "-")
  probe             show what the correction server offers
  info              show the component's identity and supported locales
  serve             run the reference correction server in the foreground
  lsp               run a language server on standard input and output

Run "velto COMMAND --help" for the options of a command.
  --help            show this text
  --version         show the program's version

Settings come from --config FILE, else $VELTO_CONFIG, else
$XDG_CONFIG_HOME/velto/config.json (or ~/.config/velto/config.json) when it exists.
The API key is read from the settings file or from $VELTO_API_KEY, never from the
command line. Without a configured server, a reference server runs in-process.

Exit status: 0 checked, no findings; 1 checked, findings; 2 usage or settings
error; 3 at least one paragraph was not checked.
)";

// Written by hand rather than built from OPTIONS, so a changed option, default or limit has to be
// changed here as well. "At most 8", for example, repeats MAX_DEFAULT_JOBS in commands.cpp.
constexpr std::string_view CHECK_HELP = R"(usage: velto check [OPTIONS] [FILE...]

Proofreads each paragraph of the files (plain text: a run of non-blank lines;
Markdown, OpenDocument text and Word documents: their prose), or of standard input
when no file or "-" is given, and prints the findings as they come. A folder is
walked recursively (sorted by name), taking the files of known types (.txt, .md,
.markdown, .odt, .docx) and skipping hidden names and what .gitignore ignores.

Options:
  --format FORMAT        text (default), json, sarif (SARIF 2.1.0), github
                         (workflow commands), checkstyle (XML) or rdjsonl (reviewdog)
  --fail-on KIND         spelling, grammar, style (default) or none: the least kind
                         of finding that makes the exit status 1
  --include GLOB         in folders, take only files matching GLOB (repeatable)
  --exclude GLOB         in folders, skip files and folders matching GLOB (repeatable)
  --hidden               also walk hidden files and folders
  --no-ignore            also take files that .gitignore ignores
  --color auto|always|never
                         colour the underlines (default auto: on a terminal, unless
                         $NO_COLOR is set or $TERM is dumb)
  --lang TAG|auto        language of the text: a tag (en-US), a language (de: its
                         configured locale) or auto (guessed per paragraph among the
                         configured locales); default: the first configured locale
  --ui-lang TAG          language of the messages (default from LC_ALL, LC_MESSAGES, LANG)
  --ignore RULE          drop the findings of a rule (repeatable)
  --input-format text|markdown|odt|docx
                         read every file as this format (default: by extension:
                         .md/.markdown, .odt, .docx; anything else is text)
  --jobs N               paragraphs checked at once (default: the cores, at most 8)
  --quiet                print nothing but errors; only the exit status tells
  --config FILE          settings file
  --server URL           correction server to use (sets BaseURL and IsEnabled)
  --help                 show this text

Exit status: 0 all paragraphs checked and no findings (of the --fail-on kinds); 1
all checked and at least one such finding; 2 usage or settings error, or a file
that could not be read (the others are still checked); 3 at least one paragraph
was not checked.
)";

constexpr std::string_view PROBE_HELP = R"(usage: velto probe [OPTIONS]

Asks the correction server whether it answers and which property sets and
dictionaries it offers ("IsReachable", "PropertySets", "Dictionaries").

Options:
  --format text|json     output format (default text)
  --ui-lang TAG          language of the messages
  --quiet                print nothing; only the exit status tells
  --config FILE          settings file
  --server URL           correction server to use
  --help                 show this text

Exit status: 0 reachable; 2 usage or settings error; 3 not reachable.
)";

constexpr std::string_view INFO_HELP = R"(usage: velto info [OPTIONS]

Shows the component's implementation name, its display name in the message
language, its supported service and its supported locales.

Options:
  --format text|json     output format (default text)
  --ui-lang TAG          language of the display name
  --quiet                print nothing
  --config FILE          settings file
  --server URL           correction server to use
  --help                 show this text
)";

// The defaults named here repeat the initial values of host and port in Arguments.
constexpr std::string_view SERVE_HELP = R"(usage: velto serve [--host ADDRESS] [--port N]

Runs the reference correction server in the foreground until interrupted (SIGINT
or SIGTERM) and prints its URL. With $VELTO_SERVER_API_KEY set, every request must
carry that key in its "access_token" header.

Options:
  --host ADDRESS         address to bind (default 127.0.0.1)
  --port N               port (default 0: a free one)
  --help                 show this text
)";

// The default of 4 jobs repeats DEFAULT_LSP_JOBS in runLsp.
constexpr std::string_view LSP_HELP = R"(usage: velto lsp [OPTIONS]

Runs a language server (the Language Server Protocol over standard input and
output) for editors: open plain-text and Markdown documents are proofread as they
change, with code actions for the suggestions. Settings come as for check, and from
the editor (initializationOptions, workspace/didChangeConfiguration).

Options:
  --lang TAG             language of the text (default: the first configured locale)
  --ui-lang TAG          language of the messages
  --jobs N               paragraphs checked at once (default 4)
  --config FILE          settings file
  --server URL           correction server to use
  --help                 show this text
)";

// Matches whole words in lower case; "Check" or "chk" give None, which parseArguments turns into a
// usage error. The words have to agree with those in commandName.
Command commandOf(std::string_view word)
{
    if (word == "check")
        return Command::Check;
    if (word == "probe")
        return Command::Probe;
    if (word == "info")
        return Command::Info;
    if (word == "serve")
        return Command::Serve;
    if (word == "lsp")
        return Command::Lsp;
    return Command::None;
}

// Compares full names, so an abbreviation such as "--form" is not found. The result points into
// the static table, not to a copy, and so Pending can keep it for the second pass. Null means that
// the option is unknown.
const OptionSpec* findOption(std::string_view name)
{
    for (const auto& entry : OPTIONS)
        if (entry.name == name)
            return &entry;
    return nullptr;
}

// Accepts decimal digits only, and only if they make up the whole text. With a maximum of 64, "8"
// gives 8, while "", "+8", " 8", "8x" and "65" give nothing.
std::optional<unsigned> parseNumber(std::string_view text, unsigned maximum)
{
    unsigned value = 0;
    const auto* end = text.data() + text.size();
    const auto [ptr, error] = std::from_chars(text.data(), end, value);
    // from_chars stops at the first character that is not a digit without calling it an error, so
    // "8x" is caught by ptr != end. A number too big for unsigned arrives as an error code, not as
    // a wrapped value.
    if (text.empty() || error != std::errc() || ptr != end || value > maximum)
        return std::nullopt;
    return value;
}

// An option that was read but not yet applied. The value stays empty for options that take none.
struct Pending
{
    const OptionSpec* entry;
    std::string value;
};

// Checks one value and stores it in args. The command has to be set and known to accept the
// option, because --format allows different values for check than for probe and info. Called in
// command-line order, it lets the last of a repeated option win, while --include, --exclude and
// --ignore collect their values.
void apply(Arguments& args, const Pending& p)
{
    const std::string& v = p.value;
    const std::string name(p.entry->name);
    switch (p.entry->option)
    {
    case Option::Format:
    {
        constexpr std::array<std::pair<std::string_view, Format>, 6> FORMATS{{
            {"text", Format::Text},
            {"json", Format::Json},
            {"sarif", Format::Sarif},
            {"github", Format::Github},
            {"checkstyle", Format::Checkstyle},
            {"rdjsonl", Format::Rdjsonl},
        }};
        // The comparison is exact, so "JSON" is refused like an unknown format.
        const auto it = std::find_if(FORMATS.begin(), FORMATS.end(),
                                     [&](const auto& entry) { return entry.first == v; });
        // Formats other than text and json belong to check.
        if (it == FORMATS.end() || (args.command != Command::Check && it->second != Format::Text &&
                                    it->second != Format::Json))
            throw UsageError(name +
                             (args.command == Command::Check
                                  ? ": expected text, json, sarif, github, checkstyle or "
                                    "rdjsonl, got \""
                                  : ": expected text or json, got \"") +
                             v + "\"");
        args.format = it->second;
        break;
    }
    case Option::FailOn:
        if (v == "spelling")
            args.failOn = FailOn::Spelling;
        else if (v == "grammar")
            args.failOn = FailOn::Grammar;
        else if (v == "style")
            args.failOn = FailOn::Style;
        else if (v == "none")
            args.failOn = FailOn::None;
        else
            throw UsageError(name + ": expected spelling, grammar, style or none, got \"" + v +
                             "\"");
        break;
    case Option::Include:
    case Option::Exclude:
        // An empty value comes from "--include=" or from an empty argument. A value that is
        // missing altogether was already refused by parseArguments.
        if (v.empty())
            throw UsageError(name + ": expected a glob such as \"*.md\"");
        (p.entry->option == Option::Include ? args.include : args.exclude).push_back(v);
        break;
    case Option::Hidden:
        args.hidden = true;
        break;
    case Option::NoIgnore:
        args.noIgnore = true;
        break;
    case Option::Color:
        if (v == "auto")
            args.color = ColorMode::Auto;
        else if (v == "always")
            args.color = ColorMode::Always;
        else if (v == "never")
            args.color = ColorMode::Never;
        else
            throw UsageError(name + ": expected auto, always or never, got \"" + v + "\"");
        break;
    case Option::Lang:
        // Nothing but emptiness can be checked at this point: whether the tag is valid and
        // supported depends on the component's locales, which chooseLocale asks once the component
        // is loaded.
        if (v.empty())
            throw UsageError(name + ": expected a language tag such as en-US");
        args.language = v;
        break;
    case Option::UiLang:
        if (v.empty())
            throw UsageError(name + ": expected a language tag such as en-US");
        args.uiLanguage = v;
        break;
    case Option::Ignore:
        if (v.empty())
            throw UsageError(name + ": expected a rule identifier");
        args.ignoredRules.push_back(v);
        break;
    case Option::Jobs:
        // parseNumber sets the upper limit and the second test the lower one: 1 and 64 pass, 0 and
        // 65 do not.
        if (const auto n = parseNumber(v, MAX_JOBS); n && *n > 0)
            args.jobs = *n;
        else
            throw UsageError(name + ": expected a number from 1 to " + std::to_string(MAX_JOBS) +
                             ", got \"" + v + "\"");
        break;
    case Option::InputFormat:
        // The name is only checked here and kept as text; runCheck looks it up again and can rely
        // on finding it.
        if (!inputFormatNamed(v))
            throw UsageError(name + ": expected text, markdown, odt or docx, got \"" + v + "\"");
        args.inputFormat = v;
        break;
    case Option::Quiet:
        args.quiet = true;
        break;
    case Option::Config:
        if (v.empty())
            throw UsageError(name + ": expected a file name");
        args.configFile = v;
        break;
    case Option::Server:
        // The value is not echoed: a URL may carry credentials.
        if (!v.starts_with("http://") && !v.starts_with("https://"))
            throw UsageError(name + ": expected an http:// or https:// URL");
        // One trailing slash is dropped: "URL/" means the same server as "URL".
        args.server = v.ends_with('/') ? v.substr(0, v.size() - 1) : v;
        break;
    case Option::Host:
        if (v.empty())
            throw UsageError(name + ": expected an address such as 127.0.0.1");
        args.host = v;
        break;
    case Option::Port:
        // Zero is allowed, unlike for --jobs, because it asks for a free port. The limit of 65535
        // also keeps the cast to int from changing the value.
        if (const auto n = parseNumber(v, 65535))
            args.port = static_cast<int>(*n);
        else
            throw UsageError(name + ": expected a port from 0 to 65535, got \"" + v + "\"");
        break;
    }
}
} // namespace

// The reverse of commandOf, used to name the command in error messages. None has no word and gives
// an empty text.
std::string_view commandName(Command command)
{
    switch (command)
    {
    case Command::Check:
        return "check";
    case Command::Probe:
        return "probe";
    case Command::Info:
        return "info";
    case Command::Serve:
        return "serve";
    case Command::Lsp:
        return "lsp";
    case Command::None:
        break;
    }
    return "";
}

// Every Command value has a text: None leaves the switch and falls through to the overview.
std::string_view helpText(Command command)
{
    switch (command)
    {
    case Command::Check:
        return CHECK_HELP;
    case Command::Probe:
        return PROBE_HELP;
    case Command::Info:
        return INFO_HELP;
    case Command::Serve:
        return SERVE_HELP;
    case Command::Lsp:
        return LSP_HELP;
    case Command::None:
        break;
    }
    return OVERVIEW;
}

// Works in two passes. The first walks argv, finds the command, collects file words and queues the
// options; the second checks each queued option against the command and applies it. Unknown
// options and missing values are therefore reported before an option that the command does not
// accept or a value that is wrong.
Arguments parseArguments(int argc, const char* const* argv)
{
    Arguments args;
    // Options are applied once the command is known, so that they may come before it.
    std::vector<Pending> pending;
    // Words after the command, in their order; runCheck takes the project settings from the first
    // one.
    std::vector<std::string> words;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i)
    {
        const std::string_view arg = argv[i];
        // A lone "-" means standard input and so counts as a word. After "--" everything does:
        // "velto check -- --draft.md" checks a file named "--draft.md".
        if (optionsEnded || arg == "-" || !arg.starts_with("-"))
        {
            // The first word has to be the command, wherever it stands among the options: "velto
            // --quiet check a.txt" gives check and one file.
            if (args.command == Command::None && words.empty())
            {
                args.command = commandOf(arg);
                if (args.command == Command::None)
                    throw UsageError("unknown command \"" + std::string(arg) +
                                     "\" (expected check, probe, info, serve or lsp)");
                continue;
            }
            words.emplace_back(arg);
            continue;
        }
        if (arg == "--")
        {
            optionsEnded = true;
            continue;
        }
        if (arg == "--help" || arg == "-h")
        {
            // Only noted, and the loop goes on, so that "velto --help check" still finds the
            // command whose help is wanted. An unknown option further along is still an error.
            args.help = true;
            continue;
        }
        if (arg == "--version")
        {
            args.version = true;
            continue;
        }
        // Only the first "=" separates: "--ignore=a=b" has the value "a=b". Without one, find
        // gives npos and substr returns the whole argument as the name.
        const auto eq = arg.find('=');
        const std::string_view name = arg.substr(0, eq);
        const OptionSpec* entry = findOption(name);
        if (!entry)
            throw UsageError("unknown option " + std::string(name));
        Pending p{entry, {}};
        if (eq != std::string_view::npos)
        {
            // Without this check "--quiet=no" would turn quiet on.
            if (!entry->takesValue)
                throw UsageError(std::string(name) + " takes no value");
            p.value = std::string(arg.substr(eq + 1));
        }
        else if (entry->takesValue)
        {
            if (i + 1 >= argc)
                throw UsageError(std::string(name) + ": missing value");
            // The next argument is taken as it is, even if it starts with "-". Advancing i keeps
            // the loop from reading it a second time as an option or a word.
            p.value = argv[++i];
        }
        pending.push_back(std::move(p));
    }

    // Leaves before the queued options are checked or applied, so help and version need no
    // command. Apart from command, help and version, the result then holds only defaults.
    if (args.help || args.version)
        return args;
    if (args.command == Command::None)
        throw UsageError("missing command (expected check, probe, info, serve or lsp)");
    for (const auto& p : pending)
    {
        // --port has the mask 16 and check the bit 2, so 16 & 2 = 0 and "velto check --port 80" is
        // refused. This has to come before apply, which takes the pairing for granted.
        if ((p.entry->commands & bit(args.command)) == 0)
            throw UsageError(std::string(p.entry->name) + " is not an option of velto " +
                             std::string(commandName(args.command)));
        apply(args, p);
    }
    // Comes after the options, so a wrong option is reported before a stray file name.
    if (args.command != Command::Check && !words.empty())
        throw UsageError("velto " + std::string(commandName(args.command)) +
                         " takes no file arguments");
    // May be empty for check, which then reads standard input.
    args.files = std::move(words);
    return args;
}
} // namespace velto::cli
