// Segmentation with ICU's word and sentence break iterators, kept per thread and language.
#include "tokenizer.hpp"

#include <unicode/brkiter.h>
#include <unicode/filteredbrk.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>

namespace veltoserver
{
namespace
{
// A few clients choose many tags; iterators are kept for this many per thread.
constexpr std::size_t MAX_CACHED_LOCALES = 16;

// Turns decoded text into tokens and sentences by running ICU break iterators over a UTF-16 copy
// and mapping each boundary back to code points. Tokens are then classified by their letters,
// except that everything inside an address or path is skipped. Sentence segments are trimmed, and
// joined when the one before has no end mark. The iterators are cached per thread and hold the
// text being read, so each caller sets its own text before iterating.
struct Utf16Text
{
    icu::UnicodeString text;
    std::vector<std::size_t> toCodePoint; ///< per UTF-16 index, plus one entry for the end
};

Utf16Text toUtf16(std::u32string_view chars)
{
    Utf16Text out;
    out.toCodePoint.reserve(chars.size() + 1);
    for (std::size_t i = 0; i < chars.size(); ++i)
    {
        // A code point above U+FFFF takes two UTF-16 units, and both map to it: for "a", an emoji
        // and "b" the table is 0, 1, 1, 2, and then 3 for the end.
        const int before = out.text.length();
        out.text.append(static_cast<UChar32>(chars[i]));
        for (int k = before; k < out.text.length(); ++k)
            out.toCodePoint.push_back(i);
    }
    out.toCodePoint.push_back(chars.size());
    return out;
}

std::string localeName(std::string_view language)
{
    // Only the language part counts, so "de-AT" and "de_CH" share the iterators of "de"; an empty
    // language part falls back to "en".
    std::string name(language.substr(0, language.find_first_of("-_")));
    return name.empty() ? "en" : name;
}

enum class IteratorKind
{
    Word,
    Sentence
};

icu::BreakIterator* iteratorFor(IteratorKind kind, std::string_view language)
{
    // An iterator carries its text and position, so threads must not share one; keeping the cache
    // per thread also avoids a lock.
    thread_local std::map<std::pair<IteratorKind, std::string>, std::unique_ptr<icu::BreakIterator>>
        cache;
    const std::string name = localeName(language);
    const auto key = std::make_pair(kind, name);
    if (const auto it = cache.find(key); it != cache.end())
        return it->second.get();
    // Word and sentence iterators count separately towards the limit. Clearing destroys them all,
    // so a pointer from an earlier call must not be used after the next call.
    if (cache.size() >= MAX_CACHED_LOCALES)
        cache.clear();
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale(name.c_str());
    std::unique_ptr<icu::BreakIterator> iterator;
    if (kind == IteratorKind::Word)
        iterator.reset(icu::BreakIterator::createWordInstance(locale, status));
    else
    {
        std::unique_ptr<icu::BreakIterator> plain(
            icu::BreakIterator::createSentenceInstance(locale, status));
        std::unique_ptr<icu::FilteredBreakIteratorBuilder> builder(
            icu::FilteredBreakIteratorBuilder::createInstance(locale, status));
        // The filtered iterator takes ownership of the plain one, hence the release.
        if (U_SUCCESS(status))
            iterator.reset(builder->wrapIteratorWithFilter(plain.release(), status));
        else
            iterator = std::move(plain);
    }
    // A failure is not cached, so the next call tries again. Callers must handle null: tokenize
    // then returns no tokens, and splitSentences treats the whole text as one segment.
    if (U_FAILURE(status) || !iterator)
        return nullptr;
    return cache.emplace(key, std::move(iterator)).first->second.get();
}

// The colon and semicolon count too, so a line that ends in one, such as the lead-in to a list, is
// not joined to the next line.
bool isTerminator(char32_t c)
{
    return c == U'.' || c == U'!' || c == U'?' || c == 0x2026 || c == 0x203C || c == 0x3002 ||
           c == 0xFF01 || c == 0xFF1F || c == U':' || c == U';';
}

// U+201C and U+00AB open quotations in English and French but close them in German, so they belong
// here as well.
bool isCloser(char32_t c)
{
    return c == U'"' || c == U'\'' || c == U')' || c == U']' || c == 0x2019 || c == 0x201D ||
           c == 0x201C || c == 0x00BB || c == 0x00AB || c == 0x203A;
}

// Only the text is folded; the prefix must be passed in folded form already.
bool startsWithIgnoringCase(std::u32string_view text, std::u32string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (foldCase(text[i]) != prefix[i])
            return false;
    return true;
}

bool isLetter(char32_t c)
{
    return u_isalpha(static_cast<UChar32>(c));
}

// Addresses, paths and dotted names are left alone as a whole.
bool looksLikeAddressOrPath(std::u32string_view chunk)
{
    if (chunk.find(U"://") != std::u32string_view::npos || startsWithIgnoringCase(chunk, U"www.") ||
        chunk.find(U'/') != std::u32string_view::npos ||
        chunk.find(U'\\') != std::u32string_view::npos)
        return true;
    // The first "@" needs a character on both sides: "a@b" matches, while a handle such as "@name"
    // does not.
    const auto at = chunk.find(U'@');
    if (at != std::u32string_view::npos && at > 0 && at + 1 < chunk.size())
        return true;
    // example.com, config.yaml, node.js: a dot between letters with two lower-case letters after
    // it (a missing space after a sentence end has a capital there; "e.g." has one letter).
    for (std::size_t i = 1; i + 2 < chunk.size(); ++i)
        if (chunk[i] == U'.' && isLetter(chunk[i - 1]) &&
            u_islower(static_cast<UChar32>(chunk[i + 1])) &&
            u_islower(static_cast<UChar32>(chunk[i + 2])))
            return true;
    return false;
}

// The order of the tests decides mixed cases: "iPhone" is skipped for its capital after a small
// letter, "A4" is a number because the digit test comes before the capitals, "PCs" is an acronym
// with its plural "s", and a lone "I" stays a word because an acronym needs two capitals.
TokenKind classify(std::u32string_view word)
{
    bool digit = false, underscore = false, lowerBeforeUpper = false, seenLower = false;
    std::size_t upper = 0, letters = 0;
    for (const char32_t c : word)
    {
        const auto cp = static_cast<UChar32>(c);
        digit = digit || u_isdigit(cp);
        underscore = underscore || c == U'_';
        if (u_isalpha(cp))
        {
            ++letters;
            if (u_isupper(cp))
            {
                ++upper;
                lowerBeforeUpper = lowerBeforeUpper || seenLower;
            }
            else
                seenLower = true;
        }
    }
    // "e.g", "p.m", "U.S": the break iterator keeps dotted abbreviations together; dictionaries
    // hold few of them.
    if (underscore || lowerBeforeUpper || word.find(U'.') != std::u32string_view::npos)
        return TokenKind::Skipped;
    if (digit)
        return TokenKind::Number;
    if (upper >= 2 && (upper == letters || (upper + 1 == letters && word.back() == U's')))
        return TokenKind::Acronym;
    return TokenKind::Word;
}
} // namespace

// The first test adds control characters, such as U+0000, that Unicode does not class as white
// space. No-break spaces count as white space here, so they also end a chunk.
bool isSpaceChar(char32_t c)
{
    return c < 0x20 || u_isUWhiteSpace(static_cast<UChar32>(c));
}

// Simple folding maps one code point to one, so folded text keeps its length; "ß" stays as it is
// and does not become "ss".
char32_t foldCase(char32_t c)
{
    return static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT));
}

std::vector<Token> tokenize(std::u32string_view chars, std::string_view language)
{
    std::vector<Token> tokens;
    icu::BreakIterator* words = iteratorFor(IteratorKind::Word, language);
    if (words == nullptr)
        return tokens;
    const Utf16Text utf16 = toUtf16(chars);
    // The iterator reads this string in place, so it must stay alive and unchanged until the loop
    // ends.
    words->setText(utf16.text);
    // Chunks between white space, to skip everything inside an address or a path.
    std::size_t chunkBegin = 0, chunkEnd = 0;
    bool chunkSkipped = false;
    for (int32_t start = words->first(), end = words->next(); end != icu::BreakIterator::DONE;
         start = end, end = words->next())
    {
        const int32_t status = words->getRuleStatus();
        // The rule status tells what kind of segment ended here. Values below the number range
        // mark spaces and punctuation, which give no token.
        if (status < UBRK_WORD_NUMBER || status >= UBRK_WORD_IDEO_LIMIT)
            continue;
        const std::size_t begin = utf16.toCodePoint[static_cast<std::size_t>(start)];
        const std::size_t stop = utf16.toCodePoint[static_cast<std::size_t>(end)];
        if (begin >= chunkEnd)
        {
            chunkBegin = begin;
            while (chunkBegin > 0 && !isSpaceChar(chars[chunkBegin - 1]))
                --chunkBegin;
            chunkEnd = stop;
            while (chunkEnd < chars.size() && !isSpaceChar(chars[chunkEnd]))
                ++chunkEnd;
            chunkSkipped = looksLikeAddressOrPath(chars.substr(chunkBegin, chunkEnd - chunkBegin));
        }
        const TokenKind kind =
            chunkSkipped ? TokenKind::Skipped : classify(chars.substr(begin, stop - begin));
        tokens.push_back({begin, stop, kind});
    }
    return tokens;
}

// Applies the same test as tokenize, but marks every code point of the run, including punctuation
// attached to it, so that rules working on characters can leave it out too.
std::vector<bool> addressMask(std::u32string_view chars)
{
    std::vector<bool> mask(chars.size(), false);
    for (std::size_t i = 0; i < chars.size();)
    {
        if (isSpaceChar(chars[i]))
        {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < chars.size() && !isSpaceChar(chars[end]))
            ++end;
        if (looksLikeAddressOrPath(chars.substr(i, end - i)))
            std::fill(mask.begin() + static_cast<std::ptrdiff_t>(i),
                      mask.begin() + static_cast<std::ptrdiff_t>(end), true);
        i = end;
    }
    return mask;
}

std::vector<Sentence> splitSentences(std::u32string_view chars, std::string_view language)
{
    std::vector<Sentence> sentences;
    // The iterator also breaks at every line end; a line that does not end a sentence (wrapped
    // text) continues it.
    bool continues = false;
    // Trims one segment and either extends the last sentence or starts a new one. For "It was a",
    // a line end and "long day. He left.", the first segment has no end mark, so the second
    // extends it to [0, 18); "He left." then starts its own sentence at 19.
    auto add = [&](std::size_t begin, std::size_t end)
    {
        while (begin < end && isSpaceChar(chars[begin]))
            ++begin;
        while (end > begin && isSpaceChar(chars[end - 1]))
            --end;
        // A blank segment returns before the flag changes, so an unfinished line still continues
        // after an empty one.
        if (begin >= end)
            return;
        if (continues && !sentences.empty())
            sentences.back().end = end;
        else
            sentences.push_back({begin, end});
        // Closing quotes and brackets are stepped over to reach the mark before them, so a segment
        // ending in a period and a quote counts as finished. One made of closers alone counts as
        // unfinished.
        std::size_t last = end;
        while (last > begin && isCloser(chars[last - 1]))
            --last;
        continues = last == begin || !isTerminator(chars[last - 1]);
    };
    icu::BreakIterator* iterator = iteratorFor(IteratorKind::Sentence, language);
    if (iterator == nullptr)
    {
        add(0, chars.size());
        return sentences;
    }
    const Utf16Text utf16 = toUtf16(chars);
    iterator->setText(utf16.text);
    for (int32_t start = iterator->first(), end = iterator->next(); end != icu::BreakIterator::DONE;
         start = end, end = iterator->next())
        add(utf16.toCodePoint[static_cast<std::size_t>(start)],
            utf16.toCodePoint[static_cast<std::size_t>(end)]);
    return sentences;
}
} // namespace veltoserver
