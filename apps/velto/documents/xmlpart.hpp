// One XML part of a zip archive, streamed node by node through libxml2's xmlTextReader (never
// the whole tree in memory; no network, no external entities, entities not expanded).
#pragma once

#include "documents/ziparchive.hpp"

#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace velto::cli
{
class XmlPart
{
public:
    enum class Node
    {
        Start, // an element's start tag (isEmpty(): it has no end tag)
        End,
        Text, // text, CDATA or whitespace
        Other
    };

    XmlPart(ZipEntry& entry, const std::string& file);
    ~XmlPart();
    XmlPart(const XmlPart&) = delete;
    XmlPart& operator=(const XmlPart&) = delete;

    // The next node; false at the end. Throws DocumentError naming the file and the part.
    bool read();
    // The node behind the current element and everything in it; false at the end.
    bool skip();

    Node node() const;
    bool isEmpty() const;
    std::string_view localName() const;
    std::string_view namespaceUri() const;
    std::string_view value() const;
    std::optional<std::string> attribute(const char* localName, const char* namespaceUri) const;

    // Called by the reader's callbacks.
    int pull(char* buffer, int size);
    void noteError(const char* message, int line);

private:
    bool advance(int result);

    ZipEntry& m_entry;
    std::string m_file;
    void* m_reader = nullptr;
    std::exception_ptr m_readFailure;
    std::string m_error;
};
} // namespace velto::cli
