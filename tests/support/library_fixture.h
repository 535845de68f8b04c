// Libraries laid out byte by byte for the tests, independent of every
// writer in the product, so that the reader and the writers are checked
// against the format itself.
#ifndef BINDLE_TESTS_LIBRARY_FIXTURE_H
#define BINDLE_TESTS_LIBRARY_FIXTURE_H

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace testing_support {

// The 13 bytes of a name field: the name, a NUL, then the filler.
std::string name_field(const std::string& name, char filler = '\0');

std::string u16_bytes(uint32_t value);
std::string u32_bytes(uint32_t value);

// The little-endian 32-bit value at the position.
uint32_t u32_at(const std::string& bytes, size_t at);

// Member data that differ with the seed and along their length, so that a
// byte in the wrong place shows.
std::string patterned(size_t size, unsigned seed);

// Where the parts of a library lie: `data_size` bytes in front of the
// trailer (the members' data and whatever stands before them), then a
// trailer of `record_count` records with `spare` bytes between the last
// record and trailer_length. Says what the numbers a test writes into a
// trailer, or looks for in one, mean.
struct RecordOffsets {
    size_t data_size;
    size_t record_count;
    size_t spare = 0;

    uint32_t trailer_length() const { return static_cast<uint32_t>(2 + 21 * record_count + spare + 8); }
    size_t library_size() const { return data_size + trailer_length(); }
    // The end_offset of data that begin at this position of the library.
    uint32_t end_offset(size_t position) const { return static_cast<uint32_t>(library_size() - position); }
    // Where record `index` begins in the library.
    size_t record_position(size_t index) const { return data_size + 2 + 21 * index; }
};

// The offsets of a library, read from its trailer.
RecordOffsets offsets_of(const std::string& library);

// One directory record as it is to be stored.
struct FixtureRecord {
    std::string name_field;  // 13 bytes
    uint32_t end_offset;
    uint32_t size;
};

std::string record_bytes(const FixtureRecord& record);

// A trailer with these records; by default entry_count is their number and
// trailer_length 21 * count + 10. Spare bytes go between the last record and
// trailer_length (and count in trailer_length).
std::string trailer_bytes(const std::vector<FixtureRecord>& records, const std::string& spare = "");

struct FixtureMember {
    std::string name;
    std::string data;
    char filler = '\0';  // of the name field behind the name's NUL
};

// A library in the layout of create: the blocks from position 0 (behind
// `front`, bytes that stand in front of the library) in list order, then the
// trailer with the records in the same order.
std::string create_layout(const std::vector<FixtureMember>& members, const std::string& front = "");

// The library after adding a member to `library` (which must have a
// canonical trailer): the new data in front of everything, the old records
// with end_offset + 21, the new record last.
std::string add_layout(const std::string& library, const FixtureMember& added);

// The same for a library that begins with a program image: the new data
// behind all others, in front of the trailer.
std::string append_layout(const std::string& library, const FixtureMember& added);

// The records of a library's trailer, as stored.
std::vector<FixtureRecord> records_of(const std::string& library);

// Libraries whose trailers are damaged in every way a reader must refuse:
// each ends in the magic, and none gives a directory.
struct DamagedLibrary {
    const char* what;
    std::string library;
};

void PrintTo(const DamagedLibrary& damaged, std::ostream* os);
std::vector<DamagedLibrary> damaged_libraries();

}  // namespace testing_support

#endif
