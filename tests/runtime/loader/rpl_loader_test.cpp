// The RPL module loader: imports from the symbol table, the five relocation types as a
// table of cases (values, sites at the section's end, refusals in their order), and the
// messages for missing tables and targets.
#include <gtest/gtest.h>

#include <random>

#include "runtime/loader/rpl_loader.h"
#include "runtime/writers/rpx_writer.h"

using namespace tnrx;

namespace {

// Takes size from the byte count, so a section that should claim more than it holds, such as a
// no-bits one, needs its size set afterwards.
ElfSection section(std::string name, uint32_t type, uint32_t addr, std::vector<uint8_t> data) {
    ElfSection s;
    s.set_name(name);
    s.type = type;
    s.addr = addr;
    s.size = uint32_t(data.size());
    s.data = std::move(data);
    return s;
}

std::vector<uint8_t> concat(const std::vector<std::vector<uint8_t>>& parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Reads a big-endian word, the guest's byte order. There is no bounds check, so at + 3 must lie
// inside d.
uint32_t word_at(const std::vector<uint8_t>& d, size_t at) {
    return (uint32_t(d[at]) << 24) | (uint32_t(d[at + 1]) << 16) | (uint32_t(d[at + 2]) << 8) | d[at + 3];
}

// Copies by the string's length, so embedded zero bytes survive; string tables depend on that.
std::vector<uint8_t> strings(const std::string& s) { return {s.begin(), s.end()}; }

// Sections: 0 null, 1 .text (0x200 bytes at 0x02000000, every word 0x48000001),
// 2 .symtab (null symbol, symbol 1 with the given value), 3 .strtab, 4 .rela.text.
std::vector<ElfSection> relocation_fixture(uint32_t symbol_value, const std::vector<uint8_t>& relocations) {
    std::vector<uint8_t> text;
    // 0x48000001 is a PowerPC branch with its link bit set, so a REL24 case shows whether opcode
    // and low bits survive. 0x80 words of 4 bytes make the 0x200 bytes the cases count from.
    for (int i = 0; i < 0x80; ++i) text.insert(text.end(), {0x48, 0x00, 0x00, 0x01});
    std::vector<ElfSection> s;
    s.push_back(section("", 0, 0, {}));
    s.push_back(section(".text", 1, 0x02000000, text));
    s.push_back(section(".symtab", 2, 0,
                        concat({rpx::symbol_entry(0, 0, 0), rpx::symbol_entry(1, symbol_value, 1)})));
    // The explicit length 5 matters: built from the bare literal, the string would end at its
    // leading zero and be empty. Symbol 1 finds "sym" at offset 1.
    s.push_back(section(".strtab", 3, 0, strings(std::string("\0sym\0", 5))));
    // Tests replace this section as s[4] and find anything they append at index 5, so the order of
    // the five sections must stay.
    s.push_back(section(".rela.text", 4, 0, relocations));
    return s;
}

// One relocation against symbol 1 of the fixture. When error is set, expect stays empty, because
// no module comes back to compare.
struct RelocationCase {
    const char* name;
    uint8_t type;
    uint32_t site;  // guest address P
    uint32_t symbol_value;
    int32_t addend;
    std::vector<uint8_t> expect;  // bytes at the site afterwards (when error is empty)
    std::string error;
};

TEST(RplLoader, RelocationTypes) {
    const uint32_t base = 0x02000000;
    const uint32_t end = base + 0x200;
    // Values are symbol plus addend in 32 bits. HA makes up for the low half being sign-extended
    // later: 0x12348000 + 0x8000 = 0x12350000 gives 0x1235, where HI gives 0x1234. REL24 subtracts
    // the site and keeps the bits under 0x03FFFFFC: 0x02000000 - 0x02000100 = 0xFFFFFF00, cut to
    // 0x03FFFF00 and joined with 0x48000001, gives 0x4BFFFF01. The last case breaks two rules at
    // once and so pins the order: the site is checked before the type.
    const std::vector<RelocationCase> cases = {
        {"ADDR16_HA of 0x12348000", 6, base + 8, 0x12340000, 0x8000, {0x12, 0x35}, ""},
        {"ADDR16_HI of 0x12348000", 5, base + 8, 0x12340000, 0x8000, {0x12, 0x34}, ""},
        {"ADDR16_LO of 0x12348000", 4, base + 8, 0x12340000, 0x8000, {0x80, 0x00}, ""},
        {"ADDR16_HA without carry", 6, base + 8, 0x12347FFF, 0, {0x12, 0x34}, ""},
        {"ADDR32", 1, base + 8, 0x10000000, 0x1234, {0x10, 0x00, 0x12, 0x34}, ""},
        {"ADDR32 with a negative addend wraps", 1, base + 8, 0x10, -0x20, {0xFF, 0xFF, 0xFF, 0xF0}, ""},
        {"REL24 back to 0x02000000 keeps opcode and LK",
         10,
         base + 0x100,
         0x02000000,
         0,
         {0x4B, 0xFF, 0xFF, 0x01},
         ""},
        {"REL24 forward", 10, base + 0x10, 0x02000100, 0, {0x48, 0x00, 0x00, 0xF1}, ""},
        {"REL24 beyond 32 MB is cut to the field", 10, base, 0x06000004, 0, {0x48, 0x00, 0x00, 0x05}, ""},
        {"ADDR32 4 bytes before the end", 1, end - 4, 0xAABBCCDD, 0, {0xAA, 0xBB, 0xCC, 0xDD}, ""},
        {"ADDR32 3 bytes before the end", 1, end - 3, 0, 0, {}, "relocation outside .text"},
        {"REL24 4 bytes before the end", 10, end - 4, base, 0, {0x4B, 0xFF, 0xFE, 0x05}, ""},
        {"REL24 3 bytes before the end", 10, end - 3, 0, 0, {}, "relocation outside .text"},
        {"ADDR16_LO 2 bytes before the end", 4, end - 2, 0x1234, 0, {0x12, 0x34}, ""},
        {"ADDR16_HI 2 bytes before the end", 5, end - 2, 0x56780000, 0, {0x56, 0x78}, ""},
        {"ADDR16_HA 2 bytes before the end", 6, end - 2, 0x9ABC8000, 0, {0x9A, 0xBD}, ""},
        {"ADDR16_LO 1 byte before the end", 4, end - 1, 0, 0, {}, "relocation outside .text"},
        {"site at the section's end", 4, end, 0, 0, {}, "relocation outside .text"},
        {"site below the section", 1, base - 4, 0, 0, {}, "relocation outside .text"},
        {"site far below wraps no subtraction", 1, 0, 0, 0, {}, "relocation outside .text"},
        {"unsupported type 2", 2, base, 0, 0, {}, "unsupported relocation type 2 in .rela.text"},
        {"unsupported type 255", 255, base, 0, 0, {}, "unsupported relocation type 255 in .rela.text"},
        {"unsupported type with a bad site reports the site",
         2,
         end - 1,
         0,
         0,
         {},
         "relocation outside .text"},
    };
    for (const RelocationCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        auto module = load_rpl_module(
            relocation_fixture(c.symbol_value, rpx::rela_entry(c.site, 1, c.type, c.addend)), &error);
        // A refusal must give both signs, an empty result and the exact message; the remaining
        // checks need a module and are skipped.
        if (!c.error.empty()) {
            EXPECT_FALSE(module);
            EXPECT_EQ(error, c.error);
            continue;
        }
        ASSERT_TRUE(module) << error;
        const std::vector<uint8_t>& text = module->sections[1].data;
        // Turns the guest address into an offset into .text, for example 0x02000008 into 8. Only
        // cases that loaded get here, so the site is inside the section.
        size_t at = c.site - base;
        EXPECT_EQ(std::vector<uint8_t>(text.begin() + at, text.begin() + at + c.expect.size()), c.expect);
        // Nothing else changed.
        for (size_t i = 0; i < text.size(); ++i) {
            if (i >= at && i < at + c.expect.size()) continue;
            // The filler repeats every four bytes, so i % 4 picks the value expected at i. This
            // catches a 16-bit type that writes four bytes, or a write beside its site.
            ASSERT_EQ(text[i], (std::vector<uint8_t>{0x48, 0, 0, 1})[i % 4]) << i;
        }
    }
}

TEST(RplLoader, RelocationEntriesAndTheirRefusals) {
    std::string error;
    // Symbol index equal to the table's length.
    EXPECT_FALSE(load_rpl_module(relocation_fixture(0, rpx::rela_entry(0x02000000, 2, 1)), &error));
    // The fixture holds symbols 0 and 1, so index 2 is the first one past the end.
    EXPECT_EQ(error, "relocation symbol out of range");

    // Several entries applied in order; a trailing partial entry is ignored; the undefined
    // symbol 0 gives its value 0.
    auto rel = concat({rpx::rela_entry(0x02000000, 1, 1, 4),
                       rpx::rela_entry(0x02000002, 1, 4, 8),
                       rpx::rela_entry(0x02000004, 0, 1, 0x77),
                       {1, 2, 3, 4, 5, 6, 7}});
    // The first entry writes 0x10000000 + 4 = 0x10000004 at offset 0, then the ADDR16_LO entry
    // overwrites bytes 2 and 3 with 0x0008. In the reverse order the word would end as 0x10000004.
    // The seven trailing bytes are fewer than the 12 of a full entry.
    auto module = load_rpl_module(relocation_fixture(0x10000000, rel), &error);
    ASSERT_TRUE(module) << error;
    EXPECT_EQ(word_at(module->sections[1].data, 0), 0x10000008u);
    EXPECT_EQ(word_at(module->sections[1].data, 4), 0x77u);

    // A failing entry after applied ones: nothing is returned.
    rel = concat({rpx::rela_entry(0x02000000, 1, 1), rpx::rela_entry(0x02000000, 1, 3)});
    // The first entry is valid alone, so the refusal comes from the second, whose type 3 is not
    // among the supported ones.
    EXPECT_FALSE(load_rpl_module(relocation_fixture(0, rel), &error));
    EXPECT_EQ(error, "unsupported relocation type 3 in .rela.text");
}

TEST(RplLoader, RelocationTargets) {
    struct Case {
        const char* name;
        std::string rela_name;
        bool nobits_data;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"no section of that name", ".rela.bogus", false, "no target section for .rela.bogus"},
        {"a name too short to name a target", ".rel", false, "no target section for .rel"},
        {"an empty name", "", false, "no target section for "},
        {"a no-bits target", ".rela.data", true, "relocation outside .data"},
        {"a target with data", ".rela.data", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = relocation_fixture(0x1234, {});
        // Replaces the fixture's empty relocation section with one entry that writes symbol 1's
        // value, 0x1234, at the start of the .data section added below.
        s[4] = section(c.rela_name, 4, 0, rpx::rela_entry(0x10000000, 1, 1));
        ElfSection data = section(".data", c.nobits_data ? 8 : 1, 0x10000000,
                                  c.nobits_data ? std::vector<uint8_t>{} : std::vector<uint8_t>(8, 0));
        // The section claims 0x100 bytes but holds none. Its site at offset 0 is within the
        // claimed size, so the expected refusal shows that the limit is the bytes present.
        if (c.nobits_data) data.size = 0x100;
        s.push_back(data);
        std::string error;
        auto module = load_rpl_module(s, &error);
        if (c.error.empty()) {
            ASSERT_TRUE(module) << error;
            EXPECT_EQ(word_at(module->sections[5].data, 0), 0x1234u);
        } else {
            EXPECT_FALSE(module);
            EXPECT_EQ(error, c.error);
        }
    }

    // Of two sections with the target's name the last is relocated; sections of type 9
    // are not read.
    auto s = relocation_fixture(0x1234, rpx::rela_entry(0x02000000, 1, 1));
    // This second .text lands at index 5 and covers the same address, so the address alone cannot
    // tell which of the two is patched.
    s.push_back(section(".text", 1, 0x02000000, std::vector<uint8_t>(4, 0)));
    // Relocation type 2 would be refused if this section were read, so a successful load shows it
    // was passed over.
    s.push_back(section(".rel.text", 9, 0, rpx::rela_entry(0x02000000, 1, 2)));
    std::string error;
    auto module = load_rpl_module(s, &error);
    ASSERT_TRUE(module) << error;
    // The first .text keeps its filler word; only the later one received 0x1234.
    EXPECT_EQ(word_at(module->sections[1].data, 0), 0x48000001u);
    EXPECT_EQ(word_at(module->sections[5].data, 0), 0x1234u);
}

TEST(RplLoader, MissingTables) {
    std::string error;
    EXPECT_FALSE(load_rpl_module({}, &error));
    EXPECT_EQ(error, "no .symtab");
    // A string table alone does not help: the symbol table is the one reported missing.
    EXPECT_FALSE(load_rpl_module({section("", 0, 0, {}), section(".strtab", 3, 0, {0})}, &error));
    EXPECT_EQ(error, "no .symtab");
    EXPECT_FALSE(load_rpl_module({section("", 0, 0, {}), section(".symtab", 2, 0, {})}, &error));
    EXPECT_EQ(error, "no .strtab");
    // Found by name, not by type.
    EXPECT_FALSE(load_rpl_module({section(".symtab", 2, 0, {}), section(".names", 3, 0, {0})}, &error));
    EXPECT_EQ(error, "no .strtab");
    // The symbol table is the opposite: type 2 is enough, whatever its name, while .strtab is
    // accepted with type 1. Both may be empty, and a null error pointer is allowed.
    EXPECT_TRUE(load_rpl_module({section(".t", 2, 0, {}), section(".strtab", 1, 0, {})}, nullptr));
    // load_rpl passes the reader's messages on.
    EXPECT_FALSE(load_rpl({1, 2, 3}, &error));
    EXPECT_EQ(error, "not an ELF");
}

TEST(RplLoader, Imports) {
    std::vector<ElfSection> s;
    s.push_back(section("", 0, 0, {}));
    // The nine characters of ".fimport_" or ".dimport_" are cut off to get the module name. So
    // ".fimport_" alone gives an empty module, ".fimport_gx2.rpl" keeps its ending, and
    // ".fimport", with eight characters, is no import section.
    s.push_back(section(".fimport_coreinit", 1, 0xC0000000, std::vector<uint8_t>(32, 0)));
    s.push_back(section(".dimport_coreinit", 1, 0xC0000100, std::vector<uint8_t>(8, 0)));
    s.push_back(section(".fimport_", 1, 0xC0000200, std::vector<uint8_t>(8, 0)));
    s.push_back(section(".fimport_gx2.rpl", 1, 0xC0000300, std::vector<uint8_t>(8, 0)));
    s.push_back(section(".fimport", 1, 0xC0000400, std::vector<uint8_t>(8, 0)));
    s.push_back(section(".text", 1, 0x02000000, std::vector<uint8_t>(8, 0)));
    const char raw_names[] = "\0OSReport\0exit\0errno_slot\0anon\0GX2Init\0not_import\0local";
    // sizeof counts the literal's closing zero, so the last name is terminated like the others.
    std::string names(raw_names, sizeof(raw_names));
    // Finds the first occurrence, so a name added to the table must not appear earlier inside a
    // longer one.
    auto off = [&](const char* n) { return uint32_t(names.find(n)); };
    // The third argument is the index of the section in s that holds the symbol, so inserting a
    // section before .text means renumbering these entries.
    std::vector<uint8_t> symtab = concat({
        rpx::symbol_entry(0, 0, 0),
        rpx::symbol_entry(off("OSReport"), 0xC0000000, 1),
        rpx::symbol_entry(off("exit"), 0xC0000008, 1),
        rpx::symbol_entry(off("exit"), 0xC0000010, 1),                          // duplicates stay
        rpx::symbol_entry(0, 0xC0000000, 1, rpx::stt_section, rpx::stb_local),  // not an import
        rpx::symbol_entry(off("errno_slot"), 0xC0000100, 2, rpx::stt_object),
        rpx::symbol_entry(off("anon"), 0xC0000200, 3),
        rpx::symbol_entry(off("GX2Init"), 0xC0000300, 4),
        rpx::symbol_entry(off("not_import"), 0xC0000400, 5),  // name below nine characters
        rpx::symbol_entry(off("local"), 0x02000000, 6),
        rpx::symbol_entry(0xFFFF, 0xC0000018, 1),            // name offset out of the table
        rpx::symbol_entry(off("OSReport"), 0xC0000000, 99),  // section index out of range
        {0, 0, 0, 1, 0, 0, 0, 0},                            // partial entry
    });
    s.push_back(section(".symtab", 2, 0, symtab));
    s.push_back(section(".strtab", 3, 0, strings(names)));
    std::string error;
    auto module = load_rpl_module(s, &error);
    ASSERT_TRUE(module) << error;
    struct Expect {
        std::string module, name;
        bool is_data;
        uint32_t addr;
    };
    // Imports keep symbol table order. A name offset outside the table still yields an import,
    // with an empty name, whereas a section index out of range drops the symbol.
    const std::vector<Expect> expect = {
        {"coreinit", "OSReport", false, 0xC0000000},
        {"coreinit", "exit", false, 0xC0000008},
        {"coreinit", "exit", false, 0xC0000010},
        {"coreinit", "errno_slot", true, 0xC0000100},
        {"", "anon", false, 0xC0000200},
        {"gx2.rpl", "GX2Init", false, 0xC0000300},
        {"coreinit", "", false, 0xC0000018},
    };
    ASSERT_EQ(module->imports.size(), expect.size());
    for (size_t i = 0; i < expect.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(module->imports[i].module, expect[i].module);
        EXPECT_EQ(module->imports[i].name, expect[i].name);
        EXPECT_EQ(module->imports[i].is_data, expect[i].is_data);
        EXPECT_EQ(module->imports[i].addr, expect[i].addr);
    }
    // Import sections stay in the module under their full names and at their old indices; only the
    // import's module string loses the prefix.
    EXPECT_EQ(module->sections.size(), s.size());
    EXPECT_EQ(module->sections[1].name, ".fimport_coreinit");
}

// With two symbol tables the last one counts, for imports and relocation indices alike.
TEST(RplLoader, LastSymbolTableCounts) {
    // The relocation section comes before the second symbol table, so the table has to be chosen
    // before any relocation is applied.
    auto s = relocation_fixture(0x11111111, rpx::rela_entry(0x02000000, 1, 1));
    s.push_back(
        section(".symtab2", 2, 0, concat({rpx::symbol_entry(0, 0, 0), rpx::symbol_entry(1, 0x22222222, 1)})));
    auto module = load_rpl_module(s, nullptr);
    ASSERT_TRUE(module);
    EXPECT_EQ(word_at(module->sections[1].data, 0), 0x22222222u);
}

// Damaged images (bytes flipped, header fields and sizes set to extremes, files cut) are
// refused or loaded, never read out of bounds; run under a sanitizer to see the latter.
TEST(RplLoader, DamagedImagesAreHandledSafely) {
    // The undamaged image mixes plain and compressed sections, imports and two relocation types,
    // so that damage can strike each of these paths.
    RpxWriter w;
    uint16_t text = w.add_progbits(".text", 0x02000000, std::vector<uint8_t>(64, 0x48));
    uint16_t data = w.add_progbits(".data", 0x10000000, std::vector<uint8_t>(3000, 7));
    w.section(data).compress = true;
    std::vector<uint32_t> imports = w.add_imports("coreinit", 0xC0000000, {"OSReport", "exit"});
    w.add_relocation(text, 0x02000000, imports[0], rpx::r_ppc_rel24);
    w.add_relocation(data, 0x10000004, imports[1], rpx::r_ppc_addr32);
    w.set_compress_tables(true);
    const std::vector<uint8_t> good = w.build();
    // If the starting image did not load, the refusals below would prove nothing.
    ASSERT_TRUE(load_rpl(good, nullptr));

    // The fixed seed gives the same damage on each run, so a failing round can be repeated.
    std::mt19937 rng(77);
    const uint32_t extremes[] = {0, 1, 3, 4, 0x7FFFFFFF, 0x80000000, 0xFFFFFFF0, 0xFFFFFFFC, 0xFFFFFFFF};
    int loaded = 0;
    for (int round = 0; round < 20000; ++round) {
        std::vector<uint8_t> image = good;
        switch (round % 3) {
            case 0:
                for (int i = 0, n = 1 + rng() % 4; i < n; ++i)
                    image[rng() % image.size()] ^= uint8_t(1 << (rng() % 8));
                break;
            case 1: {
                size_t at = rng() % (image.size() - 4);
                // Treats offset 64 as the start of the section headers, 40 bytes each in 32-bit
                // ELF, and picks one of the first six words, name to size. Header 2, word 5 gives
                // 64 + 80 + 20 = 164.
                if (rng() % 2) at = 64 + 40 * (rng() % 12) + 4 * (rng() % 6);  // a header field
                // Leaves only the switch: the image goes on to the loader unchanged.
                if (at + 4 > image.size()) break;
                uint32_t v = extremes[rng() % 9];
                // Stores the value big-endian, so that the reader sees exactly the chosen extreme.
                for (int i = 0; i < 4; ++i) image[at + i] = uint8_t(v >> (24 - 8 * i));
                break;
            }
            // The new length is below the full one and may be 0.
            default: image.resize(rng() % image.size()); break;
        }
        std::string error;
        if (load_rpl(image, &error)) {
            ++loaded;
        } else {
            EXPECT_FALSE(error.empty());
        }
    }
    // Guards against a loader that refuses everything, which would satisfy the check in the loop.
    EXPECT_GT(loaded, 0);
}

}  // namespace

namespace {

// 20,000 imports all named at offset 0 of a 16 MiB .strtab without a zero byte, from one
// import section whose name is long: the imports' strings are views into the module's
// tables, so loading costs the tables' size, not one copy of them per symbol.
TEST(RplLoader, ImportNamesShareTheModulesTables) {
    // One copy of the name per symbol would take 20,000 times 16 MiB, over 300 GiB, so a loader
    // that copies could not finish this test.
    constexpr size_t table_size = 16u << 20;
    constexpr uint32_t count = 20000;
    RpxWriter w;
    const std::string module_name(4096, 'm');
    const uint16_t imports = w.add_import_section(module_name, 0xC0000000, 8);
    std::vector<uint8_t> symbols = rpx::symbol_entry(0, 0, 0, rpx::stt_notype, rpx::stb_local);
    for (uint32_t i = 0; i < count; ++i) {
        std::vector<uint8_t> e = rpx::symbol_entry(0, 0xC0000000 + 8 * i, imports);
        symbols.insert(symbols.end(), e.begin(), e.end());
    }
    RpxSection symtab;
    symtab.name = ".symtab";
    symtab.type = rpx::sht_symtab;
    symtab.data = std::move(symbols);
    symtab.compress = true;
    w.add_section(std::move(symtab));
    RpxSection strtab;
    strtab.name = ".strtab";
    strtab.type = rpx::sht_strtab;
    // No zero byte ends the name, so it runs to the end of the table and its length must come out
    // as table_size.
    strtab.data.assign(table_size, 's');
    strtab.compress = true;
    w.add_section(std::move(strtab));
    // The test adds its own two tables above, so the writer is told not to supply them.
    w.set_symbol_table(false);
    w.set_string_table(false);
    const std::vector<uint8_t> image = w.build();
    // Shows that compression took effect: 16 MiB of one repeated letter must shrink to an image
    // below 1 MiB.
    ASSERT_LT(image.size(), 1u << 20);

    std::string error;
    auto module = load_rpl(image, &error);
    ASSERT_TRUE(module) << error;
    ASSERT_EQ(module->imports.size(), count);
    const std::string_view module_view = module->sections[imports].name.substr(9);
    for (const RplImport& import : module->imports) {
        ASSERT_EQ(import.name.size(), table_size);
        // Comparing addresses rather than text is the point: equal pointers prove that each import
        // refers to the module's own table. These views are valid only as long as that storage
        // lives.
        ASSERT_EQ(import.name.data(), module->symbol_names->data());
        ASSERT_EQ(import.module.data(), module_view.data());
        ASSERT_EQ(import.module.size(), module_name.size());
    }
}

}  // namespace
