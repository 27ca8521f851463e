// The particle data file in a model run and in the option editor: global
// keywords, origin keywords, locations, properties and every refusal with its
// console lines.
#include "LagrangianFixture.h"

#include "foundation/EnterDataErrors.h"
#include "platform/ReadContext.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

// Feeds small particle data files, built as strings, to the reader and checks either the origins
// and settings it leaves in Me or the stop and console lines it ends with. Read takes the text and
// a flag: by default it reads as a model run, which starts the box instances and checks values
// against the time step, the grid and the water properties, while true reads as the option editor,
// which keeps many of those values as written. Me is shared by the reads within a test, so a case
// that needs a fresh object calls Reset or Clear first. The refusal tests run from tables that
// pair a file with its stop code and expected text.
inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;
using ::testing::HasSubstr;
using ::testing::StartsWith;

using ModuleLagrangianOrigins = LagrangianOriginsTest;

// Serves the tests that match console lines one by one; the others compare the captured text
// whole, so there the final line break counts too.
std::vector<std::string> OutLines(CaptureOutput& out) { return SplitLines(out.Out()); }

// An empty file must leave a usable model state: the particle step falls back to the model step
// DT, so the first compute instant is one DT after Begin, and no box instance exists. The box file
// name keeps its unset filler, checked by its first 13 characters, twelve asterisks and a blank.
TEST_F(ModuleLagrangianOrigins, AFileWithoutOriginsGivesTheGlobalDefaults) {
    Read("");
    EXPECT_EQ(Me.nOrigins, 0);
    EXPECT_EQ(Me.FirstOrigin, nullptr);
    EXPECT_FALSE(Me.OutputON);
    EXPECT_EQ(Me.OutputConcType, 1);
    EXPECT_EQ(Me.DT_Partic, DT);
    EXPECT_FALSE(Me.DT_PARTIC_Given);
    EXPECT_TRUE(ModuleTime::TimeEqual(Me.NextCompute, ModuleTime::TimePlusSeconds(Begin, DT)));
    EXPECT_EQ(Me.ObjParticBox, nullptr);
    EXPECT_EQ(Me.ObjMonitorBox, nullptr);
    EXPECT_FALSE(Me.State.Monitor);
    EXPECT_EQ(Me.Files.ParticBox.substr(0, 13), "************ ");
    EXPECT_FALSE(Me.OverlayVelocity);

    // The editor leaves an absent time step unset.
    Reset();
    // The model replaces a missing DT_PARTIC by DT, but the editor must keep it null, so that an
    // absent keyword can still be told from one that was written.
    Read("", true);
    EXPECT_EQ(Me.DT_Partic, NullReal);
}

// The first particle step comes DT_PARTIC after the start: a run shorter than
// that step is warned of, naming the keyword; a step as long as the run (with
// a tab, a remark after the number and CR LF) is not.
TEST_F(ModuleLagrangianOrigins, AParticleStepLongerThanTheRunIsWarnedOf) {
    // The warning counter is not assumed to start at zero, so both checks below compare with this
    // starting value. The second read must leave the count at one above it.
    const int warnings = ModuleEnterData::WarningCount();
    {
        CaptureOutput out;
        // The run lasts 86400 s and the model step is 60 s. 86460 is 1441 whole model steps, so it
        // passes the multiple-of-the-step check and reaches the warning; a value such as 86430
        // would stop the read instead.
        Read("DT_PARTIC : 86460\n");
        EXPECT_EQ(ModuleEnterData::WarningCount(), warnings + 1);
        EXPECT_THAT(out.Out(), testing::HasSubstr("DT_PARTIC : 86460 of "));
        EXPECT_THAT(out.Out(), testing::HasSubstr(" is longer than the run, 86400 s: the particles make no step and "
                                                  "their results hold no instant"));
    }
    Reset();
    // The boundary case: the first particle step falls exactly at the end of the run, which still
    // counts as a step made. The tab, the remark and the carriage return must not spoil the
    // number.
    Read("DT_PARTIC :\t86400 ! a day\r\n");
    EXPECT_EQ(Me.DT_Partic, 86400.0f);
    EXPECT_EQ(ModuleEnterData::WarningCount(), warnings + 1);
}

TEST_F(ModuleLagrangianOrigins, GlobalKeywordsAndTheBoxInstances) {
    Read("OUTPUT_TIME : 0 3600\nOUTPUT_CONC : 2\nDT_PARTIC : 120\nPARTIC_BOX : boxes.dat\nMONITOR_BOX : mon.dat\n"
         "ASSOCIATE_BEACH_PROB : 1\nBEACHING_BOX_FILENAME : beach.dat\nOVERLAY_VELOCITY : 1\n");
    EXPECT_TRUE(Me.OutputON);
    EXPECT_EQ(Me.NextOutput, 1);
    // Outputs from 0 every 3600 s over a run of 86400 s give 24 intervals, and both ends count,
    // hence 25 instants.
    EXPECT_EQ(Me.OutputTimes.Size(), 25u);
    EXPECT_EQ(Me.OutputConcType, 2);
    EXPECT_EQ(Me.DT_Partic, 120.0f);
    EXPECT_TRUE(ModuleTime::TimeEqual(Me.NextCompute, ModuleTime::TimePlusSeconds(Begin, 120.0f)));
    // Neither the limit nor the probability is in the file: 5 and 0.5 are the defaults that apply
    // once ASSOCIATE_BEACH_PROB is on.
    EXPECT_FLOAT_EQ(Me.BeachingLimit, 5.0f);
    EXPECT_FLOAT_EQ(Me.DefaultBeachingProb, 0.5f);
    EXPECT_TRUE(Me.State.AssociateBeachProb);
    EXPECT_TRUE(Me.State.Monitor);
    EXPECT_TRUE(Me.State.BeachingBox);
    EXPECT_TRUE(Me.OverlayVelocity);
    const auto& calls = ModuleBoxDif::fake::Calls();
    // An assertion rather than an expectation, because the loop below indexes three calls and must
    // not run on a shorter list.
    ASSERT_EQ(calls.size(), 3u);
    const std::string files[] = {"boxes.dat", "mon.dat", "beach.dat"};
    const LG::LagrangianObject& me = Me;
    ModuleBoxDif::BoxDifObject* const boxes[] = {me.ObjParticBox, me.ObjMonitorBox, me.ObjBeachingProbBox};
    // The calls are matched by position, so this also fixes the order in which the instances are
    // started: particle boxes, monitor boxes, then beaching boxes. Each is started with the clock
    // and its file name only; the optional depth and output file stay unset.
    for (std::size_t n = 0; n < 3; ++n) {
        EXPECT_EQ(calls[n].Operation, "StartBoxDif");
        EXPECT_EQ(calls[n].BoxFileName, files[n]);
        EXPECT_EQ(calls[n].Instance, boxes[n]);
        EXPECT_EQ(calls[n].ObjTime, Clock);
        EXPECT_FALSE(calls[n].Hmin.has_value());
        EXPECT_FALSE(calls[n].OutputFileName.has_value());
    }

    // The editor stores the names and the two output values.
    Reset();
    const LG::LagrangianObject& ed = Me;
    Read("OUTPUT_TIME : 0 3600\nPARTIC_BOX : boxes.dat\nMONITOR_BOX : mon.dat\nASSOCIATE_BEACH_PROB : 1\n"
         "BEACHING_BOX_FILENAME : beach.dat\n",
         true);
    // The editor opens no box file. It records that the names were given, and the monitor and
    // beaching states stay off although their keywords are present, since no instance stands
    // behind them.
    EXPECT_TRUE(ModuleBoxDif::fake::Calls().empty());
    EXPECT_TRUE(ed.ParticBoxGiven);
    EXPECT_TRUE(ed.MonitorBoxGiven);
    EXPECT_FALSE(ed.State.Monitor);
    EXPECT_FALSE(ed.State.BeachingBox);
    EXPECT_EQ(Trim(ed.Files.BeachingBox), "beach.dat");
    EXPECT_TRUE(ed.OUTPUT_TIME_Given);
    EXPECT_EQ(ed.OutputTimeStep, 3600.0f);
}

TEST_F(ModuleLagrangianOrigins, EditorTakesAnUnreadableOutputTimeAsAbsent) {
    // Three ways to miss the pair of start and interval: a second value that is no number, a
    // single value, and three values. In the editor none of them stops the read; output simply
    // stays off and the keyword counts as not given.
    for (const char* line : {"OUTPUT_TIME : 0 x\n", "OUTPUT_TIME : 3600\n", "OUTPUT_TIME : 0 60 120\n"}) {
        Reset();
        Read(line, true);
        EXPECT_FALSE(Me.OutputON) << line;
        EXPECT_FALSE(Me.OUTPUT_TIME_Given) << line;
    }
}

TEST_F(ModuleLagrangianOrigins, TheParticleStepIsAWholeMultipleOfTheModelStep) {
    // With a model step of 60 s these are 1, 2 and 60 steps, so the smallest accepted value is the
    // model step itself.
    for (const char* good : {"60", "120", "3600"}) {
        Reset();
        Read(std::string("DT_PARTIC : ") + good + "\n");
        EXPECT_EQ(Me.DT_Partic, std::stof(good));
        EXPECT_TRUE(Me.DT_PARTIC_Given);
    }
    // The two refusals differ in kind but share one stop and the same four lines: 90 is longer
    // than the model step yet 1.5 times it, and 30 is only half of it. The reset at the end of the
    // pass clears what the stopped read left behind before the next one.
    for (const char* bad : {"90", "30"}) {
        CaptureOutput out;
        EXPECT_STOP(Read(std::string("DT_PARTIC : ") + bad + "\n"), "ConstructOrigins - ModuleLagrangian - ERR06");
        const auto lines = OutLines(out);
        ASSERT_EQ(lines.size(), 4u) << bad;
        EXPECT_THAT(lines[0], StartsWith(" Particle Time step : "));
        EXPECT_THAT(lines[0], HasSubstr(bad));
        EXPECT_THAT(lines[1], StartsWith(" Model    Time step : "));
        EXPECT_THAT(lines[1], HasSubstr("60"));
        EXPECT_EQ(lines[2], " Particle Time step must be greater or equal to Model Time step");
        EXPECT_EQ(lines[3], " Particle Time step must multiply of Model Time step");
        Reset();
    }
    // The editor checks nothing.
    Read("DT_PARTIC : 90\n", true);
    EXPECT_EQ(Me.DT_Partic, 90.0f);
}

// Default names carry the origin's number in the file, not a count of unnamed origins, and a given
// name replaces the default without shifting the numbers. The ID runs from 1 in the same order,
// and the list is linked in file order.
TEST_F(ModuleLagrangianOrigins, OriginsKeepTheOrderOfTheFileAndGetDefaultNames) {
    Read(OriginBlock(PointOrigin()) + OriginBlock(PointOrigin("GROUP_ID : 4\n")) +
         OriginBlock("ORIGIN_NAME : Spill\n" + PointOrigin()));
    const auto all = Origins();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(Trim(all[0]->Name), "Origin_1");
    EXPECT_EQ(Trim(all[1]->Name), "Origin_2");
    EXPECT_EQ(Trim(all[2]->Name), "Spill");
    EXPECT_EQ(all[1]->GroupID, 4);
    for (int n = 0; n < 3; ++n) EXPECT_EQ(all[static_cast<std::size_t>(n)]->ID, n + 1);

    // A number beyond three digits does not fit its field.
    Reset();
    // Pretends that 999 origins exist, so the next one gets number 1000. Its four digits do not
    // fit the three-character field, which is then filled with asterisks instead of being cut to a
    // wrong number.
    Me.nOrigins = 999;
    Read(OriginBlock(PointOrigin()));
    EXPECT_EQ(Trim(Me.FirstOrigin->Name), "Origin_***");
    // The list holds one origin only, so the forced count is set back to match it before the test
    // ends.
    Me.nOrigins = 1;
}

TEST_F(ModuleLagrangianOrigins, OriginKeywordsWithTheirDefaults) {
    // One origin that mixes given keywords with missing ones. Giving TVOL200 switches volume
    // growth on and brings its companions with their defaults, a largest growth of 10 and growth
    // type 2. Without emission keywords the origin emits at each model step from Begin to End. The
    // thickness stays null, as nothing in this block asks for it.
    Read(OriginBlock("ORIGIN_NAME : Plume\nOLD : 1\nEMISSION_SPATIAL : Point\nEMISSION_TEMPORAL : Continuous\n"
                     "FLOW : 2\nMOVEMENT : SullivanAllen\nTURB_V : Constant\nVARVELV : 0.5\n"
                     "SEDIMENTATION : Stokes\nTVOL200 : 600\nPOSITION_METERS : 150 75\nDEPTH_CELLS : 2.5\n"));
    const LG::Origin& o = *Me.FirstOrigin;
    EXPECT_TRUE(o.Old);
    EXPECT_TRUE(Me.State.OldOrigins);
    EXPECT_EQ(o.EmissionSpatial, 1);
    EXPECT_EQ(o.EmissionTemporal, 1);
    EXPECT_EQ(o.DT_Emit, DT);
    EXPECT_FALSE(o.DT_EmitGiven);
    EXPECT_TRUE(ModuleTime::TimeEqual(o.StartEmission, Begin));
    EXPECT_TRUE(ModuleTime::TimeEqual(o.StopEmission, End));
    EXPECT_FALSE(o.EmissionTimesGiven);
    EXPECT_EQ(o.Flow, 2.0f);
    EXPECT_TRUE(o.State.VolumeTvol200);
    EXPECT_EQ(o.Movement.Tvol200, 600.0f);
    EXPECT_EQ(o.Movement.VolFac, 10.0f);
    EXPECT_EQ(o.Movement.VolumeIncrease, 2);
    EXPECT_EQ(o.Movement.MovType, 1);
    EXPECT_FLOAT_EQ(o.Movement.VarVelHX, 0.2f);
    EXPECT_EQ(o.Movement.TurbV, 1);
    EXPECT_EQ(o.Movement.VarVelV, 0.5f);
    EXPECT_EQ(o.Movement.SedimentationType, 1);
    EXPECT_TRUE(o.State.Sedimentation);
    EXPECT_FLOAT_EQ(o.Movement.D50, 0.002f);
    EXPECT_EQ(o.Movement.MinSedVelocity, 0.0f);
    EXPECT_EQ(o.Movement.ThicknessMeters, NullReal);
    // 150 m, 75 m: column 2 half-way, row 2 half-way; layer coordinate 2.5 is
    // half-way down the top layer, 5 m deep.
    EXPECT_FLOAT_EQ(o.Position.CellJ, 1.5f);
    EXPECT_FLOAT_EQ(o.Position.CellI, 1.5f);
    EXPECT_EQ(o.Position.I, 2);
    EXPECT_EQ(o.Position.J, 2);
    EXPECT_FLOAT_EQ(o.Position.Z, 5.0f);
    EXPECT_EQ(o.Position.K, 3);
    EXPECT_FALSE(o.Position.CellsGiven);
    EXPECT_TRUE(o.Position.DepthCellsGiven);
    EXPECT_FALSE(Me.State.Wind);
}

TEST_F(ModuleLagrangianOrigins, WordsKeepTheirCaseAndLoseTheirBlanks) {
    // The blanks around the value are dropped, but the comparison of words respects case: Velocity
    // is accepted as type 1, while velocity is refused just below.
    Read(OriginBlock(PointOrigin("VOLUME_INCREASE :   Velocity   \n")));
    EXPECT_EQ(Me.FirstOrigin->Movement.VolumeIncrease, 1);
    CaptureOutput out;
    EXPECT_STOP(Read(OriginBlock(PointOrigin("VOLUME_INCREASE : velocity\n"))),
                "ConstructOrigins - ModuleLagrangian - ERR12");
    EXPECT_EQ(out.Out(), " Invalid option for keyword VOLUME_INCREASE\n\n");
}

TEST_F(ModuleLagrangianOrigins, HorizontalAndVerticalLocations) {
    // The expected values rest on a grid with columns 100 m wide, rows 50 m high and three layers
    // of 10 m, numbered upwards. POSITION_CELLS gives the column first: 1.5 2.5 is CellJ 1.5 and
    // CellI 2.5, so X is 150 m, Y is 125 m, and the cell is I 3, J 2.
    struct Case {
        const char* Lines;
        float CellI, CellJ, X, Y, Z;
        int I, J, K;
        bool CellsGiven;
    };
    const Case cases[] = {
        // One value of metres counts as absent: the cells are taken.
        {"POSITION_METERS : 150\nPOSITION_CELLS : 1.5 2.5\nDEPTH_METERS : 5\n", 2.5f, 1.5f, 150.0f, 125.0f, 5.0f,
         3, 2, 3, true},
        // Both complete: the metres win.
        {"POSITION_METERS : 250 25\nPOSITION_CELLS : 1.5 2.5\nDEPTH_METERS : 25\nDEPTH_CELLS : 2.5\n", 0.5f, 2.5f,
         250.0f, 25.0f, 25.0f, 1, 3, 1, false},
    };
    for (const Case& c : cases) {
        Reset();
        Read(OriginBlock("EMISSION_SPATIAL : Point\nEMISSION_TEMPORAL : Instantaneous\nPOINT_VOLUME : 1\n"
                         "MOVEMENT : NotRandom\n" +
                         std::string(c.Lines)));
        const LG::Position& p = Me.FirstOrigin->Position;
        EXPECT_FLOAT_EQ(p.CellI, c.CellI) << c.Lines;
        EXPECT_FLOAT_EQ(p.CellJ, c.CellJ) << c.Lines;
        EXPECT_FLOAT_EQ(p.X, c.X) << c.Lines;
        EXPECT_FLOAT_EQ(p.Y, c.Y) << c.Lines;
        EXPECT_FLOAT_EQ(p.Z, c.Z) << c.Lines;
        EXPECT_EQ(p.I, c.I) << c.Lines;
        EXPECT_EQ(p.J, c.J) << c.Lines;
        EXPECT_EQ(p.K, c.K) << c.Lines;
        EXPECT_EQ(p.CellsGiven, c.CellsGiven) << c.Lines;
        // Metres win for the depth as well: in the second case 25 m puts the origin in layer 1,
        // whereas its DEPTH_CELLS of 2.5 would mean 5 m in layer 3. The flag stays false because
        // the cells were not used.
        EXPECT_FALSE(p.DepthCellsGiven) << c.Lines;
    }
}

TEST_F(ModuleLagrangianOrigins, AFloatingOriginSitsAtTheSurfaceInTheModelOnly) {
    Read(OriginBlock(PointOrigin("FLOAT : 1\n")));
    const LG::Position& p = Me.FirstOrigin->Position;
    EXPECT_TRUE(Me.State.Wind);
    EXPECT_FLOAT_EQ(p.Z, 0.0f);
    // The surface lies at layer coordinate 3, but the origin is put just below it at 2.99, so that
    // it still falls in the top layer 3 and not in a layer 4 that does not exist.
    EXPECT_FLOAT_EQ(p.CellK, 2.99f);
    EXPECT_EQ(p.K, 3);

    Reset();
    // The first origin floats and gives no depth, which the editor accepts; it leaves depth and
    // cell indices null instead of working out the surface. The second gives a depth and floats
    // too: the editor keeps the 5 m, where the model read above moved the same origin to 0.
    Read(OriginBlock("EMISSION_SPATIAL : Point\nEMISSION_TEMPORAL : Instantaneous\nPOINT_VOLUME : 1\n"
                     "MOVEMENT : NotRandom\nPOSITION_CELLS : 1.5 2.5\nFLOAT : 1\n") +
             OriginBlock(PointOrigin("FLOAT : 1\n")),
         true);
    EXPECT_EQ(Me.FirstOrigin->Position.Z, NullReal);
    EXPECT_EQ(Me.FirstOrigin->Position.I, NullInt);
    EXPECT_FLOAT_EQ(Me.FirstOrigin->Next->Position.Z, 5.0f);
}

TEST_F(ModuleLagrangianOrigins, KeywordsOfOtherKindsAreNotRead) {
    ModuleEnterData::IniErrorFile();
    // Values that differ from the defaults, so that a keyword read by mistake would show at once:
    // VARVELHX would turn 0.2 into 9 and BOX_NUMBER would turn 1 into 7.
    const std::string noise =
        "VARVELHX : 9\nVARVELH : 9\nTURB_V : Profile\nVARVELVX : 9\nVARVELV : 9\nBOX_NUMBER : 7\nINCRP : 3\n";
    Read(OriginBlock(PointOrigin(noise)) + "PARTIC_BOX : boxes.dat\n" +
         OriginBlock("EMISSION_SPATIAL : Box\nEMISSION_TEMPORAL : Instantaneous\nMOVEMENT : SullivanAllen\n"
                     "TURB_V : Profile\nVARVELVX : 9\nVARVELV : 9\nBOX_NUMBER : 2\nPOSITION_CELLS : 1.5 2.5\n"));
    const LG::Origin& point = *Me.FirstOrigin;
    EXPECT_EQ(point.Movement.VarVelHX, 0.2f);
    EXPECT_EQ(point.Movement.TurbV, 1);
    EXPECT_EQ(point.BoxNumber, 1);
    EXPECT_EQ(point.Incrp, 1);
    const LG::Origin& box = *point.Next;
    EXPECT_EQ(box.EmissionSpatial, 3);
    EXPECT_EQ(box.BoxNumber, 2);
    EXPECT_EQ(box.BoxVolInic, NullReal);
    // A box origin takes its place from the box, so the POSITION_CELLS in its block is ignored. A
    // vertical profile likewise makes the two constant vertical velocity keywords meaningless, and
    // they stay null even though they are written.
    EXPECT_EQ(box.Position.CellI, NullReal);
    EXPECT_EQ(box.Movement.TurbV, 2);
    EXPECT_EQ(box.Movement.VarVelVX, NullReal);
    EXPECT_EQ(box.Movement.VarVelV, NullReal);
    EXPECT_TRUE(Me.State.ShearVelocity);

    // Only the box origin's look-ups: it moves at random with a profile.
    const std::vector<std::string> log = SplitLines(ReadFile(ModuleEnterData::UsedKeywordLogName()));
    // Counts the look-ups of one keyword. The blank after the name is part of the match, so a
    // search for VARVELH does not also count VARVELHX. With two origins in the file, a count of 1
    // shows that a single origin asked for the keyword.
    const auto count = [&](std::string_view keyword) {
        const std::string field = " " + std::string(keyword) + " ";
        int n = 0;
        for (const std::string& line : log)
            if (line.starts_with(field)) ++n;
        return n;
    };
    for (const char* once : {"VARVELHX", "VARVELH", "TURB_V", "BOX_NUMBER", "INCRP"}) EXPECT_EQ(count(once), 1) << once;
    for (const char* never : {"VARVELVX", "VARVELV", "T90"}) EXPECT_EQ(count(never), 0) << never;
}

// A property may omit its ambient concentration only if the water module has a property of that
// name: salinity passes here because it is listed as a water property, and keeps a null
// concentration. T90 falls back to 7200 s when absent, as for temperature, and the later
// properties follow in file order through Next.
TEST_F(ModuleLagrangianOrigins, PropertiesOfAnOrigin) {
    ModuleEnterData::IniErrorFile();
    Water.PropertyNames = {"salinity"};
    Read(OriginBlock(PointOrigin() + Property("temperature", "AMBIENT_CONC : 15\nSTATISTICS : 1\nSTATISTICS_FILE : s.dat\n") +
                     Property("salinity", "") + Property("fecal coliforms", "AMBIENT_CONC : 0\nT90 : 3600\n")));
    const LG::Origin& o = *Me.FirstOrigin;
    ASSERT_EQ(o.nProperties, 3);
    const LG::OriginProperty& t = *o.FirstProperty;
    EXPECT_EQ(t.ID, 1);
    EXPECT_TRUE(t.HaveAmbientConcentration);
    EXPECT_EQ(t.AmbientConcentration, 15.0f);
    EXPECT_EQ(Trim(t.StatisticsFile), "s.dat");
    EXPECT_EQ(t.T90, 7200.0f);
    const LG::OriginProperty& s = *t.Next;
    EXPECT_FALSE(s.HaveAmbientConcentration);
    EXPECT_EQ(s.AmbientConcentration, NullReal);
    EXPECT_EQ(s.MinConcentration, 0.0f);
    EXPECT_EQ(s.Next->T90, 3600.0f);
    EXPECT_TRUE(o.State.T90);
    EXPECT_TRUE(o.State.Statistics);
    EXPECT_TRUE(Me.State.Statistics);
    EXPECT_FALSE(o.TheoricArea);
    EXPECT_EQ(ReadFile(ModuleEnterData::UsedKeywordLogName()).find("THEORIC_AREA"), std::string::npos);

    // Without the water property: a stop in the model, nothing in the editor.
    Water.PropertyNames.clear();
    // The same salinity block is read again with the water property gone, so the only thing that
    // changes is the answer of the water module. This is a model read; the editor read further
    // down accepts the block because it does not insist on that answer.
    CaptureOutput out;
    EXPECT_STOP(Read(OriginBlock(PointOrigin() + Property("salinity", ""))),
                "ConstructOrigins - ModuleLagrangian - ERR14b");
    EXPECT_EQ(out.Out(), " No Ambient Concentration for the Property : salinity\n"
                         " Use the KeyWord                           : AMBIENT_CONC\n"
                         " OR define the property in the Eulerian Module\n");
    Reset();
    Read(OriginBlock(PointOrigin() + Property("salinity", "")), true);
    EXPECT_EQ(Me.FirstOrigin->nProperties, 1);
}

TEST_F(ModuleLagrangianOrigins, AFailingWaterPropertyQueryStops) {
    // A query that fails must not be taken for the answer that the property is missing: it has its
    // own stop, ERR14a, and not the ERR14b of the test above.
    tidra::test::driver::FailWith()["WaterPropertyExists"] = 8;
    EXPECT_STOP(Read(OriginBlock(PointOrigin() + Property("salinity", ""))),
                "ConstructOrigins - ModuleLagrangian - ERR14a");
}

// Every refusal of the reader: the lines written and the stop.
TEST_F(ModuleLagrangianOrigins, RefusalsWithTheirLines) {
    // Lines is the whole console output expected, and an empty one means that the read stops
    // without a word, as for values that cannot be read. The code alone does not identify a
    // refusal: ERR18 stands both for a missing statistics file and for an unreadable depth, so the
    // two are compared together. Editor marks the refusals tried in an editor read.
    struct Case {
        std::string File;
        std::string Lines;
        std::string Code;
        bool Editor = false;
    };
    // Holds neither volume nor movement, so each case adds just enough to reach its own refusal.
    // Many cases also lack a position and rely on emission and movement being checked before the
    // location; if that order changed, they would stop with ERR17 instead.
    const std::string pointInst = "EMISSION_SPATIAL : Point\nEMISSION_TEMPORAL : Instantaneous\n";
    // Complete except for the volume. The cases that use it vary only the volume, the accident
    // method and the thickness.
    const std::string accident = "ORIGIN_NAME : Spill\nEMISSION_SPATIAL : Accident\n"
                                 "EMISSION_TEMPORAL : Instantaneous\nMOVEMENT : NotRandom\n"
                                 "POSITION_CELLS : 1.5 1.5\nDEPTH_METERS : 1\n";
    const Case cases[] = {
        {OriginBlock("ORIGIN_NAME : P\nEMISSION_SPATIAL : Point\nEMISSION_TEMPORAL : Continuous\n"
                     "MOVEMENT : NotRandom\n"),
         " Keyword FLOW not defined at origin :P\n", "ERR11"},
        {OriginBlock("ORIGIN_NAME : P\n" + pointInst + "MOVEMENT : NotRandom\n"),
         " Keyword POINT_VOLUME not defined at origin :P\n", "ERR11"},
        {OriginBlock("ORIGIN_NAME : P\n" + pointInst + "POINT_VOLUME : 1\n"),
         " Keyword MOVEMENT not defined at origin" "P\n", "ERR12"},
        {OriginBlock(pointInst + "POINT_VOLUME : 1\nMOVEMENT : Random\n"), " Invalid horizontal movement keyword\n",
         "ERR12"},
        {OriginBlock(pointInst + "POINT_VOLUME : 1\nMOVEMENT : SullivanAllen\n"), " Keyword TURB_V not found\n",
         "ERR12"},
        {OriginBlock(pointInst + "POINT_VOLUME : 1\nMOVEMENT : SullivanAllen\nTURB_V : profile\n"),
         " Invalid option for TURB_V\n", "ERR12"},
        {OriginBlock(pointInst + "POINT_VOLUME : 1\nMOVEMENT : NotRandom\nSEDIMENTATION : stokes\n"),
         " Invalid Sedimentaion type, keyword SEDIMENTATION\n", "ERR12"},
        {OriginBlock(pointInst + "POINT_VOLUME : 1\nMOVEMENT : NotRandom\nSEDIMENTATION : Imposed\n"),
         " Sedimentation velocity not defined, keyword SED_VELOCITY\n", "ERR12"},
        {OriginBlock("ORIGIN_NAME : B\nEMISSION_SPATIAL : Box\nEMISSION_TEMPORAL : Instantaneous\n"
                     "MOVEMENT : NotRandom\n") + "PARTIC_BOX : b.dat\n",
         " Keyword BOX_NUMBER not defined at origin :B\n", "ERR14"},
        {OriginBlock("ORIGIN_NAME : B\nEMISSION_SPATIAL : Box\nEMISSION_TEMPORAL : Instantaneous\n"
                     "MOVEMENT : NotRandom\nFLOAT : 1\nBOX_NUMBER : 1\n") + "PARTIC_BOX : b.dat\n",
         " Keyword THICKNESS_METERS not defined at origin :B\n", "ERR13a", true},
        {OriginBlock("ORIGIN_NAME : P\n" + pointInst + "POINT_VOLUME : 1\nMOVEMENT : NotRandom\n"),
         " No Valid Horizontal Location defined for P\n", "ERR17", true},
        {OriginBlock("ORIGIN_NAME : P\n" + pointInst + "POINT_VOLUME : 1\nMOVEMENT : NotRandom\n"
                     "POSITION_CELLS : 1.5 1.5\n"),
         " No Valid Vertical Location defined for P\n", "ERR20", true},
        {OriginBlock(PointOrigin() + "<<BeginProperty>>\nNAME : temperature\nSTATISTICS : 1\nAMBIENT_CONC : 1\n"
                                     "<<EndProperty>>\n"),
         " No Statistcis file definition for the Property : temperature\n"
         " Use the KeyWord                                : STATISTICS_FILE\n"
         " OR disable STATISTICS\n",
         "ERR18"},
        {OriginBlock(PointOrigin("GROUP_ID : one\n")), "", "ERR09b"},
        {OriginBlock(pointInst + "POINT_VOLUME : 1\nMOVEMENT : NotRandom\nPOSITION_CELLS : 1.5 1.5\n"
                                 "DEPTH_METERS : x\n"),
         "", "ERR18"},
        {OriginBlock(PointOrigin("POSITION_METERS : 1 x\n")), "", "ERR15"},
        // Emission times that the date fields of the file cannot hold back.
        {OriginBlock("ORIGIN_NAME : C\nEMISSION_SPATIAL : Point\nEMISSION_TEMPORAL : Continuous\nFLOW : 1\n"
                     "MOVEMENT : NotRandom\nSTART_PARTIC_EMIT : 2 2002 1 1 0 0\n"),
         " Keyword START_PARTIC_EMIT or STOP_PARTIC_EMIT is not a date at origin :C\n", "ERR11", true},
        {OriginBlock("ORIGIN_NAME : C\nEMISSION_SPATIAL : Point\nEMISSION_TEMPORAL : Continuous\nFLOW : 1\n"
                     "MOVEMENT : NotRandom\nSTOP_PARTIC_EMIT : 20020 1 1 0 0 0\n"),
         " Keyword START_PARTIC_EMIT or STOP_PARTIC_EMIT is not a date at origin :C\n", "ERR11", true},
        {"OUTPUT_CONC : x\n", "", "ERR01b"},
        // An origin without its end marker: the file is given back unlocked.
        {"<BeginOrigin>\nORIGIN_NAME : A\n", "", "ERR08", true},
        // What the model refuses beyond the keywords.
        {OriginBlock(accident + "POINT_VOLUME : 1\nACCIDENT_METHOD : 3\n"),
         " Invalid option for ACCIDENT_METHOD at origin :Spill\n", "ERR14a"},
        {OriginBlock(accident + "POINT_VOLUME : 1\nACCIDENT_METHOD : 2\n"),
         " Keyword THICKNESS_METERS not defined at origin :Spill\n", "ERR13a"},
        {OriginBlock(accident + "POINT_VOLUME : 1\nACCIDENT_METHOD : 2\nTHICKNESS_METERS : 0\n"),
         " Keyword THICKNESS_METERS must be positive at origin :Spill\n", "ERR13a"},
        {OriginBlock(accident + "POINT_VOLUME : -5\n"), " Keyword POINT_VOLUME must be positive at origin :Spill\n",
         "ERR11"},
        {OriginBlock("ORIGIN_NAME : B\nEMISSION_SPATIAL : Box\nEMISSION_TEMPORAL : Instantaneous\n"
                     "MOVEMENT : NotRandom\nBOX_NUMBER : 1\n" + Property("oil")) + "PARTIC_BOX : b.dat\n",
         " Oil can not be emitted from a Box at origin :B\n", "ERR27"},
        {OriginBlock("ORIGIN_NAME : L\n" + PointOrigin() + Property("larvae")),
         " Property larvae needs property age at origin :L\n", "ERR26"},
    };
    // The object is reset before the capture starts, and each case has its own capture, so the
    // text compared belongs to this read alone.
    for (const Case& c : cases) {
        Reset();
        CaptureOutput out;
        SCOPED_TRACE(c.File);
        EXPECT_STOP(Read(c.File, c.Editor), "ConstructOrigins - ModuleLagrangian - " + c.Code);
        EXPECT_EQ(out.Out(), c.Lines) << c.File;
    }
}

// Values the particle steps cannot take stop where they are read; the line
// after the stop names the keyword, its origin (and property), the value and
// what is accepted. The editor takes them as they stand, and its judge of an
// origin's values refuses the same value for the same reason (unless the
// editor writes no such line).
TEST_F(ModuleLagrangianOrigins, ValuesTheStepsCannotTakeStop) {
    // Context is the start of the text that the stop carries besides its code. What follows after
    // the separator tells where the value was read and is not compared.
    struct Case {
        std::string File;
        std::string Code;
        std::string Context;  // up to ", in "
        bool EditorWritesIt = true;
    };
    const std::string sullivan = "MOVEMENT : SullivanAllen\nTURB_V : Constant\n";
    const std::string point = "ORIGIN_NAME : P\nEMISSION_SPATIAL : Point\nEMISSION_TEMPORAL : Instantaneous\n"
                              "POINT_VOLUME : 100\nPOSITION_CELLS : 2.5 1.5\nDEPTH_METERS : 5\n";
    // The values sit at the edge of what is allowed. Where a quantity must be positive, such as a
    // doubling time or a flow, 0 itself is often the refused value; where 0 is allowed, as for the
    // velocity fraction or a concentration, a negative value is used. NBR_PARTIC and
    // TRAJECTORY_STEPS need at least 1.
    const Case cases[] = {
        {"OUTPUT_CONC : 3\n", "ERR01c", "Value of OUTPUT_CONC refused: 3 (accepted: 1 maximum, 2 mean)"},
        {OriginBlock(point + "MOVEMENT : NotRandom\nTVOL200 : 0\n"), "ERR11",
         "Value of TVOL200 of origin P refused: 0 (a doubling time of more than 0 s is needed)"},
        {OriginBlock(point + "MOVEMENT : NotRandom\nVOLFAC : -1\n"), "ERR11",
         "Value of VOLFAC of origin P refused: -1 (a largest growth of the emitted volume of more than 0 times is "
         "needed)", false},
        {OriginBlock(point + "MOVEMENT : NotRandom\nTVOL200 : 60\nVOLFAC : 0\n"), "ERR11",
         "Value of VOLFAC of origin P refused: 0 (a largest growth of the emitted volume of more than 0 times is "
         "needed)"},
        {OriginBlock("ORIGIN_NAME : P\nEMISSION_SPATIAL : Point\nEMISSION_TEMPORAL : Continuous\nFLOW : 0\n"
                     "MOVEMENT : NotRandom\nPOSITION_CELLS : 2.5 1.5\nDEPTH_METERS : 5\n"),
         "ERR11", "Value of FLOW of origin P refused: 0 (a flow of more than 0 m3/s is needed)"},
        {OriginBlock("ORIGIN_NAME : P\nEMISSION_SPATIAL : Point\nEMISSION_TEMPORAL : Continuous\nDT_EMIT : -60\n"
                     "FLOW : 1\nMOVEMENT : NotRandom\nPOSITION_CELLS : 2.5 1.5\nDEPTH_METERS : 5\n"),
         "ERR11", "Value of DT_EMIT of origin P refused: -60 (an emission interval of more than 0 s is needed)"},
        {OriginBlock("ORIGIN_NAME : P\nEMISSION_SPATIAL : Accident\nEMISSION_TEMPORAL : Instantaneous\n"
                     "POINT_VOLUME : 0\nMOVEMENT : NotRandom\nPOSITION_CELLS : 2.5 1.5\nDEPTH_METERS : 5\n"),
         "ERR11", "Value of POINT_VOLUME of origin P refused: 0 (a volume of more than 0 m3 is needed)"},
        {OriginBlock("ORIGIN_NAME : P\nEMISSION_SPATIAL : Accident\nEMISSION_TEMPORAL : Instantaneous\n"
                     "POINT_VOLUME : 1\nACCIDENT_METHOD : 2\nTHICKNESS_METERS : -1\nMOVEMENT : NotRandom\n"
                     "POSITION_CELLS : 2.5 1.5\nDEPTH_METERS : 5\n"),
         "ERR13a", "Value of THICKNESS_METERS of origin P refused: -1 (a thickness of more than 0 m is needed)"},
        {OriginBlock(point + "MOVEMENT : NotRandom\nNBR_PARTIC : 0\n"), "ERR14",
         "Value of NBR_PARTIC of origin P refused: 0 (the particles of each emission: at least 1 is needed)"},
        {OriginBlock(point + sullivan + "VARVELHX : -0.2\n"), "ERR12",
         "Value of VARVELHX of origin P refused: -0.2 (a fraction of the current of 0 or more is needed)"},
        {OriginBlock(point + sullivan + "VARVELH : -1\n"), "ERR12",
         "Value of VARVELH of origin P refused: -1 (a velocity of 0 m/s or more is needed)"},
        {OriginBlock(point + "MOVEMENT : NotRandom\nTRAJECTORY_STEPS : 0\n"), "ERR12",
         "Value of TRAJECTORY_STEPS of origin P refused: 0 (the sub-steps of a particle step: at least 1 is needed)"},
        {OriginBlock(point + "MOVEMENT : NotRandom\n" + Property("fecal coliforms", "AMBIENT_CONC : 0\nT90 : 0\n")),
         "ERR15a",
         "Value of T90 of property fecal coliforms of origin P refused: 0 (a time of more than 0 s for 90 % to decay "
         "is needed)"},
        {OriginBlock(point + "MOVEMENT : NotRandom\n" + Property("fecal coliforms", "AMBIENT_CONC : -1\n")), "ERR14d",
         "Value of AMBIENT_CONC of property fecal coliforms of origin P refused: -1 (a concentration of 0 or more is needed)"},
        {OriginBlock(point + "MOVEMENT : NotRandom\n" +
                     Property("fecal coliforms", "AMBIENT_CONC : 0\nMIN_CONCENTRATION : -0.5\n")),
         "ERR14d",
         "Value of MIN_CONCENTRATION of property fecal coliforms of origin P refused: -0.5 (a concentration of 0 or more is "
         "needed)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.File);
        Reset();
        // Caught by hand because the context of the stop has to be checked as well as its text. A
        // read that returns normally is reported as a failure.
        try {
            Read(c.File, false);
            ADD_FAILURE() << "no stop";
        } catch (const StopError& stop) {
            EXPECT_EQ(stop.Text(), "ConstructOrigins - ModuleLagrangian - " + c.Code);
            // Searching backwards from position 0 can match only at the very start, so this tests
            // that the context begins with the expected text.
            EXPECT_EQ(stop.Context().rfind(c.Context + ", in ", 0), 0u) << stop.Context();
        }
        Reset();
        Read(c.File, true);  // the editor keeps them
        // The OUTPUT_CONC case has no origin block, so there is nothing for the judge of origin
        // values to look at.
        if (!Me.FirstOrigin) continue;
        // The origin's own values are judged first, then its properties one after another until
        // one is refused, so judged holds the first refusal found.
        std::optional<LG::RefusedValue> judged = LG::FirstRefusedValue(*Me.FirstOrigin);
        for (const LG::OriginProperty* p = Me.FirstOrigin->FirstProperty; p && !judged; p = p->Next)
            judged = LG::FirstRefusedValue(*p);
        if (!c.EditorWritesIt) {
            // The message reads the optional only when the expectation fails, and then it does
            // hold a value.
            EXPECT_FALSE(judged) << judged->Keyword;
            continue;
        }
        // Needed before the two checks below read through the optional. Together they tie the
        // editor's judge to the model's stop: the keyword must open the same text, and the reason
        // must be the one in its closing brackets.
        ASSERT_TRUE(judged);
        EXPECT_EQ(c.Context.rfind(std::string("Value of ") + judged->Keyword + " of ", 0), 0u) << judged->Keyword;
        EXPECT_TRUE(c.Context.ends_with(std::string(" (") + judged->Why + ")")) << judged->Why;
    }
    // A temperature and a generic property may be below 0; a value of 0 is a
    // concentration.
    Reset();
    // Guards against a sign check that is too strict. This is a model read, so reaching the count
    // below shows that none of the three properties caused a stop.
    Read(OriginBlock(point + "MOVEMENT : NotRandom\n" + Property("temperature", "AMBIENT_CONC : -1\n") +
                     Property("generic property", "AMBIENT_CONC : -2\nMIN_CONCENTRATION : -3\n") +
                     Property("fecal coliforms", "AMBIENT_CONC : 0\n")),
         false);
    EXPECT_EQ(Me.nOrigins, 1);
}

TEST_F(ModuleLagrangianOrigins, ABoxFileThatDoesNotOpenStops) {
    struct Case {
        const char* File;
        const char* Code;
    };
    // Each of the three box files has its own stop code. ERR06 is also the code for a bad particle
    // step, but that refusal writes four lines, while a box file that fails to open writes
    // nothing.
    for (const Case& c : {Case{"PARTIC_BOX : b.dat\n", "ERR06"}, Case{"MONITOR_BOX : b.dat\n", "ERR06b"},
                          Case{"ASSOCIATE_BEACH_PROB : 1\nBEACHING_BOX_FILENAME : b.dat\n", "ERR06g"}}) {
        Reset();
        ModuleBoxDif::fake::FailWith()["StartBoxDif"] = 3;
        CaptureOutput out;
        EXPECT_STOP(Read(c.File), std::string("ConstructOrigins - ModuleLagrangian - ") + c.Code);
        EXPECT_EQ(out.Out(), "");
    }
}

TEST_F(ModuleLagrangianOrigins, TheEditorAcceptsWhatOnlyTheModelRefuses) {
    // Each origin holds something that stops a model read. The first has a negative volume, an
    // unknown accident method and a cell and layer outside the 4 by 5 by 3 grid; the second lacks
    // the thickness that method 2 needs; the third emits oil from a box and has larvae without
    // age. The editor must keep them so that they can be corrected there.
    Read(OriginBlock("EMISSION_SPATIAL : Accident\nEMISSION_TEMPORAL : Instantaneous\nMOVEMENT : NotRandom\n"
                     "POINT_VOLUME : -5\nACCIDENT_METHOD : 3\nPOSITION_CELLS : 50 50\nDEPTH_CELLS : 9\n") +
             OriginBlock("EMISSION_SPATIAL : Accident\nEMISSION_TEMPORAL : Instantaneous\nMOVEMENT : NotRandom\n"
                         "POINT_VOLUME : 1\nACCIDENT_METHOD : 2\nPOSITION_CELLS : 1 1\nDEPTH_CELLS : 1\n") +
             OriginBlock("EMISSION_SPATIAL : Box\nEMISSION_TEMPORAL : Instantaneous\nMOVEMENT : NotRandom\n"
                         "BOX_NUMBER : 1\n" + Property("oil") + Property("larvae")),
         true);
    ASSERT_EQ(Me.nOrigins, 3);
    EXPECT_EQ(Me.FirstOrigin->AccidentMethod, 3);
    EXPECT_EQ(Me.FirstOrigin->Position.CellI, 50.0f);
    EXPECT_EQ(Me.FirstOrigin->Next->Movement.ThicknessMeters, NullReal);
}

TEST_F(ModuleLagrangianOrigins, AMethodTwoAccidentReadsItsThicknessFloatingOrNot) {
    // Both origins write the same thickness, but only the first selects method 2. The second falls
    // back to method 1, where the keyword is not read at all, so its thickness stays null in spite
    // of the line in the file.
    Read(OriginBlock("EMISSION_SPATIAL : Accident\nEMISSION_TEMPORAL : Instantaneous\nMOVEMENT : NotRandom\n"
                     "POINT_VOLUME : 10\nACCIDENT_METHOD : 2\nTHICKNESS_METERS : 0.01\nPOSITION_CELLS : 1.5 1.5\n"
                     "DEPTH_METERS : 1\n") +
         OriginBlock("EMISSION_SPATIAL : Accident\nEMISSION_TEMPORAL : Instantaneous\nMOVEMENT : NotRandom\n"
                     "POINT_VOLUME : 10\nTHICKNESS_METERS : 0.01\nPOSITION_CELLS : 1.5 1.5\nFLOAT : 1\n"));
    EXPECT_FLOAT_EQ(Me.FirstOrigin->Movement.ThicknessMeters, 0.01f);
    EXPECT_EQ(Me.FirstOrigin->AccidentMethod, 2);
    // Method 1 (the default) needs no thickness, even when floating.
    EXPECT_EQ(Me.FirstOrigin->Next->AccidentMethod, 1);
    EXPECT_EQ(Me.FirstOrigin->Next->Movement.ThicknessMeters, NullReal);
}

// The stop names the keyword that placed the origin, its value and why its
// cell takes no particle.
TEST_F(ModuleLagrangianOrigins, LocationsOutsideTheDomainOrOnLand) {
    // The indices come from the cell coordinate cut to a whole number, plus one: -1000 m is -10
    // columns and gives J -9, and 7.5 rows give I 8. The point is written with the row first,
    // although the keyword has the column first. The layer is printed only when the horizontal
    // cell is water and the depth is at fault.
    struct Case {
        const char* Lines;
        std::vector<std::string> Out;
        std::string Fix;
    };
    // By the same rule a position exactly on the last line, such as column coordinate 5, would
    // give J 6, one beyond the grid.
    const std::string outside = " lies outside the computed cells, I 1 to 4 and J 1 to 5: a position within the grid "
                                "is needed, and one on its last line lies in no cell)";
    const Case cases[] = {
        {"POSITION_CELLS : 1.5 7.5\nDEPTH_METERS : 1\n",
         {" Invalid Location defined for P", " Point [i]: 8", " Point [j]: 2",
          " Is not a WaterPoint"},
         "Value of POSITION_CELLS of origin P refused: 1.5 7.5 (cell I = 8, J = 2" + outside},
        {"POSITION_METERS : -1000 25\nDEPTH_METERS : 1\n",
         {" Invalid Location defined for P", " Point [i]: 1", " Point [j]: -9",
          " Is not a WaterPoint"},
         "Value of POSITION_METERS of origin P refused: -1000 25 (cell I = 1, J = -9" + outside},
        {"POSITION_CELLS : 4.5 3.5\nDEPTH_METERS : 1\n",
         {" Invalid Location defined for P", " Point [i]: 4", " Point [j]: 5",
          " Is not a WaterPoint"},
         "Value of POSITION_CELLS of origin P refused: 4.5 3.5 (cell I = 4, J = 5 is land: a position in a water cell "
         "is needed)"},
        {"POSITION_CELLS : 1.5 1.5\nDEPTH_CELLS : 3.5\n",
         {" Invalid Location defined for P", " Point [i]: 2", " Point [j]: 2",
          " Point [k]: 4", " Is not a WaterPoint"},
         "Value of DEPTH_CELLS of origin P refused: 3.5 (cell I = 2, J = 2, K = 4 is not water (layers 1 to 3): a "
         "depth in the water column is needed)"},
        {"POSITION_CELLS : 1.5 1.5\nDEPTH_CELLS : -0.5\n",
         {" Invalid Location defined for P", " Point [i]: 2", " Point [j]: 2",
          " Point [k]: 1", " Is not a WaterPoint"},
         "Value of DEPTH_CELLS of origin P refused: -0.5 (cell I = 2, J = 2, K = 1 is not water (layers 1 to 3): a "
         "depth in the water column is needed)"},
    };
    // A depth coordinate of -0.5 is cut to 0 and so lands in layer 1, which would otherwise be a
    // valid cell. Making that cell dry lets the last case be refused; the other cases do not touch
    // it.
    WaterPoints(2, 2, 1) = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Lines);
        CaptureOutput out;
        // Drops the context of the previous stop, so that the line checked below can come only
        // from this read.
        platform::ResetReadContext();
        EXPECT_STOP(Read(OriginBlock("ORIGIN_NAME : P\nEMISSION_SPATIAL : Point\nEMISSION_TEMPORAL : Instantaneous\n"
                                     "POINT_VOLUME : 1\nMOVEMENT : NotRandom\n" +
                                     std::string(c.Lines))),
                    "ConstructOrigins - ModuleLagrangian - ERR20");
        EXPECT_EQ(OutLines(out), c.Out) << c.Lines;
        EXPECT_THAT(platform::ReadContextLine(), testing::StartsWith(c.Fix));
        Clear();
    }
}

}  // namespace
