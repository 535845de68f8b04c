// One run of BINDLE's reader for bench/run-readers (see readers_common.h for
// the command line and what is timed).
//
// Members are found by exact name through an index of the directory
// (lib_index_directory, lib_index_find), or with --walk by walking the
// directory list (lib_find_entry), and loaded with lib_load_entry into a new
// block each.
#include "library_index.h"
#include "library_reader.h"
#include "readers_common.h"

int main(int argc, char** argv) {
    bool walk = false;
    bench::Arguments arguments = bench::parse_arguments(argc, argv, "--walk", &walk);
    const char* program = arguments.program;
    bench::Tally tally;
    tally.check = arguments.check;

    double start = bench::now();
    LibHandle library = lib_open_read_only(arguments.archive);
    if (!library) bench::fail(program, "not a library", arguments.archive);
    LibEntry* directory = lib_read_directory(library);
    if (!directory) bench::fail(program, "cannot read the directory of", arguments.archive);
    LibIndex* index = nullptr;
    if (arguments.operation == bench::Operation::directory) {
        for (const LibEntry* entry = directory; entry; entry = entry->next) ++tally.members;
    } else {
        if (!walk && !(index = lib_index_directory(directory))) bench::fail(program, "out of memory", nullptr);
        for (const std::string& name : arguments.names) {
            const char* wanted = name.c_str();
            const LibEntry* entry = walk ? lib_find_entry(directory, wanted) : lib_index_find(index, wanted);
            if (!entry) bench::fail(program, "no member", name.c_str());
            void* block = lib_load_entry(library, entry, nullptr);
            if (!block) bench::fail(program, "cannot load", name.c_str());
            tally.add(block, entry->size);
            lib_free_member(block);
        }
    }
    double seconds = bench::now() - start;

    lib_free_index(index);
    lib_free_directory(directory);
    lib_close(library);
    bench::report(walk ? "bindle-walk" : "bindle", arguments, tally, seconds);
    return 0;
}
