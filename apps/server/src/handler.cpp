// Routing, access check, body validation and the JSON answers of the reference server.
#include <veltoserver/handler.hpp>

#include <veltoserver/accesskey.hpp>
#include <veltoserver/checker.hpp>

#include "ruletable.hpp"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <array>
#include <exception>

namespace veltoserver
{
namespace
{
// Turns one HTTP exchange into one HttpAnswer. handle() tests the key first and then lets route()
// choose by path and method, so a caller without the required key gets 401 even for an unknown
// path. A check request must pass size, media type, JSON syntax and member kinds, in that order,
// before the checker runs, and the first failed step decides the status. The functions keep no
// state between calls; they work from the exchange, the checker and constant tables.
constexpr std::string_view JSON_TYPE = "application/json";
constexpr std::string_view SERVER_NAME = "velto-server";

enum class Kind
{
    String,
    Boolean,
    Integer,
    StringArray
};

struct MemberRule
{
    // Handed to rapidjson as pointer and length, so it needs no terminating zero, but the
    // characters must outlive the table; string literals do.
    std::string_view name;
    Kind kind;
};

// The members a check request may carry; others are ignored, these must have their kind.
constexpr std::array<MemberRule, 18> MEMBER_RULES = {{
    {"text", Kind::String},
    {"text-language", Kind::String},
    {"hyphenation", Kind::Boolean},
    {"correction-proposals", Kind::Boolean},
    {"spellchecking-level", Kind::Integer},
    {"orthography-standard", Kind::String},
    {"message-level", Kind::Integer},
    {"message-language", Kind::String},
    {"style-foreign", Kind::Boolean},
    {"style-old", Kind::Boolean},
    {"style-regional", Kind::Boolean},
    {"style-colloquial", Kind::Boolean},
    {"style-fillers", Kind::Boolean},
    {"style-offensive", Kind::Boolean},
    {"style-gender-inclusive", Kind::Boolean},
    {"style-complexity", Kind::Boolean},
    {"property-sets", Kind::StringArray},
    {"dictionaries", Kind::StringArray},
}};

std::string_view kindName(Kind kind)
{
    switch (kind)
    {
    case Kind::String:
        return "a string";
    case Kind::Boolean:
        return "a boolean";
    case Kind::Integer:
        return "an integer";
    case Kind::StringArray:
        return "an array of strings";
    }
    // Reached only if kind holds a value outside the enumerators; the switch covers all of those.
    return "";
}

bool hasKind(const rapidjson::Value& v, Kind kind)
{
    switch (kind)
    {
    case Kind::String:
        return v.IsString();
    case Kind::Boolean:
        return v.IsBool();
    case Kind::Integer:
        // IsInt64 takes in negative numbers and IsUint64 those above the signed range. A number
        // written as 3.0 is parsed as a double and refused.
        return v.IsInt64() || v.IsUint64();
    case Kind::StringArray:
        // The array test must come first, since Begin() and End() may only be called on an array.
        // An empty array passes, while a single element that is not a string fails the whole
        // member.
        return v.IsArray() && std::all_of(v.Begin(), v.End(),
                                          [](const rapidjson::Value& e) { return e.IsString(); });
    }
    return false;
}

// The allow text is given only by the 405 answers in route(); elsewhere it stays empty.
HttpAnswer error(int status, std::string_view message, std::string allow = {})
{
    HttpAnswer a;
    a.status = status;
    a.body = errorBody(message);
    a.allow = std::move(allow);
    return a;
}

// Leaves the status at HttpAnswer's default, so it is used for success answers only.
HttpAnswer json(std::string body)
{
    HttpAnswer a;
    a.body = std::move(body);
    return a;
}

// Needs a string value. The result points into that value and ends with it; the explicit length
// keeps text whole even when it holds an escaped zero character.
std::string_view view(const rapidjson::Value& v)
{
    return {v.GetString(), v.GetStringLength()};
}

void putString(rapidjson::Writer<rapidjson::StringBuffer>& w, std::string_view s)
{
    w.String(s.data(), static_cast<rapidjson::SizeType>(s.size()));
}

bool isJsonContentType(std::string_view header)
{
    // Without a semicolon find() gives npos and substr() takes the whole header. "Application/JSON
    // ; charset=utf-8" is cut to "Application/JSON " and trimmed to 16 characters, which then
    // match regardless of case.
    std::string_view media = header.substr(0, header.find(';'));
    while (!media.empty() && (media.front() == ' ' || media.front() == '\t'))
        media.remove_prefix(1);
    while (!media.empty() && (media.back() == ' ' || media.back() == '\t'))
        media.remove_suffix(1);
    // Equal lengths keep the index into JSON_TYPE in range in the loop below.
    if (media.size() != JSON_TYPE.size())
        return false;
    for (std::size_t i = 0; i < media.size(); ++i)
    {
        const char c =
            media[i] >= 'A' && media[i] <= 'Z' ? static_cast<char>(media[i] - 'A' + 'a') : media[i];
        if (c != JSON_TYPE[i])
            return false;
    }
    return true;
}

HttpAnswer answerCheck(const HttpExchange& exchange, const Checker& checker)
{
    // Tested before parsing, so an oversized body costs no parse; a body of exactly MAX_BODY_BYTES
    // is accepted.
    if (exchange.body.size() > MAX_BODY_BYTES)
        return error(413, "the body is larger than 1 MiB");
    if (!isJsonContentType(exchange.contentType))
        return error(415, "the body must be sent as application/json");

    // Must stay alive until the checker has run, because the text and the message language are
    // views into it.
    rapidjson::Document doc;
    // Iterative parsing keeps deeply nested input off the call stack.
    doc.Parse<rapidjson::kParseIterativeFlag>(exchange.body.data(), exchange.body.size());
    if (doc.HasParseError())
        return error(400, std::string("the body is not valid JSON: ") +
                              rapidjson::GetParseError_En(doc.GetParseError()) + " (at byte " +
                              std::to_string(doc.GetErrorOffset()) + ")");
    if (!doc.IsObject())
        return error(400, "the body must be a JSON object");
    // After this loop "text" is present and every listed member found has its kind, which the
    // unchecked GetBool(), GetArray() and view() calls below rely on. A null value counts as the
    // wrong kind. If a name occurs twice, FindMember gives the first one here and below, so the
    // later one is neither checked nor used.
    for (const MemberRule& rule : MEMBER_RULES)
    {
        const auto it = doc.FindMember(rapidjson::StringRef(rule.name.data(), rule.name.size()));
        if (it == doc.MemberEnd())
        {
            // The only required member; an empty string satisfies it.
            if (rule.name == "text")
                return error(400, "the member \"text\" is missing");
            continue;
        }
        if (!hasKind(it->value, rule.kind))
            return error(400, "the member \"" + std::string(rule.name) + "\" must be " +
                                  std::string(kindName(rule.kind)));
    }

    // An absent member and an empty string give the same empty view.
    auto stringMember = [&](const char* name) -> std::string_view
    {
        const auto it = doc.FindMember(name);
        return it == doc.MemberEnd() ? std::string_view() : view(it->value);
    };
    // An absent member counts as false.
    auto boolMember = [&](const char* name)
    {
        const auto it = doc.FindMember(name);
        return it != doc.MemberEnd() && it->value.GetBool();
    };

    CheckOptions options;
    options.textLanguage = stringMember("text-language");
    options.styleFillers = boolMember("style-fillers");
    options.styleComplexity = boolMember("style-complexity");
    if (const auto it = doc.FindMember("dictionaries"); it != doc.MemberEnd())
        for (const rapidjson::Value& name : it->value.GetArray())
            options.dictionaries.emplace_back(view(name));
    const std::string_view messageLanguage = stringMember("message-language");

    const std::vector<Finding> findings = checker.check(stringMember("text"), options);

    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    // Each error code once, in order of first appearance: findings with codes 7, 3, 7 lead to
    // messages for 7 and then 3. This keeps the names in the "messages" object unique.
    std::vector<std::string_view> codes;
    w.StartObject();
    w.Key("check-positions");
    w.StartArray();
    for (const Finding& f : findings)
    {
        w.StartObject();
        w.Key("offset");
        w.Uint64(f.offset);
        w.Key("length");
        w.Uint64(f.length);
        w.Key("type");
        putString(w, f.type);
        w.Key("errorcode");
        putString(w, f.errorCode);
        w.Key("proposals");
        w.StartArray();
        for (const std::string& p : f.proposals)
            putString(w, p);
        w.EndArray();
        w.EndObject();
        if (std::find(codes.begin(), codes.end(), f.errorCode) == codes.end())
            codes.push_back(f.errorCode);
    }
    w.EndArray();
    w.Key("messages");
    w.StartObject();
    for (const std::string_view code : codes)
    {
        // Inside an object the writer takes strings in turn as name and value, so the first call
        // writes the code as the name and the second its message.
        putString(w, code);
        putString(w, messageText(code, messageLanguage));
    }
    w.EndObject();
    w.EndObject();
    // The writer escapes control characters, so the output has no embedded zero that could cut it
    // short when read as a C string.
    return json(buffer.GetString());
}

HttpAnswer answerVersion()
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    w.StartObject();
    w.Key("name");
    putString(w, SERVER_NAME);
    w.Key("version");
    w.String(VELTO_SERVER_VERSION);
    w.EndObject();
    return json(buffer.GetString());
}

// For the names a and b this gives [{"name":"a"},{"name":"b"}] with asObjects and ["a","b"]
// without it; no names give an empty array.
HttpAnswer answerNames(const std::vector<std::string>& names, bool asObjects)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    w.StartArray();
    for (const std::string& name : names)
    {
        if (asObjects)
        {
            w.StartObject();
            w.Key("name");
        }
        putString(w, name);
        if (asObjects)
            w.EndObject();
    }
    w.EndArray();
    return json(buffer.GetString());
}

HttpAnswer route(const HttpExchange& exchange, const Checker& checker)
{
    const std::string& path = exchange.path;
    const std::string& method = exchange.method;
    // Paths are compared exactly, so "/check/" falls through to the 404.
    if (path == "/check")
    {
        if (method != "POST")
            return error(405, "use POST for /check", "POST");
        return answerCheck(exchange, checker);
    }
    if (path == "/version" || path == "/propset" || path == "/dictionaries")
    {
        // HEAD follows the same path as GET and gets the same HttpAnswer, body included.
        if (method != "GET" && method != "HEAD")
            return error(405, "use GET for " + path, "GET, HEAD");
        if (path == "/version")
            return answerVersion();
        if (path == "/propset")
            return answerNames(Checker::propertySetNames(), true);
        return answerNames(Checker::dictionaryNames(), false);
    }
    return error(404, "no such resource");
}
} // namespace

// The message goes through the writer, which escapes the quotes around member names in the texts
// above.
std::string errorBody(std::string_view message)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    w.StartObject();
    w.Key("error");
    putString(w, message);
    w.EndObject();
    return buffer.GetString();
}

HttpAnswer handle(const HttpExchange& exchange, const Checker& checker,
                  const std::optional<std::string>& apiKey)
{
    try
    {
        // With no key configured the test is skipped and each request is routed. With one, a
        // missing token is refused before there is anything to compare.
        if (apiKey && !(exchange.accessToken && constantTimeEquals(*apiKey, *exchange.accessToken)))
            return error(401, "a valid access_token header is required");
        return route(exchange, checker);
    }
    catch (const std::exception&)
    {
        // The fixed text leaves out what the exception says, so internal details do not reach the
        // client.
        HttpAnswer a;
        a.status = 500;
        a.body = R"({"error":"internal error"})";
        return a;
    }
}
} // namespace veltoserver
