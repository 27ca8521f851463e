// ModuleHydrodynamic, nesting: the father values, read onto the son grid at
// two father instants, interpolated to the son's time and imposed on the son
// (its sub-model fields, and on the first exchange its level, velocities and
// fluxes), for a father with the same layer count and for a one-layer father.
#include "hydrodynamics/Hydrodynamic.h"
#include "hydrodynamics/HydrodynamicOutput.h"

#include "foundation/EnterDataErrors.h"
#include "foundation/Format.h"
#include "foundation/Runtime.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>

namespace ModuleHydrodynamic {

using namespace tidra;
using ModuleEnterData::FATAL;
using ModuleEnterData::INTERNAL;
using ModuleEnterData::ReportError;
using H = HydrodynamicObject;

namespace {

// Blends two father instants into the son's Sub arrays and, on a first exchange without
// CONTINUOUS, into the son's own fields too. FatherTimeWeight gives the weight, and Exchange holds
// it together with the borrowed data and the rules for missing values. Both Actualize routines
// borrow their data, set the fluxes on the first exchange, then the level, then velocities and
// thicknesses, and give the data back. One works layer by layer; the other reads the father's
// value in the top layer and spreads it down the face column. The Previous and Next views have to
// be set and filled beforehand. Guards drop borrowed read locks when a stop unwinds.
constexpr float Fill = NullReal;
// Missing fluxes are recognised by ==, so this has to be the float NullReal widened to double, the
// same value that ConstructSubModel fills the flux arrays with.
constexpr double Fill8 = static_cast<double>(NullReal);

[[noreturn]] void Fatal(const std::string& text) {
    ReportError(FATAL, INTERNAL, text);
    throw std::logic_error("ReportError returned from a fatal report");
}

// The text is put together only when the call failed.
void Check(int stat, std::string_view routine, std::string_view code) {
    if (stat != SUCCESS_) Fatal(std::string(routine).append(code));
}

// Lists the point and returns, so the flux loops can go on and report further gaps before a stop.
void NotCovered(int i, int j, int k) {
    WriteLine("Point [i,j,k] not covered " + ListInteger(i) + " " + ListInteger(j) + " " + ListInteger(k));
}

// Read locks of the son's views still held when a stop unwinds are dropped
// quietly.
class SonViewsGuard {
public:
    SonViewsGuard(H& son, SonViews& views) : son_(son), views_(views) {}
    SonViewsGuard(const SonViewsGuard&) = delete;
    SonViewsGuard& operator=(const SonViewsGuard&) = delete;
    ~SonViewsGuard() {
        // On a normal exit ReadUnLockSon has given the views back, so the guard acts just while a
        // stop unwinds.
        if (!Unwinding()) return;
        auto drop = [](auto& view, InstanceHeader* lender) {
            if (view.IsNull()) return;
            DropReadLockQuietly(lender);
            view.Clear();
        };
        // Four lenders are involved: map, geometry, horizontal grid and horizontal map. A lock
        // dropped at the wrong one would leave the real lender locked.
        InstanceHeader* map = HeaderOf(son_.MapID);
        InstanceHeader* geometry = HeaderOf(son_.GeometryID);
        InstanceHeader* grid = HeaderOf(son_.HorizontalGridID);
        drop(views_.ImposedFacesBU, map);
        drop(views_.ImposedFacesBV, map);
        drop(views_.ImposedFacesAU, map);
        drop(views_.ImposedFacesAV, map);
        drop(views_.FaceThicknessU, geometry);
        drop(views_.FaceThicknessV, geometry);
        drop(views_.OpenPoints3D, map);
        drop(views_.BoundaryPoints2D, HeaderOf(son_.HorizontalMapID));
        drop(views_.ComputeFacesU, map);
        drop(views_.ComputeFacesV, map);
        drop(views_.FaceWidthV, grid);
        drop(views_.FaceWidthU, grid);
    }

private:
    H& son_;
    SonViews& views_;
};

// What both variants share: the son, the call, the weight, the borrowed
// bathymetry and minimum water column, the son views and the error texts.
struct Exchange {
    Exchange(H& son, bool firstTime, std::string_view routine) : s(son), FirstTime(firstTime), Routine(routine) {}
    H& s;
    bool FirstTime;
    std::string_view Routine;
    // Weight of the next father instant; 1 takes the next field alone.
    float w = 1.0f;
    float MinWaterColumn = 0.0f;
    // Kept so that the guard and GiveBathymetry address the same instance the view was borrowed
    // from.
    ModuleBathymetry::BathymetryHandle BathymetryID = nullptr;
    Array2DView<const float> Bathymetry;
    SonViews v;

    // Tells whether the son's own level and velocities are to be set from the father. With
    // CONTINUOUS they are kept, and the exchange writes the sub-model fields alone.
    bool First() const { return FirstTime && !s.CONTINUOUS; }
    // The option is tested first because DeadZoneCells is not allocated without DEADZONE.
    bool Dead(int i, int j, int k) const { return s.DEADZONE && s.DeadZoneCells(i, j, k) != 0; }
    // v := (1 - w) previous + w next; false when either is missing.
    bool Value(float previous, float next, float& value) const {
        // Both instants must be present even when the weight would cancel one, because blending in
        // the fill value would give a number that looks real. With w = 0.25, the values 2.0 and
        // 4.0 give 0.75 * 2.0 + 0.25 * 4.0 = 2.5.
        if (previous == Fill || next == Fill) return false;
        value = (1.0f - w) * previous + w * next;
        return true;
    }
    // A missing value: 0 with MISSING_NULL, otherwise the stop with the error number.
    float Missing(int error) const {
        // The routine name and the number in the text tell which field and which pass met the gap.
        if (!s.MISSING_NULL) Fatal(std::string(Routine) + ErrText(error));
        return 0.0f;
    }
    float Interpolated(float previous, float next, int error) const {
        float value = 0.0f;
        return Value(previous, next, value) ? value : Missing(error);
    }

    // The water level: over every open cell when the son needs it there,
    // otherwise at the open boundary only.
    void WaterLevel(int wholeError, int boundaryError) {
        const Size3D& ws = s.WorkSize;
        // The same flag picks the cells and the error number, so a stop shows whether the whole
        // domain or just the open boundary was being filled.
        const bool whole = s.RADIATION == 2 || s.BRWATERLEVEL || First();
        for (int j = ws.JLB; j <= ws.JUB; ++j)
            for (int i = ws.ILB; i <= ws.IUB; ++i) {
                if (Dead(i, j, ws.KUB) || v.OpenPoints3D(i, j, ws.KUB) != 1) continue;
                if (!whole && v.BoundaryPoints2D(i, j) != 1) continue;
                float value = 0.0f;
                if (!Value(s.PreviousWaterLevelView(i, j), s.NextWaterLevelView(i, j), value)) {
                    if (!s.MISSING_NULL) Fatal(std::string(Routine) + ErrText(whole ? wholeError : boundaryError));
                    // A gap is not filled with 0, which would be a real level. Level plus
                    // bathymetry becomes three quarters of the minimum water column: with a
                    // minimum of 0.1 and a bathymetry of 5.0 the level is 0.075 - 5.0 = -4.925,
                    // which leaves the cell below the minimum.
                    value = 0.75f * MinWaterColumn - Bathymetry(i, j);
                }
                s.SubWaterLevel(i, j) = value;
                if (whole && First()) s.WaterLevel(i, j) = value;
            }
    }

    // Decides whether the compute faces are filled besides the imposed ones. The three options ask
    // for it at each exchange, First() at the start alone.
    bool WholeDomainVelocities() const { return s.RADIATION == 2 || s.BRVELOCITY || s.BRFORCE || First(); }

    // The previous-step copies of the first exchange: the son's level and
    // velocities, and the face thicknesses just imposed.
    void PreviousStepCopies() {
        // Has to run after the level and velocities have been imposed, since it takes over what
        // the son holds at that moment.
        InitialOldState(s);
        std::copy(s.NextFaceThicknessUView.begin(), s.NextFaceThicknessUView.end(), s.SubFaceThicknessUOld.begin());
        std::copy(s.NextFaceThicknessVView.begin(), s.NextFaceThicknessVView.end(), s.SubFaceThicknessVOld.begin());
    }
};

void TakeBathymetry(Exchange& x, std::string_view code) {
    int stat = -1;
    // Stored before the call, so that the guard can find the lender as soon as the view is filled.
    x.BathymetryID = x.s.BathymetryID;
    ModuleBathymetry::GetBathymetry(x.BathymetryID, x.Bathymetry, &stat);
    Check(stat, x.Routine, code);
}
void TakeMinWaterColumn(Exchange& x, std::string_view code) {
    int stat = -1;
    ModuleGeometry::GetGeometryMinWaterColumn(x.s.GeometryID, x.MinWaterColumn, &stat);
    Check(stat, x.Routine, code);
}
void GiveBathymetry(Exchange& x, std::string_view code) {
    int stat = -1;
    ModuleBathymetry::UngetBathymetry2D(x.BathymetryID, x.Bathymetry, &stat);
    Check(stat, x.Routine, code);
}

// Drops the bathymetry's read lock when a stop unwinds while it is lent.
struct BathymetryGuard {
    Exchange& x;
    ~BathymetryGuard() {
        // A null view is skipped, so the guard can be declared before the bathymetry is borrowed.
        if (Unwinding() && !x.Bathymetry.IsNull()) DropReadLockQuietly(HeaderOf(x.BathymetryID));
    }
};

}  // namespace

// ---------------------------------------------------------------------------

float FatherTimeWeight(HydrodynamicObject& SonID, bool FirstTime, const char* NoTimeText) {
    H& s = SonID;
    // With equal steps, or on the first exchange, there is a single father field, and it counts
    // whole.
    if (!s.TimeInterpolation || FirstTime) return 1.0f;
    int stat = -1;
    // CurrentTime serves as a work field here: both returns that follow a successful call set it
    // back to null first.
    ModuleTime::GetComputeCurrentTime(s.TimeID, s.CurrentTime, &stat);
    if (stat != SUCCESS_) Fatal(NoTimeText);
    // The weight runs forward: 0 at the previous father instant, 1 at the
    // next. Before the father's first new step there is no previous instant
    // (the two fields are the same initial field): the next one counts whole.
    ModuleTime::DateTime none;
    ModuleTime::NullTime(none);
    if (ModuleTime::TimeEqual(s.PreviousFatherTime, none)) {
        ModuleTime::NullTime(s.CurrentTime);
        return 1.0f;
    }
    // With the previous instant at 0 s, the next at 60 s and the son at 20 s, the weight is 20 /
    // 60 = 0.333. It is not clamped: a son time past the next instant gives a weight above 1 and
    // extends the line between the two fields.
    const double span = ModuleTime::TimeMinusTime(s.NextFatherTime, s.PreviousFatherTime);
    const double elapsed = ModuleTime::TimeMinusTime(s.CurrentTime, s.PreviousFatherTime);
    ModuleTime::NullTime(s.CurrentTime);
    // Two equal instants would mean a division by zero, so the next field is taken whole.
    if (span == 0.0) return 1.0f;
    return static_cast<float>(elapsed / span);
}

// ---------------------------------------------------------------------------
// Same layer count.

void ActualizeSubModelValues(HydrodynamicObject& SonID, bool FirstTime) {
    constexpr std::string_view routine = "ActualizeSubModelValues; Hydrodynamic. ";
    Exchange x{SonID, FirstTime, routine};
    H& s = x.s;
    const Size3D& ws = s.WorkSize;
    x.w = FatherTimeWeight(s, FirstTime, "ActualizeSubModelValues; Hydrodynamic. ERR01");
    BathymetryGuard bathymetryGuard{x};
    TakeBathymetry(x, "ERR02");
    TakeMinWaterColumn(x, "ERR03");
    // Declared before ReadLockSon, so a stop inside that call also drops the views already lent.
    SonViewsGuard viewsGuard(s, x.v);
    ReadLockSon(s, x.v);
    const SonViews& v = x.v;

    if (FirstTime) {
        // The son's fluxes from the father's fluxes per unit face width.
        bool uncovered = false;
        // di and dj lengthen the loop by one in the direction that has one more face than cells:
        // ten cells along j have eleven U faces, so U runs with dj = 1 and V with di = 1.
        auto fluxes = [&](Array3D<double>& sub, Array3D<double>& flux, const Array3DView<const int>& compute,
                          const Array3DView<const int>& imposedA, const Array3DView<const int>& imposedB,
                          const Array2DView<const float>& width, int di, int dj) {
            for (int k = ws.KLB; k <= ws.KUB; ++k)
                for (int j = ws.JLB; j <= ws.JUB + dj; ++j)
                    for (int i = ws.ILB; i <= ws.IUB + di; ++i) {
                        if (x.Dead(i, j, k)) continue;
                        // Imposed faces are taken in both modes; compute faces are added when the
                        // son's own fluxes are to be set, which CONTINUOUS prevents.
                        if (!((compute(i, j, k) == 1 && !s.CONTINUOUS) || imposedA(i, j, k) == 1 ||
                              imposedB(i, j, k) == 1))
                            continue;
                        // A gap does not stop the loop. The stop waits until both directions have
                        // been scanned, so the output lists the gaps of the U and V faces
                        // together.
                        if (sub(i, j, k) == Fill8) {
                            NotCovered(i, j, k);
                            uncovered = true;
                            if (s.MISSING_NULL) sub(i, j, k) = 0.0;
                        }
                        // The father's flux is per unit of face width, so 0.2 on a face 50 wide
                        // becomes a flux of 10.
                        if (!s.CONTINUOUS) flux(i, j, k) = static_cast<double>(width(i, j)) * sub(i, j, k);
                    }
        };
        fluxes(s.SubWaterFluxX, s.WaterFluxX, v.ComputeFacesU, v.ImposedFacesAU, v.ImposedFacesBU, v.FaceWidthU, 0, 1);
        fluxes(s.SubWaterFluxY, s.WaterFluxY, v.ComputeFacesV, v.ImposedFacesAV, v.ImposedFacesBV, v.FaceWidthV, 1, 0);
        if (uncovered && !s.MISSING_NULL) Fatal(std::string(routine) + "ERR04");
    }

    x.WaterLevel(5, 6);

    // Velocities and face thicknesses: over the compute faces when the son
    // needs them there, and on the imposed faces at every exchange.
    auto faces = [&](Array3D<float>& velocity, const Array3DView<float>& previousVelocity,
                     const Array3DView<float>& nextVelocity, Array3D<float>& thickness,
                     const Array3DView<float>& previousThickness, const Array3DView<float>& nextThickness,
                     Array3D<float>& sonVelocity, const Array3DView<const int>& compute,
                     const Array3DView<const int>& imposedA, const Array3DView<const int>& imposedB, int di, int dj,
                     int firstError) {
        // A face that is both a compute face and an imposed face is written by both passes. The
        // second writes the same result: with separate instants the sources are unchanged, and
        // with aliased views the weight of 1 returns the stored value.
        auto pass = [&](bool imposed, int error) {
            for (int k = ws.KLB; k <= ws.KUB; ++k)
                for (int j = ws.JLB; j <= ws.JUB + dj; ++j)
                    for (int i = ws.ILB; i <= ws.IUB + di; ++i) {
                        if (x.Dead(i, j, k)) continue;
                        const bool selected =
                            imposed ? imposedA(i, j, k) == 1 || imposedB(i, j, k) == 1 : compute(i, j, k) == 1;
                        if (!selected) continue;
                        velocity(i, j, k) = x.Interpolated(previousVelocity(i, j, k), nextVelocity(i, j, k), error);
                        thickness(i, j, k) =
                            x.Interpolated(previousThickness(i, j, k), nextThickness(i, j, k), error + 1);
                        if (x.First()) sonVelocity(i, j, k) = velocity(i, j, k);
                    }
        };
        // The passes use four numbers in a row: velocity and thickness on compute faces, then the
        // same on imposed faces. For U these are ERR07 to ERR10, for V ERR11 to ERR14.
        if (x.WholeDomainVelocities()) pass(false, firstError);
        pass(true, firstError + 2);
    };
    faces(s.SubVelocityU, s.PreviousVelocityUView, s.NextVelocityUView, s.SubFaceThicknessU,
          s.PreviousFaceThicknessUView, s.NextFaceThicknessUView, s.VelocityU, v.ComputeFacesU, v.ImposedFacesAU,
          v.ImposedFacesBU, 0, 1, 7);
    faces(s.SubVelocityV, s.PreviousVelocityVView, s.NextVelocityVView, s.SubFaceThicknessV,
          s.PreviousFaceThicknessVView, s.NextFaceThicknessVView, s.VelocityV, v.ComputeFacesV, v.ImposedFacesAV,
          v.ImposedFacesBV, 1, 0, 11);

    // Marks that the Sub arrays now hold father values; ConstructSubModel had set it to false.
    s.FatherValuesSet = true;
    ReadUnLockSon(s, x.v);
    if (x.First()) x.PreviousStepCopies();
    GiveBathymetry(x, "ERR15");
}

// ---------------------------------------------------------------------------
// Several son layers under a one-layer father.

void ActualizeSon3DWithFather2D(HydrodynamicObject& SonID, bool FirstTime) {
    constexpr std::string_view routine = "ActualizeSon3DWithFather2D; Hydrodynamic. ";
    Exchange x{SonID, FirstTime, routine};
    H& s = x.s;
    const Size3D& ws = s.WorkSize;
    const int KUB = ws.KUB;
    int stat = -1;

    // Holds the column depths and floor layers lent by the geometry. While a stop unwinds, the
    // destructor drops one read lock for each view that is not null, so views not yet borrowed do
    // not count.
    struct Borrowed {
        H& s;
        ModuleGeometry::View2DReal4 ColumnU, ColumnV;
        ModuleGeometry::View2DInt KFloorU, KFloorV;
        ~Borrowed() {
            if (!Unwinding()) return;
            InstanceHeader* geometry = HeaderOf(s.GeometryID);
            for (bool held : {!ColumnU.IsNull(), !ColumnV.IsNull(), !KFloorU.IsNull(), !KFloorV.IsNull()})
                if (held) DropReadLockQuietly(geometry);
        }
    } g{s, {}, {}, {}, {}};
    ModuleGeometry::GetGeometryWaterColumn(s.GeometryID, nullptr, &g.ColumnU, &g.ColumnV, nullptr, &stat);
    Check(stat, routine, "ERR01");
    stat = -1;
    ModuleGeometry::GetGeometryKFloor(s.GeometryID, nullptr, &g.KFloorU, &g.KFloorV, nullptr, &stat);
    Check(stat, routine, "ERR02");
    BathymetryGuard bathymetryGuard{x};
    TakeBathymetry(x, "ERR03");
    TakeMinWaterColumn(x, "ERR04");
    x.w = FatherTimeWeight(s, FirstTime, "ActualizeSon3DWithFather2D; Hydrodynamic. ERR05");
    SonViewsGuard viewsGuard(s, x.v);
    ReadLockSon(s, x.v);
    const SonViews& v = x.v;

    // The first layer of a face (none for a face without a bottom layer).
    auto bottom = [&](int kfloor) { return kfloor >= ws.KLB ? kfloor : KUB + 1; };
    // The share of layer k in a face column's water.
    auto share = [](float h, float column) { return column > 0.0f ? h / column : 0.0f; };

    // The face column whose geometry spreads a U face (dj 1) or a V face (dj 0).
    struct Column {
        int i, j;
    };
    // A face imposed through A and not through B takes its geometry from a neighbour. Inside the
    // range the difference of the neighbours' compute flags picks the side: 1 at j + 1 and 0 at j
    // - 1 give j + 1, the reverse gives j - 1, and equal flags leave the face's own column.
    auto faceColumn = [&](int i, int j, int dj, const Array3DView<const int>& compute,
                          const Array3DView<const int>& imposedA, const Array3DView<const int>& imposedB) {
        if (imposedB(i, j, KUB) == 1 || imposedA(i, j, KUB) != 1) return Column{i, j};
        if (dj == 1) {
            // At the two ends of the range the neighbour is fixed, because the difference would
            // read a face outside the range the loops cover.
            if (j == ws.JUB + 1) return Column{i, j - 1};
            if (j == ws.JLB) return Column{i, j + 1};
            return Column{i, j + compute(i, j + 1, KUB) - compute(i, j - 1, KUB)};
        }
        if (i == ws.IUB + 1) return Column{i - 1, j};
        if (i == ws.ILB) return Column{i + 1, j};
        return Column{i + compute(i + 1, j, KUB) - compute(i - 1, j, KUB), j};
    };

    if (FirstTime) {
        bool uncovered = false;
        auto fluxes = [&](Array3D<double>& sub, Array3D<double>& flux, const Array3DView<const int>& compute,
                          const Array3DView<const int>& imposedA, const Array3DView<const int>& imposedB,
                          const Array2DView<const float>& width, const ModuleGeometry::View2DInt& kfloor,
                          const Array3DView<const float>& h, const ModuleGeometry::View2DReal4& column, int di,
                          int dj) {
            // Runs over faces, not layers: the father has one value per face, and it lies in the
            // son's layer KUB.
            for (int j = ws.JLB; j <= ws.JUB + dj; ++j)
                for (int i = ws.ILB; i <= ws.IUB + di; ++i) {
                    if (x.Dead(i, j, KUB)) continue;
                    if (!(imposedA(i, j, KUB) == 1 || compute(i, j, KUB) == 1 || imposedB(i, j, KUB) == 1)) continue;
                    // Read before the spreading loop, because that loop also writes layer KUB and
                    // would change the value it is still sharing out.
                    double q = sub(i, j, KUB);
                    bool missing = false;
                    if (q == Fill8) {
                        NotCovered(i, j, KUB);
                        uncovered = true;
                        missing = true;
                    }
                    const Column c = faceColumn(i, j, dj, compute, imposedA, imposedB);
                    // A flux of 4.0 over layers of 2, 3 and 5 in a column of 10 becomes 0.8, 1.2
                    // and 2.0, so the total is kept as long as the layers add up to the column. A
                    // face without a bottom layer starts at KUB + 1 and is left as it is.
                    for (int k = bottom(kfloor(c.i, c.j)); k <= KUB; ++k) {
                        sub(i, j, k) = missing && s.MISSING_NULL
                                           ? 0.0
                                           : q * static_cast<double>(share(h(c.i, c.j, k), column(c.i, c.j)));
                        if (!s.CONTINUOUS) flux(i, j, k) = static_cast<double>(width(i, j)) * sub(i, j, k);
                    }
                }
        };
        fluxes(s.SubWaterFluxX, s.WaterFluxX, v.ComputeFacesU, v.ImposedFacesAU, v.ImposedFacesBU, v.FaceWidthU,
               g.KFloorU, v.FaceThicknessU, g.ColumnU, 0, 1);
        fluxes(s.SubWaterFluxY, s.WaterFluxY, v.ComputeFacesV, v.ImposedFacesAV, v.ImposedFacesBV, v.FaceWidthV,
               g.KFloorV, v.FaceThicknessV, g.ColumnV, 1, 0);
        // The stop comes after both directions, when the uncovered faces have been listed.
        if (uncovered && !s.MISSING_NULL) Fatal(std::string(routine) + "ERR06");
    }

    x.WaterLevel(7, 8);

    // The surface value of a face spread over its column: the velocity
    // uniform, the father's water column shared out over the son's layers.
    auto faces = [&](Array3D<float>& velocity, const Array3DView<float>& previousVelocity,
                     const Array3DView<float>& nextVelocity, Array3D<float>& thickness,
                     const Array3DView<float>& previousThickness, const Array3DView<float>& nextThickness,
                     Array3D<float>& sonVelocity, const Array3DView<const int>& compute,
                     const Array3DView<const int>& imposedA, const Array3DView<const int>& imposedB,
                     const ModuleGeometry::View2DInt& kfloor, const Array3DView<const float>& h,
                     const ModuleGeometry::View2DReal4& column, int di, int dj, int firstError) {
        auto pass = [&](bool imposed, int error) {
            for (int j = ws.JLB; j <= ws.JUB + dj; ++j)
                for (int i = ws.ILB; i <= ws.IUB + di; ++i) {
                    if (x.Dead(i, j, KUB)) continue;
                    const bool selected = imposed ? imposedA(i, j, KUB) == 1 || imposedB(i, j, KUB) == 1
                                                  : compute(i, j, KUB) == 1;
                    if (!selected) continue;
                    // Velocity and thickness are read before the spreading, which writes layer KUB
                    // too. With aliased views a thickness of 10 and a top share of 0.5 leave 5 in
                    // that layer, and a second reading would take the 5 for the whole column.
                    const float u = x.Interpolated(previousVelocity(i, j, KUB), nextVelocity(i, j, KUB), error);
                    const float depth =
                        x.Interpolated(previousThickness(i, j, KUB), nextThickness(i, j, KUB), error + 1);
                    // An imposed face is spread by the imposed-face pass, from
                    // the father's surface value (which the spreading of an
                    // aliased field would overwrite).
                    if (!imposed && (imposedA(i, j, KUB) == 1 || imposedB(i, j, KUB) == 1)) continue;
                    // Imposed faces may borrow a neighbour's column, while compute faces use their
                    // own. The values still go to face i, j; c supplies just the floor layer and
                    // the shares.
                    const Column c = imposed ? faceColumn(i, j, dj, compute, imposedA, imposedB) : Column{i, j};
                    const int first = bottom(kfloor(c.i, c.j));
                    for (int k = first; k <= KUB; ++k) velocity(i, j, k) = u;
                    for (int k = first; k <= KUB; ++k)
                        thickness(i, j, k) = depth * share(h(c.i, c.j, k), column(c.i, c.j));
                    if (x.First())
                        for (int k = first; k <= KUB; ++k) sonVelocity(i, j, k) = u;
                }
        };
        // The numbers run as in the other variant: ERR09 to ERR12 for U and ERR13 to ERR16 for V.
        if (x.WholeDomainVelocities()) pass(false, firstError);
        pass(true, firstError + 2);
    };
    faces(s.SubVelocityU, s.PreviousVelocityUView, s.NextVelocityUView, s.SubFaceThicknessU,
          s.PreviousFaceThicknessUView, s.NextFaceThicknessUView, s.VelocityU, v.ComputeFacesU, v.ImposedFacesAU,
          v.ImposedFacesBU, g.KFloorU, v.FaceThicknessU, g.ColumnU, 0, 1, 9);
    faces(s.SubVelocityV, s.PreviousVelocityVView, s.NextVelocityVView, s.SubFaceThicknessV,
          s.PreviousFaceThicknessVView, s.NextFaceThicknessVView, s.VelocityV, v.ComputeFacesV, v.ImposedFacesAV,
          v.ImposedFacesBV, g.KFloorV, v.FaceThicknessV, g.ColumnV, 1, 0, 13);

    s.FatherValuesSet = true;
    ReadUnLockSon(s, x.v);
    // Comes after both face calls, which have set the son's velocities over the column, so the
    // copies of the previous step match the imposed start.
    if (x.First()) x.PreviousStepCopies();

    // The column and floor views are not read any more and go back one by one. The codes continue
    // after ERR16, the last one of the V faces.
    stat = -1;
    ModuleGeometry::UngetGeometry2Dreal4(s.GeometryID, g.ColumnU, &stat);
    Check(stat, routine, "ERR17");
    stat = -1;
    ModuleGeometry::UngetGeometry2Dreal4(s.GeometryID, g.ColumnV, &stat);
    Check(stat, routine, "ERR18");
    stat = -1;
    ModuleGeometry::UngetGeometry2Dinteger(s.GeometryID, g.KFloorU, &stat);
    Check(stat, routine, "ERR19");
    stat = -1;
    ModuleGeometry::UngetGeometry2Dinteger(s.GeometryID, g.KFloorV, &stat);
    Check(stat, routine, "ERR20");
    GiveBathymetry(x, "ERR21");
}

// ---------------------------------------------------------------------------
// The son's own views.

void ReadLockSon(HydrodynamicObject& SonID, SonViews& Views) {
    H& s = SonID;
    constexpr std::string_view routine = "ReadLockSon; Hydrodynamic. ";
    // Borrows twelve views from four modules. In the long calls the position of an argument
    // decides which array comes back, and nullptr stands for one that is not wanted, so a shifted
    // argument would deliver another array.
    int stat = -1;
    ModuleHorizontalGrid::GetHorizontalGrid(s.HorizontalGridID, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                            nullptr, nullptr, nullptr, nullptr, &Views.FaceWidthV, &Views.FaceWidthU,
                                            nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &stat);
    Check(stat, routine, "ERR01");
    stat = -1;
    ModuleMap::GetImposedFacesB(s.MapID, Views.ImposedFacesBU, Views.ImposedFacesBV, &stat);
    Check(stat, routine, "ERR02");
    stat = -1;
    ModuleMap::GetImposedFacesA(s.MapID, Views.ImposedFacesAU, Views.ImposedFacesAV, &stat);
    Check(stat, routine, "ERR03");
    stat = -1;
    ModuleGeometry::GetGeometryDistances(s.GeometryID, nullptr, nullptr, nullptr, &Views.FaceThicknessU,
                                         &Views.FaceThicknessV, nullptr, nullptr, &stat);
    Check(stat, routine, "ERR05");
    stat = -1;
    ModuleMap::GetOpenPoints3D(s.MapID, Views.OpenPoints3D, &stat);
    Check(stat, routine, "ERR06");
    stat = -1;
    ModuleHorizontalMap::GetBoundaryPoints2D(s.HorizontalMapID, Views.BoundaryPoints2D, &stat);
    Check(stat, routine, "ERR07");
    stat = -1;
    ModuleMap::GetComputeFaces3D(s.MapID, &Views.ComputeFacesU, &Views.ComputeFacesV, nullptr, nullptr, &stat);
    Check(stat, routine, "ERR09");
}

void ReadUnLockSon(HydrodynamicObject& SonID, SonViews& Views) {
    H& s = SonID;
    constexpr std::string_view routine = "ReadUnLockSon; Hydrodynamic. ";
    // The three helpers tie a view type to the module that lent it. Each starts with a fresh stat,
    // so an earlier success cannot hide a failing return.
    auto map = [&](Array3DView<const int>& view, const char* code) {
        int stat = -1;
        ModuleMap::UngetMap3D(s.MapID, view, &stat);
        Check(stat, routine, code);
    };
    auto geometry = [&](Array3DView<const float>& view, const char* code) {
        int stat = -1;
        ModuleGeometry::UngetGeometry3Dreal4(s.GeometryID, view, &stat);
        Check(stat, routine, code);
    };
    auto grid = [&](Array2DView<const float>& view, const char* code) {
        int stat = -1;
        ModuleHorizontalGrid::UngetHorizontalGrid(s.HorizontalGridID, view, &stat);
        Check(stat, routine, code);
    };
    // Returns the twelve views of ReadLockSon in the order SonViewsGuard uses. A view added to
    // ReadLockSon needs an entry here and in the guard, or its lender stays read-locked.
    map(Views.ImposedFacesBU, "ERR01");
    map(Views.ImposedFacesBV, "ERR02");
    map(Views.ImposedFacesAU, "ERR03");
    map(Views.ImposedFacesAV, "ERR04");
    geometry(Views.FaceThicknessU, "ERR07");
    geometry(Views.FaceThicknessV, "ERR08");
    map(Views.OpenPoints3D, "ERR09");
    int stat = -1;
    ModuleHorizontalMap::UngetHorizontalMap(s.HorizontalMapID, Views.BoundaryPoints2D, &stat);
    Check(stat, routine, "ERR09a");
    map(Views.ComputeFacesU, "ERR10");
    map(Views.ComputeFacesV, "ERR11");
    grid(Views.FaceWidthV, "ERR12");
    grid(Views.FaceWidthU, "ERR13");
}

}  // namespace ModuleHydrodynamic
