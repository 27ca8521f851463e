// The father-son update that the model driver calls: recorded in the fake's
// calls and in the driver journal as "UpdateSubModel#son(first|next,father#n)".
// It stops with a text from StopWith or answers with a status from the
// journal's FailWith.
#include "HydrodynamicOutputFake.h"

#include "fakes/ModuleHydrodynamic/DriverJournal.h"
#include "foundation/Runtime.h"
#include "hydrodynamics/Hydrodynamic.h"

namespace ModuleHydrodynamic {

using namespace tidra;

void UpdateSubModel(HydrodynamicObject* SonID, HydrodynamicObject* FatherID, bool FirstTime, int* STAT) {
    output_fake::Record("UpdateSubModel");
    const std::string detail = std::string(FirstTime ? "(first" : "(next") + ",father#" +
                               std::to_string(FatherID ? FatherID->InstanceID : 0) + ")";
    if (!tidra::test::driver::NoteCall("UpdateSubModel", SonID ? SonID->InstanceID : 0, STAT, detail)) return;
    Gated(Gate::Modify, HeaderOf(SonID), STAT, [] {});
}

}  // namespace ModuleHydrodynamic
