#include "console_services.h"

#include "console.h"
#include "system_calls.h"

namespace {

// The length of the text that is written: up to its first '$' or its NUL.
size_t shown_length(const char* text) {
    const char* end = text;
    while (*end != '\0' && *end != '$') ++end;
    return static_cast<size_t>(end - text);
}

bool is_control(unsigned char c) { return c < 0x20 || c == 0x7F; }

}  // namespace

void print_text(const char* text) { console_output(text, shown_length(text)); }

void print_name(const char* name) {
    size_t length = shown_length(name);
    if (!console_is_terminal()) {
        console_output(name, length);
        return;
    }
    // Runs of harmless bytes go out whole, each control byte as a '?'.
    size_t from = 0;
    for (size_t i = 0; i < length; ++i) {
        if (!is_control(static_cast<unsigned char>(name[i]))) continue;
        console_output(name + from, i - from);
        console_output("?", 1);
        from = i + 1;
    }
    console_output(name + from, length - from);
}

uint32_t wait_key(void) {
    console_flush();
    return static_cast<uint32_t>(system_calls.wait_key()) & 0xFFFFu;
}
