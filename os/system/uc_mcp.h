// System configuration (UC) and MCP without a configuration store: four settings have
// fixed values, every other reads as zero, writes and deletions succeed doing nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tnrx::os {

// The fixed value of a setting ("cafe.language" and so on), or nothing for the others.
std::optional<uint32_t> sys_config_default(std::string_view name);

// Registers the UC and MCP handlers under "coreinit.<name>"; called before the game runs.
void register_uc_mcp();

}  // namespace tnrx::os
