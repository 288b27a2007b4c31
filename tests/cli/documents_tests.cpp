// velto check on real documents end to end: Markdown, an OpenDocument text and a Word document
// written by other programs, project settings and word lists, and broken documents.
#include "clifixture.hpp"

#include <loopbackserver.hpp>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>

using namespace clitest;

namespace
{
// A full path, because posix_spawn does not search PATH.
constexpr const char* PYTHON = "/usr/bin/python3";
// Filler words of examples/en.txt: "Honestly", "basically", "just".
constexpr std::size_t FILLERS = 3;

// A README as writers keep them: front matter, code with misspellings, links, a table, lists.
constexpr const char* README =
    "---\n"
    "title: Teh front matter\n"
    "---\n"
    "# Velto headng\n"
    "\n"
    "Install it with `make instal` and read [the gide](https://exampel.org/tehdocs).\n"
    "See <https://autolnk.example> too.\r\n"
    "\r\n"
    "```sh\n"
    "./configur --wiht-teh\n"
    "```\n"
    "\n"
    "- A — 😀 itme\n"
    "  - nested entri\n"
    "\n"
    "| Name | Nte |\n"
    "|------|-----|\n"
    "| good | fine |\n";

// There is no scripted server here: unless a test passes its own settings, velto checks with its
// embedded server, and the findings come from real dictionaries and rules.
class Documents : public CliTest
{
protected:
    // report.odt and letter.docx as odfpy and python-docx write them.
    std::string writeRealDocuments()
    {
        const std::string folder = m_dir + "/real";
        std::filesystem::create_directories(folder);
        // The script gets a small environment of its own instead of m_env, so changes a test makes
        // there do not reach it. The folder must exist before the start, as it is passed as the
        // place to write to.
        ChildProcess writer(
            {PYTHON, std::string(VELTO_TEST_SCRIPTS) + "/write_documents.py", folder},
            {"PATH=/usr/bin:/bin", "HOME=" + m_dir + "/home"});
        const auto result = writer.finish(RUN_LIMIT);
        // A failed script is reported here, but the folder is returned all the same, so the velto
        // run that follows will most likely fail as well.
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return folder;
    }
};

TEST_F(Documents, MarkdownFindingsKeepTheFilesLinesAndColumns)
{
    const std::string file = writeFile("README.md", README);
    const auto r = velto({"check", file});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    for (const char* place :
         {":4:9: spelling SPELLING: ", ":6:45: spelling SPELLING: ", ":13:9: spelling SPELLING: ",
          ":14:12: spelling SPELLING: ", ":16:10: spelling SPELLING: "})
        EXPECT_EQ(occurrences(r.out, file + place), 1u) << place << "\n" << r.out;
    // Front matter, code, link destinations and autolinks are never checked.
    for (const char* word : {"Teh", "instal", "exampel", "tehdocs", "autolnk", "configur", "wiht"})
        EXPECT_EQ(r.out.find(word), std::string::npos) << word << "\n" << r.out;
    // The total rules out further findings at places not listed above.
    EXPECT_EQ(occurrences(r.out, ": spelling SPELLING: "), 5u) << r.out;
    EXPECT_NE(r.err.find("velto: 8 paragraphs checked, 5 findings"), std::string::npos) << r.err;
}

TEST_F(Documents, NoCodeMarkupOrUrlIsSentToTheServer)
{
    testsupport::LoopbackServer server;
    // An answer without positions makes the exit status 0, whatever text was sent.
    server.on("POST", "/check", testsupport::Reply{200, checkAnswer({})});
    const std::string settings = writeFile("settings.json", settingsFor(server.url()));
    const auto r = velto({"check", "--config", settings, writeFile("README.md", README)});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::string sent;
    for (const auto& request : server.requests())
        sent += request.body;
    // This must come before the loop's checks to give them meaning: if nothing had been sent, none
    // of the unwanted strings would be found and the test would pass for no reason.
    EXPECT_NE(sent.find("headng"), std::string::npos) << sent;
    for (const char* never : {"Teh", "instal", "exampel", "https", "autolnk", "configur", "```",
                              "**", "|", "---", "[the"})
        EXPECT_EQ(sent.find(never), std::string::npos) << never << "\n" << sent;
}

TEST_F(Documents, OfficeDocumentsOfOtherProgramsGiveParagraphPlaces)
{
    const std::string folder = writeRealDocuments();
    // Both files go into one run, so the paragraph numbers also have to start again at 1 for the
    // second file.
    const auto r = velto({"check", folder + "/report.odt", folder + "/letter.docx"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    // Office documents have no lines to point at, so a place is the paragraph number after ¶ and a
    // column within that paragraph.
    for (const char* place :
         {"report.odt:¶1:3: ", "report.odt:¶2:7: ", "report.odt:¶2:29: ", "report.odt:¶2:68: ",
          "report.odt:¶3:1: ", "letter.docx:¶1:3: ", "letter.docx:¶2:7: ", "letter.docx:¶2:26: ",
          "letter.docx:¶2:43: ", "letter.docx:¶3:1: "})
        EXPECT_EQ(occurrences(r.out, folder + "/" + place + "spelling SPELLING: "), 1u)
            << place << "\n"
            << r.out;
    // The line after a line break is shown with the underline under its own text.
    EXPECT_NE(r.out.find("    next line txet\n              ^~~~\n"), std::string::npos) << r.out;
}

TEST_F(Documents, JsonGivesTheParagraphNumberOfAnOfficeDocument)
{
    const std::string folder = writeRealDocuments();
    const auto r = velto({"check", "--format", "json", folder + "/report.odt"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    const auto tree = parseJson(r.out);
    const auto& paragraphs = tree.get_child("paragraphs");
    // An ASSERT, because std::next below needs a second element.
    ASSERT_EQ(paragraphs.size(), 4u);
    auto second = std::next(paragraphs.begin())->second;
    EXPECT_EQ(memberNames(second), (std::vector<std::string>{"file", "paragraph", "language",
                                                             "text", "checked", "findings"}));
    EXPECT_EQ(second.get<int>("paragraph"), 2);
    // The last finding of the paragraph, the same one the text output shows as ¶2:68.
    const auto& finding = second.get_child("findings").rbegin()->second;
    // Index 2 fixes the position of the member as well as its presence: it has to be third in a
    // finding.
    EXPECT_EQ(memberNames(finding).at(2), "paragraph");
    EXPECT_EQ(finding.get<int>("paragraph"), 2);
    EXPECT_EQ(finding.get<int>("column"), 68);
}

TEST_F(Documents, ProjectSettingsAndWordListsApply)
{
    // Each of the three files allows one different word, so a source that is not read leaves an
    // extra finding. Of the five misspellings in the README, "headng", "entri" and "itme" drop
    // out, and "gide" and "Nte" remain.
    writeFile("project/.velto.json", R"({"words": ["headng"], "ignore": ["REPEATED_WORD"]})");
    writeFile("project/.velto-words", "# our names\nentri\n");
    writeFile("home/.config/velto/words.txt", "itme\n");
    // The document lies one folder below the settings, so they must be found by looking in the
    // folders above it.
    const std::string file = writeFile("project/docs/README.md", README);
    const auto r = velto({"check", file});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(occurrences(r.out, ": spelling SPELLING: "), 2u) << r.out;
    EXPECT_EQ(occurrences(r.out, file + ":6:45: "), 1u) << r.out;
    EXPECT_EQ(occurrences(r.out, file + ":16:10: "), 1u) << r.out;
}

TEST_F(Documents, ProjectSettingsLieBetweenTheUsersFileAndConfig)
{
    std::ifstream in(std::string(VELTO_EXAMPLES) + "/en.txt");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string file = writeFile("project/en.txt", text);
    // Runs velto on the file with extra arguments and returns two counts: filler words first,
    // repeated words second.
    const auto kinds = [&](const std::vector<std::string>& extra)
    {
        std::vector<std::string> args{"check"};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(file);
        const auto r = velto(args);
        EXPECT_EQ(r.exitCode, 1) << r.err;
        // No settings file here touches this misspelling. It keeps the exit status at 1 and proves
        // that the text was checked even when both counts are 0.
        EXPECT_EQ(occurrences(r.out, file + ":1:53: spelling SPELLING: "), 1u) << r.out;
        return std::pair{occurrences(r.out, ": style FILLER_WORD: "),
                         occurrences(r.out, ": grammar REPEATED_WORD: ")};
    };
    // The steps build on each other: each file written stays for the later runs, so their order
    // matters.
    EXPECT_EQ(kinds({}), (std::pair<std::size_t, std::size_t>{FILLERS, 1}))
        << "the embedded defaults";
    writeFile("project/.velto.json",
              R"({"Velto": {"Style/Fillers": false}, "ignore": ["REPEATED_WORD"]})");
    EXPECT_EQ(kinds({}), (std::pair<std::size_t, std::size_t>{0, 0}));
    // Now the user's file says true and the project's says false. The count stays 0, so the
    // project's value wins.
    writeFile("home/.config/velto/config.json", R"({"Velto": {"Style/Fillers": true}})");
    EXPECT_EQ(kinds({}), (std::pair<std::size_t, std::size_t>{0, 0})) << "over the user's file";
    const std::string config = writeFile("config.json", R"({"Velto": {"Style/Fillers": true}})");
    // The value from --config beats the project's, so the fillers return. The project's ignore
    // list is not replaced by it, so the repeated word stays hidden.
    EXPECT_EQ(kinds({"--config", config}), (std::pair<std::size_t, std::size_t>{FILLERS, 0}))
        << "under --config";
}

TEST_F(Documents, TheProjectsLanguageIsTheDefaultOfLang)
{
    writeFile("project/.velto.json", R"({"language": "de-DE"})");
    const std::string file = writeFile("project/notes.md", "Ein Satz.\n");
    const auto r = velto({"check", "--format", "json", file});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(parseJson(r.out).get_child("paragraphs").begin()->second.get<std::string>("language"),
              "de-DE");
    // The same file again, now with an explicit --lang, which wins over the project's language.
    const auto forced = velto({"check", "--format", "json", "--lang", "en-US", file});
    EXPECT_EQ(
        parseJson(forced.out).get_child("paragraphs").begin()->second.get<std::string>("language"),
        "en-US");
    // Another project's file in the same run is told about.
    const auto two = velto({"check", file, writeFile("elsewhere/b.md", "Ein Satz.\n")});
    // One run uses one project's settings, here those found for the first file. The second file
    // has no part in that project, so the user must be told which settings were applied to it.
    EXPECT_NE(two.err.find("velto: note: " + m_dir +
                           "/elsewhere/b.md is checked with the "
                           "project settings of " +
                           m_dir + "/project/.velto.json\n"),
              std::string::npos)
        << two.err;
}

TEST_F(Documents, AnUnsupportedProjectLanguageNamesTheProjectFile)
{
    writeFile("project/.velto.json", R"({"language": "xx-YY"})");
    const auto r = velto({"check", writeFile("project/notes.md", "text\n")});
    // Exit status 2 sets errors in settings or input apart from findings, which give 1.
    EXPECT_EQ(r.exitCode, 2);
    // Only the start is compared, so the message may go on after it.
    EXPECT_TRUE(r.err.starts_with("velto: " + m_dir +
                                  "/project/.velto.json: key \"language\": xx-YY is not supported"))
        << r.err;
}

TEST_F(Documents, AProjectCannotChooseTheServer)
{
    writeFile("project/.velto.json", R"({"Velto": {"BaseURL": "http://127.0.0.1:9"}})");
    const auto r = velto({"check", writeFile("project/notes.md", "text\n")});
    EXPECT_EQ(r.exitCode, 2);
    // The whole message is compared, and standard output must stay empty: the run has to stop at
    // the settings, before any result is printed.
    EXPECT_EQ(r.err, "velto: " + m_dir +
                         "/project/.velto.json: key \"Velto/BaseURL\": not allowed in a project "
                         "file (only your own settings choose the server, its key and its "
                         "certificates)\n");
    EXPECT_EQ(r.out, "");
}

TEST_F(Documents, InlineSwitchesTurnFindingsOff)
{
    const std::string file =
        writeFile("switches.md", "<!-- velto-disable SPELLING -->\n"
                                 "\n"
                                 "Quiet wrod here.\n"
                                 "\n"
                                 "<!-- velto-enable -->\n"
                                 "\n"
                                 "Loud wrod and <!-- velto-disable-line --> txet.\n"
                                 "Last wrod.\n");
    const auto r = velto({"check", file});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(occurrences(r.out, ": spelling SPELLING: "), 1u) << r.out;
    EXPECT_EQ(occurrences(r.out, file + ":8:6: "), 1u) << r.out;
}

TEST_F(Documents, StandardInputIsPlainText)
{
    // In Markdown the backticks would make this word code and hide it. Here it is found at column
    // 6, with the backtick counted as column 5.
    const auto r = velto({"check", "-"}, "Use `wrod` here.\n");
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(occurrences(r.out, ":1:6: spelling SPELLING: "), 1u) << r.out;
}

TEST_F(Documents, ABrokenDocumentIsAnInputErrorNamingIt)
{
    const std::string file = writeFile("letter.docx", "not a zip at all");
    // The file name's ending alone selects the Word reader, which then finds no zip archive.
    const auto r = velto({"check", file});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, "velto: " + file + ": not a zip archive (Not a zip archive)\n");
    // The option overrides the ending: a .txt file is opened as OpenDocument and fails in the same
    // way.
    const auto forced = velto({"check", "--input-format", "odt", writeFile("notes.txt", "text")});
    EXPECT_EQ(forced.exitCode, 2);
    EXPECT_NE(forced.err.find("notes.txt: not a zip archive"), std::string::npos) << forced.err;
    // The file is the broken one from above, yet the message is about the option, so a bad format
    // name is rejected before the document is opened.
    const auto wrong = velto({"check", "--input-format", "pdf", file});
    EXPECT_EQ(wrong.exitCode, 2);
    EXPECT_EQ(wrong.err, "velto: --input-format: expected text, markdown, odt or docx, got \"pdf\" "
                         "(see velto --help)\n");
}
} // namespace
