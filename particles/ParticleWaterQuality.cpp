// The water-quality model of an origin in a model run: its block, its start
// and the check that the origin carries exactly the model's variables.
#include "particles/ParticleInternal.h"

#include "foundation/Allocate.h"
#include "foundation/EnterDataErrors.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "particles/ParticleSteps.h"
#include "surface/WaterQuality.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace ModuleLagrangian {

using namespace tidra;
using ModuleEnterData::FromBlockInBlock;
namespace WQ = ModuleWaterQuality;

namespace {

[[noreturn]] void FailWQM(std::string_view code) {
    Stop("ConstructParticWQM - ModuleLagrangian - " + std::string(code));
}

// ConstructParticWQM registers this as the sub-model kill, so the code that ends an origin reaches
// the model instance through the hook, by the handle kept in the origin.
void KillOriginWaterQuality(Origin& o, int* STAT) { WQ::Kill_WaterQuality(o.ObjWaterQuality, STAT); }

// Identifiers of the global property list in the order of GetWQPropIndex's outputs.
constexpr std::array<int, 18> WQPropertyIDs = {4, 23, 24, 3, 12, 13, 14, 10, 11, 9, 16, 15, 20, 19, 6, 7, 5, 8};

// The model's variable index of every carried property it simulates.
void CheckWaterQualityVariables(const Origin& o) {
    // index[n] belongs to WQPropertyIDs[n]: the table and the argument order of GetWQPropIndex
    // must change together. For example, index[3] receives the variable index of the property
    // whose identifier is 3.
    std::array<int, 18> index{};
    int stat = SUCCESS_;
    WQ::GetWQPropIndex(o.ObjWaterQuality, &index[0], &index[1], &index[2], &index[3], &index[4], &index[5], &index[6],
                       &index[7], &index[8], &index[9], &index[10], &index[11], &index[12], &index[13], &index[14],
                       &index[15], &index[16], &index[17], &stat);
    if (stat != SUCCESS_) FailWQM("ERR05");
    int sizeUB = 0;
    WQ::GetWQSize(o.ObjWaterQuality, nullptr, &sizeUB, &stat);
    if (stat != SUCCESS_) FailWQM("ERR05");

    // The model counts its variables from 1, so one extra element lets the index be used directly
    // and slot 0 stays unused: sizeUB 3 gives four elements, of which 1 to 3 are checked. The max
    // keeps a negative bound from becoming a huge size.
    std::vector<bool> filled(static_cast<std::size_t>(std::max(sizeUB, 0)) + 1, false);
    for (const OriginProperty* p = o.FirstProperty; p; p = p->Next) {
        // A carried property whose identifier is not in the table matches nothing here and is
        // accepted; only a property in the table can fail with ERR06.
        for (std::size_t n = 0; n < WQPropertyIDs.size(); ++n) {
            if (WQPropertyIDs[n] != p->ID) continue;
            // NullInt marks a property that the model, with its present options, does not
            // simulate.
            if (index[n] == NullInt) {
                WriteLine("Property not simulated by the Water Quality model : " + TrimRight(p->Name));
                FailWQM("ERR06");
            }
            if (index[n] >= 1 && index[n] <= sizeUB) filled[static_cast<std::size_t>(index[n])] = true;
        }
    }
    // The converse check: each model variable needs a carried property, because OriginQualityStep
    // fills the rows of Mass from carried properties alone.
    for (int v = 1; v <= sizeUB; ++v) {
        if (!filled[static_cast<std::size_t>(v)]) {
            WriteLine("Water Quality variable not carried by Origin : " + Trim(o.Name));
            FailWQM("ERR07");
        }
    }
}

[[noreturn]] void FailEvolution(std::string_view code) {
    Stop("PropertiesEvolution - ModuleLagrangian - " + std::string(code));
}

AllocationStop EvolutionStop(std::string_view code) {
    return AllocationStop::Plain("PropertiesEvolution - ModuleLagrangian - " + std::string(code));
}

// The model's arrays of one origin's particles, one cell per particle.
struct QualityCells {
    Array1D<float> Temperature, Salinity, ShortWaveRadiation, LightExtCoefField, Thickness, FishFood;
    Array2D<float> Mass;  // model variable by particle
};

// The variable index of each carried property the model simulates (0 for
// the others), in the order of the origin's property list.
void VariableRows(const Origin& o, const std::array<int, 18>& index, std::vector<int>& rows) {
    // Position r in rows stands for column r + 1 of a particle's Concentration. If the third
    // property of the list has identifier 4 and index[0] is 5, with at least five properties,
    // rows[2] becomes 5 and Concentration(3) travels through row 5 of Mass.
    rows.assign(static_cast<std::size_t>(o.nProperties), 0);
    std::size_t n = 0;
    for (const OriginProperty* p = o.FirstProperty; p && n < rows.size(); p = p->Next, ++n)
        for (std::size_t t = 0; t < WQPropertyIDs.size(); ++t)
            if (WQPropertyIDs[t] == p->ID && index[t] >= 1 && index[t] <= o.nProperties) rows[n] = index[t];
}

// One model step over the particles of the origin.
void OriginQualityStep(LagrangianObject& Me, Origin& o, const Array3DView<const float>& temperature,
                       const Array3DView<const float>& salinity, const Array3DView<const float>* fishFood) {
    // Asked again at each step and in the same order as in CheckWaterQualityVariables, since no
    // index is kept in the origin.
    std::array<int, 18> index{};
    int stat = SUCCESS_;
    WQ::GetWQPropIndex(o.ObjWaterQuality, &index[0], &index[1], &index[2], &index[3], &index[4], &index[5],
                       &index[6], &index[7], &index[8], &index[9], &index[10], &index[11], &index[12], &index[13],
                       &index[14], &index[15], &index[16], &index[17], &stat);
    if (stat != SUCCESS_) FailEvolution("ERR01");
    std::vector<int> rows;
    VariableRows(o, index, rows);

    // Cell number equals the particle's position in the origin's list, counted from 1.
    const int n = o.nParticle;
    const Bounds<1> cells{{1}, {n}};
    QualityCells c;
    AllocateOrStop(c.Temperature, cells, 0.0f, EvolutionStop("ERR05"));
    AllocateOrStop(c.Salinity, cells, 0.0f, EvolutionStop("ERR06"));
    AllocateOrStop(c.ShortWaveRadiation, cells, 0.0f, EvolutionStop("ERR07"));
    AllocateOrStop(c.LightExtCoefField, cells, 0.0f, EvolutionStop("ERR07a"));
    AllocateOrStop(c.Thickness, cells, 0.0f, EvolutionStop("ERR07b"));
    // Rows that no property fills keep NullReal instead of passing for a zero concentration.
    AllocateOrStop(c.Mass, Bounds<2>{{1, 1}, {o.nProperties, n}}, NullReal, EvolutionStop("ERR08"));
    // Needs both the origin's own flag and the field, which PropertiesEvolution passes only when
    // Me.State.Larvae is set.
    const bool larvae = o.State.Larvae && fishFood;
    if (larvae) AllocateOrStop(c.FishFood, cells, 0.0f, EvolutionStop("ERR008"));

    const ExternalViews& x = Me.ExternalVar;
    int cell = 1;
    for (const Particle* p = o.FirstPartic; p && cell <= n; p = p->Next, ++cell) {
        const int I = p->Position.I, J = p->Position.J, K = p->Position.K;
        c.Temperature(cell) = temperature(I, J, K);
        c.Salinity(cell) = salinity(I, J, K);
        // The surface value is scaled by the origin's fraction only; no attenuation down to the
        // particle's layer K is applied here.
        c.ShortWaveRadiation(cell) = x.SurfaceRadiation(I, J) * o.WQM.SWPercentage;
        if (larvae) c.FishFood(cell) = (*fishFood)(I, J, K);
        // The thickness is that of the whole water column at (I, J), not of the particle's layer.
        c.Thickness(cell) = x.WaterColumn(I, J);
        c.LightExtCoefField(cell) = o.WQM.SWExtinctionCoef;
        for (std::size_t r = 0; r < rows.size(); ++r)
            if (rows[r] != 0) c.Mass(rows[r], cell) = p->Concentration(static_cast<int>(r) + 1);
    }
    const Array1DView<const float> food = c.FishFood;
    WQ::WaterQuality(o.ObjWaterQuality, c.Salinity, c.Temperature, c.ShortWaveRadiation, c.LightExtCoefField,
                     c.Thickness, c.Mass, 1, n, nullptr, larvae ? &food : nullptr, &stat);
    if (stat != SUCCESS_) FailEvolution(larvae ? "ERR09a" : "ERR09b");
    // The results go back by list position, so no particle may be added, removed or reordered
    // between the filling loop and this one.
    cell = 1;
    for (Particle* p = o.FirstPartic; p && cell <= n; p = p->Next, ++cell)
        for (std::size_t r = 0; r < rows.size(); ++r)
            if (rows[r] != 0) p->Concentration(static_cast<int>(r) + 1) = c.Mass(rows[r], cell);
    // Advances from the planned instant, not from Me.Now, so late calls do not shift the schedule.
    // With a DT of 3600 s and calls every 1000 s from 0, steps fall at 0, 4000 and 8000 while
    // NextCompute goes 3600, 7200, 10800. Each call makes at most one step, however late it is.
    ModuleTime::AssignTime(o.WQM.NextCompute, ModuleTime::TimePlusSeconds(o.WQM.NextCompute, o.WQM.DT));
}

}  // namespace

// The fields are taken once, before the loop, and shared by the origins; they are taken and
// released even when no origin is due.
void PropertiesEvolution(LagrangianObject& Me) {
    constexpr int Temperature = 1, Salinity = 2, FishFood = 27;
    detail::WaterField temperature(Me.ObjWaterProperties);
    detail::WaterField salinity(Me.ObjWaterProperties);
    detail::WaterField fishFood(Me.ObjWaterProperties);
    detail::TakeConcentration(Me, temperature, Temperature, "PropertiesEvolution - ModuleLagrangian - ERR02");
    detail::TakeConcentration(Me, salinity, Salinity, "PropertiesEvolution - ModuleLagrangian - ERR03");
    if (Me.State.Larvae)
        detail::TakeConcentration(Me, fishFood, FishFood, "PropertiesEvolution - ModuleLagrangian - ERR003");
    int solarID = 0;
    ModuleSurface::GetSurfacePropertiesIDs(nullptr, nullptr, nullptr, nullptr, nullptr, &solarID);
    detail::SurfaceField solar(Me.ObjSurface);
    detail::TakeSurface(Me, solar, solarID, "PropertiesEvolution - ModuleLagrangian - ERR04");
    // OriginQualityStep reads the radiation through Me.ExternalVar, so this must be set before the
    // loop.
    Me.ExternalVar.SurfaceRadiation = *solar;
    for (Origin* o = Me.FirstOrigin; o; o = o->Next) {
        // An origin skipped here keeps its NextCompute and is tested again at the next call.
        if (!o->State.WQM || !ModuleTime::TimeGreaterEqual(Me.Now, o->WQM.NextCompute)) continue;
        OriginQualityStep(Me, *o, *temperature, *salinity, Me.State.Larvae ? &*fishFood : nullptr);
    }
    temperature.Release("PropertiesEvolution - ModuleLagrangian - ERR14");
    salinity.Release("PropertiesEvolution - ModuleLagrangian - ERR15");
    fishFood.Release("PropertiesEvolution - ModuleLagrangian - ERR115");
    // Cleared before solar is released, so that Me.ExternalVar does not keep referring to a field
    // already given back.
    Me.ExternalVar.SurfaceRadiation.Clear();
    solar.Release("PropertiesEvolution - ModuleLagrangian - ERR16");
}

// The order matters: the block must be found before its options are read, and the model started
// before its time step and variable indices can be asked for.
void ConstructParticWQM(LagrangianObject& Me, Origin& NewOrigin, int ClientNumber) {
    SetSubModelKills({.KillWaterQuality = &KillOriginWaterQuality});
    if (!detail::FindSubModelBlock(Me, ClientNumber, "<<BeginWaterQuality>>", "<<EndWaterQuality>>",
                                   "ConstructParticWQM - ModuleLagrangian - ERR00")) {
        WriteLine("Water Quality Section not defined for Origin : " + Trim(NewOrigin.Name));
        FailWQM("ERR04");
    }
    detail::ReadWaterQualityLight(Me, NewOrigin);
    int stat = SUCCESS_;
    WQ::StartWaterQuality(NewOrigin.ObjWaterQuality, NewOrigin.ObjWaterQuality, Me.ObjEnterData, FromBlockInBlock,
                          &stat);
    if (stat != SUCCESS_) FailWQM("ERR03");
    // Makes the origin due at once: the first PropertiesEvolution at or after this instant runs a
    // step.
    ModuleTime::AssignTime(NewOrigin.WQM.NextCompute, Me.Now);
    WQ::GetWQTimeStep(NewOrigin.ObjWaterQuality, nullptr, &NewOrigin.WQM.DT, &stat);
    if (stat != SUCCESS_) FailWQM("ERR05");
    CheckWaterQualityVariables(NewOrigin);
}

}  // namespace ModuleLagrangian
