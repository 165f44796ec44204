// RPX section reader: header checks, section records, inflation of compressed sections,
// then names from the section-name table. Offsets from the file are checked in 64 bits.
#include "runtime/loader/elf_reader.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <new>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

#include "runtime/loader/inflate.h"
#include "runtime/loader/write_progress.h"
#include "runtime/ops/ops_memory.h"

namespace tnrx {

namespace {

// DEFLATE's densest output is a 258-byte match in two bits, so a stream cannot inflate
// to more than this many bytes per stored byte.
constexpr uint64_t max_inflate_ratio = 1032;

using tnrx::ops::load_u16;
using tnrx::ops::load_u32;

bool fail(std::string* error, const char* message) {
    if (error) *error = message;
    return false;
}

// Checks a compressed section's stated inflated size (the prefix of its stored bytes)
// against what its stream could hold.
bool plausible_inflated_size(const uint8_t* stored, size_t stored_size, uint32_t& inflated_size) {
    inflated_size = load_u32(stored, 0);
    return inflated_size <= uint64_t(stored_size - 4) * max_inflate_ratio;
}

// Inflates a compressed section's stream into out, which must come out inflated_size long.
bool inflate_section(const uint8_t* stored, size_t stored_size, std::vector<uint8_t>& out,
                     uint32_t inflated_size) {
    try {
        out.reserve(inflated_size);
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    return zlib_inflate(stored + 4, stored_size - 4, out, inflated_size) && out.size() == inflated_size;
}

// The same into a placed destination of inflated_size bytes.
bool inflate_section_into(const uint8_t* stored, size_t stored_size, uint8_t* out, uint32_t inflated_size,
                          WriteProgress* progress) {
    size_t produced = 0;
    return zlib_inflate_into(stored + 4, stored_size - 4, out, inflated_size, &produced, progress) &&
           produced == inflated_size;
}

// Copies a stored section to its destination a piece at a time, telling progress of each.
void copy_placed(const uint8_t* stored, uint32_t size, uint8_t* out, WriteProgress* progress) {
    constexpr uint32_t piece = 1u << 20;
    for (uint32_t done = 0; done < size;) {
        const uint32_t n = std::min(piece, size - done);
        std::copy(stored + done, stored + done + n, out + done);
        done += n;
        if (progress) progress->advance(done);
    }
}

// One compressed section to inflate: its stored bytes (size prefix and stream) and the
// section, whose size is already the inflated size.
struct InflateJob {
    const uint8_t* stored;
    uint32_t stored_size;
    ElfSection* section;
    std::shared_ptr<WriteProgress> progress;  // of a placed section, when its placer asked
    bool ok = false;
    std::exception_ptr thrown;

    void run() {
        try {
            ElfSection& s = *section;
            ok = s.placed ? inflate_section_into(stored, stored_size, s.placed, s.size, progress.get())
                          : inflate_section(stored, stored_size, s.data, s.size);
        } catch (...) {
            thrown = std::current_exception();
        }
        if (progress) progress->finish();
    }
};

// A second thread pays for itself only on sections of this many stored bytes.
constexpr uint32_t worth_a_thread = 64u << 10;

// Inflates every job, the largest first, on this thread and one helper; true when all
// succeeded. An exception from a job (memory ran out) is passed on here.
bool run_inflate_jobs(std::vector<InflateJob>& jobs) {
    std::vector<InflateJob*> order;
    for (InflateJob& j : jobs) order.push_back(&j);
    std::sort(order.begin(), order.end(),
              [](const InflateJob* a, const InflateJob* b) { return a->stored_size > b->stored_size; });
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t k; (k = next.fetch_add(1)) < order.size();) order[k]->run();
    };
    std::thread helper;
    if (order.size() >= 2 && order[1]->stored_size >= worth_a_thread) {
        try {
            helper = std::thread(work);
        } catch (const std::system_error&) {
            // No helper: this thread takes every job.
        }
    }
    work();
    if (helper.joinable()) helper.join();
    // In header order, the first section that did not inflate decides, as when they
    // were inflated one after another.
    for (InflateJob& j : jobs) {
        if (j.thrown) std::rethrow_exception(j.thrown);
        if (!j.ok) return false;
    }
    return true;
}

// For each section, whether its contents may be placed: it has contents whose stored
// form lies in the image and whose address range [addr, addr + final size) overlaps no
// other such section's. Sections the reader will refuse are never placed.
std::vector<bool> placeable_sections(const uint8_t* h, uint64_t image_size, uint64_t shoff, uint64_t shnum,
                                     uint64_t shentsize) {
    struct Span {
        uint64_t start, end;
        uint64_t index;
    };
    std::vector<Span> spans;
    for (uint64_t i = 0; i < shnum; ++i) {
        const uint8_t* e = h + shoff + i * shentsize;
        const uint32_t type = load_u32(e, 4);
        const uint64_t offset = load_u32(e, 16);
        uint64_t size = load_u32(e, 20);
        if (type == 0 || type == 8 || offset + size > image_size) continue;
        if (load_u32(e, 8) & elf_section_compressed) {
            if (size < 4) continue;
            size = load_u32(h + offset, 0);
        }
        const uint64_t start = load_u32(e, 12);
        if (size) spans.push_back({start, start + size, i});
    }
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.start < b.start; });
    std::vector<bool> placeable(shnum, false);
    uint64_t reached = 0;  // the end of the spans before this one
    for (size_t k = 0; k < spans.size(); ++k) {
        const bool clear_before = k == 0 || spans[k].start >= reached;
        const bool clear_after = k + 1 == spans.size() || spans[k + 1].start >= spans[k].end;
        placeable[spans[k].index] = clear_before && clear_after;
        reached = std::max(reached, spans[k].end);
    }
    return placeable;
}

}  // namespace

std::optional<std::vector<ElfSection>> read_elf_sections(const std::vector<uint8_t>& image,
                                                         std::string* error, const SectionPlacer& place) {
    const uint8_t* h = image.data();
    const uint64_t image_size = image.size();
    if (image_size < 52 || h[0] != 0x7F || h[1] != 'E' || h[2] != 'L' || h[3] != 'F') {
        fail(error, "not an ELF");
        return std::nullopt;
    }
    if (h[4] != 1 || h[5] != 2) {
        fail(error, "not ELF32 big-endian");
        return std::nullopt;
    }
    const uint64_t shoff = load_u32(h, 32);
    const uint64_t shentsize = load_u16(h, 46);
    const uint64_t shnum = load_u16(h, 48);
    const uint64_t shstrndx = load_u16(h, 50);
    if (shentsize < 40 || shstrndx >= shnum || shoff + shnum * shentsize > image_size) {
        fail(error, "bad section header table");
        return std::nullopt;
    }

    std::vector<bool> placeable;
    if (place) placeable = placeable_sections(h, image_size, shoff, shnum, shentsize);
    std::vector<ElfSection> sections(shnum);
    std::vector<uint32_t> name_offsets(shnum);
    // The first failure in header order ends the reading; compressed sections before it
    // are inflated together afterwards, and a failing one among them comes first.
    const char* failure = nullptr;
    std::vector<InflateJob> jobs;
    for (uint64_t i = 0; i < shnum && !failure; ++i) {
        const uint8_t* e = h + shoff + i * shentsize;
        ElfSection& s = sections[i];
        name_offsets[i] = load_u32(e, 0);
        s.type = load_u32(e, 4);
        s.flags = load_u32(e, 8);
        s.addr = load_u32(e, 12);
        const uint64_t offset = load_u32(e, 16);
        s.size = load_u32(e, 20);
        if (s.type == 0 || s.type == 8) continue;
        if (offset + s.size > image_size) {
            failure = "section data out of range";
            break;
        }
        const uint8_t* stored = h + offset;
        const bool compressed = s.flags & elf_section_compressed;
        if (compressed && s.size < 4) {
            failure = "compressed section too small";
            break;
        }
        const uint32_t stored_size = s.size;
        uint32_t inflated_size = 0;
        if (compressed && !plausible_inflated_size(stored, stored_size, inflated_size)) {
            failure = "cannot decompress an RPX section";
            break;
        }
        if (compressed) {
            s.size = inflated_size;
            s.flags &= ~elf_section_compressed;
        }
        SectionPlacement placement;
        if (place && placeable[i]) placement = place(s);
        s.placed = placement.at;
        if (compressed) {
            jobs.push_back({stored, stored_size, &s, std::move(placement.progress), false, nullptr});
        } else if (s.placed) {
            copy_placed(stored, s.size, s.placed, placement.progress.get());
            if (placement.progress) placement.progress->finish();
        } else {
            s.data.assign(stored, stored + s.size);
        }
    }
    if (!run_inflate_jobs(jobs)) failure = "cannot decompress an RPX section";
    if (failure) {
        fail(error, failure);
        return std::nullopt;
    }

    // Wherever its bytes went: a damaged file may name a placed section as its name table.
    const std::span<const uint8_t> names = std::as_const(sections[shstrndx]).contents();
    auto table = std::make_shared<const std::string>(names.begin(), names.end());
    std::vector<std::string_view> views = strings_at(*table, name_offsets);
    for (uint64_t i = 0; i < shnum; ++i) {
        sections[i].name_table = table;
        sections[i].name = views[i];
    }
    return sections;
}

std::vector<std::string_view> strings_at(std::string_view table, const std::vector<uint32_t>& offsets) {
    // Offsets are visited from the highest down, and a scan stops at the previous offset,
    // whose end is already known: all strings together scan the table at most once.
    std::vector<uint32_t> order(offsets.size());
    for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return offsets[a] > offsets[b]; });
    std::vector<std::string_view> views(offsets.size());
    uint64_t known_start = table.size();  // strings starting here end at known_end
    uint64_t known_end = table.size();
    for (uint32_t i : order) {
        const uint64_t at = offsets[i];
        if (at >= table.size()) continue;
        uint64_t end = at;
        while (end < known_start && table[end] != 0) ++end;
        if (end == known_start) end = known_end;
        known_start = at;
        known_end = end;
        views[i] = table.substr(at, end - at);
    }
    return views;
}

const ElfSection* find_section(const std::vector<ElfSection>& sections, std::string_view name) {
    for (const ElfSection& s : sections) {
        if (s.name == name) return &s;
    }
    return nullptr;
}

}  // namespace tnrx
