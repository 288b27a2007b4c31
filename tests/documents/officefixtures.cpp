// Office documents made by the tests from their XML.
#include "officefixtures.hpp"

#include <gtest/gtest.h>
#include <zip.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace readertest
{
namespace
{
constexpr const char* PASSWORD = "secret";
constexpr const char* ODF_NAMESPACES =
    R"(xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" )"
    R"(xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" )"
    R"(xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" )"
    R"(xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" )"
    R"(xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" )"
    R"(office:version="1.3")";
constexpr const char* WORD_NAMESPACES =
    R"(xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" )"
    R"(xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006" )"
    R"(xmlns:wps="http://schemas.microsoft.com/office/word/2010/wordprocessingShape")";
} // namespace

std::string zipOf(const std::vector<ZipPart>& parts)
{
    char path[] = "/tmp/velto-zip-XXXXXX";
    const int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    close(fd);
    int error = 0;
    zip_t* archive = zip_open(path, ZIP_CREATE | ZIP_TRUNCATE, &error);
    EXPECT_NE(archive, nullptr) << "zip error " << error;
    for (const auto& part : parts)
    {
        zip_source_t* source =
            zip_source_buffer(archive, part.content.data(), part.content.size(), 0);
        const zip_int64_t index = zip_file_add(archive, part.name.c_str(), source, 0);
        EXPECT_GE(index, 0) << zip_strerror(archive);
        if (part.encrypted)
        {
            EXPECT_EQ(zip_file_set_encryption(archive, static_cast<zip_uint64_t>(index),
                                              ZIP_EM_AES_256, PASSWORD),
                      0)
                << zip_strerror(archive);
        }
    }
    EXPECT_EQ(zip_close(archive), 0);
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    std::remove(path);
    return bytes.str();
}

std::string odtContent(const std::string& body)
{
    return std::string(R"(<?xml version="1.0" encoding="UTF-8"?><office:document-content )") +
           ODF_NAMESPACES + "><office:automatic-styles/><office:body><office:text>" + body +
           "</office:text></office:body></office:document-content>";
}

std::string odtOf(const std::string& body)
{
    return zipOf({{"mimetype", "application/vnd.oasis.opendocument.text"},
                  {"content.xml", odtContent(body)}});
}

std::string docxDocument(const std::string& body)
{
    return std::string(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:document )") +
           WORD_NAMESPACES + "><w:body>" + body + "<w:sectPr/></w:body></w:document>";
}

std::string docxOf(const std::string& body, const std::string& footnotes,
                   const std::string& endnotes)
{
    std::vector<ZipPart> parts{{"[Content_Types].xml", "<Types/>"},
                               {"word/document.xml", docxDocument(body)}};
    if (!footnotes.empty())
        parts.push_back({"word/footnotes.xml", std::string("<w:footnotes ") + WORD_NAMESPACES +
                                                   ">" + footnotes + "</w:footnotes>"});
    if (!endnotes.empty())
        parts.push_back({"word/endnotes.xml", std::string("<w:endnotes ") + WORD_NAMESPACES + ">" +
                                                  endnotes + "</w:endnotes>"});
    return zipOf(parts);
}
} // namespace readertest
