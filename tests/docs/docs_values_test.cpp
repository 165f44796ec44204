// The value rules that docs/config.md and docs/input.md state, read through the program's
// own readers: each row of the pages' tables of lines is written into a file of its own,
// read, written back, and the page's stated outcome must be what the writer wrote. So a
// page cannot promise a rule the readers do not keep, and a reader that changes fails here
// until the page says so.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "boot/app_paths.h"
#include "boot/settings.h"
#include "input/bindings/input_ini.h"
#include "tests/docs/docs_pages.h"
#include "tests/fixtures/temp_folder.h"
#include "tests/input/fresh_input.h"

namespace {

const std::filesystem::path kDocs = std::filesystem::path(VANTEO_SOURCE_DIR) / "docs";

// The lines of text that begin with prefix.
std::vector<std::string> lines_starting(const std::string& text, const std::string& prefix) {
    std::vector<std::string> found;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.starts_with(prefix)) found.push_back(line);
    return found;
}

// "| `line` | `key=value` ... |" or "| `line` | no `key=` line ... |": the line alone in
// config.ini, read and saved again, leaves exactly that line for the key, or none.
TEST(DocsValues, ConfigLinesGiveWhatTheConfigPageSays) {
    const auto rows =
        docs_pages::table_rows(docs_pages::read_text(kDocs / "config.md"), "## Lines and what they give");
    ASSERT_GE(rows.size(), 10u) << "the table of lines in docs/config.md is missing";
    for (const auto& row : rows) {
        ASSERT_EQ(row.size(), 2u);
        const std::vector<std::string> line = docs_pages::code_spans(row[0]);
        const std::vector<std::string> outcome = docs_pages::code_spans(row[1]);
        ASSERT_EQ(line.size(), 1u) << row[0];
        ASSERT_FALSE(outcome.empty()) << row[1];
        SCOPED_TRACE(line[0]);
        TempFolder data;
        const tnrx::boot::AppPaths paths{"/nonexistent/vanteo", data.path()};
        data.write("config.ini", line[0] + "\n");
        ASSERT_TRUE(tnrx::boot::save_settings(paths, tnrx::boot::load_settings(paths)));
        const std::string saved = data.read("config.ini");
        const std::string& said = outcome[0];
        const std::string key = said.substr(0, said.find('=') + 1);
        if (row[1].starts_with("no ")) {
            EXPECT_TRUE(lines_starting(saved, key).empty()) << saved;
        } else {
            EXPECT_EQ(lines_starting(saved, key), std::vector<std::string>{said}) << saved;
        }
    }
}

struct InputRead {
    std::string written, reports;
};

InputRead read_input_ini(const std::string& text) {
    TempFolder data;
    data.write("input.ini", text);
    tnrx::input::test::reset_input_state();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    tnrx::input::load_input_config(data.path(), false);
    const std::string reports = testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(tnrx::input::write_controls_file());
    return {data.read("input.ini"), reports};
}

// "| `[section]` | `line` | `written back` | yes or no |": the line in its section, read and
// written again, gives that line, and is reported as ignored exactly when the page says.
TEST(DocsValues, InputLinesGiveWhatTheInputPageSays) {
    const auto rows =
        docs_pages::table_rows(docs_pages::read_text(kDocs / "input.md"), "### How lines are read");
    ASSERT_GE(rows.size(), 10u) << "the table of lines in docs/input.md is missing";
    for (const auto& row : rows) {
        ASSERT_EQ(row.size(), 4u);
        const auto section = docs_pages::code_spans(row[0]), line = docs_pages::code_spans(row[1]),
                   written = docs_pages::code_spans(row[2]);
        ASSERT_TRUE(section.size() == 1 && line.size() == 1 && written.size() == 1) << row[1];
        ASSERT_TRUE(row[3] == "yes" || row[3] == "no") << row[3];
        SCOPED_TRACE(section[0] + " " + line[0]);
        const InputRead r = read_input_ini(section[0] + "\n" + line[0] + "\n");
        const std::string key = written[0].substr(0, written[0].find(" = ") + 3);
        EXPECT_EQ(lines_starting(r.written, key), std::vector<std::string>{written[0]}) << r.written;
        EXPECT_EQ(
            r.reports.find("ignored \"" + line[0].substr(0, line[0].find(" ;")) + "\"") != std::string::npos,
            row[3] == "yes")
            << r.reports;
    }
}

// The page's default file is what the launcher writes with the default controls.
TEST(DocsValues, InputPagesDefaultFileIsTheWritersOwn) {
    const std::string page =
        docs_pages::indented_block(docs_pages::read_text(kDocs / "input.md"), "## The default file");
    ASSERT_FALSE(page.empty()) << "no default file in docs/input.md";
    EXPECT_EQ(read_input_ini("").written, page);
}

}  // namespace
