// Writes GFD files: file header, blocks, shader header layout.
#include "latte/asm/gfd_writer.h"

#include <cstring>

#include "latte/gfd/gfd_layout.h"

namespace tnrx::latte {
namespace {

// Stores the word big-endian, so 0x01020304 becomes 01 02 03 04. A write past the end grows the
// buffer with zeros; one inside it overwrites in place, which lets offsets be filled in later.
void put32(std::vector<uint8_t>& v, std::size_t at, uint32_t w) {
    if (v.size() < at + 4) v.resize(at + 4, 0);
    v[at] = static_cast<uint8_t>(w >> 24);
    v[at + 1] = static_cast<uint8_t>(w >> 16);
    v[at + 2] = static_cast<uint8_t>(w >> 8);
    v[at + 3] = static_cast<uint8_t>(w);
}

// Table entries and names appended behind the fixed part of a header.
class HeaderBuilder {
public:
    // The fixed part is zeroed at full size up front, so the first table starts right behind it.
    explicit HeaderBuilder(std::size_t fixed) : data_(fixed, 0) {}
    std::vector<uint8_t>& data() { return data_; }

    // Writes count and pointer at `at` and reserves the entries; returns their offset.
    std::size_t table(std::size_t at, std::size_t count, std::size_t entry) {
        // Entries start at the current end of the data: with 200 bytes present, two entries of 12
        // bytes start at 200 and the next table at 224. An empty table gets count 0 and pointer 0.
        const std::size_t start = data_.size();
        put32(data_, at, static_cast<uint32_t>(count));
        put32(data_, at + 4, count ? static_cast<uint32_t>(start) : 0);
        data_.resize(start + count * entry, 0);
        return start;
    }
    // Records where the name's offset goes. The characters are appended in finish, after the last
    // table, so strings never land between tables.
    void name(std::size_t at, const std::string& text) { names_.push_back({at, text}); }
    void word(std::size_t at, uint32_t w) { put32(data_, at, w); }

    // Appends each name with a terminating zero, writes its offset into the entry and pads the
    // data to a multiple of four. The buffer is moved out, so this is the last call on a builder.
    std::vector<uint8_t> finish() {
        for (const auto& [at, text] : names_) {
            put32(data_, at, static_cast<uint32_t>(data_.size()));
            data_.insert(data_.end(), text.begin(), text.end());
            data_.push_back(0);
        }
        while (data_.size() % 4) data_.push_back(0);
        return std::move(data_);
    }

private:
    std::vector<uint8_t> data_;
    std::vector<std::pair<std::size_t, std::string>> names_;
};

// Indexed by stage: 0 vertex, 1 pixel, 2 geometry. kProgramType has the same order, so a header
// and its program block match.
constexpr uint32_t kHeaderType[3] = {gfd::kBlockVertexHeader, gfd::kBlockPixelHeader,
                                     gfd::kBlockGeometryHeader};
constexpr uint32_t kProgramType[3] = {gfd::kBlockVertexProgram, gfd::kBlockPixelProgram,
                                      gfd::kBlockGeometryProgram};

}  // namespace

std::vector<uint8_t> gfd_header_data(const GfdShader& s) {
    // A stage outside 0 to 2 is written as a vertex shader. add_shader uses the same fallback,
    // which keeps the block type and the header layout in step.
    const uint32_t stage = s.stage < 3 ? s.stage : 0;
    const gfd::HeaderLayout& layout = gfd::kHeaderLayouts[stage];
    const uint32_t m = layout.mode_offset;
    // Without attributes or a ring word, the fixed part is the mode word and five count and
    // pointer pairs: 4 + 5 * 8 = 44 bytes from m. Otherwise it ends after the ring word.
    const std::size_t fixed = layout.has_attribs   ? layout.ring_offset + 4
                              : layout.ring_offset ? layout.ring_offset + 4
                                                   : m + 44;
    HeaderBuilder h(fixed);
    // Registers the shader doesn't supply are written as zero, and extra ones beyond the layout
    // are left out.
    for (uint32_t i = 0; i < layout.reg_words; ++i) h.word(4 * i, i < s.regs.size() ? s.regs[i] : 0);
    h.word(4 * layout.reg_words, static_cast<uint32_t>(s.program.size()));
    h.word(m, s.shader_mode);
    // Each table call fills the pair at its own place, eight bytes after the previous one (m + 4,
    // m + 12 and so on), and returns the offset of the first entry. The loop then steps e by the
    // entry size, which must cover every word written.
    std::size_t e = h.table(m + 4, s.uniform_blocks.size(), gfd::kUniformBlockEntry);
    for (const GfdUniformBlock& b : s.uniform_blocks) {
        h.name(e, b.name);
        h.word(e + 4, b.slot);
        h.word(e + 8, b.size);
        e += gfd::kUniformBlockEntry;
    }
    e = h.table(m + 12, s.uniform_vars.size(), gfd::kUniformVarEntry);
    for (const GfdUniformVar& v : s.uniform_vars) {
        h.name(e, v.name);
        h.word(e + 4, v.type);
        h.word(e + 8, v.count);
        h.word(e + 12, v.offset);
        h.word(e + 16, v.block_index);
        e += gfd::kUniformVarEntry;
    }
    e = h.table(m + 20, s.initial_values.size(), gfd::kInitialValueEntry);
    for (const GfdInitialValue& v : s.initial_values) {
        for (int k = 0; k < 4; ++k) h.word(e + 4 * k, v.value[k]);
        h.word(e + 16, v.offset);
        e += gfd::kInitialValueEntry;
    }
    e = h.table(m + 28, s.loop_vars.size(), gfd::kLoopVarEntry);
    for (const GfdLoopVar& v : s.loop_vars) {
        h.word(e, v.offset);
        h.word(e + 4, v.value);
        e += gfd::kLoopVarEntry;
    }
    e = h.table(m + 36, s.sampler_vars.size(), gfd::kSamplerVarEntry);
    for (const GfdSamplerVar& v : s.sampler_vars) {
        h.name(e, v.name);
        h.word(e + 4, v.type);
        h.word(e + 8, v.location);
        e += gfd::kSamplerVarEntry;
    }
    if (layout.has_attribs) {
        e = h.table(m + 44, s.attrib_vars.size(), gfd::kAttribVarEntry);
        for (const GfdAttribVar& v : s.attrib_vars) {
            h.name(e, v.name);
            h.word(e + 4, v.type);
            h.word(e + 8, v.count);
            h.word(e + 12, v.location);
            e += gfd::kAttribVarEntry;
        }
    }
    // An offset of zero means the layout has no ring word; writing then would overwrite register
    // word 0.
    if (layout.ring_offset) h.word(layout.ring_offset, s.ring_item_size);
    return h.finish();
}

void GfdWriter::add_block(uint32_t type, const std::vector<uint8_t>& data) {
    const std::size_t at = blocks_.size();
    // The header is zeroed first, so the words not set below read as zero.
    blocks_.resize(at + gfd::kBlockHeaderMin, 0);
    std::memcpy(blocks_.data() + at, "BLK{", 4);
    put32(blocks_, at + 4, gfd::kBlockHeaderMin);
    put32(blocks_, at + 8, 1);
    put32(blocks_, at + 16, type);
    // Holds the size of the data alone, without the header. The data is appended as given, with no
    // padding.
    put32(blocks_, at + 20, static_cast<uint32_t>(data.size()));
    blocks_.insert(blocks_.end(), data.begin(), data.end());
}

void GfdWriter::add_shader(const GfdShader& shader) {
    const uint32_t stage = shader.stage < 3 ? shader.stage : 0;
    add_block(kHeaderType[stage], gfd_header_data(shader));
    add_block(kProgramType[stage], shader.program);
    // Stage 2 is geometry; a copy program set on another stage is not written.
    if (stage == 2 && !shader.copy_program.empty()) add_block(gfd::kBlockGeometryCopy, shader.copy_program);
}

std::vector<uint8_t> GfdWriter::finish(bool end_block) const {
    std::vector<uint8_t> file(gfd::kFileHeaderMin, 0);
    std::memcpy(file.data(), "Gfx2", 4);
    put32(file, 4, gfd::kFileHeaderMin);
    put32(file, 8, 7);
    file.insert(file.end(), blocks_.begin(), blocks_.end());
    if (end_block) {
        // A temporary writer builds the end block so that blocks_ stays unchanged. More blocks can
        // therefore be added after finish, and finish can be called again.
        GfdWriter end;
        end.add_block(gfd::kBlockEnd, {});
        file.insert(file.end(), end.blocks_.begin(), end.blocks_.end());
    }
    return file;
}

}  // namespace tnrx::latte
