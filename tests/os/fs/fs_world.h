// The guest file system tests' world: a title file system on temporary folders (a base
// and an update title folder, the data folder's save/ as /vol/save), registered FS and
// nn_save handlers, guest strings in the scratch region and a call helper.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "fs/overlay_fs.h"
#include "fs/title_fs.h"
#include "os/fs/coreinit_fs.h"
#include "os/fs/fs_state.h"
#include "os/fs/nn_save.h"
#include "tests/fixtures/temp_folder.h"
#include "tests/os/fixtures_coreinit1/guest_env.h"
#include "tests/fixtures/hle_call.h"

namespace tnrx::test {

// Guest addresses the tests use.
inline constexpr uint32_t kPathArg = kScratch + 0x1000;    // first path
inline constexpr uint32_t kModeArg = kScratch + 0x1800;    // mode string
inline constexpr uint32_t kHandleOut = kScratch + 0x1C00;  // handle word
inline constexpr uint32_t kRecord = kScratch + 0x2000;     // stat record or dir entry
inline constexpr uint32_t kBuffer = kScratch + 0x10000;    // read and write data

struct FsWorld {
    TempFolder tmp;
    tnrx::fs::OverlayFs tfs;

    // base/content: a.txt "base-a", b.txt "base-b", dir/x; base/code/app.xml;
    // update/content: a.txt "update-a", c.txt "update-c"; the save folder is data/save.
    FsWorld() {
        tmp.write("dump/base/content/a.txt", "base-a");
        tmp.write("dump/base/content/b.txt", "base-b");
        tmp.write("dump/base/content/dir/x", "x");
        tmp.write("dump/base/code/app.xml", "<app/>");
        tmp.write("dump/update/content/a.txt", "update-a");
        tmp.write("dump/update/content/c.txt", "update-c");
        tmp.make_dir("data/save");
        tfs = tnrx::fs::make_title_fs(tnrx::fs::make_host_tree(tmp / "dump/base"),
                                      tnrx::fs::make_host_tree(tmp / "dump/update"), tmp / "data/save");
        install();
    }
    explicit FsWorld(tnrx::fs::OverlayFs custom) : tfs(std::move(custom)) { install(); }

    void install() {
        guest_env();
        tnrx::os::fs_module.renew();  // handles count from 1 again
        hle_state()->title_fs = &tfs;
        // Every world registers the real handlers again: a test may have put fakes over them.
        tnrx::os::register_coreinit_fs();
        tnrx::os::register_nn_save();
    }

    std::filesystem::path save() const { return tmp / "data/save"; }
};

// Calls "coreinit.<call>" (or any full name with a point) with r3.. set to args; returns
// r3 as a signed status.
inline int32_t fs_call(const char* call, std::initializer_list<uint32_t> args, GuestContext* out = nullptr) {
    const bool full = std::string_view(call).find('.') != std::string_view::npos;
    const GuestContext ctx = HleCall{.prefix = full ? "" : "coreinit."}.context_words(call, args);
    if (out) *out = ctx;
    return int32_t(ctx.r[3]);
}

// FSOpenFile(client, block, path, mode, &handle); the handle (or 0) in *handle.
inline int32_t open_file(std::string_view path, std::string_view mode, int32_t* handle = nullptr) {
    put_cstring(kPathArg, path);
    put_cstring(kModeArg, mode);
    put_be32(kHandleOut, 0);
    int32_t status = fs_call("FSOpenFile", {1, 2, kPathArg, kModeArg, kHandleOut, 0xFFFFFFFF});
    if (handle) *handle = int32_t(get_be32(kHandleOut));
    return status;
}

// A guest path call of the form (client, block, path, ...rest).
inline int32_t path_call(const char* call, std::string_view path, std::initializer_list<uint32_t> rest = {}) {
    put_cstring(kPathArg, path);
    std::vector<uint32_t> args{1, 2, kPathArg};
    args.insert(args.end(), rest.begin(), rest.end());
    const HleCall fs{.prefix = "coreinit."};
    GuestContext ctx = fs.record_words(args);
    fs.run(call, ctx);
    return int32_t(ctx.r[3]);
}

// FSReadFile into kBuffer; returns r3.
inline uint32_t read_file(int32_t handle, uint32_t element_size, uint32_t count) {
    return uint32_t(fs_call("FSReadFile", {1, 2, kBuffer, element_size, count, uint32_t(handle)}));
}
inline uint32_t write_file(int32_t handle, std::string_view bytes) {
    put_bytes(kBuffer, bytes);
    return uint32_t(fs_call("FSWriteFile", {1, 2, kBuffer, 1, uint32_t(bytes.size()), uint32_t(handle)}));
}
inline std::string guest_text(uint32_t address, size_t size) {
    return std::string(reinterpret_cast<const char*>(gmem() + address), size);
}

}  // namespace tnrx::test
