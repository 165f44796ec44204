// Title metadata: the id and version of a title folder from code/app.xml or
// meta/meta.xml.
#include <cstdlib>

#include "fs/game_image.h"

namespace tnrx::fs {

namespace {

// No title's metadata file comes near this; an archive may claim any size up to 2^48.
constexpr uint64_t kMaxMetadataSize = 1 << 20;

// strtoul as on a platform whose unsigned long has 32 bits: larger values saturate.
uint32_t parse_u32(const std::string& text, int base) {
    unsigned long long v = std::strtoull(text.c_str(), nullptr, base);
    return v > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(v);
}

struct IdVersion {
    uint64_t id;
    uint32_t version;
};

std::optional<IdVersion> from_xml(const Tree& tree, const char* path, int version_base) {
    auto bytes = read_all(tree, path, kMaxMetadataSize);
    if (!bytes) return std::nullopt;
    std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    auto id = xml_tag_value(text, "title_id");
    if (!id) return std::nullopt;
    auto version = xml_tag_value(text, "title_version");
    return IdVersion{std::strtoull(id->c_str(), nullptr, 16),
                     version ? parse_u32(*version, version_base) : 0};
}

}  // namespace

std::optional<std::string> xml_tag_value(std::string_view text, std::string_view tag) {
    std::string pattern = "<" + std::string(tag);
    if (text.size() < pattern.size()) return std::nullopt;
    size_t at = text.find(pattern);
    while (at != std::string_view::npos) {
        size_t after = at + pattern.size();
        if (after < text.size() && (text[after] == ' ' || text[after] == '>')) break;
        at = text.find(pattern, at + 1);
    }
    if (at == std::string_view::npos) return std::nullopt;
    size_t open_end = text.find('>', at);
    if (open_end == std::string_view::npos) return std::nullopt;
    size_t close = text.find('<', open_end + 1);
    if (close == std::string_view::npos) return std::nullopt;
    return std::string(text.substr(open_end + 1, close - open_end - 1));
}

std::optional<TitleInfo> read_title_info(std::shared_ptr<Tree> tree, std::string location) {
    if (!tree || !tree->stat("code")) return std::nullopt;
    auto found = from_xml(*tree, "code/app.xml", 16);
    if (!found) found = from_xml(*tree, "meta/meta.xml", 10);
    if (!found) return std::nullopt;
    return TitleInfo{found->id, found->version, std::move(location), std::move(tree)};
}

}  // namespace tnrx::fs
