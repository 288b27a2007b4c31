// What the writers of check results share: end positions, file names as paths and as URIs.
#include "output/resultwriter.hpp"

#include <algorithm>
#include <filesystem>

namespace velto::cli
{
// Gives the writers common answers about a finding's end, file name, message and rule. fileUri
// builds on relativeName, so paths and URIs agree on when a file counts as lying below the working
// folder. In endOf a negative length counts as zero and the sum is formed in 64 bits; should the
// end be located before the start, the start is returned, so that a range never runs backwards.
LinePosition endOf(const Paragraph& paragraph, const Finding& finding)
{
    const std::int64_t length = std::max<std::int64_t>(0, finding.length);
    const std::int64_t start =
        std::clamp<std::int64_t>(finding.start, 0, paragraph.text.getLength());
    const LinePosition end = locate(paragraph, start + length);
    const LinePosition begin = locate(paragraph, start);
    if (end.line < begin.line || (end.line == begin.line && end.column < begin.column))
        return begin;
    return end;
}

std::string relativeName(const std::string& file)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path path(file);
    if (!path.is_absolute())
        return path.lexically_normal().string();
    const fs::path base = fs::current_path(error);
    if (error)
        return file;
    // The comparison is by name only and follows no symbolic links. With the base /work/doc,
    // /work/doc/a.txt gives "a.txt", while /work/b.txt gives "../b.txt" and is therefore returned
    // as it came.
    const fs::path relative = path.lexically_normal().lexically_relative(base);
    if (relative.empty() || *relative.begin() == "..")
        return file;
    return relative.string();
}

std::string fileUri(const std::string& file)
{
    const std::string name = relativeName(file);
    std::string uri = name.starts_with('/') ? "file://" : "";
    // The byte must be unsigned: a negative char would make c >> 4 a negative index into HEX. "é"
    // is C3 A9 in UTF-8 and becomes "%C3%A9".
    for (const unsigned char c : name)
    {
        const bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                                (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
                                c == '~' || c == '/';
        if (unreserved)
            uri.push_back(static_cast<char>(c));
        else
        {
            constexpr char HEX[] = "0123456789ABCDEF";
            uri += '%';
            uri += HEX[c >> 4];
            uri += HEX[c & 0xF];
        }
    }
    return uri;
}

// The view may point into the finding's own strings, so it must not outlive the finding.
std::u16string_view messageOf(const Finding& finding)
{
    if (!finding.shortComment.isEmpty())
        return finding.shortComment.view();
    if (!finding.fullComment.isEmpty())
        return finding.fullComment.view();
    switch (finding.type)
    {
    case FindingType::Spelling:
        return u"spelling";
    case FindingType::Style:
        return u"style";
    case FindingType::Grammar:
        break;
    }
    return u"grammar";
}

std::string ruleOf(const Finding& finding)
{
    return finding.rule.isEmpty() ? std::string(typeName(finding.type))
                                  : finding.rule.toStdString();
}
} // namespace velto::cli
