// The command line of velto: commands, options and their help texts.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace velto::cli
{
enum class Command
{
    None,
    Check,
    Probe,
    Info,
    Serve,
    Lsp
};

enum class Format
{
    Text,
    Json,
    Sarif,
    Github,
    Checkstyle,
    Rdjsonl
};

// The least kind of finding that makes check exit 1 (None: findings never do).
enum class FailOn
{
    Style,
    Grammar,
    Spelling,
    None
};

enum class ColorMode
{
    Auto,
    Always,
    Never
};

struct Arguments
{
    Command command = Command::None;
    bool help = false;
    bool version = false;
    std::vector<std::string> files; // check: "-" is standard input; none means standard input
    Format format = Format::Text;
    ColorMode color = ColorMode::Auto;
    FailOn failOn = FailOn::Style;
    std::vector<std::string> include;       // --include globs
    std::vector<std::string> exclude;       // --exclude globs
    bool hidden = false;                    // --hidden
    bool noIgnore = false;                  // --no-ignore
    std::optional<std::string> language;    // --lang: a tag, a language ("de") or "auto"
    std::optional<std::string> uiLanguage;  // --ui-lang
    std::optional<std::string> configFile;  // --config
    std::optional<std::string> server;      // --server
    std::vector<std::string> ignoredRules;  // --ignore, in command-line order
    std::optional<unsigned> jobs;           // --jobs
    std::optional<std::string> inputFormat; // --input-format: text, markdown, odt or docx
    bool quiet = false;
    std::string host = "127.0.0.1"; // serve
    int port = 0;                   // serve; 0: a free port
};

// A usage error: one line naming the option or word at fault. Its text never carries the value
// of an option that the program does not know (it might be a secret typed in the wrong place).
class UsageError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// argv[0] is the program name. Throws UsageError.
Arguments parseArguments(int argc, const char* const* argv);

// The help text of a command (Command::None: the program's overview).
std::string_view helpText(Command command);
std::string_view commandName(Command command);

// The largest --jobs value accepted.
inline constexpr unsigned MAX_JOBS = 64;
} // namespace velto::cli
