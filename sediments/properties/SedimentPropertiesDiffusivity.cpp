// ModuleSedimentProperties: the diffusivities of a transported property, its
// compute times and the mass consolidation brings to the top layer.
#include "foundation/Runtime.h"
#include "sediments/hydrodynamics/SedimentHydrodynamic.h"
#include "sediments/properties/SedimentProperties.h"
#include "sediments/properties/SedimentPropertiesBorrow.h"

#include <cmath>

namespace ModuleSedimentProperties {

using namespace tidra;
namespace GEO = ModuleGeometry;
namespace HG = ModuleHorizontalGrid;
namespace MAP = ModuleMap;
namespace SH = ModuleSedimentHydrodynamic;

using detail::Given;
using detail::Lent;

void Modify_Turbulence(SedimentPropertiesHandle ObjSedimentProperties, SedimentProperty& PropertyX) {
    SedimentPropertiesObject& Me = *ObjSedimentProperties;
    MAP::MapView faceU, faceV, faceW;
    SH::View3DReal4 W, U, V;
    int stat = -1;
    MAP::GetComputeFaces3D(Me.ObjMap, &faceU, &faceV, &faceW, nullptr, &stat);
    Lent(stat, "Modify_Turbulence - ModuleSedimentProperties - ERR01", faceU, faceV, faceW);
    stat = -1;
    SH::GetVerticalVelocitySediment(Me.ObjSedimentHydrodynamic, nullptr, &W, &stat);
    Lent(stat, "Modify_Turbulence - ModuleSedimentProperties - ERR02", W);
    stat = -1;
    SH::GetHorizontalVelocity(Me.ObjSedimentHydrodynamic, &U, &V, &stat);
    Lent(stat, "Modify_Turbulence - ModuleSedimentProperties - ERR03", U, V);

    const Array3D<float>& longi = Me.DisperLongi.Field3D;
    const Array3D<float>& trans = Me.DisperTrans.Field3D;
    Array3D<float>& dispersionV = PropertyX.TurbulentDiffusivityV;
    Array3D<float>& dispersionH = PropertyX.TurbulentDiffusivityH;
    const Size3D& s = Me.WorkSize;
    for (int k = s.KLB; k <= s.KUB; ++k)
        for (int j = s.JLB; j <= s.JUB; ++j)
            for (int i = s.ILB; i <= s.IUB; ++i) {
                if (Me.OpenPoints3D(i, j, k) != 1) continue;
                const float w = std::fabs(static_cast<float>(faceW(i, j, k)) * W(i, j, k));
                const float h = std::fabs(static_cast<float>(faceV(i, j, k)) * V(i, j, k) +
                                          0.5f * static_cast<float>(faceU(i, j, k)) * U(i, j, k));
                dispersionV(i, j, k) = w * longi(i, j, k) + h * trans(i, j, k);
                dispersionH(i, j, k) = w * trans(i, j, k) + h * longi(i, j, k);
            }

    stat = -1;
    MAP::UngetMap3D(Me.ObjMap, faceU, &stat);
    Given(stat, "Modify_Turbulence - ModuleSedimentProperties - ERR04");
    stat = -1;
    MAP::UngetMap3D(Me.ObjMap, faceV, &stat);
    Given(stat, "Modify_Turbulence - ModuleSedimentProperties - ERR05");
    stat = -1;
    MAP::UngetMap3D(Me.ObjMap, faceW, &stat);
    Given(stat, "Modify_Turbulence - ModuleSedimentProperties - ERR06");
    stat = -1;
    SH::UngetSedHydrodynamic3Dreal4(Me.ObjSedimentHydrodynamic, W, &stat);
    Given(stat, "Modify_Turbulence - ModuleSedimentProperties - ERR07");
    stat = -1;
    SH::UngetSedHydrodynamic3Dreal4(Me.ObjSedimentHydrodynamic, U, &stat);
    Given(stat, "Modify_Turbulence - ModuleSedimentProperties - ERR08");
    stat = -1;
    SH::UngetSedHydrodynamic3Dreal4(Me.ObjSedimentHydrodynamic, V, &stat);
    Given(stat, "Modify_Turbulence - ModuleSedimentProperties - ERR09");
}

void Modify_Diffusivity(SedimentPropertiesHandle ObjSedimentProperties, SedimentProperty& PropertyX) {
    SedimentPropertiesObject& Me = *ObjSedimentProperties;
    int stat = -1;
    MAP::GetOpenPoints3D(Me.ObjMap, Me.OpenPoints3D, &stat);
    Lent(stat, "Modify_Diffusivity - ModuleSedimentProperties - ERR01", Me.OpenPoints3D);
    Modify_Turbulence(ObjSedimentProperties, PropertyX);
    SH::View3DReal4 F;
    stat = -1;
    SH::GetSedimentDiffusionField(Me.ObjSedimentHydrodynamic, F, &stat);
    Lent(stat, "Modify_Diffusivity - ModuleSedimentProperties - ERR02", F);

    const float molecular = PropertyX.MolDiffusivity;
    const Size3D& s = Me.WorkSize;
    for (int k = s.KLB; k <= s.KUB; ++k)
        for (int j = s.JLB; j <= s.JUB; ++j)
            for (int i = s.ILB; i <= s.IUB; ++i) {
                if (Me.OpenPoints3D(i, j, k) != 1) continue;
                const float m = molecular * F(i, j, k);
                PropertyX.DiffusivityV(i, j, k) = m + PropertyX.TurbulentDiffusivityV(i, j, k);
                PropertyX.DiffusivityH(i, j, k) = m + PropertyX.TurbulentDiffusivityH(i, j, k);
            }

    stat = -1;
    MAP::UngetMap3D(Me.ObjMap, Me.OpenPoints3D, &stat);
    Given(stat, "Modify_Diffusivity - ModuleSedimentProperties - ERR03");
    stat = -1;
    SH::UngetSedHydrodynamic3Dreal4(Me.ObjSedimentHydrodynamic, F, &stat);
    Given(stat, "Modify_Diffusivity - ModuleSedimentProperties - ERR04");
}

void ActualizePropertyComputeTime(SedimentPropertiesHandle ObjSedimentProperties, SedimentProperty& PropertyX) {
    const DateTime T = ObjSedimentProperties->ActualTime;
    if (!PropertyX.Variable || T < PropertyX.NextCompute) return;
    PropertyX.LastCompute = PropertyX.NextCompute;
    PropertyX.NextCompute = PropertyX.NextCompute + static_cast<double>(PropertyX.DTInterval);
}

void AddConsolidationMass(SedimentPropertiesHandle ObjSedimentProperties, SedimentProperty& PropertyX) {
    SedimentPropertiesObject& Me = *ObjSedimentProperties;
    HG::View2D A, B;
    int stat = -1;
    HG::GetHorizontalGrid(Me.ObjHorizontalGrid, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &A, nullptr, nullptr, &B,
                          &stat);
    Lent(stat, "AddConsolidationMass - ModuleSedimentProperties - ERR01", A, B);
    MAP::MapView water;
    stat = -1;
    MAP::GetWaterPoints3D(Me.ObjMap, water, &stat);
    Lent(stat, "AddConsolidationMass - ModuleSedimentProperties - ERR02", water);
    SH::View3DReal8 Vd;
    stat = -1;
    SH::GetDrySedimentVolume(Me.ObjSedimentHydrodynamic, &Vd, nullptr, &stat);
    Lent(stat, "AddConsolidationMass - ModuleSedimentProperties - ERR03", Vd);

    // One contribution per column with water at its top: the column's mass
    // over the top cell's dry volume, so the 2-D field's mass goes in whole.
    const Size3D& s = Me.WorkSize;
    const int top = s.KUB;
    for (int j = s.JLB; j <= s.JUB; ++j)
        for (int i = s.ILB; i <= s.IUB; ++i) {
            if (water(i, j, top) != 1 || Vd(i, j, top) <= 0.0) continue;
            const long double mass = static_cast<long double>(Me.ConsolidationMassFlux(i, j)) * A(i, j) * B(i, j);
            PropertyX.Concentration(i, j, top) += static_cast<float>(mass / Vd(i, j, top));
        }

    stat = -1;
    MAP::UngetMap3D(Me.ObjMap, water, &stat);
    Given(stat, "AddConsolidationMass - ModuleSedimentProperties - ERR04");
    stat = -1;
    HG::UngetHorizontalGrid(Me.ObjHorizontalGrid, A, &stat);
    Given(stat, "AddConsolidationMass - ModuleSedimentProperties - ERR05");
    stat = -1;
    HG::UngetHorizontalGrid(Me.ObjHorizontalGrid, B, &stat);
    Given(stat, "AddConsolidationMass - ModuleSedimentProperties - ERR06");
    stat = -1;
    SH::UngetSedHydrodynamic3Dreal8(Me.ObjSedimentHydrodynamic, Vd, &stat);
    Given(stat, "AddConsolidationMass - ModuleSedimentProperties - ERR07");
}

}  // namespace ModuleSedimentProperties
