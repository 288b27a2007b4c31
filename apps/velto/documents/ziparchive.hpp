// A zip archive in memory (libzip) whose entries are read as bounded streams: an entry may unpack
// to at most a fixed share of its packed size, so a zip bomb is refused while it is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace velto::cli
{
// An entry unpacks to at most max(MIN_UNPACKED_BOUND, MAX_PACKING_RATIO × its packed size) and
// never more than MAX_UNPACKED_BOUND bytes (the input bound of a file).
inline constexpr std::uint64_t MIN_UNPACKED_BOUND = 16u << 20;
inline constexpr std::uint64_t MAX_PACKING_RATIO = 100;
inline constexpr std::uint64_t MAX_UNPACKED_BOUND = 1u << 30;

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
    // Throws DocumentError for a missing, encrypted or unreadable entry.
    std::unique_ptr<ZipEntry> open(const std::string& name) const;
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
