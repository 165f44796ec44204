// ALU clauses: five-slot groups with their reductions and the execute-mask update, and
// the expression of each instruction over raw 32-bit register patterns.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "latte/translate/latte_translator.h"

namespace tnrx::latte {

using namespace translate_detail;

namespace translate_detail {

// Turns a float expression into the int bit pattern that registers hold. The output scale is
// applied before the clamp: with omod 3 and clamp set, "a + b" becomes floatBitsToInt(clamp((a +
// b) * 0.5, 0.0, 1.0)).
std::string float_result(const AluInstr& in, const std::string& e) {
    std::string t = e;
    if (in.omod != 0) {
        static constexpr const char* kMod[4] = {"", " * 2.0", " * 4.0", " * 0.5"};
        // The parentheses are needed because e may be a bare sum or a conditional, of which the
        // factor would otherwise bind only the last term.
        t = "(" + t + ")" + kMod[in.omod & 3];
    }
    if (in.clamp) t = "clamp(" + t + ", 0.0, 1.0)";
    return "floatBitsToInt(" + t + ")";
}

}  // namespace translate_detail

namespace {

constexpr char kSlotLetters[] = "xyzwt";

std::string float_literal(uint32_t w) {
    const uint32_t mag = w & 0x7FFFFFFFu;
    // Zeros and normal finite values can be written as decimals; denormals, infinities and NaNs go
    // by their bits below. 0x80000000 counts as zero here, so the smallest int never reaches the
    // %d.
    if (mag == 0 || (mag >= 0x00800000u && mag <= 0x7F7FFFFFu)) {
        float f;
        std::memcpy(&f, &w, 4);
        std::string t = format("%.9g", static_cast<double>(f));
        // "2" would be an int in GLSL, so 0x40000000 becomes "2.0"; a text with an exponent, such
        // as "1e+10", is already a float.
        if (t.find('.') == std::string::npos && t.find('e') == std::string::npos) t += ".0";
        return t;
    }
    return format("intBitsToFloat(%d)", static_cast<int32_t>(w));
}

// The outer parentheses let callers append "? :" to the result or place it straight after "if".
std::string compare(const std::string& a, const char* op, const std::string& b) {
    return "(" + a + " " + op + " " + b + ")";
}

}  // namespace

// Names one vec4 of a uniform block through one of the two constant windows. addr counts in steps
// of 16 entries: entry 5 with addr 2 is index 37, and the block's recorded size is raised to at
// least 38.
std::string LatteTranslator::kcache_operand(const CfInstr& cf, int bank, unsigned entry) {
    const unsigned mode = bank == 0 ? cf.kcache_mode0 : cf.kcache_mode1;
    const unsigned addr = bank == 0 ? cf.kcache_addr0 : cf.kcache_addr1;
    const unsigned b = bank == 0 ? cf.kcache_bank0 : cf.kcache_bank1;
    if (mode == 0) error(format("CF %u: KC%d read without a locked bank", cf.index, bank));
    if (mode == 3) error(format("CF %u: KCACHE loop-index mode", cf.index));
    const unsigned index = entry + 16 * addr;
    auto& size = uniform_blocks[static_cast<int>(b)];
    size = std::max<uint32_t>(size, index + 1);
    return format("ub%u.d[%u]", b, index);
}

// Gives an operand as an int expression over raw bits; neg and abs are left to the callers, which
// know whether the operand is a float. After an error a "0" stands in so that the text can still
// be built.
std::string LatteTranslator::source_operand(const AluInstr& in, int s, const AluGroup& group,
                                            const CfInstr& cf) {
    const AluSource& src = in.src[s];
    const char c = kLetters[src.chan & 3];
    if (src.rel) error(format("CF %u: relative source addressing", cf.index));
    const unsigned sel = src.sel;
    // Selects 0 to 127 are registers, then come two windows of 32 constants, each rebased to 0:
    // select 165 is entry 5 of the second.
    if (sel <= 127) return register_name(sel) + "." + c;
    if (sel <= 159) return kcache_operand(cf, 0, sel - 128) + "." + c;
    if (sel <= 191) return kcache_operand(cf, 1, sel - 160) + "." + c;
    switch (sel) {
        case 248: return "0";
        case 249: return "0x3F800000";
        case 250: return "1";
        case 251: return "-1";
        case 252: return "0x3F000000";
        case 253: return int_literal(group.literals[src.chan & 3]);
        case 254: return std::string("PV.") + c;
        // PV and PS hold the results of an earlier group, because emit_alu_group assigns them
        // last.
        case 255: return "PS";
        default: break;
    }
    error(format("CF %u: unsupported source select %u", cf.index, sel));
    return "0";
}

std::string LatteTranslator::float_operand(const AluInstr& in, int s, const AluGroup& group,
                                           const CfInstr& cf) {
    const AluSource& src = in.src[s];
    std::string t;
    // These four selects bypass source_operand, so its check for relative addressing is repeated
    // for them; the others are checked there, which avoids a second error.
    if (src.rel && (src.sel == 248 || src.sel == 249 || src.sel == 252 || src.sel == 253))
        error(format("CF %u: relative source addressing", cf.index));
    switch (src.sel) {
        case 248: t = "0.0"; break;
        case 249: t = "1.0"; break;
        case 252: t = "0.5"; break;
        case 253: t = float_literal(group.literals[src.chan & 3]); break;
        default: t = "intBitsToFloat(" + source_operand(in, s, group, cf) + ")"; break;
    }
    // abs comes before neg, so with both set the operand is -abs(x).
    if (src.abs) t = "abs(" + t + ")";
    if (src.neg) {
        // A negative literal needs parentheses: "--2.0" would be read as a decrement, while
        // "-(-2.0)" is 2.0.
        if (!t.empty() && t[0] == '-') t = "(" + t + ")";
        t = "-" + t;
    }
    return t;
}

std::string LatteTranslator::int_operand(const AluInstr& in, int s, const AluGroup& group,
                                         const CfInstr& cf) {
    std::string t = source_operand(in, s, group, cf);
    if (in.src[s].neg || in.src[s].abs)
        error(format("CF %u: neg/abs on an integer operand of %s", cf.index, alu_name_of(in).c_str()));
    return t;
}

std::string LatteTranslator::uint_operand(const AluInstr& in, int s, const AluGroup& group,
                                          const CfInstr& cf) {
    return "uint(" + int_operand(in, s, group, cf) + ")";
}

std::string LatteTranslator::int_result(const AluInstr& in, const CfInstr& cf, const std::string& e) {
    if (in.omod != 0 || in.clamp)
        error(format("CF %u: omod/clamp on integer %s", cf.index, alu_name_of(in).c_str()));
    return e;
}

// Returns an int expression for one instruction and appends to pre the statements that must run
// before it. Nothing is assigned to a register here: emit_alu_group stores the expressions in
// temporaries first.
std::string LatteTranslator::alu_expression(const AluInstr& in, const AluGroup& g, const CfInstr& cf,
                                            std::vector<std::string>& pre) {
    // Operands are read from the highest source down (errors are recorded in that order).
    auto f2 = [&] {
        std::string b = float_operand(in, 1, g, cf);
        std::string a = float_operand(in, 0, g, cf);
        return std::pair{a, b};
    };
    auto i2 = [&] {
        std::string b = int_operand(in, 1, g, cf);
        std::string a = int_operand(in, 0, g, cf);
        return std::pair{a, b};
    };
    auto u2 = [&] {
        std::string b = uint_operand(in, 1, g, cf);
        std::string a = uint_operand(in, 0, g, cf);
        return std::pair{a, b};
    };
    auto predicate = [&](const std::string& c) {
        // Only exec_next is set, so the remaining groups of the clause still run under the old
        // mask; emit_alu_group copies it to the mask at the end. The register result is 0.0 when
        // the condition holds.
        if (in.update_exec_mask) pre.push_back("exec_next = " + c + ";");
        return float_result(in, c + " ? 0.0 : 1.0");
    };
    auto kill = [&](const std::string& c) {
        if (shader.stage != 1) error(format("CF %u: KILL outside a pixel shader", cf.index));
        pre.push_back("if " + c + " demote;");
        return float_result(in, c + " ? 1.0 : 0.0");
    };
    // Runs of four opcodes follow this order, so the offset from the first opcode of a run picks
    // the operator: op 10 is offset 2 in the run from 8, which is ">=".
    static constexpr const char* kCmp[4] = {"==", ">", ">=", "!="};
    const unsigned op = in.op;

    if (in.is_op3) {
        // Two runs of four: 16 to 19 multiply with mul_l, 20 to 23 with the plain operator, and
        // the position in the run picks the scale of the sum. Op 18 gives "(mul_l(a, b) + c) *
        // 4.0".
        if (op >= 16 && op <= 23) {
            const std::string c2 = float_operand(in, 2, g, cf);
            auto [a, b] = f2();
            const bool ieee = op >= 20;
            const std::string prod = ieee ? a + " * " + b : "mul_l(" + a + ", " + b + ")";
            static constexpr const char* kScale[4] = {"", ") * 2.0", ") * 4.0", ") * 0.5"};
            const unsigned k = (op - 16) % 4;
            if (k == 0) return float_result(in, prod + " + " + c2);
            return float_result(in, "(" + prod + " + " + c2 + kScale[k]);
        }
        if ((op >= 24 && op <= 26) || (op >= 28 && op <= 30)) {
            static constexpr const char* kF[3] = {" == 0.0)", " > 0.0)", " >= 0.0)"};
            static constexpr const char* kI[3] = {" == 0)", " > 0)", " >= 0)"};
            const bool integer = op >= 28;
            const unsigned k = integer ? op - 28 : op - 24;
            const std::string c =
                integer ? "(" + int_operand(in, 0, g, cf) + kI[k] : "(" + float_operand(in, 0, g, cf) + kF[k];
            // With no modifier the chosen source is copied as raw bits, so integers and NaN
            // patterns pass through unchanged; a modifier needs the float path.
            const bool modified =
                in.clamp || in.omod || in.src[1].neg || in.src[1].abs || in.src[2].neg || in.src[2].abs;
            if (modified) {
                const std::string b2 = float_operand(in, 2, g, cf);
                const std::string b1 = float_operand(in, 1, g, cf);
                return float_result(in, c + " ? " + b1 + " : " + b2);
            }
            const std::string r2 = source_operand(in, 2, g, cf);
            const std::string r1 = source_operand(in, 1, g, cf);
            return c + " ? " + r1 + " : " + r2;
        }
        error(format("CF %u: unsupported OP3 %s", cf.index, alu_name_of(in).c_str()));
        return "0";
    }

    switch (op) {
        case 0: {
            auto [a, b] = f2();
            return float_result(in, a + " + " + b);
        }
        case 1: {
            auto [a, b] = f2();
            return float_result(in, "mul_l(" + a + ", " + b + ")");
        }
        case 2: {
            auto [a, b] = f2();
            return float_result(in, a + " * " + b);
        }
        case 3:
        case 5: {
            auto [a, b] = f2();
            return float_result(in, "max(" + a + ", " + b + ")");
        }
        case 4:
        case 6: {
            auto [a, b] = f2();
            return float_result(in, "min(" + a + ", " + b + ")");
        }
        case 8:
        case 9:
        case 10:
        case 11: {
            auto [a, b] = f2();
            return float_result(in, compare(a, kCmp[op - 8], b) + " ? 1.0 : 0.0");
        }
        case 12:
        case 13:
        case 14:
        case 15: {
            auto [a, b] = f2();
            // True is all bits set here, not 1.0, so the result can serve as a bit mask.
            return int_result(in, cf, compare(a, kCmp[op - 12], b) + " ? -1 : 0");
        }
        case 16:
        case 17:
        case 18:
        case 19:
        case 20: {
            static constexpr const char* kFn[5] = {"fract(", "trunc(", "ceil(", "roundEven(", "floor("};
            return float_result(in, kFn[op - 16] + float_operand(in, 0, g, cf) + ")");
        }
        case 25:
            // A plain move copies raw bits, since the register may hold an integer; only modifiers
            // force the float path.
            if (!in.omod && !in.clamp && !in.src[0].neg && !in.src[0].abs)
                return source_operand(in, 0, g, cf);
            return float_result(in, float_operand(in, 0, g, cf));
        case 30:
        case 31: {
            auto [a, b] = u2();
            return predicate(compare(a, op == 30 ? ">" : ">=", b));
        }
        case 32:
        case 33:
        case 34:
        case 35: {
            auto [a, b] = f2();
            return predicate(compare(a, kCmp[op - 32], b));
        }
        case 44:
        case 45:
        case 46:
        case 47: {
            auto [a, b] = f2();
            return kill(compare(a, kCmp[op - 44], b));
        }
        case 48:
        case 49:
        case 50: {
            static constexpr const char* kOp[3] = {" & ", " | ", " ^ "};
            auto [a, b] = i2();
            return int_result(in, cf, a + kOp[op - 48] + b);
        }
        case 51: return int_result(in, cf, "~" + int_operand(in, 0, g, cf));
        case 52:
        case 53: {
            auto [a, b] = i2();
            return int_result(in, cf, a + (op == 52 ? " + " : " - ") + b);
        }
        case 54:
        case 55: {
            auto [a, b] = i2();
            return int_result(in, cf, (op == 54 ? "max(" : "min(") + a + ", " + b + ")");
        }
        case 56:
        case 57: {
            auto [a, b] = u2();
            // Signed and unsigned order differ: of 0xFFFFFFFF and 1 the unsigned maximum is
            // 0xFFFFFFFF, the signed one 1. The outer int() returns the bits to the register type.
            return int_result(in, cf, (op == 56 ? "int(max(" : "int(min(") + a + ", " + b + "))");
        }
        case 58:
        case 59:
        case 60:
        case 61: {
            auto [a, b] = i2();
            return int_result(in, cf, compare(a, kCmp[op - 58], b) + " ? -1 : 0");
        }
        case 62:
        case 63: {
            auto [a, b] = u2();
            return int_result(in, cf, compare(a, op == 62 ? ">" : ">=", b) + " ? -1 : 0");
        }
        case 64:
        case 65: {
            auto [a, b] = u2();
            return kill(compare(a, op == 64 ? ">" : ">=", b));
        }
        case 66:
        case 67:
        case 68:
        case 69: {
            auto [a, b] = i2();
            return predicate(compare(a, kCmp[op - 66], b));
        }
        case 70:
        case 71:
        case 72:
        case 73: {
            auto [a, b] = i2();
            return kill(compare(a, kCmp[op - 70], b));
        }
        case 97: return float_result(in, "exp2(" + float_operand(in, 0, g, cf) + ")");
        case 99: return float_result(in, "log2(" + float_operand(in, 0, g, cf) + ")");
        case 102: return float_result(in, "1.0 / " + float_operand(in, 0, g, cf));
        case 105: return float_result(in, "inversesqrt(" + float_operand(in, 0, g, cf) + ")");
        case 106: return float_result(in, "sqrt(" + float_operand(in, 0, g, cf) + ")");
        case 107: return int_result(in, cf, "int(" + float_operand(in, 0, g, cf) + ")");
        case 108: return float_result(in, "float(" + int_operand(in, 0, g, cf) + ")");
        case 109: return float_result(in, "float(" + uint_operand(in, 0, g, cf) + ")");
        // The operand counts full turns, so it is scaled by 2 pi: 0.25 gives sin(pi / 2), which is
        // 1.
        case 110: return float_result(in, "sin(" + float_operand(in, 0, g, cf) + " * 6.28318548)");
        case 111: return float_result(in, "cos(" + float_operand(in, 0, g, cf) + " * 6.28318548)");
        case 112: {
            auto [a, b] = i2();
            // GLSL leaves shifts by 32 or more undefined; the mask keeps the count within 0 to 31,
            // so 33 shifts by 1. On an int the sign bit is copied in.
            return int_result(in, cf, a + " >> (" + b + " & 31)");
        }
        case 113: {
            const std::string b = int_operand(in, 1, g, cf);
            const std::string a = uint_operand(in, 0, g, cf);
            // The shift is done on a uint so that zeros are shifted in: 0x80000000 by 31 gives 1,
            // where op 112 gives -1.
            return int_result(in, cf, "int(" + a + " >> uint(" + b + " & 31))");
        }
        case 114: {
            auto [a, b] = i2();
            return int_result(in, cf, a + " << (" + b + " & 31)");
        }
        case 115: {
            auto [a, b] = i2();
            return int_result(in, cf, a + " * " + b);
        }
        case 117: {
            auto [a, b] = u2();
            return int_result(in, cf, "int(" + a + " * " + b + ")");
        }
        case 121: return int_result(in, cf, "int(uint(" + float_operand(in, 0, g, cf) + "))");
        default: break;
    }
    error(format("CF %u: unsupported ALU %s", cf.index, alu_name_of(in).c_str()));
    return "0";
}

// Emits one clause: all its groups stand inside a single test of the mask at this depth, each in a
// block of its own.
void LatteTranslator::emit_alu_group(const CfInstr& cf, int depth) {
    const std::string mask = mask_name(depth);
    bool updates = false;
    // exec_next is shared by the groups' blocks, so it must be declared before the first; this
    // scan finds whether it is needed.
    for (const AluGroup& g : cf.alu_groups)
        for (const AluInstr& in : g.instrs) updates = updates || in.update_exec_mask;
    line(format("if (%s) {  // CF %u %s", mask.c_str(), cf.index, cf_name_of(cf).c_str()));
    ++indent;
    if (updates) line("bool exec_next = true;");
    for (const AluGroup& g : cf.alu_groups) {
        const AluInstr* slot[5] = {};
        std::string result[5];
        std::vector<std::string> pre;
        for (const AluInstr& in : g.instrs) slot[std::min<unsigned>(in.unit, 4)] = &in;
        const AluInstr* reduction = nullptr;
        for (const AluInstr& in : g.instrs)
            if (is_reduction_op(in)) reduction = &in;
        auto is_nop = [](const AluInstr& in) { return !in.is_op3 && in.op == 26; };
        if (!reduction) {
            for (const AluInstr& in : g.instrs)
                if (!is_nop(in)) result[std::min<unsigned>(in.unit, 4)] = alu_expression(in, g, cf, pre);
        } else {
            const std::string rname = alu_name_of(*reduction);
            for (int s = 0; s < 4; ++s)
                if (!slot[s] || slot[s]->is_op3 != reduction->is_op3 || slot[s]->op != reduction->op)
                    error(format("CF %u: %s does not fill all vector slots", cf.index, rname.c_str()));
            // An empty slot would be dereferenced below. Any recorded error already rules out
            // output, so skipping the group's text loses nothing.
            if (!errors.empty()) continue;
            auto vec = [&](int src) {
                std::string v = "vec4(";
                for (int s = 0; s < 4; ++s) {
                    if (s) v += ", ";
                    v += float_operand(*slot[s], src, g, cf);
                }
                return v + ")";
            };
            const unsigned op = reduction->op;
            if (op == 80 || op == 81) {
                const std::string a = vec(0), b = vec(1);
                pre.push_back((op == 80 ? "float red = dot4_l(" : "float red = dot(") + a + ", " + b + ");");
            } else if (op == 82) {
                // The cube operation reads source 0 of slots z, w and x, in that order; slot y
                // adds no operand.
                const std::string z = float_operand(*slot[2], 0, g, cf);
                const std::string w = float_operand(*slot[3], 0, g, cf);
                const std::string x = float_operand(*slot[0], 0, g, cf);
                pre.push_back("vec4 red = cube_op(vec3(" + z + ", " + w + ", " + x + "));");
            } else {
                error(format("CF %u: unsupported reduction %s", cf.index, rname.c_str()));
            }
            // Every vector slot applies its own omod and clamp to the shared value: dot products
            // repeat one scalar, op 82 gives each slot its component.
            for (int s = 0; s < 4; ++s)
                result[s] = float_result(*slot[s], op == 82 ? std::string("red.") + kLetters[s] : "red");
            if (slot[4] && !is_nop(*slot[4])) result[4] = alu_expression(*slot[4], g, cf, pre);
        }
        // The block's own scope lets each group declare rx to rt and red anew.
        line("{");
        ++indent;
        for (const std::string& p : pre) line(p);
        // All results go into temporaries before any register is written, so every instruction
        // sees the old values: two moves that exchange x and y of one register really swap them.
        for (int s = 0; s < 5; ++s)
            if (!result[s].empty()) line(format("int r%c = %s;", kSlotLetters[s], result[s].c_str()));
        for (int s = 0; s < 5; ++s) {
            if (!slot[s] || result[s].empty() || !slot[s]->write_mask) continue;
            if (slot[s]->dst_rel) error(format("CF %u: relative destination", cf.index));
            line(format("%s.%c = r%c;", register_name(slot[s]->dst_gpr).c_str(),
                        kLetters[slot[s]->dst_chan & 3], kSlotLetters[s]));
        }
        // PV and PS take results even when the write mask is off, and only now, because this
        // group's expressions may read the previous values. A slot without a result leaves its
        // component alone.
        for (int s = 0; s < 4; ++s)
            if (!result[s].empty()) line(format("PV.%c = r%c;", kLetters[s], kSlotLetters[s]));
        if (!result[4].empty()) line("PS = rt;");
        --indent;
        line("}");
    }
    // This stands inside the mask test, so a mask that is already false stays false.
    if (updates) line(mask + " = exec_next;");
    --indent;
    line("}");
}

}  // namespace tnrx::latte
