/*
 * Builds the text shown when a dump is refused. A message id selects a template from one table,
 * and the caller's pieces replace its "{}" marks from left to right. The pieces must therefore
 * come in the order the template names them, and rewording a template must keep that order.
 */
#include "fs/dump_messages.h"

#include <cstdio>

namespace tnrx::fs {

namespace {

// A string literal rather than a constant, so that the compiler can join it to the text before it
// in two rows.
#define TNRX_ENCRYPTED                                                             \
    "It is an encrypted dump, which this port cannot read yet. Convert it into a " \
    "compressed console archive (.wua) or choose the decrypted folders (code, content, meta)."

struct Row {
    DumpMessage id;
    std::string_view text;
};

// Rows are found by id, so their order is free, but an id without a row would give an empty
// message.
constexpr Row kMessages[] = {
    {DumpMessage::kMissingPath, "\"{}\" does not exist."},
    {DumpMessage::kEncryptedFolder, "\"{}\": " TNRX_ENCRYPTED},
    {DumpMessage::kEncryptedFile, "\"{}\": " TNRX_ENCRYPTED},
    {DumpMessage::kExecutableOutside, "\"{}\" is not inside a title folder (code, content, meta)."},
    {DumpMessage::kNotAnArchive, "\"{}\" is not a .wua archive, or not a game dump ({})."},
    {DumpMessage::kNotAnArchiveNamedWua,
     "\"{}\" is not a .wua archive, or not a game dump ({}). A .wua cut short (an interrupted copy or "
     "download) looks like this: if it is one, copy it again."},
    {DumpMessage::kNoTitle,
     "No console game was found there. Choose a .wua file or a game folder (code, content, meta)."},
    {DumpMessage::kOnlyUpdate, "Found the update but not the game itself ({}). Add the base game too."},
    {DumpMessage::kWrongTitle,
     "This is not Tarnhold (US, {}); found {}. Other regions are not supported: the port is "
     "built from the US executable."},
    {DumpMessage::kNoExecutable, "The game's executable (code/{}) is missing from the dump."},
    {DumpMessage::kUnreadableExecutable, "Cannot read the game's executable."},
    {DumpMessage::kUpdateMissing,
     "The update (v{}, title {}) is missing. Add the update folder, or a .wua that includes it."},
    {DumpMessage::kDigestMismatch,
     "The game's executable does not match the US v{} release (SHA-1 {}). The dump may be "
     "modified or damaged: dump it again."},
    {DumpMessage::kWrongUpdateVersion, "Found update v{}; this port needs update v{}, the last one."},
};

#undef TNRX_ENCRYPTED

}  // namespace

std::string dump_message(DumpMessage id, std::initializer_list<std::string_view> pieces) {
    std::string_view text;
    for (const Row& row : kMessages) {
        if (row.id == id) text = row.text;
    }
    std::string out;
    auto piece = pieces.begin();
    for (size_t i = 0; i < text.size(); ++i) {
        // Only the template is searched for marks, so a path that itself contains "{}" is copied
        // unchanged. Marks left over once the pieces run out stay as they are. With pieces "5" and
        // "7", kWrongUpdateVersion begins "Found update v5; this port needs update v7".
        if (text[i] == '{' && i + 1 < text.size() && text[i + 1] == '}' && piece != pieces.end()) {
            out += *piece++;
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string title_id_text(uint64_t id) {
    // Sixteen hex digits and the closing NUL; smaller ids are padded with zeros, so 0x1f ends in
    // "001f".
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(id));
    return buf;
}

}  // namespace tnrx::fs
