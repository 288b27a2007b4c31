// Personal word lists.
#include "core/wordlist.hpp"

#include "core/settings.hpp"

#include <strings/ustring.hpp>

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace velto::cli
{
namespace
{
bool isValidUtf8(std::string_view text)
{
    // Converting back and forth keeps valid text as it is and changes anything malformed.
    return OUString::fromUtf8(text).toStdString() == text;
}

// Returns a view into the caller's line, so it is valid only as long as that line is. '\r' counts
// as a blank because the file is opened in binary mode, where a CRLF line keeps its '\r' after
// getline.
std::string_view trimmed(std::string_view line)
{
    const auto first = line.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    // The length runs from the first to the last character kept: " ab\r" has first 1 and last 2,
    // so two characters from offset 1.
    return line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
}
} // namespace

// Words are stored as UTF-16 with their case unchanged; a blank word adds nothing and a repeated
// one is merged by the set. Malformed UTF-8 is not reported here, only in addFile.
void WordList::add(std::string_view word)
{
    word = trimmed(word);
    if (!word.empty())
        m_words.emplace(OUString::fromUtf8(word).view());
}

void WordList::addFile(const std::string& file)
{
    std::error_code error;
    if (!std::filesystem::exists(file, error))
        return;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw SettingsProblem(file + ": cannot read the word list: " + std::strerror(errno));
    std::string line;
    std::size_t number = 0;
    while (std::getline(in, line))
    {
        // Counted before blank and '#' lines are skipped, so that the number in the error message
        // is the line's place in the file.
        ++number;
        const std::string_view word = trimmed(line);
        // The empty test must come first, as front() needs a character. A '#' later in the line is
        // part of the word.
        if (word.empty() || word.front() == '#')
            continue;
        if (!isValidUtf8(word))
            throw SettingsProblem(file + ": line " + std::to_string(number) +
                                  ": the word list is not UTF-8");
        add(word);
    }
    // getline ends the loop at the end of the file and on a read error alike; bad() tells them
    // apart. Words from the lines before the error stay in the list.
    if (in.bad())
        throw SettingsProblem(file + ": cannot read the word list");
}

// Only the first letter is ever lowered: a listed "velto" accepts "Velto" but not "VELTO", and a
// listed "Velto" does not accept "velto".
bool WordList::contains(std::u16string_view word) const
{
    // U16_NEXT below reads the first unit without a check of its own, so an empty word must not
    // get that far.
    if (word.empty())
        return false;
    if (m_words.contains(std::u16string(word)))
        return true;
    // "Velto" at the start of a sentence is the listed "velto".
    std::size_t next = 0;
    UChar32 first = 0;
    // Reads a whole code point and leaves next behind it: 1 for a BMP letter, 2 for a surrogate
    // pair.
    U16_NEXT(word.data(), next, word.size(), first);
    if (!u_isupper(first))
        return false;
    std::u16string lowered;
    const UChar32 lower = u_tolower(first);
    if (U_IS_BMP(lower))
        lowered.push_back(static_cast<char16_t>(lower));
    else
    {
        // A lower-case letter outside the BMP goes back as two units: U+10400 lowers to U+10428,
        // stored as D801 DC28.
        lowered.push_back(static_cast<char16_t>(U16_LEAD(lower)));
        lowered.push_back(static_cast<char16_t>(U16_TRAIL(lower)));
    }
    lowered.append(word.substr(next));
    return m_words.contains(lowered);
}

std::string userWordListFile()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // A variable that is set but empty counts as unset, and the next choice is tried.
    if (config && *config)
        return std::string(config) + "/velto/words.txt";
    const char* home = std::getenv("HOME");
    if (home && *home)
        return std::string(home) + "/.config/velto/words.txt";
    return {};
}
} // namespace velto::cli
