// The stub generator refuses a list that breaks the import table's shape; the list in
// the repository passes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Lines come back without their newline, which check_list puts back. A path that cannot be opened
// yields an empty list, not an error.
std::vector<std::string> read_lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// status is the raw value from pclose, where 0 means a normal exit with code 0; it stays -1 if the
// command could not be started.
struct Outcome {
    int status;
    std::string output;
};

Outcome check_list(const std::vector<std::string>& lines) {
    // The process id keeps test processes running side by side from overwriting each other's list.
    const std::string path = testing::TempDir() + "import_stubs_check_" + std::to_string(getpid()) + ".txt";
    {
        // The inner scope closes the stream, so the whole list is on disk before the script opens
        // it.
        std::ofstream out(path);
        for (const std::string& line : lines) out << line << '\n';
    }
    // popen captures standard output only, so 2>&1 is needed to get messages written to standard
    // error as well.
    const std::string command =
        std::string("python3 '") + TNRX_IMPORT_STUBS_PY + "' --check '" + path + "' 2>&1";
    Outcome run{-1, {}};
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) run.output.append(buffer, n);
        // pclose waits for the script and yields its status. It comes after the read loop has
        // reached end of file, so the script is never cut off while still writing.
        run.status = pclose(pipe);
    }
    return run;
}

// Matches whole lines exactly. A missing line marks the test as failed but still returns 0,
// because a fatal assertion cannot be used in a function that returns a value.
size_t index_of(const std::vector<std::string>& lines, const std::string& line) {
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i] == line) return i;
    ADD_FAILURE() << "no line " << line;
    return 0;
}

TEST(ImportStubsGenerator, AcceptsTheRepositoryList) {
    const Outcome run = check_list(read_lines(TNRX_IMPORT_STUBS_LIST));
    EXPECT_EQ(run.status, 0) << run.output;
}

TEST(ImportStubsGenerator, RefusesListsThatBreakTheTable) {
    const std::vector<std::string> good = read_lines(TNRX_IMPORT_STUBS_LIST);
    struct Case {
        const char* what;
        std::function<void(std::vector<std::string>&)> damage;
        const char* message;
    };
    // Each damage edits one copy of the valid list, and message is the part of the script's output
    // that names the broken rule.
    const Case cases[] = {
        {"names out of byte order",
         [](auto& l) { std::swap(l[index_of(l, "IMIsDimEnabled")], l[index_of(l, "IM_Close")]); },
         "coreinit.IMIsDimEnabled is not after coreinit.IM_Close in byte order"},
        {"an import dropped", [](auto& l) { l.erase(l.begin() + index_of(l, "OSYieldThread")); },
         "577 imports, expected 578"},
        {"a count that disagrees",
         [](auto& l) {
             l[index_of(l, "module dmae 2 0xC000A788 0xC000A7C8")] = "module dmae 3 0xC000A788 0xC000A7C8";
         },
         "module dmae has 2 imports, its line says 3"},
        {"a module missing",
         [](auto& l) {
             // Removes the module line together with its two imports, so that no orphaned names
             // are left to trigger a different message.
             const size_t at = index_of(l, "module sysapp 2 0xC000C868 0xC000C880");
             l.erase(l.begin() + at, l.begin() + at + 3);
         },
         "21 modules, expected 22"},
        {"a range too small for its imports",
         [](auto& l) {
             // Moves the end down by eight bytes: the span shrinks from 0x38 to 0x30 while the
             // count stays at 8.
             l[index_of(l, "module mic 8 0xC000C708 0xC000C740")] = "module mic 8 0xC000C708 0xC000C738";
         },
         "module mic: 8 imports do not fit in 0xC000C708-0xC000C738"},
        {"a name that is no identifier", [](auto& l) { l[index_of(l, "memset")] = "mem set"; },
         "not an export name: 'mem set'"},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so one case's damage does not carry into the next.
        std::vector<std::string> lines = good;
        c.damage(lines);
        const Outcome run = check_list(lines);
        EXPECT_NE(run.status, 0) << c.what;
        // A non-zero status alone could also mean that the script failed to run; the message ties
        // the refusal to the intended rule.
        EXPECT_THAT(run.output, testing::HasSubstr(c.message)) << c.what;
    }
}

}  // namespace
