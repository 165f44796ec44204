// What one chosen path holds: refusals for encrypted dumps and stray files, titles from
// .wua archives, and the bounded scan of folders for title folders.
#include <algorithm>
#include <map>
#include <system_error>

#include "fs/dump_messages.h"
#include "fs/game_image.h"
#include "fs/host_case.h"
#include "fs/wua_archive.h"

namespace tnrx::fs {

namespace {

namespace stdfs = std::filesystem;

std::string ascii_lower(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

bool fail(std::string* message, std::string text) {
    if (message) *message = std::move(text);
    return false;
}

bool can_query(const stdfs::path& p) {
    std::error_code ec;
    return stdfs::exists(stdfs::status(p, ec)) && !ec;
}
bool folder_at(const stdfs::path& p) {
    std::error_code ec;
    return stdfs::is_directory(p, ec) && !ec;
}
bool file_at(const stdfs::path& p) {
    std::error_code ec;
    return stdfs::is_regular_file(p, ec) && !ec;
}

// Every title folder at the root of the archive, in stored order.
std::vector<TitleInfo> archive_titles(WuaArchive& archive, const std::string& name) {
    std::vector<TitleInfo> titles;
    const auto& nodes = archive.nodes();
    const ArchiveNode& root = nodes[0];
    for (uint64_t i = root.first_child; i < uint64_t{root.first_child} + root.child_count; ++i) {
        const ArchiveNode& child = nodes[i];
        if (child.is_file || !child.plain_name) continue;
        // By index: a lookup by name would scan the root's children again for each child.
        // The location is only written for a title: most folders are not, and their names
        // may be long.
        auto info = read_title_info(archive.subtree_at(static_cast<uint32_t>(i)), {});
        if (!info) continue;
        info->location = name + ": " + std::string(child.name);
        titles.push_back(std::move(*info));
    }
    return titles;
}

}  // namespace

namespace {

// One scan's reads of host folders. Each folder is listed at most once and every entry
// read costs one unit of the shared budget, whether the listing serves the scan's descent
// or a case-insensitive name lookup; once the budget is spent, listings end early.
class ScanListings {
public:
    explicit ScanListings(int* budget) : budget_(budget) {}

    struct Entry {
        std::string name;
        bool is_dir;
    };
    struct Listing {
        std::vector<Entry> entries;
        bool complete = true;  // false: the budget ran out while listing
    };

    const Listing& list(const stdfs::path& folder) {
        auto [it, added] = listings_.try_emplace(folder.native());
        if (!added) return it->second;
        Listing& l = it->second;
        std::error_code ec;
        stdfs::directory_iterator dir(folder, stdfs::directory_options::skip_permission_denied, ec);
        for (; !ec && dir != stdfs::directory_iterator(); dir.increment(ec)) {
            if ((*budget_)-- < 1) {
                l.complete = false;
                break;
            }
            std::error_code sec;
            l.entries.push_back(Entry{dir->path().filename().string(), dir->is_directory(sec)});
        }
        return l;
    }

    // folder/name exactly, else the first case-insensitive match in byte order among the
    // entries read, else as given.
    stdfs::path child(const stdfs::path& folder, std::string_view name) {
        stdfs::path exact = folder / stdfs::path(std::string(name));
        std::error_code ec;
        if (stdfs::symlink_status(exact, ec).type() != stdfs::file_type::not_found && !ec) {
            return exact;
        }
        const std::string* best = nullptr;
        for (const Entry& e : list(folder).entries) {
            if (ascii_iequal(e.name, name) && (!best || e.name < *best)) best = &e.name;
        }
        return best ? folder / stdfs::path(*best) : exact;
    }

    bool is_title_folder(const stdfs::path& folder) {
        stdfs::path code = child(folder, "code");
        if (!folder_at(code)) return false;
        return file_at(child(code, "app.xml")) || file_at(child(child(folder, "meta"), "meta.xml"));
    }

private:
    int* budget_;
    std::map<std::string, Listing> listings_;
};

void scan_folder(ScanListings& scan, const stdfs::path& folder, int depth, std::vector<TitleInfo>& titles) {
    if (scan.is_title_folder(folder)) {
        if (auto info = read_title_info(make_host_tree(folder), folder.string())) {
            titles.push_back(std::move(*info));
        }
        return;
    }
    if (depth == 0) return;
    const ScanListings::Listing& listing = scan.list(folder);
    if (!listing.complete) return;  // budget spent: nothing collected here is scanned
    std::vector<stdfs::path> subfolders;
    for (const auto& e : listing.entries) {
        if (e.is_dir) subfolders.push_back(folder / e.name);
    }
    std::sort(subfolders.begin(), subfolders.end());
    for (const auto& sub : subfolders) scan_folder(scan, sub, depth - 1, titles);
}

}  // namespace

bool is_title_folder(const stdfs::path& folder) {
    stdfs::path code = child_host_case(folder, "code");
    if (!folder_at(code)) return false;
    return file_at(child_host_case(code, "app.xml")) ||
           file_at(child_host_case(child_host_case(folder, "meta"), "meta.xml"));
}

void scan_title_folders(const stdfs::path& folder, int depth, std::vector<TitleInfo>& titles, int* budget) {
    ScanListings scan(budget);
    scan_folder(scan, folder, depth, titles);
}

std::optional<std::vector<TitleInfo>> inspect_dump_path(const stdfs::path& path, std::string* message) {
    const std::string name = path.filename().string();
    const std::string full = path.string();
    std::error_code ec;
    stdfs::file_status st = stdfs::status(path, ec);
    if (ec || !stdfs::exists(st)) {
        fail(message, dump_message(DumpMessage::kMissingPath, {full}));
        return std::nullopt;
    }

    if (!stdfs::is_regular_file(st) || !file_at(path)) {
        int budget = kScanBudget;
        ScanListings scan(&budget);
        if (can_query(scan.child(path, "title.tmd"))) {
            fail(message, dump_message(DumpMessage::kEncryptedFolder, {full}));
            return std::nullopt;
        }
        std::vector<TitleInfo> titles;
        scan_folder(scan, path, kScanDepth, titles);
        return titles;
    }

    const std::string ext = ascii_lower(path.extension().string());
    const std::string lower_name = ascii_lower(name);
    if (ext == ".wud" || ext == ".wux" || ext == ".app" || ext == ".tmd" || ext == ".tik" ||
        lower_name == "title.tmd") {
        fail(message, dump_message(DumpMessage::kEncryptedFile, {name}));
        return std::nullopt;
    }
    if (ext == ".rpx" || ext == ".elf") {
        stdfs::path title = path.parent_path().parent_path();
        // A bare file name has no parent in the path's text; its parent is the working folder.
        if (title.empty()) title = stdfs::absolute(path, ec).parent_path().parent_path();
        if (!title.empty() && is_title_folder(title)) return inspect_dump_path(title, message);
        fail(message, dump_message(DumpMessage::kExecutableOutside, {name}));
        return std::nullopt;
    }

    std::string error;
    std::shared_ptr<WuaArchive> archive = WuaArchive::open(path, &error);
    if (!archive) {
        // The path as given, as the missing-path line names it: a name alone does not say
        // which of several copies (or which folder's) was refused. A file without a footer
        // may be an archive cut short, which only its name tells from another kind of file.
        const bool maybe_cut = ext == ".wua" && error == kWuaNotAnArchive;
        fail(message,
             dump_message(maybe_cut ? DumpMessage::kNotAnArchiveNamedWua : DumpMessage::kNotAnArchive,
                          {full, error}));
        return std::nullopt;
    }
    return archive_titles(*archive, name);
}

}  // namespace tnrx::fs
