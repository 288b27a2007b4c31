// Reading the editor's settings and committing them to the host configuration.
#include "lsp/serversettings.hpp"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <array>
#include <string_view>

namespace velto::lsp
{
namespace
{
// Turns the editor's JSON into ServerSettings and lays the host's part over the configuration
// store. readServerSettings() finds the section, reads the server's own members itself and writes
// all others into a new JSON object for the store's reader. Either side's refusal reaches the
// caller as SettingsRefused, so no half-read settings are returned. HostSettingsOverlay::apply()
// takes a list of changes and remembers starting values between calls, so that a later list can
// undo an earlier one.
constexpr std::string_view SECTION = "velto";
constexpr std::string_view LANGUAGE = "language";
constexpr std::string_view DEBOUNCE = "debounce";
constexpr std::string_view SEVERITY = "severity";
constexpr std::string_view PROGRESS_THRESHOLD = "progressThreshold";
// These serve only to recognise a section that is not wrapped in "velto"; their contents are left
// to the store's reader.
constexpr std::array HOST_MEMBERS{std::string_view("Velto"), std::string_view("GrammarCheckers")};
// Named like a settings file in the host's errors.
constexpr const char* SOURCE_NAME = "the editor's settings";

struct SeverityName
{
    std::string_view name;
    int value;
};
constexpr std::array SEVERITIES{
    SeverityName{"error", severity::ERROR}, SeverityName{"warning", severity::WARNING},
    SeverityName{"information", severity::INFORMATION}, SeverityName{"hint", severity::HINT}};

// The view points into the JSON value and is valid only as long as that value is. The explicit
// length keeps embedded null characters.
std::string_view nameOf(const rapidjson::Value& name)
{
    return {name.GetString(), name.GetStringLength()};
}

bool isServerMember(std::string_view name)
{
    return name == LANGUAGE || name == DEBOUNCE || name == SEVERITY || name == PROGRESS_THRESHOLD;
}

bool isSectionMember(std::string_view name)
{
    return isServerMember(name) ||
           std::find(HOST_MEMBERS.begin(), HOST_MEMBERS.end(), name) != HOST_MEMBERS.end();
}

// For debounce the text reads: the editor's settings: member "debounce": expected milliseconds
// from 0 to 10000.
[[noreturn]] void refuse(std::string_view member, std::string_view expected)
{
    throw SettingsRefused(std::string(SOURCE_NAME) + ": member \"" + std::string(member) +
                          "\": expected " + std::string(expected));
}

int readSeverity(const rapidjson::Value& value, std::string_view member)
{
    // Names must match exactly, in lower case. A value that is no string, such as the number 2,
    // ends in the same refusal as an unknown name.
    if (value.IsString())
        for (const auto& s : SEVERITIES)
            if (s.name == nameOf(value))
                return s.value;
    refuse(member, "\"error\", \"warning\", \"information\" or \"hint\"");
}

// Kinds the object leaves out keep the defaults of ServerSettings; an unknown kind is refused
// under its path, such as "severity/punctuation".
void readSeverities(const rapidjson::Value& value, ServerSettings& settings)
{
    if (!value.IsObject())
        refuse(SEVERITY, "an object");
    for (auto it = value.MemberBegin(); it != value.MemberEnd(); ++it)
    {
        const std::string_view kind = nameOf(it->name);
        const std::string member = std::string(SEVERITY) + "/" + std::string(kind);
        if (kind == "spelling")
            settings.spellingSeverity = readSeverity(it->value, member);
        else if (kind == "grammar")
            settings.grammarSeverity = readSeverity(it->value, member);
        else if (kind == "style")
            settings.styleSeverity = readSeverity(it->value, member);
        else
            refuse(member, "one of spelling, grammar and style");
    }
}
} // namespace

std::optional<ServerSettings> readServerSettings(const rapidjson::Value& settings)
{
    if (!settings.IsObject())
        return std::nullopt;
    const rapidjson::Value* section = nullptr;
    if (const auto it = settings.FindMember(SECTION.data()); it != settings.MemberEnd())
    {
        // A "velto" member of the wrong type, null included, is an error and not a missing
        // section.
        if (!it->value.IsObject())
            refuse(SECTION, "an object");
        section = &it->value;
    }
    else
        for (auto m = settings.MemberBegin(); m != settings.MemberEnd() && !section; ++m)
            if (isSectionMember(nameOf(m->name)))
                section = &settings;
    if (!section)
        return std::nullopt;

    ServerSettings result;
    rapidjson::StringBuffer hostText;
    rapidjson::Writer<rapidjson::StringBuffer> host(hostText);
    host.StartObject();
    // Members are not filtered here: a misspelt name in the section goes to the store's reader
    // with the host's members.
    for (auto it = section->MemberBegin(); it != section->MemberEnd(); ++it)
    {
        const std::string_view name = nameOf(it->name);
        const rapidjson::Value& value = it->value;
        if (name == LANGUAGE)
        {
            if (!value.IsString() || value.GetStringLength() == 0)
                refuse(name, "a language tag such as en-US");
            result.language = std::string(nameOf(value));
        }
        else if (name == DEBOUNCE)
        {
            // The type is tested before the value is fetched, as GetInt64() requires. Both 0 and
            // 10000 are accepted, 250.5 is refused.
            if (!value.IsInt64() || value.GetInt64() < 0 || value.GetInt64() > MAX_DEBOUNCE.count())
                refuse(name, "milliseconds from 0 to " + std::to_string(MAX_DEBOUNCE.count()));
            result.debounce = std::chrono::milliseconds(value.GetInt64());
        }
        else if (name == SEVERITY)
            readSeverities(value, result);
        else if (name == PROGRESS_THRESHOLD)
        {
            if (!value.IsUint64())
                refuse(name, "a number of paragraphs");
            result.progressThreshold = static_cast<std::size_t>(value.GetUint64());
        }
        else
        {
            // The host checks the rest as it checks a settings file, and names what is wrong.
            host.Key(it->name.GetString(), it->name.GetStringLength());
            value.Accept(host);
        }
    }
    host.EndObject();
    try
    {
        result.hostChanges = config::ConfigurationStore::instance().readJson(
            std::string(hostText.GetString(), hostText.GetSize()), SOURCE_NAME);
    }
    catch (const config::SettingsError& e)
    {
        throw SettingsRefused(e.what());
    }
    return result;
}

bool HostSettingsOverlay::apply(const std::vector<config::Change>& changes)
{
    auto& store = config::ConfigurationStore::instance();
    std::vector<config::Change> batch;
    // Paths of the previous overlay that the new list lacks return to their starting values. The
    // lookup in m_base succeeds because each path was recorded there before it entered m_paths.
    for (const auto& path : m_paths)
        if (std::none_of(changes.begin(), changes.end(),
                         [&](const config::Change& c) { return c.first == path; }))
            batch.emplace_back(path, m_base.at(path));
    m_paths.clear();
    for (const auto& [path, value] : changes)
    {
        // Recorded only on the first overlay of a path and before the commit; later the store
        // would return the overlay's own value. If a path starts as A, is set to B and is then
        // left out, it goes back to A.
        if (!m_base.contains(path))
            m_base.emplace(path, store.getValue(path.view()));
        batch.emplace_back(path, value);
        m_paths.push_back(path);
    }
    // Compared with the store's present values once restores and new values are both in the batch,
    // so applying the same list twice leaves nothing to commit.
    std::erase_if(batch, [&](const config::Change& c)
                  { return store.getValue(c.first.view()) == c.second; });
    if (batch.empty())
        return false;
    store.commit(batch);
    return true;
}
} // namespace velto::lsp
