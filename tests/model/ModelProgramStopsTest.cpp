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
#include "support/FullDisk.h"
// After the window system's types: the HDF4 headers define some of their names as macros.
#include "ModelProgramExampleFixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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
             const std::string value = "x" + std::to_string(Amplitude);
             return "Value of M2 cannot be read: " + value + " 0.0 (the word \"" + value + "\" is not a number), in " +
                    root + "/Tides.dat" + Named(exe, "IN_TIDES");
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

// The new files and parts a run left beside the results (there should be none).
std::vector<std::string> LeftNew(const fs::path& folder) {
    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.path().string().find(".tidra-") != std::string::npos) left.push_back(entry.path().string());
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
        const std::string code = CommandOutput("cd '" + Exe().string() +
                                               "' && ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" " +
                                               prefix + "'" + TIDRA_MODEL_PROGRAM +
                                               "' > console.txt 2>&1 </dev/null; echo $?");
        run.ExitCode = code.empty() ? -1 : std::stoi(code);
        run.Console = ReadFile(Exe() / "console.txt");
        return run;
    }
};

// Write permission off and on again.
void Writable(const fs::path& path, bool on) {
    const fs::perms write = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    fs::permissions(path, on ? fs::perms::owner_write : write, on ? fs::perm_options::add : fs::perm_options::remove);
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
         [kept](const std::string& study) {
             return " Cannot replace " + study + "/res/TransientTurbulence_1.hdf" + kept;
         }},
        // The particles' results are made last: every module before them
        // was built and is given up.
        {"LastResultFileReadOnly",
         [](const fs::path& study) { Writable(study / "res/TransientParticle_1.hdf5", false); },
         [](const fs::path& study) { Writable(study / "res/TransientParticle_1.hdf5", true); },
         [kept](const std::string& study) {
             return " Cannot replace " + study + "/res/TransientParticle_1.hdf5" + kept;
         }},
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

// The model program started in a folder (as the batch runs it, where it may
// stop: no leak count), its console into the file given; the process, or -1.
pid_t StartModel(const fs::path& dir, const fs::path& console) {
    const std::string program = TIDRA_MODEL_PROGRAM;
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string options = "ASAN_OPTIONS=" + std::string(asan ? std::string(asan) + ":" : "") + "detect_leaks=0";
    std::vector<std::string> environment{options};
    for (char** e = environ; *e; ++e)
        if (std::string_view(*e).rfind("ASAN_OPTIONS=", 0) != 0) environment.emplace_back(*e);
    std::vector<char*> env;
    for (std::string& e : environment) env.push_back(e.data());
    env.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> argv = {const_cast<char*>(program.c_str()), nullptr};
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// How a process ended: its exit code, or the signal that ended it.
struct Ending {
    int Code = -1;
    int Signal = 0;
};

Ending WaitFor(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? Ending{WEXITSTATUS(status), 0} : Ending{-1, WTERMSIG(status)};
}

// Whether a process catches a signal (its handler set), from /proc.
bool Catches(pid_t pid, int signal) {
    for (const std::string& line : ReadLines("/proc/" + std::to_string(pid) + "/status"))
        if (line.rfind("SigCgt:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1u;
    return false;
}

// Waits (at most a minute) until `done` holds; false when it never did.
bool Await(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// The instants of the water level an HDF5 result holds while the model
// writes it (no file lock taken); -1 while it cannot be read.
int Instants5(const fs::path& file) {
    int count = -1;
    H5E_BEGIN_TRY {
        const hid_t access = H5Pcreate(H5P_FILE_ACCESS);
        H5Pset_file_locking(access, false, true);
        const hid_t f = H5Fopen(file.c_str(), H5F_ACC_RDONLY, access);
        H5Pclose(access);
        if (f >= 0) {
            H5G_info_t info{};
            if (H5Gget_info_by_name(f, "/Results/Waterlevel", &info, H5P_DEFAULT) >= 0)
                count = static_cast<int>(info.nlinks);
            H5Fclose(f);
        }
    }
    H5E_END_TRY
    return count;
}

// The instants an HDF5 result lists in "/Time" and, for each group of
// "/Results" that holds numbered fields ("Waterlevel_00003"), how many it
// holds: a reader finds every field of every instant listed.
struct Listed5 {
    int Time = 0;
    std::map<std::string, int> Fields;
};
Listed5 Listed(const fs::path& file) {
    Listed5 listed;
    static const std::regex numbered(R"(^ dataset +(/\S+)/[^/]+_[0-9]{5}$)");
    for (const std::string& line : SplitLines(CommandOutput("h5dump -n '" + file.string() + "' 2>/dev/null"))) {
        std::smatch m;
        if (!std::regex_match(line, m, numbered)) continue;
        if (m[1] == "/Time") ++listed.Time;
        else if (m[1].str().rfind("/Results", 0) == 0) ++listed.Fields[m[1]];
    }
    return listed;
}

// Every HDF5 result in the folder lists no instant whose fields are missing.
void ExpectWholeInstants5(const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() != ".hdf5") continue;
        const Listed5 listed = Listed(entry.path());
        for (const auto& [group, count] : listed.Fields)
            EXPECT_GE(count, listed.Time) << entry.path().filename() << " " << group;
    }
}

class ModelProgramSignal : public ExampleStudyTest {};

// A kill the program does not see (SIGKILL, as the out-of-memory killer or a
// node's failure ends it) in the middle of a run: every HDF4 result reads
// with `hdp` and holds at least its first instant (its last readable copy),
// every HDF5 twin reads with the instants whose fields are written, and the
// next run of the folder ends with 0 and leaves no part of the killed one.
TEST_F(ModelProgramSignal, AKillInTheMiddleOfARunLeavesEveryResultReadable) {
    const fs::path res = Study() / "res";
    ASSERT_TRUE(Change(Study() / "data" / "Model_1.dat", "END : 2000 1 1 0 2 0", "END : 2000 1 1 12 0 0"));
    PrepareFirst();
    // Only this run's copies are waited for.
    for (const auto& entry : fs::directory_iterator(res))
        if (entry.path().extension() == ".hdf") fs::remove(entry.path());
    const pid_t model = StartModel(Exe(), Dir() / "console.txt");
    ASSERT_GT(model, 0);
    // Killed once the hydrodynamics' copy holds its first instant, and a while after.
    const bool copied = Await([&] { return DataSets4(res / "TransientHydrodynamics_1.hdf", "Instante_") >= 1; });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(model, SIGKILL);
    const Ending ended = WaitFor(model);
    ASSERT_TRUE(copied) << ReadFile(Dir() / "console.txt");
    EXPECT_EQ(ended.Signal, SIGKILL);
    for (const char* file : {"TransientHydrodynamics_1.hdf", "TransientParticle_1.hdf", "TransientTurbulence_1.hdf",
                             "TransientWaterProperties_1.hdf"})
        EXPECT_GE(DataSets4(res / file, "Instante_"), 1) << file;
    for (const char* file : {"TransientBottom_1.hdf", "TransientSurface_1.hdf"})
        EXPECT_GE(DataSets4(res / file), 1) << file;
    for (const auto& entry : fs::directory_iterator(res))
        if (entry.path().extension() == ".hdf5")
            EXPECT_EQ(CommandOutput("h5dump -H '" + entry.path().string() + "' >/dev/null 2>&1; echo $?"), "0\n")
                << entry.path();
    ExpectWholeInstants5(res);
    EXPECT_GE(Listed(res / "TransientHydrodynamics_1.hdf5").Time, 1);

    Restore();
    const ProgramRun again = RunFirst();
    EXPECT_EQ(again.ExitCode, 0) << again.Console;
    EXPECT_EQ(LeftNew(res), std::vector<std::string>{});
}


// SIGTERM once the run wrote some of its instants: the run ends at the end of
// the step with 143 and a line that names the signal and the time reached,
// last on the console and in the message log, whose keyword log is as whole as
// a complete run's. Every HDF4 result reads with `hdp`, with the instants
// written, and every HDF5 one with `h5dump`; no final-state file is written.
TEST_F(ModelProgramSignal, EndsTheRunAtTheEndOfAStepWithItsResultsReadable) {
    const fs::path res = Study() / "res";
    const std::vector<std::string> keywords = ReadLines(Exe() / "UsedKeyWords_1.dat");
    const auto finals = Files(res);
    ASSERT_TRUE(Change(Study() / "data" / "Model_1.dat", "END : 2000 1 1 0 2 0", "END : 2000 1 1 4 0 0"));
    ASSERT_TRUE(Change(Study() / "data" / "Hydrodynamic_1.dat", "",
                       "TIME_SERIE : 1\nDT_OUTPUT_TIME : 600\n<BeginTimeSerie>\nLOCALIZATION_I : 10\n"
                       "LOCALIZATION_J : 20\nLOCALIZATION_K : 1\n<EndTimeSerie>\n"));
    PrepareFirst();
    fs::remove(res / "TransientHydrodynamics_1.hdf5");  // so that the instants counted are this run's
    const pid_t model = StartModel(Exe(), Dir() / "console.txt");
    ASSERT_GT(model, 0);
    // The eighth instant (70 minutes) is past the second hour's output of the
    // turbulence and the water properties.
    const bool written = Await([&] { return Instants5(res / "TransientHydrodynamics_1.hdf5") >= 8; });
    kill(model, SIGTERM);
    const Ending ended = WaitFor(model);
    ASSERT_TRUE(written) << ReadFile(Dir() / "console.txt");
    const std::string console = ReadFile(Dir() / "console.txt");
    EXPECT_EQ(ended.Code, 143) << console;

    const std::vector<std::string> lines = Trimmed(SplitLines(console));
    ASSERT_FALSE(lines.empty());
    const std::regex said(R"( The run was ended by SIGTERM at 2000-01-01 0(\d):(\d\d):00; the result files hold the )"
                          R"(output instants up to then, and no final-state file was written\.)");
    std::smatch at;
    ASSERT_TRUE(std::regex_match(lines.back(), at, said)) << console;
    const std::vector<std::string> log = ReadLines(Exe() / "Error_and_Messages_1.log");
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(" " + log.back(), lines.back());
    const std::string used = ReadFile(Exe() / "UsedKeyWords_1.dat");
    ASSERT_FALSE(keywords.empty());
    EXPECT_TRUE(used.ends_with(keywords.back() + "\n")) << used;

    // Every 600 s from the start, the instants up to the time reached.
    const int minutes = 60 * std::stoi(at[1]) + std::stoi(at[2]);
    const int instants = minutes / 10 + 1;
    EXPECT_LT(instants, 25);  // mid-run
    for (const char* file : {"TransientHydrodynamics_1.hdf5", "TransientParticle_1.hdf5"})
        EXPECT_EQ(CommandOutput("h5dump -H '" + (res / file).string() + "' > /dev/null 2>&1; echo $?"), "0\n")
            << file;
    Results5 hydro5(res / "TransientHydrodynamics_1.hdf5");
    EXPECT_EQ(hydro5.Count("/Results/Waterlevel"), instants);
    // Each file its instants, every `minutes` from the start; the bottom and
    // the surface write their grids alone.
    struct Result4 {
        std::string File, Stem;
        int Minutes = 0;
    };
    for (const Result4& r : std::vector<Result4>{{"TransientHydrodynamics_1.hdf", "WaterLevel_", 10},
                                                 {"TransientParticle_1.hdf", "ZPos_", 10},
                                                 {"TransientTurbulence_1.hdf", "TKE_", 60},
                                                 {"TransientWaterProperties_1.hdf", "temperature_", 60},
                                                 {"TransientBottom_1.hdf", "Bathymetry", 0},
                                                 {"TransientSurface_1.hdf", "Bathymetry", 0}})
        EXPECT_EQ(DataSets4(res / r.File, r.Stem), r.Minutes ? minutes / r.Minutes + 1 : 1) << r.File;
    // The time series holds its lines up to then (every 600 s from the middle
    // of the first step, 30 s) and is closed with its means.
    const std::vector<std::string> series = ReadLines(res / "Run1" / "10_20_1.srh");
    const auto begin = std::find(series.begin(), series.end(), "<BeginTimeSerie>");
    const auto end = std::find(series.begin(), series.end(), "<EndTimeSerie>");
    ASSERT_TRUE(begin != series.end() && end != series.end());
    EXPECT_EQ(end - begin - 1, (60 * minutes - 30) / 600 + 1);
    EXPECT_EQ(series.empty() ? "" : series.back(), "<EndResidual>");
    for (const auto& [file, bytes] : finals) {
        if (fs::path(file).filename().string().rfind("Final", 0) == 0) {
            EXPECT_EQ(ReadFile(file), bytes) << file;
        }
    }
    EXPECT_EQ(LeftNew(res), std::vector<std::string>{});
}

// A signal while the modules are built ends the run before its first step
// with the results of the run before as they were; a second signal after the
// first was taken ends the run within a second, through the same ending (the
// first signal's code, the line that says so, the old results kept), never by
// the signal's default action.
TEST_F(ModelProgramSignal, BeforeTheFirstStepKeepsTheResultsAndASecondEndsAtOnce) {
    const fs::path res = Study() / "res";
    const auto before = Files(res);
    for (const bool twice : {false, true}) {
        SCOPED_TRACE(twice ? "twice" : "once");
        PrepareFirst();
        const pid_t model = StartModel(Exe(), Dir() / "console.txt");
        ASSERT_GT(model, 0);
        const bool caught = Await([&] { return Catches(model, SIGINT); });
        kill(model, SIGINT);
        // The first is taken before the second comes (both at once, the lower
        // number would be taken first).
        if (twice) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const auto second = std::chrono::steady_clock::now();
        if (twice) kill(model, SIGHUP);
        const Ending ended = WaitFor(model);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - second).count();
        const std::string console = ReadFile(Dir() / "console.txt");
        ASSERT_TRUE(caught) << console;
        EXPECT_EQ(ended.Signal, 0) << console;
        if (twice) {
            EXPECT_LT(seconds, 2.0);
            EXPECT_EQ(ended.Code, 130) << console;
            const std::vector<std::string> lines = Trimmed(SplitLines(console));
            EXPECT_TRUE(!lines.empty() && lines.back().find(" The run was ended") == 0) << console;
            EXPECT_NE(console.find("before its first step; the result files of the run before are kept as they were."),
                      std::string::npos)
                << console;
            // (Parts of new files a program ended at once leaves are removed by the next run.)
            std::map<std::string, std::string> kept = Files(res);
            std::erase_if(kept, [](const auto& file) { return file.first.find(".tidra-") != std::string::npos; });
            EXPECT_EQ(kept, before);
            continue;
        }
        EXPECT_EQ(ended.Code, 130) << console;
        const std::string text =
            "The run was ended by SIGINT before its first step; the result files of the run before are kept as they "
            "were.";
        const std::vector<std::string> lines = Trimmed(SplitLines(console));
        EXPECT_EQ(lines.empty() ? "" : lines.back(), " " + text) << console;
        const std::vector<std::string> log = ReadLines(Exe() / "Error_and_Messages_1.log");
        EXPECT_EQ(log.empty() ? "" : log.back(), text);
        EXPECT_EQ(Files(res), before);
        EXPECT_EQ(LeftNew(res), std::vector<std::string>{});
    }
}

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
    // Run 1 to its end: the bytes its transient results take.
    std::uintmax_t RunFirstForItsTransientBytes() const {
        RunFirst();
        std::uintmax_t transient = 0;
        for (const auto& entry : fs::directory_iterator(Results()))
            if (entry.path().filename().string().rfind("Transient", 0) == 0) transient += entry.file_size();
        return transient;
    }
    // The logs in Exe(), by name.
    std::vector<std::string> Logs() const {
        std::vector<std::string> logs;
        for (const auto& entry : fs::directory_iterator(Exe()))
            for (const char* log : {"Error_and_Messages_", "UsedKeyWords_"})
                if (entry.path().filename().string().rfind(log, 0) == 0) logs.push_back(entry.path().filename());
        std::sort(logs.begin(), logs.end());
        return logs;
    }
    // Every HDF file in the results reads: `hdp` lists the data sets of an
    // HDF4 file, `h5dump -H` walks an HDF5 one; no HDF4 file whose twin was
    // made is lost. The data sets each HDF4 file holds, by name.
    std::map<std::string, std::string> ExpectResultsRead() const {
        std::map<std::string, std::string> held;
        for (const auto& entry : fs::directory_iterator(Results())) {
            const std::string name = entry.path().filename().string();
            const std::string file = "'" + entry.path().string() + "'";
            if (entry.path().extension() == ".hdf5")
                EXPECT_TRUE(fs::exists(Results() / name.substr(0, name.size() - 1)))
                    << name << " is there, its HDF4 file is not";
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
        // The first file of the results the run makes, or checks at once
        // that it can replace at the end: either names the folder's reason.
        ExpectStoppedOn(run, MessageLog(),
                        std::regex(" Cannot (create|write) " + Literally(Results().string()) +
                                   "/(TransientHydrodynamics_1\\.hdf\\S*|FinalHydrodynamic_1\\.hyf): Read-only file "
                                   "system\\.( The run stops before it computes\\.)?"));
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
        // The logs it could not write at all are not left behind empty.
        EXPECT_EQ(Logs(), std::vector<std::string>{}) << run.Console;
    }
}

// The run's folder fills while the run writes its list of keywords used (a
// disk of half the room the list takes): the run computes to its end and
// writes its results, then the list's close stops it with 1 on the list, the
// reason and that the results are whole. The run's message log ends with that
// line too, and the stop makes no second pair of logs.
TEST_F(ModelProgramStopsOnAFullDisk, KeywordListCutAtTheEndSaysResultsAreWhole) {
    const std::uintmax_t list = fs::file_size(Exe() / "UsedKeyWords_1.dat");
    PrepareFirst();
    const std::string nomfich = ReadFile(Exe() / "nomfich.dat");
    fs::remove(Results() / "FinalHydrodynamic_1.hyf");
    // A page each for the file-name list, the run's lock and its message log.
    SmallDisk exe(Exe(), 3 * 4096 + (list / 2 + 4095) / 4096 * 4096);
    if (!exe.Mounted()) GTEST_SKIP() << "needs root to mount a small file system";
    WriteFile(Exe() / "nomfich.dat", nomfich);
    const ProgramRun run = RunWithConsoleAside();
    ExpectStoppedOn(run, ReadFile(Exe() / "Error_and_Messages_1.log"),
                    std::regex(" Cannot write the list of keywords used " + Literally(Exe().string()) +
                               "/UsedKeyWords_1\\.dat: No space left on device\\. The run ran to its end and its "
                               "result and final files are whole; the list holds the keywords written before\\."));
    EXPECT_NE(run.Console.find(" The run gave "), std::string::npos) << run.Console;
    EXPECT_EQ(Logs(), (std::vector<std::string>{"Error_and_Messages_1.log", "UsedKeyWords_1.dat"}));
    EXPECT_GT(fs::file_size(Exe() / "UsedKeyWords_1.dat"), 0u);
    EXPECT_TRUE(fs::exists(Results() / "FinalHydrodynamic_1.hyf"));
    ExpectResultsRead();
}

// The disk fills while the run writes an output instant: the run stops with 1
// on the file and the reason, and every result file holds what was written
// before (its HDF4 data sets listed, the HDF5 files read).
TEST_F(ModelProgramStopsOnAFullDisk, InAnOutputInstantEveryResultFileStaysReadable) {
    // Five hydrodynamic instants, on a disk that holds about half of what the
    // results of the run take.
    ASSERT_TRUE(Change(Study() / "data" / "Hydrodynamic_1.dat", "OUTPUT_TIME : 0 600", "OUTPUT_TIME : 0 30"));
    const std::uintmax_t transient = RunFirstForItsTransientBytes();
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

// A full disk whose failing write is in an HDF4 file (the sizes of a sweep
// until one stops there): that file keeps its last readable copy, which holds
// the instants the message names; every other file reads, every HDF5 file
// lists only whole instants, and no part is left.
TEST_F(ModelProgramStopsOnAFullDisk, InAnHDF4FileItKeepsItsLastReadableCopy) {
    ASSERT_TRUE(Change(Study() / "data" / "Hydrodynamic_1.dat", "OUTPUT_TIME : 0 600", "OUTPUT_TIME : 0 30"));
    const std::uintmax_t transient = RunFirstForItsTransientBytes();
    // (A smaller disk may fill as the files are made, a larger one in the
    // final files, after every instant.)
    const std::regex stop(" Cannot (write|create) " + Literally(Results().string()) +
                          "/(Transient\\w+_1\\.hdf5?|Final\\w+_1\\.\\w+): No space left on device\\.( The result files "
                          "hold the output instants written before it( \\(this one up to instant (\\d+)\\))?\\.)?.*");
    bool inHDF4 = false;
    for (int percent = 20; percent <= 100 && !inHDF4; percent += 4) {
        SCOPED_TRACE(percent);
        SmallDisk results(Results(), (transient * percent / 100 + 4095) / 4096 * 4096);
        if (!results.Mounted()) GTEST_SKIP() << "needs root to mount a small file system";
        const ProgramRun run = RunFirstStopping();
        if (run.ExitCode == 0) break;
        const std::vector<std::string> console = Trimmed(run.Lines());
        std::smatch m;
        ASSERT_TRUE(!console.empty() && std::regex_match(console.back(), m, stop)) << run.Console;
        ExpectResultsRead();
        ExpectWholeInstants5(Results());
        EXPECT_EQ(LeftNew(Results()), std::vector<std::string>{});
        const std::string file = m[2];
        if (m[1] == "create" || file.rfind("Final", 0) == 0) continue;
        if (file.ends_with(".hdf5")) {
            if (m[5].matched) EXPECT_EQ(Listed(Results() / file).Time, std::stoi(m[5])) << run.Console;
            continue;
        }
        const int instants = m[5].matched ? std::stoi(m[5]) : 0;
        const bool grid = file.find("Bottom") != std::string::npos || file.find("Surface") != std::string::npos;
        // A disk so full that the copies gave their room to the run: the file
        // is closed with what it holds, the instants named among them.
        if (run.Console.find("readable copies of the HDF4 result files give their room") != std::string::npos) {
            if (!grid) EXPECT_GE(DataSets4(Results() / file, "Instante_"), instants) << run.Console;
            continue;
        }
        inHDF4 = true;
        if (!grid) EXPECT_EQ(DataSets4(Results() / file, "Instante_"), instants) << run.Console;
    }
    EXPECT_TRUE(inHDF4) << "no size of the sweep stopped in an HDF4 file";
}

// A disk that fills late in the run, where the readable copies of the HDF4
// files would give too little room for the closes their files then need:
// every HDF4 file is still there and reads once the run stopped.
TEST_F(ModelProgramStopsOnAFullDisk, LateInTheRunNoHDF4FileIsLost) {
    // An hour, with two time-series points a minute.
    ASSERT_TRUE(Change(Study() / "data" / "Model_1.dat", "END : 2000 1 1 0 2 0", "END : 2000 1 1 1 0 0"));
    ASSERT_TRUE(Change(Study() / "data" / "Hydrodynamic_1.dat", "OUTPUT_TIME : 0 600\n",
                       "OUTPUT_TIME : 0 600\nTIME_SERIE : 1\nDT_OUTPUT_TIME : 60\n"
                       "<BeginTimeSerie>\nLOCALIZATION_I : 10\nLOCALIZATION_J : 20\nLOCALIZATION_K : 4\n<EndTimeSerie>\n"
                       "<BeginTimeSerie>\nLOCALIZATION_I : 5\nLOCALIZATION_J : 12\nLOCALIZATION_K : 1\n<EndTimeSerie>\n"));
    const std::uintmax_t transient = RunFirstForItsTransientBytes();
    for (int percent : {58, 61, 64, 67, 70}) {
        SCOPED_TRACE(percent);
        SmallDisk results(Results(), (transient * percent / 100 + 4095) / 4096 * 4096);
        if (!results.Mounted()) GTEST_SKIP() << "needs root to mount a small file system";
        fs::create_directories(Results() / "Run1");
        const ProgramRun run = RunFirstStopping();
        if (run.ExitCode == 0) continue;
        EXPECT_EQ(run.ExitCode, 1) << run.Console;
        const std::map<std::string, std::string> held = ExpectResultsRead();
        for (const char* file : {"TransientHydrodynamics_1.hdf", "TransientParticle_1.hdf", "TransientTurbulence_1.hdf",
                                 "TransientWaterProperties_1.hdf", "TransientBottom_1.hdf", "TransientSurface_1.hdf"})
            EXPECT_TRUE(held.count(file)) << file << " is lost\n" << run.Console;
        EXPECT_EQ(LeftNew(Results()), std::vector<std::string>{});
    }
}

// A file-size limit (ulimit -f, a quota that sends SIGXFSZ) never kills the
// model: the write past it fails and is said as a full disk is, during the
// start (no new file left) as during the run (every file readable).
TEST_F(ModelProgramStopsOnAFullDisk, AFileSizeLimitStopsTheRunAsAFullDiskDoes) {
    ASSERT_TRUE(Change(Study() / "data" / "Hydrodynamic_1.dat", "OUTPUT_TIME : 0 600", "OUTPUT_TIME : 0 30"));
    for (const int kilobytes : {8, 120}) {
        SCOPED_TRACE(kilobytes);
        PrepareFirst();
        const fs::path console = Dir() / "console.txt";
        const std::string code =
            CommandOutput("cd '" + Exe().string() + "' && ulimit -f " + std::to_string(kilobytes) +
                          " && ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" '" + TIDRA_MODEL_PROGRAM +
                          "' > '" + console.string() + "' 2>&1 </dev/null; echo $?");
        const std::string text = ReadFile(console);
        EXPECT_EQ(code, "1\n") << text;
        const std::vector<std::string> lines = Trimmed(SplitLines(text));
        ASSERT_FALSE(lines.empty());
        EXPECT_TRUE(std::regex_search(lines.back(), std::regex(" Cannot (create|write) \\S+: File too large\\.")))
            << text;
        ExpectResultsRead();
        EXPECT_EQ(LeftNew(Results()), std::vector<std::string>{});
    }
}

// The folder of the time series fills while the run computes: the run stops
// with 1 on a series file and the system's reason, and every series file holds
// its header and whole rows, one an instant, and then its end and means whole
// or nothing more.
TEST_F(ModelProgramStopsOnAFullDisk, AFullSeriesFolderNamesTheReasonAndKeepsWholeRows) {
    ASSERT_TRUE(Change(Study() / "data" / "Model_1.dat", "END : 2000 1 1 0 2 0", "END : 2000 1 1 4 0 0"));
    const std::vector<std::string> files{"10_17_1.srh", "10_18_1.srh", "10_19_1.srh", "10_20_1.srh"};
    std::string series = "TIME_SERIE : 1\nDT_OUTPUT_TIME : 30\n";
    for (const std::string& file : files)
        series += "<BeginTimeSerie>\nLOCALIZATION_I : 10\nLOCALIZATION_J : " + file.substr(3, 2) +
                  "\nLOCALIZATION_K : 1\n<EndTimeSerie>\n";
    ASSERT_TRUE(Change(Study() / "data" / "Hydrodynamic_1.dat", "", series));
    // Room for the headers and about two of the four files' first 64 KiB of rows.
    SmallDisk disk(Results() / "Run1", 160 * 1024);
    if (!disk.Mounted()) GTEST_SKIP() << "needs root to mount a small file system";
    const ProgramRun run = RunFirstStopping();
    ExpectStoppedOn(run, MessageLog(),
                    std::regex(" Cannot write " + Literally((Results() / "Run1").string()) +
                               "/10_\\d\\d_1\\.srh: No space left on device\\. The file holds the lines written "
                               "before\\."));
    const std::regex row(R"( +\d+\.\d\d 2000( +\d+){4} +\d+\.\d{4} ( [ -]0\.\d{12}E[+-]\d{3}){8})");
    std::size_t rows = 0;
    for (const std::string& file : files) {
        const std::string text = ReadFile(Results() / "Run1" / file);
        ASSERT_TRUE(text.ends_with("\n")) << file;
        const std::vector<std::string> lines = SplitLines(text);
        ASSERT_GE(lines.size(), 8u) << file;
        EXPECT_EQ(lines[0], "Time Serie Results File") << file;
        EXPECT_EQ(lines[7], "<BeginTimeSerie>") << file;
        const std::size_t end = std::find(lines.begin(), lines.end(), "<EndTimeSerie>") - lines.begin();
        for (std::size_t n = 8; n < end; ++n) EXPECT_TRUE(std::regex_match(lines[n], row)) << file << ": " << lines[n];
        if (end < lines.size()) {
            EXPECT_EQ(lines.size(), end + 6) << file;
            EXPECT_EQ(lines.back(), "<EndResidual>") << file;
        }
        rows += end - 8;
    }
    EXPECT_GT(rows, 0u);
}

}  // namespace
}  // namespace tidra::test
