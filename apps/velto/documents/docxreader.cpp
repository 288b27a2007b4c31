// The Word reader.
#include "documents/docxreader.hpp"

#include "documents/documentreader.hpp"
#include "documents/officeparagraphs.hpp"
#include "documents/xmlpart.hpp"

#include <array>

namespace velto::cli
{
namespace
{
constexpr const char* DOCUMENT = "word/document.xml";
// The order matters: footnotes are read before endnotes, and paragraphs are numbered as they are
// read.
constexpr std::array NOTES{"word/footnotes.xml", "word/endnotes.xml"};
// Transitional and strict WordprocessingML.
constexpr std::array WORD_NS{
    std::string_view("http://schemas.openxmlformats.org/wordprocessingml/2006/main"),
    std::string_view("http://purl.oclc.org/ooxml/wordprocessingml/main")};
constexpr std::string_view COMPATIBILITY_NS =
    "http://schemas.openxmlformats.org/markup-compatibility/2006";

// Compares the namespace address rather than a prefix, because a file may bind any prefix to it.
bool isWord(std::string_view ns)
{
    return ns == WORD_NS[0] || ns == WORD_NS[1];
}

// Elements dropped with everything inside them. Skipping the properties is more than a saving: the
// tab stops in a pPr are also elements named "tab" and would otherwise each add a tab character to
// the text. The caller checks the namespace first.
bool isSkipped(std::string_view name)
{
    constexpr std::array SKIPPED{"del",       "moveFrom", "pPr",          "rPr",      "sectPr",
                                 "instrText", "delText",  "delInstrText", "tblPr",    "trPr",
                                 "tcPr",      "tblGrid",  "sdtPr",        "sdtEndPr", "fldData"};
    for (const std::string_view skipped : SKIPPED)
        if (name == skipped)
            return true;
    return false;
}

// Walks a part node by node in document order and passes what it finds to the shared
// OfficeParagraphs. A paragraph may start inside another one, as in a text box, so begin and end
// calls can nest.
class DocxReader
{
public:
    explicit DocxReader(OfficeParagraphs& paragraphs) : m_paragraphs(paragraphs) {}

    void read(XmlPart& part)
    {
        m_part = &part;
        bool more = part.read();
        // skip() takes the place of read() for that turn, so the nodes of a dropped subtree never
        // reach step().
        while (more)
            more = step() ? part.skip() : part.read();
    }

private:
    // Handles the current node; true when its subtree is to be skipped.
    bool step()
    {
        XmlPart& part = *m_part;
        const std::string_view ns = part.namespaceUri();
        const std::string_view name = part.localName();
        switch (part.node())
        {
        case XmlPart::Node::Start:
            // Only Fallback is dropped. The elements around it and the Choice beside it are walked
            // through, so alternate content is read once.
            if (ns == COMPATIBILITY_NS)
                return name == "Fallback" && !part.isEmpty();
            // Elements of other namespaces, such as drawings, are entered and not skipped, because
            // they can hold a text box with Word paragraphs.
            if (!isWord(ns))
                return false;
            // A note without a type is a normal one; other types, such as "separator", hold no
            // note text. The attribute is looked up in the element's own namespace, which covers
            // both the transitional and the strict form. An empty element has no subtree, so a
            // plain read moves past it.
            if (isSkipped(name) ||
                ((name == "footnote" || name == "endnote") &&
                 part.attribute("type", std::string(ns).c_str()).value_or("normal") != "normal"))
                return !part.isEmpty();
            if (name == "p")
            {
                m_paragraphs.begin();
                // An empty element is not followed by an End node, so the paragraph is closed here
                // to keep begin and end paired.
                if (part.isEmpty())
                    m_paragraphs.end();
            }
            else if (name == "t")
                m_inText = !part.isEmpty();
            else if (name == "tab")
                m_paragraphs.appendCharacters(u"\t");
            else if (name == "br" || name == "cr")
                m_paragraphs.appendLineBreak();
            else if (name == "noBreakHyphen")
                m_paragraphs.appendCharacters(u"\u2011");
            return false;
        case XmlPart::Node::End:
            if (isWord(ns) && name == "p")
                m_paragraphs.end();
            else if (isWord(ns) && name == "t")
                m_inText = false;
            return false;
        case XmlPart::Node::Text:
            // Text outside a w:t, such as the line breaks and indentation between elements, is not
            // part of the document's text.
            if (m_inText)
                m_paragraphs.appendText(part.value(), false);
            return false;
        case XmlPart::Node::Other:
            break;
        }
        return false;
    }

    OfficeParagraphs& m_paragraphs;
    XmlPart* m_part = nullptr;
    bool m_inText = false;
};
} // namespace

std::vector<Paragraph> readDocx(std::string_view content, const std::string& file,
                                const OfficeLimits& limits)
{
    const ZipArchive archive(content, file);
    if (!archive.has(DOCUMENT))
        throw DocumentError(file + ": not a Word document (it has no " + DOCUMENT + ")");
    // One collector serves all the parts, so that paragraph numbers run on from the main document
    // into the notes.
    OfficeParagraphs paragraphs(file, limits.memoryFor(content.size()));
    DocxReader reader(paragraphs);
    for (const char* name : {DOCUMENT, NOTES[0], NOTES[1]})
    {
        // The notes are optional; the main document was checked above. Comparing pointers is
        // enough here, as the list holds DOCUMENT itself.
        if (name != DOCUMENT && !archive.has(name))
            continue;
        // Each part gets a bound of its own, worked out from its packed size.
        const auto entry = archive.open(name, limits.unpackedFor(archive.packedSize(name)));
        XmlPart part(*entry, file);
        reader.read(part);
    }
    return paragraphs.finish();
}
} // namespace velto::cli
