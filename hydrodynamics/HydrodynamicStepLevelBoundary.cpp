// ModuleHydrodynamic: the imposed open-boundary level of the water-level
// system and the cyclic boundary of the level and of the velocity.
#include "hydrodynamics/Hydrodynamic.h"
#include "hydrodynamics/HydrodynamicStepLevel.h"

#include "foundation/EnterDataErrors.h"
#include "foundation/Parallel.h"
#include "foundation/Runtime.h"

#include <string>

namespace ModuleHydrodynamic {

using namespace tidra;
using H = HydrodynamicObject;

namespace {

// Widens a 4-byte value so that the arithmetic on it runs in 8 bytes and is rounded once, when the
// result is stored.
double D(float x) { return static_cast<double>(x); }

// The rows of the open-boundary points become level = L; with keepUnset, a
// point where L holds the null value (a son's boundary cell without an open
// face, to which the father gives no level) keeps the level it has.
void ImposeLevel(H& h, const Array2DView<const float>& L, bool keepUnset = false) {
    const Size3D& w = h.WorkSize;
    const ModuleHorizontalMap::MapView& boundary = h.ExternalHorizontalMap.BoundaryPoints;
    // Each j writes only its own row of the system, so the rows can be worked on in any order.
    ParallelFor(w.JLB, w.JUB, [&](int j) {
        const auto open = boundary.Row(j);
        const auto imposed = L.Row(j);
        const auto level = h.WaterLevel.Row(j);
        const auto right = h.WaterLevelRightSide.Row(j), lower = h.WaterLevelLowerDiagonal.Row(j);
        const auto upper = h.WaterLevelUpperDiagonal.Row(j);
        const auto diagonal = h.WaterLevelDiagonal.Row(j);
        for (int i = w.ILB; i <= w.IUB; ++i) {
            // B, 1 at an open-boundary point and 0 elsewhere, switches the row without a branch.
            // With B = 1 and a value of 1.5 the row becomes 0, 1, 0 with right side 1.5, so the
            // solve returns 1.5 whatever the neighbours hold. With B = 0 the four coefficients
            // keep what the assembly gave them.
            const double B = static_cast<double>(open[i]);
            // The null test is an exact comparison. Without it the null value itself would be
            // imposed as a level.
            const float value = keepUnset && imposed[i] == NullReal ? level[i] : imposed[i];
            right[i] = static_cast<float>((1.0 - B) * D(right[i]) + B * D(value));
            lower[i] = static_cast<float>((1.0 - B) * D(lower[i]));
            diagonal[i] = B * 1.0 + (1.0 - B) * diagonal[i];
            upper[i] = static_cast<float>((1.0 - B) * D(upper[i]));
        }
    });
}

// Column j of the level as a periodic system: row ILB repeats the equation of
// cell IUB - 1 and row IUB that of cell ILB + 1.
void SolvePeriodicColumn(H& h, int j) {
    const int ILB = h.WorkSize.ILB;
    const int IUB = h.WorkSize.IUB;
    Array2D<double>& M = h.CyclicMatrix;
    Array1D<float>& R = h.CyclicRHS;
    // The interior rows are the assembled equations unchanged; only the two end rows are replaced
    // below.
    for (int i = ILB + 1; i <= IUB - 1; ++i) {
        M(i, i - 1) = D(h.WaterLevelLowerDiagonal(i, j));
        M(i, i) = h.WaterLevelDiagonal(i, j);
        M(i, i + 1) = D(h.WaterLevelUpperDiagonal(i, j));
        R(i) = h.WaterLevelRightSide(i, j);
    }
    // Cells ILB and IUB - 1 are the same point of the period, as are ILB + 1 and IUB, so
    // coefficients that would fall outside the column wrap round. With ILB = 1 and IUB = 10, row 1
    // takes the equation of cell 9 with entries in columns 8, 1 and 2, and row 10 takes that of
    // cell 2 with entries in columns 9, 10 and 3.
    M(ILB, IUB - 2) = D(h.WaterLevelLowerDiagonal(IUB - 1, j));
    M(ILB, ILB) = h.WaterLevelDiagonal(IUB - 1, j);
    M(ILB, ILB + 1) = D(h.WaterLevelUpperDiagonal(IUB - 1, j));
    R(ILB) = h.WaterLevelRightSide(IUB - 1, j);
    M(IUB, IUB - 1) = D(h.WaterLevelLowerDiagonal(ILB + 1, j));
    M(IUB, IUB) = h.WaterLevelDiagonal(ILB + 1, j);
    M(IUB, ILB + 2) = D(h.WaterLevelUpperDiagonal(ILB + 1, j));
    R(IUB) = h.WaterLevelRightSide(ILB + 1, j);

    Array1DView<const float> x;
    int stat = -1;
    ModuleLUD::LUD(h.CyclicLUDID, M, R, x, &stat);
    if (stat != SUCCESS_)
        ModuleEnterData::ReportError(ModuleEnterData::FATAL, ModuleEnterData::INTERNAL,
                                     "WaterLevel_CycleBoundary - Hydrodynamic - ERR01");
    for (int i = ILB; i <= IUB; ++i) h.WaterLevel(i, j) = x(i);
    // The assembly writes just three entries per row and counts on zeros everywhere else, so the
    // shared work arrays are left cleared for the next column.
    M.Fill(0.0);
    R.Fill(0.0f);
}

}  // namespace

// Chooses where the boundary level comes from and leaves the rest to ImposeLevel. Only the rows of
// the system change here; WaterLevel itself takes the imposed value when the system is solved.
void WaterLevel_ImposedWave(HydrodynamicObject& HydrodynamicID) {
    H& h = HydrodynamicID;
    // The texts are made only when a stop comes: the step allocates nothing.
    auto stop = [](const char* code) {
        Stop(std::string("Sub. WaterLevel_ImposedWave - ModuleHydrodynamic - ") + code);
    };
    // A submodel takes its level from the father alone and returns before the open boundary is
    // consulted. The father's values must have been set beforehand, otherwise the run stops.
    if (h.SUBMODEL) {
        if (!h.FatherValuesSet) stop("ERR01a.");
        ImposeLevel(h, h.SubWaterLevel, true);
        return;
    }
    int stat = -1;
    // The open boundary is brought to the current time first, so that the option and the elevation
    // read below belong to this step.
    ModuleOpenBoundary::Modify_OpenBoundary(h.OpenBoundaryID, h.CurrentTime, &stat);
    if (stat != SUCCESS_) stop("ERR01.");
    bool tide = false;
    ModuleOpenBoundary::GetImposedWaveOption(h.OpenBoundaryID, tide, &stat);
    if (stat != SUCCESS_) stop("ERR02.");
    if (!tide) {
        // Every boundary point keeps the level it has.
        ImposeLevel(h, h.WaterLevel);
        return;
    }
    // The elevation is borrowed from the open boundary: this callback hands it back and the one
    // given to Take obtains it. GiveBack has to follow ImposeLevel, which still reads the view.
    LentView<ModuleOpenBoundary::View2D> imposed(HeaderOf(h.OpenBoundaryID), [&h](ModuleOpenBoundary::View2D& view) {
        int s = -1;
        ModuleOpenBoundary::UngetOpenBoundary2D(h.OpenBoundaryID, view, &s);
        if (s != SUCCESS_) Stop("Sub. WaterLevel_ImposedWave - ModuleHydrodynamic - ERR04.");
    });
    imposed.Take([&h, &stop](ModuleOpenBoundary::View2D& view) {
        int s = -1;
        ModuleOpenBoundary::GetImposedElevation(h.OpenBoundaryID, view, &s);
        if (s != SUCCESS_) stop("ERR03.");
    });
    ImposeLevel(h, *imposed);
    imposed.GiveBack();
}

void WaterLevel_CycleBoundary(HydrodynamicObject& HydrodynamicID) {
    H& h = HydrodynamicID;
    const Size3D& w = h.WorkSize;
    const ModuleHorizontalMap::MapView& boundary = h.ExternalHorizontalMap.BoundaryPoints;
    Array2D<float>& level = h.WaterLevel;
    // Columns are solved one after another because SolvePeriodicColumn works in the matrix and
    // right side held by the object. The corner cells are outside both this loop and the next one.
    for (int j = w.JLB + 1; j <= w.JUB - 1; ++j) {
        const bool b1 = boundary(w.ILB, j) == 1;
        const bool b2 = boundary(w.IUB, j) == 1;
        if (b1 && !b2) {
            // An open end whose opposite end is not open has no partner to copy from, so its level
            // is set to zero.
            level(w.ILB, j) = 0.0f;
        } else if (b2 && !b1) {
            level(w.IUB, j) = 0.0f;
        } else if (b1 && b2) {
            if (h.Direction == 2) {
                // A column of one cell has no periodic system.
                if (w.IUB > w.ILB) SolvePeriodicColumn(h, j);
            } else if (h.Direction == 1) {
                // Each end takes the level of the cell just inside the opposite end: with ILB = 1
                // and IUB = 10, cell 1 takes cell 9 and cell 10 takes cell 2.
                level(w.ILB, j) = level(w.IUB - 1, j);
                level(w.IUB, j) = level(w.ILB + 1, j);
            }
        }
    }
    // Along j the ends are copied in both sweeps, never solved. This runs after the loop over
    // columns, so in a Y sweep it copies levels that already include the periodic solve.
    for (int i = w.ILB + 1; i <= w.IUB - 1; ++i) {
        const bool c1 = boundary(i, w.JLB) == 1;
        const bool c2 = boundary(i, w.JUB) == 1;
        if (c1 && !c2) {
            level(i, w.JLB) = 0.0f;
        } else if (c2 && !c1) {
            level(i, w.JUB) = 0.0f;
        } else if (c1 && c2) {
            level(i, w.JLB) = level(i, w.JUB - 1);
            level(i, w.JUB) = level(i, w.JLB + 1);
        }
    }
}

void Velocity_CycleBoundary(HydrodynamicObject& HydrodynamicID) {
    H& h = HydrodynamicID;
    const Size3D& w = h.WorkSize;
    const ModuleHorizontalMap::MapView& boundary = h.ExternalHorizontalMap.BoundaryPoints;
    const Array3DView<float>& v = h.Velocity;
    // The last face along a direction is shifted from the last cell by di or dj. With IUB = 10 and
    // di = 1 it is row 11, so row 1 copies row 10 and row 11 copies row 2; with di = 0 the pairs
    // are the same as for the level.
    const int lastI = w.IUB + h.di;
    const int lastJ = w.JUB + h.dj;
    // Each assignment sets the whole vertical column of a face.
    auto zero = [&](int i, int j) {
        for (int k = w.KLB; k <= w.KUB; ++k) v(i, j, k) = 0.0f;
    };
    auto copy = [&](int i, int j, int fromI, int fromJ) {
        for (int k = w.KLB; k <= w.KUB; ++k) v(i, j, k) = v(fromI, fromJ, k);
    };
    for (int j = w.JLB + 1; j <= w.JUB - 1; ++j) {
        const bool b1 = boundary(w.ILB, j) == 1;
        const bool b2 = boundary(w.IUB, j) == 1;
        if (b1 && !b2) {
            // As for the level, an open end without an open partner is set to zero, here over all
            // layers from KLB to KUB.
            zero(w.ILB, j);
        } else if (b2 && !b1) {
            zero(lastI, j);
        } else if (b1 && b2) {
            copy(w.ILB, j, lastI - 1, j);
            copy(lastI, j, w.ILB + 1, j);
        }
    }
    for (int i = w.ILB + 1; i <= w.IUB - 1; ++i) {
        const bool c1 = boundary(i, w.JLB) == 1;
        const bool c2 = boundary(i, w.JUB) == 1;
        if (c1 && !c2) {
            zero(i, w.JLB);
        } else if (c2 && !c1) {
            zero(i, lastJ);
        } else if (c1 && c2) {
            // The same pairing along j, with lastJ as the far face.
            copy(i, w.JLB, i, lastJ - 1);
            copy(i, lastJ, i, w.JLB + 1);
        }
    }
}

}  // namespace ModuleHydrodynamic
