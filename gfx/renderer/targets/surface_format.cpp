#include "gfx/renderer/targets/surface_format.h"

#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>

namespace tnrx::gfx {
namespace {

// The flag is compared in place, as bits 8-11 of the code: 0x200, not 2.
struct ByFlag {
    uint32_t flag;
    VkFormat format;
};

// One guest type with its formats by flag. bytes counts one texel, or one 4x4 block when
// block_compressed is set, so BC1 has 8. An initializer_list does not own its entries; these live
// on because the rows are initialized in place in a static table.
struct ColorRow {
    uint32_t type;
    std::initializer_list<ByFlag> by_flag;  // flag 0xFFFF: any other flag
    uint32_t bytes;
    bool block_compressed;
    VkComponentMapping swizzle;
};

// Cannot clash with a real flag, as a code masked with 0xF00 is at most 0xF00.
constexpr uint32_t kOther = 0xFFFF;
// Zero is VK_COMPONENT_SWIZZLE_IDENTITY, so an empty mapping leaves all four channels in place.
constexpr VkComponentMapping kIdentity = {};
// For 5:5:5:1 texels in guest order: red lies in the low five bits, where A1R5G5B5 has its blue.
constexpr VkComponentMapping kSwapRedBlue = {VK_COMPONENT_SWIZZLE_B, VK_COMPONENT_SWIZZLE_G,
                                             VK_COMPONENT_SWIZZLE_R, VK_COMPONENT_SWIZZLE_A};
// For 4:4:4:4 texels in guest order: red lies in bits 0-3, where R4G4B4A4 has alpha, and the other
// channels mirror likewise.
constexpr VkComponentMapping kReversed = {VK_COMPONENT_SWIZZLE_A, VK_COMPONENT_SWIZZLE_B,
                                          VK_COMPONENT_SWIZZLE_G, VK_COMPONENT_SWIZZLE_R};

// The search takes the first entry that fits, so kOther must stay last in each row; an entry after
// it would never be reached. A type may have one row, since the search also stops at the first row
// of that type.
const ColorRow kColorTable[] = {
    {0x01,
     {{0x100, VK_FORMAT_R8_UINT}, {0x200, VK_FORMAT_R8_SNORM}, {kOther, VK_FORMAT_R8_UNORM}},
     1,
     false,
     kIdentity},
    {0x05,
     {{0x100, VK_FORMAT_R16_UINT}, {0x800, VK_FORMAT_R16_SFLOAT}, {kOther, VK_FORMAT_R16_UNORM}},
     2,
     false,
     kIdentity},
    {0x06, {{kOther, VK_FORMAT_R16_SFLOAT}}, 2, false, kIdentity},
    {0x07,
     {{0x100, VK_FORMAT_R8G8_UINT}, {0x200, VK_FORMAT_R8G8_SNORM}, {kOther, VK_FORMAT_R8G8_UNORM}},
     2,
     false,
     kIdentity},
    {0x08, {{kOther, VK_FORMAT_B5G6R5_UNORM_PACK16}}, 2, false, kIdentity},
    {0x0A, {{kOther, VK_FORMAT_A1R5G5B5_UNORM_PACK16}}, 2, false, kSwapRedBlue},
    {0x0B, {{kOther, VK_FORMAT_R4G4B4A4_UNORM_PACK16}}, 2, false, kReversed},
    {0x0D, {{0x300, VK_FORMAT_R32_SINT}, {kOther, VK_FORMAT_R32_UINT}}, 4, false, kIdentity},
    {0x0E, {{0x800, VK_FORMAT_R32_SFLOAT}, {kOther, VK_FORMAT_R32_UINT}}, 4, false, kIdentity},
    {0x0F,
     {{0x100, VK_FORMAT_R16G16_UINT}, {0x800, VK_FORMAT_R16G16_SFLOAT}, {kOther, VK_FORMAT_R16G16_UNORM}},
     4,
     false,
     kIdentity},
    {0x10, {{kOther, VK_FORMAT_R16G16_SFLOAT}}, 4, false, kIdentity},
    {0x16, {{kOther, VK_FORMAT_B10G11R11_UFLOAT_PACK32}}, 4, false, kIdentity},
    {0x19,
     {{0x100, VK_FORMAT_A2B10G10R10_UINT_PACK32}, {kOther, VK_FORMAT_A2B10G10R10_UNORM_PACK32}},
     4,
     false,
     kIdentity},
    {0x1A,
     {{0x400, VK_FORMAT_R8G8B8A8_SRGB},
      {0x100, VK_FORMAT_R8G8B8A8_UINT},
      {0x200, VK_FORMAT_R8G8B8A8_SNORM},
      {kOther, VK_FORMAT_R8G8B8A8_UNORM}},
     4,
     false,
     kIdentity},
    {0x1D, {{kOther, VK_FORMAT_R32G32_UINT}}, 8, false, kIdentity},
    {0x1E, {{kOther, VK_FORMAT_R32G32_SFLOAT}}, 8, false, kIdentity},
    {0x1F,
     {{0x800, VK_FORMAT_R16G16B16A16_SFLOAT},
      {0x100, VK_FORMAT_R16G16B16A16_UINT},
      {kOther, VK_FORMAT_R16G16B16A16_UNORM}},
     8,
     false,
     kIdentity},
    {0x20, {{kOther, VK_FORMAT_R16G16B16A16_SFLOAT}}, 8, false, kIdentity},
    {0x22,
     {{0x800, VK_FORMAT_R32G32B32A32_SFLOAT}, {kOther, VK_FORMAT_R32G32B32A32_UINT}},
     16,
     false,
     kIdentity},
    {0x23, {{kOther, VK_FORMAT_R32G32B32A32_SFLOAT}}, 16, false, kIdentity},
    {0x31,
     {{0x400, VK_FORMAT_BC1_RGBA_SRGB_BLOCK}, {kOther, VK_FORMAT_BC1_RGBA_UNORM_BLOCK}},
     8,
     true,
     kIdentity},
    {0x32, {{0x400, VK_FORMAT_BC2_SRGB_BLOCK}, {kOther, VK_FORMAT_BC2_UNORM_BLOCK}}, 16, true, kIdentity},
    {0x33, {{0x400, VK_FORMAT_BC3_SRGB_BLOCK}, {kOther, VK_FORMAT_BC3_UNORM_BLOCK}}, 16, true, kIdentity},
    {0x34, {{0x200, VK_FORMAT_BC4_SNORM_BLOCK}, {kOther, VK_FORMAT_BC4_UNORM_BLOCK}}, 8, true, kIdentity},
    {0x35, {{0x200, VK_FORMAT_BC5_SNORM_BLOCK}, {kOther, VK_FORMAT_BC5_UNORM_BLOCK}}, 16, true, kIdentity},
};

// The classes that blit_allowed keeps apart. UNORM, SNORM, float, sRGB and block-compressed
// formats all fall under other, as a blit may convert among them.
enum class NumberClass { other, unsigned_int, signed_int, depth };

// An integer format added to the colour table must be listed here too. Left to the default it
// would count as other, and integer_format and blit_allowed would treat it as a format that reads
// as float.
NumberClass number_class(VkFormat f) {
    switch (f) {
        case VK_FORMAT_R8_UINT:
        case VK_FORMAT_R8G8_UINT:
        case VK_FORMAT_R16_UINT:
        case VK_FORMAT_R16G16_UINT:
        case VK_FORMAT_R32_UINT:
        case VK_FORMAT_R32G32_UINT:
        case VK_FORMAT_R8G8B8A8_UINT:
        case VK_FORMAT_A2B10G10R10_UINT_PACK32:
        case VK_FORMAT_R16G16B16A16_UINT:
        case VK_FORMAT_R32G32B32A32_UINT: return NumberClass::unsigned_int;
        case VK_FORMAT_R8_SINT:
        case VK_FORMAT_R8G8_SINT:
        case VK_FORMAT_R16_SINT:
        case VK_FORMAT_R16G16_SINT:
        case VK_FORMAT_R32_SINT:
        case VK_FORMAT_R32G32_SINT:
        case VK_FORMAT_R8G8B8A8_SINT:
        case VK_FORMAT_R16G16B16A16_SINT:
        case VK_FORMAT_R32G32B32A32_SINT: return NumberClass::signed_int;
        // S8_UINT and the combined depth-stencil formats belong here despite their UINT part, so
        // integer_format is false for them.
        case VK_FORMAT_D16_UNORM:
        case VK_FORMAT_D32_SFLOAT:
        case VK_FORMAT_D16_UNORM_S8_UINT:
        case VK_FORMAT_D24_UNORM_S8_UINT:
        case VK_FORMAT_D32_SFLOAT_S8_UINT:
        case VK_FORMAT_X8_D24_UNORM_PACK32:
        case VK_FORMAT_S8_UINT: return NumberClass::depth;
        default: return NumberClass::other;
    }
}

// The mapping that reads through an image of the same texels with red and blue exchanged.
VkComponentMapping exchange_red_blue(const VkComponentMapping& m) {
    const auto exchanged = [](VkComponentSwizzle s, VkComponentSwizzle own) {
        // IDENTITY means a different channel in each position, so it is resolved before the
        // comparison: in the red position it becomes R and then B.
        if (s == VK_COMPONENT_SWIZZLE_IDENTITY) s = own;
        if (s == VK_COMPONENT_SWIZZLE_R) return VK_COMPONENT_SWIZZLE_B;
        if (s == VK_COMPONENT_SWIZZLE_B) return VK_COMPONENT_SWIZZLE_R;
        return s;
    };
    // kReversed, which is {A, B, G, R}, becomes {A, R, G, B}. In B4G4R4A4 those channels are bits
    // 0-3, 4-7, 8-11 and 12-15, where the guest keeps red, green, blue and alpha.
    return {exchanged(m.r, VK_COMPONENT_SWIZZLE_R), exchanged(m.g, VK_COMPONENT_SWIZZLE_G),
            exchanged(m.b, VK_COMPONENT_SWIZZLE_B), exchanged(m.a, VK_COMPONENT_SWIZZLE_A)};
}

// The format holding the table format's texels with red and blue exchanged, where the
// renderer uses one.
VkFormat stand_in(VkFormat format) {
    return format == VK_FORMAT_R4G4B4A4_UNORM_PACK16 ? VK_FORMAT_B4G4R4A4_UNORM_PACK16 : VK_FORMAT_UNDEFINED;
}

// True when every needed bit is present, not just one of them. An undefined format is turned away
// before the device is asked about it.
bool has(const FormatFeatureQuery& features, VkFormat format, VkFormatFeatureFlags needed) {
    return format != VK_FORMAT_UNDEFINED && (features(format) & needed) == needed;
}

}  // namespace

SurfaceFormatInfo latte_surface_format(uint32_t format) {
    // Bits outside these two fields are ignored. Code 0x81A gives type 0x1A and flag 0x800; that
    // row has no 0x800 entry, so it falls to kOther and yields R8G8B8A8_UNORM.
    const uint32_t type = format & 0x3F, flag = format & 0xF00;
    for (const ColorRow& row : kColorTable) {
        if (row.type != type) continue;
        SurfaceFormatInfo info;
        for (const ByFlag& b : row.by_flag)
            if (b.flag == flag || b.flag == kOther) {
                info.format = b.format;
                break;
            }
        info.bytes = row.bytes;
        info.block_compressed = row.block_compressed;
        info.swizzle = row.swizzle;
        return info;
    }
    return {};
}

SurfaceFormatInfo device_surface_format(uint32_t format, VkFormatFeatureFlags needed,
                                        const FormatFeatureQuery& features) {
    SurfaceFormatInfo info = latte_surface_format(format);
    const VkFormat other = stand_in(info.format);
    // The table's format wins whenever it has the features. It also stays when neither format has
    // them, so the result may still lack `needed`; supported_surface_format makes that last check.
    if (other != VK_FORMAT_UNDEFINED && !has(features, info.format, needed) && has(features, other, needed)) {
        info.format = other;
        // Format and swizzle must change together: the texels stay as they are and only the
        // reading of them moves, so changing one alone would show wrong colours.
        info.swizzle = exchange_red_blue(info.swizzle);
    }
    return info;
}

SurfaceFormatInfo supported_surface_format(uint32_t format, VkFormatFeatureFlags needed,
                                           const FormatFeatureQuery& features) {
    SurfaceFormatInfo info = device_surface_format(format, needed, features);
    // Blanks the format alone. The byte count, compression flag and swizzle keep their table
    // values, so callers must judge support by format.
    if (info.format != VK_FORMAT_UNDEFINED && !has(features, info.format, needed))
        info.format = VK_FORMAT_UNDEFINED;
    return info;
}

bool integer_format(VkFormat format) {
    const NumberClass c = number_class(format);
    return c == NumberClass::unsigned_int || c == NumberClass::signed_int;
}

// Rebuilds the guest code of every table entry and resolves it through device_surface_format, so
// the report follows the same choices as a real lookup.
std::vector<std::string> missing_format_features(const FormatFeatureQuery& features,
                                                 VkFormat device_depth_stencil) {
    constexpr VkFormatFeatureFlags kSampled = VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT,
                                   kColour = VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT,
                                   kDepth = VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT;
    std::vector<std::string> lines;
    // Adds a line when at least one known bit is missing. Code 0x01A lacking two uses reads
    // "colour format 0x01A: no sampling, colour attachment".
    const auto report = [&](const char* kind, uint32_t code, VkFormatFeatureFlags missing) {
        std::string list;
        for (const auto& [bit, name] :
             {std::pair{kSampled, "sampling"}, std::pair{kColour, "colour attachment"},
              std::pair{kDepth, "depth attachment"}})
            if (missing & bit) list += (list.empty() ? "" : ", ") + std::string(name);
        if (list.empty()) return;
        char text[128];
        std::snprintf(text, sizeof text, "%s format 0x%03X: no %s", kind, code, list.c_str());
        lines.emplace_back(text);
    };
    for (const ColorRow& row : kColorTable)
        for (const ByFlag& b : row.by_flag) {
            // The code of an "other" entry: the row's type with number format 0.
            const uint32_t code = row.type | (b.flag == kOther ? 0 : b.flag);
            // Integer codes are said at their first use: no draw samples them, whatever the
            // device has, and a target the device cannot render into has a line of its own.
            if (integer_format(b.format)) continue;
            // Each use looks for its format as the renderer does: textures by sampling,
            // render targets by colour attachment (block-compressed codes are never targets).
            // A missing blit source is not said: scan-out and read-back then take the CPU path.
            VkFormatFeatureFlags missing =
                kSampled & ~features(device_surface_format(code, kSampled, features).format);
            if (!row.block_compressed)
                missing |= kColour & ~features(device_surface_format(code, kColour, features).format);
            report("colour", code, missing);
        }
    // These repeat the case labels of latte_depth_format. A code added there goes unreported until
    // it is added here as well.
    for (uint32_t code : {0x005u, 0x011u, 0x811u, 0x806u, 0x80Eu, 0x81Cu})
        report("depth", code,
               (kSampled | kDepth) & ~features(latte_depth_format(code, device_depth_stencil)));
    return lines;
}

VkFormat latte_depth_format(uint32_t format, VkFormat device_depth_stencil) {
    // Bits above the low twelve are dropped, so 0x1811 is treated as 0x811.
    switch (format & 0xFFF) {
        case 0x005: return VK_FORMAT_D16_UNORM;
        case 0x011:
        case 0x811: return device_depth_stencil;
        case 0x806:
        case 0x80E: return VK_FORMAT_D32_SFLOAT;
        case 0x81C: return VK_FORMAT_D32_SFLOAT_S8_UINT;
        default: return VK_FORMAT_UNDEFINED;
    }
}

// Meant for depth formats: the depth bit is set whatever is passed. The result becomes the
// target's aspect, which later decides whether clear_depth_stencil may touch stencil.
VkImageAspectFlags depth_format_aspect(VkFormat format) {
    const bool stencil = format == VK_FORMAT_D16_UNORM_S8_UINT || format == VK_FORMAT_D24_UNORM_S8_UINT ||
                         format == VK_FORMAT_D32_SFLOAT_S8_UINT;
    return VK_IMAGE_ASPECT_DEPTH_BIT | (stencil ? VK_IMAGE_ASPECT_STENCIL_BIT : 0);
}

void texels_to_rendered_order(uint32_t format, VkFormat held, uint8_t* texels, size_t bytes) {
    const uint32_t type = format & 0x3F;
    if (type != 0x0A && type != 0x0B) return;
    // Guest 4:4:4:4 holds red, green, blue and alpha from bit 0 up; B4G4R4A4 holds alpha
    // in bits 0-3 and red, green, blue above it.
    const bool rotate = type == 0x0B && held == VK_FORMAT_B4G4R4A4_UNORM_PACK16;
    // Steps by whole texels; an odd last byte is left as it was.
    for (size_t i = 0; i + 2 <= bytes; i += 2) {
        const uint32_t t = texels[i] | uint32_t(texels[i + 1]) << 8;
        // 5:5:5:1: red and blue change places; 4:4:4:4: the four nibbles reverse, or turn
        // by one for the stand-in.
        const uint32_t r = type == 0x0A ? (t & 0x83E0) | (t & 0x1F) << 10 | (t >> 10 & 0x1F)
                           : rotate     ? (t << 4 | t >> 12) & 0xFFFF
                                        : (t & 0xF) << 12 | (t & 0xF0) << 4 | (t >> 4 & 0xF0) | t >> 12;
        texels[i] = uint8_t(r), texels[i + 1] = uint8_t(r >> 8);
    }
}

// Pass the features of the format being read: in a blit, linear filtering is a demand on the
// source, not the destination.
VkFilter filter_for_features(VkFormatFeatureFlags features) {
    return (features & VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT) ? VK_FILTER_LINEAR
                                                                          : VK_FILTER_NEAREST;
}

bool blit_allowed(VkFormat src, VkFormatFeatureFlags src_features, VkFormat dst,
                  VkFormatFeatureFlags dst_features) {
    if (!(src_features & VK_FORMAT_FEATURE_BLIT_SRC_BIT) || !(dst_features & VK_FORMAT_FEATURE_BLIT_DST_BIT))
        return false;
    const NumberClass a = number_class(src), b = number_class(dst);
    // Checked before the class comparison, because two different depth formats share a class and
    // would pass it. D16_UNORM to D32_SFLOAT is refused here.
    if (a == NumberClass::depth || b == NumberClass::depth) return src == dst;
    // R8G8B8A8_SRGB to R8G8B8A8_UNORM passes, both being other; R32_UINT to R8G8B8A8_UNORM does
    // not.
    return a == b;
}

}  // namespace tnrx::gfx
