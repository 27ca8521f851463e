// The options of the model, geometry, discharges and particle editors, each
// turned on alone in the example estuary as the editor writes it, run through
// the model program: an option either runs (with the warnings it should give,
// and no other) or stops naming what to fix, the keyword, its file and what
// the check wants, never an internal fault or an unrelated last read.
#include "ModelProgramFixture.h"

#include "foundation/Text.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tidra::test {
inline namespace TIDRA_FILE_ID {

const fs::path Example = TIDRA_EXAMPLE_DIR;

// The example's first run, twenty minutes long, in a folder of its own with
// its file-name list as Create Nomfichs writes it.
class Estuary {
public:
    explicit Estuary(const fs::path& root) : root_(root) {
        fs::create_directories(root_);
        fs::copy(Example, root_, fs::copy_options::recursive);
        for (const char* sub : {"exe", "res/Run1"}) fs::create_directories(root_ / sub);
        Replace(Data("Model_1.dat"), "END : 2000 1 1 12 0 0", "END : 2000 1 1 0 20 0");
        std::string list = Key("IN_BATIM", (root_ / "Bathymetry.dat").string()) +
                           Key("IN_TIDES", (root_ / "Tides.dat").string());
        for (const auto& [key, file] : std::vector<std::pair<std::string, std::string>>{
                 {"IN_MODEL", "Model_1.dat"}, {"IN_DAD3D", "Hydrodynamic_1.dat"}, {"DOMAIN", "Geometry_1.dat"},
                 {"DISCHARG", "Discharges_1.dat"}, {"IN_TURB", "Turbulence_1.dat"}, {"BOT_DAT", "Bottom_1.dat"},
                 {"SURF_DAT", "Surface_1.dat"}, {"DISPQUAL", "WaterProperties_1.dat"},
                 {"PARTIC_DATA", "Lagrangian_1.dat"}, {"TURB_GOTM", "gotmturb_1.inp"}})
            list += Key(key, "..\\data\\" + file);
        list += Key("ROOT", "..\\res\\") + Key("ROOT_SRT", "..\\res\\Run1\\");
        for (const auto& [key, file] : std::vector<std::pair<std::string, std::string>>{
                 {"OUT_FIN", "FinalHydrodynamic_1.hyf"}, {"EUL_FIN", "FinalWaterProperty_1.hdf"},
                 {"BOT_FIN", "FinalBottom_1.hdf"}, {"PARTIC_FIN", "FinalLagrangian_1.ptf"},
                 {"TURB_FIN", "FinalTurbulence_1.tbf"}, {"SURF_HDF", "TransientSurface_1.hdf"},
                 {"OUT_DESF", "TransientHydrodynamics_1.hdf"}, {"BOT_HDF", "TransientBottom_1.hdf"},
                 {"EUL_HDF", "TransientWaterProperties_1.hdf"}, {"PARTIC_HDF", "TransientParticle_1.hdf"},
                 {"TURB_HDF", "TransientTurbulence_1.hdf"}})
            list += Key(key, "..\\res\\" + file);
        WriteFile(Data("Nomfich_1.dat"), list);
        fs::copy_file(Data("Nomfich_1.dat"), Exe() / "nomfich.dat");
    }
    const fs::path& Root() const { return root_; }
    fs::path Data(const std::string& file) const { return root_ / "data" / file; }
    fs::path Exe() const { return root_ / "exe"; }

private:
    fs::path root_;
};

// The domain block of the geometry file as the editor writes a domain of that
// type, with the example's layers.
std::string Domain(const std::string& type, const std::string& thickness, const std::string& lines) {
    return " Geometry Data File\n In this line will go the version number soon\n\nMINIMUMDEPTH : 0.1\n\n"
           "<begindomain>\nID : 1\nTYPE : " +
           type + "\nLAYERS : 4\nLAYERTHICKNESS : " + thickness + "\n" + lines + "<enddomain>\n";
}

struct OptionCase {
    std::string Name;
    std::function<void(const Estuary&)> Turn;
    // A run: the warnings it gives (the console's "WARNING; KEYWORD; " lines,
    // less that prefix), and no other.
    std::vector<std::string> Warnings{};
    // A stop: its own line, and what to fix given the study's and the run's folders.
    std::string Stop{};
    std::function<std::string(const std::string& root, const std::string& exe)> Fix{};
};

void PrintTo(const OptionCase& c, std::ostream* os) { *os << c.Name; }


// The model editor writes every switch; the example's file holds those it runs.
std::function<void(const Estuary&)> Switch(const std::string& from, const std::string& to) {
    return [from, to](const Estuary& e) {
        if (from.empty())
            Append(e.Data("Model_1.dat"), to + "\n");
        else
            Replace(e.Data("Model_1.dat"), from, to);
    };
}

std::string NeverRun(const std::string& keyword, const std::string& module) {
    return "Line 13 of ..\\data\\Model_1.dat: " + keyword + " : 1 is not acted on: the model program does not run " +
           module + "; the run goes on without it.";
}

std::function<void(const Estuary&)> Geometry(const std::string& text) {
    return [text](const Estuary& e) { WriteFile(e.Data("Geometry_1.dat"), text); };
}

std::function<void(const Estuary&)> InFile(const std::string& file, const std::string& from, const std::string& to) {
    return [=](const Estuary& e) { Replace(e.Data(file), from, to); };
}

const std::string Fractions = "0.25 0.25 0.25 0.25";

std::vector<OptionCase> Cases() {
    using E = const Estuary&;
    using R = const std::string&;
    return {
        // The model editor: the time step and the module switches.
        {"VariableTimeStep", Switch("", "VARIABLEDT : 1"),
         {"Line 13 of ..\\data\\Model_1.dat: VARIABLEDT : 1 changes no time step: no module of the model program "
          "proposes one, so the run keeps DT : 60 s."}},
        {"Assimilation", Switch("", "ASSIMILATION : 1"),
         {"Line 13 of ..\\data\\Model_1.dat: ASSIMILATION : 1 is not acted on: the assimilation is switched on by "
          "DATA_ASSIMILATION : 1 in ..\\data\\Hydrodynamic_1.dat or in a property block of "
          "..\\data\\WaterProperties_1.dat; it is off in this run."}},
        {"HydrodynamicFile", Switch("", "HYDRODYNAMIC_FILE : 1"),
         {"Line 13 of ..\\data\\Model_1.dat: HYDRODYNAMIC_FILE : 1 is not acted on: the hydrodynamic file is switched "
          "on by EVOLUTION : Read_File (to read one) or RECORDING : 1 (to write one) in ..\\data\\Hydrodynamic_1.dat; "
          "it is off in this run."}},
        {"WaterQuality", Switch("", "WATER_QUALITY : 1"),
         {"Line 13 of ..\\data\\Model_1.dat: WATER_QUALITY : 1 is not acted on: the water quality is switched on by "
          "SINKS_SOURCES : WQM in a property block of ..\\data\\WaterProperties_1.dat or by a <<BeginWaterQuality>> "
          "block in a particle origin; it is off in this run."}},
        {"Soil", Switch("", "SOIL : 1"), {NeverRun("SOIL", "the soil")}},
        {"SedimentProperties", Switch("", "SEDIMENT_PROPERTIES : 1"),
         {NeverRun("SEDIMENT_PROPERTIES", "the sediment properties")}},
        {"Consolidation", Switch("", "CONSOLIDATION : 1"), {NeverRun("CONSOLIDATION", "the consolidation")}},
        {"Turbine", Switch("", "TURBINE : 1"), {NeverRun("TURBINE", "the turbine")}},
        {"SedimentQuality", Switch("", "SEDIMENT_QUALITY : 1"), {NeverRun("SEDIMENT_QUALITY", "the sediment quality")}},
        {"BottomOff", Switch("BOTTOM : 1", "BOTTOM : 0"),
         {"Line 6 of ..\\data\\Model_1.dat: BOTTOM : 0 is not acted on: the model program always runs the bottom."}},
        {"DischargesOff", Switch("DISCHARGES : 1", "DISCHARGES : 0"),
         {"Line 11 of ..\\data\\Model_1.dat: DISCHARGES : 0 is not acted on: the discharges are switched on by "
          "WATER_DISCHARGES : 1 in ..\\data\\Hydrodynamic_1.dat or DISCHARGES : 1 in a property block of "
          "..\\data\\WaterProperties_1.dat; it is on in this run."}},
        // A switch that the run agrees with is not named, in the editor's layout.
        {"EditorsModelFile",
         [](E e) {
             WriteFile(e.Data("Model_1.dat"),
                       " Model data file. DO NOT EDIT\nSTART : 2000 1 1 0 0 0\nEND : 2000 1 1 0 20 0\nDT : 60.00\n"
                       "VARIABLEDT : 0\nSPLITTING : Double_Splitting\nHYDRODYNAMIC : 1\nBOTTOM : 1\nSURFACE : 1\n"
                       "GEOMETRY : 1\nWATERPROPERTIES : 1\nTURBULENCE : 1\nDISCHARGES : 1\nASSIMILATION : 0\n"
                       "LAGRANGEANE : 1\nHYDRODYNAMIC_FILE : 0\nWATER_QUALITY : 0\nSOIL : 0\n"
                       "SEDIMENT_PROPERTIES : 0\nCONSOLIDATION : 0\nTURBINE : 0\nSEDIMENT_QUALITY : 0\n");
         }},
        // The geometry editor: each type of domain.
        {"SigmaDomain", Geometry(Domain("SIGMA", Fractions, "DOMAINDEPTH : -99\nTOLERANCEDEPTH : 0.05\n"))},
        {"LagrangianSigmaDomain",
         Geometry(Domain("LAGRANGIAN", Fractions,
                         "DOMAINDEPTH : -99\nTOLERANCEDEPTH : 0.05\nMINEVOLVELAYERTHICKNESS : 0.5\n"
                         "GRIDMOVEMENTDUMP : 0\nINITIALIZATION_METHOD : SIGMA\n"))},
        {"FixSpacingDomain", Geometry(Domain("FIXSPACING", Fractions, "TOTALTHICKNESS : 2\n"))},
        {"FixSpacingDomainWithoutThickness", Geometry(Domain("FIXSPACING", Fractions, "TOTALTHICKNESS : 0\n")), {},
         "ComputeLayers - ModuleGeometry - ERR07.",
         [](R root, R exe) {
             return "Value of TOTALTHICKNESS of domain 1 refused: 0 (the metres above the bottom that the fixed "
                    "layers share: a number above 0), in " +
                    root + "/data/Geometry_1.dat" + Named(exe, "DOMAIN");
         }},
        // A layer's share of the column not above 0 leaves it no water.
        {"SigmaDomainWithAnEmptyLayer",
         Geometry(Domain("SIGMA", "0 0.5 0.5 0", "DOMAINDEPTH : -99\nTOLERANCEDEPTH : 0.05\n")), {},
         "ComputeLayers - ModuleGeometry - ERR08.",
         [](R root, R exe) {
             return "Value of LAYERTHICKNESS of domain 1 refused: 0 0.5 0.5 0 (the layers take fractions of the "
                    "domain's water column, bottom layer first: each above 0; layer 1 would have no thickness), in " +
                    root + "/data/Geometry_1.dat" + Named(exe, "DOMAIN");
         }},
        {"FixSpacingDomainWithAnEmptyLayer",
         Geometry(Domain("FIXSPACING", "0.5 0.5 0 0", "TOTALTHICKNESS : 2\n")), {},
         "ComputeLayers - ModuleGeometry - ERR08.",
         [](R root, R exe) {
             return "Value of LAYERTHICKNESS of domain 1 refused: 0.5 0.5 0 0 (the layers take fractions of "
                    "TOTALTHICKNESS, bottom layer first: each above 0; layer 3 would have no thickness), in " +
                    root + "/data/Geometry_1.dat" + Named(exe, "DOMAIN");
         }},
        // A negative minimum water column, which the geometry editor refuses
        // too: the model names it where it is read.
        {"NegativeMinimumWaterColumn",
         Geometry(" Geometry Data File\n\nMINIMUMDEPTH : -5.0000\n\n<begindomain>\nID : 1\nTYPE : SIGMA\nLAYERS : 4\n"
                  "LAYERTHICKNESS : " + Fractions + "\nDOMAINDEPTH : -99\nTOLERANCEDEPTH : 0.05\n<enddomain>\n"),
         {}, "Minimum water column invalid",
         [](R root, R exe) {
             return "Value of MINIMUMDEPTH refused: -5.0000 (a water column of 0 m or more is needed), in " + root +
                    "/data/Geometry_1.dat" + Named(exe, "DOMAIN");
         }},
        {"SigmaDomainOfUnequalLayers",
         Geometry(Domain("SIGMA", "0.1 0.4 0.4 0.1", "DOMAINDEPTH : -99\nTOLERANCEDEPTH : 0.05\n"))},
        {"CartesianDomainOfFractions",
         Geometry(Domain("CARTESIAN", Fractions, "DOMAINDEPTH : -99\nMININITIALLAYERTHICKNESS : 0.1\n")),
         {}, "ConstructKFloor - ModuleGeometry - ERR03",
         [](R root, R exe) {
             return "Value of LAYERTHICKNESS of domain 1 refused: 0.25 0.25 0.25 0.25 (the layers of a CARTESIAN "
                    "domain are metres thick; they reach 1 m below the reference level, the bottom of cell I = 2, "
                    "J = 2 lies 2 m deep), in " +
                    root + "/data/Geometry_1.dat" + Named(exe, "DOMAIN");
         }},
        {"HarmonicDomainOfFractions",
         Geometry(Domain("HARMONIC", Fractions, "DOMAINDEPTH : -99\nMININITIALLAYERTHICKNESS : 0.1\n")),
         {}, "ConstructKFloor - ModuleGeometry - ERR03",
         [](R root, R exe) {
             return "Value of LAYERTHICKNESS of domain 1 refused: 0.25 0.25 0.25 0.25 (the layers of a HARMONIC "
                    "domain are metres thick; they reach 1 m below the reference level, the bottom of cell I = 2, "
                    "J = 2 lies 2 m deep), in " +
                    root + "/data/Geometry_1.dat" + Named(exe, "DOMAIN");
         }},
        {"LagrangianCartesian",
         Geometry(Domain("LAGRANGIAN", Fractions,
                         "DOMAINDEPTH : -99\nMINEVOLVELAYERTHICKNESS : 0.5\nGRIDMOVEMENTDUMP : 0\n"
                         "INITIALIZATION_METHOD : CARTESIAN\n")),
         {}, "ConstructKFloor - ModuleGeometry - ERR03",
         [](R root, R exe) {
             return "Value of LAYERTHICKNESS of domain 1 refused: 0.25 0.25 0.25 0.25 (the layers of a LAGRANGIAN "
                    "(initialised as CARTESIAN) domain are metres thick; they reach 1 m below the reference level, "
                    "the bottom of cell I = 2, J = 2 lies 2 m deep), in " +
                    root + "/data/Geometry_1.dat" + Named(exe, "DOMAIN");
         }},
        {"CartesianMovesBottom",
         Geometry(Domain("CARTESIAN", "10 10 10 10", "DOMAINDEPTH : -99\nMININITIALLAYERTHICKNESS : 0.1\n")),
         {}, "New Bathymetry file : " + std::string("<root>/Bathymetry.dat_A"),
         [](R root, R exe) {
             return "Value of MININITIALLAYERTHICKNESS of domain 1 refused: 0.1 (depths less than that fraction of a "
                    "layer below its top were moved to that top, into the new bathymetry " +
                    root + "/Bathymetry.dat_A: name that file by IN_BATIM in the file-name list, or change "
                           "MININITIALLAYERTHICKNESS), in " +
                    root + "/data/Geometry_1.dat" + Named(exe, "DOMAIN");
         }},
        // The discharges editor.
        {"DepthByGrid", InFile("Discharges_1.dat", "K_CELL : 4", "DEPTHBYGRID : 1\nK_CELL : 4")},
        // A depth in metres does not place a discharge: it stays in its layer.
        {"DischargeDepth",
         InFile("Discharges_1.dat", "K_CELL : 4", "DEPTHBYGRID : 0\nDISCHARGE_DEPTH : 2.5\nK_CELL : 4"),
         {"Line 1 of ..\\data\\Discharges_1.dat: discharge River: DISCHARGE_DEPTH : 2.5 is not acted on: the model "
          "program places a discharge in the layer that K_CELL gives, whatever DEPTHBYGRID says; it goes into layer "
          "K = 4."}},
        {"DischargeDepthWithoutDepthByGrid", InFile("Discharges_1.dat", "K_CELL : 4", "K_CELL : 3\nDISCHARGE_DEPTH : 1"),
         {"Line 1 of ..\\data\\Discharges_1.dat: discharge River: DISCHARGE_DEPTH : 1 is not acted on: the model "
          "program places a discharge in the layer that K_CELL gives, whatever DEPTHBYGRID says; it goes into layer "
          "K = 3."}},
        {"DischargeDepthByGrid",
         InFile("Discharges_1.dat", "K_CELL : 4", "DEPTHBYGRID : 1\nK_CELL : 4\nDISCHARGE_DEPTH : 2.5")},
        {"AlternativeLocations", InFile("Discharges_1.dat", "K_CELL : 4", "K_CELL : 4\nALTERNATIVE_LOCATIONS : 1")},
        {"Weir", InFile("Discharges_1.dat", "DEFAULT_FLOW_VALUE : 50",
                        "DEFAULT_FLOW_VALUE : 50\nFLOW_OVER : 1\nWEIR_LENGTH : 10\nWEIR_COEF : 0.4\nCREST_HEIGTH : 0")},
        {"Velocity", InFile("Discharges_1.dat", "DEFAULT_FLOW_VALUE : 50",
                            "DEFAULT_FLOW_VALUE : 50\nDEFAULT_VELOCITY_VALUE : 0.1 0.0")},
        {"ConstantConcentration", InFile("Discharges_1.dat", "UNITS : C", "UNITS : C\nCONSTANT_CONC : 1")},
        {"FlowFromSeries",
         [](E e) {
             Replace(e.Data("Discharges_1.dat"), "DEFAULT_FLOW_VALUE : 50",
                     "DATA_BASE_FILE : ..\\data\\River.srw\nFLOW_COLUMN : 2");
             WriteFile(e.Data("River.srw"), "TIME_UNITS : SECONDS\nSERIE_INITIAL_DATA : 2000 1 1 0 0 0\n"
                                            "<BeginTimeSerie>\n0 40\n3600 60\n<EndTimeSerie>\n");
         }},
        {"RiverOnLand", InFile("Discharges_1.dat", "J_CELL : 2", "J_CELL : 1"),
         {"Line 1 of ..\\data\\Discharges_1.dat: discharge River at cell I = 10, J = 1, K = 4 is on land: its water "
          "and what it carries do not enter the model."}},
        // The particle editor.
        {"FloatingParticles",
         InFile("Lagrangian_1.dat", "MOVEMENT          : SullivanAllen",
                "FLOAT : 1\nWINDCOEF : 0.03\nMOVEMENT          : SullivanAllen"),
         {}, "ReadLockExternalVar - ModuleLagrangian - ERR14",
         [](R root, R exe) {
             return "Value of FLOAT of origin Outfall refused: 1 (a floating particle moves with the wind), in " +
                    root + "/data/Lagrangian_1.dat" + Named(exe, "PARTIC_DATA") + "; WIND not given, in " + root +
                    "/data/Hydrodynamic_1.dat" + Named(exe, "IN_DAD3D");
         }},
        {"NotRandom", InFile("Lagrangian_1.dat",
                             "MOVEMENT          : SullivanAllen\nVARVELHX          : 0.2\nVARVELH           : 0.05\n"
                             "TURB_V            : Profile",
                             "MOVEMENT : NotRandom")},
        {"ConstantVerticalTurbulence",
         InFile("Lagrangian_1.dat", "TURB_V            : Profile", "TURB_V : Constant\nVARVELVX : 0.2\nVARVELV : 0.01")},
        {"StokesSettling", InFile("Lagrangian_1.dat", "MOVEMENT          : SullivanAllen",
                                  "SEDIMENTATION : Stokes\nD50 : 0.1\nMIN_SED_VELOCITY : 0\nMOVEMENT : SullivanAllen")},
        {"ImposedSettling",
         InFile("Lagrangian_1.dat", "MOVEMENT          : SullivanAllen",
                "SEDIMENTATION : Imposed\nSED_VELOCITY : 0.001\nMIN_SED_VELOCITY : 0\nMOVEMENT : SullivanAllen")},
        {"Instantaneous", InFile("Lagrangian_1.dat",
                                 "EMISSION_TEMPORAL : Continuous\nDT_EMIT           : 600\nFLOW              : 1",
                                 "EMISSION_TEMPORAL : Instantaneous\nPOINT_VOLUME : 100")},
        {"EmissionPeriod", InFile("Lagrangian_1.dat", "DT_EMIT           : 600",
                                  "DT_EMIT : 600\nSTART_PARTIC_EMIT : 2000 1 1 0 5 0\nSTOP_PARTIC_EMIT : 2000 1 1 0 15 0")},
        {"VolumeGrowth", InFile("Lagrangian_1.dat", "MOVEMENT          : SullivanAllen",
                                "TVOL200 : 3600\nSPLIT_PART : 0\nVOLFAC : 10\nVOLUME_INCREASE : Velocity\n"
                                "MOVEMENT : SullivanAllen")},
        {"NoAdvection", InFile("Lagrangian_1.dat", "MOVEMENT          : SullivanAllen",
                               "ADVECTION : 0\nMOVEMENT : SullivanAllen")},
        {"DepthInCells", InFile("Lagrangian_1.dat", "DEPTH_METERS      : 4", "DEPTH_CELLS : 2.5")},
        {"PositionInMetres", InFile("Lagrangian_1.dat", "POSITION_CELLS    : 10.5 10.5", "POSITION_METERS : 5250 5250")},
        {"ConcentrationOfTheCell", InFile("Lagrangian_1.dat", "OUTPUT_CONC : 2", "OUTPUT_CONC : 1")},
        {"Accident",
         InFile("Lagrangian_1.dat", "EMISSION_SPATIAL  : Point", "EMISSION_SPATIAL : Accident\nACCIDENT_METHOD : 1"),
         {}, "ConstructEmissionType - ModuleLagrangian - ERR02",
         [](R root, R exe) {
             const std::string file = root + "/data/Lagrangian_1.dat" + Named(exe, "PARTIC_DATA");
             return "Value of EMISSION_TEMPORAL of origin Outfall refused: Continuous (an Accident is let go at once: "
                    "Instantaneous, with POINT_VOLUME), in " +
                    file + "; with EMISSION_SPATIAL : Accident, in " + file;
         }},
        {"BoxWithoutBoxFile",
         InFile("Lagrangian_1.dat", "EMISSION_SPATIAL  : Point",
                "EMISSION_SPATIAL : Box\nINCRP : 1\nBOXVOLINIC : 1000\nBOX_NUMBER : 1"),
         {}, "ConstructEmissionType - ModuleLagrangian - ERR03",
         [](R root, R exe) {
             const std::string file = root + "/data/Lagrangian_1.dat" + Named(exe, "PARTIC_DATA");
             return "Value of EMISSION_SPATIAL of origin Outfall refused: Box (a Box emission needs the box file that "
                    "PARTIC_BOX names at the top of the file), in " +
                    file + "; PARTIC_BOX not given, in " + file;
         }},
        {"OriginBelowTheBottom", InFile("Lagrangian_1.dat", "DEPTH_METERS      : 4", "DEPTH_METERS : 40"),
         {"Line 4 of ..\\data\\Lagrangian_1.dat: origin Outfall: DEPTH_METERS 40.00 m is below the bottom at 10.14 m "
          "(cell I = 11, J = 11); its particles start near the bottom."}},
        {"Beaching", InFile("Lagrangian_1.dat", "OUTPUT_CONC : 2",
                            "OUTPUT_CONC : 2\nASSOCIATE_BEACH_PROB : 1\nBEACHING_LIMIT : 5\nDEFAULT_BEACHING_PROB : 0.5")},
    };
}

class ModelProgramEditorOptions : public TempDirTest, public ::testing::WithParamInterface<OptionCase> {};

TEST_P(ModelProgramEditorOptions, RunOrSayWhatToFix) {
    const OptionCase& c = GetParam();
    const fs::path root = fs::canonical(Dir()) / "Est";
    Estuary estuary(root);
    c.Turn(estuary);
    if (HasFatalFailure()) return;

    fs::copy_file(estuary.Data("Nomfich_1.dat"), estuary.Exe() / "nomfich.dat", fs::copy_options::overwrite_existing);
    const ProgramRun run = RunStoppingIn(estuary.Exe(), "OMP_NUM_THREADS=1");
    const std::vector<std::string> log = ReadLines(estuary.Exe() / "Error_and_Messages_1.log");
    const std::string logText = ReadFile(estuary.Exe() / "Error_and_Messages_1.log");
    EXPECT_EQ(run.Console.find("INTERNAL"), std::string::npos) << run.Console;
    EXPECT_EQ(logText.find("INTERNAL"), std::string::npos) << logText;

    if (c.Stop.empty()) {
        ASSERT_EQ(run.ExitCode, 0) << run.Console;
        std::vector<std::string> warnings;
        const std::string prefix = " WARNING; KEYWORD; ";
        for (const std::string& line : run.Lines())
            if (line.rfind(prefix, 0) == 0) warnings.push_back(line.substr(prefix.size()));
        EXPECT_EQ(warnings, c.Warnings) << run.Console;
        for (const std::string& warning : c.Warnings)
            EXPECT_NE(logText.find("WARNING    KEYWORD    " + warning), std::string::npos) << logText;
        return;
    }
    EXPECT_EQ(run.ExitCode, 1) << run.Console;
    const std::vector<std::string> console = Trimmed(run.Lines());
    ASSERT_GE(console.size(), 2u) << run.Console;
    std::string text = c.Stop;
    if (const auto at = text.find("<root>"); at != std::string::npos) text.replace(at, 6, root.string());
    const std::string fix = c.Fix(root.string(), estuary.Exe().string());
    EXPECT_EQ(console[console.size() - 2], " " + text) << run.Console;
    EXPECT_EQ(console.back(), " " + fix) << run.Console;
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log.back(), fix);
}

INSTANTIATE_TEST_SUITE_P(OneAtATime, ModelProgramEditorOptions, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<OptionCase>& info) { return info.param.Name; });

}  // namespace
}  // namespace tidra::test
