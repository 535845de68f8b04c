#include "list_file.h"

#include "file_services.h"
#include "memory_services.h"
#include "text_helpers.h"

namespace {

bool is_name_character(unsigned char c) { return c >= 0x24 && c <= 0x7E && c != ',' && c != ';'; }

}  // namespace

ListNode* list_read(const char* list_file_name, bool* too_long_list) {
    if (too_long_list) *too_long_list = false;
    ServiceResult opened = file_open(list_file_name, FILE_MODE_READ);
    if (opened < 0) return nullptr;
    uint16_t handle = service_handle(opened);

    ListNode* head = nullptr;
    ListNode** link = &head;
    static char name[LIST_NAME_SIZE];
    size_t length = 0;     // characters of the name in progress
    bool too_long = false;  // the name in progress is too long for a path
    bool failed = false;
    long total = 0;  // bytes read
    static unsigned char block[65536];

    // Ends the name in progress, storing it unless it is too long.
    auto finish_name = [&]() {
        if (length > 0 && !too_long) {
            ListNode* node = static_cast<ListNode*>(mem_alloc(sizeof(ListNode) + length + 1));
            if (!node) {
                failed = true;
                return;
            }
            char* copy = reinterpret_cast<char*>(node + 1);
            mem_copy(copy, name, length);
            copy[length] = '\0';
            node->name = copy;
            node->next = nullptr;
            *link = node;
            link = &node->next;
        }
        length = 0;
        too_long = false;
    };

    for (;;) {
        ServiceResult got = file_read(handle, block, sizeof block);
        if (got < 0) failed = true;
        if (got <= 0) break;
        total += got;
        if (total > LIST_BYTES_MOST) {
            if (too_long_list) *too_long_list = true;
            failed = true;
            break;
        }
        for (ServiceResult i = 0; i < got && !failed; ++i) {
            unsigned char c = block[i];
            if (!is_name_character(c)) {
                finish_name();
            } else if (length < LIST_NAME_SIZE - 1) {
                name[length++] = static_cast<char>(c);
            } else {
                too_long = true;
            }
        }
        if (failed) break;
    }
    if (!failed) finish_name();
    file_close(handle);
    if (failed) {
        list_free(head);
        return nullptr;
    }
    return head;
}

void list_free(ListNode* list) {
    while (list) {
        ListNode* next = list->next;
        mem_free(list);
        list = next;
    }
}
