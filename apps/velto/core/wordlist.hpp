// Personal word lists: words accepted as correctly spelled.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace velto::cli
{
class WordList
{
public:
    // A word-list file: one word a line, UTF-8; blank lines and lines whose first character
    // other than a blank is '#' are skipped. Throws SettingsProblem naming the file (and the
    // line of malformed UTF-8); a file that does not exist is no error and adds nothing.
    void addFile(const std::string& file);
    void add(std::string_view word);

    // The word as listed, or with its first letter in upper case where the list has it in lower
    // case (a word at the start of a sentence).
    bool contains(std::u16string_view word) const;
    bool empty() const { return m_words.empty(); }

private:
    std::unordered_set<std::u16string> m_words;
};

// The user's list: $XDG_CONFIG_HOME/velto/words.txt (or ~/.config/velto/words.txt); "" when
// neither variable is set.
std::string userWordListFile();
} // namespace velto::cli
