// The indexed lookup answers exactly as dladdr does, over addresses spread through every
// loaded module (code and data, symbol starts and the bytes around them), and finds
// nothing where dladdr finds nothing.
#include "platform/dynamic_symbols.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

using tnrx::platform::indexed_dladdr;

// Symbols without size that the linker exports from every program: they match only at
// their own address.
extern "C" char __bss_start[], _edata[], _end[];

namespace {

struct Segment {
    uintptr_t start, end;
};

int collect(dl_phdr_info* info, size_t, void* out) {
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type == PT_LOAD && ph.p_memsz > 0)
            static_cast<std::vector<Segment>*>(out)->push_back(
                {info->dlpi_addr + ph.p_vaddr, info->dlpi_addr + ph.p_vaddr + ph.p_memsz});
    }
    return 0;
}

std::string text(const char* s) { return s ? s : "(null)"; }

void expect_same(uintptr_t a) {
    Dl_info want{}, got{};
    link_map *want_map = nullptr, *got_map = nullptr;
    const void* p = reinterpret_cast<const void*>(a);
    const int want_rc = dladdr1(p, &want, reinterpret_cast<void**>(&want_map), RTLD_DL_LINKMAP);
    const int got_rc = indexed_dladdr(p, &got, &got_map);
    ASSERT_EQ(got_rc, want_rc) << std::hex << a;
    if (want_rc == 0) return;
    ASSERT_EQ(got_map, want_map) << std::hex << a;
    ASSERT_EQ(text(got.dli_fname), text(want.dli_fname)) << std::hex << a;
    ASSERT_EQ(got.dli_fbase, want.dli_fbase) << std::hex << a;
    ASSERT_EQ(text(got.dli_sname), text(want.dli_sname)) << std::hex << a;
    ASSERT_EQ(got.dli_saddr, want.dli_saddr) << std::hex << a;
}

TEST(IndexedDladdr, AnswersAsDladdrThroughEveryLoadedModule) {
    std::vector<Segment> segments;
    dl_iterate_phdr(collect, &segments);
    ASSERT_GT(segments.size(), 4u);
    std::mt19937_64 rng(7);
    for (const Segment& s : segments) {
        SCOPED_TRACE(std::to_string(s.start));
        const uintptr_t size = s.end - s.start;
        for (int i = 0; i < 3000; ++i) ASSERT_NO_FATAL_FAILURE(expect_same(s.start + rng() % size));
        // Where dladdr found a symbol: its first byte, the byte before and the bytes at its end.
        for (int i = 0; i < 300; ++i) {
            Dl_info info{};
            if (!dladdr(reinterpret_cast<void*>(s.start + rng() % size), &info) || !info.dli_saddr) continue;
            const auto at = reinterpret_cast<uintptr_t>(info.dli_saddr);
            for (uintptr_t a : {at - 1, at, at + 1}) ASSERT_NO_FATAL_FAILURE(expect_same(a));
        }
        for (uintptr_t a : {s.start, s.end - 1, s.end}) ASSERT_NO_FATAL_FAILURE(expect_same(a));
    }
    for (const char* sizeless : {__bss_start, _edata, _end}) {
        const auto at = reinterpret_cast<uintptr_t>(sizeless);
        for (uintptr_t a : {at - 1, at, at + 1}) ASSERT_NO_FATAL_FAILURE(expect_same(a));
    }
    for (uintptr_t a : {uintptr_t{0}, uintptr_t{0x10}, ~uintptr_t{0}})
        ASSERT_NO_FATAL_FAILURE(expect_same(a));
}

// Libraries loaded and unloaded in turn: the loader may give the next one the record the
// last one had, and the answers must still be the new library's.
TEST(IndexedDladdr, ALibraryLoadedWhereAnUnloadedOneWasAnswersForItself) {
    const struct {
        const char *file, *symbol;
    } libraries[] = {{"liblzma.so.5", "lzma_code"}, {"libbz2.so.1.0", "BZ2_bzCompress"}};
    for (int round = 0; round < 4; ++round) {
        for (const auto& l : libraries) {
            SCOPED_TRACE(std::string(l.file) + " round " + std::to_string(round));
            void* handle = dlopen(l.file, RTLD_NOW | RTLD_LOCAL);
            if (!handle) GTEST_SKIP() << l.file << " is not installed";
            const auto at = reinterpret_cast<uintptr_t>(dlsym(handle, l.symbol));
            ASSERT_NE(at, 0u);
            for (uintptr_t a : {at, at + 1, at + 16}) ASSERT_NO_FATAL_FAILURE(expect_same(a));
            dlclose(handle);
            if (dlopen(l.file, RTLD_NOW | RTLD_NOLOAD)) GTEST_SKIP() << l.file << " stays loaded";
        }
    }
}

}  // namespace
