// Translation of one decoded Latte program of one GFD shader into GLSL 450 for Vulkan,
// with the .meta text of the resources it declares, or a list of error texts (at most 8;
// any error means no output). Each call has its own context: any thread, in parallel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "latte/decode/latte_program.h"
#include "latte/gfd/gfd_shader.h"

namespace tnrx::latte {

struct TranslatedShader {
    std::string glsl;
    std::string meta;
    std::vector<std::string> errors;
};

// The device's stage-interface limits that generated locations must respect (in
// locations of one vec4, or vertices). The defaults are those of common desktop devices
// and of the software device the tests run on.
struct ShaderInterfaceLimits {
    uint32_t vertex_attributes = 32;         // maxVertexInputAttributes
    uint32_t vertex_output_locations = 32;   // maxVertexOutputComponents / 4
    uint32_t geometry_input_locations = 16;  // maxGeometryInputComponents / 4
    uint32_t geometry_output_locations = 32;
    uint32_t geometry_output_vertices = 1024;
    uint32_t geometry_total_output_components = 1024;
    uint32_t fragment_input_locations = 32;  // maxFragmentInputComponents / 4
    uint32_t colour_outputs = 8;             // maxFragmentOutputAttachments
};

TranslatedShader translate_latte_shader(const GfdShader& shader, const LatteProgram& program,
                                        const std::map<uint32_t, uint32_t>& varying_locations,
                                        const ShaderInterfaceLimits& limits = {});

// The text of a literal word read as an integer.
std::string int_literal(uint32_t word);

// The context of one translation. Public for the translator's own files and tests.
class LatteTranslator {
public:
    LatteTranslator(const GfdShader& shader, const LatteProgram& program,
                    const std::map<uint32_t, uint32_t>& varying_locations,
                    const ShaderInterfaceLimits& limits);

    void translate_program(TranslatedShader& out);

    // Control flow.
    void emit_cf();
    // ALU.
    void emit_alu_group(const CfInstr& cf, int depth);
    std::string alu_expression(const AluInstr& in, const AluGroup& group, const CfInstr& cf,
                               std::vector<std::string>& pre);
    std::string source_operand(const AluInstr& in, int s, const AluGroup& group, const CfInstr& cf);
    std::string float_operand(const AluInstr& in, int s, const AluGroup& group, const CfInstr& cf);
    std::string int_operand(const AluInstr& in, int s, const AluGroup& group, const CfInstr& cf);
    std::string uint_operand(const AluInstr& in, int s, const AluGroup& group, const CfInstr& cf);
    std::string kcache_operand(const CfInstr& cf, int bank, unsigned entry);
    std::string int_result(const AluInstr& in, const CfInstr& cf, const std::string& e);
    // Fetches.
    void emit_tex(const TexInstr& tex, const CfInstr& cf);
    std::string tex_coord_component(const TexInstr& tex, int i);
    void emit_fetch_result(unsigned reg, const std::array<uint8_t, 4>& sel, const std::string& v);
    // Shared texts.
    std::string register_name(unsigned n);
    std::string export_source(const CfInstr& cf, unsigned reg);
    void emit_copy_shader_outputs(std::string& out);

    void error(std::string text);
    void line(const std::string& text);

    const GfdShader& shader;
    const LatteProgram& program;
    const std::map<uint32_t, uint32_t>& varying_locations;
    const ShaderInterfaceLimits& limits;

    std::vector<std::string> errors;
    std::string body;
    int indent = 1;
    std::vector<int> depth_before;
    int max_depth = 0;
    std::set<int> used_registers;
    std::map<int, uint32_t> uniform_blocks;
    std::map<int, uint32_t> samplers;
    std::set<uint32_t> attributes;
    std::map<uint32_t, bool> pixel_outputs;
    bool uses_alpha_test = false;
    int loop_level = 0;
    std::set<uint32_t> es_inputs;
    std::set<uint32_t> es_outputs;
    uint32_t gs_ring_size = 0;
    uint32_t copy_reads = 0;
    uint32_t emit_count = 0;
    std::string functions;
    int loop_depth = 0;
    bool text_over_budget = false;

    // Far above any real shader's text; an optimised compile of 1 MB already takes a minute.
    static constexpr std::size_t kMaxGlslBytes = std::size_t{1} << 20;
    // Entries of the modelled GS->VS ring: twice what 1024 output vertices of 32 vec4
    // each need; a larger private array is a hostile file, not a shader.
    static constexpr uint32_t kMaxGsRingEntries = 1u << 16;

private:
    void analyse_flow();
    void build_copy_shader();
    void check_interface();
    std::string assemble_glsl();
    uint64_t gs_ring_entries() const;
    std::string assemble_meta() const;
    bool location_of(uint32_t semantic, uint32_t& location);
    void emit_vertex_fetch(const VtxInstr& v, const CfInstr& cf);
    void emit_export(const CfInstr& cf, int d);
    void emit_mem_ring(const CfInstr& cf, int d);
};

// Internal helpers shared by the translator's files.
namespace translate_detail {
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
uint32_t reg(const GfdShader& shader, std::size_t n);
std::string mask_name(int d);
std::string cf_name_of(const CfInstr& cf);
std::string alu_name_of(const AluInstr& in);
std::string tex_name_of(const TexInstr& tex);
std::string float_result(const AluInstr& in, const std::string& e);
inline constexpr char kLetters[] = "xyzw";
}  // namespace translate_detail

}  // namespace tnrx::latte
