// Content for shader-cache builder tests and benchmarks: GFD files made from
// shader-source text, held in memory behind a ContentReader. Bad text throws.
#pragma once

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <map>
#include <string>
#include <vector>

#include "latte/asm/gfd_writer.h"
#include "latte/content/content_reader.h"

namespace tnrx::latte::test {

// A vertex shader writing the position and one varying, made distinct by its literal.
inline std::string small_vertex(int n, int semantic = 0) {
    return ".vertex\n.outputs " + std::to_string(semantic) +
           "\n"
           "ALU\n"
           "    x: MOV R1.x, L.x | y: MOV R1.y, ONE | z: MOV R1.z, ZERO | w: MOV R1.w, ONE | LIT " +
           std::to_string(n) +
           ".5\n"
           "EXPORT R1.xyzw type=pos array_base=60\n"
           "EXPORT_DONE R1.xyzw type=param array_base=0 eop\n";
}

// A pixel shader writing its first input as the colour.
inline std::string small_pixel(const std::string& inputs = "0") {
    return ".pixel\n.inputs " + inputs + "\nEXPORT_DONE R0.xyzw type=pixel array_base=0 eop\n";
}

inline std::vector<GfdShader> shaders_from(const std::string& text) {
    std::vector<GfdShader> out;
    std::string error;
    if (!parse_shader_source(text, out, &error)) throw std::runtime_error(error + "\n" + text);
    return out;
}

inline std::vector<uint8_t> gfd_of(const std::vector<GfdShader>& shaders) {
    GfdWriter w;
    for (const GfdShader& s : shaders) w.add_shader(s);
    return w.finish();
}

inline std::vector<uint8_t> gfd_of_text(const std::string& text) { return gfd_of(shaders_from(text)); }

inline void append(std::vector<uint8_t>& to, const std::vector<uint8_t>& bytes) {
    to.insert(to.end(), bytes.begin(), bytes.end());
}

// Files by content path; folders list the files put below them, sorted by name.
struct MemoryContent {
    std::map<std::string, std::vector<uint8_t>> files;

    ContentReader reader() const {
        ContentReader r;
        r.read_content_file = [this](const std::string& path) -> std::optional<std::vector<uint8_t>> {
            auto it = files.find(path);
            if (it == files.end()) return std::nullopt;
            return it->second;
        };
        r.list_content_folder = [this](const std::string& path) {
            std::vector<std::string> names;
            const std::string prefix = path + "/";
            for (const auto& [name, bytes] : files)
                if (name.compare(0, prefix.size(), prefix) == 0 &&
                    name.find('/', prefix.size()) == std::string::npos)
                    names.push_back(name.substr(prefix.size()));
            return names;
        };
        return r;
    }
};

// count distinct small vertex shaders in files of 50 shaders each below nativeCafe/es.
inline MemoryContent many_shaders(int count) {
    MemoryContent content;
    for (int first = 0; first < count; first += 50) {
        std::vector<GfdShader> shaders;
        for (int n = first; n < count && n < first + 50; ++n) {
            std::vector<GfdShader> one = shaders_from(small_vertex(n, n % 4));
            shaders.insert(shaders.end(), one.begin(), one.end());
        }
        char name[40];
        std::snprintf(name, sizeof name, "nativeCafe/es/pack%04d.gfd", first / 50);
        content.files[name] = gfd_of(shaders);
    }
    return content;
}

}  // namespace tnrx::latte::test
