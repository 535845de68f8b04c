// Create, add, update and delete where the file system lets files share blocks: the
// large pieces of old bytes land at their own place within a block, behind
// zero bytes that no record covers, and everywhere else the plain layout
// stays byte for byte.
//
// The system's sharing is stood in for by a call that copies what sharing
// would give, under the system's rules (whole blocks at multiples of the
// block size, or up to the source's end), so the layouts are checked on any
// file system; a last test takes the file system the scratch directory is
// on as it is.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include "block_sharing.h"
#include "library_layout.h"
#include "tool_test.h"

namespace testing_support {
namespace {

const size_t block = 4096;

// Copies what sharing the range would give, refusing what the system
// refuses.
int copying_share(int source, SystemOffset source_offset, int destination, SystemOffset destination_offset,
                  size_t count) {
    struct stat status;
    if (fstat(source, &status) != 0) return -1;
    off_t source_end = status.st_size;
    bool to_end = static_cast<off_t>(source_offset + count) == source_end;
    if (count == 0 || source_offset % block || destination_offset % block || (count % block && !to_end) ||
        static_cast<off_t>(source_offset + count) > source_end) {
        errno = EINVAL;
        return -1;
    }
    std::string bytes(count, '\0');
    if (pread(source, bytes.data(), count, source_offset) != static_cast<ssize_t>(count) ||
        pwrite(destination, bytes.data(), count, destination_offset) != static_cast<ssize_t>(count))
        return -1;
    return 0;
}

// One block of a library's data area: a member's data, or (name "") zero
// bytes that no record covers.
struct Block {
    std::string name;
    std::string data;
};

Block gap(size_t size) { return {"", std::string(size, '\0')}; }

// The library of these blocks, one after the other from position 0, with
// the records of the named members in directory order.
std::string library_of(const std::vector<Block>& blocks, const Names& directory) {
    std::map<std::string, std::pair<size_t, size_t>> placed;  // name: position, size
    std::string data;
    for (const Block& b : blocks) {
        if (!b.name.empty()) placed[b.name] = {data.size(), b.data.size()};
        data += b.data;
    }
    RecordOffsets offsets{data.size(), directory.size()};
    std::vector<FixtureRecord> records;
    for (const std::string& name : directory)
        records.push_back({name_field(name), offsets.end_offset(placed.at(name).first),
                           static_cast<uint32_t>(placed.at(name).second)});
    return data + trailer_bytes(records);
}

const std::string a = patterned(100000, 1), b = patterned(70000, 2), c = patterned(5, 3), d = patterned(65536, 4),
                  n = patterned(1024, 5), x = patterned(5000, 6), big = patterned(100000, 7),
                  y = patterned(3000, 9), junk(3000, 'j');
// A program image: the file begins with an ELF header.
const std::string program = "\x7F" "ELF" + patterned(69996, 8);

struct SharingCase {
    const char* name;
    std::vector<Block> before;  // the library before the command, in the plain layout ({} for create)
    Names before_directory;
    std::string tail;
    std::string message;
    std::string plain;           // the library after it, in the plain layout
    std::vector<Block> shared;   // and where blocks are shared
    Names shared_directory;
};

void PrintTo(const SharingCase& s, std::ostream* os) { *os << s.name; }

std::vector<SharingCase> cases() {
    std::string ab = create_layout({{"A", a}, {"B", b}});
    std::string program_library = create_layout({{"P", program}, {"C", c}});
    return {
        // A at 0 shares as it is; B (100000 bytes in) and D move to a block's
        // start; C is too small to share and follows B directly.
        {"create", {}, {}, " lib -flist", created_message({"A", "B", "C", "D"}),
         create_layout({{"A", a}, {"B", b}, {"C", c}, {"D", d}}),
         {{"A", a}, gap(2400), {"B", b}, {"C", c}, gap(3723), {"D", d}}, {"A", "B", "C", "D"}},
        // The old data move from 0 to 4096, behind the new member and zeros.
        {"add at the top", {{"A", a}, {"B", b}}, {"A", "B"}, " lib -aN", "File N correctly added.\n\r",
         add_layout(ab, {"N", n}), {{"N", n}, gap(3072), {"A", a}, {"B", b}}, {"A", "B", "N"}},
        // The data behind the deleted member keep their place within a block.
        {"delete", {{"X", x}, {"A", a.substr(0, 30000)}, {"B", b}, {"C", c}}, {"X", "A", "B", "C"}, " lib -dA",
         "File A correctly deleted.\n\r", create_layout({{"X", x}, {"B", b}, {"C", c}}),
         {{"X", x}, gap(1328), {"B", b}, {"C", c}}, {"X", "B", "C"}},
        // The new data go first; those behind the replaced member keep their
        // place within a block.
        {"update", {{"X", x}, {"A", a.substr(0, 30000)}, {"B", b}, {"C", c}}, {"X", "A", "B", "C"}, " lib -uA",
         "File A correctly updated.\n\r", library_of({{"A", a}, {"X", x}, {"B", b}, {"C", c}}, {"X", "B", "C", "A"}),
         {{"A", a}, {"X", x}, gap(3728), {"B", b}, {"C", c}}, {"X", "B", "C", "A"}},
        // Zero bytes that an earlier shared placement left are left out, so
        // that they never pile up: B needs 1904 of them now, not 3000 + 3000.
        {"delete in front of earlier zeros", {{"X", x}, {"Y", y}, gap(3000), {"B", b}, {"C", c}}, {"X", "Y", "B", "C"},
         " lib -dY", "File Y correctly deleted.\n\r", library_of({{"X", x}, gap(3000), {"B", b}, {"C", c}}, {"X", "B", "C"}),
         {{"X", x}, gap(1904), {"B", b}, {"C", c}}, {"X", "B", "C"}},
        // Unused bytes that are not all zero stay, as any other data do.
        {"delete in front of unused bytes", {{"X", x}, {"Y", y}, {"", junk}, {"B", b}, {"C", c}}, {"X", "Y", "B", "C"},
         " lib -dY", "File Y correctly deleted.\n\r", library_of({{"X", x}, {"", junk}, {"B", b}, {"C", c}}, {"X", "B", "C"}),
         {{"X", x}, {"", junk}, gap(3000), {"B", b}, {"C", c}}, {"X", "B", "C"}},
        // Behind a program image, the added data go to the next block.
        {"add behind a program", {{"P", program}, {"C", c}}, {"P", "C"}, " lib -aBIG", "File BIG correctly added.\n\r",
         append_layout(program_library, {"BIG", big}), {{"P", program}, {"C", c}, gap(3723), {"BIG", big}},
         {"P", "C", "BIG"}},
    };
}

// "" when the two are the same bytes, else where they first differ (the
// libraries are too large to show).
std::string difference(const std::string& left, const std::string& right) {
    if (left == right) return "";
    size_t at = 0;
    while (at < left.size() && at < right.size() && left[at] == right[at]) ++at;
    return std::to_string(left.size()) + " bytes against " + std::to_string(right.size()) +
           ", the first difference at " + std::to_string(at);
}

class Sharing : public testing::TestWithParam<SharingCase> {
protected:
    void SetUp() override {
        const SharingCase& s = GetParam();
        for (const auto& [name, data] : {std::pair{"A", a}, {"B", b}, {"C", c}, {"D", d}, {"N", n}, {"BIG", big}})
            write_file(name, data);
        write_file("list", "A B C D");
        if (!s.before.empty()) write_file("lib", library_of(s.before, s.before_directory));
    }
    void TearDown() override { system_calls.share_range = default_system_calls.share_range; }

// Runs the command; the library it leaves.
    std::string run() {
        EXPECT_EQ(bindle(GetParam().tail).output, GetParam().message);
        EXPECT_EQ(temporary_files(), Names{});
        return read_file("lib");
    }

    std::string shared() const { return library_of(GetParam().shared, GetParam().shared_directory); }

    ScratchDirectory scratch;
};

TEST_P(Sharing, WhereBlocksAreSharedLargePiecesKeepTheirPlaceWithinABlock) {
    system_calls.share_range = copying_share;
    EXPECT_EQ(difference(run(), shared()), "");
}

TEST_P(Sharing, WhereTheyAreNotTheLayoutIsThePlainOne) {
    system_calls.share_range = refused_share;
    EXPECT_EQ(difference(run(), GetParam().plain), "");
}

// Makes the copy share every block of the file.
bool share_whole(const std::string& from, const std::string& to) {
    int source = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    int destination = open(to.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    struct stat status;
    bool shared = source >= 0 && destination >= 0 && fstat(source, &status) == 0 &&
                  default_system_calls.share_range(source, 0, destination, 0, static_cast<size_t>(status.st_size)) == 0;
    close(source);
    close(destination);
    return shared;
}

// Where blocks are shared, a copy that shares the old library's blocks (as
// cp --reflink makes one) keeps its bytes when the library is edited.
TEST_P(Sharing, OnTheFileSystemOfTheScratchDirectory) {
    bool shares = shares_blocks_here();
    bool copied = shares && !GetParam().before.empty();
    std::string old_library = copied ? read_file("lib") : "";
    if (copied) {
        ASSERT_TRUE(share_whole("lib", "copy"));
    }
    EXPECT_EQ(difference(run(), shares ? shared() : GetParam().plain), "")
        << (shares ? "blocks shared here" : "no blocks shared here");
    if (copied) {
        EXPECT_EQ(difference(read_file("copy"), old_library), "") << "the copy sharing the old blocks";
    }
}

INSTANTIATE_TEST_SUITE_P(Commands, Sharing, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<SharingCase>& param) {
                             std::string name;
                             for (const char* p = param.param.name; *p; ++p)
                                 if (isalnum(static_cast<unsigned char>(*p))) name += *p;
                             return name;
                         });

// The largest libraries: a shared placement whose gaps would take the
// library past the format's limit is not taken; the plain one is, which
// always fits. The plan is made for one member of `size` bytes at position
// 0, with 1000 bytes added in front: sharing needs 3096 zero bytes.
struct LimitCase {
    uint32_t size;
    int shared;    // what the shared placement gives
    uint32_t gap;  // in front of the old member then
};

TEST(SharedPlacement, PastTheFormatsLimitIsPlacedBackToBack) {
    const uint32_t trailers = 10 + 2 * 21;  // of the old library, and of the new one (two records)
    const LimitCase cases[] = {
        {LIB_LENGTH_LIMIT - 1000 - trailers - 100, 0, 0},      // 3096 more bytes do not fit
        {LIB_LENGTH_LIMIT - 1000 - trailers - 4000, 1, 3096},  // they do
    };
    for (const LimitCase& limit : cases) {
        LibEntry old{"BIG", limit.size + 31, limit.size, nullptr};
        LibTrailerFacts facts{limit.size + 31, 31, 1};
        LibRebuild rebuild;
        ASSERT_TRUE(layout_plan_add(&facts, &old, "N", 1000, LIB_ADD_AT_TOP, &rebuild)) << limit.size;
        EXPECT_EQ(layout_rebuild_place(&rebuild, LIB_PLACE_SHARED), limit.shared) << limit.size;
        ASSERT_EQ(rebuild.piece_count, 2);
        EXPECT_EQ(rebuild.pieces[1].gap, limit.gap) << limit.size;
        EXPECT_EQ(rebuild.pieces[1].destination, 1000 + limit.gap) << limit.size;
        EXPECT_EQ(rebuild.length, 1000 + limit.gap + limit.size + lib_trailer_length(2)) << limit.size;
        EXPECT_LT(rebuild.length, LIB_LENGTH_LIMIT) << limit.size;
        layout_rebuild_free(&rebuild);
    }
}

}  // namespace
}  // namespace testing_support
