// Checkstyle XML output of velto check: a <file> element per file with findings, an <error> per
// finding, written as the findings arrive.
#pragma once

#include "output/resultwriter.hpp"

namespace velto::cli
{
class CheckstyleWriter : public ResultWriter
{
public:
    explicit CheckstyleWriter(std::ostream& out) : m_out(out) {}
    void paragraph(const CheckedParagraph& paragraph) override;
    void finish(const RunSummary& summary) override;

private:
    void start();

    std::ostream& m_out;
    bool m_started = false;
    std::optional<std::string> m_file; // the open <file> element's
};

// Text fit for an XML attribute: markup characters escaped, characters XML cannot hold replaced
// by U+FFFD.
std::string xmlAttribute(std::u16string_view text);

// "error" for spelling, "warning" for grammar, "info" for style.
std::string_view checkstyleSeverity(FindingType type);
} // namespace velto::cli
