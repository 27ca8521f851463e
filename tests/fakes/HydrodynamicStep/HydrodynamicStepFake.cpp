/*
 * Stands in for the hydrodynamic time step: each operation logs its name through Record, and none
 * computes a flow. Only the three direction setters change the instance, and they keep Direction,
 * di and dj consistent with one another. Iterations and flags are written into the recorded name,
 * which makes them part of the key a test uses in StopWith.
 */
#include "fakes/HydrodynamicStep/HydrodynamicStepFake.h"

#include "fakes/FakeLog.h"
#include "foundation/Runtime.h"
#include "hydrodynamics/Hydrodynamic.h"
#include "support/ProcessState.h"

namespace ModuleHydrodynamic {

namespace step_fake {

std::vector<std::string>& Calls() {
    static std::vector<std::string> calls;
    return calls;
}
std::map<std::string, std::string>& StopWith() {
    static std::map<std::string, std::string> stops;
    return stops;
}
void Reset() {
    Calls().clear();
    StopWith().clear();
}
// Every case of a test program starts with the fake as the program does.
const bool resetAfterEachCase = tidra::test::AddProcessReset(Reset);
// The name is logged before the stop is looked up, so a stopped call is still seen. A StopWith
// entry for Modify_VerticalWaterFlow(1) stops that iteration and lets Modify_VerticalWaterFlow(2)
// pass.
void Record(const std::string& name) {
    Calls().push_back(name);
    tidra::test::NoteInSequence("ModuleHydrodynamic.step", name);
    auto it = StopWith().find(name);
    if (it != StopWith().end()) tidra::Stop(it->second);
}

}  // namespace step_fake

using step_fake::Record;

void SetDirectionX(HydrodynamicObject& HydrodynamicID) {
    Record("SetDirectionX");
    HydrodynamicID.Direction = 1;
    HydrodynamicID.di = 0;
    HydrodynamicID.dj = 1;
}
void SetDirectionY(HydrodynamicObject& HydrodynamicID) {
    Record("SetDirectionY");
    HydrodynamicID.Direction = 2;
    HydrodynamicID.di = 1;
    HydrodynamicID.dj = 0;
}
// Turns 1 into 2 and 2 into 1, with di and dj to match; another value of Direction is left as it
// is.
void SwapDirection(HydrodynamicObject& HydrodynamicID) {
    Record("SwapDirection");
    if (HydrodynamicID.Direction == 1) {
        HydrodynamicID.Direction = 2;
        HydrodynamicID.di = 1;
        HydrodynamicID.dj = 0;
    } else if (HydrodynamicID.Direction == 2) {
        HydrodynamicID.Direction = 1;
        HydrodynamicID.di = 0;
        HydrodynamicID.dj = 1;
    }
}
void ReapplyDirection(HydrodynamicObject&) { Record("ReapplyDirection"); }
void NullifyDirectionViews(HydrodynamicObject&) { Record("NullifyDirectionViews"); }
void Modify_ChezyZ(HydrodynamicObject&) { Record("Modify_ChezyZ"); }
void Modify_ChezyUV(HydrodynamicObject&) { Record("Modify_ChezyUV"); }
void ModifyWaterDischarges(HydrodynamicObject&) { Record("ModifyWaterDischarges"); }
void Modify_VerticalWaterFlow(HydrodynamicObject&, int Iteration) {
    Record("Modify_VerticalWaterFlow(" + std::to_string(Iteration) + ")");
}
void ZeroVerticalFluxAtBoundary(HydrodynamicObject&) { Record("ZeroVerticalFluxAtBoundary"); }
void ComputeVerticalFluxVelocity(HydrodynamicObject&) { Record("ComputeVerticalFluxVelocity"); }
// The flags become T or F in argument order: VolumeTerm true with SlopeTerm false is recorded as
// ComputeVerticalVelocity(TF).
void ComputeVerticalVelocity(HydrodynamicObject&, bool VolumeTerm, bool SlopeTerm) {
    Record(std::string("ComputeVerticalVelocity(") + (VolumeTerm ? "T" : "F") + (SlopeTerm ? "T" : "F") + ")");
}
void UpdateVerticalVelocity(HydrodynamicObject&, int Iteration) {
    Record("UpdateVerticalVelocity(" + std::to_string(Iteration) + ")");
}
void ConstructAstroTide(HydrodynamicObject&) { Record("ConstructAstroTide"); }
void KillAstroTide(HydrodynamicObject&) { Record("KillAstroTide"); }

}  // namespace ModuleHydrodynamic
