// The user messages of dump validation: one table of templates whose "{}" marks are
// filled, in order, with the given pieces (never read as format strings).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace tnrx::fs {

enum class DumpMessage {
    kMissingPath,           // full path
    kEncryptedFolder,       // full path
    kEncryptedFile,         // file name
    kExecutableOutside,     // file name
    kNotAnArchive,          // full path, reader's error text
    kNotAnArchiveNamedWua,  // full path, reader's error text: a file named .wua with no footer
    kNoTitle,
    kOnlyUpdate,    // base id
    kWrongTitle,    // base id, ids found
    kNoExecutable,  // executable's name
    kUnreadableExecutable,
    kUpdateMissing,       // required version, update id
    kDigestMismatch,      // required version, computed digest
    kWrongUpdateVersion,  // found version, required version
};

std::string dump_message(DumpMessage id, std::initializer_list<std::string_view> pieces = {});

// "%016llx"
std::string title_id_text(uint64_t id);

}  // namespace tnrx::fs
