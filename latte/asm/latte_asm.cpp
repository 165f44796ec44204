// Assembles the text form described in latte_asm.h into Latte microcode.
#include "latte/asm/latte_asm.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>

#include "latte/asm/asm_text.h"
#include "latte/asm/latte_encode.h"

namespace tnrx::latte {
namespace {

using namespace asm_text;

// One CF instruction and the clause lines gathered under it. parse_cf fills the instruction, the
// clause parsers append words and units, and layout settles the address and count once the whole
// text is known.
struct AsmCf {
    CfInstr cf;
    int line = 0;
    // Kept as a name until layout, because a label may be defined further down than its use.
    std::string addr_label;
    // Set for a label as well as for a number. Such an instruction takes no clause lines, and
    // layout doesn't place a clause for it.
    bool explicit_addr = false;
    bool explicit_count = false;
    // The two words go out as given, without passing through the encoder.
    bool raw = false;
    std::array<uint32_t, 2> raw_words{};
    std::vector<uint32_t> clause;  // words of the clause
    // Becomes the instruction's count. It's kept apart from the number of words because an ALU
    // slot has two words while a fetch instruction has four and counts once.
    uint32_t units = 0;            // ALU slots or fetch instructions
    bool swizzle_given = false;
    bool array_size_given = false;
};

// Kind 1 is given to opcodes 72 to 79 in parse_cf.
bool is_alu_cf(const AsmCf& c) { return c.cf.kind == 1; }
// The kind has to be tested too, and opcodes 1 to 3 are the ones of kind 0 that own a fetch
// clause.
bool is_fetch_cf(const AsmCf& c) { return c.cf.kind == 0 && c.cf.op >= 1 && c.cf.op <= 3; }

// "NAME[N]" -> N, when the token has that form.
std::optional<uint32_t> bracket_number(const std::string& token, const char* name, uint32_t max) {
    const std::string prefix = std::string(name) + "[";
    // A token of another form gives nullopt, so the caller can try the next form. A bad number
    // inside the brackets throws instead: "KC0[5]" gives 5, while "KC0[40]" with a maximum of 31
    // is an error.
    if (token.rfind(prefix, 0) != 0 || token.back() != ']') return std::nullopt;
    return parse_u(std::string_view(token).substr(prefix.size(), token.size() - prefix.size() - 1), max,
                   name);
}

// Searches opcodes from first up to but not including end. The table may return null for an opcode
// without a name, which is skipped. Matching is case-sensitive.
int find_name(const char* (*table)(unsigned), unsigned first, unsigned end, const std::string& n) {
    for (unsigned op = first; op < end; ++op) {
        const char* name = table(op);
        if (name && n == name) return static_cast<int>(op);
    }
    return -1;
}

// A bare flag means 1, so "barrier" and "barrier=1" agree and "barrier=0" turns it off.
uint8_t flag_bit(const Flag& f) {
    return f.has_value ? static_cast<uint8_t>(parse_u(f.value, 1, f.key.c_str())) : 1;
}

// R<n> with n < limit; returns n.
std::optional<uint32_t> register_number(std::string_view s) {
    // Text that doesn't start like a register gives nullopt, whereas "R200" throws because the
    // number is out of range.
    if (s.size() < 2 || s[0] != 'R' || !std::isdigit(static_cast<unsigned char>(s[1]))) return std::nullopt;
    return parse_u(s.substr(1), 127, "register");
}

uint8_t channel(char c) {
    switch (c) {
        case 'x': return 0;
        case 'y': return 1;
        case 'z': return 2;
        case 'w': return 3;
    }
    // fail doesn't return, so no value is needed after it.
    fail(format("'%c' is not a channel (x, y, z or w)", c));
}

// ---------------------------------------------------------------- CF instructions

void set_kcache(CfInstr& cf, int bank, const std::string& value) {
    // The first and the last colon mark the three parts: "1:2:16" is bank 1, mode 2, address 16.
    // If both searches find the same colon, a part is missing. A third colon ends up in the middle
    // part, where parse_u refuses it.
    const auto a = value.find(':'), b = value.rfind(':');
    if (a == std::string::npos || a == b) fail("kcache needs bank:mode:addr");
    const uint8_t bk = static_cast<uint8_t>(parse_u(value.substr(0, a), 15, "kcache bank"));
    const uint8_t md = static_cast<uint8_t>(parse_u(value.substr(a + 1, b - a - 1), 3, "kcache mode"));
    const uint8_t ad = static_cast<uint8_t>(parse_u(value.substr(b + 1), 255, "kcache addr"));
    if (bank == 0) {
        cf.kcache_bank0 = bk, cf.kcache_mode0 = md, cf.kcache_addr0 = ad;
    } else {
        cf.kcache_bank1 = bk, cf.kcache_mode1 = md, cf.kcache_addr1 = ad;
    }
}

// Returns whether the flag was used, so parse_cf can go on to the fields of each kind. The comma
// operator stores the bit and then yields true, even when the bit is 0.
bool common_flag(CfInstr& cf, const Flag& f) {
    if (f.key == "whole_quad_mode") return cf.whole_quad_mode = flag_bit(f), true;
    if (f.key == "barrier") return cf.barrier = flag_bit(f), true;
    // ALU instructions don't take the flags below, so those end in the caller's "is not a field"
    // error.
    if (cf.kind == 1) return false;
    if (f.key == "end_of_program" || f.key == "eop") return cf.end_of_program = flag_bit(f), true;
    if (f.key == "valid_pixel_mode") return cf.valid_pixel_mode = flag_bit(f), true;
    return false;
}

uint8_t export_type(const std::string& v) {
    if (v == "pixel") return 0;
    if (v == "pos") return 1;
    if (v == "param") return 2;
    return static_cast<uint8_t>(parse_u(v, 3, "type"));
}

// Settles the opcode and kind first, since the kind decides which fields the remaining tokens may
// name. Any token that no branch takes is an error.
AsmCf parse_cf(const std::vector<std::string>& tok, int line) {
    AsmCf a;
    a.line = line;
    CfInstr& cf = a.cf;
    const std::string& name = tok[0];
    if (name == "CF_WORDS") {
        if (tok.size() != 3) fail("CF_WORDS needs two words");
        a.raw = true;
        a.raw_words = {parse_u(tok[1], 0xFFFFFFFF, "word"), parse_u(tok[2], 0xFFFFFFFF, "word")};
        return a;
    }
    int op = -1;
    // "CF[n]" reaches opcodes without going through their names.
    if (auto n = bracket_number(name, "CF", 79)) op = static_cast<int>(*n);
    else op = find_name(cf_name, 0, 80, name);
    if (op < 0) fail(format("unknown CF instruction '%s'", name.c_str()));
    if (op >= 64 && op < 72) fail("ALU CF opcodes are 72 to 79");
    cf.op = static_cast<uint8_t>(op);
    // Below 32 is kind 0, 32 to 63 is kind 2, and 72 to 79 is kind 1; the gap from 64 to 71 was
    // refused just above.
    cf.kind = op < 32 ? 0 : op < 64 ? 2 : 1;
    // A default for instructions without a clause; layout replaces it for those whose clause it
    // places.
    cf.count = 1;
    // These two opcodes start with the identity select xyzw, which a swizzle on the register
    // replaces.
    if (cf.op == 39 || cf.op == 40) cf.sel = {0, 1, 2, 3};
    for (std::size_t i = 1; i < tok.size(); ++i) {
        const std::string& t = tok[i];
        if (cf.kind == 2 && t[0] == 'R' && t.size() > 1 && std::isdigit(static_cast<unsigned char>(t[1]))) {
            const auto dot = t.find('.');
            // The test above has already seen 'R' and a digit, so the optional holds a value here.
            // Without a dot, substr takes the whole token.
            cf.rw_gpr = static_cast<uint8_t>(*register_number(t.substr(0, dot)));
            if (dot != std::string::npos) {
                parse_selects(std::string_view(t).substr(dot + 1), cf.sel.data());
                a.swizzle_given = true;
            }
            continue;
        }
        const Flag f = split_flag(t);
        if (common_flag(cf, f)) continue;
        if (f.key == "addr" && cf.kind != 2) {
            a.explicit_addr = true;
            // A leading digit means a number and anything else a label, so a label that starts
            // with a digit can't be used as an address.
            if (!f.value.empty() && std::isdigit(static_cast<unsigned char>(f.value[0])))
                cf.addr = parse_u(f.value, cf.kind == 1 ? 0x3FFFFF : 0xFFFFFFFF, "addr");
            else if (!f.value.empty()) a.addr_label = f.value;
            else fail("addr needs a value");
            continue;
        }
        if (f.key == "count" && cf.kind != 2) {
            a.explicit_count = true;
            // The limits match those layout applies to clauses it counts itself: 128 ALU slots or
            // 16 fetch instructions.
            cf.count = parse_u(f.value, cf.kind == 1 ? 128 : 16, "count");
            if (cf.count == 0) fail("count starts at 1");
            continue;
        }
        if (cf.kind == 0) {
            if (f.key == "pop_count") {
                cf.pop_count = static_cast<uint8_t>(parse_u(f.value, 7, "pop_count"));
                continue;
            }
            if (f.key == "cf_const") {
                cf.cf_const = static_cast<uint8_t>(parse_u(f.value, 31, "cf_const"));
                continue;
            }
            if (f.key == "cond") {
                cf.cond = static_cast<uint8_t>(parse_u(f.value, 3, "cond"));
                continue;
            }
            if (f.key == "call_count") {
                cf.call_count = static_cast<uint8_t>(parse_u(f.value, 63, "call_count"));
                continue;
            }
        } else if (cf.kind == 1) {
            if (f.key == "kcache0" || f.key == "kcache1") {
                // The seventh character of the key is the bank's digit.
                set_kcache(cf, f.key[6] - '0', f.value);
                continue;
            }
            if (f.key == "alt_const") {
                cf.alt_const = flag_bit(f);
                continue;
            }
        } else {
            if (f.key == "type") {
                cf.type = export_type(f.value);
                continue;
            }
            if (f.key == "array_base" || f.key == "base") {
                cf.array_base = static_cast<uint16_t>(parse_u(f.value, 0x1FFF, "array_base"));
                continue;
            }
            if (f.key == "burst_count") {
                cf.burst_count = static_cast<uint8_t>(parse_u(f.value, 15, "burst_count"));
                continue;
            }
            if (f.key == "rw_rel") {
                cf.rw_rel = flag_bit(f);
                continue;
            }
            if (f.key == "index_gpr") {
                cf.index_gpr = static_cast<uint8_t>(parse_u(f.value, 127, "index_gpr"));
                continue;
            }
            if (f.key == "elem_size") {
                cf.elem_size = static_cast<uint8_t>(parse_u(f.value, 3, "elem_size"));
                continue;
            }
            if (f.key == "array_size") {
                cf.array_size = static_cast<uint16_t>(parse_u(f.value, 0xFFF, "array_size"));
                a.array_size_given = true;
                continue;
            }
            if (f.key == "comp_mask") {
                // Each letter sets one bit, so "xz" gives 1 | 4 = 5 and a repeated letter changes
                // nothing.
                for (char c : f.value) cf.comp_mask |= static_cast<uint8_t>(1u << channel(c));
                continue;
            }
        }
        fail(format("'%s' is not a field of %s", t.c_str(), name.c_str()));
    }
    if (a.swizzle_given && a.array_size_given) fail("give either a swizzle or array_size");
    // Clears the identity select that opcodes 39 and 40 start with, so that it isn't encoded along
    // with the array size.
    if (a.array_size_given) cf.sel = {0, 0, 0, 0};
    // A label counts as an address here, so a clause instruction with addr=LABEL needs a count
    // too. With neither given, layout works out both. Instructions without a clause may give one
    // alone.
    if (a.explicit_addr != a.explicit_count && (is_alu_cf(a) || is_fetch_cf(a)))
        fail("a clause given by number needs both addr and count");
    return a;
}

// ---------------------------------------------------------------- ALU groups

AluSource parse_source(std::string s, bool op3) {
    // The text is peeled from the outside in: sign, abs(), @rel, channel, then the base name.
    // "-abs(R3.y)" gives neg 1, abs 1, chan 1 and sel 3. The order matters, since each step looks
    // at the ends of what the last one left.
    AluSource src;
    if (!s.empty() && s[0] == '-') {
        src.neg = 1;
        s.erase(0, 1);
    }
    if (s.rfind("abs(", 0) == 0 && s.back() == ')') {
        if (op3) fail("OP3 sources have no absolute value");
        src.abs = 1;
        s = s.substr(4, s.size() - 5);
    }
    if (s.size() > 4 && s.compare(s.size() - 4, 4, "@rel") == 0) {
        src.rel = 1;
        s.resize(s.size() - 4);
    }
    std::string base = s;
    const auto dot = s.rfind('.');
    // A dot marks a channel if exactly one character follows it. Without one, the source keeps its
    // default channel.
    if (dot != std::string::npos && dot + 2 == s.size() && s.find(']', dot) == std::string::npos) {
        src.chan = channel(s[dot + 1]);
        base = s.substr(0, dot);
    }
    // Select 253 is the literal source, which parse_alu_group looks for when it works out how many
    // literal words a group needs.
    static const std::map<std::string, uint16_t> kNamed = {
        {"ZERO", 248}, {"ONE", 249}, {"ONE_INT", 250}, {"MINUS_ONE_INT", 251},
        {"HALF", 252}, {"L", 253},   {"PV", 254},      {"PS", 255}};
    if (auto it = kNamed.find(base); it != kNamed.end()) {
        src.sel = it->second;
    } else if (auto r = register_number(base)) {
        src.sel = static_cast<uint16_t>(*r);
    } else if (auto k0 = bracket_number(base, "KC0", 31)) {
        // The two banks take 32 selects each, from 128 and from 160, so KC1[4] becomes 164.
        src.sel = static_cast<uint16_t>(128 + *k0);
    } else if (auto k1 = bracket_number(base, "KC1", 31)) {
        src.sel = static_cast<uint16_t>(160 + *k1);
    } else if (auto raw = bracket_number(base, "SEL", 511)) {
        // Reaches any select value directly, including those without a name.
        src.sel = static_cast<uint16_t>(*raw);
    } else {
        fail(format("'%s' is not a source", s.c_str()));
    }
    return src;
}

struct ParsedSlot {
    AluInstr in;
    // The unit named by a prefix such as "y:", or -1 without one. It doesn't place the slot;
    // parse_alu_group checks it against the unit it assigns.
    int expected_unit = -1;
};

ParsedSlot parse_alu_slot(const std::vector<std::string>& tok) {
    ParsedSlot p;
    AluInstr& in = p.in;
    std::size_t i = 0;
    static const std::string kUnits = "xyzwt";
    // The index in "xyzwt" is the unit number, so "t:" means 4.
    if (tok[0].size() == 2 && tok[0][1] == ':') {
        const auto u = kUnits.find(tok[0][0]);
        if (u == std::string::npos) fail(format("'%s' is not a unit", tok[0].c_str()));
        p.expected_unit = static_cast<int>(u);
        ++i;
    }
    if (i >= tok.size()) fail("unit without an instruction");
    const std::string& name = tok[i++];
    // The bracketed forms come first, then the OP2 names, then the OP3 names, so a name found in
    // both tables would be taken as OP2.
    if (auto n = bracket_number(name, "OP2", 255)) {
        in.op = static_cast<uint16_t>(*n);
    } else if (auto n3 = bracket_number(name, "OP3", 31)) {
        if (*n3 < 4) fail("OP3 opcodes start at 4");
        in.is_op3 = true;
        in.op = static_cast<uint16_t>(*n3);
    } else if (int op2 = find_name(op2_name, 0, 122, name); op2 >= 0) {
        in.op = static_cast<uint16_t>(op2);
    } else if (int op3 = find_name(op3_name, 12, 31, name); op3 >= 0) {
        in.is_op3 = true;
        in.op = static_cast<uint16_t>(op3);
    } else {
        fail(format("unknown ALU instruction '%s'", name.c_str()));
    }
    // The result is written unless nowrite is given; "nowrite=0" leaves the mask at 1.
    in.write_mask = 1;
    std::vector<std::string> operands;
    for (; i < tok.size(); ++i) {
        const Flag f = split_flag(tok[i]);
        // Flags and operands may be mixed. A bare word is an operand unless it's one of these four
        // flags, so a misspelt bare flag is reported as a bad operand.
        if (!f.has_value && f.key != "clamp" && f.key != "nowrite" && f.key != "update_exec_mask" &&
            f.key != "update_pred") {
            operands.push_back(tok[i]);
            continue;
        }
        const bool op2_only =
            f.key == "omod" || f.key == "nowrite" || f.key == "update_exec_mask" || f.key == "update_pred";
        // Refused here by name, so the message says which flag doesn't fit.
        if (op2_only && in.is_op3) fail(format("OP3 instructions have no %s", f.key.c_str()));
        if (f.key == "clamp") in.clamp = flag_bit(f);
        else if (f.key == "nowrite") in.write_mask = static_cast<uint8_t>(1 - flag_bit(f));
        else if (f.key == "update_exec_mask") in.update_exec_mask = flag_bit(f);
        else if (f.key == "update_pred") in.update_pred = flag_bit(f);
        else if (f.key == "omod") in.omod = static_cast<uint8_t>(parse_u(f.value, 3, "omod"));
        else if (f.key == "pred_sel") in.pred_sel = static_cast<uint8_t>(parse_u(f.value, 3, "pred_sel"));
        else if (f.key == "bank_swizzle")
            in.bank_swizzle = static_cast<uint8_t>(parse_u(f.value, 7, "bank_swizzle"));
        else if (f.key == "index_mode")
            in.index_mode = static_cast<uint8_t>(parse_u(f.value, 7, "index_mode"));
        else fail(format("'%s' is not an ALU flag", tok[i].c_str()));
    }
    // An instruction that reads no sources may stand alone, with its destination left at the
    // defaults.
    if (operands.empty()) {
        if (alu_operand_count(in) != 0) fail(format("%s needs a destination", name.c_str()));
        return p;
    }
    std::string dst = operands[0];
    // The suffix comes after the channel, as in "R2.x@rel", so it's removed before the channel is
    // checked.
    if (dst.size() > 4 && dst.compare(dst.size() - 4, 4, "@rel") == 0) {
        in.dst_rel = 1;
        dst.resize(dst.size() - 4);
    }
    const auto dot = dst.find('.');
    auto reg = register_number(std::string_view(dst).substr(0, dot));
    // Exactly one channel letter has to follow the dot; a longer select such as R1.xy is refused.
    if (!reg || dot == std::string::npos || dot + 2 != dst.size())
        fail(format("destination '%s' is not R<n>.c", operands[0].c_str()));
    in.dst_gpr = static_cast<uint8_t>(*reg);
    in.dst_chan = channel(dst[dot + 1]);
    // The upper limit comes from the encoding form and the lower one from the opcode, so an OP2
    // that reads one source may still be given two.
    const std::size_t max_sources = in.is_op3 ? 3 : 2;
    if (operands.size() - 1 > max_sources)
        fail(format("%s takes at most %zu sources", name.c_str(), max_sources));
    if (operands.size() - 1 < static_cast<std::size_t>(alu_operand_count(in)))
        fail(format("%s needs %d sources", name.c_str(), alu_operand_count(in)));
    // Operand 0 is the destination, so operand 1 becomes source 0.
    for (std::size_t s = 1; s < operands.size(); ++s) in.src[s - 1] = parse_source(operands[s], in.is_op3);
    return p;
}

std::vector<std::string> split_slots(std::string_view group) {
    std::vector<std::string> out;
    std::size_t start = 0;
    // Runs one step past the end so that the last part is taken as well. "a|" gives "a" and an
    // empty part, which the caller refuses.
    for (std::size_t i = 0; i <= group.size(); ++i) {
        if (i == group.size() || group[i] == '|') {
            out.emplace_back(trim(group.substr(start, i - start)));
            start = i + 1;
        }
    }
    return out;
}

// Works in three steps: parse the slots, assign units and count the literals needed, then encode.
// Nothing is added to the clause until the whole group has been checked, except for WORDS, which
// is a line of its own.
void parse_alu_group(std::string_view text, AsmCf& cf) {
    std::vector<ParsedSlot> slots;
    std::vector<uint32_t> literals;
    bool literal_line = false;
    for (const std::string& part : split_slots(text)) {
        const std::vector<std::string> tok = tokens(part);
        if (tok.empty()) fail("empty ALU slot");
        if (tok[0] == "WORDS") {
            if (tok.size() != 3) fail("WORDS in an ALU clause needs two words");
            if (!slots.empty() || literal_line || split_slots(text).size() != 1)
                fail("WORDS stands alone on its line");
            cf.clause.push_back(parse_u(tok[1], 0xFFFFFFFF, "word"));
            cf.clause.push_back(parse_u(tok[2], 0xFFFFFFFF, "word"));
            // The two raw words count as one ALU slot. They are copied as given, so the bit that
            // ends a group must already be in them.
            ++cf.units;
            return;
        }
        if (tok[0] == "LIT") {
            if (literal_line) fail("one LIT per group");
            // LIT may stand anywhere in the group, since its words are held back until the
            // instructions are encoded.
            literal_line = true;
            if (tok.size() < 2 || tok.size() > 5) fail("LIT takes one to four words");
            for (std::size_t i = 1; i < tok.size(); ++i) literals.push_back(parse_word(tok[i]));
            continue;
        }
        slots.push_back(parse_alu_slot(tok));
    }
    if (slots.empty()) fail("an ALU group needs an instruction");
    // Units are x, y, z, w and t, numbered 0 to 4. They are assigned in text order, so the order
    // of the slots can change the result.
    bool taken[5] = {};
    unsigned need = 0;
    for (std::size_t k = 0; k < slots.size(); ++k) {
        AluInstr& in = slots[k].in;
        unsigned unit;
        if (!in.is_op3 && is_trans_only_op2(in.op)) unit = 4;
        else unit = taken[in.dst_chan] ? 4 : in.dst_chan;
        taken[unit] = true;
        if (slots[k].expected_unit >= 0 && static_cast<unsigned>(slots[k].expected_unit) != unit)
            fail(format("slot %zu runs on unit %c, not %c", k, "xyzwt"[unit],
                        "xyzwt"[slots[k].expected_unit]));
        // Literals are stored in pairs: reading L.x or L.y needs two words, and L.z or L.w needs
        // four. Just the sources the opcode reads are counted.
        for (int s = 0; s < alu_operand_count(in); ++s)
            if (in.src[s].sel == 253) need = std::max(need, in.src[s].chan < 2 ? 2u : 4u);
        // Marks the end of the group, so it must be set before the slots are encoded.
        in.last = k + 1 == slots.size();
    }
    // Unread words are an error beyond the pair: three words with L.y as the highest read fail,
    // because 3 > 2.
    if (literals.size() > need)
        fail(format("%zu literal words but the group's sources read %u", literals.size(), need));
    for (const ParsedSlot& s : slots) {
        const auto w = encode_alu_instr(s.in);
        cf.clause.insert(cf.clause.end(), w.begin(), w.end());
    }
    // Fills missing words with zero, so one word given for L.x is stored as two.
    literals.resize(need, 0);
    cf.clause.insert(cf.clause.end(), literals.begin(), literals.end());
    // A pair of literals takes the room of one slot. Two instructions that read L.z give 2 + 4 / 2
    // = 4 units, or eight words.
    cf.units += static_cast<uint32_t>(slots.size() + need / 2);
}

// ---------------------------------------------------------------- fetch instructions

struct FetchOperands {
    std::vector<std::string> regs;
    // Optional, so that parse_tex and parse_vtx can tell a missing operand from number 0 and
    // refuse one that doesn't belong.
    std::optional<uint32_t> t, s, b;
    std::vector<Flag> flags;
};

FetchOperands split_fetch(const std::vector<std::string>& tok, std::size_t from) {
    FetchOperands o;
    for (std::size_t i = from; i < tok.size(); ++i) {
        const std::string& t = tok[i];
        // The digit in second place separates operands from flags with the same first letter: "s3"
        // is a sampler, "src_rel" a flag. A repeated t, s or b operand replaces the earlier one.
        const bool numbered = t.size() > 1 && std::isdigit(static_cast<unsigned char>(t[1]));
        if (numbered && t[0] == 'R') o.regs.push_back(t);
        else if (numbered && t[0] == 't') o.t = parse_u(t.substr(1), 255, "resource");
        else if (numbered && t[0] == 's') o.s = parse_u(t.substr(1), 31, "sampler");
        else if (numbered && t[0] == 'b') o.b = parse_u(t.substr(1), 255, "buffer");
        else o.flags.push_back(split_flag(t));
    }
    return o;
}

// R<n>[.sel] with a four-character select (default xyzw).
uint8_t reg_with_selects(const std::string& t, uint8_t sel[4]) {
    // Writes the selects through sel and returns the register number.
    const auto dot = t.find('.');
    auto r = register_number(std::string_view(t).substr(0, dot));
    if (!r) fail(format("'%s' is not a register", t.c_str()));
    if (dot == std::string::npos) {
        for (int i = 0; i < 4; ++i) sel[i] = static_cast<uint8_t>(i);
    } else {
        parse_selects(std::string_view(t).substr(dot + 1), sel);
    }
    return static_cast<uint8_t>(*r);
}

void parse_tex(const std::vector<std::string>& tok, uint8_t op, AsmCf& cf) {
    TexInstr t;
    t.op = op;
    const FetchOperands o = split_fetch(tok, 1);
    // Destination and source are told apart by their order alone, so exactly two registers are
    // required.
    if (o.regs.size() != 2 || !o.t || !o.s || o.b)
        fail(format("%s needs a destination, a source, t<resource> and s<sampler>", tok[0].c_str()));
    t.dst_gpr = reg_with_selects(o.regs[0], t.dst_sel.data());
    t.src_gpr = reg_with_selects(o.regs[1], t.src_sel.data());
    t.resource_id = static_cast<uint8_t>(*o.t);
    t.sampler_id = static_cast<uint8_t>(*o.s);
    for (const Flag& f : o.flags) {
        if (f.key == "lod_bias") t.lod_bias = static_cast<int8_t>(parse_i(f.value, -64, 63, "lod_bias"));
        else if (f.key == "offset_x")
            t.offset[0] = static_cast<int8_t>(parse_i(f.value, -16, 15, "offset_x"));
        else if (f.key == "offset_y")
            t.offset[1] = static_cast<int8_t>(parse_i(f.value, -16, 15, "offset_y"));
        else if (f.key == "offset_z")
            t.offset[2] = static_cast<int8_t>(parse_i(f.value, -16, 15, "offset_z"));
        else if (f.key == "coord_type") {
            // "coord_type=xy" sets entries 0 and 1; channels not listed keep their default.
            for (char c : f.value) t.coord_type[channel(c)] = 1;
        } else if (f.key == "src_rel") t.src_rel = flag_bit(f);
        else if (f.key == "dst_rel") t.dst_rel = flag_bit(f);
        else if (f.key == "fetch_whole_quad") t.fetch_whole_quad = flag_bit(f);
        else if (f.key == "bc_frac_mode") t.bc_frac_mode = flag_bit(f);
        else if (f.key == "alt_const") t.alt_const = flag_bit(f);
        else fail(format("'%s' is not a TEX field", f.key.c_str()));
    }
    const auto w = encode_tex_instr(t);
    cf.clause.insert(cf.clause.end(), w.begin(), w.end());
    // The clause grows by several words, but the count in the CF instruction is in fetch
    // instructions.
    ++cf.units;
}

void parse_vtx(const std::vector<std::string>& tok, uint8_t op, AsmCf& cf) {
    VtxInstr v;
    // The op= flag below can replace this value, which is how a vertex clause gets opcodes other
    // than the two written by name.
    v.op = op;
    const FetchOperands o = split_fetch(tok, 1);
    if (o.regs.size() != 2 || !o.b || o.t || o.s)
        fail(format("%s needs a destination, a source R<n>.c and b<buffer>", tok[0].c_str()));
    v.dst_gpr = reg_with_selects(o.regs[0], v.dst_sel.data());
    const std::string& src = o.regs[1];
    const auto dot = src.find('.');
    auto r = register_number(std::string_view(src).substr(0, dot));
    if (!r) fail(format("'%s' is not a register", src.c_str()));
    v.src_gpr = static_cast<uint8_t>(*r);
    if (dot != std::string::npos) {
        // Exactly one letter may follow the dot. Without a dot, the source channel keeps its
        // default.
        if (dot + 2 != src.size()) fail("a vertex fetch reads one source channel");
        v.src_sel_x = channel(src[dot + 1]);
    }
    v.buffer_id = static_cast<uint8_t>(*o.b);
    for (const Flag& f : o.flags) {
        if (f.key == "offset") v.offset = static_cast<uint16_t>(parse_u(f.value, 0xFFFF, "offset"));
        else if (f.key == "data_format")
            v.data_format = static_cast<uint8_t>(parse_u(f.value, 63, "data_format"));
        else if (f.key == "num_format_all")
            v.num_format_all = static_cast<uint8_t>(parse_u(f.value, 3, "num_format_all"));
        else if (f.key == "format_comp_all") v.format_comp_all = flag_bit(f);
        else if (f.key == "srf_mode_all") v.srf_mode_all = flag_bit(f);
        else if (f.key == "use_const_fields") v.use_const_fields = flag_bit(f);
        else if (f.key == "endian_swap")
            v.endian_swap = static_cast<uint8_t>(parse_u(f.value, 3, "endian_swap"));
        else if (f.key == "mega_fetch_count")
            v.mega_fetch_count = static_cast<uint8_t>(parse_u(f.value, 63, "mega_fetch_count"));
        else if (f.key == "mega_fetch") v.mega_fetch = flag_bit(f);
        else if (f.key == "const_buf_no_stride") v.const_buf_no_stride = flag_bit(f);
        else if (f.key == "fetch_type")
            v.fetch_type = static_cast<uint8_t>(parse_u(f.value, 3, "fetch_type"));
        else if (f.key == "fetch_whole_quad") v.fetch_whole_quad = flag_bit(f);
        else if (f.key == "src_rel") v.src_rel = flag_bit(f);
        else if (f.key == "dst_rel") v.dst_rel = flag_bit(f);
        else if (f.key == "op") v.op = static_cast<uint8_t>(parse_u(f.value, 31, "op"));
        else fail(format("'%s' is not a vertex fetch field", f.key.c_str()));
    }
    const auto w = encode_vtx_instr(v);
    cf.clause.insert(cf.clause.end(), w.begin(), w.end());
    ++cf.units;
}

void parse_fetch_line(const std::vector<std::string>& tok, AsmCf& cf) {
    const std::string& name = tok[0];
    if (name == "WORDS") {
        if (tok.size() != 4 && tok.size() != 5) fail("WORDS in a fetch clause needs three or four words");
        // A fetch instruction takes four words in the clause. A missing fourth is stored as zero,
        // which keeps the instructions after it aligned.
        for (std::size_t i = 1; i < 5; ++i)
            cf.clause.push_back(i < tok.size() ? parse_u(tok[i], 0xFFFFFFFF, "word") : 0);
        ++cf.units;
        return;
    }
    int op = -1;
    if (auto n = bracket_number(name, "TEX_INST", 31)) op = static_cast<int>(*n);
    else op = find_name(tex_name, 0, 32, name);
    if (op < 0) fail(format("unknown fetch instruction '%s'", name.c_str()));
    // CF opcode 1 marks the clause that takes the whole table of fetch names; the other fetch
    // clauses accept just opcodes 0 and 1.
    const bool tex_clause = cf.cf.op == 1;
    if (!tex_clause && op > 1) fail(format("%s in a vertex clause: write VTX_FETCH with op=", name.c_str()));
    // Opcodes 0 and 1 have the vertex fetch form in both sorts of clause, so the opcode picks the
    // parser, not the clause.
    if (op <= 1) parse_vtx(tok, static_cast<uint8_t>(op), cf);
    else parse_tex(tok, static_cast<uint8_t>(op), cf);
}

// ---------------------------------------------------------------- layout

std::vector<uint8_t> layout(std::vector<AsmCf>& cfs, const std::map<std::string, uint32_t>& labels) {
    // Addresses count slots of two words. The CF instructions fill the first cfs.size() slots and
    // the clauses follow in text order. The first pass settles every address and the final size,
    // and the second writes the words.
    uint64_t slot = cfs.size();
    for (AsmCf& a : cfs) {
        if (!a.addr_label.empty()) {
            auto it = labels.find(a.addr_label);
            if (it == labels.end()) fail(format("line %d: no label '%s'", a.line, a.addr_label.c_str()));
            // A label holds an index into the CF instructions, which is also a slot address
            // because they start at slot 0.
            a.cf.addr = it->second;
        }
        // Labels are resolved before this test, so jumps get their address although they have no
        // clause to place.
        if (a.raw || a.explicit_addr || !(is_alu_cf(a) || is_fetch_cf(a))) continue;
        if (a.units == 0) fail(format("line %d: %s has no clause lines", a.line, cf_name(a.cf.op)));
        if (is_alu_cf(a)) {
            if (a.units > 128) fail(format("line %d: ALU clause of %u slots (at most 128)", a.line, a.units));
        } else {
            if (a.units > 16)
                fail(format("line %d: fetch clause of %u instructions (at most 16)", a.line, a.units));
            // Fetch clauses start on an even slot: 5 moves up to 6, and 6 stays. ALU clauses start
            // at any slot.
            slot += slot & 1;
        }
        // The limit is the largest value addr= accepts for an ALU instruction.
        if (slot > 0x3FFFFF) fail(format("line %d: program too long", a.line));
        a.cf.addr = static_cast<uint32_t>(slot);
        a.cf.count = a.units;
        // Advances by size, not by count: one fetch instruction has four words and takes two
        // slots.
        slot += a.clause.size() / 2;
    }
    // Zero-filled, so a slot skipped for alignment holds zeros.
    std::vector<uint32_t> words(2 * slot, 0);
    for (std::size_t i = 0; i < cfs.size(); ++i) {
        const AsmCf& a = cfs[i];
        const auto w = a.raw ? a.raw_words : encode_cf_instr(a.cf);
        words[2 * i] = w[0];
        words[2 * i + 1] = w[1];
        // The clause's slot address is doubled to get its word index. Room for it was reserved in
        // the first pass.
        if (!a.clause.empty() && !a.explicit_addr)
            std::copy(a.clause.begin(), a.clause.end(), words.begin() + 2 * a.cf.addr);
    }
    std::vector<uint8_t> bytes(words.size() * 4);
    // Bytes go out low first, so 0x11223344 is stored as 44 33 22 11.
    for (std::size_t i = 0; i < words.size(); ++i)
        for (int b = 0; b < 4; ++b) bytes[4 * i + b] = static_cast<uint8_t>(words[i] >> (8 * b));
    return bytes;
}

}  // namespace

// Reads the whole text before laying it out, so labels may be used before they are defined. On
// failure out is left untouched and the message goes to error, if given. Text without instructions
// succeeds with an empty program.
bool assemble_latte(std::string_view text, std::vector<uint8_t>& out, std::string* error) {
    std::vector<AsmCf> cfs;
    std::map<std::string, uint32_t> labels;
    int line_no = 0;
    std::string pending;  // an ALU group continued over lines
    int pending_line = 0;
    try {
        std::size_t pos = 0;
        // Without a further newline pos is set past the end, which stops the loop. The <= lets the
        // last line be read even when it's empty.
        while (pos <= text.size()) {
            const std::size_t nl = text.find('\n', pos);
            std::string_view raw =
                text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
            pos = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
            ++line_no;
            const std::size_t comment = raw.find_first_of(";#");
            if (comment != std::string_view::npos) raw = raw.substr(0, comment);
            const std::string_view body = trim(raw);
            if (body.empty()) {
                // A blank or comment line can't stand inside a continued group. This check is
                // outside the inner try, so it adds the line number itself.
                if (!pending.empty())
                    fail(format("line %d: a continued ALU group ends at an empty line", line_no));
                continue;
            }
            try {
                // A line that starts at column 0 is a label or a CF instruction; an indented one
                // belongs to the clause of the CF instruction above it. raw isn't empty here,
                // because its trimmed body isn't.
                const bool indented = raw[0] == ' ' || raw[0] == '\t';
                if (!indented) {
                    if (!pending.empty()) fail("a continued ALU group ends at a CF instruction");
                    if (body.back() == ':' && body.find_first_of(" \t") == std::string_view::npos) {
                        const std::string name(body.substr(0, body.size() - 1));
                        // The current size is the index the next CF instruction will get, so a
                        // label points at the instruction after it.
                        if (!labels.emplace(name, static_cast<uint32_t>(cfs.size())).second)
                            fail(format("label '%s' given twice", name.c_str()));
                        continue;
                    }
                    cfs.push_back(parse_cf(tokens(body), line_no));
                    continue;
                }
                if (cfs.empty()) fail("a clause line before any CF instruction");
                AsmCf& cf = cfs.back();
                // These instructions get no clause from layout, so words gathered under them would
                // be lost.
                if (cf.raw || cf.explicit_addr || !(is_alu_cf(cf) || is_fetch_cf(cf)))
                    fail(format("clause line under %s, which has no clause here",
                                cf.raw ? "CF_WORDS" : cf_name(cf.cf.op)));
                if (is_fetch_cf(cf)) {
                    parse_fetch_line(tokens(body), cf);
                    continue;
                }
                // Remembers where the group began, for the error given when the text ends inside
                // it.
                if (pending.empty()) pending_line = line_no;
                pending += std::string(body);
                // The trailing '|' stays in pending and separates this part from the first slot of
                // the next line.
                if (body.back() == '|') continue;
                const std::string group = std::move(pending);
                // Emptied before the group is parsed, so the next line starts a new group.
                pending.clear();
                parse_alu_group(group, cf);
            } catch (const AsmFailure& e) {
                if (std::string_view(e.what()).rfind("line ", 0) == 0) throw;
                fail(format("line %d: %s", line_no, e.what()));
            }
        }
        if (!pending.empty()) fail(format("line %d: the ALU group is continued past the end", pending_line));
        out = layout(cfs, labels);
        return true;
    } catch (const AsmFailure& e) {
        if (error) *error = e.what();
        return false;
    }
}

}  // namespace tnrx::latte
