// The options of the hydrodynamic and hydrodynamic-file editors, each turned
// on alone in a small study as the editor writes it, run by the model
// program: an option either runs, doing what it says (its results are not
// those of the study without it, or it writes the file it is for), or stops
// with a line that names the keyword that asked, its file and what is missing
// and where, on the console and in the message log, never as an internal
// fault.
#include "ModelProgramFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tidra::test {
// The namespace is inline, so the names in it are found from tidra::test without a qualifier.
inline namespace TIDRA_FILE_ID {

// The value picks the checks RunOrSay makes. Runs and Changes share the checks of a run that ends
// well, and Changes adds a second study to compare with. Stops reads the last two lines of the
// console and of the log instead.
enum class Outcome {
    Runs,     // ends with 0
    Changes,  // ends with 0, its last water level not that of the study without the option
    Stops     // ends with 1 and names what to fix
};

// The rows of Cases() fill these fields by position, so a new field belongs at the end: put in
// earlier, it would shift the values of the rows. The fields with a default may be left off, which
// is why most rows end after Expect.
struct OptionCase {
    // Also the last part of the test's name, so it must be unique, not empty and free of blanks
    // and punctuation, as googletest demands.
    std::string Name;
    // Called once run 1 of the plain study is on disk and before the run under test. It edits the
    // data files there, and may also write or run another run.
    std::function<void(const Simulation&)> Set;
    Outcome Expect;
    // Looked at only when the case does not stop, and only for being there: its content is not
    // compared.
    std::string Writes{};  // a file of res the run writes for the option
    // Written without the blank that the console check puts in front of it.
    std::string Text{};    // a stop: its line on the console
    std::string Logged{};  // its line in the log, when not Text (a fatal report's)
    // A function and not a text, because the paths in the line are known only once the test has
    // its folder. Each case that stops must give one: calling an empty std::function throws.
    std::function<std::string(const std::string& root, const std::string& exe)> Fix{};
    // The run under test, whose number is also in the name of the log that is read. The comparison
    // of Changes reads run 1 whatever stands here, so such a case must keep 1.
    int Run = 1;
};

using S = const Simulation&;
using R = const std::string&;


// The tail that the stop messages share: for root /t/Bay and file Model_1.dat it begins ", in
// /t/Bay/data/Model_1.dat", and Named adds the part on the file-name list and its key. All four
// arguments are strings, so the compiler does not notice two that are swapped.
std::string In(const std::string& root, const std::string& file, const std::string& exe, const std::string& key) {
    return ", in " + root + "/data/" + file + Named(exe, key);
}

// The option's line added to the hydrodynamic data file of run n.
void Hydro(S s, const std::string& lines, int n = 1) {
    // The text must bring its own line ends, or the next text appended would run on in the same
    // line.
    Append(s.Data("Hydrodynamic_" + std::to_string(n) + ".dat"), lines);
}
void Surface(S s, const std::string& blocks) { Append(s.Data("Surface_1.dat"), blocks); }
// The rest must end with a line end, since the closing tag is put straight after it and has to
// stand on a line of its own.
std::string Property(const std::string& name, const std::string& rest) {
    return "<beginproperty>\nNAME : " + name + "\n" + rest + "<endproperty>\n";
}
void Model(S s, const std::string& lines) { Append(s.Data("Model_1.dat"), lines); }
// The hydrodynamic-file data file of run 1, named by IN_HYDRO_FILE.
void HydroFile(S s, const std::string& options) {
    // The options given are the whole text of this data file, unlike those of Hydro, Surface and
    // Model, which are added to a file the study already has.
    WriteFile(s.Data("HydrodynamicFile_1.dat"), options);
    // Without this key the run stops with "Keyword IN_HYDRO_FILE not found", which the case
    // RecordingWithoutItsFile relies on by calling Hydro alone.
    Append(s.Data("Nomfich_1.dat"), Key("IN_HYDRO_FILE", "..\\data\\HydrodynamicFile_1.dat"));
}

// DIMENSION : 2 makes the stress a vector, with one default value for each component.
// WindOfAScalar writes its own block without that line to be refused.
const std::string Wind = Property("wind stress", "UNITS : Pa\nDIMENSION : 2\nDEFAULTVALUE : 0.2 0.1\n");
const std::string Rain = Property("precipitation", "UNITS : m3/s\nDEFAULTVALUE : 5\n");
// No default value here: the flux is the sum of its parts, so this block alone is refused
// (FluxOfNothing) and needs Rain beside it to run (Flux).
const std::string Flux = Property("surface water flux", "UNITS : m3/s\n");

std::string Surf(R root) { return root + "/data/Surface_1.dat"; }

// Each row becomes a test of its own with a fresh study, so the order of the rows does not matter
// and no row can lean on the files of another.
std::vector<OptionCase> Cases() {
    // The lambdas below capture this text by value, as they run long after this function has
    // returned; a reference would dangle. The interval of 600 s is 20 of the model's 30 s half
    // steps, the whole multiple that the program asks for.
    const std::string recording = "OUTPUT : 1\nOUT_FIELD : ..\\res\\Recorded.hyd\nDT_HYDROFILE : 600\n";
    return {
        // Check boxes of the hydrodynamic editor (those on by default turned off).
        {"Baroclinic", [](S s) { Hydro(s, "BAROCLINIC : 1\n"); }, Outcome::Runs},
        {"NoHorizontalDiffusion", [](S s) { Hydro(s, "HORIZONTALDIFFUSION : 0\n"); }, Outcome::Changes},
        {"NoHorizontalAdvection", [](S s) { Hydro(s, "HORIZONTALADVECTION : 0\n"); }, Outcome::Changes},
        {"NoVerticalDiffusion", [](S s) { Hydro(s, "VERTICALDIFFUSION : 0\n"); }, Outcome::Changes},
        {"NoVerticalAdvection", [](S s) { Hydro(s, "VERTICALADVECTION : 0\n"); }, Outcome::Changes},
        {"NoCoriolis", [](S s) { Hydro(s, "CORIOLIS : 0\n"); }, Outcome::Changes},
        {"Residual", [](S s) { Hydro(s, "RESIDUAL : 1\n"); }, Outcome::Runs},
        {"Energy", [](S s) { Hydro(s, "ENERGY : 1\n"); }, Outcome::Runs},
        {"BoundaryForce", [](S s) { Hydro(s, "BRFORCE : 1\n"); }, Outcome::Runs},
        {"NoTide", [](S s) { Replace(s.Data("Hydrodynamic_1.dat"), "TIDE : 1", "TIDE : 0"); }, Outcome::Changes},
        {"InitialElevation", [](S s) { Hydro(s, "INITIAL_ELEVATION : 1\nINITIAL_ELEVATION_VALUE : 0.500\n"); },
         Outcome::Changes},
        {"TimeSeries",
         [](S s) {
             // The cell lies inside the study: row 3 of 6, column 4 of 8, layer 2 of 2.
             Hydro(s, "TIME_SERIE : 1\n<BeginTimeSerie>\nLOCALIZATION_I : 3\nLOCALIZATION_J : 4\nLOCALIZATION_K : 2\n"
                      "<EndTimeSerie>\nDT_OUTPUT_TIME : 60\n");
         },
         Outcome::Runs},
        // Choices.
        {"Quick", [](S s) { Hydro(s, "UPSTREAM : Quick\n"); }, Outcome::Changes},
        {"Discretization1", [](S s) { Hydro(s, "DISCRETIZATION : 1\n"); }, Outcome::Changes},
        {"NoSplitting", [](S s) { Model(s, "SPLITTING : No_Splitting\n"); }, Outcome::Stops, "", Fatal,
         "FATAL      KEYWORD    Verify_Numerical_Options - Hydrodynamic - ERR33..",
         [](R root, R exe) {
             // Two keywords of two files are at odds, so the line names both: first the value
             // refused, then the keyword left to its default, each with its own file. ReadFile
             // below meets the same conflict from the other side.
             return "Value of SPLITTING refused: No_Splitting (the equations solved (EVOLUTION : Solve_Equations, the "
                    "default) take half time steps: Double_Splitting is needed)" +
                    In(root, "Model_1.dat", exe, "IN_MODEL") + "; EVOLUTION not given" +
                    In(root, "Hydrodynamic_1.dat", exe, "IN_DAD3D");
         }},
        {"ReadFile", [](S s) { Hydro(s, "EVOLUTION : Read_File\n"); }, Outcome::Stops, "", Fatal,
         "FATAL      KEYWORD    Verify_Numerical_Options - Hydrodynamic - ERR16..",
         [](R root, R exe) {
             // The file to read is not named in this study either, but the stop expected is the
             // one for the time steps, which therefore has to come first. ReadFileNoSplitting
             // settles the steps and reaches the missing file.
             return "Value of EVOLUTION refused: Read_File (an evolution other than Solve_Equations takes whole time "
                    "steps: SPLITTING : No_Splitting is needed in the model data file)" +
                    In(root, "Hydrodynamic_1.dat", exe, "IN_DAD3D") + "; SPLITTING not given" +
                    In(root, "Model_1.dat", exe, "IN_MODEL");
         }},
        {"SubModelWithoutFather", [](S s) { Hydro(s, "SUBMODEL : 1\n"); }, Outcome::Stops, "", Fatal,
         "FATAL      KEYWORD    AskIfSonNeedsFather; ModuleModel. ERR08.",
         [](R root, R exe) {
             return "Value of SUBMODEL refused: 1 (a model without a father model has none to take its values "
                    "from: SUBMODEL : 1 only in a son model of tree.dat)" +
                    In(root, "Hydrodynamic_1.dat", exe, "IN_DAD3D");
         }},
        {"DataAssimilationWithoutItsFiles", [](S s) { Hydro(s, "DATA_ASSIMILATION : 1\n"); }, Outcome::Stops, "",
         Fatal, "FATAL      KEYWORD    StartAssimilation - ModuleAssimilation - ERR11.",
         [](R, R exe) { return "Keyword ASSIMILA_DAT not found in " + exe + "/nomfich.dat"; }},
        {"ReadFileNoSplitting",
         [](S s) {
             Hydro(s, "EVOLUTION : Read_File\n");
             Model(s, "SPLITTING : No_Splitting\n");
         },
         Outcome::Stops, "", "StartHydrodynamicFile - ModuleHydrodynamicFile - ERR03.", "",
         [](R, R exe) { return "Keyword IN_HYDRO_FILE not found in " + exe + "/nomfich.dat"; }},
        {"NoHydrodynamic",
         [](S s) {
             // This too is an evolution other than Solve_Equations, so it needs the whole time
             // steps set in the next line; without them it would be refused as ReadFile is.
             Hydro(s, "EVOLUTION : No_hydrodynamic\n");
             Model(s, "SPLITTING : No_Splitting\n");
         },
         Outcome::Changes},
        {"ResidualEvolution", [](S s) { Hydro(s, "EVOLUTION : Residual_hydrodynamic\n"); }, Outcome::Stops, "", Fatal,
         "FATAL      KEYWORD    Verify_Numerical_Options - Hydrodynamic - ERR12..",
         [](R root, R exe) {
             // SPLITTING is left alone here as well, yet the refusal expected is the one for
             // CONTINUOUS. Both keywords belong to the hydrodynamic data file, so the same file is
             // named twice.
             return "Value of EVOLUTION refused: Residual_hydrodynamic (the residual evolution starts from a final "
                    "state: CONTINUOUS : 1 is needed)" +
                    In(root, "Hydrodynamic_1.dat", exe, "IN_DAD3D") + "; CONTINUOUS not given" +
                    In(root, "Hydrodynamic_1.dat", exe, "IN_DAD3D");
         }},
        {"ContinuousWithoutFather", [](S s) { Hydro(s, "CONTINUOUS : 1\n"); }, Outcome::Stops, "", Fatal,
         "FATAL      KEYWORD    Read_Final_Hydrodynamic_File; ModuleHydrodynamic. ERR01..",
         [](R root, R exe) {
             return "Value of CONTINUOUS refused: 1 (a continued run starts from the final state of the run before "
                    "it: the key IN_CNDI of the file-name list names it)" +
                    In(root, "Hydrodynamic_1.dat", exe, "IN_DAD3D");
         }},
        {"ChildSchemeDiffers",
         [](S s) {
             // The order counts. Run 1 gets the other scheme and is run to leave its final state;
             // only then is run 2 written, starting at the instant run 1 ends. The added line is
             // in the file of run 1 alone, so run 2 keeps scheme 2 and the two disagree.
             Hydro(s, "DISCRETIZATION : 1\n");
             RunModel(s, 1);
             s.WriteRun({.Number = 2, .Father = 1, .Start = "2000 1 1 0 10 0", .End = "2000 1 1 0 20 0"});
         },
         Outcome::Stops, "", Fatal, "FATAL      KEYWORD    Read_Final_Hydrodynamic_File; ModuleHydrodynamic. ERR06..",
         [](R root, R exe) {
             // The keyword is reported as missing and not as refused, because the file of run 2
             // does not give it: its value 2 is the default.
             return "Keyword DISCRETIZATION missing (the final state it starts from was computed with DISCRETIZATION "
                    ": 1, this run with 2: both runs need the same)" +
                    In(root, "Hydrodynamic_2.dat", exe, "IN_DAD3D");
         },
         2},
        // The surface forcing: without its property it stops, with it it runs.
        {"WindWithoutWindStress", [](S s) { Hydro(s, "WIND : 1\n"); }, Outcome::Stops, "", Fatal,
         "FATAL      KEYWORD    ReadLock_ModuleSurface - ModuleHydrodynamic - ERR01.",
         [](R root, R exe) {
             return "Value of WIND refused: 1 (the wind blows through the wind stress: a property block "
                    "<beginproperty> NAME : wind stress, UNITS, DIMENSION : 2, DEFAULTVALUE (or a file of values) "
                    "<endproperty> is needed in the surface data file " +
                    Surf(root) + ")" + In(root, "Hydrodynamic_1.dat", exe, "IN_DAD3D");
         }},
        {"WindOfAScalar",
         [](S s) {
             Hydro(s, "WIND : 1\n");
             Surface(s, Property("wind stress", "UNITS : Pa\nDEFAULTVALUE : 0.2\n"));
         },
         Outcome::Stops, "", Fatal, "FATAL      KEYWORD    ReadLock_ModuleSurface - ModuleHydrodynamic - ERR01.",
         [](R root, R exe) {
             // The log line is the same as for WindWithoutWindStress. Only the words in brackets
             // tell a property that is absent from one that is there without DIMENSION : 2.
             return "Value of WIND refused: 1 (the wind stress is a vector: a property block <beginproperty> NAME : "
                    "wind stress, UNITS, DIMENSION : 2, DEFAULTVALUE (or a file of values) <endproperty> is needed in "
                    "the surface data file " +
                    Surf(root) + ")" + In(root, "Hydrodynamic_1.dat", exe, "IN_DAD3D");
         }},
        {"Wind",
         [](S s) {
             Hydro(s, "WIND : 1\n");
             Surface(s, Wind);
         },
         Outcome::Changes},
        {"WindRamped",
         [](S s) {
             // The comparison is with the study without wind, so the case shows that WIND : 2
             // moves the water, not how it differs from WIND : 1.
             Hydro(s, "WIND : 2\n");
             Surface(s, Wind);
         },
         Outcome::Changes},
        {"PressureWithoutProperty", [](S s) { Hydro(s, "ATM_PRESSURE : 1\n"); }, Outcome::Stops, "", Fatal,
         "FATAL      KEYWORD    ReadLock_ModuleSurface - ModuleHydrodynamic - ERR03.",
         [](R root, R exe) {
             return "Value of ATM_PRESSURE refused: 1 (the pressure's force needs a property block <beginproperty> "
                    "NAME : atmospheric pressure, UNITS, DEFAULTVALUE (or a file of values) <endproperty> in the "
                    "surface data file " +
                    Surf(root) + ")" + In(root, "Hydrodynamic_1.dat", exe, "IN_DAD3D");
         }},
        {"Pressure",
         [](S s) {
             Hydro(s, "ATM_PRESSURE : 1\n");
             // One pressure over the whole basin has no slope that could push the water, so the
             // case asks only that the run ends well and reads its lines.
             Surface(s, Property("atmospheric pressure", "UNITS : Pa\nDEFAULTVALUE : 101300\n"));
         },
         Outcome::Runs},
        {"FluxWithoutProperty", [](S s) { Hydro(s, "SURFACEWATERFLUX : 1\n"); }, Outcome::Stops, "",
         "Sub. ModifyWaterDischarges - ModuleHydrodynamic - ERR05", "",
         [](R root, R exe) {
             // This stop is not reported through Fatal: the console and the log carry the same
             // line, so Logged stays empty and the test compares both with Text.
             return "Value of SURFACEWATERFLUX refused: 1 (the water through the surface is the property \"surface "
                    "water flux\": a property block <beginproperty> NAME : surface water flux, UNITS, DEFAULTVALUE (or "
                    "a file of values) <endproperty> is needed, with at least one of the properties \"precipitation\", "
                    "\"evaporation\" and \"irrigation\" (UNITS m3/s, mm/day or mm/month) in the surface data file " +
                    Surf(root) + ")" + In(root, "Hydrodynamic_1.dat", exe, "IN_DAD3D");
         }},
        {"FluxOfNothing",
         [](S s) {
             Hydro(s, "SURFACEWATERFLUX : 1\n");
             Surface(s, Flux);
         },
         Outcome::Stops, "", "Sub. ModifyWaterDischarges - ModuleHydrodynamic - ERR05", "",
         [](R root, R exe) {
             // The property is there this time, so the line asks only for the parts of the sum;
             // the log line is that of FluxWithoutProperty.
             return "Value of SURFACEWATERFLUX refused: 1 (the surface water flux is a sum, and none of its parts is "
                    "given: at least one of the properties \"precipitation\", \"evaporation\" and \"irrigation\" "
                    "(UNITS m3/s, mm/day or mm/month) in the surface data file " +
                    Surf(root) + ")" + In(root, "Hydrodynamic_1.dat", exe, "IN_DAD3D");
         }},
        {"Flux",
         [](S s) {
             Hydro(s, "SURFACEWATERFLUX : 1\n");
             Surface(s, Flux + Rain);
         },
         Outcome::Changes},
        // The tide gauge's cell outside the grid of 6 rows and 8 columns.
        {"GaugeOutside", [](S s) { Replace(s.Root() / "Tides.dat", "GRID_J : 8", "GRID_J : 9"); }, Outcome::Stops, "",
         Fatal, "FATAL      KEYWORD    VerifyGaugeLocation - ModuleGauge - ERR07.",
         [](R root, R exe) {
             // Row 3 is inside the grid and column 9 is one past the last, so GRID_J is the
             // keyword named.
             return "Value of GRID_J of gauge Mouth refused: 9 (the cell GRID_I : 3, GRID_J : 9 (row, column) is "
                    "outside the grid of rows 1 to 6 and columns 1 to 8), in " +
                    root + "/Tides.dat" + Named(exe, "IN_TIDES");
         }},
        {"GaugeSwapped",
         [](S s) {
             // Row and column change places: 8 is too large for the 6 rows, while 3 is a good
             // column, so GRID_I is the keyword named. The two texts replaced differ, so the
             // second call cannot undo the first.
             Replace(s.Root() / "Tides.dat", "GRID_I : 3", "GRID_I : 8");
             Replace(s.Root() / "Tides.dat", "GRID_J : 8", "GRID_J : 3");
         },
         Outcome::Stops, "", Fatal, "FATAL      KEYWORD    VerifyGaugeLocation - ModuleGauge - ERR07.",
         [](R root, R exe) {
             return "Value of GRID_I of gauge Mouth refused: 8 (the cell GRID_I : 8, GRID_J : 3 (row, column) is "
                    "outside the grid of rows 1 to 6 and columns 1 to 8), in " +
                    root + "/Tides.dat" + Named(exe, "IN_TIDES");
         }},
        // The hydrodynamic file: recorded by RECORDING with the options of its
        // own editor.
        {"RecordingWithoutItsFile", [](S s) { Hydro(s, "RECORDING : 1\n"); }, Outcome::Stops, "",
         "StartHydrodynamicFile - ModuleHydrodynamicFile - ERR03.", "",
         [](R, R exe) { return "Keyword IN_HYDRO_FILE not found in " + exe + "/nomfich.dat"; }},
        {"Recording",
         [recording](S s) {
             Hydro(s, "RECORDING : 1\n");
             HydroFile(s, recording);
         },
         Outcome::Runs, "Recorded.hyd"},
        {"RecordingIntegrated",
         [recording](S s) {
             Hydro(s, "RECORDING : 1\n");
             HydroFile(s, recording + "TIME_INTEGRATION : 1\n");
         },
         Outcome::Runs, "Recorded.hyd"},
        {"RecordingWindow",
         [recording](S s) {
             Hydro(s, "RECORDING : 1\n");
             // The bounds are first and last row, then first and last column: rows 2 to 5 and
             // columns 2 to 7, which leaves out one cell along each side of the grid. The file
             // checked is the bathymetry of the window, not the recording.
             HydroFile(s, recording + "WINDOW : 2 5 2 7\nNEW_BATIM : ..\\res\\Window.dat\n");
         },
         Outcome::Runs, "Window.dat"},
        {"SpaceIntegrationOfLayers",
         [recording](S s) {
             Hydro(s, "RECORDING : 1\n");
             // N_ITEGRATION_CELLS is spelled as the program reads it. Corrected here, the line
             // would be read by no module, and SpaceIntegration checks for that.
             HydroFile(s, recording + "SPACE_INTEGRATION : 1\nN_ITEGRATION_CELLS : 2\nNEW_BATIM : ..\\res\\Coarse.dat\n");
         },
         Outcome::Stops, "", Fatal, "FATAL      KEYWORD    HydrodynamicFileOptionsOutput - ModuleHydrodynamicFile -ERR09.",
         [](R root, R exe) {
             // The refusal depends on the number of layers, so the line also names the geometry
             // file that sets it.
             return "Value of SPACE_INTEGRATION refused: 1 (the cells are integrated over a model of one layer; this "
                    "one has 2)" +
                    In(root, "HydrodynamicFile_1.dat", exe, "IN_HYDRO_FILE") + "; with LAYERS : 2" +
                    In(root, "Geometry_1.dat", exe, "DOMAIN");
         }},
        {"SpaceIntegration",
         [recording](S s) {
             // Run 1 is written again with one layer, as SPACE_INTEGRATION needs. This must come
             // before the two lines below, which add to the files it writes. The end is that of
             // the run the test wrote first.
             s.WriteRun({.Number = 1, .End = "2000 1 1 0 10 0", .Layers = 1});
             Hydro(s, "RECORDING : 1\n");
             HydroFile(s, recording + "SPACE_INTEGRATION : 1\nN_ITEGRATION_CELLS : 2\nNEW_BATIM : ..\\res\\Coarse.dat\n"
                                      "BAT_INTEGRATION_TYPE : MaxVal_Type\n");
         },
         Outcome::Runs, "Coarse.dat"},
        {"RecordingOddInterval",
         [](S s) {
             Hydro(s, "RECORDING : 1\n");
             // The options are written out and not taken from the shared text, which would give
             // DT_HYDROFILE twice. 100 s is three steps of 30 s and 10 s over, so it is refused.
             HydroFile(s, "OUTPUT : 1\nOUT_FIELD : ..\\res\\Recorded.hyd\nDT_HYDROFILE : 100\n");
         },
         Outcome::Stops, "", Fatal, "FATAL      KEYWORD    mod(DT_HYDROFILE, DT) /= 0..",
         [](R root, R exe) {
             return "Value of DT_HYDROFILE refused: 100 (the blocks are written at the model's steps: a whole "
                    "multiple of 30 s is needed (DT of the model data file, halved by SPLITTING : Double_Splitting))" +
                    In(root, "HydrodynamicFile_1.dat", exe, "IN_HYDRO_FILE");
         }},
        {"RecordingWindowOutside",
         [recording](S s) {
             Hydro(s, "RECORDING : 1\n");
             // Only the last bound differs from RecordingWindow: column 9 of a grid of 8.
             HydroFile(s, recording + "WINDOW : 2 5 2 9\nNEW_BATIM : ..\\res\\Window.dat\n");
         },
         Outcome::Stops, "", Fatal, "FATAL      KEYWORD    HydrodynamicFileOptionsOutput - ModuleHydrodynamicFile -ERR07.",
         [](R root, R exe) {
             return "Value of WINDOW refused: 2 5 2 9 (four bounds ILB IUB JLB JUB inside the grid's rows 1 to 6 and "
                    "columns 1 to 8 are needed)" +
                    In(root, "HydrodynamicFile_1.dat", exe, "IN_HYDRO_FILE");
         }},
        // Played back from a recording that is not there.
        {"PlaybackOfNoFile",
         [](S s) {
             // Evolution, time steps and file name all agree here, so the run gets past the stops
             // of ReadFile and ReadFileNoSplitting and fails only on opening the recording.
             Hydro(s, "EVOLUTION : Read_File\n");
             Model(s, "SPLITTING : No_Splitting\n");
             HydroFile(s, "INPUT : 1\nIN_FIELD : ..\\res\\None.hyd\nIN_FILE_TYPE : BeginEnd_type\n");
         },
         Outcome::Stops, "", Fatal, "FATAL      KEYWORD    StartHydrodynamicFileInput - ModuleHydrodynamicFile - ERR00.",
         [](R root, R) {
             // The path given as ..\res\None.hyd is reported in full and with forward slashes. The
             // hydrodynamic-file data file names it, not the file-name list, so the exe folder has
             // no part in the line.
             return "File not found: " + root + "/res/None.hyd, named by IN_FIELD in " + root +
                    "/data/HydrodynamicFile_1.dat";
         }},
    };
}

// googletest finds this through the namespace of OptionCase and prints the case by its name;
// without it a failure would show the bytes of the object.
void PrintTo(const OptionCase& c, std::ostream* os) { *os << c.Name; }


// The last water level and velocity the run wrote.
std::vector<std::uint32_t> LastLevel(const Simulation& s, int n) {
    // The result is empty when the file does not open or holds no instant; the caller must check
    // for that, since two empty results would compare as equal.
    Results5 results(s.Results5(n));
    if (!results.Open()) return {};
    const int instants = results.Count("/Results/Waterlevel");
    if (instants < 1) return {};
    // Instants are counted from 1, so the count is itself the number of the last one.
    std::vector<float> values = results.Instant("/Results/Waterlevel", "Waterlevel", instants).Values;
    const std::vector<float> u = results.Instant("/Results/Velocity/X", "Vel. X", instants).Values;
    // The velocities follow the levels in one vector, so an option that moves either of them
    // counts as a change.
    values.insert(values.end(), u.begin(), u.end());
    // Compared as bit patterns, the smallest difference counts, and a NaN equals the same NaN; as
    // floats, two runs full of NaN would pass for different.
    return Bits(values);
}

class ModelProgramHydroOptions : public TempDirTest, public ::testing::WithParamInterface<OptionCase> {};

// (Short names: the program takes paths of at most 128 characters.)
TEST_P(ModelProgramHydroOptions, RunOrSay) {
    const OptionCase& c = GetParam();
    // The expected lines are built from this path as text, so links in the temporary path are
    // resolved first.
    const fs::path root = fs::canonical(Dir()) / "Bay";
    const RunOptions run1{.Number = 1, .End = "2000 1 1 0 10 0"};
    // The gauge stands at row 3, column 8, the values that the gauge cases look for in Tides.dat
    // and replace.
    Simulation bay(root, OpenBasin(6, 8), TideGauge(3, 8, 0.3f));
    // The plain study must be on disk before Set, which adds to its files and replaces text in
    // them.
    bay.WriteRun(run1);
    c.Set(bay);
    // A failed ASSERT inside a helper of Set leaves only that helper, so the test has to ask for
    // itself whether to go on.
    if (HasFatalFailure()) return;

    const ProgramRun run = RunStopping(bay, c.Run);
    const std::vector<std::string> console = Trimmed(run.Lines());
    const std::vector<std::string> log =
        Trimmed(ReadLines(bay.Exe() / ("Error_and_Messages_" + std::to_string(c.Run) + ".log")));
    // No lock fault, and a user's option is never an internal fault.
    EXPECT_EQ(run.Console.find("LOCK"), std::string::npos) << run.Console;
    EXPECT_EQ(run.Console.find("INTERNAL"), std::string::npos) << run.Console;
    if (c.Expect != Outcome::Stops) {
        // The checks after this one look at what the run wrote, which means nothing if it failed,
        // so the test ends here in that case.
        ASSERT_EQ(run.ExitCode, 0) << run.Console;
        // Every line the option wrote was read.
        EXPECT_EQ(run.Console.find("is read by no module"), std::string::npos) << run.Console;
        if (!c.Writes.empty()) {
            EXPECT_TRUE(fs::exists(bay.Res(c.Writes))) << c.Writes;
        }
        if (c.Expect == Outcome::Changes) {
            // The same basin, tide and run without the option, in a folder beside the first. It is
            // run only for Changes, as it costs a second run of the program.
            const Simulation plain(fs::canonical(Dir()) / "Plain", OpenBasin(6, 8), TideGauge(3, 8, 0.3f));
            plain.WriteRun(run1);
            ASSERT_EQ(RunModel(plain, 1).ExitCode, 0);
            const std::vector<std::uint32_t> level = LastLevel(bay, 1), without = LastLevel(plain, 1);
            ASSERT_FALSE(level.empty());
            // Results of different length would always differ and prove nothing, so a case that
            // expects Changes must keep the grid, the layers and the outputs of the plain study.
            ASSERT_EQ(level.size(), without.size());
            EXPECT_NE(level, without) << "the option changed nothing";
        }
        // The cases that do not stop have no Fix, so they must not reach the call below.
        return;
    }
    EXPECT_EQ(run.ExitCode, 1) << run.Console;
    const std::string fix = c.Fix(root.string(), bay.Exe().string());
    // The size is unsigned: with fewer than two lines, size() - 2 would wrap round and index far
    // outside the vector.
    ASSERT_GE(console.size(), 2u) << run.Console;
    ASSERT_GE(log.size(), 2u);
    // The stop is found by its place: the report is the last line but one and the advice the last,
    // so anything printed after them fails the test. The console puts a blank before each of the
    // two, the log does not.
    EXPECT_EQ(console[console.size() - 2], " " + c.Text) << run.Console;
    EXPECT_EQ(console.back(), " " + fix) << run.Console;
    // A fatal report has one wording on the console and another in the log; for the other stops
    // Logged is empty and the same text is expected in both.
    EXPECT_EQ(log[log.size() - 2], c.Logged.empty() ? c.Text : c.Logged);
    EXPECT_EQ(log.back(), fix);
}

// The function at the end gives each test the name of its case, as in
// Option/ModelProgramHydroOptions.RunOrSay/Baroclinic, so that one option can be run by itself
// with a filter.
INSTANTIATE_TEST_SUITE_P(Option, ModelProgramHydroOptions, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<OptionCase>& info) { return info.param.Name; });

}  // namespace
}  // namespace tidra::test
