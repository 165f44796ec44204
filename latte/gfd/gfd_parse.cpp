// Reads the blocks of a GFD file and builds one GfdShader per shader header block.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "latte/gfd/gfd_layout.h"
#include "latte/gfd/gfd_shader.h"

namespace tnrx::latte {
namespace {

uint32_t be32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

struct Block {
    uint32_t type;
    const uint8_t* data;
    uint32_t size;
};

// Reads of one block's data; a read that does not lie wholly inside marks the reader
// out of range and yields 0 or an empty name.
class BlockReader {
public:
    explicit BlockReader(const Block& b)
        : data_(b.data), size_(b.size), name_budget_(kNameBytesPerDataByte * uint64_t{b.size}) {}

    uint32_t word(uint64_t offset) {
        if (offset + 4 > size_) {
            bad_ = true;
            return 0;
        }
        return be32(data_ + offset);
    }
    // The offset an in-block pointer names.
    uint32_t pointer(uint64_t offset) { return word(offset) & gfd::kPointerMask; }
    std::string name(uint64_t offset) {
        const uint32_t at = pointer(offset);
        if (bad_) return {};
        if (at >= size_) {
            bad_ = true;
            return {};
        }
        const uint8_t* begin = data_ + at;
        // Every entry may name the same long string: past the budget the header is as bad
        // as one whose field lies outside, and the scan stops there instead of copying on.
        const std::size_t room = size_ - at;
        const std::size_t scan = std::min<std::size_t>(room, name_budget_ + 1);
        const void* nul = std::memchr(begin, 0, scan);
        const std::size_t len =
            nul ? static_cast<std::size_t>(static_cast<const uint8_t*>(nul) - begin) : room;
        if (len > name_budget_) {
            bad_ = true;
            return {};
        }
        name_budget_ -= len;
        return std::string(reinterpret_cast<const char*>(begin), len);
    }
    // Whether count entries of entry_size bytes from offset fit in the data.
    bool table_fits(uint32_t offset, uint32_t count, uint32_t entry_size) {
        if (uint64_t{offset} + uint64_t{count} * entry_size > size_) bad_ = true;
        return !bad_;
    }
    bool bad() const { return bad_; }

private:
    const uint8_t* data_;
    uint32_t size_;
    // Name bytes the header's tables may still copy. Distinct names fit in the data once;
    // a few shared ones are allowed for, a table of entries naming one string is not.
    static constexpr uint64_t kNameBytesPerDataByte = 4;
    uint64_t name_budget_;
    bool bad_ = false;
};

// Reads the table whose count and pointer stand at `at`, calling read(entry offset) for
// each entry. Stops at the first problem; the reader is then out of range.
template <typename Read>
void read_table(BlockReader& r, uint32_t at, uint32_t entry_size, Read read) {
    const uint32_t count = r.word(at);
    if (r.bad() || count == 0) return;
    const uint32_t ptr = r.pointer(at + 4);
    if (r.bad() || !r.table_fits(ptr, count, entry_size)) return;
    for (uint32_t i = 0; i < count && !r.bad(); ++i) read(uint64_t{ptr} + uint64_t{i} * entry_size);
}

bool read_header(const Block& block, uint32_t stage, GfdShader& s) {
    const gfd::HeaderLayout& layout = gfd::kHeaderLayouts[stage];
    BlockReader r(block);
    s.stage = stage;
    s.regs.resize(layout.reg_words);
    for (uint32_t i = 0; i < layout.reg_words; ++i) s.regs[i] = r.word(4u * i);
    const uint32_t m = layout.mode_offset;
    s.shader_mode = r.word(m);
    read_table(r, m + 4, gfd::kUniformBlockEntry, [&](uint64_t e) {
        GfdUniformBlock v;
        v.name = r.name(e);
        v.slot = r.word(e + 4);
        v.size = r.word(e + 8);
        s.uniform_blocks.push_back(std::move(v));
    });
    read_table(r, m + 12, gfd::kUniformVarEntry, [&](uint64_t e) {
        GfdUniformVar v;
        v.name = r.name(e);
        v.type = r.word(e + 4);
        v.count = r.word(e + 8);
        v.offset = r.word(e + 12);
        v.block_index = r.word(e + 16);
        s.uniform_vars.push_back(std::move(v));
    });
    read_table(r, m + 20, gfd::kInitialValueEntry, [&](uint64_t e) {
        GfdInitialValue v;
        for (int k = 0; k < 4; ++k) v.value[k] = r.word(e + 4u * k);
        v.offset = r.word(e + 16);
        s.initial_values.push_back(v);
    });
    read_table(r, m + 28, gfd::kLoopVarEntry, [&](uint64_t e) {
        s.loop_vars.push_back({r.word(e), r.word(e + 4)});
    });
    read_table(r, m + 36, gfd::kSamplerVarEntry, [&](uint64_t e) {
        GfdSamplerVar v;
        v.name = r.name(e);
        v.type = r.word(e + 4);
        v.location = r.word(e + 8);
        s.sampler_vars.push_back(std::move(v));
    });
    if (layout.has_attribs) {
        read_table(r, m + 44, gfd::kAttribVarEntry, [&](uint64_t e) {
            GfdAttribVar v;
            v.name = r.name(e);
            v.type = r.word(e + 4);
            v.count = r.word(e + 8);
            v.location = r.word(e + 12);
            s.attrib_vars.push_back(std::move(v));
        });
    }
    s.ring_item_size = layout.ring_offset ? r.word(layout.ring_offset) : 0;
    return !r.bad();
}

bool fail(std::string* error, const char* text) {
    if (error) *error = text;
    return false;
}

int header_stage(uint32_t type) {
    switch (type) {
        case gfd::kBlockVertexHeader: return 0;
        case gfd::kBlockPixelHeader: return 1;
        case gfd::kBlockGeometryHeader: return 2;
        default: return -1;
    }
}

constexpr uint32_t kProgramType[3] = {gfd::kBlockVertexProgram, gfd::kBlockPixelProgram,
                                      gfd::kBlockGeometryProgram};

}  // namespace

bool parse_gfd(const uint8_t* data, std::size_t size, std::vector<GfdShader>& out, std::string* error) {
    uint64_t unlimited = UINT64_MAX;
    return parse_gfd(data, size, out, error, unlimited);
}

bool parse_gfd(const uint8_t* data, std::size_t size, std::vector<GfdShader>& out, std::string* error,
               uint64_t& work_left) {
    const auto spend = [&work_left](uint64_t units) {
        if (units > work_left) {
            work_left = 0;
            return false;
        }
        work_left -= units;
        return true;
    };
    if (size < gfd::kFileHeaderMin || std::memcmp(data, "Gfx2", 4) != 0) return fail(error, "not a GFD");

    std::vector<Block> blocks;
    uint64_t offset = be32(data + 4);
    while (offset + gfd::kBlockHeaderMin <= size) {
        const uint8_t* b = data + offset;
        if (std::memcmp(b, "BLK{", 4) != 0) break;
        if (!spend(1)) return fail(error, kGfdWorkSpent);
        const uint64_t header = be32(b + 4);
        const uint64_t data_size = be32(b + 20);
        const uint64_t end = offset + header + data_size;
        // A block of no length would be read again forever: refuse it like an overrun.
        if (end > size || end == offset) return fail(error, "block overruns the file");
        const uint32_t type = be32(b + 16);
        blocks.push_back({type, data + offset + header, static_cast<uint32_t>(data_size)});
        offset = end;
        if (type == gfd::kBlockEnd) break;
    }

    // The n-th header of a stage takes the n-th program block of that stage's type.
    std::vector<const Block*> by_type[11];
    for (const Block& b : blocks)
        if (b.type < 11) by_type[b.type].push_back(&b);
    std::size_t seen[3] = {0, 0, 0};
    for (const Block& b : blocks) {
        const int stage = header_stage(b.type);
        if (stage < 0) continue;
        const std::size_t n = seen[stage]++;
        if (!spend(1 + b.size / 32)) return fail(error, kGfdWorkSpent);
        GfdShader shader;
        if (!read_header(b, static_cast<uint32_t>(stage), shader))
            return fail(error, "header field out of range");
        const auto& programs = by_type[kProgramType[stage]];
        if (n >= programs.size()) return fail(error, "shader header without a program block");
        const auto& copies = by_type[gfd::kBlockGeometryCopy];
        const uint64_t copy_bytes = stage == 2 && n < copies.size() ? copies[n]->size : 0;
        if (!spend(1 + (uint64_t{programs[n]->size} + copy_bytes) / 32)) return fail(error, kGfdWorkSpent);
        shader.program.assign(programs[n]->data, programs[n]->data + programs[n]->size);
        if (stage == 2) {
            if (n < copies.size())
                shader.copy_program.assign(copies[n]->data, copies[n]->data + copies[n]->size);
        }
        out.push_back(std::move(shader));
    }
    return true;
}

}  // namespace tnrx::latte
