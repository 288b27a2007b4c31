// Reading and writing the JSON of protocol messages with RapidJSON, which keeps the kinds of
// the protocol's values (an id stays a number or a string, true stays a boolean).
#pragma once

#include "lsp/textdocument.hpp"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <initializer_list>
#include <optional>
#include <string_view>

namespace velto::lsp
{
using Json = rapidjson::Value;
using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

struct Range
{
    Position start, end;
};

std::string_view view(const Json& value); // of a string value
// A member of an object; null when the value is no object or has no such member.
const Json* member(const Json& object, std::string_view name);
const Json* path(const Json& object, std::initializer_list<std::string_view> names);
std::optional<std::string_view> stringAt(const Json& object, std::string_view name);
// Whether an array holds the string.
bool hasString(const Json* array, std::string_view wanted);
std::optional<Position> positionAt(const Json* value);
std::optional<Range> rangeAt(const Json* value);

void putString(Writer& w, std::string_view text);
void putString(Writer& w, std::u16string_view text);
void putKey(Writer& w, std::string_view name);
void putPosition(Writer& w, Position p);
void putRange(Writer& w, Position start, Position end);
} // namespace velto::lsp
