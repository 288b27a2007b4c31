// The host's JSON reader for linguistic components: Boost.PropertyTree's tree layout, built by a
// non-recursive parser with a nesting bound.
#pragma once

#include <hostapi/export.hpp>

#include <boost/property_tree/ptree.hpp>

#include <cstddef>
#include <optional>
#include <string>

namespace linguistic::http
{
// Nesting deeper than this is refused as not JSON (protects the stack while parsing and while
// the tree is destroyed or copied).
constexpr std::size_t MAX_JSON_DEPTH = 512;

// The tree that Boost.PropertyTree's JSON reader yields for the text, or nothing when the text
// is not JSON (or nests deeper than MAX_JSON_DEPTH).
VELTO_HOST_API std::optional<boost::property_tree::ptree> parseJson(const std::string& text);
} // namespace linguistic::http
