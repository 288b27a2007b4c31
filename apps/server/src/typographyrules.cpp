// Typography for English, German and French: spaces around punctuation, repeated marks,
// brackets and quotation marks without a partner, and sentences that start in lower case.
#include "rules.hpp"

#include "utf8text.hpp"

#include <veltoserver/checker.hpp>

#include <unicode/uchar.h>

#include <algorithm>

namespace veltoserver
{
namespace
{
constexpr char32_t NO_BREAK_SPACE = 0x00A0;
constexpr char32_t NARROW_NO_BREAK_SPACE = 0x202F;

bool isLetterOrDigit(char32_t c)
{
    return u_isalnum(static_cast<UChar32>(c));
}

bool isClosingMark(char32_t c)
{
    return c == U')' || c == U']' || c == U'"' || c == U'\'' || c == 0x201D || c == 0x201C ||
           c == 0x2019 || c == 0x00BB || c == 0x00AB;
}

bool isPlainSpace(char32_t c)
{
    return c == U' ' || c == U'\t';
}

struct Scan
{
    const TextView& text;
    std::vector<bool> address;
    std::vector<RuleFinding>& out;

    char32_t at(std::size_t i) const { return i < text.chars.size() ? text.chars[i] : U'\0'; }
    void report(std::size_t begin, std::size_t end, std::string_view rule, std::u32string proposal)
    {
        RuleFinding f{begin, end, rule, {}};
        if (!proposal.empty())
            f.proposals.push_back(encodeUtf8(proposal));
        out.push_back(std::move(f));
    }
};

// "word ," and "word ." (and in English and German " ;", " :", " !", " ?"): a space between a
// word and its punctuation. Not an ellipsis (" ..."), a decimal (" .5") or a name (" .NET").
void spaceBeforePunctuation(Scan& scan)
{
    const bool french = scan.text.language == "fr";
    const std::u32string_view marks = french ? U",." : U",.;:!?";
    const std::u32string_view chars = scan.text.chars;
    for (std::size_t i = 1; i < chars.size(); ++i)
    {
        const char32_t mark = chars[i];
        if (marks.find(mark) == std::u32string_view::npos || !isPlainSpace(chars[i - 1]))
            continue;
        std::size_t space = i - 1;
        while (space > 0 && isPlainSpace(chars[space - 1]))
            --space;
        if (space == 0 || scan.address[i])
            continue;
        const char32_t before = chars[space - 1];
        const char32_t after = scan.at(i + 1);
        if (!(isLetterOrDigit(before) || isClosingMark(before)))
            continue;
        // Only a mark that ends a word: not ".5", ".NET", " ..." or a smiley (" :)").
        if (!(after == U'\0' || isSpaceChar(after) || after == U'"' || after == 0x201D ||
              after == 0x201C || after == 0x00BB))
            continue;
        // A spaced ellipsis (". . .").
        if (mark == U'.' &&
            ((i + 2 < chars.size() && chars[i + 2] == U'.') || (i >= 2 && chars[i - 2] == U'.')))
            continue;
        scan.report(space, i + 1, errorcode::SPACE_BEFORE_PUNCTUATION, std::u32string(1, mark));
    }
}

// French: "Bonjour!" wants a no-break space before "!", "?", ";" and ":". Not in times
// ("10:30"), addresses, or where another mark comes first ("?!" is one finding).
void frenchNoBreakSpace(Scan& scan)
{
    const std::u32string_view chars = scan.text.chars;
    for (std::size_t i = 1; i < chars.size(); ++i)
    {
        const char32_t mark = chars[i];
        if ((mark != U'!' && mark != U'?' && mark != U';' && mark != U':') || scan.address[i])
            continue;
        const char32_t before = chars[i - 1];
        const char32_t after = scan.at(i + 1);
        if (!(u_isalpha(static_cast<UChar32>(before)) || before == 0x00BB || before == U')'))
            continue;
        if (!(after == U'\0' || isSpaceChar(after) || after == U'!' || after == U'?' ||
              after == 0x00BB || after == U')'))
            continue;
        const char32_t space = mark == U':' ? NO_BREAK_SPACE : NARROW_NO_BREAK_SPACE;
        scan.report(i, i + 1, errorcode::FRENCH_NO_BREAK_SPACE, {space, mark});
    }
}

// "end.Next": a sentence mark between a lower-case word and a capitalised one.
void missingSpaceAfterSentence(Scan& scan)
{
    const std::u32string_view chars = scan.text.chars;
    for (std::size_t i = 2; i + 2 < chars.size(); ++i)
    {
        const char32_t mark = chars[i];
        if ((mark != U'.' && mark != U'!' && mark != U'?') || scan.address[i])
            continue;
        if (!u_islower(static_cast<UChar32>(chars[i - 1])) ||
            !u_islower(static_cast<UChar32>(chars[i - 2])) ||
            !u_isupper(static_cast<UChar32>(chars[i + 1])) ||
            !u_islower(static_cast<UChar32>(chars[i + 2])))
            continue;
        scan.report(i, i + 1, errorcode::MISSING_SPACE_AFTER_SENTENCE, {mark, U' '});
    }
}

// ",,", ";;" and "..": a mark typed twice. Three dots are an ellipsis and stay.
void repeatedPunctuation(Scan& scan)
{
    const std::u32string_view chars = scan.text.chars;
    for (std::size_t i = 0; i + 1 < chars.size(); ++i)
    {
        const char32_t mark = chars[i];
        if ((mark != U',' && mark != U';' && mark != U'.') || chars[i + 1] != mark ||
            scan.address[i])
            continue;
        if (i > 0 && chars[i - 1] == mark)
            continue;
        if (scan.at(i + 2) == mark)
        {
            while (i + 1 < chars.size() && chars[i + 1] == mark)
                ++i;
            continue;
        }
        if (mark == U'.' && i > 0 && !isLetterOrDigit(chars[i - 1]) && !isClosingMark(chars[i - 1]))
            continue;
        scan.report(i, i + 2, errorcode::REPEATED_PUNCTUATION, std::u32string(1, mark));
        ++i;
    }
}

struct Pair
{
    char32_t open;
    char32_t close;
};

// Brackets in every language; the quotation marks each language pairs. Straight double quotes
// pair with each other; single quotes are left alone, since they double as apostrophes.
std::vector<Pair> pairsFor(std::string_view language)
{
    std::vector<Pair> pairs = {{U'(', U')'}, {U'[', U']'}, {U'{', U'}'}};
    if (language == "de") // „…“ and »…«, and the English “…” that German plain text often has
        pairs.insert(pairs.end(), {{0x201E, 0x201C}, {0x00BB, 0x00AB}, {0x201C, 0x201D}});
    else if (language == "fr")
        pairs.push_back({0x00AB, 0x00BB});
    else
        pairs.push_back({0x201C, 0x201D});
    return pairs;
}

// Not a bracket of a pair: smileys (":)", ";-(") and, when no bracket is open, ")" after a
// list marker of one or two letters or digits ("1)", "b)").
bool isLoneByUse(std::u32string_view chars, std::size_t i, bool bracketOpen)
{
    if (chars[i] != U')' && chars[i] != U'(')
        return false;
    std::size_t k = i;
    while (k > 0 && chars[k - 1] == chars[i]) // ":-)))"
        --k;
    while (k > 0 && chars[k - 1] == U'-')
        --k;
    if (k > 0 && (chars[k - 1] == U':' || chars[k - 1] == U';' || chars[k - 1] == U'='))
        return true;
    if (chars[i] != U')' || bracketOpen)
        return false;
    std::size_t start = i;
    while (start > 0 && isLetterOrDigit(chars[start - 1]))
        --start;
    return i - start >= 1 && i - start <= 2 && (start == 0 || isSpaceChar(chars[start - 1]));
}

// Brackets, and the typographic quotation marks of the language. Straight quotes are left
// alone (inch marks, ditto marks), and so is an opening mark that is never closed: in fiction a
// quotation that runs on into the next paragraph leaves it open. A closing mark without its
// opener, or an opener followed by another one before its close, is reported.
void unpairedBrackets(Scan& scan)
{
    const std::u32string_view chars = scan.text.chars;
    const std::vector<Pair> pairs = pairsFor(scan.text.language);
    std::vector<std::size_t> open;
    auto isBracket = [](char32_t c) { return c == U'(' || c == U'[' || c == U'{'; };
    for (std::size_t i = 0; i < chars.size(); ++i)
    {
        const char32_t c = chars[i];
        const bool bracketOpen =
            std::any_of(open.begin(), open.end(), [&](std::size_t k) { return chars[k] == U'('; });
        if (isLoneByUse(chars, i, bracketOpen))
            continue;
        // A mark that closes the innermost open pair closes it; German's “ does, after „.
        // Otherwise an opening mark opens, and a closing mark has no partner.
        const auto closes = [&](const Pair& p)
        { return c == p.close && !open.empty() && chars[open.back()] == p.open; };
        if (std::any_of(pairs.begin(), pairs.end(), closes))
        {
            open.pop_back();
            continue;
        }
        if (std::any_of(pairs.begin(), pairs.end(), [&](const Pair& p) { return c == p.open; }))
        {
            if (!isBracket(c) && !open.empty() && chars[open.back()] == c)
            {
                scan.report(open.back(), open.back() + 1, errorcode::UNPAIRED_BRACKET, {});
                open.pop_back();
            }
            open.push_back(i);
        }
        else if (std::any_of(pairs.begin(), pairs.end(),
                             [&](const Pair& p) { return c == p.close; }))
            scan.report(i, i + 1, errorcode::UNPAIRED_BRACKET, {});
    }
    for (const std::size_t i : open)
        if (isBracket(chars[i]))
            scan.report(i, i + 1, errorcode::UNPAIRED_BRACKET, {});
}

// Abbreviations written with a period that dictionaries also hold without it, so that the
// period cannot tell them apart from a word at a sentence end.
bool isAbbreviationWithoutCapital(std::u32string_view folded)
{
    return isOneOf(
        folded, {U"etc",  U"approx", U"incl", U"excl", U"esp",  U"viz", U"cf",  U"vs",   U"fig",
                 U"figs", U"vol",    U"resp", U"ibid", U"usw",  U"bzw", U"ggf", U"evtl", U"vgl",
                 U"inkl", U"exkl",   U"bspw", U"sog",  U"ca",   U"env", U"cad", U"ex",   U"av",
                 U"apr",  U"jan",    U"feb",  U"mar",  U"jun",  U"jul", U"aug", U"sep",  U"sept",
                 U"oct",  U"nov",    U"dec",  U"mio",  U"mrd",  U"tel", U"str", U"nr",   U"abs",
                 U"art",  U"min",    U"max",  U"sec",  U"dept", U"est", U"gen", U"gov",  U"inc",
                 U"ltd",  U"corp",   U"co",   U"no",   U"op",   U"seq", U"al",  U"pkg",  U"tsp",
                 U"tbsp", U"oz",     U"lbs",  U"doz",  U"pcs",  U"qty", U"hrs", U"mins", U"yrs"});
}

// "It rained. then it stopped.": the sentence iterator does not break before a small letter,
// so a period inside a sentence followed by a small-letter word is a sentence end when the
// word before it is a plain word of three or more letters, not an abbreviation.
void lowercaseAfterPeriod(Scan& scan)
{
    const TextView& text = scan.text;
    const auto& tokens = text.tokens;
    for (std::size_t k = 1; k < tokens.size(); ++k)
    {
        const Token& before = tokens[k - 1];
        const Token& word = tokens[k];
        if (before.kind != TokenKind::Word || word.kind != TokenKind::Word ||
            before.end - before.begin < 3 || text.chars[before.end] != U'.' ||
            before.end + 2 != word.begin || text.chars[before.end + 1] != U' ' ||
            !u_islower(static_cast<UChar32>(text.chars[word.begin])) || scan.address[before.end])
            continue;
        if (before.begin > 0 && text.chars[before.begin - 1] == U'.')
            continue; // "e.g." and dotted names
        // A capitalised word before the period is as often an abbreviation ("Mass.", "Gen.").
        if (isAbbreviationWithoutCapital(text.folded(before)) ||
            u_isupper(static_cast<UChar32>(text.chars[before.begin])))
            continue;
        // The words since the last sentence start must read as a sentence: two or more, the
        // first capitalised ("4 tsp. salt" is a recipe line).
        const Sentence& s = text.sentences[text.sentenceOf(before)];
        std::size_t first = k - 1;
        while (first > 0 && tokens[first - 1].begin >= s.begin &&
               !(tokens[first - 1].end < text.chars.size() &&
                 text.chars[tokens[first - 1].end] == U'.'))
            --first;
        if (first + 1 >= k || !u_isupper(static_cast<UChar32>(text.chars[tokens[first].begin])))
            continue;
        std::u32string proposal(text.text(word));
        proposal[0] = static_cast<char32_t>(u_toupper(static_cast<UChar32>(proposal[0])));
        scan.report(word.begin, word.end, errorcode::LOWERCASE_SENTENCE_START, proposal);
    }
}

// A sentence after a full stop, "!" or "?" that starts with a small letter. Not the first
// sentence of a text (it may continue a heading or an item), nor a word no rule judges.
void lowercaseSentenceStart(Scan& scan)
{
    const TextView& text = scan.text;
    std::size_t next = 0;
    for (std::size_t k = 1; k < text.sentences.size(); ++k)
    {
        const Sentence& previous = text.sentences[k - 1];
        const Sentence& s = text.sentences[k];
        std::size_t last = previous.end;
        while (last > previous.begin && isClosingMark(text.chars[last - 1]))
            --last;
        // Only after a full stop that ends the sentence itself: after "!" and "?" informal
        // prose and verse go on in lower case, and after a closing quotation mark the sentence
        // goes on ("“Why?” she asked.").
        if (last != previous.end || last == previous.begin || text.chars[last - 1] != U'.' ||
            (last >= 2 && text.chars[last - 2] == U'.'))
            continue;
        while (next < text.tokens.size() && text.tokens[next].begin < s.begin)
            ++next;
        if (next >= text.tokens.size() || text.tokens[next].begin >= s.end)
            continue;
        const Token& first = text.tokens[next];
        if (first.kind != TokenKind::Word || first.end - first.begin < 2 ||
            !u_islower(static_cast<UChar32>(text.chars[first.begin])))
            continue;
        // After "u.a." or "d.h." the sentence goes on.
        if (next > 0 && text.tokens[next - 1].kind == TokenKind::Skipped &&
            text.tokens[next - 1].end + 1 == last)
            continue;
        // Line-oriented text (verse, lists, definitions) starts its lines as it likes.
        if (s.begin > 0 && text.chars[s.begin - 1] == U'\n')
            continue;
        bool onlyOpeners = true;
        for (std::size_t i = s.begin; i < first.begin; ++i)
            onlyOpeners = onlyOpeners && !isLetterOrDigit(text.chars[i]) && text.chars[i] != U'.' &&
                          text.chars[i] != U'(' && text.chars[i] != U'[';
        if (!onlyOpeners)
            continue;
        std::u32string proposal(text.text(first));
        proposal[0] = static_cast<char32_t>(u_toupper(static_cast<UChar32>(proposal[0])));
        scan.report(first.begin, first.end, errorcode::LOWERCASE_SENTENCE_START, proposal);
    }
}

// Drawings, tables and code made of characters are no prose: typography rules would fire on
// every line of them.
bool looksLikeProse(std::u32string_view chars)
{
    std::size_t letters = 0, visible = 0;
    for (const char32_t c : chars)
    {
        if (isSpaceChar(c))
            continue;
        ++visible;
        letters += u_isalpha(static_cast<UChar32>(c)) ? 1 : 0;
    }
    constexpr std::size_t SHORT_TEXT = 20;
    return visible < SHORT_TEXT || letters * 2 >= visible;
}
} // namespace

void checkTypography(const TextView& text, std::vector<RuleFinding>& out)
{
    if (!looksLikeProse(text.chars))
        return;
    Scan scan{text, addressMask(text.chars), out};
    spaceBeforePunctuation(scan);
    if (text.language == "fr")
        frenchNoBreakSpace(scan);
    missingSpaceAfterSentence(scan);
    repeatedPunctuation(scan);
    unpairedBrackets(scan);
    lowercaseSentenceStart(scan);
    lowercaseAfterPeriod(scan);
}
} // namespace veltoserver
