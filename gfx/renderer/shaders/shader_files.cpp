#include "gfx/renderer/shaders/shader_files.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <sstream>

namespace tnrx::gfx {
namespace {

constexpr uint32_t kMagic = 0x07230203;
constexpr uint32_t kOpEntryPoint = 15, kOpFunction = 54, kOpFunctionEnd = 56, kOpFunctionCall = 57,
                   kOpVariable = 59, kOpDecorate = 71;
constexpr uint32_t kDecorationBuiltIn = 11, kDecorationLocation = 30, kDecorationBinding = 33,
                   kDecorationDescriptorSet = 34;
constexpr uint32_t kStorageUniformConstant = 0, kStorageInput = 1, kStorageUniform = 2;

// A decimal number that fits 32 bits, nothing else.
bool is_u32(const std::string& word) {
    if (word.empty() || word.size() > 10) return false;
    uint64_t v = 0;
    for (char c : word) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + uint64_t(c - '0');
    }
    return v <= 0xFFFFFFFFu;
}

}  // namespace

bool shader_meta_is_whole(const std::string& text) {
    if (text.empty()) return true;
    if (text.back() != '\n' || text.find('\0') != std::string::npos) return false;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;) w.push_back(word);
        if (w.empty()) continue;
        const size_t numbers = w[0] == "ubo" || w[0] == "sampler" ? 2 : w[0] == "input" ? 1 : 0;
        if (numbers == 0) continue;
        if (w.size() != numbers + 1) return false;
        for (size_t i = 1; i < w.size(); ++i)
            if (!is_u32(w[i])) return false;
    }
    return true;
}

ShaderMeta parse_shader_meta(const std::string& text) {
    ShaderMeta meta;
    std::istringstream in(text);
    std::string word;
    while (in >> word) {
        if (word == "ubo" || word == "sampler") {
            uint32_t a = 0, b = 0;
            if (!(in >> a >> b)) break;
            (word == "ubo" ? meta.uniform_blocks : meta.samplers).emplace_back(a, b);
        } else if (word == "input") {
            uint32_t a = 0;
            if (!(in >> a)) break;
            meta.inputs.push_back(a);
        }
    }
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
        if (opcode == kOpDecorate && count >= 3) {
            if (w[i + 2] == kDecorationBuiltIn) built_in.insert(w[i + 1]);
            if (count >= 4 && w[i + 2] == kDecorationBinding) binding_of[w[i + 1]] = w[i + 3];
            if (count >= 4 && w[i + 2] == kDecorationDescriptorSet) set_of[w[i + 1]] = w[i + 3];
            if (count >= 4 && w[i + 2] == kDecorationLocation) location_of[w[i + 1]] = w[i + 3];
        } else if (opcode == kOpVariable && count >= 4) {
            storage_of[w[i + 2]] = w[i + 3];
        } else if (opcode == kOpFunction && count >= 3) {
            functions.insert(w[i + 2]);
        } else if (opcode == kOpEntryPoint && count >= 3) {
            called.insert(w[i + 2]);
        } else if (opcode == kOpFunctionCall && count >= 4) {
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
