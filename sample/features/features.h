// The sample title's features, in slot order. A feature is a guest function that the main
// program calls (through the feature table) after its own checks and before it exits; it
// shows one subsystem working end to end. Feature <name> lives in sample/features/<name>/:
//   layout.h         its addresses, from its slot in sample_layout.h (feature_text(slot) ...),
//                    and TNRX_SAMPLE_FUNCTIONS_<name>(X): X(address in 8 hex digits) for
//                    each of its guest functions, in address order
//   code.cpp         void add_sample_<name>(SampleImage&): its instructions (the same ones
//                    its translation carries out), strings, data words, and its entry
//                    (image.feature_entries.push_back(...))
//   translation.cpp  its guest functions in the translated form (guest_XXXXXXXX)
// and adds its layout.h include and one X(name) to the list below, in slot order. A feature
// stays inside its slot. Its end-to-end test uses tnrx_add_sample_test (tests/app/app.cmake;
// guard it with if(COMMAND tnrx_add_sample_test)) and tests/fixtures/run_program.h.
#pragma once

#include "sample/features/debug/layout.h"
#include "sample/features/files/layout.h"
#include "sample/features/graphics/layout.h"
#include "sample/features/pads/layout.h"
#include "sample/features/soak/layout.h"
#include "sample/features/sound/layout.h"
#include "sample/features/system/layout.h"

#define TNRX_SAMPLE_FEATURES(X) X(files) X(system) X(debug) X(sound) X(pads) X(graphics) X(soak)
