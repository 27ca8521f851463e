// The box-flux output started from the data file's box keywords.
#include "WaterPropertiesFixtures.h"

#include "fakes/ModuleBoxDif/BoxDifFake.h"
#include "foundation/EnterDataInstance.h"
#include "foundation/EnterDataReader.h"
#include "foundation/Text.h"
#include "fakes/ModuleDischarges/DischargesFake.h"
#include "time/TimeSerie.h"
#include "platform/FileUnits.h"

#include <filesystem>
#include <string>
#include <vector>

// Checks how the box-flux output and the discharge tracking series are started from data files.
// The first fixture writes a data file, opens it as the instance's input and calls
// StartOutputBoxFluxes, then reads what the box fake was given. The second scripts some
// discharges, builds the discharge object from them and looks at the series files that appear on
// disk. Both leave objects hanging on the instance, which their TearDown releases before the base
// one runs.
inline namespace TIDRA_FILE_ID {

using namespace ModuleWaterProperties;
using namespace tidra;
using namespace tidra::test;

class ModuleWaterPropertiesBoxes : public WaterPropertiesTest {
protected:
    // The box file has to exist on disk, because its absence is a stop of its own; its contents do
    // not matter to the fake.
    void SetUp() override {
        WaterPropertiesTest::SetUp();
        ModuleBoxDif::fake::Reset();
        WriteFile("boxes.dat", "box file\n");
    }
    // A stop can come before or after either object is made, so each is released if it is there.
    // Both are reached through W, hence before the base TearDown.
    void TearDown() override {
        if (W->ObjEnterData) ModuleEnterData::KillEnterData(W->ObjEnterData);
        if (W->ObjBoxDif) ModuleBoxDif::fake::Destroy(W->ObjBoxDif);
        WaterPropertiesTest::TearDown();
    }
    // Opens a new input object on each call, so a test that calls it again must first kill the one
    // before. If the opening fails, the ASSERT leaves this helper and StartOutputBoxFluxes is not
    // run.
    void Start(const std::string& text) {
        WriteFile("WaterProperties.dat", text);
        int stat = -1;
        ModuleEnterData::ConstructEnterData("WaterProperties.dat", W->ObjEnterData, nullptr, 1, &stat);
        ASSERT_EQ(stat, SUCCESS_);
        StartOutputBoxFluxes(W);
    }
    // Appends to the end of the instance's list, so the rates keep the order in which they were
    // added.
    void AddRate(const char* name) {
        auto* r = new WqRate;
        r->ID.Name = CutPad(name, TextWidth);
        if (!W->FirstWqRate) W->FirstWqRate = r;
        else W->LastWqRate->Next = r;
        W->LastWqRate = r;
        // The count may start far below zero, like the -9999999 that Construct_GlobalVariables
        // sets. The first rate then makes it 1 and the second 2, where plain counting would stay
        // negative.
        W->WqRatesNumber = W->WqRatesNumber < 1 ? 1 : W->WqRatesNumber + 1;
    }
    // The names must arrive padded to 128 characters. That is checked before the blanks are cut,
    // since it could not be seen afterwards.
    static std::vector<std::string> Trimmed(const std::vector<std::string>& names) {
        std::vector<std::string> out;
        for (const std::string& n : names) {
            EXPECT_EQ(n.size(), 128u);
            out.push_back(TrimRight(n));
        }
        return out;
    }
};

const char* Full = "BOXFLUXES : boxes.dat\nBOX_WQRATES : 0\nBOXFLUXESHDFFILE : boxes.hdf\n";

TEST_F(ModuleWaterPropertiesBoxes, WithoutBoxFluxesTheOutputIsOff) {
    AddProperty("salinity").BoxTimeSerie = true;
    // Set to true beforehand, so that the false below has to come from the call.
    W->BoxFluxOutput = true;
    Start("");
    EXPECT_FALSE(W->BoxFluxOutput);
    EXPECT_EQ(W->ObjBoxDif, nullptr);
    EXPECT_FALSE(W->BoxMass.Allocated());
    EXPECT_TRUE(ModuleBoxDif::fake::Calls().empty());
}

TEST_F(ModuleWaterPropertiesBoxes, BoxObjectGetsPropertyAndRateNamesInOrder) {
    AddProperty("salinity").BoxTimeSerie = true;
    // Has no box flag, so it must be missing from the names while the other two keep their order.
    AddProperty("temperature");
    AddProperty("nitrate").BoxTimeSerie = true;
    AddRate("uptake");
    AddRate("grazing");
    Start(Full);
    EXPECT_TRUE(W->BoxFluxOutput);
    ASSERT_EQ(ModuleBoxDif::fake::CallNames(), std::vector<std::string>{"StartBoxDif"});
    const ModuleBoxDif::fake::BoxDifCall& c = ModuleBoxDif::fake::Calls()[0];
    EXPECT_EQ(c.Instance, W->ObjBoxDif);
    EXPECT_EQ(c.Hmin, 0.0f);
    EXPECT_EQ(TrimRight(*c.BoxFileName), "boxes.dat");
    EXPECT_EQ(TrimRight(*c.OutputFileName), "boxes.hdf");
    EXPECT_EQ(Trimmed(*c.PropertyNames), (std::vector<std::string>{"salinity", "nitrate"}));
    EXPECT_EQ(Trimmed(*c.RateNames), (std::vector<std::string>{"uptake", "grazing"}));
    EXPECT_EQ(c.ObjMap, Map);
    // The four work fields cover the whole Size, not just the work area, and the far corner is
    // read to show that they start at zero.
    for (const Array3D<double>* a : {&W->BoxFluxX, &W->BoxFluxY, &W->BoxFluxZ, &W->BoxMass}) {
        ASSERT_TRUE(a->Allocated());
        EXPECT_EQ(a->GetBounds(), BoundsOf(W->Size));
        EXPECT_EQ((*a)(W->Size.IUB, W->Size.JUB, W->Size.KUB), 0.0);
    }
}

TEST_F(ModuleWaterPropertiesBoxes, NoRatesGiveNoRateList) {
    AddProperty("salinity").BoxTimeSerie = true;
    Start("BOXFLUXES : boxes.dat\nBOX_WQRATES : 1\nBOXFLUXESHDFFILE : boxes.hdf\n");
    ASSERT_EQ(ModuleBoxDif::fake::Calls().size(), 1u);
    // With no rates on the instance the argument is absent altogether, rather than an empty list.
    EXPECT_FALSE(ModuleBoxDif::fake::Calls()[0].RateNames.has_value());
}

TEST_F(ModuleWaterPropertiesBoxes, Stops) {
    // The cases share one instance and depend on their order: the property is added near the end,
    // because ERR17 needs a list of none. The input object is killed before each new Start.
    EXPECT_STOP(Start("BOXFLUXES : absent.dat\n"), "Subroutine StartOutputBoxFluxes; Module WaterProperties. ERR03");
    EXPECT_EQ(Output().Out(), "\n Error dont have the file box.\n BoxFileName = \n " + CutPad("absent.dat", 128) + "\n");
    EXPECT_FALSE(W->BoxFluxOutput);

    ModuleEnterData::KillEnterData(W->ObjEnterData);
    // The box file is found this time, but the keyword for the HDF file is missing.
    EXPECT_STOP(Start("BOXFLUXES : boxes.dat\nBOX_WQRATES : 0\n"),
                "Subroutine StartOutputBoxFluxes; Module ModuleWaterProperties. ERR07.");
    ModuleEnterData::KillEnterData(W->ObjEnterData);
    // The value 2 is refused with an exception, while 0 and 1 are accepted in the other tests.
    EXPECT_ANY_THROW(Start("BOXFLUXES : boxes.dat\nBOX_WQRATES : 2\nBOXFLUXESHDFFILE : boxes.hdf\n"));
    ModuleEnterData::KillEnterData(W->ObjEnterData);
    Output().Clear();
    // All keywords are in order now, so the start gets as far as the property list, which is still
    // empty.
    EXPECT_STOP(Start(Full), "Subroutine StartOutputBoxFluxes; module ModuleWaterProperties. ERR17.");
    EXPECT_EQ(Output().Out(), "\n It is impossible to build BoxDif PropertyList.\n Number of properties is  0\n");

    ModuleEnterData::KillEnterData(W->ObjEnterData);
    AddProperty("salinity").BoxTimeSerie = true;
    ModuleBoxDif::fake::FailWith()["StartBoxDif"] = 3;
    EXPECT_STOP(Start(Full), "Subroutine StartOutputBoxFluxes; module ModuleWaterProperties. ERR15.");
}

TEST_F(ModuleWaterPropertiesBoxes, AnOpenBoxFileStops) {
    AddProperty("salinity").BoxTimeSerie = true;
    const int unit = 90;
    ASSERT_TRUE(platform::OpenUnit(unit, "boxes.dat", platform::FileStatus::Old, platform::FileAction::Read));
    EXPECT_STOP(Start(Full), "Subroutine StartOutputBoxFluxes; Module WaterProperties. ERR04");
    EXPECT_EQ(Output().Out(), "\n BoxFluxesFileName = \n boxes.dat\n Already opened.\n");
    // The flag is already on when the open file is noticed, whereas a missing file leaves it off:
    // it is set between the two checks.
    EXPECT_TRUE(W->BoxFluxOutput);
    platform::CloseUnit(unit);
}

class ModuleWaterPropertiesTracking : public WaterPropertiesTest {
protected:
    // The folder is made first, because the series files are opened inside it. The root is written
    // with a backslash, while the tests look for the files with a slash.
    void SetUp() override {
        WaterPropertiesTest::SetUp();
        ModuleDischarges::fake::Reset();
        std::filesystem::create_directories("res");
        WriteFile("nomfich.dat", "ROOT_SRT                : res\\\n");
        WriteFile("WaterProperties.dat", "DT_OUTPUT_TIME : 60\n");
        W->DataFile = CutPad("WaterProperties.dat", TextWidth);
    }
    void TearDown() override {
        // Stops the series and leaves the list entries in place, so reading s->Next afterwards is
        // still valid.
        for (DischargeTrackingSerie* s = W->DischargeTrackingSeries; s; s = s->Next)
            if (s->TimeSerieID) ModuleTimeSerie::KillTimeSerie(s->TimeSerieID);
        if (W->ObjDischarges) ModuleDischarges::fake::Destroy(W->ObjDischarges);
        WaterPropertiesTest::TearDown();
    }
    // The script has to be in place before the discharge object is built, since the tracking takes
    // its discharges from that object.
    void Track(std::vector<ModuleDischarges::fake::ScriptedDischarge> discharges) {
        ModuleDischarges::fake::Scripted() = std::move(discharges);
        int stat = -1;
        ModuleDischarges::Construct_Discharges(W->ObjDischarges, W->ObjDischarges, W->ObjTime, W->ObjBathymetry,
                                               &stat);
        ASSERT_EQ(stat, 0);
        Construct_Discharges_Tracking(W);
    }
    std::vector<ModuleTimeSerie::TimeSerieHandle> Series() const {
        std::vector<ModuleTimeSerie::TimeSerieHandle> out;
        for (DischargeTrackingSerie* s = W->DischargeTrackingSeries; s; s = s->Next) out.push_back(s->TimeSerieID);
        return out;
    }
};

TEST_F(ModuleWaterPropertiesTracking, OneSeriesPerDischargeNamedAfterItsCell) {
    AddProperty("temperature").DischargesTracking = true;
    AddProperty("oxygen");
    WaterProperty& salinity = AddProperty("salinity");
    salinity.DischargesTracking = true;
    std::vector<ModuleDischarges::fake::ScriptedDischarge> cells(3);
    // The first and third discharges share a cell, so their names would clash. The third file gets
    // the further ending _3, and the other two keep the bare 3_7_1 and 10_2_4.
    const int at[3][3] = {{3, 7, 1}, {10, 2, 4}, {3, 7, 1}};
    for (int n = 0; n < 3; ++n) {
        cells[n].Name = "d" + std::to_string(n + 1);
        cells[n].I = at[n][0];
        cells[n].J = at[n][1];
        cells[n].K = at[n][2];
    }
    Track(cells);
    const std::vector<ModuleTimeSerie::TimeSerieHandle> series = Series();
    ASSERT_EQ(series.size(), 3u);
    for (auto* s : series) EXPECT_NE(s, nullptr);
    for (const char* file : {"res/3_7_1.srd", "res/10_2_4.srd", "res/3_7_1_3.srd"}) {
        SCOPED_TRACE(file);
        ASSERT_TRUE(std::filesystem::exists(file));
        const std::string text = ReadFile(file);
        EXPECT_NE(text.find("Flow"), std::string::npos);
        // The columns follow the order of the properties. If temperature were missing, find would
        // give npos, the largest value, and the comparison would fail.
        EXPECT_LT(text.find("temperature"), text.find("salinity"));
        EXPECT_EQ(text.find("oxygen"), std::string::npos);
    }
}

TEST_F(ModuleWaterPropertiesTracking, NoDischargeOpensNoSeries) {
    AddProperty("salinity").DischargesTracking = true;
    Track({});
    EXPECT_EQ(W->DischargeTrackingSeries, nullptr);
    // The two iterators are equal just when the folder has no entry, so this shows that no file
    // was made.
    EXPECT_EQ(std::filesystem::directory_iterator("res"), std::filesystem::directory_iterator());
}

}  // namespace
