// Test fixtures for the file systems: temporary folders, files written by code, and the
// sections of a .wua image taken apart so that tests can corrupt one field at a time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "fs/tree.h"
#include "tests/fixtures/temp_folder.h"

namespace tnrx::fs::test {

using Bytes = std::vector<uint8_t>;

// The tests' temporary folder under the name the fs tests use.
using TempDir = ::TempFolder;

// Writes the file, making its parent folders.
void write_file(const std::filesystem::path& path, const Bytes& bytes);
void write_text(const std::filesystem::path& path, std::string_view text);
Bytes read_file(const std::filesystem::path& path);

// The names of listed entries, in the listing's order.
std::vector<std::string> entry_names(const std::vector<TreeEntry>& entries);
// The whole file as text, or "<none>" when it cannot be read.
std::string tree_text(const Tree& tree, std::string_view path);

// Deterministic incompressible bytes.
Bytes random_bytes(std::size_t n, uint32_t seed);

uint64_t get_be(const Bytes& b, std::size_t at, int bytes);
void set_be(Bytes& b, std::size_t at, uint64_t v, int bytes);

// Footer fields of a .wua image, by their offset in the 144-byte footer.
struct WuaFooter {
    static constexpr std::size_t kSection = 0;  // + 16 * section index; + 8 for the size
    static constexpr std::size_t kTotal = 128;
    static constexpr std::size_t kVersion = 136;
    static constexpr std::size_t kMagic = 140;
};
enum WuaSection { kData = 0, kRecords = 1, kNames = 2, kTree = 3, kMetaDir = 4, kMetaData = 5 };

uint64_t footer_field(const Bytes& wua, std::size_t field);
void set_footer_field(Bytes& wua, std::size_t field, uint64_t v);
uint64_t section_offset(const Bytes& wua, WuaSection s);
uint64_t section_size(const Bytes& wua, WuaSection s);
// Byte offset in the image of file-tree entry `index`.
std::size_t tree_entry(const Bytes& wua, std::size_t index);

// Replaces one index section (records, names or tree) and lays the sections after it
// out again, fixing every offset and the total size in the footer.
Bytes replace_section(const Bytes& wua, WuaSection s, const Bytes& content);

}  // namespace tnrx::fs::test
