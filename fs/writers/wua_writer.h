// Writes .wua archive files: add files (bytes, text, host files) and folders under
// '/'-separated archive paths, or a whole host folder, then write the archive to a file
// or into memory. Children keep the order in which they were added; that is the order
// the reader lists them in. Blocks of 64 KiB are stored as zstd frames when that makes
// them smaller, else raw. Errors are false with a short text.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tnrx::fs {

struct WuaWriteOptions {
    enum class Blocks { kAuto, kRaw };  // kAuto: zstd frame when smaller than the raw block
    Blocks blocks = Blocks::kAuto;
    int zstd_level = 3;
};

class WuaWriter {
public:
    explicit WuaWriter(WuaWriteOptions options = {});
    ~WuaWriter();
    WuaWriter(WuaWriter&&) noexcept;
    WuaWriter& operator=(WuaWriter&&) noexcept;

    // A file at `path`; missing parent folders are made. An existing file of exactly that
    // name is replaced. Refused: an empty path or component, ".", "..", a NUL, a name
    // over 32,767 bytes, or a path that continues below a file or names a folder.
    bool add_file(std::string_view path, std::vector<uint8_t> bytes, std::string* error = nullptr);
    bool add_text(std::string_view path, std::string_view text, std::string* error = nullptr);
    // A host file, read when the archive is written.
    bool add_host_file(std::string_view path, std::filesystem::path host, std::string* error = nullptr);
    // A folder (possibly empty); an existing folder is kept.
    bool add_folder(std::string_view path, std::string* error = nullptr);
    // Everything below the host folder `host` under `path` ("" for the archive's root),
    // names in byte order, links followed (a link back up the chain is refused).
    bool add_host_folder(std::string_view path, const std::filesystem::path& host,
                         std::string* error = nullptr);

    // Streams the archive to a temporary beside `out` that replaces it once whole; on
    // failure the old file (or none) stays, and a failed write is told as
    // "cannot write <path>: <reason>".
    bool write(const std::filesystem::path& out, std::string* error = nullptr) const;
    std::optional<std::vector<uint8_t>> build(std::string* error = nullptr) const;

private:
    struct Node;
    Node* find_or_make_folder(std::string_view path, std::string* error);
    bool add_source(std::string_view path, std::unique_ptr<Node> file, std::string* error);
    using Put = std::function<bool(const void*, std::size_t)>;
    bool emit_archive(const Put& put, std::string* error) const;
    bool add_host_folder_at(Node* folder, const std::filesystem::path& host,
                            std::vector<std::filesystem::path>& chain, std::string* error);

    WuaWriteOptions options_;
    std::unique_ptr<Node> root_;
};

}  // namespace tnrx::fs
