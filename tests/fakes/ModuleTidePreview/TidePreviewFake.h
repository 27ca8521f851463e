// Recording fake of the tide preview (hydrofile/TidePreview.h). Every call is
// recorded in order; a construction records the output instants it was given
// and fills its three lists from a scripted function of the instant (zeros
// by default) without reading any tides file, and an operation can be
// scripted to answer with a status of the test's choice.
//
// The fake defines every operation of the header, so a test that links it in
// place of the real module never needs hydrofile/TidePreview.cpp; the output
// set-up helper (hydrofile/TidePreviewOutputs.cpp) is the real one, run on
// the fake's operations.
#pragma once

#include "hydrofile/TidePreview.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace ModuleTidePreview::fake {

struct TidePreviewCall {
    std::string Operation;
    std::vector<ModuleTime::DateTime> Instants;  // ConstructTidePreview only: the N instants given
    bool PointGiven = false;                     // ConstructTidePreview only
};

std::vector<TidePreviewCall>& Calls();
std::vector<std::string> CallNames();
// An operation named here answers with the status given, changing nothing.
std::map<std::string, int>& FailWith();
// Values of instant k (from 1): level, range and time since high water.
using Filler = std::function<void(int k, const ModuleTime::DateTime& instant, float& level, float& range,
                                  float& since)>;
Filler& Fill();
// Forgets the calls, the scripted answers and the filler.
void Reset();

}  // namespace ModuleTidePreview::fake
