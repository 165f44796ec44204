// Title folders and archive titles made by code for the dump validation tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "fs/game_image.h"
#include "fs/writers/wua_writer.h"
#include "tests/fs/fs_fixtures.h"

namespace tnrx::fs::test {

inline constexpr uint64_t kBaseId = 0x000500001c4b7a00;
inline constexpr uint64_t kUpdateId = 0x0005000e1c4b7a00;
inline constexpr const char* kExeName = "TNRQ_Cafe_US.rpx";
inline constexpr const char* kEncrypted =
    "It is an encrypted dump, which this port cannot read yet. Convert it into a compressed "
    "console archive (.wua) or choose the decrypted folders (code, content, meta).";

struct TitleDesc {
    uint64_t id;
    uint32_t version;
    std::optional<Bytes> exe;  // none: the title has no executable
    bool meta_xml = false;     // metadata in meta/meta.xml (decimal version), not code/app.xml
};

// The executable the expectation accepts, and an older one it does not.
Bytes good_exe();
Bytes old_exe();
DumpExpectation expectation();  // digest of good_exe()

void make_title_folder(const std::filesystem::path& dir, const TitleDesc& title);
void add_title(WuaWriter& writer, std::string_view root, const TitleDesc& title);

}  // namespace tnrx::fs::test
