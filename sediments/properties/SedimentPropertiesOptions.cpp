// ModuleSedimentProperties: the options of a property's block: its processes
// with their transport and partition parameters, its time step, its outputs,
// and the check of a property exchanged with the water column.
#include "foundation/Allocate.h"
#include "foundation/EnterDataErrors.h"
#include "foundation/EnterDataReader.h"
#include "foundation/OptionsReader.h"
#include "foundation/OutputTime.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "sediments/properties/SedimentProperties.h"
#include "transport/AdvectionDiffusion.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace ModuleSedimentProperties {

using namespace tidra;
namespace ED = ModuleEnterData;

namespace {

// Turns the keywords of one property's data block into flags, parameters and work arrays on its
// SedimentProperty. Construct_Evolution drives most of it: the process switches come first because
// each one that is on marks the property Variable, then the parameters of the transport and
// partition processes, and last the time step, which depends on Variable. Construct_OutPut and
// Check_SedInterface stand apart from that chain; the first also raises a flag on the shared
// instance, and the second needs the water column's names to be in the instance already.
constexpr std::string_view Client = "ModuleSedimentProperties";

template <class T>
ED::GetDataOptions<T> InBlock(std::string_view keyword, std::optional<T> defaultValue = std::nullopt) {
    return {.SearchType = ED::FromBlock, .Keyword = keyword, .Default = defaultValue, .Client = Client};
}

std::string EvolutionStop(std::string_view code) {
    return std::string("Subroutine Construct_Evolution;ModuleSedimentProperties. ERR").append(code).append(".");
}
// Names the same routine as EvolutionStop in another spelling; merging the two would change the
// stop texts of ReadTimeStep.
std::string StepStop(std::string_view code) {
    return std::string("Subroutine Construct_Evolution; Module ModuleSedimentProperties. ERR").append(code).append(".");
}

// A logical switch of the block (default false) that makes the property vary.
void ReadSwitch(SedimentPropertiesObject& Me, SedimentProperty& p, bool& field, std::string_view keyword,
                std::string_view code) {
    int found = 0, stat = 0;
    ED::GetData(field, Me.ObjEnterData, found, InBlock<bool>(keyword, false), &stat);
    if (stat != SUCCESS_) Stop(EvolutionStop(code));
    // Variable is raised here and not lowered when a switch is off, so one active process is
    // enough and the order of the switches does not matter.
    if (field) p.Variable = true;
}

// Whether a quotient formed in 8-byte reals is a whole number, without tolerance.
bool Whole(double quotient) { return quotient - std::trunc(quotient) == 0.0; }

// The property's time step, checked against the instance's.
void ReadTimeStep(SedimentPropertiesObject& Me, SedimentProperty& p) {
    if (!p.Variable) {
        ModuleTime::NullTime(p.NextCompute);
        p.DTInterval = NullReal;
        return;
    }
    const float dt = Me.SedimentDT;
    int found = 0, stat = 0;
    // Without the keyword the step is the instance's own, which is neither smaller nor larger and
    // so passes without the divisibility tests.
    ED::GetData(p.DTInterval, Me.ObjEnterData, found, InBlock<float>("SED_DTINTERVAL", dt), &stat);
    if (stat != SUCCESS_) Stop("Subroutine Construct_Evolution; ModuleSedimentProperties. ERR07.");
    if (p.DTInterval < dt) {
        WriteEmptyLine();
        WriteLine("Property time step is smaller then SedimentProperties time step.");
        Stop(StepStop("08"));
    }
    if (p.DTInterval > dt) {
        // Both steps are widened to 8 bytes before dividing. With an instance step of 600, a
        // property step of 1800 gives 3 and passes, while 1500 gives 2.5 and stops. Decimal steps
        // can fail through their 4-byte rounding: 0.3 over 0.1 gives about 3.00000007 and is
        // refused.
        if (!Whole(static_cast<double>(p.DTInterval) / static_cast<double>(dt))) {
            WriteEmptyLine();
            WriteLine("Property time step must be a multiple of SedimentProperties time step");
            WriteLine("divided by two. Please review your input data.");
            Stop(StepStop("09"));
        }
        const float run = static_cast<float>(Me.EndTime - Me.ActualTime);
        // The remaining run must also hold a whole number of property steps: 86400 over 1800 is
        // 48, while 87000 over 1800 is 48.33 and stops.
        if (!Whole(static_cast<double>(run) / static_cast<double>(p.DTInterval))) {
            WriteEmptyLine();
            WriteLine("Property time step is not a multiple of SedimentProperties time step.");
            Stop(StepStop("010"));
        }
    }
    // The first computation is due at once, since the partition routines wait only while
    // ActualTime is before NextCompute.
    p.NextCompute = Me.ActualTime;
}

// ---------------------------------------------------------------------------
// Transport parameters.

OptionStop AdvDifStop(std::string_view code) {
    return OptionStop::Plain(
        std::string("Subroutine Read_Advec_Difus_Parameters;ModuleSedimentProperties. ERR").append(code).append("."));
}

// A superseded keyword that was found: a warning, and its value stands.
void Warn(std::string_view text, const OptionLookup& lookup) {
    if (lookup.Found != 0) ED::ReportError(ED::WARNING, ED::KEYWORD, text);
}

// Compares the value read with the eight codes supplied by ModuleAdvectionDiffusion, so their
// values are not repeated here. The Accepted text in the table is separate and has to be changed
// by hand if that list changes.
bool KnownBoundaryCondition(const AdvectionDiffusionParameters& a) {
    std::array<int, 8> codes{};
    ModuleAdvectionDiffusion::GetBoundaryConditionList(&codes[0], &codes[1], &codes[2], &codes[3], &codes[4],
                                                       &codes[5], &codes[6], &codes[7]);
    for (int code : codes)
        if (a.BoundaryCondition == code) return true;
    return false;
}

// Asks for the first code alone, to serve as the default of BOUNDARY_CONDITION. It is called while
// AdvDifRows is being initialised, so it cannot depend on anything a data file sets up.
int FirstBoundaryCondition() {
    int first = 0;
    ModuleAdvectionDiffusion::GetBoundaryConditionList(&first);
    return first;
}

using SP = SedimentProperty;
using AD = AdvectionDiffusionParameters;

const OptionRow<SP> DiffusivityRows[] = {
    {.Keyword = "BIODIFFUSIVITY", .Field = Into(&SP::BioDiffusivity, 0.0f), .SearchType = ED::FromBlock,
     .BadStatus = AdvDifStop("01")},
    {.Keyword = "MOL_DIFFUSIVITY", .Field = Into(&SP::MolDiffusivity, 0.0f), .SearchType = ED::FromBlock,
     .BadStatus = AdvDifStop("01")},
};

// Three fields have two rows each: the current ADVECTION keyword and a CONVECTION form marked
// OlderForm, whose After hook warns when it was found. Both rows of a pair carry the same target
// and default, so a new default has to be entered twice.
const OptionRow<AD> AdvDifRows[] = {
    {.Keyword = "ADV_DIF_NUM_STABILITY", .Field = Into(&AD::NumericStability, false), .SearchType = ED::FromBlock,
     .BadStatus = AdvDifStop("01")},
    {.Keyword = "SCHMIDT_NUMBER_H", .Field = Into(&AD::SchmidtNumberH, 1.0f), .SearchType = ED::FromBlock,
     .BadStatus = AdvDifStop("02")},
    {.Keyword = "SCHMIDT_COEF_V", .Field = Into(&AD::SchmidtCoefV, 1.0f), .SearchType = ED::FromBlock,
     .BadStatus = AdvDifStop("03")},
    {.Keyword = "SCHMIDT_BACKGROUND_V", .Field = Into(&AD::SchmidtBackgroundV, 0.0f), .SearchType = ED::FromBlock,
     .BadStatus = AdvDifStop("04")},
    {.Keyword = "ADVECTION_UP_DC", .Field = Into(&AD::AdvectionUpDC, 1.0f), .SearchType = ED::FromBlock,
     .BadStatus = AdvDifStop("05")},
    {.Keyword = "CONVECTION_UP_DC", .Field = Into(&AD::AdvectionUpDC, 1.0f), .SearchType = ED::FromBlock,
     .OlderForm = true, .BadStatus = AdvDifStop("05a"),
     .After = [](AD&, const OptionLookup& l) {
         Warn("Change keyword CONVECTION_UP_DC to ADVECTION_UP_DC; ModuleSedimentProperties", l);
     }},
    {.Keyword = "ADVECTION_V_IMP_EXP", .Field = Into(&AD::AdvectionVImpExp, 0.0f), .SearchType = ED::FromBlock,
     .BadStatus = AdvDifStop("05")},
    {.Keyword = "CONVECTION_V_IMP_EXP", .Field = Into(&AD::AdvectionVImpExp, 0.0f), .SearchType = ED::FromBlock,
     .OlderForm = true, .BadStatus = AdvDifStop("05a"),
     .After = [](AD&, const OptionLookup& l) {
         Warn("Change keyword CONVECTION_V_IMP_EXP to ADVECTION_V_IMP_EXP; ModuleSedimentProperties", l);
     }},
    {.Keyword = "DIFFUSION_V_IMP_EXP", .Field = Into(&AD::DiffusionVImpExp, 0.0f), .SearchType = ED::FromBlock,
     .BadStatus = AdvDifStop("06")},
    {.Keyword = "NULLDIF", .Field = Into(&AD::NullDif, false), .SearchType = ED::FromBlock,
     .BadStatus = AdvDifStop("07")},
    {.Keyword = "DECAY_TIME", .Field = Into(&AD::DecayTime, 0.0f), .SearchType = ED::FromBlock,
     .BadStatus = AdvDifStop("08")},
    {.Keyword = "BOUNDARY_CONDITION", .Field = Into(&AD::BoundaryCondition, FirstBoundaryCondition()),
     .SearchType = ED::FromBlock, .BadStatus = AdvDifStop("09"), .Valid = KnownBoundaryCondition,
     .Invalid = AdvDifStop("10"), .Accepted = "1 to 8"},
    {.Keyword = "ADVECTION_H_IMP_EXP", .Field = Into(&AD::AdvectionHImpExp, 1.0f), .SearchType = ED::FromBlock,
     .BadStatus = AdvDifStop("11")},
    {.Keyword = "CONVECTION_H_IMP_EXP", .Field = Into(&AD::AdvectionHImpExp, 1.0f), .SearchType = ED::FromBlock,
     .OlderForm = true, .BadStatus = AdvDifStop("11a"),
     .After = [](AD&, const OptionLookup& l) {
         Warn("Change keyword CONVECTION_H_IMP_EXP to ADVECTION_H_IMP_EXP; ModuleSedimentProperties", l);
     }},
};

// ---------------------------------------------------------------------------
// Partition parameters read after the fraction fields.

const OptionRow<SP> PartitionRows[] = {
    {.Keyword = "PARTITION_RATE", .Field = Into(&SP::PartitionRate, 1.0f), .SearchType = ED::FromBlock,
     .BadStatus = OptionStop::Plain("Subroutine Read_Partition_Parameters;ModuleSedimentProperties. ERR05.")},
    {.Keyword = "PARTITION_COUPLE", .Field = IntoText(&SP::PartitionCouple, TextLength), .SearchType = ED::FromBlock,
     .BadStatus = OptionStop::Plain("Subroutine Read_Partition_Parameters; ModuleSedimentProperties. ERR06."),
     .Missing = OptionStop::Plain("Subroutine Read_Partition_Parameters; ModuleSedimentProperties. ERR07.")},
};

std::string OutPutStop(std::string_view code) {
    return std::string("Construct_OutPut - ModuleSedimentProperties - ERR").append(code);
}

}  // namespace

// ---------------------------------------------------------------------------
// Evolution.

void Construct_Evolution(SedimentPropertiesObject& Me, SedimentProperty& NewProperty) {
    SedimentProperty& p = NewProperty;
    ReadSwitch(Me, p, p.AdvectionDiffusion, "ADVECTION_DIFFUSION", "01");
    ReadSwitch(Me, p, p.Bioturbation, "BIOTURBATION", "02");

    std::string sinks;
    int found = 0, stat = 0;
    ED::GetData(sinks, TextLength, Me.ObjEnterData, found, InBlock<std::string_view>("SINKS_SOURCES", "NO"), &stat);
    if (stat != SUCCESS_) Stop(EvolutionStop("03"));
    const std::string model = TrimRight(sinks);
    if (model == "NO") {
        p.NoSinksSources = true;
    } else {
        // Any other text makes the property vary, whether or not it names a model.
        p.Variable = true;
        p.NoSinksSources = false;
        // PARTITION+SQM passes both tests and switches on both models. The whole text has to
        // match, so the same words in the other order switch on neither.
        if (model == "PARTITION" || model == "PARTITION+SQM") p.Partition = true;
        if (model == "SQM" || model == "PARTITION+SQM") p.SQM = true;
    }

    ReadSwitch(Me, p, p.SedInterface, "SED_INTERFACE", "04");
    ReadSwitch(Me, p, p.DataAssimilation, "DATA_ASSIMILATION", "05");

    // Parameters are read for active processes alone, so a block without partition does not have
    // to name a PARTITION_COUPLE.
    if (p.AdvectionDiffusion) {
        Read_Advec_Difus_Parameters(Me, p);
        Construct_Diffusivity(Me, p);
    }
    if (p.Partition) Read_Partition_Parameters(Me, p);
    // Comes last because the switches and SINKS_SOURCES above decide Variable; when it is false,
    // ReadTimeStep sets a null date and a null step and does not look for the keyword.
    ReadTimeStep(Me, p);
}

// Reads the two tables, one into the property itself and one into its AdvDiffParameters, then
// fixes two settings that have no keyword in either table.
void Read_Advec_Difus_Parameters(SedimentPropertiesObject& Me, SedimentProperty& NewProperty) {
    ReadOptions(Me.ObjEnterData, NewProperty, DiffusivityRows, {.Client = Client});
    AdvectionDiffusionParameters& a = NewProperty.AdvDiffParameters;
    ReadOptions(Me.ObjEnterData, a, AdvDifRows, {.Client = Client});
    // Horizontal diffusion is always explicit.
    a.DiffusionHImpExp = 1.0f;
    a.ImplicitDirection = 1.0f;
}

void Construct_Diffusivity(SedimentPropertiesObject& Me, SedimentProperty& NewProperty) {
    SedimentProperty& p = NewProperty;
    // The bounds come from Size and not from WorkSize, the range that the partition loops visit.
    const Bounds<3> b3 = BoundsOf(Me.Size);
    // The two flux arrays hold one value per horizontal cell, so the layer range is dropped.
    const Bounds<2> b2 = BoundsOf(Size2D{Me.Size.ILB, Me.Size.IUB, Me.Size.JLB, Me.Size.JUB});
    const auto stop = [](int number) {
        return AllocationStop::Plain("Subroutine Construct_Diffusivity; ModuleSedimentProperties. " + ErrText(number) +
                                     ".");
    };
    AllocateOrStop({
        AllocationRow(p.DiffusivityV, b3, 0.0f, stop(1)),
        AllocationRow(p.DiffusivityH, b3, 0.0f, stop(2)),
        AllocationRow(p.TurbulentDiffusivityH, b3, 0.0f, stop(3)),
        AllocationRow(p.TurbulentDiffusivityV, b3, 0.0f, stop(4)),
        AllocationRow(p.DiffusiveFlux, b2, 0.0, stop(5)),
        AllocationRow(p.AdvectiveFlux, b2, 0.0, stop(6)),
    });
    Construct_2D_Characteristics(Me, p.DiffRate, "Diff_Rate", "DFR", "Diff_Rate", ED::FromBlock, 0.0f);
}

// Reads the fraction first because its default decides the rest. Zero means that
// Variable_Partition is to compute the fractions, and then the isotherm constants are needed too.
// A default of 0.3 leaves VariablePartition false and KS, NU and BE unread.
void Read_Partition_Parameters(SedimentPropertiesObject& Me, SedimentProperty& NewProperty) {
    SedimentProperty& p = NewProperty;
    p.VariablePartition = false;
    Construct_3D_Characteristics(Me, p.Fraction, "Fraction", "FRA", "Fraction", ED::FromBlock, 0.0f);
    if (p.Fraction.DefaultValue == 0.0f) p.VariablePartition = true;
    if (p.VariablePartition) {
        // With KS 1, NU 0 and BE 1 the isotherm q = KS c^BE / (NU c^BE + 1) reduces to q = c.
        Construct_3D_Characteristics(Me, p.KS, "KS", "KS", "KS", ED::FromBlock, 1.0f);
        Construct_3D_Characteristics(Me, p.NU, "NU", "NU", "NU", ED::FromBlock, 0.0f);
        Construct_3D_Characteristics(Me, p.BE, "BE", "BE", "BE", ED::FromBlock, 1.0f);
    }
    // Needed for constant and computed fractions alike. The rate falls back to 1, but a missing
    // PARTITION_COUPLE is a stop, since both partition routines find the other phase by that name.
    ReadOptions(Me.ObjEnterData, p, PartitionRows, {.Client = Client});
}

// ---------------------------------------------------------------------------
// Output options.

void Construct_OutPut(SedimentPropertiesObject& Me, SedimentProperty& NewProperty) {
    SedimentProperty& p = NewProperty;
    int stat = 0;
    ModuleEnterData::GetOutPutTime(Me.ObjEnterData, Me.ActualTime, Me.EndTime, "OUTPUT_TIME", ED::FromBlock,
                                   p.OutTime, p.OutputHDF, nullptr, &stat);
    if (stat != SUCCESS_) ED::ReportError(ED::FATAL, ED::INTERNAL, OutPutStop("01"));
    if (p.OutputHDF) p.NextOutPut = 1;
    int found = 0;
    ED::GetData(p.TimeSerie, Me.ObjEnterData, found, InBlock<bool>("TIME_SERIE", false), &stat);
    if (stat != SUCCESS_) ED::ReportError(ED::FATAL, ED::INTERNAL, OutPutStop("02"));
    ED::GetData(p.BoxTimeSerie, Me.ObjEnterData, found, InBlock<bool>("BOX_TIME_SERIE", false), &stat);
    if (stat != SUCCESS_) ED::ReportError(ED::FATAL, ED::INTERNAL, OutPutStop("03"));
    // One property is enough to raise the instance's flag, and a later property without box series
    // must not lower it. StartOutputBoxFluxes picks its names by the flag of each property.
    if (p.BoxTimeSerie) Me.BoxTimeSerie = true;
}

// ---------------------------------------------------------------------------
// A property exchanged with the water column.

void Check_SedInterface(SedimentPropertiesObject& Me, SedimentProperty& Property) {
    // This name and those in the list get the same trim and the same length, so leading blanks
    // cannot make equal names differ.
    const std::string name = CutPad(TrimLeft(Property.ID.Name), TextLength);
    const Array1D<std::string>& names = Me.WaterPropertyNames;
    const int first = names.LBound();
    // The search ends at the number of names in use or at the end of the array, whichever comes
    // first: with a lower bound of 1, 12 names in an array of 20 give 1 to 12. With no names last
    // falls below first, the loop is skipped and the run stops.
    const int last = std::min(first + Me.WaterPropertiesNumber - 1, names.UBound());
    for (int n = first; n <= last; ++n)
        if (CutPad(TrimLeft(names(n)), TextLength) == name) return;
    Stop("Sub Check_SedInterface; Module SedimentProperties - Property not present in Module WaterProperties");
}

}  // namespace ModuleSedimentProperties
