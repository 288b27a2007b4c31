// The writers of velto check's results: each one writes a paragraph's findings as soon as the run
// hands the paragraph on, and closes its document at the end. What they share lives here too.
#pragma once

#include "core/checkrun.hpp"

#include <ostream>
#include <string>
#include <string_view>

namespace velto::cli
{
class ResultWriter
{
public:
    virtual ~ResultWriter() = default;
    // Called in input order; writes (and flushes) what the paragraph gives.
    virtual void paragraph(const CheckedParagraph& paragraph) = 0;
    // Closes the document.
    virtual void finish(const RunSummary& summary) = 0;
};

// Where a finding ends: the position just behind its last character (clamped into the paragraph;
// at least its start).
LinePosition endOf(const Paragraph& paragraph, const Finding& finding);

// The file name relative to the working folder when the file lies below it, else as given.
std::string relativeName(const std::string& file);

// A file name as a URI reference: relative names percent-encoded as a relative reference,
// absolute ones as a file:// URI.
std::string fileUri(const std::string& file);

// What a finding says in one line: the short comment, else the full one, else its kind.
std::u16string_view messageOf(const Finding& finding);

// The rule's identifier, else the kind's name.
std::string ruleOf(const Finding& finding);
} // namespace velto::cli
