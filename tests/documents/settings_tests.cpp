// Project settings, personal word lists and the findings the command line drops itself.
#include <casename.hpp>
#include <core/findingfilter.hpp>
#include <core/projectsettings.hpp>
#include <core/settings.hpp>
#include <documents/markdownreader.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace velto::cli;

namespace
{
constexpr const char* PROJECT = "/p/.velto.json";

class TemporaryFolder
{
public:
    TemporaryFolder()
    {
        char pattern[] = "/tmp/velto-settings-XXXXXX";
        m_path = mkdtemp(pattern);
    }
    ~TemporaryFolder() { std::filesystem::remove_all(m_path); }
    std::string write(const std::string& name, const std::string& content) const
    {
        const auto file = std::filesystem::path(m_path) / name;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << content;
        return file.string();
    }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

std::string problemOf(const std::string& json)
{
    try
    {
        parseProjectSettings(json, PROJECT);
    }
    catch (const SettingsProblem& e)
    {
        return e.what();
    }
    return {};
}

struct RefusedCase
{
    const char* label;
    const char* json;
    const char* message;
};

const RefusedCase REFUSED_CASES[] = {
    {"server", R"({"Velto": {"BaseURL": "http://elsewhere"}})",
     "/p/.velto.json: key \"Velto/BaseURL\": not allowed in a project file (only your own settings "
     "choose the server, its key and its certificates)"},
    {"key", R"({"Velto": {"ApiKey": "k"}})",
     "/p/.velto.json: key \"Velto/ApiKey\": not allowed in a project file (only your own settings "
     "choose the server, its key and its certificates)"},
    {"certificate check", R"({"Velto": {"SSLCertVerify": false}})",
     "/p/.velto.json: key \"Velto/SSLCertVerify\": not allowed in a project file (only your own "
     "settings choose the server, its key and its certificates)"},
    {"CA file", R"({"Velto": {"SSLCAFile": "/x"}})",
     "/p/.velto.json: key \"Velto/SSLCAFile\": not allowed in a project file (only your own "
     "settings choose the server, its key and its certificates)"},
    {"switching on", R"({"Velto": {"IsEnabled": true}})",
     "/p/.velto.json: key \"Velto/IsEnabled\": not allowed in a project file (only your own "
     "settings choose the server, its key and its certificates)"},
    {"unknown member", R"({"server": "x"})",
     "/p/.velto.json: key \"server\": unknown member (expected \"language\", \"ignore\", "
     "\"words\", \"Velto\" or \"GrammarCheckers\")"},
    {"words of the wrong kind", R"({"words": "Velto"})",
     "/p/.velto.json: key \"words\": expected an array of strings"},
    {"a rule of the wrong kind", R"({"ignore": ["A", 1]})",
     "/p/.velto.json: key \"ignore\": expected an array of strings"},
    {"empty language", R"({"language": ""})",
     "/p/.velto.json: key \"language\": expected a language tag such as en-US"},
    {"not an object", "[]", "/p/.velto.json: expected an object at the top"},
    {"not UTF-8", "{\"words\": [\"ba\xC3\"]}",
     "/p/.velto.json: not JSON (Invalid encoding in string. at byte 14)"},
    {"not JSON", "{", "/p/.velto.json: not JSON (Missing a name for object member. at byte 1)"},
};

class ProjectRefuses : public testing::TestWithParam<RefusedCase>
{
};

TEST_P(ProjectRefuses, WithAMessageNamingFileAndKey)
{
    EXPECT_EQ(problemOf(GetParam().json), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Table, ProjectRefuses, testing::ValuesIn(REFUSED_CASES),
                         testsupport::LabelName());

TEST(ProjectSettings, ParsesItsMembersAndHandsTheRestToTheStore)
{
    const auto project = parseProjectSettings(
        R"({"language": "de-DE", "ignore": ["A", "B"], "words": ["Velto"],
            "Velto": {"Style/Fillers": false}, "GrammarCheckers": {"xoa.lingu.Velto": ["de-DE"]}})",
        PROJECT);
    EXPECT_EQ(project.file, PROJECT);
    EXPECT_EQ(project.language, "de-DE");
    EXPECT_EQ(project.ignoredRules, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(project.words, std::vector<std::string>{"Velto"});
    EXPECT_EQ(
        project.configuration,
        R"({"Velto":{"Style/Fillers":false},"GrammarCheckers":{"xoa.lingu.Velto":["de-DE"]}})");
    EXPECT_TRUE(parseProjectSettings(R"({"words": []})", PROJECT).configuration.empty());
}

TEST(ProjectSettings, TheNearestFilesUpwardsAreFound)
{
    const TemporaryFolder folder;
    folder.write("a/.velto.json", R"({"language": "fr-FR"})");
    folder.write(".velto-words", "word\n");
    const std::string inner = folder.write("a/b/c/notes.md", "x");
    const auto project = findProjectSettings(inner);
    EXPECT_EQ(project.file, folder.path() + "/a/.velto.json");
    EXPECT_EQ(project.language, "fr-FR");
    EXPECT_EQ(project.wordsFile, folder.path() + "/.velto-words");
    EXPECT_EQ(findUpwards(folder.write("z/notes.md", "x"), ".velto.json"), std::nullopt);
    // The file's own folder first; a farther file changes nothing.
    folder.write(".velto.json", R"({"language": "de-DE"})");
    EXPECT_EQ(findProjectSettings(inner).language, "fr-FR");
    const std::string own = folder.write("a/b/c/.velto.json", R"({"language": "it-IT"})");
    EXPECT_EQ(findProjectSettings(inner).file, own);
}

TEST(WordList, ReadsOneWordALineWithComments)
{
    const TemporaryFolder folder;
    WordList words;
    words.addFile(folder.write("words.txt", "# names\r\nVelto\r\n\n  naïve  \n#teh\nλόγος\n"
                                            "  # indented\n\U00010428\U0001042Fx\n"));
    EXPECT_TRUE(words.contains(u"Velto"));
    EXPECT_TRUE(words.contains(u"naïve"));
    EXPECT_TRUE(words.contains(u"Naïve")) << "capitalised at a sentence start";
    EXPECT_TRUE(words.contains(u"Λόγος"));
    EXPECT_TRUE(words.contains(u"\U00010400\U0001042Fx")) << "a capital beyond the BMP";
    EXPECT_FALSE(words.contains(u"NAÏVE")) << "only the first letter";
    EXPECT_FALSE(words.contains(u"velto")) << "a listed capital is kept";
    EXPECT_FALSE(words.contains(u"teh")) << "a comment is no word";
    EXPECT_FALSE(words.contains(u"# names"));
    EXPECT_FALSE(words.contains(u"# indented"));
    EXPECT_FALSE(words.contains(u""));
    words.add("  spaced\t");
    EXPECT_TRUE(words.contains(u"spaced"));
    words.addFile(folder.path() + "/missing.txt"); // nothing, no error
}

TEST(WordList, TheUsersListIsInTheConfigFolder)
{
    const auto saved = [](const char* name)
    {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    };
    const auto restore = [](const char* name, const std::optional<std::string>& value)
    { value ? setenv(name, value->c_str(), 1) : unsetenv(name); };
    const auto config = saved("XDG_CONFIG_HOME");
    const auto home = saved("HOME");
    setenv("XDG_CONFIG_HOME", "/x", 1);
    setenv("HOME", "/h", 1);
    EXPECT_EQ(userWordListFile(), "/x/velto/words.txt");
    setenv("XDG_CONFIG_HOME", "", 1);
    EXPECT_EQ(userWordListFile(), "/h/.config/velto/words.txt");
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("HOME");
    EXPECT_EQ(userWordListFile(), "");
    restore("XDG_CONFIG_HOME", config);
    restore("HOME", home);
}

TEST(WordList, MalformedUtf8NamesFileAndLine)
{
    const TemporaryFolder folder;
    const std::string file = folder.write("words.txt", "good\nba\xC3\n");
    WordList words;
    try
    {
        words.addFile(file);
        FAIL() << "no error";
    }
    catch (const SettingsProblem& e)
    {
        EXPECT_EQ(std::string(e.what()), file + ": line 2: the word list is not UTF-8");
    }
}

Finding finding(const Paragraph& paragraph, std::int32_t start, std::int32_t length,
                FindingType type, const char16_t* rule)
{
    Finding f;
    f.start = start;
    f.length = length;
    f.position = locate(paragraph, start);
    f.type = type;
    f.rule = OUString(std::u16string_view(rule));
    return f;
}

TEST(FindingFilter, DropsListedWordsOnlyAsSpelling)
{
    const auto paragraphs = readMarkdown("Velto and Velto said\n", "a.md");
    WordList words;
    words.add("Velto");
    const FindingFilter filter(std::move(words));
    EXPECT_FALSE(filter.keep(paragraphs[0],
                             finding(paragraphs[0], 0, 5, FindingType::Spelling, u"SPELLING")));
    EXPECT_TRUE(filter.keep(paragraphs[0],
                            finding(paragraphs[0], 0, 5, FindingType::Grammar, u"REPEATED")));
    EXPECT_TRUE(filter.keep(paragraphs[0],
                            finding(paragraphs[0], 0, 9, FindingType::Spelling, u"SPELLING")))
        << "a longer span is not the word";
}

TEST(FindingFilter, DropsWhatTheSwitchesTurnOff)
{
    const auto paragraphs =
        readMarkdown("teh <!-- velto-disable A --> teh <!-- velto-enable --> teh\n"
                     "teh <!-- velto-disable-line B -->\n",
                     "a.md");
    ASSERT_EQ(paragraphs.size(), 1u);
    const Paragraph& p = paragraphs[0];
    ASSERT_EQ(p.text.view(), u"teh  teh  teh teh ");
    const FindingFilter filter;
    EXPECT_TRUE(filter.keep(p, finding(p, 0, 3, FindingType::Spelling, u"A")));
    EXPECT_TRUE(filter.keep(p, finding(p, 0, 3, FindingType::Spelling, u"B"))) << "another line";
    EXPECT_FALSE(filter.keep(p, finding(p, 4, 1, FindingType::Grammar, u"A"))) << "from the switch";
    EXPECT_TRUE(filter.keep(p, finding(p, 9, 1, FindingType::Grammar, u"A"))) << "from enable on";
    EXPECT_FALSE(filter.keep(p, finding(p, 5, 3, FindingType::Spelling, u"A")));
    EXPECT_TRUE(filter.keep(p, finding(p, 5, 3, FindingType::Spelling, u"C")));
    EXPECT_TRUE(filter.keep(p, finding(p, 10, 3, FindingType::Spelling, u"A")));
    EXPECT_FALSE(filter.keep(p, finding(p, 14, 3, FindingType::Spelling, u"B")));
    EXPECT_TRUE(filter.keep(p, finding(p, 14, 3, FindingType::Spelling, u"A")));
}
} // namespace
