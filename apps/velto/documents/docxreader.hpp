// The Word reader (.docx): the paragraphs of the main document, its footnotes and endnotes.
#pragma once

#include "documents/officeparagraphs.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace velto::cli
{
// Every w:p is a paragraph, numbered in the order it starts (also when empty): first those of
// word/document.xml, then word/footnotes.xml, then word/endnotes.xml; one in a table cell or a
// text box is a paragraph of its own. The text of w:t counts, w:tab is a tab, w:br and w:cr a
// line feed, w:noBreakHyphen U+2011. Tracked deletions (w:del, w:moveFrom), field codes,
// properties and the fallback copy of alternate content are left out. Throws DocumentError for a
// file that is no zip archive, is encrypted, malformed or unpacks beyond its bound.
std::vector<Paragraph> readDocx(std::string_view content, const std::string& file,
                                const OfficeLimits& limits = {});
} // namespace velto::cli
