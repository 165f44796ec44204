/*
 * Connects texture packs and dumps to the renderer: the environment gives the settings, start
 * applies them and scans the pack folder, and replace_or_dump then serves each uploaded texture.
 * The CRC of the guest's bytes names the texture for both the dump and the lookup, so a dumped
 * file can be put into a pack under the name it has. The dumping switch is atomic, but the dump
 * code tests a plain copy that start sets and frame_end refreshes, so the setting stays the same
 * within a frame.
 */
#include "gfx/renderer/packs/texture_packs.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "gfx/renderer/packs/dds_format.h"
#include "gfx/renderer/packs/texture_crc32.h"
#include "platform/env_numbers.h"
#include "platform/env_vars.h"
#include "platform/rewrite_temporary.h"

namespace tnrx::gfx {
namespace {

// printf into a string of the size the text needs (folder paths have no length bound).
std::string format_line(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string format_line(const char* format, ...) {
    // Measuring the text uses up the first argument list, so the second pass needs its own copy.
    va_list args, again;
    va_start(args, format);
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    return text;
}

}  // namespace

TexturePackSettings read_texture_pack_settings() {
    TexturePackSettings s;
    if (const char* dir = tnrx::env::value(tnrx::env::Var::texture_dir); dir && *dir) {
        s.replacement_folder = std::filesystem::path(dir).lexically_normal();
        // "packs/" names the folder packs: its parent is where the dumps go.
        if (!s.replacement_folder.has_filename()) s.replacement_folder = s.replacement_folder.parent_path();
    }
    if (const char* packs = tnrx::env::value(tnrx::env::Var::texture_packs))
        s.packs_enabled = tnrx::env::read_real(packs) != 0;
    // For "/data/packs/" the folder becomes "/data/packs" and the dumps go to
    // "/data/texture_dump". A bare "packs" has an empty parent, which gives "texture_dump" in the
    // working folder.
    s.dump_folder = s.replacement_folder.empty() ? std::filesystem::path("texture_dump")
                                                 : s.replacement_folder.parent_path() / "texture_dump";
    if (const char* dump = tnrx::env::value(tnrx::env::Var::dump_textures);
        dump && *dump && std::strcmp(dump, "0") != 0) {
        s.dumping = true;
        if (std::strcmp(dump, "1") != 0) s.dump_folder = dump;
    }
    return s;
}

std::vector<VkBufferImageCopy> replacement_copy_regions(const DdsImage& image, VkDeviceSize base_offset) {
    std::vector<VkBufferImageCopy> regions;
    for (uint32_t level = 0; level < image.levels && level < image.offsets.size(); ++level) {
        // The zeroed row length and image height tell Vulkan that the data is tightly packed.
        // Vulkan also wants bufferOffset to be a multiple of the format's block size, so
        // base_offset has to be one.
        VkBufferImageCopy r{};
        r.bufferOffset = base_offset + image.offsets[level];
        r.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, level, 0, 1};
        // The shorter side reaches 0 before the longer one does: 256 x 4 at level 3 shifts to 32 x
        // 0 and is copied as 32 x 1.
        const uint32_t w = image.width >> level, h = image.height >> level;
        r.imageExtent = {w ? w : 1, h ? h : 1, 1};
        regions.push_back(r);
    }
    return regions;
}

std::string TexturePacks::start(const TexturePackSettings& settings) {
    packs_enabled.store(settings.packs_enabled);
    dumping_enabled.store(settings.dumping);
    // Set here as well, so the first frame_end sees no change and does not report dumping as just
    // switched on.
    dumping_at_frame_end = settings.dumping;
    dump_folder = settings.dump_folder;
    if (settings.dumping) sweep_dump_folder();
    std::string lines;
    if (!settings.replacement_folder.empty()) {
        const auto begin = std::chrono::steady_clock::now();
        // The scan runs even with packs switched off, so the index is already there if they are
        // switched on later.
        const uint64_t count = scan_texture_pack(index, settings.replacement_folder);
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
        if (count != 0) {
            lines += format_line("renderer: %zu replacement textures in %s (%.0f ms)%s\n",
                                 static_cast<size_t>(count), settings.replacement_folder.string().c_str(), ms,
                                 settings.packs_enabled ? "" : ", switched off");
        }
    }
    if (settings.dumping) {
        lines += format_line("renderer: dumping textures to %s\n", dump_folder.string().c_str());
    }
    return lines;
}

// Compares the switch with the value used during the frame. Turning it on and off again within one
// frame has no effect, and turning it off returns false.
bool TexturePacks::frame_end() {
    const bool now = dumping_enabled.load();
    if (now == dumping_at_frame_end) return false;
    dumping_at_frame_end = now;
    if (now) sweep_dump_folder();
    return now;
}

void TexturePacks::sweep_dump_folder() {
    if (dump_folder_swept) return;
    // Set before the work, so the sweep is tried once per run whatever comes of it.
    dump_folder_swept = true;
    // A folder given by the user may hold anything: only names of dumps count.
    const auto is_dump = [](std::string_view name) {
        uint32_t width = 0, height = 0, crc = 0;
        // The parser is looser than the dump writer, so the name is rebuilt and compared.
        // "tex_064x64_0000ABCD.dds" parses as 64 x 64 but is rebuilt without the leading zero, so
        // it does not count as a dump. Testing the ending first also keeps the subtraction of 4
        // from wrapping.
        return name.ends_with(".dds") &&
               parse_texture_pack_name(std::string(name.substr(0, name.size() - 4)), width, height, crc) &&
               texture_dump_name(width, height, crc) == name;
    };
    platform::remove_leftovers_in(dump_folder, [&](std::string_view name) {
        if (platform::is_rewrite_temporary(name)) return is_dump(platform::rewrite_temporary_target(name));
        return name.ends_with(".tmp") && is_dump(name.substr(0, name.size() - 4));
    });
}

std::optional<ReplacementTexture> TexturePacks::replace_or_dump(
    const uint8_t* guest_image, uint64_t byte_count, uint32_t width, uint32_t height, VkFormat format,
    bool srgb, const std::vector<uint8_t>& level0, uint32_t level0_pitch, const FormatSupportedFn& supported,
    const WarnFn& warn) {
    // Taken over the guest's own bytes, not over level0, so the name does not depend on how the
    // texture was decoded.
    const uint32_t crc = texture_crc32(guest_image, byte_count);
    // The dump's result is ignored: a failed or skipped dump does not hold back the replacement.
    if (dumping_at_frame_end && !level0.empty())
        dump_texture(width, height, crc, format, level0, level0_pitch, warn);
    return load_replacement(width, height, crc, srgb, supported, warn);
}

bool TexturePacks::dump_texture(uint32_t width, uint32_t height, uint32_t crc, VkFormat format,
                                const std::vector<uint8_t>& level0, uint32_t level0_pitch,
                                const WarnFn& warn) {
    const std::optional<DumpFormat> df = dump_format(format);
    if (!df) return false;
    // Equals texture_pack_key while both sides are below 65536; nothing is masked here.
    const uint64_t key = crc | static_cast<uint64_t>(width) << 48 | static_cast<uint64_t>(height) << 32;
    // The key is recorded before the file is looked for or written, so each texture is tried once
    // per run, even if its write fails.
    if (!dumped_keys.insert(key).second) return false;
    const std::filesystem::path path = dump_folder / texture_dump_name(width, height, crc);
    // Dumps are never overwritten. A folder that cannot be looked into is left to the write,
    // which then fails and warns.
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) return false;
    // Block formats count rows and columns in 4 x 4 blocks, rounded up: a 10 x 10 texture with
    // 8-byte blocks has 3 rows of 24 bytes.
    const uint64_t rows = df->block ? (height + 3) / 4 : height;
    const uint64_t row_bytes = (df->block ? (width + 3) / 4 : width) * static_cast<uint64_t>(df->bytes);
    const uint64_t pitch_bytes = static_cast<uint64_t>(level0_pitch) * df->bytes;
    std::vector<uint8_t> buffer(static_cast<size_t>(rows * row_bytes), 0);
    for (uint64_t r = 0; r < rows; ++r) {
        // Rows that level0 does not hold at full pitch stay zero in the buffer, and the dump is
        // still written.
        if (level0.size() < pitch_bytes * (r + 1)) break;
        // A pitch below the row (a malformed upload) copies only what the row holds.
        const uint64_t n = row_bytes < pitch_bytes ? row_bytes : pitch_bytes;
        std::memcpy(&buffer[r * row_bytes], &level0[r * pitch_bytes], static_cast<size_t>(n));
    }
    platform::WriteError failure;
    if (save_dds(path, df->dxgi, width, height, buffer.data(), buffer.size(), &failure)) {
        dumped.fetch_add(1);
        return true;
    }
    // Told once a run: on a full disk every texture would fail the same way.
    if (warn && !dump_failure_told) {
        dump_failure_told = true;
        warn("can't write texture dumps to " + dump_folder.string() + ": " + failure.text_about(dump_folder));
    }
    return false;
}

// Reads and decodes the file on every call; nothing is cached. It does not test packs_enabled,
// which is left to the caller. The image keeps the file's own width and height, which are not
// compared with those in its name.
std::optional<ReplacementTexture> TexturePacks::load_replacement(uint32_t width, uint32_t height,
                                                                 uint32_t crc, bool srgb,
                                                                 const FormatSupportedFn& supported,
                                                                 const WarnFn& warn) const {
    const std::filesystem::path* path = find_texture_replacement(index, width, height, crc);
    if (!path) return std::nullopt;
    ReplacementTexture r;
    std::string error;
    if (!load_dds(*path, r.image, &error)) {
        if (warn) warn(path->string() + ": " + error);
        return std::nullopt;
    }
    r.format = dds_vulkan_format(r.image.dxgi, srgb);
    // An empty supported function skips the device test, so only an unknown format is refused.
    if (r.format == VK_FORMAT_UNDEFINED || (supported && !supported(r.format))) {
        if (warn) warn(path->string() + ": DDS format unsupported on this GPU");
        return std::nullopt;
    }
    return r;
}

}  // namespace tnrx::gfx
