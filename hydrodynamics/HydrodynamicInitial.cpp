// ModuleHydrodynamic: the starting state of an instance: its open boundary,
// the initial water level and velocities (or the father run's final state),
// the geometry and compute faces that follow the level, the water fluxes and
// velocities that agree with each other, and the previous-step fields of a
// cold start.
#include "hydrodynamics/Hydrodynamic.h"

#include "foundation/Runtime.h"
#include "hydrodynamics/HydrodynamicStep.h"

#include <algorithm>

namespace ModuleHydrodynamic {

using namespace tidra;
using H = HydrodynamicObject;

// Builds the starting geometry from a water level and then lets the map derive its compute faces
// from the same level. The geometry has to come first, because the faces are updated for the state
// it has just computed. Any failure along the way stops the program.
void Initial_Geometry(HydrodynamicObject& HydrodynamicID, std::optional<View2D4> WaterLevel) {
    H& h = HydrodynamicID;
    const ModuleTime::DateTime now = h.CurrentTime;
    int stat = -1;
    // The release callback keeps its own status s, so returning the view never overwrites the stat
    // of the enclosing function.
    LentView<ModuleMap::MapView> waterPoints(HeaderOf(h.MapID), [&](ModuleMap::MapView& view) {
        int s = -1;
        ModuleMap::UngetMap3D(h.MapID, view, &s);
        if (s != SUCCESS_) Stop("Sub. Initial_Geometry - ModuleHydrodynamic - ERR03.");
    });
    waterPoints.Take([&](ModuleMap::MapView& view) {
        ModuleMap::GetWaterPoints3D(h.MapID, view, &stat);
        if (stat != SUCCESS_) Stop("Sub. Initial_Geometry - ModuleHydrodynamic - ERR01.");
    });
    // Without an argument the instance's own WaterLevel is used; a caller that passes a level gets
    // the geometry of that level while h.WaterLevel stays as it is.
    const View2D4 level = WaterLevel ? *WaterLevel : View2D4(h.WaterLevel);
    ModuleGeometry::ComputeInitialGeometry(h.GeometryID, *waterPoints, level, h.CONTINUOUS, h.CurrentTime, &stat);
    if (stat != SUCCESS_) Stop("Subroutine Initial_Geometry; Module ModuleHydrodynamic. ERR02");
    // The water points go back before the map that lent them is asked to update its faces.
    waterPoints.GiveBack();
    ModuleMap::UpdateComputeFaces3D(h.MapID, level, now, &stat);
    if (stat != SUCCESS_) Stop("Subroutine Initial_Geometry; module ModuleHydrodynamic. ERR004.");
}

namespace {

// Zero over the work window, layers KLB..KUB, rows ILB..IUB + di, columns
// JLB..JUB + dj.
template <class T>
void ZeroWindow(Array3D<T>& a, const Size3D& w, int di = 0, int dj = 0, T value = T(0)) {
    // Cells outside the window keep their contents. The extensions di and dj reach the closing
    // face: with IUB = 10 and di = 1 the rows run to 11. A value other than zero turns this into a
    // plain fill, which the initial velocities use.
    for (int k = w.KLB; k <= w.KUB; ++k)
        for (int j = w.JLB; j <= w.JUB + dj; ++j)
            for (int i = w.ILB; i <= w.IUB + di; ++i) a(i, j, k) = value;
}

// The vertical flow that follows the horizontal fluxes and the discharges.
void VerticalFlowChain(H& h) {
    // The order matters: the vertical flux comes first, then its boundary treatment, then the
    // velocities that follow from it. Callers hold the external views from ReadLockExternalModules
    // around this chain and have the horizontal fluxes in place.
    Modify_VerticalWaterFlow(h, 1);
    ZeroVerticalFluxAtBoundary(h);
    ComputeVerticalFluxVelocity(h);
    UpdateVerticalVelocity(h, 1);
}

}  // namespace

// Sets the open boundary and the first level and velocities. A continued run reads its fields from
// the final-state file; a cold start fills them here. Horizontal fluxes of a cold start remain
// zero until InitialWaterFluxes or the file input supplies them.
void ConstructHydrodynamicProperties(HydrodynamicObject& HydrodynamicID) {
    H& h = HydrodynamicID;
    const Size3D& w = h.WorkSize;
    int stat = -1;

    // The open boundary must exist before the cold start below, which asks it for the mean level.
    ModuleOpenBoundary::ConstructOpenBoundary(h.OpenBoundaryID, h.OpenBoundaryID, h.BathymetryID, h.HorizontalMapID,
                                              h.TimeID, h.TIDE, h.InitialWaterLevel, h.SLOWSTART, &stat);
    if (stat != SUCCESS_) Stop("Subroutine ConstructHydrodynamicProperties; ModuleHydrodynamic. ERR01.");

    // Cleared ahead of the branch, so both kinds of start get zeros and nothing read from the
    // final-state file is wiped afterwards.
    ZeroWindow(h.ExplicitAcceleration, w);
    ZeroWindow(h.CoriolisAcceleration, w);
    ZeroWindow(h.BaroclinicForce, w);
    for (int j = w.JLB; j <= w.JUB; ++j)
        for (int i = w.ILB; i <= w.IUB; ++i) h.AstroTideAcceleration(i, j) = 0.0f;

    if (h.CONTINUOUS) {
        Read_Final_Hydrodynamic_File(h);
    } else {
        // The two tests cross over: discretization 2 starts with direction 1, and 1 starts with
        // direction 2. With another value Direction keeps what it had. Comparing floats exactly
        // works here because small whole numbers have an exact 4-byte form.
        if (h.DISCRETIZATION == 2.0f) h.Direction = 1;
        if (h.DISCRETIZATION == 1.0f) h.Direction = 2;

        // Makes a status check for one error code, so the calls below share a single message
        // prefix.
        auto stopWith = [](const char* code) {
            return [code](int s) {
                if (s != SUCCESS_) Stop(std::string("ConstructHydrodynamicProperties - ModuleHydrodynamic - ") + code);
            };
        };
        LentView<Array2DView<const float>> bathymetry(HeaderOf(h.BathymetryID), [&](Array2DView<const float>& view) {
            int s = -1;
            ModuleBathymetry::UngetBathymetry2D(h.BathymetryID, view, &s);
            stopWith("ERR06")(s);
        });
        bathymetry.Take([&](Array2DView<const float>& view) {
            ModuleBathymetry::GetBathymetry(h.BathymetryID, view, &stat);
            stopWith("ERR02")(stat);
        });
        LentView<ModuleHorizontalMap::MapView> waterPoints(
            HeaderOf(h.HorizontalMapID), [&](ModuleHorizontalMap::MapView& view) {
                int s = -1;
                ModuleHorizontalMap::UngetHorizontalMap(h.HorizontalMapID, view, &s);
                stopWith("ERR07")(s);
            });
        waterPoints.Take([&](ModuleHorizontalMap::MapView& view) {
            ModuleHorizontalMap::GetWaterPoints2D(h.HorizontalMapID, view, &stat);
            stopWith("ERR03")(stat);
        });
        float hmin = 0.0f;
        ModuleGeometry::GetGeometryMinWaterColumn(h.GeometryID, hmin, &stat);
        stopWith("ERR04")(stat);
        float meanLevel = 0.0f;
        // The boundary is brought to the current time before its mean level is read. Both calls
        // stop with ERR05, so that code alone does not tell which one failed.
        ModuleOpenBoundary::Modify_OpenBoundary(h.OpenBoundaryID, h.CurrentTime, &stat);
        stopWith("ERR05")(stat);
        ModuleOpenBoundary::GetBoundaryMeanLevel(h.OpenBoundaryID, meanLevel, &stat);
        stopWith("ERR05")(stat);

        // The mean level is fetched in either case but only used when no initial elevation was
        // given.
        const float level = h.INITIAL_ELEVATION ? h.InitialWaterLevel : meanLevel;
        const Array2DView<const float>& depth = *bathymetry;
        const ModuleHorizontalMap::MapView& points = *waterPoints;
        for (int j = w.JLB; j <= w.JUB; ++j)
            for (int i = w.ILB; i <= w.IUB; ++i) {
                // Points that are not water keep whatever WaterLevel already holds.
                if (points(i, j) != 1) continue;
                const float b = depth(i, j);
                // The water column is level + b, so this asks whether it exceeds hmin. With hmin =
                // 0.1, level = 0 and b = 5, -4.9 < 0 and the cell takes level 0. With b = -0.5,
                // 0.6 is not below 0, so the level becomes 0.0999 + 0.5 = 0.5999, a column of
                // 0.0999; under Run_Off it becomes 0.5, a column of zero.
                if (hmin - b < level) {
                    h.WaterLevel(i, j) = level;
                } else {
                    // A column no higher than the minimum starts just below it,
                    // or empty when the run computes the run-off.
                    h.WaterLevel(i, j) = 0.999f * hmin - b;
                    if (h.EVOLUTION == Run_Off) h.WaterLevel(i, j) = -b;
                }
            }
        // The residual level starts from the initial level rather than from zero, and it is copied
        // over the whole window, points without water included.
        if (h.RESIDUAL)
            for (int j = w.JLB; j <= w.JUB; ++j)
                for (int i = w.ILB; i <= w.IUB; ++i) h.ResidualWaterLevel(i, j) = h.WaterLevel(i, j);

        const bool radiation = h.BAROCLINIC_RADIATION != 0;
        // These fields are cleared for layers KLB to KUB only; layer KUB + 1 is not touched here.
        ZeroWindow(h.WaterFluxZ, w);
        ZeroWindow(h.VelocityW, w);
        ZeroWindow(h.VelocityWFlux, w);
        if (radiation) {
            ZeroWindow(h.BaroclinicVelocityW, w);
            ZeroWindow(h.BaroclinicVelocityWOld, w);
        }
        if (h.RESIDUAL) {
            // The averaging time starts at zero together with the residual fields, so a cold start
            // carries no earlier average.
            h.ResidualTime = 0.0f;
            ZeroWindow(h.ResidualVelocityW, w);
            ZeroWindow(h.ResidualDistance3, w);
        }
        // U faces up to column JUB + 1, V faces up to row IUB + 1, land included.
        ZeroWindow(h.VelocityU, w, 0, 1, h.InitialVelocityU);
        // The flux is zero even where the velocity was just given a nonzero start;
        // InitialWaterFluxes brings the two into agreement later.
        ZeroWindow(h.WaterFluxX, w, 0, 1);
        ZeroWindow(h.VelocityV, w, 1, 0, h.InitialVelocityV);
        ZeroWindow(h.WaterFluxY, w, 1, 0);
        if (radiation) {
            ZeroWindow(h.BaroclinicVelocityU, w, 0, 1);
            ZeroWindow(h.BaroclinicVelocityUOld, w, 0, 1);
            ZeroWindow(h.BaroclinicVelocityV, w, 1, 0);
            ZeroWindow(h.BaroclinicVelocityVOld, w, 1, 0);
        }
        if (h.RESIDUAL) {
            ZeroWindow(h.ResidualVelocityU, w, 0, 1);
            ZeroWindow(h.ResidualFluxX, w, 0, 1);
            ZeroWindow(h.ResidualVelocityV, w, 1, 0);
            ZeroWindow(h.ResidualFluxY, w, 1, 0);
        }
        // Both lent views are returned as soon as the cold start has finished with them.
        bathymetry.GiveBack();
        waterPoints.GiveBack();
    }

    // Runs for continued and cold starts alike, once the fields above are set.
    if (h.EVOLUTION == Read_File) StartHydrodynamicFileInput(h);
}

// Derives fluxes from the starting velocities, the opposite direction to
// InitialVelocitiesFromFile. The two blocks are independent: a cold start with BRVELOCITY and
// Residual_hydrodynamic or No_hydrodynamic runs both, and so passes through the vertical chain
// twice.
void InitialWaterFluxes(HydrodynamicObject& HydrodynamicID) {
    H& h = HydrodynamicID;
    const Size3D& w = h.WorkSize;
    if (h.BRVELOCITY && !h.CONTINUOUS && h.EVOLUTION != Read_File) {
        // The compute faces, floors and areas used below are read through views held between this
        // call and ReadUnLockExternalModules.
        ReadLockExternalModules(h);
        // flux = area x velocity on the faces computed in the top layer, from
        // the face's bottom layer up; the product of two 4-byte values is
        // exact in 8 bytes.
        auto fluxes = [&](Array3D<double>& flux, const Array3D<float>& velocity, const ModuleMap::MapView& faces,
                          const ModuleGeometry::View2DInt& floor, const ModuleGeometry::View3DReal4& area) {
            // Clearing the whole array first leaves zero flux on faces that are not computed and
            // in layers below the floor. The loops end at JUB and IUB, so the closing faces at JUB
            // + 1 and IUB + 1 also stay zero.
            flux.Fill(0.0);
            for (int j = w.JLB; j <= w.JUB; ++j)
                for (int i = w.ILB; i <= w.IUB; ++i) {
                    // Only the top layer is tested: a face computed there counts as computed down
                    // to its floor. With KUB = 10 and a floor of 4, layers 4 to 10 get a flux; an
                    // area of 20 and a velocity of 0.5 give 10.
                    if (faces(i, j, w.KUB) != 1) continue;
                    for (int k = floor(i, j); k <= w.KUB; ++k)
                        flux(i, j, k) = static_cast<double>(area(i, j, k)) * static_cast<double>(velocity(i, j, k));
                }
        };
        fluxes(h.WaterFluxX, h.VelocityU, h.ExternalMap.ComputeFacesU, h.ExternalGeometry.KFloorU,
               h.ExternalGeometry.FaceAreaU);
        fluxes(h.WaterFluxY, h.VelocityV, h.ExternalMap.ComputeFacesV, h.ExternalGeometry.KFloorV,
               h.ExternalGeometry.FaceAreaV);
        // The discharges are updated before the vertical flow, which depends on them as well as on
        // the horizontal fluxes.
        ModifyWaterDischarges(h);
        VerticalFlowChain(h);
        ReadUnLockExternalModules(h);
    }
    // In these two modes only the vertical part is worked out, from the horizontal fluxes as they
    // stand.
    if (h.EVOLUTION == Residual_hydrodynamic || h.EVOLUTION == No_hydrodynamic) {
        ReadLockExternalModules(h);
        VerticalFlowChain(h);
        ReadUnLockExternalModules(h);
    }
}

// For a run driven by a hydrodynamic file the fluxes are the given quantity, and the velocities
// are derived from them. It needs WaterFluxX and WaterFluxY already filled; other evolutions
// return at once.
void InitialVelocitiesFromFile(HydrodynamicObject& HydrodynamicID) {
    H& h = HydrodynamicID;
    if (h.EVOLUTION != Read_File) return;
    const Size3D& w = h.WorkSize;
    ReadLockExternalModules(h);
    // velocity = flux / area, rounded once to 4 bytes; a face without area
    // has no velocity, as the faces that are not computed.
    auto velocities = [&](Array3D<float>& velocity, const Array3D<double>& flux, const ModuleMap::MapView& faces,
                          const ModuleGeometry::View2DInt& floor, const ModuleGeometry::View3DReal4& area) {
        // Zero is the value for faces that are not computed and for layers below the floor, since
        // the loop skips them.
        velocity.Fill(0.0f);
        for (int j = w.JLB; j <= w.JUB; ++j)
            for (int i = w.ILB; i <= w.IUB; ++i) {
                if (faces(i, j, w.KUB) != 1) continue;
                // A flux of 10 through an area of 20 gives 0.5. The zero-area test avoids a
                // division by zero, which would spread infinities or NaN into the velocities.
                for (int k = floor(i, j); k <= w.KUB; ++k)
                    velocity(i, j, k) =
                        area(i, j, k) == 0.0f ? 0.0f
                                              : static_cast<float>(flux(i, j, k) / static_cast<double>(area(i, j, k)));
            }
    };
    velocities(h.VelocityU, h.WaterFluxX, h.ExternalMap.ComputeFacesU, h.ExternalGeometry.KFloorU,
               h.ExternalGeometry.FaceAreaU);
    velocities(h.VelocityV, h.WaterFluxY, h.ExternalMap.ComputeFacesV, h.ExternalGeometry.KFloorV,
               h.ExternalGeometry.FaceAreaV);
    // Discharges come before the vertical chain, in the same order as in InitialWaterFluxes.
    ModifyWaterDischarges(h);
    VerticalFlowChain(h);
    ReadUnLockExternalModules(h);
}

// Makes the previous step equal to the present one, so it has to run after the level and
// velocities have their final starting values.
void InitialOldState(HydrodynamicObject& HydrodynamicID) {
    H& h = HydrodynamicID;
    // Copies the raw storage in one run, borders included, without looking at indices; both arrays
    // must therefore have the same bounds and the target must already be allocated.
    auto copy = [](auto& to, const auto& from) { std::copy(from.Data(), from.Data() + from.Size(), to.Data()); };
    copy(h.WaterLevelOld, h.WaterLevel);
    copy(h.VelocityUOld, h.VelocityU);
    copy(h.VelocityVOld, h.VelocityV);
}

}  // namespace ModuleHydrodynamic
