// Recording fake of the open boundary (hydrofile/OpenBoundary.h). Every call
// is recorded in order with the time it was given; the construction builds a
// record over the horizontal map's bounds (no gauge, no triangulation) whose
// fields the test fills through the handle, and an operation can be scripted
// to answer with a status of the test's choice.
//
// The fake defines every operation of the header, so a test that links it in
// place of the real module never needs hydrofile/OpenBoundary.cpp.
#pragma once

#include "hydrofile/OpenBoundary.h"

#include <map>
#include <string>
#include <vector>

namespace ModuleOpenBoundary::fake {

struct OpenBoundaryCall {
    std::string Operation;
    ModuleTime::DateTime Time;  // Modify_OpenBoundary only
    int Direction = 0;          // GetImposedDirectionalField only
};

std::vector<OpenBoundaryCall>& Calls();
std::vector<std::string> CallNames();
// An operation named here answers with the status given, changing nothing.
std::map<std::string, int>& FailWith();
// The level every open-boundary point takes at each modify while the tide is
// on (the fake has no gauge), and the mean level it reports.
float& ScriptedLevel();
// Forgets the calls, the scripted answers and the scripted level.
void Reset();

}  // namespace ModuleOpenBoundary::fake
