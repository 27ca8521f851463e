// ModuleHydrodynamic: the Blumberg-Kantha open boundary of the water-level
// system. Every open-boundary cell radiates its level outwards with the
// shallow-water celerity of the face towards its interior neighbour and relaxes
// towards the imposed level with its own time lag:
//   d(eta)/dt + c d(eta)/dn = -(eta - imposed) / lag.
// The radiation is implicit when the neighbour lies along the sweep, explicit
// (old levels) otherwise; a cell without an interior neighbour takes the
// imposed level.
#include "hydrodynamics/Hydrodynamic.h"
#include "hydrodynamics/HydrodynamicStep.h"
#include "hydrodynamics/HydrodynamicStepRadiation.h"

#include "foundation/Runtime.h"

#include <cmath>

namespace ModuleHydrodynamic {

using namespace tidra;

void WaterLevel_BlumbergKantha(HydrodynamicObject& HydrodynamicID) {
    HydrodynamicObject& h = HydrodynamicID;
    namespace OB = ModuleOpenBoundary;
    int stat = UNDEFINED_ERR_;
    OB::Modify_OpenBoundary(h.OpenBoundaryID, h.CurrentTime, &stat);
    if (stat != SUCCESS_) Stop("Sub. WaterLevel_BlumbergKantha - ModuleHydrodynamic - ERR01.");
    OB::View2D imposed;
    stat = UNDEFINED_ERR_;
    OB::GetImposedElevation(h.OpenBoundaryID, imposed, &stat);
    if (stat != SUCCESS_) Stop("Sub. WaterLevel_BlumbergKantha - ModuleHydrodynamic - ERR02.");

    const Size3D& w = h.WorkSize;
    const int di = h.di, dj = h.dj;
    const auto& boundary = h.ExternalHorizontalMap.BoundaryPoints;
    const auto& facesU = h.ExternalHorizontalMap.InteriorBoundaryFacesU;
    const auto& facesV = h.ExternalHorizontalMap.InteriorBoundaryFacesV;
    const auto& along = h.InteriorBoundaryFacesAlong;
    const auto& distanceX = h.ExternalGrid.CenterDistanceX;
    const auto& distanceY = h.ExternalGrid.CenterDistanceY;
    const auto& columnU = h.ExternalGeometry.WaterColumnFaceU;
    const auto& columnV = h.ExternalGeometry.WaterColumnFaceV;
    const double dt = h.WaterLevelTimeIncrement;

    for (int j = w.JLB; j <= w.JUB; ++j) {
        for (int i = w.ILB; i <= w.IUB; ++i) {
            if (boundary(i, j) != 1) continue;
            // The interior neighbour: the first interior face of west, east,
            // south, north; s = 1 when the neighbour lies ahead.
            int ni = 0, nj = 0, s = 0;
            double distance = 0.0, column = 0.0;
            if (facesU(i, j) == 1) {
                nj = -1, s = 0, distance = distanceX(i, j - 1), column = columnU(i, j);
            } else if (facesU(i, j + 1) == 1) {
                nj = 1, s = 1, distance = distanceX(i, j), column = columnU(i, j + 1);
            } else if (facesV(i, j) == 1) {
                ni = -1, s = 0, distance = distanceY(i - 1, j), column = columnV(i, j);
            } else if (facesV(i + 1, j) == 1) {
                ni = 1, s = 1, distance = distanceY(i, j), column = columnV(i + 1, j);
            } else {
                h.WaterLevelRightSide(i, j) = imposed(i, j);
                h.WaterLevelLowerDiagonal(i, j) = 0.0f;
                h.WaterLevelDiagonal(i, j) = 1.0;
                h.WaterLevelUpperDiagonal(i, j) = 0.0f;
                continue;
            }
            const double c = std::sqrt(static_cast<double>(Gravity) * column);
            const double alpha = dt / h.TimeLag(i, j);
            const double beta = dt * c / distance;
            const double old = h.WaterLevelOld(i, j);
            if (along(i, j) == 1 || along(i + di, j + dj) == 1) {
                h.WaterLevelRightSide(i, j) = static_cast<float>(alpha * imposed(i, j) + old);
                h.WaterLevelDiagonal(i, j) = (alpha + 1.0) + beta;
                // The neighbour behind couples through D, the one ahead through F.
                h.WaterLevelLowerDiagonal(i, j) = s == 0 ? static_cast<float>(-beta) : 0.0f;
                h.WaterLevelUpperDiagonal(i, j) = s == 1 ? static_cast<float>(-beta) : 0.0f;
            } else {
                const double neighbour = h.WaterLevelOld(i + ni, j + nj);
                h.WaterLevelRightSide(i, j) = static_cast<float>(
                    s * beta * neighbour + (alpha * imposed(i, j) + (1.0 - beta) * old + (1 - s) * beta * neighbour));
                h.WaterLevelDiagonal(i, j) = alpha + 1.0;
                h.WaterLevelLowerDiagonal(i, j) = 0.0f;
                h.WaterLevelUpperDiagonal(i, j) = 0.0f;
            }
        }
    }

    stat = UNDEFINED_ERR_;
    OB::UngetOpenBoundary2D(h.OpenBoundaryID, imposed, &stat);
    if (stat != SUCCESS_) Stop("Sub. WaterLevel_BlumbergKantha - ModuleHydrodynamic - ERR05.");
}

}  // namespace ModuleHydrodynamic
