// Small writers for quest fixtures: quest files (magic, title, padding), save quest files
// with chosen slots filled, and plain files.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/quests/save_quests.h"

namespace quest_fixtures {

// "QTDS", 4 bytes, the little-endian title length, the title, then filler up to size.
inline std::vector<uint8_t> quest_bytes(const std::string& title, size_t size = 64, uint8_t filler = 0xAB) {
    std::vector<uint8_t> b = {'Q', 'T', 'D', 'S', 1, 2, 3, 4};
    const uint32_t n = static_cast<uint32_t>(title.size());
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(n >> (8 * i)));
    b.insert(b.end(), title.begin(), title.end());
    while (b.size() < size) b.push_back(filler);
    b.resize(size);
    return b;
}

inline void write_file(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline void write_text(const std::filesystem::path& path, const std::string& text) {
    write_file(path, std::vector<uint8_t>(text.begin(), text.end()));
}

inline std::vector<uint8_t> read_all(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A save quest file of size bytes: a recognisable header, every slot byte 0 unless set.
struct SaveFile {
    std::vector<uint8_t> bytes;
    explicit SaveFile(size_t size = tnrx::game::kSaveFileBytes) : bytes(size, 0) {
        for (size_t i = 0; i < tnrx::game::kSaveHeaderBytes && i < size; ++i)
            bytes[i] = static_cast<uint8_t>(0xC0 + i);
    }
    SaveFile& slot(size_t index, const std::vector<uint8_t>& data, const std::string& name) {
        const size_t at = tnrx::game::slot_offset(index);
        std::copy(data.begin(), data.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
        std::memcpy(bytes.data() + at + tnrx::game::kSlotDataBytes, name.data(),
                    std::min<size_t>(name.size(), 16));
        return *this;
    }
    void write(const std::filesystem::path& path) const { write_file(path, bytes); }
};

}  // namespace quest_fixtures
