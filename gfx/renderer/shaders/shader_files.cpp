#include "gfx/renderer/shaders/shader_files.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

namespace tnrx::gfx {
namespace {

constexpr uint32_t kMagic = 0x07230203;
constexpr uint32_t kOpEntryPoint = 15, kOpFunction = 54, kOpFunctionEnd = 56, kOpFunctionCall = 57,
                   kOpVariable = 59, kOpDecorate = 71;
constexpr uint32_t kDecorationBuiltIn = 11, kDecorationLocation = 30, kDecorationBinding = 33,
                   kDecorationDescriptorSet = 34;
constexpr uint32_t kStorageUniformConstant = 0, kStorageInput = 1, kStorageUniform = 2;

// The fewest words (opcode word included) of the instructions the module check reads;
// 1 for the others. A decoration's literal counts for the decorations read here.
uint32_t fixed_words(uint32_t opcode, uint32_t decoration) {
    switch (opcode) {
        case kOpEntryPoint: return 4;    // execution model, function, name
        case kOpFunction: return 5;      // result type, result, control, function type
        case kOpFunctionCall: return 4;  // result type, result, function
        case kOpVariable: return 4;      // result type, result, storage class
        case kOpDecorate:
            return decoration == kDecorationBuiltIn || decoration == kDecorationLocation ||
                           decoration == kDecorationBinding || decoration == kDecorationDescriptorSet
                       ? 4
                       : 3;
        default: return 1;
    }
}

// A word of decimal digits only.
bool is_number(const std::string& word) {
    return !word.empty() &&
           std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A decimal number that fits 32 bits, nothing else.
bool read_u32(const std::string& word, uint32_t& n) {
    if (!is_number(word) || word.size() > 10) return false;
    uint64_t v = 0;
    for (char c : word) v = v * 10 + uint64_t(c - '0');
    if (v > 0xFFFFFFFFu) return false;
    n = static_cast<uint32_t>(v);
    return true;
}

// The one reading of a description, for the parse and for the check: words are separated
// by white space; "ubo" and "sampler" take two decimal numbers, "input" one. Any other word
// is an item this reader does not know and is passed over with the numbers after it. The
// reading stops at a number that is missing or not a decimal u32, at a number right after a
// whole known item (its line holds more than the builder writes) and at a NUL byte. True
// when it read to the end.
bool read_shader_meta(const std::string& text, ShaderMeta& meta) {
    const auto is_space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    size_t at = 0;
    const auto next_word = [&](std::string& word) {
        while (at < text.size() && is_space(text[at])) ++at;
        const size_t begin = at;
        while (at < text.size() && !is_space(text[at])) ++at;
        word.assign(text, begin, at - begin);
        return !word.empty();
    };
    const auto next_number = [&](uint32_t& n) {
        std::string word;
        return next_word(word) && read_u32(word, n);
    };
    bool after_unknown = false;
    for (std::string word; next_word(word);) {
        if (word.find('\0') != std::string::npos) return false;
        if (word == "ubo" || word == "sampler") {
            uint32_t a = 0, b = 0;
            if (!next_number(a) || !next_number(b)) return false;
            (word == "ubo" ? meta.uniform_blocks : meta.samplers).emplace_back(a, b);
            after_unknown = false;
        } else if (word == "input") {
            uint32_t a = 0;
            if (!next_number(a)) return false;
            meta.inputs.push_back(a);
            after_unknown = false;
        } else if (is_number(word)) {
            if (!after_unknown) return false;
        } else {
            after_unknown = true;
        }
    }
    return true;
}

}  // namespace

bool shader_meta_is_whole(const std::string& text) {
    if (text.empty()) return true;
    ShaderMeta meta;
    return text.back() == '\n' && read_shader_meta(text, meta);
}

ShaderMeta parse_shader_meta(const std::string& text) {
    ShaderMeta meta;
    read_shader_meta(text, meta);
    return meta;
}

bool check_spirv(const std::vector<uint8_t>& bytes, std::vector<SpirvBinding>* bindings,
                 std::vector<uint32_t>* input_locations) {
    if (bytes.size() < 20 || bytes.size() % 4 != 0) return false;
    std::vector<uint32_t> w(bytes.size() / 4);
    std::memcpy(w.data(), bytes.data(), bytes.size());
    if (w[0] != kMagic || w[3] == 0) return false;
    std::map<uint32_t, uint32_t> binding_of, set_of, storage_of, location_of;
    std::set<uint32_t> built_in, functions, called;
    size_t i = 5;
    uint32_t last_opcode = 0;
    while (i < w.size()) {
        const uint32_t count = w[i] >> 16, opcode = w[i] & 0xFFFF;
        if (count == 0 || i + count > w.size()) return false;
        // An instruction shorter than its fixed operands would hide what it names: refused,
        // not passed over.
        if (count < fixed_words(opcode, count > 2 ? w[i + 2] : 0)) return false;
        if (opcode == kOpDecorate) {
            if (w[i + 2] == kDecorationBuiltIn) built_in.insert(w[i + 1]);
            if (w[i + 2] == kDecorationBinding) binding_of[w[i + 1]] = w[i + 3];
            if (w[i + 2] == kDecorationDescriptorSet) set_of[w[i + 1]] = w[i + 3];
            if (w[i + 2] == kDecorationLocation) location_of[w[i + 1]] = w[i + 3];
        } else if (opcode == kOpVariable) {
            storage_of[w[i + 2]] = w[i + 3];
        } else if (opcode == kOpFunction) {
            functions.insert(w[i + 2]);
        } else if (opcode == kOpEntryPoint) {
            called.insert(w[i + 2]);
        } else if (opcode == kOpFunctionCall) {
            called.insert(w[i + 3]);
        }
        last_opcode = opcode;
        i += count;
    }
    if (last_opcode != kOpFunctionEnd) return false;
    // Cut between two functions, a module still ends in a function's end.
    for (uint32_t f : called)
        if (!functions.count(f)) return false;
    if (input_locations) {
        input_locations->clear();
        for (const auto& [id, storage] : storage_of) {
            const auto l = location_of.find(id);
            if (storage == kStorageInput && l != location_of.end() && !built_in.count(id))
                input_locations->push_back(l->second);
        }
    }
    if (bindings) {
        bindings->clear();
        for (const auto& [id, storage] : storage_of) {
            if (storage != kStorageUniform && storage != kStorageUniformConstant) continue;
            const auto b = binding_of.find(id);
            if (b == binding_of.end()) continue;
            const auto s = set_of.find(id);
            bindings->push_back({s == set_of.end() ? 0u : s->second, b->second, storage == kStorageUniform});
        }
    }
    return true;
}

bool meta_covers_module(const ShaderMeta& meta, const std::vector<SpirvBinding>& bindings, uint32_t stage,
                        const std::vector<uint32_t>& input_locations) {
    std::set<uint32_t> ubo, sampler;
    for (const auto& [slot, size] : meta.uniform_blocks)
        if (slot >= 32 || !ubo.insert(slot).second) return false;
    for (const auto& [slot, type] : meta.samplers)
        if (slot > 0xFFFFFFFFu - 32 || !sampler.insert(slot).second) return false;
    for (const SpirvBinding& b : bindings) {
        if (b.set != stage) return false;
        const bool declared = b.uniform_buffer ? ubo.count(b.binding) != 0
                                               : b.binding >= 32 && sampler.count(b.binding - 32) != 0;
        if (!declared) return false;
    }
    if (stage == 0) {
        const std::set<uint32_t> inputs(meta.inputs.begin(), meta.inputs.end());
        for (uint32_t location : input_locations)
            if (!inputs.count(location)) return false;
    }
    return true;
}

std::string set_layout_signature(const ShaderMeta& meta) {
    std::string s;
    for (const auto& [slot, size] : meta.uniform_blocks) s += "u" + std::to_string(slot);
    for (const auto& [slot, type] : meta.samplers) s += "s" + std::to_string(slot);
    return s;
}

uint64_t uniform_buffer_range(uint32_t vectors, uint64_t device_max_range) {
    return std::min<uint64_t>(uint64_t(vectors) * 16, device_max_range);
}

}  // namespace tnrx::gfx
