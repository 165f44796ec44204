// Assembled shader programs that the translator must turn into valid GLSL, shared by
// the translation tests and the benchmark.
#pragma once

namespace tnrx::latte::test {

// Both pointers refer to string literals, which live as long as the program, so entries own
// nothing and can be constexpr. An entry carries no stage field: the stage comes from the first
// directive of the source. The tables a program needs, such as samplers, uniform blocks and raw
// registers, are declared in the same text, so each entry can be assembled without other data.
struct NamedProgram {
    // The word before the colon repeats the stage directive of the source; keep the two in step,
    // as nothing here checks it.
    const char* name;
    // Adjacent literals join without a separator, so each assembly line needs its own \n. Where a
    // C++ line ends without one, as in the kill program before LIT 2.0, the next literal continues
    // the same assembly line. A trailing bar before \n carries an ALU group on to the next line.
    // LIT supplies the values that L.x to L.w pick within its group, and in geometry sources .copy
    // starts the second program.
    const char* source;
};

// Values inside a program depend on each other. In the geometry entry, register 5 is 8 words, or
// two vec4 per vertex, so array_base goes 0, 8, 16 and the copy shader reads byte offsets 0 and
// 16. In the last entry, input i is set by register 5 + i, where 0x400 is flat, 0x800 centroid and
// 0x1000 linear: 0x0C03 is flat and centroid with semantic 3. Its 0x900 is the enable bit 0x100
// plus index 2 shifted by 10. The first loop counts R3.x up and ends once 3.0 is no longer
// greater.
inline constexpr NamedProgram kGoodPrograms[] = {
    {"vertex: attributes, kcache, DOT4, literals, exports",
     ".vertex\n"
     ".outputs 0 1\n"
     ".vertex_attribs 0 255 3\n"
     ".uniform_block Camera 0 64\n"
     "CALL_FS\n"
     "ALU kcache0=0:1:0 kcache1=2:2:1\n"
     "    x: DOT4 R4.x, R1.x, KC0[0].x | y: DOT4 R4.y, R1.y, KC0[0].y | z: DOT4 R4.z, R1.z, KC0[0].z |\n"
     "    w: DOT4 R4.w, R1.w, KC0[0].w\n"
     "    x: MUL R5.x, R3.x, L.x | y: ADD R5.y, R3.y, -L.y | z: MULADD R5.z, R3.z, KC1[3].x, L.z |\n"
     "    w: MOV R5.w, ONE | t: SIN R4.y, PV.x | LIT 0.5 -2.0 1e20 0x7F800000\n"
     "    x: DOT4_IEEE R6.x, R4.x, R5.x | y: DOT4_IEEE R6.y, R4.y, R5.y | z: DOT4_IEEE R6.z, R4.z, R5.z |\n"
     "    w: DOT4_IEEE R6.w, R4.w, R5.w | t: RECIP_IEEE R6.y, PS\n"
     "EXPORT R4.xyzw type=pos array_base=60\n"
     "EXPORT_DONE R5.xyz1 type=param array_base=0 burst_count=1 eop\n"},
    {"vertex: R0 index, uniform-buffer fetch, point size",
     ".vertex\n"
     ".outputs 4\n"
     ".uniform_block Bones 2 256\n"
     "VTX\n"
     "    VTX_FETCH R2.xyzw, R0.x, b130 offset=32\n"
     "    VTX_FETCH R3.xy01, R0.w, b130 offset=0\n"
     "EXPORT R2.xyzw type=pos array_base=60\n"
     "EXPORT_DONE R3.xyzw type=param array_base=0 eop\n"},
    {"pixel: push, jump, else, pop around a texture clause",
     ".pixel\n"
     ".inputs 0 1\n"
     ".sampler colour 1 0\n"
     "ALU_PUSH_BEFORE\n"
     "    x: PRED_SETGT R2.x, R0.x, HALF update_exec_mask update_pred\n"
     "JUMP addr=other pop_count=0\n"
     "TEX\n"
     "    SAMPLE R1.xyzw, R0.xy01, t0, s0\n"
     "other:\n"
     "ELSE addr=done pop_count=1\n"
     "ALU\n"
     "    x: MOV R1.x, ZERO | y: MOV R1.y, ONE | z: MOV R1.z, R1.x | w: MOV R1.w, HALF\n"
     "POP pop_count=1\n"
     "done:\n"
     "EXPORT_DONE R1.xyzw type=pixel array_base=0 eop\n"},
    {"pixel: ALU push, else after, pop after, depth and two colours",
     ".pixel\n"
     ".inputs 2\n"
     "ALU_PUSH_BEFORE\n"
     "    x: PRED_SETE_INT R3.x, R0.x, ONE_INT update_exec_mask\n"
     "ALU_ELSE_AFTER\n"
     "    x: MOV R1.x, ONE clamp | y: MOV R1.y, -R0.y | z: MOV R1.z, abs(R0.z) | w: MOV R1.w, R0.w omod=3\n"
     "ALU_POP_AFTER\n"
     "    x: MOV R1.x, ZERO\n"
     "EXPORT R1.xyzw type=pixel array_base=0 burst_count=1\n"
     "EXPORT_DONE R0.xyzw type=pixel array_base=61 eop\n"},
    {"pixel: loop with ALU_BREAK, two loops in a row, kill",
     ".pixel\n"
     ".inputs 0\n"
     "ALU\n"
     "    x: MOV R3.x, ZERO\n"
     "LOOP_START_DX10\n"
     "ALU\n"
     "    x: ADD R3.x, R3.x, ONE\n"
     "ALU_BREAK\n"
     "    x: PRED_SETGT R4.x, L.x, R3.x update_exec_mask | LIT 3.0\n"
     "LOOP_END\n"
     "LOOP_START_DX10\n"
     "ALU_BREAK\n"
     "    x: PRED_SETGE_INT R4.x, R3.y, ONE_INT update_exec_mask\n"
     "LOOP_END\n"
     "ALU\n"
     "    x: KILLGT R5.x, R0.x, L.x | y: KILLNE_INT R5.y, R0.y, ZERO | z: KILLGE_UINT R5.z, R0.z, ONE_INT | "
     "LIT 2.0\n"
     "EXPORT_DONE R3.xxx1 type=pixel array_base=0 eop\n"},
    {"pixel: every sampler type and CUBE",
     ".pixel\n"
     ".inputs 0\n"
     ".sampler line 0 0\n"
     ".sampler plane 1 1\n"
     ".sampler sky 4 2\n"
     ".sampler shadow 6 3\n"
     "ALU\n"
     "    x: CUBE R5.x, R0.z, R0.y | y: CUBE R5.y, R0.z, R0.x | z: CUBE R5.z, R0.x, R0.z | w: CUBE R5.w, "
     "R0.y, R0.z\n"
     "    x: MULADD R5.x, R5.x, L.x, L.y | y: MULADD R5.y, R5.y, L.x, L.y | LIT 0.5 1.5\n"
     "TEX\n"
     "    SAMPLE R1.xyzw, R0.x000, t0, s0\n"
     "    SAMPLE_L R2.xyzw, R0.xyzw, t1, s1\n"
     "    SAMPLE_LZ R2.xyz_, R2.xy00, t1, s1\n"
     "    SAMPLE_LB R3.xyzw, R5.yxwz, t2, s2\n"
     "    SAMPLE R3.xyzw, R5.yxw0, t2, s2\n"
     "    SAMPLE_C R4.x___, R0.xyzw, t3, s3\n"
     "    SAMPLE_C_LZ R4._y__, R0.xyzw, t3, s3\n"
     "ALU\n"
     "    x: ADD R1.x, R1.x, R2.x | y: ADD R1.y, R3.y, R4.x | z: ADD R1.z, R3.z, R4.y\n"
     "EXPORT_DONE R1.xyzw type=pixel array_base=0 eop\n"},
    {"vertex: export shader writing the ES->GS ring",
     ".vertex\n"
     ".vertex_attribs 0 1\n"
     "CALL_FS\n"
     "MEM_RING R1 type=0 array_base=8 burst_count=1 elem_size=3 comp_mask=xyzw eop\n"},
    {"geometry: ring reads, GS->VS ring, emits, copy shader",
     ".geometry\n"
     ".mode 2\n"
     ".reg 1 2\n"
     ".reg 5 8\n"
     ".outputs 0 1\n"
     "VTX\n"
     "    VTX_FETCH R1.xyzw, R0.x, b159 offset=32\n"
     "    VTX_FETCH R2.xyzw, R0.x, b159 offset=48\n"
     "MEM_RING R1 type=0 array_base=0 burst_count=1 elem_size=3 comp_mask=xyzw\n"
     "EMIT_VERTEX\n"
     "ALU\n"
     "    x: ADD R1.x, R1.x, ONE\n"
     "MEM_RING R1 type=0 array_base=8 burst_count=1 elem_size=3 comp_mask=xyzw\n"
     "EMIT_VERTEX\n"
     "MEM_RING R1 type=0 array_base=16 burst_count=1 elem_size=3 comp_mask=xy\n"
     "EMIT_CUT_VERTEX\n"
     "CUT_VERTEX eop\n"
     ".copy\n"
     "VTX\n"
     "    VTX_FETCH R1.xyzw, R0.x, b159 offset=0\n"
     "    VTX_FETCH R2.xyz_, R0.x, b159 offset=16\n"
     "EXPORT R1.xyzw type=pos array_base=60\n"
     "EXPORT_DONE R2.xyzw type=param array_base=0 burst_count=1 eop\n"},
    {"pixel: flat and linear inputs, position input",
     ".pixel\n"
     ".inputs 0 1 2 3\n"
     ".reg 2 0x900\n"   // position enabled at index 2
     ".reg 5 0x1400\n"  // input 0: flat and linear (flat wins)
     ".reg 6 0x1801\n"  // input 1: centroid, linear
     ".reg 8 0x0C03\n"  // input 3: flat, centroid
     "ALU\n"
     "    x: ADD R4.x, R0.x, R1.x | y: ADD R4.y, R2.x, R3.x | z: MOV R4.z, R2.y | w: MOV R4.w, ONE\n"
     "EXPORT_DONE R4.xyzw type=pixel array_base=0 eop\n"},
};

}  // namespace tnrx::latte::test
