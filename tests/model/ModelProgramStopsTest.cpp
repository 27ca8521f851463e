// Stops of the model program as a user meets them: a study spoiled in one
// place ends with 1; the console ends with the stop's own text and, on the
// line after it, what to fix (the file, the key of the file-name list or the
// keyword that named it, the keyword and its value); the message log ends with
// the same two lines; and no lock fault shows while the stop unwinds.
#include "ModelProgramFixture.h"

#include "foundation/Text.h"
#include "support/FullDisk.h"
// After the window system's types: the HDF4 headers define some of their names as macros.
#include "ModelProgramExampleFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <regex>
#include <string>
#include <vector>


namespace tidra::test {
inline namespace TIDRA_FILE_ID {

struct StopCase {
    std::string Name;
    std::function<void(const Simulation&)> Spoil;
    std::string Text;    // the stop's own line on the console
    std::string Logged;  // the log's line for it, when not Text (a fatal report's line)
    // What to fix, given the study's folder and the run's working folder.
    std::function<std::string(const std::string& root, const std::string& exe)> Fix;
    int Run = 1;
};



constexpr float Amplitude = 0.3f;  // of the tide at the open boundary
BathymetryFile Basin() { return OpenBasin(6, 8); }
// The latitude as the bathymetry file writes it.
std::string LatitudeOf() {
    const std::string text = Basin().Text();
    const auto at = text.find("LATITUDE   : ") + 13;
    return text.substr(at, text.find('\n', at) - at);
}

std::vector<StopCase> Cases() {
    using S = const Simulation&;
    using R = const std::string&;
    return {
        // The four a new user met first.
        {"DataFileNamedInTheListIsMissing", [](S s) { fs::remove(s.Data("Hydrodynamic_1.dat")); },
         "Subroutine Read_Hydrodynamic_Files_Name; Module ModuleHydrodynamic. ERR02b.", "",
         [](R root, R exe) { return "File not found: " + root + "/data/Hydrodynamic_1.dat" + Named(exe, "IN_DAD3D"); }},
        {"DomainOfATypeThatIsNone", [](S s) { Replace(s.Data("Geometry_1.dat"), "TYPE : SIGMA", "TYPE : SIGMAX"); },
         "Domain Type Invalid", "",
         [](R root, R exe) {
             return "Value of TYPE of domain 1 refused: SIGMAX (accepted: FIXSPACING, SIGMA, LAGRANGIAN, CARTESIAN, "
                    "HARMONIC, FIXSEDIMENT), in " +
                    root + "/data/Geometry_1.dat" + Named(exe, "DOMAIN");
         }},
        {"TidesFileIsMissing",
         [](S s) { Replace(s.Data("Nomfich_1.dat"), "Tides.dat", "NoTides.dat"); },
         "Error calling ConstructEnterData. Subroutine ConstructGauges; Module ModuleGauge. ERR02.", "",
         [](R root, R exe) { return "File not found: " + root + "/NoTides.dat" + Named(exe, "IN_TIDES"); }},
        {"ChildOfAFatherWithoutFinalState", [](S s) { s.WriteRun({.Number = 2, .Father = 1}); }, Fatal,
         "FATAL      KEYWORD    Read_Final_Hydrodynamic_File; ModuleHydrodynamic. ERR01..",
         [](R root, R exe) {
             return "File not found: " + root + "/res/FinalHydrodynamic_1.hyf" + Named(exe, "IN_CNDI");
         },
         2},
        // The file-name list and the files it names.
        {"KeyMissingFromTheList", [](S s) { Replace(s.Data("Nomfich_1.dat"), "IN_DAD3D", "IN_DAD3X"); },
         "Subroutine Read_Hydrodynamic_Files_Name; Module ModuleHydrodynamic. ERR02.", "",
         [](R, R exe) { return "Keyword IN_DAD3D not found in " + exe + "/nomfich.dat"; }},
        {"BathymetryThatCannotBeRead",
         [](S s) {
             fs::remove(s.Root() / "Bathymetry.dat");
             fs::create_directory(s.Root() / "Bathymetry.dat");
         },
         "Subroutine ConstructEnterData1; module ModuleEnterData. ERR06.", "",
         [](R root, R exe) { return "File cannot be read: " + root + "/Bathymetry.dat" + Named(exe, "IN_BATIM"); }},
        {"ClosureFileIsMissing",
         [](S s) {
             Replace(s.Data("Turbulence_1.dat"), "VISCOSITY_V : 0.0010", "MODTURB : turbulence_equation");
             Append(s.Data("Nomfich_1.dat"), Key("TURB_GOTM", "..\\data\\gotmturb_1.inp") +
                                                 Key("TURB_HDF", "..\\res\\TransientTurbulence_1.hdf") +
                                                 Key("TURB_FIN", "..\\res\\FinalTurbulence_1.fin"));
         },
         "Subroutine StartTurbGOTM; Module ModuleTurbGOTM. ERR18.", "",
         [](R root, R exe) { return "File not found: " + root + "/data/gotmturb_1.inp" + Named(exe, "TURB_GOTM"); }},
        // A number that is not one, in each file a run reads.
        {"ModelValueNotANumber", [](S s) { Replace(s.Data("Model_1.dat"), "DT : 60", "DT : abc"); },
         "Subroutine ReadKeywords; Module ModuleModel. ERR05.", "",
         [](R root, R exe) {
             return "Value of DT cannot be read: abc, in " + root + "/data/Model_1.dat" + Named(exe, "IN_MODEL");
         }},
        {"HydrodynamicValueNotANumber", [](S s) { Append(s.Data("Hydrodynamic_1.dat"), "RADIATION : abc\n"); }, Fatal,
         "FATAL      INTERNAL   Construct_Numerical_Options - Hydrodynamic - ERR05..",
         [](R root, R exe) {
             return "Value of RADIATION cannot be read: abc, in " + root + "/data/Hydrodynamic_1.dat" +
                    Named(exe, "IN_DAD3D");
         }},
        {"GeometryValueNotANumber", [](S s) { Replace(s.Data("Geometry_1.dat"), "LAYERS : 2", "LAYERS : two"); },
         "Number of Layers not defined", "",
         [](R root, R exe) {
             return "Value of LAYERS cannot be read: two, in " + root + "/data/Geometry_1.dat" + Named(exe, "DOMAIN");
         }},
        {"TurbulenceValueNotANumber",
         [](S s) { Replace(s.Data("Turbulence_1.dat"), "VISCOSITY_V : 0.0010", "VISCOSITY_V : 0.001O"); },
         "InicConstantVerticalModel - ModuleTurbulence - ERR04", "",
         [](R root, R exe) {
             return "Value of VISCOSITY_V cannot be read: 0.001O, in " + root + "/data/Turbulence_1.dat" +
                    Named(exe, "IN_TURB");
         }},
        {"BottomValueNotANumber", [](S s) { WriteFile(s.Data("Bottom_1.dat"), "RUGOSITY : rough\n"); }, Fatal,
         "FATAL      INTERNAL   Construct_GlobalVariables - Bottom - ERR13.",
         [](R root, R exe) {
             return "Value of RUGOSITY cannot be read: rough, in " + root + "/data/Bottom_1.dat" + Named(exe, "BOT_DAT");
         }},
        {"SurfaceValueNotANumber", [](S s) { WriteFile(s.Data("Surface_1.dat"), "RUGOSITY : smooth\n"); }, Fatal,
         "FATAL      INTERNAL   ConstructGlobal - ModuleSurface ERR01.",
         [](R root, R exe) {
             return "Value of RUGOSITY cannot be read: smooth, in " + root + "/data/Surface_1.dat" +
                    Named(exe, "SURF_DAT");
         }},
        {"WaterPropertiesValueNotANumber",
         [](S s) { WriteFile(s.Data("WaterProperties_1.dat"), "REFERENCE_DENSITY : 1027kg\n"); }, Fatal,
         "FATAL      KEYWORD    ConstructDensity; ModuleWaterProperties. ERR01..",
         [](R root, R exe) {
             return "Value of REFERENCE_DENSITY cannot be read: 1027kg, in " + root + "/data/WaterProperties_1.dat" +
                    Named(exe, "DISPQUAL");
         }},
        {"DischargesValueNotANumber",
         [](S s) {
             AddDischarge(s);
             Replace(s.Data("Discharges_1.dat"), "K_CELL : 1", "K_CELL : top");
         },
         "Subroutine ConstDischargeLoc; Module ModuleDischarges. ERR06.", "",
         [](R root, R exe) {
             return "Value of K_CELL cannot be read: top, in " + root + "/data/Discharges_1.dat" +
                    Named(exe, "DISCHARG");
         }},
        {"ParticlesValueNotANumber",
         [](S s) {
             AddParticles(s);
             Replace(s.Data("Particles_1.dat"), "NBR_PARTIC : 3", "NBR_PARTIC : three");
         },
         "ConstructOrigins - ModuleLagrangian - ERR14", "",
         [](R root, R exe) {
             return "Value of NBR_PARTIC cannot be read: three, in " + root + "/data/Particles_1.dat" +
                    Named(exe, "PARTIC_DATA");
         }},
        {"TidesValueNotANumber", [](S s) { Replace(s.Root() / "Tides.dat", "M2 : ", "M2 : x"); },
         "Error calling GetData, SUBROUTINE ReadHarmonics; Module ModuleGauge. ERR01.", "",
         [](R root, R exe) {
             return "Value of M2 cannot be read: x" + std::to_string(Amplitude) + " 0.0, in " + root + "/Tides.dat" +
                    Named(exe, "IN_TIDES");
         }},
        {"BathymetryValueNotANumber",
         [](S s) { Replace(s.Root() / "Bathymetry.dat", "LATITUDE   : ", "LATITUDE   : north"); },
         "Subroutine LEBAT_FRM_KEYWORDS; Module ModuleBathymetry. ERR47.", "",
         [](R root, R exe) {
             return "Value of LATITUDE cannot be read: north" + LatitudeOf() + ", in " + root + "/Bathymetry.dat" +
                    Named(exe, "IN_BATIM");
         }},
        // Time series: a row whose value is not a number, and a row shorter
        // than the first (too short for the column that the discharge takes
        // its flow from, too).
        {"TimeSeriesRowNotNumbers",
         [](S s) {
             AddDischarge(s);
             Replace(s.Data("River.srw"), "1800 20", "1800 2O");
         },
         "StartTimeSerieInput - ModuleTimeSerie - ERR11", "",
         [](R root, R) {
             return "Line 5 cannot be read: 1800 2O, in " + root + "/data/River.srw, named by DATA_BASE_FILE in " +
                    root + "/data/Discharges_1.dat";
         }},
        {"TimeSeriesRowTooShort",
         [](S s) {
             AddDischarge(s);
             Replace(s.Data("River.srw"), "1800 20", "1800");
         },
         "StartTimeSerieInput - ModuleTimeSerie - ERR28", "",
         [](R root, R) {
             return "Line 5 holds 1 value, 2 needed (every row holds as many as the first row, line 4), in " + root +
                    "/data/River.srw, named by DATA_BASE_FILE in " + root + "/data/Discharges_1.dat";
         }},
    };
}

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.Name; }

class ModelProgramStops : public TempDirTest, public ::testing::WithParamInterface<StopCase> {};

// (Short names: the study's folder is named after the test, and the program
// takes paths of at most 128 characters.)
TEST_P(ModelProgramStops, NameWhatToFix) {
    const StopCase& c = GetParam();
    // The folder as the program sees it (a temporary folder may be reached
    // through a link).
    const fs::path root = fs::canonical(Dir()) / "Bay";
    Simulation bay(root, Basin(), TideGauge(3, 8, Amplitude));
    bay.WriteRun({.Number = 1});
    c.Spoil(bay);
    if (HasFatalFailure()) return;

    const ProgramRun run = RunStopping(bay, c.Run);
    EXPECT_EQ(run.ExitCode, 1) << run.Console;
    const std::string fix = c.Fix(root.string(), bay.Exe().string());
    std::vector<std::string> console = run.Lines();
    while (!console.empty() && console.back().find_first_not_of(' ') == std::string::npos) console.pop_back();
    ASSERT_GE(console.size(), 2u) << run.Console;
    EXPECT_EQ(console[console.size() - 2], " " + c.Text) << run.Console;
    EXPECT_EQ(console.back(), " " + fix) << run.Console;
    // Locks that the stop found taken are given back without a word.
    EXPECT_EQ(run.Console.find("LOCK"), std::string::npos) << run.Console;

    const std::vector<std::string> log = ReadLines(bay.Exe() / "Error_and_Messages_1.log");
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], c.Logged.empty() ? c.Text : c.Logged);
    EXPECT_EQ(log.back(), fix);
    EXPECT_FALSE(fs::exists(bay.Exe() / "Error_and_Messages_2.log"));
}

INSTANTIATE_TEST_SUITE_P(Spoilt, ModelProgramStops, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<StopCase>& info) { return info.param.Name; });

// ---------------------------------------------------------------------------
// A full disk. The tests mount a small tmpfs of their own over a folder of the
// example study (SmallDisk; root only: CI runs as root, they skip elsewhere)
// and unmount it when they end, also when they fail.

// A text that a pattern matches as it stands.
std::string Literally(const std::string& text) {
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    return std::regex_replace(text, special, R"(\$&)");
}

class ModelProgramStopsOnAFullDisk : public ExampleStudyTest {
protected:
    // Run 1 started in Exe(), its console kept outside of it (Exe() may be full).
    ProgramRun RunWithConsoleAside() const {
        ProgramRun run;
        const fs::path console = Dir() / "console.txt";
        const std::string code =
            CommandOutput("cd '" + Exe().string() + "' && ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" '" +
                          TIDRA_MODEL_PROGRAM + "' > '" + console.string() + "' 2>&1 </dev/null; echo $?");
        run.ExitCode = code.empty() ? -1 : std::stoi(code);
        run.Console = ReadFile(console);
        return run;
    }
    fs::path Results() const { return Study() / "res"; }
    // Every HDF file in the results reads: `hdp` lists the data sets of an
    // HDF4 file, `h5dump -H` walks an HDF5 one. The data sets each HDF4 file
    // holds, by name.
    std::map<std::string, std::string> ExpectResultsRead() const {
        std::map<std::string, std::string> held;
        for (const auto& entry : fs::directory_iterator(Results())) {
            const std::string name = entry.path().filename().string();
            const std::string file = "'" + entry.path().string() + "'";
            if (entry.path().extension() == ".hdf") {
                held[name] = CommandOutput("hdp dumpsds -h " + file + " 2>&1; echo rc=$?");
                EXPECT_NE(held[name].find("rc=0"), std::string::npos) << name << "\n" << held[name];
                EXPECT_NE(held[name].find("Variable Name = "), std::string::npos) << name << " holds no data set";
            } else if (entry.path().extension() == ".hdf5") {
                const std::string out = CommandOutput("h5dump -H " + file + " >/dev/null 2>&1; echo $?");
                EXPECT_EQ(out, "0\n") << name << " does not read";
            }
        }
        return held;
    }
    // The run stopped with 1 (no crash) on the line given, the console's and
    // the message log's last, and named nothing it read last.
    void ExpectStoppedOn(const ProgramRun& run, const std::string& log, const std::regex& stop) const {
        EXPECT_EQ(run.ExitCode, 1) << run.Console;
        EXPECT_EQ(run.Console.find("Sanitizer"), std::string::npos) << run.Console;
        EXPECT_EQ(run.Console.find("Last read"), std::string::npos) << run.Console;
        EXPECT_EQ(run.Console.find("HDF5-DIAG"), std::string::npos) << run.Console;
        const std::vector<std::string> console = Trimmed(run.Lines());
        ASSERT_FALSE(console.empty());
        EXPECT_TRUE(std::regex_match(console.back(), stop)) << run.Console;
        if (log.empty()) return;
        const std::vector<std::string> lines = SplitLines(log);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(" " + lines.back(), console.back()) << log;
    }
};

// The disk of the results full when the run starts: the first result file
// cannot be made, and the run stops on the file and the reason, with no file
// left that does not read; the same on a disk that takes no writes. With the
// run's folder full too, the logs cannot be written: the console says so and
// the run stops all the same.
TEST_F(ModelProgramStopsOnAFullDisk, AtTheStartTheStopNamesTheFileAndTheReason) {
    {
        SmallDisk results(Results(), 64 * 1024);
        if (!results.Mounted()) GTEST_SKIP() << "needs root to mount a small file system";
        results.Fill();
        const ProgramRun run = RunFirstStopping();
        ExpectStoppedOn(run, MessageLog(),
                        std::regex(" Cannot create " + Literally(Results().string()) +
                                   "/TransientHydrodynamics_1\\.hdf\\S*: No space left on device\\."));
        for (const auto& entry : fs::directory_iterator(Results()))
            EXPECT_EQ(entry.path().filename(), "filler") << "a file the run could not make is left";
    }
    {
        SmallDisk results(Results(), 64 * 1024, true);
        ASSERT_TRUE(results.Mounted());
        const ProgramRun run = RunFirstStopping();
        ExpectStoppedOn(run, MessageLog(),
                        std::regex(" Cannot create " + Literally(Results().string()) +
                                   "/TransientHydrodynamics_1\\.hdf\\S*: Read-only file system\\."));
    }
    {
        PrepareFirst();
        const std::string list = ReadFile(Exe() / "nomfich.dat");
        SmallDisk exe(Exe(), 64 * 1024);
        SmallDisk results(Results(), 64 * 1024);
        ASSERT_TRUE(exe.Mounted() && results.Mounted());
        WriteFile(Exe() / "nomfich.dat", list);
        // One page is left for the run's lock, none for its logs.
        exe.Fill(4096);
        results.Fill();
        const ProgramRun run = RunWithConsoleAside();
        ExpectStoppedOn(run, "",
                        std::regex(" Cannot write the (message log " + Literally(Exe().string()) +
                                   "/Error_and_Messages_1\\.log|list of keywords used " + Literally(Exe().string()) +
                                   "/UsedKeyWords_1\\.dat): No space left on device\\."));
    }
}

// The disk fills while the run writes an output instant: the run stops with 1
// on the file and the reason, and every result file holds what was written
// before (its HDF4 data sets listed, the HDF5 files read).
TEST_F(ModelProgramStopsOnAFullDisk, InAnOutputInstantEveryResultFileStaysReadable) {
    // Five hydrodynamic instants, on a disk that holds about half of what the
    // results of the run take.
    ASSERT_TRUE(Change(Study() / "data" / "Hydrodynamic_1.dat", "OUTPUT_TIME : 0 600", "OUTPUT_TIME : 0 30"));
    RunFirst();
    std::uintmax_t transient = 0;
    for (const auto& entry : fs::directory_iterator(Results()))
        if (entry.path().filename().string().rfind("Transient", 0) == 0) transient += entry.file_size();
    SmallDisk results(Results(), (transient / 2 + 4095) / 4096 * 4096);
    if (!results.Mounted()) GTEST_SKIP() << "needs root to mount a small file system";
    const ProgramRun run = RunFirstStopping();
    ExpectStoppedOn(run, MessageLog(),
                    std::regex(" Cannot write " + Literally(Results().string()) +
                               "/Transient\\w+_1\\.hdf5?\\S*: No space left on device\\. The result files hold the "
                               "output instants written before it( \\(this one up to instant \\d+\\))?\\."));
    const std::map<std::string, std::string> held = ExpectResultsRead();
    ASSERT_TRUE(held.count("TransientHydrodynamics_1.hdf")) << run.Console;
    EXPECT_NE(held.at("TransientHydrodynamics_1.hdf").find("Variable Name = Instante_1\n"), std::string::npos);
}

}  // namespace
}  // namespace tidra::test
