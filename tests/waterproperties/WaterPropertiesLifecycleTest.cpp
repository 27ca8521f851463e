// The whole life of an instance: its construction from the model's objects
// and a data file, a further holder, the results file and the property series
// it sets up, and its destruction with the final-state file.
#include "WaterPropertiesModelFixture.h"

#include "foundation/Text.h"
#include "geometry/Geometry.h"
#include "geometry/Map.h"
#include "grid/Bathymetry.h"
#include "grid/HorizontalGrid.h"
#include "grid/HorizontalMap.h"
#include "hdf/HDFOutput.h"
#include "hdf/HDFOutputTestReader.h"
#include "hdf/Statistic.h"
#include "hydrofile/HydroIntegration.h"
#include "transport/FreeVerticalMovement.h"

#include <bit>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

// Builds whole instances from a model's objects and a written data file, then follows them through
// joining, output and destruction. The construction tests compare the recorded sub-module calls
// and the counts of holders, the results tests read the files left on disk, and the destruction
// tests check the release order and each refusal. A test writes its input files first, constructs
// W, clears the recorded calls where only later ones matter, and then kills. Refusals are set in
// maps shared by the fakes, so they have to be cleared before the next construction or release.
inline namespace TIDRA_FILE_ID {

using namespace ModuleWaterProperties;
using namespace tidra;
using namespace tidra::test;
namespace fs = std::filesystem;

// Every process a property can ask for: temperature is transported, takes
// the surface heat flux and box series; salinity is transported and
// discharged with tracking, kept above a minimum; phytoplankton is a
// water-quality property that settles and relaxes towards its initial field.
const std::string kFull =
    "BOXFLUXES : boxes.dat\nBOXFLUXESHDFFILE : boxes.hdf\n" +
    Block("NAME : temperature\nUNITS : C\nDEFAULTVALUE : 12.5\nADVECTION_DIFFUSION : 1\nSURFACE_FLUXES : 1\n"
          "BOX_TIME_SERIE : 1\n") +
    Block("NAME : salinity\nUNITS : psu\nADVECTION_DIFFUSION : 1\nDISCHARGES : 1\nDISCHARGES_TRACKING : 1\n"
          "MIN_VALUE : 0.5\n") +
    Block("NAME : phytoplankton\nUNITS : mg/l\nSINKS_SOURCES : WQM\nVERTICAL_MOVEMENT : 1\nDATA_ASSIMILATION : 1\n"
          "ASSIMILATION_SOURCE : INITIAL\nASSIMILATION_TYPE : LAYERS\nASSIMILATION_LAYERS : 1 2 3\n");

// A property that uses no process.
const std::string kPlain = Block("NAME : salinity\nUNITS : psu\nADVECTION_DIFFUSION : 0\n");

class ModuleWaterPropertiesConstruction : public WaterPropertiesModel {
protected:
    // Has to run before Construct. The box file may be empty because the box module is a fake
    // here; kFull only needs a file of that name.
    void Full() {
        WriteFile("boxes.dat", "");
        WriteFile("wp.dat", kFull);
    }
};

TEST_F(ModuleWaterPropertiesConstruction, TakesItsStepsInOrderAndJoinsWithoutReading) {
    Full();
    // Starts as true so that the check below also fails when the hook never sees the discharge
    // option being asked for.
    bool dataFileOpen = true;
    // The hydrodynamic driver's calls are put into the same sequence as those of the fakes, so
    // their relative order can be compared. An entry is cut at its '#'; without one, find gives
    // npos and the whole name stays.
    driver::OnCall() = [&](const std::string& entry) {
        NoteInSequence("ModuleHydrodynamic", entry.substr(0, entry.find('#')));
        // Finding the text at position 0 is a prefix test. W is read while Construct is still
        // running, so the handle must be set before the sub-modules are started.
        if (entry.rfind("GetWaterDischargesOption", 0) == 0) dataFileOpen = W->ObjEnterData != nullptr;
    };
    ASSERT_EQ(Construct(), 0);
    EXPECT_FALSE(dataFileOpen);
    // The first four calls are made even for a plain property; the rest follow from what kFull
    // asks for. The bottom and the hydrodynamics are therefore taken twice, and the destruction
    // has to give each back twice.
    EXPECT_EQ(ModuleCalls(),
              (std::vector<std::string>{
                  "ModuleSurface.StartSurface", "ModuleBottom.Construct_Bottom", "ModuleTurbulence.ConstructTurbulence",
                  "ModuleHydrodynamic.AssociateHydrodynamic", "ModuleBoxDif.StartBoxDif",
                  "ModuleHydrodynamic.GetWaterDischargesOption",
                  "ModuleAdvectionDiffusion.StartAdvectionDiffusion", "ModuleInterface.ConstructInterface",
                  "ModuleBottom.Construct_Bottom", "ModuleHydrodynamic.AssociateHydrodynamic",
                  "ModuleDischarges.Construct_Discharges", "ModuleDischarges.GetDischargesNumber",
                  "ModuleDischarges.GetDischargesGridLocalization", "ModuleAssimilation.StartAssimilation"}));
    // The density is first computed at the construction's time.
    ASSERT_FALSE(ModuleWaterProperties::fake::Calls().empty());
    // Only the first call is looked at, so later process calls may change without breaking this;
    // the assertion above keeps the index valid.
    EXPECT_EQ(ModuleWaterProperties::fake::Calls()[0].Operation, "ModifyDensity");
    EXPECT_EQ(ModuleWaterProperties::fake::Calls()[0].Time, GeometryTime());

    int ready = 0;
    Ready(W, ready);
    EXPECT_EQ(ready, IDLE_);
    EXPECT_EQ(W->Header.Users, 1);
    // The data file is let go before the end of the construction, and as checked above already
    // before the discharge option is asked for.
    EXPECT_EQ(W->ObjEnterData, nullptr);
    DateTime null;
    ModuleTime::NullTime(null);
    // The construction leaves the current time null although the begin and end times are known, so
    // code that runs before the first step cannot rely on ActualTime.
    EXPECT_EQ(W->ActualTime, null);
    EXPECT_EQ(W->BeginTime, GeometryTime());
    EXPECT_EQ(W->EndTime, Date(2003, 6, 2));
    EXPECT_EQ(W->PropertiesNumber, 3);
    EXPECT_NE(W->ObjHDF, nullptr);
    EXPECT_NE(W->ObjHydroIntegration, nullptr);
    // Compared by address: the instance holds the model's own discharges and assimilation, not new
    // ones.
    EXPECT_EQ(W->ObjDischarges, M.Discharges);
    EXPECT_EQ(W->ObjAssimilation, M.Assimilation);
    EXPECT_NE(W->ObjFreeVerticalMovement, nullptr);
    EXPECT_TRUE(W->BoxFluxOutput);
    // Each process that a property uses acts from the construction's time;
    // the others, the tracking and the minimum keep the null time.
    const ProcessCouplings& c = W->Coupling;
    for (const ProcessCoupling* m : {&c.AdvectionDiffusion, &c.WaterQuality, &c.FreeVerticalMovement,
                                     &c.SurfaceFluxes, &c.Discharges, &c.DataAssimilation})
        EXPECT_EQ(m->NextCompute, GeometryTime());
    // The flag is set although NextCompute stays null for these two, so whether they are in use
    // has to be asked of Yes and not of the time.
    EXPECT_TRUE(c.DischargesTracking.Yes);
    EXPECT_TRUE(c.MinConcentration.Yes);
    for (const ProcessCoupling* m : {&c.Arsenic, &c.BottomFluxes, &c.HydroIntegration, &c.DischargesTracking,
                                     &c.MinConcentration}) {
        EXPECT_EQ(m->NextCompute.Year, NullReal);
        EXPECT_EQ(m->NextCompute.Second, NullReal);
    }
    EXPECT_TRUE(fs::exists("run_2_1_3.srd"));  // under the list's root

    // A further holder joins: nothing is read, not even a data file that is gone.
    fs::remove("wp.dat");
    fs::remove("nomfich.dat");
    // Forgets the calls of the first construction, so an empty sequence afterwards proves that
    // joining started no sub-module.
    ClearCallSequence();
    WaterPropertiesHandle second = nullptr;
    int stat = -1;
    // The existing instance goes in as W and the new holder's handle comes back in second: the
    // same pointer, with the count raised from 1 to 2.
    Construct_WaterProperties(W, second, M.Bathymetry, M.Grid, M.Geometry, M.HorizontalMap, M.Map,
                              M.Assimilation, M.Hydro, M.Turbulence, M.Time, M.Surface, M.Bottom, nullptr, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(second, W);
    EXPECT_EQ(W->Header.Users, 2);
    EXPECT_TRUE(CallSequence().empty());
    // Takes the count from 2 back to 1, which leaves W as the holder.
    EXPECT_EQ(Kill(second), 0);
}

// A model whose property uses no process starts nothing of its own but its
// hydro-integration object.
TEST_F(ModuleWaterPropertiesConstruction, PlainPropertyStartsNoSubModule) {
    WriteFile("wp.dat", kPlain);
    ASSERT_EQ(Construct(), 0);
    // These are the calls every construction makes before the data file decides on anything else.
    EXPECT_EQ(ModuleCalls(),
              (std::vector<std::string>{"ModuleSurface.StartSurface", "ModuleBottom.Construct_Bottom",
                                        "ModuleTurbulence.ConstructTurbulence",
                                        "ModuleHydrodynamic.AssociateHydrodynamic"}));
    const ProcessCouplings& c = W->Coupling;
    for (const ProcessCoupling* m :
         {&c.AdvectionDiffusion, &c.WaterQuality, &c.Arsenic, &c.FreeVerticalMovement, &c.SurfaceFluxes,
          &c.BottomFluxes, &c.Discharges, &c.DischargesTracking, &c.HydroIntegration, &c.DataAssimilation,
          &c.MinConcentration})
        EXPECT_FALSE(m->Yes);
    EXPECT_EQ(W->ObjAdvectionDiffusion, nullptr);
    EXPECT_EQ(W->ObjInterface, nullptr);
    EXPECT_EQ(W->ObjFreeVerticalMovement, nullptr);
    EXPECT_EQ(W->ObjDischarges, nullptr);
    EXPECT_EQ(W->ObjAssimilation, nullptr);
    EXPECT_EQ(W->ObjBoxDif, nullptr);
    EXPECT_EQ(W->ObjTimeSerie, nullptr);
    EXPECT_NE(W->ObjHydroIntegration, nullptr);
    std::vector<int> held = Before;
    // The counts are raised by position, so Users() has to list the discharges and the
    // assimilation after the first ten entries; a new entry among them would need this bound
    // changed.
    for (std::size_t n = 0; n < 10; ++n) ++held[n];  // all but the discharges and assimilation
    EXPECT_EQ(Users(), held);
}

// Each stop the model's objects, the fakes' answers or the data file can
// provoke; what was taken before it is given back.
TEST_F(ModuleWaterPropertiesConstruction, EachStopGivesBackWhatWasTaken) {
    const std::string construct = "Construct_WaterProperties - ModuleWaterProperties - ERR";
    const std::string subModules = "Construct_Sub_Modules - WaterProperties - ERR";
    const std::string arsenic = "SINKS_SOURCES : ARSENIC\nARSENIC_PARTITION : 0.5\n";
    // Provoke runs after the normal inputs are in place, so it can spoil one of them. Reported
    // selects how the stop is expected: as a fatal report when true, as a plain stop otherwise.
    struct Case {
        const char* What;
        std::function<void()> Provoke;
        std::string Text;
        bool Reported = false;
    };
    const std::vector<Case> cases{
        {"no clock", [&] { Clock = nullptr; }, construct + "18"},
        {"surface", [] { ModuleSurface::fake::FailWith()["StartSurface"] = 1; }, construct + "17"},
        {"bottom", [] { ModuleBottom::fake::FailWith()["Construct_Bottom"] = 1; }, construct + "17a"},
        {"turbulence", [] { ModuleTurbulence::fake::FailWith()["ConstructTurbulence"] = 1; }, construct + "17a"},
        {"hydrodynamics", [] { driver::FailWith()["AssociateHydrodynamic"] = 1; }, construct + "16"},
        {"data file", [] { fs::remove("wp.dat"); },
         "Subroutine Construct_WaterProperties; Module ModuleWaterProperties. ERR04."},
        {"transport", [] { ModuleAdvectionDiffusion::fake::FailWith()["StartAdvectionDiffusion"] = 1; },
         subModules + "03", true},
        {"water quality", [] { ModuleInterface::fake::FailWith()["ConstructInterface"] = 1; }, subModules + "04",
         true},
        {"assimilation", [] { ModuleAssimilation::fake::FailWith()["StartAssimilation"] = 1; }, subModules + "15",
         true},
        {"arsenic intervals",
         [&] {
             // Replaces the full data file by two arsenic properties whose intervals, 120 and 180,
             // differ; everything else about them is alike, so the difference is what stops the
             // construction.
             WriteFile("wp.dat", Block("NAME : particulate arsenic\nUNITS : mg/l\nDT_INTERVAL : 120\n" + arsenic) +
                                     Block("NAME : dissolved arsenic\nUNITS : mg/l\nDT_INTERVAL : 180\n" + arsenic));
         },
         subModules + "10", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // Every input is restored on each turn, because earlier cases clear the clock, remove the
        // data file or write another one.
        Clock = M.Time;
        WriteFile("boxes.dat", "");
        WriteFile("wp.dat", kFull);
        c.Provoke();
        if (c.Reported) EXPECT_FATAL_REPORT(Construct(), c.Text);
        else EXPECT_STOP(Construct(), c.Text);
        // Without this a refused StartSurface would still be set in the bottom case and stop it
        // one step too early, with the wrong text.
        ClearFailures();
        EXPECT_EQ(W, nullptr);
        // Compared after each case, so a holder that was not given back is reported under the case
        // that lost it.
        EXPECT_EQ(Users(), Before);
    }
}

// ---------------------------------------------------------------------------
// The results file and the property series.

class ModuleWaterPropertiesResults : public WaterPropertiesModel {};

// Without output instants the results file holds the grid alone; without
// TIME_SERIE there is no series.
TEST_F(ModuleWaterPropertiesResults, ResultsFileHoldsTheGridOnly) {
    // Neither block asks for output instants or a series, so two properties exist but should leave
    // no trace in the results file.
    WriteFile("wp.dat", kPlain + Block("NAME : temperature\nUNITS : C\nADVECTION_DIFFUSION : 0\n"));
    ASSERT_EQ(Construct(), 0);
    EXPECT_EQ(W->ObjTimeSerie, nullptr);
    // The file is looked at after the destruction, which lets go of the results object.
    ASSERT_EQ(Kill(W), 0);
    std::set<std::string> groups;
    {
        // The inner scope ends this reader before the hdp command opens the same file.
        hdf4::File file("res.hdf");
        // HDF4 keeps groups of its own for data sets, with classes such as Var0.0 and Dim0.0; they
        // are left out so that only the groups written on purpose are compared.
        for (const hdf4::Group& g : file.LoneGroups())
            if (g.Class.find("0.0") == std::string::npos) groups.insert(g.Name + ":" + g.Class);
    }
    EXPECT_EQ(groups, (std::set<std::string>{"Grid:Auxilary", "Bathymetry:Scalar"}));
    const std::string dump = CommandOutput("hdp dumpvg res.hdf 2>&1");
    EXPECT_NE(dump.find("name = Grid; class = Auxilary"), std::string::npos) << dump;
    EXPECT_EQ(dump.find("salinity"), std::string::npos);
    // A series file would have this extension, whatever its name.
    for (const auto& entry : fs::directory_iterator(".")) EXPECT_NE(entry.path().extension(), ".srw");
}

// The series columns are the names of the properties with TIME_SERIE, in
// list order, without the blanks of their 128 characters.
TEST_F(ModuleWaterPropertiesResults, SeriesColumnsAreThePropertyNames) {
    // Salinity stands between the two series properties and has no TIME_SERIE, so the header shows
    // both that it is skipped and that the others keep their order.
    WriteFile("wp.dat", "<BeginTimeSerie>\nLOCALIZATION_I : 1\nLOCALIZATION_J : 1\nLOCALIZATION_K : 3\n"
                        "<EndTimeSerie>\n" +
                            Block("NAME : temperature\nUNITS : C\nTIME_SERIE : 1\nADVECTION_DIFFUSION : 0\n") + kPlain +
                            Block("NAME : nitrate\nUNITS : mg/l\nTIME_SERIE : 1\nADVECTION_DIFFUSION : 0\n"));
    ASSERT_EQ(Construct(), 0);
    ASSERT_NE(W->ObjTimeSerie, nullptr);
    std::string header;
    // The file is found by its extension, so the test does not depend on how its name is made up.
    for (const auto& entry : fs::directory_iterator("."))
        if (entry.path().extension() == ".srw") header = ReadFile(entry.path().string());
    ASSERT_FALSE(header.empty());
    const std::size_t temperature = header.find("temperature");
    const std::size_t nitrate = header.find("nitrate");
    // Both positions are asserted first, since npos is the largest size_t: a missing nitrate would
    // otherwise pass the order check below.
    ASSERT_NE(temperature, std::string::npos);
    ASSERT_NE(nitrate, std::string::npos);
    EXPECT_LT(temperature, nitrate);
    EXPECT_EQ(header.find("salinity"), std::string::npos);
    // Padding blanks carried into the header as underscores would follow directly on the name.
    EXPECT_EQ(header.find("temperature_"), std::string::npos);
    EXPECT_EQ(header.find("nitrate_"), std::string::npos);
}

// The set-up steps on their own: a lender that refuses its field stops them.
class ModuleWaterPropertiesResultsSetUp : public WaterPropertiesTest {};

// Each lender is write-locked by hand, as if someone were changing it, so that it refuses to lend
// its field. The steps are called directly on the small fixture instance, without a construction
// around them.
TEST_F(ModuleWaterPropertiesResultsSetUp, RefusedBorrowsStop) {
    W->ResultsFile = CutPad("res.hdf", TextWidth);
    AddProperty("salinity").TimeSerie = true;
    InstanceHeader& bathymetry = Map->ObjBathymetry->Header;
    bathymetry.WriteLock = true;
    EXPECT_STOP(Open_HDF_OutPut_File(W), "SUBROUTINE Open_HDF_OutPut_File; Module ModuleWaterProperties. ERR01.");
    // Lifted before the series step, so the second stop can only come from the map.
    bathymetry.WriteLock = false;
    EXPECT_EQ(W->ObjHDF, nullptr);
    Map->Header.WriteLock = true;
    EXPECT_STOP(Construct_Time_Serie(W), "Construct_Time_Serie - ModuleWaterProperties - ERR01");
    Map->Header.WriteLock = false;
    EXPECT_EQ(W->ObjTimeSerie, nullptr);
    // A stop must not leave a borrow open: a reader still counted here would block a later write
    // lock on the lender.
    EXPECT_EQ(bathymetry.Readers, 0);
    EXPECT_EQ(Map->Header.Readers, 0);
}

// ---------------------------------------------------------------------------
// The destruction.

class ModuleWaterPropertiesKill : public ModuleWaterPropertiesConstruction {
protected:
    // Every process, a series location and a statistic of the temperature.
    void FullWithOutputs() {
        // Full is called for its box file; the data file it writes is replaced below. The
        // statistic belongs to nitrate, the last block, which is why the tests reach its number
        // through the last property.
        Full();
        WriteFile("statistic.dat", "GLOBAL_STATISTIC : 1\n");
        WriteFile("wp.dat", "<BeginTimeSerie>\nLOCALIZATION_I : 1\nLOCALIZATION_J : 1\nLOCALIZATION_K : 3\n"
                            "<EndTimeSerie>\n" +
                                kFull +
                                Block("NAME : nitrate\nUNITS : mg/l\nTIME_SERIE : 1\nSTATISTICS : 1\n"
                                      "STATISTICS_FILE : statistic.dat\n"));
    }
};

// Runs over all the storage of the array, so two results are comparable only when both arrays were
// allocated over the same bounds.
std::vector<std::uint32_t> Bits(const Array3D<float>& field) {
    std::vector<std::uint32_t> bits;
    for (const float v : field) bits.push_back(std::bit_cast<std::uint32_t>(v));
    return bits;
}

// The last holder gives back the model's objects, then the box object, writes
// the final-state file, and ends the series, the discharges, the statistics,
// the settling, transport, water quality and assimilation; every count of
// holders is back where it was. The statistic holds the results file itself.
TEST_F(ModuleWaterPropertiesKill, LastHolderReleasesInOrderAndWritesTheFinalFile) {
    FullWithOutputs();
    ASSERT_EQ(Construct(), 0);
    ASSERT_NE(W->ObjTimeSerie, nullptr);
    std::vector<std::string> names;
    std::vector<std::vector<std::uint32_t>> fields, boundaries;
    // The value runs on over all properties and both fields, so each field gets its own numbers:
    // the first concentration is 0.25 + 1/3, about 0.583. Boundary values are negative, so the two
    // fields cannot be taken for each other.
    float value = 0.25f;
    for (WaterProperty* p : Properties()) {
        for (float& v : p->Concentration) v = value += 1.0f / 3.0f;
        for (float& v : p->BoundaryConcentration) v = -(value += 0.5f);
        // Names and bits are copied now because the destruction frees the instance. The name is
        // trimmed since it is stored padded with blanks, which would not match the dump.
        names.push_back(TrimRight(p->ID.Name));
        fields.push_back(Bits(p->Concentration));
        boundaries.push_back(Bits(p->BoundaryConcentration));
    }
    const int statistic = Properties().back()->StatisticID;
    // Drops the calls of the construction, so the list below holds the releases alone.
    ClearCallSequence();
    ASSERT_EQ(Kill(W), 0);
    EXPECT_EQ(W, nullptr);
    // KillBottom and KillHydrodynamic stand twice, once for each time they were taken in the
    // construction; the second pair follows the discharges.
    EXPECT_EQ(ModuleCalls(),
              (std::vector<std::string>{"ModuleSurface.KillSurface", "ModuleBottom.KillBottom",
                                        "ModuleTurbulence.Kill_Turbulence", "ModuleHydrodynamic.KillHydrodynamic",
                                        "ModuleBoxDif.KillBoxDif", "ModuleDischarges.Kill_Discharges",
                                        "ModuleBottom.KillBottom", "ModuleHydrodynamic.KillHydrodynamic",
                                        "ModuleAdvectionDiffusion.KillTransporte", "ModuleInterface.KillInterface",
                                        "ModuleAssimilation.KillAssimilation"}));
    EXPECT_EQ(Users(), Before);
    // The lookup stops on a number it does not know, which shows that the statistic itself has
    // ended.
    EXPECT_THROW(ModuleStatistic::LocateObjStatistic(statistic), StopError);
    {
        // The statistic wrote its last values into the results file after
        // the instance had let the file go.
        hdf4::File results("res.hdf");
        EXPECT_TRUE(results.FindGroup("Average").has_value());
    }

    const std::string dump = CommandOutput("hdp dumpvg fin.hdf 2>&1");
    for (const std::string& name : names)
        EXPECT_NE(dump.find("name = " + name + "; class = Scalar;"), std::string::npos) << name;
    // The continuation reader gives both fields back bit for bit.
    WaterPropertiesHandle next = NewWaterProperties(M.Map);
    // The reader takes the file name from InitialFile, so the file just written serves as the
    // start of a following run.
    next->InitialFile = CutPad("fin.hdf", TextWidth);
    for (std::size_t n = 0; n < names.size(); ++n) {
        SCOPED_TRACE(names[n]);
        // The fields start at zero, so the values compared below can only come from the file. The
        // boundary field has to be allocated before the read as well.
        WaterProperty& p = AppendProperty(next, names[n], "", 0.0f);
        p.BoundaryConcentration.Allocate(BoundsOf(next->Size), 0.0f);
        ReadOldConcBoundariesHDF(next, p);
        EXPECT_EQ(Bits(p.Concentration), fields[n]);
        EXPECT_EQ(Bits(p.BoundaryConcentration), boundaries[n]);
    }
    // Deleted directly: this instance points to the model's objects without being counted as a
    // holder, so a regular kill would give back holds it never took.
    delete next;
}

// A holder that is not the last only leaves; a null handle and an instance
// without users are answered and left alone.
TEST_F(ModuleWaterPropertiesKill, OtherHoldersOnlyLeave) {
    WriteFile("wp.dat", kPlain);
    ASSERT_EQ(Construct(), 0);
    WaterPropertiesHandle second = nullptr;
    // Joins without going through the construction; the count is now 2.
    AssociateWaterProperties(W, second);
    ClearCallSequence();
    EXPECT_EQ(Kill(second), 0);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(W->Header.Users, 1);
    EXPECT_TRUE(CallSequence().empty());
    // The final-state file belongs to the last holder, so leaving early must not write it.
    EXPECT_FALSE(fs::exists("fin.hdf"));
    WaterPropertiesHandle none = nullptr;
    EXPECT_EQ(Kill(none), 1);
    // Imitates an instance nobody holds. The answer 12 differs from the 1 for a null handle, and
    // the handle is left as it was.
    W->Header.Users = 0;
    // The kill gets a copy, so W would survive even if the handle were cleared.
    WaterPropertiesHandle gone = W;
    EXPECT_EQ(Kill(gone), 12);
    EXPECT_EQ(gone, W);
    // Makes the instance a held one again, so that it can be released in the normal way.
    W->Header.Users = 1;
}

// A concentration still lent stops the last holder at the write lock.
TEST_F(ModuleWaterPropertiesKill, LentConcentrationStopsTheLastHolder) {
    WriteFile("wp.dat", kPlain);
    ASSERT_EQ(Construct(), 0);
    View3D salinity;
    int stat = -1;
    // Borrows the field of the one property in the data file and keeps it, which counts as a
    // reader of the instance.
    GetConcentration(W, salinity, 2, nullptr, &stat);
    ASSERT_EQ(stat, 0);
    // Only messages of the kill that follows should be searched.
    Output().Clear();
    // The lock is asked for before anything is released, so after this stop the instance still has
    // its one user and no final file was written.
    EXPECT_STOP(KillWaterProperties(W), "Subroutine Write_Lock; module ModuleWaterProperties. ERR01.");
    EXPECT_NE(Output().Out().find("FATAL_ error. Trying to WRITE_LOCK when it is READ_LOCK."), std::string::npos);
    ASSERT_NE(W, nullptr);
    EXPECT_EQ(W->Header.Users, 1);
    EXPECT_FALSE(fs::exists("fin.hdf"));
    // With the borrow returned, the same kill goes through, which shows that the refused attempt
    // left the instance complete.
    UngetWaterProperties(W, salinity, &stat);
    EXPECT_EQ(Kill(W), 0);
}

// Without any process only the objects held since the construction go back.
TEST_F(ModuleWaterPropertiesKill, PlainInstanceAttemptsNoOptionalRelease) {
    WriteFile("wp.dat", kPlain);
    ASSERT_EQ(Construct(), 0);
    ClearCallSequence();
    ASSERT_EQ(Kill(W), 0);
    // The box, discharge, transport, interface and assimilation modules were never started, so a
    // release of any of them here would be one too many.
    EXPECT_EQ(ModuleCalls(),
              (std::vector<std::string>{"ModuleSurface.KillSurface", "ModuleBottom.KillBottom",
                                        "ModuleTurbulence.Kill_Turbulence", "ModuleHydrodynamic.KillHydrodynamic"}));
    EXPECT_EQ(Users(), Before);
    // The final-state file does not depend on the processes; a plain instance writes it too.
    EXPECT_TRUE(fs::exists("fin.hdf"));
}

// A release that is refused stops with the text of its step, in its form.
TEST_F(ModuleWaterPropertiesKill, RefusedReleasesStopWithTheirTexts) {
    // The texts differ in punctuation and capitals from step to step, so each form has its own
    // prefix and a case adds only its number and, where the text has one, the final dot.
    const std::string a = "KillWaterProperties - ModuleWaterProperties - ERR";
    const std::string b = "KillWaterProperties; ModuleWaterProperties. ERR";
    const std::string c = "Subroutine KillWaterProperties; module ModuleWaterProperties. ERR";
    const std::string d = "Subroutine KillWaterProperties; Module ModuleWaterProperties. ERR";
    const std::string e = "SUBROUTINE KillWaterProperties; Module ModuleWaterProperties. ERR";
    // Set, and then undo, a refusal on the instance.
    struct Case {
        std::string Text;
        std::function<void(WaterPropertiesInstance&)> Refuse;
        // Does nothing by default, because refusals set in the fakes are taken back by
        // ClearFailures instead.
        std::function<void(WaterPropertiesInstance&)> Undo = [](WaterPropertiesInstance&) {};
    };
    // One variable serves all cases; this works because each case is undone before the next one
    // refuses.
    int kept = 0;
    // A held object without users refuses its release.
    using Held = std::function<InstanceHeader&(WaterPropertiesInstance&)>;
    // The accessor is copied into both functions since they outlive this call, while kept is
    // shared by reference so that the undo finds the count saved by the refusal.
    const auto noUsers = [&kept](std::string text, Held held) {
        return Case{std::move(text),
                    [&kept, held](WaterPropertiesInstance& w) {
                        kept = held(w).Users;
                        held(w).Users = 0;
                    },
                    [&kept, held](WaterPropertiesInstance& w) { held(w).Users = kept; }};
    };
    // The map is taken by reference: the refusal has to land in the fake's own map, not in a copy.
    const auto failing = [](std::string text, std::map<std::string, int>& failWith, const char* operation) {
        return Case{std::move(text), [&failWith, operation](WaterPropertiesInstance&) { failWith[operation] = 1; }};
    };
    // The accessors return auto& because plain deduction would give back a copy of the header and
    // the change would be lost. The series is the exception among the held objects: it gets one
    // holder too many instead of none.
    const std::vector<Case> cases{
        noUsers(a + "37", [](WaterPropertiesInstance& w) -> auto& { return w.ObjHDF->Header; }),
        noUsers(a + "27", [](WaterPropertiesInstance& w) -> auto& { return w.ObjBathymetry->Header; }),
        noUsers(a + "28", [](WaterPropertiesInstance& w) -> auto& { return w.ObjHorizontalMap->Header; }),
        noUsers(a + "35", [](WaterPropertiesInstance& w) -> auto& { return w.ObjHorizontalGrid->Header; }),
        noUsers(a + "29", [](WaterPropertiesInstance& w) -> auto& { return w.ObjGeometry->Header; }),
        noUsers(a + "30", [](WaterPropertiesInstance& w) -> auto& { return w.ObjMap->Header; }),
        failing(b + "31.", ModuleSurface::fake::FailWith(), "KillSurface"),
        failing(b + "31a.", ModuleBottom::fake::FailWith(), "KillBottom"),
        failing(a + "32", ModuleTurbulence::fake::FailWith(), "Kill_Turbulence"),
        failing(a + "63", driver::FailWith(), "KillHydrodynamic"),
        noUsers(a + "63a", [](WaterPropertiesInstance& w) -> auto& { return w.ObjHydroIntegration->Header; }),
        noUsers(a + "33", [](WaterPropertiesInstance& w) -> auto& { return w.ObjTime->Header; }),
        failing(a + "36.", ModuleBoxDif::fake::FailWith(), "KillBoxDif"),
        {"KillWaterProperties - ModuleWaterPropperties - ERR01",
         [](WaterPropertiesInstance& w) { ++w.ObjTimeSerie->Header.Users; },
         [](WaterPropertiesInstance& w) { --w.ObjTimeSerie->Header.Users; }},
        failing(e + "26.", ModuleDischarges::fake::FailWith(), "Kill_Discharges"),
        {c + "01z.",
         [&](WaterPropertiesInstance& w) {
             // The statistic's number is saved and replaced by 0, so its release no longer finds
             // the object; the undo puts the real number back so that it can still be ended.
             kept = w.LastProperty->StatisticID;
             w.LastProperty->StatisticID = 0;
         },
         [&](WaterPropertiesInstance& w) { w.LastProperty->StatisticID = kept; }},
        noUsers(d + "24.", [](WaterPropertiesInstance& w) -> auto& { return w.ObjFreeVerticalMovement->Header; }),
        failing(d + "22.", ModuleAdvectionDiffusion::fake::FailWith(), "KillTransporte"),
        failing(e + "10.", ModuleInterface::fake::FailWith(), "KillInterface"),
        failing(e + "20.", ModuleAssimilation::fake::FailWith(), "KillAssimilation"),
    };
    // Each case constructs a full instance anew, because a stop in mid-release leaves the previous
    // one partly taken apart.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Text);
        FullWithOutputs();
        ASSERT_EQ(Construct(), 0);
        // Set only after the construction, which would otherwise meet the refusal or the changed
        // count itself.
        k.Refuse(*W);
        EXPECT_STOP(KillWaterProperties(W), k.Text);
        // The fakes have to accept releases again before the remains are discarded.
        ClearFailures();
        ASSERT_NE(W, nullptr);
        // Puts the saved count or number back before the clean-up, which needs the true values to
        // give back what is still held.
        k.Undo(*W);
        DiscardWaterProperties(W);
        // The steps done before the stop and the discarding after it have to add up to one full
        // release, with nothing given back twice.
        EXPECT_EQ(Users(), Before);
    }
}

}  // namespace
