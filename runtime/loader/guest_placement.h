// Which sections of the executable belong in guest memory, and a section placer that
// writes their contents straight into their committed guest pages.
#pragma once

#include "runtime/loader/elf_reader.h"
#include "runtime/memory/guest_memory.h"

namespace tnrx {

// Whether a section belongs in guest memory: program or no bits, inside 0..0xC0000000.
bool is_guest_mapped_section(const ElfSection& section);

// Places a mapped program section that ends within the 4 GB space at its guest address
// in memory, committing its pages first. Any other section, or one whose commit fails,
// keeps a buffer of its own (the start-up's mapping then copies it, or reports the
// commit as before). Large sections have their pages mapped on helper threads, each a
// bounded distance ahead of the bytes written, so a section that claims more than it
// holds costs no memory for the claim; the destruction of the placer's last copy stops
// and waits for them, so drop it before the write watch starts. memory must outlive the
// placer and the sections placed.
SectionPlacer guest_section_placer(GuestMemory& memory);

}  // namespace tnrx
