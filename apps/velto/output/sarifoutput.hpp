// SARIF 2.1.0 output of velto check: one run whose results are written as they arrive; the tool
// and the rules seen follow the results, once they are all known.
#pragma once

#include "output/resultwriter.hpp"

#include <map>

namespace velto::cli
{
// Rules listed in the driver; results of further rules still name them.
inline constexpr std::size_t MAX_SARIF_RULES = 1000;

class SarifWriter : public ResultWriter
{
public:
    SarifWriter(std::ostream& out, std::string version, std::string informationUri);
    void paragraph(const CheckedParagraph& paragraph) override;
    void finish(const RunSummary& summary) override;

private:
    void start(); // the document's head, once

    std::ostream& m_out;
    std::string m_version;
    std::string m_informationUri;
    bool m_first = true;
    std::map<std::string, std::string> m_rules; // identifier → short description
};

// "error" for spelling, "warning" for grammar, "note" for style.
std::string_view sarifLevel(FindingType type);

// One result object (a JSON text).
std::string sarifResult(const Paragraph& paragraph, const Finding& finding);
} // namespace velto::cli
