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

bool is_continuation(unsigned char c) { return c >= 0x80 && c <= 0xBF; }

// The length of the valid UTF-8 character at the start of the bytes (at most
// `left` of them), or 0 when they do not begin one: overlong forms,
// surrogates and values past 10FFFFh are not valid.
size_t utf8_length(const unsigned char* bytes, size_t left) {
    unsigned char lead = bytes[0];
    size_t length;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (left < length || bytes[1] < low || bytes[1] > high) return 0;
    for (size_t i = 2; i < length; ++i)
        if (!is_continuation(bytes[i])) return 0;
    return length;
}

// How many bytes at the start of the name a terminal would take as a control
// character (C0, DEL or C1), or 0 when they are text. In a UTF-8 locale a C1
// control is the character 80h to 9Fh (C2 80 to C2 9F) or a byte of 80h to
// 9Fh outside any valid character; elsewhere every byte 80h to 9Fh is one,
// since an 8-bit terminal takes each of them as such.
size_t control_length(const unsigned char* bytes, size_t left, bool utf8) {
    unsigned char c = bytes[0];
    if (c < 0x20 || c == 0x7F) return 1;
    if (!utf8) return c >= 0x80 && c <= 0x9F ? 1 : 0;
    size_t character = utf8_length(bytes, left);
    if (character == 2 && c == 0xC2 && bytes[1] <= 0x9F) return 2;
    if (character > 0) return 0;
    return c >= 0x80 && c <= 0x9F ? 1 : 0;
}

// Writes a name through `output`: on a terminal with each control character
// as one '?', elsewhere byte for byte.
void show_name(const char* name, bool terminal, void (*output)(const char*, size_t)) {
    size_t length = shown_length(name);
    if (!terminal) {
        output(name, length);
        return;
    }
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(name);
    bool utf8 = console_takes_utf8();
    // Runs of harmless bytes go out whole, each control character as a '?'.
    size_t from = 0;
    for (size_t i = 0; i < length;) {
        size_t control = control_length(bytes + i, length - i, utf8);
        if (control == 0) {
            size_t character = utf8 ? utf8_length(bytes + i, length - i) : 0;
            i += character > 0 ? character : 1;
            continue;
        }
        output(name + from, i - from);
        output("?", 1);
        i += control;
        from = i;
    }
    output(name + from, length - from);
}

}  // namespace

void print_text(const char* text) { console_output(text, shown_length(text)); }

void print_name(const char* name) { show_name(name, console_is_terminal(), console_output); }

void warn_text(const char* text) { console_error_output(text, shown_length(text)); }

void warn_name(const char* name) { show_name(name, console_error_is_terminal(), console_error_output); }

uint32_t wait_key(void) {
    console_flush();
    return static_cast<uint32_t>(system_calls.wait_key()) & 0xFFFFu;
}
