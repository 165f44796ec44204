/*
 * Builds the same small title in two forms for the dump tests: make_title_folder writes it to
 * disk, and add_title puts the same entries into a WuaWriter. Both take their metadata text from
 * the XML functions here, so a folder and an archive title made from one TitleDesc agree.
 * expectation() hashes good_exe(), which ties the accepted digest to the bytes the tests write.
 */
#include "tests/fs/dump_fixtures.h"

#include <cstdio>
#include <string>

namespace tnrx::fs::test {

namespace {

// The version is four hex digits here, so 32 is written as 0020, while meta_xml writes it as 32.
std::string app_xml(const TitleDesc& s) {
    char buf[512];
    std::snprintf(buf, sizeof buf,
                  "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<app type=\"complex\" access=\"777\">\n"
                  "  <version type=\"unsignedInt\" length=\"4\">16</version>\n"
                  "  <title_id type=\"hexBinary\" length=\"8\">%016llX</title_id>\n"
                  "  <title_version type=\"hexBinary\" length=\"2\">%04X</title_version>\n</app>\n",
                  static_cast<unsigned long long>(s.id), s.version);
    return buf;
}

std::string meta_xml(const TitleDesc& s) {
    char buf[512];
    std::snprintf(buf, sizeof buf,
                  "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<menu type=\"complex\" access=\"777\">\n"
                  "  <title_id type=\"hexBinary\" length=\"8\">%016llx</title_id>\n"
                  "  <title_version type=\"unsignedInt\" length=\"4\">%u</title_version>\n</menu>\n",
                  static_cast<unsigned long long>(s.id), s.version);
    return buf;
}

}  // namespace

Bytes good_exe() {
    Bytes b = random_bytes(70000, 32);  // more than one archive block
    b[0] = 0x7F;
    return b;
}

// Differs from good_exe() already in length, 50000 bytes against 70000.
Bytes old_exe() { return random_bytes(50000, 16); }

DumpExpectation expectation() {
    DumpExpectation e;
    e.base_title_id = kBaseId;
    e.update_title_id = kUpdateId;
    e.required_update_version = 32;
    e.executable_name = kExeName;
    Bytes exe = good_exe();
    e.executable_sha1 = sha1_hex(exe.data(), exe.size());
    return e;
}

void make_title_folder(const std::filesystem::path& dir, const TitleDesc& s) {
    if (s.meta_xml) {
        write_text(dir / "meta/meta.xml", meta_xml(s));
        // A title folder needs its code folder, and without app.xml or an executable nothing else
        // would create it.
        std::filesystem::create_directories(dir / "code");
    } else {
        write_text(dir / "code/app.xml", app_xml(s));
    }
    // An empty Bytes still writes a file of zero bytes; only nullopt leaves the executable out.
    if (s.exe) write_file(dir / "code" / kExeName, *s.exe);
    write_text(dir / "content/data.bin", "content");
}

void add_title(WuaWriter& w, std::string_view root, const TitleDesc& s) {
    std::string r(root);
    if (s.meta_xml) {
        w.add_text(r + "/meta/meta.xml", meta_xml(s));
        w.add_folder(r + "/code");
    } else {
        w.add_text(r + "/code/app.xml", app_xml(s));
    }
    if (s.exe) w.add_file(r + "/code/" + kExeName, *s.exe);
    w.add_text(r + "/content/data.bin", "content");
}

}  // namespace tnrx::fs::test
