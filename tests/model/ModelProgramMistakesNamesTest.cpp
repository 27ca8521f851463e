// A check of values read names the keywords it checks: one mistake at a time
// in the example study (examples/estuary), run 1 started again after it. A
// stop ends the console and the log with its own text and the line that names
// the keyword checked, its value, what is accepted and the file (never the
// keyword the reader happened to read last); a mistake the run goes on with is
// warned of on the console and in the log, naming its file and line.
#include "foundation/Text.h"
#include "ModelProgramExampleFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tidra::test {
inline namespace TIDRA_FILE_ID {

// The folders of the study, as the texts name them.
struct Where {
    std::string Root;   // the study's folder
    std::string Exe;    // its exe
    std::string Tides;  // the tides file as the file-name list names it
    // A data file of the study and the key of the file-name list that names it.
    std::string Data(const std::string& file, const std::string& key) const {
        return Root + "/data/" + file + ", named by " + key + " in " + Exe + "/nomfich.dat";
    }
};

struct MistakeCase {
    std::string Name;
    std::vector<StudyChange> Changes;  // an empty From adds To at the end
    // A stop: its line on the console and in the log (Logged, when not the
    // same), and the line after it; an empty Stop: the run goes on, warned.
    std::string Stop = {};
    std::string Logged = {};
    std::function<std::string(const Where&)> Fix = nullptr;
    std::vector<std::string> Console = {};  // texts the console shows as well
    std::function<std::vector<std::string>(const Where&)> Warnings = nullptr;
};

const std::string Model = "data/Model_1.dat", Geometry = "data/Geometry_1.dat", Surface = "data/Surface_1.dat",
                  WaterProperties = "data/WaterProperties_1.dat", Hydrodynamic = "data/Hydrodynamic_1.dat";
// The temperature block's last line before its end, where an option of it goes.
const std::string TemperatureEnd = "DISCHARGES : 1\nOUTPUT_TIME : 0 3600\n<endproperty>\n<beginproperty>\nNAME : salinity";
std::string InTemperature(const std::string& line) {
    return "DISCHARGES : 1\nOUTPUT_TIME : 0 3600\n" + line + "\n<endproperty>\n<beginproperty>\nNAME : salinity";
}
const std::string Oxygen = "<beginproperty>\nNAME : oxygen\nUNITS : mg/l\nDEFAULTVALUE : 8\nSINKS_SOURCES : WQM\n"
                           "<endproperty>\n";
std::string SurfaceBlock(const std::string& lines) { return "<beginproperty>\n" + lines + "<endproperty>\n"; }

std::vector<MistakeCase> Cases() {
    using W = const Where&;
    const std::string byModel = "IN_MODEL", byDomain = "DOMAIN", bySurface = "SURF_DAT", byQuality = "DISPQUAL";
    return {
        // The run period, checked once the model data file is read.
        {"StartNotADateAndAfterTheEnd",
         {{Model, "START : 2000 1 1 0 0 0", "START : 2001 2 29 0 0 0"}},
         "Subroutine Construct_Model; Module ModuleModel. ERR02b.", "",
         [=](W w) {
             return "Value of START refused: 2001 2 29 0 0 0 (an invalid start date, year month day hour minute second: "
                    "February 2001 has 28 days; the end must also be after the start), in " +
                    w.Data("Model_1.dat", byModel) + "; with END : 2000 1 1 0 2 0, in " + w.Data("Model_1.dat", byModel);
         }},
        {"EndBeforeStart",
         {{Model, "END : 2000 1 1 0 2 0", "END : 1999 12 31 0 0 0"}},
         "Subroutine Construct_Model; Module ModuleModel. ERR02b.", "",
         [=](W w) {
             return "Value of END refused: 1999 12 31 0 0 0 (the end must be after the start), in " +
                    w.Data("Model_1.dat", byModel) + "; with START : 2000 1 1 0 0 0, in " + w.Data("Model_1.dat", byModel);
         }},
        {"EndWithinOneTimeStep",
         {{Model, "END : 2000 1 1 0 2 0", "END : 2000 1 1 0 0 30"}},
         "Subroutine Construct_Model; Module ModuleModel. ERR02c.", "",
         [=](W w) {
             return "Value of END refused: 2000 1 1 0 0 30 (the end must be at least one time step, DT : 60 s, after "
                    "the start), in " +
                    w.Data("Model_1.dat", byModel) + "; with START : 2000 1 1 0 0 0, in " + w.Data("Model_1.dat", byModel);
         }},
        {"EndNotAWholeNumberOfStepsAfterTheStart",
         {{Model, "END : 2000 1 1 0 2 0", "END : 2000 1 1 0 1 50"}},
         "Subroutine Construct_Model; Module ModuleModel. ERR02c.", "",
         [=](W w) {
             return "Value of END refused: 2000 1 1 0 1 50 (the run, 110 s from the start, must last a whole number "
                    "of time steps: DT : 60 s leaves 50 s over; shorten the run by 50 s, lengthen it by 10 s, or take "
                    "a DT that divides 110 s), in " +
                    w.Data("Model_1.dat", byModel) + "; with START : 2000 1 1 0 0 0, in " + w.Data("Model_1.dat", byModel);
         },
         {" Time step error - Run period must be a multiple of DT", " Shorten the run time by"}},
        // The layers, checked once the geometry file is read.
        {"LayerFractionsSumTo09",
         {{Geometry, "LAYERTHICKNESS : 0.25 0.25 0.25 0.25", "LAYERTHICKNESS : 0.2 0.2 0.25 0.25"}},
         "ComputeLayers - ModuleGeometry - ERR01.", "",
         [=](W w) {
             return "Value of LAYERTHICKNESS of domain 1 refused: 0.2 0.2 0.25 0.25 (fractions of the domain's water "
                    "column, bottom layer first, that sum to 1 within 0.01: these sum to 0.9), in " +
                    w.Data("Geometry_1.dat", byDomain);
         },
         {" Layers incorrectly defined - Domain number "}},
        {"ThreeLayerFractionsForFourLayers",
         {{Geometry, "LAYERTHICKNESS : 0.25 0.25 0.25 0.25", "LAYERTHICKNESS : 0.3 0.3 0.4"}},
         "Layer Thickness not defined", "",
         [=](W w) {
             return "Value of LAYERTHICKNESS of domain 1 refused: 0.3 0.3 0.4 (3 values, 4 needed: a thickness for each "
                    "of the LAYERS : 4, bottom layer first), in " +
                    w.Data("Geometry_1.dat", byDomain);
         }},
        {"SecondDomainNumberedOutOfOrder",
         {{Geometry, "<enddomain>",
           "<enddomain>\n<begindomain>\nID : 2\nTYPE : SIGMA\nLAYERS : 2\nLAYERTHICKNESS : 0.5 0.5\nDOMAINDEPTH : 5\n"
           "<enddomain>"}},
         "Domain ID order differs from domain depth order", "",
         [=](W w) {
             return "Value of DOMAINDEPTH of domain 2 refused: 5 (the domains are numbered from the bottom up: a "
                    "domain's DOMAINDEPTH is less than that of the domain below it (ID one less), -99 for the top one), "
                    "in " +
                    w.Data("Geometry_1.dat", byDomain);
         }},
        // The heat budget and the light take fields of the surface file.
        {"HeatBudgetWithoutSolarRadiation",
         {{WaterProperties, TemperatureEnd, InTemperature("SURFACE_FLUXES : 1")}},
         "ModifyTopRadiation; ModuleWaterProperties. ERR01", "",
         [=](W w) {
             return "Value of SURFACE_FLUXES of property temperature refused: 1 (the heat budget of the temperature "
                    "takes the light through the surface from the surface data file " +
                    w.Root +
                    "/data/Surface_1.dat: a property block <beginproperty> NAME : solar radiation, UNITS, DEFAULTVALUE "
                    "(or a file of values) <endproperty> is needed; and, for the heat fluxes, NAME : non-solar flux, or "
                    "the three latent heat, sensible heat and infrared radiation), in " +
                    w.Data("WaterProperties_1.dat", byQuality);
         }},
        {"HeatBudgetWithoutHeatFluxes",
         {{WaterProperties, TemperatureEnd, InTemperature("SURFACE_FLUXES : 1")},
          {Surface, "", SurfaceBlock("NAME : solar radiation\nUNITS : W/m2\nDEFAULTVALUE : 200\n")}},
         "ComputeSurfaceHeatFluxes - ModuleWaterProperties - ERR02", "",
         [=](W w) {
             return "Value of SURFACE_FLUXES of property temperature refused: 1 (the heat budget of the temperature "
                    "takes the heat through the surface from the surface data file " +
                    w.Root +
                    "/data/Surface_1.dat: property blocks of NAME : non-solar flux, or the three latent heat, sensible "
                    "heat and infrared radiation are needed; latent heat is not there), in " +
                    w.Data("WaterProperties_1.dat", byQuality);
         }},
        {"RadiationSharesNotAddingUp",
         {{WaterProperties, TemperatureEnd, InTemperature("SURFACE_FLUXES : 1\nSW_PERCENTAGE : 0.5")}},
         "ConstructTopRadiation; ModuleWaterProperties. ERR07.", "",
         [=](W w) {
             return "Value of SW_PERCENTAGE refused: 0.5 (the short-wave and the long-wave parts share the radiation: "
                    "SW_PERCENTAGE and LW_PERCENTAGE add up to 1, by default 0.6 and 0.4), in " +
                    w.Data("WaterProperties_1.dat", byQuality) + "; LW_PERCENTAGE not given, in " +
                    w.Data("WaterProperties_1.dat", byQuality);
         }},
        // The water quality's options and the properties they compute.
        {"WaterQualityOfOxygenAlone",
         {{WaterProperties, "", Oxygen}},
         "SUBROUTINE WQReadData; Module ModuleWaterQuality. ERR01", "",
         [=](W w) {
             return "Keyword NITROGEN missing (the water quality computes the nutrients, NITROGEN : 1 or PHOSPHOR : 1, "
                    "or without them the age, AGE : 1, or the larvae, LARVAE : 1 with AGE : 1: none of the four is 1; "
                    "one of EXPLICIT, IMPLICIT and SEMIIMP at 1 chooses how the water quality is solved: none is 1), "
                    "in " +
                    w.Data("WaterProperties_1.dat", byQuality) + "; PHOSPHOR not given, in " +
                    w.Data("WaterProperties_1.dat", byQuality);
         },
         {" The Water Quality Options were not consistent, verify file data.\n The properties that each option of the "
          "water quality computes (at 1), each a property with SINKS_SOURCES : WQM:\n   NITROGEN : 0 - ammonia, "
          "nitrate, nitrite,",
          "   always - oxygen\n The properties given with SINKS_SOURCES : WQM: oxygen\n Needed by the options at 1 and "
          "not given: none\n"}},
        {"WaterQualityWithoutTheNitrogen",
         {{WaterProperties, "", Oxygen + "NITROGEN : 1\nSEMIIMP : 1\n"}},
         "WQM needs property particulate organic nitrogen - Check_Options", "",
         [=](W w) {
             return "Value of NITROGEN refused: 1 (NITROGEN : 1 makes the water quality compute particulate organic "
                    "nitrogen; each property that the options at 1 compute is a property block <beginproperty> NAME, "
                    "..., SINKS_SOURCES : WQM <endproperty> of the water-properties data file; not given: ammonia, "
                    "nitrate, nitrite, particulate organic nitrogen, dissolved refractory organic nitrogen, dissolved "
                    "non-refractory organic nitrogen), in " +
                    w.Data("WaterProperties_1.dat", byQuality);
         }},
        // The surface's properties: a vector's components, a property computed from another.
        {"WindStressOfOneValue",
         {{Surface, "", SurfaceBlock("NAME : wind stress\nUNITS : Pa\nDIMENSION : 2\nDEFAULTVALUE : 0.1\n")},
          {Hydrodynamic, "TIDE : 1", "TIDE : 1\nWIND : 1"}},
         Fatal, "FATAL      KEYWORD    ConstructPropertyValues - ModuleSurface - ERR07.",
         [=](W w) {
             return "Value of DEFAULTVALUE of property wind stress refused: 0.1 (DIMENSION : 2, a vector: its X and Y "
                    "components, 2 values, are needed), in " +
                    w.Data("Surface_1.dat", bySurface) + "; with DIMENSION : 2, in " + w.Data("Surface_1.dat", bySurface);
         }},
        {"WindStressWithoutDimension",
         {{Surface, "", SurfaceBlock("NAME : wind stress\nUNITS : Pa\nDEFAULTVALUE : 0.1 0.05\n")},
          {Hydrodynamic, "TIDE : 1", "TIDE : 1\nWIND : 1"}},
         Fatal, "FATAL      KEYWORD    ConstructPropertyValues - ModuleSurface - ERR07.",
         [=](W w) {
             return "Value of DEFAULTVALUE of property wind stress refused: 0.1 0.05 (one value with DIMENSION : 1, the "
                    "default; a vector such as the wind stress takes DIMENSION : 2 and its X and Y components), in " +
                    w.Data("Surface_1.dat", bySurface) + "; DIMENSION not given, in " + w.Data("Surface_1.dat", bySurface);
         }},
        {"WindStressComputedWithoutTheWind",
         {{Surface, "",
           SurfaceBlock("NAME : wind stress\nUNITS : Pa\nDIMENSION : 2\nIN_TIME : VARIABLE\nMAIN_SOURCE : MODEL\n")},
          {Hydrodynamic, "TIDE : 1", "TIDE : 1\nWIND : 1"}},
         Fatal, "FATAL      INTERNAL   ComputeTauWind - ModuleSurface - ERR01.",
         [=](W w) {
             return "Value of MAIN_SOURCE of property wind stress refused: MODEL (the model computes the wind stress "
                    "from the wind velocity: a property block <beginproperty> NAME : wind velocity, UNITS, DEFAULTVALUE "
                    "(or a file of values) <endproperty> is needed), in " +
                    w.Data("Surface_1.dat", bySurface);
         }},
        // The turbulence: the horizontal mixing length given in two ways.
        {"HorizontalMixingLengthGivenTwice",
         {{"data/Turbulence_1.dat", "MODVISH : constant",
           "MODVISH : constant\nCONST_MIXING_LENGTH_HORIZONTAL : 10\nNYQUIST : 2"}},
         "InicMixingLengthHorizontal - ModuleTurbulence - ERR01", "",
         [](W w) {
             return "Value of CONST_MIXING_LENGTH_HORIZONTAL refused: 10 (the horizontal mixing length is a constant or "
                    "NYQUIST times the cell's width, not both), in " +
                    w.Data("Turbulence_1.dat", "IN_TURB") + "; with NYQUIST : 2, in " +
                    w.Data("Turbulence_1.dat", "IN_TURB");
         }},
        // A suggestion with a tie names every nearest keyword; the run goes on.
        {"TideConstituentCloseToSeveral",
         {{"Tides.dat", "M2 : 1.0 0.0", "MM2 : 1.0 0.0"}},
         "", "", nullptr, {},
         [](W w) {
             return std::vector<std::string>{"Line 10 of " + w.Tides +
                                             ": keyword MM2 is read by no module of this run (did you mean MM, MU2, "
                                             "M2 or M12?)"};
         }},
    };
}

// The study is set up once; each mistake is made, run 1 run again, and the
// files put back as they were.
class ModelProgramMistakesNames : public ExampleStudyTest {};

TEST_F(ModelProgramMistakesNames, EachStopNamesTheKeywordsItChecks) {
    const Where w{Study().string(), Exe().string(), TidesAsNamed()};
    for (const MistakeCase& c : Cases()) {
        SCOPED_TRACE(c.Name);
        if (!Make(c.Changes)) continue;
        const ProgramRun run = RunFirstStopping();
        const std::string log = ReadFile(Exe() / "Error_and_Messages_1.log");
        Restore();

        for (const std::string& text : c.Console)
            EXPECT_EQ(Occurrences(run.Console, text), 1u) << text << "\n" << run.Console;
        if (c.Stop.empty()) {
            // Run to its end, each warning on the console and in the log.
            EXPECT_EQ(run.ExitCode, 0) << run.Console;
            for (const std::string& warning : c.Warnings(w)) ExpectWarnedOnce(run, log, warning);
            continue;
        }
        // The stop and the keyword it checks end the console and the log.
        ExpectStopAtEnd(run, log, c.Stop, c.Logged, c.Fix(w));
        EXPECT_EQ(Occurrences(log, "Last read:"), 0u) << log;
    }
}

}  // namespace
}  // namespace tidra::test
