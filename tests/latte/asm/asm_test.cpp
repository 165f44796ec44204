// The assembler's layout and its errors, and the command-line tool.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "latte/asm/gfd_writer.h"
#include "latte/gfd/gfd_shader.h"
#include "tests/fixtures/child_process.h"
#include "tests/fixtures/own_process.h"
#include "tests/fixtures/temp_folder.h"
#include "tests/fixtures/write_faults.h"
#include "tests/latte/latte_test_util.h"

namespace tnrx::latte {
namespace {

using test::assemble;
using test::decode;

// Checks that the text is refused and returns the message, so that callers can compare it word for
// word. The partial output is dropped.
std::string assemble_error(const std::string& text) {
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_FALSE(assemble_latte(text, out, &error)) << text;
    return error;
}

TEST(LatteAsm, ClausesFollowTheCfListFetchClausesOnSixteenBytes) {
    // Addresses count 8-byte units from the start of the program. The five CF instructions take
    // units 0 to 4, the first ALU clause 5, the fetch 6 and 7, the second ALU clause 8 and 9, and
    // the vertex fetch starts at 10. Both fetch clauses land on an even unit, that is on sixteen
    // bytes, with no padding needed.
    const LatteProgram p =
        decode(assemble("; comment line\n"
                        "ALU            # comment after an instruction\n"
                        "    MOV R1.x, R0.x\n"
                        "TEX\n"
                        "    SAMPLE R1.xyzw, R0.xyzw, t0, s0\n"
                        "ALU\n"
                        "    MOV R1.x, L.x | LIT 1.0\n"
                        "VTX\n"
                        "    VTX_FETCH R1.xyzw, R0.x, b128\n"
                        "NOP eop\n"));
    // The message is streamed only when the assertion fails, so errors[0] is not read from an
    // empty list.
    ASSERT_TRUE(p.errors.empty()) << p.errors[0];
    ASSERT_EQ(p.cf.size(), 5u);
    EXPECT_EQ(p.cf[0].addr, 5u);   // right after the five CF slots
    EXPECT_EQ(p.cf[1].addr, 6u);   // one ALU slot, already even
    EXPECT_EQ(p.cf[2].addr, 8u);   // after two 8-byte units of the fetch
    EXPECT_EQ(p.cf[2].count, 2u);  // instruction and literal pair
    EXPECT_EQ(p.cf[3].addr, 10u);
    EXPECT_EQ(p.cf[4].end_of_program, 1);
}

TEST(LatteAsm, LabelsNameCfIndices) {
    // A label stands for the index of the next CF instruction and takes no slot itself. JUMP is 0,
    // NOP 1, ELSE 2 and the last NOP 3, so skip is 2 and done is 3. Both are used before they are
    // defined.
    const LatteProgram p =
        decode(assemble("JUMP addr=skip pop_count=1\nNOP\nskip:\nELSE addr=done\ndone:\nNOP eop\n"));
    ASSERT_TRUE(p.errors.empty());
    EXPECT_EQ(p.cf[0].addr, 2u);
    EXPECT_EQ(p.cf[2].addr, 3u);
}

TEST(LatteAsm, ErrorsNameTheLine) {
    struct Case {
        const char* text;
        const char* error;
    };
    // Numbers out of range are given one past the limit: register 128, KC0[32], lod_bias 64 and
    // pop_count 8. Literals are counted in pairs, so a group that reads just L.x is said to read
    // 2. An error in a clause line names that line, while a clause with no lines names its header
    // and a missing label names the line that uses it.
    const Case cases[] = {
        {"NOP\nFROB\n", "line 2: unknown CF instruction 'FROB'"},
        {"    MOV R1.x, R0.x\n", "line 1: a clause line before any CF instruction"},
        {"ALU\n    MOV R1.x\n", "line 2: MOV needs 1 sources"},
        {"ALU\n    MOVE R1.x, R0.x\n", "line 2: unknown ALU instruction 'MOVE'"},
        {"ALU\n    y: MOV R1.x, R0.x\n", "line 2: slot 0 runs on unit x, not y"},
        {"ALU\n    MOV R1.x, R0.x | LIT 1 2\n", "line 2: 2 literal words but the group's sources read 0"},
        {"ALU\n    MOV R1.x, L.x | LIT 1 2 3\n", "line 2: 3 literal words but the group's sources read 2"},
        {"ALU\n    MOV R1.x, R0.q\n", "line 2: 'q' is not a channel (x, y, z or w)"},
        {"ALU\n    MOV R128.x, R0.x\n", "line 2: register '128' is not a number from 0 to 127"},
        {"ALU\n    MULADD R1.x, abs(R0.x), R0.y, R0.z\n", "line 2: OP3 sources have no absolute value"},
        {"ALU\n    MOV R1.x, KC0[32].x\n", "line 2: KC0 '32' is not a number from 0 to 31"},
        {"ALU\n    MOV R1.x, R0.x |\n    MOV R1.y, R0.y |\n\n",
         "line 4: a continued ALU group ends at an empty line"},
        {"ALU\nNOP eop\n", "line 1: ALU has no clause lines"},
        {"NOP\n    MOV R1.x, R0.x\n", "line 2: clause line under NOP, which has no clause here"},
        {"TEX\n    SAMPLE R1.xyzw, R0.xyzw, t0\n",
         "line 2: SAMPLE needs a destination, a source, t<resource> and s<sampler>"},
        {"VTX\n    SAMPLE R1.xyzw, R0.xyzw, t0, s0\n",
         "line 2: SAMPLE in a vertex clause: write VTX_FETCH with op="},
        {"TEX\n    SAMPLE R1.xyzq, R0.xyzw, t0, s0\n", "line 2: select 'xyzq' needs four of xyzw01?_"},
        {"TEX\n    SAMPLE R1.xyzw, R0.xyzw, t0, s0 lod_bias=64\n",
         "line 2: lod_bias '64' is not a number from -64 to 63"},
        {"JUMP addr=nowhere\n", "line 1: no label 'nowhere'"},
        {"a:\na:\n", "line 2: label 'a' given twice"},
        {"EXPORT R1.xyzw array_size=3\n", "line 1: give either a swizzle or array_size"},
        {"ALU addr=3\n", "line 1: a clause given by number needs both addr and count"},
        {"TEX addr=4 count=1\n    SAMPLE R1.xyzw, R0.xyzw, t0, s0\n",
         "line 2: clause line under TEX, which has no clause here"},
        {"PUSH pop_count=8\n", "line 1: pop_count '8' is not a number from 0 to 7"},
        {"EXPORT R1 type=pixel base=0 frob\n", "line 1: 'frob' is not a field of EXPORT"},
    };
    for (const Case& c : cases) EXPECT_EQ(assemble_error(c.text), c.error) << c.text;
}

TEST(LatteAsm, ClauseSizeLimits) {
    std::string alu = "ALU\n";
    // One slot more than the limit, since each MOV is a group of its own without literals. The
    // error names the line of the clause header, not the line that went over.
    for (int i = 0; i < 129; ++i) alu += "    MOV R1.x, R0.x\n";
    EXPECT_EQ(assemble_error(alu), "line 1: ALU clause of 129 slots (at most 128)");
    std::string tex = "TEX\n";
    for (int i = 0; i < 17; ++i) tex += "    SAMPLE R1.xyzw, R0.xyzw, t0, s0\n";
    EXPECT_EQ(assemble_error(tex), "line 1: fetch clause of 17 instructions (at most 16)");
}

TEST(LatteAsm, RawWords) {
    // Twelve words come out: three CF instructions of two words each (0 to 5), the ALU slot (6 and
    // 7) and the fetch (8 to 11). The fetch starts at word 8, which is byte 32 and so already on
    // sixteen bytes. It is given three words, and the fourth is filled with 0.
    const std::vector<uint8_t> b = assemble(
        "CF_WORDS 0x12345678 0x9ABCDEF0\nALU\n    WORDS 1 0x80000000\n"
        "TEX\n    WORDS 0x10 2 3\n");
    // Puts each word together from its bytes, lowest first, so the check does not depend on the
    // byte order of the machine.
    const auto word = [&](std::size_t i) {
        return uint32_t{b[4 * i]} | (uint32_t{b[4 * i + 1]} << 8) | (uint32_t{b[4 * i + 2]} << 16) |
               (uint32_t{b[4 * i + 3]} << 24);
    };
    ASSERT_EQ(b.size(), 4u * 12);
    EXPECT_EQ(word(0), 0x12345678u);
    EXPECT_EQ(word(1), 0x9ABCDEF0u);
    EXPECT_EQ(word(6), 1u);
    EXPECT_EQ(word(7), 0x80000000u);
    EXPECT_EQ(word(8), 0x10u);
    EXPECT_EQ(word(11), 0u);
}

// The command goes through the shell, so redirections and pipes work, and for a pipe the code is
// that of its last command. A command that did not exit normally gives -1, which matches no code
// expected here.
int run(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(LatteAsmTool, AssemblesDisassemblesAndListsGfdShaders) {
    TempFolder dir;
    const std::string tool = TNRX_LATTE_ASM;
    const std::string program = "ALU\n    MOV R1.x, L.x | LIT 2.0\nEXPORT_DONE R1.xyzw type=pixel eop\n";
    dir.write("p.txt", program);
    ASSERT_EQ(run(tool + " " + (dir / "p.txt").string() + " " + (dir / "p.bin").string()), 0);
    const std::string bin = dir.read("p.bin");
    // The tool's output has to be the same bytes that the library gives in this process.
    EXPECT_EQ(std::vector<uint8_t>(bin.begin(), bin.end()), assemble(program));

    ASSERT_EQ(run(tool + " -d " + (dir / "p.bin").string() + " > " + (dir / "p.out").string()), 0);
    // The listing is not the source text: the unit x is written out, eop becomes end_of_program,
    // and the literal appears as raw bits. 2.0 is 0x40000000, and the unused second word of the
    // pair is 0.
    EXPECT_EQ(dir.read("p.out"),
              "ALU\n    x: MOV R1.x, L.x | LIT 0x40000000 0x00000000\n"
              "EXPORT_DONE R1.xyzw type=pixel end_of_program\n");
    // Bytes that are no program are listed as far as they decode, and fail.
    for (const char* bytes : {"no program, only text", "\xff\xff\xff\xff\xff\xff\xff\xff"}) {
        dir.write("junk.bin", bytes);
        // The error goes into the listing on stdout, after whatever could be decoded, and the exit
        // code is 1.
        EXPECT_EQ(run(tool + " -d " + (dir / "junk.bin").string() + " > " + (dir / "junk.out").string()), 1)
            << bytes;
        EXPECT_NE(dir.read("junk.out").find("; error: "), std::string::npos) << bytes;
    }

    // The same program with .pixel and .inputs lines in front comes out as a GFD file holding one
    // shader. Its program bytes have to equal those assembled without these lines.
    dir.write("s.txt", ".pixel\n.inputs 0\n" + program);
    ASSERT_EQ(run(tool + " " + (dir / "s.txt").string() + " " + (dir / "s.gfd").string()), 0);
    const std::string gfd = dir.read("s.gfd");
    std::vector<GfdShader> shaders;
    std::string error;
    ASSERT_TRUE(parse_gfd(reinterpret_cast<const uint8_t*>(gfd.data()), gfd.size(), shaders, &error))
        << error;
    ASSERT_EQ(shaders.size(), 1u);
    EXPECT_EQ(shaders[0].program, assemble(program));
    ASSERT_EQ(run(tool + " -g " + (dir / "s.gfd").string() + " > " + (dir / "g.out").string()), 0);
    // rfind from position 0 can match only at the very start, so this checks that the listing
    // begins with the shader's kind and key.
    EXPECT_EQ(dir.read("g.out").rfind(
                  "; pixel shader " + shader_key_text(shader_key_hash(shaders[0])) + "\nALU\n", 0),
              0u);

    dir.write("bad.txt", "ALU\n    MOV R1.x\n");
    EXPECT_EQ(
        run(tool + " " + (dir / "bad.txt").string() + " " + (dir / "bad.bin").string() + " 2>/dev/null"), 1);
    // A call without arguments gives 2, which sets wrong usage apart from input that fails with 1.
    EXPECT_EQ(run(tool + " 2>/dev/null"), 2);
}

// An output that cannot be written (full, read-only or missing folder, or one below a
// plain file): exit 1 with one line that names the path and the reason, and an older
// output left as it was with nothing beside it.
class LatteAsmToolFaults : public testing::TestWithParam<WriteFaultCase> {};

TEST_P(LatteAsmToolFaults, AnOutputThatCannotBeWrittenIsNamedWithItsReason) {
    if (!alone_in_process()) return;
    TempFolder dir;
    dir.write("p.txt", "ALU\n    MOV R1.x, L.x | LIT 2.0\nEXPORT_DONE R1.xyzw type=pixel eop\n");
    WriteFaultFolder f;
    // The folder starts with an older p.bin, so that untouched() can tell whether the failed write
    // changed it or left something beside it. The source and err.txt lie outside that folder and
    // stay usable.
    if (!f.prepare(GetParam().fault, dir / "out", {{"p.bin", "an older output"}}))
        GTEST_SKIP() << "no mount namespace here";
    const std::string tool = TNRX_LATTE_ASM;
    EXPECT_EQ(run(tool + " " + (dir / "p.txt").string() + " " + f.target("p.bin").string() + " 2> " +
                  (dir / "err.txt").string()),
              1);
    EXPECT_EQ(dir.read("err.txt"), "tnrx_latte_asm: cannot write " + f.reason("p.bin", false) + "\n");
    EXPECT_TRUE(f.untouched()) << f.listing();
}
// Runs the test above once for each entry of kWriteFaults, with names from write_fault_name.
INSTANTIATE_TEST_SUITE_P(Faults, LatteAsmToolFaults, testing::ValuesIn(kWriteFaults), write_fault_name);

// An output that is no plain file: a device or the tool's own stdout is written in place,
// never replaced by a file; /dev/full tells its reason.
TEST(LatteAsmTool, AnOutputThatIsADeviceOrADescriptorIsWrittenInPlace) {
    TempFolder dir;
    dir.write("p.txt", "ALU\n    MOV R1.x, L.x | LIT 2.0\nEXPORT_DONE R1.xyzw type=pixel eop\n");
    const std::string tool = TNRX_LATTE_ASM, in = (dir / "p.txt").string();
    ASSERT_EQ(run(tool + " " + in + " " + (dir / "p.bin").string()), 0);
    const std::string program = dir.read("p.bin");
    ASSERT_FALSE(program.empty());
    // /proc/self is looked up by the tool, so this path leads to the tool's own stdout, which the
    // shell has already sent to stdout.bin.
    EXPECT_EQ(run(tool + " " + in + " /proc/self/fd/1 > " + (dir / "stdout.bin").string()), 0);
    EXPECT_EQ(dir.read("stdout.bin"), program);
    // The exit code here is that of cat, so it is the comparison of piped.bin that shows whether
    // the tool wrote its output.
    EXPECT_EQ(run(tool + " " + in + " /dev/stdout | cat > " + (dir / "piped.bin").string()), 0);
    EXPECT_EQ(dir.read("piped.bin"), program);
    EXPECT_EQ(run(tool + " " + in + " /dev/null"), 0);
    // Had the tool put a new file in place of its output path, /dev/null would now be a plain
    // file.
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
    // Writing to /dev/full fails with ENOSPC, which gives a full disk without filling one.
    EXPECT_EQ(run(tool + " " + in + " /dev/full 2> " + (dir / "err.txt").string()), 1);
    EXPECT_EQ(dir.read("err.txt"),
              std::string("tnrx_latte_asm: cannot write /dev/full: ") + std::strerror(ENOSPC) + "\n");
}

// `tnrx_latte_asm -d p.bin | head -n 3` with the reader gone before the listing is written:
// the listing is dropped, the tool ends with its own code (not by SIGPIPE) and says so once.
TEST(LatteAsmTool, AListingToAReaderThatHasGoneIsDroppedAndTold) {
    TempFolder dir;
    dir.write("p.txt", "ALU\n    MOV R1.x, L.x | LIT 2.0\nEXPORT_DONE R1.xyzw type=pixel eop\n");
    ASSERT_EQ(
        run(std::string(TNRX_LATTE_ASM) + " " + (dir / "p.txt").string() + " " + (dir / "p.bin").string()),
        0);
    int fds[2];
    // The read end is closed before the tool starts, so its writes find no reader from the first
    // one on and the result does not depend on timing. O_CLOEXEC keeps this process's own
    // descriptors of the pipe from staying open in the tool, where a leftover read end would count
    // as a reader.
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    ::close(fds[0]);
    ChildSetup tool;
    tool.argv = {TNRX_LATTE_ASM, "-d", (dir / "p.bin").string()};
    tool.out = fds[1];
    tool.err = ::open((dir / "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const pid_t pid = start_child(tool);
    ::close(fds[1]);
    ::close(tool.err);
    ASSERT_GT(pid, 0);
    // A reader that has gone is no failure, so the code is 0. Death by SIGPIPE would not be a
    // normal exit.
    EXPECT_EQ(wait_child(pid), 0);
    EXPECT_EQ(dir.read("err.txt"), "output: the reader of stdout has gone; the rest of it is dropped\n");
}

}  // namespace
}  // namespace tnrx::latte
