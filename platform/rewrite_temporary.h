// The temporary file of a whole-file rewrite (a file written beside its target, synced and
// renamed over it) is named ".<name>.saving-XXXXXX" in the target's folder: hidden, and
// told apart by readers (the guest's save listings leave it out) and by the sweep at start
// that removes what a killed rewrite left. XXXXXX is six characters: random for writers
// that make it with mkstemp, else the writer's process id in base 36.
// A writer holds a shared lock on the folder while its temporary exists; the sweep passes
// over a folder whose lock it cannot take exclusively, in this or another process, so
// that no running rewrite loses its file.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace tnrx::platform {

// The temporary of `file` for this process (the same each time it is asked).
std::filesystem::path rewrite_temporary(const std::filesystem::path& file);
// The mkstemp template of `file`'s temporary, for writers that may run at once.
std::string rewrite_temporary_template(const std::filesystem::path& file);

// Opens `temp`, a temporary's name, as a new file that only this writer reaches: what a
// killed writer of the same process id (or anyone else) left under that name is removed
// first, and a symbolic link there is removed, never followed. The file is made 0666 less
// the umask. The descriptor, or -1 with errno set (the removal's, when something that is
// not a file holds the name).
int create_rewrite_temporary(const std::filesystem::path& temp);
// Makes a new temporary of `file` under a random name of the mkstemp template's form
// (O_EXCL, never through a link; 0666 less the umask) and sets `temp` to its name. The
// descriptor, or -1 with errno set.
int create_unique_temporary(const std::filesystem::path& file, std::string* temp);
// Removes the temporaries (regular files) that killed rewrites of `file` left beside it,
// unless a rewrite runs in its folder. For a file written through a link: its folder is
// not one the start sweeps. Returns how many were removed.
int remove_temporaries_of(const std::filesystem::path& file);
bool is_rewrite_temporary(std::string_view name);
// The name of the file a rewrite temporary's name belongs to, empty for other names.
std::string_view rewrite_temporary_target(std::string_view name);

// A folder's descriptor with a flock on it: LOCK_SH while a rewrite runs in it, LOCK_EX
// (with LOCK_NB) while its temporaries are removed.
class FolderWriteLock {
public:
    FolderWriteLock(const std::filesystem::path& folder, int operation);
    ~FolderWriteLock();
    FolderWriteLock(const FolderWriteLock&) = delete;
    FolderWriteLock& operator=(const FolderWriteLock&) = delete;
    bool locked() const { return locked_; }
    // Syncs the folder so that a rename in it survives a power loss; best effort.
    void sync() const;

private:
    int fd_ = -1;
    bool locked_ = false;
};

// Earlier versions named the temporary of "<file>" "<file>.tmp<pid>" (the writer's process
// id in decimal). The "<file>" of such a name, empty when `name` is not one.
std::string_view old_temporary_base(std::string_view name);
// For a name of that form: no running process has the id it ends with, so no writer is
// still filling it.
bool old_temporary_writer_gone(std::string_view name);

// Which other names in a folder are leftovers of an earlier version's rewrites of the
// files Vanteo writes there (folder, file name).
using OldLeftoverTest = std::function<bool(const std::filesystem::path&, std::string_view)>;

// Removes the regular files of the folder (not of its subfolders) whose names pass `test`,
// unless a rewrite runs in it. Returns how many were removed.
int remove_leftovers_in(const std::filesystem::path& folder,
                        const std::function<bool(std::string_view)>& test);

// Removes the temporaries (regular files only) in the folder, and with `subfolders` in
// every folder below it, skipping a folder in which a rewrite runs; `changed` (when set)
// is called with each folder that lost one; `old` (when set) names earlier versions'
// leftovers to remove as well. Returns how many were removed.
int remove_rewrite_temporaries(const std::filesystem::path& folder, bool subfolders,
                               const std::function<void(const std::filesystem::path&)>& changed = {},
                               const OldLeftoverTest& old = {});

}  // namespace tnrx::platform
