// The commands of velto. check, probe and info share a session: settings applied, the embedded
// reference server started when no server is configured, and the component loaded.
#include "commands.hpp"

#include "core/checkrun.hpp"
#include "core/componentloader.hpp"
#include "core/inputparagraphs.hpp"
#include "core/languageguess.hpp"
#include "core/messages.hpp"
#include "core/inputfile.hpp"
#include "core/proofreading.hpp"
#include "core/settings.hpp"
#include "documents/textparagraphs.hpp"
#include "output/checkstyleoutput.hpp"
#include "output/githuboutput.hpp"
#include "output/jsonoutput.hpp"
#include "output/rdjsonoutput.hpp"
#include "output/sarifoutput.hpp"
#include "core/findingfilter.hpp"
#include "core/projectsettings.hpp"
#include "core/wordlist.hpp"
#include "documents/documentreader.hpp"
#include "lsp/languageserver.hpp"
#include "output/textoutput.hpp"
#include "phasetimes.hpp"
#include "progressline.hpp"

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
// Carries out one command and returns its exit status. For check, paragraphs pass from the input
// source through the choice of a locale, the proofreader and the finding filter to a writer for
// the chosen format, while a summary gathers the counts that decide the status. Results go to
// standard output, notes and errors to standard error, so that piped results stay parseable. A
// Session has to be built before a locale is chosen or a rule ignored, because both need the
// loaded component.
constexpr unsigned MAX_DEFAULT_JOBS = 8;
constexpr std::chrono::milliseconds PROGRESS_DELAY{1000};

// The numbered places are filled by fillIn from its list of values, so a translation may reorder
// them but has to keep them.
constexpr TranslateId STR_SUMMARY = NC_("STR_SUMMARY", "%1, %2, %3");
// Singular and plural are separate messages, and trCount is given both together with the number.
constexpr TranslateId STR_PARAGRAPH_CHECKED = NC_("STR_PARAGRAPH_CHECKED", "%1 paragraph checked");
constexpr TranslateId STR_PARAGRAPHS_CHECKED =
    NC_("STR_PARAGRAPHS_CHECKED", "%1 paragraphs checked");
constexpr TranslateId STR_FINDING = NC_("STR_FINDING", "%1 finding");
constexpr TranslateId STR_FINDINGS = NC_("STR_FINDINGS", "%1 findings");
constexpr TranslateId STR_NOT_CHECKED = NC_("STR_NOT_CHECKED", "%1 not checked");
constexpr TranslateId STR_NO_LOCALE = NC_("STR_NO_LOCALE", "no locale is configured (%1); use %2");
constexpr TranslateId STR_NOT_A_TAG = NC_("STR_NOT_A_TAG", "\"%1\" is not a language tag");
constexpr TranslateId STR_NOT_SUPPORTED =
    NC_("STR_NOT_SUPPORTED", "%1 is not supported; supported: %2");
constexpr TranslateId STR_KEY_REFUSED =
    NC_("STR_KEY_REFUSED", "the correction server at %1 refused the API key (HTTP status %2); "
                           "set the key in %3 or in the settings key %4");
constexpr TranslateId STR_TOO_LARGE =
    NC_("STR_TOO_LARGE",
        "the correction server at %1 refused a paragraph as too large (HTTP status %2)");
constexpr TranslateId STR_UNREACHABLE =
    NC_("STR_UNREACHABLE", "the correction server at %1 is unreachable: %2");
constexpr TranslateId STR_FAILED = NC_("STR_FAILED", "the correction server at %1 failed: %2");
// The key that "velto serve" demands from its clients. The key that velto sends to a server is a
// different variable, VELTO_API_KEY.
constexpr const char* SERVER_KEY_VARIABLE = "VELTO_SERVER_API_KEY";

// Settings, server and component of one run of check, probe or info. The component's references
// go before the embedded server stops.
class Session
{
public:
    // The order of the steps matters. The message language comes first, so that problems with the
    // settings are reported in it; the settings then tell whether a server has to be started, and
    // its address is set before the component is loaded. The project is null for probe and info.
    // If a step throws, the destructor does not run, but the members built so far are still
    // released.
    explicit Session(const Arguments& args, const ProjectSettings* project = nullptr)
    {
        applyUiLanguage(args);
        m_settings = applySettings(args, project);
        notePhase("settings");
        if (m_settings.embeddedServer)
        {
            m_server = std::make_unique<veltoserver::ReferenceServer>(veltoserver::ServerOptions{});
            // The URL is asked for only after the start, when the server has its address.
            m_server->start();
            useEmbeddedServer(m_server->url());
        }
        notePhase("server");
        m_component = loadComponent(componentPath());
        notePhase("component");
    }
    ~Session()
    {
        // Members are destroyed only after this body has run, which would be too late for the
        // order promised above, so the references are dropped by hand.
        m_component = Component{};
        if (m_server)
            m_server->stop();
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    const Component& component() const { return m_component; }
    // The pointer is set only when the settings asked for an embedded server, so it serves as the
    // flag too.
    bool embedded() const { return m_server != nullptr; }
    // Reads the address from the configuration at each call and passes it through displayUrl,
    // because the result is meant to be printed.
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

// Gives a text such as "en-US, de-DE". An empty list becomes "(none)", so that a message ending in
// the list never ends in nothing.
std::string joinLocales(const xoa::uno::Sequence<xoa::lang::Locale>& locales)
{
    std::string text;
    for (const auto& locale : locales)
        text += (text.empty() ? "" : ", ") + LanguageTag(locale).getBcp47(false).toStdString();
    return text.empty() ? "(none)" : text;
}

// The locale of --lang: a tag the component supports, else the first configured locale of the
// language it names ("de" or "de-AT" finds "de-DE").
xoa::lang::Locale chooseLocale(const Arguments& args, const Component& component)
{
    const auto supported = component.locales->getLocales();
    // With "auto" the result is only a starting value: runCheck goes on to guess the locale of
    // each paragraph.
    if (!args.language || *args.language == "auto")
    {
        // Without this check, taking the first element of an empty list would be out of range.
        if (supported.getLength() == 0)
            throw SettingsProblem(
                fillIn(tr(STR_NO_LOCALE), {"GrammarCheckers/xoa.lingu.Velto", "--lang"}));
        return supported[0];
    }
    const LanguageTag tag(OUString::fromUtf8(*args.language));
    if (!tag.isValid())
        throw SettingsProblem("--lang: " + fillIn(tr(STR_NOT_A_TAG), {*args.language}));
    const auto locale = tag.getLocale(false);
    // An exact match goes first; otherwise "en-GB" could end up as an "en-US" that is configured
    // ahead of it.
    if (component.locales->hasLocale(locale))
        return locale;
    for (const auto& candidate : supported)
        if (candidate.Language == locale.Language)
            return candidate;
    throw SettingsProblem(
        "--lang: " +
        fillIn(tr(STR_NOT_SUPPORTED), {tag.getBcp47(false).toStdString(), joinLocales(supported)}));
}

// An explicit "always" or "never" wins over the terminal and the environment. Standard output is
// tested, not standard error, because that is where the coloured text goes.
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
    return autoColor(isatty(STDOUT_FILENO) != 0, std::getenv("NO_COLOR"), std::getenv("TERM"));
}

unsigned defaultJobs()
{
    // hardware_concurrency may return 0 when the number is unknown, and clamp raises that to 1.
    // Three cores give 3 jobs, sixteen give 8.
    return std::clamp(std::thread::hardware_concurrency(), 1u, MAX_DEFAULT_JOBS);
}

// Picks the most helpful wording for a failed check. Without a URL there is no server to name, so
// the reason stands alone. The status codes with a wording of their own come next, and the general
// texts last.
void reportFailure(const CheckFailure& failure)
{
    std::string text;
    if (failure.url.empty())
        text = failure.reason;
    else if (failure.status == 401 || failure.status == 403)
        text = fillIn(tr(STR_KEY_REFUSED), {failure.url, std::to_string(failure.status),
                                            "$VELTO_API_KEY", "\"ApiKey\""});
    else if (failure.status == 413)
        text = fillIn(tr(STR_TOO_LARGE), {failure.url, std::to_string(failure.status)});
    else if (failure.noAnswer)
        text = fillIn(tr(STR_UNREACHABLE), {failure.url, failure.reason});
    else
        text = fillIn(tr(STR_FAILED), {failure.url, failure.reason});
    std::cerr << "velto: " << text << '\n';
}

// Text is handled after the switch, so the question of colour comes up only for the one writer
// that uses it.
std::unique_ptr<ResultWriter> makeWriter(const Arguments& args, std::ostream& out)
{
    switch (args.format)
    {
    case Format::Json:
        return std::make_unique<JsonResultWriter>(out);
    case Format::Sarif:
        return std::make_unique<SarifWriter>(out, VELTO_VERSION, VELTO_HOMEPAGE);
    case Format::Github:
        return std::make_unique<GithubWriter>(out);
    case Format::Checkstyle:
        return std::make_unique<CheckstyleWriter>(out);
    case Format::Rdjsonl:
        return std::make_unique<RdjsonWriter>(out);
    case Format::Text:
        break;
    }
    return std::make_unique<TextWriter>(out, useColor(args));
}

// Findings of the kinds at or above --fail-on.
std::size_t failingFindings(const RunSummary& summary, FailOn failOn)
{
    // The counts are indexed by the numeric value of FindingType, so the array has to follow the
    // order of that enum.
    const auto of = [&](FindingType type)
    { return summary.findingsOfType[static_cast<std::size_t>(type)]; };
    // With 2 spelling, 3 grammar and 4 style findings, None gives 0, Spelling 2, Grammar 5 and
    // Style the full count.
    switch (failOn)
    {
    case FailOn::None:
        return 0;
    case FailOn::Spelling:
        return of(FindingType::Spelling);
    case FailOn::Grammar:
        return of(FindingType::Spelling) + of(FindingType::Grammar);
    case FailOn::Style:
        break;
    }
    return summary.findings();
}

// Joins a list of names for the terminal. A value of another type gives "(none)", just like an
// empty list. Each item goes through terminalSafe, because its text comes from outside this
// program.
std::string names(const xoa::uno::Any& value)
{
    std::string text;
    if (const auto list = value.tryGet<xoa::uno::Sequence<OUString>>())
        for (const auto& item : *list)
            text += (text.empty() ? "" : ", ") + terminalSafe(item.view());
    return text.empty() ? "(none)" : text;
}
} // namespace

// Prepares everything that depends on the project and the settings, then runs the proofreading
// with callbacks for locale, filter, progress and output, and finally derives the exit status from
// the summary and the number of unreadable files.
int runCheck(const Arguments& commandLine)
{
    // The project of the first file (of the working folder for standard input) applies to the
    // run; the command line's own --lang and --ignore come first.
    const std::string first =
        commandLine.files.empty() || commandLine.files[0] == "-" ? "" : commandLine.files[0];
    const ProjectSettings project = findProjectSettings(first);
    // One run uses one set of project settings, so a note tells about each file that has a
    // different project file above it, or none.
    for (const auto& file : commandLine.files)
        if (file != "-" && findUpwards(file, PROJECT_FILE_NAME) != project.file)
            std::cerr << "velto: note: " << file << " is checked with "
                      << (project.file ? "the project settings of " + *project.file
                                       : std::string("no project settings, as the first file"))
                      << '\n';
    // A copy, because the unchanged command line is needed further down to tell whether the
    // language came from the user or from the project.
    Arguments args = commandLine;
    if (!args.language)
        args.language = project.language;
    args.ignoredRules.insert(args.ignoredRules.end(), project.ignoredRules.begin(),
                             project.ignoredRules.end());
    // Three sources are merged into one list: the user's file, the words written in the project
    // settings, and the word file that those name. The filter then takes the list over, so it must
    // not be used afterwards.
    WordList words;
    words.addFile(userWordListFile());
    for (const auto& word : project.words)
        words.add(word);
    if (project.wordsFile)
        words.addFile(*project.wordsFile);
    const FindingFilter filter(std::move(words));

    InputSelection selection;
    selection.include = args.include;
    selection.exclude = args.exclude;
    selection.hidden = args.hidden;
    // True means that files matched by .gitignore are taken as well, which is what --no-ignore
    // asks for.
    selection.ignored = args.noIgnore;
    // Stays empty without --input-format, and the format then depends on each file's extension.
    std::optional<InputFormat> forced;
    if (args.inputFormat)
        forced = inputFormatNamed(*args.inputFormat);
    // Never torn down: the process ends right after its output.
    Session& session = *new Session(args, &project);
    const Component& component = session.component();
    // Called on the spot, so that locale can be const although its value comes out of a try block.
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
            // The message was worded for the command line. Its prefix is replaced, so that
            // "--lang: X is not supported" becomes "FILE: key "language": X is not supported".
            std::string reason = e.what();
            if (reason.starts_with("--lang: "))
                reason.erase(0, std::string_view("--lang: ").size());
            throw SettingsProblem(*project.file + ": key \"language\": " + reason);
        }
    }();
    // Uses the merged arguments, so "auto" in the project settings counts as well. An unset
    // language compares unequal.
    const bool guessing = args.language == "auto";
    std::vector<xoa::lang::Locale> locales{locale};
    if (guessing)
    {
        const auto supported = component.locales->getLocales();
        locales.assign(supported.begin(), supported.end());
    }
    // A rule is ignored for one locale at a time. When guessing, a paragraph may get any
    // configured locale, so each rule is registered for all of them.
    for (const auto& rule : args.ignoredRules)
        for (const auto& each : locales)
            component.proofreader->ignoreRule(OUString::fromUtf8(rule), each);
    const LanguageGuesser guesser(locales);

    // Notes are dropped with --quiet, unlike errors. The text can contain file names, so it is
    // made fit for the terminal first.
    const auto note = [&](const std::string& text)
    {
        if (!args.quiet)
            std::cerr << "velto: " << terminalSafe(OUString::fromUtf8(text).view()) << '\n';
    };
    std::vector<InputFile> files =
        expandInputs(args.files.empty() ? std::vector<std::string>{"-"} : args.files, selection,
                     [&](const std::string& skipped) { note(skipped); });
    // Shown only on a terminal: in a redirected log the updates would pile up as text.
    ProgressLine progress(std::cerr, !args.quiet && isatty(STDERR_FILENO) != 0, PROGRESS_DELAY);
    // Takes the file list over and opens the files through the first callback. The second reports
    // a file that fails; such files are counted in failedFiles() and the others are still read.
    InputParagraphs source(
        std::move(files), [&](const InputFile& file) { return openDocument(file, forced, note); },
        [&](const std::string& error)
        {
            // On the run's reader thread.
            progress.clear();
            std::cerr << "velto: " << terminalSafe(OUString::fromUtf8(error).view()) << '\n';
        });

    // The callbacks capture local objects by reference. These are all declared before the run
    // starts and outlive it.
    RunOptions options;
    options.jobs = args.jobs.value_or(defaultJobs());
    options.localeOf = [&](const Paragraph& p)
    { return guessing ? guesser.guess(p.text.view()) : locale; };
    options.progress = [&](const RunProgress& p) { progress.update(p); };
    options.keep = [&](const Paragraph& p, const Finding& f) { return filter.keep(p, f); };
    if (!args.quiet)
        options.retry.notice = [&](const std::string& text)
        {
            progress.clear();
            std::cerr << "velto: " << text << '\n';
        };

    const std::unique_ptr<ResultWriter> writer = makeWriter(args, std::cout);
    // Declared outside the block below, because the log capture has to end with the block while
    // the summary is needed after it.
    RunSummary summary;
    {
        // The component logs a failing URL as configured; this program says it once itself,
        // without credentials.
        logging::LogCapture quietComponent("lingucomponent.remote");
        summary = runProofreading(component.proofreader, source, options,
                                  [&](const CheckedParagraph& p)
                                  {
                                      // Comes before the test for quiet, so that a quiet run
                                      // records the same phases.
                                      notePhase("paragraph");
                                      if (args.quiet)
                                          return;
                                      // The progress line may share the terminal with the results
                                      // and would be mixed into them. Paragraphs without findings
                                      // leave it alone, which avoids flicker.
                                      if (!p.findings.empty())
                                          progress.clear();
                                      // Called for paragraphs without findings too; what to do
                                      // with these is up to the writer.
                                      writer->paragraph(p);
                                  });
    }
    progress.clear();
    // Also called without findings or after a failure, so that a format with an enclosing document
    // can be completed.
    if (!args.quiet)
        writer->finish(summary);
    // Without the flush, the messages on standard error could appear ahead of the findings when
    // both go to the same terminal.
    std::cout.flush();
    if (summary.failure)
        reportFailure(*summary.failure);
    // When nothing could be read, the errors said all there is.
    const bool readNothing = summary.checked + summary.notChecked == 0 && source.failedFiles() > 0;
    // Prints, for example, "velto: 12 paragraphs checked, 1 finding, 0 not checked".
    if (!args.quiet && !readNothing)
        std::cerr << "velto: "
                  << fillIn(
                         tr(STR_SUMMARY),
                         {trCount(summary.checked, STR_PARAGRAPH_CHECKED, STR_PARAGRAPHS_CHECKED),
                          trCount(summary.findings(), STR_FINDING, STR_FINDINGS),
                          fillIn(tr(STR_NOT_CHECKED), {std::to_string(summary.notChecked)})})
                  << '\n';

    // The order sets the priority: a paragraph left unchecked outweighs an unreadable file, and
    // that outweighs findings. A run with five findings and one unreadable file therefore returns
    // USAGE, not FINDINGS.
    if (summary.notChecked > 0)
        return exitstatus::NOT_CHECKED;
    if (source.failedFiles() > 0)
        return exitstatus::USAGE;
    return failingFindings(summary, args.failOn) > 0 ? exitstatus::FINDINGS : exitstatus::CLEAN;
}

// Asks the component for its service properties and prints them. The exit status depends on
// "IsReachable" alone: CLEAN when it is true, otherwise NOT_CHECKED.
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
    // The temporary thread is joined in the same statement, so the lambda can write to the locals
    // by reference without a lock, and they are complete when the next line runs.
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
                // An exception that leaves a thread's function ends the program, so it is carried
                // over and thrown again on the calling thread.
                failure = std::current_exception();
            }
        })
        .join();
    if (failure)
        std::rethrow_exception(failure);
    // Stays false when the property is absent or is not a boolean.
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
                // Booleans print as yes or no. Everything else is treated as a list of names, so a
                // value of another type shows as "(none)".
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
        // These two codes select the wording about a refused key in reportFailure. It uses only
        // the URL and the status, so the empty reason is never shown.
        if (outcome.status == 401 || outcome.status == 403)
            // It answered: the key is what is wrong, not the way to it.
            reportFailure(CheckFailure{server, {}, false, outcome.status});
        else
            std::cerr << "velto: the correction server at " << server << " is unreachable"
                      << (outcome.error.isEmpty() ? std::string()
                                                  : ": " + outcome.error.toStdString())
                      << '\n';
        return exitstatus::NOT_CHECKED;
    }
    return exitstatus::CLEAN;
}

// Collects all values before it prints any, and only then looks at --quiet, so a component that
// cannot be loaded or asked still makes a quiet run fail.
int runInfo(const Arguments& args)
{
    Session session(args);
    const Component& component = session.component();
    // The service information and the display name are optional parts of the component; without
    // them the values stay empty.
    const std::string implementation =
        component.serviceInfo ? component.serviceInfo->getImplementationName().toStdString()
                              : std::string();
    const auto services = component.serviceInfo ? component.serviceInfo->getSupportedServiceNames()
                                                : xoa::uno::Sequence<OUString>();
    // Read after the Session is built, because its constructor applies --ui-lang.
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
            // The array stays open as long as this object lives. The braces close it before the
            // next one starts; without them "locales" would end up inside "services".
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

// Needs no Session, since neither the settings file nor the component plays a part. The call
// blocks until a signal arrives, and its result becomes the exit status.
int runServe(const Arguments& args)
{
    veltoserver::ServerOptions options;
    options.host = args.host;
    options.port = args.port;
    // A variable that is set but empty counts as not set, so it does not turn an empty text into
    // the required key.
    if (const char* key = std::getenv(SERVER_KEY_VARIABLE); key && *key)
        options.apiKey = std::string(key);

    return veltoserver::serveUntilSignalled(std::move(options), "velto");
}
} // namespace velto::cli

namespace velto::cli
{
// Sets up the component much as runCheck does, but leaves reading, checking and output to the
// language server, whose result becomes the exit status.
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
    // A --lang on the command line wins over the project's language.
    if (!args.language)
        args.language = project.language;
    // Unlike in runCheck, this one is torn down on return, so the component is released and an
    // embedded server stopped once the editor is gone.
    Session session(args, &project);
    const Component& component = session.component();
    lsp::LanguageServerOptions options;
    // One locale serves as the starting point for the server. With "auto" this is the first
    // configured locale.
    options.locale = chooseLocale(args, component);
    // Only the project can name ignored rules here, because lsp does not accept --ignore.
    for (const auto& rule : project.ignoredRules)
        component.proofreader->ignoreRule(OUString::fromUtf8(rule), options.locale);
    options.jobs = args.jobs.value_or(DEFAULT_LSP_JOBS);
    // Word files are passed on by name and the project's own words as a list; they are not merged
    // into a WordList here as they are in runCheck.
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
