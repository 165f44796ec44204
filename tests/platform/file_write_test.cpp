// The one way files are written: whole files and streams under the four refusals (a full
// disk, a read-only folder, a folder that cannot be made, a folder that is a file), each
// told with the path of the call that failed and its reason, the old file left whole and
// nothing partial beside it; and the healthy paths they must not break.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/file_write.h"
#include "platform/rewrite_temporary.h"
#include "platform/stream_file.h"
#include "tests/fixtures/fifo_reader.h"
#include "tests/fixtures/own_process.h"
#include "tests/fixtures/temp_folder.h"
#include "tests/fixtures/write_faults.h"

namespace {

using tnrx::platform::StreamFile;
using tnrx::platform::StreamPlacing;
using tnrx::platform::WriteError;

std::string read_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

TEST(MakeFolders, MakesWhatIsMissingAndNamesTheFolderThatStopsIt) {
    TempFolder temp;
    temp.write("plain", "x");
    struct Row {
        const char* folder;
        const char* failed_at;  // nullptr: made
        int error;
    };
    const Row rows[] = {
        {"", nullptr, 0},
        {"a", nullptr, 0},
        {"a/b/c", nullptr, 0},
        {"plain", "plain", ENOTDIR},
        {"plain/below/more", "plain", ENOTDIR},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.folder);
        const std::filesystem::path folder = temp / row.folder;
        const WriteError e = tnrx::platform::make_folders(folder);
        if (!row.failed_at) {
            EXPECT_FALSE(e) << e.text();
            EXPECT_TRUE(std::filesystem::is_directory(folder));
        } else {
            EXPECT_EQ(e.path, temp / row.failed_at);
            EXPECT_EQ(e.error, row.error);
        }
    }
    EXPECT_EQ(tnrx::platform::cannot_write_line({temp / "f", ENOSPC}),
              "cannot write " + (temp / "f").string() + ": " + std::strerror(ENOSPC));
}

TEST(WriteFile, AHealthyWriteMakesItsFolderAndReplacesTheOldFile) {
    TempFolder temp;
    temp.write("old.ini", "old\n");
    EXPECT_FALSE(tnrx::platform::write_file(temp / "old.ini", std::string("new\n")));
    EXPECT_EQ(read_file(temp / "old.ini"), "new\n");
    tnrx::platform::WriteFileOptions options;
    options.make_parent = true;
    EXPECT_FALSE(tnrx::platform::write_file(temp / "x/y/z.bin", std::string("zz"), options));
    EXPECT_EQ(read_file(temp / "x/y/z.bin"), "zz");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp.path()), {}), 2);
}

// Each refusal, for a whole file and a stream in both placings, with and without making
// the folder: the failure names what the fixture says, and the folder is as it was. A
// stream written as it goes has truncated an old file before a full disk stops it; it
// leaves only that file, holding what fitted.
class WriteRefusals : public testing::TestWithParam<WriteFaultCase> {};

TEST_P(WriteRefusals, AreToldWithTheirPathAndReasonAndLeaveTheFolderAsItWas) {
    if (!alone_in_process()) return;
    TempFolder temp;
    WriteFaultFolder f;
    if (!f.prepare(GetParam().fault, temp.path(), {{"data.bin", "old bytes"}}))
        GTEST_SKIP() << "no mount namespace here";
    const std::string big(256 * 1024, 'n');  // more than a full tmpfs's last page
    for (const bool make_parent : {false, true}) {
        SCOPED_TRACE(make_parent ? "making the folder" : "in the folder as it is");
        tnrx::platform::WriteFileOptions options;
        options.make_parent = make_parent;
        const WriteError whole = tnrx::platform::write_file(f.target("data.bin"), big, options);
        EXPECT_EQ(whole.text(), f.reason("data.bin", make_parent));
        EXPECT_TRUE(f.untouched()) << f.listing() << "expected:\n" << f.expected();

        for (const StreamPlacing placing : {StreamPlacing::whole_at_close, StreamPlacing::as_it_goes}) {
            SCOPED_TRACE(placing == StreamPlacing::as_it_goes ? "as it goes" : "whole at close");
            int told = 0;
            WriteError first;
            {
                StreamFile stream;
                stream.on_failure = [&](const WriteError& e) {
                    ++told;
                    first = e;
                };
                stream.open(f.target("data.bin"), make_parent, placing);
                for (int i = 0; i < 8; ++i) stream.write(big);
                stream.write_at(0, "HEAD", 4);
                EXPECT_TRUE(stream.failed());
                EXPECT_EQ(stream.close().text(), f.reason("data.bin", make_parent));
            }
            EXPECT_EQ(told, 1);
            EXPECT_EQ(first.text(), f.reason("data.bin", make_parent));
            if (placing == StreamPlacing::as_it_goes && GetParam().fault == WriteFault::full_disk) {
                // What fitted, and the header written over its start after the failure.
                const std::string kept = read_file(f.folder() / "data.bin");
                ASSERT_GE(kept.size(), 4u);
                EXPECT_EQ(kept, "HEAD" + big.substr(4, kept.size() - 4));
                // Put back, so that the check below covers the rest of the folder.
                std::ofstream(f.folder() / "data.bin", std::ios::binary) << "old bytes";
            }
            EXPECT_TRUE(f.untouched()) << f.listing() << "expected:\n" << f.expected();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, WriteRefusals, testing::ValuesIn(kWriteFaults), write_fault_name);

std::string stream_lines(StreamFile& stream) {
    std::string expected = "????";
    stream.write("????", 4);
    for (int i = 0; i < 5000; ++i) {  // past the buffer several times
        stream.print("line %d\n", i);
        expected += "line " + std::to_string(i) + "\n";
    }
    EXPECT_TRUE(stream.write_at(0, "HEAD", 4));
    expected.replace(0, 4, "HEAD");
    return expected;
}

// A capture is at its path as it is written: what flush() handed over is there before
// close (and would be after a kill), with the header filled in later; no temporary.
TEST(StreamFile, AsItGoesTheBytesAreAtThePathBeforeClose) {
    TempFolder temp;
    temp.write("capture.wav", std::string(100000, 'o'));
    StreamFile stream;
    int told = 0;
    stream.on_failure = [&](const WriteError&) { ++told; };
    ASSERT_FALSE(stream.open(temp / "capture.wav"));
    EXPECT_EQ(read_file(temp / "capture.wav"), "") << "truncated at open";
    const std::string expected = stream_lines(stream);
    ASSERT_TRUE(stream.flush());
    EXPECT_EQ(read_file(temp / "capture.wav"), expected);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp.path()), {}), 1);
    stream.write("tail", 4);
    EXPECT_FALSE(stream.close());
    EXPECT_EQ(told, 0);
    EXPECT_EQ(read_file(temp / "capture.wav"), expected + "tail");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp.path()), {}), 1);
}

// Whole at close (an archive): the old file stays until close puts the new one in place,
// and a discarded stream leaves it as it was.
TEST(StreamFile, WholeAtCloseTheFileAppearsAtCloseAndTheOldOneStaysUntilThen) {
    TempFolder temp;
    temp.write("out.wua", "old archive");
    StreamFile stream;
    int told = 0;
    stream.on_failure = [&](const WriteError&) { ++told; };
    ASSERT_FALSE(stream.open(temp / "out.wua", false, StreamPlacing::whole_at_close));
    const std::string expected = stream_lines(stream);
    ASSERT_TRUE(stream.flush());
    EXPECT_EQ(stream.size(), expected.size());
    EXPECT_EQ(read_file(temp / "out.wua"), "old archive");
    EXPECT_FALSE(stream.close());
    EXPECT_EQ(told, 0);
    EXPECT_EQ(read_file(temp / "out.wua"), expected);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp.path()), {}), 1);

    StreamFile dropped;
    ASSERT_FALSE(dropped.open(temp / "out.wua", false, StreamPlacing::whole_at_close));
    dropped.write("half an archive");
    dropped.discard();
    EXPECT_EQ(read_file(temp / "out.wua"), expected);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp.path()), {}), 1);

    // A header past what was written is a caller's fault, told like any other.
    StreamFile again;
    again.on_failure = [&](const WriteError&) { ++told; };
    ASSERT_FALSE(again.open(temp / "out.wua", false, StreamPlacing::whole_at_close));
    EXPECT_FALSE(again.write_at(0, "HEAD", 4));
    EXPECT_EQ(told, 1);
    EXPECT_TRUE(again.close());
    EXPECT_EQ(read_file(temp / "out.wua"), expected);
}

// What a path is, for the whole-file writer and for a stream: links are followed (a
// dangling one makes its target when the target's folder is there, and names the target
// when it is not), a FIFO, a device and a descriptor of /proc are written in place, a
// folder is refused at open. Links stay links, and no temporary is left anywhere.
TEST(WritePaths, EachKindOfPathIsWrittenAsWhatItIs) {
    TempFolder temp;
    const std::string payload = "payload\n";
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    // A shell's "3>file": the descriptor of a plain file, written through /proc.
    const int plain_fd =
        ::open((temp / "fd-file.bin").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(plain_fd, 0);
    const std::string plain_fd_name = std::to_string(plain_fd);
    struct Row {
        const char* name;
        std::filesystem::path path;
        std::filesystem::path written;  // where the payload must be; empty: nowhere on disk
        std::filesystem::path failed;   // the path the failure names; empty: no failure
        int error = 0;
    };
    temp.write("plain.bin", "old");
    temp.write("real/target.bin", "old");
    std::filesystem::create_symlink("real/target.bin", temp / "link.bin");
    std::filesystem::create_symlink("link.bin", temp / "link-to-link.bin");
    std::filesystem::create_symlink(temp / "real/new.bin", temp / "dangling.bin");
    std::filesystem::create_symlink("unmounted/drive/files.sav", temp / "lost.sav");
    ASSERT_EQ(::mkfifo((temp / "fifo").c_str(), 0600), 0);
    std::filesystem::create_symlink(temp / "fifo", temp / "link-to-fifo");
    temp.make_dir("folder");
    const Row rows[] = {
        {"plain file", temp / "plain.bin", temp / "plain.bin", {}},
        {"link", temp / "link.bin", temp / "real/target.bin", {}},
        {"link to a link", temp / "link-to-link.bin", temp / "real/target.bin", {}},
        {"dangling link, folder there", temp / "dangling.bin", temp / "real/new.bin", {}},
        {"dangling link, folder missing", temp / "lost.sav", {}, temp / "unmounted/drive/files.sav", ENOENT},
        {"FIFO with a reader", temp / "fifo", {}, {}},
        {"link to a FIFO", temp / "link-to-fifo", {}, {}},
        {"/dev/null", "/dev/null", {}, {}},
        {"/dev/full", "/dev/full", {}, "/dev/full", ENOSPC},
        {"/proc/self/fd of a pipe", "/proc/self/fd/" + std::to_string(pipe_fds[1]), {}, {}},
        {"/proc/self/fd of a plain file", "/proc/self/fd/" + plain_fd_name, temp / "fd-file.bin", {}},
        {"/dev/fd of a plain file", "/dev/fd/" + plain_fd_name, temp / "fd-file.bin", {}},
        {"folder", temp / "folder", {}, temp / "folder", EISDIR},
    };
    for (const Row& row : rows) {
        for (const bool stream : {false, true}) {
            SCOPED_TRACE(std::string(row.name) + (stream ? ", stream" : ", whole file"));
            ASSERT_EQ(::ftruncate(plain_fd, 0), 0);
            // A FIFO's reader, which gets every byte once the writer closes.
            const bool fifo = std::string(row.name).find("FIFO") != std::string::npos;
            std::optional<FifoReader> reader;
            if (fifo) reader.emplace(temp / "fifo");
            WriteError failure;
            int told = 0;
            if (stream) {
                StreamFile file;
                file.on_failure = [&](const WriteError&) { ++told; };
                if (!file.open(row.path, true)) {
                    file.write("P" + payload.substr(1));
                    // Still buffered, so even a FIFO's header can be filled in.
                    EXPECT_TRUE(file.write_at(0, "p", 1));
                }
                failure = file.close();
            } else {
                tnrx::platform::WriteFileOptions options;
                options.make_parent = true;  // never a link's folder
                failure = tnrx::platform::write_file(row.path, payload, options);
            }
            const std::string fifo_got = reader ? reader->finish() : std::string();
            EXPECT_FALSE(reader && reader->timed_out());
            if (row.failed.empty()) {
                EXPECT_FALSE(failure) << failure.text();
                EXPECT_EQ(told, 0);
            } else {
                EXPECT_EQ(failure.path, row.failed);
                EXPECT_EQ(failure.error, row.error) << failure.text();
                EXPECT_EQ(told, stream ? 1 : 0);
            }
            if (!row.written.empty()) {
                EXPECT_EQ(read_file(row.written), payload);
            }
            if (fifo) {
                EXPECT_EQ(fifo_got, payload);
            }
            if (row.path == "/proc/self/fd/" + std::to_string(pipe_fds[1])) {
                char buffer[64] = {};
                EXPECT_EQ(::read(pipe_fds[0], buffer, sizeof buffer), static_cast<ssize_t>(payload.size()));
                EXPECT_EQ(std::string(buffer), payload);
            }
        }
    }
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    ::close(plain_fd);
    for (const char* link : {"link.bin", "link-to-link.bin", "dangling.bin", "lost.sav", "link-to-fifo"})
        EXPECT_TRUE(std::filesystem::is_symlink(temp / link)) << link;
    EXPECT_TRUE(std::filesystem::is_fifo(temp / "fifo"));
    EXPECT_FALSE(std::filesystem::exists(temp / "unmounted"));
    EXPECT_TRUE(std::filesystem::is_empty(temp / "folder"));
    for (const auto& e : std::filesystem::recursive_directory_iterator(temp.path()))
        EXPECT_FALSE(tnrx::platform::is_rewrite_temporary(e.path().filename().string())) << e.path();
}

// write_at says whether it changed the bytes: a plain file (also one reached through a
// descriptor of /proc, where the stream starts after what the file held) takes a header
// after its bytes went out; a pipe cannot take it back, and its reader gets the bytes as
// they were, with nothing told.
TEST(StreamFile, WriteAtChangesBytesThatWentOutOnlyWhereItCanSeek) {
    TempFolder temp;
    temp.write("held.bin", "held\n");
    const int held = ::open((temp / "held.bin").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(held, 0);
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    struct Row {
        const char* name;
        std::filesystem::path path;
        bool seekable;
        std::filesystem::path file;  // where the bytes are read back; empty: the pipe
        std::string before;          // what the file keeps ahead of the stream
    };
    const Row rows[] = {
        {"plain file", temp / "plain.bin", true, temp / "plain.bin", ""},
        {"/proc/self/fd of a plain file", "/proc/self/fd/" + std::to_string(held), true, temp / "held.bin",
         "held\n"},
        {"/proc/self/fd of a pipe", "/proc/self/fd/" + std::to_string(pipe_fds[1]), false, {}, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        StreamFile stream;
        int told = 0;
        stream.on_failure = [&](const WriteError&) { ++told; };
        ASSERT_FALSE(stream.open(row.path));
        EXPECT_EQ(stream.seekable(), row.seekable);
        stream.write("????body");
        ASSERT_TRUE(stream.flush());
        EXPECT_EQ(stream.reached(), 8u);
        EXPECT_EQ(stream.write_at(0, "HEAD", 4), row.seekable);
        EXPECT_FALSE(stream.close());
        EXPECT_EQ(told, 0);
        const std::string expected = row.before + (row.seekable ? "HEADbody" : "????body");
        if (row.file.empty()) {
            char got[64] = {};
            EXPECT_EQ(::read(pipe_fds[0], got, sizeof got), 8);
            EXPECT_EQ(std::string(got), expected);
        } else {
            EXPECT_EQ(read_file(row.file), expected);
        }
    }
    ::close(held);
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
}

// A link another user planted in a shared sticky folder (as /tmp is) is refused as the
// kernel refuses it (fs.protected_symlinks): the file it leads to stays as it was, and a
// dangling one makes no file where its planter chose. A link of one's own there is
// followed.
TEST(WritePaths, ALinkPlantedByAnotherUserInASharedFolderIsRefused) {
    std::ifstream setting("/proc/sys/fs/protected_symlinks");
    int protect = 0;
    setting >> protect;
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the link to another user";
    if (protect == 0) GTEST_SKIP() << "fs.protected_symlinks is 0 here";
    TempFolder temp;
    temp.write("victim.txt", "mine\n");
    temp.make_dir("shared");
    ASSERT_EQ(::chmod((temp / "shared").c_str(), 01777), 0);
    std::filesystem::create_symlink(temp / "victim.txt", temp / "shared/cap.wav");
    std::filesystem::create_symlink(temp / "planted.txt", temp / "shared/new.wav");
    std::filesystem::create_symlink(temp / "own.txt", temp / "shared/own.wav");
    for (const char* planted : {"cap.wav", "new.wav"})
        ASSERT_EQ(::lchown((temp / "shared" / planted).c_str(), 65534, 65534), 0);
    for (const int way : {0, 1, 2}) {
        SCOPED_TRACE(way == 0 ? "whole file" : way == 1 ? "stream as it goes" : "stream whole at close");
        for (const char* planted : {"cap.wav", "new.wav"}) {
            SCOPED_TRACE(planted);
            WriteError failure;
            if (way == 0) {
                failure = tnrx::platform::write_file(temp / "shared" / planted, std::string("captured"));
            } else {
                StreamFile stream;
                stream.open(temp / "shared" / planted, false,
                            way == 1 ? StreamPlacing::as_it_goes : StreamPlacing::whole_at_close);
                stream.write("captured");
                failure = stream.close();
            }
            EXPECT_EQ(failure.error, EACCES) << failure.text();
        }
        EXPECT_EQ(read_file(temp / "victim.txt"), "mine\n");
        EXPECT_FALSE(std::filesystem::exists(temp / "planted.txt"));
        EXPECT_FALSE(tnrx::platform::write_file(temp / "shared/own.wav", std::string("own")));
        EXPECT_EQ(read_file(temp / "own.txt"), "own");
        std::filesystem::remove(temp / "own.txt");
    }
}

// A FIFO whose reader has gone: the write fails with EPIPE, told like any other failure,
// and the writer lives on (no SIGPIPE ends it).
TEST(WritePaths, AFifoWhoseReaderIsGoneIsToldAndTheWriterLivesOn) {
    // SIGPIPE kept from ending the test, as every program of Vanteo keeps it (there with a
    // handler that does nothing): a reader that went away is a failed write.
    struct PipeSignalIgnored {
        struct sigaction before {};
        PipeSignalIgnored() {
            struct sigaction ignore {};
            ignore.sa_handler = SIG_IGN;
            sigaction(SIGPIPE, &ignore, &before);
        }
        ~PipeSignalIgnored() { sigaction(SIGPIPE, &before, nullptr); }
    } ignored;
    TempFolder temp;
    ASSERT_EQ(::mkfifo((temp / "fifo").c_str(), 0600), 0);
    const std::string big(1 << 20, 'x');  // more than a pipe holds
    for (const bool stream : {false, true}) {
        SCOPED_TRACE(stream ? "stream" : "whole file");
        // A reader that leaves once the first bytes came (or after a time limit, so that a
        // write gone the wrong way fails the test instead of hanging it).
        const int reading = ::open((temp / "fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reading, 0);
        std::thread reader([reading] {
            pollfd p{reading, POLLIN, 0};
            ::poll(&p, 1, 60 * 1000);
            ::close(reading);
        });
        WriteError failure;
        int told = 0;
        if (stream) {
            StreamFile file;
            file.on_failure = [&](const WriteError&) { ++told; };
            file.open(temp / "fifo");
            file.write(big);
            file.write(big);
            failure = file.close();
        } else {
            failure = tnrx::platform::write_file(temp / "fifo", big);
        }
        reader.join();
        EXPECT_EQ(failure.path, temp / "fifo");
        EXPECT_EQ(failure.error, EPIPE) << failure.text();
        EXPECT_EQ(told, stream ? 1 : 0);
    }
    EXPECT_TRUE(std::filesystem::is_fifo(temp / "fifo"));
}

}  // namespace
