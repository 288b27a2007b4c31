// Figure 9: how much one answer can raise the process's peak memory. For each hostile shape a
// loopback server gives the answer, and a forked child (its own peak, reset just before) makes
// one proofreading call: peak resident growth / answer size. Legitimate answers must be read in
// full.
#include "benchserver.hpp"
#include "benchsetup.hpp"

#include <veltochecker.hpp>

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>
#include <string_view>

namespace
{
using lingucomponent::correctionserver::VeltoChecker;

// 16 MiB less 4 KiB, or 16,773,120 bytes.
constexpr std::size_t LARGE = 16 * 1024 * 1024 - 4096; // within the helper's body cap
constexpr std::size_t SMALL = 1024 * 1024;
constexpr std::size_t MESSAGE_BYTES = 64 * 1024;
constexpr std::size_t LEGITIMATE_FINDINGS = 10000;
constexpr const char* CHILD_FLAG = "--measure-one-answer";
// A child that needs more than this has failed the figure anyway; the limit keeps the old
// code's gigabytes from taking the machine down.
constexpr rlim_t CHILD_ADDRESS_LIMIT = 6ULL * 1024 * 1024 * 1024;

// Repeats the element up to about `bytes`, after the head and before the tail.
std::string filled(std::string head, const std::string& element, const std::string& tail,
                   std::size_t bytes)
{
    // With the head of emptyFindings (20 bytes), the element "{}" and a limit of 30, three
    // elements fit: 20 + 2 + 3 + 3 + 2 for the tail is exactly 30.
    std::string body = std::move(head);
    bool first = true;
    // The 1 stands for the comma. It is counted for the first element too, so the result stays
    // within `bytes` as long as head and tail alone do.
    while (body.size() + element.size() + 1 + tail.size() <= bytes)
    {
        if (!first)
            body += ',';
        body += element;
        first = false;
    }
    return body + tail;
}

// The message is in the answer once, but every finding refers to it through the code M. At 1 MiB
// there is room for about 54,600 findings of 18 bytes with their commas; a reader that copied the
// 64 KiB text into each would need some 3.3 GiB.
std::string longMessageNamedByAll(std::size_t bytes)
{
    return filled(R"({"messages":{"M":")" + std::string(MESSAGE_BYTES, 'm') +
                      R"("},"check-positions":[)",
                  R"({"errorcode":"M"})", "]}", bytes);
}

// Three bytes a finding with its comma, so about 5.6 million findings in the large answer.
std::string emptyFindings(std::size_t bytes)
{
    return filled(R"({"check-positions":[)", "{}", "]}", bytes);
}

std::string scalarFindings(std::size_t bytes)
{
    return filled(R"({"check-positions":[)", "0", "]}", bytes);
}

// Eleven one-letter suggestions in each finding. An element takes 60 bytes with its comma, which
// makes about 280,000 lists and three million strings in the large answer.
std::string shortSuggestionLists(std::size_t bytes)
{
    return filled(R"({"check-positions":[)",
                  R"({"proposals":["a","b","c","d","e","f","g","h","i","j","k"]})", "]}", bytes);
}

// The opposite of many short lists: a single finding whose one list has about 4.2 million entries
// at LARGE.
std::string oneEndlessSuggestionList(std::size_t bytes)
{
    return filled(R"({"check-positions":[{"proposals":[)", R"("a")", "]}]}", bytes);
}

std::string ownCodeAndMessageEach(std::size_t bytes)
{
    // Findings and messages grow side by side in two strings, because each code must appear in
    // both while the messages come after the whole array.
    std::string body = R"({"check-positions":[)";
    std::string messages = R"(,"messages":{)";
    // With a six-digit code a pair adds 36 bytes and the closing brackets take 3, so the 64 bytes
    // kept free hold the body below `bytes`.
    for (std::size_t i = 0; body.size() + messages.size() + 64 < bytes; ++i)
    {
        const std::string code = std::to_string(i);
        body.append(i ? "," : "").append(R"({"errorcode":")").append(code).append(R"("})");
        messages.append(i ? "," : "").append("\"").append(code).append(R"(":"x")");
    }
    return body + "]" + messages + "}}";
}

std::string legitimateFindings()
{
    return velto::bench::checkAnswer(LEGITIMATE_FINDINGS);
}

// Eight findings, L0 to L7, each with a 64 KiB message of its own letter (a to h), so no two texts
// are equal. The answer comes to a little over 512 KiB.
std::string longMessages()
{
    std::string body = R"({"check-positions":[)";
    for (int i = 0; i < 8; ++i)
        body.append(i ? "," : "")
            .append(R"({"offset":1,"length":2,"type":"gram","errorcode":"L)")
            .append(std::to_string(i))
            .append(R"("})");
    body += R"(],"messages":{)";
    for (int i = 0; i < 8; ++i)
        body.append(i ? "," : "")
            .append("\"L")
            .append(std::to_string(i))
            .append("\":\"")
            .append(std::string(MESSAGE_BYTES, char('a' + i)))
            .append("\"");
    return body + "}}";
}

// The field is matched as a prefix, so it is passed with its colon. stol skips the blanks before
// the number and stops at the unit after it; -1 means no line matched.
long statusKiB(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::stol(line.substr(std::string(field).size()));
    return -1;
}

// Goes through the pipe as raw bytes. That works because both ends run the same executable and the
// struct holds plain numbers, no pointers.
struct Measured
{
    long growthBytes = -1; // -1: the child failed
    long findings = -1;
};

// The child's part, in a fresh process (a forked one would reuse pages of the parent's heap):
// one call to doProofreading against the server after a first call against the small server
// (translations loaded, the handle made), its peak resident growth.
int measureHere(const std::string& warmUpUrl, const std::string& url, int out)
{
    const rlimit limit{CHILD_ADDRESS_LIMIT, CHILD_ADDRESS_LIMIT};
    ::setrlimit(RLIMIT_AS, &limit);
    Measured measured;
    // Whatever is thrown, a failed allocation under the address limit included, leaves growthBytes
    // at -1, and the result is still sent to the parent.
    try
    {
        velto::bench::configureVelto(warmUpUrl);
        xoa::uno::Reference<VeltoChecker> checker(new VeltoChecker);
        const OUString warmUp = u"warm up"_ustr;
        const OUString text = u"The paragraph whose answer is measured."_ustr;
        checker->doProofreading(u"bench"_ustr, warmUp, velto::bench::englishUS(), 0, 7, {});
        velto::bench::configureVelto(url);
        // Writing 5 here makes Linux set the peak (VmHWM) back to the current resident size, so
        // the warm-up's peak doesn't count. The stream is a temporary: it is flushed and closed at
        // the end of this statement, before the reading below.
        std::ofstream("/proc/self/clear_refs") << "5";
        const long before = statusKiB("VmRSS:");
        const auto result =
            checker->doProofreading(u"bench"_ustr, text, velto::bench::englishUS(), 0, 0, {});
        // The peak, not the size after the call, so memory already given back counts as well. The
        // kernel reports KiB: 40,000 before and a peak of 90,000 give 51,200,000 bytes.
        measured.growthBytes = (statusKiB("VmHWM:") - before) * 1024;
        measured.findings = result.aErrors.getLength();
    }
    catch (...)
    {
    }
    return ::write(out, &measured, sizeof measured) == sizeof measured ? 0 : 1;
}

// The child runs this same executable again, and main sends it to measureHere by the flag. The
// result comes back through the pipe alone; the exit status is not looked at.
Measured measureInChild(const std::string& warmUpUrl, const std::string& url)
{
    int channel[2];
    if (::pipe(channel) != 0)
        return {};
    const pid_t child = ::fork();
    if (child == 0)
    {
        ::close(channel[0]);
        // The pipe's descriptor stays open across exec, but the new program can learn its number
        // only from the command line.
        const std::string fd = std::to_string(channel[1]);
        ::execl("/proc/self/exe", "velto-bench-answermemory", CHILD_FLAG, warmUpUrl.c_str(),
                url.c_str(), fd.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(channel[1]);
    Measured measured;
    // The parent has closed its own write end above, so a child that dies before writing ends the
    // read with 0 bytes instead of leaving it waiting.
    if (child < 0 || ::read(channel[0], &measured, sizeof measured) != sizeof measured)
        measured = Measured{};
    ::close(channel[0]);
    if (child > 0)
        ::waitpid(child, nullptr, 0);
    return measured;
}

void BM_AnswerMemory(benchmark::State& state)
{
    const std::pair<const char*, std::function<std::string()>> shapes[] = {
        {"long_message_named_by_all_16m", [] { return longMessageNamedByAll(LARGE); }},
        {"long_message_named_by_all_1m", [] { return longMessageNamedByAll(SMALL); }},
        {"empty_findings_16m", [] { return emptyFindings(LARGE); }},
        {"empty_findings_1m", [] { return emptyFindings(SMALL); }},
        {"scalar_findings_16m", [] { return scalarFindings(LARGE); }},
        {"short_suggestion_lists_16m", [] { return shortSuggestionLists(LARGE); }},
        {"one_endless_suggestion_list_16m", [] { return oneEndlessSuggestionList(LARGE); }},
        {"own_code_and_message_each_16m", [] { return ownCodeAndMessageEach(LARGE); }},
        {"legitimate_10000_findings", legitimateFindings},
        {"legitimate_64k_messages", longMessages},
    };
    // Answers the warm-up call of every child, so it lives as long as the whole benchmark.
    velto::bench::BenchServer small({velto::bench::checkAnswer(5)});
    for (auto _ : state)
    {
        for (const auto& [name, make] : shapes)
        {
            const std::string body = make();
            // A server for this shape alone; it is stopped at the end of the loop body, when the
            // child has been waited for.
            velto::bench::BenchServer server({body});
            const Measured measured = measureInChild(small.url(), server.url());
            state.counters[std::string(name) + "_bytes"] = double(body.size());
            state.counters[std::string(name) + "_growth"] = double(measured.growthBytes);
            state.counters[std::string(name) + "_findings"] = double(measured.findings);
        }
    }
}
// One iteration goes through every shape, and another would only overwrite the counters.
BENCHMARK(BM_AnswerMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    // Must come before the benchmark library sees the arguments, which are not its flags here. The
    // five are the program name, the flag, two URLs and the descriptor.
    if (argc == 5 && std::string_view(argv[1]) == CHILD_FLAG)
        return measureHere(argv[2], argv[3], std::stoi(argv[4]));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
