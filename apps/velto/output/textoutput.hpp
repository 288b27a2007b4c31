// velto check's text output: one line per finding with the source line, the underlined span
// and the suggestions.
#pragma once

#include "core/proofreading.hpp"

#include <ostream>
#include <string>

namespace velto::cli
{
// Suggestions shown per finding in the text view.
inline constexpr std::size_t MAX_SHOWN_SUGGESTIONS = 5;

void writeText(std::ostream& out, const CheckRun& run, bool color);

// UTF-8 text fit for a terminal: control characters (C0 other than a kept tab, DEL, C1), which a
// server or a file could use to drive the terminal, become U+FFFD; a tab becomes a space unless
// kept.
std::string terminalSafe(std::u16string_view text, bool keepTabs = false);
} // namespace velto::cli
