// Reading GFD files: pairing, table contents, the walk's edges and every error text.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <cstring>
#include <set>

#include "latte/asm/gfd_writer.h"
#include "latte/gfd/gfd_layout.h"
#include "tests/fixtures/thread_cpu_clock.h"
#include "tests/latte/gfd/gfd_fixtures.h"

namespace tnrx::latte {
namespace {

using test::Bytes;

struct Parsed {
    bool ok;
    std::string error;
    std::vector<GfdShader> shaders;
};

// SIZE_MAX stands for the whole vector. A smaller size hides the tail from the parser while the
// bytes stay in the buffer.
Parsed parse(const Bytes& b, std::size_t size = SIZE_MAX) {
    Parsed p;
    p.ok = parse_gfd(b.data(), size == SIZE_MAX ? b.size() : size, p.shaders, &p.error);
    return p;
}

// The smallest shader the writer takes here: 52, 41 or 19 zero registers for stage 0, 1 or 2,
// eight program bytes and empty tables.
GfdShader bare(uint32_t stage) {
    GfdShader s;
    s.stage = stage;
    s.regs.assign(stage == 0 ? 52 : stage == 1 ? 41 : 19, 0);
    s.program = {1, 2, 3, 4, 5, 6, 7, 8};
    s.shader_mode = 1;
    return s;
}

// A file whose shader header block holds only the first `header_bytes` of its data.
Bytes truncated_header_file(uint32_t stage, std::size_t header_bytes) {
    // The tables of a bare shader are empty, so the cut removes no entries, only fixed header
    // fields. kTypes gives the header and program block types by stage, so stage must be 0 to 2.
    const GfdShader s = bare(stage);
    Bytes header = gfd_header_data(s);
    header.resize(header_bytes, 0);
    static const uint32_t kTypes[3][2] = {{3, 5}, {6, 7}, {8, 9}};
    GfdWriter w;
    w.add_block(kTypes[stage][0], header);
    w.add_block(kTypes[stage][1], s.program);
    return w.finish();
}

// Compares whole shaders with newly built fixtures, so a field added to GfdShader and its equality
// is checked here once a fixture fills it.
TEST(GfdParse, ReadsEveryFieldOfEachStageBack) {
    const Parsed p = parse(test::three_shader_file());
    ASSERT_TRUE(p.ok) << p.error;
    ASSERT_EQ(p.shaders.size(), 3u);
    EXPECT_EQ(p.shaders[0], test::vertex_fixture());
    GfdShader pixel = test::pixel_fixture();
    EXPECT_EQ(p.shaders[1], pixel);
    EXPECT_EQ(p.shaders[1].ring_item_size, 0u);
    EXPECT_EQ(p.shaders[2], test::geometry_fixture());
}

// Block type 42 belongs to no shader and must be stepped over. Of the bytes added after the end,
// size + 3 shows the parser only "BLK", too few for a block header.
TEST(GfdParse, FileFollowedByOtherBytesAndUnknownBlocks) {
    GfdWriter w;
    w.add_block(42, {9, 9, 9, 9});
    w.add_shader(bare(1));
    Bytes file = w.finish();
    const std::size_t size = file.size();
    file.insert(file.end(), {'B', 'L', 'K', '{', 0xFF, 0xFF, 0xFF, 0xFF});
    const Parsed p = parse(file, size + 3);
    ASSERT_TRUE(p.ok) << p.error;
    ASSERT_EQ(p.shaders.size(), 1u);
    EXPECT_EQ(p.shaders[0].program, bare(1).program);
}

TEST(GfdParse, NotAGfd) {
    Bytes file = test::three_shader_file();
    // The file header takes 32 bytes, so 31 cannot hold one.
    EXPECT_EQ(parse(file, 31).error, "not a GFD");
    file[0] = 'g';
    EXPECT_EQ(parse(file).error, "not a GFD");
    std::vector<GfdShader> out;
    // The error pointer is optional: a failing parse must still return false when it is null.
    EXPECT_FALSE(parse_gfd(file.data(), file.size(), out, nullptr));
}

TEST(GfdParse, WalkEndsQuietlyWithoutBlocks) {
    Bytes file = test::three_shader_file();
    Bytes past = file;
    // The word at offset 4 is the file header's size, where the walk starts; here that lies 100
    // bytes past the end.
    test::put_be32(past, 4, static_cast<uint32_t>(file.size() + 100));
    Parsed p = parse(past);
    EXPECT_TRUE(p.ok);
    EXPECT_TRUE(p.shaders.empty());

    Bytes no_magic = file;
    // Byte 32 is the first of the first block's magic.
    no_magic[32] = 'X';
    p = parse(no_magic);
    EXPECT_TRUE(p.ok);
    EXPECT_TRUE(p.shaders.empty());

    // Fewer than 32 bytes left for a block header ends the walk.
    p = parse(file, 32 + 31);
    EXPECT_TRUE(p.ok);
    EXPECT_TRUE(p.shaders.empty());
}

TEST(GfdParse, BlockOverrunsTheFile) {
    GfdWriter w;
    w.add_shader(bare(0));
    w.add_block(7, Bytes(64, 0));
    Bytes file = w.finish(false);
    // The first shader is complete; the last block's data is cut short.
    EXPECT_EQ(parse(file, file.size() - 1).error, "block overruns the file");
    // A header size that runs past the file.
    test::put_be32(file, 32 + 4, 0xFFFFFFF0);
    // The size must not be added in 32 bits: 32 + 0xFFFFFFF0 would wrap to 16 and seem to lie
    // inside the file.
    EXPECT_EQ(parse(file).error, "block overruns the file");
}

// With both sizes 0 the walk would step by nothing and meet the same block again. The 64 bytes are
// the file header and one block header, with the type word at 16 in the block.
TEST(GfdParse, BlockOfNoLengthIsRefusedInsteadOfReadForever) {
    Bytes file = GfdWriter().finish(false);
    file.resize(64, 0);
    std::memcpy(file.data() + 32, "BLK{", 4);
    test::put_be32(file, 32 + 16, 3);  // header size and data size stay 0
    EXPECT_EQ(parse(file).error, "block overruns the file");
}

// Pairing goes by type and order, not by nearness: both vertex programs (type 5) and the pixel
// program (type 7) come before any header. The n-th header of type 3 takes the n-th block of type
// 5, and the shaders come out in header order. The programs differ in length and content, so a
// swap shows.
TEST(GfdParse, HeadersTakeProgramsOfTheirTypeInFileOrder) {
    GfdShader v1 = bare(0), v2 = bare(0);
    v1.program = {0x11};
    v2.program = {0x22, 0x22};
    GfdWriter w;
    w.add_block(5, v1.program);
    w.add_block(7, {0x77});
    w.add_block(5, v2.program);
    w.add_block(3, gfd_header_data(v1));
    w.add_block(6, gfd_header_data(bare(1)));
    w.add_block(3, gfd_header_data(v2));
    Parsed p = parse(w.finish());
    ASSERT_TRUE(p.ok) << p.error;
    ASSERT_EQ(p.shaders.size(), 3u);
    EXPECT_EQ(p.shaders[0].program, v1.program);
    EXPECT_EQ(p.shaders[1].program, Bytes{0x77});
    EXPECT_EQ(p.shaders[2].program, v2.program);

    // Two vertex headers share one program block here; the second finds none left, which fails the
    // whole parse.
    GfdWriter two;
    two.add_block(3, gfd_header_data(v1));
    two.add_block(5, v1.program);
    two.add_block(3, gfd_header_data(v2));
    p = parse(two.finish());
    EXPECT_FALSE(p.ok);
    EXPECT_EQ(p.error, "shader header without a program block");
}

// A missing copy program is no error, unlike a missing main program.
TEST(GfdParse, GeometryWithoutCopyProgram) {
    GfdWriter w;
    w.add_shader(bare(2));
    const Parsed p = parse(w.finish());
    ASSERT_TRUE(p.ok) << p.error;
    ASSERT_EQ(p.shaders.size(), 1u);
    EXPECT_TRUE(p.shaders[0].copy_program.empty());
}

// The sizes are the least that parse with empty tables. For a pixel header the sampler count fills
// bytes 208 to 211, so 212 bytes just hold it and 211 cut it.
TEST(GfdParse, MinimumHeaderSizes) {
    struct Case {
        uint32_t stage;
        std::size_t size;
    };
    for (const Case c : {Case{0, 272}, Case{1, 212}, Case{2, 140}}) {
        SCOPED_TRACE(c.stage);
        EXPECT_TRUE(parse(truncated_header_file(c.stage, c.size)).ok);
        EXPECT_EQ(parse(truncated_header_file(c.stage, c.size - 1)).error, "header field out of range");
    }
}

// Patches one word at a time in a header that is otherwise good, so the error comes from that word
// alone.
TEST(GfdParse, PointersOutsideTheHeader) {
    GfdShader s = bare(1);
    s.sampler_vars = {{"tex", 1, 0}};
    const Bytes good = gfd_header_data(s);
    // The mode word of a pixel header is at 172; the sampler count follows 36 bytes later and the
    // table pointer right after the count.
    const std::size_t count_at = 172 + 36, ptr_at = count_at + 4;
    const uint32_t entry = test::get_be32(good, ptr_at);
    auto with = [&](std::size_t at, uint32_t value) {
        Bytes h = good;
        test::put_be32(h, at, value);
        GfdWriter w;
        w.add_block(6, h);
        w.add_block(7, s.program);
        return parse(w.finish());
    };
    // The upper 12 bits of an in-block pointer are not part of the offset.
    Parsed p = with(ptr_at, entry | 0xABC00000);
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.shaders[0].sampler_vars, s.sampler_vars);

    const uint32_t size = static_cast<uint32_t>(good.size());
    // A sampler entry takes 12 bytes and only 8 are left.
    EXPECT_EQ(with(ptr_at, size - 8).error, "header field out of range");  // entry cut
    // The table pointer's value is also the offset of the first entry, whose first word points to
    // the name.
    EXPECT_EQ(with(entry, size).error, "header field out of range");       // name at end
    EXPECT_EQ(with(count_at, 0xFFFFFFFF).error, "header field out of range");
    // 0x15555556 x 12 is 0x100000008, which 32 bits cut to 8 bytes, a length that would fit.
    EXPECT_EQ(with(count_at, 0x15555556).error, "header field out of range");  // x12 wraps 32 bits
}

// The end of the header data ends a name just as a NUL does.
TEST(GfdParse, NameEndsAtTheEndOfTheData) {
    GfdShader s = bare(1);
    s.uniform_blocks = {{"abc", 0, 16}};
    Bytes h = gfd_header_data(s);
    // The name is the last thing in the block: drop its NUL and the padding.
    while (h.back() == 0) h.pop_back();
    // Makes sure the name really was last; otherwise the test would cut something else.
    ASSERT_EQ(h.back(), 'c');
    GfdWriter w;
    w.add_block(6, h);
    w.add_block(7, s.program);
    const Parsed p = parse(w.finish());
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.shaders[0].uniform_blocks[0].name, "abc");
}

// Damage may still give a readable file, for example in program bytes, so success is accepted.
// What is ruled out is a crash or an error text outside the four.
TEST(GfdParse, EveryFlippedByteParsesOrFailsWithOneOfTheErrors) {
    const Bytes file = test::three_shader_file();
    const std::set<std::string> errors = {"not a GFD", "block overruns the file", "header field out of range",
                                          "shader header without a program block"};
    for (std::size_t i = 0; i < file.size(); ++i) {
        // Inverts the whole byte, then only its top bit, then only its lowest bit, for large and
        // small changes of sizes, counts and pointers.
        for (uint8_t flip : {uint8_t{0xFF}, uint8_t{0x80}, uint8_t{0x01}}) {
            Bytes bad = file;
            bad[i] ^= flip;
            const Parsed p = parse(bad);
            if (!p.ok) {
                EXPECT_TRUE(errors.count(p.error)) << "byte " << i << ": " << p.error;
            }
        }
    }
    for (std::size_t n = 0; n < file.size(); ++n) {
        // The copy makes the buffer itself end at n, so no valid bytes follow the cut.
        const Parsed p = parse(Bytes(file.begin(), file.begin() + n));
        if (!p.ok) {
            EXPECT_TRUE(errors.count(p.error)) << "length " << n << ": " << p.error;
        }
    }
}

// A pixel header whose uniform-block and sampler tables hold `entries` entries each, all
// naming the one string of `name_bytes` bytes at the end of the data (no NUL when
// terminated is false).
Bytes shared_name_file(uint32_t entries, uint32_t name_bytes, bool terminated) {
    // The tables start at 256, clear of the fixed fields. With 50 entries the blocks are at 256,
    // the samplers at 856 and the name at 1456.
    constexpr uint32_t kMode = 172, kTables = 256;
    const uint32_t blocks_at = kTables, samplers_at = blocks_at + entries * 12;
    const uint32_t name_at = samplers_at + entries * 12;
    Bytes h(name_at + name_bytes + (terminated ? 1 : 0), 0);
    test::put_be32(h, kMode, 1);
    test::put_be32(h, kMode + 4, entries);
    test::put_be32(h, kMode + 8, blocks_at);
    test::put_be32(h, kMode + 36, entries);
    test::put_be32(h, kMode + 40, samplers_at);
    for (uint32_t i = 0; i < entries; ++i) {
        test::put_be32(h, blocks_at + 12 * i, name_at);
        test::put_be32(h, blocks_at + 12 * i + 4, i);
        test::put_be32(h, samplers_at + 12 * i, name_at);
        test::put_be32(h, samplers_at + 12 * i + 8, i);
    }
    std::memset(h.data() + name_at, 'n', name_bytes);
    GfdWriter w;
    w.add_block(6, h);
    w.add_block(7, Bytes(8, 0));
    return w.finish();
}

// On Linux ru_maxrss is in KiB. It is the highest value of the process so far and does not fall,
// so a difference shows only growth beyond the earlier peak.
long peak_rss_kib() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

TEST(GfdParse, EntriesSharingOneLongNameDoNotMultiplyTheFile) {
    // 4,000 entries naming one 64 KiB string would copy 500 MB of names from 160 KB.
    const Bytes file = shared_name_file(4000, 64 * 1024, false);
    ASSERT_LT(file.size(), 200'000u);
    const long rss_before = peak_rss_kib();
    const auto start = ::test::ThreadCpuClock::now();
    const Parsed p = parse(file);
    const auto took = ::test::ThreadCpuClock::now() - start;
    EXPECT_FALSE(p.ok);
    // A missing NUL alone is accepted, as NameEndsAtTheEndOfTheData shows, so it is not the cause
    // of this refusal.
    EXPECT_EQ(p.error, "header field out of range");
    EXPECT_LT(took, std::chrono::seconds(2) * ::test::kCpuTimeScale);
    EXPECT_LT(peak_rss_kib() - rss_before, 32 * 1024) << "KiB more at the peak";
}

// The counterpart to the refusal above: sharing a name is allowed while the copies stay small,
// here 100 names of 5 bytes. Entry 49 shows that the tables were read to their ends.
TEST(GfdParse, ANameSharedByAFewEntriesIsReadForEach) {
    const Parsed p = parse(shared_name_file(50, 5, true));
    ASSERT_TRUE(p.ok) << p.error;
    ASSERT_EQ(p.shaders[0].uniform_blocks.size(), 50u);
    ASSERT_EQ(p.shaders[0].sampler_vars.size(), 50u);
    EXPECT_EQ(p.shaders[0].uniform_blocks[49].name, "nnnnn");
    EXPECT_EQ(p.shaders[0].sampler_vars[0].name, "nnnnn");
    EXPECT_EQ(p.shaders[0].sampler_vars[49].location, 49u);
}

}  // namespace
}  // namespace tnrx::latte
