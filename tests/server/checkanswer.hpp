// Test helper: reads a /check answer of the reference server into plain records.
#pragma once

#include <rapidjson/document.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace veltoserver::test
{
// An offset or length of -1 means that the field was not filled, since a parsed position is
// expected to hold unsigned numbers.
struct Position
{
    long long offset = -1;
    long long length = -1;
    std::string type;
    std::string errorCode;
    std::vector<std::string> proposals;
};

struct CheckAnswer
{
    std::vector<Position> positions;
    std::map<std::string, std::string> messages;
};

/// Parses strictly (valid UTF-8 required) and fails the test on any shape mismatch.
inline CheckAnswer parseCheckAnswer(const std::string& body)
{
    CheckAnswer answer;
    rapidjson::Document doc;
    doc.Parse<rapidjson::kParseValidateEncodingFlag>(body.c_str(), body.size());
    EXPECT_FALSE(doc.HasParseError()) << body;
    // EXPECT_FALSE records a failure but does not leave the function, so this return is what keeps
    // the member lookups below away from a document that is not an object.
    if (doc.HasParseError() || !doc.IsObject())
        return answer;
    EXPECT_TRUE(doc.HasMember("check-positions") && doc["check-positions"].IsArray()) << body;
    EXPECT_TRUE(doc.HasMember("messages") && doc["messages"].IsObject()) << body;
    // RapidJSON asserts when operator[] is given a missing name, so both members must exist before
    // the loops look them up.
    if (!doc.HasMember("check-positions") || !doc.HasMember("messages"))
        return answer;
    for (const auto& e : doc["check-positions"].GetArray())
    {
        Position p;
        EXPECT_TRUE(e["offset"].IsUint64() && e["length"].IsUint64() && e["type"].IsString() &&
                    e["errorcode"].IsString() && e["proposals"].IsArray())
            << body;
        p.offset = e["offset"].GetInt64();
        p.length = e["length"].GetInt64();
        p.type = e["type"].GetString();
        p.errorCode = e["errorcode"].GetString();
        // Passing the length keeps a proposal whole even if it holds a zero character.
        for (const auto& s : e["proposals"].GetArray())
            p.proposals.emplace_back(s.GetString(), s.GetStringLength());
        answer.positions.push_back(std::move(p));
    }
    // emplace keeps the first entry when a name occurs twice. A value that is not a string becomes
    // an empty text.
    for (const auto& m : doc["messages"].GetObject())
        answer.messages.emplace(m.name.GetString(), m.value.IsString() ? m.value.GetString() : "");
    return answer;
}

/// The JSON string literal for a UTF-8 text, escaping only what JSON requires.
inline std::string jsonString(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text)
    {
        if (c == '"' || c == '\\')
        {
            out.push_back('\\');
            out.push_back(c);
        }
        else if (static_cast<unsigned char>(c) < 0x20)
        {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned char>(c));
            out += buf;
        }
        else
            out.push_back(c);
    }
    return out + "\"";
}

/// A check body shaped like the component's, with the text, languages and two style switches.
inline std::string checkBody(const std::string& text, const std::string& language = "en-US",
                             const std::string& messageLanguage = "en-US", bool fillers = false,
                             bool complexity = false, const std::string& dictionaries = "[]")
{
    const auto flag = [](bool b) { return b ? "true" : "false"; };
    // The dictionaries argument goes in as it stands, so it must already be a JSON array, such as
    // ["velto-terms"]. Text and languages pass through jsonString and may hold quotes or line
    // breaks.
    return "{\"text\":" + jsonString(text) + ",\"text-language\":" + jsonString(language) +
           ",\"hyphenation\":false,\"correction-proposals\":true,\"spellchecking-level\":3,"
           "\"message-level\":0" +
           ",\"message-language\":" + jsonString(messageLanguage) +
           ",\"style-foreign\":false,\"style-old\":false,\"style-regional\":false,\"style-"
           "colloquial\":false" +
           ",\"style-fillers\":" + flag(fillers) +
           ",\"style-offensive\":false,\"style-gender-inclusive\":false" +
           ",\"style-complexity\":" + flag(complexity) +
           ",\"property-sets\":[],\"dictionaries\":" + dictionaries + "}";
}
} // namespace veltoserver::test
