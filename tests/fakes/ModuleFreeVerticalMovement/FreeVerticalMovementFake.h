// Recording fake of the settling library (transport/FreeVerticalMovement.h).
// Linked in place of tidra_settling: a construction builds a bare instance
// (or joins the one named), a kill gives up a holder, every settling step is
// recorded with its arguments in order (the cohesive-sediment field also by
// a copy of its values at the call), and an operation can be scripted to
// answer with a status of the test's choice.
#pragma once

#include "transport/FreeVerticalMovement.h"

#include <map>
#include <string>
#include <vector>

namespace ModuleFreeVerticalMovement::fake {

// One call; for FreeVerticalMovement_Effect its arguments in order (arrays by
// the first element they show, null when absent).
struct SettlingCall {
    std::string Operation;
    FreeVerticalMovementHandle Instance = nullptr;
    const float* Concentration = nullptr;
    const float* CohesiveSediment = nullptr;
    std::vector<float> CohesiveValues;  // the cohesive field over its bounds, first index fastest
    const float* Salinity = nullptr;
    std::string PropertyName;
    float DT = 0;
    bool WSConstant = false;
    float WSValue = 0;
    bool SaltInt = false;
    float SaltIntValue = 0, CHS = 0, KL = 0, KL1 = 0, M = 0, ML = 0, ImpExp = 0;
    DateTime ActualTime;
    bool BottomFluxes = false;
};

std::vector<SettlingCall>& Calls();
std::vector<std::string> CallNames();
// An operation named here answers with the status given, changing nothing.
std::map<std::string, int>& FailWith();
// A new instance with one user.
FreeVerticalMovementHandle Make();
void Destroy(FreeVerticalMovementHandle& FreeVerticalMovement);
// Instances built (by Make or a construction) and not yet freed.
int& Live();
// Forgets the calls and the scripted answers.
void Reset();

}  // namespace ModuleFreeVerticalMovement::fake
