/*
 * Draws the quest library as rows and turns at most one quest toggle or removal per frame into a
 * change of the save. The rows only record that change; it is carried out after the last row, so
 * the quest lists are not altered while they are being walked. A pack's mode is instead written to
 * mods.ini at once, and put back when the write fails. Both paths raise rescan_quests, which the
 * next prepare answers by syncing packs and save.
 */
#include "boot/launcher/mods/quests_page.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "boot/ui/ui_sounds.h"

namespace tnrx::boot {
namespace {

using game::PackMode;
using game::QuestEntry;
using game::QuestPack;

const char* mode_text(PackMode mode) {
    switch (mode) {
        case PackMode::all: return "All";
        case PackMode::off: return "Off";
        default: return "Choose";
    }
}

const char* mode_toast_ending(PackMode mode) {
    switch (mode) {
        case PackMode::all: return ": every quest installed";
        case PackMode::off: return ": removed";
        default: return ": choose quests one by one";
    }
}

// all, choose, off, all forwards; the other way backwards.
PackMode step_mode(PackMode mode, int step) {
    // Adding 2 modulo 3 is one step back without a negative operand: value 0 gives 2, where 0 - 1
    // would give -1 and no mode. This needs the modes to have the values 0 to 2.
    const int next = (static_cast<int>(mode) + (step > 0 ? 1 : 2)) % 3;
    return static_cast<PackMode>(next);
}

// Holds the quest by value, so the change keeps its data whatever happens to the list it came
// from.
struct PendingChange {
    QuestEntry quest;
    bool remove = false;
};

// Labels, not titles, tie a library quest to its entry in the save.
bool installed_in_save(const QuestPacks& q, const std::string& label) {
    const auto& save = q.save_quests;
    return std::any_of(save.begin(), save.end(), [&](const QuestEntry& q) { return q.label == label; });
}

void quest_row(const QuestPacks& q, ui::RowLayout& L, const QuestEntry& quest, float indent,
               std::optional<PendingChange>& pending) {
    bool on = installed_in_save(q, quest.label);
    const bool was_on = on;
    ImGui::PushID(quest.label.c_str());
    L.label_indent = indent;
    const bool changed = ui::toggle_row(L, quest.title.c_str(), &on, &quest.description);
    L.label_indent = 0;
    ImGui::PopID();
    if (L.focus_label == quest.title.c_str()) L.focus_picture = quest.picture;
    // was_on doubles as the remove flag: toggling an installed quest removes it, toggling an
    // absent one installs it. The first change of a frame wins and later ones are dropped.
    if (changed && !pending) pending = PendingChange{quest, was_on};
}

}  // namespace

std::string folder_url(const std::filesystem::path& folder) {
    std::string text = game::path_to_utf8(folder);
    std::replace(text.begin(), text.end(), '\\', '/');
    if (text.starts_with("/")) text.erase(0, 1);
    // Bytes other than letters, digits, "-._~" and "/" are percent-encoded: a "#", "%" or
    // "?" in a folder name would otherwise open another place than the folder.
    std::string url = "file:///";
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const char ch : text) {
        // Plain char may be signed, and a negative value is outside what isalnum accepts and would
        // give a wrong index into kHex.
        const unsigned char c = static_cast<unsigned char>(ch);
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
            url.push_back(ch);
        } else {
            url.push_back('%');
            // High half first, then low: a space, 0x20, gives "%20", and the colon of "C:/Quests"
            // gives "%3A".
            url.push_back(kHex[c >> 4]);
            url.push_back(kHex[c & 15]);
        }
    }
    return url;
}

void QuestsPage::prepare(QuestPacks& q, bool& rescan_quests) {
    if (rescan_quests) q.sync_quest_packs(rescan_quests);
}

void QuestsPage::draw(QuestPacks& q, ui::FolderOpener& opener, bool& rescan_quests, ui::RowLayout& L) {
    const std::string folder = game::path_to_utf8(q.quests_folder());
    std::optional<PendingChange> pending;

    ui::section_begin(L, "Library");
    folder_hint_ =
        "Official DLC and custom quests. Put each pack in its own folder here: q_<number>.quest files (with "
        "q_<number>.png and .txt for a picture and a description), or the quest1-quest4 files from a console "
        "save. A "
        "pack.json (name, author, description) and cover.png describe a pack.\n\n" +
        folder;
    if (ui::settings_row(L, ui::kRowLink, "Quest folder", "Open", &folder_hint_, true) == 2)
        opener.open(folder_url(q.quests_folder()));
    static const std::string refresh_hint =
        "Read the quest folder again (after adding files while Vanteo runs).";
    if (ui::settings_row(L, ui::kRowLink, "Refresh", "Rescan", &refresh_hint, true) == 2) {
        rescan_quests = true;
        if (q.show_toast) q.show_toast("Quest folder read again");
    }
    int events = 0, challenges = 0;
    // Every id that is not a challenge counts as an event: 5 such and 3 challenges read "5 / 60
    // event, 3 / 20 challenge". The 60 and 20 are only text here and limit nothing.
    for (const QuestEntry& s : q.save_quests) ++(game::is_challenge_quest(s.id) ? challenges : events);
    installed_ = std::to_string(events) + " / 60 event, " + std::to_string(challenges) + " / 20 challenge";
    static const std::string installed_hint =
        "Quests in your save. They are listed at the Gullmere Gathering Hall with the event and challenge "
        "quests.";
    ui::settings_row(L, ui::kRowInfo, "Installed", installed_, &installed_hint, true);
    if (q.quest_library.quests.empty()) {
        empty_hint_ = "No quests in " + folder + " yet.";
        ui::settings_row(L, ui::kRowInfo, "No quests in the folder yet", std::string(), &empty_hint_, true);
    }
    ui::section_end(L);

    const auto& lib = q.quest_library;
    if (!lib.packs.empty()) {
        std::vector<size_t> order(lib.packs.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        // Packs from a save come first, and each group keeps its library order: with from_save
        // false, true, false, true the order is 1, 3, 0, 2. Indices are moved because the library
        // is read-only here.
        std::stable_partition(order.begin(), order.end(), [&](size_t i) { return lib.packs[i].from_save; });
        ui::section_begin(L, "Packs");
        for (size_t index : order) {
            const QuestPack& pack = lib.packs[index];
            const PackMode mode = q.mode_of(pack);
            std::string value = mode_text(mode);
            if (mode == PackMode::all) value += " (" + std::to_string(pack.quests.size()) + ")";
            ImGui::PushID(pack.folder.c_str());
            const int r = ui::settings_row(L, ui::kRowChoice, pack.name.c_str(), value, &pack.details, true);
            ImGui::PopID();
            if (L.focus_label == pack.name.c_str()) L.focus_picture = pack.picture;
            // Confirm (the hint bar's "Select") steps forward, as the settings' choice rows do.
            if (r != 0) {
                ui::play_ui_sound(ui::UiSound::tick);
                const PackMode next = step_mode(mode, r == -1 ? -1 : 1);
                // Looked up before the assignment below overwrites it. No entry means the pack ran
                // on its default, so undoing must erase the new entry rather than store a mode.
                const auto before = q.pack_modes.find(pack.folder);
                const std::optional<PackMode> old_entry =
                    before == q.pack_modes.end() ? std::nullopt : std::optional<PackMode>(before->second);
                q.pack_modes[pack.folder] = next;
                // Unwritten, the mode would not last past this run: it is not taken, and the
                // row keeps the mode mods.ini holds. The failure's toast stands instead of
                // the mode's. Nothing changed on disk then, so nothing is read again.
                const bool written = q.write_mods_ini();
                if (!written) {
                    if (old_entry) q.pack_modes[pack.folder] = *old_entry;
                    else q.pack_modes.erase(pack.folder);
                }
                if (written) rescan_quests = true;
                if (written && q.show_toast) q.show_toast(pack.name + mode_toast_ending(next));
            }
            // mode is the value read before a step, so a pack just switched to choose shows its
            // quests from the next frame on.
            if (mode == PackMode::choose)
                for (size_t i : pack.quests) quest_row(q, L, lib.quests[i], 24.0f * L.scale, pending);
        }
        ui::section_end(L);
    }

    // A negative pack index marks a quest that belongs to no pack.
    const bool singles =
        std::any_of(lib.quests.begin(), lib.quests.end(), [](const QuestEntry& e) { return e.pack < 0; });
    if (singles) {
        ui::section_begin(L, "Single quests");
        for (const QuestEntry& e : lib.quests)
            if (e.pack < 0) quest_row(q, L, e, 0.0f, pending);
        ui::section_end(L);
    }

    // The pointers into save_quests hold because the pending change is applied only after these
    // rows.
    std::vector<const QuestEntry*> only_saved;
    for (const QuestEntry& s : q.save_quests)
        if (std::none_of(lib.quests.begin(), lib.quests.end(),
                         [&](const QuestEntry& e) { return e.label == s.label; }))
            only_saved.push_back(&s);
    if (!only_saved.empty()) {
        ui::section_begin(L, "Only in your save");
        for (const QuestEntry* s : only_saved) {
            ImGui::PushID(s->label.c_str());
            const int r =
                ui::settings_row(L, ui::kRowLink, s->title.c_str(), "Remove", &s->description, true);
            ImGui::PopID();
            if (r == 2 && !pending) pending = PendingChange{*s, true};
        }
        ui::section_end(L);
    }

    if (pending) {
        // An earlier change may have left this flag raised; clearing it first makes the reload
        // note below speak of this change alone.
        q.save_reload_needed = false;
        std::string error;
        const bool ok = q.apply_quest_change(pending->quest, pending->remove, error);
        std::string text;
        if (ok) {
            ui::play_ui_sound(ui::UiSound::confirm);
            text = std::string(pending->remove ? "Removed " : "Installed ") + pending->quest.title;
            if (q.save_reload_needed) text += " - reload your save to see it";
        } else {
            ui::play_ui_sound(ui::UiSound::back);
            text = std::string("Couldn't ") + (pending->remove ? "remove " : "install ") +
                   pending->quest.title + ": " + error;
        }
        if (q.show_toast) q.show_toast(std::move(text));
        // Asked for after a failure too, so the next rows come from a fresh reading of the save.
        rescan_quests = true;
    }
}

}  // namespace tnrx::boot
