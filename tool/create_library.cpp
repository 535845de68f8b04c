// Creating a library from a list file: the -f command.
#include "commands.h"
#include "console_services.h"
#include "library_access.h"
#include "library_index.h"
#include "library_layout.h"
#include "library_lookup.h"
#include "library_writer.h"
#include "memory_services.h"
#include "text_helpers.h"

namespace {

// The members as they are stored, in list order.
struct Stored {
    LibEntry* head;
    LibEntry** link;
    uint32_t count;
    uint32_t data_length;
};

// What became of a listed file.
enum {
    STORE_DONE,      // stored, or skipped
    STORE_FAILED,    // reading or writing failed, or the format's limits were reached
    STORE_EXISTING,  // it is the file the new library would replace
    STORE_UNSTATED,  // it says it is empty but gives bytes (output_length_holds)
};

// The listed file that failed the create, and why (STORE_EXISTING or
// STORE_UNSTATED); no name when none did.
struct Refusal {
    const char* name;
    int why;
};

// Stores one listed file, if it gives a member name and is a regular file
// that can be opened and is not the new library. The file the new library
// replaces is refused, as its data would be lost with it, and so is a file
// that would be stored empty though it gives bytes.
int store(SafeOutput* output, Stored* stored, const char* name, const FileFacts& output_facts,
          const FileFacts* existing) {
    char member_name[LIB_NAME_SIZE];
    layout_member_name(name, member_name);
    if (member_name[0] == '\0') return STORE_DONE;  // skipped as if it could not be opened
    FileFacts facts;
    ServiceResult opened = file_open_regular(name, FILE_MODE_READ, &facts);
    if (opened < 0) return STORE_DONE;  // a file that cannot be opened is skipped
    uint16_t member = service_handle(opened);
    bool is_existing = existing && file_facts_same(facts, *existing);
    if (is_existing || file_facts_same(facts, output_facts)) {
        file_close(member);
        return is_existing ? STORE_EXISTING : STORE_DONE;
    }
    int length_holds = output_length_holds(member, facts.length);
    if (length_holds != 1) {
        file_close(member);
        return length_holds == 0 ? STORE_UNSTATED : STORE_FAILED;
    }
    CreatedMember* created =
        facts.length < 0 ? nullptr : static_cast<CreatedMember*>(mem_alloc(sizeof(CreatedMember)));
    uint32_t size = facts.length < 0 ? 0 : static_cast<uint32_t>(facts.length);
    uint64_t after = static_cast<uint64_t>(stored->data_length) + size;
    uint32_t position = stored->data_length;
    bool copied =
        created && layout_fits(stored->count + 1ull, after) &&
        output_store(output, member, size, &position, layout_fits(stored->count + 1ull, after + LIB_SHARE_BLOCK));
    file_close(member);
    if (!copied) {
        mem_free(created);
        return STORE_FAILED;
    }
    created->source = name;
    LibEntry* entry = &created->entry;
    mem_copy(entry->name, member_name, LIB_NAME_SIZE);
    entry->end_offset = position;  // its position until layout_plan_create knows the library's length
    entry->size = size;
    entry->next = nullptr;
    *stored->link = entry;
    stored->link = &entry->next;
    stored->data_length = position + size;
    ++stored->count;
    return STORE_DONE;
}

// The stored members, each allocated on its own, moved into one block of
// CreatedMembers linked in order, so that lib_free_directory frees the
// result as it frees every directory. The nodes are freed, also when memory
// runs out, which gives NULL.
LibEntry* gather_created(LibEntry* nodes, uint32_t count) {
    CreatedMember* block = count == 0 || count > LIB_ENTRIES_MOST
                               ? nullptr
                               : static_cast<CreatedMember*>(mem_alloc(static_cast<uint32_t>(sizeof(CreatedMember)) * count));
    CreatedMember* next_slot = block;
    while (nodes) {
        CreatedMember* node = reinterpret_cast<CreatedMember*>(nodes);
        LibEntry* next = nodes->next;
        if (block) {
            *next_slot = *node;
            next_slot->entry.next = next ? &next_slot[1].entry : nullptr;
            ++next_slot;
        }
        mem_free(node);
        nodes = next;
    }
    return block ? &block->entry : nullptr;
}

// library_create, which also tells the listed file refused, if one was: the
// create then fails.
LibEntry* create_from_list(const char* library_name, const ListNode* list, Refusal* refusal) {
    *refusal = Refusal{nullptr, STORE_DONE};
    // A file of the library's name is replaced only when it is a regular file
    // that could be written; it is locked until its successor is in place.
    uint16_t existing = 0;
    FileFacts existing_facts;
    LibraryPlace place;
    if (library_access(library_name, ACCESS_CHANGE, &existing, &existing_facts, &place) == ACCESS_REFUSED)
        return nullptr;
    if (existing && !may_take_place_of(library_name, &existing_facts, place.directory)) {
        file_close(existing);
        library_place_close(&place);
        return nullptr;
    }
    SafeOutput output;
    FileFacts output_facts;
    if (!output_begin(&output, place.directory, place.name, existing ? OUTPUT_LIBRARY : OUTPUT_NEW_LIBRARY)) {
        if (existing) file_close(existing);
        library_place_close(&place);
        return nullptr;
    }
    Stored stored{nullptr, nullptr, 0, 0};
    stored.link = &stored.head;
    bool written = file_facts(output.file.handle, &output_facts) >= 0;
    for (const ListNode* node = list; node && written; node = node->next) {
        int outcome = store(&output, &stored, node->name, output_facts, existing ? &existing_facts : nullptr);
        if (outcome == STORE_EXISTING || outcome == STORE_UNSTATED) *refusal = Refusal{node->name, outcome};
        written = outcome == STORE_DONE;
    }

    // The list becomes one block, as every directory list is, before
    // anything is committed: memory running out for it fails the command.
    stored.head = gather_created(stored.head, stored.count);
    LibTrailer trailer;
    written = written && stored.head && layout_plan_create(stored.head, stored.count, stored.data_length, &trailer);
    if (written) {
        written = output_write(&output, trailer.bytes, layout_trailer_finish(&trailer));
        layout_trailer_free(&trailer);
    }
    bool committed = written ? output_commit(&output, existing ? &existing_facts : nullptr, existing)
                             : (output_abandon(&output), false);
    if (existing) file_close(existing);
    library_place_close(&place);
    if (committed) return stored.head;
    lib_free_directory(stored.head);
    return nullptr;
}

}  // namespace

LibEntry* library_create(const char* library_name, const ListNode* list) {
    Refusal refusal;
    return create_from_list(library_name, list, &refusal);
}

namespace {

// Warns of every member stored under a name that a member stored before it
// already has: readers find the first of them only.
void warn_of_collisions(const LibEntry* stored) {
    LibIndex* index = lib_index_directory(stored);
    for (const LibEntry* entry = stored; entry; entry = entry->next) {
        const LibEntry* first = index ? lib_index_find(index, entry->name) : directory_find_exact(stored, entry->name);
        if (first == entry) continue;
        warn_text("bindle: ");
        warn_name(library_created_source(entry));
        warn_text(" is stored as ");
        warn_name(entry->name);
        warn_text(", the name of ");
        warn_name(library_created_source(first));
        warn_text(" stored before it: readers find ");
        warn_name(library_created_source(first));
        warn_text("\n");
    }
    lib_free_index(index);
}

// The create command's failure message.
void say_cannot_create(const char* library_name) {
    print_text("Can NOT create ");
    print_name(library_name);
    print_text(" library.\n\r");
}

}  // namespace

bool create_command(const char* library_name, const char* list_file_name) {
    bool too_long;
    ListNode* list = list_read(list_file_name, &too_long);
    if (!list && !too_long) {
        print_text("Can NOT open list of files to join in lib.\n\r");
        return false;
    }
    if (too_long) {
        warn_text("bindle: the list file ");
        warn_name(list_file_name);
        char mebibytes[12];
        number_to_text(static_cast<uint32_t>(LIST_BYTES_MOST >> 20), mebibytes);
        warn_text(" is too long: a list may hold at most ");
        warn_text(mebibytes);
        warn_text(" MiB\n");
        say_cannot_create(library_name);
        return false;
    }
    Refusal refusal;
    LibEntry* stored = create_from_list(library_name, list, &refusal);
    bool created = stored != nullptr;
    if (refusal.why == STORE_EXISTING) {
        // A list that names the file it would become is nearly always a slip
        // of the library's name.
        warn_text("bindle: ");
        warn_name(list_file_name);
        warn_text(" names ");
        warn_name(refusal.name);
        warn_text(", which is the library ");
        warn_name(library_name);
        warn_text(" itself: its data would be lost\n");
    } else if (refusal.why == STORE_UNSTATED) {
        warn_of_unstated_length(refusal.name);
    }
    if (created) {
        warn_of_collisions(stored);
        print_text("DATAFILE library created.\n\rFiles in library are:\n\n\r");
        for (const LibEntry* entry = stored; entry; entry = entry->next) {
            print_name(entry->name);
            print_text("\n\r");
        }
        lib_free_directory(stored);
    } else {
        say_cannot_create(library_name);
    }
    list_free(list);
    return created;
}
