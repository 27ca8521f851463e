// The derived fields set up at construction: density, suspended matter, top
// radiation and its extinction options, specific heat.
#include "WaterPropertiesFixtures.h"

#include "foundation/EnterDataInstance.h"
#include "foundation/EnterDataReader.h"
#include "geometry/Map.h"
#include "time/TimeSerie.h"

#include <string>
#include <vector>

// Checks construction routines one at a time: a test adds properties to W, writes the option text
// to a data file, calls the routine, then reads W's fields, the recorded driver calls or the stop
// text. The property list comes first because it decides whether a field is computed, held
// constant or left out. W and Map belong to the base fixture, and the helpers here work on them
// directly.
inline namespace TIDRA_FILE_ID {

using namespace ModuleWaterProperties;
using namespace tidra;
using namespace tidra::test;

class ModuleWaterPropertiesDerived : public WaterPropertiesTest {
protected:
    // The time set here is what the tests later find in the recorded density call and in
    // LastSPMCompute.
    void SetUp() override {
        WaterPropertiesTest::SetUp();
        W->ActualTime = GeometryTime();
    }
    void TearDown() override {
        // Both handles are reached through W, so they go before the base tears down. The guards
        // serve tests that never open a file or a series.
        if (W->ObjEnterData) ModuleEnterData::KillEnterData(W->ObjEnterData);
        if (W->ExtinctionTimeSerie) ModuleTimeSerie::KillTimeSerie(W->ExtinctionTimeSerie);
        WaterPropertiesTest::TearDown();
    }
    // Opens a data file of the text given as the construction holds it.
    void Open(const std::string& text) {
        // Tests open several texts in a row on the same W, so the previous reader is killed before
        // the file is written again under the same name.
        if (W->ObjEnterData) ModuleEnterData::KillEnterData(W->ObjEnterData);
        WriteFile("WaterProperties.dat", text);
        // Starting at -1 keeps a call that never sets the status from passing as a success. A
        // failed ASSERT leaves only this helper; the calling test goes on.
        int stat = -1;
        ModuleEnterData::ConstructEnterData("WaterProperties.dat", W->ObjEnterData, nullptr, 1, &stat);
        ASSERT_EQ(stat, SUCCESS_);
    }
    // Temperature with its surface heat flux: the radiation is computed.
    void WithRadiation() { AddProperty("temperature").SurfaceFluxes = true; }
    // Joins opening and construction in one statement, so that the stop macros can wrap both.
    void Radiation(const std::string& text) {
        Open(text);
        ConstructTopRadiation(W);
    }
};

// One varying property is enough: temperature stays fixed, yet DensityVariable comes out true
// because salinity varies.
TEST_F(ModuleWaterPropertiesDerived, DensityDefaultsAndFirstComputationWithTemperatureAndSalinity) {
    AddProperty("salinity").Variable = true;
    AddProperty("temperature");
    Open("");
    ConstructDensity(W);
    EXPECT_EQ(W->ReferenceDensity, 1026.0f);
    EXPECT_EQ(W->DensityMethod, 2);
    EXPECT_TRUE(W->DensityVariable);
    ASSERT_EQ(fake::CallNames(), std::vector<std::string>{"ModifyDensity"});
    EXPECT_EQ(fake::Calls()[0].Time, W->ActualTime);
    // Zero readers shows that whatever the construction borrowed from the map was given back.
    EXPECT_EQ(Map->Header.Readers, 0);
    ConstructSpecificHeat(W);
    EXPECT_EQ(W->SpecificHeat, 4200.0f);
}

// Without temperature no density driver is called: the reference value is written once and the
// rest stays NullReal. DensityVariable is still true, since it follows the varying salinity.
TEST_F(ModuleWaterPropertiesDerived, DensityWithoutTemperatureHoldsTheReferenceAtWaterPointsOnly) {
    AddProperty("salinity").Variable = true;
    Open("REFERENCE_DENSITY : 1020.5\nDENSITY_METHOD : 3\n");
    ConstructDensity(W);
    EXPECT_TRUE(fake::Calls().empty());
    EXPECT_TRUE(W->DensityVariable);
    EXPECT_EQ(W->DensityMethod, 3);
    ModuleMap::MapView points;
    ModuleMap::GetWaterPoints3D(Map, points);
    int water = 0, land = 0;
    const Size3D& s = W->Size;
    // Runs over the full Size bounds rather than WorkSize, so the border cells are checked too.
    for (int k = s.KLB; k <= s.KUB; ++k)
        for (int j = s.JLB; j <= s.JUB; ++j)
            for (int i = s.ILB; i <= s.IUB; ++i) {
                const bool isWater = points(i, j, k) == 1;
                (isWater ? water : land)++;
                EXPECT_EQ(W->Density(i, j, k), isWater ? 1020.5f : NullReal) << i << " " << j << " " << k;
            }
    ModuleMap::UngetMap3D(Map, points);
    // Both kinds of cell must occur, or the comparison above would have tested only one branch.
    EXPECT_GT(water, 0);
    EXPECT_GT(land, 0);
}

TEST_F(ModuleWaterPropertiesDerived, DensityStopsReportTheirNumber) {
    Open("REFERENCE_DENSITY : heavy\n");
    EXPECT_FATAL_REPORT(ConstructDensity(W), "ConstructDensity; ModuleWaterProperties. ERR01.");
    // Two decimal points make the text unreadable as a number, which stops under the method's own
    // number.
    Open("DENSITY_METHOD : 2.5.1\n");
    EXPECT_FATAL_REPORT(ConstructDensity(W), "ConstructDensity; ModuleWaterProperties. ERR02.");
    // The baroclinic force divides by the reference density.
    for (const char* density : {"0", "-1026"}) {
        // These values are read without trouble and stop at the range check, hence ERR01a and not
        // ERR01.
        Open("REFERENCE_DENSITY : " + std::string(density) + "\n");
        EXPECT_FATAL_REPORT(ConstructDensity(W), "ConstructDensity; ModuleWaterProperties. ERR01a.");
    }
}

TEST_F(ModuleWaterPropertiesDerived, SingleLayerDomainNeverRecomputesTheDensity) {
    // The layer count is fixed when the map is built, so the fixture's Map and W are both
    // replaced, W last because it is made from the new Map.
    ModuleMap::KillMap(Map);
    delete W;
    W = nullptr;
    Map = BuildMap(BathymetryFile::Regular(2, 3, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}),
                   DomainBlock("ID : 1\nTYPE : CARTESIAN\nLAYERS : 1\nLAYERTHICKNESS : 1\nDOMAINDEPTH : -99\n"));
    W = NewWaterProperties(Map);
    W->ActualTime = GeometryTime();
    ASSERT_EQ(W->WorkSize.KUB, 1);
    // Both properties vary, so only the single layer can explain a false DensityVariable.
    AddProperty("salinity").Variable = true;
    AddProperty("temperature").Variable = true;
    Open("");
    ConstructDensity(W);
    EXPECT_FALSE(W->DensityVariable);
    // The first computation still takes place; only the later ones are switched off.
    EXPECT_EQ(fake::CallNames(), std::vector<std::string>{"ModifyDensity"});
}

TEST_F(ModuleWaterPropertiesDerived, SuspendedMatterOnlyWithAnSPMProperty) {
    AddProperty("salinity");
    ConstructSPM(W);
    EXPECT_FALSE(W->SPMOn);
    EXPECT_FALSE(W->SPMField.Allocated());
    EXPECT_TRUE(fake::Calls().empty());

    // The second call works on the same W, so it also shows that the first one left nothing
    // allocated in its way.
    AddProperty("cohesive sediment").SPM = true;
    ConstructSPM(W);
    EXPECT_TRUE(W->SPMOn);
    EXPECT_TRUE(W->SPMField.Allocated());
    EXPECT_EQ(W->LastSPMCompute, W->ActualTime);
    ASSERT_EQ(fake::CallNames(), std::vector<std::string>{"ModifySPM"});
    // Construction forces the computation, whereas the ordinary step passes Force as false.
    EXPECT_TRUE(fake::Calls()[0].Force);
}

TEST_F(ModuleWaterPropertiesDerived, NoRadiationWithoutItsUsersReadsNothing) {
    AddProperty("temperature");
    AddProperty("phytoplankton").SinksSources = "ARSENIC";
    // Reading this value would stop with ERR06, so coming through without a stop proves that the
    // options were not read. Temperature has no surface fluxes here, and the ARSENIC sinks and
    // sources do not ask for radiation.
    Radiation("SW_PERCENTAGE : bad\n");
    EXPECT_FALSE(W->RadiationOn);
    EXPECT_FALSE(W->ShortWaveRadiation.Allocated());
    EXPECT_FALSE(W->LongWaveRadiation.Allocated());
    EXPECT_FALSE(W->ShortWaveExtinction.Allocated());
    EXPECT_TRUE(fake::Calls().empty());
}

TEST_F(ModuleWaterPropertiesDerived, RadiationDefaultsAndFirstComputation) {
    AddProperty("phytoplankton").SinksSources = "WQM";
    std::vector<float> extinctionAtCall;
    // The hook samples one corner cell while the driver is being called, a state that can't be
    // seen once construction has returned.
    fake::OnCall() = [&](const fake::ProcessCall&) {
        extinctionAtCall.push_back(W->ShortWaveExtinction(W->Size.ILB, W->Size.JLB, W->Size.KLB));
    };
    Radiation("");
    EXPECT_TRUE(W->RadiationOn);
    EXPECT_EQ(W->LWExtinctionType, 1);
    EXPECT_EQ(W->LWExtinctionCoef, 0.33333334f);
    EXPECT_EQ(W->LWPercentage, 0.4f);
    EXPECT_EQ(W->SWExtinctionType, 1);
    EXPECT_EQ(W->SWExtinctionCoef, 0.05f);
    EXPECT_EQ(W->SWPercentage, 0.6f);
    EXPECT_EQ(W->ExtinctionTimeSerie, nullptr);
    EXPECT_EQ(fake::CallNames(), std::vector<std::string>{"ModifyTopRadiation"});
    // One entry means one call, and NullReal means the field was already allocated and filled
    // before the driver ran.
    EXPECT_EQ(extinctionAtCall, std::vector<float>{NullReal});
    EXPECT_EQ(W->ShortWaveRadiation(W->Size.IUB, W->Size.JUB, W->Size.KUB), NullReal);
}

TEST_F(ModuleWaterPropertiesDerived, PercentagePairs) {
    struct Case {
        float SW, LW;
        bool Pass;
    };
    const Case cases[] = {
        {0.6f, 0.4f, true},    {0.75f, 0.25f, true}, {0.605f, 0.4f, true}, {0.7f, 0.3f, true},
        {0.125f, 0.875f, true}, {0.9f, 0.1f, true},  {0.55f, 0.45f, true}, {0.7f, 0.4f, false},
        {0.3f, 0.6f, false},
    };
    for (const Case& c : cases) EXPECT_EQ(PercentagesAddUp(c.SW, c.LW), c.Pass) << c.SW << " " << c.LW;

    WithRadiation();
    Radiation("SW_PERCENTAGE : 0.7\nLW_PERCENTAGE : 0.3\n");
    EXPECT_EQ(W->SWPercentage, 0.7f);
    // Each share is valid alone; the stop comes from their sum, 1.1, once both have been read.
    EXPECT_STOP(Radiation("SW_PERCENTAGE : 0.7\nLW_PERCENTAGE : 0.4\n"),
                "ConstructTopRadiation; ModuleWaterProperties. ERR07.");
}

TEST_F(ModuleWaterPropertiesDerived, RadiationStops) {
    WithRadiation();
    struct Case {
        const char* Text;
        const char* Id;
    };
    // Each text breaks one option and leaves the others at their defaults, so the number reported
    // belongs to that option. A plain number is the stop for unreadable text, a letter after it
    // the stop for a value that was read and refused. The tail after the exclamation mark does not
    // disturb the reading of -1, which therefore gives 02a and not 02.
    const Case cases[] = {
        {"LW_EXTINCTION_TYPE : x\n", "01"},
        {"LW_EXTINCTION_COEF : x\n", "02"},
        {"LW_PERCENTAGE : x\n", "03"},
        {"SW_EXTINCTION_TYPE : x\n", "04"},
        {"SW_EXTINCTION_TYPE : 2\n", "04a"},
        {"SW_EXTINCTION_TYPE : 3\n", "04b"},
        {"SW_EXTINCTION_TYPE : 5\n", "04a"},
        {"SW_EXTINCTION_COEF : x\n", "05"},
        {"SW_EXTINCTION_COEF : -0.05\n", "05a"},
        {"LW_EXTINCTION_COEF : -1 ! grows\n", "02a"},
        {"SW_PERCENTAGE : x\n", "06"},
        {"SW_EXTINCTION_TYPE : 6\n", "04d"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Text);
        EXPECT_STOP(Radiation(c.Text), std::string("ConstructTopRadiation; ModuleWaterProperties. ERR") + c.Id + ".");
    }
    // The same type 5 gave 04a while temperature was the only property. With phytoplankton in the
    // list it gets past that check and stops at the next, 04b.
    AddProperty("phytoplankton");
    EXPECT_STOP(Radiation("SW_EXTINCTION_TYPE : 5\n"), "ConstructTopRadiation; ModuleWaterProperties. ERR04b.");
}

TEST_F(ModuleWaterPropertiesDerived, LongWaveFromTheExtinctionFileNeedsOnlyItsColumn) {
    WithRadiation();
    // Time is the first column, so the values are in columns 2 and 3, and column 3 holds 0.2.
    WriteFile("extinction.srx",
              "SERIE_INITIAL_DATA : 2003 6 1 0 0 0\nTIME_UNITS : SECONDS\n<BeginTimeSerie>\n"
              "0 0.1 0.2\n86400 0.1 0.2\n<EndTimeSerie>\n");
    EXPECT_STOP(Radiation("LW_EXTINCTION_TYPE : 6\nSW_LW_EXTINCTION_FILE : extinction.srx\n"),
                "ConstructTopRadiation; ModuleWaterProperties. ERR06d.");
    // The missing column is noticed after the series has been opened, so it is killed here before
    // the second construction opens it again.
    ModuleTimeSerie::KillTimeSerie(W->ExtinctionTimeSerie);
    // The short wave type keeps its default of 1, so its unreadable column is never looked at and
    // SWExtinctionColumn stays 0.
    Radiation("LW_EXTINCTION_TYPE : 6\nSW_LW_EXTINCTION_FILE : extinction.srx\nLW_EXTINCTION_COLUMN : 3\n"
              "SW_EXTINCTION_COLUMN : x\n");
    EXPECT_NE(W->ExtinctionTimeSerie, nullptr);
    EXPECT_EQ(W->LWExtinctionColumn, 3);
    EXPECT_EQ(W->SWExtinctionColumn, 0);
}
}  // namespace
