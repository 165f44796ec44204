// Tiling apertures: a linear copy of a tiled level-0 slice in guest memory, written back
// into the tiled image when freed. Linear buffers given back are reused first-fit.
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "gfx/surface/cpu_surface.h"
#include "gfx/surface/surface_handlers.h"
#include "gfx/surface/tiling.h"
#include "os/common/hle_trivial.h"
#include "runtime/hle/module_state.h"
#include "runtime/memory/guest_memory.h"

namespace tnrx::gfx {
namespace {

using tnrx::os::load_u32;
using tnrx::os::require_guest_range;
using tnrx::os::store_out;

// One live aperture, kept under its handle. image is the guest address of the tiled data, and
// row_bytes is the stride of the linear copy, which can exceed the bytes of one visible row.
struct TilingAperture {
    uint32_t address = 0, size = 0, image = 0, row_bytes = 0;
    SurfaceDesc surface;  // the level's addressing is rebuilt from it on free
    uint32_t slice = 0;
};

struct FreeBuffer {
    uint32_t address, size;
};

// The mutex guards every other member. Handles start at 1 because 0 is what the allocation reports
// when it made no aperture.
struct Apertures {
    std::mutex mutex;
    std::map<uint32_t, TilingAperture> map;
    std::vector<FreeBuffer> free_list;
    uint32_t next_handle = 1;
};

constinit ModuleState<Apertures> aperture_state;

Apertures& apertures() { return aperture_state.get(); }

}  // namespace

void renew_tiling_apertures() { aperture_state.renew(); }

// With no aperture made, the guest gets handle 0 and the image's own address. That is the outcome
// for tile modes 0 and 1, levels other than 0, a null image, a shape cpu_level0 rejects, or a size
// beyond 32 bits.
void gx2_allocate_tiling_aperture_ex(uint8_t* mem, uint32_t surface, uint32_t level, uint32_t slice,
                                     uint32_t /*endian*/, uint32_t handle_out, uint32_t address_out) {
    const SurfaceDesc d = load_surface_desc(mem, surface);
    uint32_t handle = 0, address = d.image;
    CpuLevel cpu;
    if (d.tile_mode > 1 && level == 0 && d.image != 0 && cpu_level0(d, slice, cpu)) {
        Apertures& a = apertures();
        const std::lock_guard<std::mutex> hold(a.mutex);
        // Rows never overlap, also for a pitch below the width.
        const uint64_t row_bytes = uint64_t(d.pitch > cpu.width ? d.pitch : cpu.width) * cpu.bytes;
        // Computed in 64 bits so that the check below sees the true size. Width 100, pitch 128, 4
        // bytes and height 50 give rows of 512 bytes and 25600 in all.
        const uint64_t size = uint64_t(cpu.height) * row_bytes;
        if (size <= UINT32_MAX) {
            TilingAperture ap;
            ap.image = d.image;
            ap.row_bytes = static_cast<uint32_t>(row_bytes);
            ap.surface = d;
            ap.slice = slice;
            auto it = a.free_list.begin();
            while (it != a.free_list.end() && it->size < size) ++it;
            if (it != a.free_list.end()) {
                ap.address = it->address;
                // The buffer's full size is kept, not the requested one: a 25600-byte request
                // served by a 65536-byte buffer still gives back 65536 on free.
                ap.size = it->size;
                a.free_list.erase(it);
            } else {
                ap.address = alloc_hle_object(static_cast<uint32_t>(size), 256);
                ap.size = static_cast<uint32_t>(size);
            }
            std::vector<uint8_t> linear;
            cpu_read_level0(mem, d, slice, linear, cpu);
            require_guest_range("GX2AllocateTilingApertureEx", ap.address, size);
            // The detiled rows lie densely in linear, while the guest steps by row_bytes. Padding
            // after each row is not written, so a reused buffer keeps its old bytes there.
            const size_t row = size_t(cpu.width) * cpu.bytes;
            for (uint32_t y = 0; y < cpu.height; ++y)
                std::memcpy(mem + ap.address + uint64_t(y) * row_bytes, linear.data() + y * row, row);
            handle = a.next_handle++;
            address = ap.address;
            a.map.emplace(handle, ap);
        }
    }
    store_out(mem, "GX2AllocateTilingApertureEx", handle_out, handle);
    store_out(mem, "GX2AllocateTilingApertureEx", address_out, address);
}

// An unknown or already freed handle does nothing. If the level can't be rebuilt, the write-back
// is skipped but the buffer is still returned for reuse.
void gx2_free_tiling_aperture(uint8_t* mem, uint32_t handle) {
    Apertures& a = apertures();
    const std::lock_guard<std::mutex> hold(a.mutex);
    const auto it = a.map.find(handle);
    if (it == a.map.end()) return;
    const TilingAperture& ap = it->second;
    CpuLevel cpu;
    if (cpu_level0(ap.surface, ap.slice, cpu)) {
        const size_t row = size_t(cpu.width) * cpu.bytes;
        // The guest's padded rows are packed back to width elements, the dense form walk_scatter
        // reads.
        std::vector<uint8_t> linear(row * cpu.height);
        require_guest_range("GX2FreeTilingAperture", ap.address, uint64_t(cpu.height) * ap.row_bytes);
        for (uint32_t y = 0; y < cpu.height; ++y)
            std::memcpy(linear.data() + y * row, mem + ap.address + uint64_t(y) * ap.row_bytes, row);
        // The scatter can touch bytes up to cpu.span, so that whole range is checked before the
        // first write.
        require_guest_range("GX2FreeTilingAperture", ap.image, cpu.span);
        walk_scatter(linear.data(), mem + ap.image, cpu.walk);
    }
    // ap refers into the map entry, so its address and size must be taken before the erase.
    a.free_list.push_back({ap.address, ap.size});
    a.map.erase(it);
}

}  // namespace tnrx::gfx
