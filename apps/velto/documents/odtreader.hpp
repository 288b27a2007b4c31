// The OpenDocument text reader (.odt): the paragraphs and headings of content.xml.
#pragma once

#include "documents/officeparagraphs.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace velto::cli
{
// Every text:p and text:h is a paragraph, numbered in the order it starts (also when empty);
// one inside a note (footnote, endnote), a text box or a table cell is a paragraph of its own.
// Spans, links and fields are text; text:s is its count of spaces (at most MAX_SPACE_RUN), text:tab
// a tab, text:line-break a line feed; other white space collapses as the format defines.
// Tracked deletions, annotations, note citations and indexes (a table of contents) are left out.
// Throws DocumentError for a file that is no zip archive, is encrypted, malformed or unpacks beyond
// its bound.
std::vector<Paragraph> readOdt(std::string_view content, const std::string& file,
                               const OfficeLimits& limits = {});

// The most spaces one text:s gives (its count is the document's to choose).
inline constexpr std::size_t MAX_SPACE_RUN = 1024;
} // namespace velto::cli
