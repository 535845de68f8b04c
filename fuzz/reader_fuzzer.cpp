// Fuzz target: any bytes as a library file, read through the reader.
//
// The bytes are written to a scratch file, which is opened both ways
// (lib_open and lib_open_read_only). The directory the reader returns is
// compared with one decoded here straight from the layout in
// library_format.h, so the reader must accept exactly the sound trailers and
// return exactly their records. Then every member is loaded by its full
// name, by each of its prefixes, by the empty name and by a name that is
// one character longer, with and without a caller buffer, and what comes
// back must be the bytes at the member's position in the file (of a
// directory of more than 8 members only the first and last 4 are loaded).
// Each name is also looked up exactly, and each member found so is read in
// parts. An entry made up from the file's first bytes is read in parts too:
// the reader must refuse it exactly when its member does not lie inside the
// file.
#include <string.h>

#include <set>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "library_reader.h"
#include "scratch_files.h"

namespace {

struct Record {
    char name[LIB_NAME_SIZE];
    uint32_t end_offset;
    uint32_t size;
};

// The directory as the format defines it; false when the reader must refuse
// the file: no room for a trailer, no magic, a trailer_length outside the
// file, no records, records beyond the trailer, a name without its NUL, or
// data that do not lie inside the file in front of the trailer.
bool decode_directory(const uint8_t* file, size_t length, std::vector<Record>* records) {
    if (length < LIB_TRAILER_FIXED || memcmp(file + length - LIB_MAGIC_SIZE, LIB_MAGIC, LIB_MAGIC_SIZE) != 0)
        return false;
    uint64_t trailer_length = lib_get_u32(file + length - LIB_TRAILER_TAIL);
    if (trailer_length < LIB_TRAILER_FIXED || trailer_length > length) return false;
    const uint8_t* trailer = file + length - trailer_length;
    uint64_t count = lib_get_u16(trailer);
    if (count == 0 || LIB_COUNT_SIZE + LIB_RECORD_SIZE * count + LIB_TRAILER_TAIL > trailer_length) return false;
    int64_t data_end = static_cast<int64_t>(length - trailer_length);
    for (uint64_t i = 0; i < count; ++i) {
        const uint8_t* bytes = trailer + LIB_COUNT_SIZE + LIB_RECORD_SIZE * i;
        Record record;
        memcpy(record.name, bytes, LIB_NAME_SIZE);
        record.end_offset = lib_get_u32(bytes + LIB_RECORD_END_OFFSET);
        record.size = lib_get_u32(bytes + LIB_RECORD_SIZE_FIELD);
        int64_t position = static_cast<int64_t>(length) - record.end_offset;
        if (!memchr(record.name, 0, LIB_NAME_SIZE) || position < 0 || position + record.size > data_end) {
            records->clear();
            return false;
        }
        records->push_back(record);
    }
    return true;
}

// What lib_load_member must find for a name: the first record whose name
// begins with it, or none.
const Record* first_match(const std::vector<Record>& records, const std::string& name) {
    for (const Record& record : records)
        if (strncmp(record.name, name.c_str(), name.size()) == 0 && strlen(record.name) >= name.size())
            return &record;
    return nullptr;
}

// Loads one name both ways and checks the outcome against the file.
void check_load(LibHandle library, const LibEntry* directory, const std::vector<Record>& records,
                const uint8_t* file, size_t length, const std::string& name) {
    const Record* expected = first_match(records, name);
    const uint8_t* data = expected ? file + length - expected->end_offset : nullptr;

    // Into a caller buffer of exactly the member's size, so that the
    // sanitizer sees any byte written past it.
    size_t buffer_size = expected ? expected->size : 1;
    uint8_t* buffer = new uint8_t[buffer_size];
    memset(buffer, 0xA5, buffer_size);
    void* loaded = lib_load_member(library, directory, name.c_str(), buffer);
    if (expected) {
        FUZZ_CHECK(loaded == buffer);
        FUZZ_CHECK(memcmp(buffer, data, expected->size) == 0);
    } else {
        FUZZ_CHECK(loaded == nullptr);
        FUZZ_CHECK(buffer[0] == 0xA5);
    }
    delete[] buffer;

    // Into a block of the reader's own; a member of 0 bytes gives none.
    loaded = lib_load_member(library, directory, name.c_str(), nullptr);
    if (expected && expected->size > 0) {
        FUZZ_CHECK(loaded != nullptr);
        FUZZ_CHECK(memcmp(loaded, data, expected->size) == 0);
        lib_free_member(loaded);
    } else {
        FUZZ_CHECK(loaded == nullptr);
    }
}

// What lib_find_entry must find for a name: the first record of exactly
// that name, or none.
const Record* first_exact(const std::vector<Record>& records, const std::string& name) {
    for (const Record& record : records)
        if (name == record.name) return &record;
    return nullptr;
}

// Reads the entry's member in parts of `part` bytes: each part must be the
// member's bytes at its place, as long as asked for but at the member's end,
// and a read past the end must give 0. An entry whose member does not lie
// inside the file must be refused.
void check_parts(LibHandle library, const LibEntry& entry, const uint8_t* file, size_t length, uint32_t part) {
    int64_t start = static_cast<int64_t>(length) - entry.end_offset;
    bool inside = start >= 0 && start + entry.size <= static_cast<int64_t>(length);
    std::vector<uint8_t> buffer(part);
    uint32_t offset = 0;
    int64_t got;
    do {
        got = lib_read_entry(library, &entry, offset, buffer.data(), part);
        if (!inside) {
            FUZZ_CHECK(got < 0);
            return;
        }
        uint32_t left = entry.size - offset;
        FUZZ_CHECK(got == (left < part ? left : part));
        FUZZ_CHECK(memcmp(buffer.data(), file + start + offset, static_cast<size_t>(got)) == 0);
        offset += static_cast<uint32_t>(got);
    } while (got > 0);
    FUZZ_CHECK(offset == entry.size);
    FUZZ_CHECK(lib_read_entry(library, &entry, entry.size + 1, buffer.data(), part) == 0);
}

// Checks a directory list against the decoded records and the promises the
// reader makes about every entry it returns: a NUL within the name field,
// the data inside the file in front of the trailer, which ends at data_end.
void check_directory(const LibEntry* directory, const std::vector<Record>& records, size_t length,
                     uint32_t data_end) {
    size_t index = 0;
    for (const LibEntry* entry = directory; entry; entry = entry->next, ++index) {
        FUZZ_CHECK(index < records.size());
        const Record& record = records[index];
        FUZZ_CHECK(memcmp(entry->name, record.name, LIB_NAME_SIZE) == 0);
        FUZZ_CHECK(entry->end_offset == record.end_offset);
        FUZZ_CHECK(entry->size == record.size);
        FUZZ_CHECK(memchr(entry->name, 0, LIB_NAME_SIZE) != nullptr);
        FUZZ_CHECK(entry->end_offset <= length);
        FUZZ_CHECK(static_cast<uint64_t>(length - entry->end_offset) + entry->size <= data_end);
    }
    FUZZ_CHECK(index == records.size());
}

// Members loaded from each end of a long directory.
const size_t loaded_at_each_end = 4;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = fuzz_support::scratch_root() + "/library";
    testing_support::write_file(path, fuzz_support::as_bytes(data, size));

    std::vector<Record> records;
    bool sound = decode_directory(data, size, &records);
    bool has_magic = size >= LIB_MAGIC_SIZE && memcmp(data + size - LIB_MAGIC_SIZE, LIB_MAGIC, LIB_MAGIC_SIZE) == 0;
    // Where the members' data end and the trailer begins.
    uint32_t data_end = sound ? static_cast<uint32_t>(size) - lib_get_u32(data + size - LIB_TRAILER_TAIL) : 0;

    int free_descriptor = fuzz_support::lowest_free_descriptor();
    for (bool read_only : {false, true}) {
        LibHandle library = read_only ? lib_open_read_only(path.c_str()) : lib_open(path.c_str());
        FUZZ_CHECK((library != 0) == has_magic);
        if (!library) {
            FUZZ_CHECK(fuzz_support::lowest_free_descriptor() == free_descriptor);
            continue;
        }
        LibEntry* directory = lib_read_directory(library);
        FUZZ_CHECK((directory != nullptr) == sound);
        check_directory(directory, records, size, data_end);

        if (directory && read_only) {
            // Every distinct name once: the empty name, each prefix of each
            // member's name, the full name and one character more. Of a
            // long directory, which is there for the reads of its records in
            // chunks, only the first and the last few members are loaded:
            // every load walks the directory.
            std::set<std::string> names{""};
            for (size_t index = 0; index < records.size(); ++index) {
                if (index == loaded_at_each_end && records.size() > 2 * loaded_at_each_end)
                    index = records.size() - loaded_at_each_end;
                std::string name = records[index].name;
                for (size_t cut = 1; cut <= name.size(); ++cut) names.insert(name.substr(0, cut));
                names.insert(name + "~");
            }
            // Parts of a length that varies with the input, at least 1.
            uint32_t part = 1 + static_cast<uint32_t>(size * 31 % 1024);
            for (const std::string& name : names) {
                check_load(library, directory, records, data, size, name);
                const LibEntry* found = lib_find_entry(directory, name.c_str());
                const Record* expected = first_exact(records, name);
                FUZZ_CHECK((found != nullptr) == (expected != nullptr));
                if (found) {
                    FUZZ_CHECK(found->end_offset == expected->end_offset && found->size == expected->size);
                    check_parts(library, *found, data, size, part);
                }
            }

            // Loading moved the file position; the directory reads the same.
            LibEntry* again = lib_read_directory(library);
            check_directory(again, records, size, data_end);
            lib_free_directory(again);
        }
        if (read_only && size >= 8) {
            // An entry the reader never gave, within a little of the file's
            // length either way.
            LibEntry made{};
            made.end_offset = lib_get_u32(data) % static_cast<uint32_t>(size + 16);
            made.size = lib_get_u32(data + 4) % static_cast<uint32_t>(size + 16);
            check_parts(library, made, data, size, 1 + static_cast<uint32_t>(size % 61));
        }
        lib_close(library);
        // The list does not depend on the handle.
        check_directory(directory, records, size, data_end);
        lib_free_directory(directory);
        FUZZ_CHECK(fuzz_support::lowest_free_descriptor() == free_descriptor);
    }
    return 0;
}
