// One run of libzip on a zip file for bench/run-readers (see
// readers_common.h for the command line and what is timed).
//
// The zip is opened read-only; a member is found by name with
// zip_name_locate, its size taken from zip_stat_index and its bytes read
// through zip_fopen_index into a new block. libzip checks each member's
// CRC-32 as it reads it, as it always does unless told to hand out the
// stored bytes unchecked.
#include <zip.h>

#include "readers_common.h"

int main(int argc, char** argv) {
    bench::Arguments arguments = bench::parse_arguments(argc, argv);
    const char* program = arguments.program;
    bench::Tally tally;
    tally.check = arguments.check;

    double start = bench::now();
    int error_code = 0;
    zip_t* archive = zip_open(arguments.archive, ZIP_RDONLY, &error_code);
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, error_code);
        bench::fail(program, arguments.archive, zip_error_strerror(&error));
    }
    if (arguments.operation == bench::Operation::directory) {
        zip_int64_t count = zip_get_num_entries(archive, 0);
        for (zip_int64_t i = 0; i < count; ++i) {
            if (!zip_get_name(archive, static_cast<zip_uint64_t>(i), 0))
                bench::fail(program, "zip_get_name", zip_strerror(archive));
            ++tally.members;
        }
    } else {
        for (const std::string& name : arguments.names) {
            zip_int64_t index = zip_name_locate(archive, name.c_str(), 0);
            if (index < 0) bench::fail(program, "no member", name.c_str());
            zip_stat_t facts;
            if (zip_stat_index(archive, static_cast<zip_uint64_t>(index), 0, &facts) != 0 ||
                !(facts.valid & ZIP_STAT_SIZE))
                bench::fail(program, name.c_str(), zip_strerror(archive));
            zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0);
            if (!file) bench::fail(program, name.c_str(), zip_strerror(archive));
            void* block = facts.size > 0 ? malloc(facts.size) : nullptr;
            if (!block) bench::fail(program, "cannot take a block for", name.c_str());
            if (zip_fread(file, block, facts.size) != static_cast<zip_int64_t>(facts.size))
                bench::fail(program, name.c_str(), zip_file_strerror(file));
            zip_fclose(file);
            tally.add(block, facts.size);
            free(block);
        }
    }
    double seconds = bench::now() - start;

    zip_discard(archive);
    bench::report("libzip", arguments, tally, seconds);
    return 0;
}
