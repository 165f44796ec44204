/*
 * Maps names onto host entries by trying the exact name first and then a folded listing of the
 * folder. A path is resolved one component at a time, the folder found for one being where the
 * next is looked up. The listings are shared by the whole process under one mutex, and a
 * generation counter links reading them to forgetting them. A change to a folder must be followed
 * by a forget call, or the fallback goes on answering from the old listing.
 */
#include "fs/host_case.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <unordered_map>

namespace tnrx::fs {

namespace stdfs = std::filesystem;

bool ascii_iequal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

namespace {

std::string ascii_fold(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// Folded name -> the first of the folder's names in byte order that folds to it.
using FoldedListing = std::map<std::string, std::string, std::less<>>;

// Kept listings, by folder path. Bounded: past the limit the whole cache starts over.
constexpr size_t kMaxKeptListings = 4096;
std::mutex g_listings_mutex;
std::unordered_map<std::string, std::shared_ptr<const FoldedListing>> g_listings;
// Advanced by every forget: a listing read while Vanteo wrote into the folder is used once
// but not kept, since it may predate the write.
uint64_t g_listings_generation = 0;

// The folder is read without the lock, so two threads may list it at the same time and the later
// store replaces the earlier. Callers still using a replaced or dropped listing keep it alive
// through their shared pointer.
std::shared_ptr<const FoldedListing> folded_listing(const stdfs::path& folder) {
    uint64_t generation = 0;
    {
        std::lock_guard lock(g_listings_mutex);
        auto it = g_listings.find(folder.native());
        if (it != g_listings.end()) return it->second;
        // Taken under the same lock as the failed lookup, so a forget at any later moment shows up
        // in the comparison before the store.
        generation = g_listings_generation;
    }
    auto listing = std::make_shared<FoldedListing>();
    std::error_code ec;
    stdfs::directory_iterator it(folder, stdfs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != stdfs::directory_iterator(); it.increment(ec)) {
        std::string candidate = it->path().filename().string();
        auto [at, added] = listing->try_emplace(ascii_fold(candidate), candidate);
        // Directory order is arbitrary, so the smallest name is kept: of "Data" and "DATA", both
        // folded to "data", "DATA" wins because 'A' sorts before 'a'.
        if (!added && candidate < at->second) at->second = std::move(candidate);
    }
    std::lock_guard lock(g_listings_mutex);
    if (generation != g_listings_generation) return listing;
    if (g_listings.size() >= kMaxKeptListings) g_listings.clear();
    g_listings[folder.native()] = listing;
    return listing;
}

}  // namespace

void forget_host_listings(const stdfs::path& path) {
    std::lock_guard lock(g_listings_mutex);
    // Raised even when nothing is kept, because another thread may be reading a listing right now.
    ++g_listings_generation;
    if (g_listings.empty()) return;
    stdfs::path p = path;
    while (true) {
        g_listings.erase(p.native());
        stdfs::path parent = p.parent_path();
        // An absolute path ends at the root, which is its own parent, and a relative one at an
        // empty parent.
        if (parent == p || parent.empty()) break;
        p = std::move(parent);
    }
}

stdfs::path child_host_case(const stdfs::path& folder, std::string_view name) {
    stdfs::path exact = folder / stdfs::path(std::string(name));
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link still counts as the exact name.
    if (stdfs::symlink_status(exact, ec).type() != stdfs::file_type::not_found && !ec) {
        return exact;
    }
    std::shared_ptr<const FoldedListing> listing = folded_listing(folder);
    auto it = listing->find(ascii_fold(name));
    // Without a match the caller's spelling is returned, which lets a file that does not exist yet
    // be created under that name.
    return it != listing->end() ? folder / stdfs::path(it->second) : exact;
}

std::optional<stdfs::path> resolve_host_case(const stdfs::path& root, std::string_view rel) {
    if (rel.find('\0') != std::string_view::npos) return std::nullopt;
    stdfs::path out = root;
    size_t pos = 0;
    while (pos <= rel.size()) {
        size_t end = rel.find('/', pos);
        if (end == std::string_view::npos) end = rel.size();
        if (end > pos) out = child_host_case(out, rel.substr(pos, end - pos));
        pos = end + 1;
    }
    return out;
}

}  // namespace tnrx::fs
