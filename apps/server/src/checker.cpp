// The rules of the reference server and the lazily loaded Hunspell dictionaries they use.
#include <veltoserver/checker.hpp>

#include "languagetag.hpp"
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
constexpr const char* DICTIONARY_PATH_VARIABLE = "VELTO_DICTIONARY_PATH";
constexpr std::string_view DEFAULT_DICTIONARY_DIRS[] = {"/usr/share/hunspell", "/usr/share/myspell",
                                                        "/usr/share/myspell/dicts"};
// Longer words are not judged: Hunspell refuses them anyway and they cost time.
constexpr std::size_t MAX_WORD_CHARS = 100;
// Suggestions cost tens of milliseconds per word, growing with its length. A request pays for
// its distinct misspelt words in text order, each costing its length plus a fixed part, from a
// budget that keeps one request under about a second; later words get no suggestions. The
// budget counts work, not time, and cached words cost the same as fresh ones, so which words get
// suggestions depends on the text alone.
constexpr std::size_t SUGGESTION_BUDGET = 400;
constexpr std::size_t SUGGESTION_FIXED_COST = 10;
constexpr std::size_t MAX_SUGGESTED_WORD_CHARS = 40;
// Distinct misspelt words remembered per dictionary (a few MB at most).
constexpr std::size_t SUGGESTION_CACHE_ENTRIES = 50000;
constexpr std::size_t MAX_REMEMBERED_TAGS = 256;

struct DefaultDictionary
{
    std::string_view language;
    std::string_view stem;
};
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
        for (std::size_t i = 0; i <= list.size(); ++i)
            if (i == list.size() || list[i] == ':')
            {
                if (i > start)
                    path.emplace_back(list.substr(start, i - start));
                start = i + 1;
            }
        if (!path.empty())
            return path;
    }
    for (const std::string_view dir : DEFAULT_DICTIONARY_DIRS)
        path.emplace_back(dir);
    return path;
}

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
    std::string same = parts.language + "_";
    for (const char c : parts.language)
        same.push_back(static_cast<char>(c - 'a' + 'A'));
    add(std::move(same));
    return stems;
}

std::u32string folded(std::u32string_view word)
{
    std::u32string out(word);
    for (char32_t& c : out)
        c = foldCase(c);
    return out;
}

bool isCheckedWord(TokenKind kind)
{
    return kind == TokenKind::Word || kind == TokenKind::Acronym;
}

bool onlySpaceBetween(std::u32string_view chars, std::size_t begin, std::size_t end)
{
    if (begin >= end)
        return false;
    for (std::size_t i = begin; i < end; ++i)
        if (!isSpaceChar(chars[i]))
            return false;
    return true;
}
} // namespace

struct Checker::Impl
{
    std::vector<std::string> searchPath;
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<Speller>> byFile;
    std::map<std::string, std::shared_ptr<Speller>> byTag;

    std::shared_ptr<Speller> spellerFor(std::string_view tag);
    std::shared_ptr<Speller> load(const std::vector<std::string>& stems);
};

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

std::shared_ptr<Speller> Checker::Impl::load(const std::vector<std::string>& stems)
{
    namespace fs = std::filesystem;
    // One handle per hardware thread: more could not run at once.
    const std::size_t handles = std::max(1U, std::thread::hardware_concurrency());
    for (const std::string& stem : stems)
        for (const std::string& dir : searchPath)
        {
            const fs::path aff = fs::path(dir) / (stem + ".aff");
            const fs::path dic = fs::path(dir) / (stem + ".dic");
            std::error_code ec;
            if (!fs::is_regular_file(aff, ec) || !fs::is_regular_file(dic, ec))
                continue;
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
    const std::vector<Token> tokens = tokenize(chars);
    const auto language = parseLanguageTag(options.textLanguage);
    std::vector<Finding> findings;

    auto makeFinding =
        [&](std::size_t begin, std::size_t end, std::string_view type, std::string_view code)
    {
        Finding f;
        f.offset = decoded.utf16Offsets[begin];
        f.length = decoded.utf16Length(begin, end);
        f.type = type;
        f.errorCode = code;
        return f;
    };
    auto textOf = [&](const Token& t)
    { return encodeUtf8(chars.substr(t.begin, t.end - t.begin)); };

    // Spelling, with the words of the named term dictionaries accepted.
    if (const auto speller = m_impl->spellerFor(options.textLanguage))
    {
        std::vector<std::span<const std::u32string_view>> accepted;
        for (const TermDictionary& d : termDictionaries())
            if (std::find(options.dictionaries.begin(), options.dictionaries.end(), d.name) !=
                options.dictionaries.end())
                accepted.push_back(d.words);
        const Speller::Lease handle = speller->lease();
        std::unordered_map<std::string, std::vector<std::string>> suggestions;
        std::size_t budget = SUGGESTION_BUDGET;
        for (const Token& t : tokens)
        {
            if (t.kind != TokenKind::Word || t.end - t.begin > MAX_WORD_CHARS)
                continue;
            if (!accepted.empty())
            {
                const std::u32string key = folded(chars.substr(t.begin, t.end - t.begin));
                const bool known = std::any_of(
                    accepted.begin(), accepted.end(),
                    [&](const auto& words)
                    { return std::find(words.begin(), words.end(), key) != words.end(); });
                if (known)
                    continue;
            }
            const std::string word = textOf(t);
            if (handle.spell(word))
                continue;
            Finding f = makeFinding(t.begin, t.end, "orth", errorcode::SPELLING);
            const std::size_t cost = t.end - t.begin + SUGGESTION_FIXED_COST;
            if (const auto it = suggestions.find(word); it != suggestions.end())
                f.proposals = it->second;
            else if (t.end - t.begin <= MAX_SUGGESTED_WORD_CHARS && cost <= budget)
            {
                budget -= cost;
                f.proposals =
                    suggestions.emplace(word, handle.suggest(word, MAX_PROPOSALS)).first->second;
            }
            findings.push_back(std::move(f));
        }
    }

    // A word written twice or more in a row, apart only by white space.
    for (std::size_t i = 0; i < tokens.size();)
    {
        if (!isCheckedWord(tokens[i].kind))
        {
            ++i;
            continue;
        }
        const std::u32string first =
            folded(chars.substr(tokens[i].begin, tokens[i].end - tokens[i].begin));
        std::size_t j = i;
        while (j + 1 < tokens.size() && isCheckedWord(tokens[j + 1].kind) &&
               onlySpaceBetween(chars, tokens[j].end, tokens[j + 1].begin) &&
               folded(chars.substr(tokens[j + 1].begin, tokens[j + 1].end - tokens[j + 1].begin)) ==
                   first)
            ++j;
        if (j > i)
        {
            Finding f =
                makeFinding(tokens[i].begin, tokens[j].end, "gram", errorcode::REPEATED_WORD);
            f.proposals.push_back(textOf(tokens[i]));
            findings.push_back(std::move(f));
        }
        i = j + 1;
    }

    if (options.styleFillers && language)
    {
        const auto fillers = fillerWords(language->language);
        for (const Token& t : tokens)
        {
            if (t.kind != TokenKind::Word)
                continue;
            const std::u32string key = folded(chars.substr(t.begin, t.end - t.begin));
            if (std::find(fillers.begin(), fillers.end(), key) != fillers.end())
                findings.push_back(makeFinding(t.begin, t.end, "style", errorcode::FILLER_WORD));
        }
    }

    if (options.styleComplexity)
    {
        std::size_t next = 0;
        for (const Sentence& s : splitSentences(chars))
        {
            while (next < tokens.size() && tokens[next].begin < s.begin)
                ++next;
            std::size_t words = 0;
            while (next < tokens.size() && tokens[next].begin < s.end)
            {
                ++words;
                ++next;
            }
            if (words > LONG_SENTENCE_WORDS)
                findings.push_back(makeFinding(s.begin, s.end, "style", errorcode::LONG_SENTENCE));
        }
    }

    std::stable_sort(findings.begin(), findings.end(),
                     [](const Finding& a, const Finding& b) { return a.offset < b.offset; });
    return findings;
}
} // namespace veltoserver
