// What dump checking accepts for a title: its ids, update version and executable name,
// and the digest of the executable the linked translation was made from.
#pragma once

#include "fs/game_image.h"
#include "runtime/hle/title_record.h"

namespace tnrx::app {

inline tnrx::fs::DumpExpectation title_dump_expectation(const TitleRecord& title, const char* expected_sha1) {
    tnrx::fs::DumpExpectation expectation;
    expectation.base_title_id = title.base_title_id;
    expectation.update_title_id = title.update_title_id;
    expectation.required_update_version = title.update_version;
    expectation.executable_name = title.executable_name;
    expectation.executable_sha1 = expected_sha1;
    return expectation;
}

}  // namespace tnrx::app
