#include "platform/file_write.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/rewrite_temporary.h"
#include "platform/write_target.h"

namespace tnrx::platform {

std::string WriteError::text() const { return path.string() + ": " + std::strerror(error); }

std::string WriteError::text_about(const std::filesystem::path& subject) const {
    return path == subject ? std::string(std::strerror(error)) : text();
}

std::string cannot_write_line(const WriteError& failure) { return "cannot write " + failure.text(); }

WriteError make_folders(const std::filesystem::path& folder) {
    if (folder.empty()) return {};
    // The missing folders, from the deepest up; then made from the top down, so that the
    // failure is the mkdir that failed, not a later "No such file" below it.
    std::vector<std::filesystem::path> missing;
    for (std::filesystem::path p = folder; !p.empty(); p = p.parent_path()) {
        struct stat st {};
        if (::stat(p.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) return {p, ENOTDIR};
            break;
        }
        // Below a plain file: go on up to name that file.
        if (errno == ENOTDIR) continue;
        if (errno != ENOENT) return {p, errno};
        missing.push_back(p);
        if (p == p.parent_path()) break;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (::mkdir(it->c_str(), 0755) != 0 && errno != EEXIST) return {*it, errno};
    }
    return {};
}

namespace {

WriteError write_directly(const WriteTarget& target, const void* data, size_t size) {
    int error = write_all(target.fd, data, size) ? 0 : errno;
    if (::close(target.fd) != 0 && error == 0) error = errno;
    return {target.path, error};
}

}  // namespace

WriteError write_file(const std::filesystem::path& file, const void* data, size_t size,
                      const WriteFileOptions& options) {
    WriteTarget target;
    if (WriteError failure = open_write_target(file, TargetUse::replace, options.make_parent, &target))
        return failure;
    if (target.kind == WriteTarget::Kind::direct) return write_directly(target, data, size);
    // A link's folder is no folder the start sweeps.
    if (target.through_link) remove_temporaries_of(target.path);
    int error = 0;
    if (replace_file_bytes(target.path, data, size, options.replace, &error)) return {};
    return {target.path, error != 0 ? error : EIO};
}

WriteError write_file(const std::filesystem::path& file, const std::string& bytes,
                      const WriteFileOptions& options) {
    return write_file(file, bytes.data(), bytes.size(), options);
}

}  // namespace tnrx::platform
