// Fuzzes the reference server's request handling. An input is either a bare body (posted to
// /check as application/json) or a first line "METHOD PATH CONTENT-TYPE [TOKEN]" ("-" for an
// empty content type or no token; a TOKEN field turns the server's key "fuzz-key" on) followed
// by the body. Every answer has a known status and a JSON body; findings lie inside the text.
#include "fuzzcheck.hpp"

#include <veltoserver/checker.hpp>
#include <veltoserver/handler.hpp>

#include <strings/ustring.hpp>

#include <rapidjson/document.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace
{
// Built on the first call and shared by all inputs; LLVMFuzzerInitialize makes that call, so the
// construction is not part of the first input's run.
const veltoserver::Checker& checker()
{
    static const veltoserver::Checker instance;
    return instance;
}

// Cuts at each single space and keeps empty fields, so two spaces in a row yield an empty field
// between them and an empty line yields one empty field. The caller's field count depends on this.
std::vector<std::string> fields(std::string_view line)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= line.size())
    {
        // Without a further space, find gives npos and min turns it into the line's end. For "a b"
        // the cuts fall at 1 and 3; start then becomes 4, beyond the size of 3, and the loop ends.
        const std::size_t space = std::min(line.find(' ', start), line.size());
        out.emplace_back(line.substr(start, space - start));
        start = space + 1;
    }
    return out;
}

// Runs only for a 200 answer on /check, so the request must itself be a JSON object with a "text"
// member; it is parsed again here to measure that text.
void checkFindings(const veltoserver::HttpExchange& exchange, const rapidjson::Document& answer)
{
    rapidjson::Document request;
    // The iterative parser keeps its state on the heap, so deeply nested input cannot exhaust the
    // call stack.
    request.Parse<rapidjson::kParseIterativeFlag>(exchange.body.data(), exchange.body.size());
    FUZZ_CHECK(!request.HasParseError() && request.IsObject() && request.HasMember("text"));
    const rapidjson::Value& text = request["text"];
    // Offsets and lengths are held against UTF-16 units, not bytes: "ä" is two bytes in UTF-8 but
    // one unit, an emoji outside the BMP four bytes but two units.
    const std::size_t units =
        strings::utf8ToUtf16(std::string_view(text.GetString(), text.GetStringLength())).size();

    FUZZ_CHECK(answer.IsObject() && answer.HasMember("check-positions") &&
               answer.HasMember("messages"));
    const rapidjson::Value& positions = answer["check-positions"];
    const rapidjson::Value& messages = answer["messages"];
    FUZZ_CHECK(positions.IsArray() && messages.IsObject());
    std::uint64_t previous = 0;
    for (const rapidjson::Value& position : positions.GetArray())
    {
        FUZZ_CHECK(position.IsObject());
        FUZZ_CHECK(position["offset"].IsUint64() && position["length"].IsUint64());
        const std::uint64_t offset = position["offset"].GetUint64();
        const std::uint64_t length = position["length"].GetUint64();
        FUZZ_CHECK(length > 0 && offset + length <= units);
        // Equal offsets pass, so several findings may start at the same place.
        FUZZ_CHECK(offset >= previous); // ordered by offset
        previous = offset;
        FUZZ_CHECK(position["type"].IsString() && position["errorcode"].IsString());
        FUZZ_CHECK(messages.HasMember(position["errorcode"]));
        FUZZ_CHECK(position["proposals"].IsArray());
        FUZZ_CHECK(position["proposals"].Size() <= veltoserver::Checker::MAX_PROPOSALS);
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    checker();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    veltoserver::HttpExchange exchange{"POST", "/check", "application/json", std::nullopt,
                                       std::string(input)};
    std::optional<std::string> apiKey;
    const std::size_t newline = input.find('\n');
    if (newline != std::string_view::npos)
    {
        const auto head = fields(input.substr(0, newline));
        // With any other field count the whole input, first line included, stays the body. JSON
        // whose first line happens to have two or three spaces is still split as a request line.
        if (head.size() >= 3 && head.size() <= 4)
        {
            exchange.method = head[0];
            exchange.path = head[1];
            exchange.contentType = head[2] == "-" ? std::string() : head[2];
            if (head.size() == 4)
            {
                // Four fields always turn the key on; "-" as the fourth gives a server with a key
                // and a request without a token.
                apiKey = "fuzz-key";
                if (head[3] != "-")
                    exchange.accessToken = head[3];
            }
            exchange.body = std::string(input.substr(newline + 1));
        }
    }

    const veltoserver::HttpAnswer answer = veltoserver::handle(exchange, checker(), apiKey);
    // 500 is not in KNOWN, so the check below aborts; this line tells the cause first.
    if (answer.status == 500)
        std::fprintf(stderr, "internal error answer (an exception inside the handler)\n");
    constexpr int KNOWN[] = {200, 400, 401, 404, 405, 413, 415};
    FUZZ_CHECK(std::find(std::begin(KNOWN), std::end(KNOWN), answer.status) != std::end(KNOWN));
    FUZZ_CHECK(answer.contentType == "application/json");
    // Both directions count: a 405 must fill allow, and any other status must leave it empty.
    FUZZ_CHECK((answer.status == 405) == !answer.allow.empty());

    rapidjson::Document body;
    // Encoding validation makes invalid UTF-8 inside an answer's strings a parse error too.
    body.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag>(
        answer.body.data(), answer.body.size());
    FUZZ_CHECK(!body.HasParseError());
    if (answer.status != 200)
        FUZZ_CHECK(body.IsObject() && body.HasMember("error") && body["error"].IsString());
    else if (exchange.path == "/check")
        checkFindings(exchange, body);
    return 0;
}
