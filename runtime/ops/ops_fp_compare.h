// fcmpu and fcmpo (identical, quiet): lt, gt, eq of ps0 a against b into field crf, so = 1
// when either is a NaN (not xer_so). -0.0 and +0.0 compare equal.
#pragma once

#include <cmath>

#include "runtime/ops/ops_cr.h"

namespace tnrx::ops {

TNRX_OP void fcmpu(GuestContext* ctx, unsigned crf, unsigned fa, unsigned fb) {
    const double a = ctx->f[fa].ps0, b = ctx->f[fb].ps0;
    set_cr_field(ctx, crf, a<b, a> b, a == b, std::isunordered(a, b));
}
TNRX_OP void fcmpo(GuestContext* ctx, unsigned crf, unsigned fa, unsigned fb) { fcmpu(ctx, crf, fa, fb); }

}  // namespace tnrx::ops
