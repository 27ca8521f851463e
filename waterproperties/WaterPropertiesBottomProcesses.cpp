// ModuleWaterProperties: the coupling of the water column to its bottom: the
// bottom fluxes of each due property with the benthic model and the bottom's
// output, and the settling of particulate properties followed by the
// deposition of the dissolved ones.
#include "waterproperties/WaterPropertiesProcesses.h"
#include "waterproperties/WaterPropertiesProcessesSupport.h"

#include "bottom/Bottom.h"
#include "foundation/Allocate.h"
#include "foundation/Format.h"
#include "hydrodynamics/Hydrodynamic.h"
#include "transport/FreeVerticalMovement.h"

#include <array>
#include <optional>

namespace ModuleWaterProperties {

using namespace tidra;
using namespace processes;

namespace {

namespace HD = ModuleHydrodynamic;

// Couples the water column to its bottom in two passes over the instance's linked list of
// properties. Bottom_Processes borrows Chezy and velocity views from the hydrodynamic state,
// applies the bottom fluxes to the due properties, runs the benthic step if the bottom's options
// ask for it, and returns the views after the bottom's output. FreeVerticalMovements_Processes
// settles the due properties first and then deposits the dissolved ones. Both hand views of the
// concentration arrays to the other modules, and a property is due once its NextCompute is not
// later than ActualTime.
constexpr int TemperatureID = 1;
constexpr int SalinityID = 2;
constexpr int OxygenID = 16;
constexpr int CohesiveSedimentID = 17;
// Nitrate, ammonia, dissolved non-refractory organic nitrogen, particulate organic nitrogen.
constexpr std::array<int, 4> NitrogenIDs{13, 12, 11, 9};
// Inorganic phosphorus, dissolved non-refractory organic phosphorus, particulate organic phosphorus.
constexpr std::array<int, 3> PhosphorusIDs{8, 7, 5};

constexpr std::string_view BottomRoutine = "Bottom_Processes";
constexpr std::string_view SettlingRoutine = "FreeVerticalMovements_Processes";

// The stops of the benthic step use this form, the rest of Bottom_Processes uses StopText. ERR04
// and ERR07 occur in both with different causes, so the number alone does not identify a failure.
std::string BottomFormA(std::string_view error) {
    return "Subroutine Bottom_Processes; Module ModuleWaterProperties. " + std::string(error) + ".";
}
// Callers put the dash into the error themselves: "- ERR04" is a failed settling call, while the
// negative sediment stop is built by StopText with "ERR04.".
std::string SettlingText(std::string_view error) {
    return "Sub. FreeVerticalMovements_Processes - ModuleWaterProperties " + std::string(error);
}

// The status decides, not the pointer: anything but SUCCESS_ comes back as null, and each caller
// turns that into its own stop text.
WaterProperty* Find(WaterPropertiesHandle me, int id) {
    WaterProperty* p = nullptr;
    int stat = -1;
    Search_Property(me, p, std::nullopt, id, &stat);
    return stat == SUCCESS_ ? p : nullptr;
}

// A view lent by the hydrodynamic state, given back with the release of its
// kind; a refused release stops with giveText.
template <class View, void (*Unget)(HD::HydrodynamicHandle, View&, int*)>
LentView<View> HydroView(WaterPropertiesInstance& me, std::string giveText) {
    // The release runs later than this call, so the lambda owns its text but refers to the
    // instance, which must outlive the returned view.
    return LentView<View>(HeaderOf(me.ObjHydrodynamic), [&me, giveText = std::move(giveText)](View& view) {
        int stat = -1;
        Unget(me.ObjHydrodynamic, view, &stat);
        if (stat != SUCCESS_) Stop(giveText);
    });
}

// The benthic model's step with the water-quality model's interval and
// compute instant, on the properties of its options.
void BenthicStep(WaterPropertiesHandle W, bool nitrogen, bool phosphorus) {
    WaterPropertiesInstance& me = *W;
    // Without the water-quality coupling there is no interval or instant to run at.
    if (!me.Coupling.WaterQuality.Yes) {
        WriteLine("Benthic Model needs the water quality model");
        Stop(BottomFormA("ERR025"));
    }
    // Temperature and oxygen are required whichever nutrient options are set, since both go into
    // the benthic call unconditionally.
    WaterProperty* temperature = Find(W, TemperatureID);
    if (!temperature) Stop(BottomFormA("ERR04"));
    WaterProperty* oxygen = Find(W, OxygenID);
    if (!oxygen) Stop(BottomFormA("ERR05"));

    using ModuleBottom::BenthicWaterProperty;
    // Slots 0 to 3 hold the nitrogen group and 4 to 6 the phosphorus group, in the order of the ID
    // arrays. That order is also the argument order of ModifyBenthicModel, so reordering an ID
    // array would swap properties silently.
    std::array<std::optional<BenthicWaterProperty>, 7> groups;
    // A group is complete or the run stops: one missing property is enough for ERR07.
    const auto take = [&](std::size_t first, auto ids, std::string_view line) {
        for (std::size_t n = 0; n < ids.size(); ++n) {
            WaterProperty* p = Find(W, ids[n]);
            if (!p) {
                WriteLine(line);
                Stop(BottomFormA("ERR07"));
            }
            groups[first + n] = BenthicWaterProperty{Array3DView<float>(p->Concentration), p->DTInterval, p->NextCompute};
        }
    };
    if (nitrogen) take(0, NitrogenIDs, "Benthic Model needs Nitrogen");
    // The phosphorus offset is the nitrogen count even when nitrogen is off. With phosphorus
    // alone, IDs 8, 7 and 5 land in slots 4, 5 and 6, and slots 0 to 3 stay empty.
    if (phosphorus) take(NitrogenIDs.size(), PhosphorusIDs, "Benthic Model needs Phosphorus");
    if (!nitrogen && !phosphorus) Stop(BottomFormA("ERR024"));

    // An empty slot becomes a null pointer, which marks an absent property for the benthic model.
    // The other pointers refer into groups, which therefore has to live until the call returns.
    const auto group = [&](std::size_t n) { return groups[n] ? &*groups[n] : nullptr; };
    int stat = -1;
    // No due test is made here; the intervals and next compute instants are passed along with the
    // concentrations instead.
    ModuleBottom::ModifyBenthicModel(me.ObjBottom, me.Coupling.WaterQuality.DTInterval, me.Coupling.WaterQuality.NextCompute,
                                     ModuleBottom::View3D(me.ShortWaveRadiation),
                                     ModuleBottom::View3D(me.ShortWaveExtinction),
                                     ModuleBottom::View3D(temperature->Concentration),
                                     Array3DView<float>(oxygen->Concentration), oxygen->MinValue, oxygen->DTInterval,
                                     oxygen->NextCompute, group(0), group(1), group(2), group(3), group(4), group(5),
                                     group(6), &stat);
    // ERR23 means both groups were on, ERR21 nitrogen alone, ERR22 phosphorus alone. Neither being
    // on has already stopped with ERR024.
    if (stat != SUCCESS_) Stop(BottomFormA(nitrogen && phosphorus ? "ERR23" : nitrogen ? "ERR21" : "ERR22"));
}

// The first cell, in the order I, J, K (K innermost), whose value is negative.
std::optional<std::array<int, 3>> FirstNegative(const Array3D<float>& copy, const WaterPointsView& water,
                                                const Size3D& w) {
    // Bounds are inclusive, and cells that are not water points are passed over whatever they
    // hold.
    for (int i = w.ILB; i <= w.IUB; ++i)
        for (int j = w.JLB; j <= w.JUB; ++j)
            for (int k = w.KLB; k <= w.KUB; ++k)
                if (water(i, j, k) == 1 && copy(i, j, k) < 0.0f) return std::array<int, 3>{i, j, k};
    return std::nullopt;
}

}  // namespace

void Bottom_Processes(WaterPropertiesHandle WaterPropertiesID) {
    WaterPropertiesInstance& me = *WaterPropertiesID;
    Watch watch(BottomRoutine);
    const DateTime actual = me.ActualTime;

    auto chezy = HydroView<HD::View2D4, HD::UngetHydrodynamic2Dreal4>(me, StopText(BottomRoutine, "ERR06"));
    auto velocityU = HydroView<HD::View3D4, HD::UngetHydrodynamic3Dreal4>(me, StopText(BottomRoutine, "ERR07"));
    auto velocityV = HydroView<HD::View3D4, HD::UngetHydrodynamic3Dreal4>(me, StopText(BottomRoutine, "ERR08"));
    int stat = -1;
    chezy.Take([&](HD::View2D4& view) {
        HD::GetChezy(me.ObjHydrodynamic, view, &stat);
        if (stat != SUCCESS_) Stop(StopText(BottomRoutine, "ERR02"));
    });
    // One call delivers both velocity components, so they are fetched into locals and then handed
    // to two separate holders, each with its own release and stop text.
    HD::View3D4 u, v;
    HD::GetHorizontalVelocity(me.ObjHydrodynamic, u, v, &stat);
    if (stat != SUCCESS_) Stop(StopText(BottomRoutine, "ERR03"));
    velocityU.Take([&](HD::View3D4& held) { held = u; });
    velocityV.Take([&](HD::View3D4& held) { held = v; });

    const ModuleBottom::View3D density(me.Density);
    for (WaterProperty* p = me.FirstProperty; p; p = p->Next) {
        // A property whose NextCompute equals the actual time is due; only a later one is skipped.
        if (!p->BottomFluxes || ModuleTime::TimeGreaterThan(p->NextCompute, actual)) continue;
        ModuleBottom::BottomFluxes_Effect(me.ObjBottom, Array3DView<float>(p->Concentration), p->DTInterval, p->ID.Name,
                                          p->ID.IsCoef, *velocityU, *velocityV, *chezy, density, &stat);
        if (stat != SUCCESS_) Stop(StopText(BottomRoutine, "ERR04"));
    }

    // Asked after the flux loop, so the benthic step works on the concentrations that loop has
    // left.
    bool benthic = false, nitrogen = false, phosphorus = false, oxygen = false, bacteria = false;
    ModuleBottom::GetBottomOptions(me.ObjBottom, benthic, nitrogen, phosphorus, oxygen, bacteria);
    if (benthic) BenthicStep(WaterPropertiesID, nitrogen, phosphorus);

    // The bottom's own output; what it answers is not looked at.
    ModuleBottom::BottomOutPut(me.ObjBottom, &stat);
    // The views stay lent through the whole routine; a refused release stops with ERR06, ERR07 or
    // ERR08, according to the view.
    chezy.GiveBack();
    velocityU.GiveBack();
    velocityV.GiveBack();
}

void FreeVerticalMovements_Processes(WaterPropertiesHandle WaterPropertiesID) {
    WaterPropertiesInstance& me = *WaterPropertiesID;
    Watch watch(SettlingRoutine);
    const DateTime actual = me.ActualTime;
    WaterPointsView water(me, SettlingText("ERR00"), StopText(SettlingRoutine, "ERR07"));

    // Stays null until a due property asks for salinity in its settling. After that the same view
    // also goes to later properties, whose own SaltInt flag tells whether it applies.
    ModuleFreeVerticalMovement::View3D salinity;
    bool copyMade = false;
    int stat = -1;
    for (WaterProperty* p = me.FirstProperty; p; p = p->Next) {
        if (!p->VerticalMovement || ModuleTime::TimeGreaterThan(p->NextCompute, actual)) continue;
        const FreeVerticalParameters& fv = p->FreeVert;
        if (fv.SaltInt && salinity.IsNull()) {
            WaterProperty* s = Find(WaterPropertiesID, SalinityID);
            if (!s) Stop(SettlingText("ERR01"));
            salinity = ModuleFreeVerticalMovement::View3D(s->Concentration);
        }
        // The copy is refreshed at most once per call, by the first due property without a
        // constant settling velocity. Later properties then read the same sediment values, even if
        // the cohesive sediment itself settles in between.
        if (!fv.WSConstant && !copyMade) {
            WaterProperty* cohesive = Find(WaterPropertiesID, CohesiveSedimentID);
            if (!cohesive) {
                WriteLine("Property Cohesive sediment must be defined if settling");
                WriteLine("velocity is not defined as constant.");
                Stop(SettlingText("ERR02"));
            }
            // Made once for the instance; the cells outside the water points keep what they held.
            Array3D<float>& copy = me.CohesiveCopy;
            // Allocated over the full Size but filled only over WorkSize, so the border cells keep
            // the initial zero.
            if (!copy.Allocated()) AllocateOrStop(copy, BoundsOf(me.Size), 0.0f, FailureStop::Plain(SettlingText("ERR03")));
            copyMade = true;
            bool negative = false;
            ForCells(me.WorkSize, [&](int i, int j, int k) {
                if (water(i, j, k) != 1) return;
                copy(i, j, k) = cohesive->Concentration(i, j, k);
                negative = negative || copy(i, j, k) < 0.0f;
            });
            if (negative) {
                // The loop above only notes that a negative value exists; this second scan finds
                // the cell to report. Both use the same water point and sign test on the same
                // copy, so a result is there to dereference.
                const std::array<int, 3> c = *FirstNegative(copy, water, me.WorkSize);
                WriteEmptyLine();
                WriteLine("In the cell - " + ListInteger(c[0]) + " " + ListInteger(c[1]) + " " + ListInteger(c[2]) +
                          " the Cohesive Sediment concentration is negative.");
                Stop(StopText(SettlingRoutine, "ERR04."));
            }
        }
        // A null view tells the settling that no copy was needed so far in this call. Once made,
        // the copy is also passed for properties with a constant velocity.
        const ModuleFreeVerticalMovement::View3D cohesiveCopy =
            copyMade ? ModuleFreeVerticalMovement::View3D(me.CohesiveCopy) : ModuleFreeVerticalMovement::View3D();
        ModuleFreeVerticalMovement::FreeVerticalMovement_Effect(
            me.ObjFreeVerticalMovement, Array3DView<float>(p->Concentration), cohesiveCopy, salinity, p->ID.Name,
            p->DTInterval, fv.WSConstant, fv.WSValue, fv.SaltInt, fv.SaltIntValue, fv.CHS, fv.KL, fv.KL1, fv.M, fv.ML,
            fv.ImpExpAdv, actual, p->BottomFluxes, &stat);
        if (stat != SUCCESS_) Stop(SettlingText("- ERR04"));
    }

    // The dissolved properties go to the bottom in every call, due or not.
    for (WaterProperty* p = me.FirstProperty; p; p = p->Next) {
        // Runs after all settling is finished. VerticalMovement plays no part in the choice:
        // bottom fluxes on and Particulate off are enough.
        if (!p->BottomFluxes || p->Particulate) continue;
        ModuleBottom::DissolvedDeposition(me.ObjBottom, Array3DView<float>(p->Concentration), p->DTInterval, p->ID.Name,
                                          p->ID.IsCoef, &stat);
        if (stat != SUCCESS_) Stop(SettlingText("- ERR06"));
    }
    water.GiveBack();
}

}  // namespace ModuleWaterProperties
