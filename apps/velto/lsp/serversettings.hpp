// The language server's settings as an editor sends them (initializationOptions and
// workspace/didChangeConfiguration): the keys of the settings file, which go into the host
// configuration, and a few of the server's own.
#pragma once

#include <config/configuration.hpp>

#include <rapidjson/document.h>

#include <chrono>
#include <cstddef>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace velto::lsp
{
// Protocol severities.
namespace severity
{
inline constexpr int ERROR = 1;
inline constexpr int WARNING = 2;
inline constexpr int INFORMATION = 3;
inline constexpr int HINT = 4;
} // namespace severity

inline constexpr std::chrono::milliseconds DEFAULT_DEBOUNCE{200};
inline constexpr std::chrono::milliseconds MAX_DEBOUNCE{10000};
inline constexpr std::size_t DEFAULT_PROGRESS_THRESHOLD = 20;

struct ServerSettings
{
    std::optional<std::string> language; // BCP 47; none: the first configured locale
    std::chrono::milliseconds debounce = DEFAULT_DEBOUNCE;
    int spellingSeverity = severity::WARNING;
    int grammarSeverity = severity::WARNING;
    int styleSeverity = severity::INFORMATION;
    // A first check of at least this many paragraphs reports its progress.
    std::size_t progressThreshold = DEFAULT_PROGRESS_THRESHOLD;
    std::vector<config::Change> hostChanges; // "Velto" and "GrammarCheckers", checked
};

// A settings value the server refuses; the text names the member and never quotes a value.
class SettingsRefused : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The server's section of an editor's settings: the member "velto" when there is one, else the
// object itself when it holds a member of the section. Nothing (no section) for null, {} or an
// object of other sections. Throws SettingsRefused.
std::optional<ServerSettings> readServerSettings(const rapidjson::Value& settings);

// Lays the editor's settings over the configuration the server started with (settings file,
// --server, the embedded server). Each apply replaces the previous overlay; keys it no longer
// sets get their starting values back. All of it is one commit, and no commit at all when
// nothing changes, so the component hears of a change once.
class HostSettingsOverlay
{
public:
    // True when something was committed.
    bool apply(const std::vector<config::Change>& changes);

private:
    std::map<OUString, xoa::uno::Any> m_base; // starting value of each path ever overlaid
    std::vector<OUString> m_paths;            // paths the current overlay sets
};
} // namespace velto::lsp
