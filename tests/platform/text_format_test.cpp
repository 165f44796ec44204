// printf into a string: texts shorter and longer than the first try's room, at its edge,
// appended after what the string held.
#include "platform/text_format.h"

#include <string>

#include <gtest/gtest.h>

namespace {

TEST(AppendFormat, TakesTextsOfEveryLengthAfterWhatTheStringHeld) {
    for (const size_t length : {0u, 1u, 255u, 256u, 257u, 5000u}) {
        SCOPED_TRACE(length);
        const std::string word(length, 'w');
        std::string out = "head:";
        ASSERT_TRUE(tnrx::platform::append_format(out, "%s|%d", word.c_str(), 42));
        EXPECT_EQ(out, "head:" + word + "|42");
    }
}

}  // namespace
