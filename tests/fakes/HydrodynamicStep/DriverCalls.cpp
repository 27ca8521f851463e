// The hydrodynamic step that the model driver calls: recorded in the fake's
// calls and in the driver journal. It hands back the journal's proposed DT,
// stops with a text from StopWith or answers with a status from the
// journal's FailWith.
#include "HydrodynamicStepFake.h"

#include "fakes/ModuleHydrodynamic/DriverJournal.h"
#include "foundation/Runtime.h"
#include "hydrodynamics/Hydrodynamic.h"

namespace ModuleHydrodynamic {

using namespace tidra;

void Modify_Hydrodynamic(HydrodynamicObject* HydrodynamicID, const tidra::Array3DView<const float>&, float,
                         float& DTPrediction, int* STAT) {
    step_fake::Record("Modify_Hydrodynamic");
    if (!tidra::test::driver::NoteCall("Modify_Hydrodynamic", HydrodynamicID ? HydrodynamicID->InstanceID : 0, STAT))
        return;
    Gated(Gate::Modify, HeaderOf(HydrodynamicID), STAT, [&] { DTPrediction = tidra::test::driver::ProposedDT(); });
}

}  // namespace ModuleHydrodynamic
