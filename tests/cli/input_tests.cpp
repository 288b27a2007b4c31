// Bad settings and special inputs end to end: each is refused with exit status 2 and one line
// naming the file or key before anything is sent; inputs are read as bounded streams.
#include "clifixture.hpp"

#include <loopbackserver.hpp>

#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace clitest;

namespace
{
// Inputs that cannot be read end with the same status, so the SpecialInputs tests expect it too.
constexpr int SETTINGS_ERROR = 2;
// Expected once for each control character that a name or key holds, so two of them in a path give
// two of these.
constexpr const char* REPLACEMENT = "\xEF\xBF\xBD"; // U+FFFD in UTF-8
// The system's text for ELOOP. The messages are compared whole, so another wording of it fails the
// tests.
constexpr const char* LOOP_ERROR = "Too many levels of symbolic links";
constexpr const char* BAD_KEY_ERROR = "holds a line break or a NUL character";

// The server answers a check with no findings, so a run that wrongly gets past its settings or
// input ends normally and leaves a request behind. Tests that look for an empty server.requests()
// rely on that.
struct Refused : ServerTest
{
    Refused()
    {
        server.on("POST", "/check", testsupport::Reply{200, R"({"check-positions": []})"});
    }

    // Runs velto with a FIFO that a thread of the test fills with `content` once velto opens it.
    ProcessResult runWithFifo(const std::vector<std::string>& args, const std::string& fifo,
                              const std::string& content)
    {
        // ADD_FAILURE and not ASSERT_EQ, since the ASSERT macros return without a value and this
        // method has to return a result.
        if (mkfifo(fifo.c_str(), 0600) != 0)
            ADD_FAILURE() << "mkfifo failed";
        // velto must be running before anyone waits on the FIFO: opening one end blocks until the
        // other is opened too.
        auto child = startVelto(args);
        // Opening for writing waits for velto to open it for reading.
        std::thread writer(
            [&]
            {
                const int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
                if (fd < 0)
                    return;
                // The close that follows ends the stream for velto; without it velto would go on
                // waiting for more input.
                EXPECT_EQ(::write(fd, content.data(), content.size()),
                          static_cast<ssize_t>(content.size()));
                ::close(fd);
            });
        // Waiting for velto comes before the join, because the writer may still be blocked in its
        // open when velto refused its arguments early.
        auto result = child->finish(RUN_LIMIT);
        // Should velto not have opened it, a reader of our own lets the writer go.
        const int release = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        // O_NONBLOCK lets the open above return at once even when the writer has already gone. The
        // descriptor is closed only after the join, as writing to a pipe without a reader raises
        // SIGPIPE.
        writer.join();
        if (release >= 0)
            ::close(release);
        EXPECT_FALSE(result.timedOut);
        return result;
    }
};

using BadSettings = Refused;
using SpecialInputs = Refused;

// The last byte is left out because a message ends in its own line feed. Any earlier line feed
// counts, so a message split over two lines is found as well.
bool hasControlCharacterBeforeTheEnd(const std::string& text)
{
    // Adding 1 to i, not taking 1 from size(), keeps an empty text from wrapping around. The cast
    // keeps UTF-8 bytes out: 0xEF as a signed char is -17, which would pass for less than 0x20.
    for (std::size_t i = 0; i + 1 < text.size(); ++i)
        if (static_cast<unsigned char>(text[i]) < 0x20 || text[i] == 0x7F)
            return true;
    return false;
}

// Each link points at the other, so resolving either one never reaches a file. Only the parent
// folder of `a` is created; that of `b` has to be the same one or exist already.
void makeLoop(const std::string& a, const std::string& b)
{
    std::filesystem::create_directories(std::filesystem::path(a).parent_path());
    std::filesystem::create_symlink(b, a);
    std::filesystem::create_symlink(a, b);
}
} // namespace

TEST_F(BadSettings, AreSettingsErrorsBeforeAnythingIsSent)
{
    const std::string url = server.url();
    struct Case
    {
        const char* what;
        std::string content;                    // of the settings file given with --config
        std::map<std::string, std::string> env; // laid over the fixture's
        std::string message;                    // after "velto: FILE: "
    };
    const std::vector<Case> cases = {
        {"a key with CR LF",
         settingsFor(url, R"("ApiKey": "k\r\nX-Injected: 1")"),
         {},
         std::string(R"(key "Velto/ApiKey": )") + BAD_KEY_ERROR},
        {"a key with a lone CR",
         settingsFor(url, R"("ApiKey": "k\rX-Injected: 1")"),
         {},
         std::string(R"(key "Velto/ApiKey": )") + BAD_KEY_ERROR},
        {"a key with NUL",
         settingsFor(url, R"("ApiKey": "k\u0000")"),
         {},
         std::string(R"(key "Velto/ApiKey": )") + BAD_KEY_ERROR},
        {"a NUL byte after the document",
         settingsFor(url) + std::string(1, '\0') + "{",
         {},
         "not JSON (a NUL byte at byte " + std::to_string(settingsFor(url).size()) + ")"},
        {"text after the document",
         settingsFor(url) + " {}",
         {},
         "not JSON (The document root must not be followed by other values. at byte " +
             std::to_string(settingsFor(url).size() + 1) + ")"},
        {"a locale that is not BCP 47",
         R"({"Velto": {"IsEnabled": true, "BaseURL": ")" + url +
             R"("}, "GrammarCheckers": {"xoa.lingu.Velto": ["en-US", "de_CH"]}})",
         {},
         R"(key "GrammarCheckers/xoa.lingu.Velto": item 2 is not a BCP 47 language tag)"},
        {"a key name with control characters",
         settingsFor(url, R"("\u001b[2J": 1)"),
         {},
         std::string("key \"Velto/") + REPLACEMENT +
             "[2J\": not a key of /org.calyxa.Office.Linguistic/GrammarChecking/Velto"},
    };
    for (const auto& c : cases)
    {
        // Restored after the run, so no case sees the variables of the one before.
        const auto saved = m_env;
        m_env.insert(c.env.begin(), c.env.end());
        const std::string file = writeFile("bad.json", c.content);
        const auto r = velto({"check", "--config", file}, "Some text.\n");
        m_env = saved;
        EXPECT_EQ(r.exitCode, SETTINGS_ERROR) << c.what << "\n" << r.err;
        EXPECT_EQ(r.err, "velto: " + file + ": " + c.message + "\n") << c.what;
        EXPECT_FALSE(hasControlCharacterBeforeTheEnd(r.err)) << c.what;
    }

    // The file is good here, so the error can only come from the variable, and the message names
    // that instead of the file.
    m_env["VELTO_API_KEY"] = "key\nX-Injected: 1";
    const auto fromEnvironment =
        velto({"check", "--config", writeFile("good.json", settingsFor(url))}, "Some text.\n");
    EXPECT_EQ(fromEnvironment.exitCode, SETTINGS_ERROR);
    EXPECT_EQ(fromEnvironment.err, std::string("velto: $VELTO_API_KEY: ") + BAD_KEY_ERROR + "\n");
    // One server serves the whole test, so this covers the runs of the loop as well.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(BadSettings, ASettingsPathThatCannotBeReadIsNamed)
{
    // The device never ends, so velto can only return by stopping at its bound, which is 16 MiB
    // for settings and 1 GiB for texts.
    const auto endless = velto({"check", "--config", "/dev/zero"}, "Some text.\n");
    EXPECT_EQ(endless.exitCode, SETTINGS_ERROR);
    EXPECT_EQ(endless.err, "velto: cannot read /dev/zero: it is larger than 16 MiB\n");

    makeLoop(m_dir + "/loop-a.json", m_dir + "/loop-b.json");
    const auto option = velto({"check", "--config", m_dir + "/loop-a.json"}, "Some text.\n");
    EXPECT_EQ(option.exitCode, SETTINGS_ERROR);
    EXPECT_EQ(option.err, "velto: --config: " + m_dir + "/loop-a.json: " + LOOP_ERROR + "\n");

    // The other end of the same loop: the message has to give the path as it was set, not one met
    // while following links.
    m_env["VELTO_CONFIG"] = m_dir + "/loop-b.json";
    const auto variable = velto({"check"}, "Some text.\n");
    EXPECT_EQ(variable.exitCode, SETTINGS_ERROR);
    EXPECT_EQ(variable.err,
              "velto: $VELTO_CONFIG: " + m_dir + "/loop-b.json: " + LOOP_ERROR + "\n");
    // Removed so that the next run comes down to the per-user file.
    m_env.erase("VELTO_CONFIG");

    // No option or variable chose this path, so the message starts with the path itself.
    const std::string perUser = m_dir + "/home/.config/velto/config.json";
    makeLoop(perUser, m_dir + "/home/.config/velto/other.json");
    const auto home = velto({"check"}, "Some text.\n");
    EXPECT_EQ(home.exitCode, SETTINGS_ERROR);
    EXPECT_EQ(home.err, "velto: " + perUser + ": " + LOOP_ERROR + "\n");
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(BadSettings, NamesInMessagesHoldNoControlCharacters)
{
    const auto r = velto({"check", "--config", m_dir + "/a\nb\x1b[2J.json"}, "Some text.\n");
    EXPECT_EQ(r.exitCode, SETTINGS_ERROR);
    // Only the escape character is replaced and the printable "[2J" after it stays. The line feed
    // is replaced too, which keeps the message on one line.
    EXPECT_EQ(r.err, "velto: --config: " + m_dir + "/a" + REPLACEMENT + "b" + REPLACEMENT +
                         "[2J.json: no such file\n");
    const auto input = velto({"check", "--server", server.url(), m_dir + "/in\rput.txt"});
    EXPECT_EQ(input.err, "velto: cannot read " + m_dir + "/in" + REPLACEMENT +
                             "put.txt: No such file or directory\n");
}

TEST_F(SpecialInputs, EndlessOrUnreadableInputsAreRefusedNamingThem)
{
    const std::string sparse = m_dir + "/huge.txt";
    writeFile("huge.txt", "");
    // One byte over the bound: 2^30 + 1 = 1073741825. Growing an empty file leaves a hole, so it
    // takes next to no disk space where the file system supports that.
    std::filesystem::resize_file(sparse, (std::uintmax_t(1) << 30) + 1);
    struct Case
    {
        std::string file;
        std::string message;
    };
    // /proc/self/mem can be opened, but reading at address 0 fails, so it stands for an error that
    // shows only after the open.
    const std::vector<Case> cases = {
        {"/dev/zero", "cannot read /dev/zero: it is larger than 1 GiB"},
        {sparse, "cannot read " + sparse + ": it is larger than 1 GiB"},
        {"/proc/self/mem", "cannot read /proc/self/mem: Input/output error"},
        // A folder is walked: the too large file in it is refused by name.
        {m_dir, "cannot read " + sparse + ": it is larger than 1 GiB"},
    };
    for (const auto& c : cases)
    {
        const auto r = velto({"check", "--server", server.url(), c.file});
        EXPECT_EQ(r.exitCode, SETTINGS_ERROR) << c.file << "\n" << r.err;
        EXPECT_EQ(r.err, "velto: " + c.message + "\n");
        EXPECT_EQ(r.out, "");
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(SpecialInputs, AFifoIsReadAsAStream)
{
    const std::string fifo = m_dir + "/pipe.txt";
    const auto r = runWithFifo({"check", "--server", server.url(), "--format", "json", fifo}, fifo,
                               "Through a pipe.\n\nTwo paragraphs.\n");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The blank line splits the text into two paragraphs, and each is sent in a request of its
    // own.
    EXPECT_EQ(server.requests().size(), 2u);
    const auto paragraphs = parseJson(r.out).get_child("paragraphs");
    ASSERT_EQ(paragraphs.size(), 2u);
    EXPECT_EQ(paragraphs.front().second.get<std::string>("file"), fifo);
    EXPECT_EQ(paragraphs.back().second.get<std::string>("line"), "3");
}

TEST_F(SpecialInputs, ASettingsFifoIsReadOnceAlsoForTheEmbeddedServer)
{
    // With no BaseURL the settings are laid over the embedded server's defaults a second time:
    // from the text read once, since a FIFO gives it only once.
    const std::string fifo = m_dir + "/settings.json";
    // A second open of the FIFO would find no writer and block, which runWithFifo reports as a
    // timeout.
    const auto r = runWithFifo({"check", "--config", fifo, "--format", "json",
                                writeFile("text.txt", "This is is a text.\n")},
                               fifo, R"({"Velto": {"Style/Fillers": false}})");
    EXPECT_EQ(r.exitCode, 1) << r.err;
    const auto tree = parseJson(r.out);
    // Array elements have empty names in a property tree, so each ".." steps into the first
    // element: the first finding of the first paragraph.
    EXPECT_EQ(tree.get<std::string>("paragraphs..findings..rule", "none"), "REPEATED_WORD")
        << r.out;
}
