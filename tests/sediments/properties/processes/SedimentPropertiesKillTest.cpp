// The holders and the destruction of an instance built from its files, the
// final-state file it leaves, and its read-back by a following run.
#include "SedimentProcessFixture.h"

#include "fakes/FakeLog.h"
#include "fakes/ModuleAdvectionDiffusion/AdvectionDiffusionFake.h"
#include "fakes/ModuleInterface/InterfaceFake.h"

#include <cstring>
#include <functional>

namespace tidra::test::sediment {
// Takes an instance to the end of its life against fakes of its neighbours. Construct builds a
// record from key text, holders raise and lower its user count, and the last
// KillSedimentProperties gives back the neighbours, writes final.hdf on the way and clears the
// handle it was given. The two key sets below decide which optional services exist and so which
// releases are expected. The shared call log shows the order of the releases, and failures planted
// in fakes or neighbours show where a kill stops.
inline namespace TIDRA_FILE_ID {

using ::testing::HasSubstr;

// The transport and interface fakes keep their state outside the fixture object, so it is reset on
// both sides of a test: a planted failure or a live count would otherwise reach the next one.
class ModuleSedimentPropertiesKill : public SedimentProcessFixture {
protected:
    void SetUp() override {
        SedimentProcessFixture::SetUp();
        ModuleAdvectionDiffusion::fake::Reset();
        ModuleInterface::fake::Reset();
    }
    void TearDown() override {
        ModuleAdvectionDiffusion::fake::Reset();
        ModuleInterface::fake::Reset();
        SedimentProcessFixture::TearDown();
    }
};

// Oxygen comes before ammonia, and the read-back test pairs its saved values with the names in
// that order. Oxygen alone asks for box series and transport, yet both properties must end up in
// the final file.
const std::string kTwoProperties = std::string(kGridKeys) +
                                   "BOXFLUXES : boxes.dat\nBOXFLUXESHDFFILE : boxes.hdf\n"
                                   "<beginsedimentproperty>\nNAME : oxygen\nUNITS : mg/l\nBOX_TIME_SERIE : 1\n"
                                   "ADVECTION_DIFFUSION : 1\n<endsedimentproperty>\n"
                                   "<beginsedimentproperty>\nNAME : ammonia\nUNITS : mg/l\n<endsedimentproperty>\n";
// Every service the kill releases: box output, transport, sediment-quality
// interface and time series.
const std::string kAllServices = std::string(kGridKeys) +
                                 "BOXFLUXES : boxes.dat\nBOXFLUXESHDFFILE : boxes.hdf\nDT_OUTPUT_TIME : 3600\n"
                                 "<BeginTimeSerie>\nLOCALIZATION_I : 1\nLOCALIZATION_J : 1\nLOCALIZATION_K : 4\n"
                                 "<EndTimeSerie>\n"
                                 "<beginsedimentproperty>\nNAME : oxygen\nUNITS : mg/l\nBOX_TIME_SERIE : 1\n"
                                 "ADVECTION_DIFFUSION : 1\nSINKS_SOURCES : SQM\nTIME_SERIE : 1\n<endsedimentproperty>\n";

TEST_F(ModuleSedimentPropertiesKill, HoldersComeAndGoAndOnlyTheLastDestroys) {
    SedimentPropertiesHandle none = nullptr;
    int stat = -1;
    // A null handle is answered through the status with 1; it does not stop the program.
    KillSedimentProperties(none, &stat);
    EXPECT_EQ(stat, 1);

    Construct(kGridKeys);
    ASSERT_NE(Instance, nullptr);
    SedimentPropertiesHandle second = nullptr;
    // The second handle points to the same record and adds a user, so the count goes from 1 to 2.
    AssociateAppSedProperties(Instance, second);
    EXPECT_EQ(second, Instance);
    EXPECT_EQ(Me().Header.Users, 2);
    stat = -1;
    // With two users the kill takes one away, clears the caller's handle and leaves the record
    // alone. The missing final.hdf shows that the destruction did not start.
    KillSedimentProperties(second, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(Me().Header.Users, 1);
    EXPECT_FALSE(std::filesystem::exists("final.hdf"));

    // The same round trip through DeassociateAppSedProperties, which lowers the count without a
    // status.
    AssociateAppSedProperties(Instance, second);
    DeassociateAppSedProperties(second);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(Me().Header.Users, 1);

    // No users left: the kill answers 12 and changes nothing; one holder
    // fewer than none stops after its line.
    Me().Header.Users = 0;
    // A copy of the handle is passed, so that Instance still reaches the record whatever the call
    // does to its argument.
    SedimentPropertiesHandle held = Instance;
    stat = -1;
    KillSedimentProperties(held, &stat);
    EXPECT_EQ(stat, 12);
    EXPECT_EQ(held, Instance);
    EXPECT_STOP(DeassociateAppSedProperties(held),
                "Subroutine DeassociateAppSedProperties; module ModuleSedimentProperties. ERR02.");
    EXPECT_THAT(Output().Out(), HasSubstr("\n Fatal error. Negative number of users.\n"));
    // The count was set by hand, so it is put back by hand to the one holder the record really
    // has.
    Me().Header.Users = 1;
}

TEST_F(ModuleSedimentPropertiesKill, ALentViewStillOutStopsTheLastKill) {
    Construct(kGridKeys);
    ASSERT_NE(Instance, nullptr);
    // A read lock stands for a view that a caller still holds. The last kill needs the write lock,
    // which is refused while a reader is counted, so it stops before the user count drops.
    Read_Lock(Instance);
    SedimentPropertiesHandle held = Instance;
    EXPECT_STOP(KillSedimentProperties(held), "Subroutine Write_Lock; module ModuleSedimentProperties. ERR01.");
    EXPECT_EQ(Me().Header.Users, 1);
    // The reader has to go, or the instance could not be destroyed afterwards either.
    Read_Unlock(Instance);
}

TEST_F(ModuleSedimentPropertiesKill, TheLastKillReleasesEverythingOnceAndLeavesTheFinalFile) {
    WaterGrid(BathymetryFile::Regular(2, 3, {10, 10, 10, 10, 10, -99}));
    WriteFile("boxes.dat", "boxes\n");
    Construct(kTwoProperties);
    ASSERT_NE(Instance, nullptr);
    // Copied by value, because the record is gone after End and the sizes are needed for the
    // read-back.
    const Size3D size = Me().Size;
    // Distinct values in every cell, fill values included.
    std::vector<std::vector<float>> written;
    // The value runs on from one property to the next, so swapped properties would show as well as
    // swapped cells. It starts at 0.125 + 1/3, about 0.458, and steps of a third fill the low bits
    // of the floats, which a rounded write would lose.
    float v = 0.125f;
    for (SedimentProperty* p = Me().FirstProperty; p; p = p->Next) {
        // The loops run over Size, not WorkSize, so the rim around the working cells is part of
        // what must survive.
        for (int k = size.KLB; k <= size.KUB; ++k)
            for (int j = size.JLB; j <= size.JUB; ++j)
                for (int i = size.ILB; i <= size.IUB; ++i) p->Concentration(i, j, k) = (v += 1.0f / 3.0f);
        // The whole storage is copied now, since the arrays end with the instance.
        const float* data = p->Concentration.Data();
        written.emplace_back(data, data + p->Concentration.Size());
    }
    // Drops the calls made during construction, so that the log holds those of the kill alone.
    ClearCallSequence();
    End(Instance);
    EXPECT_EQ(Instance, nullptr);
    // The instance has given back its share of the grid and of the clock; one user of each
    // remains.
    EXPECT_EQ(Grid->Header.Users, 1);
    EXPECT_EQ(Clock->Header.Users, 1);
    EXPECT_TRUE(ModuleBoxDif::fake::Live().empty());
    EXPECT_EQ(ModuleAdvectionDiffusion::fake::Live(), 0);
    std::vector<std::string> kills;
    for (const std::string& call : CallSequence())
        if (call.find("Kill") != std::string::npos) kills.push_back(call);
    // No KillInterface is expected here, as neither property of this key set names a SINKS_SOURCES
    // model.
    EXPECT_EQ(kills, (std::vector<std::string>{"ModuleSedimentHydrodynamic.KillSedimentHydrodynamic",
                                               "ModuleBoxDif.KillBoxDif", "ModuleAdvectionDiffusion.KillTransporte"}));
    EXPECT_EQ(SHF::Live(), 0);

    // The file is inspected with the HDF command-line tool rather than with the module's own
    // reader. Its error output is joined to the text, so a failure to open the file shows in the
    // failed match.
    const std::string sets = CommandOutput("hdp dumpsds -h final.hdf 2>&1");
    EXPECT_THAT(sets, HasSubstr("Variable Name = Field\n"));
    const std::string groups = CommandOutput("hdp dumpvg final.hdf 2>&1");
    EXPECT_THAT(groups, HasSubstr("name = oxygen;"));
    EXPECT_THAT(groups, HasSubstr("name = ammonia;"));

    // A following run reads each property back bit for bit; the name counts case.
    SedimentPropertiesHandle next = NewRecord();
    // This record is not built from files: the sizes and the name of the initial file are set by
    // hand, which is enough for the reader called below.
    next->Size = size;
    next->WorkSize = size;
    next->InitialFile = "final.hdf";
    const char* const names[] = {"oxygen", "ammonia"};
    for (int n = 0; n < 2; ++n) {
        SCOPED_TRACE(names[n]);
        SedimentProperty property;
        property.ID.Name = CutPad(names[n], TextLength);
        // The bounds must equal those of the first run, as the comparison runs over the raw
        // storage. The zero fill makes a read that delivers nothing fail, because no saved value
        // is 0.
        property.Concentration.Allocate(Bounds<3>{{size.ILB, size.JLB, size.KLB}, {size.IUB, size.JUB, size.KUB}}, 0.0f);
        ReadOldConcBoundariesHDF(*next, property);
        EXPECT_EQ(std::memcmp(property.Concentration.Data(), written[n].data(), written[n].size() * sizeof(float)), 0);
    }
    SedimentProperty upper;
    upper.ID.Name = CutPad("Oxygen", TextLength);
    upper.Concentration.Allocate(Bounds<3>{{size.ILB, size.JLB, size.KLB}, {size.IUB, size.JUB, size.KUB}}, 0.0f);
    // A capital O is enough for the lookup to miss the stored oxygen, and the read then stops in
    // the HDF module.
    EXPECT_STOP(ReadOldConcBoundariesHDF(*next, upper), "HDFReadScalar - ModuleHDFOutput - ERR00");
    // The record came from NewRecord and holds no neighbours, so it is deleted directly and not
    // killed.
    delete next;
}

TEST_F(ModuleSedimentPropertiesKill, AFinalFileThatCannotBeWrittenStops) {
    // A failing parameter call and a failing write share one stop text; a failing close has its
    // own.
    const struct {
        std::string Call;
        std::string Stop;
    } cases[] = {
        {"SetHDFOutputParameters", "Write_Final_SedProperties_HDF; module ModuleSedimentProperties. ERR02."},
        {"HDFWriteScalar3D", "Write_Final_SedProperties_HDF; module ModuleSedimentProperties. ERR02."},
        {"HDFCloseFile", "Write_Final_SedProperties_HDF; module ModuleSedimentProperties. ERR03."},
    };
    WriteFile("boxes.dat", "boxes\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Call);
        Construct(kTwoProperties);
        ASSERT_NE(Instance, nullptr);
        // The final file there before (none, or the one the last case's end wrote).
        const bool before = std::filesystem::exists("final.hdf");
        const std::string bytes = before ? ReadFile("final.hdf") : std::string();
        FailNextOutputCall(c.Call);
        // The writer is called directly and not through the kill, so the instance outlives the
        // stop and can still be ended normally.
        EXPECT_STOP(Write_Final_SedProperties_HDF(Me()), c.Stop);
        // A final file takes its place only whole: the one before stays as it
        // was, and the part written goes.
        EXPECT_EQ(std::filesystem::exists("final.hdf"), before);
        if (before) {
            EXPECT_EQ(ReadFile("final.hdf"), bytes);
        }
        EXPECT_FALSE(std::filesystem::exists("final.hdf.tidra-part"));
        EndInstance();
    }
}

TEST_F(ModuleSedimentPropertiesKill, EveryServiceGoesOnceInOrderAndTheFinalFileBetween) {
    WriteFile("boxes.dat", "boxes\n");
    Construct(kAllServices);
    ASSERT_NE(Instance, nullptr);
    // Without these checks a service that was never switched on would look like one that had been
    // released.
    ASSERT_NE(Me().ObjTimeSerie, nullptr);
    ASSERT_TRUE(Me().SQMCoupling.On && Me().AdvectionDiffusionCoupling.On && Me().BoxFluxesOn);
    ClearCallSequence();
    EndInstance();
    std::vector<std::string> kills;
    for (const std::string& call : CallSequence())
        if (call.find("Kill") != std::string::npos) kills.push_back(call);
    // SINKS_SOURCES : SQM adds the interface as the last release. The time series has no entry in
    // this log, so its failure is tested separately below.
    EXPECT_EQ(kills, (std::vector<std::string>{"ModuleSedimentHydrodynamic.KillSedimentHydrodynamic",
                                               "ModuleBoxDif.KillBoxDif", "ModuleAdvectionDiffusion.KillTransporte",
                                               "ModuleInterface.KillInterface"}));
    EXPECT_EQ(SHF::Live(), 0);
    EXPECT_EQ(ModuleInterface::fake::Live(), 0);
    EXPECT_EQ(ModuleAdvectionDiffusion::fake::Live(), 0);
    EXPECT_TRUE(ModuleBoxDif::fake::Live().empty());
    EXPECT_TRUE(std::filesystem::exists("final.hdf"));
}

TEST_F(ModuleSedimentPropertiesKill, AFailedReleaseStopsTheKillWithItsText) {
    // Each failure, its stop and whether the final file was written before it.
    const struct {
        // The record is passed in because the time-series case changes it: a second user is put on
        // the series.
        std::function<void(SedimentPropertiesObject&)> Fail;
        std::string Stop;
        bool FinalWritten;
    } cases[] = {
        {[](SedimentPropertiesObject&) { SHF::FailWith()["KillSedimentHydrodynamic"] = 1; },
         "KillSedimentProperties - ModuleSedimentProperties - ERR34", false},
        {[](SedimentPropertiesObject&) { ModuleBoxDif::fake::FailWith()["KillBoxDif"] = 1; },
         "KillSedimentProperties - ModuleSedimentProperties - ERR36.", false},
        {[](SedimentPropertiesObject& me) { me.ObjTimeSerie->Header.Users = 2; },
         "KillSedimentProperties - ModuleWaterPropperties - ERR01", true},
        {[](SedimentPropertiesObject&) { ModuleAdvectionDiffusion::fake::FailWith()["KillTransporte"] = 1; },
         "Subroutine KillSedimentProperties; Module ModuleSedimentProperties. ERR46.", true},
        {[](SedimentPropertiesObject&) { ModuleInterface::fake::FailWith()["KillInterface"] = 1; },
         "Subroutine KillSedimentProperties; Module ModuleSedimentProperties. ERR47.", true},
    };
    WriteFile("boxes.dat", "boxes\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Stop);
        // Clears what an earlier case wrote, so the later existence check speaks for this case
        // alone. Removing a file that is not there is no error.
        std::filesystem::remove("final.hdf");
        Construct(kAllServices);
        ASSERT_NE(Instance, nullptr);
        // The failure is planted after Construct, so building the instance is not affected.
        c.Fail(Me());
        SedimentPropertiesHandle held = Instance;
        EXPECT_STOP(KillSedimentProperties(held), c.Stop);
        EXPECT_EQ(std::filesystem::exists("final.hdf"), c.FinalWritten);
        // The planted failures must be lifted before the half-killed instance is discarded, or
        // they would also strike its clean-up and the next case.
        SHF::FailWith().clear();
        ModuleBoxDif::fake::FailWith().clear();
        ModuleAdvectionDiffusion::fake::FailWith().clear();
        ModuleInterface::fake::FailWith().clear();
        // The handle may be null by now if the kill had got past the series. Otherwise the
        // invented second user is taken off again.
        if (Me().ObjTimeSerie) Me().ObjTimeSerie->Header.Users = 1;
        CaptureOutput quiet;
        Discard(Instance);
        Grid = nullptr;
    }
    // Counted once after the loop, so one hydrodynamics instance left over from any case would
    // show.
    EXPECT_EQ(SHF::Live(), 0);
}

TEST_F(ModuleSedimentPropertiesKill, AServiceGivenBackBeforehandStopsTheKill) {
    // The lambdas write their status here by reference, so it has to outlive the table. Its value
    // is not checked; the stop of the kill is the result.
    int stat = 0;
    const struct {
        std::function<void(SedimentPropertiesObject&)> GiveBack;
        std::string Stop;
    } cases[] = {
        {[&](SedimentPropertiesObject& me) { ModuleBathymetry::DeassociateObjBathymetry(me.ObjBathymetry, &stat); },
         "KillSedimentProperties - ModuleSedimentProperties - ERR27"},
        {[&](SedimentPropertiesObject& me) { ModuleHorizontalMap::KillHorizontalMap(me.ObjHorizontalMap, &stat); },
         "KillSedimentProperties - ModuleSedimentProperties - ERR28"},
        {[&](SedimentPropertiesObject& me) { ModuleHorizontalGrid::KillHorizontalGrid(me.ObjHorizontalGrid, &stat); },
         "KillSedimentProperties - ModuleSedimentProperties - ERR35"},
        {[&](SedimentPropertiesObject& me) { ModuleGeometry::KillGeometry(me.ObjGeometry, &stat); },
         "KillSedimentProperties - ModuleSedimentProperties - ERR29"},
        {[&](SedimentPropertiesObject& me) { ModuleMap::KillMap(me.ObjMap, &stat); },
         "KillSedimentProperties - ModuleSedimentProperties - ERR30"},
        {[&](SedimentPropertiesObject& me) { ModuleTime::KillComputeTime(me.ObjTime, &stat); },
         "KillSedimentProperties - ModuleSedimentProperties - ERR33"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Stop);
        // The grid keys are enough, since these neighbours belong to an instance even when it has
        // no property.
        Construct(kGridKeys);
        ASSERT_NE(Instance, nullptr);
        // The instance's share is returned too early, so the kill fails at its own return of the
        // same neighbour and names that step.
        c.GiveBack(Me());
        SedimentPropertiesHandle held = Instance;
        EXPECT_STOP(KillSedimentProperties(held), c.Stop);
        CaptureOutput quiet;
        Discard(Instance);
        Grid = nullptr;
    }
    // After six broken kills, one of them with the clock's share already returned, the clock is
    // back to one user: no share was left behind and none was taken twice.
    EXPECT_EQ(Clock->Header.Users, 1);
}

}  // namespace
}  // namespace tidra::test::sediment
