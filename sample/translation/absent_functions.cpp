// The game patches' functions, which the sample title does not contain: absent stand-ins,
// so that the program links with every patch installed and a call of one ends the run with
// the not-recompiled message. None is reached by the sample's own code.
#include "runtime/guest_abi.h"

TNRX_FOR_EACH_GAME_FUNCTION(TNRX_ABSENT_HOOKABLE, TNRX_ABSENT_GUEST_FUNCTION)
