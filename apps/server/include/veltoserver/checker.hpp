// The reference server's proofreading rules: Nuspell spelling, repeated words, filler words
// and very long sentences, with positions in UTF-16 code units.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace veltoserver
{
namespace errorcode
{
inline constexpr std::string_view SPELLING = "SPELLING";
inline constexpr std::string_view REPEATED_WORD = "REPEATED_WORD";
inline constexpr std::string_view FILLER_WORD = "FILLER_WORD";
inline constexpr std::string_view LONG_SENTENCE = "LONG_SENTENCE";
inline constexpr std::string_view EN_A_AN = "EN_A_AN";
inline constexpr std::string_view EN_PRONOUN_AGREEMENT = "EN_PRONOUN_AGREEMENT";
inline constexpr std::string_view EN_ITS_IT_IS = "EN_ITS_IT_IS";
inline constexpr std::string_view EN_YOUR_YOU_ARE = "EN_YOUR_YOU_ARE";
inline constexpr std::string_view EN_THEIR_THERE = "EN_THEIR_THERE";
inline constexpr std::string_view EN_THEN_THAN = "EN_THEN_THAN";
inline constexpr std::string_view EN_COULD_OF = "EN_COULD_OF";
inline constexpr std::string_view DOUBLE_ARTICLE = "DOUBLE_ARTICLE";
inline constexpr std::string_view DE_DAS_DASS = "DE_DAS_DASS";
inline constexpr std::string_view SPACE_BEFORE_PUNCTUATION = "SPACE_BEFORE_PUNCTUATION";
inline constexpr std::string_view FRENCH_NO_BREAK_SPACE = "FRENCH_NO_BREAK_SPACE";
inline constexpr std::string_view MISSING_SPACE_AFTER_SENTENCE = "MISSING_SPACE_AFTER_SENTENCE";
inline constexpr std::string_view REPEATED_PUNCTUATION = "REPEATED_PUNCTUATION";
inline constexpr std::string_view UNPAIRED_BRACKET = "UNPAIRED_BRACKET";
inline constexpr std::string_view LOWERCASE_SENTENCE_START = "LOWERCASE_SENTENCE_START";
} // namespace errorcode

/// What a check request asks for, as far as the rules use it.
struct CheckOptions
{
    std::string textLanguage;              ///< BCP 47; selects dictionary and filler words
    bool styleFillers = false;             ///< report filler words
    bool styleComplexity = false;          ///< report very long sentences
    std::vector<std::string> dictionaries; ///< names of term dictionaries whose words are accepted
};

struct Finding
{
    std::size_t offset = 0; ///< UTF-16 code units from the start of the text
    std::size_t length = 0; ///< UTF-16 code units
    std::string type;       ///< "orth", "gram" or "style"
    std::string errorCode;
    std::vector<std::string> proposals;
};

/// Thread-safe; dictionaries are loaded on first use and then shared.
class Checker
{
public:
    /// Sentences with more words than this are reported by the complexity rule.
    static constexpr std::size_t LONG_SENTENCE_WORDS = 40;
    /// Suggestions kept per misspelling.
    static constexpr std::size_t MAX_PROPOSALS = 5;

    /// `dictionaryDir`: the one folder holding Hunspell-format .aff/.dic pairs; when empty, the
    /// folders of $VELTO_DICTIONARY_PATH (colon-separated) or else the system's usual ones.
    explicit Checker(std::string dictionaryDir = {});
    ~Checker();
    Checker(const Checker&) = delete;
    Checker& operator=(const Checker&) = delete;

    /// Findings ordered by offset. `text` is UTF-8; ill-formed sequences count as one
    /// replacement character each, as the host's lenient conversion counts them.
    std::vector<Finding> check(std::string_view text, const CheckOptions& options) const;

    /// Whether a spelling dictionary serves the language (exact tag, then its language part).
    bool hasSpelling(std::string_view languageTag) const;

    /// The folders searched for dictionaries, in order.
    const std::vector<std::string>& searchPath() const;

    /// Names accepted in the request's "dictionaries", for "/dictionaries".
    static std::vector<std::string> dictionaryNames();
    /// Names for "/propset".
    static std::vector<std::string> propertySetNames();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
} // namespace veltoserver
