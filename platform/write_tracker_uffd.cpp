// userfaultfd in asynchronous write-protect mode: the kernel lifts the protection of a
// page on its first write (its own writes included) without telling anyone; the
// pagemap shows which pages lost it.
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <linux/userfaultfd.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/vmem.h"
#include "platform/write_tracker.h"

// Newer than the system headers of Debian 12.
#ifndef UFFD_USER_MODE_ONLY
#define UFFD_USER_MODE_ONLY 1
#endif
#ifndef UFFD_FEATURE_WP_UNPOPULATED
#define UFFD_FEATURE_WP_UNPOPULATED (1 << 13)
#endif
#ifndef UFFD_FEATURE_WP_ASYNC
#define UFFD_FEATURE_WP_ASYNC (1 << 15)
#endif

namespace tnrx::platform {

namespace {

// The PAGEMAP_SCAN interface of /proc/<pid>/pagemap (Linux 6.7).
struct PageRegion {
    uint64_t start;
    uint64_t end;
    uint64_t categories;
};
struct PmScanArg {
    uint64_t size;
    uint64_t flags;
    uint64_t start;
    uint64_t end;
    uint64_t walk_end;
    uint64_t vec;
    uint64_t vec_len;
    uint64_t max_pages;
    uint64_t category_inverted;
    uint64_t category_mask;
    uint64_t category_anyof_mask;
    uint64_t return_mask;
};
constexpr unsigned long kPagemapScan = _IOWR('f', 16, PmScanArg);
constexpr uint64_t kScanWpMatching = 1 << 0;
constexpr uint64_t kScanCheckWpAsync = 1 << 1;
constexpr uint64_t kPageIsWritten = 1 << 1;
constexpr uint64_t kMaxRegions = 1024;

// /proc/self/pagemap entry bits.
constexpr uint64_t kPmPresent = 1ull << 63;
constexpr uint64_t kPmSwapped = 1ull << 62;
constexpr uint64_t kPmUffdWp = 1ull << 57;

class UffdTracker final : public WriteTracker {
public:
    UffdTracker(AddressSpace& space, int uffd, int pagemap, bool scan)
        : space_(space), uffd_(uffd), pagemap_(pagemap), scan_(scan) {}
    ~UffdTracker() override {
        uffdio_range range{reinterpret_cast<uint64_t>(space_.base()), space_.size()};
        ioctl(uffd_, UFFDIO_UNREGISTER, &range);
        close(pagemap_);
        close(uffd_);
    }

    Kind kind() const override { return scan_ ? Kind::PagemapScan : Kind::PagemapRead; }

    // An armed page's first write, the kernel's own included, takes a page fault that
    // the kernel counts for the faulting thread before the write lands and after it made
    // the page show as written; the sum over the process's threads that has not moved
    // means that no armed page was written.
    bool may_have_written() override {
        rusage usage{};
        if (getrusage(RUSAGE_SELF, &usage) != 0) return true;
        const uint64_t faults = uint64_t(usage.ru_minflt) + uint64_t(usage.ru_majflt);
        const bool moved = !faults_seen_ || faults != faults_;
        faults_ = faults;
        faults_seen_ = true;
        return moved;
    }

    bool collect(uint64_t offset, uint64_t size, std::vector<uint32_t>& pages) override {
        const auto [first, last] = space_.pages_overlapping(offset, size);
        if (first >= last) return true;
        return scan_ ? collect_scan(first, last, pages) : collect_read(first, last, pages);
    }

private:
    bool collect_scan(uint64_t first, uint64_t last, std::vector<uint32_t>& pages) {
        const uint64_t base = reinterpret_cast<uint64_t>(space_.base());
        // n pages hold at most (n + 1) / 2 separate written runs: a result buffer of that
        // many regions (at most kMaxRegions; the walk then goes on where it stopped) lets
        // the kernel size its own bounce buffer, allocated on every call, to the range.
        const uint64_t want = std::min<uint64_t>((last - first + 1) / 2, kMaxRegions);
        if (regions_.size() < want) regions_.resize(want);
        uint64_t start = base + first * kPageSize;
        const uint64_t end = base + last * kPageSize;
        while (start < end) {
            PmScanArg arg{};
            arg.size = sizeof(arg);
            // Report the written pages and write-protect them again in the same walk.
            arg.flags = kScanWpMatching | kScanCheckWpAsync;
            arg.start = start;
            arg.end = end;
            arg.vec = reinterpret_cast<uint64_t>(regions_.data());
            arg.vec_len = want;
            arg.category_mask = kPageIsWritten;
            arg.return_mask = kPageIsWritten;
            int n = ioctl(pagemap_, kPagemapScan, &arg);
            if (n < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            for (int i = 0; i < n; ++i)
                for (uint64_t a = regions_[i].start; a < regions_[i].end; a += kPageSize)
                    pages.push_back(static_cast<uint32_t>((a - base) / kPageSize));
            if (arg.walk_end <= start) return false;
            start = arg.walk_end;
        }
        return true;
    }

    bool collect_read(uint64_t first, uint64_t last, std::vector<uint32_t>& pages) {
        const uint64_t base_page = reinterpret_cast<uint64_t>(space_.base()) / kPageSize;
        const uint64_t n = last - first;
        if (entries_.size() < n) entries_.resize(n);
        uint64_t done = 0;
        while (done < n) {
            ssize_t got = pread(pagemap_, entries_.data() + done, (n - done) * 8,
                                static_cast<off_t>((base_page + first + done) * 8));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0 || got % 8) return false;
            done += static_cast<uint64_t>(got) / 8;
        }
        auto written = [&](uint64_t i) {
            uint64_t e = entries_[i];
            return (e & (kPmPresent | kPmSwapped)) && !(e & kPmUffdWp);
        };
        // Written pages are reported and armed again; empty entries (never touched, never
        // armed) are armed too, so that a later read mapping the zero page is no write.
        auto needs_arming = [&](uint64_t i) { return entries_[i] == 0 || written(i); };
        for (uint64_t i = 0; i < n;) {
            if (!needs_arming(i)) {
                ++i;
                continue;
            }
            uint64_t j = i;
            for (; j < n && needs_arming(j); ++j)
                if (written(j)) pages.push_back(static_cast<uint32_t>(first + j));
            uffdio_writeprotect wp{};
            wp.range.start = (base_page + first + i) * kPageSize;
            wp.range.len = (j - i) * kPageSize;
            wp.mode = UFFDIO_WRITEPROTECT_MODE_WP;
            while (ioctl(uffd_, UFFDIO_WRITEPROTECT, &wp) != 0) {
                if (errno != EINTR && errno != EAGAIN) return false;
            }
            i = j;
        }
        return true;
    }

    AddressSpace& space_;
    int uffd_;
    int pagemap_;
    bool scan_;
    std::vector<PageRegion> regions_;
    std::vector<uint64_t> entries_;
    uint64_t faults_ = 0;
    bool faults_seen_ = false;
};

int open_userfaultfd() {
    int fd = static_cast<int>(syscall(SYS_userfaultfd, O_CLOEXEC | O_NONBLOCK | UFFD_USER_MODE_ONLY));
    if (fd < 0 && errno == EINVAL)  // kernels before 5.11 know no user-mode-only flag
        fd = static_cast<int>(syscall(SYS_userfaultfd, O_CLOEXEC | O_NONBLOCK));
    return fd;
}

}  // namespace

std::unique_ptr<WriteTracker> create_uffd_tracker(AddressSpace& space, bool use_pagemap_scan) {
    int uffd = open_userfaultfd();
    if (uffd < 0) return nullptr;
    auto fail = [&](int pagemap) -> std::unique_ptr<WriteTracker> {
        if (pagemap >= 0) close(pagemap);
        close(uffd);
        return nullptr;
    };
    uffdio_api api{};
    api.api = UFFD_API;
    api.features = UFFD_FEATURE_WP_ASYNC | UFFD_FEATURE_WP_UNPOPULATED;
    if (ioctl(uffd, UFFDIO_API, &api) != 0) return fail(-1);
    const uint64_t want = UFFD_FEATURE_WP_ASYNC | UFFD_FEATURE_WP_UNPOPULATED;
    if ((api.features & want) != want) return fail(-1);

    uffdio_register reg{};
    reg.range.start = reinterpret_cast<uint64_t>(space.base());
    reg.range.len = space.size();
    reg.mode = UFFDIO_REGISTER_MODE_WP;
    if (ioctl(uffd, UFFDIO_REGISTER, &reg) != 0) return fail(-1);

    int pagemap = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    if (pagemap < 0) return fail(-1);
    if (use_pagemap_scan) {
        // An empty walk tells whether the kernel has the ioctl.
        PmScanArg arg{};
        arg.size = sizeof(arg);
        arg.start = arg.end = reg.range.start;
        if (ioctl(pagemap, kPagemapScan, &arg) < 0) return fail(pagemap);
    }
    return std::make_unique<UffdTracker>(space, uffd, pagemap, use_pagemap_scan);
}

}  // namespace tnrx::platform
