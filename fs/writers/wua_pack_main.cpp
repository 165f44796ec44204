// tnrx_wua_pack <folder> <out.wua>: packs the folder's contents as the archive's root.
#include <cstdio>
#include <string>

#include "fs/writers/wua_writer.h"
#include "platform/gone_reader.h"
#include "platform/text_format.h"

// Returns 2 for a wrong argument count, 1 when packing or writing fails and 0 once the archive is
// written.
int main(int argc, char** argv) {
    tnrx::platform::survive_gone_readers();
    if (argc != 3) {
        std::fprintf(stderr, "usage: tnrx_wua_pack <folder> <out.wua>\n");
        return 2;
    }
    tnrx::fs::WuaWriter writer;
    std::string error;
    // The || skips write when adding fails, so the output path is not touched then.
    if (!writer.add_host_folder("", argv[1], &error) || !writer.write(argv[2], &error)) {
        std::fprintf(stderr, "tnrx_wua_pack: %s\n", tnrx::platform::escaped_for_report(error).c_str());
        return 1;
    }
    return 0;
}
