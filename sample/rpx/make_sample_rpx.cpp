// tnrx_sample_rpx <out.rpx>: writes the sample title's executable: its code (the same
// instructions the sample translation carries out), strings, data and bss, an import
// section per module with every import of the game at the sample's import addresses,
// the default-heap data imports, and the relocations that tie them together.
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "runtime/import_stub_decls.h"
#include "runtime/writers/rpx_writer.h"
#include "sample/rpx/ppc_encode.h"
#include "sample/sample_layout.h"

using namespace tnrx::sample;

namespace {

struct ImportRow {
    const char* name;  // "module.export"
    uint32_t first, last, index, count;
};

#define TNRX_SAMPLE_IMPORT_NAME(stub, name, first, last, index, count) ImportRow{name, first, last, index, count},
const ImportRow kImports[] = {TNRX_FOR_EACH_IMPORT_STUB(TNRX_SAMPLE_IMPORT_NAME)};

// What a word of code refers to through a relocation.
enum class Ref { none, import, high_adjusted, low };

struct Word {
    uint32_t address;
    uint32_t value;
    Ref ref = Ref::none;
    const char* target = nullptr;  // an import's "module.export", or a data section's symbol
    uint32_t addend = 0;            // guest address within that section
};

constexpr uint32_t ha(uint32_t a) { return (a + 0x8000) >> 16; }
constexpr uint32_t lo(uint32_t a) { return a & 0xFFFF; }

// lis rd,X@ha / addi rd,rd,X@l for an address in .rodata, .data or .bss.
void load_address(std::vector<Word>& code, uint32_t at, uint32_t rd, const char* section, uint32_t a) {
    code.push_back({at, ppc::lis(rd, int32_t(int16_t(ha(a)))), Ref::high_adjusted, section, a});
    code.push_back({at + 4, ppc::addi(rd, rd, int32_t(int16_t(lo(a)))), Ref::low, section, a});
}

Word call_import(uint32_t at, const char* import) { return {at, 0x48000001, Ref::import, import}; }

std::vector<Word> sample_code() {
    using namespace ppc;
    std::vector<Word> c;
    const uint32_t fail = 0x02E84490, common_exit = 0x02E84494;
    // __rpx_start
    c.push_back({0x02E84370, mflr(0)});
    c.push_back({0x02E84374, stw(0, 4, 1)});
    c.push_back({0x02E84378, stwu(1, -32, 1)});
    c.push_back({0x02E8437C, stw(31, 28, 1)});
    c.push_back({0x02E84380, stw(30, 24, 1)});
    c.push_back({0x02E84384, mr(31, 3)});
    c.push_back({0x02E84388, mr(30, 4)});
    c.push_back(call_import(0x02E8438C, "nn_uds.__sti___11_uds_Api_cpp_f5d9abb2"));
    c.push_back(call_import(0x02E84390, "coreinit.OSIsDebuggerInitialized"));
    c.push_back({0x02E84394, cmpwi(0, 3, 0)});
    c.push_back({0x02E84398, beq(0, 0x02E84398, 0x02E843A0)});
    c.push_back({0x02E8439C, trap()});
    load_address(c, 0x02E843A0, 3, "rodata", kRodataBase + kStartFormat);
    c.push_back({0x02E843A8, mr(4, 31)});
    c.push_back({0x02E843AC, lwz(5, 0, 30)});
    c.push_back({0x02E843B0, addi(6, 1, 32)});
    c.push_back({0x02E843B4, crclr(6)});
    c.push_back(call_import(0x02E843B8, "coreinit.OSReport"));
    load_address(c, 0x02E843BC, 3, "bss", kThreadBlock);
    c.push_back({0x02E843C4, lis(4, int32_t(int16_t(ha(kThreadEntryWord)))), Ref::high_adjusted, "data", kThreadEntryWord});
    c.push_back({0x02E843C8, lwz(4, int32_t(int16_t(lo(kThreadEntryWord))), 4), Ref::low, "data", kThreadEntryWord});
    c.push_back({0x02E843CC, li(5, kThreadArgc)});
    load_address(c, 0x02E843D0, 6, "rodata", kRodataBase + kThreadArgument);
    load_address(c, 0x02E843D8, 7, "bss", kThreadStackTop);
    c.push_back({0x02E843E0, lis(8, int32_t(kThreadStackSize >> 16))});
    c.push_back({0x02E843E4, li(9, 16)});
    c.push_back({0x02E843E8, li(10, 2)});
    c.push_back(call_import(0x02E843EC, "coreinit.OSCreateThread"));
    c.push_back({0x02E843F0, cmpwi(0, 3, 0)});
    c.push_back({0x02E843F4, beq(0, 0x02E843F4, fail)});
    load_address(c, 0x02E843F8, 3, "bss", kThreadBlock);
    c.push_back(call_import(0x02E84400, "coreinit.OSResumeThread"));
    load_address(c, 0x02E84404, 3, "bss", kThreadBlock);
    load_address(c, 0x02E8440C, 4, "bss", kJoinResult);
    c.push_back(call_import(0x02E84414, "coreinit.OSJoinThread"));
    c.push_back({0x02E84418, lis(4, int32_t(int16_t(ha(kJoinResult)))), Ref::high_adjusted, "bss", kJoinResult});
    c.push_back({0x02E8441C, lwz(4, int32_t(int16_t(lo(kJoinResult))), 4), Ref::low, "bss", kJoinResult});
    load_address(c, 0x02E84420, 3, "rodata", kRodataBase + kJoinFormat);
    c.push_back({0x02E84428, crclr(6)});
    c.push_back(call_import(0x02E8442C, "coreinit.OSReport"));
    c.push_back({0x02E84430, lis(11, int32_t(int16_t(ha(kDefaultHeapAlloc))))});
    c.push_back({0x02E84434, lwz(12, int32_t(int16_t(lo(kDefaultHeapAlloc))), 11)});
    c.push_back({0x02E84438, li(3, int32_t(kHeapBlockSize))});
    c.push_back({0x02E8443C, mtctr(12)});
    c.push_back({0x02E84440, bctrl()});
    c.push_back({0x02E84444, mr(31, 3)});
    c.push_back({0x02E84448, cmpwi(0, 31, 0)});
    c.push_back({0x02E8444C, beq(0, 0x02E8444C, fail)});
    c.push_back({0x02E84450, lis(9, int32_t(int16_t(kHeapPattern >> 16)))});
    c.push_back({0x02E84454, ori(9, 9, kHeapPattern & 0xFFFF)});
    c.push_back({0x02E84458, stw(9, 0, 31)});
    c.push_back({0x02E8445C, lwz(5, 0, 31)});
    c.push_back({0x02E84460, mr(4, 31)});
    load_address(c, 0x02E84464, 3, "rodata", kRodataBase + kHeapFormat);
    c.push_back({0x02E8446C, crclr(6)});
    c.push_back(call_import(0x02E84470, "coreinit.OSReport"));
    c.push_back({0x02E84474, lis(11, int32_t(int16_t(ha(kDefaultHeapFree))))});
    c.push_back({0x02E84478, lwz(12, int32_t(int16_t(lo(kDefaultHeapFree))), 11)});
    c.push_back({0x02E8447C, mr(3, 31)});
    c.push_back({0x02E84480, mtctr(12)});
    c.push_back({0x02E84484, bctrl()});
    c.push_back({0x02E84488, li(31, kExitCode)});
    c.push_back({0x02E8448C, b(0x02E8448C, common_exit)});
    c.push_back({fail, li(31, 1)});
    load_address(c, common_exit, 3, "rodata", kRodataBase + kExitFormat);
    c.push_back({0x02E8449C, mr(4, 31)});
    c.push_back({0x02E844A0, crclr(6)});
    c.push_back(call_import(0x02E844A4, "coreinit.OSReport"));
    c.push_back({0x02E844A8, mr(3, 31)});
    c.push_back(call_import(0x02E844AC, "coreinit.exit"));
    c.push_back({0x02E844B0, lwz(30, 24, 1)});
    c.push_back({0x02E844B4, lwz(31, 28, 1)});
    c.push_back({0x02E844B8, addi(1, 1, 32)});
    c.push_back({0x02E844BC, lwz(0, 4, 1)});
    c.push_back({0x02E844C0, mtlr(0)});
    c.push_back({0x02E844C4, blr()});
    // the guest thread
    c.push_back({0x02E84500, mflr(0)});
    c.push_back({0x02E84504, stw(0, 4, 1)});
    c.push_back({0x02E84508, stwu(1, -16, 1)});
    c.push_back({0x02E8450C, mr(5, 4)});
    c.push_back({0x02E84510, mr(4, 3)});
    load_address(c, 0x02E84514, 3, "rodata", kRodataBase + kThreadFormat);
    c.push_back({0x02E8451C, crclr(6)});
    c.push_back(call_import(0x02E84520, "coreinit.OSReport"));
    c.push_back({0x02E84524, li(3, kThreadResult)});
    c.push_back({0x02E84528, addi(1, 1, 16)});
    c.push_back({0x02E8452C, lwz(0, 4, 1)});
    c.push_back({0x02E84530, mtlr(0)});
    c.push_back({0x02E84534, blr()});
    return c;
}

void put_be32(std::vector<uint8_t>& bytes, uint32_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[offset + i] = uint8_t(value >> (24 - 8 * i));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tnrx_sample_rpx <out.rpx>\n");
        return 2;
    }
    RpxWriter w;
    const std::vector<Word> code = sample_code();
    std::vector<uint8_t> text(kTextSize, 0);
    for (const Word& word : code) put_be32(text, word.address - kTextBase, word.value);
    const uint16_t text_section = w.add_progbits(".text", kTextBase, text, rpx::shf_alloc | rpx::shf_execinstr);
    w.section(text_section).compress = true;

    std::vector<uint8_t> rodata(kRodataSize, 0);
    for (const SampleString& s : kStrings) std::memcpy(rodata.data() + s.offset, s.text, std::strlen(s.text) + 1);
    const uint16_t rodata_section = w.add_progbits(".rodata", kRodataBase, rodata);
    const uint16_t data_section =
        w.add_progbits(".data", kDataBase, std::vector<uint8_t>(kDataSize, 0), rpx::shf_alloc | rpx::shf_write);
    const uint16_t bss_section = w.add_nobits(".bss", kBssBase, kBssSize);

    std::map<std::string, uint32_t> symbols;
    symbols["rodata"] = w.add_symbol(".rodata", kRodataBase, rodata_section, rpx::stt_section, rpx::stb_local);
    symbols["data"] = w.add_symbol(".data", kDataBase, data_section, rpx::stt_section, rpx::stb_local);
    symbols["bss"] = w.add_symbol(".bss", kBssBase, bss_section, rpx::stt_section, rpx::stb_local);
    w.add_symbol("__rpx_start", kRpxStart, text_section);
    const uint32_t thread_entry = w.add_symbol("sample_thread_entry", kThreadEntry, text_section);

    // One import section per module, covering its range.
    std::map<std::string, uint16_t> import_sections;
    for (const ImportRow& row : kImports) {
        const std::string full = row.name;
        const std::string module = full.substr(0, full.find('.'));
        if (!import_sections.count(module)) {
            import_sections[module] = w.add_import_section(module, row.first, row.last - row.first + 8);
        }
        symbols[full] = w.add_import(import_sections[module], full.substr(module.size() + 1),
                                     import_address(row.first, row.last, row.index, row.count));
    }
    w.add_imports("coreinit", kDataImportBase,
                  std::vector<std::string>(std::begin(kDataImports), std::end(kDataImports)), true);

    for (const Word& word : code) {
        switch (word.ref) {
            case Ref::none: break;
            case Ref::import:
                w.add_relocation(text_section, word.address, symbols.at(word.target), rpx::r_ppc_rel24);
                break;
            case Ref::high_adjusted:
            case Ref::low: {
                const uint32_t base = word.target == std::string("rodata") ? kRodataBase
                                      : word.target == std::string("data") ? kDataBase
                                                                           : kBssBase;
                w.add_relocation(text_section, word.address + 2, symbols.at(word.target),
                                 word.ref == Ref::low ? rpx::r_ppc_addr16_lo : rpx::r_ppc_addr16_ha,
                                 int32_t(word.addend - base));
                break;
            }
        }
    }
    w.add_relocation(data_section, kThreadEntryWord, thread_entry, rpx::r_ppc_addr32);
    w.set_entry(kRpxStart);

    std::string error;
    if (!w.write(argv[1], &error)) {
        std::fprintf(stderr, "tnrx_sample_rpx: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
