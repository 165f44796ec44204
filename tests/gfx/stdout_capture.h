// Sends the process's stdout (where the validation layer and the presenter's lines go)
// to a file for the life of the object; text() stops the capture and returns what was
// written; at the end it is echoed to the real stdout for the test log.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/fixtures/temp_folder.h"
#include "tests/fixtures/text_count.h"

class StdoutCapture {
public:
    StdoutCapture() {
        std::fflush(stdout);
        saved_ = dup(1);
        file_ = (folder_ / "stdout.txt").string();
        std::FILE* f = std::fopen(file_.c_str(), "w");
        dup2(fileno(f), 1);
        std::fclose(f);
    }
    ~StdoutCapture() { finish(); }

    // What was written so far (the capture goes on).
    std::string text() const {
        std::fflush(stdout);
        std::ifstream in(file_, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    // Stops the capture and echoes what was written to the real stdout.
    void finish() {
        if (saved_ < 0) return;
        const std::string all = text();
        dup2(saved_, 1);
        close(saved_);
        saved_ = -1;
        std::fwrite(all.data(), 1, all.size(), stdout);
        std::fflush(stdout);
    }

private:
    TempFolder folder_;
    std::string file_;
    int saved_ = -1;
};
