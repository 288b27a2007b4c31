// The OpenDocument text reader.
#include "documents/odtreader.hpp"

#include "documents/documentreader.hpp"
#include "documents/officeparagraphs.hpp"
#include "documents/xmlpart.hpp"

#include <charconv>

namespace velto::cli
{
namespace
{
constexpr const char* CONTENT = "content.xml";
constexpr const char* MANIFEST = "META-INF/manifest.xml";
constexpr std::uint64_t MANIFEST_BOUND = 16u << 20; // read whole: thousands of entries
constexpr std::string_view TEXT_NS = "urn:oasis:names:tc:opendocument:xmlns:text:1.0";
constexpr std::string_view OFFICE_NS = "urn:oasis:names:tc:opendocument:xmlns:office:1.0";
constexpr std::string_view SVG_NS = "urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0";

// The stack holds one Kind for each open element that was neither empty nor skipped. Only the top
// entry decides where text goes, so a Container cuts its content off from the paragraph around it
// until it closes.
enum class Kind
{
    Paragraph, // text:p, text:h
    Inline,    // text inside goes to the paragraph (spans, links, fields)
    Container  // text inside is no part of the paragraph around (frames, notes, tables)
};

std::size_t spaceCount(const XmlPart& part)
{
    // data() passes no length, so TEXT_NS has to stay a view of a whole literal, closing null
    // character included.
    const auto count = part.attribute("c", TEXT_NS.data());
    if (!count)
        return 1;
    std::size_t n = 0;
    const auto [end, error] = std::from_chars(count->data(), count->data() + count->size(), n);
    // A zero, unreadable or overflowing count falls back to one space, while a count that parses,
    // such as 5000, is cut to 1024 below.
    if (error != std::errc() || n == 0)
        return 1;
    return std::min(n, MAX_SPACE_RUN);
}

// Elements whose content is never checked.
bool isSkipped(std::string_view ns, std::string_view name)
{
    // Indexes (a table of contents) repeat generated copies of the document's own text.
    if (ns == TEXT_NS &&
        (name == "table-of-content" || name.ends_with("-index") || name == "bibliography"))
        return true;
    if (ns == TEXT_NS)
        return name == "tracked-changes" || name == "note-citation" || name == "sequence-decls" ||
               name == "variable-decls" || name == "user-field-decls" ||
               name == "alphabetical-index-mark" || name == "toc-mark" || name == "user-index-mark";
    if (ns == OFFICE_NS)
        return name == "annotation" || name == "forms" || name == "automatic-styles" ||
               name == "font-face-decls" || name == "scripts";
    return ns == SVG_NS; // titles and descriptions of drawings
}

// Walks the XML nodes once and turns them into calls on OfficeParagraphs: start() opens paragraphs
// and pushes a Kind, text nodes append to the innermost paragraph, and end nodes pop the Kind and
// close what it opened. The stack and the open paragraphs therefore nest alike.
class OdtReader
{
public:
    OdtReader(XmlPart& part, const std::string& file, std::uint64_t memoryBound)
        : m_part(part), m_paragraphs(file, memoryBound)
    {
    }

    std::vector<Paragraph> read()
    {
        bool more = m_part.read();
        // A skipped element is never pushed, so skip() has to leave the reader behind its end tag;
        // an End node for it would pop the entry of an element that is still open.
        while (more)
            more = step() ? m_part.skip() : m_part.read();
        return m_paragraphs.finish();
    }

private:
    // Handles the current node; true when its subtree is to be skipped.
    bool step()
    {
        switch (m_part.node())
        {
        case XmlPart::Node::Start:
            return start();
        case XmlPart::Node::End:
            if (!m_stack.empty())
            {
                if (m_stack.back() == Kind::Paragraph)
                    m_paragraphs.end();
                m_stack.pop_back();
            }
            return false;
        case XmlPart::Node::Text:
            // White space between block elements, such as indentation in a table, has a Container
            // or nothing on top and is dropped here.
            if (!m_stack.empty() && m_stack.back() != Kind::Container)
                m_paragraphs.appendText(m_part.value(), true);
            return false;
        case XmlPart::Node::Other:
            break;
        }
        return false;
    }

    bool start()
    {
        const std::string_view ns = m_part.namespaceUri();
        const std::string_view name = m_part.localName();
        if (isSkipped(ns, name))
            return !m_part.isEmpty();
        // Only the direct parent counts. Inside a frame in a paragraph this is false, so a
        // text:span there becomes a Container, while a text:p still starts its own paragraph.
        const bool inParagraph = !m_stack.empty() && m_stack.back() != Kind::Container;
        Kind kind = Kind::Container;
        if (ns == TEXT_NS && (name == "p" || name == "h"))
        {
            kind = Kind::Paragraph;
            m_paragraphs.begin();
        }
        else if (ns == TEXT_NS && inParagraph)
        {
            if (name == "s")
                m_paragraphs.appendCharacters(std::u16string(spaceCount(m_part), u' '));
            else if (name == "tab")
                m_paragraphs.appendCharacters(u"\t");
            else if (name == "line-break")
                m_paragraphs.appendLineBreak();
            // A note's body holds paragraphs of its own.
            kind = name == "note" || name == "note-body" ? Kind::Container : Kind::Inline;
        }
        // An empty element is not pushed, as no End node is expected for it; an empty text:p must
        // therefore be closed here, or later text would land in it.
        if (m_part.isEmpty())
        {
            if (kind == Kind::Paragraph)
                m_paragraphs.end();
            return false;
        }
        m_stack.push_back(kind);
        return false;
    }

    XmlPart& m_part;
    OfficeParagraphs m_paragraphs;
    std::vector<Kind> m_stack;
};
} // namespace

std::vector<Paragraph> readOdt(std::string_view content, const std::string& file,
                               const OfficeLimits& limits)
{
    const ZipArchive archive(content, file);
    if (!archive.has(CONTENT))
        throw DocumentError(file + ": not an OpenDocument text (it has no " + CONTENT + ")");
    // An encrypted package keeps its manifest readable and says so there.
    if (archive.has(MANIFEST) &&
        archive.open(MANIFEST,
                     std::min(limits.unpackedFor(archive.packedSize(MANIFEST)), MANIFEST_BOUND))
                ->readAll()
                .find("encryption-data") != std::string::npos)
        throw DocumentError(file + ": the document is encrypted");
    // The entry is declared before the XmlPart that reads from it, so it is destroyed after it.
    const auto entry = archive.open(CONTENT, limits.unpackedFor(archive.packedSize(CONTENT)));
    XmlPart part(*entry, file);
    // With the default limits the memory bound is 64 MiB for documents up to 1 MiB; a 2 MiB
    // document gets 128 MiB.
    return OdtReader(part, file, limits.memoryFor(content.size())).read();
}
} // namespace velto::cli
