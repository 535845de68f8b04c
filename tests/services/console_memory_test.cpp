/*
 * Checks the console and memory services from outside. Printed text is collected by CapturedOutput
 * and compared byte for byte, while entries of the system_calls table are swapped for local
 * functions that note what reached them. Those functions report through globals, which a test must
 * set before it calls the service, and SystemCallsGuard comes first in each test that changes the
 * table.
 */
#include <gtest/gtest.h>

#include <string>

#include "console_services.h"
#include "memory_services.h"
#include "test_support.h"

namespace {

using testing_support::CapturedOutput;
using testing_support::SystemCallsGuard;

TEST(PrintText, WritesTheBytesUpToTheFirstDollarAndLeavesTheTextAlone) {
    CapturedOutput output;
    char text[] = "File A$B.DAT correctly deleted.\n\r";
    const std::string before = text;
    print_text("\n\r");
    print_text(text);
    print_text("\t\xFF\x01");
    print_text("$ nothing");
    print_text("");
    EXPECT_EQ(output.text(), "\n\rFile A\t\xFF\x01");
    EXPECT_EQ(std::string(text), before);
}

TEST(PrintText, LongOutputArrivesWholeAndInOrder) {
    CapturedOutput output;
    std::string expected;
    std::string line(1000, 'x');
    for (int i = 0; i < 50; ++i) {
        line[0] = static_cast<char>('a' + i % 26);
        print_text(line.c_str());
        expected += line;
    }
    std::string big(20000, 'y');
    print_text(big.c_str());
    expected += big;
    EXPECT_EQ(output.text(), expected);
}

std::string* seen_at_wait = nullptr;
CapturedOutput* capture_at_wait = nullptr;

// Copies the output visible at the moment of waiting, so text still held in a buffer would be
// missing from the copy.
int key_after_looking() {
    *seen_at_wait = capture_at_wait->text();
    return 0x1C0D;
}

TEST(WaitKey, PutsPendingOutputOnTheScreenBeforeWaiting) {
    SystemCallsGuard guard;
    CapturedOutput output;
    std::string seen;
    seen_at_wait = &seen;
    capture_at_wait = &output;
    system_calls.wait_key = key_after_looking;
    print_text("(MORE)\r");
    EXPECT_EQ(wait_key(), 0x1C0Du);
    EXPECT_EQ(seen, "(MORE)\r");
}

size_t last_request = 0;
int allocations_left = 0;

// Notes the size even when it refuses. With allocations_left at 0 the first call already returns
// null.
void* recording_malloc(size_t size) {
    last_request = size;
    if (allocations_left-- <= 0) return nullptr;
    return default_system_calls.malloc(size);
}

TEST(Memory, SizesAreRoundedAndTheLimitsHold) {
    SystemCallsGuard guard;
    system_calls.malloc = recording_malloc;
    allocations_left = 100;
    // The budget of 100 keeps recording_malloc from refusing, so these nulls are not its doing.
    EXPECT_EQ(mem_alloc(0), nullptr);
    EXPECT_EQ(mem_alloc(0x80000000u), nullptr);
    EXPECT_EQ(mem_alloc(0xFFFFFFFFu), nullptr);
    for (auto [asked, given] : {std::pair{1u, 4u}, {4u, 4u}, {5u, 8u}, {21u, 24u}}) {
        void* block = mem_alloc(asked);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 4, 0u);
        EXPECT_EQ(last_request, given);
        mem_free(block);
    }
    mem_free(nullptr);
    allocations_left = 0;
    EXPECT_EQ(mem_alloc(16), nullptr);
}

}  // namespace
