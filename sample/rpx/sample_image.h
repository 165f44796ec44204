// What the sample's executable holds before it is written: code words (with the
// relocations they need), .rodata bytes, .data words, and the entries of the features in
// slot order. The main program and every feature add to one SampleImage.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "sample/rpx/ppc_encode.h"
#include "sample/sample_layout.h"

namespace tnrx::sample {

// What a word refers to through a relocation.
enum class Ref { none, import, high_adjusted, low };

struct Word {
    uint32_t address;
    uint32_t value;
    Ref ref = Ref::none;
    const char* target = nullptr;  // an import's "module.export", or "rodata", "data", "bss"
    uint32_t addend = 0;           // guest address within that section
};

// A .data word: a plain value, or the address of something in "text", "rodata", "data" or
// "bss" (then `value` is that address and a relocation fills the word when the image loads).
struct DataWord {
    uint32_t address;
    uint32_t value;
    const char* points_into = nullptr;
};

struct SampleImage {
    std::vector<Word> code;
    std::vector<uint8_t> rodata = std::vector<uint8_t>(kRodataSize, 0);
    std::vector<DataWord> data;
    std::vector<uint32_t> feature_entries;  // called in this order by the main program
    std::string shader_source;              // the title's shader source text (the GFD's source)

    void add(uint32_t at, uint32_t value) { code.push_back({at, value}); }
    // Places a NUL-terminated string (or bytes) at a .rodata address.
    void string(uint32_t address, const char* text) { bytes(address, text, std::strlen(text) + 1); }
    void bytes(uint32_t address, const void* src, size_t size) {
        std::memcpy(rodata.data() + (address - kRodataBase), src, size);
    }
    void data_word(uint32_t address, uint32_t value) { data.push_back({address, value}); }
    void data_pointer(uint32_t address, const char* section, uint32_t target) {
        data.push_back({address, target, section});
    }
    // bl to an import; the displacement comes from a relocation.
    void call_import(uint32_t at, const char* import) {
        code.push_back({at, 0x48000001, Ref::import, import});
    }
    // lis rd,X@ha / addi rd,rd,X@l for an address in .rodata, .data or .bss.
    void load_address(uint32_t at, uint32_t rd, const char* section, uint32_t a) {
        code.push_back({at, ppc::lis(rd, int32_t(int16_t(ha(a)))), Ref::high_adjusted, section, a});
        code.push_back({at + 4, ppc::addi(rd, rd, int32_t(int16_t(lo(a)))), Ref::low, section, a});
    }
    // lis rd,X@ha / lwz rd,X@l(rd): loads the word at an address in .rodata, .data or .bss.
    void load_word(uint32_t at, uint32_t rd, const char* section, uint32_t a) {
        code.push_back({at, ppc::lis(rd, int32_t(int16_t(ha(a)))), Ref::high_adjusted, section, a});
        code.push_back({at + 4, ppc::lwz(rd, int32_t(int16_t(lo(a))), rd), Ref::low, section, a});
    }

    static constexpr uint32_t ha(uint32_t a) { return (a + 0x8000) >> 16; }
    static constexpr uint32_t lo(uint32_t a) { return a & 0xFFFF; }
};

}  // namespace tnrx::sample
