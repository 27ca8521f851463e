// Checks of what a study asks for, as a user meets them: a mistake that the
// run can go on with is a warning on the console and in the message log; one
// it cannot go on with stops, and the line after the stop names the keyword
// the check is about (its value or its absence, its file and what named the
// file), whatever was read last. What the console explains before a stop is
// in the message log too.
#include "ModelProgramFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tidra::test {
inline namespace TIDRA_FILE_ID {

// One spoilt study and what its run must say. The test writes a sound run 1, lets Spoil change its
// files, starts run number Run, and then takes one of two paths: an empty Text means a warning and
// exit code 0, a filled one a stop and exit code 1.
struct CheckCase {
    std::string Name;
    std::function<void(const Simulation&)> Spoil;
    // A stop: its line on the console, its line in the log when not that
    // one (a fatal report's), and what to fix, given the study's folder and
    // the run's working folder. No stop text: the run goes on to its end.
    std::string Text;
    // Left empty, the log is expected to hold Text itself. The cases whose Text is Fatal fill it,
    // since their log line names the routine that stopped.
    std::string Logged;
    // Builds the expected last line. It is a function because the folders it names exist only once
    // the test runs, while the cases are built before that.
    std::function<std::string(const std::string& root, const std::string& exe)> Fix;
    // Lines the log holds before the stop, or the warning the console and
    // the log hold.
    std::vector<std::string> Explained;
    // Also picks the log that is read, Error_and_Messages_<Run>.log. A case with 2 has to write
    // run 2 in its Spoil, as the test itself writes only run 1.
    int Run = 1;
};



const std::string ClosureModel = "MODTURB : turbulence_equation\nMODVISH : constant\nVISCOSITY_H : 5\n";

// Three files have to agree: the turbulence data selects the closure, the namelist holds its
// options, and the file-name list gets the TURB_GOTM key that leads to the namelist.
void UseClosure(const Simulation& s, const std::string& namelist) {
    WriteFile(s.Data("Turbulence_1.dat"), ClosureModel);
    WriteFile(s.Data("gotmturb_1.inp"), namelist);
    Append(s.Data("Nomfich_1.dat"), Key("TURB_GOTM", "..\\data\\gotmturb_1.inp"));
}

// Call AddParticles first: the block goes in just before the <EndOrigin> it looks for, so that the
// property belongs to the origin. The block must end with a newline, or the closing tag would join
// its last line.
void AddProperty(const Simulation& s, const std::string& block) {
    Replace(s.Data("Particles_1.dat"), "<EndOrigin>", "<<BeginProperty>>\n" + block + "<<EndProperty>>\n<EndOrigin>");
}

// The DT check's stop, with the fix it names.
CheckCase TimeStep(const std::string& name, const std::string& line, const std::string& fixed) {
    // The lambdas capture the strings by value, since they run long after this function has
    // returned. An empty line takes DT out of the file, which gives the case of the missing
    // keyword.
    return {name, [line](const Simulation& s) { Replace(s.Data("Model_1.dat"), "DT : 60\n", line); },
            "Subroutine Construct_Model; Module ModuleModel. ERR02d.", "",
            [fixed](const std::string& root, const std::string& exe) {
                return fixed + " (a time step of more than 0 s is needed), in " + root + "/data/Model_1.dat" +
                       Named(exe, "IN_MODEL");
            },
            {}};
}

// Each entry spoils one thing and leaves the rest of the study sound, so that the stop or warning
// can only be about that. The limits quoted in the texts (columns 1 to 8, layers 1 to 2) are those
// of the study the test body writes.
std::vector<CheckCase> Cases() {
    using S = const Simulation&;
    using R = const std::string&;
    return {
        // Cells and depths the grid does not have.
        {"RiverOnLand",
         [](S s) {
             // The discharge has to be added before its cell can be changed. Row 1 of the basin is
             // land but still inside the grid, hence a warning and not a stop.
             AddDischarge(s);
             Replace(s.Data("Discharges_1.dat"), "I_CELL : 3", "I_CELL : 1");
         },
         "", "", nullptr,
         {"WARNING    KEYWORD    Line 1 of ..\\data\\Discharges_1.dat: discharge River at cell I = 1, J = 3, K = 1 is on "
          "land: its water and what it carries do not enter the model."}},
        {"RiverOutsideTheGrid",
         [](S s) {
             AddDischarge(s);
             Replace(s.Data("Discharges_1.dat"), "J_CELL : 3", "J_CELL : 40");
         },
         "Subroutine Construct_Discharges; ModuleDischarges. ERR02.", "",
         [](R root, R exe) {
             return "Value of J_CELL of discharge River refused: 40 (the grid's columns run from 1 to 8), in " + root +
                    "/data/Discharges_1.dat" + Named(exe, "DISCHARG");
         },
         {"Discharge outside the grid : River", "Cell I = 3, J = 40, K = 1"}},
        {"RiverBelowTheLayers",
         [](S s) {
             AddDischarge(s);
             Replace(s.Data("Discharges_1.dat"), "K_CELL : 1", "K_CELL : 3");
         },
         "Subroutine Construct_Discharges; ModuleDischarges. ERR02.", "",
         [](R root, R exe) {
             return "Value of K_CELL of discharge River refused: 3 (the grid's layers run from 1 to 2), in " + root +
                    "/data/Discharges_1.dat" + Named(exe, "DISCHARG");
         },
         {"Discharge outside the grid : River", "Cell I = 3, J = 3, K = 3"}},
        {"OriginBelowTheBottom",
         [](S s) {
             // The bottom of 6.00 m in the warning is that of column 4, 5 + 0.25 x 4; a depth of
             // 40 m lies well below it.
             AddParticles(s);
             Replace(s.Data("Particles_1.dat"), "DEPTH_METERS : 2", "DEPTH_METERS : 40");
         },
         "", "", nullptr,
         {"WARNING    KEYWORD    Line 3 of ..\\data\\Particles_1.dat: origin outfall: DEPTH_METERS 40.00 m is below the "
          "bottom at 6.00 m (cell I = 5, J = 4); its particles start near the bottom."}},
        // Codes and names that select no method.
        {"LengthScaleMethodOfNone",
         [](S s) {
             // The other namelist groups are given but empty, so that len_scale_method is the only
             // option set and the only one that can be refused.
             UseClosure(s, "&turbulence\n len_scale_method = 99,\n/\n&turb_parameters\n/\n&keps\n/\n&my\n/\n"
                           "&stabfunc\n/\n&iw\n/\n");
         },
         "init_turbulence", "",
         [](R root, R exe) {
             return "Value of LEN_SCALE_METHOD refused: 99 (accepted: 1 to 9), in " + root + "/data/gotmturb_1.inp" +
                    Named(exe, "TURB_GOTM");
         },
         {"FATAL ERROR: LEN_SCALE_METHOD must be 1 to 9 in \"..\\data\\gotmturb_1.inp\""}},
        {"TurbulenceModelOfNone",
         [](S s) { WriteFile(s.Data("Turbulence_1.dat"), "MODTURB : turbulence_equatio\nVISCOSITY_V : 0.001\n"); },
         "Subroutine TurbulenceOptions; module ModuleTurbulence. ERR02.", "",
         [](R root, R exe) {
             return "Value of MODTURB refused: turbulence_equatio (accepted: constant, leendertsee, backhaus, "
                    "pacanowski, nihoul, turbulence_equation), in " +
                    root + "/data/Turbulence_1.dat" + Named(exe, "IN_TURB");
         },
         {}},
        {"DensityMethodOfNone",
         [](S s) { Append(s.Data("WaterProperties_1.dat"), "DENSITY_METHOD : 7\n"); }, Fatal,
         "FATAL      KEYWORD    ConstructDensity; ModuleWaterProperties. ERR02..",
         [](R root, R exe) {
             return "Value of DENSITY_METHOD refused: 7 (accepted: 1, 2 or 3), in " + root +
                    "/data/WaterProperties_1.dat" + Named(exe, "DISPQUAL");
         },
         {}},
        // Stops that name the keyword they are about, not the last one read.
        TimeStep("NegativeTimeStep", "DT : -60\n", "Value of DT refused: -60"),
        TimeStep("NullTimeStep", "DT : 0\n", "Value of DT refused: 0"),
        TimeStep("NoTimeStep", "", "Keyword DT missing"),
        {"ParticlePropertyWithoutAmbient",
         [](S s) {
             // The order matters: AddProperty needs the origin that AddParticles writes. The block
             // has no AMBIENT_CONC, and the study has no water property of that name to take its
             // place.
             AddParticles(s);
             AddProperty(s, "NAME : fecal coliforms\nUNITS : MPN/100ml\nCONCENTRATION : 1e6\n");
         },
         "ConstructOrigins - ModuleLagrangian - ERR14b", "",
         [](R root, R exe) {
             return "Keyword AMBIENT_CONC missing from property fecal coliforms (no water property of that name gives "
                    "the concentration around), in " +
                    root + "/data/Particles_1.dat" + Named(exe, "PARTIC_DATA");
         },
         {"No Ambient Concentration for the Property : fecal coliforms"}},
        {"FloatingOriginWithoutWind",
         [](S s) {
             // FLOAT is put in after TURB_V, a line of the origin's block, because it is a keyword
             // of the origin and not of the whole file.
             AddParticles(s);
             Replace(s.Data("Particles_1.dat"), "TURB_V : Constant\n", "TURB_V : Constant\nFLOAT : 1\n");
         },
         "ReadLockExternalVar - ModuleLagrangian - ERR14", "",
         [](R root, R exe) {
             // The two settings that clash are in different files, so the line names both, each
             // with the key of the file-name list that led to it.
             return "Value of FLOAT of origin outfall refused: 1 (a floating particle moves with the wind), in " +
                    root + "/data/Particles_1.dat" + Named(exe, "PARTIC_DATA") + "; WIND not given, in " + root +
                    "/data/Hydrodynamic_1.dat" + Named(exe, "IN_DAD3D");
         },
         {"The Lagrangian Model needs Wind Velocity (Floating Particle)"}},
        {"PropertyDischargesWithoutWaterDischarges",
         [](S s) {
             Append(s.Data("WaterProperties_1.dat"),
                    "<beginproperty>\nNAME : salinity\nUNITS : psu\nDEFAULTVALUE : 35\nDISCHARGES : 1\n"
                    "<endproperty>\n");
         },
         Fatal, "FATAL      KEYWORD    Construct_Sub_Modules - WaterProperties - ERR02.",
         [](R root, R exe) {
             return "Value of DISCHARGES of property salinity refused: 1 (the discharges bring a property with their "
                    "water: WATER_DISCHARGES : 1 is needed in the hydrodynamic data file), in " +
                    root + "/data/WaterProperties_1.dat" + Named(exe, "DISPQUAL") + "; WATER_DISCHARGES not given, in " +
                    root + "/data/Hydrodynamic_1.dat" + Named(exe, "IN_DAD3D");
         },
         {"WARNING    KEYWORD    You need to define a water discharges in the hydrodynamic input."}},
        {"ChildStartsAfterItsFatherEnds",
         [](S s) {
             // The father runs here, since the child reads the final state it leaves. That state
             // is of 00:10:00 and the child starts at 00:20:00, so the log's DT_error is 10 - 20
             // minutes = -600 s.
             RunModel(s, 1);
             s.WriteRun({.Number = 2, .Father = 1, .Start = "2000 1 1 0 20 0", .End = "2000 1 1 0 30 0"});
         },
         Fatal, "FATAL      KEYWORD    Read_Final_Hydrodynamic_File; ModuleHydrodynamic. ERR05..",
         [](R root, R exe) {
             return "Value of START refused: 2000 1 1 0 20 0 (the final state it starts from is of 2000 1 1 0 10 0), "
                    "in " +
                    root + "/data/Model_2.dat" + Named(exe, "IN_MODEL");
         },
         {"The end time of the previous run is different from the start time of this run", "Date in the file",
          "DT_error   -600.0000"},
         2},
        {"LayerThicknessLineCut", [](S s) { s.WriteRun({.Number = 1, .Layers = 120}); },
         "Layer Thickness not defined: the LAYERTHICKNESS line is longer than 1024 characters and was cut", "",
         [](R root, R exe) {
             // The stop shows the first nine values only: the one here and eight from the loop,
             // each 1/120 to six decimals.
             std::string shown = "0.008333";
             for (int n = 1; n < 9; ++n) shown += " 0.008333";
             // A value and its space take 9 characters, so 120 of them need about 1080 and cannot
             // fit in 1024; the 112 that are read take 1008.
             return "Value of LAYERTHICKNESS of domain 1 refused: " + shown +
                    "... (112 values, 120 needed: a thickness for each of the LAYERS : 120, bottom layer first; the "
                    "line is longer than 1024 characters and was cut), in " +
                    root + "/data/Geometry_1.dat" + Named(exe, "DOMAIN");
         },
         {"WARNING    KEYWORD    Line 6 of ..\\data\\Geometry_1.dat is longer than 1024 characters: only its first "
          "1024 are read."}},
    };
}

// GoogleTest finds this by the namespace of CheckCase, so it has to stay beside the struct.
// Without it a failure would print the case as raw bytes.
void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.Name; }


// Accepts the line with or without one leading space, since the console's lines begin with one and
// the log's do not; blanks at the end do not count.
bool Holds(const std::vector<std::string>& lines, const std::string& line) {
    for (const std::string& l : lines)
        if (TrimRight(l) == line || TrimRight(l) == " " + line) return true;
    return false;
}

class ModelProgramChecks : public TempDirTest, public ::testing::WithParamInterface<CheckCase> {};

// (Short names: the program takes paths of at most 128 characters.)
TEST_P(ModelProgramChecks, SayWhatToFix) {
    const CheckCase& c = GetParam();
    // The expected lines hold full paths and are compared whole, so links in the temporary
    // folder's path are resolved first. Only Dir() goes through canonical, which fails on a path
    // that does not exist.
    const fs::path root = fs::canonical(Dir()) / "Bay";
    Simulation bay(root, OpenBasin(6, 8), TideGauge(3, 8, 0.3f));
    // Written before Spoil, which edits these files. Its end, ten minutes after the start, is also
    // the date the case of the late child relies on.
    bay.WriteRun({.Number = 1, .End = "2000 1 1 0 10 0"});
    // A fatal assertion inside Spoil leaves only the function it is in, so the line after this
    // ends the test before a half-spoilt study is run.
    c.Spoil(bay);
    if (HasFatalFailure()) return;

    const ProgramRun run = RunStopping(bay, c.Run);
    const std::vector<std::string> console = Trimmed(run.Lines());
    const std::vector<std::string> log =
        Trimmed(ReadLines(bay.Exe() / ("Error_and_Messages_" + std::to_string(c.Run) + ".log")));
    // Checked for warnings and stops alike. The search minds the case, so the ReadLockExternalVar
    // of one expected stop does not trip it.
    EXPECT_EQ(run.Console.find("LOCK"), std::string::npos) << run.Console;
    if (c.Text.empty()) {
        // A warning: the run goes on to its end.
        EXPECT_EQ(run.ExitCode, 0) << run.Console;
        for (const std::string& line : c.Explained) {
            EXPECT_TRUE(Holds(log, line)) << line << "\n" << ReadFile(bay.Exe() / "Error_and_Messages_1.log");
            // Cuts the log's prefix "WARNING    KEYWORD    ". The search starts at 10, the last
            // blank of the first gap, so it finds the gap at 18 and the text begins at 22.
            const std::string onConsole = line.substr(line.find("    ", 10) + 4);
            // The final full stop is left out of the comparison, so the console may show the
            // sentence without it.
            EXPECT_NE(run.Console.find(onConsole.substr(0, onConsole.size() - 1)), std::string::npos)
                << onConsole << "\n" << run.Console;
        }
        return;
    }
    EXPECT_EQ(run.ExitCode, 1) << run.Console;
    const std::string logged = c.Logged.empty() ? c.Text : c.Logged;
    const std::string fix = c.Fix ? c.Fix(root.string(), bay.Exe().string()) : std::string();
    // The checks below index size() - 2, which would wrap round on fewer than two lines; hence
    // ASSERT and not EXPECT.
    ASSERT_GE(console.size(), 2u) << run.Console;
    ASSERT_GE(log.size(), 2u);
    // With a fix the places are exact: the stop is the last line but one and the fix the last, on
    // the console and in the log. Without one the two lines may stand anywhere.
    if (c.Fix) {
        EXPECT_EQ(console[console.size() - 2], " " + c.Text) << run.Console;
        EXPECT_EQ(console.back(), " " + fix) << run.Console;
        EXPECT_EQ(log[log.size() - 2], logged);
        EXPECT_EQ(log.back(), fix);
    } else {
        EXPECT_TRUE(Holds(console, c.Text)) << run.Console;
        EXPECT_TRUE(Holds(log, logged)) << ReadFile(bay.Exe() / "Error_and_Messages_1.log");
    }
    // What the console explained is in the log, before the stop.
    std::size_t at = 0;
    // The search never goes back, so the explained lines must stand in the log in the order given.
    // After a line that is not found, at stays at the end and the later ones fail as well.
    for (const std::string& line : c.Explained) {
        while (at < log.size() && TrimRight(log[at]) != line) ++at;
        EXPECT_LT(at, log.size()) << line << " not in the log before the stop";
        // Lines that begin with WARNING need not be on the console in this form, as the prefix
        // belongs to the log.
        EXPECT_TRUE(Holds(console, line) || line.rfind("WARNING", 0) == 0) << line << "\n" << run.Console;
    }
    // The last explained line must come before the log's last line. With nothing explained at is
    // still 0, which passes since the log has two lines or more.
    EXPECT_LT(at, log.size() - 1);
}

// GoogleTest takes only letters, digits and underscores in these names, and no name twice, which
// binds the Name of each new case.
INSTANTIATE_TEST_SUITE_P(Spoilt, ModelProgramChecks, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<CheckCase>& info) { return info.param.Name; });

}  // namespace
}  // namespace tidra::test
