// The translated shaders the draws use: the shader key computed from the guest's shader
// object, the cached module and description of each key loaded once (with the descriptor set
// layout its resources need, shared per stage and signature), and per stage the last shader
// found. Owned by VkRenderer, which releases it before the device; used under the GX2 lock.
#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>

#include "gfx/renderer/core/gpu_records.h"

namespace tnrx::gfx {

class Warnings;

class ShaderLibrary {
public:
    ShaderLibrary(const uint8_t* guest, std::filesystem::path folder, Warnings& warnings)
        : guest_(guest), folder_(std::move(folder)), warnings_(warnings) {}
    ShaderLibrary(const ShaderLibrary&) = delete;
    ShaderLibrary& operator=(const ShaderLibrary&) = delete;

    // Makes the empty set layout (kept under the empty signature) on the device.
    void start(VkDevice device);
    // Destroys every module and set layout and forgets every shader.
    void release();

    // The loaded shader of a guest shader object of a stage (0 vertex, 1 pixel, 2 geometry);
    // null when it has none.
    LoadedShader* lookup(uint32_t stage, uint32_t object);
    // The shader of a key, loaded from the cache folder the first time (not loaded when its
    // files are missing or bad, with a warning).
    LoadedShader* load_cached(uint32_t stage, uint64_t key);

    // Guest shader objects seen, loaded shaders by (stage, key), and the set layouts by
    // signature.
    size_t object_count() const { return objects_.size(); }
    size_t loaded_count() const { return loaded_.size(); }
    const std::map<std::string, VkDescriptorSetLayout>& set_layouts() const { return set_layouts_; }
    VkDescriptorSetLayout empty_set_layout() const { return empty_set_layout_; }

private:
    // The map lookup (and first load) behind lookup, kept out of its short path.
    [[gnu::noinline]] LoadedShader* find(uint32_t stage, uint32_t object, uint32_t program, uint32_t size);
    // Warns with `what`, removes the entry's files and the cache's version line.
    void drop_damaged(const std::string& name, const std::string& what);

    const uint8_t* guest_;
    std::filesystem::path folder_;
    Warnings& warnings_;
    VkDevice device_ = VK_NULL_HANDLE;
    std::map<std::tuple<uint32_t, uint32_t, uint32_t, uint32_t>, LoadedShader*> objects_;
    std::map<std::pair<uint32_t, uint64_t>, std::unique_ptr<LoadedShader>> loaded_;
    std::map<std::string, VkDescriptorSetLayout> set_layouts_;
    VkDescriptorSetLayout empty_set_layout_ = VK_NULL_HANDLE;
    // Per stage, the last loaded shader found, by the object, program and size of its entry
    // in objects_ (entries are never replaced, so the pointer stays the map's answer).
    struct Memo {
        uint32_t object = 0, program = 0, size = 0;
        LoadedShader* shader = nullptr;
    };
    Memo memos_[3];
};

}  // namespace tnrx::gfx
