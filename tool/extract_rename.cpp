// Extracting members (-x) and renaming them in place (-r).
#include "commands.h"
#include "console_services.h"
#include "file_services.h"
#include "library_operations.h"
#include "library_writer.h"
#include "text_helpers.h"

namespace {

// A member is written only under a plain name in the current directory.
bool safe_file_name(const char* name) {
    if (name[0] == '\0' || text_compare(name, ".") == 0 || text_compare(name, "..") == 0) return false;
    return !text_find_char(name, '/') && !text_find_char(name, '\\');
}

// The first entry of every name, found without walking the list: an
// open-addressing table over the directory.
struct FirstOfName {
    const LibEntry** slots;
    uint32_t mask;
};

uint32_t name_hash(const char* name) {
    uint32_t hash = 2166136261u;
    for (; *name; ++name) hash = (hash ^ static_cast<unsigned char>(*name)) * 16777619u;
    return hash;
}

const LibEntry** slot_for(const FirstOfName& index, const char* name) {
    uint32_t at = name_hash(name) & index.mask;
    while (index.slots[at] && text_compare(index.slots[at]->name, name) != 0) at = (at + 1) & index.mask;
    return &index.slots[at];
}

bool index_names(FirstOfName* index, const LibEntry* directory) {
    uint32_t count = 0;
    for (const LibEntry* entry = directory; entry; entry = entry->next) ++count;
    uint32_t size = 1;
    while (size < 2 * count) size <<= 1;
    index->slots = static_cast<const LibEntry**>(mem_alloc(size * sizeof(LibEntry*)));
    if (!index->slots) return false;
    mem_fill(index->slots, 0, size * sizeof(LibEntry*));
    index->mask = size - 1;
    for (const LibEntry* entry = directory; entry; entry = entry->next) {
        const LibEntry** slot = slot_for(*index, entry->name);
        if (!*slot) *slot = entry;
    }
    return true;
}

void say_member(const char* before, const char* name, const char* after) {
    print_text(before);
    print_text(name);
    print_text(after);
}

// Every member, each name looked up from the head of the directory as a
// single extraction would: of two members of one name the first is written
// twice and the second never.
void extract_all(LibHandle library, const LibEntry* directory) {
    FirstOfName index;
    bool indexed = index_names(&index, directory);
    bool all_written = true;
    for (const LibEntry* entry = directory; entry; entry = entry->next) {
        const LibEntry* first = indexed ? *slot_for(index, entry->name) : find_member(directory, entry->name);
        if (lib_extract_entry(library, first) != EXTRACT_DONE) {
            say_member("File ", entry->name, " can NOT be extracted.\n\r");
            all_written = false;
        }
    }
    if (indexed) mem_free(index.slots);
    if (all_written) print_text("All files extracted.\n\r");
}

// Writes a record at its position; true when all 21 bytes went out.
bool write_record(LibHandle library, uint32_t position, const uint8_t* record) {
    return file_seek(library, static_cast<int32_t>(position), SEEK_FROM_START) >= 0 &&
           file_write(library, record, LIB_RECORD_SIZE) == LIB_RECORD_SIZE;
}

}  // namespace

int lib_extract_entry(LibHandle library, const LibEntry* entry) {
    if (!safe_file_name(entry->name)) return EXTRACT_FAILED;
    SafeOutput output;
    // The library itself is never written over: it would lose the members
    // stored since the extracted copy was made.
    if (!output_begin(&output, entry->name, OUTPUT_DIRECT_IF_NEW, library)) return EXTRACT_FAILED;
    if (entry->end_offset >= LIB_LENGTH_LIMIT ||
        file_seek(library, -static_cast<int32_t>(entry->end_offset), SEEK_FROM_END) < 0 ||
        !output_copy(&output, library, entry->size)) {
        output_abandon(&output);
        return EXTRACT_FAILED;
    }
    return output_commit(&output, 0) ? EXTRACT_DONE : EXTRACT_FAILED;
}

int lib_extract_file(LibHandle library, const LibEntry* directory, const char* member_name) {
    const LibEntry* entry = find_member(directory, member_name);
    return entry ? lib_extract_entry(library, entry) : EXTRACT_NOT_FOUND;
}

int lib_rename_file(LibHandle library, const char* old_name, const char* new_name) {
    // The records as the file holds them now; the first whose name begins
    // with the old name is rewritten where it stands.
    uint32_t length, trailer_length;
    LibEntry* directory = read_trailer_tail(library, &length, &trailer_length) ? lib_read_directory(library) : nullptr;
    if (!directory) return RENAME_FAILED;
    size_t old_length = text_length(old_name);
    uint32_t index = 0;
    const LibEntry* entry = directory;
    while (entry && text_compare_n(old_name, entry->name, old_length) != 0) {
        entry = entry->next;
        ++index;
    }
    int result = RENAME_NOT_FOUND;
    if (entry) {
        uint8_t record[LIB_RECORD_SIZE], renamed[LIB_RECORD_SIZE];
        lib_put_record(record, entry->name, entry->end_offset, entry->size);
        mem_copy(renamed, record, LIB_RECORD_SIZE);
        size_t new_length = text_length(new_name);
        if (new_length > LIB_NAME_LONGEST) new_length = LIB_NAME_LONGEST;
        mem_copy(renamed, new_name, new_length);
        renamed[new_length] = '\0';
        uint32_t position = length - trailer_length + LIB_COUNT_SIZE + index * LIB_RECORD_SIZE;
        result = RENAME_DONE;
        if (!write_record(library, position, renamed) || file_flush(library) < 0) {
            // Put the record back as it was, so that a failed write changes nothing.
            write_record(library, position, record);
            file_flush(library);
            result = RENAME_FAILED;
        }
    }
    lib_free_directory(directory);
    return result;
}

LibHandle extract_step(LibHandle library, const LibEntry* directory, const CommandTexts& texts) {
    if (texts.value[0] == '*') {
        extract_all(library, directory);
        return library;
    }
    switch (lib_extract_file(library, directory, texts.value)) {
        case EXTRACT_DONE:
            say_member("File ", texts.value, " correctly extracted.\n\r");
            break;
        case EXTRACT_NOT_FOUND:
            say_member("File ", texts.value, " is NOT in library.\n\r");
            break;
        default:
            say_member("File ", texts.value, " can NOT be extracted.\n\r");
    }
    return library;
}

LibHandle rename_step(LibHandle library, const LibEntry*, const CommandTexts& texts) {
    switch (lib_rename_file(library, texts.value, texts.new_name)) {
        case RENAME_DONE:
            print_text("File ");
            print_text(texts.value);
            print_text(" correctly renamed in ");
            print_text(texts.new_name);
            print_text(".\n\r");
            break;
        case RENAME_NOT_FOUND:
            say_member("File ", texts.value, " is NOT in the library.\n\r");
            break;
        default:
            say_member("File ", texts.value, " can NOT be renamed.\n\r");
    }
    return library;
}
