// ModuleHydrodynamic: a time step played back from the hydrodynamic file of
// an earlier run. The level, the horizontal fluxes, the discharge flow and
// the compute faces come from the file's current block; the geometry, the
// velocities and the vertical flow are rebuilt from them.
#include "hydrodynamics/Hydrodynamic.h"
#include "hydrodynamics/HydrodynamicStep.h"

#include "foundation/Runtime.h"

#include <algorithm>

namespace ModuleHydrodynamic {

using namespace tidra;
namespace HF = ModuleHydrodynamicFile;

namespace {

void Check(int stat, const char* code) {
    if (stat != SUCCESS_) Stop(std::string("ReadHydrodynamicFile - ModuleHydrodynamic - ") + code);
}

// The file's field copied element by element over the instance's array.
template <class T, int Rank>
void CopyField(const BoundedView<const T, Rank>& from, BoundedArray<T, Rank>& to) {
    std::copy_n(from.begin(), std::min(from.Size(), to.Size()), to.begin());
}

// Flux over area, in 8 bytes, rounded once; a face without area has no flow.
float FluxVelocity(double flux, float area) {
    if (area == 0.0f) return 0.0f;
    return static_cast<float>(flux / static_cast<double>(area));
}

}  // namespace

void ComputeVelocityFromFluxes(HydrodynamicObject& HydrodynamicID) {
    HydrodynamicObject& h = HydrodynamicID;
    const Size3D& w = h.WorkSize;
    const auto& areaU = h.ExternalGeometry.FaceAreaU;
    const auto& areaV = h.ExternalGeometry.FaceAreaV;
    for (int k = w.KLB; k <= w.KUB; ++k)
        for (int j = w.JLB; j <= w.JUB + 1; ++j)
            for (int i = w.ILB; i <= w.IUB; ++i) h.VelocityU(i, j, k) = FluxVelocity(h.WaterFluxX(i, j, k), areaU(i, j, k));
    for (int k = w.KLB; k <= w.KUB; ++k)
        for (int j = w.JLB; j <= w.JUB; ++j)
            for (int i = w.ILB; i <= w.IUB + 1; ++i)
                h.VelocityV(i, j, k) = FluxVelocity(h.WaterFluxY(i, j, k), areaV(i, j, k));
}

void ReadHydrodynamicFile(HydrodynamicObject& HydrodynamicID) {
    HydrodynamicObject& h = HydrodynamicID;
    HF::HydrodynamicFileHandle file = h.HydroFileInID;
    int stat = -1;
    HF::ModifyHydrodynamicFileInput(file, nullptr, &stat);
    Check(stat, "ERR01");

    Array2DView<const float> level;
    stat = -1;
    HF::GetHydroFileWaterLevel(file, level, &stat);
    Check(stat, "ERR02");
    CopyField(level, h.WaterLevel);
    // The geometry follows the file's level before fluxes become velocities.
    New_Geometry(h);

    Array3DView<const double> fluxX, fluxY, discharges;
    stat = -1;
    HF::GetHydroFileWaterFluxes(file, fluxX, fluxY, discharges, &stat);
    Check(stat, "ERR03");
    CopyField(fluxX, h.WaterFluxX);
    CopyField(fluxY, h.WaterFluxY);
    CopyField(discharges, h.DischargeFlow);
    ComputeVelocityFromFluxes(h);

    Array3DView<const int> facesU, facesV;
    stat = -1;
    HF::GetHydroFileComputeFaces(file, facesU, facesV, &stat);
    Check(stat, "ERR04");
    // The map takes the recorded faces; it must be free of the instance's views.
    ReadUnLock_ModuleMap(h);
    stat = -1;
    ModuleMap::SetComputeFaces3D(h.MapID, facesU, facesV, h.CurrentTime, &stat);
    Check(stat, "ERR05");
    ReadLock_ModuleMap(h);

    UpdateVerticalFlow(h, 2);

    stat = -1;
    HF::UngetHydroFile2Dreal4(file, level, &stat);
    Check(stat, "ERR06");
    stat = -1;
    HF::UngetHydroFile3Dreal8(file, fluxX, &stat);
    Check(stat, "ERR07");
    stat = -1;
    HF::UngetHydroFile3Dreal8(file, fluxY, &stat);
    Check(stat, "ERR08");
    stat = -1;
    HF::UngetHydroFile3Dreal8(file, discharges, &stat);
    Check(stat, "ERR09");
    stat = -1;
    HF::UngetHydroFile3Dinteger(file, facesU, &stat);
    Check(stat, "ERR10");
    stat = -1;
    HF::UngetHydroFile3Dinteger(file, facesV, &stat);
    Check(stat, "ERR11");
}

}  // namespace ModuleHydrodynamic
