// Recording fake of the advection-diffusion module (transport/
// AdvectionDiffusion.h): linked in place of tidra_transport. A start builds a
// bare instance on the holder's handles, or joins the one named; every call
// is recorded in order, and an operation can be scripted to answer with a
// status of the test's choice.
#pragma once

#include "transport/AdvectionDiffusion.h"

#include <map>
#include <string>
#include <vector>

namespace ModuleAdvectionDiffusion::fake {

struct TransportCall {
    std::string Operation;
    AdvectionDiffusionHandle Instance = nullptr;  // the instance the call named (or built)
};

std::vector<TransportCall>& Calls();
// An operation named here answers with the status given, changing nothing.
std::map<std::string, int>& FailWith();
// Instances built and not yet freed.
int& Live();
// Forgets the calls and the scripted answers.
void Reset();

}  // namespace ModuleAdvectionDiffusion::fake
