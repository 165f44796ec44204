#include "app/entry/validation_report.h"

#include <gtest/gtest.h>

#include "fs/dump_messages.h"

namespace fs = std::filesystem;
using tnrx::app::validation_report;
using tnrx::boot::ConfigGameLine;

namespace {

// Paths from config.ini are named with their line, whether they hold no game or are not
// there; paths from the command line as given; other refusals are left as they are. Every
// line is escaped as the other reports, a path of the command line too.
TEST(ValidationReport, ConfigPathsAreNamedWithTheirLine) {
    const std::string no_title = tnrx::fs::dump_message(tnrx::fs::DumpMessage::kNoTitle);
    const fs::path config = "/d/config.ini";
    const std::vector<ConfigGameLine> lines = {{"/a", 2}, {"/b ", 5}};
    const struct {
        const char* name;
        std::vector<ConfigGameLine> from_config;
        std::string message, report;
    } cases[] = {
        {"no game in config paths", lines, no_title,
         "/d/config.ini:2: looked for a game in \"/a\"\n/d/config.ini:5: looked for a game in \"/b \"\n" +
             no_title},
        {"no game in command-line paths", {}, no_title, "looked for a game in \"/a\", \"/b \"\n" + no_title},
        {"a config path not there", lines, "\"/b \" does not exist.",
         "/d/config.ini:5: game \"/b \" does not exist."},
        {"a command-line path not there", {}, "\"/b \" does not exist.", "\"/b \" does not exist."},
        {"a config path with a control byte",
         {{"/\x1b[2J", 3}},
         "\"/\x1b[2J\" does not exist.",
         "/d/config.ini:3: game \"/\\x1b[2J\" does not exist."},
        {"no game in a config path with a control byte",
         {{"/\x1b[2J", 3}},
         no_title,
         "/d/config.ini:3: looked for a game in \"/\\x1b[2J\"\n" + no_title},
        {"a command-line path with a line break and a backslash",
         {},
         "\"/a\nb\\c\" does not exist.",
         "\"/a\\x0ab\\\\c\" does not exist."},
        {"a refusal of no one path", lines, "The update (v32, ...) is missing.",
         "The update (v32, ...) is missing."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(validation_report({"/a", "/b "}, c.message, c.from_config, config), c.report) << c.name;
}

}  // namespace
