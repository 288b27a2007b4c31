// Reading documents against checking them: velto check's readers on a 5 MB Markdown file and an
// OpenDocument text with 5 MB of text, beside checking the same paragraphs with the local reference
// server through the component, as velto check does.
#include <core/componentloader.hpp>
#include <core/checkrun.hpp>
#include <core/proofreading.hpp>
#include <core/settings.hpp>
#include <documents/documentreader.hpp>

#include <veltoserver/referenceserver.hpp>

#include <benchmark/benchmark.h>
#include <zip.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace
{
// Both generators stop after the first paragraph that reaches this, so a document runs over it by
// one paragraph and its trimmings at most.
constexpr std::size_t DOCUMENT_BYTES = 5'000'000;
constexpr unsigned MAX_JOBS = 8; // velto check's default: the cores, at most 8
constexpr std::size_t MISSPELT_EVERY = 20;
constexpr std::size_t PARAGRAPH_BYTES = 380;
// Plain lowercase ASCII without spaces or markup characters, which is why prose needs no escaping
// in Markdown or XML.
constexpr std::array WORDS{"the",      "committee", "report",   "meeting", "proposal",  "decision",
                           "member",   "minutes",   "office",   "project", "budget",    "schedule",
                           "review",   "question",  "answer",   "country", "garden",    "window",
                           "morning",  "evening",   "letter",   "writer",  "sentence",  "paragraph",
                           "language", "grammar",   "spelling", "careful", "quickly",   "really",
                           "often",    "because",   "although", "however", "therefore", "between",
                           "through",  "without"};
constexpr std::array MISSPELT{"recieve", "oportunity", "definately", "seperate", "untill"};

// About PARAGRAPH_BYTES of prose, different for every index; every MISSPELT_EVERY-th has a
// misspelt word. Some words are marked up by `mark` (emphasis, a link, a span).
template <class Mark> std::string prose(std::size_t index, Mark&& mark)
{
    // The text follows from the index and the markup alone, so a document is the same on each run.
    // The loop measures the text with its markup, so a paragraph with long links or spans gets
    // fewer words.
    std::string text = "Paragraph " + std::to_string(index) + " says that";
    // The multiplication spreads neighbouring indices before the generator starts. Index 0 stays 0
    // and gets its first state from the added 12345 below: 12345 % 38 words is 33, "however".
    std::uint64_t state = index * 2654435761u % (1ull << 32);
    for (std::size_t n = 0; text.size() < PARAGRAPH_BYTES; ++n)
    {
        state = (state * 1103515245 + 12345) % (1ull << 31);
        std::string word = WORDS[state % WORDS.size()];
        // Word 20 is reached before 380 bytes even with the longest words and markup, and since 20
        // % 9 is 2 it stays unmarked. Index 0 takes "recieve", 20 takes "oportunity", and 100
        // starts the list again.
        if (n == 20 && index % MISSPELT_EVERY == 0)
            word = MISSPELT[index / MISSPELT_EVERY % MISSPELT.size()];
        // Words 4, 13, 22 and so on go through mark, which also gets their position so that it can
        // vary the markup.
        text += ' ' + (n % 9 == 4 ? mark(word, n) : word);
    }
    return text + '.';
}

std::string markdown()
{
    std::string out = "---\ntitle: bench\n---\n";
    for (std::size_t i = 0; out.size() < DOCUMENT_BYTES; ++i)
    {
        if (i % 20 == 0)
            out += "# Section " + std::to_string(i / 20) + "\n\n";
        // At words 4 and 22 n is even and gives a link, at 13 it gives emphasis. The markup holds
        // no spaces, so the line break put in below falls between two words and leaves links
        // whole.
        std::string text =
            prose(i, [](const std::string& w, std::size_t n)
                  { return n % 2 ? "*" + w + "*" : "[" + w + "](https://example.org/" + w + ")"; });
        // Wrapped in two lines, as writers keep Markdown.
        text[text.find(' ', text.size() / 2)] = '\n';
        // Paragraphs 3, 10, 17 and so on become list items. Their second line is not indented,
        // which Markdown still takes as part of the item.
        out += (i % 7 == 3 ? "- " : "") + text + "\n\n";
        if (i % 50 == 49)
            out += "```\nmake install --prefix=/usr\n```\n\n";
    }
    return out;
}

std::string contentXml(std::size_t textBytes)
{
    std::string out =
        R"(<?xml version="1.0" encoding="UTF-8"?><office:document-content )"
        R"(xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" )"
        R"(xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.3">)"
        "<office:body><office:text>";
    std::size_t text = 0;
    for (std::size_t i = 0; text < textBytes; ++i)
    {
        if (i % 20 == 0)
            out +=
                "<text:h text:outline-level=\"1\">Section " + std::to_string(i / 20) + "</text:h>";
        const std::string p =
            prose(i, [](const std::string& w, std::size_t)
                  { return "<text:span text:style-name=\"T1\">" + w + "</text:span>"; });
        text += p.size();
        out += "<text:p text:style-name=\"P1\">" + p + "</text:p>";
    }
    return out + "</office:text></office:body></office:document-content>";
}

std::string zipped(const std::string& content)
{
    char path[] = "/tmp/velto-bench-XXXXXX";
    // mkstemp is used only to reserve the name: the descriptor is closed at once, and ZIP_TRUNCATE
    // has libzip ignore the empty file it left.
    close(mkstemp(path));
    int error = 0;
    zip_t* archive = zip_open(path, ZIP_CREATE | ZIP_TRUNCATE, &error);
    // With 0 as the last argument of zip_source_buffer libzip neither copies nor frees the data,
    // and it reads it only in zip_close, so mimetype and content must live until then.
    const std::string mimetype = "application/vnd.oasis.opendocument.text";
    zip_file_add(archive, "mimetype",
                 zip_source_buffer(archive, mimetype.data(), mimetype.size(), 0), 0);
    zip_file_add(archive, "content.xml",
                 zip_source_buffer(archive, content.data(), content.size(), 0), 0);
    // This writes the archive to path; read back any earlier, the file would still be empty.
    zip_close(archive);
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    std::remove(path);
    return bytes.str();
}

// An .odt with as much text as the Markdown file. (Its small vocabulary packs ten to one, so a
// packed file of DOCUMENT_BYTES would hold some 45 MB of text.)
std::string odt()
{
    return zipped(contentXml(DOCUMENT_BYTES));
}

struct Document
{
    std::string name;
    velto::cli::InputFormat format;
    std::string bytes;
};

const Document& document(velto::cli::InputFormat format)
{
    // The first call, for either format, builds both documents, as both statics are initialised on
    // the way to the return. The benchmarks call this ahead of their timed loops, so that cost
    // stays out of the figures.
    static const Document md{"bench.md", velto::cli::InputFormat::Markdown, markdown()};
    static const Document od{"bench.odt", velto::cli::InputFormat::Odt, odt()};
    return format == velto::cli::InputFormat::Markdown ? md : od;
}

void BM_Read(benchmark::State& state, velto::cli::InputFormat format)
{
    const Document& d = document(format);
    std::size_t paragraphs = 0;
    for (auto _ : state)
    {
        // The bytes are already in memory, so reading the file from disk is not timed; freeing the
        // result at the end of the body is.
        auto read = velto::cli::readDocument(d.bytes, d.name, format);
        paragraphs = read.size();
        benchmark::DoNotOptimize(read);
    }
    state.counters["paragraphs"] = double(paragraphs);
    state.counters["file_bytes"] = double(d.bytes.size());
}

// The embedded reference server and the component, set up as velto check does.
class LocalChecker
{
public:
    LocalChecker()
    {
        velto::cli::applySettings(velto::cli::Arguments{});
        m_server->start();
        velto::cli::useEmbeddedServer(m_server->url());
        m_component = velto::cli::loadComponent(velto::cli::componentPath());
    }
    ~LocalChecker()
    {
        // Members are destroyed only after this body, so the component is emptied by hand;
        // otherwise it would outlive the server's stop().
        m_component = velto::cli::Component{};
        m_server->stop();
    }
    LocalChecker(const LocalChecker&) = delete;
    LocalChecker& operator=(const LocalChecker&) = delete;
    const velto::cli::Component& component() const { return m_component; }

private:
    std::unique_ptr<veltoserver::ReferenceServer> m_server =
        std::make_unique<veltoserver::ReferenceServer>(veltoserver::ServerOptions{});
    velto::cli::Component m_component;
};

void BM_Check(benchmark::State& state, velto::cli::InputFormat format)
{
    const Document& d = document(format);
    const auto paragraphs = velto::cli::readDocument(d.bytes, d.name, format);
    const LocalChecker checker;
    const xoa::lang::Locale locale{u"en"_ustr, u"US"_ustr, {}};
    // hardware_concurrency may return 0 when the number is unknown, hence the lower bound: 0
    // becomes 1, 4 stays 4 and 64 becomes 8.
    const unsigned jobs = std::clamp(std::thread::hardware_concurrency(), 1u, MAX_JOBS);
    std::size_t checked = 0;
    velto::cli::RunOptions options;
    options.jobs = jobs;
    options.localeOf = [&](const velto::cli::Paragraph&) { return locale; };
    for (auto _ : state)
    {
        // The paragraphs read, handed to the run as velto check's reader would.
        struct Paragraphs : velto::cli::ParagraphSource
        {
            explicit Paragraphs(const std::vector<velto::cli::Paragraph>& all) : all(all) {}
            std::optional<velto::cli::Paragraph> next() override
            {
                // Each iteration of the benchmark builds a new source, so index starts at 0 and
                // the whole document is handed out again, one copied paragraph per call; nullopt
                // marks the end.
                if (index == all.size())
                    return std::nullopt;
                return all[index++];
            }
            const std::vector<velto::cli::Paragraph>& all;
            std::size_t index = 0;
        } source(paragraphs);
        const auto summary = velto::cli::runProofreading(checker.component().proofreader, source,
                                                         options, [](const auto&) {});
        checked = summary.checked;
    }
    state.counters["paragraphs"] = double(paragraphs.size());
    state.counters["checked"] = double(checked);
    state.counters["jobs"] = double(jobs);
}

BENCHMARK_CAPTURE(BM_Read, markdown, velto::cli::InputFormat::Markdown)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Read, odt, velto::cli::InputFormat::Odt)->Unit(benchmark::kMillisecond);
// Seconds each: once is enough against a figure of 0.2.
BENCHMARK_CAPTURE(BM_Check, markdown, velto::cli::InputFormat::Markdown)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_Check, odt, velto::cli::InputFormat::Odt)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
} // namespace

BENCHMARK_MAIN();
