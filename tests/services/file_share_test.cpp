// Which refusals of the system to share blocks make the caller copy instead
// (file_share gives 0) and which are failures like any other (negative,
// with the system's error). Copying is always right where the system cannot
// share; a failure such as a full disk must still end the command.
#include <errno.h>
#include <gtest/gtest.h>

#include "file_services.h"
#include "test_support.h"

namespace {

using testing_support::SystemCallsGuard;

int refusal = 0;

int refusing_share(int, SystemOffset, int, SystemOffset, size_t) {
    errno = refusal;
    return -1;
}

TEST(FileShare, RefusalsOfTheSystemFallBackToACopyAndFailuresFail) {
    struct {
        int error;
        bool copies;
    } const cases[] = {
        {EOPNOTSUPP, true}, {ENOTTY, true}, {ENOSYS, true}, {EXDEV, true}, {EINVAL, true},
        {EBADF, true},      {EPERM, true},  {ETXTBSY, true}, {ENOSPC, false}, {EIO, false},
#ifdef EDQUOT  // no disk quotas on Windows
        {EDQUOT, false},
#endif
    };
    SystemCallsGuard guard;
    system_calls.share_range = refusing_share;
    for (const auto& c : cases) {
        refusal = c.error;
        ServiceResult shared = file_share(4, 0, 3, 0, 4096);
        if (c.copies) {
            EXPECT_EQ(shared, 0) << c.error;
        } else {
            ASSERT_LT(shared, 0) << c.error;
            EXPECT_EQ(service_error(shared), c.error);
        }
    }
}

}  // namespace
