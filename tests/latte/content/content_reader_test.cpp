// The content reader over a layered title file system.
#include <gtest/gtest.h>

#include "fs/overlay_fs.h"
#include "latte/content/content_reader.h"
#include "tests/fixtures/temp_folder.h"

namespace tnrx::latte {
namespace {

// Mounts two host folders as one /vol/content and reads them through a ContentReader, whose paths
// are relative to that mount.
TEST(ContentReader, ReadsFilesAndListsFilesBelowContent) {
    TempFolder update, base;
    update.write("shaders/b.gsh", "update-b");
    update.write("shaders/empty.gsh", "");
    base.write("shaders/a.gsh", "base-a");
    base.write("shaders/b.gsh", "base-b");
    base.make_dir("shaders/sub");
    base.write("other.bin", "x");
    fs::OverlayFs title;
    // The order decides which copy is read: b.gsh is in both trees and comes from update, while
    // a.gsh is found only in base.
    title.mount("/vol/content", {fs::make_host_tree(update.path()), fs::make_host_tree(base.path())});
    const ContentReader reader = content_reader(title);

    const auto b = reader.read_content_file("shaders/b.gsh");
    ASSERT_TRUE(b);
    EXPECT_EQ(std::string(b->begin(), b->end()), "update-b");
    const auto a = reader.read_content_file("shaders/a.gsh");
    ASSERT_TRUE(a);
    EXPECT_EQ(std::string(a->begin(), a->end()), "base-a");
    const auto empty = reader.read_content_file("shaders/empty.gsh");
    // An empty file gives a present value without bytes, which callers can tell from a missing
    // file.
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
    EXPECT_FALSE(reader.read_content_file("shaders/missing.gsh"));
    EXPECT_FALSE(reader.read_content_file("shaders/sub"));

    // The merged listing is in name order, names b.gsh once and leaves out the folder sub.
    EXPECT_EQ(reader.list_content_folder("shaders"),
              (std::vector<std::string>{"a.gsh", "b.gsh", "empty.gsh"}));
    EXPECT_TRUE(reader.list_content_folder("missing").empty());
}

}  // namespace
}  // namespace tnrx::latte
