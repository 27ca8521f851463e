// The output of each step: the instant fields of the results file (read back
// through the HDF4 library and hdp), the time series and the statistics.
#include "WaterPropertiesFixtures.h"

#include "fakes/ModuleTurbulence/TurbulenceFake.h"
#include "hdf/HDFOutput.h"
#include "hdf/HDFOutputTestReader.h"
#include "hdf/Statistic.h"
#include "time/TimeSerie.h"
#include "waterproperties/WaterPropertiesStep.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

// Runs the output steps of a water-properties instance and checks what each leaves behind: data
// sets in the results file, columns in a time-series file, values in the statistic objects. The
// fixture first builds the geometry, the density and a fake turbulence object. A test then adds
// properties with their own output instants, steps through chosen times, and reads a file back
// once it is closed. The reader counts in the geometry and turbulence headers show whether
// borrowed fields were returned. The statistics tests extend the same fixture and share its
// results file.
inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;
using namespace ModuleWaterProperties;
namespace HO = ModuleHDFOutput;

// The instance of the fixture over its initial geometry, with a density, a
// turbulence object of the recording fake and, when asked, its results file
// opened as the construction opens it.
class ModuleWaterPropertiesOutputStep : public WaterPropertiesTest {
protected:
    void SetUp() override {
        WaterPropertiesTest::SetUp();
        ModuleTurbulence::fake::Reset();
        ModuleGeometry::GeometryHandle g = W->ObjGeometry;
        // The status starts at a value that is not success, so a call that does not set it is
        // caught. A failed assertion here skips the test body, but TearDown still runs.
        int stat = -1;
        ModuleGeometry::ComputeInitialGeometry(g, WaterPoints3D(*g), Surface(*g, 0.0f), false, GeometryTime(), &stat);
        ASSERT_EQ(stat, 0);
        W->Density.Allocate(BoundsOf(W->Size), 1025.5f);
        W->ObjTurbulence = ModuleTurbulence::fake::Make(W->Size, 0.0f);
    }
    void TearDown() override {
        if (W->ObjHDF) HO::HDFCloseFile(W->ObjHDF);
        for (WaterProperty* p = W->FirstProperty; p; p = p->Next)
            if (p->StatisticID > 0) ModuleStatistic::KillStatistic(p->StatisticID);
        // The fixture owns the fake. Its pointer is cleared before the base class tears down, so
        // that nothing there can reach the deleted object.
        delete W->ObjTurbulence;
        W->ObjTurbulence = nullptr;
        WaterPropertiesTest::TearDown();
    }
    void OpenResults() {
        int create = 0;
        HO::GetHDFFileAccess(nullptr, nullptr, &create);
        int stat = -1;
        HO::HDFOpenFile(W->ObjHDF, W->ObjHDF, "results.hdf", create, &stat);
        ASSERT_EQ(stat, 0);
        const Size3D& ws = W->WorkSize;
        // The written window is the work domain, not the whole allocated Size. Cell relies on this
        // when it turns (i, j, k) into a position in the values read back.
        HO::SetHDFOutputParameters(W->ObjHDF,
                                    {.DataCode = 0, .FillValue = NullReal, .ILB = ws.ILB, .IUB = ws.IUB,
                                     .JLB = ws.JLB, .JUB = ws.JUB, .KLB = ws.KLB, .KUB = ws.KUB},
                                    &stat);
        ASSERT_EQ(stat, 0);
    }
    void CloseResults() { HO::HDFCloseFile(W->ObjHDF); }
    void Output(const DateTime& t) {
        W->ActualTime = t;
        OutPut_Results_HDF(W);
        ModuleTime::NullTime(W->ActualTime);
    }
    static DateTime At(int seconds) { return GeometryTime() + seconds; }
    // The data-set names of a group, in member order (none for no group).
    static std::vector<std::string> Members(const hdf4::File& f, const std::string& group) {
        std::vector<std::string> names;
        const auto g = f.FindGroup(group);
        if (!g) return names;
        for (const hdf4::DataSet& d : f.DataSetsOf(*g)) names.push_back(d.Name);
        return names;
    }
    // A value of a written 3-D field at (i, j, k) of WorkSize (K fastest, then I, then J).
    float Cell(const hdf4::DataSet& d, int i, int j, int k) const {
        const Size3D& ws = W->WorkSize;
        const int nI = ws.IUB - ws.ILB + 1, nK = ws.KUB - ws.KLB + 1;
        // For lower bounds of 1 and a window of 4 x 3 x 3 cells, (2, 3, 1) lies at ((3 - 1) * 4 +
        // (2 - 1)) * 3 + 0 = 27.
        return d.Values[static_cast<std::size_t>(((j - ws.JLB) * nI + (i - ws.ILB)) * nK + (k - ws.KLB))];
    }
};

// Five steps, of which two are due. At 60 s salinity and ammonia are both due and the record is
// numbered 1; at 120 s salinity alone is due and numbers it 2. The steps at 0, 90 and 180 s add no
// record.
TEST_F(ModuleWaterPropertiesOutputStep, WritesOneTimeRecordAnInstantNumberedByTheFirstDueProperty) {
    OpenResults();
    AddProperty("temperature", "ºC", 11.0f);  // no output: it numbers nothing
    WaterProperty& salinity = AddProperty("salinity", "psu", 35.0f);
    salinity.OutputOn = true;
    salinity.OutTime = {At(60), At(120)};
    salinity.NextOutput = 1;
    WaterProperty& ammonia = AddProperty("ammonia", "mg/l", 0.25f);
    ammonia.OutputOn = true;
    ammonia.OutTime = {At(60)};  // exhausted after the first instant
    ammonia.NextOutput = 1;

    for (int t : {0, 60, 90, 120, 180}) Output(At(t));
    // Positions count from 1 and end one past their list: 3 for two instants, 2 for one. Past the
    // end nothing more is due, so the step at 180 s writes nothing.
    EXPECT_EQ(salinity.NextOutput, 3);
    EXPECT_EQ(ammonia.NextOutput, 2);
    // No reader is left after five steps, so the thicknesses borrowed in a step are given back
    // whether or not it wrote.
    EXPECT_EQ(Map->ObjGeometry->Header.Readers, 0);
    CloseResults();

    hdf4::File f("results.hdf");
    using Names = std::vector<std::string>;
    EXPECT_EQ(Members(f, "CotaCentro"), (Names{"CotaCentro_1", "CotaCentro_2"}));
    EXPECT_EQ(Members(f, "Instant"), (Names{"Instante_1", "Instante_2"}));
    EXPECT_EQ(Members(f, "Density"), (Names{"Density_1", "Density_2"}));
    EXPECT_EQ(Members(f, "salinity"), (Names{"salinity_1", "salinity_2"}));
    EXPECT_EQ(Members(f, "ammonia"), (Names{"ammonia_1"}));
    EXPECT_FALSE(f.FindGroup("temperature"));
    EXPECT_EQ(f.FindGroup("Instant")->Class, "Instant");
    EXPECT_EQ(f.FindGroup("salinity")->Class, "Scalar");

    const auto group = [&](const std::string& name) { return f.DataSetsOf(*f.FindGroup(name)); };
    const hdf4::DataSet instant = group("Instant")[0];
    EXPECT_EQ(instant.Values, (std::vector<float>{2003, 6, 1, 0, 1, 0}));
    // The Tempo attribute is 0 although this record lies 60 s after the start; the time is carried
    // by the six values.
    EXPECT_EQ(instant.Real("Tempo"), 0.0f);
    EXPECT_EQ(group("Instant")[1].Values, (std::vector<float>{2003, 6, 1, 0, 2, 0}));
    EXPECT_EQ(group("salinity")[0].Text("Units").substr(0, 3), "psu");

    // The cell centres: the interface depth plus half the thickness, in every
    // written cell; the fields as they stood.
    const ModuleGeometry::GeometryInstance& g = *Map->ObjGeometry;
    const hdf4::DataSet cota = group("CotaCentro")[1];
    const hdf4::DataSet density = group("Density")[0];
    const hdf4::DataSet salt = group("salinity")[1];
    const Size3D& ws = W->WorkSize;
    int water = 0;
    for (int k = ws.KLB; k <= ws.KUB; ++k)
        for (int j = ws.JLB; j <= ws.JUB; ++j)
            for (int i = ws.ILB; i <= ws.IUB; ++i) {
                const float expected = g.SZZ(i, j, k) + 0.5f * g.CellThickness(i, j, k);
                if (Map->WaterPoints3D(i, j, k) != 1) continue;
                ++water;
                EXPECT_EQ(Cell(cota, i, j, k), expected) << i << " " << j << " " << k;
                EXPECT_EQ(Cell(density, i, j, k), 1025.5f);
                EXPECT_EQ(Cell(salt, i, j, k), 35.0f);
            }
    // Fixes how many cells were compared, so that a map without water points cannot let the loop
    // pass unseen.
    EXPECT_EQ(water, 14);

    // The same file as an outside reader sees it.
    const std::string listing = CommandOutput("hdp dumpvg -h results.hdf 2>&1");
    for (const char* name : {"CotaCentro_2", "Instante_2", "Density_1", "salinity_2", "ammonia_1"})
        EXPECT_NE(listing.find(name), std::string::npos) << name << "\n" << listing;
    EXPECT_EQ(listing.find("ammonia_2"), std::string::npos);
    EXPECT_EQ(listing.find("temperature"), std::string::npos);
}

TEST_F(ModuleWaterPropertiesOutputStep, PropertiesWithOtherInstantsMayRepeatARecordsNumber) {
    // Each property numbers by its own list: the second record written at
    // 180 s takes the number of the only due property, 2, again. The browser
    // pairs each field with the instant of its number.
    OpenResults();
    WaterProperty& salinity = AddProperty("salinity", "psu", 35.0f);
    salinity.OutputOn = true;
    salinity.OutTime = {At(60), At(120)};
    salinity.NextOutput = 1;
    WaterProperty& ammonia = AddProperty("ammonia", "mg/l", 0.25f);
    ammonia.OutputOn = true;
    ammonia.OutTime = {At(120), At(180)};
    ammonia.NextOutput = 1;
    // At 60 s salinity writes its field 1. At 120 s both are due: salinity numbers the record 2,
    // while ammonia writes its own first field, ammonia_1. At 180 s ammonia alone is due with its
    // second instant, so the record is numbered 2 once more and three records share two names.
    for (int t : {60, 120, 180}) Output(At(t));
    CloseResults();
    hdf4::File f("results.hdf");
    using Names = std::vector<std::string>;
    EXPECT_EQ(Members(f, "Instant"), (Names{"Instante_1", "Instante_2", "Instante_2"}));
    EXPECT_EQ(Members(f, "salinity"), (Names{"salinity_1", "salinity_2"}));
    EXPECT_EQ(Members(f, "ammonia"), (Names{"ammonia_1", "ammonia_2"}));
}

TEST_F(ModuleWaterPropertiesOutputStep, StoresTheInstantsSecondsTruncated) {
    OpenResults();
    // The fraction is dropped: 59.9 s is stored as 59. Rounding would give 60, which is no valid
    // second of a minute.
    const DateTime late = Date(2003, 6, 1, 12, 30, 59.9f);
    WaterProperty& salinity = AddProperty("salinity", "psu", 35.0f);
    salinity.OutputOn = true;
    salinity.OutTime = {late};
    salinity.NextOutput = 1;
    Output(late);
    CloseResults();
    hdf4::File f("results.hdf");
    EXPECT_EQ(f.DataSetsOf(*f.FindGroup("Instant"))[0].Values, (std::vector<float>{2003, 6, 1, 12, 30, 59}));
}

TEST_F(ModuleWaterPropertiesOutputStep, WithoutOutputInstantsWritesNothingButStillBorrowsTheGeometry) {
    OpenResults();
    AddProperty("salinity", "psu", 35.0f);
    Output(At(60));
    CloseResults();
    {
        hdf4::File f("results.hdf");
        EXPECT_EQ(f.DataSetCount(), 0);
    }
    // Every step borrows the layer thicknesses, due or not.
    Map->ObjGeometry->Header.WriteLock = true;
    // The write lock refuses the borrowing, and the step stops although no property has an instant
    // due. The lock is lifted afterwards so that it does not outlast this check.
    EXPECT_STOP(Output(At(120)), "OutPut_Results_HDF - ModuleWaterProperties - ERR02.");
    Map->ObjGeometry->Header.WriteLock = false;
}

TEST_F(ModuleWaterPropertiesOutputStep, TimeSeriesTakeTheLocationsCellAtEachOutputTime) {
    WriteFile("nomfich.dat", "ROOT : run_\n");
    // The output file name comes from the root and the cell: run_ with I 2, J 2 and K 3 gives
    // run_2_2_3.srw, which is read back below.
    WriteFile("series.dat", "DT_OUTPUT_TIME : 60\n<BeginTimeSerie>\nLOCALIZATION_I : 2\nLOCALIZATION_J : 2\n"
                            "LOCALIZATION_K : 3\n<EndTimeSerie>\n");
    WaterProperty& salinity = AddProperty("salinity", "psu", 35.0f);
    salinity.TimeSerie = true;
    // Standing between the two others, it would push ammonia to a later column if it were counted.
    AddProperty("temperature", "ºC", 11.0f);  // no series
    WaterProperty& ammonia = AddProperty("ammonia", "mg/l", 0.5f);
    ammonia.TimeSerie = true;

    // Without a series object the step never writes one.
    float predicted = 0.0f;
    int stat = -1;
    WaterProperties_Evolution(W, predicted, &stat);
    EXPECT_EQ(stat, SUCCESS_);

    ModuleTime::ComputeTime& clock = *W->ObjTime;
    clock.CurrentTime = GeometryTime();
    // The columns as the construction names them: the names trimmed.
    salinity.ID.Name = CutPad("  salinity", 128);
    W->DataFile = CutPad("series.dat", 128);
    Construct_Time_Serie(W);
    ASSERT_NE(W->ObjTimeSerie, nullptr);
    for (int n = 0; n < 3; ++n) {
        // The clock moves by the output interval of 60 s, so each call adds a row: 0, 60 and 120
        // s, with 30, 31 and 32 for salinity and 0, 0.5 and 1 for ammonia.
        clock.CurrentTime = At(60 * n);
        salinity.Concentration(2, 2, 3) = 30.0f + static_cast<float>(n);
        ammonia.Concentration(2, 2, 3) = 0.5f * static_cast<float>(n);
        OutPut_TimeSeries(W);
    }
    ModuleTimeSerie::KillTimeSerie(W->ObjTimeSerie, &stat);
    ASSERT_EQ(stat, SUCCESS_);

    std::vector<std::vector<double>> rows;
    bool inData = false;
    std::vector<std::string> header;
    for (const std::string& line : ReadLines("run_2_2_3.srw")) {
        if (line.find("salinity") != std::string::npos) {
            std::istringstream words(line);
            for (std::string word; words >> word;) header.push_back(word);
        }
        if (line.find("<BeginTimeSerie>") != std::string::npos) {
            inData = true;
            continue;
        }
        if (line.find("<EndTimeSerie>") != std::string::npos) break;
        if (!inData) continue;
        std::istringstream words(line);
        std::vector<double> values;
        for (double v = 0; words >> v;) values.push_back(v);
        rows.push_back(values);
    }
    // Has to end the test on failure: the next check steps 7 places from the beginning, over the
    // seconds and the six parts of the date.
    ASSERT_GT(header.size(), 7u);
    EXPECT_EQ(std::vector<std::string>(header.begin() + 7, header.end()),
              (std::vector<std::string>{"salinity", "ammonia"}));  // after the seconds and the date
    ASSERT_EQ(rows.size(), 3u);
    for (int n = 0; n < 3; ++n) {
        ASSERT_EQ(rows[n].size(), 9u);  // seconds, the date, two columns
        EXPECT_DOUBLE_EQ(rows[n][0], 60.0 * n);
        EXPECT_DOUBLE_EQ(rows[n][7], 30.0 + n);
        EXPECT_DOUBLE_EQ(rows[n][8], 0.5 * n);
    }
}

class ModuleWaterPropertiesStatistics : public ModuleWaterPropertiesOutputStep {
protected:
    // A property whose statistic is built from the data-file text.
    WaterProperty& WithStatistic(const std::string& data, float value) {
        WriteFile("statistic.dat", data);
        if (!W->ObjHDF) OpenResults();  // the statistics share the results file
        WaterProperty& p = AddProperty("salinity", "psu", value);
        p.Statistics = true;
        int stat = -1;
        ModuleStatistic::ConstructStatistic(p.StatisticID, Map, Map->ObjGeometry, Map->ObjHorizontalMap,
                                            Map->ObjHorizontalGrid, Map->ObjBathymetry, Map->ObjTime, W->ObjHDF,
                                            "statistic.dat", "statistic.hdf", "salinity", &stat);
        // An expectation rather than an assertion, because a function that returns a value cannot
        // hold a fatal assertion.
        EXPECT_EQ(stat, 0);
        return p;
    }
    // Slot 1 gets layer definition 2, slot 2 gets definition 1 with a depth range of 0 to 10. The
    // tests address the slots by number and rely on definition 2 being handled first.
    static std::string ByLayers() {
        return "METHOD_STATISTIC : 2\nGLOBAL_STATISTIC : 1\n"
               "<beginlayer>\nLAYER_DEFINITION : 2\n<endlayer>\n"
               "<beginlayer>\nLAYER_DEFINITION : 1\nMIN_DEPTH : 0\nMAX_DEPTH : 10\n<endlayer>\n";
    }
    void ExpectNothingLent() {
        EXPECT_EQ(Map->ObjGeometry->Header.Readers, 0);
        EXPECT_EQ(W->ObjTurbulence->Header.Readers, 0);
    }
};

TEST_F(ModuleWaterPropertiesStatistics, ByLayersTakesBothLayerUpdatesThenThePlainOneThenGivesBack) {
    WaterProperty& p = WithStatistic(ByLayers(), 33.0f);
    W->ObjTurbulence->MLD = true;
    W->ObjTurbulence->SurfaceMLD.Fill(1.75f);
    Map->ObjTime->CurrentTime = At(60);
    OutPut_Statistics(W);
    ExpectNothingLent();
    // One borrowing and one return, in that order: of the two definitions, only the mixed-layer
    // one turns to the turbulence object.
    EXPECT_EQ(ModuleTurbulence::fake::Calls(), (std::vector<std::string>{"GetMixedLayerDepth", "UngetTurbulence2D"}));

    const ModuleStatistic::StatisticObject& s = ModuleStatistic::LocateObjStatistic(p.StatisticID);
    const ModuleGeometry::GeometryInstance& g = *Map->ObjGeometry;
    const Size3D& ws = W->WorkSize;
    for (int j = ws.JLB; j <= ws.JUB; ++j)
        for (int i = ws.ILB; i <= ws.IUB; ++i) {
            // The third index of the layer fields is the slot of the definition. In slot 2 the
            // mixed-layer depth of 1.75 takes the place of the 10 given as MAX_DEPTH.
            SCOPED_TRACE(std::to_string(i) + " " + std::to_string(j));
            // Code 2: the bottom-layer map in both layer slots.
            EXPECT_EQ(s.Layers.MaxLayerField(i, j, 1), static_cast<float>(g.KFloorZ(i, j)));
            EXPECT_EQ(s.Layers.MinLayerField(i, j, 1), static_cast<float>(g.KFloorZ(i, j)));
            // Code 1: the mixed-layer depth as the lower depth limit.
            EXPECT_EQ(s.Layers.MaxDepthField(i, j, 2), 1.75f);
            // The plain update took the layer averages just made.
            EXPECT_EQ(s.Layers.Value(i, j, 1), 33.0f);
            // The property is 33 throughout, so the average over whichever layers a definition
            // picks is 33, and so is the mean after one update.
            EXPECT_EQ(s.Global.Average(i, j, 1), 33.0f);
        }
}

TEST_F(ModuleWaterPropertiesStatistics, ByLayersWithoutAMixedLayerDepthStops) {
    WithStatistic(ByLayers(), 33.0f);
    W->ObjTurbulence->MLD = false;
    // Definition 2 is handled first and has borrowed the bottom-layer map by the time definition 1
    // finds no mixed layer, so the map has to be returned before the stop.
    EXPECT_FATAL_REPORT(OutPut_Statistics(W), "OutPut_Statistics - ModuleWaterProperties - ERR07");
    ExpectNothingLent();  // the bottom-layer map of the first definition is back
}

TEST_F(ModuleWaterPropertiesStatistics, AStatisticNotByLayersTakesThePlainUpdateOnly) {
    WaterProperty& p = WithStatistic("METHOD_STATISTIC : 1\nGLOBAL_STATISTIC : 1\n", 12.0f);
    AddProperty("temperature", "ºC", 99.0f);  // no statistics
    Map->ObjTime->CurrentTime = At(60);
    OutPut_Statistics(W);
    ExpectNothingLent();
    EXPECT_TRUE(ModuleTurbulence::fake::Calls().empty());
    const ModuleStatistic::StatisticObject& s = ModuleStatistic::LocateObjStatistic(p.StatisticID);
    // After one update the mean and the maximum are both the uniform 12. The third index is a grid
    // layer here, not the slot of a definition.
    EXPECT_EQ(s.Global.Average(1, 1, 3), 12.0f);
    EXPECT_EQ(s.Global.Maximum(1, 1, 3), 12.0f);
}

}  // namespace
