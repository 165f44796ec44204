// Finding the translated shaders of a draw: the shader key computed from the guest's
// shader object, and the cached module and description of that key loaded once, with
// the descriptor set layout its resources need.
#include "gfx/renderer/core/warnings.h"
#include "gfx/renderer/shaders/shader_library.h"
#include "gfx/renderer/shaders/shader_file_read.h"
#include "gfx/renderer/shaders/shader_files.h"
#include "latte/cache/shader_cache.h"
#include "latte/gfd/gfd_shader.h"

namespace tnrx::gfx {
namespace {

constexpr uint32_t kRegisterBlock[3] = {208, 164, 76};
constexpr VkShaderStageFlags kStageFlag[3] = {VK_SHADER_STAGE_VERTEX_BIT, VK_SHADER_STAGE_FRAGMENT_BIT,
                                              VK_SHADER_STAGE_GEOMETRY_BIT};

uint32_t load_be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

bool in_guest(uint64_t address, uint64_t size) { return address + size <= (uint64_t(1) << 32); }

}  // namespace

// A cache entry that does not read back whole (a power loss before its bytes reached the
// disk leaves it empty or cut short) is as good as missing, and nothing else mends it: its
// files go, and so does the version line, so that the next start builds the cache again.
void ShaderLibrary::drop_damaged(const std::string& name, const std::string& what) {
    warnings_.warn_once(what + " (the shader cache is rebuilt at the next start)");
    std::error_code ec;
    std::filesystem::remove(folder_ / (name + ".spv"), ec);
    std::filesystem::remove(folder_ / (name + ".meta"), ec);
    std::filesystem::remove(folder_ / "version.txt", ec);
}

void ShaderLibrary::start(VkDevice device) {
    device_ = device;
    VkDescriptorSetLayoutCreateInfo lci{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
    vkCreateDescriptorSetLayout(device_, &lci, nullptr, &empty_set_layout_);
    set_layouts_[""] = empty_set_layout_;
}

void ShaderLibrary::release() {
    for (auto& [signature, layout] : set_layouts_)
        if (layout) vkDestroyDescriptorSetLayout(device_, layout, nullptr);
    for (auto& [key, shader] : loaded_)
        if (shader->module) vkDestroyShaderModule(device_, shader->module, nullptr);
    set_layouts_.clear();
    loaded_.clear();
    objects_.clear();
    for (Memo& m : memos_) m = {};
    empty_set_layout_ = VK_NULL_HANDLE;
}

LoadedShader* ShaderLibrary::lookup(uint32_t stage, uint32_t object) {
    if (object == 0 || stage > 2) return nullptr;
    const uint32_t r = kRegisterBlock[stage];
    // A shader object or program past the end of guest memory loads nothing.
    if (!in_guest(object, uint64_t(r) + 8)) return nullptr;
    const uint32_t size = load_be32(guest_ + object + r);
    const uint32_t program = load_be32(guest_ + object + r + 4);
    const Memo& memo = memos_[stage];
    if (memo.shader && memo.object == object && memo.program == program && memo.size == size)
        return memo.shader;
    return find(stage, object, program, size);
}

LoadedShader* ShaderLibrary::find(uint32_t stage, uint32_t object, uint32_t program, uint32_t size) {
    const uint32_t r = kRegisterBlock[stage];
    const auto key = std::make_tuple(stage, object, program, size);
    LoadedShader* found = nullptr;
    if (auto it = objects_.find(key); it != objects_.end()) {
        found = it->second && it->second->loaded ? it->second : nullptr;
    } else {
        LoadedShader*& entry = objects_[key];
        if (!in_guest(program, size)) return nullptr;
        uint64_t hash = latte::shader_key_update(latte::kShaderKeyBasis, guest_ + object, r);
        hash = latte::shader_key_update(hash, guest_ + program, size);
        entry = load_cached(stage, hash);
        found = entry->loaded ? entry : nullptr;
    }
    if (found) memos_[stage] = {object, program, size, found};
    return found;
}

LoadedShader* ShaderLibrary::load_cached(uint32_t stage, uint64_t key) {
    auto& slot_ref = loaded_[{stage, key}];
    if (slot_ref) return slot_ref.get();
    slot_ref = std::make_unique<LoadedShader>();
    LoadedShader& shader = *slot_ref;
    shader.key = key;
    if (stage > 2) return &shader;
    const std::string name = latte::shader_cache_name(key, stage);
    // Each file is closed before the next is opened, and one that is there but cannot be
    // read (too many open files) is reported as such, not as missing or damaged.
    std::vector<uint8_t> code;
    std::string why;
    switch (read_cache_file(folder_ / (name + ".spv"), code, &why)) {
        case CacheFileRead::kRead: break;
        case CacheFileRead::kMissing:
            warnings_.warn_once("no translated shader " + name + " (the shader cache is incomplete)");
            return &shader;
        case CacheFileRead::kFailed: warnings_.warn_once(why); return &shader;
    }
    // A truncated or foreign file never reaches the driver.
    std::vector<SpirvBinding> bindings;
    std::vector<uint32_t> input_locations;
    if (!check_spirv(code, &bindings, &input_locations)) {
        drop_damaged(name, "bad SPIR-V " + name);
        return &shader;
    }
    ShaderMeta meta;
    std::vector<uint8_t> meta_bytes;
    bool meta_missing = false;
    switch (read_cache_file(folder_ / (name + ".meta"), meta_bytes, &why)) {
        case CacheFileRead::kRead: {
            const std::string text(meta_bytes.begin(), meta_bytes.end());
            if (!shader_meta_is_whole(text)) {
                drop_damaged(name, "bad shader description " + name + ".meta");
                return &shader;
            }
            meta = parse_shader_meta(text);
            break;
        }
        case CacheFileRead::kMissing: meta_missing = true; break;
        case CacheFileRead::kFailed: warnings_.warn_once(why); return &shader;
    }
    // An empty description (all a lost write may leave) of a shader that binds or fetches
    // something fails here; one that was never written (a full disk) is told as missing.
    if (!meta_covers_module(meta, bindings, stage, input_locations)) {
        drop_damaged(name,
                     (meta_missing ? "no shader description " : "bad shader description ") + name + ".meta");
        return &shader;
    }
    VkShaderModuleCreateInfo mci{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
    mci.codeSize = code.size();
    mci.pCode = reinterpret_cast<const uint32_t*>(code.data());
    if (vkCreateShaderModule(device_, &mci, nullptr, &shader.module) != VK_SUCCESS) {
        shader.module = VK_NULL_HANDLE;
        warnings_.warn_once("bad SPIR-V " + name);
        return &shader;
    }
    shader.uniform_blocks = meta.uniform_blocks;
    shader.samplers = meta.samplers;
    shader.inputs = meta.inputs;

    // Each binding carries its own stage only, so that per-stage descriptor limits count
    // each set once; layouts are therefore shared per stage and signature.
    std::vector<VkDescriptorSetLayoutBinding> layout_bindings;
    for (const auto& [slot, size] : meta.uniform_blocks)
        layout_bindings.push_back({slot, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1, kStageFlag[stage], nullptr});
    for (const auto& [slot, type] : meta.samplers)
        layout_bindings.push_back(
            {slot + 32, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, kStageFlag[stage], nullptr});
    const std::string signature = set_layout_signature(meta);
    const std::string layout_key =
        signature.empty() ? std::string() : std::to_string(stage) + ":" + signature;
    VkDescriptorSetLayout& layout = set_layouts_[layout_key];
    if (!layout) {
        VkDescriptorSetLayoutCreateInfo lci{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
        lci.bindingCount = static_cast<uint32_t>(layout_bindings.size());
        lci.pBindings = layout_bindings.data();
        if (vkCreateDescriptorSetLayout(device_, &lci, nullptr, &layout) != VK_SUCCESS) {
            layout = VK_NULL_HANDLE;
            set_layouts_.erase(layout_key);
            warnings_.warn_once("cannot make the descriptor set layout of " + name);
            return &shader;
        }
    }
    shader.set_layout = layout;
    shader.loaded = true;
    return &shader;
}

}  // namespace tnrx::gfx
