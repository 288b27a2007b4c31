// Reading the input files in turn; a read error ends its file, not the run.
#include "core/inputparagraphs.hpp"

#include "core/messages.hpp"

namespace velto::cli
{
// Hands out paragraphs lazily: next() keeps one reader open at a time and opens the following file
// only when the current one runs dry.
InputParagraphs::InputParagraphs(std::vector<InputFile> files, ReaderFactory open,
                                 std::function<void(const std::string&)> onError)
    : m_files(std::move(files)), m_open(std::move(open)), m_onError(std::move(onError))
{
}

std::optional<Paragraph> InputParagraphs::next()
{
    for (;;)
    {
        try
        {
            if (!m_reader)
            {
                if (m_nextFile == m_files.size())
                    return std::nullopt;
                // The index moves on before anything can throw, so a failed file is not tried
                // again.
                const InputFile& file = m_files[m_nextFile++];
                if (!file.error.empty())
                    throw InputError(cannotRead(file.name, file.error));
                m_reader = m_open(file);
            }
            if (auto paragraph = m_reader->next())
                return paragraph;
            m_reader.reset();
        }
        catch (const InputError& e)
        {
            // An error may come mid-file, after some paragraphs were returned; dropping the reader
            // makes the loop go on to the next file.
            m_reader.reset();
            ++m_failed;
            m_onError(e.what());
        }
    }
}
} // namespace velto::cli
