// The paragraphs of a run's input files, one file after the other; a file that cannot be read is
// reported and skipped, and the others are still read.
#pragma once

#include "core/checkrun.hpp"
#include "core/inputfile.hpp"
#include "core/inputfiles.hpp"

#include <memory>

namespace velto::cli
{
// Opens the reader of one file. Throws InputError.
using ReaderFactory = std::function<std::unique_ptr<ParagraphSource>(const InputFile&)>;

class InputParagraphs : public ParagraphSource
{
public:
    InputParagraphs(std::vector<InputFile> files, ReaderFactory open,
                    std::function<void(const std::string&)> onError);
    std::optional<Paragraph> next() override;
    std::size_t failedFiles() const { return m_failed; }

private:
    std::vector<InputFile> m_files;
    ReaderFactory m_open;
    std::function<void(const std::string&)> m_onError;
    std::size_t m_nextFile = 0;
    std::unique_ptr<ParagraphSource> m_reader;
    std::size_t m_failed = 0;
};
} // namespace velto::cli
