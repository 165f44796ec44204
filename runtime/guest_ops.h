// Per-instruction helpers of translated code: memory access, condition register and XER,
// integer and floating-point arithmetic, register halves, reservations.
#pragma once
