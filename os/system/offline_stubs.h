// Offline answers for the devices and services the system lacks (USB HID, microphones,
// sockets and SSL, curl, nn_ac, nn_ndm, network time, sysapp, nn_uds): each call answers
// like a console without the device or the connection, printing nothing. dmae's
// DMAECopyMem is the one that works: a guest memory copy with an optional byte swap.
#pragma once

#include <cstdint>

#include "runtime/guest_context.h"

namespace tnrx::os {

// Guest addresses of "0.0.0.0" (inet_ntoa) and "network unavailable (offline)"
// (curl_easy_strerror); 0 before register_offline_stubs.
uint32_t offline_address_text();
uint32_t offline_error_text();

// DMAECopyMem (a typed handler): copies words 32-bit units from src to dst, with the swap
// mode (1: the bytes of every 16-bit unit reversed, 2: of every 32-bit unit, else none).
// Moves as if through a temporary buffer; returns the advanced 64-bit time stamp. Ranges
// past 4 GB end the process as guest memory faults before anything is moved.
uint64_t DMAECopyMem(uint8_t* mem, uint32_t dst, uint32_t src, uint32_t words, uint32_t mode);

// Writes the two texts into the HLE object area, then registers every handler through
// register_module_export; called before the game runs.
void register_offline_stubs();

}  // namespace tnrx::os
