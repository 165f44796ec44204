// Reads shader source text: GFD shader directives around assembler programs.
#include <cctype>
#include <optional>

#include "latte/asm/asm_text.h"
#include "latte/asm/gfd_writer.h"
#include "latte/asm/latte_asm.h"

namespace tnrx::latte {
namespace {

using namespace asm_text;

// Splits source text into shaders and builds a GfdShader from each. A stage directive starts a
// Pending; later lines that begin with a dot fill in its registers and tables, and the other lines
// are collected as program text. finish assembles that text when the next stage directive or the
// end of the text is reached. Errors travel as AsmFailure up to parse_shader_source, which turns
// them into a message and a false result and then leaves the caller's list as it was.
struct Pending {
    GfdShader shader;
    std::string program;  // directive lines kept blank so that line numbers stay
    // Text after .copy. It gets a newline for each source line too, so errors in it also point at
    // the right line.
    std::string copy;
    // Set by .copy and not cleared again: program text goes to copy until the next stage directive
    // begins a new Pending.
    bool in_copy = false;
};

// t[0] is the directive itself, so values count from 1, and a missing one is reported under the
// directive's name.
uint32_t word_arg(const std::vector<std::string>& t, std::size_t i) {
    if (i >= t.size()) fail(format("%s needs more values", t[0].c_str()));
    return parse_u(t[i], 0xFFFFFFFF, "value");
}
const std::string& name_arg(const std::vector<std::string>& t, std::size_t i) {
    if (i >= t.size()) fail(format("%s needs a name", t[0].c_str()));
    return t[i];
}

void set_reg(GfdShader& s, uint32_t n, uint32_t v) {
    // regs was sized for the stage when the shader began, so its size is the limit; a .reg line
    // cannot make it grow.
    if (n >= s.regs.size()) fail(format("register word %u is past the %zu of this stage", n, s.regs.size()));
    s.regs[n] = v;
}

// Semantic bytes packed four to a word, lowest first; the count word before them.
void set_outputs(GfdShader& s, const std::vector<std::string>& t) {
    // The count word is 7 for a geometry shader and 3 for a vertex shader; the ten semantic words
    // follow it directly.
    const uint32_t count_word = s.stage == 2 ? 7 : 3;
    const std::size_t n = t.size() - 1;
    if (n > 40) fail("at most 40 output semantics");
    // Rounds up to whole words: 5 semantics need 2.
    const uint32_t words = static_cast<uint32_t>((n + 3) / 4);
    set_reg(s, count_word, words);
    for (uint32_t w = 0; w < 10; ++w) {
        // Unused bytes of a word in use stay 0xFF, while words wholly unused become 0. Semantics 1
        // to 5 give 0x04030201, then 0xFFFFFF05, then eight zero words. As all ten are written, a
        // second .outputs leaves nothing of the first.
        uint32_t value = 0xFFFFFFFF;
        for (uint32_t k = 0; k < 4; ++k) {
            const std::size_t i = 4 * w + k;
            if (i < n) {
                value &= ~(0xFFu << (8 * k));
                value |= parse_u(t[1 + i], 255, "semantic") << (8 * k);
            }
        }
        set_reg(s, count_word + 1 + w, w < words ? value : 0);
    }
}

// Directives take effect in the order they are read, so a later .reg can overwrite a word that
// .inputs or .outputs has set, and the other way round. The table directives append an entry each
// time.
void directive(Pending& p, const std::vector<std::string>& t) {
    GfdShader& s = p.shader;
    const std::string& d = t[0];
    if (d == ".mode") s.shader_mode = word_arg(t, 1);
    else if (d == ".reg") set_reg(s, word_arg(t, 1), word_arg(t, 2));
    else if (d == ".ring_item_size") s.ring_item_size = word_arg(t, 1);
    else if (d == ".outputs") {
        if (s.stage == 1) fail(".outputs belongs to a vertex or geometry shader");
        set_outputs(s, t);
    } else if (d == ".inputs") {
        if (s.stage != 1) fail(".inputs belongs to a pixel shader");
        if (t.size() - 1 > 32) fail("at most 32 inputs");
        // Word 4 holds the count and each semantic takes a full word after it, so 32 inputs end at
        // word 36, within the 41 of a pixel shader.
        set_reg(s, 4, static_cast<uint32_t>(t.size() - 1));
        for (std::size_t i = 1; i < t.size(); ++i)
            set_reg(s, 4 + static_cast<uint32_t>(i), parse_u(t[i], 255, "semantic"));
    } else if (d == ".vertex_attribs") {
        if (s.stage != 0) fail(".vertex_attribs belongs to a vertex shader");
        if (t.size() - 1 > 32) fail("at most 32 vertex attributes");
        // The same layout from word 16: 32 attributes end at word 48, within the 52 of a vertex
        // shader.
        set_reg(s, 16, static_cast<uint32_t>(t.size() - 1));
        for (std::size_t i = 1; i < t.size(); ++i)
            set_reg(s, 16 + static_cast<uint32_t>(i), parse_u(t[i], 255, "semantic"));
    } else if (d == ".uniform_block") {
        s.uniform_blocks.push_back({name_arg(t, 1), word_arg(t, 2), word_arg(t, 3)});
    } else if (d == ".uniform_var") {
        s.uniform_vars.push_back(
            {name_arg(t, 1), word_arg(t, 2), word_arg(t, 3), word_arg(t, 4), word_arg(t, 5)});
    } else if (d == ".initial_value") {
        // The text names the index first and the four values after it, but the record holds the
        // values first.
        s.initial_values.push_back(
            {{word_arg(t, 2), word_arg(t, 3), word_arg(t, 4), word_arg(t, 5)}, word_arg(t, 1)});
    } else if (d == ".loop_var") {
        s.loop_vars.push_back({word_arg(t, 1), word_arg(t, 2)});
    } else if (d == ".sampler") {
        s.sampler_vars.push_back({name_arg(t, 1), word_arg(t, 2), word_arg(t, 3)});
    } else if (d == ".attrib") {
        if (s.stage != 0) fail(".attrib belongs to a vertex shader");
        s.attrib_vars.push_back({name_arg(t, 1), word_arg(t, 2), word_arg(t, 3), word_arg(t, 4)});
    } else if (d == ".copy") {
        if (s.stage != 2) fail(".copy belongs to a geometry shader");
        p.in_copy = true;
    } else {
        fail(format("unknown directive '%s'", d.c_str()));
    }
}

int stage_of(const std::string& d) {
    if (d == ".vertex") return 0;
    if (d == ".pixel") return 1;
    if (d == ".geometry") return 2;
    return -1;
}

// Register words for each stage, indexed by the result of stage_of: vertex, pixel, geometry.
constexpr uint32_t kRegWords[3] = {52, 41, 19};

// Moves the shader out, so p must be replaced or dropped afterwards. The copy program is assembled
// just when .copy was seen.
void finish(Pending& p, std::vector<GfdShader>& out) {
    std::string error;
    if (!assemble_latte(p.program, p.shader.program, &error)) fail(error);
    if (p.in_copy && !assemble_latte(p.copy, p.shader.copy_program, &error)) fail(error);
    out.push_back(std::move(p.shader));
}

}  // namespace

// A stage name counts when it starts a line and whitespace or the end of the text follows. That
// keeps .vertex_attribs from passing as .vertex; the search then goes on from the next character.
bool is_shader_source(std::string_view text) {
    for (const char* d : {".vertex", ".pixel", ".geometry"}) {
        const std::string_view name(d);
        for (std::size_t at = text.find(name); at != std::string_view::npos; at = text.find(name, at + 1)) {
            const bool line_start = at == 0 || text[at - 1] == '\n';
            const std::size_t end = at + name.size();
            const bool word_end = end == text.size() || std::isspace(static_cast<unsigned char>(text[end]));
            if (line_start && word_end) return true;
        }
    }
    return false;
}

bool parse_shader_source(std::string_view text, std::vector<GfdShader>& out, std::string* error) {
    std::vector<GfdShader> shaders;
    std::optional<Pending> cur;
    int line_no = 0;
    try {
        std::size_t pos = 0;
        // The bound includes text.size(), so text that ends in a newline yields one last empty
        // line; pos then moves past the size and ends the loop.
        while (pos <= text.size()) {
            const std::size_t nl = text.find('\n', pos);
            const std::string_view line =
                text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
            pos = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
            ++line_no;
            const bool is_directive = !line.empty() && line[0] == '.';
            if (!is_directive) {
                if (!cur) {
                    // Blank lines and comments may stand before the first stage directive, so the
                    // comment is cut off before the line is judged.
                    const std::string_view body = trim(line.substr(0, line.find_first_of(";#")));
                    if (!body.empty())
                        fail(format("line %d: program text before .vertex, .pixel or .geometry", line_no));
                } else {
                    (cur->in_copy ? cur->copy : cur->program) += std::string(line);
                }
                if (cur) {
                    // The text went to one buffer, but the newline goes to both to keep them level
                    // with line_no.
                    cur->program += "\n";
                    cur->copy += "\n";
                }
                continue;
            }
            try {
                const std::vector<std::string> t = tokens(line.substr(0, line.find_first_of(";#")));
                const int stage = stage_of(t[0]);
                if (stage >= 0) {
                    if (t.size() != 1) fail(format("%s takes no values", t[0].c_str()));
                    // The previous shader must be finished before emplace destroys it.
                    if (cur) finish(*cur, shaders);
                    cur.emplace();
                    cur->shader.stage = static_cast<uint32_t>(stage);
                    cur->shader.shader_mode = 1;
                    cur->shader.regs.assign(kRegWords[stage], 0);
                    cur->program.assign(static_cast<std::size_t>(line_no), '\n');
                    cur->copy.assign(static_cast<std::size_t>(line_no), '\n');
                    continue;
                }
                if (!cur) fail("a directive before .vertex, .pixel or .geometry");
                directive(*cur, t);
            } catch (const AsmFailure& e) {
                // Adds the line number and throws again, this time to the outer handler.
                fail(format("line %d: %s", line_no, e.what()));
            }
            cur->program += "\n";
            cur->copy += "\n";
        }
        if (cur) finish(*cur, shaders);
    } catch (const AsmFailure& e) {
        if (error) *error = e.what();
        return false;
    }
    // Reached once every shader has assembled, so out never receives part of a failed source.
    for (GfdShader& s : shaders) out.push_back(std::move(s));
    return true;
}

}  // namespace tnrx::latte
