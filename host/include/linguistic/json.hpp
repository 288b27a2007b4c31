// The host's JSON reader for linguistic components: Boost.PropertyTree's tree layout, built by a
// non-recursive parser with a nesting bound.
#pragma once

#include <hostapi/export.hpp>

#include <boost/property_tree/ptree.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace linguistic::http
{
// Nesting deeper than this is refused as not JSON (protects the stack while parsing and while
// the tree is destroyed or copied).
constexpr std::size_t MAX_JSON_DEPTH = 512;

// The tree that Boost.PropertyTree's JSON reader yields for the text, or nothing when the text
// is not JSON (or nests deeper than MAX_JSON_DEPTH).
VELTO_HOST_API std::optional<boost::property_tree::ptree> parseJson(const std::string& text);

// The parts of a JSON text in document order, for readers that need no tree. Returning false
// from any of them stops the reading.
class JsonEvents
{
public:
    virtual ~JsonEvents() = default;
    virtual bool key(std::string_view name) = 0;
    // A string's text (unescaped), a number as written, or "true", "false", "null".
    virtual bool scalar(std::string_view text) = 0;
    virtual bool open(bool array) = 0;
    virtual bool close() = 0;
    // The reading begins again at the start of the text: forget every part told so far.
    virtual void restart() = 0;
};

// Tells the parts of the text to events; true when the text is JSON as parseJson takes it and no
// event stopped the reading. Parts come as they are read, so a text that proves not to be JSON
// (false) may have told some already, and a text may be told again after restart(). Needs no memory
// that grows with the text, except for numbers beyond the range of a double, which cost one copy of
// the text.
VELTO_HOST_API bool readJson(const std::string& text, JsonEvents& events);
} // namespace linguistic::http
