/*
 * Plain loops over NUL-terminated bytes, on top of which the path splitter, the temporary names
 * and the decimal conversion are built. Nothing here allocates or keeps state: results go into the
 * caller's buffers, whose room is not checked except through the fixed limits of split_path. A
 * temporary name is a sequence of calls on one buffer, first temp_name_first and then
 * temp_name_next until it gives 0.
 */
#include "text_helpers.h"

#include <errno.h>

inline namespace bindle_internal {

void* mem_copy(void* destination, const void* source, size_t n) {
    unsigned char* to = static_cast<unsigned char*>(destination);
    const unsigned char* from = static_cast<const unsigned char*>(source);
    while (n--) *to++ = *from++;
    return destination;
}

void* mem_fill(void* destination, int value, size_t n) {
    unsigned char* to = static_cast<unsigned char*>(destination);
    while (n--) *to++ = static_cast<unsigned char>(value);
    return destination;
}

size_t text_length(const char* text) {
    const char* end = text;
    while (*end) ++end;
    return static_cast<size_t>(end - text);
}

char* text_copy(char* destination, const char* source) {
    text_copy_end(destination, source);
    return destination;
}

char* text_copy_end(char* destination, const char* source) {
    while ((*destination = *source++) != '\0') ++destination;
    return destination;
}

char* text_append(char* destination, const char* source) {
    text_copy_end(destination + text_length(destination), source);
    return destination;
}

// The match is tested before the end of the text, which is what lets a search for 0 find the NUL.
// Narrowing to char first makes bytes above 127 match whether char is signed or not.
char* text_find_char(const char* text, int character) {
    char wanted = static_cast<char>(character);
    for (;; ++text) {
        if (*text == wanted) return const_cast<char*>(text);
        if (*text == '\0') return nullptr;
    }
}

char* text_reverse(char* text) {
    size_t length = text_length(text);
    // back is one past the character to swap, so an empty text ends the loop at once instead of
    // wrapping length - 1 around.
    for (size_t front = 0, back = length; front + 1 < back; ++front, --back) {
        char swap = text[front];
        text[front] = text[back - 1];
        text[back - 1] = swap;
    }
    return text;
}

int text_compare(const char* first, const char* second) {
    for (size_t i = 0;; ++i) {
        // Compared as unsigned, so bytes from 0x80 up order after ASCII on every platform.
        unsigned char a = static_cast<unsigned char>(first[i]);
        unsigned char b = static_cast<unsigned char>(second[i]);
        if (a != b) return a < b ? -1 : 1;
        if (b == '\0') return 0;
    }
}

int text_compare_n(const char* first, const char* second, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        unsigned char a = static_cast<unsigned char>(first[i]);
        unsigned char b = static_cast<unsigned char>(second[i]);
        if (a != b) return a < b ? -1 : 1;
        if (b == '\0') return 0;
    }
    return 0;
}

namespace {

// Copies at most limit characters of text[from, to) and a NUL into output.
void take_part(char* output, const char* text, int from, int to, int limit) {
    // Lets split_path pass its optional outputs straight through.
    if (!output) return;
    int length = to - from < limit ? to - from : limit;
    if (length < 0) length = 0;
    for (int i = 0; i < length; ++i) output[i] = text[from + i];
    output[length] = '\0';
}

}  // namespace

void split_path(const char* path, char* drive, char* directory, char* name, char* extension) {
    // Parts the scan does not find are never written later, so each output starts out empty.
    if (drive) drive[0] = '\0';
    if (directory) directory[0] = '\0';
    if (name) name[0] = '\0';
    if (extension) extension[0] = '\0';

    while (*path == ' ') ++path;
    // The copy gets no NUL; length alone bounds it.
    char copy[PATH_CONSIDERED];
    int length = 0;
    while (length < PATH_CONSIDERED && path[length] != '\0') {
        copy[length] = path[length];
        ++length;
    }

    // Index -1 is the start mark in front of the copy. `end` is where what
    // remains of the copy stops: taking the extension or the name cuts it.
    auto starts_component = [&](int i) {
        return i < 0 || copy[i] == '/' || copy[i] == '\\' || (i == 1 && copy[i] == ':');
    };
    bool name_taken = false;
    bool extension_taken = false;
    int end = length;
    int i = length - 1;
    // Scans backwards. For "C:\DATA\LIB.EXE" the full stop at 11 gives ".EXE" and end 11, the
    // separator at 7 gives "LIB" and end 8, and the colon at 1 leaves "\DATA\" as the directory.
    for (;; --i) {
        if (i < 0 || (i == 1 && copy[i] == ':')) {
            if (!name_taken)
                take_part(name, copy, i + 1, end, PATH_NAME_SIZE - 1);
            else
                take_part(directory, copy, i + 1, end, PATH_DIRECTORY_SIZE - 1);
            break;
        }
        char c = copy[i];
        // Once the name is settled, only the drive colon or the start still matters.
        if (name_taken) continue;
        if (c == '.') {
            bool last = i == end - 1;
            bool dot_component = starts_component(i - 1) || (i >= 1 && copy[i - 1] == '.' && starts_component(i - 2));
            if (last && dot_component) {
                name_taken = true;  // "." or "..": no name, all of it is directory
            } else if (!extension_taken) {
                // Only the last full stop starts the extension; earlier ones stay in the name, so
                // "a.b.c" gives "a.b" and ".c".
                take_part(extension, copy, i, end, PATH_EXTENSION_SIZE - 1);
                extension_taken = true;
                end = i;
            }
        } else if (c == '/' || c == '\\') {
            take_part(name, copy, i + 1, end, PATH_NAME_SIZE - 1);
            name_taken = true;
            end = i + 1;
        }
    }
    // The loop stops at 1 only on a drive colon, otherwise at -1.
    if (i == 1) take_part(drive, copy, 0, 2, PATH_DRIVE_SIZE - 1);
}

namespace {

// The five letter positions of a temporary name, fastest first, counted
// back from the end of the template; the fourth from the end is the dot.
const size_t letter_positions[] = {1, 2, 3, 5, 6};

}  // namespace

int temp_name_first(char* template_name) {
    size_t length = text_length(template_name);
    if (length < 6 || text_compare(template_name + length - 6, "XXXXXX") != 0) return 0;
    char* end = template_name + length;
    for (size_t position : letter_positions) end[-static_cast<ptrdiff_t>(position)] = 'A';
    end[-4] = '.';
    return 1;
}

// Counts like an odometer: AA.AAZ turns its last letter back to A and steps the next, giving
// AA.ABA. The text must come from temp_name_first, since its length is not checked here.
int temp_name_next(char* template_name) {
    char* end = template_name + text_length(template_name);
    for (size_t position : letter_positions) {
        char& letter = end[-static_cast<ptrdiff_t>(position)];
        if (letter != 'Z') {
            ++letter;
            return 1;
        }
        letter = 'A';
    }
    // Every letter has wrapped to A by now; restoring Z makes a further call give 0 again.
    for (size_t position : letter_positions) end[-static_cast<ptrdiff_t>(position)] = 'Z';
    return 0;
}

char* number_to_text(uint32_t value, char* buffer) {
    char* digit = buffer;
    // Digits come out lowest first, 305 as "503", hence the reversal. The body runs once even for
    // 0, and the largest value needs ten digits and the NUL.
    do {
        *digit++ = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    *digit = '\0';
    return text_reverse(buffer);
}

}  // namespace bindle_internal
