// The renderer's print-once warnings: "renderer: <text>" on stderr the first time a text is
// given (escaped: it may name the user's paths), nothing for it afterwards. Lives as long
// as the renderer; used under the GX2 lock.
#pragma once

#include <cstdio>
#include <set>
#include <string>

#include "platform/text_format.h"

namespace tnrx::gfx {

class Warnings {
public:
    void warn_once(const std::string& text) {
        if (seen_.insert(text).second)
            std::fprintf(stderr, "renderer: %s\n", tnrx::platform::escaped_for_report(text).c_str());
    }
    // The text has been warned about.
    bool warned(const std::string& text) const { return seen_.count(text) != 0; }
    const std::set<std::string>& texts() const { return seen_; }

private:
    std::set<std::string> seen_;
};

}  // namespace tnrx::gfx
