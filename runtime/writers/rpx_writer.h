// Builds RPX images (big-endian ELF32) for tests and the sample title: sections of any
// type and address, zlib-compressed sections, symbol and string tables, import sections
// and relocation sections. Not thread-safe; build() may be called any number of times.
//
//   RpxWriter w;
//   uint16_t text = w.add_progbits(".text", 0x02000000, code, rpx::shf_alloc | rpx::shf_execinstr);
//   uint16_t core = w.add_import_section("coreinit", 0xC0000000, 0x100);
//   uint32_t report = w.add_import(core, "OSReport", 0xC0000000);
//   w.add_relocation(text, 0x02000010, report, rpx::r_ppc_rel24);
//   w.set_entry(0x02000000);
//   std::vector<uint8_t> image = w.build();
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tnrx {

namespace rpx {
constexpr uint32_t sht_null = 0;
constexpr uint32_t sht_progbits = 1;
constexpr uint32_t sht_symtab = 2;
constexpr uint32_t sht_strtab = 3;
constexpr uint32_t sht_rela = 4;
constexpr uint32_t sht_nobits = 8;

constexpr uint32_t shf_write = 0x1;
constexpr uint32_t shf_alloc = 0x2;
constexpr uint32_t shf_execinstr = 0x4;
constexpr uint32_t shf_compressed = 0x08000000;

constexpr uint8_t stt_notype = 0;
constexpr uint8_t stt_object = 1;
constexpr uint8_t stt_func = 2;
constexpr uint8_t stt_section = 3;
constexpr uint8_t stb_local = 0;
constexpr uint8_t stb_global = 1;

constexpr uint8_t r_ppc_addr32 = 1;
constexpr uint8_t r_ppc_addr16_lo = 4;
constexpr uint8_t r_ppc_addr16_hi = 5;
constexpr uint8_t r_ppc_addr16_ha = 6;
constexpr uint8_t r_ppc_rel24 = 10;

// One 16-byte symbol-table entry and one 12-byte relocation entry, big-endian, for
// sections assembled by hand.
std::vector<uint8_t> symbol_entry(uint32_t name_offset, uint32_t value, uint16_t section,
                                  uint8_t type = stt_func, uint8_t bind = stb_global, uint32_t size = 0);
std::vector<uint8_t> rela_entry(uint32_t offset, uint32_t symbol, uint8_t type, int32_t addend = 0);

// A zlib stream of data at the given level (0-9), as the system zlib makes it.
std::vector<uint8_t> zlib_compress(const std::vector<uint8_t>& data, int level = 6);
}  // namespace rpx

// One section as the writer lays it out. Everything beyond name/type/flags/addr/data is
// optional; the overrides exist to build malformed images.
struct RpxSection {
    std::string name;
    uint32_t type = rpx::sht_progbits;
    uint32_t flags = 0;
    uint32_t addr = 0;
    std::vector<uint8_t> data;  // contents as loaded (before compression)
    uint32_t nobits_size = 0;   // sh_size of a no-bits (type 8) section
    uint32_t link = 0;
    uint32_t info = 0;
    uint32_t align = 4;
    uint32_t entsize = 0;

    // Stored as a u32 big-endian inflated size and a zlib stream, flag 0x08000000 set.
    bool compress = false;
    int level = 6;
    std::optional<uint32_t> stated_size;         // size prefix instead of data.size()
    std::optional<std::vector<uint8_t>> stream;  // zlib stream instead of compressing data

    std::optional<std::vector<uint8_t>> stored;  // exact stored bytes, replacing all above
    std::optional<uint32_t> name_offset;         // sh_name
    std::optional<uint32_t> stored_offset;       // sh_offset
    std::optional<uint32_t> stored_size;         // sh_size
};

class RpxWriter {
public:
    // Section 0 (the null section) is present from the start; sections added get 1, 2, ...
    // At build() the writer appends one ".rela<target>" section per section that has
    // relocations (in target order), then ".symtab", ".strtab" and ".shstrtab".
    RpxWriter();

    uint16_t add_section(RpxSection section);
    uint16_t add_progbits(std::string name, uint32_t addr, std::vector<uint8_t> data,
                          uint32_t flags = rpx::shf_alloc);
    uint16_t add_nobits(std::string name, uint32_t addr, uint32_t size,
                        uint32_t flags = rpx::shf_alloc | rpx::shf_write);
    // The section at index (0 = null section) for further changes; valid until the next add.
    RpxSection& section(uint16_t index);

    // A symbol-table entry; returns its index (0 is the null symbol).
    uint32_t add_symbol(std::string name, uint32_t value, uint16_t section, uint8_t type = rpx::stt_func,
                        uint8_t bind = rpx::stb_global, uint32_t size = 0);

    // A section ".fimport_<module>" (".dimport_<module>" for data) at addr with size bytes
    // of zeroed slots; module may end in ".rpl".
    uint16_t add_import_section(const std::string& module, uint32_t addr, uint32_t size, bool data = false);
    // An imported symbol whose slot is at addr inside import_section; returns its index.
    uint32_t add_import(uint16_t import_section, std::string name, uint32_t addr);
    // An import section at addr with one 8-byte slot per name, in order; returns the
    // symbol indices.
    std::vector<uint32_t> add_imports(const std::string& module, uint32_t addr,
                                      const std::vector<std::string>& names, bool data = false);

    // A relocation at guest address site inside target, against symbol.
    void add_relocation(uint16_t target, uint32_t site, uint32_t symbol, uint8_t type, int32_t addend = 0);

    void set_entry(uint32_t addr) { entry_ = addr; }
    // Generated tables: leave out .symtab or .strtab, compress all three.
    void set_symbol_table(bool present) { symtab_ = present; }
    void set_string_table(bool present) { strtab_ = present; }
    void set_compress_tables(bool compress) { compress_tables_ = compress; }
    // Bytes per section header entry (40 by default; more leaves zero padding after each).
    void set_header_entry_size(uint16_t size) { entry_size_ = size < 40 ? 40 : size; }

    std::vector<uint8_t> build() const;
    // build() written to path whole, through a temporary beside it (an old file stays on
    // failure); false with "cannot write <path>: <reason>" in *error (may be null).
    bool write(const std::filesystem::path& path, std::string* error) const;

private:
    struct Symbol {
        std::string name;
        uint32_t value;
        uint16_t section;
        uint8_t type;
        uint8_t bind;
        uint32_t size;
    };
    struct Relocation {
        uint16_t target;
        uint32_t site;
        uint32_t symbol;
        uint8_t type;
        int32_t addend;
    };

    std::vector<RpxSection> sections_;
    std::vector<Symbol> symbols_;
    std::vector<Relocation> relocations_;
    uint32_t entry_ = 0;
    bool symtab_ = true;
    bool strtab_ = true;
    bool compress_tables_ = false;
    uint16_t entry_size_ = 40;
};

}  // namespace tnrx
