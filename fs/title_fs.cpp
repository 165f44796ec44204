/*
 * Builds the three mounts of a title. Each tree given is wrapped once per folder in a view that
 * puts the folder's name before the path, so "a/b" below /vol/content reaches the tree as
 * "content/a/b".
 */
#include "fs/title_fs.h"

#include <string>

namespace tnrx::fs {

OverlayFs make_title_fs(std::shared_ptr<Tree> base, std::shared_ptr<Tree> update,
                        const std::filesystem::path& save_folder) {
    // The folder `prefix` of another tree, shown as a tree of its own.
    class Sub final : public Tree {
    public:
        Sub(std::shared_ptr<Tree> inner, std::string prefix)
            : inner_(std::move(inner)), prefix_(std::move(prefix)) {}
        std::optional<TreeStat> stat(std::string_view r) const override {
            return inner_->stat(inner_path(r));
        }
        std::vector<TreeEntry> list(std::string_view r) const override { return inner_->list(inner_path(r)); }
        std::unique_ptr<FileReader> open(std::string_view r) const override {
            return inner_->open(inner_path(r));
        }
        // Passing on the inner tree's root would name the folder above `prefix`.
        const std::filesystem::path* host_root() const override { return nullptr; }

    private:
        std::string inner_path(std::string_view r) const {
            return r.empty() ? prefix_ : prefix_ + '/' + std::string(r);
        }
        std::shared_ptr<Tree> inner_;
        std::string prefix_;
    };

    auto sub = [](const std::shared_ptr<Tree>& t, const char* prefix) -> std::shared_ptr<Tree> {
        // A null tree stays null and mount drops it, so without an update the base alone answers.
        return t ? std::make_shared<Sub>(t, prefix) : nullptr;
    };
    OverlayFs fs;
    fs.mount("/vol/content", {sub(update, "content"), sub(base, "content")});
    fs.mount("/vol/code", {sub(update, "code"), sub(base, "code")});
    fs.mount_host("/vol/save", save_folder);
    return fs;
}

}  // namespace tnrx::fs
