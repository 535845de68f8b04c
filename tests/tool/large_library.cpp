/*
 * Builds the large fixture and checks what an interrupted command leaves. SetUp writes seeded
 * members and two lists naming them in opposite orders, makes game.lib from the forward one and
 * keeps its bytes in old_library. A test can then pass those bytes to compare_file beside the new
 * library it expects.
 */
#include "large_library.h"

#include <stdlib.h>
#include <string.h>
#ifndef _WIN32
#include <sys/statvfs.h>
#endif

#include <algorithm>
#include <filesystem>

#include "bindle_run.h"

namespace testing_support {

std::string large_scratch_base() {
    if (const char* chosen = getenv("BINDLE_TEST_SCRATCH")) return chosen;
#ifdef _WIN32
    return "";
#else
    const unsigned long long needed = 512ull << 20;
    struct statvfs room;
    // The cast makes the product 64-bit even where the statvfs fields are narrower.
    if (std::filesystem::is_directory("/dev/shm") && statvfs("/dev/shm", &room) == 0 &&
        static_cast<unsigned long long>(room.f_bavail) * room.f_frsize >= needed)
        return "/dev/shm";
    return "";
#endif
}

std::string pseudo_random(size_t size, uint64_t seed) {
    std::string data(size, '\0');
    // The + 1 matters for seed 0, which part0.bin uses: xorshift never leaves a state of 0, so the
    // data would be all zeros.
    uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
    // Only whole 8-byte words are filled: for size 13, the last 5 bytes stay zero.
    for (size_t i = 0; i + 8 <= size; i += 8) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        memcpy(&data[i], &state, 8);
    }
    return data;
}

Likeness compare_file(const std::string& name, const std::string& first, const std::string& second) {
    Likeness likeness{true, true, 0};
    FILE* file = fopen(name.c_str(), "rb");
    if (!file) return {false, false, 0};
    static char chunk[1 << 20];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, file)) > 0) {
        size_t at = likeness.size;
        // The length test comes first, so memcmp never reads past the end of the expected bytes.
        likeness.first = likeness.first && at + got <= first.size() && memcmp(chunk, first.data() + at, got) == 0;
        likeness.second = likeness.second && at + got <= second.size() && memcmp(chunk, second.data() + at, got) == 0;
        likeness.size += got;
    }
    fclose(file);
    // A file cut short matches in every chunk read, so only the total size tells it from a whole
    // one.
    likeness.first = likeness.first && likeness.size == first.size();
    likeness.second = likeness.second && likeness.size == second.size();
    return likeness;
}

void LargeLibrary::SetUp() {
    std::vector<std::string> names;
    for (int i = 0; i < 17; ++i) {
        std::string name = "part" + std::to_string(i) + ".bin";
        write_file(name, pseudo_random(4 << 20, static_cast<uint64_t>(i)));
        names.push_back(name);
    }
    write_file("added.bin", pseudo_random(1 << 20, 99));
    std::string list;
    for (const std::string& name : names) list += name + "\n";
    write_file("forward.lst", list);
    std::reverse(names.begin(), names.end());
    list.clear();
    for (const std::string& name : names) list += name + "\n";
    write_file("reverse.lst", list);
    ASSERT_EQ(run_child({BINDLE_PROGRAM, "game.lib", "-fforward.lst"}).exit_code, 0);
    old_library = read_file("game.lib");
    // 17 members of 4 MiB make 68 MiB of data alone.
    ASSERT_GT(old_library.size(), 64u << 20);
}

std::string LargeLibrary::reverse_created() {
    std::vector<std::string> names;
    // Must keep the count and names used in SetUp, in the order of reverse.lst.
    for (int i = 16; i >= 0; --i) names.push_back("part" + std::to_string(i) + ".bin");
    return created_message(names);
}

}  // namespace testing_support
