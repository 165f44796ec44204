// The sample translation's guest functions (see functions.cpp for their code; each feature's
// own are declared from its layout.h through sample/features/features.h).
#pragma once

#include "runtime/guest_abi.h"
#include "sample/features/features.h"

TNRX_DECLARE_GUEST_FUNCTION(02e84370);  // __rpx_start
TNRX_DECLARE_GUEST_FUNCTION(02e84500);  // the guest thread's entry
TNRX_DECLARE_GUEST_FUNCTION(02e84600);  // run_features

#define TNRX_SAMPLE_DECLARE_FUNCTION(hex) TNRX_DECLARE_GUEST_FUNCTION(hex);
#define TNRX_SAMPLE_DECLARE_FEATURE_FUNCTIONS(name) TNRX_SAMPLE_FUNCTIONS_##name(TNRX_SAMPLE_DECLARE_FUNCTION)
TNRX_SAMPLE_FEATURES(TNRX_SAMPLE_DECLARE_FEATURE_FUNCTIONS)
