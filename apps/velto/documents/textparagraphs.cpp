// The streaming text reader: one line at a time, so memory follows the longest paragraph, not the
// file.
#include "documents/textparagraphs.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>

namespace velto::cli
{
TextParagraphs::TextParagraphs(std::istream& in, std::unique_ptr<std::istream> owned,
                               std::string file)
    : m_owned(std::move(owned)), m_in(in), m_file(file), m_splitter(std::move(file))
{
}

std::optional<Paragraph> TextParagraphs::next()
{
    while (!m_ended)
    {
        errno = 0;
        if (!std::getline(m_in, m_line))
        {
            m_ended = true;
            if (m_in.bad())
                throw InputError(cannotRead(m_file, errno ? std::strerror(errno) : "read error"));
            break;
        }
        if (auto paragraph = m_splitter.addLine(m_line))
            return paragraph;
    }
    return m_splitter.finish();
}

std::unique_ptr<ParagraphSource> openTextFile(const InputFile& file)
{
    if (file.name == "-")
        return std::make_unique<TextParagraphs>(std::cin, nullptr, "<stdin>");
    errno = 0;
    auto in = std::make_unique<std::ifstream>(file.name, std::ios::binary);
    if (!*in)
        throw InputError(cannotRead(file.name, errno ? std::strerror(errno) : "cannot open it"));
    std::istream& stream = *in;
    return std::make_unique<TextParagraphs>(stream, std::move(in), file.name);
}
} // namespace velto::cli
