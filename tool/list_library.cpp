// The listing of -v: every member's name and size, in directory order.
#include "commands.h"
#include "console_services.h"
#include "text_helpers.h"

bool list_step(const OpenLibrary& library, const CommandTexts& texts) {
    print_text("Files in ");
    print_name(texts.library_name);
    print_text(" library contents:\n\n\r");
    print_text("NAME            SIZE\n\r------------------------\n\r");
    for (const LibEntry* entry = library.directory; entry; entry = entry->next) {
        print_name(entry->name);
        print_text(text_length(entry->name) < 8 ? "\t\t" : "\t");
        print_text(number_to_text(entry->size, texts.value));
        print_text("\n\r");
    }
    return true;
}
