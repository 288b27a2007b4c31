// Which files a run reads: the names given, with folders walked recursively in a stable order,
// filtered by globs, hidden names and .gitignore files, and by the file types there are readers
// for.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velto::cli
{
struct InputSelection
{
    std::vector<std::string> include; // globs a file found in a folder must match (any of them)
    std::vector<std::string> exclude; // globs that drop a file or a folder found in a folder
    bool hidden = false;              // also walk into names starting with "."
    bool ignored = false;             // also take what a .gitignore ignores
};

struct InputFile
{
    std::string name;   // as given, or the folder given joined with the path below it; "-" is stdin
    bool named = false; // given on the command line, so read whatever its type
    std::string error;  // why it cannot be read, when that is already known (a folder's failure)
};

// Whether a reader knows the file's type (by its extension).
bool isKnownType(std::string_view name);

// A glob against a path relative to the walked folder: a glob without "/" matches the file's
// name, one with "/" the whole relative path ("*" then also crosses folders).
bool matchesGlob(std::string_view glob, std::string_view relativePath);

// The files to read, in order: each name as given, a folder replaced by the files below it
// (sorted by name, byte-wise, folders walked where they sort). `note` gets a line for each file
// of a folder that is skipped for its type. A name that does not exist is kept, so that reading
// it reports it in its place.
std::vector<InputFile> expandInputs(const std::vector<std::string>& names,
                                    const InputSelection& selection,
                                    const std::function<void(const std::string&)>& note);

// The rules of one .gitignore file (its lines), matched against a path relative to its folder.
class GitIgnore
{
public:
    explicit GitIgnore(std::string_view content);
    // nullopt when no rule speaks of the path; true when the last rule that matches ignores it.
    std::optional<bool> ignores(std::string_view relativePath, bool isFolder) const;

private:
    struct Rule
    {
        std::string pattern;
        bool negated = false;
        bool folderOnly = false;
        bool anchored = false; // contains a "/" other than at the end: matched from the folder
    };
    std::vector<Rule> m_rules;
};
} // namespace velto::cli
