// The sinks-and-sources interface over the real models, clock, grid, maps and
// geometry: construction, the time step, the rate fluxes and destruction.
#include "InterfaceFixture.h"

#include "foundation/NonFinite.h"
#include "foundation/Runtime.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

// Drives interfaces to the water-quality and sediment models through whole cycles over a basin of
// 17 water cells. A test hands over one property per Fill call; the call that brings the last
// missing input runs the model step, and the stored change or rate is then read back through Apply
// or GetRateFlux. Construct builds on a null handle but joins on a live one, so tests that
// construct several times kill in between. Expected values come from the test's own walk over the
// water cells, with i running fastest, and are compared without tolerance. Stops are checked by
// their text and by the user counts and locks they leave.
inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;

// Eight deep columns with two water cells and one shallow column with one give 8 x 2 + 1 = 17. The
// number has to follow InterfaceBasin, as it sizes the directly run model and the expected array
// bounds.
constexpr int WaterPoints = 17;

// ---------------------------------------------------------------------------
// Construction and destruction.

TEST_F(ModuleInterfaceTest, ConstructionJoinsTheModulesOnceAndTheLastKillRestoresThem) {
    // Taken before the first construction, as the baseline for both the joined counts and the
    // counts after the last kill.
    const HolderCounts before = Counts();
    Construct("WaterQuality", NitrogenPhytoList());
    ASSERT_NE(Obj, nullptr);
    EXPECT_EQ(DT, 3600.0f);
    EXPECT_EQ(Obj->ArrayLB, 1);
    EXPECT_EQ(Obj->ArrayUB, WaterPoints);
    EXPECT_EQ(Obj->PropLB, 1);
    EXPECT_EQ(Obj->PropUB, 8);
    EXPECT_EQ(Obj->WorkSize, Map->ObjGeometry->WorkSize);
    // The first dimension is the property, 1 to 8, and the second the water cell, 1 to 17; later
    // tests index Mass and ConcentrationIncrement in this order.
    EXPECT_EQ(Obj->Mass.GetBounds(), (Bounds<2>{{1, 1}, {8, WaterPoints}}));
    EXPECT_TRUE(Obj->FishFood.Allocated());
    EXPECT_FALSE(Obj->WaterPercentage.Allocated());
    EXPECT_EQ(Obj->ObjEnterData, nullptr);  // the data file is closed again
    const HolderCounts joined = Counts();
    EXPECT_EQ(joined, (HolderCounts{before.Time + 1, before.Bathymetry + 1, before.HorizontalMap + 1,
                                    before.HorizontalGrid + 1, before.Geometry + 1, before.Map + 1}));

    // A second construction on the handle only adds a user.
    MI::InterfaceHandle first = Obj;
    // Obj is live here, so this call takes the joining path: the interface goes to two users while
    // its model stays at one and the six joined modules keep their counts. Joins belong to the
    // instance, not to each of its users.
    Construct("WaterQuality", NitrogenPhytoList());
    EXPECT_EQ(Obj, first);
    EXPECT_EQ(Obj->Header.Users, 2);
    EXPECT_EQ(Obj->ObjWaterQuality->Header.Users, 1);
    EXPECT_EQ(Counts(), joined);

    // A holder of the model of our own sees the last kill let go of it.
    int stat = -1;
    // The copied handle keeps the model reachable after the interface is gone. Starting on a live
    // handle adds a user, so the model now has two: the interface and this test.
    WQ::WaterQualityHandle model = Obj->ObjWaterQuality;
    WQ::StartWaterQuality(model, model, nullptr, std::nullopt, &stat);
    ASSERT_EQ(model->Header.Users, 2);

    // Of two users one remains, so the instance lives on although the caller's handle is set to
    // null. That is why first may still be read below.
    MI::KillInterface(Obj, &stat);
    EXPECT_EQ(stat, SUCCESS_);
    EXPECT_EQ(Obj, nullptr);
    EXPECT_EQ(first->Header.Users, 1);
    // Puts the handle back so that the next kill removes the last user and really destroys the
    // instance.
    Obj = first;
    MI::KillInterface(Obj, &stat);
    EXPECT_EQ(stat, SUCCESS_);
    EXPECT_EQ(Obj, nullptr);
    EXPECT_EQ(Counts(), before);
    // The interface gave up its share, 2 - 1 = 1, and the model survived because of the user added
    // above, which the test must now release itself.
    EXPECT_EQ(model->Header.Users, 1);
    WQ::Kill_WaterQuality(model, &stat);
    EXPECT_EQ(stat, SUCCESS_);
    // The handle is already null, so this kill has nothing to release and only reports the state.
    MI::KillInterface(Obj, &stat);
    EXPECT_EQ(stat, NOT_CONSTRUCTED_);
}

// The wq.dat from SetUp still exists with 3600 seconds, so a time step of 1800 can only come from
// other.dat, the file named under DISPQUAL.
TEST_F(ModuleInterfaceTest, DispqualStandsInForAMissingWqdata) {
    WriteFile("nomfich.dat", "DISPQUAL : other.dat\n");
    WriteFile("other.dat", WaterQualityData("1800"));
    Construct("WaterQuality", NitrogenPhytoList());
    EXPECT_EQ(DT, 1800.0f);
}

// One failing construction: the model name asked for, the contents of nomfich.dat, the exact stop
// text and the exact text on the standard output.
struct ConstructionStop {
    const char* Name;
    const char* Model;
    const char* Nomfich;
    const char* Stop;
    const char* Lines;
};

// Runs constructions that fail at different stages: an unknown model name (the match is
// case-sensitive), a missing file entry, and an entry whose file does not exist. Each must leave
// the handle null and the six user counts at their start, so the next case begins from the same
// state.
TEST_F(ModuleInterfaceTest, ConstructionStopsLeaveNothingBehind) {
    const ConstructionStop cases[] = {
        {"other case", "waterquality", "WQDATA : wq.dat\n", "ReadInterfaceFilesName; ModuleInterface. ERR05",
         "\n Defined sinks and sources model was not recognised.\n"},
        {"no SQ_DATA", "SedimentQualityModel", "WQDATA : wq.dat\n",
         "ReadInterfaceFilesName; Module ModuleInterface. ERR03.", ""},
        {"missing file", "WaterQuality", "WQDATA : absent.dat\n", "StartSinksSourcesModel; ModuleInterface. ERR01.",
         ""},
    };
    const HolderCounts before = Counts();
    for (const ConstructionStop& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteFile("nomfich.dat", c.Nomfich);
        // The capture keeps adding up across cases; without clearing, the second case would still
        // see the first one's lines.
        Output().Clear();
        EXPECT_STOP(Construct(c.Model, NitrogenPhytoList()), c.Stop);
        EXPECT_EQ(Output().Out(), c.Lines);
        EXPECT_EQ(Obj, nullptr);
        EXPECT_EQ(Counts(), before);
    }
}

// One set of model switches with a property list that may lack something these switches require.
struct MissingProperty {
    const char* Name;
    bool Sediment;
    const char* Switches;  // water quality: the switch words; sediment: the group lines
    std::vector<std::string> List;
    const char* Stop;  // empty: the check passes
};

// When several properties are missing, the stop names the one that comes first in the module's own
// table, not in the caller's list. With AGE and LARVAE on and only oxygen listed, for example,
// both are missing and Larvae is named.
TEST_F(ModuleInterfaceTest, MissingPropertiesStopWithTheFirstInTableOrder) {
    const std::vector<std::string> phosphorus{"particulate organic phosphorus",
                                              "dissolved refractory organic phosphorus",
                                              "dissolved non-refractory organic phosphorus"};
    // The list is taken by value, so the shared phosphorus list and the results of the list
    // functions can be extended without changing them for the next case.
    auto with = [](std::vector<std::string> list, std::initializer_list<std::string> more) {
        list.insert(list.end(), more);
        return list;
    };
    // Removes exact matches only, and a name that is not in the list is passed over silently: a
    // misspelt name here would leave the property in and turn the case into a passing one.
    auto without = [](std::vector<std::string> list, std::initializer_list<std::string> names) {
        for (const std::string& n : names) std::erase(list, n);
        return list;
    };
    // Where two properties are missing the order decides: the BACTERIA and BOD case lacks both and
    // expects the oxygen demand, and the first sediment case lacks refractory nitrogen and labile
    // carbon and expects the nitrogen. Cases with blanks around a name must pass, because names
    // are compared trimmed.
    const std::vector<MissingProperty> cases{
        {"phosphorus without inorganic phosphorus", false, "PHOSPHOR", with(phosphorus, {"oxygen"}),
         "WQM needs property inorganic phosphorus - Check_Options"},
        {"no ammonia needed without nitrogen", false, "PHOSPHOR",
         with(phosphorus, {" inorganic phosphorus", "oxygen "}), ""},
        {"larvae before age", false, "AGE LARVAE", {"oxygen"}, "WQM needs property Larvae - Check_Options"},
        {"oxygen always", false, "AGE", {"age"}, "WQM needs property oxygen - Check_Options"},
        {"bod before bacteria", false, "NITROGEN PHYTO ZOO BACTERIA CILIATE BOD OXYGEN",
         with(NitrogenPhytoList(), {"zooplankton", "ciliate"}),
         "WQM needs property biochemical oxygen demand - Check_Options"},
        {"leading blank", false, "NITROGEN PHYTO", with(without(NitrogenPhytoList(), {"ammonia"}), {" ammonia"}), ""},
        {"refractory nitrogen first", true, "CARBON : 1\nNITROGEN : 1\n",
         without(SedimentList(), {"particulated refractory organic nitrogen", "particulate organic carbon"}),
         "WQM needs property Refreactary N - Check_Options"},
        {"labile carbon", true, "CARBON : 1\nNITROGEN : 1\n", without(SedimentList(), {"particulate organic carbon"}),
         "WQM needs property Labile Organic C - Check_Options"},
        {"sediment oxygen", true, "CARBON : 1\nNITROGEN : 1\n", without(SedimentList(), {"oxygen"}),
         "WQM needs property oxygen - Check_Options"},
    };
    for (const MissingProperty& c : cases) {
        SCOPED_TRACE(c.Name);
        // Only the data file of the model under test is rewritten; nomfich.dat from SetUp names
        // both files. Sediment switches are already complete lines, while the water-quality words
        // still go through SwitchLines.
        if (c.Sediment)
            WriteFile("sq.dat", std::string(c.Switches) + "EXPLICIT : 1\nDTSECONDS : 3600\n" + SQRateBlocks() +
                                    SQMicroorgBlocks());
        else
            WriteFile("wq.dat", SwitchLines(c.Switches) + "EXPLICIT : 1\nDTSECONDS : 3600\n");
        const char* model = c.Sediment ? "SedimentQualityModel" : "WaterQuality";
        if (*c.Stop) {
            EXPECT_STOP(Construct(model, c.List), c.Stop);
            EXPECT_EQ(Obj, nullptr);
        } else {
            // A construction that passes leaves a live handle, which must be killed here: the next
            // case would otherwise join this instance instead of constructing with its own
            // switches and list.
            Construct(model, c.List);
            int stat = -1;
            MI::KillInterface(Obj, &stat);
            EXPECT_EQ(stat, SUCCESS_);
        }
    }
}

// A step of 6400 seconds leaves a rest of 3200, half a step, at the end of the run and brings a
// warning, not a stop. A step of 3600 divides the run evenly and must print nothing. Both models
// are tried, as each has its own text and warning number.
TEST_F(ModuleInterfaceTest, WarnsWhenTheRunIsNoWholeNumberOfSteps) {
    WriteFile("wq.dat", WaterQualityData("6400"));
    Construct("WaterQuality", NitrogenPhytoList());
    const std::string out = Output().Out();
    // Searching backwards from position 0 can match only at the very start, so the result is 0
    // when the output begins with this text and npos otherwise.
    EXPECT_EQ(out.rfind("\n DTSECONDS is not multiple of the run period.\n Water Quality wont be computed in the last ",
                        0),
              0u)
        << out;
    EXPECT_NE(out.find(" 3200.000 "), std::string::npos) << out;
    EXPECT_NE(out.find(" seconds.\n Check_Options; ModuleInterface. WRN01.\n"), std::string::npos) << out;
    // Without this kill the next construction would join the water-quality instance and never read
    // sq.dat.
    int stat = -1;
    MI::KillInterface(Obj, &stat);

    Output().Clear();
    WriteFile("sq.dat", SQFile("EXPLICIT", "6400"));
    Construct("SedimentQualityModel", SedimentList());
    EXPECT_NE(Output().Out().find(" SedimentQuality wont be computed in the last "), std::string::npos);
    EXPECT_NE(Output().Out().find(" Check_Options; ModuleInterface. WRN02.\n"), std::string::npos);
    MI::KillInterface(Obj, &stat);

    // Drops the sediment warning, so that the empty output expected below speaks for the
    // 3600-second construction alone.
    Output().Clear();
    WriteFile("wq.dat", WaterQualityData("3600"));
    Construct("WaterQuality", NitrogenPhytoList());
    EXPECT_EQ(Output().Out(), "");
}

// Blanks are trimmed from the listed names as well as from the name looked for, while case still
// counts. An empty list contains nothing.
TEST(ModuleInterfaceList, CheckPropertyInListTrimsBothSides) {
    const std::vector<std::string> list{"  ammonia  ", "nitrate"};
    EXPECT_TRUE(MI::CheckPropertyInList(list, " ammonia"));
    EXPECT_TRUE(MI::CheckPropertyInList(list, "nitrate   "));
    EXPECT_FALSE(MI::CheckPropertyInList(list, "Ammonia"));
    EXPECT_FALSE(MI::CheckPropertyInList({}, "ammonia"));
}

// ---------------------------------------------------------------------------
// Water-quality steps.

// The fields of one cycle: every model variable, temperature and salinity.
struct WaterFields {
    std::map<std::string, Array3D<float>> Fields;
};

// Gives each variable its own base, growing by 0.25 before each use: phytoplankton gets 0.75, the
// fifth name, ammonia, 1.75. Oxygen is then overwritten with 7. As no two variables share values,
// a field stored under the wrong property shows up in the comparisons.
WaterFields MakeWaterFields(const ModuleMap::MapInstance& map) {
    WaterFields f;
    float base = 0.5f;
    for (const std::string& name : NitrogenPhytoList()) f.Fields[name] = Pattern(map, base += 0.25f);
    f.Fields["oxygen"] = Pattern(map, 7.0f);
    f.Fields["temperature"] = Pattern(map, 15.0f);
    f.Fields["salinity"] = Pattern(map, 30.0f);
    return f;
}

// Checks the interface against the model itself: one step goes through Fill, the other runs on
// cells the test packs on its own. Both use the same switches and inputs, so the changes must
// agree to the last bit, and this only holds if the cells are packed in the same order. Salinity
// is held back to the end to show that an incomplete set of inputs runs no step.
TEST_F(ModuleInterfaceTest, WaterQualityChangeEqualsADirectModelStepInCellOrder) {
    Construct("WaterQuality", NitrogenPhytoList());
    WaterFields f = MakeWaterFields(*Map);
    Fill(Obj, "cohesive sediment", f.Fields["oxygen"], true);  // no model input: nothing happens
    Fill(Obj, "temperature", f.Fields["temperature"]);
    for (const std::string& name : NitrogenPhytoList()) Fill(Obj, name, f.Fields[name], true);
    EXPECT_EQ(Obj->ConcentrationIncrement(1, 1), NullReal);  // no salinity yet: no step
    Fill(Obj, "salinity", f.Fields["salinity"], true);
    EXPECT_NE(Obj->ConcentrationIncrement(1, 1), NullReal);

    // The same step run directly on cells packed by the test.
    WriteFile("direct.dat", WaterQualityData());
    // The input file is needed only while the model starts and is closed right after.
    ED::EnterDataHandle file = nullptr;
    int stat = -1;
    ED::ConstructEnterData("direct.dat", file, nullptr, 1, &stat);
    WQ::WaterQualityHandle direct = nullptr;
    WQ::StartWaterQuality(direct, direct, file, std::nullopt, &stat);
    ED::KillEnterData(file, &stat);
    WQ::Construct_WQRateFlux(direct, 1, WaterPoints, stat);
    Cells cells(8, WaterPoints);
    // Copies the water cells of a field into a cell array. The vector counts from 0 and the array
    // from 1, hence v[n - 1].
    auto pack = [&](Array1D<float>& to, const Array3D<float>& from) {
        const std::vector<float> v = AtWaterPoints(*Map, from);
        for (int n = 1; n <= WaterPoints; ++n) to(n) = v[n - 1];
    };
    pack(cells.Temperature, f.Fields["temperature"]);
    pack(cells.Salinity, f.Fields["salinity"]);
    pack(cells.Radiation, Radiation);
    pack(cells.Extinction, Extinction);
    pack(cells.Thickness, Map->ObjGeometry->CellThickness);
    int p = 0;
    std::map<std::string, int> index;
    for (const std::string& name : NitrogenPhytoList()) {
        // The row number is asked from the interface and used for the direct model too; this works
        // because both were started from the same data text and so number their variables alike.
        index[name] = p = MI::PropertyIndexNumber(Obj, name);
        const std::vector<float> v = AtWaterPoints(*Map, f.Fields[name]);
        for (int n = 1; n <= WaterPoints; ++n) cells.Mass(p, n) = v[n - 1];
    }
    // Run changes Mass in place, so the values are copied first; the expected change is the mass
    // after the step less this copy.
    const Array2D<float> before = cells.Mass;
    cells.Run(direct, &stat);
    ASSERT_EQ(stat, SUCCESS_);
    WQ::Kill_WaterQuality(direct, &stat);

    // Apply with the interval of the model step: the field gains the change,
    // but at a water point that is not open.
    Map->OpenPoints3D = Map->WaterPoints3D;
    // Row 1, column 1 is a deep column, so its cell in layer 2 is a water point; closing it gives
    // one cell that has a change stored but must keep its old value.
    Map->OpenPoints3D(1, 1, 2) = 0;
    for (const std::string& name : {std::string("ammonia"), std::string("phytoplankton")}) {
        SCOPED_TRACE(name);
        Array3D<float>& field = f.Fields[name];
        const std::vector<float> old = AtWaterPoints(*Map, field);
        // The interval equals the model step, so the factor is 3600 / 3600 = 1 and the whole
        // change is added.
        Apply(Obj, name, field, 3600.0f);
        const std::vector<float> now = AtWaterPoints(*Map, field);
        const int q = index[name];
        int n = 0;
        const Size3D& w = Map->ObjGeometry->WorkSize;
        for (int k = w.KLB; k <= w.KUB; ++k)
            for (int j = w.JLB; j <= w.JUB; ++j)
                for (int i = w.ILB; i <= w.IUB; ++i) {
                    if (Map->WaterPoints3D(i, j, k) != 1) continue;
                    // Counts water cells only, after land is skipped, so that n matches the cell
                    // number in the packed arrays.
                    ++n;
                    // The change is a float difference, as the interface stores it. The expected
                    // value below adds it in double and rounds once at the end; another order of
                    // rounding could break the exact comparison.
                    const float change = cells.Mass(q, n) - before(q, n);
                    EXPECT_EQ(Obj->ConcentrationIncrement(q, n), change) << n;
                    const float expected = Map->OpenPoints3D(i, j, k) == 1
                                               ? static_cast<float>(static_cast<double>(old[n - 1]) + change)
                                               : old[n - 1];
                    EXPECT_EQ(now[n - 1], expected) << n;
                }
        // Guards against a step that changes nothing, for which the comparisons above would pass
        // without proving anything.
        EXPECT_NE(now, old);
    }
}

// A model step that leaves a variable that is not a number stops the run,
// naming the variable, the first such cell (the variables of a cell first,
// then the cells in the order i, j, k) and the time.
TEST_F(ModuleInterfaceTest, NonFiniteModelStepStops) {
    // Everything but salinity is filled first, so no step has run when one ammonia value is
    // spoiled; the salinity call then completes the set and has to stop.
    Construct("WaterQuality", NitrogenPhytoList());
    WaterFields f = MakeWaterFields(*Map);
    const Size3D& w = Map->ObjGeometry->WorkSize;
    Fill(Obj, "temperature", f.Fields["temperature"]);
    for (const std::string& name : NitrogenPhytoList()) Fill(Obj, name, f.Fields[name], true);
    // The last water cell, in the order of the cells.
    FieldCell last;
    // Each match overwrites the one before, which leaves the last water cell in the packing order,
    // here (3, 4, 2). Having the bad value in the last cell shows that the check reaches the end
    // and turns the cell number back into I, J, K correctly.
    for (int k = w.KLB; k <= w.KUB; ++k)
        for (int j = w.JLB; j <= w.JUB; ++j)
            for (int i = w.ILB; i <= w.IUB; ++i)
                if (Map->WaterPoints3D(i, j, k) == 1) last = {i, j, k};
    Array3D<float>& ammonia = f.Fields["ammonia"];
    ammonia(last.I, last.J, last.K) = std::numeric_limits<float>::quiet_NaN();
    // Handing ammonia over again before the step replaces the values stored by the loop above.
    Fill(Obj, "ammonia", ammonia, true);
    // The stop text is expected to carry the time of the map's clock, so it is read from that
    // clock.
    ModuleTime::DateTime now;
    ModuleTime::GetComputeCurrentTime(Map->ObjTime, now);
    try {
        Fill(Obj, "salinity", f.Fields["salinity"], true);
        ADD_FAILURE() << "no stop";
    } catch (const StopError& e) {
        // The variable is matched by a pattern, since the bad ammonia value can spread within its
        // cell to a variable that is checked earlier. This is also why EXPECT_STOP, which needs
        // one exact text, is not used.
        EXPECT_THAT(e.Text(), ::testing::MatchesRegex("Non-finite value of [a-z ]+ in module ModuleWaterQuality at "
                                                      "cell \\(I, J, K\\) = \\(" + std::to_string(last.I) + ", " +
                                                      std::to_string(last.J) + ", " + std::to_string(last.K) +
                                                      "\\) at " + ModuleTime::DateTimeText(now)));
    }
}

// Leaves the light fields out of every call. The earlier calls succeed without them, and only the
// oxygen call, which completes the inputs and starts the step, stops for want of light.
TEST_F(ModuleInterfaceTest, WaterQualityCompletingCallNeedsLightOnce) {
    Construct("WaterQuality", NitrogenPhytoList());
    WaterFields f = MakeWaterFields(*Map);
    Fill(Obj, "fish food", f.Fields["oxygen"]);  // sets no flag
    Fill(Obj, "temperature", f.Fields["temperature"]);
    Fill(Obj, "salinity", f.Fields["salinity"]);
    for (const std::string& name : NitrogenPhytoList())
        if (name != "oxygen") Fill(Obj, name, f.Fields[name]);
    EXPECT_EQ(Obj->ConcentrationIncrement(1, 1), NullReal);
    EXPECT_STOP(Fill(Obj, "oxygen", f.Fields["oxygen"]), "UnfoldLightParameters - ModuleInterface. ERR04");
    // The stop came in the middle of a modifying call, which must still have given its write lock
    // back.
    EXPECT_EQ(Obj->Header.WriteLock, false);
}

TEST_F(ModuleInterfaceTest, WithoutWaterPointsStepsOverNoCell) {
    // Replaces the map from SetUp by an all-land one of the same size, so the Radiation and
    // Extinction fields made there still fit.
    ModuleMap::KillMap(Map);
    Map = BuildMap(BathymetryFile::Regular(3, 4, std::vector<float>(12, LandColumn)), TwoLayers());
    Construct("WaterQuality", NitrogenPhytoList());
    // With a lower bound of 1 this is the empty range, so loops over the cells run zero times.
    EXPECT_EQ(Obj->ArrayUB, 0);
    EXPECT_EQ(Obj->Temperature.Size(), 0u);
    WaterFields f = MakeWaterFields(*Map);
    Fill(Obj, "temperature", f.Fields["temperature"]);
    Fill(Obj, "salinity", f.Fields["salinity"]);
    for (const std::string& name : NitrogenPhytoList()) Fill(Obj, name, f.Fields[name], true);
    EXPECT_TRUE(Obj->LightCopied);  // the completing call ran the step
    // The flag is down again after the step, ready for the next cycle. With no cell there is no
    // concentration change to look at, so the flags are the evidence that the step ran.
    EXPECT_EQ(Obj->AddedProperties(1), 0);
}

TEST_F(ModuleInterfaceTest, StepOnABusyInstanceReturnsItsState) {
    Construct("WaterQuality", NitrogenPhytoList());
    WaterFields f = MakeWaterFields(*Map);
    MI::Read_Lock(Obj);
    int stat = -1;
    // Called directly and not through Fill, because Fill expects success. The refused call must
    // neither raise the temperature flag nor store a value.
    MI::Modify_Interface(Obj, "temperature", f.Fields["temperature"], nullptr, nullptr, nullptr, Now(), std::nullopt,
                         &stat);
    EXPECT_EQ(stat, READ_LOCKED_);
    EXPECT_FALSE(Obj->TemperatureAdded);
    EXPECT_EQ(Obj->Temperature(1), NullReal);
    MI::Read_Unlock(Obj);
}

// ---------------------------------------------------------------------------
// Sediment steps.

TEST_F(ModuleInterfaceTest, SedimentTemperatureBelongsToItsOwnInterface) {
    // Two interfaces share one map. Temperature given to the water-quality one must not count for
    // the sediment one, which therefore waits, with all fourteen variables present, until it
    // receives its own.
    Construct("WaterQuality", NitrogenPhytoList(), &Other);
    Construct("SedimentQualityModel", SedimentList());
    Array3D<float> temperature = Pattern(*Map, 18.0f), water = Pattern(*Map, 0.4f);
    Fill(Other, "temperature", temperature);
    Fill(Other, "salinity", temperature);
    EXPECT_TRUE(Other->TemperatureAdded);
    std::vector<Array3D<float>> fields;
    for (std::size_t p = 0; p < SedimentList().size(); ++p) fields.push_back(Pattern(*Map, 1.0f + p));
    for (std::size_t p = 0; p < fields.size(); ++p) Fill(Obj, SedimentList()[p], fields[p], false, &water);
    EXPECT_FALSE(Obj->TemperatureAdded);
    EXPECT_EQ(Obj->ConcentrationIncrement(1, 1), NullReal);  // no run on the fill value
    Fill(Obj, "temperature", temperature);
    EXPECT_NE(Obj->ConcentrationIncrement(1, 1), NullReal);
    EXPECT_EQ(Obj->Temperature(1), temperature(1, 1, 1));
}

// The call that completes a cycle leaves its own water percentage in the interface, and the step
// of a later cycle uses the copy already held. Three different fields, 0.3, 0.5 and 0.7, tell the
// copies apart.
TEST_F(ModuleInterfaceTest, SedimentRunsOnThePreviousCyclesWaterPercentage) {
    Construct("SedimentQualityModel", SedimentList());
    std::vector<Array3D<float>> fields;
    for (std::size_t p = 0; p < SedimentList().size(); ++p) fields.push_back(Pattern(*Map, 1.0f + p));
    Array3D<float> temperature = Pattern(*Map, 18.0f);
    auto cycle = [&](const Array3D<float>& water) {
        for (std::size_t p = 0; p < fields.size(); ++p) Fill(Obj, SedimentList()[p], fields[p]);
        // Copied just before the completing call, since that call replaces the stored percentage
        // with the new one.
        const std::vector<float> used(Obj->WaterPercentage.begin(), Obj->WaterPercentage.end());
        Fill(Obj, "temperature", temperature, false, &water);  // the last property brings it
        return used;
    };
    const Array3D<float> first = Pattern(*Map, 0.3f), second = Pattern(*Map, 0.5f), third = Pattern(*Map, 0.7f);
    cycle(first);  // the completing call brings the first copy
    EXPECT_EQ(std::vector<float>(Obj->WaterPercentage.begin(), Obj->WaterPercentage.end()),
              AtWaterPoints(*Map, first));
    EXPECT_EQ(cycle(second), AtWaterPoints(*Map, first));  // the second cycle ran on the first copy
    EXPECT_EQ(cycle(third), AtWaterPoints(*Map, second));
    EXPECT_EQ(std::vector<float>(Obj->WaterPercentage.begin(), Obj->WaterPercentage.end()),
              AtWaterPoints(*Map, third));

    // Apply: every water point changes by a sixth of the change, open or not.
    Map->OpenPoints3D.Fill(0);
    // Works on a copy, so that fields[0] still holds the old values for the comparison.
    Array3D<float> field = fields[0];
    const int p = MI::PropertyIndexNumber(Obj, SedimentList()[0]);
    // 600 seconds of a 3600-second step is the factor 1/6.
    Apply(Obj, SedimentList()[0], field, 600.0f);
    const std::vector<float> old = AtWaterPoints(*Map, fields[0]), now = AtWaterPoints(*Map, field);
    for (int n = 1; n <= WaterPoints; ++n)
        EXPECT_EQ(now[n - 1], static_cast<float>(old[n - 1] +
                                                  static_cast<double>(Obj->ConcentrationIncrement(p, n)) * 600.0 / 3600.0))
            << n;
}

// No call brings a water percentage, and the loop leaves out the last variable, so the final call
// is the one that starts the step and finds no copy to run on.
TEST_F(ModuleInterfaceTest, SedimentRunBeforeAnyWaterPercentageStops) {
    Construct("SedimentQualityModel", SedimentList());
    Array3D<float> temperature = Pattern(*Map, 18.0f), field = Pattern(*Map, 2.0f);
    Fill(Obj, "temperature", temperature);
    const std::vector<std::string> list = SedimentList();
    for (std::size_t p = 0; p + 1 < list.size(); ++p) Fill(Obj, list[p], field);
    EXPECT_STOP(Fill(Obj, list.back(), field), "UnfoldWaterPercentage - ModuleInterface. ERR01");
}

// ---------------------------------------------------------------------------
// Property indices and rate fluxes.

TEST_F(ModuleInterfaceTest, PropertyIndexNumber) {
    WriteFile("wq.dat", SwitchLines("NITROGEN OXYGEN EXPLICIT") + "DTSECONDS : 3600\n");
    std::vector<std::string> list = NitrogenPhytoList();
    std::erase(list, "phytoplankton");
    Construct("WaterQuality", list);
    const WQ::WQPropertyIndex& x = Obj->ObjWaterQuality->PropertyIndex;
    EXPECT_EQ(MI::PropertyIndexNumber(Obj, "ammonia"), x.Ammonia);
    EXPECT_EQ(MI::PropertyIndexNumber(Obj, "oxygen  "), x.Oxygen);
    // The same index is passed straight to the model for this name in
    // WaterQualityRateFluxPerSecond.
    EXPECT_EQ(MI::PropertyIndexNumber(Obj, "grossprod"), 50);
    // Three ways to be unknown: a variable switched off, a property the model never has, and a
    // wrong case.
    for (const char* name : {"phytoplankton", "cohesive sediment", "Ammonia"}) {
        SCOPED_TRACE(name);
        Output().Clear();
        EXPECT_STOP(MI::PropertyIndexNumber(Obj, name), "Function PropertyIndexNumber; Module ModuleInterface. ERR03");
        EXPECT_EQ(Output().Out(), "\n Inconsistency between Interface and WaterQuality.\n");
    }

    Construct("SedimentQualityModel", SedimentList(), &Other);
    // Not const, unlike x above, because an index is overwritten below to imitate a variable that
    // is not simulated.
    SQ::SQPropertyIndex& s = Other->ObjSedimentQuality->PropertyIndex;
    EXPECT_EQ(MI::PropertyIndexNumber(Other, "nitrogen gas"), s.NitrogenGas);
    EXPECT_EQ(MI::PropertyIndexNumber(Other, "heterotrophic microorganism nitrogen"), s.HeterotrophicN);
    // A variable the model does not simulate reports the absent index.
    s.LabileOrganicC = NullInt;
    for (const char* name : {"particulate organic carbon", "grossprod"}) {
        SCOPED_TRACE(name);
        Output().Clear();
        // Both models print the same line; the stop number tells them apart, ERR03 for water
        // quality and ERR04 for sediment.
        EXPECT_STOP(MI::PropertyIndexNumber(Other, name), "Function PropertyIndexNumber; Module ModuleInterface. ERR04");
        EXPECT_EQ(Output().Out(), "\n Inconsistency between Interface and WaterQuality.\n");
    }
}

TEST_F(ModuleInterfaceTest, WaterQualityRateFluxPerSecond) {
    Construct("WaterQuality", NitrogenPhytoList());
    WaterFields f = MakeWaterFields(*Map);
    Fill(Obj, "temperature", f.Fields["temperature"]);
    Fill(Obj, "salinity", f.Fields["salinity"]);
    for (const std::string& name : NitrogenPhytoList()) Fill(Obj, name, f.Fields[name], true);

    MI::ConstView3D view, first;
    int stat = -1;
    // Each interface has one rate field, which every successful call refills, so after the
    // grossprod call first shows the new rates too. A caller must use or copy a rate before asking
    // for the next.
    MI::GetRateFlux(Obj, "ammonia", "nitrite", first, &stat);
    ASSERT_EQ(stat, SUCCESS_);
    MI::GetRateFlux(Obj, "grossprod", "ammonia", view, &stat);
    ASSERT_EQ(stat, SUCCESS_);
    EXPECT_EQ(Obj->Header.ReadLock, false);
    EXPECT_EQ(first.Data(), view.Data());  // both name the one field

    Array1DView<const float> r;
    // The raw rates of the model, one per water cell, are read as a view that has to be handed
    // back with UngetWQRateFlux. The interface call needs no such return, as it leaves no read
    // lock.
    WQ::GetWQRateFlux(Obj->ObjWaterQuality, 50, MI::PropertyIndexNumber(Obj, "ammonia"), r, &stat);
    ASSERT_EQ(stat, SUCCESS_);
    const Size3D& w = Map->ObjGeometry->WorkSize;
    int n = 0;
    for (int k = w.KLB; k <= w.KUB; ++k)
        for (int j = w.JLB; j <= w.JUB; ++j)
            for (int i = w.ILB; i <= w.IUB; ++i) {
                if (Map->WaterPoints3D(i, j, k) != 1) {
                    EXPECT_EQ(view(i, j, k), NullReal);
                    continue;
                }
                ++n;
                // Rate times cell volume over the model step. Cell (1, 1, 1) has volume 1000 + 1 +
                // 10 + 100 = 1111, so its rate is multiplied by 1111 / 3600, about 0.309.
                EXPECT_EQ(view(i, j, k),
                          static_cast<float>(r(n) * Map->ObjGeometry->CellVolume(i, j, k) / 3600.0));
            }
    EXPECT_EQ(n, WaterPoints);
    WQ::UngetWQRateFlux(Obj->ObjWaterQuality, r, &stat);

    MI::Read_Lock(Obj);  // a second reader
    MI::GetRateFlux(Obj, "ammonia", "nitrite", view, &stat);
    EXPECT_EQ(stat, SUCCESS_);
    // Another reader does not hinder the call, and the count is still that one reader afterwards.
    EXPECT_EQ(Obj->Header.Readers, 1);
    MI::Read_Unlock(Obj);

    MI::Write_Lock(Obj);
    MI::GetRateFlux(Obj, "ammonia", "nitrite", view, &stat);
    EXPECT_EQ(stat, WRITE_LOCKED_);
    // A refused call hands back a null view, so a caller cannot go on with the rates of an earlier
    // call.
    EXPECT_TRUE(view.IsNull());
    MI::Write_Unlock(Obj);
}

TEST_F(ModuleInterfaceTest, GrossProductionWithoutPhytoplanktonStops) {
    WriteFile("wq.dat", SwitchLines("NITROGEN OXYGEN EXPLICIT") + "DTSECONDS : 3600\n");
    std::vector<std::string> list = NitrogenPhytoList();
    // The list still names phytoplankton although the model has it switched off; construction
    // accepts the extra name, and the stops come only when it is used.
    Construct("WaterQuality", list);
    MI::ConstView3D view;
    EXPECT_STOP(MI::GetRateFlux(Obj, "grossprod", "ammonia", view), "SUBROUTINE GetRateFlux; Module ModuleInterface. ERR03");
    EXPECT_EQ(Obj->Header.ReadLock, false);
    // The map is looked at as well, because a lock left on it would hold up its other users.
    EXPECT_EQ(Map->Header.ReadLock, false);
    // The switched-off variable is no name of the model, for rates and changes alike.
    Output().Clear();
    EXPECT_STOP(MI::GetRateFlux(Obj, "phytoplankton", "ammonia", view),
                "Function PropertyIndexNumber; Module ModuleInterface. ERR03");
    EXPECT_EQ(Output().Out(), "\n Inconsistency between Interface and WaterQuality.\n");
    Array3D<float> field = Pattern(*Map, 1.0f);
    EXPECT_STOP(Apply(Obj, "phytoplankton", field, 600.0f), "Function PropertyIndexNumber; Module ModuleInterface. ERR03");
    EXPECT_EQ(ReadyState(&Obj->Header), IDLE_);
    EXPECT_EQ(Map->Header.ReadLock, false);
}

// The diagnostic has an index for rates but no row among the eight variables, so there is no
// concentration change to add and the apply call stops.
TEST_F(ModuleInterfaceTest, DiagnosticHasNoChangeToApply) {
    Construct("WaterQuality", NitrogenPhytoList());
    Array3D<float> field = Pattern(*Map, 1.0f);
    const Array3D<float> old = field;
    Output().Clear();
    EXPECT_STOP(Apply(Obj, "grossprod", field, 600.0f), "Modify_Interface - ModuleInterface - ERR09");
    EXPECT_EQ(Output().Out(), "\n Inconsistency between Interface and WaterQuality.\n");
    // The field must be untouched by the stopped call; old is a copy of it, so both ranges have
    // the same length.
    EXPECT_TRUE(std::equal(field.begin(), field.end(), old.begin()));
}

TEST_F(ModuleInterfaceTest, SedimentRateFluxVolumes) {
    Construct("SedimentQualityModel", SedimentList());
    std::vector<Array3D<float>> fields;
    for (std::size_t p = 0; p < SedimentList().size(); ++p) fields.push_back(Pattern(*Map, 1.0f + p));
    Array3D<float> temperature = Pattern(*Map, 18.0f), water = Pattern(*Map, 0.4f);
    // Brings the water percentage with the first call, so that a copy is there when the last
    // variable starts the step.
    Fill(Obj, "temperature", temperature, false, &water);
    for (std::size_t p = 0; p < fields.size(); ++p) Fill(Obj, SedimentList()[p], fields[p]);

    const Array3D<double>& volume = Map->ObjGeometry->CellVolume;
    Array3D<double> dry(volume.GetBounds(), 0.0);
    // Walks both arrays in step and makes the dry volume three times the cell volume, so that
    // using the wrong one gives a different rate.
    for (auto [d, v] = std::pair{dry.begin(), volume.begin()}; d != dry.end(); ++d, ++v) *d = *v * 3.0;
    const Array3D<float> factor = Pattern(*Map, 0.5f);
    const MI::View3DReal8 waterVolume = volume, dryVolume = dry;
    const MI::ConstView3D factorView = factor;

    MI::ConstView3D view;
    // The sediment rate needs a volume: none at all stops, and so does a dry volume without its
    // factor.
    EXPECT_STOP(MI::GetRateFlux(Obj, "ammonia", "nitrate", view), "SUBROUTINE GetRateFlux; Module ModuleInterface. ERR05");
    EXPECT_STOP(MI::GetRateFlux(Obj, "ammonia", "nitrate", view, nullptr, nullptr, &dryVolume),
                "SUBROUTINE GetRateFlux; Module ModuleInterface. ERR05");

    Array1DView<const float> r;
    int stat = -1;
    const int ammonia = MI::PropertyIndexNumber(Obj, "ammonia"), nitrate = MI::PropertyIndexNumber(Obj, "nitrate");
    SQ::GetSedimentQualityRateFlux(Obj->ObjSedimentQuality, ammonia, nitrate, r, &stat);
    ASSERT_EQ(stat, SUCCESS_);
    // Copied out before the view is handed back to the model.
    const std::vector<float> rates(r.begin(), r.end());
    SQ::UngetSedimentQualityRateFlux(Obj->ObjSedimentQuality, r, &stat);

    struct Case {
        const char* Name;
        const MI::View3DReal8* Water;
        const MI::View3DReal8* Dry;
        const MI::ConstView3D* Factor;
        // True where the expected volume is factor times dry volume and not the water volume.
        bool Product;
    };
    // With all three given, the product wins. In cell (1, 1, 1) the water volume is 1111, while
    // the product is 0.5555 x 3333, about 1851.5, so the two choices cannot be confused.
    const Case cases[] = {{"water volume", &waterVolume, nullptr, nullptr, false},
                          {"dry volume and factor", nullptr, &dryVolume, &factorView, true},
                          {"all three", &waterVolume, &dryVolume, &factorView, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        MI::GetRateFlux(Obj, "ammonia", "nitrate", view, &stat, c.Water, c.Dry, c.Factor);
        ASSERT_EQ(stat, SUCCESS_);
        const Size3D& w = Map->ObjGeometry->WorkSize;
        int n = 0;
        for (int k = w.KLB; k <= w.KUB; ++k)
            for (int j = w.JLB; j <= w.JUB; ++j)
                for (int i = w.ILB; i <= w.IUB; ++i) {
                    if (Map->WaterPoints3D(i, j, k) != 1) continue;
                    ++n;
                    const double v = c.Product ? static_cast<double>(factor(i, j, k)) * dry(i, j, k) : volume(i, j, k);
                    EXPECT_EQ(view(i, j, k), static_cast<float>(static_cast<double>(rates[n - 1]) * v / 3600.0));
                }
    }
}

}  // namespace
