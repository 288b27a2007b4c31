// velto's settings: the settings file is the host configuration's JSON file; --server and
// $VELTO_API_KEY are laid over it; with no server configured the in-process one is the default.
#include "core/settings.hpp"

#include "core/inputfile.hpp"

#include <config/configuration.hpp>
#include <i18n/syslocaleoptions.hpp>

#include <cstdlib>
#include <filesystem>

namespace velto::cli
{
const std::vector<std::string> DEFAULT_LOCALES = {"en-US", "de-DE", "fr-FR"};

namespace
{
constexpr std::u16string_view IMPLEMENTATION_NAME = u"xoa.lingu.Velto";
constexpr std::u16string_view LOCALE_SET = u"GrammarCheckers";
// Far above any real settings file; a device or endless stream is refused at this size.
constexpr std::size_t MAX_SETTINGS_BYTES = 16 * 1024 * 1024;

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

OUString key(std::u16string_view name)
{
    return OUString(config::VELTO_NODE) + u"/" + name;
}

void set(std::u16string_view name, xoa::uno::Any value)
{
    config::ConfigurationStore::instance().setValue(key(name).view(), std::move(value));
}

// The settings file's text, read once (a FIFO gives it only once) and bounded like any input.
std::string readSettingsFile(const std::string& file)
{
    try
    {
        return readInput(file, MAX_SETTINGS_BYTES);
    }
    catch (const InputError& e)
    {
        throw SettingsProblem(e.what());
    }
}

void loadJson(const std::string& text, const std::string& file)
{
    try
    {
        config::ConfigurationStore::instance().loadJson(text, file);
    }
    catch (const config::SettingsError& e)
    {
        throw SettingsProblem(e.what());
    }
}

bool hasConfiguredLocales()
{
    const OUString path = OUString(config::SERVICE_MANAGER_NODE) + u"/" + LOCALE_SET + u"/" +
                          IMPLEMENTATION_NAME + u"/Locales";
    const auto value = config::ConfigurationStore::instance().getValue(path.view());
    const auto list = value.tryGet<xoa::uno::Sequence<OUString>>();
    return list && list->getLength() > 0;
}

// Whether a settings file is there: nothing there is "no"; a path that cannot be followed (a
// symbolic link loop, no permission) is a settings error naming `what`.
bool settingsFileExists(const std::string& what, const std::string& name)
{
    std::error_code error;
    const auto status = std::filesystem::status(name, error);
    if (status.type() == std::filesystem::file_type::not_found)
        return false;
    if (error)
        throw SettingsProblem(what + name + ": " + error.message());
    return true;
}

// A key that would split the access_token header line (or cut it short) is refused before any
// request is built. The message names where the key came from, never the key.
void checkApiKey(const std::string& source)
{
    const auto value =
        config::ConfigurationStore::instance().getValue(key(u"ApiKey").view()).tryGet<OUString>();
    if (value &&
        value->view().find_first_of(std::u16string_view(u"\r\n\0", 3)) != std::u16string_view::npos)
        throw SettingsProblem(source + "holds a line break or a NUL character");
}
} // namespace

std::optional<std::string> findSettingsFile(const Arguments& args)
{
    if (args.configFile)
    {
        if (!settingsFileExists("--config: ", *args.configFile))
            throw SettingsProblem("--config: " + *args.configFile + ": no such file");
        return args.configFile;
    }
    if (const std::string named = environment("VELTO_CONFIG"); !named.empty())
    {
        if (!settingsFileExists("$VELTO_CONFIG: ", named))
            throw SettingsProblem("$VELTO_CONFIG: " + named + ": no such file");
        return named;
    }
    std::string base = environment("XDG_CONFIG_HOME");
    if (base.empty())
    {
        const std::string home = environment("HOME");
        if (home.empty())
            return std::nullopt;
        base = home + "/.config";
    }
    const std::string file = base + "/velto/config.json";
    std::error_code error;
    if (settingsFileExists({}, file) && std::filesystem::is_regular_file(file, error))
        return file;
    return std::nullopt;
}

AppliedSettings applySettings(const Arguments& args, const ProjectSettings* project)
{
    auto& store = config::ConfigurationStore::instance();
    AppliedSettings applied;
    applied.file = findSettingsFile(args);
    const std::string userSettings = applied.file ? readSettingsFile(*applied.file) : std::string();
    const auto loadLayers = [&]
    {
        const bool explicitFile = args.configFile.has_value();
        if (applied.file && !explicitFile)
            loadJson(userSettings, *applied.file);
        if (project && project->file && !project->configuration.empty())
            loadJson(project->configuration, *project->file);
        if (applied.file && explicitFile)
            loadJson(userSettings, *applied.file);
    };

    // The reference server's style rules and its word list are on unless the settings say
    // otherwise, whichever server is used, so that a run against any server shows the kinds of
    // findings the default run shows: set them, then lay the settings over them.
    store.resetToDefaults();
    set(u"Style/Fillers", xoa::uno::Any(true));
    set(u"Style/Complexity", xoa::uno::Any(true));
    set(u"Dictionaries", xoa::uno::Any(xoa::uno::Sequence<OUString>{u"velto-terms"_ustr}));
    loadLayers();
    // Only the user's own file may set a key (a project's file may not).
    if (applied.file)
        checkApiKey(*applied.file + ": key \"Velto/ApiKey\": ");
    if (args.server)
    {
        set(u"BaseURL", xoa::uno::Any(OUString::fromUtf8(*args.server)));
        set(u"IsEnabled", xoa::uno::Any(true));
    }

    const auto baseURL = store.getValue(key(u"BaseURL").view()).tryGet<OUString>();
    applied.embeddedServer = !baseURL || baseURL->isEmpty();
    if (applied.embeddedServer)
    {
        set(u"IsEnabled", xoa::uno::Any(true));
        // A key belongs to the configured server; the in-process one needs none.
        set(u"ApiKey", xoa::uno::Any());
    }
    else
    {
        const auto enabled = store.getValue(key(u"IsEnabled").view()).tryGet<bool>();
        if (!enabled || !*enabled)
            throw SettingsProblem((applied.file ? *applied.file + ": " : std::string()) +
                                  "key \"Velto/IsEnabled\": checking is switched off (set it to "
                                  "true or use --server)");
        if (const std::string apiKey = environment("VELTO_API_KEY"); !apiKey.empty())
        {
            set(u"ApiKey", xoa::uno::Any(OUString::fromUtf8(apiKey)));
            checkApiKey("$VELTO_API_KEY: ");
        }
    }

    if (!hasConfiguredLocales())
    {
        std::vector<OUString> tags;
        for (const auto& tag : DEFAULT_LOCALES)
            tags.push_back(OUString::fromUtf8(tag));
        store.setLocaleList(LOCALE_SET, IMPLEMENTATION_NAME, tags);
    }
    config::registerDefaultProvider();
    return applied;
}

void useEmbeddedServer(const std::string& url)
{
    set(u"BaseURL", xoa::uno::Any(OUString::fromUtf8(url)));
}

std::string localeNameToTag(std::string_view name)
{
    // language[_territory][.codeset][@modifier]
    if (const auto at = name.find('@'); at != std::string_view::npos)
        name = name.substr(0, at);
    if (const auto dot = name.find('.'); dot != std::string_view::npos)
        name = name.substr(0, dot);
    if (name.empty() || name == "C" || name == "POSIX")
        return name.empty() ? std::string() : "en-US";
    std::string tag(name);
    for (char& c : tag)
        if (c == '_')
            c = '-';
    return tag;
}

std::string uiLanguageFromEnvironment()
{
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"})
    {
        const std::string value = environment(variable);
        if (value.empty())
            continue;
        const std::string tag = localeNameToTag(value);
        // A value the host cannot read falls back to English rather than failing the run.
        if (tag.empty() || !LanguageTag(OUString::fromUtf8(tag)).isValid())
            return "en-US";
        return tag;
    }
    return "";
}

void applyUiLanguage(const Arguments& args)
{
    if (args.uiLanguage)
    {
        const OUString tag = OUString::fromUtf8(*args.uiLanguage);
        if (!LanguageTag(tag).isValid() || !SvtSysLocaleOptions::setUILanguage(tag))
            throw SettingsProblem("--ui-lang: \"" + *args.uiLanguage + "\" is not a language tag");
        return;
    }
    const std::string tag = uiLanguageFromEnvironment();
    SvtSysLocaleOptions::setUILanguage(OUString::fromUtf8(tag.empty() ? "en-US" : tag));
}

} // namespace velto::cli
