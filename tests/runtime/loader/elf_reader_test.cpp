// The RPX section reader: records in header order with names, compressed sections
// inflated, and each refusal with its message, on images made by the RPX writer and then
// bent where a case needs it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <utility>

#include "runtime/loader/elf_reader.h"
#include "runtime/writers/rpx_writer.h"

using namespace tnrx;

namespace {

std::vector<uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Reads a big-endian word, the byte order of the image's header fields.
uint32_t get32(const std::vector<uint8_t>& b, size_t at) {
    return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) | b[at + 3];
}
void set16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = uint8_t(v >> 8);
    b[at + 1] = uint8_t(v);
}
void set32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (24 - 8 * i));
}
// Byte offset of field `field` in the header entry of section `index`.
size_t entry(const std::vector<uint8_t>& image, unsigned index, unsigned field) {
    // The word at 32 is the table's file offset and the halfword at 46 is the entry size. With
    // 40-byte entries, entry(b, 6, 16) is the table offset + 240 + 16. In an ELF32 entry, field 0
    // is the name, 8 the flags, 16 the file offset and 20 the size.
    return get32(image, 32) + index * ((image[46] << 8) | image[47]) + field;
}

// A small valid image: .text (1), .data compressed (2), .bss no bits (3), then the tables.
std::vector<uint8_t> sample_image() {
    RpxWriter w;
    w.add_progbits(".text", 0x02000000, {0x60, 0, 0, 0, 0x4E, 0x80, 0x00, 0x20},
                   rpx::shf_alloc | rpx::shf_execinstr);
    uint16_t data =
        w.add_progbits(".data", 0x10000000, bytes(std::string(1000, 'd')), rpx::shf_alloc | rpx::shf_write);
    // A thousand equal bytes are stored compressed, so the reader has to inflate this section to
    // report its size of 1000.
    w.section(data).compress = true;
    w.add_nobits(".bss", 0x10001000, 0x4000);
    return w.build();
}

// The image is a function, so each call builds a new copy that the case may bend without touching
// the others.
struct Refusal {
    const char* name;
    std::function<std::vector<uint8_t>()> image;
    const char* message;
};

TEST(ElfReader, ReadsSectionsInHeaderOrder) {
    // Preset text shows that a successful read leaves the caller's message alone.
    std::string error = "untouched";
    auto sections = read_elf_sections(sample_image(), &error);
    ASSERT_TRUE(sections) << error;
    EXPECT_EQ(error, "untouched");
    ASSERT_EQ(sections->size(), 7u);  // null, 3 sections, .symtab, .strtab, .shstrtab
    const ElfSection& null_section = (*sections)[0];
    EXPECT_EQ(null_section.name, "");
    EXPECT_EQ(null_section.type, 0u);
    EXPECT_TRUE(null_section.data.empty());

    const ElfSection& text = (*sections)[1];
    EXPECT_EQ(text.name, ".text");
    EXPECT_EQ(text.type, 1u);
    EXPECT_EQ(text.flags, rpx::shf_alloc | rpx::shf_execinstr);
    EXPECT_EQ(text.addr, 0x02000000u);
    EXPECT_EQ(text.size, 8u);
    EXPECT_EQ(text.data, (std::vector<uint8_t>{0x60, 0, 0, 0, 0x4E, 0x80, 0x00, 0x20}));

    const ElfSection& data = (*sections)[2];
    EXPECT_EQ(data.name, ".data");
    EXPECT_EQ(data.flags, rpx::shf_alloc | rpx::shf_write);  // compression bit cleared
    EXPECT_EQ(data.size, 1000u);
    EXPECT_EQ(data.data, bytes(std::string(1000, 'd')));

    const ElfSection& bss = (*sections)[3];
    EXPECT_EQ(bss.name, ".bss");
    // Type 8 is SHT_NOBITS: the section has a size in memory but no bytes in the file.
    EXPECT_EQ(bss.type, 8u);
    EXPECT_EQ(bss.size, 0x4000u);
    EXPECT_TRUE(bss.data.empty());

    EXPECT_EQ((*sections)[6].name, ".shstrtab");
    // The result points into the caller's vector, so it is valid only as long as that vector is
    // unchanged.
    EXPECT_EQ(find_section(*sections, ".strtab"), &(*sections)[5]);
    EXPECT_EQ(find_section(*sections, ""), &(*sections)[0]);
    // Names must match in full; a prefix of .text finds nothing.
    EXPECT_EQ(find_section(*sections, ".tex"), nullptr);
}

TEST(ElfReader, Refusals) {
    const std::vector<Refusal> cases = {
        {"51 bytes",
         [] {
             auto b = sample_image();
             // One byte short of the 52-byte ELF32 header.
             b.resize(51);
             return b;
         },
         "not an ELF"},
        {"wrong magic",
         [] {
             auto b = sample_image();
             b[1] = 'e';
             return b;
         },
         "not an ELF"},
        {"64-bit class",
         [] {
             auto b = sample_image();
             // Byte 4 of the ELF identification is the class, where 2 means 64-bit.
             b[4] = 2;
             return b;
         },
         "not ELF32 big-endian"},
        {"little-endian",
         [] {
             auto b = sample_image();
             // Byte 5 is the data encoding, where 1 means little-endian.
             b[5] = 1;
             return b;
         },
         "not ELF32 big-endian"},
        {"52-byte image without sections",
         [] {
             auto b = sample_image();
             b.resize(52);
             // The header itself is whole, so the refusal has to come from the section count at
             // 48, now zero.
             set16(b, 48, 0);
             set16(b, 50, 0);
             return b;
         },
         "bad section header table"},
        {"entry size 39",
         [] {
             auto b = sample_image();
             // An ELF32 section entry needs 40 bytes, so 39 is the largest size that must be
             // refused.
             set16(b, 46, 39);
             return b;
         },
         "bad section header table"},
        {"name-table index equal to the count",
         [] {
             auto b = sample_image();
             // The sample has sections 0 to 6, which makes 7 the first index outside the table.
             set16(b, 50, 7);
             return b;
         },
         "bad section header table"},
        {"table beyond the image",
         [] {
             auto b = sample_image();
             // Seven entries of at least 40 bytes take 280 bytes or more, but only 100 remain
             // after this offset.
             set32(b, 32, uint32_t(b.size()) - 100);
             return b;
         },
         "bad section header table"},
        {"table offset near 2^32 does not wrap",
         [] {
             auto b = sample_image();
             // In 32-bit arithmetic, seven 40-byte entries from here would end at 0x108, which
             // looks like a place inside the file. The end has to be worked out in a wider type.
             set32(b, 32, 0xFFFFFFF0);
             return b;
         },
         "bad section header table"},
        {"file cut inside a section",
         [] {
             auto b = sample_image();
             // The header table must survive the cut, as the message expected is the one for
             // section contents and not the one for the table.
             b.resize(get32(b, entry(b, 6, 16)) + 3);  // inside .shstrtab, the last contents
             return b;
         },
         "section data out of range"},
        {"offset plus size wrapping 32 bits",
         [] {
             auto b = sample_image();
             // The section is 8 bytes long, so a 32-bit sum would wrap to 4 and pass as in range.
             set32(b, entry(b, 1, 16), 0xFFFFFFFC);
             return b;
         },
         "section data out of range"},
        {"compressed section of 3 bytes",
         [] {
             RpxWriter w;
             RpxSection s;
             s.name = ".data";
             s.flags = rpx::shf_compressed;
             // The contents are stored as given, with the flag set by hand. Three bytes cannot
             // hold the 32-bit inflated size that comes before the stream.
             s.stored = std::vector<uint8_t>{0, 0, 0};
             w.add_section(s);
             return w.build();
         },
         "compressed section too small"},
        {"compressed type 1 section of 0 bytes",
         [] {
             RpxWriter w;
             RpxSection s;
             s.name = ".data";
             s.flags = rpx::shf_compressed;
             // An empty section is still refused when it is marked compressed, because the size
             // prefix is missing. Only a no-bits section may carry the flag without contents.
             s.stored = std::vector<uint8_t>{};
             w.add_section(s);
             return w.build();
         },
         "compressed section too small"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(read_elf_sections(c.image(), &error));
        EXPECT_EQ(error, c.message);
        // The error pointer is optional, and a refusal must not write through null.
        EXPECT_FALSE(read_elf_sections(c.image(), nullptr));  // no message wanted: no crash
    }
}

// Compressed sections whose prefix does not match their stream, or whose stream is bad.
TEST(ElfReader, CompressedSectionsMustInflateToTheirStatedSize) {
    // The content is 5000 + 4 = 5004 bytes, the number the cases below are built around.
    std::vector<uint8_t> content = bytes(std::string(5000, 'x') + "tail");
    std::vector<uint8_t> stream = rpx::zlib_compress(content, 9);
    struct Case {
        const char* name;
        uint32_t stated;
        std::vector<uint8_t> stream;
        bool accepted;
    };
    // Six bytes take away the 4-byte Adler-32 checksum and the last two bytes of the deflate data.
    std::vector<uint8_t> cut(stream.begin(), stream.end() - 6);
    std::vector<uint8_t> bad_checksum = stream;
    // Only the checksum changes, so the data still inflates to the right length and the checksum
    // alone has to cause the refusal.
    bad_checksum.back() ^= 0x40;
    // The stated size must match exactly, so 5003 and 5005 both fail. Deflate can expand its input
    // by at most about 1032 times, so a size above stream.size() * 1032 can be refused before any
    // output is allocated. A stated size of zero is valid when the stream really holds nothing.
    const std::vector<Case> cases = {
        {"exact", 5004, stream, true},
        {"one byte more than stated", 5003, stream, false},
        {"one byte less than stated", 5005, stream, false},
        {"stream cut short", 5004, cut, false},
        {"bad checksum", 5004, bad_checksum, false},
        {"stated 0xFFFFFFFF", 0xFFFFFFFF, stream, false},
        {"stated beyond what the stream could hold", uint32_t(stream.size() * 1032 + 1), stream, false},
        {"stated zero with an empty stream", 0, rpx::zlib_compress({}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RpxWriter w;
        RpxSection s;
        s.name = ".rodata";
        s.addr = 0x10000000;
        s.flags = rpx::shf_alloc;
        s.compress = true;
        // Sets the size prefix and the stream separately, so that the two can disagree.
        s.stated_size = c.stated;
        s.stream = c.stream;
        w.add_section(s);
        std::string error;
        auto sections = read_elf_sections(w.build(), &error);
        if (c.accepted) {
            ASSERT_TRUE(sections) << error;
            const ElfSection& r = (*sections)[1];
            EXPECT_EQ(r.size, c.stated);
            EXPECT_EQ(r.data.size(), c.stated);
            EXPECT_EQ(r.flags, rpx::shf_alloc);
            if (c.stated == 5004) {
                EXPECT_EQ(r.data, content);
            }
        } else {
            EXPECT_FALSE(sections);
            EXPECT_EQ(error, "cannot decompress an RPX section");
        }

        // Inflated straight into a destination of the stated size instead: the same verdict
        // and message, the same bytes, and nothing written past the destination.
        std::vector<uint8_t> destination;
        std::string placed_error;
        // One destination buffer is enough: the tables the writer adds share address 0 and overlap
        // one another, so .rodata is the only section offered.
        auto placed = read_elf_sections(w.build(), &placed_error, [&](const ElfSection& section) {
            // The 64 extra bytes are a guard filled with 0xA5, and a write past the stated size
            // would change them.
            destination.assign(section.size + 64, 0xA5);
            return destination.data();
        });
        EXPECT_EQ(bool(placed), c.accepted);
        EXPECT_EQ(placed_error, c.accepted ? "" : "cannot decompress an RPX section");
        // The placer may not be called when the section is refused early, and then there is no
        // guard to check.
        if (!destination.empty()) {
            EXPECT_EQ(std::count(destination.end() - 64, destination.end(), 0xA5), 64);
        }
        if (placed && c.accepted) {
            const ElfSection& r = (*placed)[1];
            // A placed section records where its bytes went and leaves its own buffer empty.
            EXPECT_EQ(r.placed, destination.data());
            EXPECT_TRUE(r.data.empty());
            EXPECT_EQ(r.size, c.stated);
            // The other accepted case has no content, so there is nothing to compare.
            if (c.stated == 5004) {
                EXPECT_TRUE(std::equal(content.begin(), content.end(), destination.begin()));
            }
        }
    }
}

// Large compressed sections are inflated side by side; the first failure in header order
// still decides the message, whichever section finishes first.
TEST(ElfReader, LargeCompressedSectionsFailInHeaderOrder) {
    // The fixed seed gives the same bytes on each run. Random bytes hardly compress, so the
    // streams stay about as large as their contents.
    std::mt19937 rng(5);
    auto noise = [&](size_t n) {
        std::vector<uint8_t> b(n);
        for (uint8_t& v : b) v = uint8_t(rng());
        return b;
    };
    const std::vector<uint8_t> small = noise(100000), large = noise(300000);
    struct Case {
        const char* name;
        bool small_ok, large_ok, last_in_range;
        const char* message;  // null: accepted
    };
    // The sections stand in the order .rodata, .text, .data. In the last row both .rodata and
    // .data are bad, and the message must be that of .rodata, the earlier one. In the row before
    // it the two large sections are fine, so the range error of .data is reported.
    const Case cases[] = {
        {"both inflate", true, true, true, nullptr},
        {"the first is damaged", false, true, true, "cannot decompress an RPX section"},
        {"the second is damaged", true, false, true, "cannot decompress an RPX section"},
        {"a later section out of range", true, true, false, "section data out of range"},
        {"damaged before out of range", false, true, false, "cannot decompress an RPX section"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RpxWriter w;
        uint16_t index[2];
        int k = 0;
        for (const auto* content : {&small, &large}) {
            const bool ok = k == 0 ? c.small_ok : c.large_ok;
            RpxSection s;
            s.name = k == 0 ? ".rodata" : ".text";
            s.addr = k == 0 ? 0x10000000 : 0x02000000;
            s.compress = true;
            std::vector<uint8_t> stream = rpx::zlib_compress(*content, 6);
            if (!ok) stream.back() ^= 1;  // the checksum
            s.stream = stream;
            s.stated_size = uint32_t(content->size());
            index[k++] = w.add_section(s);
        }
        const uint16_t last = w.add_progbits(".data", 0x10100000, bytes("last"));
        // The offset lies far past the end of the image, so the section fails the range check
        // without any inflating.
        if (!c.last_in_range) w.section(last).stored_offset = 0xFFFFFFF0;
        // Each case runs twice, with buffers owned by the sections and with destinations from the
        // caller, and must give the same verdict and message.
        for (bool placing : {false, true}) {
            std::map<uint32_t, std::vector<uint8_t>> space;
            // Left empty, the placer means that no destinations are offered.
            SectionPlacer place;
            if (placing) {
                place = [&](const ElfSection& s) {
                    // Map entries do not move when others are added, so a pointer returned for one
                    // section stays valid while later ones get their room.
                    std::vector<uint8_t>& room = space[s.addr];
                    room.assign(s.size, 0);
                    return room.data();
                };
            }
            std::string error;
            auto sections = read_elf_sections(w.build(), &error, place);
            EXPECT_EQ(bool(sections), c.message == nullptr);
            EXPECT_EQ(error, c.message ? c.message : "");
            if (!sections) continue;
            // The view from contents() covers both ways of storing the bytes, so the same
            // comparison serves both passes.
            const std::span<const uint8_t> a = std::as_const((*sections)[index[0]]).contents();
            const std::span<const uint8_t> b = std::as_const((*sections)[index[1]]).contents();
            EXPECT_TRUE(std::equal(a.begin(), a.end(), small.begin(), small.end()));
            EXPECT_TRUE(std::equal(b.begin(), b.end(), large.begin(), large.end()));
            EXPECT_EQ((*sections)[index[1]].placed != nullptr, placing);
        }
    }
}

// Sections placed by address: each is offered with its final size, the contents land at
// the destination, and sections whose address ranges overlap are never offered (they
// keep buffers of their own, as their later copies into one space depend on their order).
TEST(ElfReader, PlacedSectionsAreOfferedOnlyWhereTheyOverlapNoOther) {
    RpxWriter w;
    const uint16_t text = w.add_progbits(".text", 0x02000000, bytes("code"));
    const uint16_t packed = w.add_progbits(".rodata", 0x10000000, bytes(std::string(3000, 'r')));
    w.section(packed).compress = true;
    const uint16_t first = w.add_progbits(".data", 0x10002000, bytes(std::string(16, 'a')));
    // The 16 bytes of .data end at 0x1000200F, which is also the first byte of .sdata. Sharing
    // that single byte is enough to keep both from being offered.
    const uint16_t second = w.add_progbits(".sdata", 0x1000200F, bytes("b"));
    const uint16_t bss = w.add_nobits(".bss", 0x10002000, 0x1000);  // no contents: no overlap
    const std::vector<uint8_t> image = w.build();

    std::map<uint32_t, std::vector<uint8_t>> space;
    // Records the addresses in the order of the calls, so the check below covers both which
    // sections were offered and their order.
    std::vector<uint32_t> offered;
    auto sections = read_elf_sections(image, nullptr, [&](const ElfSection& s) -> uint8_t* {
        offered.push_back(s.addr);
        std::vector<uint8_t>& room = space[s.addr];
        room.assign(s.size, 0);
        return room.data();
    });
    // A read without a placer gives the reference contents for the comparisons below.
    auto plain = read_elf_sections(image, nullptr);
    ASSERT_TRUE(sections && plain);
    // The tables all lie at address 0, so they overlap one another too.
    EXPECT_EQ(offered, (std::vector<uint32_t>{0x02000000, 0x10000000}));
    for (uint16_t i : {text, packed}) {
        const ElfSection& s = (*sections)[i];
        EXPECT_EQ(s.placed, space[s.addr].data());
        EXPECT_TRUE(s.data.empty());
        EXPECT_EQ(space[s.addr], (*plain)[i].data);
    }
    // Neither .data nor .sdata was offered, so each still has its bytes in its own buffer. The
    // .bss section has none in either read.
    for (uint16_t i : {first, second, bss}) {
        EXPECT_EQ((*sections)[i].placed, nullptr);
        EXPECT_EQ((*sections)[i].data, (*plain)[i].data);
    }
}

TEST(ElfReader, EdgeCasesThatAreAccepted) {
    // Entry size 64: only the first 24 bytes of each entry count.
    {
        RpxWriter w;
        w.add_progbits(".text", 0x02000000, {1, 2, 3, 4});
        w.set_header_entry_size(64);
        std::vector<uint8_t> image = w.build();
        // Byte 47 is the low half of the entry size, which confirms that the image really uses 64
        // before the reader is tested.
        ASSERT_EQ(image[47], 64);
        auto sections = read_elf_sections(image, nullptr);
        ASSERT_TRUE(sections);
        EXPECT_EQ((*sections)[1].name, ".text");
        EXPECT_EQ((*sections)[1].data, (std::vector<uint8_t>{1, 2, 3, 4}));
    }
    // A no-bits section with its offset past the end, and the compression flag set.
    {
        RpxWriter w;
        uint16_t bss = w.add_nobits(".bss", 0x10000000, 0x123456);
        // A no-bits section takes nothing from the file, so neither its offset nor its compression
        // flag may lead to a refusal.
        w.section(bss).stored_offset = 0xFFFFFFF0;
        w.section(bss).flags |= rpx::shf_compressed;
        auto sections = read_elf_sections(w.build(), nullptr);
        ASSERT_TRUE(sections);
        EXPECT_EQ((*sections)[1].size, 0x123456u);
        EXPECT_TRUE((*sections)[1].data.empty());
        // Nothing was inflated, so the flag is reported as stored, unlike a compressed section
        // with contents, whose flag is cleared.
        EXPECT_TRUE((*sections)[1].flags & rpx::shf_compressed);
    }
    // Compressed name table: names come from its inflated bytes.
    {
        RpxWriter w;
        w.add_progbits(".text", 0x02000000, {9});
        w.set_compress_tables(true);
        std::vector<uint8_t> image = w.build();
        // Section 4 is .shstrtab, after the null section, .text, .symtab and .strtab. Its flag
        // shows that the table really was stored compressed.
        EXPECT_TRUE(get32(image, entry(image, 4, 8)) & rpx::shf_compressed);
        auto sections = read_elf_sections(image, nullptr);
        ASSERT_TRUE(sections);
        EXPECT_EQ((*sections)[1].name, ".text");
        EXPECT_EQ((*sections)[4].name, ".shstrtab");
    }
    // Names at the end of the name table: one without a zero byte ends there, one at the
    // table's length is empty; two sections with one name are both kept.
    {
        RpxWriter w;
        // The four added sections take indices 1 to 4 and the name table is section 7. The names
        // of sections 3 and 4 are redirected below, so only their positions matter.
        w.add_progbits(".dup", 0, {1});
        w.add_progbits(".dup", 0, {2});
        w.add_progbits("unterminated", 0, {3});
        w.add_progbits("past", 0, {4});
        std::vector<uint8_t> image = w.build();
        // Drop the name table's final zero byte ("...\0.shstrtab\0" ends the table).
        uint32_t names_size = get32(image, entry(image, 7, 20));
        // Shrinking the size by one hides the final zero byte without moving any contents in the
        // file.
        set32(image, entry(image, 7, 20), names_size - 1);
        uint32_t shstrtab_name = get32(image, entry(image, 7, 0));
        // Skipping ".shs" leaves "trtab", a name that starts inside another one and is ended by
        // the table's edge.
        set32(image, entry(image, 3, 0), shstrtab_name + 4);  // "trtab" up to the end
        set32(image, entry(image, 4, 0), names_size - 1);     // exactly the length
        auto sections = read_elf_sections(image, nullptr);
        ASSERT_TRUE(sections);
        EXPECT_EQ((*sections)[3].name, "trtab");
        EXPECT_EQ((*sections)[4].name, "");
        EXPECT_EQ((*sections)[7].name, ".shstrtab");
        EXPECT_EQ((*sections)[1].name, ".dup");
        EXPECT_EQ((*sections)[2].name, ".dup");
        // With two sections of one name, the lookup returns the first in header order.
        EXPECT_EQ(find_section(*sections, ".dup"), &(*sections)[1]);
    }
}

}  // namespace

namespace {

// 300 sections all named at offset 0 of a 16 MiB name table without a zero byte (stored
// compressed, so the image stays small): every name runs to the table's end, and the names
// share the one table instead of costing 300 copies of it.
TEST(ElfReader, OverlappingNamesShareTheTable) {
    // A copy for each section would take 300 * 16 MiB, close to 5 GB.
    constexpr size_t table_size = 16u << 20;
    RpxWriter w;
    for (int i = 0; i < 300; ++i) {
        uint16_t s = w.add_nobits(".bss", 0x10000000, 16);
        w.section(s).name_offset = 0;
    }
    RpxSection names;
    names.name = "names";
    names.type = rpx::sht_strtab;
    names.data.assign(table_size, 'n');
    names.compress = true;
    // This section's own name starts 7 bytes in, so it is 7 characters shorter than the others.
    names.name_offset = 7;
    const uint16_t names_index = w.add_section(std::move(names));
    std::vector<uint8_t> image = w.build();
    // Confirms that the table is stored compressed; otherwise the image would be over 16 MiB.
    ASSERT_LT(image.size(), 64u << 10);
    // Halfword 50 is the name-table index in the ELF header. It is pointed at this table instead
    // of the one the writer made.
    set16(image, 50, names_index);

    std::string error;
    auto sections = read_elf_sections(image, &error);
    ASSERT_TRUE(sections) << error;
    const ElfSection& table = (*sections)[names_index];
    EXPECT_EQ(table.name.size(), table_size - 7);
    for (int i = 1; i <= 300; ++i) {
        const ElfSection& s = (*sections)[i];
        ASSERT_EQ(s.name.size(), table_size);
        // The shared pointer target and the equal start address show that each name is a view into
        // the one inflated table and not a copy.
        ASSERT_EQ(s.name_table, table.name_table);
        ASSERT_EQ(s.name.data(), s.name_table->data());
    }
}

TEST(ElfReader, StringsAtEndAtTheFirstZeroWhateverTheOrder) {
    // The length is given because the text holds zero bytes, at which a plain string literal would
    // be cut.
    const std::string table("ab\0cd\0efg", 9);
    // The offsets are unsorted and 0 appears twice, yet the results must come back in the order
    // asked. Offset 2 is itself a zero byte, 9 equals the length and 100 is past it, and each
    // gives an empty string. Offset 8 gives "g", which ends with the table.
    const std::vector<uint32_t> offsets = {7, 0, 9, 3, 1, 4, 0, 2, 100, 8};
    const std::vector<std::string_view> expected = {"fg", "ab", "", "cd", "b", "d", "ab", "", "", "g"};
    EXPECT_EQ(strings_at(table, offsets), expected);
}

}  // namespace
