#include "command_line.h"

#include "startup.h"

namespace {

struct Tail {
    const char* text;
    int length;
};

// The tail, or false when it is shorter than the question needs.
bool read_command_tail(int minimum_length, Tail* tail) {
    const uint8_t* prefix = program_segment_prefix();
    tail->length = prefix[COMMAND_TAIL_LENGTH_OFFSET];
    tail->text = reinterpret_cast<const char*>(prefix + COMMAND_TAIL_TEXT_OFFSET);
    return tail->length >= minimum_length;
}

bool is_lead(char c) { return c == '/' || c == '-'; }

// Whether the lead character at index i introduces a switch: it must begin
// a word, and a '/' word holding a second '/' is a path.
bool begins_word(const Tail& tail, int i) { return i == 0 || tail.text[i - 1] == ' '; }

bool is_path_word(const Tail& tail, int i) {
    if (tail.text[i] != '/') return false;
    for (int k = i + 1; k < tail.length && tail.text[k] != ' '; ++k)
        if (tail.text[k] == '/') return true;
    return false;
}

bool word_lead(const Tail& tail, int i) { return begins_word(tail, i) && !is_path_word(tail, i); }

// Finds the switch: first over every '/', then over every '-'. Gives the
// index right after the switch character.
bool find_switch(const Tail& tail, char wanted, int* after) {
    static const char leads[] = {'/', '-'};
    for (char lead : leads) {
        int i = 0;
        while (i < tail.length - 1) {
            if (tail.text[i] != lead || !word_lead(tail, i)) {
                ++i;
                continue;
            }
            if (tail.text[i + 1] == wanted) {
                *after = i + 2;
                return true;
            }
            // The compared character is never a lead character itself.
            i += 2;
        }
    }
    return false;
}

bool is_letter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

int present_exact(uint8_t character) {
    Tail tail;
    int after;
    return read_command_tail(3, &tail) && find_switch(tail, static_cast<char>(character), &after);
}

int present(uint8_t character) {
    if (!is_letter(character)) return present_exact(character);
    uint8_t upper = character & ~0x20;
    uint8_t lower = character | 0x20;
    return present_exact(upper) || present_exact(lower);
}

// Copies from index `from` up to the next space or the end of the tail.
char* copy_word(const Tail& tail, int from, char* buffer) {
    int length = 0;
    while (from + length < tail.length && tail.text[from + length] != ' ') {
        buffer[length] = tail.text[from + length];
        ++length;
    }
    buffer[length] = '\0';
    return buffer;
}

char* switch_value(uint8_t character, char* buffer) {
    Tail tail;
    int after;
    if (!read_command_tail(4, &tail) || !find_switch(tail, static_cast<char>(character), &after))
        return nullptr;
    if (after >= tail.length || tail.text[after] == ' ') return nullptr;
    return copy_word(tail, after, buffer);
}

char* argument(uint8_t index, char* buffer) {
    Tail tail;
    if (!read_command_tail(2, &tail)) return nullptr;
    int counter = index + 1;
    int from = 0;
    for (;;) {
        int space = from;
        while (space < tail.length && tail.text[space] != ' ') ++space;
        if (space >= tail.length - 1) return nullptr;
        int start = space + 1;
        from = start;
        bool switch_word = is_lead(tail.text[start]) && !is_path_word(tail, start);
        if (switch_word) continue;
        if (--counter == 0) return copy_word(tail, start, buffer);
    }
}

}  // namespace

int switch_present(uint8_t character) { return present(character); }
int switch_present_exact(uint8_t character) { return present_exact(character); }
char* get_switch_value(uint8_t character, char* buffer) { return switch_value(character, buffer); }
char* get_argument(uint8_t index, char* buffer) { return argument(index, buffer); }
