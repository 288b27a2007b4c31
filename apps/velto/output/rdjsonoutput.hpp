// rdjsonl output of velto check (reviewdog's diagnostic format): one JSON object per finding and
// line, columns counted in UTF-8 bytes as that format says.
#pragma once

#include "output/resultwriter.hpp"

namespace velto::cli
{
class RdjsonWriter : public ResultWriter
{
public:
    explicit RdjsonWriter(std::ostream& out) : m_out(out) {}
    void paragraph(const CheckedParagraph& paragraph) override;
    void finish(const RunSummary&) override { m_out.flush(); }

private:
    std::ostream& m_out;
};

// {"message","location":{"path","range":{"start":{"line","column"},"end":{...}}},"severity",
// "source":{"name":"velto"},"code":{"value"[,"url"]}[,"suggestions":[{"range","text"}]]}
std::string rdjsonDiagnostic(const Paragraph& paragraph, const Finding& finding);

// The 1-based UTF-8 byte column of a UTF-16 offset into the paragraph (clamped into it).
std::size_t utf8Column(const Paragraph& paragraph, std::int64_t offset);
} // namespace velto::cli
