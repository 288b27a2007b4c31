// Walking the folders given to a run: sorted entries, globs, hidden names and .gitignore rules.
#include "core/inputfiles.hpp"

#include "core/messages.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fnmatch.h>
#include <fstream>
#include <iterator>

namespace velto::cli
{
namespace
{
namespace fs = std::filesystem;

// Turns the names of a run into a flat list of inputs. expandInputs passes plain names through and
// hands each folder to a Walker, which descends depth first and appends files, or a folder's
// error, straight to the result. On the way it keeps a stack of .gitignore rules for the current
// folder and those above it. Hidden names, exclude globs and ignore rules cut off whole folders,
// while include globs and the type check are asked of files only.
constexpr std::array KNOWN_EXTENSIONS{".txt", ".text", ".md", ".markdown", ".odt", ".docx"};
constexpr std::size_t MAX_GITIGNORE_BYTES = 1024 * 1024;
constexpr TranslateId STR_SKIPPED = NC_("STR_SKIPPED", "skipping %1: not a known type of document");
constexpr TranslateId STR_CANNOT_READ_FOLDER =
    NC_("STR_CANNOT_READ_FOLDER", "cannot read the folder: %1");

std::string lower(std::string_view text)
{
    std::string out(text);
    // Taken as unsigned char because std::tolower is undefined for negative values, which bytes of
    // UTF-8 names can be.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::string_view baseName(std::string_view path)
{
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool fnmatchOf(const std::string& pattern, const std::string& text, int flags)
{
    return ::fnmatch(pattern.c_str(), text.c_str(), flags) == 0;
}

// The rules of one .gitignore together with the place they count from, since its patterns are
// relative to its own folder.
struct Ignore
{
    std::string prefix; // folder of the .gitignore, relative to the walked folder ("" or "a/b/")
    GitIgnore rules;
};

// Walks one root at a time and serves several in turn. It holds references to the selection, the
// note function and the output list, so all three must outlive it.
class Walker
{
public:
    Walker(const InputSelection& selection, const std::function<void(const std::string&)>& note,
           std::vector<InputFile>& out)
        : m_selection(selection), m_note(note), m_out(out)
    {
    }

    void walk(const std::string& root)
    {
        m_ignores.clear();
        walkFolder(root, "");
    }

private:
    bool ignored(const std::string& relative, bool isFolder) const
    {
        // Outer folders come first and a deeper verdict replaces theirs: if the root ignores
        // "*.md" and docs/.gitignore has "!a.md", docs/a.md is kept. A file without a matching
        // rule leaves the result as it was.
        bool result = false;
        for (const auto& ignore : m_ignores)
            if (relative.starts_with(ignore.prefix))
                if (const auto verdict =
                        ignore.rules.ignores(relative.substr(ignore.prefix.size()), isFolder))
                    result = *verdict;
        return result;
    }

    bool excluded(const std::string& relative) const
    {
        return std::any_of(m_selection.exclude.begin(), m_selection.exclude.end(),
                           [&](const std::string& glob) { return matchesGlob(glob, relative); });
    }

    bool included(const std::string& relative) const
    {
        return m_selection.include.empty() ||
               std::any_of(m_selection.include.begin(), m_selection.include.end(),
                           [&](const std::string& glob) { return matchesGlob(glob, relative); });
    }

    // `relative` is empty for the root and otherwise ends in "/", so names are appended to it
    // directly, and it serves as the prefix of this folder's rules.
    void walkFolder(const std::string& folder, const std::string& relative)
    {
        // Both ways out cut the stack back to this size, so a finished folder's rules are not
        // carried along to its siblings.
        const std::size_t ignoresBefore = m_ignores.size();
        if (!m_selection.ignored)
        {
            std::ifstream in(folder + "/.gitignore", std::ios::binary);
            if (in)
            {
                std::string content;
                content.resize(MAX_GITIGNORE_BYTES);
                in.read(content.data(), static_cast<std::streamsize>(content.size()));
                // A short file ends the read early, so the string is cut to what really came. Of a
                // longer file only the first MAX_GITIGNORE_BYTES count.
                content.resize(static_cast<std::size_t>(in.gcount()));
                m_ignores.push_back({relative, GitIgnore(content)});
            }
        }
        std::vector<std::pair<std::string, bool>> entries; // name, is a folder
        std::error_code error;
        fs::directory_iterator it(folder, error);
        for (; !error && it != fs::directory_iterator(); it.increment(error))
        {
            // Errors about the type are not reported: an entry whose type cannot be read is
            // treated as a file.
            std::error_code typeError;
            // Links to folders are not followed (they could loop); links to files are.
            const bool isFolder = !it->is_symlink(typeError) && it->is_directory(typeError);
            entries.emplace_back(it->path().filename().string(), isFolder);
        }
        // A failure partway drops the names collected so far. The folder's error takes their place
        // in the list, and the walk goes on with its siblings.
        if (error)
        {
            m_out.push_back({folder, true, fillIn(tr(STR_CANNOT_READ_FOLDER), {error.message()})});
            m_ignores.erase(m_ignores.begin() + static_cast<std::ptrdiff_t>(ignoresBefore),
                            m_ignores.end());
            return;
        }
        std::sort(entries.begin(), entries.end());

        for (const auto& [name, isFolder] : entries)
        {
            const std::string path = folder + "/" + name;
            const std::string below = relative + name;
            if (name.starts_with('.') && !m_selection.hidden)
                continue;
            // A folder dropped here is not entered, so a "!" rule further down cannot bring back
            // anything inside it.
            if (excluded(below) || (!m_selection.ignored && ignored(below, isFolder)))
                continue;
            if (isFolder)
            {
                walkFolder(path, below + "/");
                continue;
            }
            if (!included(below))
                continue;
            // Asked last, so that files already filtered out cause no note.
            if (!isKnownType(name))
            {
                m_note(fillIn(tr(STR_SKIPPED), {path}));
                continue;
            }
            m_out.push_back({path, false, {}});
        }
        m_ignores.erase(m_ignores.begin() + static_cast<std::ptrdiff_t>(ignoresBefore),
                        m_ignores.end());
    }

    const InputSelection& m_selection;
    const std::function<void(const std::string&)>& m_note;
    std::vector<InputFile>& m_out;
    std::vector<Ignore> m_ignores; // of the folder being walked and those above it
};
} // namespace

bool isKnownType(std::string_view name)
{
    // Only the end of the name is compared, without regard to case: "README.MD" is known, and so
    // is a file called just ".md".
    const std::string lowered = lower(baseName(name));
    return std::any_of(KNOWN_EXTENSIONS.begin(), KNOWN_EXTENSIONS.end(),
                       [&](std::string_view extension) { return lowered.ends_with(extension); });
}

bool matchesGlob(std::string_view glob, std::string_view relativePath)
{
    const std::string pattern(glob);
    if (glob.find('/') == std::string_view::npos)
        return fnmatchOf(pattern, std::string(baseName(relativePath)), 0);
    return fnmatchOf(pattern, std::string(relativePath), 0);
}

std::vector<InputFile> expandInputs(const std::vector<std::string>& names,
                                    const InputSelection& selection,
                                    const std::function<void(const std::string&)>& note)
{
    std::vector<InputFile> files;
    Walker walker(selection, note, files);
    for (const auto& name : names)
    {
        std::error_code error;
        // A name that is missing or cannot be examined is not a directory here and goes on as a
        // file. "-" is tested first, so a folder of that name is not walked.
        if (name != "-" && fs::is_directory(name, error))
        {
            std::string root = name;
            // "docs//" becomes "docs", so joined paths have a single slash. The size test keeps
            // "/" from becoming empty.
            while (root.size() > 1 && root.ends_with('/'))
                root.pop_back();
            walker.walk(root);
        }
        else
            files.push_back({name, true, {}});
    }
    return files;
}

GitIgnore::GitIgnore(std::string_view content)
{
    while (!content.empty())
    {
        const auto newline = content.find('\n');
        std::string_view line = content.substr(0, newline);
        content.remove_prefix(newline == std::string_view::npos ? content.size() : newline + 1);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        // Trailing blanks are not part of a pattern (unless escaped, which is rare enough to
        // leave out).
        while (line.ends_with(' '))
            line.remove_suffix(1);
        if (line.empty() || line.starts_with('#'))
            continue;
        Rule rule;
        if (line.starts_with('!'))
        {
            rule.negated = true;
            line.remove_prefix(1);
        }
        else if (line.starts_with("\\!") || line.starts_with("\\#"))
            line.remove_prefix(1);
        // Taken off before the search for a slash: "build/" then has none left and matches a
        // folder of that name at any depth.
        if (line.ends_with('/'))
        {
            rule.folderOnly = true;
            line.remove_suffix(1);
        }
        if (line.starts_with("**/"))
            line.remove_prefix(3); // any depth: the same as a pattern without a slash
        else if (line.find('/') != std::string_view::npos)
            rule.anchored = true;
        // Paths are matched without a leading slash, so "/notes.md" becomes "notes.md", already
        // marked as anchored.
        if (line.starts_with('/'))
            line.remove_prefix(1);
        // Lines such as "/" or "!" have nothing left to match.
        if (line.empty())
            continue;
        rule.pattern = std::string(line);
        m_rules.push_back(std::move(rule));
    }
}

std::optional<bool> GitIgnore::ignores(std::string_view relativePath, bool isFolder) const
{
    std::optional<bool> verdict;
    const std::string path(relativePath);
    const std::string name(baseName(relativePath));
    for (const auto& rule : m_rules)
    {
        // Files inside such a folder are not matched by this rule; they drop out because the walk
        // does not enter the folder.
        if (rule.folderOnly && !isFolder)
            continue;
        bool matches = false;
        if (!rule.anchored)
            matches = fnmatchOf(rule.pattern, name, 0);
        else if (rule.pattern.ends_with("/**"))
            matches = path.starts_with(rule.pattern.substr(0, rule.pattern.size() - 2));
        else
            matches = fnmatchOf(rule.pattern, path, FNM_PATHNAME);
        // No early exit, because later rules override earlier ones: "*.txt" followed by
        // "!keep.txt" gives false for keep.txt, true for a.txt and no verdict for a.md.
        if (matches)
            verdict = !rule.negated;
    }
    return verdict;
}
} // namespace velto::cli
