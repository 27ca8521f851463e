// ModuleHydrodynamic: the residual fields, averages over the simulated time
// of the level, the velocities, the fluxes per unit face width and the layer
// thickness, each step weighted by its duration.
#include "hydrodynamics/Hydrodynamic.h"
#include "hydrodynamics/HydrodynamicOutput.h"

namespace ModuleHydrodynamic {

void ComputeResidual(HydrodynamicObject& HydrodynamicID) {
    HydrodynamicObject& h = HydrodynamicID;
    const double T = h.ResidualTime;
    const double d = h.WaterLevelTimeIncrement;
    if (h.RESIDUAL) {
        const double sum = T + d;
        auto mean = [T, d, sum](double old, double now) { return (T * old + d * now) / sum; };
        const tidra::Size3D& w = h.WorkSize;
        const ModuleMap::MapView& water = h.ExternalMap.WaterPoints;
        const ModuleGeometry::View2DInt& bottom = h.ExternalGeometry.KFloorZ;
        const ModuleGeometry::View3DReal4& thickness = h.ExternalGeometry.CellThickness;
        const ModuleHorizontalGrid::View2D& widthU = h.ExternalGrid.UFaceLength;
        const ModuleHorizontalGrid::View2D& widthV = h.ExternalGrid.VFaceLength;
        // The level of each water column, then its layers from the bottom
        // layer up, layer by layer so that the arrays are walked in order.
        for (int j = w.JLB; j <= w.JUB; ++j)
            for (int i = w.ILB; i <= w.IUB; ++i)
                if (water(i, j, w.KUB) == 1)
                    h.ResidualWaterLevel(i, j) =
                        static_cast<float>(mean(h.ResidualWaterLevel(i, j), h.WaterLevel(i, j)));
        for (int k = w.KLB; k <= w.KUB; ++k)
            for (int j = w.JLB; j <= w.JUB; ++j)
                for (int i = w.ILB; i <= w.IUB; ++i) {
                    if (water(i, j, w.KUB) != 1 || k < bottom(i, j)) continue;
                    h.ResidualVelocityU(i, j, k) =
                        static_cast<float>(mean(h.ResidualVelocityU(i, j, k), h.VelocityU(i, j, k)));
                    h.ResidualVelocityV(i, j, k) =
                        static_cast<float>(mean(h.ResidualVelocityV(i, j, k), h.VelocityV(i, j, k)));
                    h.ResidualVelocityW(i, j, k) =
                        static_cast<float>(mean(h.ResidualVelocityW(i, j, k), h.VelocityWFlux(i, j, k)));
                    h.ResidualFluxX(i, j, k) = mean(h.ResidualFluxX(i, j, k), h.WaterFluxX(i, j, k) / widthU(i, j));
                    h.ResidualFluxY(i, j, k) = mean(h.ResidualFluxY(i, j, k), h.WaterFluxY(i, j, k) / widthV(i, j));
                    h.ResidualDistance3(i, j, k) =
                        static_cast<float>(mean(h.ResidualDistance3(i, j, k), thickness(i, j, k)));
                }
    }
    h.ResidualTime = static_cast<float>(T + d);
}

}  // namespace ModuleHydrodynamic
