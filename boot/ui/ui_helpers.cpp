/*
 * Compares path lists in order and frees copied draw data piece by piece.
 */
#include "boot/ui/ui_helpers.h"

#include <imgui.h>

namespace tnrx::boot::ui {

bool same_paths(const std::vector<std::filesystem::path>& a, const std::vector<std::filesystem::path>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].compare(b[i]) != 0) return false;
    return true;
}

void free_draw_snapshot(ImDrawData* snapshot) {
    if (!snapshot) return;
    for (int i = 0; i < snapshot->CmdListsCount; ++i) {
        ImDrawList* list = snapshot->CmdLists[i];
        if (!list) continue;
        // The list lives in memory from the library's allocator, so its destructor runs by hand
        // before MemFree; a plain delete would release it to the wrong heap.
        list->~ImDrawList();
        ImGui::MemFree(list);
    }
    if (snapshot->CmdLists) ImGui::MemFree(snapshot->CmdLists);
    delete snapshot;
}

}  // namespace tnrx::boot::ui
