// The user's guide against the program: the environment table lists exactly the TNRX_
// variables the sources read, and the command-line page every option the program accepts.
// Both lists come from the sources themselves, so a new variable or option fails here until
// the page has it. The examples call the programs where the build puts them, or by name
// after a line that puts that place on the PATH (so they work built or installed). Every
// install the pages tell installs the game's build, and the README says how to undo it.
#include <gtest/gtest.h>

#include "platform/env_vars.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/docs/docs_pages.h"

namespace stdfs = std::filesystem;

namespace {

const stdfs::path kSourceRoot = VANTEO_SOURCE_DIR;

using docs_pages::read_text;

bool identifier_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The contents of the string literals of C++ source text, escapes left as written.
// Comments are skipped, raw strings read to their closing delimiter, and a quote after a
// digit is a digit separator, not a character literal.
std::vector<std::string> string_literals(const std::string& text) {
    std::vector<std::string> literals;
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        const char c = text[i];
        if (c == '/' && i + 1 < n && text[i + 1] == '/') {
            i = text.find('\n', i);
            if (i == std::string::npos) break;
        } else if (c == '/' && i + 1 < n && text[i + 1] == '*') {
            i = text.find("*/", i + 2);
            if (i == std::string::npos) break;
            i += 2;
        } else if (c == 'R' && i + 1 < n && text[i + 1] == '"' &&
                   (i == 0 || !identifier_char(text[i - 1]) || text[i - 1] == '8' || text[i - 1] == 'L' ||
                    text[i - 1] == 'u' || text[i - 1] == 'U')) {
            const size_t open = text.find('(', i + 2);
            if (open == std::string::npos) break;
            const std::string close = ")" + text.substr(i + 2, open - i - 2) + "\"";
            const size_t end = text.find(close, open + 1);
            if (end == std::string::npos) break;
            literals.push_back(text.substr(open + 1, end - open - 1));
            i = end + close.size();
        } else if (c == '"' ||
                   (c == '\'' && (i == 0 || !std::isalnum(static_cast<unsigned char>(text[i - 1]))))) {
            std::string literal;
            size_t j = i + 1;
            while (j < n && text[j] != c && text[j] != '\n') {
                if (text[j] == '\\' && j + 1 < n) literal += text[j++];
                literal += text[j++];
            }
            if (c == '"') literals.push_back(literal);
            i = j + 1;
        } else {
            ++i;
        }
    }
    return literals;
}

// The TNRX_ names that begin a literal: the names handed to getenv and its helpers, and
// the messages that start with one ("TNRX_EXIT_AFTER_FRAMES reached").
std::set<std::string> variable_names(const std::vector<std::string>& literals) {
    static const std::regex kName("^TNRX_[A-Z0-9_]+");
    std::set<std::string> names;
    for (const std::string& literal : literals) {
        std::smatch m;
        if (std::regex_search(literal, m, kName)) names.insert(m.str());
    }
    return names;
}

bool build_tree(const stdfs::path& folder) {
    std::error_code ec;
    return stdfs::exists(folder / "CMakeCache.txt", ec);
}

// Every C++ file of the program: the source tree less tests, benchmarks, documentation,
// hidden folders and build trees.
std::vector<stdfs::path> program_sources() {
    std::vector<stdfs::path> files;
    for (const auto& top : stdfs::directory_iterator(kSourceRoot)) {
        const std::string name = top.path().filename().string();
        if (!top.is_directory() || name.starts_with(".") || name == "tests" || name == "bench" ||
            name == "docs" || build_tree(top.path()))
            continue;
        for (auto it = stdfs::recursive_directory_iterator(top.path());
             it != stdfs::recursive_directory_iterator(); ++it) {
            if (it->is_directory() && build_tree(it->path())) {
                it.disable_recursion_pending();
                continue;
            }
            const std::string ext = it->path().extension().string();
            if (it->is_regular_file() && (ext == ".cpp" || ext == ".h")) files.push_back(it->path());
        }
    }
    return files;
}

// The names that begin the first cell of the page's table rows (| `--data-dir <folder>` |).
std::set<std::string> documented(const stdfs::path& page, const std::string& cell_pattern) {
    const std::regex row("^\\| `(" + cell_pattern + ")[` ]");
    std::set<std::string> names;
    std::istringstream in(read_text(page));
    std::string line;
    while (std::getline(in, line)) {
        std::smatch m;
        if (std::regex_search(line, m, row)) {
            EXPECT_TRUE(names.insert(m.str(1)).second) << m.str(1) << " has two rows in " << page;
        }
    }
    return names;
}

std::string listed(const std::set<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += " " + name;
    return text;
}

void expect_same(const std::set<std::string>& in_code, const std::set<std::string>& on_page,
                 const char* page) {
    std::set<std::string> missing, stale;
    for (const std::string& name : in_code)
        if (!on_page.count(name)) missing.insert(name);
    for (const std::string& name : on_page)
        if (!in_code.count(name)) stale.insert(name);
    EXPECT_TRUE(missing.empty()) << "read by the program but not in " << page << ":" << listed(missing);
    EXPECT_TRUE(stale.empty()) << "in " << page << " but not read by the program:" << listed(stale);
}

TEST(DocsScan, FindsTheNamesOnlyWhereTheProgramCanReadThem) {
    const std::string source = R"src(
        const char* a = std::getenv("TNRX_ALPHA");
        // std::getenv("TNRX_IN_A_LINE_COMMENT");
        /* "TNRX_IN_A_BLOCK_COMMENT" */
        set_env_default("TNRX_BETA_2", value);
        std::printf("frame pacing (TNRX_MENTIONED_INSIDE)\n");
        const char* q = "a \"quoted\" TNRX_AFTER_ESCAPES";
        const int big = 1'000'000; const char* g = "TNRX_AFTER_SEPARATOR";
        const char c = '"'; const char* d = "TNRX_AFTER_CHAR_QUOTE";
        const char* r = R"x(raw "TNRX_NOT_FIRST" text)x"; const char* e = "TNRX_AFTER_RAW";
        #define TNRX_MACRO_NAME 1
    )src";
    EXPECT_EQ(variable_names(string_literals(source)),
              (std::set<std::string>{"TNRX_ALPHA", "TNRX_BETA_2", "TNRX_AFTER_SEPARATOR",
                                     "TNRX_AFTER_CHAR_QUOTE", "TNRX_AFTER_RAW"}));
}

TEST(Docs, EnvironmentTableListsExactlyTheVariablesTheProgramReads) {
    std::set<std::string> in_code;
    for (const stdfs::path& file : program_sources())
        for (const std::string& name : variable_names(string_literals(read_text(file)))) in_code.insert(name);
    // A scan that finds nothing would pass against an empty page too.
    ASSERT_GT(in_code.size(), 10u) << "no TNRX_ variables found below " << kSourceRoot;
    expect_same(in_code, documented(kSourceRoot / "docs" / "environment.md", "TNRX_[A-Z0-9_]+"),
                "docs/environment.md");
}

// The page's row of each variable: what it does, its values, its default and where.
std::map<std::string, std::vector<std::string>> environment_rows() {
    std::map<std::string, std::vector<std::string>> rows;
    std::istringstream in(read_text(kSourceRoot / "docs" / "environment.md"));
    static const std::regex kRow("^\\| `(TNRX_[A-Z0-9_]+)` \\| (.*) \\|$");
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (!std::regex_match(line, m, kRow)) continue;
        std::vector<std::string> cells;
        const std::string body = m.str(2);
        size_t start = 0;
        for (size_t bar; (bar = body.find(" | ", start)) != std::string::npos; start = bar + 3)
            cells.push_back(body.substr(start, bar - start));
        cells.push_back(body.substr(start));
        rows[m.str(1)] = cells;
    }
    return rows;
}

// The variable table of the program against the page, row for row and cell for cell, so
// neither can change a meaning, a rule or a default without the other.
TEST(Docs, EnvironmentTableRowsAreThePagesRows) {
    const auto rows = environment_rows();
    ASSERT_GT(rows.size(), 10u) << "no variable rows in docs/environment.md";
    std::set<std::string> in_table;
    for (const tnrx::env::VarInfo& v : tnrx::env::variables()) {
        in_table.insert(v.name);
        const auto it = rows.find(v.name);
        if (it == rows.end()) {
            ADD_FAILURE() << v.name << " is not on docs/environment.md";
            continue;
        }
        const std::vector<std::string> expected{v.meaning, v.values, v.default_text, v.subsystem};
        EXPECT_EQ(it->second, expected) << v.name;
    }
    for (const auto& [name, cells] : rows)
        EXPECT_TRUE(in_table.count(name)) << name << " is on the page but has no row in platform/env_vars";
}

// A switch's rule as the page words it: the reading the program keeps is the one the page
// promises.
TEST(Docs, EnvironmentPageStatesEachSwitchsRule) {
    using tnrx::env::Rule;
    for (const tnrx::env::VarInfo& v : tnrx::env::variables()) {
        const std::string values = v.values, said = values + " " + v.meaning;
        switch (v.rule) {
            case Rule::set: EXPECT_EQ(values, "set") << v.name; break;
            case Rule::exactly_one: EXPECT_EQ(values, "`1`") << v.name; break;
            case Rule::unless_zero: EXPECT_EQ(values, "`0`") << v.name; break;
            case Rule::leading_not_zero:
                EXPECT_EQ(values, "set and not empty and not beginning with `0`") << v.name;
                break;
            case Rule::first_char_one:
                EXPECT_TRUE(said.find("begins with `1`") != std::string::npos ||
                            said.find("beginning with `1`") != std::string::npos)
                    << v.name << ": " << said;
                break;
            default: break;
        }
    }
}

TEST(Docs, CommandLinePageListsEveryOptionTheProgramAccepts) {
    std::set<std::string> in_code;
    static const std::regex kOption("^--[a-z][a-z-]*$");
    for (const auto& entry : stdfs::directory_iterator(kSourceRoot / "app" / "options"))
        for (const std::string& literal : string_literals(read_text(entry.path())))
            if (std::regex_match(literal, kOption)) in_code.insert(literal);
    ASSERT_FALSE(in_code.empty()) << "no options found in app/options";
    expect_same(in_code, documented(kSourceRoot / "docs" / "command-line.md", "--[a-z][a-z-]*"),
                "docs/command-line.md");
}

// The controller the keys page says the game sees is the one it sees while
// TNRX_CONTROLLER is unset (the page once promised a GamePad the game is not shown).
TEST(Docs, KeysPageNamesTheControllerTheGameSeesByDefault) {
    const std::string said = tnrx::env::info(tnrx::env::Var::controller).default_text;
    std::string section;
    for (const std::string& line :
         docs_pages::section_lines(read_text(kSourceRoot / "docs" / "keys.md"), "## In the game"))
        section += line + " ";
    EXPECT_NE(section.find("The game sees " + said + " "), std::string::npos) << section;
    EXPECT_EQ(section.find("sees a GamePad"), std::string::npos) << section;
}

// Where the build puts each program, relative to the build folder ("app/vanteo").
std::map<std::string, std::string> program_places() {
    std::map<std::string, std::string> places;
    std::istringstream in(VANTEO_PROGRAM_PLACES);
    const std::string build = VANTEO_BINARY_DIR "/";
    for (std::string file; std::getline(in, file, '|');) {
        if (!file.starts_with(build)) continue;
        const std::string relative = file.substr(build.size());
        places[relative.substr(relative.rfind('/') + 1)] = relative;
    }
    return places;
}

// The command of an example line: its first word after any NAME=value settings.
std::string command_of(const std::string& line) {
    std::istringstream words(line);
    std::string word;
    while (words >> word && word.find('=') != std::string::npos && word.find('/') == std::string::npos) {
    }
    return word;
}

TEST(Docs, ExamplesCallEachProgramWhereTheBuildPutsItOrAfterPuttingItOnThePath) {
    const std::map<std::string, std::string> places = program_places();
    ASSERT_TRUE(places.count("vanteo")) << VANTEO_PROGRAM_PLACES;
    static const std::regex kPathLine(R"re(^export PATH="((\$PWD/[^:"]+:)+)\$PATH"$)re");
    std::vector<stdfs::path> pages{kSourceRoot / "README.md"};
    for (const auto& entry : stdfs::directory_iterator(kSourceRoot / "docs"))
        if (entry.path().extension() == ".md") pages.push_back(entry.path());
    int by_name = 0;
    for (const stdfs::path& page : pages) {
        std::istringstream in(read_text(page));
        std::set<std::string> on_path;  // folders the page's PATH line put first, as "build-game/app"
        for (std::string line; std::getline(in, line);) {
            if (!line.starts_with("    ")) continue;
            const std::string code = line.substr(4);
            std::smatch m;
            if (std::regex_match(code, m, kPathLine)) {
                std::istringstream folders(m[1].str());
                for (std::string f; std::getline(folders, f, ':');)
                    if (!f.empty()) on_path.insert(f.substr(std::string("$PWD/").size()));
                continue;
            }
            // Synopses name their arguments in brackets; they are not pasted.
            if (code.find('<') != std::string::npos || code.find('[') != std::string::npos) continue;
            const std::string command = command_of(code);
            const std::string name = command.substr(command.rfind('/') + 1);
            const auto place = places.find(name);
            if (place == places.end()) continue;
            const std::string where = page.filename().string() + ": " + code;
            if (command == name) {
                ++by_name;
                const std::string folder = place->second.substr(0, place->second.rfind('/'));
                EXPECT_TRUE(on_path.count("build/" + folder) || on_path.count("build-game/" + folder))
                    << where << ": no PATH line before it puts the build's " << folder << "/ on the PATH";
            } else {
                const size_t slash = command.find('/');
                EXPECT_EQ(command.substr(slash + 1), place->second) << where;
                const std::string build = command.substr(0, slash);
                EXPECT_TRUE(build == "build" || build == "build-game") << where;
            }
        }
    }
    EXPECT_GT(by_name, 0);
}

// The build to install is the game's, configured with its translation; build/ holds the
// sample's program, which refuses a real dump. Every page that tells an install names
// that tree, and the README says how to take it out again with the install's manifest.
TEST(Docs, InstallNamesTheGamesBuildAndTheReadmeHowToUninstallIt) {
    const std::string readme = read_text(kSourceRoot / "README.md");
    std::smatch m;
    static const std::regex kConfigure(R"re(cmake -S \. -B (\S+) .*-DTNRX_TRANSLATION_DIR=)re");
    ASSERT_TRUE(std::regex_search(readme, m, kConfigure))
        << "README.md configures no build with a translation";
    const std::string game_tree = m.str(1);
    std::vector<stdfs::path> pages{kSourceRoot / "README.md"};
    for (const auto& entry : stdfs::directory_iterator(kSourceRoot / "docs"))
        if (entry.path().extension() == ".md") pages.push_back(entry.path());
    static const std::regex kInstall(R"re(cmake --install (\S+))re");
    int installs = 0;
    for (const stdfs::path& page : pages) {
        // A command in running text may be broken over two lines.
        std::string text = read_text(page);
        std::replace(text.begin(), text.end(), '\n', ' ');
        for (auto it = std::sregex_iterator(text.begin(), text.end(), kInstall); it != std::sregex_iterator();
             ++it) {
            ++installs;
            EXPECT_EQ((*it)[1].str(), game_tree) << page.filename() << ": " << (*it)[0].str();
        }
    }
    EXPECT_GT(installs, 0);
    const std::vector<std::string> section = docs_pages::section_lines(readme, "## Install");
    bool installed = false, uninstalled = false;
    std::string prefix, folders_removed;
    static const std::regex kPrefix(R"re(cmake --install \S+ --prefix (\S+))re");
    for (const std::string& line : section) {
        if (!line.starts_with("    ")) continue;
        installed |= line.find("cmake --install " + game_tree + " ") != std::string::npos;
        uninstalled |= line.find("rm") != std::string::npos &&
                       line.find(game_tree + "/install_manifest.txt") != std::string::npos;
        if (std::regex_search(line, m, kPrefix)) prefix = m.str(1);
        if (line.starts_with("    rmdir ")) folders_removed = line.substr(4);
    }
    EXPECT_TRUE(installed) << "the README's Install section has no command that installs " << game_tree;
    EXPECT_TRUE(uninstalled) << "the README's Install section does not remove " << game_tree
                             << "/install_manifest.txt's files";
    // The manifest names files only: the guide's folders (cmake/install.cmake) go too,
    // the deeper first, as rmdir needs them empty.
    ASSERT_FALSE(prefix.empty()) << "the README's install names no prefix";
    EXPECT_EQ(folders_removed, "rmdir " + prefix + "/share/doc/vanteo/docs " + prefix + "/share/doc/vanteo")
        << "the README's uninstall leaves the guide's folders";
}

}  // namespace
