/*
 * Builds libraries as strings and takes them apart again. Member data comes first, then a trailer
 * that trailer_bytes makes from a count, the records, its own length and the magic. Reading starts
 * at the end: offsets_of finds the trailer by the length in front of the magic, and records_of and
 * data_of rest on its answer. The functions that extend a library read it this way, adjust the old
 * records and write a new trailer. Since end_offset counts back from the end of the library,
 * whatever grows behind a member's start must be added to it.
 */
#include "library_fixture.h"

#include <stdexcept>

namespace testing_support {

// Twelve characters at most, so that the NUL fits into the 13 bytes. "AB" with filler 'x' gives A,
// B, NUL and ten x.
std::string name_field(const std::string& name, char filler) {
    if (name.size() > 12) throw std::invalid_argument("name longer than 12: " + name);
    std::string field = name + '\0';
    field.resize(13, filler);
    return field;
}

// Keeps the low 16 bits: 0x12345 gives the bytes 45 23.
std::string u16_bytes(uint32_t value) {
    return {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF)};
}

// The low half goes first, so 0x01020304 gives 04 03 02 01.
std::string u32_bytes(uint32_t value) { return u16_bytes(value & 0xFFFF) + u16_bytes(value >> 16); }

// 13 + 4 + 4 = 21 bytes, the step record_position counts on. The name field goes in unchecked, so
// it must already have 13 bytes.
std::string record_bytes(const FixtureRecord& record) {
    return record.name_field + u32_bytes(record.end_offset) + u32_bytes(record.size);
}

std::string trailer_bytes(const std::vector<FixtureRecord>& records, const std::string& spare) {
    std::string trailer = u16_bytes(static_cast<uint32_t>(records.size()));
    for (const FixtureRecord& record : records) trailer += record_bytes(record);
    trailer += spare;
    // The length also counts its own 4 bytes and the 4 of the magic: one record gives 2 + 21 + 8 =
    // 31.
    trailer += u32_bytes(static_cast<uint32_t>(trailer.size() + 8));
    return trailer + "DATA";
}

std::string create_layout(const std::vector<FixtureMember>& members, const std::string& front) {
    std::string data = front;
    std::vector<size_t> positions;
    for (const FixtureMember& member : members) {
        positions.push_back(data.size());
        data += member.data;
    }
    // An end_offset depends on the final size of data and trailer, so the records wait until all
    // data are laid out. Members of 5 and 3 bytes make a library of 8 + 52 = 60 bytes with
    // end_offsets 60 and 55; bytes in front change neither.
    const RecordOffsets offsets{data.size(), members.size()};
    std::vector<FixtureRecord> records;
    for (size_t i = 0; i < members.size(); ++i)
        records.push_back({name_field(members[i].name, members[i].filler), offsets.end_offset(positions[i]),
                           static_cast<uint32_t>(members[i].data.size())});
    return data + trailer_bytes(records);
}

// Going through unsigned char keeps a byte of 0x80 or more from spreading its sign over the higher
// bits. Four bytes must exist from `at` on.
uint32_t u32_at(const std::string& bytes, size_t at) {
    return static_cast<uint32_t>(static_cast<unsigned char>(bytes[at])) |
           static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
}

std::string patterned(size_t size, unsigned seed) {
    std::string data(size, '\0');
    // The factor 37 is odd, so 256 neighbouring bytes repeat a value only where i / 509 steps;
    // that step also shifts the pattern, so blocks 256 apart do not match throughout.
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 37 + seed * 101 + i / 509) & 0xFF);
    return data;
}

// Needs a well-formed library, as the stored numbers are used unchecked. Spare is what the stored
// length has beyond 10 + 21 * count.
RecordOffsets offsets_of(const std::string& library) {
    uint32_t trailer_length = u32_at(library, library.size() - 8);
    size_t data_size = library.size() - trailer_length;
    // The count has two bytes; the mask drops the two read behind it.
    size_t count = u32_at(library, data_size) & 0xFFFF;
    return {data_size, count, trailer_length - RecordOffsets{0, count}.trailer_length()};
}

std::vector<FixtureRecord> records_of(const std::string& library) {
    const RecordOffsets offsets = offsets_of(library);
    std::vector<FixtureRecord> records;
    for (size_t i = 0; i < offsets.record_count; ++i) {
        size_t at = offsets.record_position(i);
        records.push_back({library.substr(at, 13), u32_at(library, at + 13), u32_at(library, at + 17)});
    }
    return records;
}

// The library's data and its records, of a canonical trailer.
std::string data_of(const std::string& library) { return library.substr(0, offsets_of(library).data_size); }

std::string add_layout(const std::string& library, const FixtureMember& added) {
    std::vector<FixtureRecord> records = records_of(library);
    std::string data = added.data + data_of(library);
    // Adding 3 bytes to a library of one 5-byte member (end_offset 36) gives 8 + 52 = 60 bytes:
    // the old record becomes 57, the new one 60.
    const RecordOffsets offsets{data.size(), records.size() + 1};
    for (FixtureRecord& record : records) record.end_offset += 21;  // the trailer grew by one record
    records.push_back({name_field(added.name), offsets.end_offset(0), static_cast<uint32_t>(added.data.size())});
    return data + trailer_bytes(records);
}

std::string append_layout(const std::string& library, const FixtureMember& added) {
    std::vector<FixtureRecord> records = records_of(library);
    std::string data = data_of(library) + added.data;
    const RecordOffsets offsets{data.size(), records.size() + 1};
    // The bytes behind every old member grew by the new data and one record.
    for (FixtureRecord& record : records) record.end_offset += static_cast<uint32_t>(added.data.size() + 21);
    // The new data start where the old data end. With the sizes 5 and 3 again, the old record
    // becomes 36 + 3 + 21 = 60 and the new one 55.
    records.push_back({name_field(added.name), offsets.end_offset(data.size() - added.data.size()),
                       static_cast<uint32_t>(added.data.size())});
    return data + trailer_bytes(records);
}

// GoogleTest finds this by its name and prints the label in place of the raw bytes.
void PrintTo(const DamagedLibrary& damaged, std::ostream* os) { *os << damaged.what; }

std::vector<DamagedLibrary> damaged_libraries() {
    const std::string a = "alpha";  // one member of 5 bytes
    const RecordOffsets at{a.size(), 1};
    // 5 bytes of data and a trailer of 31 make 36.
    const uint32_t whole = at.end_offset(0);  // the member's end_offset: the whole library
    auto one = [&](uint32_t end_offset, uint32_t size, const std::string& field = name_field("A")) {
        return a + trailer_bytes({{field, end_offset, size}});
    };
    auto with_trailer_length = [](std::string library, uint32_t value) {
        return library.replace(library.size() - 8, 4, u32_bytes(value));
    };
    // Put together by hand, because trailer_bytes writes the true number of records. The length
    // stays 31, while a count of 2 would need 52.
    auto with_count = [&](uint32_t count) {
        return a + u16_bytes(count) + record_bytes({name_field("A"), whole, 5}) + u32_bytes(at.trailer_length()) +
               "DATA";
    };
    std::string good = one(whole, 5);
    // Most cases sit just past a limit of the 36-byte library: a trailer_length of 37, an
    // end_offset of 37 or of 30 (inside the trailer), a size of 6 where 5 bytes precede the
    // trailer.
    return {
        {"the magic alone", "DATA"},
        {"shorter than a trailer", "xxDATA"},
        {"trailer_length 0", with_trailer_length(good, 0)},
        {"trailer_length 1", with_trailer_length(good, 1)},
        {"trailer_length 9", with_trailer_length(good, 9)},
        {"trailer_length odd", with_trailer_length(good, at.trailer_length() + 2)},
        {"trailer_length past the file", with_trailer_length(good, static_cast<uint32_t>(at.library_size() + 1))},
        {"trailer_length far past the file", with_trailer_length(good, 0xFFFFFFF0u)},
        {"trailer_length one too few", with_trailer_length(good, at.trailer_length() - 1)},
        {"entry_count 0", with_count(0)},
        {"records do not fit the trailer", with_count(2)},
        {"entry_count 65535", with_count(65535)},
        {"end_offset past the file", one(whole + 1, 5)},
        {"end_offset far past the file", one(0xFFFFFFFFu, 0)},
        {"data start inside the trailer", one(at.trailer_length() - 1, 0)},
        {"size reaches into the trailer", one(whole, 6)},
        {"size wraps around", one(whole, 0xFFFFFFFFu)},
        {"name without NUL", one(whole, 5, "ABCDEFGHIJKLM")},
        {"file truncated in front", good.substr(1)},
    };
}

}  // namespace testing_support
