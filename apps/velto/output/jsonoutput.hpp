// velto's JSON output: the findings of a check run, written paragraph by paragraph, and the
// service properties of a probe.
#pragma once

#include "output/resultwriter.hpp"

#include <xoa/beans.hpp>

#include <string>

namespace velto::cli
{
// {"paragraphs":[{"file","line","language","text","checked","findings":[{"start","length",
// "line","column","type","rule","short","full","suggestions","color","url"}]}]}; start and
// length exactly as the component gave them, "url" only when there is one. Each paragraph's
// object is written when the run hands it on.
class JsonResultWriter : public ResultWriter
{
public:
    explicit JsonResultWriter(std::ostream& out) : m_out(out) {}
    void paragraph(const CheckedParagraph& paragraph) override;
    void finish(const RunSummary& summary) override;

private:
    std::ostream& m_out;
    bool m_first = true;
};

// The JSON object of one paragraph, as JsonResultWriter writes it.
std::string paragraphToJson(const CheckedParagraph& paragraph);

// {"server":URL,NAME:VALUE...}: booleans, strings and lists of strings as JSON values.
std::string propertiesToJson(const std::string& server,
                             const xoa::uno::Sequence<xoa::beans::PropertyValue>& properties);

// "#rrggbb"
std::string colorText(Color color);
} // namespace velto::cli
