// One run of BINDLE's reader for bench/run-readers that shows members in
// memory without copying them (lib_map_entry) and looks at the first and
// the last byte of each: what a program pays that needs a few bytes of a
// large member. With --check every byte goes through the CRC-32, so the
// view is checked whole.
#include "library_index.h"
#include "library_reader.h"
#include "readers_common.h"

int main(int argc, char** argv) {
    bench::Arguments arguments = bench::parse_arguments(argc, argv);
    const char* program = arguments.program;
    if (arguments.operation != bench::Operation::load) bench::fail(program, "only loads are mapped", nullptr);
    bench::Tally tally;
    tally.check = arguments.check;

    double start = bench::now();
    LibHandle library = lib_open_read_only(arguments.archive);
    if (!library) bench::fail(program, "not a library", arguments.archive);
    LibEntry* directory = lib_read_directory(library);
    if (!directory) bench::fail(program, "cannot read the directory of", arguments.archive);
    LibIndex* index = lib_index_directory(directory);
    if (!index) bench::fail(program, "out of memory", nullptr);
    for (const std::string& name : arguments.names) {
        const LibEntry* entry = lib_index_find(index, name.c_str());
        if (!entry) bench::fail(program, "no member", name.c_str());
        LibMapping* mapping = nullptr;
        const void* view = lib_map_entry(library, entry, &mapping);
        if (!view) bench::fail(program, "cannot map", name.c_str());
        const volatile uint8_t* bytes = static_cast<const volatile uint8_t*>(view);
        ++tally.members;
        tally.bytes += entry->size;
        if (tally.check)
            tally.sum += bench::crc32(view, entry->size);
        else if (entry->size > 0)
            tally.sum += bytes[0] + bytes[entry->size - 1];
        lib_unmap(mapping);
    }
    double seconds = bench::now() - start;

    lib_free_index(index);
    lib_free_directory(directory);
    lib_close(library);
    bench::report("bindle-mapped", arguments, tally, seconds);
    return 0;
}
