// The main of every test program. The cases of a program run in one process,
// in any order (--gtest_shuffle): after each case the process-wide state that
// the model keeps for its whole run is put back as it was at the start, so
// that no case sees what an earlier one left (an open log, a connected unit,
// a replaced stream or clock, the current directory).
#include "support/ProcessState.h"

#include <gtest/gtest.h>

namespace {

class ResetAfterEachTest : public ::testing::EmptyTestEventListener {
public:
    void OnTestEnd(const ::testing::TestInfo&) override { tidra::test::ResetProcessState(); }
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    tidra::test::RememberProcessState();
    ::testing::UnitTest::GetInstance()->listeners().Append(new ResetAfterEachTest);
    return RUN_ALL_TESTS();
}
