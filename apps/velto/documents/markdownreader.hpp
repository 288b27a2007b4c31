// The Markdown reader: CommonMark prose as paragraphs, with the file's own lines and columns.
#pragma once

#include "documents/paragraphs.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace velto::cli
{
// Paragraphs, headings, list items, block quotes and table cells are paragraphs; the text of
// emphasis, links and images is kept, a soft or hard line break reads as a space. Code blocks,
// inline code, HTML, link destinations, autolinks and a leading YAML front matter are dropped;
// inline code and an autolink leave one U+FFFC in their place, so that the words around them do
// not run together ("run `make` now" is "run \uFFFC now", not "run  now").
// The comments <!-- velto-disable [RULE...] -->, <!-- velto-enable [RULE...] --> and
// <!-- velto-disable-line [RULE...] --> become the paragraphs' suppressions; a paragraph wholly
// inside a passage with every rule switched off is left out.
std::vector<Paragraph> readMarkdown(std::string_view content, const std::string& file);
} // namespace velto::cli
