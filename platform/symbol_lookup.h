// Names of code addresses for reports (not for signal handlers): the module that holds
// an address and the demangled function around it: the exported symbol (dladdr; the
// program links with -rdynamic), else the function of the module file's own symbol table
// (internal functions), read once per module. And the address ranges of the main program
// and of other loaded objects.
// Any thread.
#pragma once

#include <cstdint>
#include <string>

namespace tnrx::platform {

struct CodeSymbol {
    bool has_module = false;
    std::string module;  // file name of the module, without its folder
    uintptr_t module_base = 0;
    bool has_symbol = false;
    std::string symbol;  // demangled where it is a C++ name
    uintptr_t symbol_address = 0;
};

// What is known of address; fields stay empty where nothing is found.
CodeSymbol lookup_code_symbol(uintptr_t address);

// The main program's loaded image [start, end), from its program headers. False when it
// cannot be found.
bool main_program_range(uintptr_t* start, uintptr_t* end);

// The loaded image [start, end) of the shared object that holds address (one whose load
// address is its first segment's, as libraries have). False when none is found.
bool module_range(const void* address, uintptr_t* start, uintptr_t* end);

}  // namespace tnrx::platform
