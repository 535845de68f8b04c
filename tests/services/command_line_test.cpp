/*
 * Checks the command-line scanner by planting a tail directly, without starting a child process,
 * and asking about it. The tail is state shared by all the questions, so each test plants its own
 * before it asks. Tables of cases feed the parameterized tests, first for one kind of question at
 * a time, then for several questions about the same tail. Answers are compared as text, with
 * "(null)" for no answer, so that an empty word stays distinct from a missing one.
 */
#include "command_line.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "startup.h"

namespace {

// The length is passed along with the text, so the tail's end does not depend on a terminator.
void set_tail(const std::string& tail) { platform_set_command_tail(tail.data(), tail.size()); }

// The answer of a value or word question: the text, or "(null)" with the
// buffer checked to be untouched.
std::string answer(char* (*question)(uint8_t, char*), uint8_t argument) {
    char buffer[ARGUMENT_BUFFER_SIZE];
    // The filler makes any stray write visible: after a null result every byte must still be '#'.
    std::memset(buffer, '#', sizeof buffer);
    char* result = question(argument, buffer);
    if (!result) {
        for (char c : buffer)
            if (c != '#') return "(buffer changed)";
        return "(null)";
    }
    // Compares addresses, not text: a found answer must be returned in the caller's own buffer.
    // The return below then copies it into a string before the buffer goes out of scope.
    EXPECT_EQ(result, buffer);
    return result;
}

struct PresenceCase {
    const char* tail;
    char character;
    // True asks switch_present_exact, false asks switch_present, which folds the case of letters.
    bool exact;
    bool present;
};

// GoogleTest finds this by its name and argument type and uses it to show a failing case readably.
void PrintTo(const PresenceCase& c, std::ostream* os) { *os << '"' << c.tail << "\" " << c.character; }

class Presence : public testing::TestWithParam<PresenceCase> {};

TEST_P(Presence, AnswersAsTheScannerRulesSay) {
    const PresenceCase& c = GetParam();
    set_tail(c.tail);
    // The result is tested only for being nonzero, so no particular true value is required.
    int found = c.exact ? switch_present_exact(static_cast<uint8_t>(c.character))
                        : switch_present(static_cast<uint8_t>(c.character));
    EXPECT_EQ(found != 0, c.present) << "tail \"" << c.tail << "\" character " << c.character;
}

// Text glued to the switch does not hide it: " -hx" still holds h. The character must directly
// follow the lead, so " --h" and " /-h" do not count. '[' and '{' differ by the same bit as upper
// and lower case letters in ASCII, so folding by that bit alone would fail the '{' case.
INSTANTIATE_TEST_SUITE_P(Table, Presence,
                         testing::Values(PresenceCase{" -h", 'h', false, true},   //
                                         PresenceCase{" -h", 'H', false, true},   //
                                         PresenceCase{"-h", 'h', false, false},   // shorter than 3
                                         PresenceCase{" -hx", 'h', false, true},  //
                                         PresenceCase{" /H", 'h', false, true},   //
                                         PresenceCase{" /H", 'h', true, false},   //
                                         PresenceCase{" my-file.lib", 'f', false, false},
                                         PresenceCase{" //h", 'h', false, false},
                                         PresenceCase{" --h", 'h', false, false},
                                         PresenceCase{" -/h", 'h', false, false},
                                         PresenceCase{" /-h", 'h', false, false},
                                         PresenceCase{" lib -[", '[', false, true},
                                         PresenceCase{" lib -[", '{', false, false},  // no folding past letters
                                         PresenceCase{" lib -", 'h', false, false},
                                         PresenceCase{" -?", '?', true, true},
                                         PresenceCase{" /?", '?', false, true}));

// A question of the value or word kind and its answer: the tail, the
// switch character or word index asked about, and the text, or "(null)".
template <typename Argument>
struct AnswerCase {
    const char* tail;
    // A char for switch questions and an int for word questions, so a failing case prints as a
    // letter or as a number. The narrowing to uint8_t waits until the question is asked.
    Argument argument;
    const char* answer;
};

template <typename Argument>
void PrintTo(const AnswerCase<Argument>& c, std::ostream* os) {
    *os << '"' << c.tail << "\" " << c.argument;
}

// What the question answers about the case's tail.
template <typename Argument>
std::string asked(char* (*question)(uint8_t, char*), const AnswerCase<Argument>& c) {
    // The tail must be planted before the question, which takes only the character or index and
    // the buffer.
    set_tail(c.tail);
    return answer(question, static_cast<uint8_t>(c.argument));
}

using ValueCase = AnswerCase<char>;
using WordCase = AnswerCase<int>;

class Value : public testing::TestWithParam<ValueCase> {};

TEST_P(Value, IsTheTextGluedToTheFirstMatch) { EXPECT_EQ(asked(get_switch_value, GetParam()), GetParam().answer); }

// A space ends the value but a tab or comma does not: " lib -fa,b c" gives "a,b". The first match
// decides even when nothing is glued to it: in " lib /f -fb" the '/' pass finds a bare f, so the
// answer is null and "-fb" is not tried.
INSTANTIATE_TEST_SUITE_P(Table, Value,
                         testing::Values(ValueCase{" -fX", 'f', "X"},  //
                                         ValueCase{" -f", 'f', "(null)"},
                                         ValueCase{" -f x", 'f', "(null)"},
                                         ValueCase{" lib -flist.txt", 'f', "list.txt"},
                                         ValueCase{" lib -Flist.txt", 'f', "(null)"},  // exact character
                                         ValueCase{" lib /fa -fb", 'f', "a"},
                                         ValueCase{" lib -fa /fb", 'f', "b"},  // the '/' pass first
                                         ValueCase{" lib /f -fb", 'f', "(null)"},
                                         ValueCase{" my-file.lib -flist", 'f', "list"},
                                         ValueCase{" lib -fa,b c", 'f', "a,b"},
                                         ValueCase{" -x*", 'x', "*"},
                                         ValueCase{"-x*", 'x', "(null)"},  // shorter than 4
                                         ValueCase{" -xa\tb", 'x', "a\tb"}));

class Word : public testing::TestWithParam<WordCase> {};

TEST_P(Word, IsTheNthWordThatIsNoSwitch) { EXPECT_EQ(asked(get_argument, GetParam()), GetParam().answer); }

// Indexes start at 0 and skip switches: in " lib x-y /z w" word 1 is "x-y" and word 2 is "w". Each
// word needs a space before it, and a second space in a row yields an empty word, as in "  lib
// -v", unless a switch follows and no further word is asked for. A single space at the very end
// starts no word, while two give an empty one.
INSTANTIATE_TEST_SUITE_P(Table, Word,
                         testing::Values(WordCase{" lib -v", 0, "lib"},  //
                                         WordCase{" lib -v", 1, "(null)"},
                                         WordCase{"lib -v", 0, "(null)"},  // no space before lib
                                         WordCase{" -v lib", 0, "lib"},
                                         WordCase{" lib  -v", 0, "lib"},
                                         WordCase{"  lib -v", 0, ""},
                                         WordCase{" lib  -rOLD NEW", 1, ""},
                                         WordCase{" lib -rOLD NEW", 1, "NEW"},
                                         WordCase{" lib -rOLD NEW", 2, "(null)"},
                                         WordCase{" lib -rOLD NEW ", 2, "(null)"},  // one trailing space
                                         WordCase{" lib -rOLD NEW  ", 2, ""},
                                         WordCase{" lib x-y /z w", 1, "x-y"},
                                         WordCase{" lib x-y /z w", 2, "w"},
                                         WordCase{" ", 0, "(null)"},
                                         WordCase{" lib\t-v", 0, "lib\t-v"}));

TEST(CommandTail, OnlyTheLengthByteBoundsIt) {
    // Bytes behind the length are never looked at, even a switch.
    const char text[] = " lib -v";
    // Four bytes cover just " lib", leaving the switch outside.
    platform_set_command_tail(text, 4);
    EXPECT_EQ(switch_present('v'), 0);
    EXPECT_EQ(answer(get_argument, 0), "lib");
    // With length 0 even the leading space is outside the tail, so there is no word to find.
    platform_set_command_tail(text, 0);
    EXPECT_EQ(answer(get_argument, 0), "(null)");
}

TEST(CommandTail, ALongestTailFitsTheBuffer) {
    // The space and 254 letters fill all 255 characters a length byte can count. The answer drops
    // the space, so the buffer must hold 254 characters and a terminator.
    std::string tail = " " + std::string(254, 'a');
    set_tail(tail);
    EXPECT_EQ(answer(get_argument, 0), std::string(254, 'a'));
    // Three characters go to " -f", which leaves 252 for the longest value in a full tail.
    tail = " -f" + std::string(252, 'b');
    set_tail(tail);
    EXPECT_EQ(answer(get_switch_value, 'f'), std::string(252, 'b'));
}

// A switch counts only where its lead character begins a
// word, and a '/' word holding another '/' is a path.
struct WordFormCase {
    const char* tail;
    char character;
    bool present;
    const char* value;  // of get_switch_value
    const char* word0;  // of get_argument 0
    const char* word1;  // of get_argument 1
};

void PrintTo(const WordFormCase& c, std::ostream* os) { *os << '"' << c.tail << "\" " << c.character; }

class WordForm : public testing::TestWithParam<WordFormCase> {};

TEST_P(WordForm, CountsSwitchesOnlyAtTheStartOfAWord) {
    const WordFormCase& c = GetParam();
    // Planted once for all four questions below, so no question may alter the tail for the next.
    set_tail(c.tail);
    EXPECT_EQ(switch_present(static_cast<uint8_t>(c.character)) != 0, c.present) << c.tail;
    EXPECT_EQ(answer(get_switch_value, static_cast<uint8_t>(c.character)), c.value) << c.tail;
    EXPECT_EQ(answer(get_argument, 0), c.word0) << c.tail;
    EXPECT_EQ(answer(get_argument, 1), c.word1) << c.tail;
}

// In " lib /f/tmp/list" the second '/' turns the whole word into a path: f is absent and the text
// is word 1. A '-' word may hold slashes, so " lib -f/tmp/list" keeps f with the value
// "/tmp/list". " -/h" and " /-h" are neither: h is not found, and they are not returned as words.
INSTANTIATE_TEST_SUITE_P(
    Table, WordForm,
    testing::Values(WordFormCase{" my-data.lib -v", 'd', false, "(null)", "my-data.lib", "(null)"},
                    WordFormCase{" my-data.lib -v", 'v', true, "(null)", "my-data.lib", "(null)"},
                    WordFormCase{" my-file.lib -flist", 'f', true, "list", "my-file.lib", "(null)"},
                    WordFormCase{" /home/me/game.lib -v", 'h', false, "(null)", "/home/me/game.lib", "(null)"},
                    WordFormCase{" /home/me/game.lib -v", 'v', true, "(null)", "/home/me/game.lib", "(null)"},
                    WordFormCase{" lib -f/tmp/list", 'f', true, "/tmp/list", "lib", "(null)"},
                    WordFormCase{" lib /f/tmp/list", 'f', false, "(null)", "lib", "/f/tmp/list"},
                    WordFormCase{" lib /flist -fother", 'f', true, "list", "lib", "(null)"},
                    WordFormCase{" lib -fa /fb", 'f', true, "b", "lib", "(null)"},
                    WordFormCase{" dir/x.lib -v", 'x', false, "(null)", "dir/x.lib", "(null)"},
                    WordFormCase{"-h", 'h', false, "(null)", "(null)", "(null)"},
                    WordFormCase{"-hx lib", 'h', true, "x", "lib", "(null)"},  // the tail's first character
                    WordFormCase{" -/h", 'h', false, "(null)", "(null)", "(null)"},
                    WordFormCase{" /-h", 'h', false, "(null)", "(null)", "(null)"},
                    WordFormCase{" //h", 'h', false, "(null)", "//h", "(null)"},
                    WordFormCase{" lib -H", 'h', true, "(null)", "lib", "(null)"},
                    WordFormCase{" a -rOLD /x/y", 'r', true, "OLD", "a", "/x/y"}));

TEST(WordFormExact, FoldsNoCase) {
    set_tail(" lib /H");
    EXPECT_EQ(switch_present_exact('h'), 0);
    EXPECT_NE(switch_present_exact('H'), 0);
    // Here the '-' stands inside a word, so the exact question must not find '?' either.
    set_tail(" lib-?");
    EXPECT_EQ(switch_present_exact('?'), 0);
}

}  // namespace
