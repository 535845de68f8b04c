// Fuzz target: any command tail of up to 255 bytes, asked every question of
// command_line.h.
//
// The input is the tail (cut at 255 bytes), set as the tail's bytes with
// platform_set_command_tail. Every question is asked in its plain and word
// form: presence (either case and exact) and the value of a character, and
// the arguments at every index up to the first absent one and one past it,
// and at index 255. A tail of up to 4 bytes, where the least lengths the
// questions need come into play, is asked about all 256 characters. A
// longer one is asked about every character that stands right behind a lead
// character in it, each of those with bit 0x20 flipped (the other case of a
// letter, a lookalike of anything else), and a fixed few that may stand
// nowhere, among them NUL and CR, which lie behind the tail in the prefix.
// Any other character can be present in neither form and its scan takes the
// same course as for those few; asking all 256 of every tail would make the
// target some ten times slower. Each answer lands in a buffer of 256 bytes
// followed by canary bytes; an answer must be the buffer and end in its NUL
// inside it, and a NULL answer must leave every byte as it was. What can be said about
// the answers from the tail alone is checked too:
// - a switch is only present where a lead character stands right in front of
//   its character, and the word form finds nothing the plain form misses;
// - a lead that nothing can pass over (it begins a word, or no equal lead
//   stands right in front of it) followed by the character makes the switch
//   present;
// - either-case presence of a letter is presence of its capital or its small
//   form, and of anything else exact presence;
// - a value is the run up to the next space behind a present switch of that
//   character (behind the only one, when there is only one);
// - the arguments are the words of the tail in order: each run behind a
//   space that is not the last byte, up to the next space, unless it begins
//   with a lead character (in the word form: unless it begins with '/' and
//   holds another '/' before the next space);
// - no question changes the tail.
#include <string.h>

#include <string>
#include <vector>

#include "command_line.h"
#include "fuzz_support.h"
#include "startup.h"

namespace {

const size_t canary_size = 16;
const char canary = static_cast<char>(0xA5);

struct Answer {
    char bytes[ARGUMENT_BUFFER_SIZE + canary_size];
    Answer() { memset(bytes, canary, sizeof bytes); }
};

const Answer untouched;

bool is_lead(uint8_t c) { return c == '/' || c == '-'; }
bool is_letter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

struct Tail {
    const uint8_t* text;
    size_t length;

    bool begins_word(size_t i) const { return i == 0 || text[i - 1] == ' '; }

    // A word beginning at i with '/' and holding another '/' before the next
    // space.
    bool is_path_word(size_t i) const {
        if (text[i] != '/') return false;
        for (size_t k = i + 1; k < length && text[k] != ' '; ++k)
            if (text[k] == '/') return true;
        return false;
    }

    // The raw bytes from i up to the next space or the end.
    std::string run_from(size_t i) const {
        size_t end = i;
        while (end < length && text[end] != ' ') ++end;
        return std::string(reinterpret_cast<const char*>(text) + i, end - i);
    }
};

// Checks a returned answer: it is the buffer, holds exactly the expected raw
// bytes and their NUL, and the canary is untouched.
void check_text(const char* answer, const Answer& buffer, const std::string& expected) {
    FUZZ_CHECK(answer == buffer.bytes);
    FUZZ_CHECK(expected.size() < ARGUMENT_BUFFER_SIZE);
    FUZZ_CHECK(memcmp(buffer.bytes, expected.data(), expected.size()) == 0);
    FUZZ_CHECK(buffer.bytes[expected.size()] == '\0');
    FUZZ_CHECK(memcmp(buffer.bytes + ARGUMENT_BUFFER_SIZE, untouched.bytes, canary_size) == 0);
}

void check_untouched(const Answer& buffer) {
    FUZZ_CHECK(memcmp(buffer.bytes, untouched.bytes, sizeof buffer.bytes) == 0);
}

// Whether an answer holds exactly these raw bytes and a NUL.
bool holds(const Answer& buffer, const std::string& raw) {
    return memcmp(buffer.bytes, raw.data(), raw.size()) == 0 && buffer.bytes[raw.size()] == '\0';
}

// The leads in front of one switch character, found in one pass
// over the tail.
struct Candidates {
    std::vector<size_t> leads;  // positions of the lead characters; a scan passes over none of them
};

// The tails up to this long are asked about every character.
const size_t every_character_up_to = 4;

// Characters asked about in every tail, whether or not they stand in it.
const uint8_t always_asked[] = {0, '\r', ' ', '/', '-', '?', 'h', 'Z', 0x7F, 0x80, 0xFF};

// The characters to ask about: all for a short tail; for a long one those
// behind a lead and always_asked, each also with bit 0x20 flipped.
void choose_characters(const Tail& tail, bool asked[256]) {
    bool every = tail.length <= every_character_up_to;
    for (int c = 0; c < 256; ++c) asked[c] = every;
    for (uint8_t c : always_asked) asked[c] = asked[c ^ 0x20] = true;
    for (size_t i = 0; i + 1 < tail.length; ++i) {
        if (!is_lead(tail.text[i])) continue;
        uint8_t c = tail.text[i + 1];
        asked[c] = asked[c ^ 0x20] = true;
    }
}

void check_switches(const Tail& tail, const bool asked[256]) {
    Candidates by_character[256];
    for (size_t i = 0; i + 1 < tail.length; ++i) {
        if (!is_lead(tail.text[i])) continue;
        if (!tail.begins_word(i) || tail.is_path_word(i)) continue;
        Candidates& candidates = by_character[tail.text[i + 1]];
        candidates.leads.push_back(i);
    }

    int exact[256] = {};
    for (int c = 0; c < 256; ++c) {
        if (!asked[c]) continue;
        uint8_t character = static_cast<uint8_t>(c);
        exact[c] = switch_present_exact(character);
        const Candidates& candidates = by_character[c];
        if (exact[c]) FUZZ_CHECK(!candidates.leads.empty() && tail.length >= 3);
        if (!candidates.leads.empty() && tail.length >= 3) FUZZ_CHECK(exact[c]);

        Answer value;
        char* answer = get_switch_value(character, value.bytes);
        if (!answer) {
            check_untouched(value);
            if (exact[c] && candidates.leads.size() == 1 && tail.length >= 4)
                FUZZ_CHECK(tail.run_from(candidates.leads[0] + 2).empty());
            continue;
        }
        FUZZ_CHECK(exact[c] && tail.length >= 4);
        // The value is the nonempty run behind one of the candidates.
        bool found = false;
        for (size_t lead : candidates.leads) {
            std::string run = tail.run_from(lead + 2);
            if (!run.empty() && holds(value, run)) {
                check_text(answer, value, run);
                found = true;
                break;
            }
        }
        FUZZ_CHECK(found);
        if (candidates.leads.size() == 1) FUZZ_CHECK(holds(value, tail.run_from(candidates.leads[0] + 2)));
    }

    for (int c = 0; c < 256; ++c) {
        if (!asked[c]) continue;
        uint8_t character = static_cast<uint8_t>(c);
        int present = switch_present(character);
        int expected = is_letter(c) ? exact[c & ~0x20] || exact[c | 0x20] : exact[c];
        FUZZ_CHECK((present != 0) == (expected != 0));
    }
}

void check_arguments(const Tail& tail) {
    std::vector<std::string> words;
    for (size_t space = 0; space + 1 < tail.length; ++space) {
        if (tail.text[space] != ' ') continue;
        size_t start = space + 1;
        bool switch_word = is_lead(tail.text[start]) && !tail.is_path_word(start);
        if (!switch_word) words.push_back(tail.run_from(start));
    }
    // Every index up to one past the last word, and the last index of all.
    for (size_t index = 0; index <= words.size() + 1 && index < 256; ++index) {
        Answer argument;
        uint8_t at = static_cast<uint8_t>(index);
        char* answer = get_argument(at, argument.bytes);
        if (index < words.size()) {
            FUZZ_CHECK(answer != nullptr);
            check_text(answer, argument, words[index]);
        } else {
            FUZZ_CHECK(answer == nullptr);
            check_untouched(argument);
        }
    }
    if (words.size() < 255) {
        Answer argument;
        FUZZ_CHECK(get_argument(255, argument.bytes) == nullptr);
        check_untouched(argument);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    size_t length = size < COMMAND_TAIL_LIMIT ? size : COMMAND_TAIL_LIMIT;
    platform_set_command_tail(reinterpret_cast<const char*>(data), length);
    Tail tail{data, length};
    bool asked[256];
    choose_characters(tail, asked);

    check_switches(tail, asked);
    check_arguments(tail);
    const uint8_t* prefix = program_segment_prefix();
    FUZZ_CHECK(prefix[COMMAND_TAIL_LENGTH_OFFSET] == length);
    FUZZ_CHECK(memcmp(prefix + COMMAND_TAIL_TEXT_OFFSET, data, length) == 0);
    return 0;
}
