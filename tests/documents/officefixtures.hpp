// Office documents made by the tests from their XML: a zip archive written with libzip, and the
// wrappers that make a content.xml or word/document.xml of a body.
#pragma once

#include <string>
#include <vector>

namespace readertest
{
struct ZipPart
{
    std::string name;
    std::string content;
    bool encrypted = false; // AES-256 with a password
};

// The bytes of a zip archive of the parts (deflated).
std::string zipOf(const std::vector<ZipPart>& parts);

// An .odt whose office:text holds `body` (prefixes office, text, table, draw, svg declared).
std::string odtOf(const std::string& body);
// content.xml of an .odt with `body` in office:text.
std::string odtContent(const std::string& body);
// A .docx whose w:body holds `body` (prefixes w, mc, wps declared), with word/footnotes.xml
// holding `footnotes` (w:footnote elements) when it is not empty.
std::string docxOf(const std::string& body, const std::string& footnotes = {},
                   const std::string& endnotes = {});
std::string docxDocument(const std::string& body);
} // namespace readertest
