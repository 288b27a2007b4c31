// The plain-text reader: paragraphs are runs of non-blank lines.
#pragma once

#include "documents/paragraphs.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace velto::cli
{
// Splits UTF-8 text into paragraphs: runs of non-blank lines joined by one space. A line ends at
// LF (a CR before it is dropped); a blank line holds nothing but spaces and tabs. A UTF-8 byte
// order mark at the start is dropped. Columns count the characters of each line as converted
// from UTF-8 (a malformed sequence is one U+FFFD).
std::vector<Paragraph> splitParagraphs(std::string_view content, const std::string& file);
} // namespace velto::cli
