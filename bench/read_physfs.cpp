// One run of PhysicsFS on a zip file for bench/run-readers (see
// readers_common.h for the command line and what is timed).
//
// The zip is mounted at the root of PhysicsFS's search path; a member is
// opened by name with PHYSFS_openRead, its length taken and its bytes read
// into a new block. PHYSFS_init comes before the clock starts, as a program
// calls it once however many archives it reads.
#include <physfs.h>

#include "readers_common.h"

namespace {

const char* last_error() { return PHYSFS_getErrorByCode(PHYSFS_getLastErrorCode()); }

}  // namespace

int main(int argc, char** argv) {
    bench::Arguments arguments = bench::parse_arguments(argc, argv);
    const char* program = arguments.program;
    bench::Tally tally;
    tally.check = arguments.check;
    if (!PHYSFS_init(argv[0])) bench::fail(program, "PHYSFS_init", last_error());

    double start = bench::now();
    if (!PHYSFS_mount(arguments.archive, nullptr, 0)) bench::fail(program, arguments.archive, last_error());
    char** listing = nullptr;
    if (arguments.operation == bench::Operation::directory) {
        listing = PHYSFS_enumerateFiles("/");
        if (!listing) bench::fail(program, "PHYSFS_enumerateFiles", last_error());
        for (char** name = listing; *name; ++name) ++tally.members;
    } else {
        for (const std::string& name : arguments.names) {
            PHYSFS_File* file = PHYSFS_openRead(name.c_str());
            if (!file) bench::fail(program, name.c_str(), last_error());
            PHYSFS_sint64 length = PHYSFS_fileLength(file);
            void* block = length > 0 ? malloc(static_cast<size_t>(length)) : nullptr;
            if (!block) bench::fail(program, "cannot take a block for", name.c_str());
            if (PHYSFS_readBytes(file, block, static_cast<PHYSFS_uint64>(length)) != length)
                bench::fail(program, name.c_str(), last_error());
            PHYSFS_close(file);
            tally.add(block, static_cast<uint64_t>(length));
            free(block);
        }
    }
    double seconds = bench::now() - start;

    PHYSFS_freeList(listing);
    PHYSFS_deinit();
    bench::report("physfs", arguments, tally, seconds);
    return 0;
}
