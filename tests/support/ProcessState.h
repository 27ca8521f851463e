// The process-wide state of the model put back between the cases of a test
// program (see TestMain.cpp).
#pragma once

#include <functional>

namespace tidra::test {

// Notes the state to return to (the current directory); called once, before the first case.
void RememberProcessState();
// Closes what a case left open and puts back what it replaced.
void ResetProcessState();

// Adds a step to ResetProcessState, for the state that only one program's
// libraries keep (a module's package state, the program's windows); run
// before the common steps, last added first. Returns true, so that a test
// file can add its step in a namespace-scope initialiser:
//   const bool reset = tidra::test::AddProcessReset([] { ... });
bool AddProcessReset(std::function<void()> step);

}  // namespace tidra::test
