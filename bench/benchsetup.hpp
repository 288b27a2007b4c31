// Shared set-up of the benchmarks: the checker's settings, check answers and paragraphs.
#pragma once

#include <strings/ustring.hpp>
#include <xoa/lang.hpp>

#include <cstddef>
#include <string>

namespace velto::bench
{
// Default settings, English user interface, the checker enabled against baseUrl.
void configureVelto(const std::string& baseUrl);
// A check answer with the given number of findings, each with three proposals, and a message
// for each of the (at most 50) error codes they use.
std::string checkAnswer(std::size_t findings);
// A check answer of at least the given size in bytes.
std::string checkAnswerOfSize(std::size_t bytes);
// A paragraph of ordinary prose, about 300 characters, different for every index.
OUString paragraph(std::size_t index);
xoa::lang::Locale englishUS();
} // namespace velto::bench
