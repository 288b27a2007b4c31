// The benchmarks' settings, generated answers and paragraphs.
#include "benchsetup.hpp"

#include <comphelper/fuzzing.hpp>
#include <config/configuration.hpp>
#include <i18n/syslocaleoptions.hpp>

#include <algorithm>

namespace velto::bench
{
namespace
{
constexpr const char* TYPES[] = {"orth", "gram", "style", "term"};

void setSetting(std::u16string_view key, xoa::uno::Any value)
{
    const OUString path = OUString(config::VELTO_NODE) + u"/" + key;
    config::ConfigurationStore::instance().setValue(path.view(), std::move(value));
}

// Everything follows from the index, so equal counts give equal answers. Finding 600 has offset
// 4200 % 4000 = 200, length 3 + 6 = 9, type orth and code E0.
void appendFinding(std::string& json, std::size_t i)
{
    json += R"({"offset":)" + std::to_string(i * 7 % 4000) + R"(,"length":)" +
            std::to_string(3 + i % 9) + R"(,"type":")" + TYPES[i % 4] + R"(","errorcode":"E)" +
            std::to_string(i % 50) + R"(","proposals":["suggestion)" + std::to_string(i) +
            R"(","alternative","third option"]})";
}

std::string answerWith(std::size_t findings)
{
    std::string json = R"({"check-positions":[)";
    for (std::size_t i = 0; i < findings; ++i)
    {
        if (i)
            json += ',';
        appendFinding(json, i);
    }
    json += R"(],"messages":{)";
    // Matches the i % 50 of appendFinding, so each code in use has its message: two findings need
    // E0 and E1, 120 findings need E0 to E49.
    for (std::size_t code = 0; code < std::min<std::size_t>(findings, 50); ++code)
    {
        if (code)
            json += ',';
        // In the raw string the backslashes stay as they are, so the answer carries real JSON
        // escapes that its reader has to decode.
        json += R"("E)" + std::to_string(code) + R"(":"Message number )" + std::to_string(code) +
                R"( with \"quotes\" and \u00e9")";
    }
    json += "}}";
    return json;
}
} // namespace

void configureVelto(const std::string& baseUrl)
{
    // Comes first, so that a second call in the same process starts from the defaults and not from
    // the settings of the call before.
    config::ConfigurationStore::instance().resetToDefaults();
    config::registerDefaultProvider();
    SvtSysLocaleOptions::setUILanguage(u"en-US"_ustr);
    comphelper::OrvaKit::setActive(false);
    comphelper::setFuzzing(false);
    setSetting(u"IsEnabled", xoa::uno::Any(true));
    setSetting(u"BaseURL", xoa::uno::Any(OUString::fromUtf8(baseUrl)));
}

std::string checkAnswer(std::size_t findings)
{
    return answerWith(findings);
}

std::string checkAnswerOfSize(std::size_t bytes)
{
    // About 110 bytes per finding; grow until the size is reached.
    std::size_t findings = bytes / 110;
    std::string json = answerWith(findings);
    // The messages follow the findings, so the answer is built anew each time. The + 1 keeps small
    // counts growing: for 50 bytes the start is 0 findings and 36 bytes, and the next try has one
    // finding.
    while (json.size() < bytes)
        json = answerWith(findings += findings / 10 + 1);
    return json;
}

// The index is part of the text, so paragraphs with different indices never compare equal.
OUString paragraph(std::size_t index)
{
    std::string text =
        "Paragraph " + std::to_string(index) +
        ": The committee have decided that the new proposal, which was recieved last week, "
        "should be discussed more thoroughly before any decision are made. Its important "
        "to remember that every member must be given the oportunity to speak, and that "
        "their views is recorded in the minutes for future reference.";
    return OUString::fromUtf8(text);
}

xoa::lang::Locale englishUS()
{
    return {u"en"_ustr, u"US"_ustr, {}};
}
} // namespace velto::bench
