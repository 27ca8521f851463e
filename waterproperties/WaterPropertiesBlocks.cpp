// ModuleWaterProperties: the property blocks of the data file, read into the
// instance's property list: identity, evolution switches with the property's
// time step, output options, the process parameters, and the assimilation
// data of a property.
#include "waterproperties/WaterPropertiesRecords.h"

#include "foundation/Allocate.h"
#include "foundation/BlockNames.h"
#include "foundation/BlockValues.h"
#include "foundation/EnterDataErrors.h"
#include "foundation/EnterDataInstance.h"
#include "foundation/EnterDataReader.h"
#include "foundation/GlobalData.h"
#include "foundation/OptionsReader.h"
#include "foundation/OutputTime.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "grid/HorizontalMap.h"
#include "hdf/Statistic.h"
#include "hydrofile/HydroIntegration.h"
#include "platform/ReadContext.h"
#include "transport/AdvectionDiffusion.h"

#include <array>
#include <cmath>
#include <memory>
#include <new>
#include <sstream>
#include <string>

namespace ModuleWaterProperties {

using namespace tidra;
namespace ED = ModuleEnterData;

namespace {

constexpr std::string_view Client = "ModuleWaterProperties";

// Search type for the direct GetData calls below, which look inside the current block; the option
// tables name ED::FromBlock themselves.
int FromBlock() {
    int fromBlock = 0;
    ED::GetExtractType(nullptr, &fromBlock);
    return fromBlock;
}

// Joins the three parts as they are: IDStop("04") ends in "ERR04.", while OutPutStop("02") passes
// an empty end and gives "ERR02" without the full stop.
std::string Numbered(std::string_view form, std::string_view id, std::string_view end = ".") {
    return std::string(form).append(id).append(end);
}

OptionStop IDStop(std::string_view id) {
    return OptionStop::Plain(Numbered("Subroutine Construct_ID; Module ModuleWaterProperties. ERR", id));
}
OptionStop EvolutionStop(std::string_view id) {
    return OptionStop::Plain(Numbered("Subroutine Construct_Evolution; Module ModuleWaterProperties. ERR", id));
}
OptionStop OutPutStop(std::string_view id) {
    return OptionStop::Report(ED::INTERNAL, Numbered("Construct_OutPut - WaterProperties - ERR", id, ""));
}
OptionStop AdvDifStop(std::string_view id) {
    return OptionStop::Report(ED::KEYWORD,
                              Numbered("Read_Advec_Difus_Parameters; ModuleWaterProperties. ERR", id));
}
OptionStop FreeVertStop(std::string_view id) {
    return OptionStop::Plain(
        Numbered("Subroutine Read_FreeVert_Parameters; Module ModuleWaterProperties. ERR", id));
}
OptionStop ArsenicStop(std::string_view id) {
    return OptionStop::Plain(Numbered("Subroutine Read_Arsenic_Parameters; Module ModuleWaterProperties. ERR", id));
}

// An older keyword that was found: a warning naming the one to use.
void Warn(std::string_view text, const OptionLookup& lookup) {
    // Found stays 0 when the keyword is absent from the block, so a field that merely took its
    // default gives no warning.
    if (lookup.Found != 0) ED::ReportError(ED::WARNING, ED::KEYWORD, text);
}

// ---------------------------------------------------------------------------
// Identity.

struct IdentityOptions {
    std::string Name;
    std::string Units;
    std::string Description;
    bool SPM = false;
    bool Particulate = false;
    float IsCoef = 0.0f;
    // Has no keyword of its own: the After step of NAME fills it from the property name, and the
    // SPM and PARTICULATE rows test it.
    int IDNumber = 0;
};

// NAME must stay ahead of SPM and PARTICULATE. Their checks use the number that NAME sets; before
// that it is 0, which is in neither list, so a valid SPM property would be refused.
const OptionRow<IdentityOptions> IdentityRows[] = {
    {.Keyword = "NAME",
     .Field = IntoText(&IdentityOptions::Name, TextWidth),
     .SearchType = ED::FromBlock,
     .BadStatus = IDStop("01"),
     .Missing = IDStop("05"),
     .After =
         [](IdentityOptions& o, const OptionLookup&) {
             // One call both checks the name and fills IDNumber; an unknown name ends in the stop
             // below, so no later step works with a number that was not set.
             if (!ModuleGlobalData::CheckPropertyName(o.Name, &o.IDNumber)) {
                 WriteEmptyLine();
                 WriteLine("The property name is not recognised by the model.");
                 ModuleGlobalData::NameRefusedPropertyName("NAME", o.Name);
                 Raise(IDStop("04"));
             }
         }},
    {.Keyword = "UNITS",
     .Field = IntoText(&IdentityOptions::Units, TextWidth),
     .SearchType = ED::FromBlock,
     .BadStatus = IDStop("02"),
     .Missing = OptionStop::Plain("The property has no units - Construct_ID - ModuleWaterProperties")},
    {.Keyword = "DESCRIPTION",
     .Field = IntoText(&IdentityOptions::Description, TextWidth, "No description"),
     .SearchType = ED::FromBlock,
     .BadStatus = IDStop("03")},
    {.Keyword = "SPM",
     .Field = Into(&IdentityOptions::SPM, false),
     .SearchType = ED::FromBlock,
     .After =
         [](IdentityOptions& o, const OptionLookup&) {
             // Only a switch that is on is checked, so the default of false passes for a property
             // of whatever number.
             if (o.SPM && !CheckSPMProperty(o.IDNumber)) {
                 WriteLine("This property can not be use in the SPM computing" + o.Name);
                 Raise(IDStop("04"));
             }
         }},
    {.Keyword = "PARTICULATE",
     .Field = Into(&IdentityOptions::Particulate, false),
     .SearchType = ED::FromBlock,
     .After =
         [](IdentityOptions& o, const OptionLookup& lookup) {
             // Without the keyword the list decides: number 30 becomes particulate, number 3 does
             // not. A value given in the file is kept, so a listed property can be switched off by
             // hand.
             if (lookup.Found == 0) o.Particulate = CheckParticulateProperty(o.IDNumber);
             // Can fail only for a value given in the file, since the derived one comes from the
             // same list. Number 3 with PARTICULATE switched on stops here.
             if (o.Particulate && !CheckParticulateProperty(o.IDNumber)) {
                 WriteLine("This property can not be use in the PARTICULATE computing" + o.Name);
                 Raise(IDStop("04a"));
             }
         }},
    {.Keyword = "IS_COEF",
     .Field = Into(&IdentityOptions::IsCoef, 0.001f),
     .SearchType = ED::FromBlock,
     .BadStatus = IDStop("04")},
};

// ---------------------------------------------------------------------------
// Process switches: each one that is on (SINKS_SOURCES: other than "NO")
// makes the property evolving.

void Evolving(WaterProperty& p, const OptionLookup&) { p.Variable = true; }

// The switch is a template argument, so one function serves the rows below without a lambda for
// each. It only ever sets Variable; a switch that is off does not clear what another row has set.
template <bool WaterProperty::*Switch>
void EvolvingWhenOn(WaterProperty& p, const OptionLookup& lookup) {
    if (p.*Switch) Evolving(p, lookup);
}

// ADVECTION_DIFFUSION is on by default, so a block that names no process still gives an evolving
// property. For a fixed one it must be switched off and the other processes left off.
// DISCHARGES_TRACKING has no After step and does not make a property evolve by itself.
const OptionRow<WaterProperty> EvolutionRows[] = {
    {.Keyword = "ADVECTION_DIFFUSION",
     .Field = Into(&WaterProperty::AdvectionDiffusion, true),
     .SearchType = ED::FromBlock,
     .BadStatus = EvolutionStop("01"),
     .After = EvolvingWhenOn<&WaterProperty::AdvectionDiffusion>},
    {.Keyword = "SINKS_SOURCES",
     .Field = IntoText(&WaterProperty::SinksSources, TextWidth, "NO"),
     .SearchType = ED::FromBlock,
     .BadStatus = EvolutionStop("03"),
     .After =
         [](WaterProperty& p, const OptionLookup& lookup) {
             // The stored text is padded to TextWidth, so it is compared with a "NO" padded in the
             // same way; a bare "NO" would be a shorter string.
             if (p.SinksSources != CutPad("NO", TextWidth)) Evolving(p, lookup);
         }},
    {.Keyword = "DISCHARGES",
     .Field = Into(&WaterProperty::Discharges, false),
     .SearchType = ED::FromBlock,
     .BadStatus = EvolutionStop("04"),
     .After = EvolvingWhenOn<&WaterProperty::Discharges>},
    {.Keyword = "DISCHARGES_TRACKING",
     .Field = Into(&WaterProperty::DischargesTracking, false),
     .SearchType = ED::FromBlock,
     .BadStatus = EvolutionStop("04a")},
    {.Keyword = "VERTICAL_MOVEMENT",
     .Field = Into(&WaterProperty::VerticalMovement, false),
     .SearchType = ED::FromBlock,
     .BadStatus = EvolutionStop("05"),
     .After = EvolvingWhenOn<&WaterProperty::VerticalMovement>},
    {.Keyword = "SURFACE_FLUXES",
     .Field = Into(&WaterProperty::SurfaceFluxes, false),
     .SearchType = ED::FromBlock,
     .BadStatus = EvolutionStop("06"),
     .After = EvolvingWhenOn<&WaterProperty::SurfaceFluxes>},
    {.Keyword = "BOTTOM_FLUXES",
     .Field = Into(&WaterProperty::BottomFluxes, false),
     .SearchType = ED::FromBlock,
     .BadStatus = EvolutionStop("07"),
     .After = EvolvingWhenOn<&WaterProperty::BottomFluxes>},
    {.Keyword = "DATA_ASSIMILATION",
     .Field = Into(&WaterProperty::DataAssimilation, false),
     .SearchType = ED::FromBlock,
     .BadStatus = EvolutionStop("08"),
     .After = EvolvingWhenOn<&WaterProperty::DataAssimilation>},
};

// ---------------------------------------------------------------------------
// Output options.

const OptionRow<WaterProperty> OutPutRows[] = {
    {.Keyword = "TIME_SERIE",
     .Field = Into(&WaterProperty::TimeSerie, false),
     .SearchType = ED::FromBlock,
     .BadStatus = OutPutStop("02")},
    {.Keyword = "BOX_TIME_SERIE",
     .Field = Into(&WaterProperty::BoxTimeSerie, false),
     .SearchType = ED::FromBlock,
     .BadStatus = OutPutStop("03")},
    {.Keyword = "STATISTICS",
     .Field = Into(&WaterProperty::Statistics, false),
     .SearchType = ED::FromBlock,
     .BadStatus = OutPutStop("04")},
    {.Keyword = "STATISTICS_FILE",
     .Field = IntoText(&WaterProperty::StatisticsFile, TextWidth),
     .SearchType = ED::FromBlock,
     .When = [](const WaterProperty& p) { return p.Statistics; },
     .BadStatus = OutPutStop("05"),
     .Missing = OutPutStop("05")},
};

// ---------------------------------------------------------------------------
// Transport parameters: the rows before the boundary values are built, and
// the one after.

bool KnownBoundaryCondition(const AdvectionDiffusionParameters& a) {
    // The codes are fetched from the transport module at each check, so the accepted set is the
    // one that module works with. A code added there needs a new slot here and a new range in the
    // Accepted text.
    std::array<int, 8> codes{};
    ModuleAdvectionDiffusion::GetBoundaryConditionList(&codes[0], &codes[1], &codes[2], &codes[3], &codes[4],
                                                       &codes[5], &codes[6], &codes[7]);
    for (int code : codes)
        if (a.BoundaryCondition == code) return true;
    return false;
}

// Default of BOUNDARY_CONDITION. It is evaluated once, when the table AdvDifRows is initialised at
// program start, and not at each read, so the call must not depend on an instance.
int FirstBoundaryCondition() {
    int first = 0;
    ModuleAdvectionDiffusion::GetBoundaryConditionList(&first);
    return first;
}

using AD = AdvectionDiffusionParameters;

// An older spelling writes the same field as the current keyword in the row before it, and its
// After step only adds the warning. A changed field or default has to be changed in both rows. The
// default of BOUNDARY_CONDITION is the first code of the transport module's list.
const OptionRow<AD> AdvDifRows[] = {
    {.Keyword = "ADV_DIF_NUM_STABILITY", .Field = Into(&AD::NumericStability, false),
     .SearchType = ED::FromBlock, .BadStatus = AdvDifStop("01")},
    // Diffusivities below 0 make the transport step unstable; 0 is no
    // diffusion. The weights of the schemes lie between 0 and 1.
    {.Keyword = "SCHMIDT_NUMBER_H", .Field = Into(&AD::SchmidtNumberH, 1.0f), .SearchType = ED::FromBlock,
     .BadStatus = AdvDifStop("02"), .Valid = [](const AD& a) { return a.SchmidtNumberH >= 0.0f; },
     .Invalid = AdvDifStop("02a"), .Accepted = "0 or more"},
    {.Keyword = "SCHMIDT_COEF_V", .Field = Into(&AD::SchmidtCoefV, 1.0f), .SearchType = ED::FromBlock,
     .BadStatus = AdvDifStop("03"), .Valid = [](const AD& a) { return a.SchmidtCoefV >= 0.0f; },
     .Invalid = AdvDifStop("03a"), .Accepted = "0 or more"},
    {.Keyword = "SCHMIDT_BACKGROUND_V", .Field = Into(&AD::SchmidtBackgroundV, 1.0e-8f),
     .SearchType = ED::FromBlock, .BadStatus = AdvDifStop("04"),
     .Valid = [](const AD& a) { return a.SchmidtBackgroundV >= 0.0f; }, .Invalid = AdvDifStop("04a"),
     .Accepted = "a diffusivity of 0 m2/s or more"},
    {.Keyword = "ADVECTION_UP_DC", .Field = Into(&AD::AdvectionUpDC, 1.0f), .SearchType = ED::FromBlock,
     .BadStatus = AdvDifStop("05"),
     .Valid = [](const AD& a) { return a.AdvectionUpDC >= 0.0f && a.AdvectionUpDC <= 1.0f; },
     .Invalid = AdvDifStop("05b"), .Accepted = "0 to 1"},
    {.Keyword = "CONVECTION_UP_DC", .Field = Into(&AD::AdvectionUpDC, 1.0f), .SearchType = ED::FromBlock,
     .OlderForm = true, .BadStatus = AdvDifStop("05a"),
     .After = [](AD&, const OptionLookup& l) {
         Warn("Change keyword CONVECTION_UP_DC to ADVECTION_UP_DC; ModuleWaterProperties", l);
     }},
    {.Keyword = "ADVECTION_V_IMP_EXP", .Field = Into(&AD::AdvectionVImpExp, 0.0f), .SearchType = ED::FromBlock,
     .BadStatus = AdvDifStop("06"),
     .Valid = [](const AD& a) { return a.AdvectionVImpExp >= 0.0f && a.AdvectionVImpExp <= 1.0f; },
     .Invalid = AdvDifStop("06b"), .Accepted = "0 to 1"},
    {.Keyword = "CONVECTION_V_IMP_EXP", .Field = Into(&AD::AdvectionVImpExp, 0.0f), .SearchType = ED::FromBlock,
     .OlderForm = true, .BadStatus = AdvDifStop("06a"),
     .After = [](AD&, const OptionLookup& l) {
         Warn("Change keyword CONVECTION_V_IMP_EXP to ADVECTION_V_IMP_EXP; ModuleWaterProperties", l);
     }},
    {.Keyword = "DIFFUSION_V_IMP_EXP", .Field = Into(&AD::DiffusionVImpExp, 0.0f), .SearchType = ED::FromBlock,
     .BadStatus = AdvDifStop("07"),
     .Valid = [](const AD& a) { return a.DiffusionVImpExp >= 0.0f && a.DiffusionVImpExp <= 1.0f; },
     .Invalid = AdvDifStop("07a"), .Accepted = "0 to 1"},
    {.Keyword = "NULLDIF", .Field = Into(&AD::NullDif, false), .SearchType = ED::FromBlock,
     .BadStatus = AdvDifStop("08")},
    // The boundary relaxes by 1 / (DECAY_TIME / DT + 1): 0 takes the value
    // from outside at once, below 0 divides by 0 or grows.
    {.Keyword = "DECAY_TIME", .Field = Into(&AD::DecayTime, 0.0f), .SearchType = ED::FromBlock,
     .BadStatus = AdvDifStop("09"), .Valid = [](const AD& a) { return a.DecayTime >= 0.0f; },
     .Invalid = AdvDifStop("09a"), .Accepted = "a relaxation time of 0 s or more"},
    {.Keyword = "BOUNDARY_CONDITION", .Field = Into(&AD::BoundaryCondition, FirstBoundaryCondition()),
     .SearchType = ED::FromBlock, .BadStatus = AdvDifStop("10"), .Valid = KnownBoundaryCondition,
     .Invalid = OptionStop::Report(ED::INTERNAL, "Read_Advec_Difus_Parameters; ModuleWaterProperties. ERR11."),
     .Accepted = "1 to 8"},
};

// Both spellings share the field, the default of 1 and the stop number 13, so the stop's text
// alone does not tell which of the two keywords failed to read.
const OptionRow<AD> AdvDifHorizontalRows[] = {
    {.Keyword = "ADVECTION_H_IMP_EXP", .Field = Into(&AD::AdvectionHImpExp, 1.0f), .SearchType = ED::FromBlock,
     .BadStatus = AdvDifStop("13")},
    {.Keyword = "CONVECTION_H_IMP_EXP", .Field = Into(&AD::AdvectionHImpExp, 1.0f), .SearchType = ED::FromBlock,
     .OlderForm = true, .BadStatus = AdvDifStop("13"),
     .After = [](AD&, const OptionLookup& l) {
         Warn("Change keyword CONVECTION_H_IMP_EXP to ADVECTION_H_IMP_EXP; ModuleWaterProperties", l);
     }},
};

// ---------------------------------------------------------------------------
// Settling and arsenic parameters.

using FV = FreeVerticalParameters;

// SALTINTVALUE must stay after SALTINT, because its When test looks at the switch that row reads.
// With SALTINT off the keyword is not looked up.
const OptionRow<FV> FreeVertRows[] = {
    {.Keyword = "CHS", .Field = Into(&FV::CHS, 4.0f), .SearchType = ED::FromBlock, .BadStatus = FreeVertStop("01")},
    {.Keyword = "WS_VALUE", .Field = Into(&FV::WSValue, 1.0e-4f), .SearchType = ED::FromBlock,
     .BadStatus = FreeVertStop("01x"),
     .After = [](FV& f, const OptionLookup& l) {
         // The default of 1.0e-4 alone does not make the settling velocity constant: WSConstant is
         // set only when the block really gives WS_VALUE, even if it gives that same number.
         if (l.Found == 1) f.WSConstant = true;
     }},
    {.Keyword = "SALTINT", .Field = Into(&FV::SaltInt, false), .SearchType = ED::FromBlock,
     .BadStatus = FreeVertStop("01a")},
    {.Keyword = "SALTINTVALUE", .Field = Into(&FV::SaltIntValue, 3.0f), .SearchType = ED::FromBlock,
     .When = [](const FV& f) { return f.SaltInt; },
     .BadStatus = OptionStop::Plain(" Subroutine Read_FreeVert_Parameters; Module ModuleWaterProperties. ERR01b.")},
    {.Keyword = "KL", .Field = Into(&FV::KL, 0.006f), .SearchType = ED::FromBlock,
     .BadStatus = OptionStop::Plain(" Subroutine Read_FreeVert_Parameters; Module ModuleWaterProperties. ERR02.")},
    {.Keyword = "KL1", .Field = Into(&FV::KL1, 0.1f), .SearchType = ED::FromBlock, .BadStatus = FreeVertStop("03")},
    {.Keyword = "ML", .Field = Into(&FV::ML, 4.65f), .SearchType = ED::FromBlock, .BadStatus = FreeVertStop("03")},
    {.Keyword = "M", .Field = Into(&FV::M, 1.0f), .SearchType = ED::FromBlock,
     .BadStatus = OptionStop::Plain("ubroutine Read_FreeVert_Parameters; Module ModuleWaterProperties. ERR04.")},
    {.Keyword = "FREEVERT_IMPEXP_ADV", .Field = Into(&FV::ImpExpAdv, 0.0f), .SearchType = ED::FromBlock,
     .BadStatus = FreeVertStop("14")},
    {.Keyword = "FREEVERT_IMPEXP_CONV", .Field = Into(&FV::ImpExpAdv, 0.0f), .SearchType = ED::FromBlock,
     .OlderForm = true, .BadStatus = FreeVertStop("14a"),
     .After = [](FV&, const OptionLookup& l) {
         Warn("Change keyword FREEVERT_IMPEXP_CONV to FREEVERT_IMPEXP_ADV; ModuleWaterProperties", l);
     }},
};

using AS = ArsenicParameters;

// ARSENIC_COEF is looked up only when ARSENIC_SAL is on, so the row of the switch has to come
// first.
const OptionRow<AS> ArsenicRows[] = {
    {.Keyword = "ARSENIC_PARTITION", .Field = Into(&AS::Partition, 0.3f), .SearchType = ED::FromBlock,
     .BadStatus = ArsenicStop("01")},
    {.Keyword = "ARSENIC_RATE", .Field = Into(&AS::Rate, 1.0f), .SearchType = ED::FromBlock,
     .BadStatus = ArsenicStop("02")},
    {.Keyword = "ARSENIC_SAL", .Field = Into(&AS::Sal, false), .SearchType = ED::FromBlock,
     .BadStatus = ArsenicStop("03")},
    {.Keyword = "ARSENIC_COEF", .Field = Into(&AS::Coef, -14.505f), .SearchType = ED::FromBlock,
     .When = [](const AS& a) { return a.Sal; }, .BadStatus = ArsenicStop("04")},
};

// ---------------------------------------------------------------------------
// Assimilation files.

// A file of values between two markers, with the ids of its stops.
struct AssimilationFile {
    std::string_view Begin, End;
    // Filled by position, so the order matters: {"03", "04", "05", "07", "08"} makes 05 the stop
    // of a missing block and 07 that of a failed unlock. The number between them, 06, is the stop
    // of a value that does not read and is passed separately.
    std::string_view OpenFail, SearchFail, NoBlock, UnlockFail, CloseFail;
};

// Callers add no return of their own after it: they count on a FATAL report not coming back, and
// would otherwise go on with a file that is not open or a value that was not read.
void AssimilationStop(std::string_view id, int type = ED::INTERNAL) {
    ED::ReportError(ED::FATAL, type, Numbered("ConstructDataAssimilation - WaterProperties - ERR", id, ""));
}

// The keyword file open on ObjEnterData2 is closed when a stop unwinds.
struct SecondFileRelease {
    WaterPropertiesInstance& Me;
    ~SecondFileRelease() {
        // Acts only while a stop unwinds and the file is still open. After a normal run
        // CloseAssimilationFile has already set the handle to null.
        if (Unwinding() && Me.ObjEnterData2) {
            int stat = 0;
            // The stop cut the walk off before Block_Unlock, so the lock is cleared by hand ahead
            // of closing. The status is taken but not acted on: an exception leaving a destructor
            // during unwinding would end the program.
            Me.ObjEnterData2->BlockLock = false;
            ED::KillEnterData(Me.ObjEnterData2, &stat);
            Me.ObjEnterData2 = nullptr;
        }
    }
};

// Opens the file on ObjEnterData2 and walks to its block between the two
// markers; the lines of a missing block go to the console before its stop.
// Returns the line of the begin marker. The block must hold Needed values,
// one a line (Why: what sets the count): one more or less would move every
// later value; else the stop of a value that does not read (ReadFail).
int OpenAssimilationFile(WaterPropertiesInstance& me, const std::string& fileName, const AssimilationFile& f,
                         int& clientNumber, long long Needed, const std::string& Why, std::string_view ReadFail) {
    int stat = 0;
    ED::ConstructEnterData(Trim(fileName), me.ObjEnterData2, nullptr, 1, &stat);
    if (stat != SUCCESS_) AssimilationStop(f.OpenFail);
    bool found = false;
    int first = 0;
    int last = 0;
    ED::ExtractBlockFromBuffer(me.ObjEnterData2, clientNumber, f.Begin, f.End, found, &first, &last, &stat);
    if (stat != SUCCESS_) AssimilationStop(f.SearchFail);
    if (!found) {
        WriteEmptyLine();
        WriteLine("Error reading file: " + fileName);
        WriteLine("    Values should be detween labels:");
        WriteLine(std::string("        ").append(f.Begin));
        for (int n = 0; n < 3; ++n) WriteLine("            .");
        WriteLine(std::string("        ").append(f.End));
        AssimilationStop(f.NoBlock);
    }
    // The count is checked before a single value is stored, because the callers then go by line
    // number alone, one value for each line after the marker.
    if (!ED::BlockHoldsValues(me.ObjEnterData2, f.Begin, first, last, Needed, Why)) AssimilationStop(ReadFail);
    return first;
}

void CloseAssimilationFile(WaterPropertiesInstance& me, const AssimilationFile& f, int clientNumber) {
    int stat = 0;
    // The block is unlocked before the file is closed, and the handle is nulled last. That tells
    // SecondFileRelease there is nothing left to close and frees ObjEnterData2 for the next file
    // of the same property.
    ED::Block_Unlock(me.ObjEnterData2, clientNumber, &stat);
    if (stat != SUCCESS_) AssimilationStop(f.UnlockFail);
    ED::KillEnterData(me.ObjEnterData2, &stat);
    if (stat != SUCCESS_) AssimilationStop(f.CloseFail);
    me.ObjEnterData2 = nullptr;
}

// Reads by line number without a keyword. The line must lie inside the block that
// OpenAssimilationFile has checked; failId is the stop number of the file being read.
float ValueOnLine(WaterPropertiesInstance& me, int line, std::string_view failId) {
    float value = 0.0f;
    int found = 0;
    int stat = 0;
    ED::GetData(value, me.ObjEnterData2, found, {.SearchType = FromBlock(), .LineNumber = line}, &stat);
    if (stat != SUCCESS_) AssimilationStop(failId);
    return value;
}

// A required file name of the current block.
std::string AssimilationFileName(WaterPropertiesInstance& me, std::string_view keyword, std::string_view lookupFail,
                                 std::string_view absent) {
    std::string name;
    int found = 0;
    int stat = 0;
    ED::GetData(name, TextWidth, me.ObjEnterData, found,
                {.SearchType = FromBlock(), .Keyword = keyword, .Default = "******.***", .Client = Client}, &stat);
    if (stat != SUCCESS_) AssimilationStop(lookupFail);
    // The default text above only fills the string: an absent keyword stops here, so the
    // placeholder is not opened as a file.
    if (found == 0) AssimilationStop(absent, ED::OUT_OF_MEM);
    return name;
}

}  // namespace

// ---------------------------------------------------------------------------
// The list and its records.

void Construct_PropertyList(WaterPropertiesHandle WaterPropertiesID, std::string_view BlockBegin,
                            std::string_view BlockEnd) {
    // The client number of this routine's block walks, kept from one call to the next.
    static int ClientNumber = 0;
    WaterPropertiesInstance& me = *WaterPropertiesID;
    ED::EnterDataHandle file = me.ObjEnterData;
    BlockLockRelease release{file, ClientNumber};
    BlockNames given;
    // Each pass takes the next block and builds one property from it. The loop is left only by the
    // return after the last block or by a stop.
    for (;;) {
        bool found = false;
        int stat = 0;
        int line = 0;
        ED::ExtractBlockFromBuffer(file, ClientNumber, BlockBegin, BlockEnd, found, &line, nullptr, &stat);
        if (stat == SUCCESS_ && found) {
            WaterProperty* property = nullptr;
            // Reads its keywords from the block just found, so it has to run before the next
            // ExtractBlockFromBuffer moves on.
            Construct_Property(WaterPropertiesID, property);
            // The list is empty at the first property: its Prev keeps its initial value and the
            // count starts at 1. Later ones are appended, so the list keeps the order of the
            // blocks in the file.
            if (!me.FirstProperty) {
                me.FirstProperty = property;
                me.PropertiesNumber = 1;
            } else {
                // Both links are made while LastProperty still names the old end; moving it first
                // would link the new property to itself.
                property->Prev = me.LastProperty;
                me.LastProperty->Next = property;
                ++me.PropertiesNumber;
            }
            me.LastProperty = property;
            // A second block of a name is a second property of that name,
            // transported and written beside the first, which every look-up
            // by name takes: the user is told which block the run takes.
            if (const int earlier = given.Earlier(property->ID.Name, line); earlier != 0) {
                const std::string name = Trim(property->ID.Name);
                const std::string first = "the block of line " + std::to_string(earlier);
                // Only a warning: the property is already in the list and stays there.
                // Search_Property stops at its first match, which is why a look-up by name reaches
                // the earlier block.
                ED::ReportError(ED::WARNING, ED::KEYWORD,
                                "Line " + std::to_string(line) + " of " + Trim(me.DataFile) + ": property " + name +
                                    " is given again (" + first + " gives it already): the run takes " + first +
                                    " wherever it asks for " + name + ", and this block is a second " + name +
                                    " transported and written beside it");
            }
            continue;
        }
        // Success without a block means that the walk has passed the last one. This is the regular
        // way out, and the unlock leaves the file free for other block walks.
        if (stat == SUCCESS_) {
            ED::Block_Unlock(file, ClientNumber, &stat);
            if (stat != SUCCESS_) Stop("Subroutine Construct_PropertyList; Module ModuleWaterProperties. ERR01.");
            return;
        }
        if (stat == BLOCK_END_ERR_) {
            WriteEmptyLine();
            WriteLine("Error calling ExtractBlockFromBuffer. ");
            Stop("Subroutine Construct_PropertyList; Module ModuleWaterProperties. ERR02");
        }
        Stop("Subroutine Construct_PropertyList; Module ModuleWaterProperties. ERR03");
    }
}

void Construct_Property(WaterPropertiesHandle WaterPropertiesID, WaterProperty*& NewProperty) {
    // Owned here until it is complete: if one of the steps below unwinds, the record is freed. The
    // caller gets the pointer only after the last step, so no half-built property enters the list.
    std::unique_ptr<WaterProperty> property(new (std::nothrow) WaterProperty());
    if (!property) Stop("Subroutine Construct_Property; Module ModuleWaterProperties. ERR01.");
    // The order matters. The name is needed by the time step messages and by the statistics, and
    // the values must be there before Construct_Evolution, which may copy Concentration into the
    // boundary values.
    Construct_ID(WaterPropertiesID, *property);
    Construct_PropertyValues(WaterPropertiesID, *property);
    Construct_Evolution(WaterPropertiesID, *property);
    Construct_OutPut(WaterPropertiesID, *property);
    NewProperty = property.release();
}

void Construct_ID(WaterPropertiesHandle WaterPropertiesID, WaterProperty& NewProperty) {
    // The options are read into a temporary and copied over once all of them have passed, so a
    // stop on the way leaves the property's identity untouched.
    IdentityOptions o;
    ReadOptions(WaterPropertiesID->ObjEnterData, o, IdentityRows, {.Client = Client});
    NewProperty.ID.IDNumber = o.IDNumber;
    NewProperty.ID.Name = o.Name;
    NewProperty.ID.Units = o.Units;
    NewProperty.ID.Description = o.Description;
    NewProperty.ID.IsCoef = o.IsCoef;
    NewProperty.SPM = o.SPM;
    NewProperty.Particulate = o.Particulate;
}

void Construct_Evolution(WaterPropertiesHandle WaterPropertiesID, WaterProperty& NewProperty) {
    WaterPropertiesInstance& me = *WaterPropertiesID;
    WaterProperty& p = NewProperty;
    // This fills the process switches and Variable; everything below goes by them, including which
    // further parameters are read from the same block.
    ReadOptions(me.ObjEnterData, p, EvolutionRows, {.Client = Client});
    if (p.AdvectionDiffusion) Read_Advec_Difus_Parameters(WaterPropertiesID, p);
    if (p.VerticalMovement) Read_FreeVert_Parameters(WaterPropertiesID, p);
    // Of the SINKS_SOURCES choices only ARSENIC has parameters read here. Another text than "NO"
    // still makes the property evolving, but adds no reading.
    if (p.SinksSources == CutPad("ARSENIC", TextWidth)) Read_Arsenic_Parameters(WaterPropertiesID, p);

    // A property without a process is not given a time step: the null time and NullReal mark it,
    // and DT_INTERVAL is not looked up even if the block holds it.
    if (!p.Variable) {
        ModuleTime::NullTime(p.NextCompute);
        p.DTInterval = NullReal;
        return;
    }
    float dt = 0.0f;
    int stat = 0;
    ModuleTime::GetComputeTimeStepRatio(me.ObjTime, dt, &stat);
    if (stat != SUCCESS_) Raise(EvolutionStop("02a"));
    bool variableDT = false;
    ModuleTime::GetVariableDT(me.ObjTime, &variableDT, &stat);
    if (stat != SUCCESS_) Stop("Subroutine Construct_Evolution; ModuleWaterProperties. ERR09.");

    // With a variable model step a fixed interval could not stay a whole multiple of it, so the
    // property follows dt and DT_INTERVAL is not read.
    if (variableDT) {
        p.DTInterval = dt;
        p.HydroIntegration = false;
        // Clearing the switch of the whole instance undoes no other property's choice: the
        // variable step belongs to the shared time object, so the evolving properties all pass
        // through this branch.
        me.Coupling.HydroIntegration.Yes = false;
    } else {
        int found = 0;
        ED::GetData(p.DTInterval, me.ObjEnterData, found,
                    {.SearchType = FromBlock(), .Keyword = "DT_INTERVAL", .Client = Client}, &stat);
        if (stat != SUCCESS_) Raise(EvolutionStop("02"));
        if (found == 0) p.DTInterval = dt;
        const auto timeStepError = [&](std::string_view id) {
            // Names the property and what DT_INTERVAL must fulfil before it raises the stop. It
            // does not return, so the checks below need no else after a call.
            std::ostringstream why;
            why << "a whole number of model time steps, DT : " << dt
                << " s, that divides the run left, " << ModuleTime::TimeMinusTime(me.EndTime, me.ActualTime) << " s";
            const std::string where = "property " + Trim(p.ID.Name), wants = why.str();
            platform::NoteSubject({.Keyword = "DT_INTERVAL", .Where = where, .Why = wants});
            WriteEmptyLine();
            WriteLine("Time step error.");
            Raise(EvolutionStop(id));
        };
        if (p.DTInterval < dt) timeStepError("02b");
        // An exact comparison, which also covers the absent keyword since dt was just copied in.
        // With equal steps there is nothing to integrate; the instance's switch is left alone
        // because another property may have set it.
        if (p.DTInterval == dt) {
            p.HydroIntegration = false;
        } else {
            // The interval must be a whole number of model steps. With dt = 30 s, 90 s gives 3 and
            // passes, while 100 s gives 3.33 and stops with 02c. The test is exact in single
            // precision, so there is no tolerance for a near miss.
            const float steps = p.DTInterval / dt;
            if (steps - std::trunc(steps) != 0.0f) timeStepError("02c");
            // The run left must also hold a whole number of intervals, or the last one would be
            // cut short. With 3600 s left, 90 s gives 40 and passes; 210 s is 7 steps of 30 s but
            // gives 17.14 and stops with 02d.
            const float runLeft = static_cast<float>(ModuleTime::TimeMinusTime(me.EndTime, me.ActualTime));
            const float intervals = runLeft / p.DTInterval;
            if (intervals - std::trunc(intervals) != 0.0f) timeStepError("02d");
            p.HydroIntegration = true;
            // Set and not cleared on this path: one property with a longer step is enough to
            // switch the integration on for the instance.
            me.Coupling.HydroIntegration.Yes = true;
            ModuleHorizontalMap::MapView boundary;
            // The boundary points are borrowed only for the registration below and must be given
            // back afterwards, or the horizontal map would stay locked for reading.
            ModuleHorizontalMap::GetBoundaryPoints2D(me.ObjHorizontalMap, boundary, &stat);
            if (stat != SUCCESS_) Raise(EvolutionStop("09"));
            const Size3D& w = me.WorkSize;
            // Registers the interval over the work window, without the border cells of Size,
            // starting at the actual time with the model step dt.
            ModuleHydroIntegration::AddHydroIntegrationPeriod(me.ObjHydroIntegration, w.ILB, w.IUB, w.JLB, w.JUB,
                                                              w.KLB, w.KUB, p.DTInterval, me.ActualTime, dt,
                                                              boundary, &stat);
            if (stat != SUCCESS_) Raise(EvolutionStop("09"));
            ModuleHorizontalMap::UngetHorizontalMap(me.ObjHorizontalMap, boundary, &stat);
            if (stat != SUCCESS_) Raise(EvolutionStop("09"));
        }
    }
    // The first computation is due one interval after the start, not at the start itself: begun at
    // 0 s with 90 s, it comes at 90 s. A variable step uses dt in the same way.
    p.NextCompute = ModuleTime::TimePlusSeconds(me.ActualTime, p.DTInterval);
}

void Construct_OutPut(WaterPropertiesHandle WaterPropertiesID, WaterProperty& NewProperty) {
    WaterPropertiesInstance& me = *WaterPropertiesID;
    WaterProperty& p = NewProperty;
    Array1D<ModuleTime::DateTime> times;
    int stat = 0;
    ED::GetOutPutTime(me.ObjEnterData, me.ActualTime, me.EndTime, "OUTPUT_TIME", FromBlock(), times, p.OutputOn,
                      nullptr, &stat);
    if (stat != SUCCESS_) Raise(OutPutStop("01"));
    p.OutTime.assign(times.begin(), times.end());
    // Set only when output is on; otherwise the counter keeps the value the record was created
    // with.
    if (p.OutputOn) p.NextOutput = 1;
    // STATISTICS_FILE is looked up only with STATISTICS on and is then required, so the statistic
    // below does not start without a file name.
    ReadOptions(me.ObjEnterData, p, OutPutRows, {.Client = Client});
    if (p.Statistics) {
        // Needs the property's name, so Construct_ID must have run; the instance's map, geometry,
        // grids, time and HDF objects must exist by then too.
        ModuleStatistic::ConstructStatistic(p.StatisticID, me.ObjMap, me.ObjGeometry, me.ObjHorizontalMap,
                                            me.ObjHorizontalGrid, me.ObjBathymetry, me.ObjTime, me.ObjHDF,
                                            p.StatisticsFile, me.ResultsFile, p.ID.Name, &stat);
        if (stat != SUCCESS_) Raise(OutPutStop("06"));
    }
}

// ---------------------------------------------------------------------------
// Process parameters.

void Read_Advec_Difus_Parameters(WaterPropertiesHandle WaterPropertiesID, WaterProperty& NewProperty) {
    WaterPropertiesInstance& me = *WaterPropertiesID;
    AdvectionDiffusionParameters& a = NewProperty.AdvDiff;
    ReadOptions(me.ObjEnterData, a, AdvDifRows, {.Client = Client});
    // Only code 6 gets a field of its own. The values are taken from Concentration as it stands
    // now, so Construct_PropertyValues has to come before.
    if (a.BoundaryCondition == 6) {
        // Allocated over the full Size but filled over WorkSize only, so the cells outside the
        // work window keep NullReal.
        AllocateOrStop(a.BoundaryValues, BoundsOf(me.Size), NullReal,
                       AdvDifStop("12"));
        const Size3D& w = me.WorkSize;
        for (int k = w.KLB; k <= w.KUB; ++k)
            for (int j = w.JLB; j <= w.JUB; ++j)
                for (int i = w.ILB; i <= w.IUB; ++i) a.BoundaryValues(i, j, k) = NewProperty.Concentration(i, j, k);
    }
    ReadOptions(me.ObjEnterData, a, AdvDifHorizontalRows, {.Client = Client});
    // These two have no keyword: they are set to 1 for each property that is transported, whatever
    // its block says.
    a.DiffusionHImpExp = 1.0f;
    a.ImplicitDirection = 1.0f;
}

void Read_FreeVert_Parameters(WaterPropertiesHandle WaterPropertiesID, WaterProperty& NewProperty) {
    ReadOptions(WaterPropertiesID->ObjEnterData, NewProperty.FreeVert, FreeVertRows, {.Client = Client});
}

void Read_Arsenic_Parameters(WaterPropertiesHandle WaterPropertiesID, WaterProperty& NewProperty) {
    // Called only for SINKS_SOURCES set to ARSENIC; the parameters of other properties keep the
    // values they were created with.
    ReadOptions(WaterPropertiesID->ObjEnterData, NewProperty.Arsenic, ArsenicRows, {.Client = Client});
}

void ConstructDataAssimilation(WaterPropertiesHandle WaterPropertiesID, WaterProperty& NewProperty) {
    // The client number of the block walks in files of their own.
    static int ClientNumber2 = 0;
    WaterPropertiesInstance& me = *WaterPropertiesID;
    WaterProperty& p = NewProperty;
    // Stands ahead of the first opening, so it covers both files this routine may read, one after
    // the other on the same handle.
    SecondFileRelease release{me};
    const Size3D& w = me.WorkSize;
    int found = 0;
    int stat = 0;

    // What sets the count of the values of a file.
    const long long rows = static_cast<long long>(w.IUB) - w.ILB + 1, cols = static_cast<long long>(w.JUB) - w.JLB + 1,
                    layers = static_cast<long long>(w.KUB) - w.KLB + 1;
    // Goes into the message when the count is wrong. It also states the order that the reading
    // loops depend on: the layers of one cell follow each other in the file.
    const std::string cellsWhy =
        "one value a line for " + ED::CellCountText(rows, cols, layers) + " of the grid, the layers of a cell together";
    const std::string columnsWhy = "one value a line for " + ED::CellCountText(rows, cols) + " of the grid, row after row";

    std::string source;
    ED::GetData(source, TextWidth, me.ObjEnterData, found,
                {.SearchType = FromBlock(), .Keyword = "ASSIMILATION_SOURCE", .Default = "FILE", .Client = Client},
                &stat);
    if (source == CutPad("FILE", TextWidth)) {
        const std::string fileName = AssimilationFileName(me, "ASSIMILATION_FIELD", "01", "02");
        const AssimilationFile f{"<ConcentrationBegin>", "<ConcentrationEnd>", "03", "04", "05", "07", "08"};
        // A full field needs rows * cols * layers values: a window of 10 by 20 cells with 5 layers
        // takes 1000 lines. The factors are long long, so the product is not formed in int.
        int line = OpenAssimilationFile(me, fileName, f, ClientNumber2, rows * cols * layers, cellsWhy, "06");
        for (int i = w.ILB; i <= w.IUB; ++i)
            for (int j = w.JLB; j <= w.JUB; ++j)
                for (int k = w.KLB; k <= w.KUB; ++k) p.BoundaryConcentration(i, j, k) = ValueOnLine(me, ++line, "06");
        CloseAssimilationFile(me, f, ClientNumber2);
    } else if (source == CutPad("INITIAL", TextWidth)) {
        // No file is involved: the field comes from Concentration as it stands at this call, so
        // the initial values must be in place before it.
        p.BoundaryConcentration = p.Concentration;
    } else {
        // Another text is refused by name, with the two choices listed, before the stop; it does
        // not fall back on the default FILE.
        ED::NameRefusedChoice("ASSIMILATION_SOURCE", "FILE, INITIAL", "property " + Trim(p.ID.Name));
        AssimilationStop("22");
    }

    std::string type;
    ED::GetData(type, TextWidth, me.ObjEnterData, found,
                {.SearchType = FromBlock(), .Keyword = "ASSIMILATION_TYPE", .Default = "FILE2D", .Client = Client},
                &stat);
    // Allocated for the full Size with zeros, before the type is looked at. The branches below
    // fill the work window only, so the cells outside it keep a coefficient of 0.
    AllocateOrStop(p.AssimilationCoefField, BoundsOf(me.Size), 0.0f,
                   OptionStop::Report(ED::OUT_OF_MEM, "ConstructDataAssimilation - WaterProperties - ERR09"));
    p.AssimilationCoef = p.AssimilationCoefField;
    // FILE3D and FILE2D share the opening, the markers and the closing; they differ in the number
    // of values, the text explaining it and the stop of a bad value.
    const bool file3D = type == CutPad("FILE3D", TextWidth);
    if (file3D || type == CutPad("FILE2D", TextWidth)) {
        const std::string fileName = AssimilationFileName(me, "ASSIMILATION_FILE", "10", "11");
        const AssimilationFile f{"<AssimilationBegin>", "<AssimilationEnd>", "12", "13", "14", "16", "17"};
        // Opens on ObjEnterData2 again, which works because the first file, if there was one, was
        // closed and its handle set to null.
        int line = OpenAssimilationFile(me, fileName, f, ClientNumber2, file3D ? rows * cols * layers : rows * cols,
                                        file3D ? cellsWhy : columnsWhy, file3D ? "15" : "15a");
        for (int i = w.ILB; i <= w.IUB; ++i)
            for (int j = w.JLB; j <= w.JUB; ++j) {
                if (file3D) {
                    for (int k = w.KLB; k <= w.KUB; ++k)
                        p.AssimilationCoefField(i, j, k) = ValueOnLine(me, ++line, "15");
                } else {
                    const float value = ValueOnLine(me, ++line, "15a");
                    for (int k = w.KLB; k <= w.KUB; ++k) p.AssimilationCoefField(i, j, k) = value;
                }
            }
        CloseAssimilationFile(me, f, ClientNumber2);
    } else if (type == CutPad("LAYERS", TextWidth)) {
        std::vector<float> layers;
        // Sized by KUB and not by the number of layers in the window, because the entries are
        // counted from layer 1. A negative KUB is raised to 0 first; turned into size_t as it is,
        // it would ask for a huge array.
        AllocateOrStop(layers, static_cast<std::size_t>(std::max(w.KUB, 0)), 0.0f,
                       OptionStop::Report(ED::INTERNAL, "ConstructDataAssimilation - WaterProperties - ERR18"));
        ED::GetData(std::span<float>(layers), me.ObjEnterData, found,
                    {.SearchType = FromBlock(), .Keyword = "ASSIMILATION_LAYERS", .Client = Client}, &stat);
        // A value that does not read is let through to the next test, where it shares the message
        // and the stop 20 with a wrong count; other failures stop here with 18.
        if (stat != SUCCESS_ && stat != VALUE_READ_ERR_) AssimilationStop("18");
        // The line must hold exactly KUB values: with KUB = 5, four of them stop the run, so no
        // layer is left with the zero it was allocated with.
        if (stat == VALUE_READ_ERR_ || found != w.KUB) {
            WriteEmptyLine();
            WriteLine("Error reading Assimilation factor define in layers.");
            AssimilationStop("20");
        }
        // Layer k takes entry k - 1, so layer 1 has the first value, and the whole layer gets that
        // one coefficient. This needs KLB to be at least 1.
        for (int k = w.KLB; k <= w.KUB; ++k)
            for (int j = w.JLB; j <= w.JUB; ++j)
                for (int i = w.ILB; i <= w.IUB; ++i) p.AssimilationCoefField(i, j, k) = layers[k - 1];
    } else {
        // As with the source, an unknown type is named together with the accepted ones and stops
        // the run, so the zero field allocated above is not used by mistake.
        ED::NameRefusedChoice("ASSIMILATION_TYPE", "FILE2D, FILE3D, LAYERS", "property " + Trim(p.ID.Name));
        AssimilationStop("21");
    }
}

}  // namespace ModuleWaterProperties
