// Hunspell against Nuspell on the same dictionaries: suggestion time, whether the top suggestion
// is the intended word, and whether suggestions stay the same when eight threads ask at once
// (Hunspell bounds its search with clock(), the CPU time of the whole process). Prints JSON.
// Usage: velto-bench-spellers DICTIONARY_STEM MISSPELLINGS_FILE WORDS_FILE
#include <hunspell/hunspell.hxx>
#include <nuspell/dictionary.hxx>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr int THREADS = 8;

using Suggest = std::vector<std::string> (*)(void* handle, const std::string& word);

// The void* lets main drive both engines through one function type. handle must point to the type
// cast to here, which holds because main pairs each function with its own engine's handles.
std::vector<std::string> hunspellSuggest(void* handle, const std::string& word)
{
    return static_cast<Hunspell*>(handle)->suggest(word);
}

std::vector<std::string> nuspellSuggest(void* handle, const std::string& word)
{
    std::vector<std::string> out;
    static_cast<nuspell::Dictionary*>(handle)->suggest(word, out);
    return out;
}

struct Engine
{
    std::string name;
    // These pointers own nothing: the unique_ptr vectors in main do. Growing those vectors moves
    // the pointers, not the dictionaries, so the addresses stay valid.
    std::vector<void*> handles; // one per thread
    Suggest suggest;
    double loadMs = 0;
};

std::vector<std::string> lines(const std::string& path)
{
    std::vector<std::string> out;
    // A file that cannot be opened yields an empty list and no error.
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#')
            out.push_back(line);
    return out;
}

double ms(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
    {
        std::cerr << "usage: velto-bench-spellers DICTIONARY_STEM MISSPELLINGS_FILE WORDS_FILE\n";
        return 2;
    }
    const std::string stem = argv[1];
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const std::string& line : lines(argv[2]))
    {
        std::istringstream fields(line);
        std::string wrong, right;
        fields >> wrong;
        // The intended form may hold spaces: "alot a lot" gives "alot" and "a lot". std::ws drops
        // the gap first, or right would begin with a blank and match no suggestion.
        std::getline(fields >> std::ws, right);
        pairs.emplace_back(wrong, right);
    }
    const std::vector<std::string> words = lines(argv[3]);

    std::vector<std::unique_ptr<Hunspell>> hunspells;
    std::vector<std::unique_ptr<nuspell::Dictionary>> nuspells;
    Engine engines[2] = {{"hunspell", {}, hunspellSuggest}, {"nuspell", {}, nuspellSuggest}};
    for (int t = 0; t < THREADS; ++t)
    {
        auto start = std::chrono::steady_clock::now();
        hunspells.push_back(
            std::make_unique<Hunspell>((stem + ".aff").c_str(), (stem + ".dic").c_str()));
        // Overwritten on each turn, so the figure reported is that of the eighth load, when the
        // files have been read seven times already.
        engines[0].loadMs = ms(std::chrono::steady_clock::now() - start);
        engines[0].handles.push_back(hunspells.back().get());
        start = std::chrono::steady_clock::now();
        nuspells.push_back(std::make_unique<nuspell::Dictionary>());
        // Only the .aff path is given; Nuspell derives the path of the .dic file from it.
        nuspells.back()->load_aff_dic(stem + ".aff");
        engines[1].loadMs = ms(std::chrono::steady_clock::now() - start);
        engines[1].handles.push_back(nuspells.back().get());
    }

    std::cout << "{";
    for (int e = 0; e < 2; ++e)
    {
        Engine& engine = engines[e];
        int top1 = 0;
        for (const auto& [wrong, right] : pairs)
        {
            const auto out = engine.suggest(engine.handles[0], wrong);
            // Only an exact match of the first suggestion counts, and an empty list is a miss.
            top1 += !out.empty() && out[0] == right;
        }
        // One thread, word after word: the reference answers and the times.
        std::vector<std::vector<std::string>> alone;
        std::vector<double> times;
        const auto start = std::chrono::steady_clock::now();
        for (const std::string& w : words)
        {
            const auto t0 = std::chrono::steady_clock::now();
            alone.push_back(engine.suggest(engine.handles[0], w));
            times.push_back(ms(std::chrono::steady_clock::now() - t0));
        }
        // Covers the whole loop, with storing the answers and reading the clock, so the mean drawn
        // from it can lie slightly above the average of times.
        const double sequentialMs = ms(std::chrono::steady_clock::now() - start);
        // Eight threads on eight handles, each word asked by one of them.
        std::vector<std::vector<std::string>> together(words.size());
        // together already has its full size, so the threads write to separate elements and need
        // no lock.
        std::vector<std::thread> threads;
        const auto parallelStart = std::chrono::steady_clock::now();
        for (int t = 0; t < THREADS; ++t)
            threads.emplace_back(
                [&, t]
                {
                    // Thread 3 takes words 3, 11, 19 and so on, so no word is asked twice and no
                    // handle is shared.
                    for (std::size_t i = static_cast<std::size_t>(t); i < words.size();
                         i += THREADS)
                        together[i] =
                            engine.suggest(engine.handles[static_cast<std::size_t>(t)], words[i]);
                });
        for (auto& t : threads)
            t.join();
        const double parallelMs = ms(std::chrono::steady_clock::now() - parallelStart);
        std::size_t differ = 0;
        // Compared by position, so both lists must still be in file order; a changed order of the
        // suggestions counts as a difference too.
        for (std::size_t i = 0; i < words.size(); ++i)
            differ += alone[i] != together[i];
        std::sort(times.begin(), times.end());
        const double mean = times.empty() ? 0 : sequentialMs / static_cast<double>(times.size());
        // The times are sorted by now: 1000 words give index 990, and 50 give 49, the slowest. The
        // index stays below the size for a list that is not empty.
        const double p99 = times.empty() ? 0 : times[times.size() * 99 / 100];
        // An empty word list prints zeros for the times, as a division by zero would put nan into
        // the JSON.
        std::cout << (e ? "," : "") << "\"" << engine.name << "\":{\"load_ms\":" << engine.loadMs
                  << ",\"top1\":" << top1 << ",\"pairs\":" << pairs.size()
                  << ",\"words\":" << words.size() << ",\"mean_ms\":" << mean
                  << ",\"p99_ms\":" << p99 << ",\"max_ms\":" << (times.empty() ? 0 : times.back())
                  << ",\"parallel_speedup\":" << (parallelMs > 0 ? sequentialMs / parallelMs : 0)
                  << ",\"differ_under_load\":" << differ << "}";
    }
    std::cout << "}\n";
}
