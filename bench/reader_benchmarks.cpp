// The reader on the largest directory a library can hold: reading all of it,
// and finding and loading its last member by full name and by a prefix.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "library_reader.h"

namespace {

const uint32_t member_count = LIB_ENTRIES_MOST;
const uint32_t member_size = 16;

std::string member_name(uint32_t index) {
    char name[LIB_NAME_SIZE];
    snprintf(name, sizeof name, "M%05u.DAT", index);
    return name;
}

// A library of member_count members of member_size bytes each, written
// once into a temporary directory and removed when the program ends.
class LargeLibrary {
public:
    LargeLibrary() {
        char directory_template[] = "/tmp/bindle-reader-benchmark-XXXXXX";
        if (!mkdtemp(directory_template)) abort();
        directory_ = directory_template;
        path_ = directory_ + "/large.lib";

        uint32_t data_length = member_count * member_size;
        uint32_t length = data_length + lib_trailer_length(member_count);
        std::vector<uint8_t> bytes(length, 0);
        for (uint32_t i = 0; i < data_length; ++i) bytes[i] = static_cast<uint8_t>(i * 31 + i / member_size);
        uint8_t* trailer = bytes.data() + data_length;
        lib_put_u16(trailer, member_count);
        for (uint32_t i = 0; i < member_count; ++i) {
            char name[LIB_NAME_SIZE] = {};
            std::string text = member_name(i);
            text.copy(name, LIB_NAME_LONGEST);
            lib_put_record(trailer + LIB_COUNT_SIZE + i * LIB_RECORD_SIZE, name, length - i * member_size,
                           member_size);
        }
        lib_put_trailer_tail(bytes.data() + length - LIB_TRAILER_TAIL, member_count);

        FILE* file = fopen(path_.c_str(), "wb");
        if (!file || fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() || fclose(file) != 0) abort();
    }
    ~LargeLibrary() {
        unlink(path_.c_str());
        rmdir(directory_.c_str());
    }
    const char* path() const { return path_.c_str(); }

private:
    std::string directory_;
    std::string path_;
};

const LargeLibrary& large_library() {
    static LargeLibrary library;
    return library;
}

LibHandle open_or_skip(benchmark::State& state) {
    LibHandle handle = lib_open_read_only(large_library().path());
    if (!handle) state.SkipWithError("the library cannot be opened");
    return handle;
}

void lib_read_directory_65535(benchmark::State& state) {
    LibHandle handle = open_or_skip(state);
    if (!handle) return;
    for (auto _ : state) {
        LibEntry* directory = lib_read_directory(handle);
        if (!directory) {
            state.SkipWithError("the directory cannot be read");
            break;
        }
        benchmark::DoNotOptimize(directory);
        lib_free_directory(directory);
    }
    state.SetItemsProcessed(state.iterations() * member_count);
    lib_close(handle);
}
BENCHMARK(lib_read_directory_65535)->Unit(benchmark::kMicrosecond);

// Loads the last member into a buffer of the caller's, so that the time is
// the look-up and the read alone.
void load_last_member(benchmark::State& state, const std::string& name) {
    LibHandle handle = open_or_skip(state);
    if (!handle) return;
    LibEntry* directory = lib_read_directory(handle);
    if (!directory) {
        state.SkipWithError("the directory cannot be read");
        lib_close(handle);
        return;
    }
    uint8_t buffer[member_size];
    for (auto _ : state) {
        if (lib_load_member(handle, directory, name.c_str(), buffer) != buffer) {
            state.SkipWithError("the last member cannot be loaded");
            break;
        }
        benchmark::DoNotOptimize(buffer);
    }
    lib_free_directory(directory);
    lib_close(handle);
}

void lib_load_member_last_by_full_name(benchmark::State& state) {
    load_last_member(state, member_name(member_count - 1));
}
BENCHMARK(lib_load_member_last_by_full_name)->Unit(benchmark::kMicrosecond);

// "M65534" begins the last member's name and no other.
void lib_load_member_last_by_prefix(benchmark::State& state) {
    load_last_member(state, member_name(member_count - 1).substr(0, 6));
}
BENCHMARK(lib_load_member_last_by_prefix)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
