// Input selection: .gitignore rules, globs and the folder walk.
#include "core/inputfiles.hpp"

#include <casename.hpp>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace velto::cli;

namespace
{
// Checks which files a run picks up, from single rules to a walk over real folders. A table of
// ignore rules is run row by row through a parameterized test, and globs and known file types are
// tested with direct calls. The Walk fixture builds a small tree under /tmp, passes its root to
// expandInputs and compares the names and notes that come back, relative to that root where
// possible. The tree has to be complete before walk() is called, since the folders are read during
// that call.
struct IgnoreCase
{
    const char* label;
    const char* rules;
    const char* path;
    bool isFolder;
    // Three outcomes: true is ignored, false is taken back by a "!" rule, and nullopt means that
    // no rule matched, which leaves the decision to others.
    std::optional<bool> ignored;
};

// The last matching rule decides. With "*.log" followed by "!keep.log", keep.log matches both and
// gives false, not nullopt. Paths are relative to the folder that holds the rules, which is why
// "/top.txt" matches top.txt but not x/top.txt.
const IgnoreCase IGNORE_CASES[] = {
    {"no rule speaks", "*.log\n", "a.txt", false, std::nullopt},
    {"name at any depth", "*.log\n", "x/y/a.log", false, true},
    {"negation after", "*.log\n!keep.log\n", "keep.log", false, false},
    {"last rule wins", "!a.txt\na.txt\n", "a.txt", false, true},
    {"folder-only rule skips files", "build/\n", "build", false, std::nullopt},
    {"folder-only rule takes folders", "build/\n", "x/build", true, true},
    {"anchored matches from the folder", "/top.txt\n", "top.txt", false, true},
    {"anchored does not match deeper", "/top.txt\n", "x/top.txt", false, std::nullopt},
    {"slash in the middle is anchored", "doc/*.md\n", "doc/a.md", false, true},
    {"star does not cross a slash when anchored", "doc/*.md\n", "doc/x/a.md", false, std::nullopt},
    {"double star prefix at any depth", "**/gen\n", "a/b/gen", true, true},
    {"double star suffix takes everything below", "out/**\n", "out/a/b.txt", false, true},
    {"comments blanks and CRLF", "# c\r\n\r\n  \r\nz.txt  \r\n", "z.txt", false, true},
    {"escaped hash", "\\#x\n", "#x", false, true},
};

class GitIgnoreRules : public testing::TestWithParam<IgnoreCase>
{
};

TEST_P(GitIgnoreRules, DecideLikeGit)
{
    const auto& c = GetParam();
    EXPECT_EQ(GitIgnore(c.rules).ignores(c.path, c.isFolder), c.ignored);
}

// Without this the TEST_P above has no cases to run.
INSTANTIATE_TEST_SUITE_P(Table, GitIgnoreRules, testing::ValuesIn(IGNORE_CASES),
                         testsupport::LabelName());

TEST(Globs, NameOrWholePath)
{
    EXPECT_TRUE(matchesGlob("*.md", "a/b/c.md"));
    EXPECT_FALSE(matchesGlob("*.md", "a/b/c.txt"));
    EXPECT_TRUE(matchesGlob("docs/*.md", "docs/x/c.md")) << "a star crosses folders";
    EXPECT_FALSE(matchesGlob("docs/*.md", "other/c.md"));
    EXPECT_TRUE(isKnownType("A.MD"));
    EXPECT_TRUE(isKnownType("x.markdown"));
    EXPECT_FALSE(isKnownType("prog.exe"));
    // The type comes from the extension, in either case of letters, so a file merely called md has
    // none.
    EXPECT_FALSE(isKnownType("md"));
}

class Walk : public testing::Test
{
protected:
    Walk()
    {
        // mkdtemp writes the final name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/velto-walk-XXXXXX";
        m_root = ::mkdtemp(pattern);
    }
    ~Walk() override
    {
        std::error_code ignored;
        // The overload with an error code does not throw on a file system error, which matters in
        // a destructor.
        std::filesystem::remove_all(m_root, ignored);
    }
    void file(const std::string& name, const std::string& content = "x\n")
    {
        const std::filesystem::path path = m_root + "/" + name;
        // An ofstream creates the file but not its folders. The temporary stream below closes at
        // the end of its statement, so the content is on disk when file() returns.
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << content;
    }
    std::vector<std::string> walk(const InputSelection& selection,
                                  std::vector<std::string>* notes = nullptr)
    {
        std::vector<std::string> names;
        for (const auto& f : expandInputs({m_root}, selection,
                                          [&](const std::string& n)
                                          {
                                              // Cuts off whatever stands before the path. Each
                                              // note has to contain the root, because substr
                                              // throws when find returns npos.
                                              if (notes)
                                                  notes->push_back(n.substr(n.find(m_root)));
                                          }))
        {
            EXPECT_FALSE(f.named);
            // The extra 1 drops the slash after the root, so the root's file a/z.md comes out as
            // "a/z.md".
            names.push_back(f.name.substr(m_root.size() + 1));
        }
        return names;
    }
    std::string m_root;
};

TEST_F(Walk, SortedRecursiveWithoutHiddenIgnoredOrUnknownFiles)
{
    file("b.txt");
    file("a/z.md");
    file("a/b.markdown");
    file("A.txt");
    file(".hidden/x.txt");
    file(".dot.txt");
    file("gen/out.txt");
    file("notes.log");
    file("prog.bin");
    file(".gitignore", "gen/\n*.log\n");
    file("a/.gitignore", "z.md\n");
    std::vector<std::string> notes;
    EXPECT_EQ(walk({}, &notes), (std::vector<std::string>{"A.txt", "a/b.markdown", "b.txt"}));
    EXPECT_EQ(notes, (std::vector<std::string>{m_root + "/prog.bin: not a known type of document"}))
        << "an unknown type is named; ignored files are not";

    // These switches lift the hidden and ignored filters but not the type check: notes.log,
    // prog.bin and the .gitignore files still stay out.
    InputSelection everything;
    everything.hidden = true;
    everything.ignored = true;
    EXPECT_EQ(walk(everything),
              (std::vector<std::string>{".dot.txt", ".hidden/x.txt", "A.txt", "a/b.markdown",
                                        "a/z.md", "b.txt", "gen/out.txt"}));

    InputSelection globs;
    // a/b.markdown matches an include and an exclude pattern, and the exclusion wins. A.txt drops
    // out because no include pattern matches it.
    globs.include = {"*.md", "*.markdown", "b.*"};
    globs.exclude = {"a/b.*"};
    EXPECT_EQ(walk(globs), (std::vector<std::string>{"b.txt"}))
        << "a/z.md is ignored, a/b.markdown excluded";
}

TEST_F(Walk, NamedFilesAreKeptAsGivenAndInOrder)
{
    file("d/x.txt");
    // missing.bin does not exist and has no known type, yet it is returned: a named file is not
    // checked at this stage. The files of a folder take the folder's place in the argument order.
    const auto files =
        expandInputs({"-", m_root + "/missing.bin", m_root + "/d"}, {}, [](const std::string&) {});
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0].name, "-");
    EXPECT_TRUE(files[1].named) << "a named file is read whatever its type";
    EXPECT_EQ(files[1].name, m_root + "/missing.bin");
    EXPECT_EQ(files[2].name, m_root + "/d/x.txt");
}

} // namespace
