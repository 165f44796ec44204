// Texture packs and dumps: the CRC, names and the pack walk, the DDS reader against
// malformed files, the writer read back, and the dump and replace step of one texture.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>

#include "gfx/renderer/packs/dds_format.h"
#include "gfx/renderer/packs/dds_image.h"
#include "gfx/renderer/packs/pack_index.h"
#include "gfx/renderer/packs/texture_crc32.h"
#include "gfx/renderer/packs/texture_packs.h"
#include "platform/rewrite_temporary.h"
#include "tests/fixtures/own_process.h"
#include "tests/fixtures/temp_folder.h"
#include "tests/fixtures/unreadable_paths.h"
#include "tests/fixtures/write_faults.h"

using namespace tnrx::gfx;
namespace fs = std::filesystem;

namespace {

// Reference CRC for checking texture_crc32: the reflected polynomial 0xEDB88320 is applied one bit
// at a time, starting from all ones and complementing the result. Zero bytes therefore give
// ~0xFFFFFFFF = 0. It uses no table and no word reads, so a mistake in a faster routine is
// unlikely to be repeated here.
uint32_t bitwise_crc32(const uint8_t* p, size_t n) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    }
    return ~c;
}

// A DDS header of 148 bytes as a pack author's tool might write it; fields set by callers.
struct DdsFixture {
    // 148 bytes are the 4-byte magic, the 124-byte header and the 20-byte DX10 extension. Offsets
    // passed to set() count from the start of the file, magic included.
    std::vector<uint8_t> bytes = std::vector<uint8_t>(148, 0);
    // Fills in what every form shares: the header size 124 at offset 4, a mip count of 1 at 28 and
    // the pixel format block's size 32 at 76. Everything else stays zero until a caller sets it,
    // so width and height must be given for a loadable image.
    DdsFixture() {
        std::memcpy(bytes.data(), "DDS ", 4);
        set(4, 124);
        set(28, 1);
        set(76, 32);
    }
    // Writes four bytes in host order without a bounds check, so at + 4 must not pass the current
    // size. Fields from offset 128 on have to be set before legacy() cuts them off.
    DdsFixture& set(size_t at, uint32_t v) {
        std::memcpy(&bytes[at], &v, 4);
        return *this;
    }
    // Sets the pixel format flag 4 (FourCC present) along with the code; without the flag the code
    // would not count. The code must have at least four characters, since exactly four are copied.
    DdsFixture& fourcc(const char* code) {
        set(80, 4);
        std::memcpy(&bytes[84], code, 4);
        return *this;
    }
    // Height goes to 12 and width to 16, in that order in the file. In the extension, 132 holds
    // the resource dimension (3 is a 2D texture) and 140 the array size; the malformed cases
    // overwrite these two afterwards.
    DdsFixture& dx10(uint32_t dxgi, uint32_t width, uint32_t height, uint32_t levels = 1) {
        fourcc("DX10").set(12, height).set(16, width).set(28, levels).set(128, dxgi).set(132, 3).set(140, 1);
        return *this;
    }
    // Call this before data(): the resize keeps only the first 128 bytes, so pixel bytes appended
    // earlier would be lost.
    DdsFixture& legacy() {  // the 128-byte header of the older forms
        bytes.resize(128);
        return *this;
    }
    // Appends n bytes counting up from seed and wrapping after 255. They land directly behind
    // whatever header is there, 148 or 128 bytes long.
    DdsFixture& data(size_t n, uint8_t seed = 1) {
        for (size_t i = 0; i < n; ++i) bytes.push_back(static_cast<uint8_t>(seed + i));
        return *this;
    }
    // Creates the parent folders first, so callers can name a path in a pack subfolder that does
    // not exist yet.
    void write(const fs::path& p) const {
        fs::create_directories(p.parent_path());
        std::FILE* f = std::fopen(p.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
};

}  // namespace

TEST(TextureCrc, MatchesTheCommonChecksumAtEveryLengthAndAlignment) {
    const char* check = "123456789";
    // 0xCBF43926 is the standard check value of CRC-32 for the digits 1 to 9. It ties both
    // routines to the common checksum, where comparing them with each other would only show that
    // they agree.
    EXPECT_EQ(texture_crc32(reinterpret_cast<const uint8_t*>(check), 9), 0xCBF43926u);
    EXPECT_EQ(texture_crc32(nullptr, 0), 0u);
    std::vector<uint8_t> data(4099);
    std::mt19937 rng(7);
    for (auto& b : data) b = static_cast<uint8_t>(rng());
    // Starts 1 and 3 misalign the pointer, and lengths 7, 8, 9 and 63, 64 sit around eight-byte
    // steps. The furthest read ends at 3 + 4096 = 4099, exactly the buffer's size.
    for (size_t start : {0, 1, 3}) {
        for (size_t n : {1, 7, 8, 9, 63, 64, 1000, 4096}) {
            EXPECT_EQ(texture_crc32(data.data() + start, n), bitwise_crc32(data.data() + start, n))
                << start << " " << n;
        }
    }
}

// The parser takes the prefix all lower or all upper case, hex digits in either case, and a suffix
// after the CRC. Sides have one to five digits and may not be zero. The name built for a dump has
// one form only, with upper-case hex.
TEST(TexturePackNames, DumpNamesAndPackNamesMatchByValueNotByCase) {
    EXPECT_EQ(texture_dump_name(512, 256, 0x0BCDEF01u), "tex_512x256_0BCDEF01.dds");
    struct Case {
        const char* stem;
        bool ok;
        uint32_t w, h, crc;
    } cases[] = {
        {"tex_512x256_0BCDEF01", true, 512, 256, 0x0BCDEF01u},
        {"TEX_512X256_0bcdef01", true, 512, 256, 0x0BCDEF01u},
        {"tex_512x256_0BCDEF01_hd", true, 512, 256, 0x0BCDEF01u},
        {"tex_99999x1_FFFFFFFF", true, 99999, 1, 0xFFFFFFFFu},
        {"tex_512x256_0BCDEF0", false},    // seven digits
        {"Tex_512x256_0BCDEF01", false},   // mixed-case prefix
        {"tex_123456x1_0BCDEF01", false},  // six-digit width
        {"tex_0x256_0BCDEF01", false},
        {"tex_512x0_0BCDEF01", false},
        {"tex_x256_0BCDEF01", false},
        {"tex_512x256-0BCDEF01", false},
        {"tex_512x256_0BCDEG01", false},
        {"tex_512", false},
    };
    for (const Case& c : cases) {
        uint32_t w = 0, h = 0, crc = 0;
        EXPECT_EQ(parse_texture_pack_name(c.stem, w, h, crc), c.ok) << c.stem;
        // The outputs are compared only for accepted names, so nothing is promised about w, h and
        // crc after a refusal.
        if (c.ok) {
            EXPECT_EQ(w, c.w) << c.stem;
            EXPECT_EQ(h, c.h) << c.stem;
            EXPECT_EQ(crc, c.crc) << c.stem;
        }
    }
}

TEST(TexturePackIndex, WalksTheTreeAndTheLastFileInSortedOrderWins) {
    TempFolder tmp;
    // This file and the one in z parse to the same key, 512x256 with CRC 0BCDEF01, despite their
    // different case and suffix. They therefore count as one entry, and the later path in sorted
    // order supplies the file.
    tmp.write("pack/a/b/c/TEX_512X256_0bcdef01.DDS", "x");
    tmp.write("pack/z/tex_512x256_0BCDEF01_hd.dds", "x");  // sorts after a/: wins
    tmp.write("pack/tex_4x4_00000001.dds", "x");
    tmp.write("pack/tex_4x4_00000002.png", "x");
    tmp.write("pack/Tex_4x4_00000003.dds", "x");
    tmp.write("pack/tex_4x4_0000004.dds", "x");
    tmp.make_dir("pack/tex_8x8_00000005.dds");                      // a folder with a pack name
    fs::create_directory_symlink(tmp / "pack", tmp / "pack/loop");  // not followed
    TexturePackIndex index;
    // An entry present before the scan must not raise the returned count. The 2 below stands for
    // the shared 512x256 key and tex_4x4_00000001; the PNG, the mixed-case prefix, the seven-digit
    // CRC, the folder and the link add nothing.
    index[1] = "stale";
    EXPECT_EQ(scan_texture_pack(index, tmp / "pack"), 2u);
    const fs::path* hit = find_texture_replacement(index, 512, 256, 0x0BCDEF01u);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(*hit, tmp / "pack/z/tex_512x256_0BCDEF01_hd.dds");
    EXPECT_NE(find_texture_replacement(index, 4, 4, 1), nullptr);
    EXPECT_EQ(find_texture_replacement(index, 4, 4, 2), nullptr);
    EXPECT_EQ(scan_texture_pack(index, tmp / "missing"), 0u);
}

TEST(DdsFiles, WrittenDumpsReadBackWithTheirHeader) {
    TempFolder tmp;
    std::vector<uint8_t> rgba(4 * 4 * 4), bc1(8);
    for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<uint8_t>(i * 3);
    for (size_t i = 0; i < bc1.size(); ++i) bc1[i] = static_cast<uint8_t>(0xA0 + i);
    ASSERT_TRUE(save_dds(tmp / "new/deep/rgba.dds", kDxgiR8G8B8A8, 4, 4, rgba.data(), rgba.size()));
    // A 3x2 image still occupies one whole 4x4 block, which is why BC1 needs 8 bytes here. The
    // header keeps the true width 3, as the read back below confirms.
    ASSERT_TRUE(save_dds(tmp / "bc1.dds", kDxgiBc1, 3, 2, bc1.data(), bc1.size()));
    const std::string head = tmp.read("new/deep/rgba.dds");
    ASSERT_EQ(head.size(), 148u + rgba.size());
    auto word = [&](const std::string& s, size_t at) {
        uint32_t v;
        std::memcpy(&v, s.data() + at, 4);
        return v;
    };
    // The flags differ by the kind of size stored at offset 20. 0x100F includes the pitch bit 0x8,
    // and the value is one row, 4 pixels * 4 bytes = 16. For the block format 0x81007 has the
    // linear size bit 0x80000 instead, and the value is the whole level, 8 bytes.
    EXPECT_EQ(word(head, 8), 0x100Fu);
    EXPECT_EQ(word(head, 20), 16u);
    const std::string bc = tmp.read("bc1.dds");
    EXPECT_EQ(word(bc, 8), 0x81007u);
    EXPECT_EQ(word(bc, 20), 8u);
    EXPECT_EQ(word(bc, 128), uint32_t(kDxgiBc1));
    // Looks at the top folder only: the folder "new" has no extension, and any file must end in
    // .dds. A temporary with another ending would fail here.
    for (const auto& entry : fs::directory_iterator(tmp.path()))
        EXPECT_EQ(entry.path().extension(), entry.is_directory() ? "" : ".dds") << "temporary left behind";

    DdsImage img;
    std::string error;
    ASSERT_TRUE(load_dds(tmp / "new/deep/rgba.dds", img, &error)) << error;
    EXPECT_EQ(img.dxgi, uint32_t(kDxgiR8G8B8A8));
    EXPECT_EQ(img.levels, 1u);
    EXPECT_EQ(img.data, rgba);
    ASSERT_TRUE(load_dds(tmp / "bc1.dds", img, &error)) << error;
    EXPECT_EQ(img.width, 3u);
    EXPECT_EQ(img.data, bc1);
    // The parent of this path is the regular file bc1.dds, so the folder cannot be made and the
    // save has to report failure.
    EXPECT_FALSE(save_dds(tmp / "bc1.dds/below", kDxgiBc1, 4, 4, bc1.data(), bc1.size()));
}

TEST(DdsFiles, ReadsEveryAcceptedFormAndCountsTheLevelsTheFileHolds) {
    TempFolder tmp;
    struct Case {
        const char* name;
        DdsFixture file;
        uint32_t dxgi, levels;
    };
    std::vector<Case> cases;
    // 512x512 BC7 promising 10 levels, holding the bytes of 7.
    uint64_t seven = 0;
    // The levels from 512 down to 8 take 262144 + 65536 + 16384 + 4096 + 1024 + 256 + 64 = 349504
    // bytes. The next level, 4x4, would need 16 more.
    for (uint32_t i = 0; i < 7; ++i) seven += dds_level_size(kDxgiBc7, 512 >> i, 512 >> i);
    // The 5 extra bytes are less than the 16 of the eighth level, so the reader must stop at 7 and
    // drop the partial one instead of refusing the file.
    cases.push_back({"bc7", DdsFixture().dx10(kDxgiBc7, 512, 512, 10).data(seven + 5), kDxgiBc7, 7});
    // An 8x8 BC1 level has four blocks, 32 bytes. The 16 bytes behind it could hold two smaller
    // levels, but the header's mip count is 1, so they are ignored.
    cases.push_back(
        {"dxt1", DdsFixture().fourcc("DXT1").set(12, 8).set(16, 8).legacy().data(32 + 8 + 8), kDxgiBc1, 1});
    cases.push_back(
        {"dxt3", DdsFixture().fourcc("DXT3").set(12, 4).set(16, 4).legacy().data(16), kDxgiBc2, 1});
    // The code is DXT4 although the case is called dxt5: the premultiplied variant has the same
    // block layout and is read as BC3 too.
    cases.push_back(
        {"dxt5", DdsFixture().fourcc("DXT4").set(12, 4).set(16, 4).legacy().data(16), kDxgiBc3, 1});
    cases.push_back(
        {"ati1", DdsFixture().fourcc("ATI1").set(12, 4).set(16, 4).legacy().data(8), kDxgiBc4, 1});
    cases.push_back(
        {"bc5u", DdsFixture().fourcc("BC5U").set(12, 4).set(16, 4).legacy().data(16), kDxgiBc5, 1});
    // Uncompressed: RGB flag, 32 bits, red mask picks the order; mip count 0 is one level.
    cases.push_back(
        {"rgba",
         DdsFixture().set(80, 0x41).set(88, 32).set(92, 0xFF).set(12, 2).set(16, 2).set(28, 0).legacy().data(
             16),
         kDxgiR8G8B8A8, 1});
    // The red mask 0xFF0000 puts red in the third byte, which selects B8G8R8A8. The 20 bytes are
    // 16 for the 2x2 level and 4 for the 1x1 level.
    cases.push_back({"bgra",
                     DdsFixture()
                         .set(80, 0x41)
                         .set(88, 32)
                         .set(92, 0xFF0000)
                         .set(12, 2)
                         .set(16, 2)
                         .set(28, 2)
                         .legacy()
                         .data(20),
                     kDxgiB8G8R8A8, 2});
    // A count a little above the chain of a 4x4 image (3 levels) reads the chain.
    cases.push_back(
        {"over", DdsFixture().dx10(kDxgiR8G8B8A8, 4, 4, 5).data(64 + 16 + 4 + 4 + 4), kDxgiR8G8B8A8, 3});
    for (Case& c : cases) {
        const fs::path p = tmp / (std::string(c.name) + ".dds");
        c.file.write(p);
        DdsImage img;
        std::string error;
        ASSERT_TRUE(load_dds(p, img, &error)) << c.name << ": " << error;
        EXPECT_EQ(img.dxgi, c.dxgi) << c.name;
        EXPECT_EQ(img.levels, c.levels) << c.name;
        ASSERT_EQ(img.offsets.size(), c.levels) << c.name;
        // Levels must lie back to back from offset 0 and data must end with the last one, so
        // surplus file bytes are cut. For "over" the offsets are 0, 64 and 80 and the total is 84,
        // though the file carries 92. No side shifts down to zero in these cases, so the sizes
        // need no clamping.
        uint64_t total = 0;
        for (uint32_t i = 0; i < c.levels; ++i) {
            EXPECT_EQ(img.offsets[i], total) << c.name << " level " << i;
            total += dds_level_size(img.dxgi, img.width >> i, img.height >> i);
        }
        EXPECT_EQ(img.data.size(), total) << c.name;
    }
    // The second argument alone chooses sRGB: an sRGB DXGI code with false gives the UNORM format.
    // A format with no sRGB form, such as BC4 SNORM, ignores the flag, and an unlisted code gives
    // UNDEFINED.
    EXPECT_EQ(dds_vulkan_format(kDxgiBc7, false), VK_FORMAT_BC7_UNORM_BLOCK);
    EXPECT_EQ(dds_vulkan_format(kDxgiBc7, true), VK_FORMAT_BC7_SRGB_BLOCK);
    EXPECT_EQ(dds_vulkan_format(kDxgiBc4Snorm, true), VK_FORMAT_BC4_SNORM_BLOCK);
    EXPECT_EQ(dds_vulkan_format(kDxgiR8G8B8A8Srgb, false), VK_FORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(dds_vulkan_format(2, false), VK_FORMAT_UNDEFINED);
}

TEST(DdsFiles, MalformedFilesFailWithTheirMessageAndNoCrash) {
    TempFolder tmp;
    struct Case {
        const char* name;
        DdsFixture file;
        const char* error;
    };
    std::vector<Case> cases;
    DdsFixture short_header;
    short_header.bytes.resize(100);
    cases.push_back({"short header", short_header, "not a DDS file"});
    cases.push_back({"wrong magic", DdsFixture().set(0, 0x11111111).data(16), "not a DDS file"});
    // The DX10 code promises a full 148-byte header, so cutting it to 140 passes the magic and
    // base header checks and fails only at the extension.
    DdsFixture short_dx10 = DdsFixture().dx10(kDxgiR8G8B8A8, 1, 1);
    short_dx10.bytes.resize(140);
    cases.push_back({"short DX10 header", short_dx10, "truncated DX10 header"});
    cases.push_back({"array of two", DdsFixture().dx10(kDxgiBc7, 4, 4).set(140, 2).data(32),
                     "only single 2D textures are supported"});
    // Dimension 4 is a 3D texture. Like the array of two above, it is refused for its shape
    // although format, sides and data would do.
    cases.push_back({"volume", DdsFixture().dx10(kDxgiBc7, 4, 4).set(132, 4).data(16),
                     "only single 2D textures are supported"});
    cases.push_back({"other FourCC", DdsFixture().fourcc("ETC1").set(12, 4).set(16, 4).data(16),
                     "unsupported DDS format"});
    cases.push_back({"24-bit", DdsFixture().set(80, 0x40).set(88, 24).set(12, 4).set(16, 4).data(64),
                     "unsupported DDS format"});
    // A red mask of 0xFF00 matches neither accepted order (0xFF or 0xFF0000). Unlike the 24-bit
    // case, the bit count is fine, so the layout message is expected.
    cases.push_back({"channel layout",
                     DdsFixture().set(80, 0x40).set(88, 32).set(92, 0xFF00).set(12, 1).set(16, 1).data(4),
                     "unsupported DDS channel layout"});
    cases.push_back({"huge sides", DdsFixture().dx10(kDxgiR8G8B8A8, 100000, 100000).data(64),
                     "unsupported DDS size or format"});
    // 16384 is the largest side taken, so this is one above it. The other side is 1, which keeps
    // the total small and leaves the side itself as the reason.
    cases.push_back({"side 16385", DdsFixture().dx10(kDxgiR8G8B8A8, 16385, 1).data(64),
                     "unsupported DDS size or format"});
    cases.push_back(
        {"zero width", DdsFixture().dx10(kDxgiR8G8B8A8, 0, 4).data(64), "unsupported DDS size or format"});
    cases.push_back({"unknown DXGI", DdsFixture().dx10(2, 4, 4).data(256), "unsupported DDS size or format"});
    cases.push_back({"absurd mip count", DdsFixture().dx10(kDxgiR8G8B8A8, 4, 4, 0xFFFFFFFFu).data(64),
                     "unsupported DDS size or format"});
    // A 16384 side has a chain of 15 levels (2 to the 14th, down to 1), so 16 is refused as a
    // count. The next case uses 15, passes that check and gets as far as the missing data.
    cases.push_back({"16 levels", DdsFixture().dx10(kDxgiR8G8B8A8, 16384, 16384, 16).data(64),
                     "unsupported DDS size or format"});
    // The largest sides with far too little data: nothing is allocated for them.
    cases.push_back({"largest, no data", DdsFixture().dx10(kDxgiR8G8B8A8, 16384, 16384, 15).data(64),
                     "truncated DDS data"});
    // An 8x8 BC1 level needs 32 bytes and gets 31. A short first level is an error, whereas short
    // later levels only lower the level count.
    cases.push_back({"half a level", DdsFixture().dx10(kDxgiBc1, 8, 8).data(31), "truncated DDS data"});
    for (Case& c : cases) {
        const fs::path p = tmp / "pack" / (std::string(c.name) + ".dds");
        c.file.write(p);
        DdsImage img;
        std::string error;
        EXPECT_FALSE(load_dds(p, img, &error)) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
        // A failed load must leave no pixel data behind, so a caller cannot mistake a partial read
        // for an image.
        EXPECT_TRUE(img.data.empty()) << c.name;
    }
    DdsImage img;
    std::string error;
    EXPECT_FALSE(load_dds(tmp / "none.dds", img, &error));
    EXPECT_EQ(error, "can't open");
    // The error pointer is optional; a caller that only wants the result may pass null.
    EXPECT_FALSE(load_dds(tmp / "none.dds", img, nullptr));

    // What is no regular file (or one too large to be a texture) is refused with its
    // reason, at once: a FIFO is not waited on, a link to /dev/zero not read without end.
    int n = 0;
    for (const tnrx::fixture::UnreadableKind& kind : tnrx::fixture::unreadable_kinds()) {
        SCOPED_TRACE(kind.name);
        const fs::path p = tmp / ("kind" + std::to_string(n++) + ".dds");
        // The size is one byte above 1 GiB, just past the limit named in the expected reason.
        ASSERT_TRUE(tnrx::fixture::make_unreadable(p, kind, (1ull << 30) + 1));
        // The guard is set up before the load because waited() is asked afterwards whether the
        // open blocked on the FIFO.
        tnrx::fixture::FifoOpenGuard guard(p, kind);
        EXPECT_FALSE(load_dds(p, img, &error));
        EXPECT_EQ(error, tnrx::fixture::unreadable_reason(kind, "1 GiB"));
        EXPECT_FALSE(guard.waited()) << "the reader waited for a writer";
    }
}

TEST(TexturePackSettings, FollowTheEnvironment) {
    // The environment belongs to the whole process and may be inherited, so the defaults can be
    // checked only after clearing all three variables.
    unsetenv("TNRX_TEXTURE_DIR");
    unsetenv("TNRX_TEXTURE_PACKS");
    unsetenv("TNRX_DUMP_TEXTURES");
    TexturePackSettings s = read_texture_pack_settings();
    EXPECT_TRUE(s.replacement_folder.empty());
    EXPECT_TRUE(s.packs_enabled);
    EXPECT_FALSE(s.dumping);
    EXPECT_EQ(s.dump_folder, "texture_dump");

    setenv("TNRX_TEXTURE_DIR", "/data/texture_replacements/", 1);
    setenv("TNRX_TEXTURE_PACKS", "", 1);
    setenv("TNRX_DUMP_TEXTURES", "1", 1);
    s = read_texture_pack_settings();
    // The trailing slash is dropped. That also matters for the dump folder below, which is placed
    // beside the replacement folder: /data/texture_replacements leads to /data/texture_dump.
    EXPECT_EQ(s.replacement_folder, "/data/texture_replacements");
    EXPECT_FALSE(s.packs_enabled);
    EXPECT_TRUE(s.dumping);
    EXPECT_EQ(s.dump_folder, "/data/texture_dump");

    setenv("TNRX_TEXTURE_PACKS", "2", 1);
    setenv("TNRX_DUMP_TEXTURES", "0", 1);
    s = read_texture_pack_settings();
    EXPECT_TRUE(s.packs_enabled);
    EXPECT_FALSE(s.dumping);
    // A value other than the switches 0 and 1 is taken as the folder itself. It is used as given
    // and not moved beside the replacement folder, which is still set here.
    setenv("TNRX_DUMP_TEXTURES", "dumps", 1);
    s = read_texture_pack_settings();
    EXPECT_TRUE(s.dumping);
    EXPECT_EQ(s.dump_folder, "dumps");
    setenv("TNRX_DUMP_TEXTURES", "", 1);
    EXPECT_FALSE(read_texture_pack_settings().dumping);
}

TEST(TexturePacks, StartReportsThePackAndTheDumpFolder) {
    TempFolder tmp;
    tmp.write("packs/tex_4x4_00000001.dds", "x");
    tmp.write("packs/tex_4x4_00000002.dds", "x");
    TexturePacks packs;
    TexturePackSettings s;
    s.replacement_folder = tmp / "packs";
    s.packs_enabled = false;
    s.dumping = true;
    s.dump_folder = tmp / "dump";
    const std::string lines = packs.start(s);
    // The pack is indexed even though replacement is switched off, so it can be switched on later
    // without another scan.
    EXPECT_EQ(packs.index.size(), 2u);
    EXPECT_FALSE(packs.packs_enabled.load());
    // The line contains the scan time, which varies. The test therefore compares the text before
    // it with rfind at position 0, a starts-with check, and searches for the text after it.
    const std::string first = "renderer: 2 replacement textures in " + (tmp / "packs").string() + " (";
    EXPECT_EQ(lines.rfind(first, 0), 0u) << lines;
    EXPECT_NE(
        lines.find(" ms), switched off\nrenderer: dumping textures to " + (tmp / "dump").string() + "\n"),
        std::string::npos)
        << lines;
    // With no replacements found and dumping off, start has nothing to report and returns an empty
    // text.
    TexturePacks quiet;
    EXPECT_EQ(quiet.start(TexturePackSettings{tmp / "empty", true, false, "texture_dump"}), "");
    // A folder path longer than any fixed line buffer is printed whole, newline included.
    const fs::path deep = tmp / std::string(1500, 'd') / "dump";
    TexturePacks long_path;
    EXPECT_EQ(long_path.start(TexturePackSettings{{}, true, true, deep}),
              "renderer: dumping textures to " + deep.string() + "\n");
}

// What a killed dump left is swept from the dump folder in use (as the environment moves
// it) when dumping turns on: at start, or first switched on later. Only dumps' own
// leftovers go; a default folder the run does not dump into is left alone.
TEST(TexturePacks, DumpingOnSweepsTheKilledDumpsOfTheFolderInUse) {
    // The sweep matches the exact names that dumps produce, with lower-case prefix, upper-case hex
    // and .dds, either hidden with a .saving- ending or followed by .tmp. This is stricter than
    // the pack name parser: TEX_4X4_00000002 is a valid pack name, yet its .tmp file stays.
    const std::vector<std::string> swept = {".tex_4x4_0000ABCD.dds.saving-00abcd",
                                            "tex_16x8_DEADBEEF.dds.tmp"};
    const std::vector<std::string> kept = {"tex_4x4_00000003.dds",     ".notes.txt.saving-00abcd",
                                           "TEX_4X4_00000002.dds.tmp", "tex_4x4_0000abcd.dds.tmp",
                                           "tex_4x4_00000002.png.tmp", "other.tmp"};
    // Sorts the names because directory order is unspecified. A folder that cannot be opened gives
    // an empty list through the error code instead of throwing.
    const auto names = [](const fs::path& folder) {
        std::vector<std::string> out;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(folder, ec)) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    };
    std::vector<std::string> kept_sorted = kept, all = kept;
    std::sort(kept_sorted.begin(), kept_sorted.end());
    all.insert(all.end(), swept.begin(), swept.end());
    std::sort(all.begin(), all.end());
    struct Case {
        const char* texture_dir;  // relative to the test's folder; empty: unset
        const char* dump;         // TNRX_DUMP_TEXTURES
        const char* in_use;
    };
    const Case cases[] = {
        {"data/texture_replacements", "1", "data/texture_dump"},
        {"moved/packs", "1", "moved/texture_dump"},
        {"data/texture_replacements", "elsewhere", "elsewhere"},
        {"data/texture_replacements", "0", "data/texture_dump"},  // switched on later
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in_use);
        TempFolder tmp;
        for (const char* folder : {"data/texture_dump", "moved/texture_dump", "elsewhere"})
            for (const std::string& n : all) tmp.write(fs::path(folder) / n, "x");
        const std::string pack_dir = (tmp / c.texture_dir).string();
        // Only "elsewhere" is a folder and has to be made absolute inside the temporary folder; 0
        // and 1 must reach the environment unchanged to act as switches.
        const std::string dump = std::strcmp(c.dump, "elsewhere") == 0 ? (tmp / c.dump).string() : c.dump;
        setenv("TNRX_TEXTURE_DIR", pack_dir.c_str(), 1);
        setenv("TNRX_DUMP_TEXTURES", dump.c_str(), 1);
        TexturePacks packs;
        packs.start(read_texture_pack_settings());
        // The settings have been read by now, so the variables are cleared at once to keep them
        // from reaching later rounds and tests.
        unsetenv("TNRX_TEXTURE_DIR");
        unsetenv("TNRX_DUMP_TEXTURES");
        // Starting with dumping off must not touch the folder. The request made by
        // set_texture_dumping is applied in frame_end, which returns true, and the sweep has run
        // by the time the names are compared below.
        if (std::strcmp(c.dump, "0") == 0) {
            EXPECT_EQ(names(tmp / c.in_use), all) << "swept with dumping off";
            packs.set_texture_dumping(true);
            EXPECT_TRUE(packs.frame_end());
        }
        for (const char* folder : {"data/texture_dump", "moved/texture_dump", "elsewhere"})
            EXPECT_EQ(names(tmp / folder), std::string(folder) == c.in_use ? kept_sorted : all) << folder;
    }

    // A dump being written in the folder (its lock held) keeps the folder as it is.
    TempFolder tmp;
    for (const std::string& n : all) tmp.write(fs::path("dump") / n, "x");
    // A shared lock stands for a dump in progress. It is held until the end of the test, so the
    // other process finds the folder busy during its whole start.
    const tnrx::platform::FolderWriteLock writing(tmp / "dump", LOCK_SH);
    ASSERT_TRUE(writing.locked());
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    // The second run is a real process, as it would be in use. The pipe tells the parent that its
    // start has returned.
    const pid_t other = fork();
    if (other == 0) {
        // Another run starting with dumping on.
        TexturePacks packs;
        packs.start(TexturePackSettings{{}, true, true, tmp / "dump"});
        (void)!write(ready[1], "k", 1);
        // Leaves without unwinding or exit handlers, so the child does not destroy its copies of
        // tmp and the lock or go on running the remaining tests.
        _exit(0);
    }
    // The parent must close its own write end before reading. Otherwise a child that dies early
    // would leave the read waiting forever; this way it returns 0 and the check fails.
    close(ready[1]);
    char k = 0;
    EXPECT_EQ(read(ready[0], &k, 1), 1);
    close(ready[0]);
    waitpid(other, nullptr, 0);
    EXPECT_EQ(names(tmp / "dump"), all);
}

TEST(TexturePacks, DumpsTheLinearLevelUnderTheCrcOfTheTiledBytesOnce) {
    TempFolder tmp;
    TexturePacks packs;
    packs.start(TexturePackSettings{{}, true, true, tmp / "dump"});
    std::vector<std::string> warnings;
    const WarnFn warn = [&](const std::string& t) { warnings.push_back(t); };
    // The guest's tiled bytes differ from the linear level the upload made.
    std::vector<uint8_t> tiled(64), level0(8 * 4 * 4, 0xEE);  // pitch 8 elements, 4 rows
    for (size_t i = 0; i < tiled.size(); ++i) tiled[i] = static_cast<uint8_t>(255 - i);
    std::vector<uint8_t> expected;
    for (uint32_t r = 0; r < 4; ++r)
        for (uint32_t b = 0; b < 16; ++b) {
            // Each level0 row is 8 elements * 4 bytes = 32 bytes, but only the first 16 belong to
            // the 4-pixel image. Byte 2 of row 1 is level0[34] and expected[18], both 18. The
            // other 16 stay 0xEE, so padding copied into the dump would show.
            level0[r * 32 + b] = static_cast<uint8_t>(r * 16 + b);
            expected.push_back(static_cast<uint8_t>(r * 16 + b));
        }
    // The name comes from the guest's tiled bytes, because the replacement lookup hashes the same
    // bytes. Hashing the linear level would give names no pack lookup could match.
    const uint32_t crc = texture_crc32(tiled.data(), tiled.size());
    EXPECT_FALSE(packs.replace_or_dump(tiled.data(), tiled.size(), 4, 4, VK_FORMAT_R8G8B8A8_UNORM, false,
                                       level0, 8, nullptr, warn));
    const fs::path file = tmp / "dump" / texture_dump_name(4, 4, crc);
    char name[32];
    std::snprintf(name, sizeof name, "tex_4x4_%08X.dds", crc);
    EXPECT_EQ(file.filename(), name);
    DdsImage img;
    std::string error;
    ASSERT_TRUE(load_dds(file, img, &error)) << error;
    EXPECT_EQ(img.dxgi, uint32_t(kDxgiR8G8B8A8));
    EXPECT_EQ(img.data, expected);
    EXPECT_EQ(packs.dumped_textures(), 1u);
    // Hashing again shows that the dump left the guest bytes unchanged.
    EXPECT_EQ(texture_crc32(tiled.data(), tiled.size()), crc);

    // Once per run, even after the file is gone; an existing file is never overwritten.
    fs::remove(file);
    EXPECT_FALSE(packs.dump_texture(4, 4, crc, VK_FORMAT_R8G8B8A8_UNORM, level0, 8, warn));
    EXPECT_FALSE(fs::exists(file));
    tmp.write("dump/tex_4x4_00000009.dds", "keep");
    // This CRC has not been dumped in this run, so it is the file on disk that stops the dump, not
    // the memory of earlier ones.
    EXPECT_FALSE(packs.dump_texture(4, 4, 9, VK_FORMAT_R8G8B8A8_UNORM, level0, 8, warn));
    EXPECT_EQ(tmp.read("dump/tex_4x4_00000009.dds"), "keep");
    // Formats that are never dumped, and a level shorter than its rows (zeros remain).
    EXPECT_FALSE(packs.dump_texture(4, 4, 10, VK_FORMAT_BC5_SNORM_BLOCK, level0, 1, warn));
    EXPECT_FALSE(packs.dump_texture(4, 4, 11, VK_FORMAT_B8G8R8A8_UNORM, level0, 4, warn));
    const std::vector<uint8_t> one_block(8, 0x5A);
    // An 8x4 BC1 image is one row of two blocks, 16 bytes, and level0 has 8. The short row is not
    // copied in part: the dump succeeds with the whole row zero.
    EXPECT_TRUE(packs.dump_texture(8, 4, 12, VK_FORMAT_BC1_RGBA_SRGB_BLOCK, one_block, 2, warn));
    ASSERT_TRUE(load_dds(tmp / "dump/tex_8x4_0000000C.dds", img, &error)) << error;
    EXPECT_EQ(img.dxgi, uint32_t(kDxgiBc1Srgb));
    EXPECT_EQ(img.data, std::vector<uint8_t>(16, 0));  // the row needs 16 bytes, level0 holds 8
    EXPECT_EQ(packs.dumped_textures(), 2u);
    EXPECT_TRUE(warnings.empty());

    // Dumping off at the last frame end: nothing is dumped.
    packs.set_texture_dumping(false);
    // The switch takes effect at the frame end. Its result is true only when that call turns
    // dumping on, so switching off gives false, and so does the second call below with nothing
    // changed.
    EXPECT_FALSE(packs.frame_end());
    // Hashing only 32 of the tiled bytes gives a different CRC from the first dump. The unchanged
    // count thus shows that dumping is off and not merely that this texture was already done.
    packs.replace_or_dump(tiled.data(), 32, 4, 4, VK_FORMAT_R8G8B8A8_UNORM, false, level0, 8, nullptr, warn);
    EXPECT_EQ(packs.dumped_textures(), 2u);
    packs.set_texture_dumping(true);
    EXPECT_TRUE(packs.frame_end());
    EXPECT_FALSE(packs.frame_end());
}

TEST(TexturePacks, AnUnwritableDumpFolderWarnsAndTheTextureIsNotTriedAgain) {
    TempFolder tmp;
    tmp.write("locked", "a file where the folder should be");
    TexturePacks packs;
    packs.start(TexturePackSettings{{}, true, true, tmp / "locked"});
    std::vector<std::string> warnings;
    const WarnFn warn = [&](const std::string& t) { warnings.push_back(t); };
    const std::vector<uint8_t> level0(64, 1);
    EXPECT_FALSE(packs.dump_texture(4, 4, 1, VK_FORMAT_R8G8B8A8_UNORM, level0, 4, warn));
    // The same size and CRC again: the failed attempt is remembered, so there is no second
    // warning.
    EXPECT_FALSE(packs.dump_texture(4, 4, 1, VK_FORMAT_R8G8B8A8_UNORM, level0, 4, warn));
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "can't write texture dumps to " + (tmp / "locked").string() + ": Not a directory");
    EXPECT_EQ(packs.dumped_textures(), 0u);

    // A dump folder that cannot even be looked into (here: a name too long for the file
    // system) warns too, instead of skipping every dump in silence.
    const fs::path unusable = tmp / std::string(300, 'n');
    TexturePacks other;
    other.start(TexturePackSettings{{}, true, true, unusable});
    warnings.clear();
    EXPECT_FALSE(other.dump_texture(4, 4, 1, VK_FORMAT_R8G8B8A8_UNORM, level0, 4, warn));
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "can't write texture dumps to " + unusable.string() + ": File name too long");
}

// The dump folder full, read-only, not makeable (dumps make their folder) or below a plain
// file: the first dump that fails is warned with the path and the reason, later ones are
// not, and the folder keeps what it held.
class TextureDumpFaults : public testing::TestWithParam<WriteFaultCase> {};

TEST_P(TextureDumpFaults, TheFirstDumpThatFailsIsWarnedWithItsReason) {
    if (!alone_in_process()) return;
    TempFolder tmp;
    WriteFaultFolder f;
    if (!f.prepare(GetParam().fault, tmp.path(), {{"notes.txt", "the user's"}}))
        GTEST_SKIP() << "no mount namespace here";
    TexturePacks packs;
    packs.start(TexturePackSettings{{}, true, true, f.parent()});
    std::vector<std::string> warnings;
    const WarnFn warn = [&](const std::string& t) { warnings.push_back(t); };
    const std::vector<uint8_t> level0(64, 1);
    EXPECT_FALSE(packs.dump_texture(4, 4, 1, VK_FORMAT_R8G8B8A8_UNORM, level0, 4, warn));
    // A different CRC, so this is a new texture and not a remembered failure. The single warning
    // expected below shows that the warning is given once per run, not once per texture.
    EXPECT_FALSE(packs.dump_texture(4, 4, 2, VK_FORMAT_R8G8B8A8_UNORM, level0, 4, warn));
    const std::string folder = f.parent().string();
    std::string reason = f.reason(texture_dump_name(4, 4, 1), true);
    // The fixture's reason may already begin with the folder and a colon. The warning names the
    // folder itself, so that prefix and its two separator characters are cut before comparing.
    if (reason.rfind(folder + ": ", 0) == 0) reason = reason.substr(folder.size() + 2);
    EXPECT_EQ(warnings, std::vector<std::string>{"can't write texture dumps to " + folder + ": " + reason});
    EXPECT_EQ(packs.dumped_textures(), 0u);
    EXPECT_TRUE(f.untouched()) << f.listing();
}
INSTANTIATE_TEST_SUITE_P(Faults, TextureDumpFaults, testing::ValuesIn(kWriteFaults), write_fault_name);

TEST(TexturePacks, ReplacementsLoadFromThePackOrAreSkippedWithTheirMessage) {
    TempFolder tmp;
    // All lookups in this test use these bytes and so share one CRC. Only the guest size passed in
    // decides which of the three files is found.
    const std::vector<uint8_t> guest(64, 0x33);
    const uint32_t crc = texture_crc32(guest.data(), guest.size());
    char good[64], broken[64], bgra[64];
    std::snprintf(good, sizeof good, "pack/x/TEX_4X4_%08x_hd.DDS", crc);
    std::snprintf(broken, sizeof broken, "pack/tex_8x8_%08X.dds", crc);
    std::snprintf(bgra, sizeof bgra, "pack/tex_2x2_%08X.dds", crc);
    // The four BC7 levels of 8x8 take 64 + 16 + 16 + 16 bytes, since 4x4, 2x2 and 1x1 each fill
    // one block. The name says 4x4, the size of the guest texture, while the replacement may be
    // larger.
    DdsFixture().dx10(kDxgiBc7, 8, 8, 4).data(64 + 16 + 16 + 16).write(tmp / good);  // another size, 4 levels
    DdsFixture().dx10(kDxgiBc7, 4, 4, 0xFFFFFFFFu).data(16).write(tmp / broken);
    DdsFixture().dx10(kDxgiB8G8R8A8, 2, 2).data(16).write(tmp / bgra);
    TexturePacks packs;
    packs.start(TexturePackSettings{tmp / "pack", true, false, tmp / "dump"});
    ASSERT_EQ(packs.index.size(), 3u);
    std::vector<std::string> warnings;
    const WarnFn warn = [&](const std::string& t) { warnings.push_back(t); };
    // Refuses just the sRGB form of BGRA, so the same file can fail as sRGB and load as UNORM at
    // the end of the test.
    const FormatSupportedFn no_bgra = [](VkFormat f) { return f != VK_FORMAT_B8G8R8A8_SRGB; };
    const std::vector<uint8_t> no_level0;

    std::optional<ReplacementTexture> r = packs.replace_or_dump(
        guest.data(), guest.size(), 4, 4, VK_FORMAT_R8G8B8A8_UNORM, true, no_level0, 0, no_bgra, warn);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->format, VK_FORMAT_BC7_SRGB_BLOCK);
    EXPECT_EQ(r->image.width, 8u);
    EXPECT_EQ(r->image.levels, 4u);
    // 256 is where the data starts in the staging buffer and is added to each level's offset,
    // giving 256, 320, 336 and 352. Extents are the true texel sizes 8, 4, 2 and 1, not rounded up
    // to blocks, and a row length of 0 means tightly packed to Vulkan.
    const std::vector<VkBufferImageCopy> regions = replacement_copy_regions(r->image, 256);
    ASSERT_EQ(regions.size(), 4u);
    EXPECT_EQ(regions[1].bufferOffset, 256u + 64u);
    EXPECT_EQ(regions[3].bufferOffset, 256u + 96u);
    EXPECT_EQ(regions[3].imageSubresource.mipLevel, 3u);
    EXPECT_EQ(regions[3].imageExtent.width, 1u);
    EXPECT_EQ(regions[2].imageExtent.height, 2u);
    EXPECT_EQ(regions[0].bufferRowLength, 0u);
    // Loading does not count by itself; the caller reports a replacement separately, and the total
    // is 1 after this one call.
    packs.count_replacement();
    EXPECT_EQ(packs.replaced, 1u);

    EXPECT_FALSE(packs.replace_or_dump(guest.data(), guest.size(), 8, 8, VK_FORMAT_R8G8B8A8_UNORM, false,
                                       no_level0, 0, no_bgra, warn));
    EXPECT_FALSE(packs.replace_or_dump(guest.data(), guest.size(), 2, 2, VK_FORMAT_R8G8B8A8_UNORM, true,
                                       no_level0, 0, no_bgra, warn));
    // No file has this size, so the lookup misses without a warning. The two warnings checked
    // below come from the broken 8x8 file and the refused 2x2 format.
    EXPECT_FALSE(packs.replace_or_dump(guest.data(), guest.size(), 16, 16, VK_FORMAT_R8G8B8A8_UNORM, true,
                                       no_level0, 0, no_bgra, warn));
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0], (tmp / broken).string() + ": unsupported DDS size or format");
    EXPECT_EQ(warnings[1], (tmp / bgra).string() + ": DDS format unsupported on this GPU");
    // The same texture, not sRGB, in a format the device samples.
    r = packs.load_replacement(2, 2, crc, false, no_bgra, warn);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->format, VK_FORMAT_B8G8R8A8_UNORM);
}
