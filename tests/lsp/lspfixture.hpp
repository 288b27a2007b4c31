// The fixture of the language server tests: a temporary home, a scripted correction server on
// loopback that finds "teh" and "wrold" (spelling), "very" (style) and "alot" (grammar) and counts
// the texts it was asked about, and `velto lsp` pointed at it.
#pragma once

#include "lspsession.hpp"

#include <loopbackserver.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace lsptest
{
// A word of the scripted server and what it says about it.
struct ScriptedWord
{
    std::u16string word;
    const char* type;
    const char* code;
    std::vector<std::string> proposals;
};

inline constexpr const char* SLOW_WORD = "slowly";

class LspTest : public ::testing::Test
{
protected:
    LspTest();
    ~LspTest() override;
    // Ends the server by closing its input and fails the test when a sanitizer of the build
    // reported anything in it.
    void TearDown() override;

    // Starts `velto lsp --server URL` with the extra arguments.
    LspSession& start(const std::vector<std::string>& extraArgs = {});
    // The check requests the scripted server received, and the texts they carried.
    std::size_t checkRequests() const;
    std::vector<std::string> checkedTexts() const;
    // Waits until the scripted server has received n check requests in all.
    void waitForCheckRequests(std::size_t n) const;

    std::string m_dir;
    std::map<std::string, std::string> m_env;
    testsupport::LoopbackServer m_server;
    std::unique_ptr<LspSession> m_session;
    // Texts that contain SLOW_WORD are answered after this many milliseconds.
    std::atomic<int> m_slowDelayMs{0};
};

// The diagnostics array of a publishDiagnostics message.
const rapidjson::Value& diagnosticsOf(const Message& message);
// "line:character-line:character" of a diagnostic's range.
std::string rangeText(const rapidjson::Value& diagnostic);
// The ranges of all diagnostics of a message, in order.
std::vector<std::string> rangesOf(const Message& message);
std::string programPath();
} // namespace lsptest
