// XML parts through libxml2's streaming reader.
#include "documents/xmlpart.hpp"

#include "documents/documentreader.hpp"

#include <libxml/xmlreader.h>

namespace velto::cli
{
namespace
{
// No network access; entities stay references (no expansion attacks); no DTD is loaded.
constexpr int PARSER_OPTIONS = XML_PARSE_NONET | XML_PARSE_NOWARNING;

xmlTextReaderPtr readerOf(void* reader)
{
    return static_cast<xmlTextReaderPtr>(reader);
}

// libxml2 returns null for a missing name, namespace or value, and building a string_view from
// null is undefined, so null becomes an empty view.
std::string_view view(const xmlChar* text)
{
    return text ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view();
}
} // namespace

XmlPart::XmlPart(ZipEntry& entry, const std::string& file) : m_entry(entry), m_file(file)
{
    // The reader keeps `this` as its callback context, so the object must stay at one address;
    // copying is deleted for that reason. No close callback is given because the entry belongs to
    // the caller and must outlive this object.
    m_reader = xmlReaderForIO([](void* self, char* buffer, int size)
                              { return static_cast<XmlPart*>(self)->pull(buffer, size); },
                              nullptr, this, nullptr, nullptr, PARSER_OPTIONS);
    if (!m_reader)
        throw DocumentError(m_file + ": cannot read " + m_entry.name());
    xmlTextReaderSetStructuredErrorHandler(
        readerOf(m_reader),
        [](void* self, xmlErrorPtr error)
        {
            // Warnings are dropped, but recoverable errors are recorded as well as fatal ones, and
            // advance() turns either into an exception.
            if (error && error->level >= XML_ERR_ERROR)
                static_cast<XmlPart*>(self)->noteError(error->message, error->line);
        },
        this);
}

XmlPart::~XmlPart()
{
    xmlFreeTextReader(readerOf(m_reader));
}

int XmlPart::pull(char* buffer, int size)
{
    // An exception must not unwind through libxml2's C frames. It is stored here, -1 tells the
    // parser that the read failed, and advance() rethrows it once control is back in C++.
    try
    {
        return static_cast<int>(m_entry.read(buffer, static_cast<std::size_t>(size)));
    }
    catch (...)
    {
        m_readFailure = std::current_exception();
        return -1;
    }
}

void XmlPart::noteError(const char* message, int line)
{
    // Only the first error is kept, as later ones are often just its consequences.
    if (!m_error.empty())
        return;
    std::string text = message ? message : "not well-formed";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    m_error = text + " at line " + std::to_string(line);
}

bool XmlPart::advance(int result)
{
    // The stored read failure goes first: the parser may also report an error because its input
    // broke off, and that would hide the real cause, such as an entry exceeding its bound.
    if (m_readFailure)
        std::rethrow_exception(m_readFailure);
    if (result < 0 || !m_error.empty())
        throw DocumentError(m_file + ": malformed " + m_entry.name() + " (" +
                            (m_error.empty() ? std::string("not well-formed") : m_error) + ")");
    return result == 1;
}

bool XmlPart::read()
{
    return advance(xmlTextReaderRead(readerOf(m_reader)));
}

bool XmlPart::skip()
{
    return advance(xmlTextReaderNext(readerOf(m_reader)));
}

XmlPart::Node XmlPart::node() const
{
    switch (xmlTextReaderNodeType(readerOf(m_reader)))
    {
    case XML_READER_TYPE_ELEMENT:
        return Node::Start;
    case XML_READER_TYPE_END_ELEMENT:
        return Node::End;
    case XML_READER_TYPE_TEXT:
    case XML_READER_TYPE_CDATA:
    case XML_READER_TYPE_WHITESPACE:
    case XML_READER_TYPE_SIGNIFICANT_WHITESPACE:
        return Node::Text;
    // Comments, processing instructions and unexpanded entity references end up here, so a caller
    // collecting Text nodes gets nothing for them.
    default:
        return Node::Other;
    }
}

bool XmlPart::isEmpty() const
{
    return xmlTextReaderIsEmptyElement(readerOf(m_reader)) == 1;
}

std::string_view XmlPart::localName() const
{
    return view(xmlTextReaderConstLocalName(readerOf(m_reader)));
}

std::string_view XmlPart::namespaceUri() const
{
    return view(xmlTextReaderConstNamespaceUri(readerOf(m_reader)));
}

// The view points into the reader's memory and is good only until the next read() or skip(); copy
// it to keep it longer.
std::string_view XmlPart::value() const
{
    return view(xmlTextReaderConstValue(readerOf(m_reader)));
}

std::optional<std::string> XmlPart::attribute(const char* localName, const char* namespaceUri) const
{
    xmlChar* value =
        xmlTextReaderGetAttributeNs(readerOf(m_reader), reinterpret_cast<const xmlChar*>(localName),
                                    reinterpret_cast<const xmlChar*>(namespaceUri));
    if (!value)
        return std::nullopt;
    // libxml2 hands over an allocated copy, which is duplicated into a std::string and then
    // released with xmlFree.
    std::string out(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return out;
}
} // namespace velto::cli
