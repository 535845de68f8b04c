// The table of the library manager's commands.
#include "commands.h"

const Command command_table[] = {
    // letter, value, cut, new name, access, step
    {'f', VALUE_SELECTS, CUT_PATH, false, MAKES_LIBRARY, nullptr},
    {'x', VALUE_NEEDED, CUT_MEMBER_NAME, false, OPENS_FOR_READING, extract_step},
    {'d', VALUE_NEEDED, CUT_MEMBER_NAME, false, OPENS_FOR_CHANGE, delete_step},
    {'a', VALUE_NEEDED, CUT_PATH, false, OPENS_FOR_CHANGE, add_step},
    {'r', VALUE_NEEDED, CUT_MEMBER_NAME, true, OPENS_FOR_CHANGE, rename_step},
    {'v', VALUE_NONE, 0, false, OPENS_FOR_READING, list_step},
    // After every command of before, so that no command line that chose one
    // of them chooses another now.
    {'u', VALUE_NEEDED, CUT_PATH, false, OPENS_FOR_CHANGE, update_step},
};

const size_t command_count = sizeof command_table / sizeof command_table[0];
