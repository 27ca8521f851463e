// The option checks, the half-step time increments and the set-ups that the
// options call for: baroclinic radiation, time lags and relaxation.
#include "HydrodynamicFixture.h"

#include "foundation/EnterDataErrors.h"
#include "foundation/Text.h"
#include "platform/ReadContext.h"

#include <gtest/gtest.h>

#include <functional>

// Checks the numerical options of an instance, the time increments derived from its clock, and the
// set-ups of baroclinic radiation, time lags and relaxation. Most tests run a table of cases:
// Fresh, then the fields or a keyword file, then one routine, whose fields, console lines or fatal
// message are compared. The order matters, because the clock has to suit the evolution and the
// increments have to be computed before a set-up that takes its default from them. Arrays filled
// by one call are freed, or the record renewed, before the next.
inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;
using namespace ModuleHydrodynamic;
using H = HydrodynamicObject;

// Valid is called after Fresh and before a case makes its own change, so that a refusal can come
// only from that change.
class ModuleHydrodynamicChecks : public HydrodynamicTest {
protected:
    // Options that pass every check.
    void Valid() {
        Hydro.UP_CENTER = Hydro.IMPLICIT_VERTADVECTION = Hydro.IMPLICIT_VERTDIFFUSION = 1.0f;
        Hydro.DISCRETIZATION = 2.0f;
        Hydro.EVOLUTION = Solve_Equations;
        Hydro.UPSTREAM = UpwindScheme;
        Hydro.LOCAL_SOLUTION = 1;
    }
};

// Each check at its boundary: what passes, what warns and what stops.
TEST_F(ModuleHydrodynamicChecks, VerifyNumericalOptions) {
    const std::string m = "Verify_Numerical_Options - Hydrodynamic - ";
    // This pair of options only warns. The case also sets SLOWSTART, which is refused with ERR20
    // when it stands alone on the valid options.
    const std::string tide = "The model is imposing in the open boundary tide together with radiation";
    // One inertial period passes in the default run but warns in a run of 12 hours; two periods
    // warn in the default run as well.
    const std::string ramp = "The RAMP option only work for bigger runs. Check RAMP_START in following files";
    // Comes in addition to the warning above, and like it only with BAROCLINIC on: the same ramp
    // without it passes silently.
    const std::string cont = "You are using the RAMP option with continuous calculus. Check RAMP_START";
    // Given for a submodel with local solution 1, not with 2 or 5.
    const std::string sub = "The model is not using in the flather OBC the submodel as the local solution";
    // A case changes a valid record through Set and names what must follow. Fatal and Warnings are
    // empty by default, so a case with two members must pass without printing.
    struct Case {
        std::string Name;
        std::function<void(H&)> Set;
        std::string Fatal = {};  // the reported message, empty when it passes
        std::vector<std::string> Warnings = {};
        int Type = ModuleEnterData::KEYWORD;
    };
    // The implicit weights are accepted from 0 to 1 with both ends included: 0 passes, 1.0001 and
    // -0.1 stop. DISCRETIZATION takes only the exact values 1 and 2, so 1.5 is refused though it
    // lies between them. LOCAL_SOLUTION runs from 1 to 5, and 2 also needs SUBMODEL. The residual
    // evolution is refused with only one of RESIDUAL and CONTINUOUS and passes with both. WIND 2
    // is refused in a continuous run.
    const std::vector<Case> cases{
        {"valid", [](H&) {}},
        {"2D baroclinic", [](H& h) { h.WorkSize.KUB = 1; h.BAROCLINIC = true; },
         "Don t make sense to run the mode baroclinic in a 2D model - ERR01"},
        {"2D", [](H& h) { h.WorkSize.KUB = 1; }},
        {"tide and radiation", [](H& h) { h.TIDE = true; h.RADIATION = 1; h.SLOWSTART = 1; }, "", {tide}},
        {"UP_CENTER 0", [](H& h) { h.UP_CENTER = 0; }},
        {"UP_CENTER 1.0001", [](H& h) { h.UP_CENTER = 1.0001f; }, m + "ERR04."},
        {"UP_CENTER -0.1", [](H& h) { h.UP_CENTER = -0.1f; }, m + "ERR04."},
        {"VERTADVECTION", [](H& h) { h.IMPLICIT_VERTADVECTION = 1.5f; }, m + "ERR05."},
        {"VERTDIFFUSION", [](H& h) { h.IMPLICIT_VERTDIFFUSION = -1; }, m + "ERR06."},
        {"DISCRETIZATION 1", [](H& h) { h.DISCRETIZATION = 1; }},
        {"DISCRETIZATION 1.5", [](H& h) { h.DISCRETIZATION = 1.5f; }, m + "ERR07."},
        {"DISCRETIZATION 3", [](H& h) { h.DISCRETIZATION = 3; }, m + "ERR07."},
        {"ramp a day", [](H& h) { h.BAROCLINIC = h.RAMP = true; h.INERTIAL_PERIODS = 1; }},
        {"ramp 12 hours", [](H& h) { h.BAROCLINIC = h.RAMP = true; h.INERTIAL_PERIODS = 1; h.EndTime = Date(2003, 6, 1, 12); },
         "", {ramp}},
        {"ramp continuous", [](H& h) { h.BAROCLINIC = h.RAMP = h.CONTINUOUS = true; h.INERTIAL_PERIODS = 2; },
         "", {ramp, cont}},
        {"ramp without baroclinic", [](H& h) { h.RAMP = h.CONTINUOUS = true; h.INERTIAL_PERIODS = 2; }},
        {"residual", [](H& h) { h.EVOLUTION = Residual_hydrodynamic; h.RESIDUAL = true; }, m + "ERR12."},
        {"residual continuous", [](H& h) { h.EVOLUTION = Residual_hydrodynamic; h.CONTINUOUS = true; }, m + "ERR13."},
        {"residual both", [](H& h) { h.EVOLUTION = Residual_hydrodynamic; h.CONTINUOUS = h.RESIDUAL = true; }},
        {"quick implicit", [](H& h) { h.IMPLICIT_HORADVECTION = true; h.UPSTREAM = QuickScheme; }, m + "ERR17."},
        {"surface flux read file", [](H& h) { h.SURFACEWATERFLUX = true; h.EVOLUTION = Read_File; }, m + "ERR18."},
        {"slow start", [](H& h) { h.SLOWSTART = 3600; }, m + "ERR20."},
        {"submodel 1", [](H& h) { h.SUBMODEL = true; h.RADIATION = 2; }, "", {sub}},
        {"submodel 5", [](H& h) { h.SUBMODEL = true; h.RADIATION = 2; h.LOCAL_SOLUTION = 5; }},
        {"submodel 2", [](H& h) { h.SUBMODEL = true; h.RADIATION = 2; h.LOCAL_SOLUTION = 2; }},
        {"local 2 alone", [](H& h) { h.LOCAL_SOLUTION = 2; }, m + "ERR30."},
        {"local 0", [](H& h) { h.LOCAL_SOLUTION = 0; }, m + "ERR29."},
        {"local 6", [](H& h) { h.LOCAL_SOLUTION = 6; }, m + "ERR29."},
        {"baroclinic radiation 3", [](H& h) { h.BAROCLINIC_RADIATION = 3; }, m + "ERR28."},
        {"wind 3", [](H& h) { h.WIND = 3; }, m + "ERR31."},
        {"wind 2 continuous", [](H& h) { h.WIND = 2; h.CONTINUOUS = true; }, m + "ERR32."},
    };
    for (const Case& c : cases) {
        Fresh();
        Valid();
        // The change comes before the clock, because it may alter EVOLUTION, and that decides the
        // divisor of the clock.
        c.Set(Hydro);
        // Solved equations need a clock that halves its steps, the others one that does not.
        Clock(60.0f, Hydro.EVOLUTION == Solve_Equations ? 2.0f : 1.0f);
        // Drops what the preparation printed, so that the comparison below sees the lines of the
        // checks alone.
        Output().Clear();
        if (c.Fatal.empty()) {
            Verify_Numerical_Options(Hydro);
        } else {
            EXPECT_FATAL_REPORT(Verify_Numerical_Options(Hydro), c.Fatal);
        }
        std::vector<std::string> console;
        // Warnings are expected before the fatal line, in the order of the case: the checks go on
        // after a warning.
        for (const std::string& w : c.Warnings)
            for (const std::string& line : Warning(w)) console.push_back(line);
        // The fatal line stands between two empty ones and gets a full stop of its own. A message
        // that ends in ERR04. is therefore printed with two.
        if (!c.Fatal.empty()) {
            console.push_back("");
            console.push_back(std::string(c.Type == ModuleEnterData::KEYWORD ? " FATAL; KEYWORD; " : " FATAL; INTERNAL; ") +
                              c.Fatal + ".");
            console.push_back("");
        }
        // The whole console is compared, so an unexpected warning fails a case as much as a
        // missing one.
        EXPECT_EQ(Output().OutLines(), console) << c.Name;
    }
}

// The equations are solved in half steps: they need a clock that halves its
// steps, and every other evolution one that does not.
TEST_F(ModuleHydrodynamicChecks, SplittingFollowsTheEvolution) {
    const std::string m = "Verify_Numerical_Options - Hydrodynamic - ";
    struct Case {
        int Evolution;
        float Divisor;
        std::string Fatal;  // empty when it passes
    };
    // Both directions are tried: solved equations pass with divisor 2 and give ERR33 with 1, while
    // the other evolutions pass with 1 and give ERR16 with 2.
    for (const Case& c : std::vector<Case>{{Solve_Equations, 2.0f, ""},
                                           {Solve_Equations, 1.0f, m + "ERR33."},
                                           {Read_File, 2.0f, m + "ERR16."},
                                           {Read_File, 1.0f, ""},
                                           {No_hydrodynamic, 2.0f, m + "ERR16."},
                                           {Run_Off, 1.0f, ""}}) {
        SCOPED_TRACE(testing::Message() << c.Evolution << " " << c.Divisor);
        Fresh();
        Valid();
        // Valid sets Solve_Equations, so the evolution of the case has to be written after it.
        Hydro.EVOLUTION = c.Evolution;
        Clock(60.0f, c.Divisor);
        Output().Clear();
        if (c.Fatal.empty()) {
            Verify_Numerical_Options(Hydro);
            EXPECT_EQ(Output().Out(), "");
        } else {
            EXPECT_FATAL_REPORT(Verify_Numerical_Options(Hydro), c.Fatal);
            EXPECT_EQ(Output().OutLines(), (std::vector<std::string>{"", " FATAL; KEYWORD; " + c.Fatal + ".", ""}));
        }
    }
    // A clock that cannot answer stops whatever the evolution.
    for (int evolution : {Solve_Equations, Read_File}) {
        // Clock is not called after this Fresh, so the question about the divisor fails with ERR14
        // before the evolution can matter.
        Fresh();
        Valid();
        Hydro.EVOLUTION = evolution;
        EXPECT_FATAL_REPORT(Verify_Numerical_Options(Hydro), m + "ERR14.");
    }
}

// With solved equations the water level advances by half the clock step. The velocity does so only
// with DISCRETIZATION 2: a step of 60 gives 30 and 30, but 30 and 60 with DISCRETIZATION 1. For
// the other evolutions both take the full step, whatever the discretization.
TEST_F(ModuleHydrodynamicChecks, HalfStepTimeIncrements) {
    struct Case {
        int Evolution;
        float Discretization;
        float WaterLevel, Velocity;
    };
    Clock(60.0f);
    for (const Case& c : std::vector<Case>{{Solve_Equations, 2.0f, 30, 30}, {Solve_Equations, 1.0f, 30, 60},
                                           {Read_File, 2.0f, 60, 60}, {Run_Off, 1.0f, 60, 60}}) {
        Hydro.EVOLUTION = c.Evolution;
        Hydro.DISCRETIZATION = c.Discretization;
        Actualize_HydrodynamicTime(Hydro);
        EXPECT_EQ(Hydro.WaterLevelTimeIncrement, c.WaterLevel);
        EXPECT_EQ(Hydro.VelocityTimeIncrement, c.Velocity);
    }
    // A new clock step reaches the increments at the next call.
    ModuleTime::ActualizeDT(Hydro.TimeID, 20.0f, 1.0f);
    Actualize_HydrodynamicTime(Hydro);
    EXPECT_EQ(Hydro.WaterLevelTimeIncrement, 20.0f);
    // Without its clock the routine cannot ask for the step and stops.
    ModuleTime::KillComputeTime(Hydro.TimeID);
    EXPECT_STOP(Actualize_HydrodynamicTime(Hydro), "Sub. Actualize_HydrodynamicTime - ModuleHydrodynamic - Error01");
}

class ModuleHydrodynamicRadiation : public HydrodynamicTest {};

// An empty data file shows the defaults, and with them that the lists of the characteristic method
// are not made for the default method 2.
TEST_F(ModuleHydrodynamicRadiation, DefaultsAndFields) {
    Load("");
    Construct_RadiaBaroclinic(Hydro);
    EXPECT_EQ(Hydro.CELERITY_TYPE, 1);
    EXPECT_EQ(Hydro.INTERNAL_CELERITY, 2.0f);
    EXPECT_EQ(Hydro.DECAY_IN, 86400.0f);
    // A hundred times the inward decay.
    EXPECT_EQ(Hydro.DECAY_OUT, 8640000.0f);
    EXPECT_EQ(Hydro.MINVEL_BAROCLINIC, 1.0e-6f);
    EXPECT_FALSE(Hydro.NORMAL_BAROCLINIC);
    EXPECT_EQ(Hydro.BAROCLINIC_OBC_DISCRET, 2);
    EXPECT_EQ(Hydro.BAROCLINIC_WAVE_DT, 0.0f);
    EXPECT_FALSE(Hydro.InstantListsNormalX.Allocated());
    for (const Array3D<float>* a : {&Hydro.BaroclinicVelocityU, &Hydro.BaroclinicVelocityUOld, &Hydro.BaroclinicVelocityV,
                                    &Hydro.BaroclinicVelocityVOld, &Hydro.BaroclinicVelocityW,
                                    &Hydro.BaroclinicVelocityWOld}) {
        // The fields cover the full size, border cells included. They start at NullReal, which
        // marks values not yet computed, while the barotropic velocity starts at zero.
        EXPECT_EQ(a->GetBounds(), BoundsOf(Hydro.Size));
        for (float v : *a) ASSERT_EQ(v, NullReal);
    }
    EXPECT_EQ(Hydro.BarotropicVelocityU.GetBounds(), (Bounds<2>{{0, 0}, {11, 21}}));
    for (float v : Hydro.BarotropicVelocityV) ASSERT_EQ(v, 0.0f);
    // The names without a direction are views onto the U or V fields, and the set-up leaves them
    // pointing at nothing.
    EXPECT_TRUE(Hydro.BaroclinicVelocity.IsNull());
    EXPECT_TRUE(Hydro.BarotropicVelocity.IsNull());
    // The log lists the keywords that were asked for. The interval of the stored instants is asked
    // for only with method 3, so it must not appear here, and its field stays at 0.
    const std::vector<std::string> used = ReadLines(ModuleEnterData::UsedKeywordLogName());
    for (const std::string& line : used) EXPECT_EQ(line.find("BAROCLINIC_WAVE_DT"), std::string::npos);
}

// The characteristic method: its lists and the spacing of the stored instants.
TEST_F(ModuleHydrodynamicRadiation, CharacteristicMethod) {
    Clock(60.0f);
    for (float discretization : {1.0f, 2.0f}) {
        Fresh();
        Clock(60.0f);
        Hydro.EVOLUTION = Solve_Equations;
        Hydro.DISCRETIZATION = discretization;
        // Has to run before the set-up, which takes the velocity increment as the default
        // interval. With a clock step of 60 that is 60 for DISCRETIZATION 1 and 30 for 2; the
        // water level increment would be 30 in both.
        Actualize_HydrodynamicTime(Hydro);
        Load("BAROCLINIC_OBC_DISCRET : 3\n");
        Construct_RadiaBaroclinic(Hydro);
        EXPECT_EQ(Hydro.BAROCLINIC_WAVE_DT, discretization == 1.0f ? 60.0f : 30.0f);
        // Each count is ten times a side of the grid: 10 rows and 20 columns for the normal lists,
        // 21 and 11, one more than the cells, for the tangent ones.
        EXPECT_EQ(Hydro.InstantListsNormalX.Size(), 100u);
        EXPECT_EQ(Hydro.InstantListsNormalY.Size(), 200u);
        EXPECT_EQ(Hydro.InstantListsTangentX.Size(), 210u);
        EXPECT_EQ(Hydro.InstantListsTangentY.Size(), 110u);
        EXPECT_EQ(Hydro.InstantListsNormalX.LBound(), 1);
        // A list begins with no instants, so both ends of its chain are null.
        for (const BoundaryInstants& head : Hydro.InstantListsTangentY) {
            EXPECT_EQ(head.First, nullptr);
            EXPECT_EQ(head.Last, nullptr);
        }
        EXPECT_TRUE(Hydro.InstantListsNormal.IsNull());
        // The clock is released before Fresh renews the record in the next round.
        ModuleTime::KillComputeTime(Hydro.TimeID);
    }
    // A single row gives negative counts: empty lists.
    Fresh();
    Hydro.Size = Size3D{1, 1, 1, 1, 1, 1};
    // The interval is given in the file, so it is kept at 10 and no time increment is needed.
    Load("BAROCLINIC_OBC_DISCRET : 3\nBAROCLINIC_WAVE_DT : 10\n");
    Construct_RadiaBaroclinic(Hydro);
    EXPECT_EQ(Hydro.BAROCLINIC_WAVE_DT, 10.0f);
    EXPECT_EQ(Hydro.InstantListsNormalX.Size(), 0u);
    EXPECT_EQ(Hydro.InstantListsTangentX.Size(), 0u);
}

TEST_F(ModuleHydrodynamicRadiation, RefusedKeywords) {
    const std::string m = "Construct_RadiaBaroclinic - Hydrodynamic - ";
    struct Case {
        std::string File, Message;
    };
    // CELERITY_TYPE is refused on both sides of its range. The value 0 is accepted by itself but
    // not with method 3. A value that cannot be read gives the code of its own keyword, and the
    // interval gets that far only because method 3 asks for it.
    for (const Case& c : std::vector<Case>{{"CELERITY_TYPE : 3\n", m + "ERR22"},
                                           {"CELERITY_TYPE : -1\n", m + "ERR22"},
                                           {"CELERITY_TYPE : 0\nBAROCLINIC_OBC_DISCRET : 3\n", m + "ERR23"},
                                           {"CELERITY_TYPE : x\n", m + "ERR01"},
                                           {"DECAY_OUT : x\n", m + "ERR04"},
                                           {"BAROCLINIC_OBC_DISCRET : 3\nBAROCLINIC_WAVE_DT : x\n", m + "ERR07a"}}) {
        Fresh();
        Load(c.File);
        EXPECT_FATAL_REPORT(Construct_RadiaBaroclinic(Hydro), c.Message);
    }
    Fresh();
    // A logical accepts no 2. The keyword reader itself stops here with its own text, so this case
    // cannot stand in the table of fatal reports.
    Load("NORMAL_BAROCLINIC : 2\n");
    EXPECT_STOP(Construct_RadiaBaroclinic(Hydro), "Subroutine GetData (ReadLogical_New); module ModuleEnterData. ERR03.");
    // Celerity 0 with the implicit method and an unknown method stay accepted.
    Fresh();
    Load("CELERITY_TYPE : 0\nBAROCLINIC_OBC_DISCRET : 5\n");
    Construct_RadiaBaroclinic(Hydro);
    EXPECT_EQ(Hydro.BAROCLINIC_OBC_DISCRET, 5);
    // Only method 3 makes the lists; an unknown number passes without them.
    EXPECT_FALSE(Hydro.InstantListsNormalX.Allocated());
}

class ModuleHydrodynamicTimeLags : public HydrodynamicTest {
protected:
    // Writes the lag file first and then a data file that names it, so a test has to give only the
    // contents of the block.
    void Lags(const std::string& block) {
        WriteFile("lags.dat", block);
        Load("TLAG_FILE : lags.dat\n");
    }
};

TEST_F(ModuleHydrodynamicTimeLags, ReadsTheBlock) {
    // Serves as the lower limit of a lag read from the file: the 0.0 given for cell (3, 7) becomes
    // 30.
    Hydro.WaterLevelTimeIncrement = 30.0f;
    // Covers the reading rules in one file. Text before the block is skipped, 3.9 and 7.2 are cut
    // to row 3 and column 7, and the fourth number of a line is ignored. The second line for cell
    // (5, 6) replaces 3600 by 4000. A second block is not read, so cell (1, 1) keeps the starting
    // value 1.0e-12 and not 50.
    Lags("ignored : 1\n<TlagBegin>\n3.9 7.2 0.0\n5 6 3600 99\n5 6 4000\n<TlagEnd>\n<TlagBegin>\n1 1 50\n<TlagEnd>\n");
    ConstructBlumbergKantha(Hydro);
    EXPECT_EQ(Hydro.TimeLag.GetBounds(), (Bounds<2>{{0, 0}, {11, 21}}));
    EXPECT_EQ(Hydro.TimeLag(3, 7), 30.0f);
    EXPECT_EQ(Hydro.TimeLag(5, 6), 4000.0f);
    EXPECT_EQ(Hydro.TimeLag(1, 1), 1.0e-12f);
    EXPECT_EQ(Hydro.TimeLag(10, 20), 1.0e-12f);
    // The lag file is released once it has been read.
    EXPECT_EQ(Hydro.LagEnterDataID, nullptr);

    // The set-up allocates the field itself, so the earlier one has to go first.
    Hydro.TimeLag.Deallocate();
    // A block without lines is accepted and leaves every cell at the starting value.
    Lags("<TlagBegin>\n<TlagEnd>\n");
    ConstructBlumbergKantha(Hydro);
    for (int j = 1; j <= 20; ++j)
        for (int i = 1; i <= 10; ++i) ASSERT_EQ(Hydro.TimeLag(i, j), 1.0e-12f);
}

TEST_F(ModuleHydrodynamicTimeLags, Stops) {
    const std::string m = "ConstructBlumbergKantha - Hydrodynamic - ";
    struct Case {
        std::string Block, Message;
    };
    // Rows go from 1 to 10 and columns from 1 to 20. Row 0 and row 11 lie inside the allocated
    // bounds but are border cells, and are refused too. A line with fewer than three values, an
    // empty one included, gives ERR09, and words in place of numbers give ERR08.
    for (const Case& c : std::vector<Case>{{"<TlagBegin>\n0 5 100\n<TlagEnd>\n", m + "ERR10"},
                                           {"<TlagBegin>\n11 5 100\n<TlagEnd>\n", m + "ERR10"},
                                           {"<TlagBegin>\n1 21 100\n<TlagEnd>\n", m + "ERR10"},
                                           {"<TlagBegin>\n1 5\n<TlagEnd>\n", m + "ERR09"},
                                           {"<TlagBegin>\n\n<TlagEnd>\n", m + "ERR09"},
                                           {"<TlagBegin>\none two three\n<TlagEnd>\n", m + "ERR08"}}) {
        // A refused block leaves the field allocated, so it is freed before each case.
        Hydro.TimeLag.Deallocate();
        Lags(c.Block);
        EXPECT_FATAL_REPORT(ConstructBlumbergKantha(Hydro), c.Message);
        // The lag file is released even when a line of it is refused, so the next case can open
        // its own.
        EXPECT_EQ(Hydro.LagEnterDataID, nullptr) << c.Block;
    }
    Hydro.TimeLag.Deallocate();
    // A valid line outside the labels does not count: without a block the set-up prints how the
    // file should look and then reports ERR06.
    Lags("1 1 1\n");
    Output().Clear();
    EXPECT_FATAL_REPORT(ConstructBlumbergKantha(Hydro), m + "ERR06");
    const std::vector<std::string> lines = Output().OutLines();
    // The range of eight lines taken below needs at least that many. The fatal report follows them
    // and is not compared here.
    ASSERT_GE(lines.size(), 8u);
    const std::vector<std::string> expected{"",
                                            " Error reading file: " + CutPad("lags.dat", 128),
                                            "     Values should be detween labels:",
                                            "         <TlagBegin>",
                                            "             .",
                                            "             .",
                                            "             .",
                                            "         <TlagEnd>"};
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 8), expected);

    Hydro.TimeLag.Deallocate();
    // The file itself is good, so ERR03 can come only from the keyword that does not name it.
    WriteFile("lags.dat", "<TlagBegin>\n1 1 1\n<TlagEnd>\n");
    Load("OTHER : 1\n");
    Output().Clear();
    EXPECT_FATAL_REPORT(ConstructBlumbergKantha(Hydro), m + "ERR03");
    // The keyword missing, reported as the user's, with what wants it.
    EXPECT_NE(Output().Out().find("FATAL; KEYWORD; " + m + "ERR03"), std::string::npos) << Output().Out();
    EXPECT_NE(platform::ReadContextLine().find("RADIATION : 3 relaxes"), std::string::npos)
        << platform::ReadContextLine();
    Hydro.TimeLag.Deallocate();
    // A file that is named but does not exist gets a code of its own, apart from the missing
    // keyword.
    Load("TLAG_FILE : missing.dat\n");
    EXPECT_FATAL_REPORT(ConstructBlumbergKantha(Hydro), m + "ERR04");
}

class ModuleHydrodynamicRelaxation : public HydrodynamicTest {};

// The acceleration field is needed only when BRFORCE is on, so the defaults leave it unallocated.
TEST_F(ModuleHydrodynamicRelaxation, SwitchesAndField) {
    Load("");
    ConstructRelaxation(Hydro);
    EXPECT_FALSE(Hydro.BRCORIOLIS || Hydro.BRROX3 || Hydro.BRTRANSPORT || Hydro.BRVELOCITY || Hydro.BRWATERLEVEL ||
                 Hydro.REF_BOUND_WATERLEVEL || Hydro.BRFORCE);
    EXPECT_EQ(Hydro.RELAX_REF_VEL, 1);
    EXPECT_FALSE(Hydro.RelaxationAcceleration.Allocated());

    Fresh();
    // BRVELOCITY is the one switch left out, because it is refused together with BRFORCE.
    Load("BRFORCE : 1\nBRWATERLEVEL : 1\nBRCORIOLIS : 1\nBRROX3 : 1\nBRTRANSPORT : 1\nRELAX_REF_VEL : 2\n");
    ConstructRelaxation(Hydro);
    EXPECT_TRUE(Hydro.BRFORCE && Hydro.BRWATERLEVEL && Hydro.BRCORIOLIS && Hydro.BRROX3 && Hydro.BRTRANSPORT);
    EXPECT_EQ(Hydro.RELAX_REF_VEL, 2);
    EXPECT_EQ(Hydro.RelaxationAcceleration.GetBounds(), BoundsOf(Hydro.Size));
    for (float v : Hydro.RelaxationAcceleration) ASSERT_EQ(v, NullReal);

    // Relaxing towards the baroclinic velocity with the baroclinic fields.
    Fresh();
    // Reference velocity 3 needs the fields of the baroclinic radiation. With this option at 0 the
    // same file is refused with ERR32.
    Hydro.BAROCLINIC_RADIATION = 1;
    Load("BRFORCE : 1\nRELAX_REF_VEL : 3\n");
    ConstructRelaxation(Hydro);
    EXPECT_TRUE(Hydro.RelaxationAcceleration.Allocated());
}

TEST_F(ModuleHydrodynamicRelaxation, Stops) {
    const std::string m = "ConstructRelaxation - Hydrodynamic - ";
    struct Case {
        std::string File, Message;
    };
    // RELAX_REF_VEL has to lie from 1 to 3, and this is checked even with BRFORCE off, as the
    // second case shows.
    for (const Case& c : std::vector<Case>{{"RELAX_REF_VEL : 0\n", m + "ERR31."},
                                           {"RELAX_REF_VEL : 4\nBRFORCE : 0\n", m + "ERR31."},
                                           {"BRFORCE : 1\nBRVELOCITY : 1\n", m + "ERR18"},
                                           {"BRFORCE : 1\nRELAX_REF_VEL : 3\n", m + "ERR32."},
                                           {"RELAX_REF_VEL : x\n", m + "ERR16a"}}) {
        Fresh();
        Load(c.File);
        EXPECT_FATAL_REPORT(ConstructRelaxation(Hydro), c.Message);
        // Every refusal comes before the allocation, so a stopped set-up leaves no field behind.
        EXPECT_FALSE(Hydro.RelaxationAcceleration.Allocated());
    }
}

}  // namespace
