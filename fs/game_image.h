// Finding and validating the user's game dump: every title in the chosen paths (.wua
// archives, title folders, folders above them, an executable inside a title folder),
// the base game and its update picked by id, and the executable read and checked by its
// SHA-1. Refusals are user messages; nothing is written anywhere. Runs on the caller's
// thread; the image's trees may then be used from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fs/tree.h"

namespace tnrx::fs {

struct TitleInfo {
    uint64_t title_id = 0;
    uint32_t version = 0;
    std::string location;  // folder path, or "<archive name>: <archive folder>"
    std::shared_ptr<Tree> tree;
};

struct GameImage {
    std::vector<std::filesystem::path> sources;  // the validated paths, caller's order
    TitleInfo base;
    TitleInfo update;  // all zero / empty / null when the dump has none
    std::vector<uint8_t> executable;
    std::string executable_sha1;  // 40 lowercase hex digits
};

// What a dump must hold. The ids, the version and the name are the game's (its title
// record), the executable's digest the one the linked translation was made from; the
// start-up sets them all, tnrx_fs knows neither game nor translation.
struct DumpExpectation {
    uint64_t base_title_id = 0;
    uint64_t update_title_id = 0;
    uint32_t required_update_version = 0;
    std::string executable_name;
    std::string executable_sha1;  // 40 lowercase hex digits, compared as text
};

inline constexpr int kScanDepth = 4;
inline constexpr int kScanBudget = 5000;
// No executable is larger: guest memory for code and data is smaller than this. Claimed
// sizes above it are refused instead of allocated.
inline constexpr uint64_t kMaxExecutableSize = 0x40000000;

// Process-wide expectation used by the two-argument validate_game_dump; thread-safe.
void set_dump_expectation(DumpExpectation expectation);
DumpExpectation dump_expectation();

// The image, or nothing with the user message in *message (when given; on success it
// is left as it was).
std::optional<GameImage> validate_game_dump(const std::vector<std::filesystem::path>& paths,
                                            std::string* message);
std::optional<GameImage> validate_game_dump(const std::vector<std::filesystem::path>& paths,
                                            std::string* message, const DumpExpectation& expectation);

// The titles at one path; nothing with a message when the path is refused.
std::optional<std::vector<TitleInfo>> inspect_dump_path(const std::filesystem::path& path,
                                                        std::string* message);

// A folder with a code folder and code/app.xml or meta/meta.xml.
bool is_title_folder(const std::filesystem::path& folder);

// Appends the titles down to `depth` levels below `folder`; every entry enumerated
// costs one unit of the shared *budget, and an exhausted budget stops the scan. Each
// folder is listed once, for the descent and the case-insensitive name tests alike.
void scan_title_folders(const std::filesystem::path& folder, int depth, std::vector<TitleInfo>& titles,
                        int* budget);

// The title's id and version from code/app.xml (hex version) or meta/meta.xml
// (decimal version); nothing when the tree has no code entry or no title_id.
std::optional<TitleInfo> read_title_info(std::shared_ptr<Tree> tree, std::string location);

// The text between the element's '>' and the next '<', untrimmed; the element's name
// must be followed by ' ' or '>'.
std::optional<std::string> xml_tag_value(std::string_view text, std::string_view tag);

// SHA-1 as 40 lowercase hex digits.
std::string sha1_hex(const void* data, size_t length);

}  // namespace tnrx::fs
