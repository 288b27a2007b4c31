// What velto check finds in a paragraph: the findings of a proofreading result, and a checked
// paragraph as the run hands it on.
#pragma once

#include "documents/paragraphs.hpp"

#include <tools/color.hpp>
#include <xoa/linguistic2.hpp>

#include <optional>
#include <string>
#include <vector>

namespace velto::cli
{
// The kind of a finding, told by its underline colour: red is spelling, blue is style and any
// other colour (or none) is grammar.
enum class FindingType
{
    Spelling,
    Grammar,
    Style
};
std::string_view typeName(FindingType type);
FindingType typeOfColor(std::optional<Color> color);

struct Finding
{
    std::int32_t start = 0;  // UTF-16 code units, as the component gave it (may lie outside)
    std::int32_t length = 0; // likewise
    LinePosition position;   // of the start, clamped into the paragraph
    FindingType type = FindingType::Grammar;
    OUString rule;
    OUString shortComment;
    OUString fullComment;
    std::vector<OUString> suggestions;
    std::optional<Color> color;
    std::optional<OUString> url;
};

// Why a paragraph was not checked, for the one message the run prints.
struct CheckFailure
{
    std::string url;         // without credentials or query
    std::string reason;      // the helper's error text or the HTTP status
    bool noAnswer = false;   // nothing came back at all (status 0)
    std::int64_t status = 0; // the HTTP status of the answer, 0 when none came
};

struct CheckedParagraph
{
    const Paragraph* paragraph = nullptr;
    std::string language; // BCP 47 tag of the locale it was checked with
    bool checked = false; // a server answer (or that of an identical paragraph) was used
    std::vector<Finding> findings;
};

// The findings of one proofreading result, mapped to the paragraph's lines.
std::vector<Finding> toFindings(const xoa::linguistic2::ProofreadingResult& result,
                                const Paragraph& paragraph);
} // namespace velto::cli
