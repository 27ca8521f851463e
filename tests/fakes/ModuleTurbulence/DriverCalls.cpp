// The turbulence step that the model driver calls: recorded in the fake's
// calls and in the driver journal; a status scripted in FailWith (the fake's
// or the journal's) is the answer.
#include "TurbulenceFake.h"

#include "fakes/FakeLog.h"
#include "fakes/ModuleHydrodynamic/DriverJournal.h"

namespace ModuleTurbulence {

using namespace tidra;

void Turbulence(TurbulenceHandle ObjTurbulence, const View3D&, const View3D&, const View2D&, const View3D&,
                float ReferenceDensity, int* STAT) {
    fake::Calls().emplace_back("Turbulence");
    tidra::test::NoteInSequence("ModuleTurbulence", "Turbulence");
    tidra::test::driver::Note("Turbulence(" + std::to_string(static_cast<int>(ReferenceDensity)) + ")");
    for (const auto* table : {&fake::FailWith(), &tidra::test::driver::FailWith()}) {
        auto it = table->find("Turbulence");
        if (it != table->end()) {
            SetStat(STAT, it->second);
            return;
        }
    }
    Gated(Gate::Modify, HeaderOf(ObjTurbulence), STAT, [] {});
}

}  // namespace ModuleTurbulence
