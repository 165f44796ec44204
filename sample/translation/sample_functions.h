// The sample translation's guest functions (see functions.cpp for their code).
#pragma once

#include "runtime/guest_abi.h"

TNRX_DECLARE_GUEST_FUNCTION(02e84370);  // __rpx_start
TNRX_DECLARE_GUEST_FUNCTION(02e84500);  // the guest thread's entry
