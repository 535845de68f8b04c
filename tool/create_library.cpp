// Creating a library from a list file: the -f command.
#include <errno.h>

#include "commands.h"
#include "console_services.h"
#include "file_services.h"
#include "library_operations.h"
#include "library_writer.h"

namespace {

// The handle of an existing file of the library's name, opened for reading
// and writing as replacing it requires, and its facts; 0 when there is none.
// false when a file of that name exists but cannot be opened so.
bool open_existing(const char* target, uint16_t* existing, FileFacts* facts) {
    *existing = 0;
    ServiceResult opened = file_open_facts(target, FILE_MODE_READ_WRITE, facts);
    if (opened >= 0) *existing = service_handle(opened);
    return opened >= 0 || service_error(opened) == ENOENT;
}

}  // namespace

LibEntry* lib_create(const char* library_name, const ListNode* list) {
    SafeOutput output;
    if (!output_begin(&output, library_name, OUTPUT_LIBRARY, 0)) return nullptr;
    // Members are told from the library by these facts, taken once.
    uint16_t existing;
    FileFacts output_facts, existing_facts;
    if (!open_existing(output.target, &existing, &existing_facts) || file_facts(output.handle, &output_facts) < 0) {
        if (existing != 0) file_close(existing);
        output_abandon(&output);
        return nullptr;
    }

    LibEntry* head = nullptr;
    LibEntry** link = &head;
    uint32_t count = 0;
    uint32_t data_length = 0;
    bool failed = false;
    for (const ListNode* node = list; node; node = node->next) {
        FileFacts facts;
        ServiceResult opened = file_open_facts(node->name, FILE_MODE_READ, &facts);
        if (opened < 0) continue;  // a file that cannot be opened is skipped
        uint16_t member = service_handle(opened);
        // The library being replaced, or the new one, is not stored in itself.
        if (file_facts_same(facts, output_facts) || (existing != 0 && file_facts_same(facts, existing_facts))) {
            file_close(member);
            continue;
        }
        ServiceResult size = facts.length;
        LibEntry* entry = size < 0 ? nullptr : static_cast<LibEntry*>(mem_alloc(sizeof(LibEntry)));
        uint64_t grown = static_cast<uint64_t>(data_length) + static_cast<uint64_t>(size < 0 ? 0 : size) +
                         lib_trailer_length(count + 1);
        if (!entry || count + 1 > LIB_ENTRIES_MOST || grown >= LIB_LENGTH_LIMIT ||
            !output_copy(&output, member, static_cast<uint32_t>(size))) {
            mem_free(entry);
            file_close(member);
            failed = true;
            break;
        }
        file_close(member);
        member_name_from_path(node->name, entry->name);
        entry->end_offset = data_length;  // the position, until the length is known
        entry->size = static_cast<uint32_t>(size);
        entry->next = nullptr;
        *link = entry;
        link = &entry->next;
        data_length += static_cast<uint32_t>(size);
        ++count;
    }

    TrailerBuffer trailer;
    bool written = !failed && count > 0 && trailer_begin(&trailer, count);
    if (written) {
        uint32_t total = data_length + lib_trailer_length(count);
        for (LibEntry* entry = head; entry; entry = entry->next) {
            entry->end_offset = total - entry->end_offset;
            trailer_add(&trailer, entry->name, entry->end_offset, entry->size);
        }
        written = output_trailer(&output, &trailer);
    }
    bool committed = written && output_commit(&output, existing);
    if (committed)
        file_close(output.handle);
    else if (!written)
        output_abandon(&output);
    if (existing != 0) file_close(existing);
    if (committed) return head;
    lib_free_directory(head);
    return nullptr;
}

void create_command(const char* library_name, char* list_file_name) {
    list_file_name[ARGUMENT_BUFFER_SIZE - 1] = '\0';
    ListNode* list = list_read(list_file_name);
    if (!list) {
        print_text("Can NOT open list of files to join in lib.\n\r");
        return;
    }
    LibEntry* stored = lib_create(library_name, list);
    if (stored) {
        print_text("DATAFILE library created.\n\rFiles in library are:\n\n\r");
        for (const LibEntry* entry = stored; entry; entry = entry->next) {
            print_text(entry->name);
            print_text("\n\r");
        }
        lib_free_directory(stored);
    } else {
        print_text("Can NOT create ");
        print_text(library_name);
        print_text(" library.\n\r");
    }
    list_free(list);
}
