// RPX image writer: ELF header, section header table at offset 64, contents after it.
#include "runtime/writers/rpx_writer.h"

#include <zlib.h>

#include <stdexcept>

#include "platform/file_write.h"

namespace tnrx {

namespace {

// Collects sections, symbols and relocations in three vectors and turns them into one big-endian
// ELF32 byte vector. The add calls append and hand back positions, and these same positions become
// the section and symbol numbers in the image, so entries must not be reordered or removed.
// build() works on a copy: it first fixes every section's index, then fills the tables that refer
// to those indices, then writes headers and contents in one pass. write() passes that result to
// the platform's file writer.
constexpr uint32_t header_size = 52;
constexpr uint32_t table_offset = 64;

void put16(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    out[at] = uint8_t(v >> 8);
    out[at + 1] = uint8_t(v);
}
void put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    out[at] = uint8_t(v >> 24);
    out[at + 1] = uint8_t(v >> 16);
    out[at + 2] = uint8_t(v >> 8);
    out[at + 3] = uint8_t(v);
}
void append32(std::vector<uint8_t>& out, uint32_t v) {
    out.resize(out.size() + 4);
    put32(out, out.size() - 4, v);
}

// Appends name and its zero byte to a string table; returns its offset.
uint32_t add_string(std::vector<uint8_t>& table, const std::string& name) {
    // The offset is the size before the append. Equal names are not merged; each call adds its own
    // copy. With the leading zero byte already present, "ab" goes to 1 and the next name to 4.
    uint32_t at = uint32_t(table.size());
    table.insert(table.end(), name.begin(), name.end());
    table.push_back(0);
    return at;
}

// A string table (.strtab or .shstrtab) holding table.
RpxSection string_table(const char* name, std::vector<uint8_t> table, bool compress) {
    RpxSection s;
    s.name = name;
    s.type = rpx::sht_strtab;
    s.data = std::move(table);
    s.align = 1;
    s.compress = compress;
    return s;
}

// The bytes a section stores in the file.
std::vector<uint8_t> stored_bytes(const RpxSection& s) {
    // Exact stored bytes win over everything, even for null and no-bits sections, which otherwise
    // occupy no file space.
    if (s.stored) return *s.stored;
    if (s.type == rpx::sht_null || s.type == rpx::sht_nobits) return {};
    if (!s.compress) return s.data;
    std::vector<uint8_t> out;
    // stated_size changes just the prefix; the stream after it still holds all of data, so the two
    // can disagree on purpose.
    append32(out, s.stated_size ? *s.stated_size : uint32_t(s.data.size()));
    std::vector<uint8_t> stream = s.stream ? *s.stream : rpx::zlib_compress(s.data, s.level);
    out.insert(out.end(), stream.begin(), stream.end());
    return out;
}

}  // namespace

namespace rpx {

std::vector<uint8_t> symbol_entry(uint32_t name_offset, uint32_t value, uint16_t section, uint8_t type,
                                  uint8_t bind, uint32_t size) {
    std::vector<uint8_t> e(16, 0);
    put32(e, 0, name_offset);
    put32(e, 4, value);
    put32(e, 8, size);
    // Binding in the high four bits, type in the low four: a global function (1, 2) gives 0x12.
    // Byte 13 stays zero.
    e[12] = uint8_t((bind << 4) | (type & 0xF));
    put16(e, 14, section);
    return e;
}

std::vector<uint8_t> rela_entry(uint32_t offset, uint32_t symbol, uint8_t type, int32_t addend) {
    std::vector<uint8_t> e(12, 0);
    put32(e, 0, offset);
    // The symbol index takes the upper 24 bits and the type the low 8: symbol 3 with type 10 gives
    // 0x30A.
    put32(e, 4, (symbol << 8) | type);
    put32(e, 8, uint32_t(addend));
    return e;
}

std::vector<uint8_t> zlib_compress(const std::vector<uint8_t>& data, int level) {
    // compressBound gives the worst-case length, so the output buffer cannot be too small.
    // compress2 then overwrites size with the real length, which the resize below relies on. A
    // level zlib does not accept ends in the exception.
    uLongf size = compressBound(uLong(data.size()));
    std::vector<uint8_t> out(size);
    if (compress2(out.data(), &size, data.data(), uLong(data.size()), level) != Z_OK) {
        throw std::runtime_error("zlib compress2 failed");
    }
    out.resize(size);
    return out;
}

}  // namespace rpx

// Index 0 is taken in both lists before any caller can add, so 0 can mean "none" in links and in
// rela_index.
RpxWriter::RpxWriter() {
    RpxSection null_section;
    null_section.type = rpx::sht_null;
    null_section.align = 0;
    sections_.push_back(std::move(null_section));
    symbols_.push_back(Symbol{"", 0, 0, rpx::stt_notype, rpx::stb_local, 0});
}

uint16_t RpxWriter::add_section(RpxSection section) {
    sections_.push_back(std::move(section));
    return uint16_t(sections_.size() - 1);
}

uint16_t RpxWriter::add_progbits(std::string name, uint32_t addr, std::vector<uint8_t> data, uint32_t flags) {
    RpxSection s;
    s.name = std::move(name);
    s.flags = flags;
    s.addr = addr;
    s.data = std::move(data);
    return add_section(std::move(s));
}

uint16_t RpxWriter::add_nobits(std::string name, uint32_t addr, uint32_t size, uint32_t flags) {
    RpxSection s;
    s.name = std::move(name);
    s.type = rpx::sht_nobits;
    s.flags = flags;
    s.addr = addr;
    s.nobits_size = size;
    return add_section(std::move(s));
}

// at() throws std::out_of_range for an index that was not handed out.
RpxSection& RpxWriter::section(uint16_t index) { return sections_.at(index); }

uint32_t RpxWriter::add_symbol(std::string name, uint32_t value, uint16_t section, uint8_t type, uint8_t bind,
                               uint32_t size) {
    symbols_.push_back(Symbol{std::move(name), value, section, type, bind, size});
    return uint32_t(symbols_.size() - 1);
}

uint16_t RpxWriter::add_import_section(const std::string& module, uint32_t addr, uint32_t size, bool data) {
    RpxSection s;
    s.name = (data ? ".dimport_" : ".fimport_") + module;
    s.flags = data ? rpx::shf_alloc | rpx::shf_write : rpx::shf_alloc | rpx::shf_execinstr;
    s.addr = addr;
    // The slots are ordinary contents, so the zeros take up space in the file too.
    s.data.assign(size, 0);
    return add_section(std::move(s));
}

uint32_t RpxWriter::add_import(uint16_t import_section, std::string name, uint32_t addr) {
    // The symbol type follows from the section's current name, so renaming an import section
    // before this call can change it.
    uint8_t type =
        sections_.at(import_section).name.rfind(".dimport_", 0) == 0 ? rpx::stt_object : rpx::stt_func;
    return add_symbol(std::move(name), addr, import_section, type, rpx::stb_global, 0);
}

std::vector<uint32_t> RpxWriter::add_imports(const std::string& module, uint32_t addr,
                                             const std::vector<std::string>& names, bool data) {
    // Slots are 8 bytes apart: the third name gets addr + 16. An empty list still adds a section,
    // with no contents.
    uint16_t s = add_import_section(module, addr, uint32_t(8 * names.size()), data);
    std::vector<uint32_t> indices;
    for (size_t i = 0; i < names.size(); ++i) {
        indices.push_back(add_import(s, names[i], addr + uint32_t(8 * i)));
    }
    return indices;
}

void RpxWriter::add_relocation(uint16_t target, uint32_t site, uint32_t symbol, uint8_t type,
                               int32_t addend) {
    relocations_.push_back(Relocation{target, site, symbol, type, addend});
}

std::vector<uint8_t> RpxWriter::build() const {
    std::vector<RpxSection> all = sections_;

    // Relocation sections, one per target, in target order.
    std::vector<uint16_t> rela_index(sections_.size(), 0);
    // Scanning the whole list for each target groups the entries while keeping the order in which
    // they were added.
    for (uint16_t t = 0; t < sections_.size(); ++t) {
        RpxSection rela;
        for (const Relocation& r : relocations_) {
            if (r.target != t) continue;
            std::vector<uint8_t> e = rpx::rela_entry(r.site, r.symbol, r.type, r.addend);
            rela.data.insert(rela.data.end(), e.begin(), e.end());
        }
        if (rela.data.empty()) continue;
        rela.name = ".rela" + sections_[t].name;
        rela.type = rpx::sht_rela;
        rela.info = t;
        rela.entsize = 12;
        // The index is read before the push, so it is the new section's own. Its link has to wait,
        // because .symtab has no index yet.
        rela_index[t] = uint16_t(all.size());
        all.push_back(std::move(rela));
    }

    uint16_t symtab_index = 0;
    uint16_t strtab_index = 0;
    // Empty placeholders reserve both indices now: .symtab must link to .strtab, whose contents
    // are complete only after the symbols have been walked.
    if (symtab_) {
        symtab_index = uint16_t(all.size());
        all.push_back(RpxSection{});
    }
    if (strtab_) {
        strtab_index = uint16_t(all.size());
        all.push_back(RpxSection{});
    }
    std::vector<uint8_t> strings(1, 0);
    std::vector<uint8_t> symbols;
    for (size_t i = 0; i < symbols_.size(); ++i) {
        const Symbol& s = symbols_[i];
        // Symbol 0 points at the leading zero byte. Other symbols with an empty name each get a
        // zero byte of their own.
        uint32_t name = i == 0 ? 0 : add_string(strings, s.name);
        std::vector<uint8_t> e = rpx::symbol_entry(name, s.value, s.section, s.type, s.bind, s.size);
        symbols.insert(symbols.end(), e.begin(), e.end());
    }
    if (symtab_) {
        RpxSection& s = all[symtab_index];
        s.name = ".symtab";
        s.type = rpx::sht_symtab;
        s.data = std::move(symbols);
        // Stays 0 when .strtab is left out.
        s.link = strtab_index;
        s.info = 1;
        s.entsize = 16;
        s.compress = compress_tables_;
    }
    if (strtab_) all[strtab_index] = string_table(".strtab", std::move(strings), compress_tables_);
    // Now that the index of .symtab is known, the relocation sections can link to it; the link is
    // 0 when the table is left out.
    for (uint16_t t = 0; t < sections_.size(); ++t) {
        if (rela_index[t]) all[rela_index[t]].link = symtab_index;
    }

    // This table must also hold its own name, so it gets an index first, the loop adds the name,
    // and the finished table replaces the placeholder.
    uint16_t shstrtab_index = uint16_t(all.size());
    all.push_back(RpxSection{});
    std::vector<uint8_t> names(1, 0);
    std::vector<uint32_t> name_offsets;
    for (uint16_t i = 0; i < all.size(); ++i) {
        const std::string& name = i == shstrtab_index ? std::string(".shstrtab") : all[i].name;
        name_offsets.push_back(name.empty() ? 0 : add_string(names, name));
    }
    all[shstrtab_index] = string_table(".shstrtab", std::move(names), compress_tables_);

    const uint32_t count = uint32_t(all.size());
    // Contents start right after the header table: five sections with 40-byte entries give 64 +
    // 200 = 264. Fields not set below, such as the program header offset and count, stay zero.
    std::vector<uint8_t> out(table_offset + count * entry_size_, 0);
    const uint8_t ident[16] = {0x7F, 'E', 'L', 'F', 1, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    std::copy(ident, ident + 16, out.begin());
    put16(out, 16, 2);   // executable
    put16(out, 18, 20);  // 32-bit PowerPC
    put32(out, 20, 1);
    put32(out, 24, entry_);
    put32(out, 32, table_offset);
    put16(out, 40, header_size);
    put16(out, 46, entry_size_);
    put16(out, 48, count);
    put16(out, 50, shstrtab_index);

    for (uint32_t i = 0; i < count; ++i) {
        const RpxSection& s = all[i];
        std::vector<uint8_t> bytes = stored_bytes(s);
        // Alignments 0 and 1 both mean no padding, which also keeps the modulo below from dividing
        // by zero.
        uint32_t align = s.align > 1 ? s.align : 1;
        // A section without bytes keeps offset 0 and adds no padding. Otherwise, a file of 266
        // bytes with alignment 4 is padded to 268 first.
        uint32_t offset = 0;
        if (!bytes.empty()) {
            while (out.size() % align) out.push_back(0);
            offset = uint32_t(out.size());
            out.insert(out.end(), bytes.begin(), bytes.end());
        }
        uint32_t flags = s.flags;
        // With exact stored bytes the flag is not added, so the caller must put it in flags if the
        // section is to count as compressed.
        if (s.compress && !s.stored) flags |= rpx::shf_compressed;
        // For a compressed section this is the stored length, including the 4-byte prefix.
        uint32_t size = s.type == rpx::sht_nobits ? s.nobits_size : uint32_t(bytes.size());
        // An index rather than a pointer, because the insert above may have moved the buffer.
        size_t e = table_offset + i * entry_size_;
        // The overrides alter header fields alone; the bytes stay where they were laid out.
        put32(out, e + 0, s.name_offset ? *s.name_offset : name_offsets[i]);
        put32(out, e + 4, s.type);
        put32(out, e + 8, flags);
        put32(out, e + 12, s.addr);
        put32(out, e + 16, s.stored_offset ? *s.stored_offset : offset);
        put32(out, e + 20, s.stored_size ? *s.stored_size : size);
        put32(out, e + 24, s.link);
        put32(out, e + 28, s.info);
        put32(out, e + 32, s.align);
        put32(out, e + 36, s.entsize);
    }
    return out;
}

bool RpxWriter::write(const std::filesystem::path& path, std::string* error) const {
    const std::vector<uint8_t> image = build();
    // The failure object tests true when the write failed. *error is left untouched on success,
    // and an exception from build() passes through.
    if (const tnrx::platform::WriteError failure =
            tnrx::platform::write_file(path, image.data(), image.size())) {
        if (error) *error = tnrx::platform::cannot_write_line(failure);
        return false;
    }
    return true;
}

}  // namespace tnrx
