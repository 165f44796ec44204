// The format check over a small tree of its own: files that differ are listed, and a failure
// of clang-format itself (a broken .clang-format, a file it cannot read) is printed and fails
// the check instead of passing as "files follow".
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/fixtures/temp_folder.h"
#include "tests/fixtures/text_count.h"

namespace {

constexpr const char* kFollows = "int main() { return 0; }\n";
constexpr const char* kDiffers = "int  main( ){return 0;}\n";

struct Check {
    int status = -1;  // -1: the check did not run to its end
    std::string out;
};

// Runs the tree's scripts/check-format from a copy in a git repository made of the given
// .clang-format and files: a.cpp, b.h, `more` other files that follow, and `deleted`, a
// file added to the index and then removed.
Check run_check(const std::string& config, const std::string& a_cpp, const char* deleted, int more) {
    TempFolder tree;
    std::filesystem::create_directories(tree / "scripts");
    std::filesystem::copy_file(VANTEO_SOURCE_DIR "/scripts/check-format", tree / "scripts/check-format");
    tree.write(".clang-format", config);
    tree.write("a.cpp", a_cpp);
    tree.write("b.h", "int f();\n");
    if (deleted) tree.write(deleted, kFollows);
    for (int i = 0; i < more; ++i) tree.write("more/f" + std::to_string(i) + ".h", "int f();\n");
    const std::string at = "cd " + tree.path().string() + " && ";
    std::string setup = at + "git init -q . && git add -A";
    if (deleted) setup += std::string(" && rm ") + deleted;
    if (std::system(setup.c_str()) != 0) return {};
    const std::string cmd = at + "scripts/check-format > out.txt 2>&1";
    const int status = std::system(cmd.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, tree.read("out.txt")};
}

TEST(CheckFormat, ListsDifferingFilesAndFailsWhenClangFormatFails) {
    if (std::system("command -v clang-format >/dev/null && command -v git >/dev/null") != 0)
        GTEST_SKIP() << "clang-format or git is not installed";
    const std::string llvm = "BasedOnStyle: LLVM\n";
    const struct {
        const char* what;
        std::string config;
        const char* a_cpp;
        const char* deleted;
        int more;
        int status;
        std::vector<std::string> said;      // each once
        std::vector<std::string> not_said;  // none of them
    } cases[] = {
        {"a tree that follows",
         llvm,
         kFollows,
         nullptr,
         0,
         0,
         {"check-format: 2 files follow .clang-format\n"},
         {}},
        {"a file that differs",
         llvm,
         kDiffers,
         nullptr,
         0,
         1,
         {"these files do not follow .clang-format:\n  a.cpp\nmend with"},
         {"b.h", "failed", "files follow"}},
        {"an unknown key",
         llvm + "NoSuchKey: 3\n",
         kFollows,
         nullptr,
         0,
         1,
         {"check-format: clang-format failed", "unknown key 'NoSuchKey'"},
         {"files follow"}},
        {"an unknown key and a file that differs",
         llvm + "NoSuchKey: 3\n",
         kDiffers,
         nullptr,
         0,
         1,
         {"check-format: clang-format failed", "unknown key 'NoSuchKey'"},
         {"files follow", "do not follow"}},
        {"a broken value",
         llvm + "IndentWidth: [\n",
         kFollows,
         nullptr,
         0,
         1,
         {"clang-format failed", "IndentWidth: ["},
         {"files follow"}},
        // Batches of files run at once and each says the same: it is said once, whole.
        {"an unknown key, over several batches",
         llvm + "NoSuchKey: 3\n",
         kFollows,
         nullptr,
         200,
         1,
         {"check-format: clang-format failed:\n", "error: unknown key 'NoSuchKey'\n  NoSuchKey: 3\n"},
         {"files follow"}},
        {"several batches that follow",
         llvm,
         kFollows,
         nullptr,
         200,
         0,
         {"check-format: 202 files follow"},
         {}},
        // The failure is printed without the reports of the files that differ, which are
        // listed by name.
        {"a tracked file that is gone, and a file that differs",
         llvm,
         kDiffers,
         "gone.cpp",
         0,
         1,
         {"check-format: clang-format failed", "No such file or directory",
          "do not follow .clang-format:\n  a.cpp\n"},
         {"files follow", "code should be clang-formatted", "return 0"}},
    };
    for (const auto& c : cases) {
        const Check r = run_check(c.config, c.a_cpp, c.deleted, c.more);
        EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.out;
        for (const std::string& s : c.said)
            EXPECT_EQ(count_of(r.out, s), 1u) << c.what << ": " << s << "\n" << r.out;
        for (const std::string& s : c.not_said)
            EXPECT_EQ(r.out.find(s), std::string::npos) << c.what << ": " << s << "\n" << r.out;
    }
}

}  // namespace
