// Walks the CF list of a Latte program and decodes its ALU, TEX and VTX clauses.
#include <cstdarg>
#include <cstdio>

#include "latte/decode/latte_program.h"

namespace tnrx::latte {
namespace {

// Turns a program's bytes into a LatteProgram. decode_latte_program walks the 8-byte CF entries
// from offset 0, lets decode_cf_words sort each into a kind, and hands clauses that lie inside the
// program to the two clause decoders. These split a clause into instructions and pass the words to
// decode_alu_instr, decode_tex_instr or decode_vtx_instr, which hold no state and report no
// errors. Problems are collected in p.errors, and the walk ends at the entry that caused the
// first. bits takes hi and lo inclusive; a full-width field has its own mask because shifting 1u
// by 32 is undefined.
constexpr uint32_t bits(uint32_t w, unsigned hi, unsigned lo) {
    return (w >> lo) & ((hi - lo == 31) ? 0xFFFFFFFFu : ((1u << (hi - lo + 1)) - 1));
}
constexpr uint8_t bit(uint32_t w, unsigned b) { return (w >> b) & 1; }
uint8_t u8(uint32_t v) { return static_cast<uint8_t>(v); }

// Moves the field's top bit up to bit 31 and shifts back arithmetically to extend the sign: with
// width 5, 0x1F gives -1 and 0x10 gives -16.
int8_t signed_field(uint32_t v, unsigned width) {
    const int32_t s = static_cast<int32_t>(v << (32 - width)) >> (32 - width);
    return static_cast<int8_t>(s);
}

// Built bytewise, so p needs no alignment and the host's byte order does not matter. The casts
// keep a top byte of 0x80 or more from being shifted into the sign of an int.
uint32_t le32(const uint8_t* p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

// Declared apart from the definition to carry the attribute, which lets the compiler check the
// arguments against the format; 2 and 3 are the positions of the format and the first argument.
void add_error(LatteProgram& p, const char* format, ...) __attribute__((format(printf, 2, 3)));
void add_error(LatteProgram& p, const char* format, ...) {
    // Longer messages are cut to 255 characters; vsnprintf still ends them with a zero.
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    p.errors.emplace_back(text);
}

// Indexed by unit number: 0 to 3 are the vector units, named like the channels, and 4 is t.
constexpr char kUnitLetters[] = "xyzwt";

// Splits the clause into groups, each ending at an instruction with last set and followed by its
// literals. i and cf.count are in 8-byte slots, literals included. The caller must have checked
// that the clause lies inside the program. On an early return the unfinished group is dropped and
// the groups before it stay in cf.
void decode_alu_clause(const uint8_t* program, CfInstr& cf, LatteProgram& p) {
    const uint8_t* clause = program + 8ull * cf.addr;
    uint32_t i = 0;
    while (i < cf.count) {
        AluGroup group;
        group.slot = i;
        bool taken[5] = {};
        unsigned literal_words = 0;
        for (;;) {
            if (i >= cf.count) {
                add_error(p, "CF %u: ALU group runs past the clause end", cf.index);
                return;
            }
            AluInstr in = decode_alu_instr(le32(clause + 8ull * i), le32(clause + 8ull * i + 4));
            if (!alu_op_name(in))
                add_error(p, "CF %u slot %u: unknown %s opcode 0x%X", cf.index, i, in.is_op3 ? "OP3" : "OP2",
                          in.op);
            // An opcode that runs only on the t unit goes there whatever its channel. Others take
            // the unit of their destination channel, or t if that one is taken: two ordinary
            // writes to x in a group get units 0 and 4, and a third is reported as using t twice.
            unsigned unit;
            if (!in.is_op3 && is_trans_only_op2(in.op)) unit = 4;
            else unit = taken[in.dst_chan] ? 4 : in.dst_chan;
            if (taken[unit])
                add_error(p, "CF %u slot %u: ALU unit %c used twice in one group", cf.index, i,
                          kUnitLetters[unit]);
            taken[unit] = true;
            in.unit = u8(unit);
            const int operands = alu_operand_count(in);
            for (int s = 0; s < operands; ++s) {
                if (in.src[s].sel != 253) continue;
                // Selector 253 reads a literal of this group, with chan picking the word. Literals
                // come in pairs to fill whole slots, so chan 0 or 1 needs two words and chan 2 or
                // 3 needs four.
                const unsigned need = in.src[s].chan < 2 ? 2 : 4;
                if (need > literal_words) literal_words = need;
            }
            const bool last = in.last;
            group.instrs.push_back(in);
            ++i;
            if (last) break;
        }
        if (literal_words > 0) {
            // Two words fill one slot. A group of three instructions from slot 0 that reads
            // literal chan 2 has four words in slots 3 and 4, and the next group starts at slot 5.
            if (uint64_t{i} + literal_words / 2 > cf.count) {
                add_error(p, "CF %u: literals past the clause end", cf.index);
                return;
            }
            for (unsigned k = 0; k < literal_words; ++k) group.literals[k] = le32(clause + 8ull * i + 4 * k);
            i += literal_words / 2;
        }
        cf.alu_groups.push_back(std::move(group));
    }
}

// Entries are 16 bytes apart, of which the first three words are decoded. Under CF op 1,
// instructions 0 and 1 are still vertex fetches; under the other ops each entry is one.
void decode_fetch_clause(const uint8_t* program, CfInstr& cf, LatteProgram& p) {
    const uint8_t* clause = program + 8ull * cf.addr;
    for (uint32_t k = 0; k < cf.count; ++k) {
        const uint8_t* at = clause + 16ull * k;
        const uint32_t w0 = le32(at), w1 = le32(at + 4), w2 = le32(at + 8);
        const uint32_t inst = bits(w0, 4, 0);
        if (cf.op == 1 && inst != 0 && inst != 1) {
            // The entry is stored all the same, but the recorded error makes decode_latte_program
            // stop after this clause.
            if (inst == 2) add_error(p, "CF %u: unknown TEX instruction %u", cf.index, inst);
            cf.tex.push_back(decode_tex_instr(w0, w1, w2));
        } else {
            cf.vtx.push_back(decode_vtx_instr(w0, w1, w2));
        }
    }
}

}  // namespace

AluInstr decode_alu_instr(uint32_t w0, uint32_t w1) {
    AluInstr in;
    // Bits 15 to 17 are the upper three bits of the OP3 opcode, so OP3 opcodes start at 4. With
    // all three clear the word is OP2, and its opcode field, which reaches up to bit 15, stays at
    // 255 or below.
    in.is_op3 = (w1 & (7u << 15)) != 0;
    in.op = static_cast<uint16_t>(in.is_op3 ? bits(w1, 17, 13) : bits(w1, 15, 7));
    in.src[0] = {static_cast<uint16_t>(bits(w0, 8, 0)), u8(bits(w0, 11, 10)), bit(w0, 9), bit(w0, 12), 0};
    in.src[1] = {static_cast<uint16_t>(bits(w0, 21, 13)), u8(bits(w0, 24, 23)), bit(w0, 22), bit(w0, 25), 0};
    if (in.is_op3) {
        in.src[2] = {static_cast<uint16_t>(bits(w1, 8, 0)), u8(bits(w1, 11, 10)), bit(w1, 9), bit(w1, 12), 0};
        // OP3 has no write mask bit, since the third source takes up the low bits of w1; the
        // result counts as written.
        in.write_mask = 1;
    } else {
        in.src[0].abs = bit(w1, 0);
        in.src[1].abs = bit(w1, 1);
        in.update_exec_mask = bit(w1, 2);
        in.update_pred = bit(w1, 3);
        in.write_mask = bit(w1, 4);
        in.omod = u8(bits(w1, 6, 5));
    }
    in.dst_gpr = u8(bits(w1, 27, 21));
    in.dst_chan = u8(bits(w1, 30, 29));
    in.index_mode = u8(bits(w0, 28, 26));
    in.pred_sel = u8(bits(w0, 30, 29));
    in.bank_swizzle = u8(bits(w1, 20, 18));
    in.dst_rel = bit(w1, 28);
    in.clamp = bit(w1, 31);
    in.last = bit(w0, 31);
    return in;
}

TexInstr decode_tex_instr(uint32_t w0, uint32_t w1, uint32_t w2) {
    TexInstr t;
    t.op = u8(bits(w0, 4, 0));
    t.bc_frac_mode = bit(w0, 5);
    t.fetch_whole_quad = bit(w0, 7);
    t.resource_id = u8(bits(w0, 15, 8));
    t.src_gpr = u8(bits(w0, 22, 16));
    t.src_rel = bit(w0, 23);
    t.alt_const = bit(w0, 24);
    t.dst_gpr = u8(bits(w1, 6, 0));
    t.dst_rel = bit(w1, 7);
    for (int c = 0; c < 4; ++c) {
        t.dst_sel[c] = u8(bits(w1, 11 + 3 * c, 9 + 3 * c));
        t.coord_type[c] = bit(w1, 28 + c);
        t.src_sel[c] = u8(bits(w2, 22 + 3 * c, 20 + 3 * c));
    }
    // Signed 7-bit field, stored unscaled in the range -64 to 63. The offsets below are signed
    // 5-bit fields, -16 to 15.
    t.lod_bias = signed_field(bits(w1, 27, 21), 7);
    for (int c = 0; c < 3; ++c) t.offset[c] = signed_field(bits(w2, 4 + 5 * c, 5 * c), 5);
    t.sampler_id = u8(bits(w2, 19, 15));
    return t;
}

VtxInstr decode_vtx_instr(uint32_t w0, uint32_t w1, uint32_t w2) {
    VtxInstr v;
    v.op = u8(bits(w0, 4, 0));
    v.fetch_type = u8(bits(w0, 6, 5));
    v.fetch_whole_quad = bit(w0, 7);
    v.buffer_id = u8(bits(w0, 15, 8));
    v.src_gpr = u8(bits(w0, 22, 16));
    v.src_rel = bit(w0, 23);
    v.src_sel_x = u8(bits(w0, 25, 24));
    v.mega_fetch_count = u8(bits(w0, 31, 26));
    v.dst_gpr = u8(bits(w1, 6, 0));
    // Overlaps dst_gpr and dst_rel: the same eight bits are given in both readings, and the user
    // of the instruction has to pick the one that fits its op.
    v.semantic_id = u8(bits(w1, 7, 0));
    v.dst_rel = bit(w1, 7);
    for (int c = 0; c < 4; ++c) v.dst_sel[c] = u8(bits(w1, 11 + 3 * c, 9 + 3 * c));
    v.use_const_fields = bit(w1, 21);
    v.data_format = u8(bits(w1, 27, 22));
    v.num_format_all = u8(bits(w1, 29, 28));
    v.format_comp_all = bit(w1, 30);
    v.srf_mode_all = bit(w1, 31);
    v.offset = static_cast<uint16_t>(bits(w2, 15, 0));
    v.endian_swap = u8(bits(w2, 17, 16));
    v.const_buf_no_stride = bit(w2, 18);
    v.mega_fetch = bit(w2, 19);
    return v;
}

CfInstr decode_cf_words(uint32_t index, uint32_t w0, uint32_t w1) {
    CfInstr cf;
    cf.index = index;
    cf.word0 = w0;
    cf.word1 = w1;
    cf.barrier = bit(w1, 31);
    cf.whole_quad_mode = bit(w1, 30);
    // Bit 29 marks an ALU clause, which has its own layout. As the bit is also the top of the
    // 4-bit opcode, op comes out as 72 to 79, clear of the 0 to 63 that the 6-bit opcode below can
    // give.
    if (bit(w1, 29)) {
        cf.kind = 1;
        cf.op = u8(64 + bits(w1, 29, 26));
        cf.addr = bits(w0, 21, 0);
        // Stored as one less than the number of slots, so 0 means 1 and 127 means 128.
        cf.count = bits(w1, 24, 18) + 1;
        cf.kcache_bank0 = u8(bits(w0, 25, 22));
        cf.kcache_bank1 = u8(bits(w0, 29, 26));
        cf.kcache_mode0 = u8(bits(w0, 31, 30));
        cf.kcache_mode1 = u8(bits(w1, 1, 0));
        cf.kcache_addr0 = u8(bits(w1, 9, 2));
        cf.kcache_addr1 = u8(bits(w1, 17, 10));
        cf.alt_const = bit(w1, 25);
        return cf;
    }
    cf.op = u8(bits(w1, 28, 23));
    // Read only after the ALU case has returned, because there bits 21 and 22 belong to the slot
    // count. An ALU entry therefore does not get its end flag from the word.
    cf.end_of_program = bit(w1, 21);
    cf.valid_pixel_mode = bit(w1, 22);
    if (cf.op < 32) {
        cf.kind = 0;
        cf.addr = w0;
        cf.pop_count = u8(bits(w1, 2, 0));
        cf.cf_const = u8(bits(w1, 7, 3));
        cf.cond = u8(bits(w1, 9, 8));
        cf.call_count = u8(bits(w1, 18, 13));
        // The count's fourth bit lies apart at bit 19: 7 in bits 10 to 12 with bit 19 set gives
        // 15, plus 1 is 16.
        cf.count = (bits(w1, 12, 10) | (bit(w1, 19) << 3)) + 1;
    } else {
        cf.kind = 2;
        cf.array_base = static_cast<uint16_t>(bits(w0, 12, 0));
        cf.type = u8(bits(w0, 14, 13));
        cf.rw_gpr = u8(bits(w0, 21, 15));
        cf.rw_rel = bit(w0, 22);
        cf.index_gpr = u8(bits(w0, 29, 23));
        cf.elem_size = u8(bits(w0, 31, 30));
        // sel and array_size are two readings of the same low 12 bits; both are filled in,
        // whichever the op uses.
        for (int c = 0; c < 4; ++c) cf.sel[c] = u8(bits(w1, 2 + 3 * c, 3 * c));
        cf.array_size = static_cast<uint16_t>(bits(w1, 11, 0));
        cf.comp_mask = u8(bits(w1, 15, 12));
        cf.burst_count = u8(bits(w1, 20, 17));
    }
    return cf;
}

LatteProgram decode_latte_program(const uint8_t* program, std::size_t length) {
    LatteProgram p;
    for (uint32_t index = 0;; ++index) {
        // Checks that the whole entry fits before reading it. With a length of 20, entries 0 and 1
        // are read and entry 2, which would end at 24, is an error; an empty program fails at
        // entry 0.
        if (8ull * (index + 1ull) > length) {
            add_error(p, "CF list runs off the program end (no END_OF_PROGRAM)");
            break;
        }
        const uint8_t* at = program + 8ull * index;
        CfInstr cf = decode_cf_words(index, le32(at), le32(at + 4));
        if (cf.kind == 1) {
            // addr counts 8-byte units from the program start: addr 0x20 with count 4 covers 0x100
            // to 0x120. The 64-bit sums cannot wrap, so the comparison with length holds for large
            // addresses too.
            const uint64_t start = 8ull * cf.addr, end = 8ull * (uint64_t{cf.addr} + cf.count);
            if (!cf_op_name(cf)) add_error(p, "CF %u: unknown ALU CF instruction 0x%X", index, cf.op);
            else if (end > length)
                add_error(p, "CF %u: ALU clause [0x%zx, 0x%zx) outside program", index,
                          static_cast<std::size_t>(start), static_cast<std::size_t>(end));
            else decode_alu_clause(program, cf, p);
        } else if (!cf_op_name(cf)) {
            add_error(p, "CF %u: unknown CF instruction 0x%X", index, cf.op);
        } else if (cf.op >= 1 && cf.op <= 3) {
            // The address is in 8-byte units here as well, but each fetch entry takes 16 bytes, so
            // count 2 at 0x20 also ends at 0x120.
            const uint64_t start = 8ull * cf.addr, end = start + 16ull * cf.count;
            if (end > length)
                add_error(p, "CF %u: fetch clause [0x%zx, 0x%zx) outside program", index,
                          static_cast<std::size_t>(start), static_cast<std::size_t>(end));
            else decode_fetch_clause(program, cf, p);
        }
        // The entry that ends the walk is still added to the list, also when it caused the error,
        // so a caller has to look at errors before relying on cf.
        const bool stop = cf.end_of_program || !p.errors.empty();
        p.cf.push_back(std::move(cf));
        if (stop) break;
    }
    return p;
}

}  // namespace tnrx::latte
