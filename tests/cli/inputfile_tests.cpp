// Bounded reading of velto's inputs: files, FIFOs and devices give their bytes up to the bound,
// and every failure names the input.
#include "core/inputfile.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using velto::cli::InputError;
using velto::cli::readInput;

namespace
{
// The two limits also cover both units in the messages: 16 is written as "16 bytes", MIB as "1
// MiB".
constexpr std::size_t SMALL_LIMIT = 16;
constexpr std::size_t MIB = 1024 * 1024;

// Each test gets a fresh folder of its own, so fixed names such as "pipe" cannot clash between
// tests.
class InputFile : public ::testing::Test
{
protected:
    InputFile()
    {
        // mkdtemp replaces the XXXXXX in place, so the path has to be in a string that can be
        // changed, and it is the folder's name only after the call.
        std::string pattern =
            (std::filesystem::temp_directory_path() / "velto-input-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        m_dir = pattern;
    }
    ~InputFile() override
    {
        // The overload with an error code does not throw on a failed removal, which in a
        // destructor would end the whole test program.
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }
    std::string write(const std::string& name, const std::string& content)
    {
        const std::string path = m_dir + "/" + name;
        // The stream is a temporary that closes at the end of this statement, so the content is in
        // the file before the path is returned.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    std::string m_dir;
};

// The message of the InputError that reading throws, or "read" when it does not throw.
std::string failure(const std::string& path, std::size_t limit)
{
    try
    {
        readInput(path, limit);
    }
    catch (const InputError& e)
    {
        return e.what();
    }
    return "read";
}

// Bytes that differ from one position to the next, so a misplaced block shows.
std::string pattern(std::size_t size)
{
    std::string text(size, '\0');
    // Positions 0, 1, 2 give 'a', 'h', 'o'. The 7 alone would repeat every 26 bytes; i / 251 moves
    // the sequence on by one more letter every 251, so 250 gives 'i' and 251 gives 'q'. Only
    // lower-case letters come out, so a text from here never holds a line feed.
    for (std::size_t i = 0; i < size; ++i)
        text[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    return text;
}
} // namespace

TEST_F(InputFile, ReadsUpToTheBoundAndRefusesMoreNamingTheInput)
{
    // The bound itself is allowed: 16 bytes are read and 17 are refused.
    const std::string exact = write("exact.txt", std::string(SMALL_LIMIT, 'x'));
    EXPECT_EQ(readInput(exact, SMALL_LIMIT), std::string(SMALL_LIMIT, 'x'));
    const std::string over = write("over.txt", std::string(SMALL_LIMIT + 1, 'x'));
    EXPECT_EQ(failure(over, SMALL_LIMIT), "cannot read " + over + ": it is larger than 16 bytes");
    EXPECT_EQ(readInput(write("empty.txt", ""), SMALL_LIMIT), "");

    struct Case
    {
        std::string path;
        std::size_t limit;
        std::string message;
    };
    // The device and the memory file fail while being read, the missing file on opening, and the
    // folder has a message of its own.
    const std::vector<Case> cases = {
        {"/dev/zero", MIB, "cannot read /dev/zero: it is larger than 1 MiB"},
        {"/proc/self/mem", MIB, "cannot read /proc/self/mem: Input/output error"},
        {m_dir + "/missing.txt", MIB,
         "cannot read " + m_dir + "/missing.txt: No such file or directory"},
        {m_dir, MIB, "cannot read " + m_dir + ": it is a directory"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(failure(c.path, c.limit), c.message);
}

TEST_F(InputFile, AFifoIsReadAsAStreamAcrossBlocks)
{
    // Larger than one block of the reader, and not a multiple of its chunks.
    const std::string text = pattern(40 * MIB + 12345);
    const std::string fifo = m_dir + "/pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The thread's open waits until readInput opens the other end, and leaving the lambda closes
    // the stream, which is the reader's end of input. The jthread joins when the test returns.
    std::jthread writer(
        [&]
        {
            std::ofstream out(fifo, std::ios::binary);
            out << text;
        });
    const std::string read = readInput(fifo, 64 * MIB);
    EXPECT_EQ(read.size(), text.size());
    // EXPECT_EQ would print both texts of 40 MiB on a failure; the sizes are compared above for a
    // readable message.
    EXPECT_TRUE(read == text);
}

TEST_F(InputFile, AStreamOneBytePastTheBoundIsRefused)
{
    const std::string fifo = m_dir + "/pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::jthread writer(
        [&]
        {
            // Exactly what the reader takes before it refuses, so no write meets a closed pipe.
            const int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
            const std::string text = pattern(MIB + 1);
            std::size_t done = 0;
            // One write may take only part of the text, so the loop goes on from what is done. A
            // failed open leaves fd at -1 and skips both the loop and the close.
            while (fd >= 0 && done < text.size())
            {
                const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
                if (n <= 0)
                    break;
                done += static_cast<std::size_t>(n);
            }
            if (fd >= 0)
                ::close(fd);
        });
    EXPECT_EQ(failure(fifo, MIB), "cannot read " + fifo + ": it is larger than 1 MiB");
}

TEST_F(InputFile, ReadsLinesAcrossChunksWithTheSameBound)
{
    // A line longer than the reader's read-ahead, a CRLF line, an empty line, no final LF.
    const std::string longLine = pattern(MIB + 3);
    const std::string path = write("lines.txt", "one\r\n\n" + longLine + "\nlast");
    velto::cli::InputStream input(path);
    std::vector<std::string> lines;
    for (std::string line; input.readLine(line);)
        lines.push_back(line);
    // Only the line feed is taken off: the CR stays, an empty line counts as a line, and the last
    // one is returned without its LF.
    EXPECT_EQ(lines, (std::vector<std::string>{"one\r", "", longLine, "last"}));

    velto::cli::InputStream empty(write("empty.txt", ""));
    // Filled beforehand to show that readLine clears the string even when there is no line to
    // give.
    std::string line = "stale";
    EXPECT_FALSE(empty.readLine(line));
    EXPECT_EQ(line, "");

    // Zeros hold no line feed, so the line never ends and only the bound can stop readLine. The
    // stream is made outside the try, so the error has to come from reading, not from opening.
    velto::cli::InputStream zeros("/dev/zero", MIB);
    try
    {
        zeros.readLine(line);
        ADD_FAILURE() << "an endless line was read";
    }
    catch (const InputError& e)
    {
        EXPECT_STREQ(e.what(), "cannot read /dev/zero: it is larger than 1 MiB");
    }
}

TEST_F(InputFile, StandardInputIsReadAsItIsAndNamedInErrors)
{
    // Standard input belongs to the whole test program, so a copy is kept and put back after each
    // run.
    const int saved = ::dup(STDIN_FILENO);
    ASSERT_GE(saved, 0);
    // Standard input becomes `path` while `read` runs.
    const auto asStandardInput = [&](const std::string& path, const auto& read)
    {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0) << path;
        // A failed ASSERT in here leaves only the lambda, so `read` is then not run on the wrong
        // input.
        ASSERT_EQ(::dup2(fd, STDIN_FILENO), STDIN_FILENO);
        ::close(fd);
        read();
        ::dup2(saved, STDIN_FILENO);
    };
    asStandardInput(write("text.txt", "Some text.\n"),
                    [] { EXPECT_EQ(readInput("-", SMALL_LIMIT), "Some text.\n"); });
    asStandardInput(
        "/dev/zero",
        [] { EXPECT_EQ(failure("-", MIB), "cannot read <stdin>: it is larger than 1 MiB"); });
    // A folder can be opened read-only, so the refusal has to come from readInput itself.
    asStandardInput(m_dir,
                    [] { EXPECT_EQ(failure("-", MIB), "cannot read <stdin>: it is a directory"); });
    ::close(saved);
}
