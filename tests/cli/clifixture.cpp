// The velto end-to-end test fixture.
#include "clifixture.hpp"

#include <boost/property_tree/json_parser.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace clitest
{
std::string examplesDir()
{
    return VELTO_EXAMPLES;
}

boost::property_tree::ptree parseJson(const std::string& text)
{
    boost::property_tree::ptree tree;
    std::istringstream in(text);
    try
    {
        boost::property_tree::read_json(in, tree);
    }
    catch (const std::exception& e)
    {
        // Records the failure without ending the test; a caller that then asks the returned tree
        // for a missing member gets an exception from get or get_child.
        ADD_FAILURE() << "not JSON: " << e.what() << "\n" << text;
    }
    return tree;
}

std::vector<std::string> memberNames(const boost::property_tree::ptree& node)
{
    std::vector<std::string> names;
    // Elements of a JSON array have empty names in a property tree, so this is of use for objects
    // only.
    for (const auto& [name, child] : node)
        names.push_back(name);
    return names;
}

std::size_t occurrences(const std::string& text, const std::string& needle)
{
    // Counts matches that do not overlap: "aa" occurs once in "aaa". The needle must not be empty,
    // or the search would never move on.
    std::size_t count = 0;
    for (auto at = text.find(needle); at != std::string::npos;
         at = text.find(needle, at + needle.size()))
        ++count;
    return count;
}

std::string settingsFor(const std::string& baseUrl, const std::string& extraMembers)
{
    // Both arguments are pasted in without escaping, so they must already be valid inside JSON.
    // The comma is added only when there are extra members, because JSON allows none before the
    // closing brace.
    return R"({"Velto": {"IsEnabled": true, "BaseURL": ")" + baseUrl + "\"" +
           (extraMembers.empty() ? "" : ", " + extraMembers) +
           R"(}, "GrammarCheckers": {"xoa.lingu.Velto": ["en-US", "de-DE"]}})";
}

std::string checkAnswer(const std::vector<Position>& positions)
{
    // An empty list gives {"check-positions": []}, the answer for a text without findings.
    std::string body = R"({"check-positions": [)";
    for (std::size_t i = 0; i < positions.size(); ++i)
    {
        const auto& p = positions[i];
        body += (i ? ", " : "") + std::string(R"({"offset": )") + std::to_string(p.offset) +
                R"(, "length": )" + std::to_string(p.length) + R"(, "type": ")" + p.type +
                R"(", "errorcode": ")" + p.code + R"(", "proposals": ["a", "b"]})";
    }
    return body + "]}";
}

CliTest::CliTest()
{
    // mkdtemp replaces the X characters in place, so the string must be writable and holds the
    // real name afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "velto-cli-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    m_dir = pattern;
    std::filesystem::create_directories(m_dir + "/home");
    // Nothing of the user's own environment leaks in (settings, language, colours), except
    // what the sanitizer builds need.
    m_env["PATH"] = "/usr/bin:/bin";
    // Tests place the user's own files by writing below "home/" with writeFile.
    m_env["HOME"] = m_dir + "/home";
    m_env["LANG"] = "C";
    // A variable that is not set here stays absent for the child instead of becoming empty.
    for (const char* name :
         {"ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS", "LSAN_OPTIONS", "VELTO_DICTIONARY_PATH"})
        if (const char* value = std::getenv(name))
            m_env[name] = value;
}

CliTest::~CliTest()
{
    // The overload with an error code does not throw on a file system error; an exception leaving
    // a destructor would end the whole test program.
    std::error_code ignored;
    std::filesystem::remove_all(m_dir, ignored);
}

std::vector<std::string> CliTest::environment() const
{
    // Built anew for each start, so a change to m_env reaches only the processes started after it.
    std::vector<std::string> env;
    for (const auto& [name, value] : m_env)
        env.push_back(name + "=" + value);
    return env;
}

// The exit code is left to the caller, since findings and errors are expected results in many
// tests. A run killed at the limit fails both checks below, because the kill shows up as a signal
// too.
ProcessResult CliTest::velto(const std::vector<std::string>& args, const std::string& input)
{
    std::vector<std::string> argv{VELTO_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    ChildProcess child(argv, environment(), input);
    auto result = child.finish(RUN_LIMIT);
    EXPECT_FALSE(result.timedOut) << "velto did not end in time";
    EXPECT_EQ(result.signal, 0) << "velto died by a signal\n" << result.err;
    return result;
}

// For a process that must keep running beside the test. Its standard input is at end of file from
// the start, and dropping the pointer kills it if it still runs.
std::unique_ptr<ChildProcess> CliTest::startVelto(const std::vector<std::string>& args)
{
    std::vector<std::string> argv{VELTO_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    return std::make_unique<ChildProcess>(argv, environment());
}

std::string CliTest::writeFile(const std::string& name, const std::string& content)
{
    const std::string path = m_dir + "/" + name;
    // The name may contain folders, such as "project/docs/README.md".
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // Binary mode keeps line ends as given. The temporary stream closes at the end of this
    // statement, so the content is on file before a child is started.
    std::ofstream(path, std::ios::binary) << content;
    return path;
}
} // namespace clitest
