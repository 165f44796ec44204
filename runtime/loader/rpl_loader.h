// RPL/RPX module loader: the executable's sections with every relocation applied, and the
// list of its imports. Touches no guest memory and links no import to a handler.
#pragma once

#include <cstdint>
#include <optional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/loader/elf_reader.h"

namespace tnrx {

// One imported symbol. Its strings are views into tables that the module keeps alive
// (the sections' name table and the module's copy of .strtab): use them while it lives.
struct RplImport {
    std::string_view module;  // import section's name less ".fimport_"/".dimport_"
    std::string_view name;    // symbol name from .strtab
    bool is_data = false;     // from a ".dimport_" section
    uint32_t addr = 0;        // guest address of the import's slot
};

// The loaded executable.
struct RplModule {
    std::vector<ElfSection> sections;                 // header order, relocations applied
    std::vector<RplImport> imports;                   // symbol-table order
    std::shared_ptr<const std::string> symbol_names;  // .strtab as read; imports' names
};

// read_elf_sections (with place, when given), then load_rpl_module: the relocations of a
// placed section are applied where it was placed. Nothing on failure, with the message in
// *error when error is not null.
std::optional<RplModule> load_rpl(const std::vector<uint8_t>& image, std::string* error,
                                  const SectionPlacer& place = {});

// Collects the imports and applies the relocations (types 1, 4, 5, 6, 10) of sections.
// Messages: "no .symtab", "no .strtab", "no target section for <section>",
// "relocation symbol out of range", "relocation outside <target>",
// "unsupported relocation type <n> in <section>".
std::optional<RplModule> load_rpl_module(std::vector<ElfSection> sections, std::string* error);

}  // namespace tnrx
