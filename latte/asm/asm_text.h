// Small text helpers shared by the assembler, the disassembler and the shader source
// reader. Parse failures throw AsmFailure, which the public functions turn into values.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tnrx::latte::asm_text {

struct AsmFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] void fail(const std::string& text);

std::string_view trim(std::string_view s);
// Splits on white space and commas.
std::vector<std::string> tokens(std::string_view s);
// Unsigned number (decimal or 0x hex) no greater than max.
uint32_t parse_u(std::string_view s, uint64_t max, const char* what);
// Signed decimal (or 0x hex) number within [min, max].
int32_t parse_i(std::string_view s, int64_t min, int64_t max, const char* what);
// A 32-bit word: a float when it has a point or an exponent, else an integer.
uint32_t parse_word(std::string_view s);
// Four select characters of "xyzw01?_" into values 0..7.
void parse_selects(std::string_view s, uint8_t out[4]);
std::string select_text(const uint8_t sel[4]);
// "key=value" split; value empty and has_value false for a bare flag.
struct Flag {
    std::string key;
    std::string value;
    bool has_value = false;
};
Flag split_flag(const std::string& token);
std::string upper(std::string_view s);
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace tnrx::latte::asm_text
