// The soil's box fluxes: the keywords that start them, their stops, and the
// step's flows handed to the box module; the start of the time series.
#include "SoilFixture.h"

#include "foundation/EnterDataErrors.h"
#include "platform/FileUnits.h"

namespace tidra::test::soil {
inline namespace TIDRA_FILE_ID {

namespace fake = ModuleBoxDif::fake;

// Adds nothing to SoilFixture; a class of its own gives the box tests their own suite name.
class ModuleSoilBoxFluxes : public SoilFixture {};
class ModuleSoilSeries : public SoilFixture {};

// A start of the series that stops (no root in the file-name list) gives the
// map's water points back: the map is left without a reader.
TEST_F(ModuleSoilSeries, AStopOfTheSeriesStartGivesTheWaterPointsBack) {
    WriteFile("soil.dat", "<BeginTimeSerie>\nLOCALIZATION_I : 1\nLOCALIZATION_J : 1\nLOCALIZATION_K : 3\n<EndTimeSerie>\n");
    // The list has no ROOT, which is what makes the start stop.
    WriteFile("nomfich.dat", "OUT_SOIL : res.hdf\n");
    Me().FileName = "soil.dat";
    EXPECT_STOP(Construct_Time_Serie(Me()), "OpenTimeSerieFiles - ModuleTimeSerie - ERR02");
    // No reader and no lock may remain, or a later writer of the map would find it still held.
    EXPECT_EQ(Map->Header.Readers, 0);
    EXPECT_FALSE(Map->Header.ReadLock);
    int stat = 0;
    // The handle may already be set when the stop comes, so the test itself ends that instance.
    if (Me().ObjTimeSerie) ModuleTimeSerie::KillTimeSerie(Me().ObjTimeSerie, &stat);
}

TEST_F(ModuleSoilBoxFluxes, WithoutABoxFileNothingStartsAndTheStepHandsNothing) {
    OpenData("");
    // Set beforehand, so that the false expected below can only come from the start, which turns
    // the flag off when the keyword is absent.
    Me().BoxFluxesOn = true;
    StartOutputBoxFluxes(Me());
    EXPECT_FALSE(Me().BoxFluxesOn);
    ComputeBoxesWaterFluxes(Me());
    EXPECT_TRUE(fake::Calls().empty());
}

TEST_F(ModuleSoilBoxFluxes, ABoxFileStartsTheBoxesAndEachStepHandsTheFlowsOfSoilWater) {
    for (bool series : {false, true}) {
        SCOPED_TRACE(series);
        // An empty file is enough: the box module is a fake here, and the soil only has to find
        // the file.
        WriteFile("boxes.dat", "");
        OpenData("BOXFLUXES : boxes.dat\nBOXFLUXESHDFFILE : fluxes.hdf\n" +
                 std::string(series ? "BOX_TIME_SERIE : 1\n" : ""));
        // The step below hands over the addresses of these arrays, so they are allocated first.
        AllocateVariables(Me());
        StartOutputBoxFluxes(Me());
        EXPECT_TRUE(Me().BoxFluxesOn);
        // An ASSERT, because the next line takes entry 0 of the log.
        ASSERT_EQ(fake::CallNames(), std::vector<std::string>{"StartBoxDif"});
        const fake::BoxDifCall& start = fake::Calls()[0];
        EXPECT_EQ(start.BoxFileName, "boxes.dat");
        EXPECT_EQ(start.OutputFileName, "fluxes.hdf");
        EXPECT_EQ(start.Hmin, 0.0f);
        EXPECT_EQ(start.ObjMap, Map);
        // The property names go along only with BOX_TIME_SERIE; without it the argument is absent,
        // not an empty list.
        if (series)
            EXPECT_EQ(start.PropertyNames, std::vector<std::string>{"SoilWater"});
        else
            EXPECT_FALSE(start.PropertyNames.has_value());
        ComputeBoxesWaterFluxes(Me());
        ASSERT_EQ(fake::Calls().size(), 2u);
        const fake::BoxDifCall& step = fake::Calls()[1];
        EXPECT_EQ(step.Operation, "BoxDif3D");
        EXPECT_EQ(step.Name, "SoilWater");
        // Addresses are compared, not values: the box module must get the soil's own arrays.
        EXPECT_EQ(step.FluxX, Me().WaterFluxX.Data());
        EXPECT_EQ(step.FluxY, Me().WaterFluxY.Data());
        EXPECT_EQ(step.FluxZ, Me().WaterFluxZ.Data());
        EXPECT_EQ(step.Field3D, Me().WaterVolume.Data());
        // The scripted status 1 makes the next BoxDif3D call fail, which the step must report as
        // fatal.
        fake::FailWith()["BoxDif3D"] = 1;
        EXPECT_FATAL_REPORT(ComputeBoxesWaterFluxes(Me()), "Subroutine ComputeBoxesWaterFluxes; Module ModuleSoil. ERR01");
        // The second pass again expects a log holding StartBoxDif alone, so it needs a new record.
        FreshRecord();
    }
}

TEST_F(ModuleSoilBoxFluxes, EachFaultOfTheBoxKeywordsStopsWithItsText) {
    // Body is the data file, Open tells whether boxes.dat is already open on a unit, Failing names
    // the box call that fails (empty for none), and Lines is the exact output expected before the
    // stop.
    struct Case {
        std::string Body;
        bool Open;
        std::string Failing;
        std::string Stop;
        std::string Lines;
    };
    const std::string p = "Subroutine StartOutputBoxFluxes; Module ModuleSoil. ";
    const Case cases[] = {
        {"BOXFLUXES : missing.dat\nBOXFLUXESHDFFILE : f.hdf\n", false, "", p + "ERR07",
         "\n Error dont have the file box.\n BoxFileName = missing.dat\n"},
        {"BOXFLUXES : boxes.dat\nBOXFLUXESHDFFILE : f.hdf\n", true, "", p + "ERR02",
         "\n BoxFluxesFileName = boxes.dat\n Already opened.\n"},
        {"BOXFLUXES : boxes.dat\n", false, "", p + "ERR05", ""},
        {"BOXFLUXES : boxes.dat\nBOXFLUXESHDFFILE : f.hdf\n", false, "StartBoxDif", p + "ERR06", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Stop);
        WriteFile("boxes.dat", "");
        OpenData(c.Body);
        int unit = 0;
        if (c.Open) {
            // Takes a unit and opens the file on it, so that the start finds boxes.dat in use.
            ModuleEnterData::UnitsManager(unit, 1);
            ASSERT_TRUE(platform::OpenUnit(unit, "boxes.dat", platform::FileStatus::Old, platform::FileAction::Read));
        }
        if (!c.Failing.empty()) fake::FailWith()[c.Failing] = 1;
        // Drops what the preparation printed, since the output is compared as a whole.
        Output().Clear();
        EXPECT_STOP(StartOutputBoxFluxes(Me()), c.Stop);
        EXPECT_EQ(Output().Out(), c.Lines);
        // Releases the unit; with boxes.dat still open, the next cases would meet the ERR02
        // condition instead of their own.
        if (c.Open) ModuleEnterData::UnitsManager(unit, 0);
        FreshRecord();
    }
}

}  // namespace
}  // namespace tidra::test::soil
