// The variable table: each reading rule against the values that tell the rules apart, and
// the table's own shape (one row per name, names of the TNRX_ family).
#include "platform/env_vars.h"

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "tests/fixtures/scoped_env.h"

namespace {

using tnrx::env::Rule;
using tnrx::env::Var;

// The values are picked where the rules part: 10 is off for exactly_one but on for first_char_one,
// the empty text is on for unless_zero but off for leading_not_zero, and so are 00 for the former
// and 01 for the latter.
TEST(EnvVars, EachRuleReadsItsValues) {
    struct Row {
        Var var;            // a variable with the rule under test
        const char* value;  // null: absent
        bool on;
    };
    const Row rows[] = {
        {Var::watch_targets, nullptr, false},
        {Var::watch_targets, "", true},
        {Var::watch_targets, "0", true},
        {Var::ax_log, nullptr, false},
        {Var::ax_log, "1", true},
        {Var::ax_log, "10", false},
        {Var::ax_log, " 1", false},
        {Var::vsync, nullptr, false},
        {Var::vsync, "1", true},
        {Var::vsync, "10", true},
        {Var::vsync, "0", false},
        {Var::vsync, "", false},
        {Var::audio, nullptr, true},
        {Var::audio, "0", false},
        {Var::audio, "", true},
        {Var::audio, "00", true},
        {Var::audio, "1", true},
        {Var::profile, nullptr, false},
        {Var::profile, "", false},
        {Var::profile, "0", false},
        {Var::profile, "01", false},
        {Var::profile, "1", true},
        {Var::profile, "yes", true},
    };
    // These checks are fatal because the rows hold only while each variable keeps its rule; under
    // another rule their failures would mislead.
    ASSERT_EQ(tnrx::env::info(Var::watch_targets).rule, Rule::set);
    ASSERT_EQ(tnrx::env::info(Var::ax_log).rule, Rule::exactly_one);
    ASSERT_EQ(tnrx::env::info(Var::vsync).rule, Rule::first_char_one);
    ASSERT_EQ(tnrx::env::info(Var::audio).rule, Rule::unless_zero);
    ASSERT_EQ(tnrx::env::info(Var::profile).rule, Rule::leading_not_zero);
    for (const Row& row : rows) {
        ScopedEnv env;
        const char* name = tnrx::env::info(row.var).name;
        if (row.value) {
            env.set(name, row.value);
        } else {
            // Absent and empty are separate cases: watch_targets is off when absent and on when
            // empty.
            env.unset(name);
        }
        EXPECT_EQ(tnrx::env::on(row.var), row.on) << name << "=" << (row.value ? row.value : "(absent)");
    }
}

// A variable set to nothing gives an empty string, not null, and EXPECT_STREQ tells the two apart.
TEST(EnvVars, AValueIsTheEnvironmentsTextOrNull) {
    ScopedEnv env;
    env.unset("TNRX_FPS");
    EXPECT_EQ(tnrx::env::value(Var::fps), nullptr);
    env.set("TNRX_FPS", "");
    EXPECT_STREQ(tnrx::env::value(Var::fps), "");
    env.set("TNRX_FPS", "max");
    EXPECT_STREQ(tnrx::env::value(Var::fps), "max");
}

// The position of a row must equal the number of its Var, so a row inserted or moved in the table
// needs the same change in the enumeration. A repeated name shows up as a failed insert into the
// set.
TEST(EnvVars, OneRowPerNameInVarOrder) {
    std::set<std::string> names;
    size_t i = 0;
    for (const tnrx::env::VarInfo& v : tnrx::env::variables()) {
        EXPECT_EQ(v.var, Var(i++));
        EXPECT_TRUE(std::string(v.name).starts_with("TNRX_")) << v.name;
        EXPECT_TRUE(names.insert(v.name).second) << v.name << " has two rows";
        // The first character is enough to show that the description is not empty.
        EXPECT_NE(*v.meaning, '\0') << v.name;
    }
}

}  // namespace
