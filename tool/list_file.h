// List files: the names of the files that create stores.
//
// A list file is a byte stream without header or encoding. A name is a run
// of the bytes 0x24 to 0x7E other than ',' and ';'; every other byte
// separates names. There are no comments, quotes or escapes, and names keep
// their characters and case exactly as written.
#ifndef BINDLE_TOOL_LIST_FILE_H
#define BINDLE_TOOL_LIST_FILE_H

#include <limits.h>

enum {
    // A name may be as long as a path the system takes, and its NUL.
    LIST_NAME_SIZE = PATH_MAX,
};

// The most bytes a list file may hold: room for a library's 65535 members
// under paths of a thousand characters each, while a list without end
// (/dev/zero, a binary given to -f by mistake) is given up early.
const long LIST_BYTES_MOST = 64L << 20;

// One name of a list file; a node of a list in file order. The name is
// kept in the same block as the node, right behind it.
struct ListNode {
    const char* name;
    ListNode* next;
};

// Reads the list file into a new list in file order. A name too long for a
// path (LIST_NAME_SIZE characters or more) is skipped whole. NULL when the
// file cannot be opened or read, holds no name, holds more than
// LIST_BYTES_MOST bytes (*too_long is then set true, unless too_long is
// NULL), or memory runs out (nothing is kept then).
ListNode* list_read(const char* list_file_name, bool* too_long = nullptr);

// Frees every node of a list; NULL is allowed.
void list_free(ListNode* list);

#endif
