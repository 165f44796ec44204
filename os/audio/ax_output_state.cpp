// The output state's owner, apart from the device code, so that the voice log and the
// mixer reach the state without taking in the output and its handlers.
#include "os/audio/ax_output.h"

namespace tnrx::os {

constinit ModuleState<AxOutputState> ax_output_module;

}  // namespace tnrx::os
