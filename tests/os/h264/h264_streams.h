// Test streams for the h264 tests, made at test time with ffmpeg and libx264 in a
// temporary folder: the stream split into access units, and ffmpeg's own NV12 decode of
// it (cropped pictures in display order) as the reference.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/fixtures/temp_folder.h"

namespace tnrx::test {

struct H264TestStream {
    std::string path;                                // the raw Annex B stream
    std::vector<std::vector<uint8_t>> access_units;  // decoding order
    uint32_t width = 0, height = 0;                  // visible size
    std::vector<uint8_t> reference;                  // NV12 pictures of width x height
    size_t picture_bytes() const { return size_t(width) * height + size_t(width) * ((height + 1) / 2); }
    size_t pictures() const { return reference.size() / picture_bytes(); }
};

inline std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

inline bool run_command(const std::string& command) { return std::system(command.c_str()) == 0; }

// Splits an Annex B stream at access-unit boundaries: a delimiter, SPS, PPS or SEI, or a
// slice whose first_mb_in_slice is 0, after the current unit already holds a slice.
inline std::vector<std::vector<uint8_t>> split_access_units(const std::vector<uint8_t>& s) {
    std::vector<size_t> starts;  // index of each start code's first 00
    for (size_t i = 0; i + 3 <= s.size(); ++i) {
        if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1) {
            starts.push_back(i > 0 && s[i - 1] == 0 ? i - 1 : i);
            i += 2;
        }
    }
    std::vector<std::vector<uint8_t>> units;
    std::vector<uint8_t> current;
    bool has_slice = false;
    for (size_t k = 0; k < starts.size(); ++k) {
        size_t begin = starts[k], end = k + 1 < starts.size() ? starts[k + 1] : s.size();
        size_t header = begin + (s[begin + 2] == 1 ? 3 : 4);
        if (header >= end) continue;
        int type = s[header] & 0x1F;
        bool slice = type == 1 || type == 5;
        bool first_slice = slice && header + 1 < end && (s[header + 1] & 0x80);
        if (has_slice && (type == 9 || type == 7 || type == 8 || type == 6 || first_slice)) {
            units.push_back(std::move(current));
            current.clear();
            has_slice = false;
        }
        current.insert(current.end(), s.begin() + long(begin), s.begin() + long(end));
        has_slice |= slice;
    }
    if (!current.empty()) units.push_back(std::move(current));
    return units;
}

// Encodes `frames` pictures of ffmpeg's testsrc2 at width x height with the profile
// ("baseline", "main", "high") and b_frames B-frames; empty access_units on failure.
inline H264TestStream make_h264_stream(const TempFolder& folder, const std::string& name, uint32_t width,
                                       uint32_t height, const char* profile, int frames, int b_frames = 0) {
    H264TestStream out;
    out.width = width;
    out.height = height;
    out.path = (folder / (name + ".h264")).string();
    const std::string reference = (folder / (name + ".nv12")).string();
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    if (!run_command("ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=" + size +
                     ":rate=25 -frames:v " + std::to_string(frames) +
                     " -pix_fmt yuv420p -c:v libx264 -preset veryfast -threads 2 -profile:v " + profile +
                     " -bf " + std::to_string(b_frames) + " -f h264 '" + out.path + "'") ||
        !run_command("ffmpeg -nostdin -hide_banner -loglevel error -y -threads 1 -i '" + out.path +
                     "' -f rawvideo -pix_fmt nv12 '" + reference + "'")) {
        return out;
    }
    out.access_units = split_access_units(read_file(out.path));
    out.reference = read_file(reference);
    return out;
}

// PSNR in dB of a picture in the guest layout (pitch, chroma after `coded_height` lines)
// against a reference NV12 picture of width x height; 99 for identical pictures.
inline double nv12_psnr(const uint8_t* picture, uint32_t pitch, uint32_t coded_height,
                        const uint8_t* reference, uint32_t width, uint32_t height) {
    double sum = 0;
    size_t count = 0;
    auto add = [&](const uint8_t* a, const uint8_t* b, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            double d = double(a[i]) - double(b[i]);
            sum += d * d;
        }
        count += n;
    };
    for (uint32_t y = 0; y < height; ++y)
        add(picture + size_t(y) * pitch, reference + size_t(y) * width, width);
    const uint8_t* ref_chroma = reference + size_t(width) * height;
    for (uint32_t y = 0; y < (height + 1) / 2; ++y) {
        add(picture + size_t(coded_height + y) * pitch, ref_chroma + size_t(y) * width, width);
    }
    if (sum == 0) return 99;
    return 10 * std::log10(255.0 * 255.0 * double(count) / sum);
}

}  // namespace tnrx::test
