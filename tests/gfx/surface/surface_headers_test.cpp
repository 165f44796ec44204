// Each header of gfx/surface compiles on its own, with each C++ compiler installed of the two
// Debian ships (g++ and clang++): a file that includes it alone, checked for errors and
// warnings.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/fixtures/temp_folder.h"

namespace {

bool installed(const std::string& compiler) {
    return std::system(("command -v " + compiler + " > /dev/null 2>&1").c_str()) == 0;
}

TEST(SurfaceHeaders, EachCompilesOnItsOwn) {
    const std::filesystem::path source = VANTEO_SOURCE_DIR;
    TempFolder dir;
    int compilers = 0;
    for (const std::string compiler : {"g++", "clang++"}) {
        if (!installed(compiler)) continue;
        ++compilers;
        for (const auto& entry : std::filesystem::directory_iterator(source / "gfx/surface")) {
            if (entry.path().extension() != ".h") continue;
            const std::string header = "gfx/surface/" + entry.path().filename().string();
            dir.write("unit.cpp", "#include \"" + header + "\"\n");
            const std::string cmd = compiler + " -std=c++20 -Wall -Wextra -Werror -fsyntax-only -I" +
                                    source.string() + " " + (dir / "unit.cpp").string() + " > " +
                                    (dir / "out.txt").string() + " 2>&1";
            const int status = std::system(cmd.c_str());
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << compiler << " " << header << ":\n"
                                                                       << dir.read("out.txt");
        }
    }
    if (compilers == 0) GTEST_SKIP() << "no C++ compiler found";
}

}  // namespace
