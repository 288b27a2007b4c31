// Helpers of the reader tests: finding a word in read paragraphs and telling its source place.
#pragma once

#include <documents/paragraphs.hpp>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace readertest
{
// The source place of a character as the tests state it.
struct Place
{
    std::size_t line = 0; // or paragraph number
    std::size_t column = 0;
    std::size_t utf16Column = 0;
    std::size_t utf8Column = 0;
    bool operator==(const Place&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Place& place);

// A row of a place table: in `document`, the first character of `word` lies at `place`.
struct PlaceCase
{
    const char* label;
    const char* document;
    const char* word;
    Place place;
};

// The place of the first character of the first occurrence of `word` (UTF-8) in any paragraph;
// nullopt when no paragraph has it.
std::optional<Place> placeOfWord(const std::vector<velto::cli::Paragraph>& paragraphs,
                                 const std::string& word);
// The place just behind its last character.
std::optional<Place> endOfWord(const std::vector<velto::cli::Paragraph>& paragraphs,
                               const std::string& word);
// Every paragraph's text as UTF-8.
std::vector<std::string> texts(const std::vector<velto::cli::Paragraph>& paragraphs);
// All texts joined by " | ", for failure messages.
std::string joined(const std::vector<velto::cli::Paragraph>& paragraphs);
} // namespace readertest
