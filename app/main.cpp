// vanteo: runs the translated game linked into this program.
#include "app/entry/program_entry.h"
#include "platform/gone_reader.h"
#include "runtime/guest_tables.h"

int main(int argc, char** argv) {
    tnrx::platform::survive_gone_readers();
    return tnrx::app::vanteo_main(argc, argv, translation_executable_sha1);
}
