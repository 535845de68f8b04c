// Libraries laid out byte by byte for the tests, independent of every
// writer in the product, so that the reader and the writers are checked
// against the format itself.
#ifndef BINDLE_TESTS_LIBRARY_FIXTURE_H
#define BINDLE_TESTS_LIBRARY_FIXTURE_H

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
