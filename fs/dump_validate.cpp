// Dump validation: pool the titles of every path, pick the base game and the update,
// read the executable through the title file system and check its digest.
#include <exception>
#include <mutex>
#include <set>

#include "fs/dump_messages.h"
#include "fs/game_image.h"
#include "fs/title_fs.h"

namespace tnrx::fs {

namespace {

// Guards g_expectation, which is written and copied only under this lock.
std::mutex g_expectation_mutex;
DumpExpectation g_expectation;

// Lets each refusal set the message and return in one statement; a null message is allowed.
std::optional<GameImage> refuse(std::string* message, std::string text) {
    if (message) *message = std::move(text);
    return std::nullopt;
}

// The title with this id and the highest version; the first found among equals.
const TitleInfo* pick(const std::vector<TitleInfo>& titles, uint64_t id) {
    // The result points into titles, so the vector must not grow or be destroyed while it is in
    // use.
    const TitleInfo* best = nullptr;
    for (const TitleInfo& t : titles) {
        if (t.title_id == id && (!best || t.version > best->version)) best = &t;
    }
    return best;
}

}  // namespace

void set_dump_expectation(DumpExpectation expectation) {
    std::lock_guard lock(g_expectation_mutex);
    g_expectation = std::move(expectation);
}

// Returns a copy made under the lock, so a validation keeps the same expectation throughout even
// if another thread sets a new one.
DumpExpectation dump_expectation() {
    std::lock_guard lock(g_expectation_mutex);
    return g_expectation;
}

std::optional<GameImage> validate_game_dump(const std::vector<std::filesystem::path>& paths,
                                            std::string* message) {
    return validate_game_dump(paths, message, dump_expectation());
}

std::optional<GameImage> validate_game_dump(const std::vector<std::filesystem::path>& paths,
                                            std::string* message, const DumpExpectation& expect) {
    std::vector<std::filesystem::path> sources = paths;
    std::vector<TitleInfo> titles;
    for (const auto& p : paths) {
        std::string refusal;
        auto found = inspect_dump_path(p, &refusal);
        // One refused path ends the validation, even if the other paths hold everything needed.
        if (!found) return refuse(message, std::move(refusal));
        for (TitleInfo& t : *found) titles.push_back(std::move(t));
    }
    if (titles.empty()) return refuse(message, dump_message(DumpMessage::kNoTitle));

    const TitleInfo* base = pick(titles, expect.base_title_id);
    const TitleInfo* update = pick(titles, expect.update_title_id);
    const std::string base_id = title_id_text(expect.base_title_id);
    if (!base) {
        if (update) return refuse(message, dump_message(DumpMessage::kOnlyUpdate, {base_id}));
        // The set lists each id once and in rising order, however many copies of a title were
        // found.
        std::set<uint64_t> ids;
        for (const TitleInfo& t : titles) ids.insert(t.title_id);
        std::string found;
        for (uint64_t id : ids) {
            if (!found.empty()) found += ", ";
            found += title_id_text(id);
        }
        return refuse(message, dump_message(DumpMessage::kWrongTitle, {base_id, found}));
    }

    std::vector<uint8_t> bytes;
    {
        // The update is optional at this point: without one the executable comes from the base
        // alone, and the digest decides whether that will do. The block ends the reader and the
        // file system before hashing starts.
        OverlayFs title_fs = make_title_fs(base->tree, update ? update->tree : nullptr, {});
        auto reader = title_fs.open("/vol/code/" + expect.executable_name);
        if (!reader) {
            return refuse(message, dump_message(DumpMessage::kNoExecutable, {expect.executable_name}));
        }
        const uint64_t size = reader->size();
        // The size is checked before the buffer is allocated, so an absurd size in a damaged dump
        // leads to a refusal and not to a huge allocation.
        bool read = size <= kMaxExecutableSize;
        if (read) {
            try {
                bytes.resize(static_cast<size_t>(size));
                // A short read counts as a failure; otherwise the zeros left in the buffer would
                // be hashed and reported as a digest mismatch.
                read = reader->read(0, bytes.data(), size) == size;
            } catch (const std::exception&) {
                // Covers a failed allocation as well as a reader that throws, so both end in the
                // unreadable message.
                read = false;
            }
        }
        if (!read) return refuse(message, dump_message(DumpMessage::kUnreadableExecutable));
    }

    std::string digest = sha1_hex(bytes.data(), bytes.size());
    // The digest alone decides acceptance. The update's version is not consulted here, only below
    // to explain a mismatch.
    if (digest == expect.executable_sha1) {
        GameImage image;
        image.sources = std::move(sources);
        // The titles are copied, since base and update point into a vector that ends with this
        // function.
        image.base = *base;
        if (update) image.update = *update;
        image.executable = std::move(bytes);
        image.executable_sha1 = std::move(digest);
        return image;
    }

    // From here on the dump is refused, and the order of the tests picks the most useful reason.
    // If version 7 were required, no update gives kUpdateMissing, an update at 7 gives
    // kDigestMismatch with the computed digest, and one at 5 gives kWrongUpdateVersion. The null
    // test must come first because the later ones read update->version.
    const std::string required = std::to_string(expect.required_update_version);
    if (!update) {
        return refuse(message, dump_message(DumpMessage::kUpdateMissing,
                                            {required, title_id_text(expect.update_title_id)}));
    }
    if (update->version == expect.required_update_version) {
        return refuse(message, dump_message(DumpMessage::kDigestMismatch, {required, digest}));
    }
    return refuse(
        message, dump_message(DumpMessage::kWrongUpdateVersion, {std::to_string(update->version), required}));
}

}  // namespace tnrx::fs
