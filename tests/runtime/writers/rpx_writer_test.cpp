// The RPX writer: an executable like the sample title's (code and data at given
// addresses, an entry point, import sections, relocations, compressed sections) read back
// by the loader; the system zlib reads its compressed sections; write() replaces files,
// and on a disk that refuses them says why and leaves the old file.
#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <iterator>

#include "runtime/loader/rpl_loader.h"
#include "runtime/writers/rpx_writer.h"
#include "tests/fixtures/own_process.h"
#include "tests/fixtures/run_program.h"
#include "tests/fixtures/temp_folder.h"
#include "tests/fixtures/write_faults.h"

using namespace tnrx;

namespace {

// Builds executables in memory with the writer and checks them in two ways: through the loader,
// which sees sections, relocated contents and imports, and by reading header fields straight from
// the bytes. The raw checks use this big-endian read, which does no bounds check, so offsets must
// lie inside the image. The later tests cover writing to disk, where write() must leave either the
// complete new file or the old one. Section numbers returned by the add calls serve as indexes
// both into the section header table and into the loader's section list.
uint32_t get32(const std::vector<uint8_t>& b, size_t at) {
    return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) | b[at + 3];
}

// Splits each word into bytes from the top down, so the section contents are big-endian whatever
// the host's byte order.
std::vector<uint8_t> code_words(std::initializer_list<uint32_t> words) {
    std::vector<uint8_t> out;
    for (uint32_t w : words) {
        for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(w >> s));
    }
    return out;
}

TEST(RpxWriter, ExecutableReadsBackThroughTheLoader) {
    RpxWriter w;
    // Two bl instructions, lis r3, addi r3,r3 and a nop. The displacement and immediate fields are
    // zero, so what the checks find in them comes from the relocations.
    uint16_t text = w.add_progbits(".text", 0x02000000,
                                   code_words({0x48000001, 0x48000001, 0x3C600000, 0x38630000, 0x60000000}),
                                   rpx::shf_alloc | rpx::shf_execinstr);
    std::vector<uint8_t> big(100000);
    // Varying bytes make a shifted or truncated section show up, which a constant fill would hide.
    for (size_t i = 0; i < big.size(); ++i) big[i] = uint8_t(i * 7 / 13);
    uint16_t data = w.add_progbits(".data", 0x10000000, big, rpx::shf_alloc | rpx::shf_write);
    w.section(data).compress = true;
    w.add_nobits(".bss", 0x10020000, 0x8000);
    // Each import takes an 8-byte slot: the third lands at 0xC0000010, and three of them make the
    // section 24 bytes long.
    std::vector<uint32_t> core = w.add_imports("coreinit", 0xC0000000, {"OSReport", "exit", "__sti___x"});
    uint16_t gx2 = w.add_import_section("gx2", 0xC0001000, 0x40);
    // Here the caller picks the slot address, 0x10 into the 0x40-byte section, where add_imports
    // assigns the slots itself.
    uint32_t gx2_init = w.add_import(gx2, "GX2Init", 0xC0001010);
    std::vector<uint32_t> errno_import = w.add_imports("coreinit", 0xC0002000, {"errno_slot"}, true);
    uint32_t message = w.add_symbol("message", 0x10000010, data, rpx::stt_object);
    w.add_relocation(text, 0x02000000, core[0], rpx::r_ppc_rel24);
    w.add_relocation(text, 0x02000004, gx2_init, rpx::r_ppc_rel24);
    // The 16-bit relocations point at the low half of the instruction, two bytes into the word at
    // 0x02000008, because the immediate sits there in big-endian code.
    w.add_relocation(text, 0x0200000A, message, rpx::r_ppc_addr16_ha);
    // The addend counts: 0x10000010 + 4 has the low half 0x0014, which turns 0x38630000 into
    // 0x38630014.
    w.add_relocation(text, 0x0200000E, message, rpx::r_ppc_addr16_lo, 4);
    w.add_relocation(data, 0x10000000, errno_import[0], rpx::r_ppc_addr32);
    w.set_entry(0x02000000);
    w.set_compress_tables(true);
    std::vector<uint8_t> image = w.build();

    EXPECT_EQ(get32(image, 24), 0x02000000u);  // e_entry
    std::string error;
    auto module = load_rpl(image, &error);
    ASSERT_TRUE(module) << error;
    const auto& s = module->sections;
    // Stops the test before the fixed indexes below could run past the list.
    ASSERT_GE(s.size(), 11u);
    EXPECT_EQ(s[text].name, ".text");
    EXPECT_EQ(s[text].addr, 0x02000000u);
    // Branches to the import slots, displacements cut to the 24-bit field.
    EXPECT_EQ(get32(s[text].data, 0), 0x4A000001u);
    // 0xC0001010 - 0x02000004 = 0xBE00100C. Masked with 0x03FFFFFC this is 0x0200100C, and joined
    // with 0x48000001 it gives 0x4A00100D.
    EXPECT_EQ(get32(s[text].data, 4), 0x4A00100Du);
    EXPECT_EQ(get32(s[text].data, 8), 0x3C601000u);
    EXPECT_EQ(get32(s[text].data, 12), 0x38630014u);
    EXPECT_EQ(s[data].size, 100000u);
    EXPECT_EQ(get32(s[data].data, 0), 0xC0002000u);
    // The first four bytes are left out because the addr32 relocation replaced them with the
    // address of errno_slot.
    EXPECT_TRUE(std::equal(big.begin() + 4, big.end(), s[data].data.begin() + 4));
    EXPECT_EQ(s[3].name, ".bss");
    EXPECT_EQ(s[3].size, 0x8000u);
    EXPECT_EQ(s[4].name, ".fimport_coreinit");
    EXPECT_EQ(s[4].addr, 0xC0000000u);
    EXPECT_EQ(s[4].size, 24u);
    EXPECT_EQ(s[6].name, ".dimport_coreinit");
    EXPECT_NE(find_section(s, ".rela.text"), nullptr);
    EXPECT_NE(find_section(s, ".rela.data"), nullptr);

    ASSERT_EQ(module->imports.size(), 5u);
    EXPECT_EQ(module->imports[0].module, "coreinit");
    EXPECT_EQ(module->imports[0].name, "OSReport");
    EXPECT_EQ(module->imports[0].addr, 0xC0000000u);
    EXPECT_EQ(module->imports[2].name, "__sti___x");
    EXPECT_EQ(module->imports[2].addr, 0xC0000010u);
    EXPECT_EQ(module->imports[3].module, "gx2");
    EXPECT_EQ(module->imports[3].addr, 0xC0001010u);
    EXPECT_EQ(module->imports[4].name, "errno_slot");
    EXPECT_TRUE(module->imports[4].is_data);
}

// A compressed section is a u32 size prefix and a zlib stream the system zlib accepts;
// a stated size overrides the prefix.
TEST(RpxWriter, CompressedSectionsAreZlibStreams) {
    std::vector<uint8_t> content(4096, 0x5A);
    // Level 0 stores without compressing, so the stream framing is checked apart from the
    // compression itself.
    for (int level : {0, 1, 9}) {
        RpxWriter w;
        uint16_t i = w.add_progbits(".rodata", 0x10000000, content);
        w.section(i).compress = true;
        w.section(i).level = level;
        std::vector<uint8_t> image = w.build();
        // In an ELF32 header the section table offset is at byte 32, and each section header is 40
        // bytes. Within one, flags are at 8, the file offset at 16 and the size at 20.
        size_t entry = get32(image, 32) + i * 40;
        EXPECT_TRUE(get32(image, entry + 8) & rpx::shf_compressed);
        uint32_t offset = get32(image, entry + 16);
        uint32_t size = get32(image, entry + 20);
        EXPECT_EQ(get32(image, offset), 4096u);
        std::vector<uint8_t> out(4096);
        uLongf out_size = out.size();
        // The stream starts after the 4-byte prefix, so both pointer and length are adjusted by 4.
        // out_size goes in as the buffer's capacity and comes back as the number of bytes written.
        ASSERT_EQ(uncompress(out.data(), &out_size, image.data() + offset + 4, size - 4), Z_OK);
        EXPECT_EQ(out, content);
    }
    RpxWriter w;
    uint16_t i = w.add_progbits(".rodata", 0, content);
    w.section(i).compress = true;
    // One less than the real 4096, so the prefix read back can only come from the stated value.
    w.section(i).stated_size = 4095;
    std::vector<uint8_t> image = w.build();
    // Read from the inside out: the table offset, then this section's file offset, then the prefix
    // found there.
    EXPECT_EQ(get32(image, get32(image, get32(image, 32) + i * 40 + 16)), 4095u);
}

TEST(RpxWriter, TablesCanBeLeftOut) {
    RpxWriter w;
    w.add_progbits(".text", 0x02000000, {0, 0, 0, 0});
    w.set_string_table(false);
    std::string error;
    EXPECT_FALSE(load_rpl(w.build(), &error));
    EXPECT_EQ(error, "no .strtab");
    // The string table is still off, so both tables are now absent and the loader is expected to
    // name .symtab first.
    w.set_symbol_table(false);
    EXPECT_FALSE(load_rpl(w.build(), &error));
    EXPECT_EQ(error, "no .symtab");
}

TEST(RpxWriter, WriteReplacesTheFile) {
    RpxWriter w;
    w.add_progbits(".text", 0x02000000, {1, 2, 3, 4});
    const TempFolder dir;
    const std::filesystem::path path = dir / "title.rpx";
    { std::ofstream(path) << "old contents"; }
    std::string error;
    ASSERT_TRUE(w.write(path, &error)) << error;
    std::ifstream f(path, std::ios::binary);
    std::vector<uint8_t> read((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // Building again must give the same bytes as the write did, so build() has to be repeatable on
    // one writer.
    EXPECT_EQ(read, w.build());
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".tmp"));
    // The parent folder does not exist, so this must fail with a reason and not create the folder.
    EXPECT_FALSE(w.write(dir / "missing" / "title.rpx", &error));
    EXPECT_FALSE(error.empty());
}

// The writer and the sample title's build tool that calls it, on a disk that refuses the
// file: the path and the reason, and the folder as it was (the old file byte for byte).
TEST(RpxWriter, AFileThatCannotBeWrittenIsToldAndTheOldOneStays) {
    if (!alone_in_process()) return;
    RpxWriter w;
    w.add_progbits(".text", 0x02000000, std::vector<uint8_t>(300000, 0x60));
    for (const WriteFaultCase& fault : kWriteFaults) {
        SCOPED_TRACE(fault.name);
        TempFolder tmp;
        // Declared after tmp, so it is destroyed before the temporary folder it was prepared in.
        WriteFaultFolder folder;
        if (!folder.prepare(fault.fault, tmp.path(), {{"title.rpx", "old contents"}}))
            GTEST_SKIP() << "no mount namespace here";
        std::string error;
        EXPECT_FALSE(w.write(folder.target("title.rpx"), &error));
        EXPECT_EQ(error, "cannot write " + folder.reason("title.rpx", false));
#ifdef TNRX_SAMPLE_RPX_TOOL
        const RunResult r =
            run(TNRX_SAMPLE_RPX_TOOL, {folder.target("title.rpx").string(), TNRX_SAMPLE_SHADERS}, tmp);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, "tnrx_sample_rpx: cannot write " + folder.reason("title.rpx", false) + "\n");
#endif
        // Checked once after both attempts, so neither the direct write nor the tool, where it is
        // built in, may leave a change or a stray file.
        EXPECT_TRUE(folder.untouched()) << folder.listing();
    }
}

}  // namespace
