// Translates assembled Latte programs of realistic size (a few hundred instructions) and
// compiles the GLSL, and prints programs per second of each beside the decoder's rate on
// the same microcode (the translator's input step, its natural limit).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "latte/asm/gfd_writer.h"
#include "latte/compile/glsl_compile.h"
#include "latte/translate/latte_translator.h"

namespace {

using namespace tnrx::latte;

struct Program {
    // Shown as the benchmark label and in the first column of the summary, and given to the
    // compiler as the program's name.
    std::string name;
    GfdShader shader;
    std::map<uint32_t, uint32_t> map;
    // Made once in programs() and kept, so BM_Compile times the GLSL compiler alone.
    std::string glsl;
    std::size_t instructions = 0;
};

// One ALU group line of four vector slots mixing the common opcodes.
std::string alu_group(int i) {
    // The two MULADD forms sit four places apart, so four consecutive entries hold exactly one of
    // them, whatever i is. The literal that closes the group is therefore read once in each group.
    static const char* ops[] = {"MULADD", "MUL", "ADD", "MAX", "MULADD_IEEE", "MIN", "ADD", "MUL_IEEE"};
    std::string g = "    ";
    const char* chans = "xyzw";
    for (int c = 0; c < 4; ++c) {
        const char* op = ops[(i + c) % 8];
        // Results and operands stay within R4 to R15, and the four results of a group are
        // consecutive modulo 12, so they differ. For i=1, c=0 the slot reads "x: MUL R5.x, R7.y,
        // R9.x".
        const int dst = 4 + (i + c) % 12, a = 4 + (i * 3 + c) % 12, b = 4 + (i * 5 + c) % 12;
        g += std::string(c ? " | " : "") + chans[c] + ": " + op + " R" + std::to_string(dst) + "." +
             chans[c] + ", R" + std::to_string(a) + "." + chans[(c + i) % 4];
        // Only the MULADD forms take three operands. The fourth letter tells them from MUL and
        // MUL_IEEE; for a three-letter name op[3] is the terminating zero, so the read stays
        // within the string.
        if (op[0] == 'M' && op[3] == 'A') g += ", KC0[" + std::to_string(i % 16) + "]." + chans[c] + ", L.x";
        else g += ", R" + std::to_string(b) + "." + chans[c];
    }
    g += " | LIT 0.5\n";
    return g;
}

std::string vertex_text(int groups) {
    std::string t =
        ".vertex\n.outputs 0 1 2 3\n.vertex_attribs 0 1 2 3\n.uniform_block Scene 0 1024\nCALL_FS\n";
    t += "ALU kcache0=0:1:0 kcache1=0:1:1\n";
    // Each pass is one full group: r=2 multiplies R1 by KC0[2].x to .w across the four slots.
    for (int r = 0; r < 4; ++r)
        t += "    x: DOT4 R5.x, R1.x, KC0[" + std::to_string(r) + "].x | y: DOT4 R5.y, R1.y, KC0[" +
             std::to_string(r) + "].y | z: DOT4 R5.z, R1.z, KC0[" + std::to_string(r) +
             "].z | w: DOT4 R5.w, R1.w, KC0[" + std::to_string(r) + "].w\n";
    for (int i = 0; i < groups; ++i) {
        // Group 0 continues the clause opened above. A clause holds at most 128 slots; a group
        // here takes five, four instructions and one for its literal, so twenty take 100, and the
        // first clause with its 16 DOT4 instructions takes 116.
        if (i && i % 20 == 0) t += "ALU kcache0=0:1:" + std::to_string(i / 20 % 4) + "\n";
        t += alu_group(i);
    }
    t += "EXPORT R5.xyzw type=pos array_base=60\nEXPORT_DONE R6.xyzw type=param array_base=0 burst_count=3 "
         "eop\n";
    return t;
}

std::string pixel_text(int groups) {
    std::string t =
        ".pixel\n.inputs 0 1 2 3\n.sampler albedo 1 0\n.sampler normal 1 1\n.sampler sky 4 2\n"
        ".sampler shadow 6 3\n";
    t += "TEX\n    SAMPLE R4.xyzw, R0.xy00, t0, s0\n    SAMPLE R5.xyzw, R0.xy00, t1, s1\n"
         "    SAMPLE R6.xyzw, R1.xyz0, t2, s2\n    SAMPLE_C R7.xyzw, R2.xyzw, t3, s3\n";
    // Saves the execution mask, then keeps only pixels whose R4.w, sampled above, is greater than
    // 0.5. This gives the translator real control flow beside the straight arithmetic.
    t += "ALU_PUSH_BEFORE kcache0=1:1:0\n    x: PRED_SETGT R8.x, R4.w, HALF update_exec_mask\n";
    for (int i = 0; i < groups; ++i) {
        // The mask flips after this clause, not before it: with 98 groups the clause starts at
        // group 49, and the else side begins with the next one at group 60. The else-if keeps two
        // clauses from being opened at the same group.
        if (i == groups / 2) t += "ALU_ELSE_AFTER kcache0=1:1:0\n";
        else if (i && i % 20 == 0) t += "ALU kcache0=1:1:0\n";
        t += alu_group(i);
    }
    // The pop follows the two moves, so they still run under the else mask, while the export runs
    // under the restored one.
    t += "ALU_POP_AFTER\n    x: MOV R4.x, R6.x | y: MOV R4.y, R6.y\n";
    t += "EXPORT_DONE R4.xyzw type=pixel array_base=0 burst_count=1 eop\n";
    return t;
}

std::vector<Program>& programs() {
    // Built once, on the first call. The benchmarks make that call before their timed loops, so
    // none of this work is measured.
    static std::vector<Program> all = [] {
        std::vector<Program> out;
        // The names give rough instruction counts: 60 groups of four plus 16 DOT4 make 256, 98
        // groups make 392 and 198 make 792, before clauses, fetches and exports are added.
        const std::pair<std::string, std::string> texts[] = {
            {"vertex_260", vertex_text(60)}, {"pixel_400", pixel_text(98)}, {"pixel_800", pixel_text(198)}};
        for (const auto& [name, text] : texts) {
            std::vector<GfdShader> shaders;
            std::string error;
            if (!parse_shader_source(text, shaders, &error)) {
                std::fprintf(stderr, "%s: %s\n", name.c_str(), error.c_str());
                std::exit(1);
            }
            Program p{name, shaders[0], {}, {}, 0};
            for (uint32_t s = 0; s < 4; ++s) p.map[s] = s;
            const LatteProgram decoded =
                decode_latte_program(p.shader.program.data(), p.shader.program.size());
            for (const auto& cf : decoded.cf) {
                // The 1 stands for the control-flow instruction itself; its fetches and ALU
                // instructions are added to it.
                p.instructions += 1 + cf.tex.size() + cf.vtx.size();
                for (const auto& g : cf.alu_groups) p.instructions += g.instrs.size();
            }
            // This untimed run also proves that the program translates, since BM_Translate does
            // not look at the errors.
            const TranslatedShader t = translate_latte_shader(p.shader, decoded, p.map);
            if (!t.errors.empty()) {
                std::fprintf(stderr, "%s: %s\n", name.c_str(), t.errors[0].c_str());
                std::exit(1);
            }
            p.glsl = t.glsl;
            out.push_back(std::move(p));
        }
        return out;
    }();
    return all;
}

void BM_Decode(benchmark::State& state) {
    const Program& p = programs()[static_cast<std::size_t>(state.range(0))];
    for (auto _ : state) {
        LatteProgram d = decode_latte_program(p.shader.program.data(), p.shader.program.size());
        benchmark::DoNotOptimize(d);
    }
    state.SetLabel(p.name);
    state.counters["programs/s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Translate(benchmark::State& state) {
    const Program& p = programs()[static_cast<std::size_t>(state.range(0))];
    for (auto _ : state) {
        // Decoding is inside the timed loop, so translate/s covers both steps and tr/decode should
        // stay below about 1.
        LatteProgram d = decode_latte_program(p.shader.program.data(), p.shader.program.size());
        TranslatedShader t = translate_latte_shader(p.shader, d, p.map);
        benchmark::DoNotOptimize(t);
    }
    state.SetLabel(p.name);
    state.counters["programs/s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Compile(benchmark::State& state) {
    const Program& p = programs()[static_cast<std::size_t>(state.range(0))];
    for (auto _ : state) {
        auto spirv = compile_glsl_to_spirv(p.glsl, static_cast<int>(p.shader.stage), p.name, true);
        if (spirv.empty()) state.SkipWithError("compile failed");
        benchmark::DoNotOptimize(spirv);
    }
    state.SetLabel(p.name);
    state.counters["programs/s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// The arguments index programs(), which is not bounds-checked, so all three ranges must change
// with the number of programs.
BENCHMARK(BM_Decode)->DenseRange(0, 2);
BENCHMARK(BM_Translate)->DenseRange(0, 2);
BENCHMARK(BM_Compile)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// Console output as usual, keeping programs per second of every run for the summary.
class Reporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> rate;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            const auto it = r.counters.find("programs/s");
            // The library has already turned the counter into a rate here. Repetitions share a
            // name, so the last one stays; aggregates carry a suffix and get their own entries.
            if (it != r.counters.end()) rate[r.benchmark_name()] = it->second;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n%-11s %6s %12s %14s %12s %10s %10s\n", "program", "instr", "decode/s", "translate/s",
                "compile/s", "tr/decode", "comp/tr");
    for (std::size_t i = 0; i < programs().size(); ++i) {
        // Must match the library's run names, such as "BM_Decode/0". An option that extends the
        // name, as UseRealTime does, would make the lookup miss.
        const std::string n = "/" + std::to_string(i);
        const double d = reporter.rate["BM_Decode" + n], t = reporter.rate["BM_Translate" + n],
                     c = reporter.rate["BM_Compile" + n];
        // A benchmark left out by a filter has no entry, and operator[] then yields 0; skipping
        // the row also avoids dividing by zero.
        if (d <= 0 || t <= 0 || c <= 0) continue;
        std::printf("%-11s %6zu %12.0f %14.0f %12.1f %9.3fx %9.4fx\n", programs()[i].name.c_str(),
                    programs()[i].instructions, d, t, c, t / d, c / t);
    }
    benchmark::Shutdown();
    return 0;
}
