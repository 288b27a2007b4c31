// Fuzzes the document readers: the first byte picks the format (text, Markdown, OpenDocument,
// Word), the rest is the file. A reader either throws DocumentError or returns paragraphs whose
// position maps are whole: spans and lines in order inside the text, and every offset placed on
// a line of the input.
#include "fuzzcheck.hpp"

#include <documents/documentreader.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace
{
constexpr velto::cli::InputFormat FORMATS[] = {
    velto::cli::InputFormat::Text, velto::cli::InputFormat::Markdown, velto::cli::InputFormat::Odt,
    velto::cli::InputFormat::Docx};

void checkMap(const velto::cli::Paragraph& p, std::size_t inputLines)
{
    const auto length = static_cast<std::int32_t>(p.text.getLength());
    FUZZ_CHECK(length > 0);
    FUZZ_CHECK(!p.spans.empty() && p.spans.front().textStart == 0);
    for (std::size_t i = 1; i < p.spans.size(); ++i)
        FUZZ_CHECK(p.spans[i - 1].textStart < p.spans[i].textStart &&
                   p.spans[i].textStart < length);
    FUZZ_CHECK(p.lineStarts.size() == p.lineEnds.size() && !p.lineStarts.empty());
    for (std::size_t i = 0; i < p.lineStarts.size(); ++i)
    {
        FUZZ_CHECK(p.lineStarts[i] <= p.lineEnds[i] && p.lineEnds[i] <= length);
        FUZZ_CHECK(i == 0 || p.lineEnds[i - 1] <= p.lineStarts[i]);
    }
    for (const auto& s : p.suppressions)
        FUZZ_CHECK(s.line != 0 || (0 <= s.start && s.start <= s.end && s.end <= length));
    for (std::int32_t offset = 0; offset <= length; ++offset)
    {
        const auto place = velto::cli::locate(p, offset);
        const auto end = velto::cli::locateEnd(p, offset);
        FUZZ_CHECK(place.lineIndex < p.lineCount() && end.lineIndex < p.lineCount());
        FUZZ_CHECK(place.line >= 1 && place.column >= 1 && place.textColumn >= 1);
        if (p.places == velto::cli::PlaceKind::Line)
            FUZZ_CHECK(place.line <= inputLines && end.line <= inputLines);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const auto format = FORMATS[data[0] % std::size(FORMATS)];
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t inputLines =
        1 + static_cast<std::size_t>(std::count(input.begin(), input.end(), '\n'));
    try
    {
        std::size_t number = 0;
        for (const auto& p : velto::cli::readDocument(input, "fuzzed", format))
        {
            FUZZ_CHECK(p.number > number);
            number = p.number;
            checkMap(p, inputLines);
        }
    }
    catch (const velto::cli::DocumentError&)
    {
        FUZZ_CHECK(format == velto::cli::InputFormat::Odt ||
                   format == velto::cli::InputFormat::Docx);
    }
    return 0;
}
