// Zip archives through libzip, read from memory.
#include "documents/ziparchive.hpp"

#include "documents/documentreader.hpp"

#include <zip.h>

#include <algorithm>

namespace velto::cli
{
namespace
{
// Opens an archive over bytes held by the caller and hands out entries that unpack piece by piece.
// ZipArchive::open() looks an entry up, rejects encrypted ones and wraps the libzip handle in a
// ZipEntry, whose read() counts the unpacked bytes against the bound; readAll() loops over read()
// and so keeps the same limit. Failures in opening or reading become DocumentError with the
// archive's name. The caller's bytes must outlive the archive, and the archive must outlive its
// entries.
constexpr std::size_t READ_CHUNK = 64 * 1024;

std::string errorText(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    // The message is copied before zip_error_fini(), which may release the text it points to.
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

bool isEncryption(int code)
{
    return code == ZIP_ER_NOPASSWD || code == ZIP_ER_ENCRNOTSUPP || code == ZIP_ER_WRONGPASSWD;
}
} // namespace

struct ZipArchive::Impl
{
    zip_t* archive = nullptr;
};

ZipArchive::ZipArchive(std::string_view bytes, std::string file)
    : m_impl(std::make_unique<Impl>()), m_file(std::move(file))
{
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the buffer; it reads from the caller's bytes without copying
    // them.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (source)
    {
        m_impl->archive = zip_open_from_source(source, ZIP_RDONLY, &error);
        // A successful open takes ownership of the source; after a failed one it is still ours to
        // free.
        if (!m_impl->archive)
            zip_source_free(source);
    }
    if (!m_impl->archive)
    {
        // The code is taken out before the error object is cleaned up, because both throws below
        // come after that.
        const int code = zip_error_code_zip(&error);
        zip_error_fini(&error);
        // An encrypted office document is an OLE compound file, not a zip archive.
        if (bytes.starts_with("\xD0\xCF\x11\xE0"))
            throw DocumentError(m_file + ": not a zip archive (an encrypted document or one of "
                                         "an older format)");
        throw DocumentError(m_file + ": not a zip archive (" + errorText(code) + ")");
    }
    zip_error_fini(&error);
}

ZipArchive::~ZipArchive()
{
    // Discarding closes the archive without writing anything back.
    if (m_impl->archive)
        zip_discard(m_impl->archive);
}

bool ZipArchive::has(const std::string& name) const
{
    return zip_name_locate(m_impl->archive, name.c_str(), 0) >= 0;
}

std::uint64_t ZipArchive::packedSize(const std::string& name) const
{
    zip_stat_t stat;
    zip_stat_init(&stat);
    // The valid bits say which fields libzip filled in, so a size that is not marked valid is
    // reported as 0.
    if (zip_stat(m_impl->archive, name.c_str(), 0, &stat) != 0 ||
        !(stat.valid & ZIP_STAT_COMP_SIZE))
        return 0;
    return stat.comp_size;
}

std::unique_ptr<ZipEntry> ZipArchive::open(const std::string& name, std::uint64_t bound) const
{
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat(m_impl->archive, name.c_str(), 0, &stat) != 0)
        throw DocumentError(m_file + ": has no " + name);
    if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE)
        throw DocumentError(m_file + ": " + name + " is encrypted");
    zip_file_t* entry = zip_fopen(m_impl->archive, name.c_str(), 0);
    if (!entry)
    {
        const int code = zip_error_code_zip(zip_get_error(m_impl->archive));
        // Encryption that the stat data did not reveal can still show up as an open error, and
        // gets the same message.
        if (isEncryption(code))
            throw DocumentError(m_file + ": " + name + " is encrypted");
        throw DocumentError(m_file + ": cannot read " + name + " (" + errorText(code) + ")");
    }
    // The constructor is private and open to ZipArchive as a friend, which std::make_unique is
    // not.
    return std::unique_ptr<ZipEntry>(new ZipEntry(entry, m_file, name, bound));
}

ZipEntry::ZipEntry(void* file, std::string archive, std::string name, std::uint64_t bound)
    : m_file(file), m_archive(std::move(archive)), m_name(std::move(name)), m_bound(bound)
{
}

ZipEntry::~ZipEntry()
{
    zip_fclose(static_cast<zip_file_t*>(m_file));
}

std::size_t ZipEntry::read(char* buffer, std::size_t size)
{
    auto* file = static_cast<zip_file_t*>(m_file);
    // One byte more than the bound may hold tells an entry that is too large.
    const std::uint64_t room = m_bound + 1 - m_read;
    // With a bound of 10 and 8 bytes read, room is 3: getting 3 makes 11 and throws. With exactly
    // 10 read, room is 1 and a result of 0 is the normal end.
    const zip_int64_t got = zip_fread(file, buffer, std::min<std::uint64_t>(size, room));
    if (got < 0)
        throw DocumentError(m_archive + ": cannot read " + m_name + " (" +
                            zip_error_strerror(zip_file_get_error(file)) + ")");
    m_read += static_cast<std::uint64_t>(got);
    if (m_read > m_bound)
        throw DocumentError(m_archive + ": " + m_name + " unpacks to more than " +
                            std::to_string(m_bound) + " bytes (refused)");
    return static_cast<std::size_t>(got);
}

std::string ZipEntry::readAll()
{
    std::string content;
    char buffer[READ_CHUNK];
    while (const std::size_t got = read(buffer, sizeof buffer))
        content.append(buffer, got);
    return content;
}
} // namespace velto::cli
