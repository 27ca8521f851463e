// The first steps of the construction: bounds and file names.
#include "WaterPropertiesFixtures.h"

#include "fakes/ModuleAdvectionDiffusion/AdvectionDiffusionFake.h"
#include "fakes/ModuleAssimilation/AssimilationFake.h"
#include "fakes/ModuleDischarges/DischargesFake.h"
#include "fakes/ModuleInterface/InterfaceFake.h"
#include "foundation/Text.h"
#include "hydrodynamics/Hydrodynamic.h"

#include <filesystem>
#include <memory>
#include <vector>

#include <string>

// Checks the first steps of the construction: the bounds and file names taken over by
// Construct_GlobalVariables, and the start of the partner modules by Construct_Sub_Modules. The
// file-name tests write a file list, nomfich.dat, and compare the names read from it or built from
// its root path and the run's dates. The module tests set process flags on properties, start the
// modules against fakes and read the couplings and objects that result. Stops are compared by
// their texts, some of them one after another on the same instance.
inline namespace TIDRA_FILE_ID {

using namespace ModuleWaterProperties;
using namespace tidra;
using namespace tidra::test;

class ModuleWaterPropertiesConstruct : public WaterPropertiesTest {
protected:
    // The run lasts one day, from 1 to 2 June 2003. The two dates differ so that a built file name
    // shows which of them it was made from.
    void SetUp() override {
        WaterPropertiesTest::SetUp();
        W->BeginTime = Date(2003, 6, 1);
        W->EndTime = Date(2003, 6, 2);
        W->ActualTime = W->BeginTime;
    }
};

const char* AllFour =
    "DISPQUAL : wp.dat\nEUL_HDF : res.hdf\nEUL_FIN : fin.hdf\nEUL_INI : ini.hdf\n";

TEST_F(ModuleWaterPropertiesConstruct, GlobalVariablesTakeTheGeometryBoundsAndTheFileNames) {
    // The bounds are copied here because W is deleted before they are compared.
    const Size3D expected = W->Size;
    const Size3D work = W->WorkSize;
    delete W;
    W = new WaterPropertiesInstance;
    // The new instance gets nothing but the geometry, so the bounds found later must have come
    // from there.
    W->ObjGeometry = Map->ObjGeometry;
    // Allocated on purpose: the check below that Density is not allocated shows that the
    // construction clears what was there.
    W->Density.Allocate(BoundsOf(expected), 1.0f);
    WriteFile("nomfich.dat", AllFour);
    Construct_GlobalVariables(W);
    EXPECT_EQ(W->PropertiesNumber, 0);
    EXPECT_EQ(W->WqRatesNumber, -9999999);
    EXPECT_EQ(BoundsOf(W->Size), BoundsOf(expected));
    EXPECT_EQ(BoundsOf(W->WorkSize), BoundsOf(work));
    EXPECT_FALSE(W->Density.Allocated());
    EXPECT_EQ(W->DataFile, CutPad("wp.dat", 128));
    EXPECT_EQ(W->ResultsFile, CutPad("res.hdf", 128));
    EXPECT_EQ(W->FinalFile, CutPad("fin.hdf", 128));
    EXPECT_EQ(W->InitialFile, CutPad("ini.hdf", 128));
    EXPECT_EQ(Output().Out(), "");
}

// The end of the run, 2 June 2003, gives 03060200 for the results and the final file, told apart
// by elt and elf. The initial file takes the begin time, 03060100, with the ending of a final
// file.
TEST_F(ModuleWaterPropertiesConstruct, MissingNamesAreBuiltFromTheRoot) {
    WriteFile("nomfich.dat", "ROOT : res/\nDISPQUAL : wp.dat\n");
    std::filesystem::create_directory("res");  // where the final file is made
    Read_WaterProperties_Files_Name(W);
    EXPECT_EQ(TrimRight(W->ResultsFile), "res/03060200.elt");
    EXPECT_EQ(TrimRight(W->FinalFile), "res/03060200.elf");
    EXPECT_EQ(TrimRight(W->InitialFile), "res/03060100.elf");
}

TEST_F(ModuleWaterPropertiesConstruct, FileNameStops) {
    const std::string form = "Subroutine Read_WaterProperties_Files_Name; Module ModuleWaterProperties. ERR";
    // Has to come first, while no file list has been written. A list without DISPQUAL then gives
    // the same ERR02, although a root is there: the data file's name is not built from it.
    EXPECT_STOP(Read_WaterProperties_Files_Name(W), form + "02.");  // no file list
    WriteFile("nomfich.dat", "EUL_HDF : a\nROOT : res/\n");
    EXPECT_STOP(Read_WaterProperties_Files_Name(W), form + "02.");
    // Without a root path the file list cannot build a missing dated name.
    WriteFile("nomfich.dat", "DISPQUAL : wp.dat\nEUL_HDF : a\nEUL_FIN : f\n");
    EXPECT_STOP(Read_WaterProperties_Files_Name(W), "SUBROUTINE ReadFileName; Module ModuleEnterData. ERR01");
}

class ModuleWaterPropertiesSubModules : public WaterPropertiesTest {
protected:
    void SetUp() override {
        WaterPropertiesTest::SetUp();
        ModuleAdvectionDiffusion::fake::Reset();
        ModuleInterface::fake::Reset();
        ModuleDischarges::fake::Reset();
        ModuleAssimilation::fake::Reset();
        // The hydrodynamic object belongs to the fixture and is only lent to W.
        hydro->Header.Users = 1;
        W->ObjHydrodynamic = hydro.get();
        W->ActualTime = GeometryTime();
    }
    void TearDown() override {
        if (W->ObjAdvectionDiffusion) ModuleAdvectionDiffusion::fake::Destroy(W->ObjAdvectionDiffusion);
        if (W->ObjInterface) ModuleInterface::fake::Destroy(W->ObjInterface);
        if (W->ObjDischarges) ModuleDischarges::fake::Destroy(W->ObjDischarges);
        if (W->ObjAssimilation) ModuleAssimilation::fake::Destroy(W->ObjAssimilation);
        // The pointer is taken back before the base TearDown, because the unique_ptr frees the
        // object later, with the fixture.
        W->ObjHydrodynamic = nullptr;
        WaterPropertiesTest::TearDown();
    }
    // Passing no discharge list is a case of its own, with the stop ERR06b.
    void Start(bool withDischarges = true) {
        Construct_Sub_Modules(W, Assimilation, withDischarges ? &Discharges : nullptr);
    }
    // Two properties made here agree in step, rate and coefficient, so a test has to change just
    // the one value it is about. The partition is left to the caller, because the two must add up
    // to 1.
    WaterProperty& Arsenic(const char* name, float partition) {
        WaterProperty& p = AddProperty(name);
        p.SinksSources = "ARSENIC";
        p.DTInterval = 60.0f;
        p.Arsenic.Partition = partition;
        p.Arsenic.Rate = 0.5f;
        p.Arsenic.Coef = 2.0f;
        return p;
    }

    std::unique_ptr<ModuleHydrodynamic::HydrodynamicObject> hydro = std::make_unique<ModuleHydrodynamic::HydrodynamicObject>();
    ModuleAssimilation::AssimilationRecord* Assimilation = nullptr;
    ModuleDischarges::DischargesRecord* Discharges = nullptr;
};

TEST_F(ModuleWaterPropertiesSubModules, NoProcessStartsNothing) {
    AddProperty("salinity");
    Start();
    const ProcessCouplings& c = W->Coupling;
    // Goes through all the couplings, so that one switched on by mistake shows, as well as a wrong
    // count.
    for (const ProcessCoupling* m :
         {&c.AdvectionDiffusion, &c.WaterQuality, &c.Arsenic, &c.FreeVerticalMovement, &c.SurfaceFluxes,
          &c.BottomFluxes, &c.Discharges, &c.DischargesTracking, &c.HydroIntegration, &c.DataAssimilation,
          &c.MinConcentration}) {
        EXPECT_FALSE(m->Yes);
        EXPECT_EQ(m->NumberOfProperties, 0);
    }
    EXPECT_EQ(W->ObjAdvectionDiffusion, nullptr);
    EXPECT_EQ(W->ObjInterface, nullptr);
    EXPECT_EQ(W->ObjFreeVerticalMovement, nullptr);
    EXPECT_EQ(W->ObjDischarges, nullptr);
    EXPECT_EQ(W->ObjAssimilation, nullptr);
}

TEST_F(ModuleWaterPropertiesSubModules, UsedProcessesStartTheirModulesAndActNow) {
    WaterProperty& salinity = AddProperty("salinity");
    salinity.AdvectionDiffusion = true;
    salinity.SurfaceFluxes = true;
    salinity.MinValueOn = true;
    WaterProperty& phyto = AddProperty("phytoplankton");
    phyto.SinksSources = "WQM";
    phyto.AdvectionDiffusion = true;
    phyto.DataAssimilation = true;
    WaterProperty& nitrate = AddProperty("nitrate");
    nitrate.SinksSources = "WQM";
    nitrate.Discharges = true;
    // Nitrate has discharges, and without this flag in the hydrodynamic state the start would stop
    // with ERR02.
    hydro->WATER_DISCHARGES = true;
    // The water-quality interval is the one the interface answers, not one set on the properties,
    // and it must turn up in the coupling below.
    ModuleInterface::fake::ScriptedDT() = 3600.0f;
    Start();
    const ProcessCouplings& c = W->Coupling;
    // Salinity and phytoplankton are transported; phytoplankton and nitrate belong to the
    // water-quality model. Phytoplankton counts in both.
    EXPECT_EQ(c.AdvectionDiffusion.NumberOfProperties, 2);
    EXPECT_EQ(c.WaterQuality.NumberOfProperties, 2);
    EXPECT_EQ(c.WaterQuality.DTInterval, 3600.0f);
    for (const ProcessCoupling* m : {&c.AdvectionDiffusion, &c.WaterQuality, &c.SurfaceFluxes, &c.Discharges,
                                     &c.DataAssimilation})
        EXPECT_EQ(m->NextCompute, W->ActualTime);
    EXPECT_TRUE(c.MinConcentration.Yes);
    // The minimum-value check is switched on but, unlike the processes above, is not given the
    // present instant.
    EXPECT_NE(c.MinConcentration.NextCompute, W->ActualTime);
    EXPECT_NE(W->ObjAdvectionDiffusion, nullptr);
    ASSERT_EQ(ModuleInterface::fake::CallNames(), std::vector<std::string>{"ConstructInterface"});
    const ModuleInterface::fake::InterfaceCall& call = ModuleInterface::fake::Calls()[0];
    EXPECT_EQ(call.SinksSourcesModel, CutPad("WaterQuality", 128));
    EXPECT_EQ(call.PropertiesList, (std::vector<std::string>{CutPad("phytoplankton", 128), CutPad("nitrate", 128)}));
    EXPECT_NE(W->ObjDischarges, nullptr);
    // The object on the instance must be the head of the list that was passed in, not a second
    // one.
    EXPECT_EQ(W->ObjDischarges, Discharges);
    EXPECT_NE(W->ObjAssimilation, nullptr);
    EXPECT_EQ(W->DischargeTrackingSeries, nullptr);
}

TEST_F(ModuleWaterPropertiesSubModules, DischargeStops) {
    // The three stops build on each other in one instance: first the hydrodynamic flag is missing,
    // then the discharge list, and at last both are there and the discharge module refuses.
    AddProperty("salinity").Discharges = true;
    EXPECT_FATAL_REPORT(Start(), "Construct_Sub_Modules - WaterProperties - ERR02");
    EXPECT_NE(Output().Out().find("You need to define a water discharges in the hydrodynamic input"),
              std::string::npos);
    hydro->WATER_DISCHARGES = true;
    EXPECT_FATAL_REPORT(Start(false), "Construct_Sub_Modules - WaterProperties - ERR06b");
    ModuleDischarges::fake::FailWith()["Construct_Discharges"] = 1;
    EXPECT_FATAL_REPORT(Start(), "Construct_Sub_Modules - WaterProperties - ERR07");
}

TEST_F(ModuleWaterPropertiesSubModules, ArsenicPropertiesMustAgree) {
    struct Case {
        const char* What;
        void (*Change)(WaterProperty& particulate, WaterProperty& dissolved);
        const char* Id;
    };
    // An empty Id marks the case that must start. The partitions 0.3 and 0.7 add up to 1 and pass;
    // 0.2 and 0.7 give 0.9 and stop with ERR12. For the rates a difference of 0.00001 is already
    // enough.
    const Case cases[] = {
        {"agree", [](WaterProperty&, WaterProperty&) {}, nullptr},
        {"partitions 0.2 and 0.7", [](WaterProperty& p, WaterProperty&) { p.Arsenic.Partition = 0.2f; }, "12"},
        {"steps", [](WaterProperty& p, WaterProperty&) { p.DTInterval = 30.0f; }, "10"},
        {"rates", [](WaterProperty&, WaterProperty& d) { d.Arsenic.Rate = 0.50001f; }, "11"},
        {"salinity", [](WaterProperty&, WaterProperty& d) { d.Arsenic.Sal = true; }, "13"},
        {"coefficients", [](WaterProperty&, WaterProperty& d) { d.Arsenic.Coef = 2.5f; }, "14"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // A new instance for each case, because the change made to one pair would otherwise stay.
        // The hydrodynamic state has to be attached again.
        delete W;
        W = NewWaterProperties(Map);
        W->ObjHydrodynamic = hydro.get();
        WaterProperty& particulate = Arsenic("particulate arsenic", 0.3f);
        WaterProperty& dissolved = Arsenic("dissolved arsenic", 0.7f);
        c.Change(particulate, dissolved);
        if (c.Id) {
            EXPECT_FATAL_REPORT(Start(), std::string("Construct_Sub_Modules - WaterProperties - ERR") + c.Id);
        } else {
            Start();
            EXPECT_EQ(W->Coupling.Arsenic.DTInterval, 60.0f);
            EXPECT_EQ(W->Coupling.Arsenic.NumberOfProperties, 2);
        }
    }
    // Dissolved arsenic alone, without its particulate partner, stops with ERR08 before there is
    // anything to compare.
    delete W;
    W = NewWaterProperties(Map);
    W->ObjHydrodynamic = hydro.get();
    Arsenic("dissolved arsenic", 0.7f);
    EXPECT_FATAL_REPORT(Start(), "Construct_Sub_Modules - WaterProperties - ERR08");
}

}  // namespace
