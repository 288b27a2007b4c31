// Settings files: JSON checked against the schema as a whole, then applied as one commit.
// RapidJSON's DOM keeps JSON value kinds (true is not "true"), which the check needs.
#include "configurationimpl.hpp"

#include <i18n/languagetag.hpp>

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace config
{
// Reads a settings file, checks all of it and only then hands the result to the store. loadFile()
// fetches the bytes, readJson() parses them and turns each member into a Change, and loadJson()
// commits the finished list, so an error anywhere leaves the store as it was. Checker holds the
// rules for kinds and duplicates and reports each breach as a SettingsError with the file and the
// key. Two top-level members are known, one for the component's own keys and one for the locale
// lists of grammar checkers.
SettingsError::SettingsError(std::string file, std::string key, const std::string& message)
    : std::runtime_error(file + (key.empty() ? std::string() : ": key \"" + key + "\"") + ": " +
                         message),
      m_file(std::move(file)), m_key(std::move(key))
{
}

namespace
{
constexpr std::string_view NODE_MEMBER = "Velto";
constexpr std::string_view LOCALES_MEMBER = "GrammarCheckers";

using Json = rapidjson::Value;

std::string_view nameOf(const Json& name)
{
    // The length is passed along because a JSON string may contain an escaped NUL, at which a
    // plain C string would end.
    return std::string_view(name.GetString(), name.GetStringLength());
}

const char* kindOf(const Json& value)
{
    switch (value.GetType())
    {
    case rapidjson::kNullType:
        return "null";
    case rapidjson::kFalseType:
    case rapidjson::kTrueType:
        return "a boolean";
    case rapidjson::kObjectType:
        return "an object";
    case rapidjson::kArrayType:
        return "an array";
    case rapidjson::kStringType:
        return "a string";
    case rapidjson::kNumberType:
        // RapidJSON keeps a number written with a fraction as a double, so 3 is "an integer" and
        // 3.0 is "a number".
        return value.IsInt64() || value.IsUint64() ? "an integer" : "a number";
    }
    // Reached only if GetType() returns something outside the cases above.
    return "a value";
}

class Checker
{
public:
    // Only a reference to the file name is kept, so the string must outlive the checker.
    explicit Checker(const std::string& file) : m_file(file) {}

    [[noreturn]] void fail(const std::string& key, const std::string& message) const
    {
        throw SettingsError(m_file, key, message);
    }
    [[noreturn]] void wrongKind(const std::string& key, const char* expected,
                                const Json& found) const
    {
        fail(key, std::string("expected ") + expected + ", found " + kindOf(found));
    }

    // Object members, refusing duplicates: which one would win is not obvious to the writer.
    template <class F> void members(const Json& object, const std::string& prefix, F&& each) const
    {
        // The views point into the parsed document, which outlives this loop, so no name is copied
        // for the search.
        std::vector<std::string_view> seen;
        for (const auto& member : object.GetObject())
        {
            const std::string_view name = nameOf(member.name);
            const std::string key = prefix + std::string(name);
            // Checked before the callback runs, so a second value is never processed: {"Velto":
            // {"A": 1, "A": 2}} fails with the key "Velto/A".
            if (std::find(seen.begin(), seen.end(), name) != seen.end())
                fail(key, "appears twice");
            seen.push_back(name);
            each(name, key, member.value);
        }
    }

    xoa::uno::Sequence<OUString> stringList(const Json& value, const std::string& key) const
    {
        if (!value.IsArray())
            wrongKind(key, "an array of strings", value);
        std::vector<OUString> items;
        for (const auto& item : value.GetArray())
        {
            // One wrong item refuses the whole list. The message names the key of the list and the
            // kind of the item, not its position.
            if (!item.IsString())
                wrongKind(key, "an array of strings", item);
            items.push_back(OUString::fromUtf8(nameOf(item)));
        }
        return xoa::uno::Sequence<OUString>(std::move(items));
    }

    xoa::uno::Any nodeValue(const detail::SchemaKey& schema, const Json& value,
                            const std::string& key) const
    {
        switch (schema.kind)
        {
        case detail::Kind::BOOLEAN:
            if (!value.IsBool())
                wrongKind(key, "a boolean", value);
            return xoa::uno::Any(value.GetBool());
        case detail::Kind::INT32:
            // IsInt() also tests the range: 2147483647 passes, while 2147483648 and 1.0 do not.
            // The expected text spells out the limits because 2147483648 is itself reported as "an
            // integer".
            if (!value.IsInt())
                wrongKind(key, "an integer from -2147483648 to 2147483647", value);
            return xoa::uno::Any(std::int32_t(value.GetInt()));
        case detail::Kind::OPTIONAL_STRING:
            // null becomes a void value that is still committed, which differs from leaving the
            // key out: then there is no change for it at all.
            if (value.IsNull())
                return {};
            if (!value.IsString())
                wrongKind(key, "a string or null", value);
            return xoa::uno::Any(OUString::fromUtf8(nameOf(value)));
        case detail::Kind::STRING:
            if (!value.IsString())
                wrongKind(key, "a string", value);
            return xoa::uno::Any(OUString::fromUtf8(nameOf(value)));
        case detail::Kind::STRING_LIST:
            return xoa::uno::Any(stringList(value, key));
        }
        // Not reached for the listed kinds, as every case returns or throws; it covers a value
        // outside the enum.
        return {};
    }

private:
    const std::string& m_file;
};
} // namespace

void ConfigurationStore::loadFile(const std::string& fileName)
{
    std::ifstream in(fileName, std::ios::binary);
    if (!in)
        throw SettingsError(fileName, {}, std::string("cannot open: ") + std::strerror(errno));
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad())
        throw SettingsError(fileName, {}, "cannot read");
    loadJson(text.str(), fileName);
}

void ConfigurationStore::loadJson(const std::string& text, const std::string& fileName)
{
    // readJson() has returned before commit() starts, so a SettingsError from the check means
    // nothing was applied.
    commit(readJson(text, fileName));
}

std::vector<Change> ConfigurationStore::readJson(const std::string& text,
                                                 const std::string& fileName) const
{
    const Checker check(fileName);
    // RapidJSON takes a NUL for the end of the text and would ignore whatever follows it.
    if (const auto nul = text.find('\0'); nul != std::string::npos)
        check.fail({}, "not JSON (a NUL byte at byte " + std::to_string(nul) + ")");
    rapidjson::Document document;
    // Iterative parsing keeps deep nesting off the stack; invalid UTF-8 is not JSON text.
    document.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag>(
        text.data(), text.size());
    if (document.HasParseError())
        check.fail({}, std::string("not JSON (") +
                           rapidjson::GetParseError_En(document.GetParseError()) + " at byte " +
                           std::to_string(document.GetErrorOffset()) + ")");
    if (!document.IsObject())
        check.fail({}, std::string("expected an object at the top, found ") + kindOf(document));

    // Filled in the order of the file. An empty object gives an empty list, since neither member
    // is required.
    std::vector<Change> changes;
    check.members(
        document, {},
        [&](std::string_view name, const std::string& key, const Json& value)
        {
            if (name == NODE_MEMBER)
            {
                if (!value.IsObject())
                    check.wrongKind(key, "an object", value);
                check.members(
                    value, key + "/",
                    [&](std::string_view keyName, const std::string& fullKey, const Json& v)
                    {
                        // Member names are whole paths below the node, not nested objects:
                        // "Style/Fillers" is looked up as one key and would be stored at
                        // VELTO_NODE + "/Style/Fillers".
                        const OUString relative = OUString::fromUtf8(keyName);
                        const auto* schema = detail::findSchemaKey(relative.view());
                        if (!schema)
                            check.fail(fullKey,
                                       "not a key of " + OUString(VELTO_NODE).toStdString());
                        changes.emplace_back(OUString(VELTO_NODE) + u"/" + relative,
                                             check.nodeValue(*schema, v, fullKey));
                    });
            }
            else if (name == LOCALES_MEMBER)
            {
                if (!value.IsObject())
                    check.wrongKind(key, "an object", value);
                check.members(
                    value, key + "/",
                    [&](std::string_view implName, const std::string& fullKey, const Json& v)
                    {
                        // The name becomes one segment of the path built below; a slash in it
                        // would add a level, and an empty name would leave an empty segment.
                        if (implName.empty() || implName.find('/') != std::string_view::npos)
                            check.fail(fullKey, "not an implementation name");
                        auto tags = check.stringList(v, fullKey);
                        // The index is zero-based but the message counts from one, so a bad first
                        // tag is "item 1". An empty tag is refused without consulting LanguageTag.
                        for (std::int32_t i = 0; i < tags.getLength(); ++i)
                            if (tags[i].isEmpty() || !LanguageTag(tags[i]).isValid())
                                check.fail(fullKey, "item " + std::to_string(i + 1) +
                                                        " is not a BCP 47 language tag");
                        // GetLocaleListFor() builds the same path from the set name
                        // "GrammarCheckers" and the implementation name, so the two must be
                        // changed together.
                        changes.emplace_back(OUString(SERVICE_MANAGER_NODE) + u"/" +
                                                 OUString::fromUtf8(LOCALES_MEMBER) + u"/" +
                                                 OUString::fromUtf8(implName) + u"/Locales",
                                             xoa::uno::Any(std::move(tags)));
                    });
            }
            else
                check.fail(key, "unknown member (expected \"Velto\" or \"GrammarCheckers\")");
        });
    return changes;
}
} // namespace config
