// Per-instruction helpers of translated code: memory access, condition register and XER,
// integer and floating-point arithmetic, register halves, reservations.
//
// Convention: one force-inlined helper per guest instruction, in namespace tnrx::ops, named
// by its mnemonic, taking the GuestFn's ctx (and mem when it touches guest memory) followed by
// the operands in assembler order, registers by number; a memory operand d(rA) is written
// rA, d. Immediates are the instruction's 16-bit field: SIMM and d as int16_t (signed), UIMM
// as uint16_t. Dotted forms end in _rc; and, or and xor are and_, or_, xor_.
//   lwz r3,-8(r1)            lwz(ctx, mem, 3, 1, -8)
//   stwu r1,-64(r1)          stwu(ctx, mem, 1, 1, -64)
//   lwzx r3,r4,r5            lwzx(ctx, mem, 3, 4, 5)
//   cmpwi cr0,r3,-1          cmpwi(ctx, 0, 3, -1)
//   rlwinm. r3,r4,0,31,31    rlwinm_rc(ctx, 3, 4, 0, 31, 31)
//   fmadds f1,f2,f3,f4       fmadds(ctx, 1, 2, 3, 4)
//   stwcx. r5,0,r3           stwcx_rc(ctx, mem, 5, 0, 3)
// Accesses at an address known at translation time use name_at(ctx, mem, reg, ea).
// A field of 0 in rA means the value 0 wherever the instruction reads rA|0.
#pragma once

#include "runtime/ops/ops_atomic.h"
#include "runtime/ops/ops_carry.h"
#include "runtime/ops/ops_cr.h"
#include "runtime/ops/ops_div.h"
#include "runtime/ops/ops_fp.h"
#include "runtime/ops/ops_fp_bits.h"
#include "runtime/ops/ops_fp_compare.h"
#include "runtime/ops/ops_fp_convert.h"
#include "runtime/ops/ops_fp_memory.h"
#include "runtime/ops/ops_fpr_halves.h"
#include "runtime/ops/ops_int.h"
#include "runtime/ops/ops_memory.h"
#include "runtime/ops/ops_shift.h"
