// GitHub Actions output of velto check: one workflow command per finding, which the runner shows
// as an annotation on the file's line.
#pragma once

#include "output/resultwriter.hpp"

namespace velto::cli
{
class GithubWriter : public ResultWriter
{
public:
    explicit GithubWriter(std::ostream& out) : m_out(out) {}
    void paragraph(const CheckedParagraph& paragraph) override;
    void finish(const RunSummary&) override { m_out.flush(); }

private:
    std::ostream& m_out;
};

// "::warning file=F,line=L,col=C,endLine=L2,endColumn=C2,title=RULE::MESSAGE" (endLine only when
// the span ends on a later line).
std::string githubCommand(const Paragraph& paragraph, const Finding& finding);

// The runner's escapes: "%", CR and LF in a message; also ":" and "," in a property value.
std::string githubEscape(std::string_view text, bool property);
} // namespace velto::cli
