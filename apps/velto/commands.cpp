// The commands of velto. check, probe and info share a session: settings applied, the embedded
// reference server started when no server is configured, and the component loaded.
#include "commands.hpp"

#include "core/componentloader.hpp"
#include "core/inputfile.hpp"
#include "core/findingfilter.hpp"
#include "output/jsonoutput.hpp"
#include "core/proofreading.hpp"
#include "core/settings.hpp"
#include "documents/documentreader.hpp"
#include "lsp/languageserver.hpp"
#include "output/textoutput.hpp"

#include <veltoserver/referenceserver.hpp>
#include <veltoserver/serve.hpp>

#include <config/configuration.hpp>
#include <i18n/syslocaleoptions.hpp>
#include <linguistic/displayurl.hpp>
#include <linguistic/exchangeoutcome.hpp>
#include <logging/log.hpp>
#include <tools/jsonwriter.hpp>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace velto::cli
{
namespace
{
constexpr unsigned MAX_DEFAULT_JOBS = 8;
constexpr const char* SERVER_KEY_VARIABLE = "VELTO_SERVER_API_KEY";

// Settings, server and component of one run of check, probe or info. The component's references
// go before the embedded server stops.
class Session
{
public:
    explicit Session(const Arguments& args, const ProjectSettings* project = nullptr)
    {
        applyUiLanguage(args);
        m_settings = applySettings(args, project);
        if (m_settings.embeddedServer)
        {
            m_server = std::make_unique<veltoserver::ReferenceServer>(veltoserver::ServerOptions{});
            m_server->start();
            useEmbeddedServer(m_server->url());
        }
        m_component = loadComponent(componentPath());
    }
    ~Session()
    {
        m_component = Component{};
        if (m_server)
            m_server->stop();
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    const Component& component() const { return m_component; }
    bool embedded() const { return m_server != nullptr; }
    std::string serverUrl() const
    {
        return linguistic::http::displayUrl(comphelper::config::getOptionalString(
                                                (OUString(config::VELTO_NODE) + u"/BaseURL").view())
                                                .toStdString());
    }

private:
    AppliedSettings m_settings;
    std::unique_ptr<veltoserver::ReferenceServer> m_server;
    Component m_component;
};

struct Input
{
    std::string name;
    std::string content;
};

std::vector<Input> readInputs(const std::vector<std::string>& files)
{
    std::vector<Input> inputs;
    if (files.empty())
        inputs.push_back({inputName("-"), readInput("-")});
    for (const auto& file : files)
        inputs.push_back({inputName(file), readInput(file)});
    return inputs;
}

// --input-format, else the file's extension; standard input and other files are text.
InputFormat formatOf(const Arguments& args, const std::string& file)
{
    if (args.inputFormat)
        return inputFormatNamed(*args.inputFormat).value_or(InputFormat::Text);
    return inputFormatOfPath(file).value_or(InputFormat::Text);
}

std::string joinLocales(const xoa::uno::Sequence<xoa::lang::Locale>& locales)
{
    std::string text;
    for (const auto& locale : locales)
        text += (text.empty() ? "" : ", ") + LanguageTag(locale).getBcp47(false).toStdString();
    return text.empty() ? "(none)" : text;
}

xoa::lang::Locale chooseLocale(const Arguments& args, const Component& component)
{
    const auto supported = component.locales->getLocales();
    if (!args.language)
    {
        if (supported.getLength() == 0)
            throw SettingsProblem(
                "no locale is configured (GrammarCheckers/xoa.lingu.Velto); use --lang");
        return supported[0];
    }
    const LanguageTag tag(OUString::fromUtf8(*args.language));
    if (!tag.isValid())
        throw SettingsProblem("--lang: \"" + *args.language + "\" is not a language tag");
    const auto locale = tag.getLocale(false);
    if (!component.locales->hasLocale(locale))
        throw SettingsProblem("--lang: " + tag.getBcp47(false).toStdString() +
                              " is not supported; supported: " + joinLocales(supported));
    return locale;
}

bool useColor(const Arguments& args)
{
    switch (args.color)
    {
    case ColorMode::Always:
        return true;
    case ColorMode::Never:
        return false;
    case ColorMode::Auto:
        break;
    }
    const char* noColor = std::getenv("NO_COLOR");
    return isatty(STDOUT_FILENO) && !(noColor && *noColor);
}

unsigned defaultJobs()
{
    return std::clamp(std::thread::hardware_concurrency(), 1u, MAX_DEFAULT_JOBS);
}

void reportFailure(const CheckFailure& failure)
{
    if (failure.url.empty())
        std::cerr << "velto: " << failure.reason << '\n';
    else if (failure.noAnswer)
        std::cerr << "velto: the correction server at " << failure.url
                  << " is unreachable: " << failure.reason << '\n';
    else
        std::cerr << "velto: the correction server at " << failure.url
                  << " failed: " << failure.reason << '\n';
}

std::string names(const xoa::uno::Any& value)
{
    std::string text;
    if (const auto list = value.tryGet<xoa::uno::Sequence<OUString>>())
        for (const auto& item : *list)
            text += (text.empty() ? "" : ", ") + terminalSafe(item.view());
    return text.empty() ? "(none)" : text;
}
} // namespace

int runCheck(const Arguments& commandLine)
{
    const std::vector<Input> inputs = readInputs(commandLine.files);
    // The project of the first file (of the working folder for standard input) applies to the
    // run; the command line's own --lang and --ignore come first.
    const std::string first =
        commandLine.files.empty() || commandLine.files[0] == "-" ? "" : commandLine.files[0];
    const ProjectSettings project = findProjectSettings(first);
    for (const auto& file : commandLine.files)
        if (file != "-" && findUpwards(file, PROJECT_FILE_NAME) != project.file)
            std::cerr << "velto: note: " << file << " is checked with "
                      << (project.file ? "the project settings of " + *project.file
                                       : std::string("no project settings, as the first file"))
                      << '\n';
    Arguments args = commandLine;
    if (!args.language)
        args.language = project.language;
    args.ignoredRules.insert(args.ignoredRules.end(), project.ignoredRules.begin(),
                             project.ignoredRules.end());
    WordList words;
    words.addFile(userWordListFile());
    for (const auto& word : project.words)
        words.add(word);
    if (project.wordsFile)
        words.addFile(*project.wordsFile);
    const FindingFilter filter(std::move(words));

    std::vector<Paragraph> paragraphs;
    for (const auto& input : inputs)
    {
        auto split = readDocument(input.content, input.name, formatOf(args, input.name));
        std::move(split.begin(), split.end(), std::back_inserter(paragraphs));
    }

    Session session(args, &project);
    const Component& component = session.component();
    const auto locale = [&]
    {
        try
        {
            return chooseLocale(args, component);
        }
        catch (const SettingsProblem& e)
        {
            // A language the project chose is the project file's fault.
            if (commandLine.language || !project.language || !project.file)
                throw;
            std::string reason = e.what();
            if (reason.starts_with("--lang: "))
                reason.erase(0, std::string_view("--lang: ").size());
            throw SettingsProblem(*project.file + ": key \"language\": " + reason);
        }
    }();
    for (const auto& rule : args.ignoredRules)
        component.proofreader->ignoreRule(OUString::fromUtf8(rule), locale);

    CheckRun run;
    {
        // The component logs a failing URL as configured; this program says it once itself,
        // without credentials.
        logging::LogCapture quietComponent("lingucomponent.remote");
        RetryPolicy retry;
        if (!args.quiet)
            retry.notice = [](const std::string& text) { std::cerr << "velto: " << text << '\n'; };
        run = checkParagraphs(component.proofreader, paragraphs, locale,
                              args.jobs.value_or(defaultJobs()), std::move(retry));
    }
    filter.apply(run);

    std::size_t checked = 0, findings = 0;
    for (const auto& p : run.paragraphs)
    {
        checked += p.checked ? 1 : 0;
        findings += p.findings.size();
    }
    const std::size_t notChecked = run.paragraphs.size() - checked;

    if (!args.quiet)
    {
        if (args.format == Format::Json)
            std::cout << checkRunToJson(run, LanguageTag(locale).getBcp47(false).toStdString())
                      << '\n';
        else
            writeText(std::cout, run, useColor(args));
        std::cout.flush();
    }
    if (run.failure)
        reportFailure(*run.failure);
    if (!args.quiet)
        std::cerr << "velto: " << checked << (checked == 1 ? " paragraph" : " paragraphs")
                  << " checked, " << findings << (findings == 1 ? " finding" : " findings") << ", "
                  << notChecked << " not checked\n";

    if (notChecked > 0)
        return exitstatus::NOT_CHECKED;
    return findings > 0 ? exitstatus::FINDINGS : exitstatus::CLEAN;
}

int runProbe(const Arguments& args)
{
    Session session(args);
    const Component& component = session.component();
    if (!component.properties)
        throw SettingsProblem("the component offers no service properties");
    // Asked on a thread of its own: its kept-alive connection closes when it ends, so the
    // embedded server stops at once afterwards.
    // The exchange outcome is per thread: it is read on the thread that asked.
    xoa::uno::Sequence<xoa::beans::PropertyValue> properties;
    linguistic::http::Outcome outcome;
    std::exception_ptr failure;
    std::jthread(
        [&]
        {
            try
            {
                properties = component.properties->getPropertyValues();
                outcome = linguistic::http::lastOutcome();
            }
            catch (...)
            {
                failure = std::current_exception();
            }
        })
        .join();
    if (failure)
        std::rethrow_exception(failure);
    bool reachable = false;
    for (const auto& p : properties)
        if (p.Name == u"IsReachable")
            reachable = p.Value.tryGet<bool>().value_or(false);

    const std::string server = session.serverUrl();
    if (!args.quiet)
    {
        if (args.format == Format::Json)
            std::cout << propertiesToJson(server, properties) << '\n';
        else
        {
            std::cout << "server: " << server
                      << (session.embedded() ? " (embedded reference server)" : "") << '\n';
            for (const auto& p : properties)
            {
                std::cout << terminalSafe(p.Name.view()) << ": ";
                if (const auto flag = p.Value.tryGet<bool>())
                    std::cout << (*flag ? "yes" : "no") << '\n';
                else
                    std::cout << names(p.Value) << '\n';
            }
        }
        std::cout.flush();
    }
    if (!reachable)
    {
        std::cerr << "velto: the correction server at " << server << " is unreachable"
                  << (outcome.error.isEmpty() ? std::string() : ": " + outcome.error.toStdString())
                  << '\n';
        return exitstatus::NOT_CHECKED;
    }
    return exitstatus::CLEAN;
}

int runInfo(const Arguments& args)
{
    Session session(args);
    const Component& component = session.component();
    const std::string implementation =
        component.serviceInfo ? component.serviceInfo->getImplementationName().toStdString()
                              : std::string();
    const auto services = component.serviceInfo ? component.serviceInfo->getSupportedServiceNames()
                                                : xoa::uno::Sequence<OUString>();
    const auto uiLocale = SvtSysLocaleOptions().GetRealUILanguageTag().getLocale();
    const OUString displayName =
        component.displayName ? component.displayName->getServiceDisplayName(uiLocale) : OUString();
    const auto locales = component.locales->getLocales();

    if (args.quiet)
        return exitstatus::CLEAN;
    if (args.format == Format::Json)
    {
        tools::JsonWriter writer;
        writer.put("implementation", std::string_view(implementation));
        writer.put("displayName", displayName.view());
        {
            auto array = writer.startArray("services");
            for (const auto& s : services)
                writer.putSimpleValue(s.view());
        }
        {
            auto array = writer.startArray("locales");
            for (const auto& l : locales)
                writer.putSimpleValue(LanguageTag(l).getBcp47(false).view());
        }
        std::cout << writer.finish() << '\n';
    }
    else
    {
        std::cout << "implementation: " << terminalSafe(OUString::fromUtf8(implementation).view())
                  << '\n'
                  << "display name: " << terminalSafe(displayName.view()) << '\n'
                  << "services: " << names(xoa::uno::Any(services)) << '\n'
                  << "locales: " << joinLocales(locales) << '\n';
    }
    return exitstatus::CLEAN;
}

int runServe(const Arguments& args)
{
    veltoserver::ServerOptions options;
    options.host = args.host;
    options.port = args.port;
    if (const char* key = std::getenv(SERVER_KEY_VARIABLE); key && *key)
        options.apiKey = std::string(key);

    return veltoserver::serveUntilSignalled(std::move(options), "velto");
}
} // namespace velto::cli

namespace velto::cli
{
int runLsp(const Arguments& commandLine)
{
    constexpr unsigned DEFAULT_LSP_JOBS = 4;
    // Standard output carries the protocol: nothing else may be written there. A client that
    // goes away must not kill the server in the middle of a write.
    std::signal(SIGPIPE, SIG_IGN);
    // Editors start a language server in the project's folder: its project settings apply, as
    // they do for standard input in velto check.
    const ProjectSettings project = findProjectSettings("");
    Arguments args = commandLine;
    if (!args.language)
        args.language = project.language;
    Session session(args, &project);
    const Component& component = session.component();
    lsp::LanguageServerOptions options;
    options.locale = chooseLocale(args, component);
    for (const auto& rule : project.ignoredRules)
        component.proofreader->ignoreRule(OUString::fromUtf8(rule), options.locale);
    options.jobs = args.jobs.value_or(DEFAULT_LSP_JOBS);
    options.wordListFile = userWordListFile();
    options.words = project.words;
    options.wordFiles =
        project.wordsFile ? std::vector{*project.wordsFile} : std::vector<std::string>{};
    // The component logs failing URLs as configured; the server tells the editor once, without
    // credentials.
    logging::LogCapture quietComponent("lingucomponent.remote");
    return lsp::runLanguageServer(component, options, STDIN_FILENO, STDOUT_FILENO);
}
} // namespace velto::cli
