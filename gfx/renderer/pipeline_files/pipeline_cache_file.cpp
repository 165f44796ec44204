/*
 * Keeps the Vulkan pipeline cache in a file between runs. Creation loads the file, checks its
 * header against the device and hands the data to the driver, falling back to an empty cache.
 * Saving asks the driver for the data and writes it only when the pipeline count has moved or the
 * file has gone. The caller keeps the count of the last save and passes it in each time.
 */
#include "gfx/renderer/pipeline_files/pipeline_cache_file.h"

#include <cstring>
#include "platform/file_read.h"
#include "platform/file_write.h"

namespace tnrx::gfx {

bool pipeline_cache_data_fits(const std::vector<uint8_t>& data, const VkPhysicalDeviceProperties& device) {
    // Four 32-bit words (header length, version, vendor, device) and the 16-byte UUID make 32
    // bytes. The size test must come before the copies below, which read that far.
    constexpr size_t kHeader = 16 + VK_UUID_SIZE;
    if (data.size() < kHeader) return false;
    uint32_t words[4];
    std::memcpy(words, data.data(), sizeof words);
    return words[0] >= kHeader && words[0] <= data.size() &&
           words[1] == VK_PIPELINE_CACHE_HEADER_VERSION_ONE && words[2] == device.vendorID &&
           words[3] == device.deviceID &&
           std::memcmp(data.data() + 16, device.pipelineCacheUUID, VK_UUID_SIZE) == 0;
}

std::vector<uint8_t> load_pipeline_cache_data(const std::filesystem::path& folder,
                                              const VkPhysicalDeviceProperties& device, std::string* unread) {
    // Cleared first, so that no message from an earlier call survives an early return.
    if (unread) unread->clear();
    if (folder.empty()) return {};
    const std::filesystem::path path = folder / "pipeline_cache.bin";
    const tnrx::platform::FileRead read = tnrx::platform::read_regular_file(path, kMaxPipelineCacheBytes);
    if (!read) {
        if (unread && !read.missing())
            *unread = tnrx::platform::cannot_read_text(path, read, "the pipeline cache starts empty");
        return {};
    }
    std::vector<uint8_t> data(read.bytes.begin(), read.bytes.end());
    if (!pipeline_cache_data_fits(data, device)) return {};
    return data;
}

VkPipelineCache create_pipeline_cache(VkDevice device, const std::filesystem::path& folder,
                                      const VkPhysicalDeviceProperties& properties, std::string* unread) {
    const std::vector<uint8_t> data = load_pipeline_cache_data(folder, properties, unread);
    VkPipelineCacheCreateInfo info{VK_STRUCTURE_TYPE_PIPELINE_CACHE_CREATE_INFO};
    info.initialDataSize = data.size();
    info.pInitialData = data.empty() ? nullptr : data.data();
    VkPipelineCache cache = VK_NULL_HANDLE;
    if (vkCreatePipelineCache(device, &info, nullptr, &cache) == VK_SUCCESS) return cache;
    // The driver may refuse data whose header fits, so a second try is made without it.
    info.initialDataSize = 0;
    info.pInitialData = nullptr;
    cache = VK_NULL_HANDLE;
    if (vkCreatePipelineCache(device, &info, nullptr, &cache) == VK_SUCCESS) return cache;
    return VK_NULL_HANDLE;
}

bool save_pipeline_cache_file(VkDevice device, VkPipelineCache cache, const std::filesystem::path& folder,
                              uint64_t pipeline_count, uint64_t& count_at_last_save, std::string* why) {
    if (folder.empty() || cache == VK_NULL_HANDLE) return false;
    const std::filesystem::path file = folder / "pipeline_cache.bin";
    if (pipeline_count == count_at_last_save) {
        // A kill between pipelines.bin and this file leaves it missing, and a run that builds
        // no new pipeline would never write it again.
        std::error_code ec;
        // With an unchanged count the save goes on only if pipelines exist and the file is surely
        // absent; a failed lookup counts as a reason not to write.
        if (pipeline_count == 0 || std::filesystem::exists(file, ec) || ec) return false;
    }
    size_t size = 0;
    if (vkGetPipelineCacheData(device, cache, &size, nullptr) != VK_SUCCESS || size == 0) return false;
    std::vector<uint8_t> data(size);
    // If the cache has grown since its size was asked, Vulkan answers VK_INCOMPLETE and nothing is
    // saved. If it has shrunk, size holds the smaller count and the buffer is cut to it.
    if (vkGetPipelineCacheData(device, cache, &size, data.data()) != VK_SUCCESS) return false;
    data.resize(size);
    tnrx::platform::WriteFileOptions options;
    options.replace.keep_permissions = false;
    if (const tnrx::platform::WriteError failure =
            tnrx::platform::write_file(file, data.data(), data.size(), options)) {
        if (why) *why = tnrx::platform::cannot_write_line(failure);
        return false;
    }
    // Moved only after a successful write, so a failed save is tried again at the next call. After
    // a save at 40 pipelines, a call with 43 writes and stores 43.
    count_at_last_save = pipeline_count;
    return true;
}

}  // namespace tnrx::gfx
