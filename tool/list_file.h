// List files: the names of the files that create stores.
//
// A list file is a byte stream without header or encoding. A name is a run
// of the bytes 0x24 to 0x7E other than ',' and ';'; every other byte
// separates names. There are no comments, quotes or escapes, and names keep
// their characters and case exactly as written.
#ifndef BINDLE_TOOL_LIST_FILE_H
#define BINDLE_TOOL_LIST_FILE_H

enum {
    LIST_NAME_SIZE = 80,  // a name of at most 79 characters and its NUL
};

// One name of a list file; a node of a list in file order.
struct ListNode {
    char name[LIST_NAME_SIZE];
    ListNode* next;
};

// Reads the list file into a new list in file order. A name longer than 79
// characters is skipped whole. NULL when the file cannot be opened or read,
// holds no name, or memory runs out (nothing is kept then).
ListNode* list_read(const char* list_file_name);

// Frees every node of a list; NULL is allowed.
void list_free(ListNode* list);

#endif
