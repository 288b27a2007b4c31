// Where velto's settings come from: the settings file, the environment and the command line,
// applied to the host configuration that the component reads.
#pragma once

#include "arguments.hpp"
#include "core/projectsettings.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velto::cli
{
// A settings error: one line naming the option, file or key. Never carries the API key.
class SettingsProblem : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

struct AppliedSettings
{
    std::optional<std::string> file; // the settings file that was read
    bool embeddedServer = false;     // no BaseURL: the caller runs the reference server and sets it
};

// The settings file to read: --config, else $VELTO_CONFIG, else the per-user file when it
// exists. Throws SettingsProblem when a named file (option or variable) does not exist.
std::optional<std::string> findSettingsFile(const Arguments& args);

// Resets the host configuration and applies, in this order: the file, --server, the key of
// $VELTO_API_KEY, and the defaults of the embedded server when no BaseURL is configured. The
// project's settings lie above the user's file ($VELTO_CONFIG or the per-user file) and below
// --config. Throws SettingsProblem.
AppliedSettings applySettings(const Arguments& args, const ProjectSettings* project = nullptr);

// Points the checker at the embedded server.
void useEmbeddedServer(const std::string& url);

// The message language: --ui-lang, else LC_ALL, LC_MESSAGES, LANG ("de_DE.UTF-8@euro" is
// "de-DE"; "C" and "POSIX" are English). Throws SettingsProblem for a malformed --ui-lang.
void applyUiLanguage(const Arguments& args);
// The environment's part of that (exposed for its rules): "" when none is set or usable.
std::string uiLanguageFromEnvironment();
std::string localeNameToTag(std::string_view name);

// The locales configured when none are: those the reference server serves.
extern const std::vector<std::string> DEFAULT_LOCALES;
} // namespace velto::cli
