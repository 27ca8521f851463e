// The main of every test program. The cases of a program run in one process,
// in any order (--gtest_shuffle): after each case the process-wide state that
// the model keeps for its whole run is put back as it was at the start, so
// that no case sees what an earlier one left (an open log, a connected unit,
// a replaced stream or clock, the current directory).
#include "support/ProcessState.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

// The process services of the programs that link them: a test program is not
// beside the program's helpers (tidra_batch, tidra_notepad), which the build
// puts beside tidra, so it names that folder as the helpers' folder.
namespace platform {
[[gnu::weak]] void SetHelperFolder(const std::string& folder);
}  // namespace platform

namespace {

class ResetAfterEachTest : public ::testing::EmptyTestEventListener {
public:
    // A shuffled order is said with its seed, so that it can be run again.
    void OnTestIterationStart(const ::testing::UnitTest& test, int) override {
        if (GTEST_FLAG_GET(shuffle))
            std::printf("Cases in a shuffled order: run again with --gtest_shuffle --gtest_random_seed=%d\n",
                        test.random_seed());
    }
    void OnTestEnd(const ::testing::TestInfo&) override { tidra::test::ResetProcessState(); }
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
#ifdef TIDRA_HELPER_FOLDER
    if (platform::SetHelperFolder) platform::SetHelperFolder(TIDRA_HELPER_FOLDER);
#endif
    tidra::test::RememberProcessState();
    ::testing::UnitTest::GetInstance()->listeners().Append(new ResetAfterEachTest);
    return RUN_ALL_TESTS();
}
