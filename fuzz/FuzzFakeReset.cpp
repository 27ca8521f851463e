// The recording fakes register how they start afresh between the cases of a
// test program (tests/support/ProcessState.h). A fuzz target runs no cases:
// it takes the registration and keeps nothing.
#include "support/ProcessState.h"

namespace tidra::test {

bool AddProcessReset(std::function<void()>) { return true; }

}  // namespace tidra::test
