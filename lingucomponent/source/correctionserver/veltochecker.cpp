// VeltoChecker: settings, requests, the check body, the reading of answers and identity.
#include "veltochecker.hpp"
#include "checkresponse.hpp"

#include <comphelper/fuzzing.hpp>
#include <comphelper/propertyvalue.hpp>
#include <config/configuration.hpp>
#include <config/lingucfg.hpp>
#include <i18n/languagetag.hpp>
#include <i18n/syslocaleoptions.hpp>
#include <i18n/translate.hpp>
#include <linguistic/json.hpp>
#include <logging/log.hpp>
#include <tools/jsonwriter.hpp>

namespace lingucomponent::correctionserver
{
namespace
{
namespace cfg = comphelper::config;
using xoa::linguistic2::SingleProofreadingError;

// Turns a paragraph into a JSON check request and the server's answer back into proofreading
// findings, with the settings taken from one configuration node. The base class drives it:
// isEnabled gates the call, buildRequest makes the body that is posted, and parseResponse reads
// the answer. Settings are read anew for each request instead of being kept in the object, so a
// changed value counts from the next request on. Apart from this path, probe asks the server in up
// to three short GET requests whether it answers and which property sets and dictionaries it
// offers.
constexpr std::u16string_view IMPLEMENTATION_NAME = u"xoa.lingu.Velto";
constexpr std::u16string_view CONFIG_NODE = u"/org.calyxa.Office.Linguistic/GrammarChecking/Velto";
// The limit applies to each request of probe by itself, so one that goes through version, property
// sets and dictionaries may take 3 × 5 = 15 seconds.
constexpr std::int64_t PROBE_TIMEOUT_SECONDS = 5;
constexpr std::string_view LOG_AREA = "lingucomponent.remote";

constexpr TranslateId STR_DESCRIPTION_VELTO =
    NC_("STR_DESCRIPTION_VELTO", "Velto Satzwacht Remote Grammar Checker");

// Full paths of the keys the single reads take, spelled out so that a read builds no string.
constexpr std::u16string_view KEY_IS_ENABLED =
    u"/org.calyxa.Office.Linguistic/GrammarChecking/Velto/IsEnabled";
// Names the same value that requestFrom and buildRequest read as "BaseURL" relative to
// CONFIG_NODE; the two spellings have to change together, or isEnabled would test another key than
// the one requests use.
constexpr std::u16string_view KEY_BASE_URL =
    u"/org.calyxa.Office.Linguistic/GrammarChecking/Velto/BaseURL";

// The eight style switches in body order: key in the node, body member.
constexpr std::pair<std::u16string_view, std::string_view> STYLE_KEYS[] = {
    {u"Style/Foreign", "style-foreign"},
    {u"Style/Old", "style-old"},
    {u"Style/Regional", "style-regional"},
    {u"Style/Colloquial", "style-colloquial"},
    {u"Style/Fillers", "style-fillers"},
    {u"Style/Offensive", "style-offensive"},
    {u"Style/GenderInclusive", "style-gender-inclusive"},
    {u"Style/Complexity", "style-complexity"},
};

// Empty means that no server is set, and in fuzzing mode it is empty whatever the configuration
// holds; probe then returns before it sends anything.
OUString getBaseURL()
{
    if (comphelper::IsFuzzing())
        return OUString();
    return cfg::getOptionalString(KEY_BASE_URL);
}

// The request template from the node's values of one read: URL, header lines, trust.
linguistic::http::Request requestFrom(const cfg::NodeValues& node, std::u16string_view path)
{
    // In fuzzing mode every read gives false or the empty string.
    linguistic::http::Request request;
    // Plain concatenation: the path brings its own leading slash, so a base ending in "/v1" and
    // "/check" give "/v1/check". An empty base is not noticed here; buildRequest and probe test
    // for it beforehand.
    request.url = node.getOptionalString(u"BaseURL") + path;
    request.verifyCertificate = node.getBool(u"SSLCertVerify");
    request.caFile = node.getOptionalString(u"SSLCAFile").toUtf8();
    request.headers.emplace_back("Cache-Control: no-cache");
    request.headers.emplace_back("Accept: application/json");
    const OString apiKey = node.getOptionalString(u"ApiKey").toUtf8();
    // Without a key the header line is left out altogether, so the server does not get an empty
    // token.
    if (!apiKey.isEmpty())
        request.headers.push_back("access_token: "_ostr + apiKey.view());
    return request;
}

// Serves both the "message-language" of the body and the locale of the translations in
// parseResponse, so that the server's messages and the component's own texts are asked for in one
// language. In kit mode the kit's language takes the place of the user interface language.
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
    // The array is started before names are filtered, so the member is written even when no name
    // remains; {"", "a"} leaves just "a".
    auto array = writer.startArray(key);
    for (const auto& name : names)
        if (!name.isEmpty())
            writer.putSimpleValue(name.view());
}

} // namespace

VeltoChecker::VeltoChecker() : CheckerBase(OUString(CONFIG_NODE)) {}

bool VeltoChecker::isSpellChecker()
{
    return true;
}

// The base calls this before proofreading, in hasLocale and in getPropertyValues, so it makes two
// single key reads instead of reading the whole node. A switched-on checker without a base URL
// counts as disabled.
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
    // The list is found under the implementation name, so IMPLEMENTATION_NAME must equal the name
    // used in the linguistic configuration; the server is not asked for its languages.
    linguConfig.GetLocaleListFor(u"GrammarCheckers"_ustr, OUString(IMPLEMENTATION_NAME), tags);
    return tags.toVector();
}

linguistic::http::Request VeltoChecker::makeRequest(std::u16string_view path)
{
    // Reads the node on each call. buildRequest goes to requestFrom directly instead, so that its
    // URL and its body come from the same read.
    return requestFrom(cfg::NodeValues(CONFIG_NODE), path);
}

std::optional<std::vector<OUString>> VeltoChecker::fetchNames(std::u16string_view path,
                                                              const char* key)
{
    auto request = makeRequest(path);
    request.timeoutSeconds = PROBE_TIMEOUT_SECONDS;
    const auto response = linguistic::http::get(request);
    // A failed request stays distinct from an empty list: probe stops asking after the first and
    // goes on after the second.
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
        // Points into the tree, which outlives the loop; fromUtf8 makes the string that is kept.
        std::string_view value;
        if (key)
        {
            const auto member = child.find(key);
            // A member with children is an object or array, not a name: with key "name",
            // [{"name":"a"},{"name":["b"]},{"id":1}] gives just "a".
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
    // Every exit of probe goes through this, so a caller finds all three properties even when the
    // lists are empty.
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
    // This request alone decides IsReachable; its body is not looked at.
    if (!linguistic::http::get(version).success)
        return answer(false, {}, {});
    auto propertySets = fetchNames(u"/propset", "name");
    // The server did answer the version request, so it stays reachable; the dictionaries are not
    // asked for, which spares a further wait.
    if (!propertySets)
        return answer(true, {}, {});
    // The null key makes readNames take the elements' own values, since this list holds plain
    // strings instead of objects.
    auto dictionaries = fetchNames(u"/dictionaries", nullptr);
    return answer(true, std::move(*propertySets),
                  dictionaries ? std::move(*dictionaries) : std::vector<OUString>());
}

std::optional<linguistic::http::Request> VeltoChecker::buildRequest(const OUString& text,
                                                                    const xoa::lang::Locale& locale)
{
    // One read of the node for the whole request.
    const cfg::NodeValues node(CONFIG_NODE);
    // The base takes an empty optional as nothing to check and returns a result without findings.
    if (node.getOptionalString(u"BaseURL").isEmpty())
        return std::nullopt;
    // The finished body is also the key of the base's answer cache. Whatever setting changes the
    // answer must therefore be written into it, or findings made under the old value would be
    // served again.
    tools::JsonWriter writer;
    writer.put("text", text.view());
    writer.put("text-language", LanguageTag::convertToBcp47(locale, false).view());
    writer.put("hyphenation", false);
    writer.put("correction-proposals", true);
    // Written raw so that the level stands in the body as a number, not as a quoted string.
    writer.putRaw("spellchecking-level", std::to_string(node.getInt32(u"SpellcheckingLevel")));
    const OUString orthography = node.getString(u"OrthographyStandard");
    if (!orthography.isEmpty())
        writer.put("orthography-standard", orthography.view());
    writer.putRaw("message-level", std::to_string(node.getInt32(u"MessageLevel")));
    writer.put("message-language", getMessageLanguage().view());
    for (const auto& [key, member] : STYLE_KEYS)
        writer.put(member, node.getBool(key));
    putNames(writer, "property-sets", node.getStringList(u"PropertySets"));
    putNames(writer, "dictionaries", node.getStringList(u"Dictionaries"));

    auto request = requestFrom(node, u"/check");
    request.contentType = "application/json";
    request.body = writer.finishAndGetAsOString();
    return request;
}

std::vector<SingleProofreadingError>
VeltoChecker::parseResponse(const std::string& body, const OUString&, const xoa::lang::Locale&)
{
    CheckResponse response = readCheckResponse(
        body, [] { return Translate::Create("svt", LanguageTag(getMessageLanguage())); });
    // The flag is exchanged only after something was dropped; the other way round, the first
    // complete answer would use up the one warning. With 120 findings dropped and 500 kept, the
    // line says 120 of 620. The exchange lets one of several concurrent calls log.
    if ((response.dropped || response.droppedMessages) && !m_reportedDroppedFindings.exchange(true))
        logging::warn(LOG_AREA, "an answer of " + std::to_string(body.size()) +
                                    " bytes held more than the component keeps of one answer: "
                                    "dropped " +
                                    std::to_string(response.dropped) + " of its " +
                                    std::to_string(response.dropped + response.findings.size()) +
                                    " findings and " + std::to_string(response.droppedMessages) +
                                    " of its messages");
    // A member of a local is not moved by a plain return; without std::move the whole vector would
    // be copied.
    return std::move(response.findings);
}

OUString VeltoChecker::getServiceDisplayName(const xoa::lang::Locale& locale)
{
    // Uses the locale the caller passes, not the message language.
    return Translate::get(STR_DESCRIPTION_VELTO, Translate::Create("svt", LanguageTag(locale)));
}

OUString VeltoChecker::getImplementationName()
{
    return OUString(IMPLEMENTATION_NAME);
}
} // namespace lingucomponent::correctionserver
