// The shader-cache builder: the content scanned for shaders, the varying locations, and
// the workers that translate and compile the shaders and write their files.
#include "latte/cache/shader_cache.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iterator>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <utility>

#include <sys/resource.h>

#include "latte/cache/cache_file_write.h"
#include "latte/cache/worker_threads.h"
#include "latte/compile/glsl_compile.h"
#include "latte/translate/latte_translator.h"
#include "platform/file_read.h"

namespace stdfs = std::filesystem;

namespace tnrx::latte {
namespace {

constexpr const char* kTranslatorVersion = "2";

// Descriptors a shader's early-written files hold until named, lent from the build's share.
class DescriptorLoan {
public:
    static constexpr int kPerShader = 2;
    DescriptorLoan() = default;
    // Takes the shader's descriptors from left when that many are left there.
    explicit DescriptorLoan(std::atomic<int>& left) {
        if (left.fetch_sub(kPerShader) >= kPerShader) {
            left_ = &left;
        } else {
            left.fetch_add(kPerShader);
        }
    }
    DescriptorLoan(DescriptorLoan&& other) noexcept : left_(std::exchange(other.left_, nullptr)) {}
    DescriptorLoan& operator=(DescriptorLoan&&) = delete;
    ~DescriptorLoan() {
        if (left_) left_->fetch_add(kPerShader);
    }
    bool granted() const { return left_ != nullptr; }

private:
    std::atomic<int>* left_ = nullptr;
};

// A shader compiled, its files written without names where descriptors allowed, waiting
// to be named.
struct CompiledShader {
    std::string name;
    const std::string* source = nullptr;
    std::vector<uint32_t> spirv;
    std::string meta;
    DescriptorLoan loan;  // given back after the files below are closed
    UnnamedFile spv_file;
    UnnamedFile meta_file;
};

// Past this many waiting shaders a worker with early files names its own.
constexpr std::size_t kMaxWaitingShaders = 64;

// The build's share of the process's descriptors for files waiting to be named: a quarter
// of its limit, so that a low limit makes the build write as a single writer would, not fail.
int descriptor_share() {
    constexpr int kEnough = 4 * DescriptorLoan::kPerShader * static_cast<int>(kMaxWaitingShaders);
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kEnough;
    return static_cast<int>(std::min<rlim_t>(limit.rlim_cur / 4, kEnough));
}

// What the workers share; each entry is handled by the one worker that took its index.
struct WorkShared {
    std::vector<ShaderMap::value_type*> work;
    std::atomic<uint64_t> next{0};
    const std::map<uint32_t, uint32_t>* varying_locations = nullptr;
    std::atomic<int> translated{0};
    std::atomic<int> written{0};
    std::mutex errors_mutex;
    std::vector<std::string>* errors = nullptr;
    stdfs::path folder;
    bool dump_glsl = false;
    bool optimise = false;
    ShaderCacheProgress* progress = nullptr;
    // Compiled shaders wait here for the one worker that names files at a time.
    std::mutex writes_mutex;
    std::vector<CompiledShader> writes;
    bool writing = false;
    std::atomic<int> descriptors_left{descriptor_share()};
    std::mutex failure_mutex;
    tnrx::platform::WriteError write_failure;  // the first one
};

void add_error(WorkShared& shared, const std::string& name, const std::string& source,
               const std::string& error) {
    std::lock_guard<std::mutex> lock(shared.errors_mutex);
    shared.errors->push_back(name + " (" + source + "): " + error);
}

// Keeps the first failure; the user is told that one, not one line per shader.
void write_failed(WorkShared& shared, const tnrx::platform::WriteError& failure) {
    std::lock_guard<std::mutex> lock(shared.failure_mutex);
    if (!shared.write_failure) shared.write_failure = failure;
    if (shared.progress) shared.progress->write_failed.store(true);
}

void shader_done(WorkShared& shared) {
    if (shared.progress) shared.progress->done.fetch_add(1);
}

void write_compiled(WorkShared& shared, CompiledShader& c) {
    try {
        tnrx::platform::WriteError failure =
            c.spv_file.name_as(shared.folder / (c.name + ".spv"), c.spirv.data(), c.spirv.size() * 4);
        if (!failure)
            failure = c.meta_file.name_as(shared.folder / (c.name + ".meta"), c.meta.data(), c.meta.size());
        if (failure) {
            write_failed(shared, failure);
            add_error(shared, c.name, *c.source, "cannot write to " + shared.folder.string());
        } else {
            shared.written.fetch_add(1);
        }
    } catch (const std::exception& e) {
        add_error(shared, c.name, *c.source, e.what());
    }
    shader_done(shared);
}

// Files are named by one worker at a time, the others going on compiling: changes to one
// folder take turns in the kernel, and workers that queue for them only spin. Their bytes
// are written before, by each worker beside the others. A worker that finds nobody naming
// names until nothing is left waiting.
void queue_writes(WorkShared& shared, CompiledShader compiled) {
    bool namer = false;
    {
        std::lock_guard<std::mutex> lock(shared.writes_mutex);
        if (!shared.writing) {
            shared.writing = namer = true;
        } else if (shared.writes.size() < kMaxWaitingShaders || !compiled.loan.granted()) {
            // A shader without early files always waits: made at naming, its files would need
            // descriptors beyond the build's share if every such worker named its own.
            shared.writes.push_back(std::move(compiled));
            return;
        }
    }
    {
        CompiledShader own = std::move(compiled);  // its descriptors go back once named
        write_compiled(shared, own);
    }
    if (!namer) return;
    std::vector<CompiledShader> batch;
    for (;;) {
        batch.clear();
        {
            std::lock_guard<std::mutex> lock(shared.writes_mutex);
            if (shared.writes.empty()) {
                shared.writing = false;
                return;
            }
            batch.swap(shared.writes);
        }
        for (CompiledShader& c : batch) write_compiled(shared, c);
    }
}

std::string hex(uint64_t v) {
    char text[24];
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(v));
    return text;
}

// Decodes, translates and compiles one shader; true when it went to be written, false
// when it failed with an error line.
bool handle_entry(WorkShared& shared, ShaderMap::value_type& item) {
    ShaderCacheEntry& entry = item.second;
    const std::string name = shader_cache_name(item.first, entry.shader.stage);
    std::string error;
    entry.decoded = decode_latte_program(entry.shader.program.data(), entry.shader.program.size());
    if (!entry.decoded.errors.empty()) {
        error = "decode: " + entry.decoded.errors.front();
    } else {
        TranslatedShader t = translate_latte_shader(entry.shader, entry.decoded, *shared.varying_locations);
        if (!t.errors.empty()) {
            error = "glsl: " + t.errors.front();
        } else {
            shared.translated.fetch_add(1);
            tnrx::platform::WriteError glsl_failure;
            if (shared.dump_glsl &&
                !write_file(shared.folder / name, t.glsl.data(), t.glsl.size(), &glsl_failure))
                write_failed(shared, glsl_failure);
            std::string message;
            std::vector<uint32_t> spirv = compile_glsl_to_spirv(t.glsl, static_cast<int>(entry.shader.stage),
                                                                name, shared.optimise, &message);
            if (spirv.empty()) {
                error = "compile: " + message;
            } else {
                DescriptorLoan loan(shared.descriptors_left);
                UnnamedFile spv_file = loan.granted()
                                           ? UnnamedFile(shared.folder, spirv.data(), spirv.size() * 4)
                                           : UnnamedFile();
                UnnamedFile meta_file =
                    loan.granted() ? UnnamedFile(shared.folder, t.meta.data(), t.meta.size()) : UnnamedFile();
                queue_writes(shared,
                             CompiledShader{name, &entry.source, std::move(spirv), std::move(t.meta),
                                            std::move(loan), std::move(spv_file), std::move(meta_file)});
                return true;
            }
        }
    }
    add_error(shared, name, entry.source, error);
    return false;
}

void shader_worker(WorkShared* shared) {
    for (;;) {
        const uint64_t i = shared->next.fetch_add(1);
        if (i >= shared->work.size()) return;
        try {
            if (handle_entry(*shared, *shared->work[i])) continue;  // counted once written
        } catch (const std::exception& e) {
            // Out of memory in one shader must not take the process down with an unjoined pool.
            add_error(*shared,
                      shader_cache_name(shared->work[i]->first, shared->work[i]->second.shader.stage),
                      shared->work[i]->second.source, e.what());
        }
        shader_done(*shared);
    }
}

// One content file to scan, and what scanning it found.
struct ScanJob {
    std::string path;    // content path
    std::string source;  // its name in the map and in errors
    ShaderMap found;
    std::vector<std::string> errors;
    std::exception_ptr failure;
};

std::vector<ScanJob> scan_jobs(const ContentReader& reader) {
    std::vector<ScanJob> jobs;
    static const char* const kFolders[][2] = {{"nativeCafe/es", "es/"},
                                              {"nativeCafe/system/ltshader", "system/ltshader/"}};
    for (const auto& folder : kFolders)
        for (const std::string& name : reader.list_content_folder(folder[0]))
            jobs.push_back({std::string(folder[0]) + "/" + name, folder[1] + name, {}, {}, {}});
    static const char* const kPackages[] = {"shaderPack.spkg", "LtUserShader/LtUserShaderPackage.lfx"};
    for (const char* package : kPackages)
        jobs.push_back({std::string("nativeCafe/") + package, package, {}, {}, {}});
    return jobs;
}

// Files are read and scanned on the workers, each into a map of its own; the maps are then
// merged in file order, so the first occurrence still wins and errors keep their order.
ShaderMap collect_with_threads(const ContentReader& reader, std::vector<std::string>& errors,
                               unsigned threads) {
    std::vector<ScanJob> jobs = scan_jobs(reader);
    std::atomic<std::size_t> next{0};
    run_on_workers(std::min<unsigned>(threads, static_cast<unsigned>(jobs.size())), [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < jobs.size();) {
            ScanJob& job = jobs[i];
            try {
                const std::optional<std::vector<uint8_t>> bytes = reader.read_content_file(job.path);
                if (bytes) scan_gfd_blobs(*bytes, job.source, job.found, job.errors);
            } catch (...) {
                job.failure = std::current_exception();  // raised on the caller's thread below
            }
        }
    });
    ShaderMap map;
    for (ScanJob& job : jobs) {
        if (job.failure) std::rethrow_exception(job.failure);
        map.merge(job.found);  // keys already present stay as they are
        for (std::string& e : job.errors) errors.push_back(std::move(e));
    }
    return map;
}

}  // namespace

std::string shader_cache_name(uint64_t key, uint32_t stage) {
    char text[40];
    const char* s = stage == 0 ? "vert" : stage == 1 ? "frag" : "geom";
    std::snprintf(text, sizeof text, "%016llx.%s", static_cast<unsigned long long>(key), s);
    return text;
}

std::string shader_cache_version_line(const std::string& game_identity) {
    return std::string("translator ") + kTranslatorVersion + " game " + game_identity + "\n";
}

bool shader_cache_is_current(const stdfs::path& cache_folder, const std::string& version_line) {
    // One byte more than the line: a longer file is not current either. What cannot be
    // read (a FIFO, a folder) is not current: the cache is made again, and its write tells.
    const tnrx::platform::FileRead read = tnrx::platform::read_regular_file(
        cache_folder / "version.txt", version_line.size() + 1, tnrx::platform::BeyondLimit::first_bytes);
    return read && read.bytes == version_line;
}

void scan_gfd_blobs(const std::vector<uint8_t>& bytes, const std::string& source, ShaderMap& map,
                    std::vector<std::string>& errors) {
    static const uint8_t kMagic[8] = {'G', 'f', 'x', '2', 0, 0, 0, 0x20};
    const std::size_t n = bytes.size();
    // Each GFD's parse walks its blocks to the end of its chain; packed files walk each block
    // about once, so a few times the file's size in 32-byte units is far more than any real
    // file needs, and keeps a file of chains that run into each other linear to scan.
    uint64_t work_left = 16 * (uint64_t{n} / 32 + 1);
    for (std::size_t i = 0; i + 32 <= n; ++i) {
        if (bytes[i] != 'G' || std::memcmp(bytes.data() + i, kMagic, 8) != 0) continue;
        std::vector<GfdShader> shaders;
        std::string error;
        if (!parse_gfd(bytes.data() + i, n - i, shaders, &error, work_left)) {
            errors.push_back(source + "+0x" + hex(i) + ": " + error);
            if (error == kGfdWorkSpent) return;
            continue;
        }
        for (GfdShader& s : shaders) {
            const uint64_t key = shader_key_hash(s);
            if (map.count(key)) continue;
            ShaderCacheEntry entry;
            entry.shader = std::move(s);
            entry.source = source;
            map.emplace(key, std::move(entry));
        }
    }
}

ShaderMap collect_game_shaders(const ContentReader& reader, std::vector<std::string>& errors) {
    return collect_with_threads(reader, errors, 1);
}

ShaderCacheBuild build_shader_cache_with_threads(const ContentReader& reader, const stdfs::path& cache_folder,
                                                 const std::string& version_line,
                                                 ShaderCacheProgress* progress, bool dump_glsl, bool optimise,
                                                 unsigned hardware_threads) {
    ShaderCacheBuild result;
    std::error_code ec;
    // A folder that cannot be made is the failure to tell; the shaders that fail to be
    // written below it are counted as usual.
    result.write_failure = tnrx::platform::make_folders(cache_folder);
    // Gone for good before any shader file is replaced: a power loss must not leave the old
    // line over files this build has only begun to write.
    if (stdfs::remove(cache_folder / "version.txt", ec)) sync_folder(cache_folder, false);

    ShaderMap map = collect_with_threads(reader, result.errors, hardware_threads);
    result.found = static_cast<int>(map.size());
    if (progress) progress->total.store(result.found);

    std::set<int> semantics;
    for (const auto& [key, entry] : map) {
        for (int s : vertex_output_semantics(entry.shader)) semantics.insert(s);
        for (int s : pixel_input_semantics(entry.shader)) semantics.insert(s);
    }
    semantics.erase(255);
    std::map<uint32_t, uint32_t> varying_locations;
    std::string varyings = "# semantic location\n";
    for (int s : semantics) {
        const uint32_t location = static_cast<uint32_t>(varying_locations.size());
        varying_locations.emplace(static_cast<uint32_t>(s), location);
        varyings += std::to_string(s) + " " + std::to_string(location) + "\n";
    }
    tnrx::platform::WriteError varyings_failure;
    write_file(cache_folder / "varyings.txt", varyings.data(), varyings.size(), &varyings_failure);

    WorkShared shared;
    for (auto& item : map) shared.work.push_back(&item);
    shared.varying_locations = &varying_locations;
    shared.errors = &result.errors;
    shared.folder = cache_folder;
    shared.dump_glsl = dump_glsl;
    shared.optimise = optimise;
    shared.progress = progress;
    if (result.write_failure || varyings_failure) {
        write_failed(shared, result.write_failure ? result.write_failure : varyings_failure);
    }
    run_on_workers(hardware_threads, [&shared] { shader_worker(&shared); });
    result.translated = shared.translated.load();
    result.written = shared.written.load();
    result.write_failure = shared.write_failure;
    if (result.found > 0 && result.written == result.found && !result.write_failure) {
        // The line vouches for every shader file: their bytes and names reach the disk
        // before it can. (The files are named without a flush each; a build that a power
        // loss cuts short has no line and is done again in full.)
        sync_folder(cache_folder, true);
        write_file(cache_folder / "version.txt", version_line.data(), version_line.size(),
                   &result.write_failure);
    }
    return result;
}

ShaderCacheBuild build_shader_cache(const ContentReader& reader, const stdfs::path& cache_folder,
                                    const std::string& version_line, ShaderCacheProgress* progress,
                                    bool dump_glsl, bool optimise) {
    return build_shader_cache_with_threads(reader, cache_folder, version_line, progress, dump_glsl, optimise,
                                           std::thread::hardware_concurrency());
}

}  // namespace tnrx::latte
