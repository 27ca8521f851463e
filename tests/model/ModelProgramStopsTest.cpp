// Stops of the model program as a user meets them: a study spoiled in one
// place ends with 1; the console ends with the stop's own text and, on the
// line after it, what to fix (the file, the key of the file-name list or the
// keyword that named it, the keyword and its value); the message log ends with
// the same two lines; and no lock fault shows while the stop unwinds.
// A rerun of the example study that stops while its modules are built leaves
// every result of the run before as it was; a signal ends a run at the end of
// a step with the result files closed and readable.
#include "ModelProgramExampleFixture.h"

#include "foundation/Text.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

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
// Reruns and signals, on the example study.

// Every file under a folder with its bytes.
std::map<std::string, std::string> Files(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) files[entry.path().string()] = ReadFile(entry.path());
    return files;
}

// The new files a run left beside the results (there should be none).
std::vector<std::string> LeftNew(const fs::path& folder) {
    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.path().string().find(".tidra-new") != std::string::npos) left.push_back(entry.path().string());
    return left;
}

// How many data sets of an HDF4 file `hdp dumpsds -h` lists whose names start
// with `stem` (all with an empty one); -1 when hdp cannot read the file.
int DataSets4(const fs::path& file, const std::string& stem = {}) {
    const std::string out = CommandOutput("hdp dumpsds -h '" + file.string() + "' 2>&1; echo \"exit $?\"");
    if (out.find("exit 0\n") == std::string::npos) return -1;
    return static_cast<int>(Occurrences(out, "Variable Name = " + stem));
}

// A user with no power over files that are not theirs to write: as root (CI),
// the model runs without the capability that overrides permissions.
std::string AsUser() {
    return geteuid() == 0 ? "setpriv --inh-caps=-dac_override,-dac_read_search "
                            "--bounding-set=-dac_override,-dac_read_search "
                          : "";
}

struct RerunCase {
    std::string Name;
    // Spoils the study (given its folder); Undo puts it back.
    std::function<void(const fs::path& study)> Spoil, Undo;
    // The console's last line, given the study's folder.
    std::function<std::string(const std::string& study)> Stop;
};

class ModelProgramRerun : public ExampleStudyTest {
protected:
    // Run 1 again where it may stop, the program started after `prefix`.
    ProgramRun RunFirstAfter(const std::string& prefix) const {
        PrepareFirst();
        ProgramRun run;
        const std::string code =
            CommandOutput("cd '" + Exe().string() + "' && ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" " +
                          prefix + "'" + TIDRA_MODEL_PROGRAM + "' > console.txt 2>&1 </dev/null; echo $?");
        run.ExitCode = code.empty() ? -1 : std::stoi(code);
        run.Console = ReadFile(Exe() / "console.txt");
        return run;
    }
};

// Write permission off and on again.
void Writable(const fs::path& path, bool on) {
    fs::permissions(path, on ? fs::perms::owner_write : fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    on ? fs::perm_options::add : fs::perm_options::remove);
}

// After a complete run (with a time series in res/Run1 too), a rerun that
// stops while its modules are built, for a value refused or a result file
// that cannot be replaced, leaves every file in res byte for byte as the
// complete run left it, and no new file beside them; the file that cannot be
// replaced is named with the system's reason. (As root, the reruns run
// without the capability that overrides permissions: setpriv.)
TEST_F(ModelProgramRerun, AStopBeforeTheFirstStepKeepsTheResultsOfTheRunBefore) {
    const fs::path res = Study() / "res";
    const fs::path hydro = Study() / "data" / "Hydrodynamic_1.dat";
    WriteFile(hydro, ReadFile(hydro) + "TIME_SERIE : 1\nDT_OUTPUT_TIME : 60\n<BeginTimeSerie>\nLOCALIZATION_I : 10\n"
                                       "LOCALIZATION_J : 20\nLOCALIZATION_K : 1\n<EndTimeSerie>\n");
    // The run before: complete, over the results of the set-up's run.
    const ProgramRun complete = RunFirst();
    ASSERT_EQ(complete.ExitCode, 0) << complete.Console;
    ASSERT_TRUE(fs::exists(res / "Run1" / "10_20_1.srh"));
    EXPECT_EQ(LeftNew(res), std::vector<std::string>{});
    EXPECT_EQ(DataSets4(res / "TransientHydrodynamics_1.hdf", "WaterLevel_"), 2);
    EXPECT_EQ(CommandOutput("h5dump -H '" + (res / "TransientHydrodynamics_1.hdf5").string() +
                            "' > /dev/null 2>&1; echo $?"),
              "0\n");
    const auto before = Files(res);

    const std::string kept = ": Permission denied. The result files of the run before are kept as they were.";
    const fs::path gotm = Study() / "data" / "gotmturb_1.inp";
    const std::string gotmText = ReadFile(gotm);
    const std::vector<RerunCase> cases = {
        {"ValueRefused",
         [&](const fs::path&) { Replace(gotm, "LEN_SCALE_METHOD = 8", "LEN_SCALE_METHOD = 99"); },
         [&](const fs::path&) { WriteFile(gotm, gotmText); },
         [](const std::string& study) {
             return " Value of LEN_SCALE_METHOD refused: 99 (accepted: 1 to 9), in " + study + "/data/gotmturb_1.inp" +
                    Named(study + "/exe", "TURB_GOTM");
         }},
        {"ResultFileReadOnly", [](const fs::path& study) { Writable(study / "res/TransientTurbulence_1.hdf", false); },
         [](const fs::path& study) { Writable(study / "res/TransientTurbulence_1.hdf", true); },
         [kept](const std::string& study) { return " Cannot replace " + study + "/res/TransientTurbulence_1.hdf" + kept; }},
        {"SeriesFolderNotWritable", [](const fs::path& study) { Writable(study / "res/Run1", false); },
         [](const fs::path& study) { Writable(study / "res/Run1", true); },
         [kept](const std::string& study) { return " Cannot replace " + study + "/res/Run1/10_20_1.srh" + kept; }},
    };
    for (const RerunCase& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Spoil(Study());
        const ProgramRun run = RunFirstAfter(AsUser());
        c.Undo(Study());
        EXPECT_EQ(run.ExitCode, 1) << run.Console;
        EXPECT_EQ(run.LastLine(), c.Stop(Study().string())) << run.Console;
        EXPECT_EQ(LeftNew(res), std::vector<std::string>{});
        const auto after = Files(res);
        EXPECT_EQ(after.size(), before.size());
        for (const auto& [file, bytes] : before) {
            const auto it = after.find(file);
            EXPECT_TRUE(it != after.end() && it->second == bytes) << file << " changed";
        }
    }
}

}  // namespace
}  // namespace tidra::test
