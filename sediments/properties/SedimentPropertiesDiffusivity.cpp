// ModuleSedimentProperties: the diffusivities of a transported property, its
// compute times and the mass consolidation brings to the top layer.
#include "foundation/Runtime.h"
#include "sediments/hydrodynamics/SedimentHydrodynamic.h"
#include "sediments/properties/SedimentProperties.h"
#include "sediments/properties/SedimentPropertiesBorrow.h"

#include <cmath>
#include <string>

namespace ModuleSedimentProperties {

using namespace tidra;
namespace GEO = ModuleGeometry;
namespace HG = ModuleHorizontalGrid;
namespace MAP = ModuleMap;
namespace SH = ModuleSedimentHydrodynamic;

using detail::Lease;
using detail::Take;

namespace {

// Works out the vertical and horizontal diffusivity of one property in the open cells, moves its
// compute time forward and adds consolidation mass to its top layer. Modify_Diffusivity drives the
// first task: it puts the open points into the instance, lets Modify_Turbulence fill the
// velocity-driven part and then adds the molecular part. Grid data and velocities are borrowed
// from other modules and given back at the end of each routine, while results stay in the arrays
// of the property.
std::string Text(std::string_view routine, std::string_view code) {
    return std::string(routine).append(" - ModuleSedimentProperties - ERR").append(code);
}

}  // namespace

// Needs Me.OpenPoints3D to be set beforehand, as Modify_Diffusivity does, since it is not fetched
// here. Cells that are not open keep their earlier turbulent values.
void Modify_Turbulence(SedimentPropertiesHandle ObjSedimentProperties, SedimentProperty& PropertyX) {
    SedimentPropertiesObject& Me = *ObjSedimentProperties;
    const auto text = [](std::string_view code) { return Text("Modify_Turbulence", code); };
    auto faceU = Lease<MAP::MapView>(Me.ObjMap, text("04"));
    auto faceV = Lease<MAP::MapView>(Me.ObjMap, text("05"));
    auto faceW = Lease<MAP::MapView>(Me.ObjMap, text("06"));
    auto W = Lease<SH::View3DReal4>(Me.ObjSedimentHydrodynamic, text("07"));
    auto U = Lease<SH::View3DReal4>(Me.ObjSedimentHydrodynamic, text("08"));
    auto V = Lease<SH::View3DReal4>(Me.ObjSedimentHydrodynamic, text("09"));
    Take(text("01"), [&](int& stat) {
        MAP::GetComputeFaces3D(Me.ObjMap, &faceU.Get(), &faceV.Get(), &faceW.Get(), nullptr, &stat);
    }, faceU, faceV, faceW);
    Take(text("02"), [&](int& stat) {
        SH::GetVerticalVelocitySediment(Me.ObjSedimentHydrodynamic, nullptr, &W.Get(), &stat);
    }, W);
    Take(text("03"), [&](int& stat) {
        SH::GetHorizontalVelocity(Me.ObjSedimentHydrodynamic, &U.Get(), &V.Get(), &stat);
    }, U, V);

    const Array3D<float>& longi = Me.DisperLongi.Field3D;
    const Array3D<float>& trans = Me.DisperTrans.Field3D;
    Array3D<float>& dispersionV = PropertyX.TurbulentDiffusivityV;
    Array3D<float>& dispersionH = PropertyX.TurbulentDiffusivityH;
    const Size3D& s = Me.WorkSize;
    for (int k = s.KLB; k <= s.KUB; ++k)
        for (int j = s.JLB; j <= s.JUB; ++j)
            for (int i = s.ILB; i <= s.IUB; ++i) {
                if (Me.OpenPoints3D(i, j, k) != 1) continue;
                // A face flag of 0 takes the velocity of that face out of the result. The sign is
                // dropped because a flow disperses the property in either direction.
                const float w = std::fabs(static_cast<float>((*faceW)(i, j, k)) * (*W)(i, j, k));
                const float h = std::fabs(static_cast<float>((*faceV)(i, j, k)) * (*V)(i, j, k) +
                                          0.5f * static_cast<float>((*faceU)(i, j, k)) * (*U)(i, j, k));
                // longi weights the flow along the direction computed and trans the flow across
                // it: w = 2, h = 1, longi = 0.1 and trans = 0.01 give 0.21 vertically and 0.12
                // horizontally.
                dispersionV(i, j, k) = w * longi(i, j, k) + h * trans(i, j, k);
                dispersionH(i, j, k) = w * trans(i, j, k) + h * longi(i, j, k);
            }

    faceU.GiveBack();
    faceV.GiveBack();
    faceW.GiveBack();
    W.GiveBack();
    U.GiveBack();
    V.GiveBack();
}

void Modify_Diffusivity(SedimentPropertiesHandle ObjSedimentProperties, SedimentProperty& PropertyX) {
    SedimentPropertiesObject& Me = *ObjSedimentProperties;
    const auto text = [](std::string_view code) { return Text("Modify_Diffusivity", code); };
    auto open = Lease<MAP::MapView>(Me.ObjMap, text("03"));
    auto F = Lease<SH::View3DReal4>(Me.ObjSedimentHydrodynamic, text("04"));
    // The instance shows the open points to the dispersion while they are held.
    ScopeExit hide([&] { Me.OpenPoints3D = {}; });
    Take(text("01"), [&](int& stat) { MAP::GetOpenPoints3D(Me.ObjMap, open.Get(), &stat); }, open);
    Me.OpenPoints3D = *open;
    // Has to run after the open points are set and before the loop below, which adds its two
    // turbulent fields.
    Modify_Turbulence(ObjSedimentProperties, PropertyX);
    Take(text("02"), [&](int& stat) { SH::GetSedimentDiffusionField(Me.ObjSedimentHydrodynamic, F.Get(), &stat); }, F);

    const float molecular = PropertyX.MolDiffusivity;
    const Size3D& s = Me.WorkSize;
    for (int k = s.KLB; k <= s.KUB; ++k)
        for (int j = s.JLB; j <= s.JUB; ++j)
            for (int i = s.ILB; i <= s.IUB; ++i) {
                if (Me.OpenPoints3D(i, j, k) != 1) continue;
                // With a molecular value of 2, a factor of 0.5 and a turbulent part of 0.21, the
                // cell gets 1 + 0.21 = 1.21.
                const float m = molecular * (*F)(i, j, k);
                PropertyX.DiffusivityV(i, j, k) = m + PropertyX.TurbulentDiffusivityV(i, j, k);
                PropertyX.DiffusivityH(i, j, k) = m + PropertyX.TurbulentDiffusivityH(i, j, k);
            }

    // Cleared before the views go back, so that the instance is not left with a view already
    // returned. The ScopeExit does the same when a stop leaves early.
    Me.OpenPoints3D = {};
    open.GiveBack();
    F.GiveBack();
}

void ActualizePropertyComputeTime(SedimentPropertiesHandle ObjSedimentProperties, SedimentProperty& PropertyX) {
    const DateTime T = ObjSedimentProperties->ActualTime;
    if (!PropertyX.Variable || T < PropertyX.NextCompute) return;
    PropertyX.LastCompute = PropertyX.NextCompute;
    // Steps from the planned time and not from ActualTime, so a late call does not shift the
    // schedule: planned 3600, interval 3600 and now 3650 give 7200. One call moves one interval,
    // even when several have passed.
    PropertyX.NextCompute = PropertyX.NextCompute + static_cast<double>(PropertyX.DTInterval);
}

void AddConsolidationMass(SedimentPropertiesHandle ObjSedimentProperties, SedimentProperty& PropertyX) {
    SedimentPropertiesObject& Me = *ObjSedimentProperties;
    const auto text = [](std::string_view code) { return Text("AddConsolidationMass", code); };
    auto water = Lease<MAP::MapView>(Me.ObjMap, text("04"));
    auto A = Lease<HG::View2D>(Me.ObjHorizontalGrid, text("05"));
    auto B = Lease<HG::View2D>(Me.ObjHorizontalGrid, text("06"));
    auto Vd = Lease<SH::View3DReal8>(Me.ObjSedimentHydrodynamic, text("07"));
    Take(text("01"), [&](int& stat) {
        // The outputs are told apart by position alone, so A and B must keep their places among
        // the null arguments.
        HG::GetHorizontalGrid(Me.ObjHorizontalGrid, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &A.Get(), nullptr, nullptr,
                              &B.Get(), &stat);
    }, A, B);
    Take(text("02"), [&](int& stat) { MAP::GetWaterPoints3D(Me.ObjMap, water.Get(), &stat); }, water);
    Take(text("03"), [&](int& stat) { SH::GetDrySedimentVolume(Me.ObjSedimentHydrodynamic, &Vd.Get(), nullptr, &stat); },
         Vd);

    // One contribution per column with water at its top: the column's mass
    // over the top cell's dry volume, so the 2-D field's mass goes in whole.
    const Size3D& s = Me.WorkSize;
    const int top = s.KUB;
    for (int j = s.JLB; j <= s.JUB; ++j)
        for (int i = s.ILB; i <= s.IUB; ++i) {
            // The volume test also protects the division below from zero.
            if ((*water)(i, j, top) != 1 || (*Vd)(i, j, top) <= 0.0) continue;
            const long double mass = static_cast<long double>(Me.ConsolidationMassFlux(i, j)) * (*A)(i, j) * (*B)(i, j);
            // A flux of 0.5 on a 10 by 20 cell is a mass of 100; over a dry volume of 50 it raises
            // the concentration by 2. No time step enters, and a second call adds the mass again.
            PropertyX.Concentration(i, j, top) += static_cast<float>(mass / (*Vd)(i, j, top));
        }

    water.GiveBack();
    A.GiveBack();
    B.GiveBack();
    Vd.GiveBack();
}

}  // namespace ModuleSedimentProperties
