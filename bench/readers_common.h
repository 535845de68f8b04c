// What the programs of the side-by-side reader benchmark share: the command
// line, the clock, the peak resident set and the one line each run prints.
//
// Every program is one run of one reader doing one operation on one file:
//
//   PROGRAM [--check] ARCHIVE directory
//   PROGRAM [--check] ARCHIVE load NAME
//   PROGRAM [--check] ARCHIVE load @ORDER     (the names in ORDER, one a line)
//
// "directory" opens the file and reads its directory (every member's
// name); "load" opens it and loads the named members in turn, each into a
// block of its own that is freed before the next. Only that is timed: the
// names are read before the clock starts, and closing the file and freeing
// the directory come after it stops. --check also sums the CRC-32 of every
// loaded member (inside the timed span, so a checking run is never one of
// the timed ones) for bench/run-readers to compare with the members' files.
//
// The line printed, key=value pairs separated by spaces:
//
//   reader=R op=directory|load members=N bytes=B seconds=S peak_kib=K check=C
//
// peak_kib is the process's own peak resident set (VmHWM). getrusage's
// ru_maxrss is no use here: it carries the high-water mark of the process
// that started this one (the driver's Python interpreter) across exec.
#ifndef BINDLE_BENCH_READERS_COMMON_H
#define BINDLE_BENCH_READERS_COMMON_H

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <string>
#include <vector>

namespace bench {

enum class Operation { directory, load };

struct Arguments {
    const char* program;
    const char* archive;
    Operation operation;
    std::vector<std::string> names;  // to load, in this order
    bool check;
};

[[noreturn]] inline void fail(const char* program, const char* what, const char* detail) {
    fprintf(stderr, "%s: %s%s%s\n", program, what, detail ? ": " : "", detail ? detail : "");
    exit(1);
}

inline std::vector<std::string> read_names(const char* program, const char* path) {
    FILE* file = fopen(path, "r");
    if (!file) fail(program, "cannot open the list of names", path);
    std::vector<std::string> names;
    char line[256];
    while (fgets(line, sizeof line, file)) {
        size_t length = strcspn(line, "\r\n");
        if (length > 0) names.emplace_back(line, length);
    }
    fclose(file);
    if (names.empty()) fail(program, "no names in", path);
    return names;
}

// Takes the command line above; extra_flag, when not null, is one more
// switch the program knows (set in *extra when given).
inline Arguments parse_arguments(int argc, char** argv, const char* extra_flag = nullptr, bool* extra = nullptr) {
    Arguments arguments{argv[0], nullptr, Operation::directory, {}, false};
    std::vector<const char*> words;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--check") == 0)
            arguments.check = true;
        else if (extra_flag && strcmp(argv[i], extra_flag) == 0)
            *extra = true;
        else
            words.push_back(argv[i]);
    }
    bool directory = words.size() == 2 && strcmp(words[1], "directory") == 0;
    bool load = words.size() == 3 && strcmp(words[1], "load") == 0;
    if (!directory && !load) {
        fprintf(stderr, "usage: %s [--check]%s%s%s ARCHIVE directory | ARCHIVE load NAME|@ORDER\n", argv[0],
                extra_flag ? " [" : "", extra_flag ? extra_flag : "", extra_flag ? "]" : "");
        exit(2);
    }
    arguments.archive = words[0];
    if (load) {
        arguments.operation = Operation::load;
        if (words[2][0] == '@')
            arguments.names = read_names(argv[0], words[2] + 1);
        else
            arguments.names.emplace_back(words[2]);
    }
    return arguments;
}

inline double now() {
    timespec time;
    clock_gettime(CLOCK_MONOTONIC, &time);
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) * 1e-9;
}

inline uint32_t crc32(const void* data, size_t length) {
    static uint32_t table[256];
    if (table[1] == 0)
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[i] = c;
        }
    uint32_t c = 0xFFFFFFFFu;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < length; ++i) c = table[(c ^ bytes[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// What the members loaded came to: their number and bytes, and with --check
// the sum of their CRC-32s. Without --check one byte in every 4 KiB of each
// member is looked at, so that a load that only mapped its bytes would still
// have to bring every page in.
struct Tally {
    bool check = false;
    uint64_t members = 0;
    uint64_t bytes = 0;
    uint64_t sum = 0;

    void add(const void* block, uint64_t size) {
        ++members;
        bytes += size;
        const volatile uint8_t* bytes_of = static_cast<const volatile uint8_t*>(block);
        if (check)
            sum += crc32(block, size);
        else
            for (uint64_t at = 0; at < size; at += 4096) sum += bytes_of[at];
    }
};

inline long peak_kib() {
    FILE* status = fopen("/proc/self/status", "r");
    if (!status) return -1;
    char line[256];
    long peak = -1;
    while (fgets(line, sizeof line, status))
        if (strncmp(line, "VmHWM:", 6) == 0) peak = atol(line + 6);
    fclose(status);
    return peak;
}

inline void report(const char* reader, const Arguments& arguments, const Tally& tally, double seconds) {
    printf("reader=%s op=%s members=%llu bytes=%llu seconds=%.9f peak_kib=%ld check=%s\n", reader,
           arguments.operation == Operation::directory ? "directory" : "load",
           static_cast<unsigned long long>(tally.members), static_cast<unsigned long long>(tally.bytes), seconds,
           peak_kib(), arguments.check ? std::to_string(tally.sum).c_str() : "-");
}

}  // namespace bench

#endif
