// ModuleWaterProperties: the sinks and sources of the properties: the
// water-quality model through its interface (with its rate fluxes summed over
// the boxes) and the exchange between particulate and dissolved arsenic.
#include "waterproperties/WaterPropertiesProcesses.h"
#include "waterproperties/WaterPropertiesProcessesSupport.h"

#include "foundation/Parallel.h"
#include "foundation/Text.h"
#include "surface/Interface.h"
#include "transport/BoxDif.h"

#include <cmath>

namespace ModuleWaterProperties {

using namespace tidra;
using namespace processes;

namespace {

constexpr int SalinityID = 2;
constexpr int ParticulateArsenicID = 21;
constexpr int DissolvedArsenicID = 22;

}  // namespace

void WaterQuality_Processes(WaterPropertiesHandle WaterPropertiesID) {
    namespace IN = ModuleInterface;
    WaterPropertiesInstance& me = *WaterPropertiesID;
    Watch watch("WaterQuality_Processes");
    const IN::ConstView3D shortWave(me.ShortWaveRadiation);
    const IN::ConstView3D extinction(me.ShortWaveExtinction);
    int stat = -1;

    // Every property goes in as the model's input when the model is due.
    ProcessCoupling& coupling = me.Coupling.WaterQuality;
    if (!ModuleTime::TimeLessThan(me.ActualTime, coupling.NextCompute)) {
        for (WaterProperty* p = me.FirstProperty; p; p = p->Next) {
            IN::Modify_Interface(me.ObjInterface, p->ID.Name, IN::View3D(p->Concentration), &shortWave, &extinction,
                                 nullptr, me.ActualTime, std::nullopt, &stat);
            if (stat != SUCCESS_) Stop("Subroutine WaterQuality_Processes; ModuleWaterProperties. ERR01.");
        }
        coupling.NextCompute = ModuleTime::TimePlusSeconds(coupling.NextCompute, coupling.DTInterval);
    }
    // The model's change, over each own interval, to the properties it moves.
    for (WaterProperty* p = me.FirstProperty; p; p = p->Next) {
        if (TrimRight(p->SinksSources) != "WQM" || !DueNow(me, *p)) continue;
        IN::Modify_Interface(me.ObjInterface, p->ID.Name, IN::View3D(p->Concentration), nullptr, nullptr, nullptr,
                             me.ActualTime, p->DTInterval, &stat);
        if (stat != SUCCESS_) Stop("Subroutine WaterQuality_Processes; Module ModuleWaterProperties. ERR02.");
    }
    // The rates, in every call: each copied into its own field, which goes to
    // the boxes while box output is on.
    const std::string rateText = "Subroutine WaterQuality_Processes; Module ModuleWaterProperties. ERR03.";
    for (WqRate* rate = me.FirstWqRate; rate; rate = rate->Next) {
        IN::ConstView3D lent;
        IN::GetRateFlux(me.ObjInterface, rate->FirstProp.Name, rate->SecondProp.Name, lent, &stat);
        if (stat != SUCCESS_) Stop(rateText);
        const Size3D& w = me.WorkSize;
        ParallelPairs(w.ILB, w.IUB, w.JLB, w.JUB, w.KLB, w.KUB, 0, 0,
                      [&](int i, int j, int k) { rate->Field(i, j, k) = lent(i, j, k); });
        if (!me.BoxFluxOutput) continue;
        ModuleBoxDif::BoxDifWqRate3D(me.ObjBoxDif, rate->ID.Name, Array3DView<const float>(rate->Field), &stat);
        if (stat != SUCCESS_) Stop(rateText);
    }
}

void Arsenic_Processes(WaterPropertiesHandle WaterPropertiesID) {
    WaterPropertiesInstance& me = *WaterPropertiesID;
    Watch watch("Arsenic_Processes");
    ProcessCoupling& coupling = me.Coupling.Arsenic;
    if (ModuleTime::TimeLessThan(me.ActualTime, coupling.NextCompute)) return;

    OpenPointsView open(me, [] { Stop(StopText("Arsenic_Processes", "ERR01")); },
                        [] { Stop(StopText("Arsenic_Processes", "ERR04")); });
    BottomLayers floor(me, StopText("Arsenic_Processes", "ERR05"));
    floor.Take(StopText("Arsenic_Processes", "ERR02"));
    me.OpenPoints3D = *open;
    me.KFloor = floor.View();
    ScopeExit clear([&me] {
        me.OpenPoints3D.Clear();
        me.KFloor.Clear();
    });
    const auto find = [&](int id, std::string_view error) {
        WaterProperty* p = nullptr;
        int stat = -1;
        Search_Property(WaterPropertiesID, p, std::nullopt, id, &stat);
        if (stat != SUCCESS_) Stop("Arsenic_Processes - Module WaterProperties. " + std::string(error));
        return p;
    };
    WaterProperty* particulate = find(ParticulateArsenicID, "ERR02");
    WaterProperty* dissolved = find(DissolvedArsenicID, "ERR03");
    const ArsenicParameters& as = dissolved->Arsenic;
    WaterProperty* salinity = as.Sal ? find(SalinityID, "ERR04") : nullptr;

    const float pp = particulate->Arsenic.Partition;
    const float pd = as.Partition;
    const float dt = coupling.DTInterval;
    const float kdt = as.Rate * dt;
    Array3D<float>& P = particulate->Concentration;
    Array3D<float>& D = dissolved->Concentration;
    const Size3D& w = me.WorkSize;
    // Each cell of an open column from its bottom layer up, each on its own:
    // the rows go to the threads.
    ParallelPairs(w.ILB, w.IUB, w.JLB, w.JUB, w.KLB, w.KUB, 0, 0, [&](int i, int j, int k) {
        if (open(i, j, w.KUB) != 1 || k < floor(i, j)) return;
        float a = pd;
        float b = pp;
        if (salinity) {
            const float S = salinity->Concentration(i, j, k);
            const float X = S <= 36.0f ? S / 1000.0f : 0.036f;
            const float R = std::pow(1.0f + X, as.Coef) * pp / pd;
            a = 1.0f / (R + 1.0f);
            b = R / (R + 1.0f);
        }
        const float F = (a * P(i, j, k) - b * D(i, j, k)) * kdt;
        P(i, j, k) = P(i, j, k) - F;
        D(i, j, k) = D(i, j, k) + F;
    });
    coupling.NextCompute = ModuleTime::TimePlusSeconds(coupling.NextCompute, dt);
    open.GiveBack();
    floor.GiveBack();
}

}  // namespace ModuleWaterProperties
