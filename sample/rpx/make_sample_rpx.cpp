// tnrx_sample_rpx <out.rpx> <sample.shaders>: writes the sample title's executable: its code (the same
// instructions the sample translation carries out) and that of every feature, strings,
// data and bss, an import section per module with every import of the game at the sample's
// import addresses, the default-heap data imports, and the relocations that tie them together.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "runtime/import_stub_decls.h"
#include "runtime/writers/rpx_writer.h"
#include "sample/features/features.h"
#include "sample/rpx/sample_image.h"
#include "platform/gone_reader.h"

using namespace tnrx;

using namespace tnrx::sample;

namespace tnrx::sample {
// Declares one add_sample_ function per listed feature. The same list produces the calls in main,
// so a new feature needs a list entry and a definition with this signature.
#define TNRX_SAMPLE_DECLARE_FEATURE(name) void add_sample_##name(SampleImage& image);
TNRX_SAMPLE_FEATURES(TNRX_SAMPLE_DECLARE_FEATURE)
}  // namespace tnrx::sample

namespace {

// One row per imported function. first and last bound the module's address range, and
// import_address derives the function's own address from all four numbers.
struct ImportRow {
    const char* name;  // "module.export"
    uint32_t first, last, index, count;
};

#define TNRX_SAMPLE_IMPORT_NAME(stub, name, first, last, index, count) \
    ImportRow{name, first, last, index, count},
const ImportRow kImports[] = {TNRX_FOR_EACH_IMPORT_STUB(TNRX_SAMPLE_IMPORT_NAME)};

// Emits the start code, the guest thread and the feature loop at absolute addresses. Branches name
// their targets by address, so moving an instruction means updating every branch that reaches it.
// In the start code r31 first holds the first start argument, then the heap block, and finally the
// exit code.
void add_main_program(SampleImage& image) {
    using namespace ppc;
    // The fail path sets r31 to 1 and falls through into common_exit 4 bytes later; the success
    // path sets kExitCode and branches over that instruction.
    const uint32_t fail = 0x02E84494, common_exit = 0x02E84498;
    for (const SampleString& s : kStrings) image.string(kRodataBase + s.offset, s.text);
    image.data_pointer(kThreadEntryWord, "text", kThreadEntry);
    // __rpx_start
    image.add(0x02E84370, mflr(0));
    image.add(0x02E84374, stw(0, 4, 1));
    image.add(0x02E84378, stwu(1, -32, 1));
    image.add(0x02E8437C, stw(31, 28, 1));
    image.add(0x02E84380, stw(30, 24, 1));
    image.add(0x02E84384, mr(31, 3));
    image.add(0x02E84388, mr(30, 4));
    image.call_import(0x02E8438C, "nn_uds.__sti___11_uds_Api_cpp_f5d9abb2");
    image.call_import(0x02E84390, "coreinit.OSIsDebuggerInitialized");
    image.add(0x02E84394, cmpwi(0, 3, 0));
    // A zero answer skips the trap, so it is hit only when a debugger is initialized.
    image.add(0x02E84398, beq(0, 0x02E84398, 0x02E843A0));
    image.add(0x02E8439C, trap());
    image.load_address(0x02E843A0, 3, "rodata", kRodataBase + kStartFormat);
    image.add(0x02E843A8, mr(4, 31));
    image.add(0x02E843AC, lwz(5, 0, 30));
    // Adding back the 32-byte frame gives the stack pointer as it was on entry, which is reported.
    image.add(0x02E843B0, addi(6, 1, 32));
    image.add(0x02E843B4, crclr(6));
    image.call_import(0x02E843B8, "coreinit.OSReport");
    image.load_address(0x02E843BC, 3, "bss", kThreadBlock);
    image.load_word(0x02E843C4, 4, "data", kThreadEntryWord);
    image.add(0x02E843CC, li(5, kThreadArgc));
    image.load_address(0x02E843D0, 6, "rodata", kRodataBase + kThreadArgument);
    // The stack grows downwards, so the thread is given the top address of its stack.
    image.load_address(0x02E843D8, 7, "bss", kThreadStackTop);
    // A lone lis sets just the upper half, so kThreadStackSize must be a multiple of 0x10000.
    image.add(0x02E843E0, lis(8, int32_t(kThreadStackSize >> 16)));
    image.add(0x02E843E4, li(9, 16));
    image.add(0x02E843E8, li(10, 2));
    image.call_import(0x02E843EC, "coreinit.OSCreateThread");
    image.add(0x02E843F0, cmpwi(0, 3, 0));
    // A zero result means the thread was not created, so the program exits with code 1.
    image.add(0x02E843F4, beq(0, 0x02E843F4, fail));
    image.load_address(0x02E843F8, 3, "bss", kThreadBlock);
    image.call_import(0x02E84400, "coreinit.OSResumeThread");
    image.load_address(0x02E84404, 3, "bss", kThreadBlock);
    image.load_address(0x02E8440C, 4, "bss", kJoinResult);
    image.call_import(0x02E84414, "coreinit.OSJoinThread");
    image.load_word(0x02E84418, 4, "bss", kJoinResult);
    image.load_address(0x02E84420, 3, "rodata", kRodataBase + kJoinFormat);
    image.add(0x02E84428, crclr(6));
    image.call_import(0x02E8442C, "coreinit.OSReport");
    // The heap function is reached through a pointer held in memory: lis and lwz fetch the
    // pointer, then CTR carries the call. lwz sign-extends its offset, so the upper half must be
    // the adjusted one, which is one higher when the lower half is 0x8000 or more.
    image.add(0x02E84430, lis(11, int32_t(int16_t(SampleImage::ha(kDefaultHeapAlloc)))));
    image.add(0x02E84434, lwz(12, int32_t(int16_t(SampleImage::lo(kDefaultHeapAlloc))), 11));
    // li sign-extends 16 bits, so the block size must stay below 0x8000.
    image.add(0x02E84438, li(3, int32_t(kHeapBlockSize)));
    image.add(0x02E8443C, mtctr(12));
    image.add(0x02E84440, bctrl());
    image.add(0x02E84444, mr(31, 3));
    image.add(0x02E84448, cmpwi(0, 31, 0));
    image.add(0x02E8444C, beq(0, 0x02E8444C, fail));
    // ori does not sign-extend, so the pattern's plain upper half is right here, unlike in the
    // adjusted pairs above.
    image.add(0x02E84450, lis(9, int32_t(int16_t(kHeapPattern >> 16))));
    image.add(0x02E84454, ori(9, 9, kHeapPattern & 0xFFFF));
    image.add(0x02E84458, stw(9, 0, 31));
    // Reads the pattern back from the block, so the report shows what memory really holds.
    image.add(0x02E8445C, lwz(5, 0, 31));
    image.add(0x02E84460, mr(4, 31));
    image.load_address(0x02E84464, 3, "rodata", kRodataBase + kHeapFormat);
    image.add(0x02E8446C, crclr(6));
    image.call_import(0x02E84470, "coreinit.OSReport");
    image.add(0x02E84474, lis(11, int32_t(int16_t(SampleImage::ha(kDefaultHeapFree)))));
    image.add(0x02E84478, lwz(12, int32_t(int16_t(SampleImage::lo(kDefaultHeapFree))), 11));
    image.add(0x02E8447C, mr(3, 31));
    image.add(0x02E84480, mtctr(12));
    image.add(0x02E84484, bctrl());
    // Features run only after the thread and heap steps have succeeded. Their return values do not
    // affect the exit code, which is set next.
    image.add(0x02E84488, bl(0x02E84488, kRunFeatures));
    image.add(0x02E8448C, li(31, kExitCode));
    image.add(0x02E84490, b(0x02E84490, common_exit));
    image.add(fail, li(31, 1));
    image.load_address(common_exit, 3, "rodata", kRodataBase + kExitFormat);
    image.add(0x02E844A0, mr(4, 31));
    image.add(0x02E844A4, crclr(6));
    image.call_import(0x02E844A8, "coreinit.OSReport");
    image.add(0x02E844AC, mr(3, 31));
    image.call_import(0x02E844B0, "coreinit.exit");
    image.add(0x02E844B4, lwz(30, 24, 1));
    image.add(0x02E844B8, lwz(31, 28, 1));
    image.add(0x02E844BC, addi(1, 1, 32));
    image.add(0x02E844C0, lwz(0, 4, 1));
    image.add(0x02E844C4, mtlr(0));
    image.add(0x02E844C8, blr());
    // the guest thread
    image.add(0x02E84500, mflr(0));
    image.add(0x02E84504, stw(0, 4, 1));
    image.add(0x02E84508, stwu(1, -16, 1));
    // r4 must move to r5 first, because the next instruction overwrites r4 with r3.
    image.add(0x02E8450C, mr(5, 4));
    image.add(0x02E84510, mr(4, 3));
    image.load_address(0x02E84514, 3, "rodata", kRodataBase + kThreadFormat);
    image.add(0x02E8451C, crclr(6));
    image.call_import(0x02E84520, "coreinit.OSReport");
    // This return value is what OSJoinThread stores in kJoinResult for the start code to report.
    image.add(0x02E84524, li(3, kThreadResult));
    image.add(0x02E84528, addi(1, 1, 16));
    image.add(0x02E8452C, lwz(0, 4, 1));
    image.add(0x02E84530, mtlr(0));
    image.add(0x02E84534, blr());
    // run_features: calls each entry of the feature table until its zero word
    image.add(0x02E84600, mflr(0));
    image.add(0x02E84604, stw(0, 4, 1));
    image.add(0x02E84608, stwu(1, -16, 1));
    image.add(0x02E8460C, stw(31, 12, 1));
    // r31 walks the table because it keeps its value across the feature calls; each pass advances
    // it by one 4-byte word.
    image.load_address(0x02E84610, 31, "data", kFeatureTable);
    image.add(0x02E84618, lwz(12, 0, 31));
    image.add(0x02E8461C, cmpwi(0, 12, 0));
    image.add(0x02E84620, beq(0, 0x02E84620, 0x02E84634));
    image.add(0x02E84624, mtctr(12));
    image.add(0x02E84628, bctrl());
    image.add(0x02E8462C, addi(31, 31, 4));
    image.add(0x02E84630, b(0x02E84630, 0x02E84618));
    image.add(0x02E84634, lwz(31, 12, 1));
    image.add(0x02E84638, addi(1, 1, 16));
    image.add(0x02E8463C, lwz(0, 4, 1));
    image.add(0x02E84640, mtlr(0));
    image.add(0x02E84644, blr());
}

// Stores the most significant byte first, as the guest CPU expects: 0x02E86000 becomes 02 E8 60
// 00. All four bytes must lie inside the vector.
void put_be32(std::vector<uint8_t>& bytes, uint32_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[offset + i] = uint8_t(value >> (24 - 8 * i));
}

// Gives the base that turns an absolute address into an offset from its section symbol. Any name
// other than the first three yields the bss base.
uint32_t section_base(const std::string& name) {
    return name == "text"     ? kTextBase
           : name == "rodata" ? kRodataBase
           : name == "data"   ? kDataBase
                              : kBssBase;
}

}  // namespace

// Collects all code and data in the image first, then lays out sections, symbols and imports, and
// adds relocations last because they need the symbol indices. Returns 2 for wrong usage and 1 for
// a failure it reports.
int main(int argc, char** argv) {
    tnrx::platform::survive_gone_readers();
    if (argc != 3) {
        std::fprintf(stderr, "usage: tnrx_sample_rpx <out.rpx> <sample.shaders>\n");
        return 2;
    }
    SampleImage image;
    std::ifstream source(argv[2], std::ios::binary);
    if (!source) {
        std::fprintf(stderr, "tnrx_sample_rpx: cannot read %s\n", argv[2]);
        return 1;
    }
    image.shader_source.assign(std::istreambuf_iterator<char>(source), std::istreambuf_iterator<char>());
    add_main_program(image);
#define TNRX_SAMPLE_ADD_FEATURE(name) add_sample_##name(image);
    TNRX_SAMPLE_FEATURES(TNRX_SAMPLE_ADD_FEATURE)
    if (image.feature_entries.size() >= kFeatureSlots) {
        // A count equal to kFeatureSlots is refused too, since one slot must stay zero to end the
        // loop in run_features.
        std::fprintf(stderr, "tnrx_sample_rpx: more features than slots\n");
        return 1;
    }
    for (size_t i = 0; i < image.feature_entries.size(); ++i) {
        image.data_pointer(kFeatureTable + 4 * uint32_t(i), "text", image.feature_entries[i]);
    }

    RpxWriter w;
    // Words are placed by address, so the gaps between functions stay zero.
    std::vector<uint8_t> text(kTextSize, 0);
    for (const Word& word : image.code) put_be32(text, word.address - kTextBase, word.value);
    const uint16_t text_section =
        w.add_progbits(".text", kTextBase, text, rpx::shf_alloc | rpx::shf_execinstr);
    w.section(text_section).compress = true;

    std::vector<uint8_t> data(kDataSize, 0);
    // Pointer words are written as 0; their relocations further down carry the target as symbol
    // plus addend.
    for (const DataWord& word : image.data)
        put_be32(data, word.address - kDataBase, word.points_into ? 0 : word.value);
    const uint16_t rodata_section = w.add_progbits(".rodata", kRodataBase, image.rodata);
    const uint16_t data_section = w.add_progbits(".data", kDataBase, data, rpx::shf_alloc | rpx::shf_write);
    // bss takes no space in the file and starts zeroed, which is why the alarm handler can count
    // from 0.
    const uint16_t bss_section = w.add_nobits(".bss", kBssBase, kBssSize);

    // Holds section names and full "module.export" names together, the two kinds of target a code
    // word can refer to.
    std::map<std::string, uint32_t> symbols;
    symbols["text"] = w.add_symbol(".text", kTextBase, text_section, rpx::stt_section, rpx::stb_local);
    symbols["rodata"] =
        w.add_symbol(".rodata", kRodataBase, rodata_section, rpx::stt_section, rpx::stb_local);
    symbols["data"] = w.add_symbol(".data", kDataBase, data_section, rpx::stt_section, rpx::stb_local);
    symbols["bss"] = w.add_symbol(".bss", kBssBase, bss_section, rpx::stt_section, rpx::stb_local);
    w.add_symbol("__rpx_start", kRpxStart, text_section);

    // One import section per module, covering its range.
    std::map<std::string, uint16_t> import_sections;
    for (const ImportRow& row : kImports) {
        const std::string full = row.name;
        const std::string module = full.substr(0, full.find('.'));
        // The section is made from the module's first row alone, so every row of a module must
        // carry the same first and last. The extra 8 bytes make room for the entry at last itself.
        if (!import_sections.count(module)) {
            import_sections[module] = w.add_import_section(module, row.first, row.last - row.first + 8);
        }
        // "coreinit.OSReport" splits into module "coreinit" and export "OSReport"; the + 1 skips
        // the dot.
        symbols[full] = w.add_import(import_sections[module], full.substr(module.size() + 1),
                                     import_address(row.first, row.last, row.index, row.count));
    }
    // These imports are not entered in symbols, so code words cannot use them as relocation
    // targets.
    w.add_imports("coreinit", kDataImportBase,
                  std::vector<std::string>(std::begin(kDataImports), std::end(kDataImports)), true);

    for (const Word& word : image.code) {
        switch (word.ref) {
            case Ref::none: break;
            case Ref::import:
                // at throws if the code calls an import that has no row in kImports.
                w.add_relocation(text_section, word.address, symbols.at(word.target), rpx::r_ppc_rel24);
                break;
            case Ref::high_adjusted:
            case Ref::low:
                // The 16-bit immediate is the second half of a big-endian instruction, hence the +
                // 2: for the lis at 0x02E86050 the relocation applies at 0x02E86052. The addend is
                // relative to the section, because the symbol already supplies the base.
                w.add_relocation(text_section, word.address + 2, symbols.at(word.target),
                                 word.ref == Ref::low ? rpx::r_ppc_addr16_lo : rpx::r_ppc_addr16_ha,
                                 int32_t(word.addend - section_base(word.target)));
                break;
        }
    }
    for (const DataWord& word : image.data) {
        // Plain values were already written into the section bytes and need no relocation.
        if (!word.points_into) continue;
        w.add_relocation(data_section, word.address, symbols.at(word.points_into), rpx::r_ppc_addr32,
                         int32_t(word.value - section_base(word.points_into)));
    }
    w.set_entry(kRpxStart);

    std::string error;
    if (!w.write(argv[1], &error)) {
        std::fprintf(stderr, "tnrx_sample_rpx: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
