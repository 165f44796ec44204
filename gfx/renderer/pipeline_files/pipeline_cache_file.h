// pipeline_cache.bin in the pipeline folder: the Vulkan pipeline cache's data, kept
// across runs. Data is handed to the driver only when its header names this device
// (header version one, vendor, device id and cache UUID); anything else is dropped whole.
// Saving writes a temporary beside pipeline_cache.bin and renames it onto it.
#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tnrx::gfx {

// The data's Vulkan pipeline-cache header fits the device.
bool pipeline_cache_data_fits(const std::vector<uint8_t>& data, const VkPhysicalDeviceProperties& device);

// Far above what a driver's cache of a whole game takes; a larger file is not read.
inline constexpr uint64_t kMaxPipelineCacheBytes = 512u << 20;

// folder/pipeline_cache.bin when it exists, can be read and fits the device; else empty.
// Something there that cannot be read (a folder, a FIFO, a device, too large) puts
// "cannot read <path>: <reason>; the pipeline cache starts empty" in *unread (when given),
// the path as it is, since the renderer's warnings escape the line they print; *unread is
// empty otherwise, a missing or foreign file included.
std::vector<uint8_t> load_pipeline_cache_data(const std::filesystem::path& folder,
                                              const VkPhysicalDeviceProperties& device,
                                              std::string* unread = nullptr);

// The renderer's pipeline cache, with the saved data when it fits; an empty cache when
// there is none or the driver refuses it. Null only when even an empty cache fails.
// *unread as for load_pipeline_cache_data.
VkPipelineCache create_pipeline_cache(VkDevice device, const std::filesystem::path& folder,
                                      const VkPhysicalDeviceProperties& properties,
                                      std::string* unread = nullptr);

// Saves the cache's data when the folder is set, the cache exists and the pipeline count
// changed since the last save, or pipelines exist and pipeline_cache.bin is missing; then
// count_at_last_save takes the count. False when nothing was written (also when there was
// nothing to write); when the file could not be written, *why (when given) says
// "cannot write <path>: <reason>".
bool save_pipeline_cache_file(VkDevice device, VkPipelineCache cache, const std::filesystem::path& folder,
                              uint64_t pipeline_count, uint64_t& count_at_last_save,
                              std::string* why = nullptr);

}  // namespace tnrx::gfx
