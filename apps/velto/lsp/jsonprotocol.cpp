// The JSON helpers of the language server.
#include "lsp/jsonprotocol.hpp"

#include <strings/ustring.hpp>

namespace velto::lsp
{
// Reads values out of parsed JSON without throwing on a wrong shape, and writes strings, positions
// and ranges back. The lookups build on member(), which gives null for a non-object or an absent
// name, so a missing field and a mistyped one look alike to callers. Returned pointers and views
// borrow from the JSON value, which must stay alive and unchanged while they are used.
std::string_view view(const Json& value)
{
    return {value.GetString(), value.GetStringLength()};
}

const Json* member(const Json& object, std::string_view name)
{
    if (!object.IsObject())
        return nullptr;
    // StringRef takes pointer and length, so the name is neither copied nor required to be
    // null-terminated.
    const auto it = object.FindMember(Json(rapidjson::StringRef(name.data(), name.size())));
    return it == object.MemberEnd() ? nullptr : &it->value;
}

const Json* path(const Json& object, std::initializer_list<std::string_view> names)
{
    const Json* at = &object;
    // Stops at the first missing step; with no names the result is the object itself.
    for (const auto name : names)
        if (!(at = member(*at, name)))
            return nullptr;
    return at;
}

std::optional<std::string_view> stringAt(const Json& object, std::string_view name)
{
    const Json* value = member(object, name);
    if (!value || !value->IsString())
        return std::nullopt;
    return view(*value);
}

bool hasString(const Json* array, std::string_view wanted)
{
    if (!array || !array->IsArray())
        return false;
    for (const auto& item : array->GetArray())
        if (item.IsString() && view(item) == wanted)
            return true;
    return false;
}

std::optional<Position> positionAt(const Json* value)
{
    const Json* line = value ? member(*value, "line") : nullptr;
    const Json* character = value ? member(*value, "character") : nullptr;
    // IsUint() turns away negative and fractional numbers, so a line of -1 or 1.5 gives no
    // position.
    if (!line || !character || !line->IsUint() || !character->IsUint())
        return std::nullopt;
    return Position{line->GetUint(), character->GetUint()};
}

std::optional<Range> rangeAt(const Json* value)
{
    if (!value)
        return std::nullopt;
    // A missing "start" or "end" arrives as null, which positionAt() accepts. The order of the two
    // ends is not checked.
    const auto start = positionAt(member(*value, "start"));
    const auto end = positionAt(member(*value, "end"));
    if (!start || !end)
        return std::nullopt;
    return Range{*start, *end};
}

void putString(Writer& w, std::string_view text)
{
    w.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
}

void putString(Writer& w, std::u16string_view text)
{
    // The converted string is a temporary that lives until this call returns.
    putString(w, strings::utf16ToUtf8(text));
}

void putKey(Writer& w, std::string_view name)
{
    w.Key(name.data(), static_cast<rapidjson::SizeType>(name.size()));
}

void putPosition(Writer& w, Position p)
{
    w.StartObject();
    putKey(w, "line");
    w.Uint(p.line);
    putKey(w, "character");
    w.Uint(p.character);
    w.EndObject();
}

void putRange(Writer& w, Position start, Position end)
{
    // Only the value is written, so inside an object the caller must put the key first.
    w.StartObject();
    putKey(w, "start");
    putPosition(w, start);
    putKey(w, "end");
    putPosition(w, end);
    w.EndObject();
}
} // namespace velto::lsp
