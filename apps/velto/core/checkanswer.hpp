// Whether the body of a successful answer is a check response of the correction-server
// protocol, which velto check needs to know before it counts a paragraph as checked.
#pragma once

#include <strings/ustring.hpp>

#include <string>

namespace velto::cli
{
// Why the body is not a check response ("it is not JSON", ...), or an empty text when it is:
// UTF-8 without NUL, one JSON object (nested at most as deep as the host's JSON reader takes)
// with a "check-positions" list. Reads the body once with bounded memory.
OString checkAnswerProblem(const std::string& body);
} // namespace velto::cli
