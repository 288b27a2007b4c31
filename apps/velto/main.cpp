// velto: proofreads text from the terminal with the Velto component and a correction server.
#include "arguments.hpp"
#include "commands.hpp"
#include "core/componentloader.hpp"
#include "core/inputfile.hpp"
#include "core/settings.hpp"
#include "phasetimes.hpp"
#include "documents/documentreader.hpp"
#include "output/textoutput.hpp"

#include <xoa/uno.hpp>

#include <cstdlib>
#include <exception>
#include <iostream>

namespace
{
// An error line as it may reach a terminal: names of files and keys may hold control characters.
std::string shown(const char* message)
{
    return velto::cli::terminalSafe(OUString::fromUtf8(message).view());
}

int run(int argc, char** argv)
{
    using namespace velto::cli;
    try
    {
        const Arguments args = parseArguments(argc, argv);
        if (args.help)
        {
            std::cout << helpText(args.command);
            return exitstatus::CLEAN;
        }
        if (args.version)
        {
            std::cout << "velto " << VELTO_VERSION << '\n';
            return exitstatus::CLEAN;
        }
        switch (args.command)
        {
        case Command::Check:
            return runCheck(args);
        case Command::Probe:
            return runProbe(args);
        case Command::Info:
            return runInfo(args);
        case Command::Serve:
            return runServe(args);
        case Command::Lsp:
            return runLsp(args);
        case Command::None:
            break;
        }
        std::cout << helpText(Command::None);
        return exitstatus::USAGE;
    }
    catch (const UsageError& e)
    {
        std::cerr << "velto: " << shown(e.what()) << " (see velto --help)\n";
        return exitstatus::USAGE;
    }
    catch (const SettingsProblem& e)
    {
        std::cerr << "velto: " << shown(e.what()) << '\n';
        return exitstatus::USAGE;
    }
    catch (const InputError& e)
    {
        std::cerr << "velto: " << shown(e.what()) << '\n';
        return exitstatus::USAGE;
    }
    catch (const DocumentError& e)
    {
        std::cerr << "velto: " << shown(e.what()) << '\n';
        return exitstatus::USAGE;
    }
    catch (const ComponentLoadError& e)
    {
        std::cerr << "velto: " << shown(e.what()) << '\n';
        return exitstatus::USAGE;
    }
    catch (const std::exception& e)
    {
        // A failure of the component model or the embedded server: nothing was checked.
        std::cerr << "velto: " << shown(e.what()) << '\n';
        return exitstatus::NOT_CHECKED;
    }
}
} // namespace

int main(int argc, char** argv)
{
    velto::cli::notePhase("main");
    const int status = run(argc, argv);
    // Everything is said: flush and end without the teardown of the server, the component and
    // the static objects, which is a good part of a short run.
    std::cout.flush();
    std::cerr.flush();
    velto::cli::notePhase("exit");
    std::_Exit(status);
}
