// The rules of the reference server and the lazily loaded Hunspell dictionaries they use.
#include <veltoserver/checker.hpp>

#include "languagetag.hpp"
#include "rules.hpp"
#include "ruletable.hpp"
#include "speller.hpp"
#include "tokenizer.hpp"
#include "utf8text.hpp"
#include "wordlists.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace veltoserver
{
namespace
{
// Checks a text by passing its tokens and sentences to the spelling, grammar, typography and style
// rules, then turns their reports into findings ordered by position. The rules work on positions
// in the decoded UTF-32 text, and only the last step converts them to UTF-16. The language tag
// selects a speller: it gives candidate file stems, which are looked up along the search path.
// Loaded spellers stay in two maps guarded by one mutex, while the search path is fixed in the
// constructor and read without the lock.
constexpr const char* DICTIONARY_PATH_VARIABLE = "VELTO_DICTIONARY_PATH";
constexpr std::string_view DEFAULT_DICTIONARY_DIRS[] = {"/usr/share/hunspell", "/usr/share/myspell",
                                                        "/usr/share/myspell/dicts"};
// Distinct misspelt words remembered per dictionary (a few MB at most).
constexpr std::size_t SUGGESTION_CACHE_ENTRIES = 50000;
// Tags beyond this number still work, but their files are looked up again on each call.
constexpr std::size_t MAX_REMEMBERED_TAGS = 256;

struct DefaultDictionary
{
    std::string_view language;
    std::string_view stem;
};
// Stems to try when the tag has no region or its own region is not installed: en with AU can fall
// back to en_US.
constexpr DefaultDictionary DEFAULT_DICTIONARIES[] = {
    {"en", "en_US"}, {"de", "de_DE"}, {"fr", "fr_FR"}};

std::vector<std::string> makeSearchPath(const std::string& dictionaryDir)
{
    if (!dictionaryDir.empty())
        return {dictionaryDir};
    std::vector<std::string> path;
    if (const char* env = std::getenv(DICTIONARY_PATH_VARIABLE); env != nullptr && *env != '\0')
    {
        const std::string_view list(env);
        std::size_t start = 0;
        // Runs one step past the end so that the last folder, which has no colon after it, is
        // added too. Empty entries are dropped: "/a::/b" gives "/a" and "/b".
        for (std::size_t i = 0; i <= list.size(); ++i)
            if (i == list.size() || list[i] == ':')
            {
                if (i > start)
                    path.emplace_back(list.substr(start, i - start));
                start = i + 1;
            }
        // A value made only of colons names no folder and counts as unset.
        if (!path.empty())
            return path;
    }
    for (const std::string_view dir : DEFAULT_DICTIONARY_DIRS)
        path.emplace_back(dir);
    return path;
}

// Orders the stems from the closest match to the broadest, without duplicates. The parts de and AT
// give de_AT, de and de_DE.
std::vector<std::string> candidateStems(const LanguageParts& parts)
{
    std::vector<std::string> stems;
    auto add = [&](std::string stem)
    {
        if (std::find(stems.begin(), stems.end(), stem) == stems.end())
            stems.push_back(std::move(stem));
    };
    if (!parts.region.empty())
        add(parts.language + "_" + parts.region);
    add(parts.language);
    for (const DefaultDictionary& d : DEFAULT_DICTIONARIES)
        if (d.language == parts.language)
            add(std::string(d.stem));
    // Last guess, a region spelt like the language: "it" gives it_IT. The arithmetic needs a
    // language of lower-case ASCII letters.
    std::string same = parts.language + "_";
    for (const char c : parts.language)
        same.push_back(static_cast<char>(c - 'a' + 'A'));
    add(std::move(same));
    return stems;
}

} // namespace

struct Checker::Impl
{
    std::vector<std::string> searchPath;
    std::mutex mutex;
    // Keyed by the resolved .aff path, so tags that lead to the same file share one speller.
    std::map<std::string, std::shared_ptr<Speller>> byFile;
    // Holds null for languages without a dictionary as well, which spares a new search; a
    // dictionary installed later is therefore not noticed for a remembered tag.
    std::map<std::string, std::shared_ptr<Speller>> byTag;

    std::shared_ptr<Speller> spellerFor(std::string_view tag);
    std::shared_ptr<Speller> load(const std::vector<std::string>& stems);
};

// Returns null for a malformed tag or when no dictionary fits. The lock is held while loading, so
// two first checks in one language cannot load the same files twice, but other lookups wait
// meanwhile.
std::shared_ptr<Speller> Checker::Impl::spellerFor(std::string_view tag)
{
    const auto parts = parseLanguageTag(tag);
    if (!parts)
        return nullptr;
    const std::string key = parts->language + "_" + parts->region;
    std::lock_guard lock(mutex);
    if (const auto it = byTag.find(key); it != byTag.end())
        return it->second;
    auto speller = load(candidateStems(*parts));
    // Clients choose the tags: remember only a bounded number of them.
    if (byTag.size() < MAX_REMEMBERED_TAGS)
        byTag.emplace(key, speller);
    return speller;
}

// The caller must hold the mutex, since byFile is read and changed here.
std::shared_ptr<Speller> Checker::Impl::load(const std::vector<std::string>& stems)
{
    namespace fs = std::filesystem;
    // One handle per hardware thread: more could not run at once.
    const std::size_t handles = std::max(1U, std::thread::hardware_concurrency());
    // Stems are the outer loop, so a closer match in a later folder wins over a broader one in an
    // earlier folder.
    for (const std::string& stem : stems)
        for (const std::string& dir : searchPath)
        {
            const fs::path aff = fs::path(dir) / (stem + ".aff");
            const fs::path dic = fs::path(dir) / (stem + ".dic");
            std::error_code ec;
            // Both files of the pair must exist. With the error code overload, a folder that is
            // missing or cannot be entered is passed over instead of throwing.
            if (!fs::is_regular_file(aff, ec) || !fs::is_regular_file(dic, ec))
                continue;
            // Resolves symbolic links, so en_AU.aff linked to en_US.aff yields the speller already
            // loaded. If that fails, the path as built serves as the key.
            const std::string canonical = fs::canonical(aff, ec).string();
            const std::string fileKey = ec ? aff.string() : canonical;
            if (const auto it = byFile.find(fileKey); it != byFile.end())
                return it->second;
            try
            {
                auto speller =
                    std::make_shared<Speller>(aff.string(), handles, SUGGESTION_CACHE_ENTRIES);
                byFile.emplace(fileKey, speller);
                return speller;
            }
            catch (const std::runtime_error&)
            {
                // An unreadable pair: look further along the path.
            }
        }
    return nullptr;
}

Checker::Checker(std::string dictionaryDir) : m_impl(std::make_unique<Impl>())
{
    m_impl->searchPath = makeSearchPath(dictionaryDir);
}

Checker::~Checker() = default;

const std::vector<std::string>& Checker::searchPath() const
{
    return m_impl->searchPath;
}

bool Checker::hasSpelling(std::string_view languageTag) const
{
    // Loads the dictionary if it is not loaded yet, so a first call can take as long as a first
    // check.
    return m_impl->spellerFor(languageTag) != nullptr;
}

std::vector<std::string> Checker::dictionaryNames()
{
    std::vector<std::string> names;
    for (const TermDictionary& d : termDictionaries())
        names.emplace_back(d.name);
    return names;
}

std::vector<std::string> Checker::propertySetNames()
{
    return {"velto-default"};
}

std::vector<Finding> Checker::check(std::string_view text, const CheckOptions& options) const
{
    const DecodedText decoded = decodeUtf8(text);
    const std::u32string_view chars = decoded.chars;
    // A malformed tag leaves the language name empty: spelling is skipped, but the other rules
    // still run.
    const auto language = parseLanguageTag(options.textLanguage);
    const std::string languageName = language ? language->language : std::string();
    const std::vector<Token> tokens = tokenize(chars, languageName);
    std::vector<Sentence> sentences = splitSentences(chars, languageName);
    std::vector<RuleFinding> found;

    if (const auto speller = m_impl->spellerFor(options.textLanguage))
    {
        // The lease lasts only for this block; the grammar, typography and style rules run without
        // it.
        const Speller::Lease handle = speller->lease();
        // Must come before either view is built, so that all rules see the same joined sentences.
        // Without a speller the plain split stays.
        sentences = joinAtAbbreviations(chars, sentences, handle);
        std::vector<std::span<const std::u32string_view>> accepted;
        // Requested names that match no term dictionary are ignored.
        for (const TermDictionary& d : termDictionaries())
            if (std::find(options.dictionaries.begin(), options.dictionaries.end(), d.name) !=
                options.dictionaries.end())
                accepted.push_back(d.words);
        const TextView view{chars, tokens, sentences, languageName};
        checkSpelling(view, handle, accepted, found);
    }
    const TextView view{chars, tokens, sentences, languageName};
    checkGrammar(view, found);
    checkTypography(view, found);
    checkStyle(view, options.styleFillers, options.styleComplexity, found);

    std::vector<Finding> findings;
    findings.reserve(found.size());
    for (RuleFinding& r : found)
    {
        Finding f;
        // A character outside the basic plane takes two UTF-16 units: in "😀 teh" the last word
        // begins at index 2 but is reported at offset 3.
        f.offset = decoded.utf16Offsets[r.begin];
        f.length = decoded.utf16Length(r.begin, r.end);
        const RuleInfo* rule = findRule(r.rule);
        // A rule missing from the table is reported as grammar.
        f.type = rule != nullptr ? rule->kind : std::string_view("gram");
        f.errorCode = r.rule;
        f.proposals = std::move(r.proposals);
        findings.push_back(std::move(f));
    }
    // Stable, so findings at the same offset keep the order in which the rules reported them.
    std::stable_sort(findings.begin(), findings.end(),
                     [](const Finding& a, const Finding& b) { return a.offset < b.offset; });
    return findings;
}
} // namespace veltoserver
