#include "gfx/renderer/shaders/shader_files.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <sstream>

namespace tnrx::gfx {
namespace {

constexpr uint32_t kMagic = 0x07230203;
constexpr uint32_t kOpFunctionEnd = 56, kOpVariable = 59, kOpDecorate = 71;
constexpr uint32_t kDecorationBinding = 33, kDecorationDescriptorSet = 34;
constexpr uint32_t kStorageUniformConstant = 0, kStorageUniform = 2;

}  // namespace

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

bool check_spirv(const std::vector<uint8_t>& bytes, std::vector<SpirvBinding>* bindings) {
    if (bytes.size() < 20 || bytes.size() % 4 != 0) return false;
    std::vector<uint32_t> w(bytes.size() / 4);
    std::memcpy(w.data(), bytes.data(), bytes.size());
    if (w[0] != kMagic || w[3] == 0) return false;
    std::map<uint32_t, uint32_t> binding_of, set_of, storage_of;
    size_t i = 5;
    uint32_t last_opcode = 0;
    while (i < w.size()) {
        const uint32_t count = w[i] >> 16, opcode = w[i] & 0xFFFF;
        if (count == 0 || i + count > w.size()) return false;
        if (opcode == kOpDecorate && count >= 4) {
            if (w[i + 2] == kDecorationBinding) binding_of[w[i + 1]] = w[i + 3];
            if (w[i + 2] == kDecorationDescriptorSet) set_of[w[i + 1]] = w[i + 3];
        } else if (opcode == kOpVariable && count >= 4) {
            storage_of[w[i + 2]] = w[i + 3];
        }
        last_opcode = opcode;
        i += count;
    }
    if (last_opcode != kOpFunctionEnd) return false;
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

bool meta_covers_module(const ShaderMeta& meta, const std::vector<SpirvBinding>& bindings, uint32_t stage) {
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
