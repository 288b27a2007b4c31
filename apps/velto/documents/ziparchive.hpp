// A zip archive in memory (libzip) whose entries are read as bounded streams: an entry that
// unpacks to more than its bound is refused while it is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace velto::cli
{
class ZipEntry;

class ZipArchive
{
public:
    // Throws DocumentError naming `file` when the bytes are no zip archive.
    ZipArchive(std::string_view bytes, std::string file);
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    bool has(const std::string& name) const;
    // The packed size of an entry (0 when the archive does not say or has no such entry).
    std::uint64_t packedSize(const std::string& name) const;
    // Reads at most `bound` unpacked bytes. Throws DocumentError for a missing, encrypted or
    // unreadable entry.
    std::unique_ptr<ZipEntry> open(const std::string& name, std::uint64_t bound) const;
    const std::string& file() const { return m_file; }

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    std::string m_file;
};

class ZipEntry
{
public:
    ~ZipEntry();
    ZipEntry(const ZipEntry&) = delete;
    ZipEntry& operator=(const ZipEntry&) = delete;

    // Up to `size` bytes; 0 at the end. Throws DocumentError when the entry is damaged or
    // unpacks beyond its bound.
    std::size_t read(char* buffer, std::size_t size);
    // The whole entry (for small parts such as a manifest).
    std::string readAll();
    const std::string& name() const { return m_name; }

private:
    friend class ZipArchive;
    ZipEntry(void* file, std::string archive, std::string name, std::uint64_t bound);

    void* m_file;
    std::string m_archive;
    std::string m_name;
    std::uint64_t m_bound;
    std::uint64_t m_read = 0;
};
} // namespace velto::cli
