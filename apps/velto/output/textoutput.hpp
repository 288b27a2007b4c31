// velto check's text output: one line per finding, a window of the source line around it with
// the span underlined, and the suggestions.
#pragma once

#include "output/resultwriter.hpp"

#include <ostream>
#include <string>

namespace velto::cli
{
// Suggestions shown per finding in the text view.
inline constexpr std::size_t MAX_SHOWN_SUGGESTIONS = 5;
// Characters of the line shown on either side of a finding's span.
inline constexpr std::size_t WINDOW_CHARACTERS = 40;
// Characters of a long span shown before the window is cut.
inline constexpr std::size_t MAX_SHOWN_SPAN = 80;

class TextWriter : public ResultWriter
{
public:
    TextWriter(std::ostream& out, bool color) : m_out(out), m_color(color) {}
    void paragraph(const CheckedParagraph& paragraph) override;
    void finish(const RunSummary&) override { m_out.flush(); }

private:
    std::ostream& m_out;
    bool m_color;
};

// Terminal columns of a code point: 2 for wide and full-width East Asian characters, 0 for
// combining marks and other zero-width characters, else 1.
std::size_t displayWidth(char32_t c);
// Terminal columns of UTF-16 text (a tab counts one).
std::size_t displayWidth(std::u16string_view text);

// The part of a line shown around the span [spanStart, spanEnd) (UTF-16 offsets into the line):
// up to WINDOW_CHARACTERS characters on either side, the span cut after MAX_SHOWN_SPAN.
struct LineWindow
{
    std::size_t begin = 0; // UTF-16 offsets into the line
    std::size_t end = 0;
    bool cutBefore = false; // the line goes on before begin
    bool cutAfter = false;  // the line goes on behind end
};
LineWindow windowAround(std::u16string_view line, std::size_t spanStart, std::size_t spanEnd);

// The two lines under a finding's header: the window of the line ("…" where cut) and the
// underline, a "^" under the span's first column and "~" under the rest of its columns, placed by
// display width. The span is given in UTF-16 offsets into the line.
struct ShownLine
{
    std::string text;      // UTF-8, terminal-safe, tabs kept
    std::string underline; // blanks (tabs where the text has them), then ^~~
};
ShownLine showLine(std::u16string_view line, std::size_t spanStart, std::size_t spanEnd);

// Whether --color auto colours: on a terminal, unless $NO_COLOR is set (not empty) or $TERM is
// "dumb".
bool autoColor(bool terminal, const char* noColor, const char* term);

// UTF-8 text fit for a terminal: control characters (C0 other than a kept tab, DEL, C1), which a
// server or a file could use to drive the terminal, become U+FFFD; a tab becomes a space unless
// kept.
std::string terminalSafe(std::u16string_view text, bool keepTabs = false);
} // namespace velto::cli
