// The reading of a check response: findings straight from the JSON text's parts, each message
// text converted once and shared by its findings, and the work of one answer bounded by its size.
#pragma once

#include <tools/color.hpp>
#include <xoa/linguistic2.hpp>

#include <cstddef>
#include <functional>
#include <locale>
#include <string>
#include <vector>

namespace lingucomponent::correctionserver
{
struct CheckResponse
{
    std::vector<xoa::linguistic2::SingleProofreadingError> findings;
    std::size_t dropped = 0;         // findings beyond the answer's bound, left out
    std::size_t droppedMessages = 0; // messages beyond it: their findings keep the translation
};

// What one answer's findings and messages may cost at most, in bytes per byte of the answer plus
// a fixed allowance (estimated: each record in the list and in the cache, its suggestions, its
// rule's and message's strings). The first that fit are kept. A legitimate finding of 60 to 150
// bytes costs about 4 to 6 per byte of it, a message text about 2.
constexpr std::size_t FINDING_BYTES_PER_ANSWER_BYTE = 6;
constexpr std::size_t FINDINGS_ALLOWANCE = 256 * 1024;

// The findings of the body in the order of "check-positions", or none when it is not JSON.
// resources gives the translations of the comments; it is called at most once, and only when a
// finding has no message of the server.
CheckResponse readCheckResponse(const std::string& body,
                                const std::function<std::locale()>& resources);
} // namespace lingucomponent::correctionserver
