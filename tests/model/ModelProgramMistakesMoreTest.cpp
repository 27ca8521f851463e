// More mistakes made one at a time in the data files of the example study
// (examples/estuary): values the model cannot use, refused where they are
// read, and warnings of the model's steps that the run's end counts. A value
// refused stops the run naming the keyword, its value, what is accepted and
// the file; a warning lets the run go on to 0, and the end line counts it and
// the message log holds it. Right files for the same checks (CR LF line ends,
// remarks after the values, the values of 0 that have a meaning) run to 0.
#include "foundation/Text.h"
#include "ModelProgramExampleFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tidra::test {
// Cases is also the name of a function in another test file of tidra::test, with another row type.
// The inner namespace keeps the two apart as long as TIDRA_FILE_ID differs from file to file, and
// inline lets the tests below use the names unqualified.
inline namespace TIDRA_FILE_ID {

// One change to a file of the study: the text replaced and the text put in
// its place (an empty From: To is added at the end of the file).
struct MoreChange {
    // Joined to Study() with forward slashes, as the test sees the file. The backslashed paths
    // inside From and To, such as ..\data\Rugosity.dat, are text for the model, which reads them
    // from its own folder.
    std::string File = {};  // in the study's folder ("data/Bottom_1.dat")
    // An empty To with a From cuts that text out, as the row GaugeWithoutLatitude does with its
    // LATITUDE line. Neither field is read when Edit is set.
    std::string From = {}, To = {};
    // A change made by a function of the text, in place of From and To.
    std::function<std::string(const std::string&)> Edit = {};
};

// A row expects one of three outcomes, and Check tests for them in this order: Runs, then a
// Warning that is not empty, then a stop. A row with Runs set therefore has its other expectations
// ignored, and a row with neither Runs nor Warning must give Stop, Fix, File and Key.
struct MoreCase {
    // Shown by SCOPED_TRACE beside a failure, the only sign of which row failed, since one test
    // goes through many rows.
    std::string Name = {};
    // Made in the order given, each on the text the one before it left. An edit with WithCrLf has
    // to come after the From and To changes of the same file: a From that holds "\n" would no
    // longer be found once the line ends are "\r\n".
    std::vector<MoreChange> Changes = {};
    // A run that stops: its line on the console, its line in the log when not
    // the same, the line after it (less ", in ", the file and the key of the
    // file-name list that names it), and that file and key.
    std::string Stop = {}, Logged = {}, Fix = {}, File = {}, Key = {};
    // A run that goes on: the line its warning writes in the message log.
    std::string Warning = {};
    // The file that names File under Key, when it is not the file-name list
    // (a data file of the study, "data/Bottom_1.dat").
    std::string NamedIn = {};
    // A file that is right: the run goes on to its end without a warning.
    bool Runs = false;
};

// The text with every line end made CR LF.
std::string WithCrLf(const std::string& text) {
    std::string out;
    // The line end is added after each line, so a last line that had none gets one too.
    for (const std::string& line : SplitLines(text)) out += line + "\r\n";
    return out;
}

// A field file of the 20 x 30 cells of the study between its markers, one
// value a line, `odd` on line `at` (the marker is line 1) when not empty.
std::string FieldFile(const std::string& begin, const std::string& end, const std::string& value, int at,
                      const std::string& odd, const std::string& lineEnd) {
    std::string text = begin + lineEnd;
    for (int line = 2; line <= 601; ++line) text += (line == at ? odd : value) + lineEnd;
    return text + end + lineEnd;
}

// A gauge block at the cell of row `row` of the eastern (open) column `column`.
std::string Gauge(const std::string& name, int row, int column) {
    // Each gauge made here has the same latitude, longitude and tide (one constituent, M2), so
    // that only the name and the cell tell two of them apart. The block ends with a line end,
    // which lets several be joined with + and added to Tides.dat in one change.
    return "<begingauge>\nNAME : " + name + "\nLATITUDE : 38 30 0\nLONGITUDE : -9 -15 0\nGRID_I : " +
           std::to_string(row) + "\nGRID_J : " + std::to_string(column) +
           "\nREF_LEVEL : 0\nTIME_REF : 0\nM2 : 1.0 0.0\n<endgauge>\n";
}

// The bathymetry with cell (row, column) on land.
std::string WithLand(const std::string& text, int row, int column) {
    std::vector<std::string> lines = SplitLines(text);
    // Index of the marker line. Without a marker it ends as lines.size(), which puts the cell
    // computed from it past the end, where the check below catches it.
    std::size_t at = 0;
    while (at < lines.size() && lines[at] != "<BeginBathymetry>") ++at;
    const std::size_t cell = at + 1 + static_cast<std::size_t>((row - 1) * 30 + column - 1);
    // EXPECT_LT records the failure but does not leave the function, so the write below needs its
    // own test of the index.
    EXPECT_LT(cell, lines.size());
    // The line is replaced and none is added, so the block still holds the number of depths its
    // grid asks for.
    if (cell < lines.size()) lines[cell] = "-99";
    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    return out;
}

// The paths and texts from here on are shared by several rows. Those used as File are also what
// the model's message must end with, after Study() is put before them.
const std::string Particles = "data/Lagrangian_1.dat";
// The blanks before the colon belong to the text looked for: realigning the column in the
// example's file without changing it here makes the change fail, and with it the row.
const std::string NbrPartic = "NBR_PARTIC        : 10";
// Each row adds the error code of its own check, such as ERR14 for the number of particles and
// ERR11 for flow or volume, so a stop at a neighbouring check does not pass for the right one.
const std::string OriginStop = "ConstructOrigins - ModuleLagrangian - ";
// A bottom of roughness 0 has no friction.
const std::string BottomRoughness = " (a roughness of 0 (no friction) or more is needed)";
// Worded apart from the bottom's, though both files use the keyword RUGOSITY: the surface takes a
// length in metres, and a row that mixed up the two texts would fail.
const std::string SurfaceRoughness = " (a roughness length of 0 m or more is needed)";
const std::string Turbulence = "data/Turbulence_1.dat";
// A namelist file, unlike the other data files: its keys stand as K_MIN = 3.0E-6 with commas
// between them, and a misspelt key is itself refused, with the nearest one suggested.
const std::string Closure = "data/gotmturb_1.inp";
const std::string Properties = "data/WaterProperties_1.dat";
const std::string Surface = "data/Surface_1.dat";
const std::string Hydrodynamics = "data/Hydrodynamic_1.dat";
// A property of the particles is named together with its origin in a refusal, because the same
// property may be given for more than one origin.
const std::string Coliforms = "fecal coliforms of origin Outfall";
// Shared by the refusals of an initial field given by layers, by a profile or cell by cell. Each
// of them puts its own place (layer or water cell) before this text.
const std::string BelowZero = "a value of 0 or more is needed: below 0 marks a cell without data";
// Air temperature in time from a series of the study, its FILE_FORMAT line given.
std::string AirInTime(const std::string& format) {
    // `format` is a whole line with its line end, or empty to leave FILE_FORMAT out. Column 1 of
    // the series is the time, so the air is column 2, and the remark after that number also tests
    // that the reader stops at the "!".
    return "<beginproperty>\nNAME : air temperature\nUNITS : C\nIN_TIME : VARIABLE\n" + format +
           "FILENAME : ..\\data\\air.srw\nDATA_COLUMN : 2 ! the air\n<endproperty>\n";
}
// Two rows, 15 at 0 s and 18 at 43200 s (12 hours), reach well past the end of the run of 120 s,
// so the series itself gives no reason to stop. The row without FILE_FORMAT and the row that runs
// use the same text, and differ in that line.
const std::string AirSeries =
    "TIME_UNITS         : SECONDS\nSERIE_INITIAL_DATA : 2000 1 1 0 0 0\n<BeginTimeSerie>\n0      15\n"
    "43200  18\n<EndTimeSerie>\n";

const std::vector<MoreCase>& Cases() {
    // Built at the first call, from a test's body, when the strings above that the rows are put
    // together from already exist. It then lives to the end of the program, so the reference
    // returned stays good and both tests go through the same rows.
    static const std::vector<MoreCase> cases = {
        {.Name = "NoParticle",
         .Changes = {{.File = Particles, .From = NbrPartic, .To = "NBR_PARTIC        : 0"}},
         .Stop = OriginStop + "ERR14",
         .Fix = "Value of NBR_PARTIC of origin Outfall refused: 0 (the particles of each emission: at least 1 is "
                "needed)",
         .File = Particles,
         .Key = "PARTIC_DATA"},
        {.Name = "ParticlesBelowZero",
         .Changes = {{.File = Particles, .From = NbrPartic, .To = "NBR_PARTIC        : -10"}},
         .Stop = OriginStop + "ERR14",
         .Fix = "Value of NBR_PARTIC of origin Outfall refused: -10 (the particles of each emission: at least 1 is "
                "needed)",
         .File = Particles,
         .Key = "PARTIC_DATA"},
        {.Name = "NoFlow",
         .Changes = {{.File = Particles, .From = "FLOW              : 1", .To = "FLOW              : 0"}},
         .Stop = OriginStop + "ERR11",
         .Fix = "Value of FLOW of origin Outfall refused: 0 (a flow of more than 0 m3/s is needed)",
         .File = Particles,
         .Key = "PARTIC_DATA"},
        {.Name = "FlowBelowZero",
         .Changes = {{.File = Particles, .From = "FLOW              : 1", .To = "FLOW              : -1"}},
         .Stop = OriginStop + "ERR11",
         .Fix = "Value of FLOW of origin Outfall refused: -1 (a flow of more than 0 m3/s is needed)",
         .File = Particles,
         .Key = "PARTIC_DATA"},
        {.Name = "InstantaneousPointOfNoVolume",
         .Changes = {{.File = Particles,
                      .From = "EMISSION_TEMPORAL : Continuous\nDT_EMIT           : 600\nFLOW              : 1",
                      .To = "EMISSION_TEMPORAL : Instantaneous\nPOINT_VOLUME      : 0"}},
         .Stop = OriginStop + "ERR11",
         .Fix = "Value of POINT_VOLUME of origin Outfall refused: 0 (a volume of more than 0 m3 is needed)",
         .File = Particles,
         .Key = "PARTIC_DATA"},
        {.Name = "BottomRoughnessBelowZero",
         .Changes = {{.File = "data/Bottom_1.dat", .From = "RUGOSITY : 0.0025", .To = "RUGOSITY : -1"}},
         .Stop = Fatal,
         .Logged = "FATAL      KEYWORD    Construct_GlobalVariables - Bottom - ERR13a.",
         .Fix = "Value of RUGOSITY refused: -1" + BottomRoughness,
         .File = "data/Bottom_1.dat",
         .Key = "BOT_DAT"},
        {.Name = "SurfaceRoughnessBelowZero",
         .Changes = {{.File = "data/Surface_1.dat", .From = "RUGOSITY : 0.0025", .To = "RUGOSITY : -1"}},
         .Stop = Fatal,
         .Logged = "FATAL      KEYWORD    ConstructGlobal - ModuleSurface ERR01a.",
         .Fix = "Value of RUGOSITY refused: -1" + SurfaceRoughness,
         .File = "data/Surface_1.dat",
         .Key = "SURF_DAT"},
        // Values the equations cannot take, refused where they are read.
        {.Name = "HorizontalViscosityBelowZero",
         .Changes = {{.File = Turbulence, .From = "VISCOSITY_H : 10.0", .To = "VISCOSITY_H : -10"}},
         .Stop = "InicConstantHorizontalModel - ModuleTurbulence - ERR13",
         .Fix = "Value of VISCOSITY_H refused: -10 (a horizontal viscosity of 0 m2/s or more is needed)",
         .File = Turbulence,
         .Key = "IN_TURB"},
        {.Name = "ClosureLowerBoundBelowZero",
         .Changes = {{.File = Closure, .From = "K_MIN = 3.0E-6", .To = "K_MIN = -3.0E-6"}},
         .Stop = "init_turbulence",
         .Fix = "Value of K_MIN refused: -3.0E-6 (a lower bound of k of more than 0 is needed)",
         .File = Closure,
         .Key = "TURB_GOTM"},
        {.Name = "ClosureKeyMisspelt",
         .Changes = {{.File = Closure, .From = "K_MIN = 3.0E-6", .To = "K_MNI = 3.0E-6"}},
         .Stop = "init_turbulence",
         .Fix = "Value of K_MNI of namelist turbulence refused: 3.0E-6 (the group has no such key: did you mean "
                "K_MIN?)",
         .File = Closure,
         .Key = "TURB_GOTM"},
        {.Name = "DecayTimeBelowZero",
         .Changes = {{.File = Particles, .From = "T90               : 36000", .To = "T90               : -36000"}},
         .Stop = OriginStop + "ERR15a",
         .Fix = "Value of T90 of property " + Coliforms + " refused: -36000 (a time of more than 0 s for 90 % to "
                "decay is needed)",
         .File = Particles,
         .Key = "PARTIC_DATA"},
        {.Name = "NoDecayTime",
         .Changes = {{.File = Particles, .From = "T90               : 36000", .To = "T90               : 0"}},
         .Stop = OriginStop + "ERR15a",
         .Fix = "Value of T90 of property " + Coliforms + " refused: 0 (a time of more than 0 s for 90 % to decay is "
                "needed)",
         .File = Particles,
         .Key = "PARTIC_DATA"},
        {.Name = "OriginConcentrationBelowZero",
         .Changes = {{.File = Particles, .From = "CONCENTRATION     : 1e6", .To = "CONCENTRATION     : -1e6"}},
         .Stop = OriginStop + "ERR14d",
         .Fix = "Value of CONCENTRATION of property " + Coliforms + " refused: -1e6 (a concentration of 0 or more is "
                "needed)",
         .File = Particles,
         .Key = "PARTIC_DATA"},
        {.Name = "GridConcentrationOfNoKind",
         .Changes = {{.File = Particles, .From = "OUTPUT_CONC : 2", .To = "OUTPUT_CONC : 5"}},
         .Stop = OriginStop + "ERR01c",
         .Fix = "Value of OUTPUT_CONC refused: 5 (accepted: 1 maximum, 2 mean)",
         .File = Particles,
         .Key = "PARTIC_DATA"},
        {.Name = "NoTrajectoryStep",
         .Changes = {{.File = Particles, .From = "VARVELH           : 0.05",
                      .To = "VARVELH           : 0.05\nTRAJECTORY_STEPS  : 0"}},
         .Stop = OriginStop + "ERR12",
         .Fix = "Value of TRAJECTORY_STEPS of origin Outfall refused: 0 (the sub-steps of a particle step: at least 1 "
                "is needed)",
         .File = Particles,
         .Key = "PARTIC_DATA"},
        {.Name = "RandomVelocityBelowZero",
         .Changes = {{.File = Particles, .From = "VARVELH           : 0.05", .To = "VARVELH           : -0.05"}},
         .Stop = OriginStop + "ERR12",
         .Fix = "Value of VARVELH of origin Outfall refused: -0.05 (a velocity of 0 m/s or more is needed)",
         .File = Particles,
         .Key = "PARTIC_DATA"},
        {.Name = "RoughnessFileBelowZero",
         .Changes = {{.File = "data/Bottom_1.dat",
                      .From = "RUGOSITY : 0.0025",
                      .To = "RUGOSITY : 0.0025\nRUGOSITY_FILE : ..\\data\\Rugosity.dat"},
                     {.File = "data/Rugosity.dat",
                      .Edit = [](const std::string&) {
                          // The edit ignores the text it is handed and writes the whole file. The
                          // message must quote -0.01 alone: neither the remark after it nor the CR
                          // of the line end may show up in the value refused.
                          return FieldFile("<RugosityBegin>", "<RugosityEnd>", "0.0025", 47, "-0.01 ! a hole", "\r\n");
                      }}},
         .Stop = Fatal,
         .Logged = "FATAL      KEYWORD    Construct_GlobalVariables - Bottom - ERR20a.",
         .Fix = "Line 47 refused: -0.01 (a roughness of 0 (no friction) or more is needed)",
         .File = "data/Rugosity.dat",
         .Key = "RUGOSITY_FILE",
         .NamedIn = "data/Bottom_1.dat"},
        {.Name = "BoundaryRelaxationTimeOfZero",
         .Changes = {{.File = Hydrodynamics, .From = "BAROCLINIC : 1", .To = "BAROCLINIC : 1\nBAROCLINIC_RADIATION : 1\nDECAY_IN : 0"}},
         .Stop = Fatal,
         .Logged = "FATAL      KEYWORD    Construct_RadiaBaroclinic - Hydrodynamic - ERR03a.",
         .Fix = "Value of DECAY_IN refused: 0 (accepted: a relaxation time of more than 0 s)",
         .File = Hydrodynamics,
         .Key = "IN_DAD3D"},
        {.Name = "NoReferenceDensity",
         .Changes = {{.File = Properties, .From = "REFERENCE_DENSITY : 1027.00", .To = "REFERENCE_DENSITY : 0"}},
         .Stop = Fatal,
         .Logged = "FATAL      KEYWORD    ConstructDensity; ModuleWaterProperties. ERR01a..",
         .Fix = "Value of REFERENCE_DENSITY refused: 0 (accepted: more than 0 kg/m3)",
         .File = Properties,
         .Key = "DISPQUAL"},
        {.Name = "InitialSalinityBelowZero",
         .Changes = {{.File = Properties, .From = "DEFAULTVALUE : 35", .To = "DEFAULTVALUE : -35"}},
         .Stop = "Subroutine Construct_PropertyValues; Module ModuleWaterProperties. ERR07a.",
         .Fix = "Value of DEFAULTVALUE of property salinity refused: -35 (a value of 0 or more is needed: below 0 "
                "marks a cell without data)",
         .File = Properties,
         .Key = "DISPQUAL"},
        // A field below 0 in any of its forms (below 0 marks a cell without
        // data), a grid line given twice, an origin on the grid's last line.
        {.Name = "InitialTemperatureByLayersBelowZero",
         .Changes = {{.File = Properties, .From = "DEFAULTVALUE : 15",
                      .To = "DEFAULTVALUE : 15\nINITIALIZATION_METHOD : LAYERS\nLAYERSCONCENTRATION : -1.8 -1.8 -1.8 -1.8"}},
         .Stop = "Subroutine Read_New_Concentration; Module ModuleWaterProperties. ERR20a.",
         .Fix = "Value of LAYERSCONCENTRATION of property temperature refused: -1.8 -1.8 -1.8 -1.8 (layer 1 is given "
                "-1.8; " + BelowZero + ")",
         .File = Properties,
         .Key = "DISPQUAL"},
        {.Name = "InitialTemperatureProfileBelowZero",
         .Changes = {{.File = Properties, .From = "DEFAULTVALUE : 15",
                      .To = "DEFAULTVALUE : 15\nINITIALIZATION_METHOD : FILE\nFILENAME : ..\\data\\profile.dat\n"
                            "ONE_VERTICAL_PROFILE : 1"},
                     {.File = "data/profile.dat",
                      .Edit = [](const std::string&) {
                          return std::string("<ConcentrationBegin>\n2\n-1.8\n-1.8\n-1.8\n<ConcentrationEnd>\n");
                      }}},
         .Stop = "Subroutine Read_New_Concentration; Module ModuleWaterProperties. ERR17e.",
         .Fix = "Line 3 refused: -1.8 (layer 2 of a vertical profile; " + BelowZero + ")",
         .File = "data/profile.dat",
         .Key = "FILENAME",
         .NamedIn = Properties},
        {.Name = "InitialTemperatureFieldBelowZero",
         .Changes = {{.File = Properties, .From = "DEFAULTVALUE : 15",
                      .To = "DEFAULTVALUE : 15\nINITIALIZATION_METHOD : FILE\nFILENAME : ..\\data\\cold.dat"},
                     {.File = "data/cold.dat",
                      .Edit = [](const std::string&) {
                          std::string text = "<ConcentrationBegin>\n";
                          for (int n = 0; n < 20 * 30 * 4; ++n) text += "-1.8\n";
                          return text + "<ConcentrationEnd>\n";
                      }}},
         .Stop = "CheckFieldConsistence - WaterProperties - ERR05",
         .Fix = "Line 126 refused: -1.8 (the value of water cell 2 2 1; " + BelowZero +
                ", and no water above it or beside it holds one to take)",
         .File = "data/cold.dat",
         .Key = "FILENAME",
         .NamedIn = Properties},
        {.Name = "GridLineGivenTwice",
         .Changes = {{.File = "Bathymetry.dat", .From = "<BeginYY>\n0\n500\n1000\n", .To = "<BeginYY>\n0\n500\n500\n"}},
         .Stop = "Subroutine LEBAT_FRM_KEYWORDS; Module ModuleBathymetry. ERR27.",
         .Fix = "Line 650 refused: 500 (the lines of <BeginYY> must increase, each above the one before it, 500, which "
                "here leaves row 2 of no width)",
         .File = "Bathymetry.dat",
         .Key = "IN_BATIM"},
        {.Name = "OriginOnTheGridsLastLine",
         .Changes = {{.File = Particles, .From = "POSITION_CELLS    : 10.5 10.5", .To = "POSITION_METERS   : 15000 5000"}},
         .Stop = OriginStop + "ERR20",
         .Fix = "Value of POSITION_METERS of origin Outfall refused: 15000 5000 (cell I = 11, J = 31 lies outside the "
                "computed cells, I 1 to 20 and J 1 to 30: a position within the grid is needed, and one on its last "
                "line lies in no cell)",
         .File = Particles,
         .Key = "PARTIC_DATA"},
        {.Name = "ParticleStepLongerThanTheRun",
         .Changes = {{.File = Particles, .From = "DT_PARTIC : 60", .To = "DT_PARTIC : 180"}},
         .Warning = "WARNING    KEYWORD    DT_PARTIC : 180 of ..\\data\\Lagrangian_1.dat is longer than the run, 120 s: "
                    "the particles make no step and their results hold no instant."},
        {.Name = "BoundaryRelaxationBelowZero",
         .Changes = {{.File = Properties, .From = "NAME : salinity", .To = "NAME : salinity\nDECAY_TIME : -5"}},
         .Stop = Fatal,
         .Logged = "FATAL      KEYWORD    Read_Advec_Difus_Parameters; ModuleWaterProperties. ERR09a..",
         .Fix = "Value of DECAY_TIME refused: -5 (accepted: a relaxation time of 0 s or more)",
         .File = Properties,
         .Key = "DISPQUAL"},
        // Stops that name their own cause.
        {.Name = "SurfaceInTimeWithoutFileFormat",
         .Changes = {{.File = Surface, .To = AirInTime("")},
                     {.File = "data/air.srw", .Edit = [](const std::string&) { return AirSeries; }}},
         .Stop = Fatal,
         .Logged = "FATAL      KEYWORD    EuropeanCenterHeader - ModuleSurface - ERR03.",
         .Fix = "Keyword FILE_FORMAT missing from property air temperature (without FILE_FORMAT, EU_CENTER reads the "
                "file of FILENAME (..\\data\\air.srw) as a European-centre file, whose header it does not hold; "
                "accepted: EU_CENTER, ASCII_COL (a time series, its column given by DATA_COLUMN))",
         .File = Surface,
         .Key = "SURF_DAT"},
        {.Name = "PropertyContinuedInAFirstRun",
         .Changes = {{.File = Properties, .From = "NAME : salinity", .To = "NAME : salinity\nOLD : 1"}},
         .Stop = "Subroutine Construct_PropertyValues; Module ModuleWaterProperties. ERR06a.",
         .Fix = "Value of OLD of property salinity refused: 1 (a property that continues a run needs that run's "
                "final file under EUL_INI in the file-name list, which holds no EUL_INI; 0 starts anew)",
         .File = Properties,
         .Key = "DISPQUAL"},
        {.Name = "OriginContinuedInAFirstRun",
         .Changes = {{.File = Particles, .From = "ORIGIN_NAME       : Outfall",
                      .To = "ORIGIN_NAME       : Outfall\nOLD               : 1"}},
         .Stop = OriginStop + "ERR09c",
         .Fix = "Value of OLD of origin Outfall refused: 1 (an origin that continues a run needs that run's final "
                "file under PARTIC_INI in the file-name list, which holds no PARTIC_INI; 0 starts anew)",
         .File = Particles,
         .Key = "PARTIC_DATA"},
        {.Name = "TurbulenceContinuedInAFirstRun",
         .Changes = {{.File = Turbulence, .From = "MODTURB", .To = "CONTINUOUS : 1\nMODTURB"}},
         .Stop = "Subroutine StartTurbGOTM; Module ModuleTurbGOTM. ERR16.",
         .Fix = "Value of CONTINUOUS refused: 1 (a continued run starts the turbulence from the final state of the run "
                "before it, which the key TURB_INI of the file-name list names; this list holds no TURB_INI)",
         .File = Turbulence,
         .Key = "IN_TURB"},
        {.Name = "GaugeWithoutLatitude",
         .Changes = {{.File = "Tides.dat", .From = "LATITUDE : 38 30 0\n", .To = ""}},
         .Stop = Fatal,
         .Logged = "FATAL      KEYWORD    ReadGaugeData - ModuleGauge - ERR05.",
         .Fix = "Keyword LATITUDE missing from gauge Mouth (three integers are needed: degrees, minutes and seconds)",
         .File = "Tides.dat",
         .Key = "IN_TIDES"},
        {.Name = "GaugesOnOneLine",
         .Changes = {{.File = "Tides.dat", .To = Gauge("South", 4, 30) + Gauge("North", 16, 30)}},
         .Stop = Fatal,
         .Logged = "FATAL      KEYWORD    ConstructOpenBoundary - ModuleOpenBoundary - ERR14a.",
         .Fix = "Value of NAME refused: Mouth, South and North (these gauges lie on one straight line: the tide "
                "between three gauges or more is interpolated over triangles of gauges, which needs a gauge off that "
                "line (or give one or two gauges))",
         .File = "Tides.dat",
         .Key = "IN_TIDES"},
        // Right files for the checks above, with CR LF line ends and remarks
        // after the values, and the values of 0 that have a meaning: they run.
        {.Name = "RightTurbulenceFilesRun",
         .Changes = {{.File = Turbulence, .From = "VISCOSITY_H : 10.0", .To = "VISCOSITY_H : 0 ! no viscosity"},
                     {.File = Turbulence, .Edit = WithCrLf},
                     {.File = Closure, .From = "K_MIN = 3.0E-6,", .To = "K_MIN =\t1.0E-6,\t! smaller"},
                     {.File = Closure, .Edit = WithCrLf}},
         .Runs = true},
        {.Name = "RightParticleFileRuns",
         .Changes = {{.File = Particles, .From = "T90               : 36000", .To = "T90               : 7200 ! 2 h"},
                     {.File = Particles, .From = "CONCENTRATION     : 1e6", .To = "CONCENTRATION     : 0"},
                     {.File = Particles, .From = "OUTPUT_CONC : 2", .To = "OUTPUT_CONC : 1 ! maximum"},
                     {.File = Particles, .Edit = WithCrLf}},
         .Runs = true},
        {.Name = "RightPropertiesAndBottomRun",
         .Changes = {{.File = Properties, .From = "REFERENCE_DENSITY : 1027.00",
                      .To = "REFERENCE_DENSITY : 1000 ! fresh water"},
                     {.File = Properties, .From = "DEFAULTVALUE : 35", .To = "DEFAULTVALUE : 0 ! fresh\nDECAY_TIME : 0"},
                     {.File = Properties, .Edit = WithCrLf},
                     {.File = "data/Bottom_1.dat",
                      .From = "RUGOSITY : 0.0025",
                      .To = "RUGOSITY : 0.0025\nRUGOSITY_FILE : ..\\data\\Rugosity.dat"},
                     {.File = "data/Rugosity.dat",
                      .Edit = [](const std::string&) {
                          return FieldFile("<RugosityBegin>", "<RugosityEnd>", "0.0025", 47, "0 ! no friction", "\r\n");
                      }}},
         .Runs = true},
        {.Name = "RightInitialFieldsGridAndParticleStepRun",
         .Changes = {{.File = Properties, .From = "DEFAULTVALUE : 15",
                      .To = "DEFAULTVALUE : 15\nINITIALIZATION_METHOD : LAYERS\nLAYERSCONCENTRATION :\t0\t5\t10\t15"},
                     {.File = Properties, .From = "DEFAULTVALUE : 35",
                      .To = "DEFAULTVALUE : 35\nINITIALIZATION_METHOD : FILE\nFILENAME : ..\\data\\profile.dat\n"
                            "ONE_VERTICAL_PROFILE : 1"},
                     {.File = Properties, .Edit = WithCrLf},
                     {.File = "data/profile.dat",
                      .Edit = [](const std::string&) {
                          // Four layers, the lowest value accepted among them, with a tab and a
                          // remark after it. The text has CR LF line ends already, so this file
                          // needs no WithCrLf edit after it.
                          return std::string("<ConcentrationBegin>\r\n0\t! fresh\r\n34\r\n34.5\r\n35\r\n"
                                             "<ConcentrationEnd>\r\n");
                      }},
                     {.File = "Bathymetry.dat", .From = "<BeginYY>\n0\n500\n", .To = "<BeginYY>\n0\n500\t! the second line\n"},
                     {.File = "Bathymetry.dat", .Edit = WithCrLf},
                     {.File = Particles, .From = "DT_PARTIC : 60", .To = "DT_PARTIC :\t120 ! the whole run"},
                     {.File = Particles, .Edit = WithCrLf}},
         .Runs = true},
        {.Name = "RightSurfaceAndGaugesRun",
         .Changes = {{.File = Surface, .To = AirInTime("FILE_FORMAT : ASCII_COL\n")},
                     {.File = Surface, .Edit = WithCrLf},
                     {.File = "data/air.srw", .Edit = [](const std::string&) { return AirSeries; }},
                     {.File = "Tides.dat", .To = Gauge("South", 4, 29) + Gauge("North", 16, 30)}},
         .Runs = true},
        {.Name = "WaveBreakingOnAThickTopLayer",
         .Changes = {{.File = "data/gotmturb_1.inp", .From = "CRAIG_BANNER = .false.", .To = "CRAIG_BANNER = .true."},
                     {.File = "data/gotmturb_1.inp", .From = "FLUX_BDY = .false.", .To = "FLUX_BDY = .true."}},
         .Warning = "WARNING    INTERNAL   Surface roughness length smaller than thickness of upper grid box: "
                    "calculations might be inaccurate in the Craig and Banner surface wave breaking "
                    "parameterisation; computation is continued."},
        {.Name = "MomentumIntoAClosedFace",
         .Changes = {{.File = "data/Hydrodynamic_1.dat", .To = "MOMENTUM_DISCHARGE : 1\n"},
                     {.File = "data/Discharges_1.dat",
                      .From = "DEFAULT_FLOW_VALUE : 50\n",
                      .To = "DEFAULT_FLOW_VALUE : 50\nDEFAULT_VELOCITY_VALUE : 0.5 0\n"},
                     // The river's cell (row 10, column 2) between land on both sides.
                     {.File = "Bathymetry.dat", .Edit = [](const std::string& t) { return WithLand(t, 10, 3); }}},
         .Warning = "WARNING    INTERNAL   Discharge 1 (cell 10 2 4) brings momentum into a face that is not computed: "
                    "its momentum is not taken (told once a run) - ModifyMomentumDischarge - ModuleHydrodynamic - "
                    "WARN01."},
    };
    return cases;
}

// One set-up of the study for all the rows: each row changes its files, runs
// run 1 again and puts the files back.
class ModelProgramMistakesMore : public ExampleStudyTest {
protected:
    // Makes the row's changes, runs run 1 and compares console, log and exit code with what the
    // row expects. It returns void because ASSERT_TRUE leaves the function with a plain return;
    // that ends this row only, and the caller's loop goes on to the next.
    void Check(const MoreCase& c) {
        // Set before the first change, so that the files go back on each way out: the two early
        // returns, a failed ASSERT_TRUE halfway through the changes, and the end. Otherwise the
        // next row would start from this one's mistakes.
        ScopeExit restore([&] { Restore(); });
        for (const MoreChange& change : c.Changes) {
            const fs::path file = Study() / change.File;
            // An Edit takes precedence over From and To. Its result is written without a check
            // that it differs from the text before, while a From that cannot be changed fails the
            // row here, before a run on unchanged files could mislead.
            if (change.Edit)
                Rewrite(file, change.Edit(ReadFile(file)));
            else
                ASSERT_TRUE(Change(file, change.From, change.To));
        }
        PrepareFirst();
        // A run that warns and a run that is right both have to reach their end, so they are
        // started in the same way; the rest are started as runs that stop.
        const bool goesOn = !c.Warning.empty() || c.Runs;
        const ProgramRun run = goesOn ? RunIn(Exe(), TIDRA_MODEL_PROGRAM) : RunStoppingIn(Exe());
        // Read while the row's files are still in place; the guard above restores them only when
        // this function returns.
        const std::string log = MessageLog();
        if (c.Runs) {
            EXPECT_EQ(run.ExitCode, 0) << run.Console;
            // rfind with position 0 finds the text only at the very start, so this asks that the
            // last line begins with it, whatever follows. A run that ends with 0 but warned of
            // something fails here.
            EXPECT_EQ(run.LastLine().rfind(" The run gave no warning", 0), 0u) << run.Console;
            return;
        }
        if (!c.Warning.empty()) {
            // The run goes on to its end; its end line counts the warning, which the log holds.
            EXPECT_EQ(run.ExitCode, 0) << run.Console;
            // The line end after the warning pins its end: text added behind it fails the row.
            // What stands before it on the line is left open.
            EXPECT_NE(log.find(c.Warning + "\n"), std::string::npos) << log;
            // Compared whole, with the count of 1: a second warning, even a harmless one, fails
            // the row.
            EXPECT_EQ(run.LastLine(), " The run gave 1 warning: it is on the console above and in the message log " +
                                          (Exe() / "Error_and_Messages_1.log").string() + ".")
                << run.Console;
            return;
        }
        // A mistake in the user's data must not be reported as the model's own failure. Two of the
        // warnings expected above do carry the word INTERNAL, but those rows have returned by now.
        EXPECT_EQ(run.Console.find("INTERNAL"), std::string::npos) << run.Console;
        // The message also tells where the refused file was named: in the file-name list under
        // Key, or, for a file that a data file leads to, as ", named by RUGOSITY_FILE in" and the
        // path of data/Bottom_1.dat.
        const std::string named = c.NamedIn.empty() ? Named(Exe().string(), c.Key)
                                                    : ", named by " + c.Key + " in " + (Study() / c.NamedIn).string();
        // Logged is empty for the rows whose line in the log is the same as on the console. The
        // last argument is the whole line after the stop, so Fix must not hold the file or the
        // comma before it.
        ExpectStopAtEnd(run, log, c.Stop, c.Logged, c.Fix + ", in " + (Study() / c.File).string() + named);
    }
};

// Takes the rows that stop and those that warn; the rows that must run without a warning have a
// test of their own below.
TEST_F(ModelProgramMistakesMore, NoneRunsSilently) {
    for (const MoreCase& c : Cases()) {
        if (c.Runs) continue;
        // Inside the loop's body, so that the name holds for this row only and is gone before the
        // next one sets its own.
        SCOPED_TRACE(c.Name);
        Check(c);
    }
    // The study as it was runs to its end without a warning.
    const ProgramRun run = RunFirst();
    // This last run also shows that every row put its files back: a mistake left behind would stop
    // it or make it warn.
    EXPECT_EQ(run.ExitCode, 0) << run.Console;
    EXPECT_EQ(run.LastLine().rfind(" The run gave no warning", 0), 0u) << run.Console;
}

// The right files of the checks above run to their end.
TEST_F(ModelProgramMistakesMore, RightFilesRun) {
    // These rows guard against checks that are too strict: they hold values at the edge of what is
    // accepted, such as a viscosity of 0 or a particle step of 120 s in a run of 120 s, where 180
    // s is warned of.
    for (const MoreCase& c : Cases()) {
        if (!c.Runs) continue;
        SCOPED_TRACE(c.Name);
        Check(c);
    }
}

// A relaxation time shorter than the step of the field it relaxes would
// carry the field past its reference and on (the temperature to -4692 C in a
// few steps): the run stops at the first step that would, naming the field,
// the cell, both times and the keyword to mend. A time of an hour runs.
// Run 1 relaxes the field of the assimilation block (its NAME, UNITS,
// DIMENSION and DEFAULTVALUE lines), switched on in the file given.
class ModelProgramMistakesRelaxation : public ModelProgramMistakesMore {
protected:
    // Runs the study twice with the same field and switch, first with a relaxation time of 1 s,
    // which must stop, then with 3600 s, which must run without a warning. `from` and `to` switch
    // the assimilation on in `switchFile`, `field` opens the block, and the last two are words the
    // stop must hold.
    void ExpectShortTimeStops(const fs::path& switchFile, const std::string& from, const std::string& to,
                              const std::string& field, const std::string& fieldName, const std::string& stepText) {
        // The empty From adds both keys at the end of the file-name list of run 1: the block's own
        // file, written below, and a result file for the assimilation.
        ASSERT_TRUE(Change(Study() / "data" / "Nomfich_1.dat", "",
                           "ASSIMILA_DAT : ..\\data\\Assimilation_1.dat\nASSIMILA_HDF : "
                           "..\\res\\TransientAssimilation_1.hdf\n"));
        ASSERT_TRUE(Change(Study() / switchFile, from, to));
        // Only the time changes between the two blocks, so that a difference between the runs can
        // come from nothing else. It captures `field` by reference, which is sound as it is called
        // only within this function.
        const auto block = [&](const std::string& time) {
            return "<beginproperty>\n" + field + "IN_TIME : CONSTANT\nIN_SPACE : CONSTANT\nIN_SPACE_COEF : "
                   "CONSTANT\nDEFAULT_COEF : " + time + "\n<endproperty>\n";
        };
        Rewrite(Study() / "data" / "Assimilation_1.dat", block("1"));
        const ProgramRun stopped = RunFirstStopping();
        EXPECT_EQ(stopped.ExitCode, 1) << stopped.Console;
        // The text ends before the cell's numbers, so the check does not depend on which cell is
        // met first.
        EXPECT_NE(stopped.Console.find(" FATAL; KEYWORD; The assimilation's relaxation time of " + fieldName +
                                       " at cell "),
                  std::string::npos)
            << stopped.Console;
        // Follows the cell in the message. `stepText` may end before the step's length, as for the
        // temperature, or hold it, as the 30 s of the water level.
        EXPECT_NE(stopped.Console.find(" is 1 s, shorter than the " + stepText), std::string::npos)
            << stopped.Console;
        // No Restore between the runs: the file-name list and the switch must stay as changed, or
        // the second run would pass without relaxing anything. Against a step of 30 s, the time of
        // 1 s is 30 times too short and 3600 s is 120 times the step.
        Rewrite(Study() / "data" / "Assimilation_1.dat", block("3600"));
        const ProgramRun run = RunFirst();
        // Before the checks, as these need only the console and exit code already held in `run`.
        Restore();
        EXPECT_EQ(run.ExitCode, 0) << run.Console;
        EXPECT_NE(run.Console.find("The run gave no warning"), std::string::npos) << run.Console;
    }
};

TEST_F(ModelProgramMistakesRelaxation, AnAssimilationTimeShorterThanTheStepStops) {
    // The reference of 16 differs from the 15 the temperature starts from, so there is a gap to
    // relax. The name must be "temperature" in both the property and the block, since the block is
    // the field that the switch in the property's own lines asks for.
    ExpectShortTimeStops(Properties, "NAME : temperature\n", "NAME : temperature\nDATA_ASSIMILATION : 1\n",
                         "NAME : temperature\nUNITS : C\nDIMENSION : 3\nDEFAULTVALUE : 16\n", "temperature",
                         "property's time step of ");
}

// The hydrodynamics' water level, whose step is half the model's.
TEST_F(ModelProgramMistakesRelaxation, AWaterLevelRelaxationTimeShorterThanTheStepStops) {
    // With an empty From both switches are added at the end of the hydrodynamics' file, which has
    // no block to place them in. The field has two dimensions, where the temperature has three,
    // and the stop must give the 30 s of the hydrodynamics and not the model's step of 60 s.
    ExpectShortTimeStops("data/Hydrodynamic_1.dat", "", "DATA_ASSIMILATION : 1\nBRWATERLEVEL : 1\n",
                         "NAME : water level\nUNITS : m\nDIMENSION : 2\nDEFAULTVALUE : 0\n", "water level",
                         "hydrodynamic time step of 30 s");
}

}  // namespace
}  // namespace tidra::test
