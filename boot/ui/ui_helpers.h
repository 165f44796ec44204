// Small comparisons and clean-ups the settings window and the frame use.
#pragma once

#include <filesystem>
#include <vector>

struct ImDrawData;

namespace tnrx::boot::ui {

// Same length and pairwise equal paths, in order.
bool same_paths(const std::vector<std::filesystem::path>& a, const std::vector<std::filesystem::path>& b);
// Destroys a copied draw-data record: each copied list, the list array, the record (new'd).
// Null is ignored.
void free_draw_snapshot(ImDrawData* snapshot);

}  // namespace tnrx::boot::ui
