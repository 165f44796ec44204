// Texture packs and dumps as the renderer keeps them: the pack index, the two switches,
// the dump folder, the keys dumped in this run and the counters. The renderer calls
// replace_or_dump after it uploaded a texture whose guest bytes changed; it gets back the
// decoded replacement (levels and Vulkan format) to upload, or nothing. The switches may
// be changed from any thread; everything else runs on the drawing thread (under the GX2
// lock) or at start-up.
#pragma once

#include <vulkan/vulkan.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "gfx/renderer/packs/dds_image.h"
#include "gfx/renderer/packs/pack_index.h"

namespace tnrx::gfx {

// What the environment asks for (read once when the renderer is created).
struct TexturePackSettings {
    std::filesystem::path replacement_folder;  // empty: no packs
    bool packs_enabled = true;
    bool dumping = false;
    std::filesystem::path dump_folder;
};
// TNRX_TEXTURE_DIR (non-empty: the pack folder), TNRX_TEXTURE_PACKS (when set, even
// empty: on when it reads as a number other than 0), TNRX_DUMP_TEXTURES (unset, empty or
// "0": off; "1": on into "texture_dump" beside the pack folder, or in the working folder
// without one; any other text: on into that folder).
TexturePackSettings read_texture_pack_settings();

// A pack file decoded for upload: every level of `image`, sampled as `format`.
struct ReplacementTexture {
    DdsImage image;
    VkFormat format = VK_FORMAT_UNDEFINED;
};

// One copy region per level of the replacement, tightly packed, from a staging buffer in
// which the image's level data starts at base_offset.
std::vector<VkBufferImageCopy> replacement_copy_regions(const DdsImage& image, VkDeviceSize base_offset);

using WarnFn = std::function<void(const std::string&)>;   // the renderer's warn_once
using FormatSupportedFn = std::function<bool(VkFormat)>;  // optimal tiling can sample it

class TexturePacks {
public:
    TexturePackIndex index;
    std::atomic<bool> packs_enabled{true};
    std::atomic<bool> dumping_enabled{false};
    bool dumping_at_frame_end = false;  // what the dump code tests
    std::filesystem::path dump_folder;
    std::set<uint64_t> dumped_keys;
    bool dump_folder_swept = false;
    bool dump_failure_told = false;
    uint64_t replaced = 0;
    std::atomic<uint64_t> dumped{0};

    // Takes the settings, scans the pack folder and returns the start-up lines for stdout
    // (empty when there is nothing to say). Dumping asked for at start-up applies from the
    // first frame.
    std::string start(const TexturePackSettings& settings);

    void set_texture_packs(bool on) { packs_enabled.exchange(on); }
    void set_texture_dumping(bool on) { dumping_enabled.exchange(on); }
    uint64_t dumped_textures() const { return dumped.load(); }

    // At every frame end: takes over the dumping switch; true when dumping has just been
    // switched on (the renderer then marks every cached texture changed).
    bool frame_end();

    // When dumping first turns on (at start or at a frame end): removes what a killed dump
    // left in the dump folder (its own files only: the rewrite temporaries of dumps, and
    // the "<dump>.tmp" of earlier versions), unless a dump is being written there.
    void sweep_dump_folder();

    // The pack and dump step for one uploaded texture of width x height: the CRC of the
    // guest's tiled bytes, the dump of level0 (when dumping and level0 is not empty; pitch
    // in elements), then the replacement from the pack, if any. srgb: the guest surface's
    // sRGB flag. Warnings go to warn. The renderer uploads the result and calls
    // count_replacement.
    std::optional<ReplacementTexture> replace_or_dump(const uint8_t* guest_image, uint64_t byte_count,
                                                      uint32_t width, uint32_t height, VkFormat format,
                                                      bool srgb, const std::vector<uint8_t>& level0,
                                                      uint32_t level0_pitch,
                                                      const FormatSupportedFn& supported, const WarnFn& warn);
    void count_replacement() { ++replaced; }

    // The dump alone: false when nothing was written (already dumped, file exists, format
    // never dumped, write failed). The first failed write of the run is warned as "can't
    // write texture dumps to <folder>: <path>: <reason>" (the path left out when it is the
    // folder itself); later ones are not.
    bool dump_texture(uint32_t width, uint32_t height, uint32_t crc, VkFormat format,
                      const std::vector<uint8_t>& level0, uint32_t level0_pitch, const WarnFn& warn);

    // The replacement alone: nothing when the pack has none or the file cannot be used.
    std::optional<ReplacementTexture> load_replacement(uint32_t width, uint32_t height, uint32_t crc,
                                                       bool srgb, const FormatSupportedFn& supported,
                                                       const WarnFn& warn) const;
};

}  // namespace tnrx::gfx
