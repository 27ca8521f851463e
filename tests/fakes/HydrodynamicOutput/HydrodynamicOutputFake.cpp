/*
 * Stands in for the hydrodynamic output: apart from the quiet close, an operation logs its name
 * through Record and then does only the work that leaves something a test can look at. Record
 * comes first and may stop the run, so a scripted stop leaves the operation's files, units and
 * arrays untouched. The open functions fill HDF4ID and HDF5ID in the instance, and the write
 * functions close those files once FinalOutputDone is set. ConstructEnergy must come before
 * WriteEnergyBuffer, which empties the buffer into the unit opened there.
 */
#include "HydrodynamicOutputFake.h"
#include "fakes/FakeLog.h"
#include "support/AllocationCount.h"

#include "foundation/EnterDataErrors.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "hdf/HDF5.h"
#include "hdf/HDFOutput.h"
#include "hydrodynamics/Hydrodynamic.h"
#include "platform/FileUnits.h"
#include "support/ProcessState.h"

#include <sstream>

namespace ModuleHydrodynamic {

using namespace tidra;

namespace output_fake {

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
// The call is logged before the stop is looked up, so a stopped call still appears in both logs.
// The bookkeeping guard keeps the fake's own allocations out of the allocation counts.
void Record(const char* name) {
    tidra::test::FakeBookkeeping bookkeeping;
    Calls().push_back(name);
    tidra::test::NoteInSequence("ModuleHydrodynamic.output", name);
    auto it = StopWith().find(name);
    if (it != StopWith().end()) Stop(it->second);
}

}  // namespace output_fake

namespace {

using output_fake::Record;

// Start value of the son's real arrays. The flux arrays get this float widened to double, which is
// not exactly the double -9.9e15, so a comparison has to widen it the same way.
constexpr float Fill = -9.9e15f;

}  // namespace

void Open_HDF4_OutPut_File(HydrodynamicObject& HydrodynamicID) {
    Record("Open_HDF4_OutPut_File");
    int create = 0;
    ModuleHDFOutput::GetHDFFileAccess(nullptr, nullptr, &create);
    int stat = -1;
    ModuleHDFOutput::HDFOpenFile(HydrodynamicID.HDF4ID, HydrodynamicID.HDF4ID, Trim(HydrodynamicID.ResultFile), create,
                                 &stat);
}

void Open_HDF5_OutPut_File(HydrodynamicObject& HydrodynamicID) {
    Record("Open_HDF5_OutPut_File");
    int create = 0;
    ModuleHDF5::GetHDF5FileAccess(&create);
    int stat = -1;
    // The name is trimmed before the extension is added, so trailing blanks do not end up in the
    // middle of it.
    ModuleHDF5::ConstructHDF5(HydrodynamicID.HDF5ID, Trim(HydrodynamicID.ResultFile) + ".h5", create, &stat);
}

void Write_HDF4_Format(HydrodynamicObject& HydrodynamicID) {
    Record("Write_HDF4_Format");
    if (HydrodynamicID.FinalOutputDone && HydrodynamicID.HDF4ID) ModuleHDFOutput::HDFCloseFile(HydrodynamicID.HDF4ID);
}

void Write_HDF5_Format(HydrodynamicObject& HydrodynamicID) {
    Record("Write_HDF5_Format");
    if (HydrodynamicID.FinalOutputDone && HydrodynamicID.HDF5ID > 0) ModuleHDF5::KillHDF5(HydrodynamicID.HDF5ID);
}

void Plan_HDF4_OutPut(HydrodynamicObject&) { Record("Plan_HDF4_OutPut"); }

// Closes the files the fake opened, as the real output does; not recorded,
// since it runs while a stop unwinds.
void CloseResultFilesQuietly(HydrodynamicObject& HydrodynamicID) noexcept {
    ModuleHDFOutput::HDFCloseFileQuietly(HydrodynamicID.HDF4ID);
    ModuleHDF5::ReleaseHDF5Quietly(HydrodynamicID.HDF5ID);
    HydrodynamicID.FinalOutputDone = true;
}

void Construct_Time_Serie(HydrodynamicObject&) { Record("Construct_Time_Serie"); }

void ConstructEnergy(HydrodynamicObject& HydrodynamicID) {
    Record("ConstructEnergy");
    HydrodynamicObject& h = HydrodynamicID;
    int stat = -1;
    ModuleEnterData::UnitsManager(h.EnergyUnit, 1, &stat);
    platform::OpenUnit(h.EnergyUnit, Trim(h.EnergyFile), platform::FileStatus::Replace, platform::FileAction::Write);
    // Records are numbered from 1 and a column holds 1000 of them, so the buffer must be written
    // out before EnergyLineCount would pass 1000.
    for (Array1D<float>& column : h.EnergyBuffer) column.Allocate(Bounds<1>{{1}, {1000}}, 0.0f);
    h.EnergyLineCount = 0;
}

void WriteEnergyBuffer(HydrodynamicObject& HydrodynamicID) {
    Record("WriteEnergyBuffer");
    HydrodynamicObject& h = HydrodynamicID;
    // Writes records 1 to EnergyLineCount, and nothing when it is 0. The stream keeps six
    // significant digits, so 0.1234567 is written as 0.123457.
    for (int line = 1; line <= h.EnergyLineCount; ++line) {
        std::ostringstream text;
        for (const Array1D<float>& column : h.EnergyBuffer) text << ' ' << column(line);
        platform::WriteUnitLine(h.EnergyUnit, text.str());
    }
    // Without this the next call would write the same records again.
    h.EnergyLineCount = 0;
}

void ComputeBoxesWaterFluxes(HydrodynamicObject&) { Record("ComputeBoxesWaterFluxes"); }
void ComputeResidual(HydrodynamicObject&) { Record("ComputeResidual"); }
void ComputeSystemEnergy(HydrodynamicObject&) { Record("ComputeSystemEnergy"); }
void HydrodynamicOutPut(HydrodynamicObject&) { Record("HydrodynamicOutPut"); }

void ConstructSubModel(HydrodynamicObject& HydrodynamicID) {
    Record("ConstructSubModel");
    HydrodynamicObject& h = HydrodynamicID;
    const Bounds<3> b3 = BoundsOf(h.Size);
    const Bounds<2> b2 = BoundsOf(Size2D{h.Size.ILB, h.Size.IUB, h.Size.JLB, h.Size.JUB});
    h.SubWaterLevel.Allocate(b2, Fill);
    for (Array3D<float>* a : {&h.SubVelocityU, &h.SubFaceThicknessU, &h.SubVelocityV, &h.SubFaceThicknessV})
        a->Allocate(b3, Fill);
    h.SubWaterFluxX.Allocate(b3, static_cast<double>(Fill));
    h.SubWaterFluxY.Allocate(b3, static_cast<double>(Fill));
    for (Array3D<float>* a : {&h.SubFaceThicknessUOld, &h.SubFaceThicknessVOld, &h.SubVelocityUOld, &h.SubVelocityVOld})
        a->Allocate(b3, Fill);
    if (h.DEADZONE) h.DeadZoneCells.Allocate(b3, 0);
    // The arrays hold only their start values at this point, nothing from the father.
    h.FatherValuesSet = false;
}

}  // namespace ModuleHydrodynamic
