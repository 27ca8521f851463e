// ModuleOil: construction, the options of the oil block and the start values
// derived from them.
#include "particles/Oil.h"
#include "particles/OilInternal.h"

#include "foundation/Allocate.h"
#include "foundation/EnterDataErrors.h"
#include "foundation/EnterDataReader.h"
#include "foundation/OptionsReader.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "geometry/Geometry.h"
#include "geometry/Map.h"
#include "grid/Bathymetry.h"
#include "grid/HorizontalGrid.h"
#include "grid/HorizontalMap.h"
#include "time/TimeSerie.h"

#include <cmath>
#include <cstdint>
#include <exception>
#include <string>
#include <utility>

namespace ModuleOil {

using namespace tidra;
namespace ED = ModuleEnterData;
namespace MT = ModuleTime;
using detail::OilFatal;
using detail::OilText;

namespace detail {

std::string OilText(std::string_view routine, std::string_view code) {
    return "Subroutine " + std::string(routine) + "; Module ModuleOil. " + std::string(code);
}

void OilFatal(std::string_view routine, std::string_view code, int type) {
    // The type sorts the report: the callers in this file pass KEYWORD for a bad option and
    // otherwise leave the default.
    ED::ReportError(ED::FATAL, type, OilText(routine, code));
    std::terminate();  // a fatal report never returns
}

float MassFraction(const OilObject& o, float total) { return o.MassINI != 0.0f ? total / o.MassINI : 0.0f; }

}  // namespace detail

namespace {

using O = OilOptionValues;

// Keyword and Internal only prepare a stop for a table row, to be used if the row fails; BadWord
// below stops at once.
OptionStop Keyword(std::string_view code) { return OptionStop::Report(ED::KEYWORD, OilText("OilOptions", code)); }
OptionStop Internal(std::string_view code) { return OptionStop::Report(ED::INTERNAL, OilText("OilOptions", code)); }
[[noreturn]] void BadWord(std::string_view code) { OilFatal("OilOptions", code, ED::KEYWORD); }

// The code of a word (leading and trailing blanks do not count, case does),
// or the value stop.
int WordCode(const std::string& text, std::initializer_list<std::pair<std::string_view, int>> words,
             std::string_view code) {
    // With the oil types as words, "  Crude " gives the Crude code, while "crude" matches nothing
    // and stops.
    const std::string word = Trim(text);
    for (const auto& [w, c] : words)
        if (word == w) return c;
    // Does not return, so no value is needed for an unknown word.
    BadWord(code);
}

// These conditions look at the values gathered so far. A row that uses one has to come after the
// rows that set the switch and the method it tests.
bool Evaporation(const O& o) { return o.OilEvaporation; }
// The switch is tested along with the method because the method word is read only when evaporation
// is on.
bool ByPseudoComponents(const O& o) { return o.OilEvaporation && o.EvaporationMethod == PseudoComponents; }
bool ByFingas(const O& o) { return o.OilEvaporation && o.EvaporationMethod == Fingas; }
bool ByEmulsification(const O& o) { return o.OilEmulsification; }

// The distillation vectors: a wrong number of values names both counts.
void DistillationStatus(const OptionLookup& lookup, const O& o, std::string_view label, std::string_view countCode,
                        std::string_view otherCode) {
    // The two distillation rows have no BadStatus of their own; their status is judged here, from
    // their After step. A wrong number of values gets the detailed message with the expected and
    // the found count, and any other failure stops with the second code.
    if (lookup.Status == VALUE_READ_ERR_) {
        WriteEmptyLine();
        WriteLine("Error calling GetData.  ");
        WriteLine("Number of distillation cuts is incorrect:");
        WriteLine("    NbrDistCuts  =", o.NbrDistCuts);
        WriteLine(label, lookup.Found);
        Stop(OilText("OilOptions", countCode));
    }
    if (lookup.Status != SUCCESS_) Stop(OilText("OilOptions", otherCode));
}

bool WholeMultipleOfDT(const O& o) {
    const double dt = o.DT;
    const double v = o.DTOilInternalProcesses;
    // With a DT of 60, 180 passes, 90 fails with a remainder of 30, and 30 fails because it is
    // shorter than DT. The first test is also what refuses 0, whose remainder is 0. The comparison
    // is exact: both floats are widened to double without rounding, so 0.3 against a DT of 0.1
    // leaves a tiny remainder and is refused.
    return v >= dt && std::fmod(v, dt) == 0.0;
}

// Each row ties a keyword to a field, with its default, the condition under which it applies and
// the stops for a bad, invalid or missing value. The After steps turn words into codes that later
// conditions test, so the order of the rows is part of their meaning. SearchType is not set here:
// OilOptions fills it in on a copy.
const OptionRow<O> kRows[] = {
    {.Keyword = "DT_OIL_INTPROCESSES", .Field = Into(&O::DTOilInternalProcesses, &O::DT),
     .BadStatus = Keyword("ERR01"), .Valid = WholeMultipleOfDT, .Invalid = Keyword("ERR02")},
    {.Keyword = "OIL_BEACHING", .Field = Into(&O::OilBeaching, false),
     .BadStatus = OptionStop::Plain("OilOptions - ModuleOil - ERR101")},
    {.Keyword = "OILTYPE", .Field = IntoText(&O::OilTypeText, NameLength, "Crude"), .BadStatus = Keyword("ERR44"),
     .After = [](O& o, const OptionLookup&) {
         // The text field keeps the word and OilType gets the code that the rest of the module
         // compares. Without the keyword the default word Crude goes through the same step.
         o.OilType = WordCode(o.OilTypeText, {{"Refined", Refined}, {"Crude", Crude}}, "ERR05");
     }},
    {.Keyword = "OIL_EVAPORATION", .Field = Into(&O::OilEvaporation, false), .BadStatus = Internal("ERR34")},
    {.Keyword = "EVAPORATIONMETHOD", .Field = IntoText(&O::EvaporationMethodText, NameLength, "EvaporativeExposure"),
     .When = Evaporation, .BadStatus = Keyword("ERR07"),
     .After = [](O& o, const OptionLookup&) {
         // From here on ByPseudoComponents and ByFingas can tell the methods apart, so the rows
         // that use them have to stay below this one.
         o.EvaporationMethod = WordCode(o.EvaporationMethodText,
                                        {{"PseudoComponents", PseudoComponents},
                                         {"EvaporativeExposure", EvaporativeExposure},
                                         {"Fingas", Fingas}},
                                        "ERR08");
     }},
    {.Keyword = "NBRDISTCUTS", .Field = Into(&O::NbrDistCuts, 0), .When = ByPseudoComponents,
     .BadStatus = Keyword("ERR26"),
     .After = [](O& o, const OptionLookup&) {
         // A negative count asks for an array no allocation can give.
         const std::size_t n = o.NbrDistCuts < 0 ? SIZE_MAX : static_cast<std::size_t>(o.NbrDistCuts);
         // Both vectors get their length here, before the rows that read them, and are filled with
         // NullReal. Moving CPDISTEXP or TDISTEXP above this row would leave them without the
         // length set by NBRDISTCUTS.
         AllocateOrStop(o.TDistExp, n, NullReal, AllocationStop::Report(ED::INTERNAL, OilText("OilOptions", "ERR27")));
         AllocateOrStop(o.CPDistExp, n, NullReal, AllocationStop::Report(ED::INTERNAL, OilText("OilOptions", "ERR28")));
     }},
    {.Keyword = "CPDISTEXP", .Field = IntoVector(&O::CPDistExp), .When = ByPseudoComponents,
     .After = [](O& o, const OptionLookup& lookup) {
         // The status is judged first, so the comparisons below work only on a vector that was
         // read in full.
         DistillationStatus(lookup, o, "   CPDistExpData =", "ERR29.", "ERR30.");
         // The curve is extended below its first cut and above its last one:
         // that needs fractions that rise from the first cut.
         const std::size_t n = o.CPDistExp.size();
         // Only the second and the last fraction are compared with the first: 10, 30, 60 passes
         // and 10, 10, 60 stops. A single cut has nothing to compare, and testing n first keeps
         // the index 1 inside the vector.
         if (n >= 2 && (o.CPDistExp[1] <= o.CPDistExp[0] || o.CPDistExp[n - 1] <= o.CPDistExp[0]))
             BadWord("ERR51");
     }},
    {.Keyword = "TDISTEXP", .Field = IntoVector(&O::TDistExp), .When = ByPseudoComponents,
     .After = [](O& o, const OptionLookup& lookup) {
         // Only the status is judged for this vector; the rising order is asked of CPDistExp
         // alone.
         DistillationStatus(lookup, o, "    TDistExpData =", "ERR31.", "ERR32.");
     }},
    {.Keyword = "FINGAS_EVAP_EMP_DATA", .Field = Into(&O::FingasEvapEmpData, false), .When = ByFingas,
     .BadStatus = Keyword("ERR26")},
    {.Keyword = "FINGAS_EVAP_CONST1", .Field = Into(&O::FingasEvapConst1),
     .When = [](const O& o) { return ByFingas(o) && o.FingasEvapEmpData; }, .BadStatus = Keyword("ERR26")},
    {.Keyword = "FINGAS_EVAP_CONST2", .Field = Into(&O::FingasEvapConst2),
     .When = [](const O& o) { return ByFingas(o) && o.FingasEvapEmpData; }, .BadStatus = Keyword("ERR26")},
    {.Keyword = "PERC_MASSDIST180", .Field = Into(&O::PercMassDist180),
     .When = [](const O& o) { return ByFingas(o) && !o.FingasEvapEmpData; }, .BadStatus = Keyword("ERR26")},
    {.Keyword = "FINGAS_EVAP_EQTYPE", .Field = IntoText(&O::FingasEvapEqTypeText, NameLength), .When = ByFingas,
     .BadStatus = Keyword("ERR07"), .Missing = Keyword("ERR09"),
     .After = [](O& o, const OptionLookup&) {
         // This word has no default, so Fingas needs it in the options. A missing and an unknown
         // word both end with ERR09.
         o.FingasEvapEqType =
             WordCode(o.FingasEvapEqTypeText, {{"Logarithmic", Logarithmic}, {"SquareRoot", SquareRoot}}, "ERR09");
     }},
    {.Keyword = "OIL_DISPERSION", .Field = Into(&O::OilDispersion, false), .BadStatus = Internal("ERR35")},
    {.Keyword = "DISPERSIONMETHOD", .Field = IntoText(&O::DispersionMethodText, NameLength, "Delvigne"),
     .When = [](const O& o) { return o.OilDispersion; }, .BadStatus = Keyword("ERR10"),
     .After = [](O& o, const OptionLookup&) {
         // The code decides whether OWINTERFACIALTENSION is read: only Mackay uses that row.
         o.DispersionMethod = WordCode(o.DispersionMethodText, {{"Delvigne", Delvigne}, {"Mackay", Mackay}}, "ERR11");
     }},
    {.Keyword = "OWINTERFACIALTENSION", .Field = Into(&O::OWInterfacialTension),
     .When = [](const O& o) { return o.OilDispersion && o.DispersionMethod == Mackay; },
     .BadStatus = Keyword("ERR25")},
    {.Keyword = "API", .Field = Into(&O::API),
     .BadStatus = OptionStop::Report(ED::KEYWORD, OilText("OilOptionsAPI", "ERR01"))},
    {.Keyword = "POURPOINT", .Field = Into(&O::PourPoint), .BadStatus = Keyword("ERR17")},
    {.Keyword = "OIL_EMULSIFICATION", .Field = Into(&O::OilEmulsification, false), .BadStatus = Internal("ERR37")},
    {.Keyword = "EMULSIFICATIONMETHOD", .Field = IntoText(&O::EmulsificationMethodText, NameLength, "Rasmussen"),
     .When = ByEmulsification, .BadStatus = Keyword("ERR13"),
     .After = [](O& o, const OptionLookup&) {
         // The code selects the rows that follow: ASPHALTENECONTENT and WAXCONTENT for Rasmussen,
         // EmulsParameter for Mackay.
         o.EmulsificationMethod =
             WordCode(o.EmulsificationMethodText, {{"Rasmussen", Rasmussen}, {"Mackay", Mackay}}, "ERR14");
     }},
    {.Keyword = "CEMULS", .Field = Into(&O::CEmuls, 0.0f), .When = ByEmulsification, .BadStatus = Keyword("ERR18")},
    {.Keyword = "MAXVWATERCONTENT", .Field = Into(&O::MaxVWaterContent, NullReal), .When = ByEmulsification,
     .BadStatus = Keyword("ERR19")},
    {.Keyword = "ASPHALTENECONTENT", .Field = Into(&O::AsphalteneContent),
     .When = [](const O& o) { return o.OilEmulsification && o.EmulsificationMethod == Rasmussen; },
     .BadStatus = Keyword("ERR20")},
    {.Keyword = "WAXCONTENT", .Field = Into(&O::WaxContent),
     .When = [](const O& o) { return o.OilEmulsification && o.EmulsificationMethod == Rasmussen; },
     .BadStatus = Keyword("ERR21")},
    {.Keyword = "EmulsParameter", .Field = Into(&O::EmulsParameterValue, 1.6e-6f),
     .When = [](const O& o) { return o.OilEmulsification && o.EmulsificationMethod == Mackay; },
     .BadStatus = Keyword("ERR21")},
    {.Keyword = "TEMPVISCREF", .Field = Into(&O::TempViscRef), .BadStatus = Keyword("ERR22")},
    {.Keyword = "VISCREF", .Field = Into(&O::ViscRef), .BadStatus = Keyword("ERR23")},
    {.Keyword = "VISCCINREF", .Field = Into(&O::ViscCinRef), .BadStatus = Keyword("ERR24")},
    {.Keyword = "OIL_SPREADING", .Field = Into(&O::OilSpreading, true), .BadStatus = Internal("ERR33")},
    {.Keyword = "SPREADINGMETHOD", .Field = IntoText(&O::SpreadingMethodText, NameLength, "ThicknessGradient"),
     .When = [](const O& o) { return o.OilSpreading; }, .BadStatus = Keyword("ERR39"),
     .After = [](O& o, const OptionLookup&) {
         // Spreading is on unless it is switched off, and ThicknessGradient is the default word,
         // so options that say nothing about spreading end with that method and a
         // USERCOEFVELMANCHA of 10.
         o.SpreadingMethod =
             WordCode(o.SpreadingMethodText, {{"Fay", Fay}, {"ThicknessGradient", ThicknessGradient}}, "ERR40");
     }},
    {.Keyword = "USERCOEFVELMANCHA", .Field = Into(&O::UserCoefVelMancha, 10.0f),
     .When = [](const O& o) { return o.OilSpreading && o.SpreadingMethod == ThicknessGradient; },
     .BadStatus = Keyword("ERR42")},
    {.Keyword = "OIL_SEDIMENTATION", .Field = Into(&O::OilSedimentation, false), .BadStatus = Internal("ERR36")},
    {.Keyword = "OIL_DISSOLUTION", .Field = Into(&O::OilDissolution, false), .BadStatus = Internal("ERR38")},
    {.Keyword = "OIL_CHEM_DISPERSION", .Field = Into(&O::OilChemDispersion, false), .BadStatus = Internal("ERR43")},
    {.Keyword = "START_CHEM_DISPERSION", .Field = Into(&O::StartChemDispersion, &O::BeginTime),
     .When = [](const O& o) { return o.OilChemDispersion; }, .BadStatus = Keyword("ERR43a")},
    {.Keyword = "END_CHEM_DISPERSION", .Field = Into(&O::EndChemDispersion, &O::EndTime),
     .When = [](const O& o) { return o.OilChemDispersion; }, .BadStatus = Keyword("ERR43b")},
    {.Keyword = "P_AREA_SPRAYED", .Field = Into(&O::PAreaSprayed),
     .When = [](const O& o) { return o.OilChemDispersion; }, .BadStatus = Keyword("ERR44")},
    {.Keyword = "EFFICIENCY", .Field = Into(&O::Efficiency), .When = [](const O& o) { return o.OilChemDispersion; },
     .BadStatus = Keyword("ERR45")},
    {.Keyword = "OIL_MEC_CLEANUP", .Field = Into(&O::OilMecCleanup, false), .BadStatus = Internal("ERR46")},
    {.Keyword = "START_MEC_CLEANUP", .Field = Into(&O::StartMecCleanup, &O::BeginTime),
     .When = [](const O& o) { return o.OilMecCleanup; }, .BadStatus = Keyword("ERR46a")},
    {.Keyword = "END_MEC_CLEANUP", .Field = Into(&O::EndMecCleanup, &O::EndTime),
     .When = [](const O& o) { return o.OilMecCleanup; }, .BadStatus = Keyword("ERR46b")},
    {.Keyword = "RECOVERY", .Field = Into(&O::Recovery), .When = [](const O& o) { return o.OilMecCleanup; },
     .BadStatus = Keyword("ERR47")},
    {.Keyword = "RECOVERY_DATAFORM", .Field = IntoText(&O::RecoveryDataFormText, NameLength),
     .When = [](const O& o) { return o.OilMecCleanup; }, .BadStatus = Keyword("ERR48"),
     .Missing = Keyword("ERR50"),
     .After = [](O& o, const OptionLookup&) {
         // No default here either: the form decides how StartValues converts Recovery, so it has
         // to be stated.
         o.RecoveryDataForm = WordCode(o.RecoveryDataFormText, {{"Rate", Rate}, {"Amount", Amount}}, "ERR49");
     }},
};

// Terminal slick thickness (m) of an oil of this API gravity.
float F_MinThickness(float API) {
    // The straight line in between meets both limits: at 17.5 it gives about 1.0e-4 and at 45
    // about 1.0e-5. An API of 30 gives about 5.9e-5. A change to one limit needs new coefficients,
    // or the thickness jumps there.
    if (API < 17.5f) return 1.0e-4f;
    if (API > 45.0f) return 1.0e-5f;
    return 1.5727e-4f - 3.2727e-6f * API;
}

// Used only for an emulsifying oil whose own value is negative; see StartValues.
float F_MaxVWaterContent(int OilType) { return OilType == Refined ? 0.0f : 70.0f; }
// Both lines fall as API rises. For an API of 30 the refined oil gets about 514.7 and the crude
// one about 439.1.
float F_IBP(int OilType, float API) { return OilType == Refined ? 654.45f - 4.6588f * API : 532.98f - 3.1295f * API; }
// std::log is the natural logarithm, so API has to be above 0. An API of 30 gives about 515.4.
float F_BPGradient(float API) { return 1356.7f - 247.36f * std::log(API); }

// The start values of a new slick (not of a continued one).
void StartValues(OilObject& o) {
    // These totals have no option row and are zeroed here for a new slick; for a continued one
    // they are read by ReadFinalOil.
    for (float* total : {&o.MEvaporated, &o.VEvaporated, &o.FMEvaporated, &o.MDispersed, &o.VDispersed,
                         &o.FMDispersed, &o.MSedimented, &o.VSedimented, &o.FMSedimented, &o.MDissolved,
                         &o.VDissolved, &o.FMDissolved, &o.MChemDisp, &o.VChemDisp, &o.FMChemDisp,
                         &o.MOilRecovered, &o.VOilRecovered, &o.FMOilRecovered, &o.MWaterContent, &o.VWaterContent,
                         &o.TimeEvaporation})
        *total = 0.0f;
    o.FirstInternalStep = true;
    o.FirstActiveStep = true;
    // Only a negative content is replaced, by 0 for a refined oil and 70 for a crude one. A 0
    // given in the options stands.
    if (o.OilEmulsification && o.MaxVWaterContent < 0.0f) o.MaxVWaterContent = F_MaxVWaterContent(o.OilType);
    // There is no option row for the solubility: a new slick starts with this value.
    o.Solubility = 0.03f;
    // Needs the API from the options, so OilOptions has to run before this function.
    o.MinThickness = F_MinThickness(o.API);

    if (o.OilEvaporation) {
        // This is only a notice: the run goes on with the chosen method. Fingas gives no such
        // message.
        if (o.OilType == Refined &&
            (o.EvaporationMethod == PseudoComponents || o.EvaporationMethod == EvaporativeExposure)) {
            WriteLine(o.EvaporationMethod == PseudoComponents ? "Refined Oil + PseudoComponents Method : "
                                                              : "Refined Oil + Evaporative Exposure Method : ");
            WriteLine("Rough aproximation in evaporation process");
            WriteLine(std::string("(Refined products usually don`t demonstrate ") + "linear distilattion curves)");
        }
        // The other two methods need neither value, and Transfer saves the pair under the same
        // condition.
        if (o.EvaporationMethod == EvaporativeExposure) {
            o.IBP = F_IBP(o.OilType, o.API);
            o.BPGradient = F_BPGradient(o.API);
        }
    }

    if (o.OilMecCleanup) {
        if (o.RecoveryDataForm == Rate) {
            // The two forms lead to the same kind of rate. A Rate of 7200 gives 7200 / 3.6e6 =
            // 0.002, and an Amount of 7200 over a window of 3600 gives 7200 / (1000 * 3600), which
            // is also 0.002.
            o.VEmulsionRecoveryRate = o.Recovery / 3.6e6f;
        } else if (o.RecoveryDataForm == Amount) {
            // The amount is spread evenly over the cleanup window, which needs an end later than
            // its start. The division is done in double and narrowed only at the end.
            const double window = MT::TimeMinusTime(o.EndMecCleanup, o.StartMecCleanup);
            o.VEmulsionRecoveryRate = static_cast<float>(o.Recovery / (1000.0 * window));
        }
    }
}

// Gives up what a construction that stops has taken, quietly.
void Discard(OilHandle& o) noexcept {
    // Called through the scope guard of StartOil1, at whatever step the construction was left, so
    // each handle below may still be null.
    if (!o) return;
    // Takes back this oil's place in the user count and clears the handle. It does not go through
    // the kill routines of the other modules, whose checks could raise a second report while the
    // first is still under way.
    auto drop = [](auto*& h) {
        if (h) --h->Header.Users;
        h = nullptr;
    };
    // The function is noexcept, so an exception that got out would end the program. A failure to
    // close the time series is dropped here, and the remaining handles are still given up.
    try {
        if (o->ObjTimeSerie) {
            // The header is overwritten first, so the kill does not depend on the state in which
            // the stop left the series.
            o->ObjTimeSerie->Header = {1, 0, false, false};
            ModuleTimeSerie::KillTimeSerie(o->ObjTimeSerie);
        }
    } catch (...) {
    }
    if (o->ObjEnterData) ED::DeassociateAppEnterData(o->ObjEnterData);
    drop(o->ObjMap);
    drop(o->ObjGeometry);
    drop(o->ObjHorizontalGrid);
    drop(o->ObjHorizontalMap);
    drop(o->ObjBathymetry);
    drop(o->ObjTime);
    // Comes after the handles are dropped, since they are fields of this object.
    delete o;
    o = nullptr;
}

}  // namespace

void OilOptionsAPI(ED::EnterDataHandle EnterDataID, int ExtractType, float& API) {
    int flag = 0;
    int stat = 0;
    // Reads the API alone, without an oil instance, and stops with the same text as the API row of
    // the table.
    ED::GetData(API, EnterDataID, flag, {.SearchType = ExtractType, .Keyword = "API", .Client = "ModuleOil"}, &stat);
    if (stat != SUCCESS_) OilFatal("OilOptionsAPI", "ERR01", ED::KEYWORD);
}

void OilOptions(OilObject& Oil, float DT, bool ContinuousCompute, int ExtractType) {
    // Both times are set before the early return, because a continued run needs them too.
    Oil.NextInternalComputeTime = Oil.CurrentTime;
    Oil.NextActiveComputeTime = Oil.CurrentTime;
    // A continued slick takes its options from the final particle file through ReadFinalOil.
    if (ContinuousCompute) return;
    // The options are gathered in a separate set and moved into the oil at the end, so a stop
    // halfway leaves the oil's own options untouched.
    OilOptionValues read;
    // These three must be filled before the rows are read. DT is the default and the measure of
    // DT_OIL_INTPROCESSES, and the two times are the defaults of the dispersion and cleanup
    // windows. The final move also writes all three back into the oil.
    read.DT = DT;
    read.BeginTime = Oil.BeginTime;
    read.EndTime = Oil.EndTime;
    // The table is constant and shared by all oils, so the search type of this call goes into a
    // copy.
    std::vector<OptionRow<O>> rows(std::begin(kRows), std::end(kRows));
    for (OptionRow<O>& row : rows) row.SearchType = ExtractType;
    ReadOptions(Oil.ObjEnterData, read, std::span<const OptionRow<O>>(rows), {.Client = "ModuleOil"});
    // Replaces only the option part of the object; its header, its handles to other modules and
    // its state are not touched.
    static_cast<OilOptionValues&>(Oil) = std::move(read);
}

void StartOil1(OilHandle& ObjOil, OilHandle& OilID, ModuleTime::ComputeTime* TimeID,
               ModuleBathymetry::BathymetryInstance* BathymetryID,
               ModuleHorizontalMap::HorizontalMapInstance* HorizontalMapID,
               ModuleHorizontalGrid::HorizontalGridInstance* HorizontalGridID,
               ModuleGeometry::GeometryInstance* GeometryID, ModuleMap::MapInstance* MapID, float DT,
               ED::EnterDataHandle EnterDataID, bool ContinuousCompute,
               std::optional<std::span<const std::string>> PropertyListIN, std::optional<int> ExtractType, int* STAT) {
    // An existing instance is only shared: the caller becomes one more user, and the other
    // arguments, the options among them, are not looked at.
    if (ObjOil) {
        OilID = ObjOil;
        ++ObjOil->Header.Users;
        SetStat(STAT, SUCCESS_);
        return;
    }
    // The nothrow form turns a lack of memory into a null pointer, and so into the module's own
    // stop instead of an exception.
    OilHandle o = new (std::nothrow) OilObject();
    if (!o) OilFatal("StartOil1", "ERR01");
    // Set up before the first step that can stop. Until Release is called, leaving the function
    // gives up whatever has been taken so far.
    ScopeExit discard([&] { Discard(o); });
    // The write lock is held during the whole construction and released just before the handles
    // are handed out.
    Write_Lock(o);
    o->Header.Users = 1;

    auto check = [](int stat, std::string_view code) {
        if (stat != SUCCESS_) OilFatal("StartOil1", code);
    };
    int stat = -1;
    MT::AssociateComputeTime(TimeID, o->ObjTime, &stat);
    check(stat, "ERR02");
    stat = -1;
    // The limits have to be known before OilOptions, which uses them as the default start and end
    // of the dispersion and cleanup windows.
    MT::GetComputeTimeLimits(o->ObjTime, &o->EndTime, &o->BeginTime, &stat);
    check(stat, "ERR02a");
    stat = -1;
    MT::GetComputeCurrentTime(o->ObjTime, o->CurrentTime, &stat);
    check(stat, "ERR03");
    stat = -1;
    ModuleBathymetry::BathymetryHandle bathymetry = BathymetryID;
    // The order from here to the map follows the arguments: the horizontal map and grid need the
    // bathymetry, the geometry needs all three, and the map needs the geometry as well. KillOil
    // gives them up from the other end.
    ModuleBathymetry::STARTBATIM(bathymetry, o->ObjBathymetry, std::nullopt, std::nullopt, std::nullopt, &stat);
    check(stat, "ERR04");
    stat = -1;
    ModuleHorizontalMap::HorizontalMapHandle horizontalMap = HorizontalMapID;
    ModuleHorizontalMap::ConstructHorizontalMap(horizontalMap, o->ObjHorizontalMap, o->ObjBathymetry, o->CurrentTime,
                                                &stat);
    check(stat, "ERR05");
    stat = -1;
    ModuleHorizontalGrid::HorizontalGridHandle grid = HorizontalGridID;
    ModuleHorizontalGrid::ConstructHorizontalGrid(grid, o->ObjHorizontalGrid, o->ObjBathymetry, &stat);
    check(stat, "ERR06");
    stat = -1;
    ModuleGeometry::GeometryHandle geometry = GeometryID;
    ModuleGeometry::ConstructGeometry(geometry, o->ObjGeometry, o->ObjBathymetry, o->ObjHorizontalGrid,
                                      o->ObjHorizontalMap, o->CurrentTime, std::nullopt, &stat);
    check(stat, "ERR07");
    stat = -1;
    ModuleMap::MapHandle map = MapID;
    ModuleMap::ConstructMap(map, o->ObjMap, o->ObjGeometry, o->ObjBathymetry, o->ObjHorizontalGrid,
                            o->ObjHorizontalMap, o->ObjTime, &stat);
    check(stat, "ERR08");
    stat = -1;
    Size3D& w = o->WorkSize;
    Size2D& s = o->Size;
    int klb = 0, kub = 0;
    // The outer layer bounds go into klb and kub and are not kept; the oil stores the horizontal
    // size and the full work size. The bounds are told apart by position alone, so their order
    // must not change.
    ModuleGeometry::GetGeometrySize(o->ObjGeometry, &s.ILB, &s.IUB, &s.JLB, &s.JUB, &klb, &kub, &w.ILB, &w.IUB,
                                    &w.JLB, &w.JUB, &w.KLB, &w.KUB, &stat);
    check(stat, "ERR09");
    stat = -1;
    // The option reader is held only while the options and the time series are read, and is given
    // up again below.
    ED::AssociateEnterData(EnterDataID, o->ObjEnterData, &stat);
    check(stat, "ERR11");

    const int searchType = ExtractType.value_or(ED::FromFile);
    OilOptions(*o, DT, ContinuousCompute, searchType);
    ReadTimeSerieFile(*o, searchType, PropertyListIN);
    const AllocationStop allocation = AllocationStop::Report(ED::INTERNAL, OilText("AllocateOilVariables", "ERR01"));
    // Allocated whatever the spreading method, with the bounds of Size and not of WorkSize.
    // KillOil relies on both grids being there.
    AllocateOrStop(o->SpreadingVelocityX, BoundsOf(s), NullReal, allocation);
    AllocateOrStop(o->SpreadingVelocityY, BoundsOf(s), NullReal, allocation);

    // Skipped for a continued slick, whose values ReadFinalOil sets. It has to follow OilOptions
    // because it derives values from the options.
    if (!ContinuousCompute) StartValues(*o);

    stat = -1;
    ED::KillEnterData(o->ObjEnterData, &stat);
    check(stat, "ERR12");
    Write_Unlock(o);
    // The handles are set only now, so neither output ever refers to an oil that is half built.
    OilID = o;
    ObjOil = o;
    // From here the holders own the instance. Released any earlier, a stop in a later step would
    // leave it behind; without the release, the guard would delete the oil just handed out.
    discard.Release();
    SetStat(STAT, SUCCESS_);
}

void AssociateOil(OilHandle ObjOil, OilHandle& OilID, int* STAT) { AssociateHolder(ObjOil, OilID, STAT); }

}  // namespace ModuleOil
