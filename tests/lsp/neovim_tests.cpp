// A real editor: Neovim's built-in LSP client, driven by neovim_client.lua, against `velto lsp`
// with the embedded reference server (Hunspell's en-US dictionary).
#include "childprocess.hpp"
#include "lspsession.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace lsptest
{
namespace
{
constexpr const char* NEOVIM = "/usr/bin/nvim";

// Markdown with characters of two and four UTF-8 bytes before the findings, so a position in
// the wrong encoding lands on the wrong byte column, and a code block that is never sent.
constexpr const char* DOCUMENT = "# Notes on caf\u00E9 life\n"
                                 "\n"
                                 "The caf\u00E9 serves a sentense of coffee.\n"
                                 "It is \U0001F600 a mispelled line.\n"
                                 "\n"
                                 "```\n"
                                 "code with a mispelled word\n"
                                 "```\n";

// A file that cannot be opened gives "", so a missing result shows up as a failed comparison.
// Binary mode keeps the bytes as they are.
std::string readFile(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Gives each test its own directory for the document, the result and Neovim's files. The parameter
// is the name of a position encoding.
class NeovimTest : public ::testing::TestWithParam<const char*>
{
protected:
    NeovimTest()
    {
        // mkdtemp overwrites the X's in place, so it needs a writable string, which afterwards
        // holds the directory's name.
        std::string pattern =
            (std::filesystem::temp_directory_path() / "velto-nvim-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        m_dir = pattern;
    }
    ~NeovimTest() override
    {
        // The overload with an error code reports a failed removal there instead of throwing,
        // which in a destructor would end the process.
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }
    std::string m_dir;
};

// The script writes what it sees to a result file, which is compared as a whole. Its columns are
// the same for both parameters: in the third line "café" is 4 to 9, since é takes two bytes,
// though UTF-16 would end it at 8. In the fourth the emoji takes four bytes and puts "mispelled"
// at 13 to 22, against 11 to 20 in UTF-16. The same word in the code block yields no diagnostic.
TEST_P(NeovimTest, ShowsTheDiagnosticsAppliesASuggestionAndAddsAWord)
{
    ASSERT_TRUE(std::filesystem::exists(NEOVIM)) << "scripts/setup installs neovim";
    const std::string document = m_dir + "/notes.md";
    // The temporary stream closes at the end of the statement, so the file is complete before
    // Neovim starts.
    std::ofstream(document, std::ios::binary) << DOCUMENT;
    const std::string result = m_dir + "/result.txt";

    // HOME and the XDG directories lie inside the test's directory, which keeps the user's own
    // settings out and makes the word list start empty.
    std::vector<std::string> env = {"PATH=/usr/bin:/bin",
                                    "HOME=" + m_dir,
                                    "XDG_CONFIG_HOME=" + m_dir + "/config",
                                    "XDG_DATA_HOME=" + m_dir + "/data",
                                    "XDG_STATE_HOME=" + m_dir + "/state",
                                    "XDG_CACHE_HOME=" + m_dir + "/cache",
                                    "LANG=C.UTF-8",
                                    "VELTO_PROGRAM=" + std::string(VELTO_PROGRAM),
                                    "VELTO_DOCUMENT=" + document,
                                    "VELTO_RESULT=" + result,
                                    "VELTO_WORD=sentense",
                                    "VELTO_NEW_WORD=mispelled",
                                    "VELTO_ENCODING=" + std::string(GetParam())};
    // These are passed on only when they are set, so that sanitizer options and the dictionary
    // path given to the test also reach the processes below Neovim.
    for (const char* name :
         {"ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS", "LSAN_OPTIONS", "VELTO_DICTIONARY_PATH"})
        if (const char* value = std::getenv(name))
            env.push_back(std::string(name) + "=" + value);
    // Neovim loads no user configuration (-u NONE), no shada file (-i NONE) and uses no swap file
    // (-n).
    clitest::ChildProcess nvim({NEOVIM, "--headless", "-u", "NONE", "-i", "NONE", "-n", "-c",
                                "luafile " NEOVIM_CLIENT_SCRIPT},
                               env);
    // The run covers several waits within the script, so it gets twice the usual limit, 120
    // seconds.
    const auto run = nvim.finish(std::chrono::milliseconds(2 * WAIT_LIMIT));
    // Read before the exit code is checked, so that a failure shows how far the script came.
    const std::string seen = readFile(result);
    EXPECT_EQ(run.exitCode, 0) << seen << run.err;

    // Byte columns, as Neovim keeps them, whatever encoding the positions travelled in.
    EXPECT_EQ(seen, "filetype markdown\n"
                    "encoding " +
                        std::string(GetParam()) + " " + GetParam() +
                        "\n"
                        "diagnostic 0:11-0:16 SPELLING Possible spelling mistake.\n"
                        "diagnostic 2:4-2:9 SPELLING Possible spelling mistake.\n"
                        "diagnostic 2:19-2:27 SPELLING Possible spelling mistake.\n"
                        "diagnostic 3:13-3:22 SPELLING Possible spelling mistake.\n"
                        "action Replace with \u201Csentence\u201D\n"
                        "after 0:11-0:16 SPELLING Possible spelling mistake.\n"
                        "after 2:4-2:9 SPELLING Possible spelling mistake.\n"
                        "after 3:13-3:22 SPELLING Possible spelling mistake.\n"
                        "command Add \u201Cmispelled\u201D to the dictionary\n"
                        "added 0:11-0:16 SPELLING Possible spelling mistake.\n"
                        "added 2:4-2:9 SPELLING Possible spelling mistake.\n");
    // The added word is stored under XDG_CONFIG_HOME, on a line of its own.
    EXPECT_EQ(readFile(m_dir + "/config/velto/words.txt"), "mispelled\n");
    // Only the suggestion changes the document; adding "mispelled" to the dictionary leaves the
    // text alone. The wrong and the right word are both 8 bytes long, and find takes the first
    // occurrence.
    std::string written = DOCUMENT;
    written.replace(written.find("sentense"), 8, "sentence");
    EXPECT_EQ(readFile(document), written);
}

// GoogleTest does not allow a hyphen in a test name, so the encodings get names without one.
INSTANTIATE_TEST_SUITE_P(Encodings, NeovimTest, ::testing::Values("utf-16", "utf-8"),
                         [](const auto& info)
                         { return std::string(info.param) == "utf-8" ? "Utf8" : "Utf16"; });
} // namespace
} // namespace lsptest
