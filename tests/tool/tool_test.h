// What the tests of the library manager share: a test in a scratch
// directory of its own, lists of names, the help screen.
#ifndef BINDLE_TESTS_TOOL_TOOL_TEST_H
#define BINDLE_TESTS_TOOL_TOOL_TEST_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bindle_run.h"
#include "library_fixture.h"
#include "test_support.h"

namespace testing_support {

using Names = std::vector<std::string>;

// A test that runs in a fresh scratch directory, its current directory.
class InScratchDirectory : public testing::Test {
protected:
    ScratchDirectory scratch;
};

// The help screen, byte for byte.
extern const std::string help_screen;

// What the program writes to standard error while the object lives: the
// warnings that go with an outcome.
class CapturedErrors {
public:
    CapturedErrors() : saved_(system_calls.error_write) {
        written().clear();
        system_calls.error_write = [](const void* buffer, size_t count) -> SystemCount {
            written().append(static_cast<const char*>(buffer), count);
            return static_cast<SystemCount>(count);
        };
    }
    ~CapturedErrors() { system_calls.error_write = saved_; }
    CapturedErrors(const CapturedErrors&) = delete;
    CapturedErrors& operator=(const CapturedErrors&) = delete;
    // Everything written since the last call.
    std::string take() {
        std::string text = written();
        written().clear();
        return text;
    }

private:
    static std::string& written() {
        static std::string text;
        return text;
    }
    decltype(SystemCalls::error_write) saved_;
};

}  // namespace testing_support

#endif
