// VeltoChecker: settings, requests, the check body, the reading of answers and identity.
#include "veltochecker.hpp"

#include <comphelper/fuzzing.hpp>
#include <comphelper/propertyvalue.hpp>
#include <config/configuration.hpp>
#include <config/lingucfg.hpp>
#include <i18n/languagetag.hpp>
#include <i18n/syslocaleoptions.hpp>
#include <i18n/translate.hpp>
#include <linguistic/json.hpp>
#include <tools/jsonwriter.hpp>

#include <charconv>

namespace lingucomponent::correctionserver
{
namespace
{
namespace cfg = comphelper::config;
using xoa::linguistic2::SingleProofreadingError;

constexpr std::u16string_view IMPLEMENTATION_NAME = u"xoa.lingu.Velto";
constexpr std::u16string_view CONFIG_NODE = u"/org.calyxa.Office.Linguistic/GrammarChecking/Velto";
constexpr std::int64_t PROBE_TIMEOUT_SECONDS = 5;

constexpr Color COLOR_SPELLING = 0xFF0000;
constexpr Color COLOR_GRAMMAR = 0xD16820;
constexpr Color COLOR_STYLE = 0x0000FF;

constexpr TranslateId STR_DESCRIPTION_VELTO =
    NC_("STR_DESCRIPTION_VELTO", "Velto Satzwacht Remote Grammar Checker");
constexpr TranslateId STR_DESCRIPTION_SPELLING_ERROR =
    NC_("STR_DESCRIPTION_SPELLING_ERROR", "Spelling error");
constexpr TranslateId STR_DESCRIPTION_GRAMMAR_ERROR_LONG =
    NC_("STR_DESCRIPTION_GRAMMAR_ERROR_LONG", "Grammar error");
constexpr TranslateId STR_DESCRIPTION_STYLE_ERROR = NC_("STR_DESCRIPTION_STYLE_ERROR", "Bad style");

// Full paths of the node's keys, spelled out so that a read builds no string.
constexpr std::u16string_view KEY_IS_ENABLED =
    u"/org.calyxa.Office.Linguistic/GrammarChecking/Velto/IsEnabled";
constexpr std::u16string_view KEY_BASE_URL =
    u"/org.calyxa.Office.Linguistic/GrammarChecking/Velto/BaseURL";
constexpr std::u16string_view KEY_API_KEY =
    u"/org.calyxa.Office.Linguistic/GrammarChecking/Velto/ApiKey";
constexpr std::u16string_view KEY_SSL_CERT_VERIFY =
    u"/org.calyxa.Office.Linguistic/GrammarChecking/Velto/SSLCertVerify";
constexpr std::u16string_view KEY_SPELLCHECKING_LEVEL =
    u"/org.calyxa.Office.Linguistic/GrammarChecking/Velto/SpellcheckingLevel";
constexpr std::u16string_view KEY_ORTHOGRAPHY_STANDARD =
    u"/org.calyxa.Office.Linguistic/GrammarChecking/Velto/OrthographyStandard";
constexpr std::u16string_view KEY_MESSAGE_LEVEL =
    u"/org.calyxa.Office.Linguistic/GrammarChecking/Velto/MessageLevel";
constexpr std::u16string_view KEY_PROPERTY_SETS =
    u"/org.calyxa.Office.Linguistic/GrammarChecking/Velto/PropertySets";
constexpr std::u16string_view KEY_DICTIONARIES =
    u"/org.calyxa.Office.Linguistic/GrammarChecking/Velto/Dictionaries";

// The eight style switches in body order: configuration key, body member.
constexpr std::pair<std::u16string_view, std::string_view> STYLE_KEYS[] = {
    {u"/org.calyxa.Office.Linguistic/GrammarChecking/Velto/Style/Foreign", "style-foreign"},
    {u"/org.calyxa.Office.Linguistic/GrammarChecking/Velto/Style/Old", "style-old"},
    {u"/org.calyxa.Office.Linguistic/GrammarChecking/Velto/Style/Regional", "style-regional"},
    {u"/org.calyxa.Office.Linguistic/GrammarChecking/Velto/Style/Colloquial", "style-colloquial"},
    {u"/org.calyxa.Office.Linguistic/GrammarChecking/Velto/Style/Fillers", "style-fillers"},
    {u"/org.calyxa.Office.Linguistic/GrammarChecking/Velto/Style/Offensive", "style-offensive"},
    {u"/org.calyxa.Office.Linguistic/GrammarChecking/Velto/Style/GenderInclusive",
     "style-gender-inclusive"},
    {u"/org.calyxa.Office.Linguistic/GrammarChecking/Velto/Style/Complexity", "style-complexity"},
};

OUString getBaseURL()
{
    if (comphelper::IsFuzzing())
        return OUString();
    return cfg::getOptionalString(KEY_BASE_URL);
}

OUString getMessageLanguage()
{
    const LanguageTag tag = comphelper::OrvaKit::isActive()
                                ? comphelper::OrvaKit::getLanguageTag()
                                : SvtSysLocaleOptions().GetRealUILanguageTag();
    return tag.getBcp47(false);
}

void putNames(tools::JsonWriter& writer, std::string_view key,
              const xoa::uno::Sequence<OUString>& names)
{
    auto array = writer.startArray(key);
    for (const auto& name : names)
        if (!name.isEmpty())
            writer.putSimpleValue(name.view());
}

// A JSON number or a string holding a whole decimal number in the signed 32-bit range, white
// space around it allowed; anything else (fractions, exponents, words, objects) reads as 0.
std::int32_t readInteger(const boost::property_tree::ptree& element, const char* member)
{
    const auto child = element.get_child_optional(member);
    if (!child || !child->empty())
        return 0;
    std::string_view text = child->data();
    constexpr std::string_view SPACE = " \t\n\r\f\v";
    const auto first = text.find_first_not_of(SPACE);
    if (first == std::string_view::npos)
        return 0;
    text = text.substr(first, text.find_last_not_of(SPACE) - first + 1);
    const bool plus = text.starts_with('+');
    if (plus)
        text.remove_prefix(1);
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // One sign at most: from_chars would take the '-' of "+-5".
    if (error != std::errc() || end != text.data() + text.size() || text.empty() ||
        (plus && text[0] == '-'))
        return 0;
    return value;
}

struct Kind
{
    TranslateId comment;
    Color color;
};

Kind kindOf(std::string_view type)
{
    if (type == "orth" || type == "term")
        return {STR_DESCRIPTION_SPELLING_ERROR, COLOR_SPELLING};
    if (type == "gram")
        return {STR_DESCRIPTION_GRAMMAR_ERROR_LONG, COLOR_GRAMMAR};
    if (type == "style")
        return {STR_DESCRIPTION_STYLE_ERROR, COLOR_STYLE};
    return {STR_DESCRIPTION_SPELLING_ERROR, COLOR_GRAMMAR};
}
} // namespace

VeltoChecker::VeltoChecker() : CheckerBase(OUString(CONFIG_NODE)) {}

bool VeltoChecker::isSpellChecker()
{
    return true;
}

bool VeltoChecker::isEnabled()
{
    if (comphelper::IsFuzzing())
        return false;
    if (!cfg::getBool(KEY_IS_ENABLED))
        return false;
    return !getBaseURL().isEmpty();
}

std::vector<OUString> VeltoChecker::configuredLocales()
{
    SvtLinguConfig linguConfig;
    xoa::uno::Sequence<OUString> tags;
    linguConfig.GetLocaleListFor(u"GrammarCheckers"_ustr, OUString(IMPLEMENTATION_NAME), tags);
    return tags.toVector();
}

linguistic::http::Request VeltoChecker::makeRequest(std::u16string_view path)
{
    linguistic::http::Request request;
    request.url = getBaseURL() + path;
    request.verifyCertificate = !comphelper::IsFuzzing() && cfg::getBool(KEY_SSL_CERT_VERIFY);
    request.headers.emplace_back("Cache-Control: no-cache");
    request.headers.emplace_back("Accept: application/json");
    const OString apiKey = cfg::getOptionalString(KEY_API_KEY).toUtf8();
    if (!apiKey.isEmpty())
        request.headers.push_back("access_token: "_ostr + apiKey.view());
    return request;
}

std::optional<std::vector<OUString>> VeltoChecker::fetchNames(std::u16string_view path,
                                                              const char* key)
{
    auto request = makeRequest(path);
    request.timeoutSeconds = PROBE_TIMEOUT_SECONDS;
    const auto response = linguistic::http::get(request);
    if (!response.success)
        return std::nullopt;
    return readNames(response.body, key);
}

std::vector<OUString> VeltoChecker::readNames(const std::string& body, const char* key)
{
    std::vector<OUString> names;
    const auto tree = linguistic::http::parseJson(body);
    if (!tree)
        return names;
    for (const auto& [name, child] : *tree)
    {
        std::string_view value;
        if (key)
        {
            const auto member = child.find(key);
            if (member != child.not_found() && member->second.empty())
                value = member->second.data();
        }
        else if (child.empty())
            value = child.data();
        if (!value.empty())
            names.push_back(OUString::fromUtf8(value));
    }
    return names;
}

xoa::uno::Sequence<xoa::beans::PropertyValue> VeltoChecker::probe()
{
    auto answer =
        [](bool reachable, std::vector<OUString> propertySets, std::vector<OUString> dictionaries)
    {
        return xoa::uno::Sequence<xoa::beans::PropertyValue>{
            comphelper::makePropertyValue(u"IsReachable"_ustr, reachable),
            comphelper::makePropertyValue(u"PropertySets"_ustr,
                                          xoa::uno::Sequence<OUString>(std::move(propertySets))),
            comphelper::makePropertyValue(u"Dictionaries"_ustr,
                                          xoa::uno::Sequence<OUString>(std::move(dictionaries)))};
    };
    if (getBaseURL().isEmpty())
        return answer(false, {}, {});
    auto version = makeRequest(u"/version");
    version.timeoutSeconds = PROBE_TIMEOUT_SECONDS;
    if (!linguistic::http::get(version).success)
        return answer(false, {}, {});
    auto propertySets = fetchNames(u"/propset", "name");
    if (!propertySets)
        return answer(true, {}, {});
    auto dictionaries = fetchNames(u"/dictionaries", nullptr);
    return answer(true, std::move(*propertySets),
                  dictionaries ? std::move(*dictionaries) : std::vector<OUString>());
}

std::optional<linguistic::http::Request> VeltoChecker::buildRequest(const OUString& text,
                                                                    const xoa::lang::Locale& locale)
{
    if (getBaseURL().isEmpty())
        return std::nullopt;
    tools::JsonWriter writer;
    writer.put("text", text.view());
    writer.put("text-language", LanguageTag::convertToBcp47(locale, false).view());
    writer.put("hyphenation", false);
    writer.put("correction-proposals", true);
    writer.putRaw("spellchecking-level", std::to_string(cfg::getInt32(KEY_SPELLCHECKING_LEVEL)));
    const OUString orthography = cfg::getString(KEY_ORTHOGRAPHY_STANDARD);
    if (!orthography.isEmpty())
        writer.put("orthography-standard", orthography.view());
    writer.putRaw("message-level", std::to_string(cfg::getInt32(KEY_MESSAGE_LEVEL)));
    writer.put("message-language", getMessageLanguage().view());
    for (const auto& [key, member] : STYLE_KEYS)
        writer.put(member, cfg::getBool(key));
    putNames(writer, "property-sets", cfg::getStringList(KEY_PROPERTY_SETS));
    putNames(writer, "dictionaries", cfg::getStringList(KEY_DICTIONARIES));

    auto request = makeRequest(u"/check");
    request.contentType = "application/json";
    request.body = writer.finishAndGetAsOString();
    return request;
}

std::vector<SingleProofreadingError>
VeltoChecker::parseResponse(const std::string& body, const OUString&, const xoa::lang::Locale&)
{
    std::vector<SingleProofreadingError> findings;
    const auto tree = linguistic::http::parseJson(body);
    if (!tree)
        return findings;
    const auto positions = tree->get_child_optional("check-positions");
    if (!positions)
        return findings;
    const auto messages = tree->get_child_optional("messages");
    const std::locale resources = Translate::Create("svt", LanguageTag(getMessageLanguage()));

    findings.reserve(positions->size());
    for (const auto& [name, element] : *positions)
    {
        SingleProofreadingError error;
        error.nErrorStart = readInteger(element, "offset");
        error.nErrorLength = readInteger(element, "length");
        error.nErrorType = xoa::linguistic2::ProofreadingErrorType::PROOFREADING;
        const std::string type = element.get<std::string>("type", std::string());
        const std::string code = element.get<std::string>("errorcode", std::string());
        error.aRuleIdentifier = OUString::fromUtf8(code);

        std::string message;
        if (messages && !code.empty())
            message = messages->get<std::string>(code, std::string());
        const Kind kind = kindOf(type);
        error.aShortComment =
            message.empty() ? Translate::get(kind.comment, resources) : OUString::fromUtf8(message);
        error.aFullComment = error.aShortComment;
        remote::setLineColor(error, kind.color);
        if (const auto proposals = element.get_child_optional("proposals"))
            remote::takeSuggestions(error, *proposals, nullptr);
        findings.push_back(std::move(error));
    }
    return findings;
}

OUString VeltoChecker::getServiceDisplayName(const xoa::lang::Locale& locale)
{
    return Translate::get(STR_DESCRIPTION_VELTO, Translate::Create("svt", LanguageTag(locale)));
}

OUString VeltoChecker::getImplementationName()
{
    return OUString(IMPLEMENTATION_NAME);
}
} // namespace lingucomponent::correctionserver
