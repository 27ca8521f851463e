// ModuleHydrodynamic: the sweep direction and the direction views. The core
// is written once for the direction of the current half step and reads its
// direction-dependent arrays through views of the record; setting a view
// copies nothing, and a view of an unallocated array stays null.
#include "hydrodynamics/Hydrodynamic.h"
#include "hydrodynamics/HydrodynamicStep.h"

namespace ModuleHydrodynamic {

namespace {

// Point every view at the array of direction X (alongX) or Y.
void PointViews(HydrodynamicObject& h, bool alongX) {
    // Both helpers return a reference to the chosen member itself; a return by value would hand a
    // temporary to the view being set. The two candidates must have the same type for the
    // conditional to yield a reference.
    auto pick = [alongX](auto& x, auto& y) -> auto& { return alongX ? x : y; };
    auto other = [alongX](auto& x, auto& y) -> auto& { return alongX ? y : x; };

    // With alongX, Velocity shows VelocityU and VelocityAcross shows VelocityV; without it the two
    // trade places, so code written against the views needs no test of the direction.
    h.Velocity = pick(h.VelocityU, h.VelocityV);
    h.VelocityOld = pick(h.VelocityUOld, h.VelocityVOld);
    h.VelocityAcross = other(h.VelocityU, h.VelocityV);
    h.VelocityAcrossOld = other(h.VelocityUOld, h.VelocityVOld);
    // What a sweep writes through WaterFlux is read through WaterFluxAcross once the direction is
    // swapped: WaterLevelFluxTerms takes the transverse flux of the columns from there.
    h.WaterFlux = pick(h.WaterFluxX, h.WaterFluxY);
    h.WaterFluxAcross = other(h.WaterFluxX, h.WaterFluxY);

    MapViews& m = h.ExternalMap;
    h.ComputeFacesAlong3D = pick(m.ComputeFacesU, m.ComputeFacesV);
    h.ComputeFacesAcross3D = other(m.ComputeFacesU, m.ComputeFacesV);
    h.BoundaryFacesAlong3D = pick(m.BoundaryFacesU, m.BoundaryFacesV);
    h.ImposedNormalFacesAlong = pick(m.ImposedFacesAU, m.ImposedFacesAV);
    h.ImposedTangentialFacesAlong = pick(m.ImposedFacesBU, m.ImposedFacesBV);
    h.ImposedTangentialFacesAcross = other(m.ImposedFacesBU, m.ImposedFacesBV);

    HorizontalMapViews& hm = h.ExternalHorizontalMap;
    h.InteriorBoundaryFacesAlong = pick(hm.InteriorBoundaryFacesU, hm.InteriorBoundaryFacesV);
    h.InteriorBoundaryFacesAcross = other(hm.InteriorBoundaryFacesU, hm.InteriorBoundaryFacesV);

    GeometryViews& g = h.ExternalGeometry;
    // These are the lowest layers of the faces, not of the cells: loops over a face column run
    // from KFloorAlong up to KUB.
    h.KFloorAlong = pick(g.KFloorU, g.KFloorV);
    h.KFloorAcross = other(g.KFloorU, g.KFloorV);
    h.AreaAlong = pick(g.FaceAreaU, g.FaceAreaV);
    h.AreaAcross = other(g.FaceAreaU, g.FaceAreaV);
    h.VolumeAlong = pick(g.FaceVolumeU, g.FaceVolumeV);
    h.LayerThicknessAlong = pick(g.FaceThicknessU, g.FaceThicknessV);
    h.WaterColumnAlong = pick(g.WaterColumnFaceU, g.WaterColumnFaceV);
    h.WaterColumnAcross = other(g.WaterColumnFaceU, g.WaterColumnFaceV);

    // A U face spans the distance between corners along Y (UFaceLength), a V
    // face the distance along X (VFaceLength).
    HorizontalGridViews& gr = h.ExternalGrid;
    h.CellWidthAlong = pick(gr.CellWidthX, gr.CellWidthY);
    h.CellWidthAcross = other(gr.CellWidthX, gr.CellWidthY);
    h.CentreDistanceAlong = pick(gr.CenterDistanceX, gr.CenterDistanceY);
    h.CentreDistanceAcross = other(gr.CenterDistanceX, gr.CenterDistanceY);
    // The order looks reversed but is not: in an X sweep CornerDistanceAcross must be UFaceLength,
    // the length of the face the flux crosses, which the flux and level terms multiply by a
    // thickness to get an area.
    h.CornerDistanceAlong = pick(gr.VFaceLength, gr.UFaceLength);
    h.CornerDistanceAcross = other(gr.VFaceLength, gr.UFaceLength);

    // WaterLevelMomentumTerms reads the wind view under the same WIND test, so a run without wind
    // never needs it set.
    if (h.WIND != 0) h.WindStressAlong = pick(h.ExternalSurface.WindStressX, h.ExternalSurface.WindStressY);

    if (h.BAROCLINIC_RADIATION != 0) {
        h.BaroclinicVelocity = pick(h.BaroclinicVelocityU, h.BaroclinicVelocityV);
        h.BaroclinicVelocityOld = pick(h.BaroclinicVelocityUOld, h.BaroclinicVelocityVOld);
        h.BaroclinicVelocityAcross = other(h.BaroclinicVelocityU, h.BaroclinicVelocityV);
        h.BaroclinicVelocityAcrossOld = other(h.BaroclinicVelocityUOld, h.BaroclinicVelocityVOld);
        h.BarotropicVelocity = pick(h.BarotropicVelocityU, h.BarotropicVelocityV);
        h.InstantListsNormal = pick(h.InstantListsNormalX, h.InstantListsNormalY);
        h.InstantListsTangent = pick(h.InstantListsTangentX, h.InstantListsTangentY);
    }

    // The son-coupling views: in an X sweep the "Across" views show the X
    // arrays and SubWaterFluxAlong the Y fluxes.
    if (h.SUBMODEL) {
        // Modify_HorizontalWaterFlow multiplies SubVelocityAcross by SubFaceThicknessAcrossOld
        // into SubWaterFluxAcross at the faces of the sweep, so these must be picked for the same
        // direction as Velocity.
        h.SubVelocityAcross = pick(h.SubVelocityU, h.SubVelocityV);
        h.SubVelocityAcrossOld = pick(h.SubVelocityUOld, h.SubVelocityVOld);
        h.SubFaceThicknessAcrossOld = pick(h.SubFaceThicknessUOld, h.SubFaceThicknessVOld);
        h.SubWaterFluxAcross = pick(h.SubWaterFluxX, h.SubWaterFluxY);
        h.SubWaterFluxAlong = other(h.SubWaterFluxX, h.SubWaterFluxY);
    }
}

}  // namespace

// Direction, the offsets and the views change together; a mismatch would pair the arrays of one
// direction with the neighbours of the other.
void SetDirectionX(HydrodynamicObject& HydrodynamicID) {
    HydrodynamicID.Direction = 1;
    // The cell behind face (i, j) is (i - di, j - dj): here face (5, 8) lies between cells (5, 7)
    // and (5, 8), as j counts along X.
    HydrodynamicID.di = 0;
    HydrodynamicID.dj = 1;
    PointViews(HydrodynamicID, true);
}

// The counterpart for Y, where i counts along the sweep: face (5, 8) lies between cells (4, 8) and
// (5, 8).
void SetDirectionY(HydrodynamicObject& HydrodynamicID) {
    HydrodynamicID.Direction = 2;
    HydrodynamicID.di = 1;
    HydrodynamicID.dj = 0;
    PointViews(HydrodynamicID, false);
}

// The else matters: SetDirectionY leaves Direction at 2, so a second independent test would turn
// the sweep straight back to X. A Direction other than 1 or 2 changes nothing.
void SwapDirection(HydrodynamicObject& HydrodynamicID) {
    if (HydrodynamicID.Direction == 1)
        SetDirectionY(HydrodynamicID);
    else if (HydrodynamicID.Direction == 2)
        SetDirectionX(HydrodynamicID);
}

// Points the views again without turning the sweep, for use when the arrays behind them have been
// replaced or the views cleared. With a Direction other than 1 or 2 the views stay as they are.
void ReapplyDirection(HydrodynamicObject& HydrodynamicID) {
    if (HydrodynamicID.Direction == 1)
        SetDirectionX(HydrodynamicID);
    else if (HydrodynamicID.Direction == 2)
        SetDirectionY(HydrodynamicID);
}

// Direction, di and dj keep their values, so ReapplyDirection can restore the cleared views for
// the same sweep; until then they must not be read.
void NullifyDirectionViews(HydrodynamicObject& HydrodynamicID) {
    HydrodynamicObject& h = HydrodynamicID;
    h.Velocity.Clear();
    h.VelocityOld.Clear();
    h.VelocityAcross.Clear();
    h.VelocityAcrossOld.Clear();
    h.WaterFlux.Clear();
    h.WaterFluxAcross.Clear();
    h.ComputeFacesAlong3D.Clear();
    h.ComputeFacesAcross3D.Clear();
    h.BoundaryFacesAlong3D.Clear();
    h.InteriorBoundaryFacesAlong.Clear();
    h.InteriorBoundaryFacesAcross.Clear();
    h.KFloorAlong.Clear();
    h.KFloorAcross.Clear();
    h.AreaAlong.Clear();
    h.AreaAcross.Clear();
    h.VolumeAlong.Clear();
    h.WaterColumnAlong.Clear();
    h.WaterColumnAcross.Clear();
    h.CellWidthAlong.Clear();
    h.CellWidthAcross.Clear();
    h.CentreDistanceAlong.Clear();
    h.CentreDistanceAcross.Clear();
    h.CornerDistanceAcross.Clear();
    h.CornerDistanceAlong.Clear();
    if (h.WIND != 0) h.WindStressAlong.Clear();
}

}  // namespace ModuleHydrodynamic
