// The discharges object: its data file and list, the values at a time, the
// walk to a nearby water cell, removal and the holders.
#include "foundation/EnterDataReader.h"
#include "foundation/Runtime.h"
#include "grid/Bathymetry.h"
#include "model/Discharges.h"

#include "grid/GridFixtures.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

inline namespace TIDRA_FILE_ID {

using namespace ModuleDischarges;
using tidra::test::Date;
using tidra::test::SplitLines;
using tidra::test::WriteFile;
namespace BAT = ModuleBathymetry;
namespace ED = ModuleEnterData;

// A discharge block of the given keyword lines.
std::string Block(const std::string& lines) { return "<begindischarge>\n" + lines + "<enddischarge>\n"; }
std::string PropertyBlock(const std::string& lines) { return "<<beginproperty>>\n" + lines + "<<endproperty>>\n"; }
const std::string Cell = "I_CELL : 2\nJ_CELL : 3\nK_CELL : 1\n";
std::string Named(const std::string& name, const std::string& more = "") { return "NAME : " + name + "\n" + Cell + more; }

// Rows at 0 s and 100 s: flow (column 2), U, V, concentration.
const std::string SerieText =
    "TIME_UNITS : SECONDS\nSERIE_INITIAL_DATA : 2002 1 1 0 0 0\n<BeginTimeSerie>\n"
    "0 10 1 2 5\n100 20 3 4 7\n<EndTimeSerie>\n";

// The model's side: a clock over 100 s, a 4 x 4 bathymetry, "nomfich.dat"
// naming the discharges data file.
class ModuleDischargesFixture : public tidra::test::TempDirTest {
protected:
    ModuleTime::ComputeTimeHandle Clock = nullptr;
    BAT::BathymetryHandle Bathymetry = nullptr;
    DischargesHandle Discharges = nullptr;

    void SetUp() override {
        TempDirTest::SetUp();
        WriteFile("nomfich.dat", "DISCHARG : discharges.dat\n");
    }
    void TearDown() override {
        int stat = 0;
        if (Discharges) {
            Discharges->Header = tidra::InstanceHeader{.Users = 1};
            Kill_Discharges(Discharges, &stat);
        }
        if (Bathymetry) BAT::DeassociateObjBathymetry(Bathymetry, &stat);
        if (Clock) ModuleTime::KillComputeTime(Clock, &stat);
        TempDirTest::TearDown();
    }
    void Grid(std::vector<float> depths = std::vector<float>(16, 10.0f)) {
        Bathymetry = tidra::test::LoadBathymetry(tidra::test::BathymetryFile::Regular(4, 4, std::move(depths)));
        int stat = -1;
        ModuleTime::StartComputeTime1(Clock, Clock, Date(2002, 1, 1), Date(2002, 1, 1, 0, 1, 40), 10.0f, 1.0f, false,
                                      &stat);
        ASSERT_EQ(stat, 0);
    }
    void Build(const std::string& file) {
        WriteFile("discharges.dat", file);
        if (!Bathymetry) Grid();
        int stat = -1;
        Construct_Discharges(Discharges, Discharges, Clock, Bathymetry, &stat);
        EXPECT_EQ(stat, 0);
    }
    Discharge& Nth(int n) {
        Discharge* d = Discharges->FirstDischarge;
        for (int k = 1; k < n; ++k) d = d->Next;
        return *d;
    }
};

// The editor's side: a record without clock or bathymetry, read in mode 2.
struct EditorRecord {
    DischargesRecord Record;
    explicit EditorRecord(const std::string& file) {
        WriteFile("editor.dat", file);
        int stat = -1;
        ED::ConstructEnterData("editor.dat", Record.ObjEnterData, nullptr, 1, &stat);
        EXPECT_EQ(stat, 0);
    }
    ~EditorRecord() {
        while (Record.FirstDischarge) {
            Discharge* d = Record.FirstDischarge;
            RemoveDischarge(Record, d);
        }
        int stat = 0;
        if (Record.ObjEnterData) ED::KillEnterData(Record.ObjEnterData, &stat);
    }
    void Read() { Construct_DischargeList(Record, "<begindischarge>", "<enddischarge>", EditorMode); }
};

// ---------------------------------------------------------------------------
// The data file and the list.

using ModuleDischargesRead = ModuleDischargesFixture;

TEST_F(ModuleDischargesRead, FileWithoutBlocksGivesNoDischargesAndItsSummary) {
    Build("Discharges data file. DO NOT EDIT\n");
    EXPECT_EQ(Discharges->NumberOfDischarges, 0);
    EXPECT_EQ(Discharges->FirstDischarge, nullptr);
    EXPECT_EQ(Discharges->LastDischarge, nullptr);
    EXPECT_EQ(Output().Out(),
              " ----------------------- DISCHARGES -----------------------\n\n Number of Discharges :  0\n\n");
    EXPECT_EQ(Discharges->Header.Users, 1);
    EXPECT_EQ(Clock->Header.Users, 2);
    EXPECT_EQ(Bathymetry->Header.Users, 2);
    bool exists = false, read = true, write = true;
    GetDischargesStatus(Discharges, &exists, &read, &write);
    EXPECT_TRUE(exists);
    EXPECT_FALSE(read);
    EXPECT_FALSE(write);
}

TEST_F(ModuleDischargesRead, TwoBlocksInFileOrderWithDefaultsAndSummary) {
    Build("Discharges data file. DO NOT EDIT\n" +
          Block("NAME : River One\nDESCRIPTION : the river\nI_CELL : 2\nJ_CELL : 3\nDEPTHBYGRID : 1\nK_CELL : 1\n"
                "UTM_X : 500.5\nUTM_Y : 42.25\nGEOGRAFIC_X : 9 10 11\nPORTUGUESE_MILITAR_Y : 7.5\n"
                "DISCHARGE_DEPTH : 3.5\nALTERNATIVE_LOCATIONS : 1\nDEFAULT_FLOW_VALUE : 12.5\n"
                "FLOW_COLUMN : 2\nU_COLUMN : 3\nV_COLUMN : 4\n"
                "FLOW_OVER : 1\nWEIR_LENGTH : 10\nCREST_HEIGTH : 2\n" +
                PropertyBlock("NAME : temperature\nUNITS : ºC\nDEFAULTVALUE : 15\nTIME_SERIE_COLUMN : 5\n")) +
          "between blocks : ignored\n" + Block(Named("Second")));
    ASSERT_EQ(Discharges->NumberOfDischarges, 2);
    const Discharge& a = Nth(1);
    const Discharge& b = Nth(2);
    EXPECT_EQ(Discharges->LastDischarge, &b);
    EXPECT_EQ(a.ID, 1);
    EXPECT_EQ(b.ID, 2);
    EXPECT_EQ(b.Previous, &a);
    EXPECT_EQ(tidra::Trim(a.Name), "River One");
    EXPECT_EQ(a.Name.size(), TextLength);
    EXPECT_EQ(tidra::Trim(a.Description), "the river");
    EXPECT_EQ(tidra::Trim(b.Description), "No description was given.");
    EXPECT_EQ(a.I_CELL, 2);
    EXPECT_EQ(a.J_CELL, 3);
    EXPECT_EQ(a.K_CELL, 1);
    EXPECT_TRUE(a.DEPTHBYGRID);
    EXPECT_FALSE(b.DEPTHBYGRID);
    EXPECT_EQ(a.UTM_X, 500.5f);
    EXPECT_EQ(a.UTM_Y, 42.25f);
    EXPECT_EQ(a.GEOGRAFIC_X, (std::array<int, 3>{9, 10, 11}));
    EXPECT_EQ(a.GEOGRAFIC_Y, (std::array<int, 3>{-999999, -999999, -999999}));
    EXPECT_EQ(a.PORTUGUESE_MILITAR_X, tidra::NullReal);
    EXPECT_EQ(a.PORTUGUESE_MILITAR_Y, 7.5f);
    EXPECT_EQ(a.DISCHARGE_DEPTH, 3.5f);
    EXPECT_TRUE(a.ALTERNATIVE_LOCATIONS);
    // Without a data-base file the columns are not read.
    EXPECT_FALSE(a.UseDataBase);
    EXPECT_EQ(a.TimeSerie, nullptr);
    EXPECT_FALSE(a.FlowFromSeries);
    EXPECT_EQ(a.FLOW_COLUMN, 0);
    EXPECT_FALSE(a.UFromSeries);
    EXPECT_FALSE(a.VFromSeries);
    EXPECT_EQ(a.U_COLUMN, 0);
    EXPECT_EQ(a.V_COLUMN, 0);
    EXPECT_EQ(a.DEFAULT_FLOW_VALUE, 12.5f);
    EXPECT_EQ(b.DEFAULT_FLOW_VALUE, 0.0f);
    // The weir coefficient's default, the velocity defaults.
    EXPECT_TRUE(a.FLOW_OVER);
    EXPECT_EQ(a.WEIR_LENGTH, 10.0f);
    EXPECT_EQ(a.WEIR_COEF, 0.4f);
    EXPECT_EQ(a.CREST_HEIGTH, 2.0f);
    EXPECT_EQ(b.WEIR_COEF, 0.0f);
    EXPECT_EQ(a.DefaultU, 0.0f);
    EXPECT_EQ(a.DefaultV, 0.0f);
    // The property, its column unread.
    ASSERT_EQ(a.NumberOfProperties, 1);
    const DischargeProperty& p = *a.FirstProperty;
    EXPECT_EQ(a.LastProperty, &p);
    EXPECT_EQ(p.ID, 1);
    EXPECT_EQ(tidra::Trim(p.Units), "\xC2\xBA" "C");
    EXPECT_EQ(tidra::Trim(p.Description), "No description was given.");
    EXPECT_TRUE(p.CONSTANT_CONC);
    EXPECT_EQ(p.DEFAULTVALUE, 15.0f);
    EXPECT_FALSE(p.FromSeries);
    EXPECT_EQ(p.TIME_SERIE_COLUMN, 0);
    EXPECT_EQ(b.NumberOfProperties, NullInteger);
    EXPECT_EQ(b.FirstProperty, nullptr);

    EXPECT_EQ(Output().Out(),
              " ----------------------- DISCHARGES -----------------------\n"
              "\n"
              " Number of Discharges :  2\n"
              "\n"
              " ----Discharge        : River One\n"
              " ----Properties Num.  :  1\n"
              " ----Discharge        : Second\n"
              " ----Properties Num.  :  -9999999\n");
}

TEST_F(ModuleDischargesRead, DataBaseFileOpensTheSeriesAndSetsTheColumns) {
    WriteFile("serie.srw", SerieText);
    Build(Block(Named("Fed", "DATA_BASE_FILE : serie.srw\nFLOW_COLUMN : 2\nU_COLUMN : 3\n" +
                                 PropertyBlock("NAME : salinity\nUNITS : psu\nCONSTANT_CONC : 0\n"
                                               "TIME_SERIE_COLUMN : 5\n") +
                                 PropertyBlock("NAME : temperature\nUNITS : C\n"))));
    const Discharge& d = Nth(1);
    EXPECT_TRUE(d.UseDataBase);
    EXPECT_NE(d.TimeSerie, nullptr);
    EXPECT_TRUE(d.FlowFromSeries);
    EXPECT_EQ(d.FLOW_COLUMN, 2);
    EXPECT_TRUE(d.UFromSeries);
    EXPECT_EQ(d.U_COLUMN, 3);
    EXPECT_FALSE(d.VFromSeries);
    EXPECT_EQ(d.V_COLUMN, NullInteger);
    ASSERT_EQ(d.NumberOfProperties, 2);
    const DischargeProperty& s = *d.FirstProperty;
    EXPECT_EQ(s.ID, 2);
    EXPECT_FALSE(s.CONSTANT_CONC);
    EXPECT_TRUE(s.FromSeries);
    EXPECT_EQ(s.TIME_SERIE_COLUMN, 5);
    EXPECT_FALSE(s.Next->FromSeries);
    EXPECT_EQ(s.Next->TIME_SERIE_COLUMN, -999999);
    EXPECT_EQ(s.Next->Previous, &s);
}

TEST_F(ModuleDischargesRead, GeograficCountsOtherThanThreeWarnAndReadingGoesOn) {
    Build(Block(Named("G", "GEOGRAFIC_X : 1 2\nGEOGRAFIC_Y : 1 2 3 4\n")));
    const Discharge& d = Nth(1);
    EXPECT_EQ(d.GEOGRAFIC_X, (std::array<int, 3>{1, 2, -999999}));
    EXPECT_EQ(d.GEOGRAFIC_Y, (std::array<int, 3>{1, 2, 3}));
    const std::vector<std::string> lines = SplitLines(Output().Out());
    const std::vector<std::string> expected{
        "",
        " Warning ! The actual number o inputs on the data file regarding  ",
        " the GEOGRAFIC_X KeyWord is diferent from from the one expected  ",
        " Subroutine Construct_Discharges; ModuleDischarges. WRN01",
        "",
        // each counted with the run's warnings
        "",
        " WARNING; KEYWORD; Discharge G: GEOGRAFIC_X holds another number of values than 3 (degrees, minutes, "
        "seconds); the discharge is placed by I_CELL and J_CELL.",
        "",
        "",
        " Warning ! The actual number o inputs on the data file regarding  ",
        " the GEOGRAFIC_Y KeyWord is diferent from from the one expected  ",
        " Subroutine Construct_Discharges; ModuleDischarges. WRN02",
        "",
        "",
        " WARNING; KEYWORD; Discharge G: GEOGRAFIC_Y holds another number of values than 3 (degrees, minutes, "
        "seconds); the discharge is placed by I_CELL and J_CELL.",
    };
    ASSERT_GE(lines.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + expected.size()), expected);
}

// What a discharge would give the run's properties without a word is warned,
// each warning naming the discharge's block by its line: a property given
// twice (at construction), a block for a property the run does not have or
// does not discharge, and a discharged property without a block in a
// discharge that can bring water (not a sink, not a weir).
TEST_F(ModuleDischargesRead, PropertiesLeftOutOrNotTakenAreWarned) {
    WriteFile("serie.srw", SerieText);
    const auto property = [](const std::string& name) { return PropertyBlock("NAME : " + name + "\nUNITS : u\n"); };
    Build(Block(Named("Source", "DEFAULT_FLOW_VALUE : 5\n" + property("temperature") + property("oxygen") +
                                    property("generic property") + property("temperature"))) +
          Block(Named("Intake", "DEFAULT_FLOW_VALUE : -5\n")) +
          Block(Named("Weir", "DEFAULT_FLOW_VALUE : 5\nFLOW_OVER : 1\nWEIR_LENGTH : 10\nCREST_HEIGTH : 2\n")) +
          Block(Named("Fed", "DATA_BASE_FILE : serie.srw\nFLOW_COLUMN : 2\n")));
    const RunProperty run[] = {{.Name = "temperature", .Discharged = true},
                               {.Name = "salinity", .Discharged = true},
                               {.Name = "generic property", .Discharged = false}};
    CheckDischargeProperties(Discharges, run, "wp.dat");
    std::vector<std::string> warnings;
    for (const std::string& line : SplitLines(Output().Out()))
        if (line.rfind(" WARNING; KEYWORD; ", 0) == 0) warnings.push_back(line.substr(19));
    const std::string source = "Line 1 of discharges.dat: discharge Source";
    EXPECT_EQ(warnings,
              (std::vector<std::string>{
                  source + ": the property block of line 19 gives temperature again (the property block of line 7 "
                           "gives it already): the run takes the block of line 7, not this one.",
                  source + ": the property block of line 11 gives oxygen, which is not a property of this run (not "
                           "in wp.dat): the run does not take it.",
                  source + ": the property block of line 15 gives generic property, which this run does not "
                           "discharge (its DISCHARGES is off in wp.dat): the run does not take it.",
                  source + " has no property block for salinity: its water brings salinity at 0.",
                  "Line 41 of discharges.dat: discharge Fed has no property block for temperature, salinity: its "
                  "water brings each of them at 0."}));
}

// Every stop of reading, with the lines written before it.
TEST_F(ModuleDischargesRead, StopsOfTheDataFile) {
    struct Case {
        std::string File;
        std::string Stop;
        std::vector<std::string> Lines = {};
    };
    const std::string loc = "Subroutine ConstDischargeLoc; Module ModuleDischarges. ";
    const std::string prop = "NAME : temperature\nUNITS : C\n";
    const std::vector<Case> cases{
        {Block(Cell), "Discharges without name - Construct_Discharge"},
        {Block("NAME : a\nJ_CELL : 3\nK_CELL : 1\n"), loc + "ERR01."},
        {Block("NAME : a\nI_CELL : x\n"), loc + "ERR04."},
        {Block("NAME : a\nI_CELL : 2\nK_CELL : 1\n"), loc + "ERR02."},
        {Block("NAME : a\nI_CELL : 2\nJ_CELL : 2.5\n"), loc + "ERR05."},
        {Block("NAME : a\nI_CELL : 2\nJ_CELL : 3\n"), loc + "ERR03."},
        {Block("NAME : a\nI_CELL : 2\nJ_CELL : 3\nK_CELL : k\n"), loc + "ERR06."},
        {Block(Named("a", "UTM_X : x\n")), loc + "ERR07."},
        {Block(Named("a", "UTM_Y : x\n")), loc + "ERR08."},
        {Block(Named("a", "GEOGRAFIC_X : 1 x 3\n")), "Subroutine ConstDischargeLoc; ModuleDischarges. ERR09 "},
        {Block(Named("a", "GEOGRAFIC_Y : 1 2 y\n")), "Subroutine ConstDischargeLoc; ModuleDischarges. ERR10 "},
        {Block(Named("a", "PORTUGUESE_MILITAR_X : x\n")), loc + "ERR11."},
        {Block(Named("a", "PORTUGUESE_MILITAR_Y : x\n")), loc + "ERR12."},
        {Block(Named("a", "DISCHARGE_DEPTH : x\n")), loc + "ERR13."},
        {Block(Named("a", "DEFAULT_FLOW_VALUE : x\n")), "Construct_FlowValues - ModuleDischarges - ERR04",
         {" Error reading keyword DEFAULT_FLOW_VALUE"}},
        {Block(Named("a", "FLOW_OVER : 1\nCREST_HEIGTH : 2\n")), " Construct_FlowValues - ModuleDischarges - ERR02",
         {" Weir Length Missing"}},
        {Block(Named("a", "FLOW_OVER : 1\nWEIR_LENGTH : 10\n")), " Construct_FlowValues - ModuleDischarges - ERR03",
         {" Crest Height Missing"}},
        {Block(Named("a", "FLOW_OVER : 1\nWEIR_LENGTH : x\n")), "Construct_FlowValues - ModuleDischarges - ERR04",
         {" Error reading keyword WEIR_LENGTH"}},
        {Block(Named("a", "FLOW_OVER : 1\nWEIR_LENGTH : 1\nWEIR_COEF : x\n")),
         "Construct_FlowValues - ModuleDischarges - ERR04", {" Error reading keyword WEIR_COEF"}},
        {Block(Named("a", "FLOW_OVER : 1\nWEIR_LENGTH : 1\nCREST_HEIGTH : x\n")),
         "Construct_FlowValues - ModuleDischarges - ERR04", {" Error reading keyword CREST_HEIGTH"}},
        {Block(Named("a", "DEFAULT_VELOCITY_VALUE : 1\n")), "Construct_VelocityValues - ModuleDischarges - ERR01",
         {" Error reading keyword DEFAULT_VELOCITY_VALUE"}},
        {Block(Named("a", "DEFAULT_VELOCITY_VALUE : 1 2 3\n")), "Construct_VelocityValues - ModuleDischarges - ERR01",
         {" Error reading keyword DEFAULT_VELOCITY_VALUE"}},
        {Block(Named("a", PropertyBlock("UNITS : C\n"))), "Construct_Property_ID - ModuleDischarges - ERR01",
         {" Property without name - Construct_Property_ID"}},
        {Block(Named("a", PropertyBlock("NAME : mud pies  \nUNITS : C\n"))),
         "Construct_Property_ID - ModuleDischarges - ERR02",
         {" The following property isnt recognized by the model :mud pies"}},
        {Block(Named("a", PropertyBlock("NAME : temperature\n"))), "Property without units - Construct_Property_ID"},
        {Block(Named("a", PropertyBlock(prop + "DEFAULTVALUE : x\n"))),
         "Construct_PropertyValues - ModuleDischarges - ERR01", {" Error reading keyword DEFAULTVALUE"}},
        {"<begindischarge>\n" + Named("a"), "Subroutine Construct_DischargeList; ModuleDischarges. ERR02."},
        // Cells are checked against the grid's work bounds.
        {Block("NAME : Far away \nI_CELL : 5\nJ_CELL : 1\nK_CELL : 1\n"),
         "Subroutine Construct_Discharges; ModuleDischarges. ERR02.",
         {" Discharge outside the grid : Far away", " Cell I = 5, J = 1, K = 1"}},
        {Block("NAME : b\nI_CELL : 1\nJ_CELL : 0\nK_CELL : 1\n"),
         "Subroutine Construct_Discharges; ModuleDischarges. ERR02.",
         {" Discharge outside the grid : b", " Cell I = 1, J = 0, K = 1"}},
        {Block("NAME : c\nI_CELL : 4\nJ_CELL : 4\nK_CELL : 0\n"),
         "Subroutine Construct_Discharges; ModuleDischarges. ERR02.",
         {" Discharge outside the grid : c", " Cell I = 4, J = 4, K = 0"}},
    };
    Grid();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.File);
        WriteFile("discharges.dat", c.File);
        Output().Clear();
        EXPECT_STOP(Construct_Discharges(Discharges, Discharges, Clock, Bathymetry), c.Stop);
        // The module's lines; a name refused lists the names accepted after its line.
        std::vector<std::string> lines = SplitLines(Output().Out());
        const auto accepted = std::find(lines.begin(), lines.end(), " The property names accepted:");
        EXPECT_EQ(accepted != lines.end(), !c.Lines.empty() && c.Lines[0].find("isnt recognized") != std::string::npos);
        lines.erase(accepted, lines.end());
        EXPECT_EQ(lines, c.Lines);
        // Nothing is left behind.
        EXPECT_EQ(Discharges, nullptr);
        EXPECT_EQ(Clock->Header.Users, 1);
        EXPECT_EQ(Bathymetry->Header.Users, 1);
        if (Discharges) Kill_Discharges(Discharges);
    }
}

TEST_F(ModuleDischargesRead, StopsOfTheObject) {
    Grid();
    WriteFile("nomfich.dat", "OTHER : x\n");
    EXPECT_STOP(Construct_Discharges(Discharges, Discharges, Clock, Bathymetry),
                "Error calling ReadFileName. Sub. Read_Discharges_Data_File_Name; ModuleDischarges. ERR01.");
    WriteFile("nomfich.dat", "DISCHARG : missing.dat\n");
    Output().Clear();
    EXPECT_STOP(Construct_Discharges(Discharges, Discharges, Clock, Bathymetry),
                "Subroutine Construct_Discharges; ModuleDischarges. ERR01.");
    EXPECT_EQ(SplitLines(Output().Out()),
              (std::vector<std::string>{" Fatal error ! Discharges data file not found", " File : missing.dat",
                                        " look at DISCHARGES KeyWord at nomfich.dat file  "}));
    ModuleTime::ComputeTimeHandle noClock = nullptr;
    EXPECT_STOP(Construct_Discharges(Discharges, Discharges, noClock, Bathymetry),
                "Construct_Discharges - ModuleDischarges - ERR00");
    EXPECT_EQ(Discharges, nullptr);
    EXPECT_EQ(Clock->Header.Users, 1);
    EXPECT_EQ(Bathymetry->Header.Users, 1);
}

// The editor's reading: no series is opened, the columns are read, and a
// file without blocks leaves the count at its template value.
TEST_F(ModuleDischargesRead, EditorModeOpensNoSeries) {
    EditorRecord editor(Block(Named("a", "DATA_BASE_FILE : nowhere.srw\nFLOW_COLUMN : 4\nV_COLUMN : 2\n" +
                                             PropertyBlock("NAME : salinity\nUNITS : psu\nTIME_SERIE_COLUMN : 3\n"))));
    editor.Read();
    const Discharge& d = *editor.Record.FirstDischarge;
    EXPECT_EQ(editor.Record.NumberOfDischarges, 1);
    EXPECT_TRUE(d.UseDataBase);
    EXPECT_EQ(tidra::Trim(d.DATA_BASE_FILE), "nowhere.srw");
    EXPECT_EQ(d.TimeSerie, nullptr);
    EXPECT_TRUE(d.FlowFromSeries);
    EXPECT_EQ(d.FLOW_COLUMN, 4);
    EXPECT_TRUE(d.VFromSeries);
    EXPECT_EQ(d.V_COLUMN, 2);
    EXPECT_FALSE(d.UFromSeries);
    EXPECT_TRUE(d.FirstProperty->FromSeries);
    EXPECT_EQ(d.FirstProperty->TIME_SERIE_COLUMN, 3);
    EXPECT_FALSE(editor.Record.ObjEnterData->BlockLock);
    EXPECT_EQ(Output().Out(), "");

    EditorRecord empty("Discharges data file. DO NOT EDIT\n");
    empty.Read();
    EXPECT_EQ(empty.Record.NumberOfDischarges, NullInteger);
    EXPECT_EQ(empty.Record.FirstDischarge, nullptr);

    // A column that does not read stops in the editor too.
    EditorRecord bad(Block(Named("a", "DATA_BASE_FILE : x.srw\nU_COLUMN : u\n")));
    EXPECT_STOP(bad.Read(), "Construct_VelocityValues - ModuleDischarges - ERR01");
    EditorRecord badColumn(Block(Named("a", "DATA_BASE_FILE : x.srw\nFLOW_COLUMN : f\n")));
    EXPECT_STOP(badColumn.Read(), "Construct_FlowValues - ModuleDischarges - ERR04");
    EditorRecord badProperty(Block(Named("a", "DATA_BASE_FILE : x.srw\n" +
                                                  PropertyBlock("NAME : salinity\nUNITS : psu\nTIME_SERIE_COLUMN : t\n"))));
    EXPECT_STOP(badProperty.Read(), "Construct_PropertyValues - ModuleDischarges - ERR01");
    // A stop gives the block lock back.
    EXPECT_FALSE(badProperty.Record.ObjEnterData->BlockLock);
}

// A block search that fails otherwise than with a missing end marker stops
// rather than being asked again.
TEST_F(ModuleDischargesRead, FailingBlockSearchesStop) {
    EditorRecord locked(Block(Named("a")));
    ED::Block_Lock(locked.Record.ObjEnterData);
    EXPECT_STOP(locked.Read(), "Subroutine Construct_DischargeList; ModuleDischarges. ERR03.");
    locked.Record.ObjEnterData->BlockLock = false;

    EditorRecord inner(Block(Named("a")));
    Discharge d;
    EXPECT_STOP(Construct_PropertyList(inner.Record, d, 12345), "Subroutine Construct_PropertyList; ModuleDischarges. ERR03.");
}

// The single-record builders read the current block without linking it.
TEST_F(ModuleDischargesRead, OneDischargeAndOnePropertyAreNotLinked) {
    EditorRecord editor(Block(Named("one", PropertyBlock("NAME : salinity\nUNITS : psu\nDEFAULTVALUE : 35\n"))));
    int client = 0;
    bool found = false;
    int stat = -1;
    ED::ExtractBlockFromBuffer(editor.Record.ObjEnterData, client, "<begindischarge>", "<enddischarge>", found,
                               nullptr, nullptr, &stat);
    ASSERT_TRUE(found);
    Discharge* d = nullptr;
    Construct_OneDischarge(editor.Record, d, 7, client, EditorMode);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->ID, 7);
    EXPECT_EQ(d->NumberOfProperties, 1);
    EXPECT_EQ(editor.Record.FirstDischarge, nullptr);
    EXPECT_EQ(editor.Record.NumberOfDischarges, NullInteger);

    // The list reader's walk ended: the next search starts the block again.
    ED::ExtractBlockFromBlock(editor.Record.ObjEnterData, client, "<<beginproperty>>", "<<endproperty>>", found,
                              nullptr, nullptr, &stat);
    ASSERT_TRUE(found);
    DischargeProperty* p = nullptr;
    Construct_OneProperty(editor.Record, *d, p);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->DEFAULTVALUE, 35.0f);
    EXPECT_EQ(p->Next, nullptr);
    EXPECT_EQ(d->NumberOfProperties, 1);
    Add_Property(*d, p);
    EXPECT_EQ(d->NumberOfProperties, 2);
    EXPECT_EQ(d->LastProperty, p);
    ED::Block_Unlock(editor.Record.ObjEnterData, client);
    Add_Discharge(editor.Record, d);
    EXPECT_EQ(editor.Record.NumberOfDischarges, 1);
    EXPECT_EQ(editor.Record.LastDischarge, d);
}

// Files no editor wrote: each one is read or stopped with a text, never more.
TEST_F(ModuleDischargesRead, HostileFilesReadOrStop) {
    struct Case {
        std::string File;
        std::string Stop;  // empty: read
        int Count = 0;
    };
    std::string many;
    for (int n = 0; n < 500; ++n) many += Block(Named("d" + std::to_string(n)));
    const std::vector<Case> cases{
        {"<begindischarge>\n" + Block(Named("a")), "Subroutine Construct_DischargeList; ModuleDischarges. ERR02."},
        {"<enddischarge>\n<begindischarge>\n" + Named("a"),
         "Subroutine Construct_DischargeList; ModuleDischarges. ERR02."},
        {Block(Named("a", "<<beginproperty>>\nNAME : salinity\nUNITS : psu\n")), "", 1},
        {PropertyBlock("NAME : nothing\n") + Block(Named("a", "<<endproperty>>\n<<endproperty>>\n")), "", 1},
        {Block("NAME : a\nI_CELL : 2147483648\n"), "Subroutine ConstDischargeLoc; Module ModuleDischarges. ERR04."},
        {Block("NAME : " + std::string(300, 'n') + "\n"), "GetData (ReadString_New); ModuleEnter_Data. ERR04."},
        {Block("NAME : a\nI_CELL : -2147483648\nJ_CELL : 1\nK_CELL : 1\n"), "", 1},
        {std::string("\0\xff<begindischarge>\n", 19) + "\r\n", "", 0},
        {many, "", 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.File.substr(0, 80));
        EditorRecord editor(c.File);
        if (c.Stop.empty()) {
            editor.Read();
            EXPECT_EQ(editor.Record.NumberOfDischarges, c.Count == 0 ? NullInteger : c.Count);
        } else {
            EXPECT_STOP(editor.Read(), c.Stop);
        }
    }
    // The model checks the cells before anything indexes with them.
    Grid();
    WriteFile("discharges.dat", Block("NAME : low\nI_CELL : -2147483648\nJ_CELL : 1\nK_CELL : 1\n"));
    EXPECT_STOP(Construct_Discharges(Discharges, Discharges, Clock, Bathymetry),
                "Subroutine Construct_Discharges; ModuleDischarges. ERR02.");
}

// ---------------------------------------------------------------------------
// Removal.

TEST_F(ModuleDischargesRead, RemoveDischargeRelinksTheListAndItsEnds) {
    struct Case {
        int Removed;
        std::vector<int> Left;
    };
    for (const Case& c : {Case{1, {2, 3}}, Case{2, {1, 3}}, Case{3, {1, 2}}}) {
        SCOPED_TRACE(c.Removed);
        EditorRecord editor(Block(Named("a", PropertyBlock("NAME : salinity\nUNITS : psu\n"))) + Block(Named("b")) +
                            Block(Named("c")));
        editor.Read();
        Discharge* d = editor.Record.FirstDischarge;
        while (d->ID != c.Removed) d = d->Next;
        RemoveDischarge(editor.Record, d);
        EXPECT_EQ(d, nullptr);
        std::vector<int> forward, backward;
        for (Discharge* x = editor.Record.FirstDischarge; x; x = x->Next) forward.push_back(x->ID);
        for (Discharge* x = editor.Record.LastDischarge; x; x = x->Previous) backward.insert(backward.begin(), x->ID);
        EXPECT_EQ(forward, c.Left);
        EXPECT_EQ(backward, c.Left);
        EXPECT_EQ(editor.Record.FirstDischarge->Previous, nullptr);
        EXPECT_EQ(editor.Record.LastDischarge->Next, nullptr);
    }
}

// ---------------------------------------------------------------------------
// Values at a time.

using ModuleDischargesValues = ModuleDischargesFixture;

TEST_F(ModuleDischargesValues, WeirFlowIsNeverPositive) {
    Build(Block(Named("weir", "FLOW_OVER : 1\nWEIR_COEF : 0.4\nWEIR_LENGTH : 10\nCREST_HEIGTH : 2\n")));
    for (const auto& [level, flow] : std::vector<std::pair<float, float>>{{3.0f, -17.708755f}, {2.0f, 0.0f}, {1.0f, 0.0f}}) {
        float q = 99.0f;
        int stat = -1;
        GetDischargeWaterFlow(Discharges, Date(2002, 1, 1), 1, level, q, &stat);
        EXPECT_EQ(stat, 0);
        EXPECT_EQ(q, flow) << "level " << level;
    }
    float q = 0;
    GetDischargeWaterFlow(Discharges, Date(2002, 1, 1), 1, 6.0f, q);
    EXPECT_FLOAT_EQ(q, -17.708755f * 8.0f);
}

TEST_F(ModuleDischargesValues, SeriesColumnsInterpolatedAndWinningOverTheWeir) {
    WriteFile("serie.srw", SerieText);
    Build(Block(Named("fed", "DATA_BASE_FILE : serie.srw\nFLOW_COLUMN : 2\nU_COLUMN : 3\n"
                             "DEFAULT_VELOCITY_VALUE : 0.5 -0.25\n"
                             "FLOW_OVER : 1\nWEIR_LENGTH : 10\nCREST_HEIGTH : 2\n" +
                             PropertyBlock("NAME : salinity\nUNITS : psu\nTIME_SERIE_COLUMN : 5\n") +
                             PropertyBlock("NAME : temperature\nUNITS : C\nDEFAULTVALUE : 18\n"))) +
          Block(Named("plain", "DEFAULT_FLOW_VALUE : -3\n")));
    const auto at25 = Date(2002, 1, 1, 0, 0, 25);
    float q = 0;
    GetDischargeWaterFlow(Discharges, at25, 1, 3.0f, q);
    EXPECT_EQ(q, 12.5f);
    GetDischargeWaterFlow(Discharges, at25, 2, 3.0f, q);
    EXPECT_EQ(q, -3.0f);
    float u = 0, v = 0;
    int stat = -1;
    GetDischargeFlowVelocity(Discharges, at25, 1, &u, &v, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(u, 1.5f);
    EXPECT_EQ(v, -0.25f);
    float only = 7;
    GetDischargeFlowVelocity(Discharges, at25, 2, nullptr, &only);
    EXPECT_EQ(only, 0.0f);

    float c = 0;
    GetDischargeConcentration(Discharges, at25, 1, c, std::nullopt, "salinity", &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(c, 5.5f);
    GetDischargeConcentration(Discharges, at25, 1, c, 1, std::nullopt, &stat);  // temperature by number
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(c, 18.0f);
    // A property the discharge does not carry: status 18, the output unchanged.
    int NOT_FOUND = 0;
    GetDischargeStatusCodes(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &NOT_FOUND);
    c = 42;
    GetDischargeConcentration(Discharges, at25, 2, c, 2, std::nullopt, &stat);
    EXPECT_EQ(stat, NOT_FOUND);
    EXPECT_EQ(c, 42.0f);
    GetDischargeConcentration(Discharges, at25, 1, c, std::nullopt, "oxygen", &stat);
    EXPECT_EQ(stat, NOT_FOUND);
    EXPECT_EQ(c, 42.0f);
    EXPECT_EQ(Discharges->Header.Readers, 0);
    EXPECT_FALSE(Discharges->Header.ReadLock);
}

TEST_F(ModuleDischargesValues, CyclicSeriesValueIsTakenAsItIs) {
    std::string serie = "TIME_UNITS : HOURS\nSERIE_INITIAL_DATA : 2002 1 1 0 0 0\nTIME_CYCLE : 1\n<BeginTimeSerie>\n";
    for (int h = 0; h < 24; ++h) serie += std::to_string(h) + " " + std::to_string(100 + h) + "\n";
    WriteFile("cycle.srw", serie + "<EndTimeSerie>\n");
    Build(Block(Named("tide", "DATA_BASE_FILE : cycle.srw\nFLOW_COLUMN : 2\n")));
    float q = 0;
    GetDischargeWaterFlow(Discharges, Date(2002, 1, 1, 5, 30, 0), 1, 0.0f, q);
    EXPECT_EQ(q, 105.0f);
}

TEST_F(ModuleDischargesValues, InterpolationInTime) {
    const auto t0 = Date(2002, 1, 1);
    const auto t100 = Date(2002, 1, 1, 0, 1, 40);
    EXPECT_EQ(InterpolateValueInTime(Date(2002, 1, 1, 0, 0, 25), t0, 10.0f, t100, 20.0f), 12.5f);
    EXPECT_EQ(InterpolateValueInTime(t0, t0, 10.0f, t100, 20.0f), 10.0f);
    // Two rows at one instant: the later value, not 0/0.
    EXPECT_EQ(InterpolateValueInTime(t0, t0, 10.0f, t0, 20.0f), 20.0f);
}

TEST_F(ModuleDischargesValues, AccessorStops) {
    Build(Block(Named("one", PropertyBlock("NAME : salinity\nUNITS : psu\n"))));
    const auto t = Date(2002, 1, 1);
    struct Case {
        std::function<void()> Call;
        std::string Stop;
        std::vector<std::string> Lines = {};
    };
    float x = 0;
    int I = 0, J = 0, K = 0;
    const std::vector<Case> cases{
        {[&] { GetDischargesGridLocalization(Discharges, 3, I, J, K); },
         "Subroutine GetDischargesGridLocalization; Module ModuleDischarges. ERR01.",
         {" Can not find discharge number  3."}},
        {[&] { GetDischargeWaterFlow(Discharges, t, 0, 0.0f, x); },
         "Subroutine GetDischargeWaterFlow; Module ModuleDischarges. ERR01.", {" can not find discharge number  0"}},
        {[&] { GetDischargeFlowVelocity(Discharges, t, 2, &x); },
         "Subroutine GetDischargeFlowVelocity; Module ModuleDischarges. ERR02.", {" can not find discharge number  2"}},
        {[&] { GetDischargeFlowVelocity(Discharges, t, 1); },
         "Subroutine GetDischargeFlowVelocity; Module ModuleDischarges. ERR01."},
        {[&] { GetDischargeConcentration(Discharges, t, 9, x, 2); },
         "Sub. GetDischargeConcentration - ModuleDischarges - ERR01", {" can not find discharge number  9"}},
        {[&] { GetDischargeConcentration(Discharges, t, 1, x, 2, "salinity"); },
         "Sub. GetDischargeConcentration - ModuleDischarges - ERR02"},
        {[&] { GetDischargeConcentration(Discharges, t, 1, x); },
         "Sub. GetDischargeConcentration - ModuleDischarges - ERR03"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Stop);
        Output().Clear();
        EXPECT_STOP(c.Call(), c.Stop);
        EXPECT_EQ(SplitLines(Output().Out()), c.Lines);
        // The read lock went with the stop.
        EXPECT_FALSE(Discharges->Header.ReadLock);
    }
}

TEST_F(ModuleDischargesValues, SearchesByNameAndNumber) {
    Build(Block(Named("alpha", PropertyBlock("NAME : salinity\nUNITS : psu\n"))) + Block(Named("beta")));
    Discharge* d = nullptr;
    int stat = 0;
    Search_Discharge(*Discharges, d, stat, "beta");
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(d, &Nth(2));
    Search_Discharge(*Discharges, d, stat, std::nullopt, 1);
    EXPECT_EQ(d, &Nth(1));
    Search_Discharge(*Discharges, d, stat);
    EXPECT_EQ(d, &Nth(1));
    Search_Discharge(*Discharges, d, stat, "bet");
    EXPECT_EQ(stat, NOT_FOUND_ERR_);
    Search_Discharge(*Discharges, d, stat, "beta", 2);
    EXPECT_EQ(stat, 0);
    EXPECT_STOP(Search_Discharge(*Discharges, d, stat, "beta", 1),
                "The property Name is not consistent with the ID number  - Search_Discharge");
    EXPECT_EQ(stat, NAME_ID_MISMATCH_ERR_);

    DischargeProperty* p = nullptr;
    Search_Property(Nth(1), p, stat, "salinity", 2);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(p, Nth(1).FirstProperty);
    Search_Property(Nth(2), p, stat);
    EXPECT_EQ(stat, NOT_FOUND_ERR_);
    EXPECT_STOP(Search_Property(Nth(1), p, stat, "salinity", 1),
                "The property Name is not consistent with the ID number  - Search_Property");
}

TEST_F(ModuleDischargesValues, AccessorsAnswerTheReadyCodeUnlessIdleOrReadLocked) {
    Build(Block(Named("one")));
    int n = -5, stat = -1;
    GetDischargesNumber(Discharges, n, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(n, 1);
    Read_Lock(Discharges);
    GetDischargesNumber(Discharges, n, &stat);
    EXPECT_EQ(stat, 0);
    Read_Unlock(Discharges);
    Write_Lock(Discharges);
    float q = 5;
    n = -5;
    GetDischargesNumber(Discharges, n, &stat);
    EXPECT_EQ(stat, tidra::WRITE_LOCKED_);
    EXPECT_EQ(n, -5);
    GetDischargeWaterFlow(Discharges, Date(2002, 1, 1), 1, 0.0f, q, &stat);
    EXPECT_EQ(stat, tidra::WRITE_LOCKED_);
    EXPECT_EQ(q, 5.0f);
    Write_Unlock(Discharges);
    DischargesHandle none = nullptr;
    GetDischargesNumber(none, n, &stat);
    EXPECT_EQ(stat, tidra::NOT_CONSTRUCTED_);

    std::vector<int> codes(10, 0);
    GetDischargeStatusCodes(&codes[0], &codes[1], &codes[2], &codes[3], &codes[4], &codes[5], &codes[6], &codes[7],
                            &codes[8], &codes[9]);
    EXPECT_EQ(codes, (std::vector<int>{-99, 0, 1, 2, 12, 9, 7, 8, 15, 18}));
}

// ---------------------------------------------------------------------------
// The walk to a nearby water cell (one layer; the map is the caller's).

class ModuleDischargesWalk : public ModuleDischargesFixture {
protected:
    tidra::Array3D<int> Water;
    void SetUp() override {
        ModuleDischargesFixture::SetUp();
        Water.Allocate(tidra::Bounds<3>{{0, 0, 1}, {5, 5, 1}}, 0);
    }
    // beyond: a depth for the cells of the depth array outside the work bounds.
    std::pair<int, int> Walk(std::vector<float> depths, int I, int J, bool alternative = true,
                             std::optional<float> beyond = std::nullopt) {
        Grid(std::move(depths));
        if (beyond) {
            tidra::Array2DView<float> depth;
            BAT::GetBathymetryWritable(Bathymetry, depth);
            for (int n = 1; n <= 5; ++n) {
                if (depth.Contains(5, n)) depth(5, n) = *beyond;
                if (depth.Contains(n, 5)) depth(n, 5) = *beyond;
            }
            BAT::UngetBathymetry2D(Bathymetry, depth);
        }
        Build(Block("NAME : w\nI_CELL : " + std::to_string(I) + "\nJ_CELL : " + std::to_string(J) +
                    "\nK_CELL : 1\nALTERNATIVE_LOCATIONS : " + (alternative ? "1" : "0") + "\n"));
        const WaterPointsView view(Water);
        int i = 0, j = 0, k = 0, stat = -1;
        GetDischargesGridLocalization(Discharges, 1, i, j, k, &view, &stat);
        EXPECT_EQ(stat, 0);
        EXPECT_EQ(k, 1);
        EXPECT_EQ(Bathymetry->Header.ReadLock, false);
        return {i, j};
    }
};

// Depths row by row (i = 1..4), columns j = 1..4.
TEST_F(ModuleDischargesWalk, WaterCellIsKept) {
    Water(2, 2, 1) = 1;
    EXPECT_EQ(Walk(std::vector<float>(16, 5.0f), 2, 2), std::make_pair(2, 2));
}

TEST_F(ModuleDischargesWalk, OnlyDeeperNeighbourIsTheAnswer) {
    Water(2, 3, 1) = 1;
    EXPECT_EQ(Walk({1, 1, 1, 1,
                    1, 5, 8, 1,
                    1, 1, 1, 1,
                    1, 1, 1, 1}, 2, 2), std::make_pair(2, 3));
}

TEST_F(ModuleDischargesWalk, EveryNeighbourShallowerKeepsTheCell) {
    Water(1, 1, 1) = 1;
    EXPECT_EQ(Walk({1, 1, 1, 1,
                    1, 9, 1, 1,
                    1, 1, 1, 1,
                    1, 1, 1, 1}, 2, 2), std::make_pair(2, 2));
}

TEST_F(ModuleDischargesWalk, TieGoesToTheLaterNeighbour) {
    Water(1, 2, 1) = 1;
    Water(3, 2, 1) = 1;
    EXPECT_EQ(Walk({1, 6, 1, 1,
                    1, 5, 1, 1,
                    1, 6, 1, 1,
                    1, 1, 1, 1}, 2, 2), std::make_pair(1, 2));
}

TEST_F(ModuleDischargesWalk, WalkEndsOnDryCellAndStaysInsideTheWorkBounds) {
    // Deeper step by step towards the corner (4, 4), which is dry; the cells
    // beyond the work bounds are never looked at.
    Water(1, 1, 1) = 1;
    EXPECT_EQ(Walk({1, 1, 1, 1,
                    1, 1, 1, 1,
                    1, 1, 2, 3,
                    1, 1, 3, 4}, 3, 3, true, 100.0f), std::make_pair(4, 4));
}

TEST_F(ModuleDischargesWalk, WithoutAlternativeOrMapTheCellIsGiven) {
    EXPECT_EQ(Walk({1, 1, 1, 1, 1, 1, 9, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 2, 2, false), std::make_pair(2, 2));
    int i = 0, j = 0, k = 0;
    GetDischargesGridLocalization(Discharges, 1, i, j, k);
    EXPECT_EQ(std::make_tuple(i, j, k), std::make_tuple(2, 2, 1));
}

TEST_F(ModuleDischargesWalk, BathymetryNotLendingStops) {
    Grid();
    Build(Block("NAME : w\nI_CELL : 2\nJ_CELL : 2\nK_CELL : 1\nALTERNATIVE_LOCATIONS : 1\n"));
    const WaterPointsView view(Water);
    int i = 0, j = 0, k = 0;
    BAT::Write_Lock(Bathymetry);
    EXPECT_STOP(GetDischargesGridLocalization(Discharges, 1, i, j, k, &view),
                "GetDischargesGridLocalization - ModuleDischarges - ERR02");
    BAT::Write_Unlock(Bathymetry);
    EXPECT_FALSE(Discharges->Header.ReadLock);
}

TEST_F(ModuleDischargesWalk, LayerOutsideTheMapStops) {
    Grid();
    Build(Block("NAME : deep\nI_CELL : 2\nJ_CELL : 2\nK_CELL : 2\nALTERNATIVE_LOCATIONS : 0\n") +
          Block("NAME : deeper\nI_CELL : 2\nJ_CELL : 2\nK_CELL : 2\nALTERNATIVE_LOCATIONS : 1\n"));
    const WaterPointsView view(Water);
    int i = 0, j = 0, k = 0;
    for (int id : {1, 2})
        EXPECT_STOP(GetDischargesGridLocalization(Discharges, id, i, j, k, &view),
                    "GetDischargesGridLocalization - ModuleDischarges - ERR03");
}

// ---------------------------------------------------------------------------
// Holders.

using ModuleDischargesLife = ModuleDischargesFixture;

TEST_F(ModuleDischargesLife, JoinKillAndLastKillReleasingBathymetryThenClock) {
    WriteFile("serie.srw", SerieText);
    Build(Block(Named("a", "DATA_BASE_FILE : serie.srw\nFLOW_COLUMN : 2\n")) + Block(Named("b")));
    DischargesHandle second = nullptr;
    int stat = -1;
    Construct_Discharges(Discharges, second, Clock, Bathymetry, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(second, Discharges);
    EXPECT_EQ(Discharges->Header.Users, 2);
    DischargesHandle third = nullptr;
    AssociateDischarges(Discharges, third, &stat);
    EXPECT_EQ(third, Discharges);
    EXPECT_EQ(Discharges->Header.Users, 3);
    DeassociateAppDischarges(third);
    EXPECT_EQ(third, nullptr);

    Kill_Discharges(second, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(Discharges->Header.Users, 1);
    EXPECT_EQ(Discharges->NumberOfDischarges, 2);
    EXPECT_EQ(Clock->Header.Users, 3);  // the test, the object and its series
    EXPECT_EQ(Bathymetry->Header.Users, 2);

    Kill_Discharges(Discharges, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(Discharges, nullptr);
    EXPECT_EQ(Clock->Header.Users, 1);
    EXPECT_EQ(Bathymetry->Header.Users, 1);
    Kill_Discharges(Discharges, &stat);
    EXPECT_EQ(stat, tidra::NOT_CONSTRUCTED_);
}

// The last kill gives up the reader, sets the count, releases the
// bathymetry, then the clock, then frees the list: a release that fails stops
// with its text, and what came before it has happened.
TEST_F(ModuleDischargesLife, FailingReleasesOfTheLastKillStopInOrder) {
    Build(Block(Named("a")) + Block(Named("b")));
    Discharges->ObjEnterData->Header.Users = 0;
    EXPECT_STOP(Kill_Discharges(Discharges), "Subroutine Kill_Discharges; ModuleDischarges. ERR01.");
    EXPECT_EQ(Discharges->NumberOfDischarges, 2);
    Discharges->ObjEnterData->Header.Users = 1;

    Discharges->Header.Users = 1;
    Bathymetry->Header.Users = 0;
    EXPECT_STOP(Kill_Discharges(Discharges), "Subroutine Kill_Discharges; ModuleDischarges. ERR01a");
    EXPECT_EQ(Discharges->ObjEnterData, nullptr);
    EXPECT_EQ(Discharges->NumberOfDischarges, NullInteger);
    EXPECT_NE(Discharges->FirstDischarge, nullptr);
    EXPECT_FALSE(Discharges->Header.WriteLock);
    Bathymetry->Header.Users = 2;

    Discharges->Header.Users = 1;
    Clock->Header.Users = 0;
    EXPECT_STOP(Kill_Discharges(Discharges), "Subroutine Kill_Discharges; ModuleDischarges. ERR01b");
    EXPECT_EQ(Discharges->ObjBathymetry, nullptr);
    EXPECT_EQ(Bathymetry->Header.Users, 1);
    Clock->Header.Users = 2;

    Discharges->Header.Users = 1;
    int stat = -1;
    Kill_Discharges(Discharges, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(Clock->Header.Users, 1);
}

TEST_F(ModuleDischargesLife, OneVariableForBothHandles) {
    Build(Block(Named("a")));
    DischargesHandle first = Discharges;
    int stat = -1;
    Construct_Discharges(Discharges, Discharges, Clock, Bathymetry, &stat);
    EXPECT_EQ(Discharges, first);
    EXPECT_EQ(Discharges->Header.Users, 2);
    Kill_Discharges(first, &stat);
    EXPECT_EQ(Discharges->Header.Users, 1);
}

}  // namespace
