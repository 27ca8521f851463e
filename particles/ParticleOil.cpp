// The oil instance of an origin in a model run: its block, its start and the
// thickness grid.
#include "particles/ParticleInternal.h"

#include "foundation/Allocate.h"
#include "foundation/EnterDataErrors.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "particles/Oil.h"
#include "particles/ParticleSteps.h"

#include <cmath>
#include <new>
#include <string>

namespace ModuleLagrangian {

using namespace tidra;
using ModuleEnterData::FromBlockInBlock;

namespace {

[[noreturn]] void FailOil(std::string_view code) {
    Stop("ConstructParticOil - ModuleLagrangian - " + std::string(code));
}

void KillOriginOil(Origin& o, int* STAT) { ModuleOil::KillOil(o.ObjOil, STAT); }

}  // namespace

void ConstructParticOil(LagrangianObject& Me, Origin& NewOrigin, int ClientNumber) {
    SetSubModelKills({.KillOil = &KillOriginOil});
    // StartOil1 below is told to read FromBlockInBlock, that is from the block found here, so the
    // search has to succeed first.
    if (!detail::FindSubModelBlock(Me, ClientNumber, "<<BeginOil>>", "<<EndOil>>",
                                   "ConstructParticOil - ModuleLagrangian - ERR00")) {
        WriteLine("Oil Section not defined for Origin : " + Trim(NewOrigin.Name));
        FailOil("ERR03");
    }
    // An origin marked Old does not start an instance here, but its thickness grid is allocated
    // all the same.
    if (!NewOrigin.Old) {
        int stat = SUCCESS_;
        ModuleOil::StartOil1(NewOrigin.ObjOil, NewOrigin.ObjOil, Me.ObjTime, Me.ObjBathymetry, Me.ObjHorizontalMap,
                             Me.ObjHorizontalGrid, Me.ObjGeometry, Me.ObjMap, Me.DT_Partic, Me.ObjEnterData,
                             NewOrigin.Old, std::nullopt, FromBlockInBlock, &stat);
        if (stat != SUCCESS_) FailOil("ERR01");
    }
    try {
        NewOrigin.Oil.GridThickness.Allocate(
            Bounds<2>{{Me.Size.ILB, Me.Size.JLB}, {Me.Size.IUB, Me.Size.JUB}});
    } catch (const std::bad_alloc&) {
        FailOil("ERR04");
    }
}

namespace detail {

// Wraps the request for a concentration into the form that Take expects: a function that fills a
// view and a status. The callers release the field once their loops are done.
void TakeConcentration(LagrangianObject& Me, WaterField& Field, int PropertyID, std::string_view stopText,
                       std::string_view lineFirst) {
    Field.Take(
        [&](ModuleWaterProperties::View3D& v, int* s) {
            ModuleWaterProperties::GetConcentration(Me.ObjWaterProperties, v, PropertyID, nullptr, s);
        },
        stopText, lineFirst);
}

void TakeSurface(LagrangianObject& Me, SurfaceField& Field, int PropertyID, std::string_view stopText,
                 std::string_view lineFirst) {
    Field.Take(
        [&](ModuleSurface::View2D& v, int* s) {
            ModuleSurface::GetSurfaceProperty(Me.ObjSurface, nullptr, nullptr, &v, PropertyID, Me.Now, nullptr, s);
        },
        stopText, lineFirst);
}

}  // namespace detail

namespace {

constexpr int Temperature = 1;
// Put in the results before OilInternalProcesses and compared exactly afterwards; being negative,
// it cannot be mistaken for a volume.
constexpr float NotComputed = -9.9e15f;

// The scratch grid of the oil steps over the horizontal Size, made once.
template <class T>
Array2D<T>& OilScratch(LagrangianObject& Me, Array2D<T>& grid, std::string_view stopText) {
    // Made at the first call and kept in Me, so later calls find the values of the last use. Both
    // users therefore fill the grid anew for each origin.
    if (!grid.Allocated())
        AllocateOrStop(grid, Bounds<2>{{Me.Size.ILB, Me.Size.JLB}, {Me.Size.IUB, Me.Size.JUB}}, T{},
                       AllocationStop::Plain(std::string(stopText)));
    return grid;
}

[[noreturn]] void FailInternal(std::string_view code) {
    Stop("InternalParticOil - ModuleLagrangian - " + std::string(code));
}

}  // namespace

void FillGridThickness(LagrangianObject& Me) {
    Array2D<float>& volume = OilScratch(Me, Me.OilCellVolume, "FillGridThickness - ModuleLagrangian- ERR01");
    const Array2D<float>& area = Me.ParticleGrid.AreaCell;
    for (Origin* o = Me.FirstOrigin; o; o = o->Next) {
        if (!o->State.Oil) continue;
        // One scratch grid serves all origins, so what the previous slick left has to go first.
        volume.Fill(0.0f);
        for (const Particle* p = o->FirstPartic; p; p = p->Next)
            volume(p->Position.I, p->Position.J) += p->Volume;
        Array2D<float>& thickness = o->Oil.GridThickness;
        // Runs over the whole Size, edges included, so AreaCell needs a value other than zero
        // there as well.
        for (int j = Me.Size.JLB; j <= Me.Size.JUB; ++j)
            for (int i = Me.Size.ILB; i <= Me.Size.IUB; ++i) thickness(i, j) = volume(i, j) / area(i, j);
    }
}

// There are two ways to an area: the cells that hold unbeached particles, or F_FayArea from a
// volume and the oil's API when TheoricArea is set. The volumes are summed in both cases, and
// InternalParticOil later divides by VolumeTotal.
void ComputeOilAreaVolume(LagrangianObject& Me) {
    Array2D<int>& marked = OilScratch(Me, Me.OilCellMarks, "ComputeOilAreaVolume - ModuleLagrangian - ERR01");
    const Array2D<float>& area = Me.ParticleGrid.AreaCell;
    for (Origin* o = Me.FirstOrigin; o; o = o->Next) {
        if (!o->State.Oil) continue;
        OriginOil& oil = o->Oil;
        // The marks are per origin: two slicks over one cell each count its area.
        marked.Fill(0);
        oil.Area = oil.VolumeTotal = oil.VolumeOilTotal = oil.VolOilBeached = oil.VolumeBeached = 0.0f;
        for (const Particle* p = o->FirstPartic; p; p = p->Next) {
            // Beached volume has its own sums and adds neither to the counted area nor to
            // VolumeTotal, so the rescaling in InternalParticOil concerns only the rest.
            if (p->Beached) {
                oil.VolumeBeached += p->Volume;
                oil.VolOilBeached += p->VolumeOil;
                continue;
            }
            const int I = p->Position.I;
            const int J = p->Position.J;
            // A cell adds its area once however many particles it holds: three particles in two
            // cells of 2500 give 5000, not 7500.
            if (!o->TheoricArea && marked(I, J) == 0) {
                oil.Area += area(I, J);
                marked(I, J) = 1;
            }
            oil.VolumeTotal += p->Volume;
            oil.VolumeOilTotal += p->VolumeOil;
        }
        if (o->TheoricArea) {
            float api = NullReal;
            int stat = SUCCESS_;
            ModuleOil::GetOilAPI(o->ObjOil, api, &stat);
            // A release over time uses the volume now unbeached; otherwise the fixed PointVolume
            // stands, whatever the particles have lost since.
            const float volume = o->EmissionTemporal == 1 ? oil.VolumeTotal : o->PointVolume;
            oil.Area = ModuleOil::F_FayArea(volume, api);
        }
    }
}

// Lets the oil module change each slick as a whole, then shares the new volume among its particles
// in proportion. It relies on the sums that ComputeOilAreaVolume left in the origin's Oil.
void InternalParticOil(LagrangianObject& Me) {
    using detail::SurfaceField;
    using detail::WaterField;
    WaterField temperature(Me.ObjWaterProperties);
    WaterField density(Me.ObjWaterProperties);
    WaterField spm(Me.ObjWaterProperties);
    detail::TakeConcentration(Me, temperature, Temperature, "InternalParticOil - ModuleLagrangian - ERR01");
    density.Take(
        [&](ModuleWaterProperties::View3D& v, int* s) {
            ModuleWaterProperties::GetDensity(Me.ObjWaterProperties, v, Me.Now, s);
        },
        "InternalParticOil - ModuleLagrangian - ERR02");
    // What the slick takes from the water and the air, told with the stop of
    // a run whose files lack it.
    spm.Take([&](ModuleWaterProperties::View3D& v,
                 int* s) { ModuleWaterProperties::GetSPM(Me.ObjWaterProperties, v, s); },
             "InternalParticOil - ModuleLagrangian - ERR03",
             "The oil takes the suspended matter around it: a water property whose block says SPM : 1");
    int pressureID = 0, waveHeightID = 0, wavePeriodID = 0;
    ModuleSurface::GetSurfacePropertiesIDs(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                           nullptr, nullptr, nullptr, &pressureID, nullptr, nullptr, nullptr, nullptr,
                                           nullptr, nullptr, nullptr, nullptr, &wavePeriodID, &waveHeightID);
    SurfaceField pressure(Me.ObjSurface);
    SurfaceField waveHeight(Me.ObjSurface);
    SurfaceField wavePeriod(Me.ObjSurface);
    // Returns a string by value. The temporary lives until the TakeSurface call it is passed to
    // has returned, so the view of it holds during that call.
    const auto needs = [](std::string_view name) {
        return "The oil takes the surface's " + std::string(name) + ": a property block NAME : " + std::string(name) +
               " of the surface data file";
    };
    detail::TakeSurface(Me, pressure, pressureID, "InternalParticOil - ModuleLagrangian - ERR04",
                        needs("atmospheric pressure"));
    detail::TakeSurface(Me, waveHeight, waveHeightID, "InternalParticOil - ModuleLagrangian - ERR05",
                        needs("wave height"));
    detail::TakeSurface(Me, wavePeriod, wavePeriodID, "InternalParticOil - ModuleLagrangian - ERR06",
                        needs("wave period"));

    const ExternalViews& x = Me.ExternalVar;
    for (Origin* o = Me.FirstOrigin; o; o = o->Next) {
        if (!o->State.Oil || o->nParticle <= 0) continue;
        const int I = o->Position.I;
        const int J = o->Position.J;
        const int K = o->Position.K;
        // Without a floating origin the wind is not lent: the slick feels none.
        float wind = 0.0f;
        if (Me.State.Wind) wind = std::sqrt(x.WindX(I, J) * x.WindX(I, J) + x.WindY(I, J) * x.WindY(I, J));
        OriginOil& oil = o->Oil;
        // -1 goes in place of the theoretical area, which ComputeOilAreaVolume works out afresh at
        // its next call.
        if (o->TheoricArea) oil.Area = -1.0f;
        // Both results stay unset when the slick's own step is not due.
        float waterContent = NotComputed;
        float volume = NotComputed;
        int stat = SUCCESS_;
        ModuleOil::OilInternalProcesses(o->ObjOil, wind, (*pressure)(I, J), (*temperature)(I, J, K),
                                        (*density)(I, J, K), (*spm)(I, J, K), waterContent, oil.VolOilBeached,
                                        oil.VolumeBeached, oil.VolumeTotal, volume, oil.Area, std::nullopt,
                                        (*waveHeight)(I, J), (*wavePeriod)(I, J), &stat);
        if (stat != SUCCESS_) FailInternal("ERR07");
        // Nothing is rescaled when the step was not due, nor when VolumeTotal is zero, which could
        // not serve as divisor.
        const bool rescale = volume != NotComputed && oil.VolumeTotal > 0.0f;
        // Shared by all origins in Me, but read below only when rescale is true, hence after this
        // slick has set it.
        if (volume != NotComputed) Me.VWaterContent = waterContent;
        const float ratio = rescale ? volume / oil.VolumeTotal : 1.0f;
        for (Particle* p = o->FirstPartic; p; p = p->Next) {
            // The increment is reset so that the change of an earlier step does not linger.
            // Beached particles keep their volume, as VolumeTotal leaves them out.
            if (p->Beached || !rescale) {
                p->VolumeIncrement = 0.0f;
                continue;
            }
            const float old = p->Volume;
            // With VolumeTotal 100 and volume 95 the ratio is 0.95: a particle of 2 becomes 1.9,
            // its increment is -0.1, and a water content of 0.2 leaves 1.52 of oil.
            p->Volume = ratio * old;
            p->VolumeOil = (1.0f - Me.VWaterContent) * p->Volume;
            p->VolumeIncrement = p->Volume - old;
        }
    }
    temperature.Release("InternalParticOil - ModuleLagrangian - ERR08");
    density.Release("InternalParticOil - ModuleLagrangian - ERR09");
    spm.Release("InternalParticOil - ModuleLagrangian - ERR10");
    pressure.Release("InternalParticOil - ModuleLagrangian - ERR11");
    waveHeight.Release("InternalParticOil - ModuleLagrangian - ERR12");
    wavePeriod.Release("InternalParticOil - ModuleLagrangian - ERR13");
}

}  // namespace ModuleLagrangian
