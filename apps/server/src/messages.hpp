// The texts the server sends in "messages" for its error codes, in English, German and French.
#pragma once

#include <string_view>

namespace veltoserver
{
/// The text for an error code in the language of a BCP 47 tag; English for any other
/// language, and an empty text for an unknown code.
std::string_view messageText(std::string_view errorCode, std::string_view languageTag);
} // namespace veltoserver
