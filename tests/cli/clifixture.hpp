// The fixture of the velto end-to-end tests: a temporary home, a controlled environment, and
// running the built program in it.
#pragma once

#include "childprocess.hpp"

#include <loopbackserver.hpp>

#include <boost/property_tree/ptree.hpp>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace clitest
{
// Generous, for sanitizer builds; a run that reaches it fails the test.
inline constexpr std::chrono::milliseconds RUN_LIMIT{240000};

std::string examplesDir();

// The JSON tree of a document (boost's reader); fails the test on bad JSON.
boost::property_tree::ptree parseJson(const std::string& text);
// The member names of a node, in order.
std::vector<std::string> memberNames(const boost::property_tree::ptree& node);
// How often `needle` occurs in `text`.
std::size_t occurrences(const std::string& text, const std::string& needle);

// A settings file for a server: the checker enabled, locales en-US and de-DE, and extra members
// of the "Velto" object (JSON text, e.g. "\"Style/Fillers\": true").
std::string settingsFor(const std::string& baseUrl, const std::string& extraMembers = {});

// A check answer of the correction-server protocol with one position per entry.
struct Position
{
    long offset;
    long length;
    std::string type = "orth";
    std::string code = "SPELLING";
};
std::string checkAnswer(const std::vector<Position>& positions);

class CliTest : public ::testing::Test
{
protected:
    CliTest();
    ~CliTest() override;

    // Runs velto with the arguments and standard input; fails the test when it does not end in
    // time.
    ProcessResult velto(const std::vector<std::string>& args, const std::string& input = {});
    std::unique_ptr<ChildProcess> startVelto(const std::vector<std::string>& args);
    // Writes a file below the temporary directory and returns its path.
    std::string writeFile(const std::string& name, const std::string& content);

    std::string m_dir;                        // removed with the fixture
    std::map<std::string, std::string> m_env; // the child's whole environment

private:
    std::vector<std::string> environment() const;
};
// The fixture with a scripted server on loopback and a settings file that points at it.
class ServerTest : public CliTest
{
protected:
    std::string settings() { return writeFile("settings.json", settingsFor(server.url())); }
    testsupport::LoopbackServer server;
};
} // namespace clitest
