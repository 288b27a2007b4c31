// Word lists compiled into the server.
#include "wordlists.hpp"

#include <array>

namespace veltoserver
{
namespace
{
// Keeps the word data in constexpr arrays and hands it out as spans that own nothing, so callers
// can hold them for the whole run. One accessor picks a filler array by language code. The other
// returns a table that pairs each name with its array, so a new dictionary needs an array and a
// table entry.
constexpr std::array<std::u32string_view, 12> ENGLISH_FILLERS = {
    U"actually", U"basically", U"essentially", U"honestly", U"just",  U"literally",
    U"really",   U"simply",    U"somehow",     U"totally",  U"truly", U"virtually"};

constexpr std::array<std::u32string_view, 10> GERMAN_FILLERS = {
    U"eigentlich",    U"halt",          U"quasi", U"irgendwie", U"sozusagen",
    U"gewissermaßen", U"grundsätzlich", U"echt",  U"praktisch", U"wirklich"};

constexpr std::array<std::u32string_view, 8> FRENCH_FILLERS = {
    U"vraiment",   U"franchement", U"carrément",  U"littéralement",
    U"absolument", U"tellement",   U"clairement", U"basiquement"};

// A count larger than the list would leave empty views at the end; a smaller one does not compile.
constexpr std::array<std::u32string_view, 24> VELTO_TERMS = {
    U"velto",     U"hunspell",   U"libcurl", U"httplib", U"rapidjson", U"cmake",
    U"ctest",     U"googletest", U"gtest",   U"gmock",   U"libfuzzer", U"valgrind",
    U"asan",      U"tsan",       U"ubsan",   U"stdin",   U"stdout",    U"stderr",
    U"localhost", U"loopback",   U"mutex",   U"mutexes", U"lookup",    U"proofreader"};

constexpr std::array<TermDictionary, 1> DICTIONARIES = {{{"velto-terms", VELTO_TERMS}}};
} // namespace

std::span<const std::u32string_view> fillerWords(std::string_view language)
{
    // Codes are compared exactly: "en-US" and "EN" both get the empty span.
    if (language == "en")
        return ENGLISH_FILLERS;
    if (language == "de")
        return GERMAN_FILLERS;
    if (language == "fr")
        return FRENCH_FILLERS;
    return {};
}

std::span<const TermDictionary> termDictionaries()
{
    return DICTIONARIES;
}
} // namespace veltoserver
