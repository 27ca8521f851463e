/*
 * Reads the options of the hydrodynamic model, weighs them against one another and builds the
 * boundary data that some of them need. Options are rows of tables: ReadOptions fills the fields
 * of one HydrodynamicObject, and the conditions and follow-up actions of a row look at fields that
 * earlier rows have set, so the order of the rows matters. Verify_Numerical_Options works on the
 * finished fields and on the clock. The constructors for baroclinic radiation, time lags and
 * relaxation read further input into the same object. Two of them use the time increments set by
 * Actualize_HydrodynamicTime, which therefore has to run before them.
 */
#include "hydrodynamics/Hydrodynamic.h"

#include "foundation/Allocate.h"
#include "foundation/EnterDataErrors.h"
#include "foundation/EnterDataReader.h"
#include "foundation/OptionsReader.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "platform/ReadContext.h"

#include <cmath>
#include <string>
#include <vector>

namespace ModuleHydrodynamic {

using namespace tidra;
using ModuleEnterData::FATAL;
using ModuleEnterData::INTERNAL;
using ModuleEnterData::KEYWORD;
using ModuleEnterData::OUT_OF_MEM;
using ModuleEnterData::ReportError;
using ModuleEnterData::WARNING;
using H = HydrodynamicObject;

namespace {

constexpr std::string_view Client = "ModuleHydrodynamic";
// Width of the text options and of the block labels; shorter texts are padded, which is why they
// are trimmed before being compared.
constexpr std::size_t NameWidth = 128;

// "Construct_Numerical_Options - Hydrodynamic - ERRnn." as a fatal report.
OptionStop Options(std::string_view code, int type = INTERNAL) {
    // The type is INTERNAL unless a row passes another one, as the boundary rows do with KEYWORD
    // for a refused value.
    return OptionStop::Report(type, "Construct_Numerical_Options - Hydrodynamic - " + std::string(code) + ".");
}
// A message written whole.
OptionStop OptionsAsIs(std::string_view message) { return OptionStop::Report(INTERNAL, std::string(message)); }

// An older keyword form warns that it should be changed; the console sees it
// unless only the log is meant for the option editor.
template <bool ConsoleInEditor>
void WarnOlder(std::string_view older, std::string_view current, const OptionLookup& l) {
    // The row of an older keyword is read in each run, so a file that does not contain it must
    // pass without a warning.
    if (l.Found == 0) return;
    ReportError(WARNING, KEYWORD,
                "Change keyword " + std::string(older) + " to " + std::string(current) + "; ModuleHydrodynamics",
                ConsoleInEditor || !l.FromEditor);
}
// Makes an After action for an older keyword. The names and the console flag are literals inside
// the lambda, so it needs no captures.
#define TIDRA_OLDER(older, current, console) \
    [](H&, const OptionLookup& l) { WarnOlder<console>(older, current, l); }

// The table is built at the first call and shared from then on, so a row must not hold anything
// that belongs to one object. Keep a row behind those its When or After reads: WAVE_DIRECTION
// needs RADIATION, RAMP needs BAROCLINIC, and INERTIAL_PERIODS needs both BAROCLINIC and RAMP. A
// row for an older keyword fills the same field as the current one.
const std::vector<OptionRow<H>>& NumericalOptionRows() {
    static const std::vector<OptionRow<H>> rows{
        {.Keyword = "BAROCLINIC", .Field = Into(&H::BAROCLINIC, false),
         .BadStatus = OptionsAsIs("Construct_Numerical_Options - Hydrodynamic - ERR01")},
        {.Keyword = "CONTINUOUS", .Field = Into(&H::CONTINUOUS, false), .BadStatus = Options("ERR03")},
        {.Keyword = "TIDE", .Field = Into(&H::TIDE, false), .BadStatus = Options("ERR04")},
        {.Keyword = "ENTERING_WAVE", .Field = Into(&H::ENTERING_WAVE, false), .BadStatus = Options("ERR04a"),
         .After = [](H& h, const OptionLookup&) {
             // Tide switches the entering wave on even when the file sets ENTERING_WAVE to 0.
             if (h.TIDE) h.ENTERING_WAVE = true;
         }},
        {.Keyword = "RADIATION", .Field = Into(&H::RADIATION, 0), .BadStatus = Options("ERR05"),
         .Valid = [](const H& h) { return h.RADIATION >= 0 && h.RADIATION <= 3; }, .Invalid = Options("ERR05"),
         .Accepted = "0 to 3",
         .After = [](H& h, const OptionLookup&) { h.ImposedWave = h.RADIATION == 0; }},
        {.Keyword = "WAVE_DIRECTION", .Field = Into(&H::WaveDirection, 0.0),
         .When = [](const H& h) { return h.RADIATION == 1; }, .BadStatus = Options("ERR09"),
         .After = [](H& h, const OptionLookup&) { h.WaveDirection = h.WaveDirection * 3.141592653589793 / 180.0; }},
        {.Keyword = "MIN_VELOCITY", .Field = Into(&H::MIN_VELOCITY, 1.0e-6f),
         .When = [](const H& h) { return h.RADIATION == 1 || h.RADIATION == 2; }, .BadStatus = Options("ERR10")},
        {.Keyword = "MIN_COMPONENT", .Field = Into(&H::MIN_COMPONENT, 0.001f),
         .When = [](const H& h) { return h.RADIATION == 1 || h.RADIATION == 2; }, .BadStatus = Options("ERR11")},
        {.Keyword = "WATER_DISCHARGES", .Field = Into(&H::WATER_DISCHARGES, false),
         .BadStatus = OptionsAsIs("Construct_Numerical_Options - Hydrodynamic -ERR12.")},
        {.Keyword = "RESIDUAL", .Field = Into(&H::RESIDUAL, false), .BadStatus = Options("ERR14")},
        {.Keyword = "ENERGY", .Field = Into(&H::ENERGY, false), .BadStatus = Options("ERR15")},
        {.Keyword = "UP_CENTER", .Field = Into(&H::UP_CENTER, 1.0f),
         .BadStatus = OptionsAsIs("Construct_Numerical_Options - Hydrodynamic -ERR16.")},
        {.Keyword = "IMPLICIT_VERTADVECTION", .Field = Into(&H::IMPLICIT_VERTADVECTION, 1.0f),
         .BadStatus = Options("ERR18")},
        {.Keyword = "IMPLICIT_VERTCONVECTION", .Field = Into(&H::IMPLICIT_VERTADVECTION, 1.0f), .OlderForm = true,
         .BadStatus = Options("ERR18a"),
         .After = TIDRA_OLDER("IMPLICIT_VERTCONVECTION", "IMPLICIT_VERTADVECTION", true)},
        {.Keyword = "IMPLICIT_VERTDIFFUSION", .Field = Into(&H::IMPLICIT_VERTDIFFUSION, 1.0f),
         .BadStatus = Options("ERR20")},
        {.Keyword = "DISCRETIZATION", .Field = Into(&H::DISCRETIZATION, 2.0f), .BadStatus = Options("ERR22")},
        {.Keyword = "UPSTREAM", .Field = IntoText(&H::UpstreamText, NameWidth, "Upwind"),
         .BadStatus = Options("ERR24"),
         .After = [](H& h, const OptionLookup&) {
             // The comparison is exact, so a word in other letter case is refused.
             const std::string text = Trim(h.UpstreamText);
             if (text == "Upwind") {
                 h.UPSTREAM = UpwindScheme;
                 // In both schemes the three weights add up to 1, here 0 + 1 + 0, so a uniform
                 // field keeps its value.
                 h.UpstreamWeights = {0.0f, 1.0f, 0.0f};
             } else if (text == "Quick") {
                 h.UPSTREAM = QuickScheme;
                 // The weights of the three-point QUICK interpolation: -0.125 + 0.75 + 0.375 = 1.
                 h.UpstreamWeights = {-0.125f, 0.75f, 0.375f};
             } else {
                 // The accepted words are noted before the report, because the fatal report ends
                 // the read.
                 ModuleEnterData::NameRefusedChoice("UPSTREAM", "Upwind, Quick");
                 ReportError(FATAL, INTERNAL, "Construct_Numerical_Options - Hydrodynamic - ERR25.");
             }
         }},
        {.Keyword = "TIME_SERIE", .Field = Into(&H::TIME_SERIE, false), .BadStatus = Options("ERR26")},
        {.Keyword = "EVOLUTION", .Field = IntoText(&H::EvolutionText, NameWidth, "Solve_Equations"),
         .BadStatus = Options("ERR27"),
         .After = [](H& h, const OptionLookup&) {
             // Each word accepted for EVOLUTION with its code. The list of words in the refusal
             // below is a separate text and has to be kept in step with this table.
             static const std::pair<std::string_view, int> codes[] = {
                 {"Solve_Equations", Solve_Equations}, {"Read_File", Read_File},
                 {"No_hydrodynamic", No_hydrodynamic}, {"Residual_hydrodynamic", Residual_hydrodynamic},
                 {"Run_Off", Run_Off}};
             const std::string text = Trim(h.EvolutionText);
             for (const auto& [word, code] : codes)
                 if (text == word) {
                     h.EVOLUTION = code;
                     // Leaves the action with the code set; passing the end of the loop means that
                     // no word matched.
                     return;
                 }
             ModuleEnterData::NameRefusedChoice("EVOLUTION",
                                                "Solve_Equations, Read_File, No_hydrodynamic, Residual_hydrodynamic, "
                                                "Run_Off");
             ReportError(FATAL, INTERNAL, "Construct_Numerical_Options - Hydrodynamic - ERR27a.");
         }},
        {.Keyword = "CORIOLIS", .Field = Into(&H::CORIOLIS, true), .BadStatus = Options("ERR28")},
        {.Keyword = "VOLUMEVARIATION", .Field = Into(&H::VOLUMEVARIATION, true), .BadStatus = Options("ERR29")},
        {.Keyword = "HORIZONTALADVECTION", .Field = Into(&H::HORIZONTALADVECTION, true),
         .BadStatus = Options("ERR30")},
        {.Keyword = "HORIZONTALCONVECTION", .Field = Into(&H::HORIZONTALADVECTION, true), .OlderForm = true,
         .BadStatus = Options("ERR30a"), .After = TIDRA_OLDER("HORIZONTALCONVECTION", "HORIZONTALADVECTION", false)},
        {.Keyword = "HORIZONTALDIFFUSION", .Field = Into(&H::HORIZONTALDIFFUSION, true),
         .BadStatus = Options("ERR31")},
        {.Keyword = "INITIAL_ELEVATION", .Field = Into(&H::INITIAL_ELEVATION, false), .BadStatus = Options("ERR32b")},
        {.Keyword = "INITIAL_ELEVATION_VALUE", .Field = Into(&H::InitialWaterLevel, 0.0f),
         .BadStatus = Options("ERR33")},
        {.Keyword = "INITIAL_VEL_U", .Field = Into(&H::InitialVelocityU, 0.0f), .BadStatus = Options("ERR32")},
        {.Keyword = "INITIAL_VEL_V", .Field = Into(&H::InitialVelocityV, 0.0f), .BadStatus = Options("ERR32a")},
        {.Keyword = "BOUNDARYBAROCLINIC", .Field = Into(&H::BOUNDARYBAROCLINIC, true),
         .When = [](const H& h) { return h.BAROCLINIC; }, .BadStatus = Options("ERR35")},
        {.Keyword = "RAMP", .Field = Into(&H::RAMP, false), .When = [](const H& h) { return h.BAROCLINIC; },
         .BadStatus = Options("ERR36")},
        {.Keyword = "INERTIAL_PERIODS", .Field = Into(&H::INERTIAL_PERIODS, 1.0f),
         .When = [](const H& h) { return h.BAROCLINIC && h.RAMP; }, .BadStatus = Options("ERR36a"),
         .After = [](H& h, const OptionLookup&) {
             // Without a continuation the ramp starts with the run.
             if (!h.CONTINUOUS) ModuleTime::AssignTime(h.RAMP_START, h.BeginTime);
         }},
        {.Keyword = "RAMP_START", .Field = Into(&H::RAMP_START),
         .When = [](const H& h) { return h.BAROCLINIC && h.RAMP && h.CONTINUOUS; }, .BadStatus = Options("ERR36b"),
         .Missing = OptionStop::Plain("Define RAMP_START!!! Construct_Numerical_Options - Hydrodynamic - ERR36b.")},
        {.Keyword = "VERTICALADVECTION", .Field = Into(&H::VERTICALADVECTION, true), .BadStatus = Options("ERR37")},
        {.Keyword = "VERTICALCONVECTION", .Field = Into(&H::VERTICALADVECTION, true), .OlderForm = true,
         .BadStatus = Options("ERR37a"), .After = TIDRA_OLDER("VERTICALCONVECTION", "VERTICALADVECTION", false)},
        {.Keyword = "VERTICALDIFFUSION", .Field = Into(&H::VERTICALDIFFUSION, true), .BadStatus = Options("ERR38")},
        {.Keyword = "VELTANGENTIALBOUNDARY", .Field = Into(&H::VELTANGENTIALBOUNDARY, 2),
         .BadStatus = Options("ERR39"),
         .Valid = [](const H& h) { return h.VELTANGENTIALBOUNDARY == 1 || h.VELTANGENTIALBOUNDARY == 2; },
         .Invalid = Options("ERR40", KEYWORD), .Accepted = "1 or 2"},
        {.Keyword = "VELNORMALBOUNDARY", .Field = Into(&H::VELNORMALBOUNDARY, 2), .BadStatus = Options("ERR41"),
         .Valid = [](const H& h) { return h.VELNORMALBOUNDARY == 1 || h.VELNORMALBOUNDARY == 2; },
         .Invalid = Options("ERR42", KEYWORD), .Accepted = "1 or 2"},
        {.Keyword = "NULL_BOUND_HORADV", .Field = Into(&H::NULL_BOUND_HORADV, true), .BadStatus = Options("ERR43")},
        {.Keyword = "NULL_BOUND_HORCONV", .Field = Into(&H::NULL_BOUND_HORADV, true), .OlderForm = true,
         .BadStatus = Options("ERR43a"), .After = TIDRA_OLDER("NULL_BOUND_HORCONV", "NULL_BOUND_HORADV", true)},
        {.Keyword = "ASTROTIDE", .Field = Into(&H::ASTROTIDE, false), .BadStatus = Options("ERR44")},
        {.Keyword = "WIND", .Field = Into(&H::WIND, 0), .BadStatus = Options("ERR45")},
        {.Keyword = "WIND_SMOOTH_PERIOD", .Field = Into(&H::WIND_SMOOTH_PERIOD, 86400.0f),
         .BadStatus = Options("ERR45a"), .Valid = [](const H& h) { return h.WIND_SMOOTH_PERIOD > 0.0f; },
         .Invalid = Options("ERR45b"),
         .After = [](H& h, const OptionLookup&) {
             // SurfaceForcing is shared by wind, air pressure and surface water flux. Each of them
             // can switch it on and none switches it off, so the order of the three does not
             // matter.
             if (h.WIND != 0) h.SurfaceForcing = true;
         }},
        {.Keyword = "ATM_PRESSURE", .Field = Into(&H::ATM_PRESSURE, false), .BadStatus = Options("ERR46"),
         .After = [](H& h, const OptionLookup&) {
             if (h.ATM_PRESSURE) h.SurfaceForcing = true;
         }},
        {.Keyword = "SURFACEWATERFLUX", .Field = Into(&H::SURFACEWATERFLUX, false), .BadStatus = Options("ERR47"),
         .After = [](H& h, const OptionLookup&) {
             if (h.SURFACEWATERFLUX) h.SurfaceForcing = true;
         }},
        {.Keyword = "HMIN_CHEZY", .Field = Into(&H::HMIN_CHEZY, 0.1f), .BadStatus = Options("ERR48")},
        {.Keyword = "VMIN_CHEZY", .Field = Into(&H::VMIN_CHEZY, 0.1f), .BadStatus = Options("ERR48a")},
        {.Keyword = "DATA_ASSIMILATION", .Field = Into(&H::DATA_ASSIMILATION, false), .BadStatus = Options("ERR49")},
        {.Keyword = "CORIOLISBOUNDARY", .Field = Into(&H::CORIOLISBOUNDARY, false), .BadStatus = Options("ERR50")},
        {.Keyword = "IMPLICIT_HORADVECTION", .Field = Into(&H::IMPLICIT_HORADVECTION, false),
         .BadStatus = Options("ERR51")},
        {.Keyword = "IMPLICIT_HORCONVECTION", .Field = Into(&H::IMPLICIT_HORADVECTION, false), .OlderForm = true,
         .BadStatus = Options("ERR51a"),
         .After = TIDRA_OLDER("IMPLICIT_HORCONVECTION", "IMPLICIT_HORADVECTION", true)},
        {.Keyword = "RECORDING", .Field = Into(&H::RECORDING, false), .BadStatus = Options("ERR52")},
        {.Keyword = "MOMENTUM_DISCHARGE", .Field = Into(&H::MOMENTUM_DISCHARGE, false), .BadStatus = Options("ERR53")},
        // The option editor's two keywords; a run reads them with the output
        // instants and the relaxation.
        {.Keyword = "OUTPUT_TIME", .Field = IntoVector(&H::OutputTimeValues), .EditorOnly = true,
         .After = [](H& h, const OptionLookup& l) {
             // Two values read (further ones are ignored): output on, each
             // truncated to whole seconds.
             h.OutputOn = l.Found == 2;
             // With any other count the first instant and the step keep what they held, and
             // OutputOn tells whether they may be used.
             if (h.OutputOn) {
                 h.OutputTimeFirst = SaturatingInt(h.OutputTimeValues[0]);
                 h.OutputTimeStep = SaturatingInt(h.OutputTimeValues[1]);
             }
         }},
        {.Keyword = "BRFORCE", .Field = Into(&H::BRFORCE, false), .EditorOnly = true},
        {.Keyword = "SLOWSTART", .Field = Into(&H::SLOWSTART, 0.0f), .BadStatus = Options("ERR54")},
        {.Keyword = "HMIN_ADVECTION", .Field = Into(&H::HMIN_ADVECTION, 0.5f), .BadStatus = Options("ERR55")},
        {.Keyword = "HMIN_CONVECTION", .Field = Into(&H::HMIN_ADVECTION, 0.5f), .OlderForm = true,
         .BadStatus = Options("ERR55a"), .After = TIDRA_OLDER("HMIN_CONVECTION", "HMIN_ADVECTION", true)},
        {.Keyword = "LOCAL_DENSITY", .Field = Into(&H::LOCAL_DENSITY, true), .BadStatus = Options("ERR56")},
        // The periodic boundary is refused in any form.
        {.Keyword = "PERIODIC_BOUNDARY", .Field = Into(&H::CYCLE_BOUNDARY, false),
         .After = [](H&, const OptionLookup& l) {
             // The presence of the keyword decides, not its value: PERIODIC_BOUNDARY : 0 stops as
             // well.
             if (l.Found == 1) ReportError(FATAL, INTERNAL, "Construct_Numerical_Options - Hydrodynamic - ERR57a.");
         }},
        {.Keyword = "CYCLE_BOUNDARY", .Field = Into(&H::CYCLE_BOUNDARY, false), .BadStatus = Options("ERR57"),
         .After = [](H& h, const OptionLookup& l) {
             // The option editor reads the file into a record without a grid.
             if (h.CYCLE_BOUNDARY && !l.FromEditor) ConstructCycleBoundary(h);
         }},
        {.Keyword = "CONSERVATIVE_HOR_DIF", .Field = Into(&H::CONSERVATIVE_HOR_DIF, false),
         .BadStatus = Options("ERR58")},
        {.Keyword = "BIHARMONIC", .Field = Into(&H::BIHARMONIC, false), .BadStatus = Options("ERR59")},
        {.Keyword = "BIHARMONIC_COEF", .Field = Into(&H::BIHARMONIC_COEF, 1.0e9f),
         .When = [](const H& h) { return h.BIHARMONIC; }, .BadStatus = Options("ERR60")},
        {.Keyword = "SUBMODEL", .Field = Into(&H::SUBMODEL, false), .BadStatus = Options("ERR61")},
        {.Keyword = "MISSING_NULL", .Field = Into(&H::MISSING_NULL, false), .BadStatus = Options("ERR61c")},
        {.Keyword = "DEADZONE", .Field = Into(&H::DEADZONE, false), .BadStatus = Options("ERR61a")},
        {.Keyword = "DEADZONE_FILE", .Field = IntoText(&H::DEADZONE_FILE, NameWidth, "******.***"),
         .BadStatus = Options("ERR61b")},
        {.Keyword = "BOTTOMVISC_LIM", .Field = Into(&H::BOTTOMVISC_LIM, false), .BadStatus = Options("ERR61")},
        {.Keyword = "BOTTOMVISC_COEF", .Field = Into(&H::BOTTOMVISC_COEF, 5.0f),
         .When = [](const H& h) { return h.BOTTOMVISC_LIM; }, .BadStatus = Options("ERR62")},
        {.Keyword = "BAROCLINIC_RADIATION", .Field = Into(&H::BAROCLINIC_RADIATION, 0),
         .BadStatus = OptionsAsIs("Construct_Numerical_Options - Hydrodynamic - ERR63")},
        {.Keyword = "LOCAL_SOLUTION", .Field = Into(&H::LOCAL_SOLUTION, 1),
         .BadStatus = OptionsAsIs("Construct_Numerical_Options - Hydrodynamic - ERR72")},
        {.Keyword = "CORRECT_WATERLEVEL", .Field = Into(&H::CORRECT_WATERLEVEL, false),
         .BadStatus = OptionsAsIs("Construct_Numerical_Options - Hydrodynamic - ERR73")},
        {.Keyword = "MIN_WATERLEVEL", .Field = Into(&H::MIN_WATERLEVEL, 0.0f),
         .BadStatus = OptionsAsIs("Construct_Numerical_Options - Hydrodynamic - ERR74")},
        {.Keyword = "BOTTOMWATERFLUX", .Field = Into(&H::BOTTOMWATERFLUX, false), .BadStatus = Options("ERR75")},
        {.Keyword = "SLIPPING_CONDITION", .Field = Into(&H::SLIPPING_CONDITION, true), .BadStatus = Options("ERR76")},
    };
    return rows;
}
#undef TIDRA_OLDER

// A fatal report unless the condition holds.
void Require(bool holds, int type, std::string_view message) {
    if (!holds) ReportError(FATAL, type, message);
}
// Takes the opposite sense of Require: it stops when the condition is true. Mixing up the two
// would turn a test around.
void Check(bool fails, int type, std::string_view code) {
    if (fails) ReportError(FATAL, type, "Verify_Numerical_Options - Hydrodynamic - " + std::string(code) + ".");
}
// A check that weighs options the user chose: the stop names the keyword it
// refuses and the one it weighs it against (each with its value and file).
void Weigh(bool fails, std::string_view code, const platform::Subject& subject) {
    // Leaving here first keeps a passed test from noting a subject that a later, unrelated report
    // would then show.
    if (!fails) return;
    // The subject has to be noted before the report, which is fatal.
    platform::NoteSubject(subject);
    Check(true, KEYWORD, code);
}
// A warning is reported and the run goes on, so it suits combinations that are doubtful but can be
// computed.
void Warn(bool holds, std::string_view message) {
    if (holds) ReportError(WARNING, KEYWORD, message);
}
// NaN fails both comparisons and is therefore refused like a value out of range.
bool Unit(float v) { return v >= 0.0f && v <= 1.0f; }

}  // namespace

// ---------------------------------------------------------------------------
// Clock.

void Actualize_HydrodynamicTime(HydrodynamicObject& HydrodynamicID) {
    // Derives the increments of velocity and water level from the clock's current time step, so it
    // has to be called again when that step changes.
    H& h = HydrodynamicID;
    float dt = 0.0f;
    int stat = UNDEFINED_ERR_;
    // The preset status makes a call that sets nothing count as a failure.
    ModuleTime::GetComputeTimeStep(h.TimeID, dt, &stat);
    if (stat != SUCCESS_) Stop("Sub. Actualize_HydrodynamicTime - ModuleHydrodynamic - Error01");
    // With a time step of 60 s the solved equations take 30 s for both under discretization 2, and
    // 60 s for velocity but 30 s for level under discretization 1. Any other evolution takes 60 s
    // for both.
    if (h.EVOLUTION == Solve_Equations && static_cast<int>(h.DISCRETIZATION) == 2) {
        h.VelocityTimeIncrement = dt / 2.0f;
        h.WaterLevelTimeIncrement = dt / 2.0f;
    } else if (h.EVOLUTION == Solve_Equations && static_cast<int>(h.DISCRETIZATION) == 1) {
        h.VelocityTimeIncrement = dt;
        h.WaterLevelTimeIncrement = dt / 2.0f;
    } else if (h.EVOLUTION != Solve_Equations) {
        h.WaterLevelTimeIncrement = dt;
        h.VelocityTimeIncrement = dt;
    }
}

// ---------------------------------------------------------------------------
// Options.

void Construct_Numerical_Options(HydrodynamicObject& HydrodynamicID, std::optional<int> FromDialog) {
    // Only the presence of FromDialog is used, not its number: it tells the rows that the option
    // editor is reading. The rows act while they are read, and CYCLE_BOUNDARY allocates at once in
    // a run, so Size and WorkSize must be set before this call.
    ReadOptions(HydrodynamicID.EnterDataID, HydrodynamicID, std::span(NumericalOptionRows()),
                {.Client = Client, .FromEditor = FromDialog.has_value()});
}

namespace {

// A code that selects no method stops with its check's text, naming the
// keyword, its value and the codes accepted.
void CheckChoice(bool refused, std::string_view keyword, std::string_view accepted, std::string_view code) {
    // The choice is noted first because Check does not come back from a refused value.
    if (refused) ModuleEnterData::NameRefusedChoice(keyword, accepted);
    Check(refused, KEYWORD, code);
}

}  // namespace

// Weighs the options once they have all been read. It changes none of them, and the first fatal
// finding ends it, so the order of the tests decides which message a user with several conflicts
// sees.
void Verify_Numerical_Options(HydrodynamicObject& HydrodynamicID) {
    const H& h = HydrodynamicID;
    // KUB = 1 means a single layer in the vertical.
    if (h.WorkSize.KUB == 1 && h.BAROCLINIC) {
        platform::NoteSubject({.Keyword = "BAROCLINIC", .Why = "a model of one layer has no baroclinic force"});
        ReportError(FATAL, KEYWORD, "Don t make sense to run the mode baroclinic in a 2D model - ERR01");
    }
    Warn(h.RADIATION != 0 && h.TIDE, "The model is imposing in the open boundary tide together with radiation");
    constexpr std::string_view unit = "accepted: 0 to 1";
    // The three weights may take both ends of the range, 0 and 1, and anything between.
    Weigh(!Unit(h.UP_CENTER), "ERR04", {.Keyword = "UP_CENTER", .Why = unit});
    Weigh(!Unit(h.IMPLICIT_VERTADVECTION), "ERR05", {.Keyword = "IMPLICIT_VERTADVECTION", .Why = unit});
    Weigh(!Unit(h.IMPLICIT_VERTDIFFUSION), "ERR06", {.Keyword = "IMPLICIT_VERTDIFFUSION", .Why = unit});
    // The field is a float, but 1 and 2 are represented exactly, so the comparison is reliable. It
    // is stricter than the cast in Actualize_HydrodynamicTime, which would take 2.5 as 2.
    CheckChoice(h.DISCRETIZATION != 1.0f && h.DISCRETIZATION != 2.0f, "DISCRETIZATION", "1 or 2", "ERR07");
    // INERTIAL_PERIODS is read only when both options are on, so the ramp is weighed under the
    // same condition.
    if (h.BAROCLINIC && h.RAMP) {
        // One period counts as 86400 s here. A value of 3 gives 259200 s, so a run of two days,
        // 172800 s, brings the warning.
        const float ramp = h.INERTIAL_PERIODS * 86400.0f;
        const double run = ModuleTime::TimeMinusTime(h.EndTime, h.BeginTime);
        Warn(ramp > run, "The RAMP option only work for bigger runs. Check RAMP_START in following files");
        Warn(h.CONTINUOUS, "You are using the RAMP option with continuous calculus. Check RAMP_START");
    }
    // The residual evolution has two needs, a continued run and residual fields, each with its own
    // code so that the report names the missing one.
    Weigh(h.EVOLUTION == Residual_hydrodynamic && !h.CONTINUOUS, "ERR12",
          {.Keyword = "EVOLUTION", .Why = "the residual evolution starts from a final state: CONTINUOUS : 1 is needed",
           .With = "CONTINUOUS"});
    Weigh(h.EVOLUTION == Residual_hydrodynamic && !h.RESIDUAL, "ERR13",
          {.Keyword = "EVOLUTION", .Why = "the residual evolution needs RESIDUAL : 1", .With = "RESIDUAL"});
    {
        // A solved step moves the water on by half the clock's time step, the
        // other evolutions by the whole step: the clock must halve its steps
        // exactly when the equations are solved (SPLITTING of the model data
        // file).
        float dt = 0.0f, ratio = 0.0f;
        // Both calls start from an undefined status, and the two values are compared only after
        // both have succeeded.
        int stat = UNDEFINED_ERR_;
        ModuleTime::GetComputeTimeStep(h.TimeID, dt, &stat);
        Check(stat != SUCCESS_, INTERNAL, "ERR14");
        stat = UNDEFINED_ERR_;
        ModuleTime::GetComputeTimeStepRatio(h.TimeID, ratio, &stat);
        Check(stat != SUCCESS_, INTERNAL, "ERR15");
        // Equal values stand for a clock that takes whole steps. The equality is exact, without a
        // tolerance.
        Weigh(h.EVOLUTION != Solve_Equations && dt != ratio, "ERR16",
              {.Keyword = "EVOLUTION",
               .Why = "an evolution other than Solve_Equations takes whole time steps: SPLITTING : No_Splitting is "
                      "needed in the model data file",
               .With = "SPLITTING"});
        // The counterpart of ERR16: together the two tests leave solved equations with split steps
        // and the other evolutions with whole ones.
        Weigh(h.EVOLUTION == Solve_Equations && dt == ratio, "ERR33",
              {.Keyword = "SPLITTING",
               .Why = "the equations solved (EVOLUTION : Solve_Equations, the default) take half time steps: "
                      "Double_Splitting is needed",
               .With = "EVOLUTION"});
    }
    // UPSTREAM defaults to Upwind, so this conflict arises when the file asks for Quick.
    Weigh(h.IMPLICIT_HORADVECTION && h.UPSTREAM != UpwindScheme, "ERR17",
          {.Keyword = "IMPLICIT_HORADVECTION", .Why = "the implicit horizontal advection needs UPSTREAM : Upwind",
           .With = "UPSTREAM"});
    Weigh(h.SURFACEWATERFLUX && h.EVOLUTION == Read_File, "ERR18",
          {.Keyword = "SURFACEWATERFLUX", .Why = "a flow read from a file takes no surface water flux",
           .With = "EVOLUTION"});
    // SLOWSTART defaults to 0, which passes with or without tide; a value above 0 needs a tide to
    // act on.
    Weigh(!h.TIDE && h.SLOWSTART > 0.0f, "ERR20",
          {.Keyword = "SLOWSTART", .Why = "a slow start ramps the tide up: TIDE : 1 is needed", .With = "TIDE"});
    // Concerns a submodel with RADIATION 2. Local solutions 2 and 5 pass without the warning, and
    // the run continues in either case.
    Warn(h.SUBMODEL && h.RADIATION == 2 && h.LOCAL_SOLUTION != 2 && h.LOCAL_SOLUTION != 5,
         "The model is not using in the flather OBC the submodel as the local solution");
    CheckChoice(h.BAROCLINIC_RADIATION < 0 || h.BAROCLINIC_RADIATION > 2, "BAROCLINIC_RADIATION", "0, 1 or 2",
                "ERR28");
    // The range is tested before the next statement weighs code 2 against SUBMODEL, so a code
    // outside the list is reported as such.
    CheckChoice(h.LOCAL_SOLUTION < 1 || h.LOCAL_SOLUTION > 5, "LOCAL_SOLUTION", "1 to 5", "ERR29");
    Weigh(h.LOCAL_SOLUTION == 2 && !h.SUBMODEL, "ERR30",
          {.Keyword = "LOCAL_SOLUTION", .Why = "the father's solution needs SUBMODEL : 1", .With = "SUBMODEL"});
    // WIND is read without a range in its row, so a code outside 0 to 2 is caught here.
    CheckChoice(h.WIND < 0 || h.WIND > 2, "WIND", "0, 1 or 2", "ERR31");
    Weigh(h.WIND == 2 && h.CONTINUOUS, "ERR32",
          {.Keyword = "WIND", .Why = "the wind of WIND 2 is ramped up from the start: not with CONTINUOUS : 1",
           .With = "CONTINUOUS"});
}

// ---------------------------------------------------------------------------
// Baroclinic radiation.

namespace {

OptionStop Radia(std::string_view code) {
    // The type is KEYWORD for the whole table, unlike Options, so a failure is reported as a
    // matter of the user's file.
    return OptionStop::Report(KEYWORD, "Construct_RadiaBaroclinic - Hydrodynamic - " + std::string(code));
}

const std::vector<OptionRow<H>>& RadiaBaroclinicRows() {
    // BAROCLINIC_WAVE_DT comes last because it is read only for discretization 3 and takes its
    // default from VelocityTimeIncrement. That increment must hold its value before the table is
    // read.
    static const std::vector<OptionRow<H>> rows{
        {.Keyword = "CELERITY_TYPE", .Field = Into(&H::CELERITY_TYPE, 1), .BadStatus = Radia("ERR01")},
        {.Keyword = "INTERNAL_CELERITY", .Field = Into(&H::INTERNAL_CELERITY, 2.0f), .BadStatus = Radia("ERR02")},
        // Relaxation times: the boundary value relaxes over them, so a time
        // of 0 or below gives no relaxation the equations can take.
        {.Keyword = "DECAY_IN", .Field = Into(&H::DECAY_IN, 86400.0f), .BadStatus = Radia("ERR03"),
         .Valid = [](const H& h) { return h.DECAY_IN > 0.0f; }, .Invalid = Radia("ERR03a"),
         .Accepted = "a relaxation time of more than 0 s"},
        {.Keyword = "DECAY_OUT", .Field = Into(&H::DECAY_OUT, 8640000.0f), .BadStatus = Radia("ERR04"),
         .Valid = [](const H& h) { return h.DECAY_OUT > 0.0f; }, .Invalid = Radia("ERR04a"),
         .Accepted = "a relaxation time of more than 0 s"},
        {.Keyword = "MINVEL_BAROCLINIC", .Field = Into(&H::MINVEL_BAROCLINIC, 1.0e-6f), .BadStatus = Radia("ERR05")},
        {.Keyword = "NORMAL_BAROCLINIC", .Field = Into(&H::NORMAL_BAROCLINIC, false), .BadStatus = Radia("ERR06")},
        {.Keyword = "BAROCLINIC_OBC_DISCRET", .Field = Into(&H::BAROCLINIC_OBC_DISCRET, 2),
         .BadStatus = Radia("ERR07"),
         .After = [](H& h, const OptionLookup&) {
             // Celerity types the time step knows, and the characteristic
             // method only with a given phase speed.
             Require(h.CELERITY_TYPE >= 0 && h.CELERITY_TYPE <= 2, KEYWORD,
                     "Construct_RadiaBaroclinic - Hydrodynamic - ERR22");
             // CELERITY_TYPE stands several rows above, so both values are known when the pair is
             // tested. Type 0 remains allowed with the other discretizations.
             Require(!(h.CELERITY_TYPE == 0 && h.BAROCLINIC_OBC_DISCRET == 3), KEYWORD,
                     "Construct_RadiaBaroclinic - Hydrodynamic - ERR23");
         }},
        {.Keyword = "BAROCLINIC_WAVE_DT", .Field = Into(&H::BAROCLINIC_WAVE_DT, &H::VelocityTimeIncrement),
         .When = [](const H& h) { return h.BAROCLINIC_OBC_DISCRET == 3; }, .BadStatus = Radia("ERR07a")},
    };
    return rows;
}

// Takes the text by value and moves it on, so a text put together in the call is not copied again.
AllocationStop Internal(std::string text) { return AllocationStop::Report(INTERNAL, std::move(text)); }

// Entries of a list array; a negative count gives an empty one.
Bounds<1> ListBounds(long long count) {
    // The count is worked out in 64 bits and limited to the largest int. A count of -3 gives an
    // upper bound of 0, so the bounds 1 to 0 hold no entry.
    const int upper = count < 0 ? 0 : static_cast<int>(std::min<long long>(count, 0x7fffffff));
    return Bounds<1>{{1}, {upper}};
}

}  // namespace

// Reads the radiation options and then allocates what they need. The options come first because
// BAROCLINIC_OBC_DISCRET decides whether the lists of instants are wanted.
void Construct_RadiaBaroclinic(HydrodynamicObject& HydrodynamicID) {
    H& h = HydrodynamicID;
    ReadOptions(h.EnterDataID, h, std::span(RadiaBaroclinicRows()), {.Client = Client});
    // The arrays span Size, border cells included, not just WorkSize.
    const Bounds<3> b3 = BoundsOf(h.Size);
    const Bounds<2> b2{{h.Size.ILB, h.Size.JLB}, {h.Size.IUB, h.Size.JUB}};
    const std::string m = "Construct_RadiaBaroclinic - Hydrodynamic - ";
    // Each row carries its own code, so a failed allocation tells which array it was. The
    // baroclinic fields start as NullReal, while the barotropic ones start at 0.
    AllocateOrStop({
        AllocationRow(h.BaroclinicVelocityW, b3, NullReal, Internal(m + "ERR08")),
        AllocationRow(h.BaroclinicVelocityWOld, b3, NullReal, Internal(m + "ERR09")),
        AllocationRow(h.BaroclinicVelocityU, b3, NullReal, Internal(m + "ERR10")),
        AllocationRow(h.BaroclinicVelocityUOld, b3, NullReal, Internal(m + "ERR11")),
        AllocationRow(h.BaroclinicVelocityV, b3, NullReal, Internal(m + "ERR12")),
        AllocationRow(h.BaroclinicVelocityVOld, b3, NullReal, Internal(m + "ERR13")),
        AllocationRow(h.BarotropicVelocityU, b2, 0.0f, Internal(m + "ERR15")),
        AllocationRow(h.BarotropicVelocityV, b2, 0.0f, Internal(m + "ERR16")),
    });
    // These members belong to no fixed direction, unlike the U and V arrays above. They get no
    // memory of their own here and start out empty.
    h.BaroclinicVelocity.Clear();
    h.BaroclinicVelocityOld.Clear();
    h.BaroclinicVelocityAcross.Clear();
    h.BaroclinicVelocityAcrossOld.Clear();
    h.BarotropicVelocity.Clear();
    h.InstantListsNormal.Clear();
    h.InstantListsTangent.Clear();
    // The same condition under which BAROCLINIC_WAVE_DT is read; with the other discretizations
    // the four lists stay unallocated.
    if (h.BAROCLINIC_OBC_DISCRET != 3) return;
    const Size3D& s = h.Size;
    // Widened before the arithmetic, because the products below could exceed an int on a large
    // grid.
    const long long nK = static_cast<long long>(s.KUB) - s.KLB + 1;
    // One less than the number of cells in the direction. With ILB 0, IUB 11 and 7 layers, di is
    // 11, which gives (2*11 - 2)*7 = 140 entries for InstantListsNormalX and 2*11*7 = 154 for
    // InstantListsTangentY.
    const long long di = static_cast<long long>(s.IUB) - s.ILB;
    const long long dj = static_cast<long long>(s.JUB) - s.JLB;
    const std::string l = "Construct_RadiaBaroclinic; Hydrodynamic. ";
    AllocateOrStop({
        AllocationRow(h.InstantListsNormalX, ListBounds((2 * di - 2) * nK), BoundaryInstants{}, Internal(l + "ERR18")),
        AllocationRow(h.InstantListsNormalY, ListBounds((2 * dj - 2) * nK), BoundaryInstants{}, Internal(l + "ERR19")),
        AllocationRow(h.InstantListsTangentX, ListBounds(2 * dj * nK), BoundaryInstants{}, Internal(l + "ERR20")),
        AllocationRow(h.InstantListsTangentY, ListBounds(2 * di * nK), BoundaryInstants{}, Internal(l + "ERR21")),
    });
}

// ---------------------------------------------------------------------------
// Cyclic boundary.

void ConstructCycleBoundary(HydrodynamicObject& HydrodynamicID) {
    // Called while the options are read, as soon as CYCLE_BOUNDARY turns out to be on, and not for
    // the option editor. It uses no option that stands further down the table.
    H& h = HydrodynamicID;
    int stat = UNDEFINED_ERR_;
    // The solver gets both the full and the working limits of the first index; the matrix and
    // right-hand side below are laid out over the full ones.
    ModuleLUD::StartLUD(h.CyclicLUDID, h.CyclicLUDID, h.Size.ILB, h.Size.IUB, h.WorkSize.ILB, h.WorkSize.IUB, &stat);
    Require(stat == SUCCESS_, INTERNAL, "ConstructCycleBoundary - Hydrodynamic - ERR05.");
    AllocateOrStop(h.CyclicRHS, ILine(h.Size), 0.0f,
                   AllocationStop::Report(OUT_OF_MEM, "ConstructCycleBoundary - Hydrodynamic - ERR06."));
    // Square over the first grid index, so its memory grows with the square of that extent: limits
    // 0 to 101 give 102 by 102, or 10404 elements. It starts at zero.
    AllocateOrStop(h.CyclicMatrix, Bounds<2>{{h.Size.ILB, h.Size.ILB}, {h.Size.IUB, h.Size.IUB}}, 0.0,
                   AllocationStop::Report(OUT_OF_MEM, "ConstructCycleBoundary - Hydrodynamic - ERR08."));
}

// Takes down what ConstructCycleBoundary built, the solver first and the arrays after it. It is
// meant for an object whose cyclic boundary was constructed; otherwise it ends in a fatal report.
void KillCycleBoundary(HydrodynamicObject& HydrodynamicID) {
    H& h = HydrodynamicID;
    int stat = UNDEFINED_ERR_;
    ModuleLUD::KillLUD(h.CyclicLUDID, &stat);
    Require(stat == SUCCESS_, INTERNAL, "KillCycleBoundary - Hydrodynamic - ERR05.");
    // Releasing an array that is not allocated fails.
    Require(h.CyclicRHS.Allocated(), OUT_OF_MEM, "KillCycleBoundary - Hydrodynamic - ERR07.");
    h.CyclicRHS.Deallocate();
    // Tested just before the release, so the report tells which of the two arrays was missing.
    Require(h.CyclicMatrix.Allocated(), OUT_OF_MEM, "KillCycleBoundary - Hydrodynamic - ERR08.");
    h.CyclicMatrix.Deallocate();
}

// ---------------------------------------------------------------------------
// Blumberg-Kantha time lags.

void ConstructBlumbergKantha(HydrodynamicObject& HydrodynamicID) {
    using namespace ModuleEnterData;
    // Fills one time lag per cell from a file of its own, opened, read and closed within this
    // call. WaterLevelTimeIncrement must already be set, because it is the lower limit of the lags
    // read.
    H& h = HydrodynamicID;
    const std::string m = "ConstructBlumbergKantha - Hydrodynamic - ";
    AllocateOrStop(h.TimeLag, BoundsOf(Size2D{h.Size.ILB, h.Size.IUB, h.Size.JLB, h.Size.JUB}), 0.0f,
                   Internal(m + "ERR01"));
    const Size3D& w = h.WorkSize;
    // Cells that the file does not name keep this tiny positive lag. The border cells outside
    // WorkSize keep the 0 of the allocation.
    for (int j = w.JLB; j <= w.JUB; ++j)
        for (int i = w.ILB; i <= w.IUB; ++i) h.TimeLag(i, j) = 1.0e-12f;

    std::string fileName;
    int found = 0, stat = UNDEFINED_ERR_;
    GetData(fileName, NameWidth, h.EnterDataID, found,
            {.SearchType = FromFile, .Keyword = "TLAG_FILE", .Default = "******.***", .Client = Client}, &stat);
    // A failed read and a missing keyword are told apart: the status is an internal matter, while
    // found = 0 goes to the user with an explanation.
    Require(stat == SUCCESS_, INTERNAL, m + "ERR02");
    // The user's omission: a keyword report naming what wants the file.
    if (found == 0) {
        platform::NoteSubject({.Keyword = "TLAG_FILE",
                               .Why = "RADIATION : 3 relaxes the level of each open-boundary cell over its own time "
                                      "lag: a file of <TlagBegin> ... <TlagEnd> lines I J lag (s) is needed",
                               .With = "RADIATION"});
        ReportError(FATAL, KEYWORD, m + "ERR03");
    }

    stat = UNDEFINED_ERR_;
    // The lag file gets a reader separate from the model's own data file, so its block and line
    // numbers do not mix with those of EnterDataID.
    ConstructEnterData(Trim(fileName), h.LagEnterDataID, nullptr, 1, &stat);
    Require(stat == SUCCESS_, INTERNAL, m + "ERR04");
    // The time-lag file is this routine's own: a stop closes it too.
    // (Freed without its checks: a stop may leave its block lock held.)
    ScopeExit closeLagFile([&] {
        // The reader is held by reference, so the guard sees the pointer as it is at the time of a
        // stop, and resets it so that nothing keeps the address of a deleted object.
        delete h.LagEnterDataID;
        h.LagEnterDataID = nullptr;
    });

    int client = 0, first = 0, last = 0;
    bool blockFound = false;
    stat = UNDEFINED_ERR_;
    // The labels are brought to the fixed width before the search. A block that is found is locked
    // under client, which the unlock further down needs.
    ExtractBlockFromBuffer(h.LagEnterDataID, client, CutPad("<TlagBegin>", NameWidth), CutPad("<TlagEnd>", NameWidth),
                           blockFound, &first, &last, &stat);
    Require(stat == SUCCESS_, INTERNAL, m + "ERR05");
    // A successful search may still find no block. The expected layout is printed before the stop,
    // so the user sees what the file must contain.
    if (!blockFound) {
        WriteEmptyLine();
        WriteLine("Error reading file: " + fileName);
        WriteLine("    Values should be detween labels:");
        WriteLine("        <TlagBegin>");
        for (int n = 0; n < 3; ++n) WriteLine("            .");
        WriteLine("        <TlagEnd>");
        ReportError(FATAL, INTERNAL, m + "ERR06");
    }
    std::vector<float> values;
    AllocateOrStop(values, 3, 0.0f, Internal(m + "ERR07"));
    for (int line = first + 1; line <= last - 1; ++line) {
        stat = UNDEFINED_ERR_;
        // Reset on each line, so a read that sets nothing cannot pass with the count of the line
        // before.
        found = 0;
        GetData(std::span(values), h.LagEnterDataID, found, {.LineNumber = line}, &stat);
        // Fewer than three numbers gives the count read and a status of its
        // own: the count decides.
        if (found != 3 && stat != UNDEFINED_ERR_) ReportError(FATAL, INTERNAL, m + "ERR09");
        // A line with more than three numbers may report VALUE_READ_ERR_ yet hold what is needed,
        // so that status is accepted once the count is 3. An undefined status passes the test
        // above and is caught here.
        Require(stat == SUCCESS_ || stat == VALUE_READ_ERR_, INTERNAL, m + "ERR08");
        // The indices are read as reals together with the lag and cut to whole numbers, so 12.7
        // means cell 12.
        const int i = SaturatingInt(values[0]);
        const int j = SaturatingInt(values[1]);
        // Must precede the assignment, which uses both numbers as indices. Border cells are
        // refused along with cells outside the grid.
        Require(j >= w.JLB && j <= w.JUB && i >= w.ILB && i <= w.IUB, INTERNAL, m + "ERR10");
        // A lag shorter than the water level increment is raised to it: with an increment of 30 s,
        // a lag of 10 becomes 30 and one of 120 stays. If a cell is listed twice, the later line
        // counts.
        h.TimeLag(i, j) = values[2] < h.WaterLevelTimeIncrement ? h.WaterLevelTimeIncrement : values[2];
    }
    values.clear();
    stat = UNDEFINED_ERR_;
    // The block is unlocked before the reader is closed, with the client number that the search
    // returned.
    Block_Unlock(h.LagEnterDataID, client, &stat);
    Require(stat == SUCCESS_, INTERNAL, m + "ERR12");
    stat = UNDEFINED_ERR_;
    // The guard is released first, because KillEnterData takes over the freeing; with both active
    // the reader would be deleted twice.
    closeLagFile.Release();
    KillEnterData(h.LagEnterDataID, &stat);
    Require(stat == SUCCESS_, INTERNAL, m + "ERR13");
}

// ---------------------------------------------------------------------------
// Boundary relaxation.

namespace {

OptionStop Relax(std::string_view code) {
    // Failures to read are INTERNAL here; the refused value of RELAX_REF_VEL has its own KEYWORD
    // report in the table.
    return OptionStop::Report(INTERNAL, "ConstructRelaxation - Hydrodynamic - " + std::string(code));
}

const std::vector<OptionRow<H>>& RelaxationRows() {
    // BRFORCE also stands in the table of the numerical options, but there it is for the option
    // editor alone; a run gets it from this row. All switches default to off.
    static const std::vector<OptionRow<H>> rows{
        {.Keyword = "BRCORIOLIS", .Field = Into(&H::BRCORIOLIS, false), .BadStatus = Relax("ERR04")},
        {.Keyword = "BRROX3", .Field = Into(&H::BRROX3, false), .BadStatus = Relax("ERR05")},
        {.Keyword = "BRTRANSPORT", .Field = Into(&H::BRTRANSPORT, false), .BadStatus = Relax("ERR06")},
        {.Keyword = "BRVELOCITY", .Field = Into(&H::BRVELOCITY, false), .BadStatus = Relax("ERR14")},
        {.Keyword = "BRWATERLEVEL", .Field = Into(&H::BRWATERLEVEL, false), .BadStatus = Relax("ERR15")},
        {.Keyword = "REF_BOUND_WATERLEVEL", .Field = Into(&H::REF_BOUND_WATERLEVEL, false),
         .BadStatus = Relax("ERR16")},
        {.Keyword = "RELAX_REF_VEL", .Field = Into(&H::RELAX_REF_VEL, 1), .BadStatus = Relax("ERR16a"),
         .Valid = [](const H& h) { return h.RELAX_REF_VEL >= 1 && h.RELAX_REF_VEL <= 3; },
         .Invalid = OptionStop::Report(KEYWORD, "ConstructRelaxation - Hydrodynamic - ERR31."),
         .Accepted = "1, 2 or 3"},
        {.Keyword = "BRFORCE", .Field = Into(&H::BRFORCE, false), .BadStatus = Relax("ERR17")},
    };
    return rows;
}

}  // namespace

// Reads the relaxation switches and allocates the acceleration field if it is wanted.
// BAROCLINIC_RADIATION must have been read before, since it is weighed against RELAX_REF_VEL.
void ConstructRelaxation(HydrodynamicObject& HydrodynamicID) {
    H& h = HydrodynamicID;
    ReadOptions(h.EnterDataID, h, std::span(RelaxationRows()), {.Client = Client});
    // The two switches exclude each other; either one alone, or neither, is accepted.
    Require(!(h.BRFORCE && h.BRVELOCITY), INTERNAL, "ConstructRelaxation - Hydrodynamic - ERR18");
    // Relaxing towards the baroclinic velocity needs the baroclinic fields.
    Require(!(h.BRFORCE && h.RELAX_REF_VEL == 3 && h.BAROCLINIC_RADIATION == 0), KEYWORD,
            "ConstructRelaxation - Hydrodynamic - ERR32.");
    // Without BRFORCE the field stays unallocated, so code that uses it has to test the switch
    // first. The values start as NullReal, not 0, and must be computed before they are applied.
    if (h.BRFORCE)
        AllocateOrStop(h.RelaxationAcceleration, BoundsOf(h.Size), NullReal,
                       Internal("ConstructRelaxation - Hydrodynamic - ERR19"));
}

}  // namespace ModuleHydrodynamic
