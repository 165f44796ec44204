// tnrx_surface_layout: prints the layout of a GX2 surface for the given parameters, as the
// surface handlers would write it into the guest's record.
//   tnrx_surface_layout width=1280 height=720 format=0x1a [dim=1 depth=1 levels=1 aa=0 use=0 tile=0 swizzle=0]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gfx/surface/surface_layout.h"
#include "platform/gone_reader.h"
#include "platform/text_format.h"

namespace {

int usage() {
    std::fprintf(
        stderr,
        "usage: tnrx_surface_layout width=W height=H format=F [dim=D depth=N levels=N aa=N use=U tile=M "
        "swizzle=S]\n  numbers in decimal or 0x hexadecimal\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    tnrx::platform::survive_gone_readers();
    tnrx::gfx::SurfaceLayout l;
    struct Field {
        const char* key;
        uint32_t* value;
    } fields[] = {{"width", &l.width},    {"height", &l.height},     {"format", &l.format}, {"dim", &l.dim},
                  {"depth", &l.depth},    {"levels", &l.mip_levels}, {"aa", &l.aa},         {"use", &l.use},
                  {"tile", &l.tile_mode}, {"swizzle", &l.swizzle}};
    if (argc < 2) return usage();
    for (int i = 1; i < argc; ++i) {
        const char* eq = std::strchr(argv[i], '=');
        if (!eq) return usage();
        const std::string key(argv[i], static_cast<size_t>(eq - argv[i]));
        Field* field = nullptr;
        for (Field& f : fields)
            if (key == f.key) field = &f;
        char* end = nullptr;
        const unsigned long long v = std::strtoull(eq + 1, &end, 0);
        if (!field || end == eq + 1 || *end != '\0' || v > 0xFFFFFFFFull) {
            std::fprintf(stderr, "tnrx_surface_layout: bad argument '%s'\n",
                         tnrx::platform::escaped_for_report(argv[i]).c_str());
            return usage();
        }
        *field->value = static_cast<uint32_t>(v);
    }
    tnrx::gfx::calc_surface_layout(l);
    std::printf("size %u alignment %u pitch %u tile_mode %u swizzle 0x%08X mip_levels %u mip_size %u\n",
                l.image_size, l.alignment, l.pitch, l.tile_mode, l.swizzle, l.mip_levels, l.mip_size);
    // Level 1 from the image, later levels from level 1, as in the record.
    for (uint32_t i = 1; i < l.mip_levels && i <= 13; ++i)
        std::printf("level %u offset %u%s\n", i, l.mip_offsets[i - 1],
                    i == 1 ? " (from image)" : " (from level 1)");
    return 0;
}
