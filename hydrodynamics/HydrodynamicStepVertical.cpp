// ModuleHydrodynamic: the vertical update that follows the horizontal water
// fluxes: the vertical water flux of every column by continuity (summed from
// the bottom up), closed in the open-boundary columns, the flux velocity
// through the moving layer interfaces, the vertical velocity in fixed space,
// the open-boundary columns that touch the interior and, with the baroclinic
// radiation, the baroclinic part of the vertical velocity.
#include "hydrodynamics/Hydrodynamic.h"
#include "hydrodynamics/HydrodynamicStep.h"

#include "foundation/EnterDataErrors.h"
#include "foundation/Parallel.h"
#include "foundation/Runtime.h"
#include "foundation/Vectorize.h"

#include <algorithm>

namespace ModuleHydrodynamic {

using namespace tidra;

namespace {

// The rate of change of the water level of a column over the level's step.
double LevelRate(const HydrodynamicObject& h, int i, int j) {
    return (static_cast<double>(h.WaterLevel(i, j)) - static_cast<double>(h.WaterLevelOld(i, j))) /
           static_cast<double>(h.WaterLevelTimeIncrement);
}

// The mean of the velocities of the open faces a and b (0 when both are closed).
// Branch-free, for vector loops: the division is made either way.
inline double OpenMean(int openA, float a, int openB, float b) {
    const int open = openA + openB;
    const double mean = (openA * static_cast<double>(a) + openB * static_cast<double>(b)) / open;
    return open == 0 ? 0.0 : mean;
}

}  // namespace

void Modify_VerticalWaterFlow(HydrodynamicObject& HydrodynamicID, int Iteration) {
    HydrodynamicObject& h = HydrodynamicID;
    float dt = 0.0f;
    int stat = -1;
    ModuleTime::GetComputeTimeStepRatio(h.TimeID, dt, &stat);
    if (stat != SUCCESS_) Stop("Modify_VerticalWaterFlow - ModuleHydrodynamic - ERR00.");
    float storage = 0.0f;
    if (Iteration == 2)
        storage = 1.0f;
    else if (Iteration != 1)
        Stop("Subroutine Modify_VerticalWaterFlow; Module ModuleHydrodynamic. ERR01");

    const Size3D& w = h.WorkSize;
    const auto& facesU = h.ExternalMap.ComputeFacesU;
    const auto& facesV = h.ExternalMap.ComputeFacesV;
    const auto& waterPoints = h.ExternalMap.WaterPoints;
    const auto& volume = h.ExternalGeometry.CellVolume;
    const auto& volumeOld = h.ExternalGeometry.CellVolumeOld;
    // The interface above a cell takes the one below it: k runs upward, outermost.
    ParallelRows(w.JLB, w.JUB, w.KLB, w.KUB, [&](int j, int k) {
        const auto fU = facesU.Row(j, k), fUNext = facesU.Row(j + 1, k), fV = facesV.Row(j, k);
        const auto qX = h.WaterFluxX.Row(j, k), qXNext = h.WaterFluxX.Row(j + 1, k), qY = h.WaterFluxY.Row(j, k);
        const auto qZ = h.WaterFluxZ.Row(j, k), qZAbove = h.WaterFluxZ.Row(j, k + 1);
        const auto vol = volume.Row(j, k), volOld = volumeOld.Row(j, k);
        const auto water = waterPoints.Row(j, k);
        const auto discharge = h.DischargeFlow.Row(j, k);
        for (int i = w.ILB; i <= w.IUB; ++i) {
            double net = fU[i] * qX[i] + qZ[i];
            net -= fUNext[i] * qXNext[i];
            net += fV[i] * qY[i];
            net -= fV[i + 1] * qY[i + 1];
            const double gain = (vol[i] - volOld[i]) * storage / dt;
            qZAbove[i] = water[i] * discharge[i] + net - gain;
        }
    });
}

void ZeroVerticalFluxAtBoundary(HydrodynamicObject& HydrodynamicID) {
    HydrodynamicObject& h = HydrodynamicID;
    const Size3D& w = h.WorkSize;
    const auto& boundary = h.ExternalHorizontalMap.BoundaryPoints;
    ParallelRows(w.JLB, w.JUB, w.KLB + 1, w.KUB + 1, [&](int j, int k) {
        const auto flux = h.WaterFluxZ.Row(j, k);
        const auto open = boundary.Row(j);
        for (int i = w.ILB; i <= w.IUB; ++i) flux[i] *= 1.0 - open[i];
    });
}

void ComputeVerticalFluxVelocity(HydrodynamicObject& HydrodynamicID) {
    HydrodynamicObject& h = HydrodynamicID;
    const Size3D& w = h.WorkSize;
    const auto& widthX = h.ExternalGrid.CellWidthX;
    const auto& widthY = h.ExternalGrid.CellWidthY;
    ParallelRows(w.JLB, w.JUB, w.KLB, w.KUB + 1, [&](int j, int k) {
        const auto velocity = h.VelocityWFlux.Row(j, k);
        const auto flux = h.WaterFluxZ.Row(j, k);
        const auto wX = widthX.Row(j), wY = widthY.Row(j);
        for (int i = w.ILB; i <= w.IUB; ++i) velocity[i] = static_cast<float>(flux[i] / wX[i] / wY[i]);
    });
}

void ComputeVerticalVelocity(HydrodynamicObject& HydrodynamicID, bool VolumeTerm, bool SlopeTerm) {
    HydrodynamicObject& h = HydrodynamicID;
    const Size3D& w = h.WorkSize;
    const auto& facesU = h.ExternalMap.ComputeFacesU;
    const auto& facesV = h.ExternalMap.ComputeFacesV;
    const auto& facesW = h.ExternalMap.ComputeFacesW;
    const auto& waterPoints = h.ExternalMap.WaterPoints;
    const auto& boundary = h.ExternalHorizontalMap.BoundaryPoints;
    const auto& volume = h.ExternalGeometry.CellVolume;
    const auto& volumeOld = h.ExternalGeometry.CellVolumeOld;
    const auto& szz = h.ExternalGeometry.SZZ;
    const auto& thickness = h.ExternalGeometry.CellThickness;
    const auto& widthX = h.ExternalGrid.CellWidthX;
    const auto& widthY = h.ExternalGrid.CellWidthY;
    const auto& centreX = h.ExternalGrid.CenterDistanceX;
    const auto& centreY = h.ExternalGrid.CenterDistanceY;
    const double dt = h.WaterLevelTimeIncrement;
    const double levelDt = static_cast<double>(h.WaterLevelTimeIncrement);
    const int ILB = w.ILB, IUB = w.IUB, KUB = w.KUB;
    // Columns are independent: each thread takes a block of them and walks it
    // layer by layer, upward, keeping in Gained the sum over the layers below
    // of each column (the same additions in the same order as column by column).
    ParallelBlocks(w.JLB, w.JUB, [&](int jFirst, int jLast) {
        for (int j = jFirst; j <= jLast; ++j) {
            const auto water = waterPoints.Row(j, KUB);
            const auto level = h.WaterLevel.Row(j), levelOld = h.WaterLevelOld.Row(j);
            const auto top = h.VelocityW.Row(j, KUB + 1);
            const auto gained = h.VerticalVelocityGained.Row(j);
            for (int i = ILB; i <= IUB; ++i) {
                gained[i] = 0.0f;  // minus the volume gained below, per area and time (4 bytes)
                if (water[i] == 1)
                    top[i] = static_cast<float>((static_cast<double>(level[i]) - static_cast<double>(levelOld[i])) /
                                                levelDt);
            }
        }
        for (int k = w.KLB; k <= KUB; ++k)
            for (int j = jFirst; j <= jLast; ++j) {
                const auto fW = facesW.Row(j, k), fWEast = facesW.Row(j + 1, k), fWWest = facesW.Row(j - 1, k);
                const auto vol = volume.Row(j, k - 1), volOld = volumeOld.Row(j, k - 1);
                const auto wX = widthX.Row(j), wY = widthY.Row(j);
                const auto bound = boundary.Row(j);
                const auto zBelow = szz.Row(j, k - 1), zEast = szz.Row(j + 1, k - 1), zWest = szz.Row(j - 1, k - 1);
                const auto cX = centreX.Row(j), cXWest = centreX.Row(j - 1), cY = centreY.Row(j);
                const auto thickBelow = thickness.Row(j, k - 1), thick = thickness.Row(j, k);
                const auto fU = facesU.Row(j, k), fUEast = facesU.Row(j + 1, k);
                const auto fUBelow = facesU.Row(j, k - 1), fUEastBelow = facesU.Row(j + 1, k - 1);
                const auto u = h.VelocityU.Row(j, k), uEast = h.VelocityU.Row(j + 1, k);
                const auto uBelow = h.VelocityU.Row(j, k - 1), uEastBelow = h.VelocityU.Row(j + 1, k - 1);
                const auto fV = facesV.Row(j, k), fVBelow = facesV.Row(j, k - 1);
                const auto v = h.VelocityV.Row(j, k), vBelow = h.VelocityV.Row(j, k - 1);
                const auto fluxVelocity = h.VelocityWFlux.Row(j, k);
                const auto out = h.VelocityW.Row(j, k);
                const auto gained = h.VerticalVelocityGained.Row(j);
                // Every element is computed and only the open faces keep theirs,
                // so that the row runs in vector instructions.
                TIDRA_INDEPENDENT
                for (int i = ILB; i <= IUB; ++i) {
                    const bool face = fW[i] == 1;
                    const float volumeGained =
                        static_cast<float>(gained[i] - ((vol[i] - volOld[i]) / wX[i] / wY[i]) / dt);
                    const float gainedNow = All(face, VolumeTerm) ? volumeGained : gained[i];
                    gained[i] = gainedNow;
                    const bool slope = All(SlopeTerm, bound[i] != 1);
                    const double za = zBelow[i];
                    const int east = fWEast[i], west = fWWest[i];
                    const int north = fW[i + 1], south = fW[i - 1];
                    const double ze = east * static_cast<double>(zEast[i]) + (1 - east) * za;
                    const double zw = west * static_cast<double>(zWest[i]) + (1 - west) * za;
                    const double zn = north * static_cast<double>(zBelow[i + 1]) + (1 - north) * za;
                    const double zs = south * static_cast<double>(zBelow[i - 1]) + (1 - south) * za;
                    const double dx = west * static_cast<double>(cXWest[i]) + east * static_cast<double>(cX[i]);
                    const double dy = south * static_cast<double>(cY[i - 1]) + north * static_cast<double>(cY[i]);
                    const double gradientX = (ze - zw) / dx, gradientY = (zn - zs) / dy;
                    const double slopeX = All(slope, dx != 0.0) ? gradientX : 0.0;
                    const double slopeY = All(slope, dy != 0.0) ? gradientY : 0.0;
                    const double below = thickBelow[i], above = thick[i];
                    const double uk = OpenMean(fU[i], u[i], fUEast[i], uEast[i]);
                    const double ukm = OpenMean(fUBelow[i], uBelow[i], fUEastBelow[i], uEastBelow[i]);
                    const double vk = OpenMean(fV[i], v[i], fV[i + 1], v[i + 1]);
                    const double vkm = OpenMean(fVBelow[i], vBelow[i], fVBelow[i + 1], vBelow[i + 1]);
                    const double meanX = (uk * below + above * ukm) / (below + above);
                    const double meanY = (vk * below + above * vkm) / (below + above);
                    const double velocityX = slope ? meanX : 0.0, velocityY = slope ? meanY : 0.0;
                    const float value = static_cast<float>(
                        ((static_cast<double>(fluxVelocity[i]) - gainedNow) - velocityX * slopeX) - velocityY * slopeY);
                    out[i] = face ? value : out[i];
                }
            }
    });
}

void OpenBoundaryVerticalVelocity(HydrodynamicObject& HydrodynamicID, const tidra::Array3DView<const double>& FluxA,
                                  const tidra::Array3DView<const double>& FluxB, int I, int J, int di, int dj,
                                  int Flag) {
    HydrodynamicObject& h = HydrodynamicID;
    const int ib = I - di * (1 - Flag);
    const int jb = J - dj * (1 - Flag);
    const int s = 2 * Flag - 1;
    const int io = I + s * di;
    const int jo = J + s * dj;
    const int kub = h.WorkSize.KUB;
    const auto& szz = h.ExternalGeometry.SZZ;
    const int kb = h.ExternalGeometry.KFloorZ(ib, jb);
    const double bottom = szz(ib, jb, kb - 1);
    const double depth = bottom - static_cast<double>(szz(ib, jb, kub));
    double total = 0.0;
    for (int k = kb; k <= kub; ++k) total += FluxA(I, J, k);
    const double rate = LevelRate(h, ib, jb);
    float baroclinic = 0.0f;
    for (int k = kb + 1; k <= kub + 1; ++k) {
        // The share of the level change that interface k carries, linear in height.
        const double share = ((bottom - szz(ib, jb, k - 1)) * rate) / depth;
        double t = 0.0;
        if (h.BAROCLINIC_RADIATION == 1) {
            const double layerShare =
                ((static_cast<double>(szz(ib, jb, k - 2)) - szz(ib, jb, k - 1)) / depth) * total;
            const double net = s * ((FluxA(I, J, k - 1) - layerShare) - FluxA(io, jo, k - 1)) + FluxB(ib, jb, k - 1) -
                               FluxB(ib + dj, jb + di, k - 1);
            const double widthX = h.ExternalGrid.CellWidthX(ib, jb);
            const double widthY = h.ExternalGrid.CellWidthY(ib, jb);
            baroclinic = static_cast<float>(net / widthX / widthY + baroclinic);
            t = baroclinic;
        }
        const float flux = static_cast<float>((share + t) - h.VelocityW(ib, jb, k));
        h.VelocityWFlux(ib, jb, k) = flux;
        h.VelocityW(ib, jb, k) = static_cast<float>(share + t);
        h.WaterFluxZ(ib, jb, k) = static_cast<double>(flux) * h.ExternalGrid.CellWidthX(ib, jb) *
                                  h.ExternalGrid.CellWidthY(ib, jb);
    }
}

void ComputeBaroclinicVerticalVelocity(HydrodynamicObject& HydrodynamicID, int Iteration) {
    HydrodynamicObject& h = HydrodynamicID;
    if (Iteration == 1)
        std::copy(h.BaroclinicVelocityW.begin(), h.BaroclinicVelocityW.end(), h.BaroclinicVelocityWOld.begin());
    const Size3D& w = h.WorkSize;
    const auto& facesW = h.ExternalMap.ComputeFacesW;
    const auto& szz = h.ExternalGeometry.SZZ;
    const auto& kFloor = h.ExternalGeometry.KFloorZ;
    // Column by column as written, walked layer by layer: each interface
    // above a column's bottom layer, of each column with an open top face.
    ParallelRows(w.JLB, w.JUB, w.KLB + 1, w.KUB, [&](int j, int k) {
        const auto open = facesW.Row(j, w.KUB);
        const auto floor = kFloor.Row(j);
        const auto surface = szz.Row(j, w.KUB), below = szz.Row(j, k - 1);
        const auto vertical = h.VelocityW.Row(j, k);
        const auto out = h.BaroclinicVelocityW.Row(j, k);
        for (int i = w.ILB; i <= w.IUB; ++i) {
            if (open[i] != 1 || k < floor[i] + 1) continue;
            const double bottom = szz(i, j, floor[i] - 1);
            const double depth = bottom - static_cast<double>(surface[i]);
            const double rate = LevelRate(h, i, j);
            out[i] = static_cast<float>(vertical[i] - (rate * (bottom - below[i])) / depth);
        }
    });
}

void UpdateVerticalVelocity(HydrodynamicObject& HydrodynamicID, int Iteration) {
    HydrodynamicObject& h = HydrodynamicID;
    if (Iteration != 1 && Iteration != 2)
        ModuleEnterData::ReportError(ModuleEnterData::FATAL, ModuleEnterData::INTERNAL,
                                     "VertAdvectionSubModel - Hydrodynamic - ERR01");
    ComputeVerticalVelocity(h, Iteration == 2, true);
    if (h.BAROCLINIC_RADIATION != 0) ComputeBaroclinicVerticalVelocity(h, Iteration);

    // Each interior open-boundary face sets the column of its boundary cell,
    // reading nothing another cell's faces set: row jb of cells takes the
    // faces U (i, jb) and U (i, jb + 1) of its cells, then the faces V in
    // its row, so that each cell sees its faces in the order of a plain walk
    // of the faces U and then of the faces V. The row below the first (a
    // U face whose boundary cell lies there) is a row of cells too.
    const Size3D& w = h.WorkSize;
    const auto& boundary = h.ExternalHorizontalMap.BoundaryPoints;
    const auto& interiorU = h.ExternalHorizontalMap.InteriorBoundaryFacesU;
    const auto& interiorV = h.ExternalHorizontalMap.InteriorBoundaryFacesV;
    const auto& facesU = h.ExternalMap.ComputeFacesU;
    const auto& facesV = h.ExternalMap.ComputeFacesV;
    const Array3DView<const double> fluxX(h.WaterFluxX), fluxY(h.WaterFluxY);
    ParallelFor(w.JLB - 1, w.JUB, [&](int jb) {
        // Faces U (i, jb), whose boundary cell is on their side, and (i, jb + 1).
        if (jb >= w.JLB) {
            const auto interior = interiorU.Row(jb), open = facesU.Row(jb, w.KUB), cell = boundary.Row(jb);
            for (int i = w.ILB; i <= w.IUB; ++i)
                if (interior[i] == 1 && open[i] == 1 && cell[i] == 1)
                    OpenBoundaryVerticalVelocity(h, fluxX, fluxY, i, jb, 0, 1, 1);
        }
        if (jb < w.JUB) {
            const auto interior = interiorU.Row(jb + 1), open = facesU.Row(jb + 1, w.KUB);
            const auto cell = boundary.Row(jb + 1);
            for (int i = w.ILB; i <= w.IUB; ++i)
                if (interior[i] == 1 && open[i] == 1 && cell[i] != 1)
                    OpenBoundaryVerticalVelocity(h, fluxX, fluxY, i, jb + 1, 0, 1, 0);
        }
        if (jb < w.JLB) return;
        const auto interior = interiorV.Row(jb), open = facesV.Row(jb, w.KUB), cell = boundary.Row(jb);
        for (int i = w.ILB; i <= w.IUB; ++i)
            if (interior[i] == 1 && open[i] == 1)
                OpenBoundaryVerticalVelocity(h, fluxY, fluxX, i, jb, 1, 0, cell[i] == 1 ? 1 : 0);
    });
}

void UpdateVerticalFlow(HydrodynamicObject& HydrodynamicID, int Iteration) {
    Modify_VerticalWaterFlow(HydrodynamicID, Iteration);
    ZeroVerticalFluxAtBoundary(HydrodynamicID);
    ComputeVerticalFluxVelocity(HydrodynamicID);
    UpdateVerticalVelocity(HydrodynamicID, Iteration);
}

}  // namespace ModuleHydrodynamic
