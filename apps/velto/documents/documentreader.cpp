// The reader registry.
#include "documents/documentreader.hpp"

#include "documents/docxreader.hpp"
#include "documents/markdownreader.hpp"
#include "documents/odtreader.hpp"
#include "documents/plaintext.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace velto::cli
{
namespace
{
// Read in both directions, by inputFormatNamed and inputFormatName. A new format needs an entry
// here, or its name comes out as "text".
constexpr std::array FORMAT_NAMES{
    std::pair{InputFormat::Text, std::string_view("text")},
    std::pair{InputFormat::Markdown, std::string_view("markdown")},
    std::pair{InputFormat::Odt, std::string_view("odt")},
    std::pair{InputFormat::Docx, std::string_view("docx")},
};

// Keys are in lower case and include the dot, since inputFormatOfPath compares them with a lowered
// extension that keeps its dot.
constexpr std::array EXTENSIONS{
    std::pair{std::string_view(".txt"), InputFormat::Text},
    std::pair{std::string_view(".text"), InputFormat::Text},
    std::pair{std::string_view(".md"), InputFormat::Markdown},
    std::pair{std::string_view(".markdown"), InputFormat::Markdown},
    std::pair{std::string_view(".odt"), InputFormat::Odt},
    std::pair{std::string_view(".docx"), InputFormat::Docx},
};

// Changes only A to Z, whatever the locale, so the bytes of non-ASCII characters in a UTF-8 name
// stay as they are.
std::string lowerAscii(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    return out;
}
} // namespace

// The name must match exactly: "markdown" is found, "Markdown" and "md" are not.
std::optional<InputFormat> inputFormatNamed(std::string_view name)
{
    for (const auto& [format, formatName] : FORMAT_NAMES)
        if (formatName == name)
            return format;
    return std::nullopt;
}

std::string_view inputFormatName(InputFormat format)
{
    for (const auto& [known, name] : FORMAT_NAMES)
        if (known == format)
            return name;
    return "text";
}

std::optional<InputFormat> inputFormatOfPath(std::string_view path)
{
    // The directories are cut off first, so that a dot in one of them is not taken for an
    // extension: "v1.2/notes" leaves "notes", which has none.
    const auto slash = path.find_last_of('/');
    const std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const auto dot = base.find_last_of('.');
    // A dot at position 0 marks a hidden file, so ".md" alone has no extension.
    if (dot == std::string_view::npos || dot == 0)
        return std::nullopt;
    // Only the last dot counts: "report.v2.DOCX" gives ".docx".
    const std::string extension = lowerAscii(base.substr(dot));
    for (const auto& [known, format] : EXTENSIONS)
        if (known == extension)
            return format;
    return std::nullopt;
}

std::vector<Paragraph> readDocument(std::string_view content, const std::string& file,
                                    InputFormat format)
{
    // There is no default label, so a compiler can warn when a new format is not handled. Text
    // leaves the switch for the plain-text split at the end.
    switch (format)
    {
    case InputFormat::Markdown:
        return readMarkdown(content, file);
    case InputFormat::Odt:
        return readOdt(content, file);
    case InputFormat::Docx:
        return readDocx(content, file);
    case InputFormat::Text:
        break;
    }
    return splitParagraphs(content, file);
}
} // namespace velto::cli
