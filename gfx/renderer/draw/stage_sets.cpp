// A stage's descriptor set: uniform blocks streamed, samplers described, the last set of the
// frame reused when nothing that went into it changed.
#include "gfx/renderer/draw/stage_sets.h"

#include <algorithm>
#include <cstring>

namespace tnrx::gfx {
namespace {

// Finds or writes the descriptor set of one shader stage. The set_for() that is given written
// groups first tries to confirm the stage's last memo as it stands. Failing that, find_set() fills
// the scratch lists of blocks and images, comparing them with that memo on the way, then searches
// the other memos by fingerprint, and finally has write() stream the bytes into a new set. A memo
// counts only in the frame it was made in. The scratch lists serve all stages, so find_set()
// clears them on each call.
constexpr uint64_t kGuestEnd = uint64_t(1) << 32;
const std::vector<std::pair<uint32_t, uint32_t>> kNoSamplers;

}  // namespace

// The full check behind an equal fingerprint, which different contents can share. The counts are
// compared first so that one index is valid in both lists.
bool StageSets::reusable(const Memo& memo, const LoadedShader& sh, uint64_t frame,
                         const uint8_t* guest) const {
    if (memo.frame != frame || memo.layout != sh.set_layout || !memo.set ||
        memo.blocks.size() != blocks_.size() || memo.images.size() != images_.size())
        return false;
    for (size_t i = 0; i < images_.size(); ++i)
        if (memo.images[i].first != images_[i].first ||
            memo.images[i].second.sampler != images_[i].second.sampler ||
            memo.images[i].second.imageView != images_[i].second.imageView)
            return false;
    for (size_t i = 0; i < blocks_.size(); ++i) {
        const Block& was = memo.blocks[i];
        const Block& now = blocks_[i];
        // The guest address is left out on purpose of the match: the set points at a streamed
        // copy, so a block that moved but holds the same bytes can still use it.
        if (was.binding != now.binding || was.range != now.range || was.copied != now.copied) return false;
    }
    // The bytes last, once everything else agrees.
    for (const Block& now : blocks_)
        if (now.copied != 0 && std::memcmp(memo.blocks[size_t(&now - blocks_.data())].bytes,
                                           guest + now.address, now.copied) != 0)
            return false;
    return true;
}

// Hashes bindings, sizes and image handles but not the blocks' bytes, so sets that differ only in
// those share a print and reusable() tells them apart. Binding 2 with 64 copied bytes is added as
// 0x200000040.
uint64_t StageSets::fingerprint() const {
    uint64_t h = 0x9e3779b97f4a7c15ull;
    const auto add = [&h](uint64_t v) { h = (h ^ v) * 0x100000001b3ull; };
    for (const Block& b : blocks_) add(uint64_t(b.binding) << 32 | b.copied), add(b.range);
    for (const auto& [binding, image] : images_)
        add(binding), add(uint64_t(reinterpret_cast<uintptr_t>(image.sampler))),
            add(uint64_t(reinterpret_cast<uintptr_t>(image.imageView)));
    return h;
}

VkDescriptorSet StageSets::set_for(SetHost& host, TextureBinding& textures, uint64_t frame, uint32_t stage,
                                   const LoadedShader& sh, const StageState& st) {
    // Without written groups nothing is known to be unchanged, so the images are described afresh
    // and the memo is stamped with 0.
    return find_set(host, textures, frame, stage, sh, st, 0, false);
}

// Vouches for a memo's images without describing them again. Tokens that aren't whole can't do so,
// because some sampler had no description or no usable token.
bool StageSets::images_hold(const Memo& memo, const LoadedShader& sh, uint64_t frame,
                            const TextureBinding& textures) {
    if (memo.frame != frame || memo.shader != &sh || !memo.tokens_whole) return false;
    for (const TextureBinding::Token& token : memo.tokens)
        if (!textures.holds(token)) return false;
    return true;
}

// Takes no StageState: the caller has shown that this stage's groups are unwritten, so the memo's
// own addresses still apply. images_hold() checks the frame before the streamed bytes are read.
bool StageSets::still(const Memo& memo, const LoadedShader& sh, uint64_t frame,
                      const TextureBinding& textures) const {
    if (!memo.set || memo.layout != sh.set_layout || !images_hold(memo, sh, frame, textures)) return false;
    // What the guest may have rewritten without a call: the blocks' bytes.
    for (const Block& b : memo.blocks)
        if (b.copied != 0 && std::memcmp(b.bytes, guest_ + b.address, b.copied) != 0) return false;
    return true;
}

VkDescriptorSet StageSets::set_for(SetHost& host, TextureBinding& textures, uint64_t frame, uint32_t stage,
                                   const LoadedShader& sh, const StageState& st,
                                   const WrittenGroups& written) {
    if (sh.uniform_blocks.empty() && sh.samplers.empty()) return VK_NULL_HANDLE;
    Memo& last = memos_[stage][last_[stage]];
    // Each stage's bits lie stage places above the base ones, so stage 1 tests both masks shifted
    // left by one.
    const uint32_t groups = (kGroupUniformBlocks | kGroupTextures) << stage;
    if (written.unchanged_since(groups, last.seen) && still(last, sh, frame, textures)) {
        last.seen = written.draw();
        return last.set;
    }
    // Only the blocks written: the images are the last set's while its memos hold.
    const bool images_kept =
        written.unchanged_since(kGroupTextures << stage, last.seen) && images_hold(last, sh, frame, textures);
    return find_set(host, textures, frame, stage, sh, st, written.draw(), images_kept);
}

// Runs on reuse as well as on creation. A set found equal may have been reached by another shader
// or through new tokens, and the next quick check must test those, not the ones it was first made
// with.
void StageSets::note_use(Memo& memo, const LoadedShader& sh, uint64_t seen) {
    memo.shader = &sh;
    memo.seen = seen;
    memo.tokens = tokens_;
    memo.tokens_whole = tokens_whole_;
}

VkDescriptorSet StageSets::find_set(SetHost& host, TextureBinding& textures, uint64_t frame, uint32_t stage,
                                    const LoadedShader& sh, const StageState& st, uint64_t seen,
                                    bool images_kept) {
    if (sh.uniform_blocks.empty() && sh.samplers.empty()) return VK_NULL_HANDLE;
    Memo* memos = memos_[stage];
    const uint8_t* guest = guest_;
    // The set used last is checked as the scratch lists are filled: most draws have it.
    const Memo& last = memos[last_[stage]];
    // The equal block count also keeps last.blocks[blocks_.size()] in range in the loop below.
    bool holds = last.frame == frame && last.layout == sh.set_layout && last.set &&
                 last.blocks.size() == sh.uniform_blocks.size();
    blocks_.clear(), images_.clear(), tokens_.clear();
    for (const auto& [slot, vectors] : sh.uniform_blocks) {
        const UniformBlock b = slot < 16 ? st.uniform_blocks[slot] : UniformBlock{};
        // Covers the guest's size rounded up to 16 bytes and at least the shader's vectors. With 3
        // vectors, size 100 gives max(115, 48) & ~15 = 112, and size 20 gives max(35, 48) & ~15 =
        // 48.
        const uint32_t length = std::max<uint32_t>(b.size + 15, vectors * 16) & ~15u;
        // Bound at the device's largest uniform range; the guest's bytes are copied only
        // when the whole block lies inside guest memory (else it stays zero).
        const uint64_t range =
            std::min<uint64_t>(std::max<uint32_t>(length, 16), max_uniform_range_) & ~15ull;
        // Added in 64 bits so that it can't wrap: address 0xFFFFFFF0 with size 32 gives
        // 0x100000010, which is past the end, not 0x10.
        const bool inside = b.address != 0 && uint64_t(b.address) + b.size <= kGuestEnd;
        const uint32_t copied = inside ? uint32_t(std::min<uint64_t>(b.size, range)) : 0;
        const Block now{slot, inside ? b.address : 0, copied, range, nullptr};
        if (holds) {
            const Block& was = last.blocks[blocks_.size()];
            holds = was.binding == now.binding && was.range == now.range && was.copied == now.copied &&
                    (now.copied == 0 || std::memcmp(was.bytes, guest + now.address, now.copied) == 0);
        }
        blocks_.push_back(now);
    }
    tokens_whole_ = true;
    // images_hold() required the last memo's tokens to be whole, so tokens_whole_ may stay true
    // for the copies.
    if (images_kept) {
        images_ = last.images;
        tokens_ = last.tokens;
    }
    for (const auto& [slot, type] : images_kept ? kNoSamplers : sh.samplers) {
        VkDescriptorImageInfo image{};
        TextureBinding::Token token;
        if (!textures.describe(st, slot, type, image, &token)) {
            // The binding is left out of the set, and the flag keeps later draws from taking these
            // images over without describing them again.
            tokens_whole_ = false;
            continue;
        }
        tokens_whole_ = tokens_whole_ && token.index != ~0u;
        tokens_.push_back(token);
        if (holds) {
            const size_t i = images_.size();
            holds = i < last.images.size() && last.images[i].first == slot + 32 &&
                    last.images[i].second.sampler == image.sampler &&
                    last.images[i].second.imageView == image.imageView;
        }
        // Samplers bind 32 above their slot, apart from the uniform blocks, which bind at theirs:
        // sampler slot 3 is binding 35.
        images_.push_back({slot + 32, image});
    }
    // The loop compares only the images found now; the size check catches a last set that has
    // more.
    if (holds && last.images.size() == images_.size()) {
        note_use(memos[last_[stage]], sh, seen);
        return last.set;
    }
    const uint64_t print = fingerprint();
    // The last memo is skipped because it has just failed the comparison above.
    for (size_t i = 0; i < kMemos; ++i)
        if (i != last_[stage] && memos[i].print == print && reusable(memos[i], sh, frame, guest)) {
            last_[stage] = i;
            note_use(memos[i], sh, seen);
            return memos[i].set;
        }
    const VkDescriptorSet set = host.new_set(sh.set_layout);
    if (!set) return VK_NULL_HANDLE;
    // A set with a block missing is still returned for this draw but not remembered, so a later
    // draw tries again.
    if (write(host, set)) {
        Memo& memo = memos[next_[stage]];
        last_[stage] = next_[stage];
        // Moves on only when a set is stored, so entries are replaced in turn, however recently
        // they were used.
        next_[stage] = (next_[stage] + 1) % kMemos;
        memo.frame = frame;
        memo.print = print;
        memo.layout = sh.set_layout;
        memo.set = set;
        // Swapping avoids copying the lists; the old ones left in the scratch members are cleared
        // by the next find_set().
        memo.blocks.swap(blocks_);
        memo.images.swap(images_);
        note_use(memo, sh, seen);
    }
    return set;
}

bool StageSets::write(SetHost& host, VkDescriptorSet set) {
    buffer_infos_.clear(), image_infos_.clear(), writes_.clear();
    // The infos are pointed at by the writes: reserve so that they never move.
    buffer_infos_.reserve(blocks_.size());
    image_infos_.reserve(images_.size());
    bool complete = true;
    for (Block& block : blocks_) {
        uniform_bytes_streamed_ += block.range;
        const BufferSpan span = host.uniform_memory(block.range);
        // A block without memory gets no write, while the remaining blocks and images are still
        // written.
        if (!span.pointer) {
            complete = false;
            continue;
        }
        if (block.copied) std::memcpy(span.pointer, guest_ + block.address, block.copied);
        // copied never exceeds range, so the tail length can't wrap. 100 bytes in a range of 112
        // leave 12 zeros, and a block with nothing copied is all zero.
        std::memset(span.pointer + block.copied, 0, block.range - block.copied);
        // Later checks compare guest memory with this streamed copy, so no other copy of the bytes
        // is kept.
        block.bytes = span.pointer;
        buffer_infos_.push_back({span.buffer, span.offset, block.range});
        VkWriteDescriptorSet w{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
        w.dstSet = set;
        w.dstBinding = block.binding;
        w.descriptorCount = 1;
        w.descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
        w.pBufferInfo = &buffer_infos_.back();
        writes_.push_back(w);
    }
    for (const auto& [binding, image] : images_) {
        image_infos_.push_back(image);
        VkWriteDescriptorSet w{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
        w.dstSet = set;
        w.dstBinding = binding;
        w.descriptorCount = 1;
        w.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
        w.pImageInfo = &image_infos_.back();
        writes_.push_back(w);
    }
    if (!writes_.empty()) host.write_sets(writes_.data(), uint32_t(writes_.size()));
    return complete;
}

}  // namespace tnrx::gfx
