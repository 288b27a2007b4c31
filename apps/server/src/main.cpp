// velto-server: runs the reference correction server until SIGINT or SIGTERM.
#include <veltoserver/accesskey.hpp>
#include <veltoserver/serve.hpp>

#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace
{
// Reads the command line into ServerOptions, settles the API key and hands over to
// serveUntilSignalled(), whose result becomes the exit status. Arguments are handled from left to
// right, so a repeated option keeps its last value, and --help or --version ends the run unless an
// earlier argument was already refused. A bad option or a failure to read the key file ends with
// USAGE_ERROR before serving begins.
constexpr const char* KEY_VARIABLE = "VELTO_SERVER_API_KEY";
constexpr int USAGE_ERROR = 2;

constexpr std::string_view USAGE =
    R"(usage: velto-server [--host H] [--port N] [--api-key-file F] [--dictionary-dir D]

Runs the Velto reference correction server and prints its URL once it listens.
  --host H            address to bind (default 127.0.0.1)
  --port N            port (default 0: a free one)
  --api-key-file F    require the key held in F in each request's "access_token" header;
                      without it, $VELTO_SERVER_API_KEY is used when set
  --dictionary-dir D  folder of Hunspell dictionaries (default: $VELTO_DICTIONARY_PATH or
                      the system's folders)
  --help, --version
Stops on SIGINT or SIGTERM.
)";

int usageError(const std::string& message)
{
    std::cerr << "velto-server: " << message << "\n(see velto-server --help)\n";
    return USAGE_ERROR;
}

std::optional<int> parsePort(std::string_view text)
{
    // Five characters at most keep the value at 99999 or below, so the sum cannot overflow and the
    // range test after the loop settles the rest. "00080" gives 80, while a sign or a space is
    // refused.
    if (text.empty() || text.size() > 5)
        return std::nullopt;
    int value = 0;
    for (const char c : text)
    {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value > 65535)
        return std::nullopt;
    return value;
}
} // namespace

int main(int argc, char** argv)
{
    veltoserver::ServerOptions options;
    std::optional<std::string> keyFile;
    for (int i = 1; i < argc; ++i)
    {
        std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h")
        {
            std::cout << USAGE;
            return 0;
        }
        if (arg == "--version")
        {
            std::cout << "velto-server " << VELTO_SERVER_VERSION << "\n";
            return 0;
        }
        std::string_view name = arg;
        // Stays empty for "--port 8080", which then takes the next argument, but is set for
        // "--port=8080". After "--port=" it is set to an empty text, so no further argument is
        // consumed. Only the first '=' splits, so a value may contain others.
        std::optional<std::string_view> value;
        if (const auto eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos)
        {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
        }
        if (name != "--host" && name != "--port" && name != "--api-key-file" &&
            name != "--dictionary-dir")
            return usageError("unknown option " + std::string(name));
        if (!value)
        {
            if (i + 1 >= argc)
                return usageError("option " + std::string(name) + " needs a value");
            // Advancing i here keeps the loop from reading the value as an option.
            value = argv[++i];
        }
        if (name == "--host")
        {
            if (value->empty())
                return usageError("option --host needs a value");
            options.host = *value;
        }
        else if (name == "--port")
        {
            const auto port = parsePort(*value);
            if (!port)
                return usageError("option --port needs a number from 0 to 65535");
            options.port = *port;
        }
        else if (name == "--api-key-file")
            keyFile = std::string(*value);
        else
            options.dictionaryDir = *value;
    }

    try
    {
        // A key file wins over the environment variable, which is not even read then. An empty
        // variable counts as unset and leaves options.apiKey untouched.
        if (keyFile)
            options.apiKey = veltoserver::readApiKeyFile(*keyFile);
        else if (const char* env = std::getenv(KEY_VARIABLE); env != nullptr && *env != '\0')
            options.apiKey = std::string(env);
    }
    catch (const std::exception& e)
    {
        std::cerr << "velto-server: " << e.what() << "\n";
        return USAGE_ERROR;
    }

    return veltoserver::serveUntilSignalled(std::move(options), "velto-server");
}
