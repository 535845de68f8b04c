/*
 * Prints text cut at its first '$', so "ab$c" gives two bytes, and flushes output before awaiting
 * a key.
 */
#include "console_services.h"

#include "console.h"
#include "system_calls.h"

void print_text(const char* text) {
    const char* end = text;
    while (*end != '\0' && *end != '$') ++end;
    console_output(text, static_cast<size_t>(end - text));
}

uint32_t wait_key(void) {
    console_flush();
    return static_cast<uint32_t>(system_calls.wait_key()) & 0xFFFFu;
}
