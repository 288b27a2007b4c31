// Grammar rules: repeated words in every language, the common English confusions, and the
// German "das"/"dass" after verbs that introduce a clause. Each rule fires on a narrow pattern
// only: a missed error costs less than an alarm on correct prose.
#include "rules.hpp"

#include "utf8text.hpp"

#include <veltoserver/checker.hpp>

#include <unicode/uchar.h>

#include <algorithm>
#include <span>

namespace veltoserver
{
namespace
{
bool isCheckedWord(const Token& t)
{
    return t.kind == TokenKind::Word || t.kind == TokenKind::Acronym;
}

/// The word tokens of one sentence with their folded forms, apostrophes made plain.
struct Words
{
    const TextView& text;
    std::vector<const Token*> tokens;
    std::vector<std::u32string> folded;

    std::size_t size() const { return tokens.size(); }
    std::u32string_view at(std::size_t i) const
    {
        return i < folded.size() ? std::u32string_view(folded[i]) : std::u32string_view();
    }
    /// Whether word i is followed by word i + 1 with only spaces between.
    bool adjacent(std::size_t i) const
    {
        return i + 1 < tokens.size() && text.onlySpaceBetween(*tokens[i], *tokens[i + 1]);
    }
    bool startsSentence(std::size_t i, const Sentence& s) const
    {
        for (std::size_t k = s.begin; k < tokens[i]->begin; ++k)
            if (u_isalnum(static_cast<UChar32>(text.chars[k])))
                return false;
        return true;
    }
    /// The characters between word i - 1 (or the sentence start) and word i.
    std::u32string_view gapBefore(std::size_t i, const Sentence& s) const
    {
        const std::size_t from = i == 0 ? s.begin : tokens[i - 1]->end;
        return text.chars.substr(from, tokens[i]->begin - from);
    }
    bool lowerCase(std::size_t i) const
    {
        return u_islower(static_cast<UChar32>(text.chars[tokens[i]->begin]));
    }
    /// Whether no word follows word i in its sentence before a punctuation mark.
    bool endsClause(std::size_t i) const { return i + 1 >= tokens.size() || !adjacent(i); }
};

// The words of sentence `s`, reading on from token `next` (sentences come in text order).
Words wordsOf(const TextView& text, const Sentence& s, std::size_t& next)
{
    Words words{text, {}, {}};
    while (next < text.tokens.size() && text.tokens[next].begin < s.begin)
        ++next;
    for (; next < text.tokens.size() && text.tokens[next].begin < s.end; ++next)
    {
        const Token& t = text.tokens[next];
        if (t.end > s.end || t.kind == TokenKind::Skipped)
            continue;
        words.tokens.push_back(&t);
        std::u32string f = text.folded(t);
        for (char32_t& c : f)
            if (c == 0x2019 || c == 0x02BC)
                c = U'\'';
        words.folded.push_back(std::move(f));
    }
    return words;
}

void report(std::vector<RuleFinding>& out, const Token& from, const Token& to,
            std::string_view rule, std::string proposal)
{
    out.push_back({from.begin, to.end, rule, {std::move(proposal)}});
}

/// The word as written, with its first letter's case given to `replacement`.
std::string sameCase(const TextView& text, const Token& t, std::u32string_view replacement)
{
    std::u32string out(replacement);
    if (!out.empty() && u_isupper(static_cast<UChar32>(text.chars[t.begin])))
        out[0] = static_cast<char32_t>(u_toupper(static_cast<UChar32>(out[0])));
    return encodeUtf8(out);
}

void repeatedWords(const TextView& text, std::vector<RuleFinding>& out)
{
    const auto& tokens = text.tokens;
    for (std::size_t i = 0; i < tokens.size();)
    {
        if (!isCheckedWord(tokens[i]))
        {
            ++i;
            continue;
        }
        const std::u32string first = text.folded(tokens[i]);
        std::size_t j = i;
        while (j + 1 < tokens.size() && isCheckedWord(tokens[j + 1]) &&
               text.onlySpaceBetween(tokens[j], tokens[j + 1]) &&
               text.folded(tokens[j + 1]) == first)
            ++j;
        if (j > i)
            report(out, tokens[i], tokens[j], errorcode::REPEATED_WORD,
                   encodeUtf8(text.text(tokens[i])));
        i = j + 1;
    }
}

// ---- English ----

enum class Sound
{
    Vowel,
    Consonant,
    Unknown
};

bool startsWithAny(std::u32string_view word, std::initializer_list<std::u32string_view> prefixes)
{
    for (const std::u32string_view p : prefixes)
        if (word.substr(0, p.size()) == p)
            return true;
    return false;
}

// The sound a word starts with, from its spelling and the usual exceptions; Unknown where
// usage varies (h- words other than the silent ones, letters, words said either way).
Sound soundOf(const Words& words, std::size_t i)
{
    const Token& t = *words.tokens[i];
    const std::u32string_view w = words.at(i);
    if (w.size() < 2)
        return Sound::Unknown;
    if (t.kind == TokenKind::Acronym)
    {
        // Two-letter acronyms are spelled out ("an MP"); longer ones may be said as words
        // ("a NATO base") or be words in capitals ("a NEW SHIRT").
        if (w.size() != 2 ||
            isOneOf(w, {U"no", U"go", U"so", U"to", U"do", U"in", U"on", U"or", U"an",
                        U"if", U"it", U"is", U"of", U"up", U"me", U"my", U"we", U"he",
                        U"be", U"by", U"at", U"as", U"am", U"oh", U"ok"}))
            return Sound::Unknown; // a word in capitals, not letters
        return std::u32string_view(U"aefhilmnorsx").find(w[0]) != std::u32string_view::npos
                   ? Sound::Vowel
                   : Sound::Consonant;
    }
    if (startsWithAny(w, {U"hour", U"honest", U"honor", U"honour", U"heir"}))
        return Sound::Vowel;
    // Common words whose h is always said; other h- words are left alone, since "an historic"
    // is still written.
    if (isOneOf(w, {U"horse", U"house", U"head",  U"hand",    U"heart",   U"hill",
                    U"home",  U"hat",   U"hole",  U"holiday", U"husband", U"half",
                    U"hair",  U"hall",  U"happy", U"hard",    U"huge",    U"hundred",
                    U"high",  U"heavy", U"hot",   U"hope",    U"horses",  U"houses"}))
        return Sound::Consonant;
    if (w[0] == U'h')
        return Sound::Unknown;
    if (startsWithAny(w, {U"one",     U"once",   U"unique", U"unit", U"union", U"unicorn", U"unif",
                          U"univers", U"unison", U"unix",   U"unar", U"usa",   U"use",     U"usu",
                          U"usur",    U"uten",   U"uti",    U"uto",  U"ura",   U"uri",     U"ure",
                          U"eu",      U"ewe",    U"uku",    U"ubiq", U"uran"}))
        return Sound::Consonant;
    if (std::u32string_view(U"aeiou").find(w[0]) != std::u32string_view::npos)
        return Sound::Vowel;
    if (u_isalpha(static_cast<UChar32>(w[0])))
        return Sound::Consonant;
    return Sound::Unknown;
}

void articleSound(const Words& words, const Sentence& s, std::vector<RuleFinding>& out)
{
    const TextView& text = words.text;
    for (std::size_t i = 0; i + 1 < words.size(); ++i)
    {
        const std::u32string_view a = words.at(i);
        if ((a != U"a" && a != U"an") || !words.adjacent(i))
            continue;
        // "A" inside a sentence is a letter or a name ("type A"); "a." is "a.m." and the like.
        if (!words.lowerCase(i) && !words.startsSentence(i, s))
            continue;
        const Token& next = *words.tokens[i + 1];
        if (next.kind != TokenKind::Word && next.kind != TokenKind::Acronym)
            continue; // "a 1990s car", "a oc3 link"
        if (next.end < text.chars.size() &&
            (text.chars[next.end] == U'.' || text.chars[next.end] == U'-') &&
            next.end - next.begin == 1)
            continue;
        // "A is for awk": the letter itself.
        if (isOneOf(words.at(i + 1), {U"is", U"was", U"and", U"or", U"has"}))
            continue;
        const Sound sound = soundOf(words, i + 1);
        if (a == U"a" && sound == Sound::Vowel)
            report(out, *words.tokens[i], *words.tokens[i], errorcode::EN_A_AN,
                   sameCase(text, *words.tokens[i], U"an"));
        else if (a == U"an" && sound == Sound::Consonant)
            report(out, *words.tokens[i], *words.tokens[i], errorcode::EN_A_AN,
                   sameCase(text, *words.tokens[i], U"a"));
    }
}

constexpr std::u32string_view THIRD_SINGULAR[] = {U"he", U"she", U"it"};
constexpr std::u32string_view PLURAL[] = {U"they", U"we", U"you"};
constexpr std::u32string_view FIRST_SINGULAR[] = {U"i"};

struct Agreement
{
    std::span<const std::u32string_view> subjects;
    std::u32string_view verb;
    std::u32string_view correct;
};

constexpr Agreement AGREEMENTS[] = {
    {THIRD_SINGULAR, U"go", U"goes"},
    {THIRD_SINGULAR, U"have", U"has"},
    {THIRD_SINGULAR, U"do", U"does"},
    {THIRD_SINGULAR, U"are", U"is"},
    {THIRD_SINGULAR, U"don't", U"doesn't"},
    {THIRD_SINGULAR, U"say", U"says"},
    {THIRD_SINGULAR, U"want", U"wants"},
    {THIRD_SINGULAR, U"need", U"needs"},
    {THIRD_SINGULAR, U"like", U"likes"},
    {THIRD_SINGULAR, U"know", U"knows"},
    {THIRD_SINGULAR, U"think", U"thinks"},
    {THIRD_SINGULAR, U"come", U"comes"},
    {THIRD_SINGULAR, U"make", U"makes"},
    {THIRD_SINGULAR, U"take", U"takes"},
    {THIRD_SINGULAR, U"get", U"gets"},
    {THIRD_SINGULAR, U"see", U"sees"},
    {PLURAL, U"was", U"were"},
    {PLURAL, U"is", U"are"},
    {PLURAL, U"has", U"have"},
    {PLURAL, U"does", U"do"},
    {PLURAL, U"doesn't", U"don't"},
    {PLURAL, U"goes", U"go"},
    {PLURAL, U"wants", U"want"},
    {PLURAL, U"needs", U"need"},
    {PLURAL, U"says", U"say"},
    {PLURAL, U"knows", U"know"},
    {FIRST_SINGULAR, U"is", U"am"},
    {FIRST_SINGULAR, U"are", U"am"},
    {FIRST_SINGULAR, U"has", U"have"},
    {FIRST_SINGULAR, U"does", U"do"},
    {FIRST_SINGULAR, U"goes", U"go"},
    {FIRST_SINGULAR, U"wants", U"want"},
    {FIRST_SINGULAR, U"doesn't", U"don't"},
};

bool contains(std::span<const std::u32string_view> words, std::u32string_view word)
{
    return std::find(words.begin(), words.end(), word) != words.end();
}

// A pronoun is taken as the subject only where nothing else can be: at the start of a sentence
// or clause, after punctuation, or after a word that opens a clause. After a verb or a
// preposition it is an object ("let it go", "to you is").
bool inSubjectPosition(const Words& words, std::size_t i, const Sentence& s)
{
    if (words.startsSentence(i, s))
        return true;
    for (const char32_t c : words.gapBefore(i, s))
        if (c == U',' || c == U';' || c == U':' || c == U'(' || c == U'"' || c == 0x201C)
            return true;
    // Words that open a clause, adverbs of time before a subject, and verbs that take a clause.
    return isOneOf(words.at(i - 1),
                   {U"but",   U"so",       U"because", U"when",      U"if",    U"that",
                    U"then",  U"although", U"though",  U"while",     U"since", U"where",
                    U"why",   U"whether",  U"unless",  U"until",     U"once",  U"yesterday",
                    U"today", U"tomorrow", U"now",     U"sometimes", U"maybe", U"perhaps",
                    U"think", U"thought",  U"know",    U"knew",      U"hope",  U"believe",
                    U"guess", U"suppose",  U"said",    U"says",      U"say"});
}

void pronounAgreement(const Words& words, const Sentence& s, std::vector<RuleFinding>& out)
{
    for (std::size_t i = 0; i + 1 < words.size(); ++i)
    {
        const std::u32string_view subject = words.at(i);
        const std::u32string_view verb = words.at(i + 1);
        if (subject == U"i" && words.text.chars[words.tokens[i]->begin] != U'I')
            continue;
        for (const Agreement& a : AGREEMENTS)
        {
            if (a.verb != verb || !contains(a.subjects, subject))
                continue;
            if (words.adjacent(i) && inSubjectPosition(words, i, s))
                report(out, *words.tokens[i + 1], *words.tokens[i + 1],
                       errorcode::EN_PRONOUN_AGREEMENT,
                       sameCase(words.text, *words.tokens[i + 1], a.correct));
            break;
        }
    }
}

constexpr std::u32string_view ARTICLES_NOT_BEEN[] = {U"a", U"an", U"the", U"not", U"been"};
constexpr std::u32string_view GOING[] = {U"going", U"getting"};
constexpr std::u32string_view OWN[] = {U"own"};
constexpr std::u32string_view ARTICLES_NOT[] = {U"a", U"an", U"the", U"not", U"probably"};
constexpr std::u32string_view FORMS_OF_BE[] = {U"is",    U"are",    U"was",    U"were",
                                               U"isn't", U"aren't", U"wasn't", U"weren't"};

struct Confusion
{
    std::u32string_view written;
    std::span<const std::u32string_view> before; ///< the next word, one of these
    std::u32string_view correct;
    std::string_view rule;
    bool needsTo = false; ///< only when the word after the next one is "to"
};

constexpr Confusion CONFUSIONS[] = {
    {U"its", ARTICLES_NOT_BEEN, U"it's", errorcode::EN_ITS_IT_IS},
    {U"its", GOING, U"it's", errorcode::EN_ITS_IT_IS, true},
    {U"it's", OWN, U"its", errorcode::EN_ITS_IT_IS},
    {U"your", ARTICLES_NOT, U"you're", errorcode::EN_YOUR_YOU_ARE},
    {U"your", GOING, U"you're", errorcode::EN_YOUR_YOU_ARE, true},
    {U"you're", OWN, U"your", errorcode::EN_YOUR_YOU_ARE},
    {U"their", FORMS_OF_BE, U"there", errorcode::EN_THEIR_THERE},
    {U"their", GOING, U"they're", errorcode::EN_THEIR_THERE, true},
    {U"there", OWN, U"their", errorcode::EN_THEIR_THERE},
    {U"they're", OWN, U"their", errorcode::EN_THEIR_THERE},
};

void confusions(const Words& words, std::vector<RuleFinding>& out)
{
    for (std::size_t i = 0; i + 1 < words.size(); ++i)
    {
        if (!words.adjacent(i))
            continue;
        for (const Confusion& c : CONFUSIONS)
        {
            if (c.written != words.at(i) || !contains(c.before, words.at(i + 1)))
                continue;
            if (c.needsTo && !(words.adjacent(i + 1) && words.at(i + 2) == U"to"))
                continue;
            report(out, *words.tokens[i], *words.tokens[i], c.rule,
                   sameCase(words.text, *words.tokens[i], c.correct));
            break;
        }
        // "your welcome" only as a whole reply: "your welcome message" is fine.
        if (words.at(i) == U"your" && words.at(i + 1) == U"welcome" && words.endsClause(i + 1))
            report(out, *words.tokens[i], *words.tokens[i], errorcode::EN_YOUR_YOU_ARE,
                   sameCase(words.text, *words.tokens[i], U"you're"));
    }
}

void thenThan(const Words& words, std::vector<RuleFinding>& out)
{
    for (std::size_t i = 0; i + 2 < words.size(); ++i)
    {
        if (words.at(i + 1) != U"then" || !words.adjacent(i) || !words.adjacent(i + 1))
            continue;
        if (!isOneOf(words.at(i),
                     {U"more",    U"less",    U"better",  U"worse",    U"rather",   U"other",
                      U"greater", U"fewer",   U"larger",  U"smaller",  U"bigger",   U"higher",
                      U"lower",   U"faster",  U"slower",  U"older",    U"younger",  U"longer",
                      U"shorter", U"easier",  U"harder",  U"stronger", U"weaker",   U"cheaper",
                      U"further", U"taller",  U"smarter", U"richer",   U"poorer",   U"wider",
                      U"deeper",  U"heavier", U"lighter", U"darker",   U"brighter", U"warmer",
                      U"colder",  U"hotter",  U"cooler",  U"nicer",    U"safer",    U"louder",
                      U"quieter", U"simpler", U"happier", U"clearer",  U"closer",   U"newer",
                      U"quicker", U"tougher", U"softer"}))
            continue;
        // "It was easier then and now": "then" as a time is followed by these.
        if (isOneOf(words.at(i + 2), {U"and", U"or", U"but", U"too", U"as", U"again", U"on", U"now",
                                      U"there", U"so"}))
            continue;
        report(out, *words.tokens[i + 1], *words.tokens[i + 1], errorcode::EN_THEN_THAN,
               sameCase(words.text, *words.tokens[i + 1], U"than"));
    }
}

void couldOf(const Words& words, std::vector<RuleFinding>& out)
{
    for (std::size_t i = 0; i + 1 < words.size(); ++i)
    {
        if (words.at(i + 1) != U"of" || !words.adjacent(i) ||
            !isOneOf(words.at(i), {U"could", U"should", U"would", U"must", U"might"}))
            continue;
        if (words.adjacent(i + 1) && words.at(i + 2) == U"course") // "could of course"
            continue;
        report(out, *words.tokens[i + 1], *words.tokens[i + 1], errorcode::EN_COULD_OF,
               sameCase(words.text, *words.tokens[i + 1], U"have"));
    }
}

void doubleArticle(const Words& words, std::vector<RuleFinding>& out)
{
    for (std::size_t i = 0; i + 1 < words.size(); ++i)
    {
        const std::u32string_view first = words.at(i), second = words.at(i + 1);
        if (first == second || !words.adjacent(i) || !words.lowerCase(i + 1) ||
            !isOneOf(first, {U"a", U"an", U"the"}) || !isOneOf(second, {U"a", U"an", U"the"}))
            continue;
        report(out, *words.tokens[i], *words.tokens[i + 1], errorcode::DOUBLE_ARTICLE,
               encodeUtf8(words.text.text(*words.tokens[i + 1])));
    }
}

// ---- German ----

// "Ich glaube, das er kommt": after a verb of saying, thinking or knowing (or "sicher", "klar")
// and a comma, "das" before a personal pronoun starts a clause and is "dass". A relative "das"
// follows a noun, which this pattern never has before the comma.
void dasDass(const Words& words, const Sentence& s, std::vector<RuleFinding>& out)
{
    for (std::size_t i = 1; i + 1 < words.size(); ++i)
    {
        if (words.at(i) != U"das" || !words.adjacent(i) ||
            !isOneOf(words.at(i + 1), {U"ich", U"du", U"er", U"wir", U"ihr", U"man"}))
            continue;
        if (words.gapBefore(i, s) != U", ")
            continue;
        if (!isOneOf(words.at(i - 1),
                     {U"glaube",   U"glaubt",  U"glauben", U"glaubte", U"hoffe",     U"hofft",
                      U"hoffen",   U"hoffte",  U"weiß",    U"weißt",   U"wissen",    U"wusste",
                      U"sagte",    U"sagt",    U"sagen",   U"denke",   U"denkt",     U"dachte",
                      U"meine",    U"meint",   U"finde",   U"findet",  U"behauptet", U"behauptete",
                      U"bedeutet", U"zeigt",   U"merkte",  U"fürchte", U"vermute",   U"vermutet",
                      U"erklärte", U"schrieb", U"sicher",  U"klar",    U"froh",      U"möglich",
                      U"wichtig"}))
            continue;
        report(out, *words.tokens[i], *words.tokens[i], errorcode::DE_DAS_DASS, "dass");
    }
}
} // namespace

void checkGrammar(const TextView& text, std::vector<RuleFinding>& out)
{
    repeatedWords(text, out);
    if (text.language != "en" && text.language != "de")
        return;
    std::size_t next = 0;
    for (const Sentence& s : text.sentences)
    {
        const Words words = wordsOf(text, s, next);
        if (text.language == "de")
        {
            dasDass(words, s, out);
            continue;
        }
        articleSound(words, s, out);
        pronounAgreement(words, s, out);
        confusions(words, out);
        thenThan(words, out);
        couldOf(words, out);
        doubleArticle(words, out);
    }
}
} // namespace veltoserver
