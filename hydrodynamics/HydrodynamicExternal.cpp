// ModuleHydrodynamic: borrowing and giving back the views of the horizontal
// grid, the horizontal map, the geometry and the 3-D map, and the barotropic
// Courant check that reads them.
#include "hydrodynamics/Hydrodynamic.h"

#include "foundation/EnterDataErrors.h"
#include "foundation/Format.h"
#include "foundation/Runtime.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace ModuleHydrodynamic {

using namespace tidra;
namespace HG = ModuleHorizontalGrid;
namespace HM = ModuleHorizontalMap;
namespace GE = ModuleGeometry;
namespace MP = ModuleMap;
namespace TU = ModuleTurbulence;
namespace SU = ModuleSurface;
using H = HydrodynamicObject;

namespace {

// The locks run twice a step: their stop texts are built only on a failure.
std::string Numbered(const char* routine, const std::string& code) {
    // For the routine ReadLock_ModuleMap and the code ERR** this gives "Subroutine
    // ReadLock_ModuleMap; module ModuleHydrodynamic. ERR**."; the closing point is added here and
    // must not be part of the code.
    return std::string("Subroutine ") + routine + "; module ModuleHydrodynamic. " + code + ".";
}

// Stops with the numbered text of the routine (ERR** without a number).
void Check(int stat, const char* routine, int number = 0) {
    if (stat != SUCCESS_) Stop(Numbered(routine, number > 0 ? ErrText(number) : std::string("ERR**")));
}
// Takes the code as text, for codes that a plain number cannot give, such as the ERR05a of the map
// release.
void Check(int stat, const char* routine, const char* code) {
    if (stat != SUCCESS_) Stop(Numbered(routine, code));
}
// Stops with the text as it stands.
void CheckText(int stat, const char* text) {
    if (stat != SUCCESS_) Stop(text);
}

}  // namespace

// ---------------------------------------------------------------------------
// Horizontal grid.

void ReadLock_ModuleHorizontalGrid(HydrodynamicObject& HydrodynamicID) {
    // The views are kept in the instance, so the numerical routines read them from ExternalGrid
    // until ReadUnLock_ModuleHorizontalGrid gives them back.
    HorizontalGridViews& v = HydrodynamicID.ExternalGrid;
    int stat = -1;
    // The wanted views are picked by position: a null means that the array is neither asked for
    // nor held. Each view asked for here has to appear in the release list too, or its lock would
    // stay on the grid.
    HG::GetHorizontalGrid(HydrodynamicID.HorizontalGridID, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr, nullptr, &v.VFaceLength, &v.UFaceLength, &v.CenterDistanceX,
                          &v.CenterDistanceY, &v.CellWidthX, nullptr, nullptr, &v.CellWidthY, &stat);
    Check(stat, "ReadLock_ModuleHorizontalGrid");
    HG::GetCoriolisFrequency(HydrodynamicID.HorizontalGridID, v.CoriolisFrequency, &stat);
    Check(stat, "ReadLock_ModuleHorizontalGrid");
}

void ReadUnLock_ModuleHorizontalGrid(HydrodynamicObject& HydrodynamicID) {
    HorizontalGridViews& v = HydrodynamicID.ExternalGrid;
    // These are the seven views that the lock routine borrows, six from GetHorizontalGrid and one
    // from GetCoriolisFrequency.
    HG::View2D* order[] = {&v.VFaceLength, &v.UFaceLength, &v.CenterDistanceX,  &v.CenterDistanceY,
                           &v.CellWidthX,  &v.CellWidthY,  &v.CoriolisFrequency};
    int n = 0;
    for (HG::View2D* view : order) {
        int stat = -1;
        HG::UngetHorizontalGrid(HydrodynamicID.HorizontalGridID, *view, &stat);
        // The place in the list is the error number, so the order is part of the message: a
        // failure on CenterDistanceY, the fourth, gives number 4. A new view is best put at the
        // end, where it does not shift the others.
        Check(stat, "ReadUnLock_ModuleHorizontalGrid", ++n);
    }
}

// ---------------------------------------------------------------------------
// Horizontal map.

void ReadLock_ModuleHorizontalMap(HydrodynamicObject& HydrodynamicID) {
    HorizontalMapViews& v = HydrodynamicID.ExternalHorizontalMap;
    int stat = -1;
    HM::GetInteriorBoundaryFaces(HydrodynamicID.HorizontalMapID, v.InteriorBoundaryFacesU, v.InteriorBoundaryFacesV,
                                 &stat);
    Check(stat, "ReadLock_ModuleHorizontalMap");
    HM::GetBoundaryPoints2D(HydrodynamicID.HorizontalMapID, v.BoundaryPoints, &stat);
    Check(stat, "ReadLock_ModuleHorizontalMap");
}

void ReadUnLock_ModuleHorizontalMap(HydrodynamicObject& HydrodynamicID) {
    HorizontalMapViews& v = HydrodynamicID.ExternalHorizontalMap;
    // The same three views as in the lock routine. No number is passed, so a failure on any of
    // them gives the same ERR** text.
    for (HM::MapView* view : {&v.InteriorBoundaryFacesU, &v.InteriorBoundaryFacesV, &v.BoundaryPoints}) {
        int stat = -1;
        HM::UngetHorizontalMap(HydrodynamicID.HorizontalMapID, *view, &stat);
        Check(stat, "ReadUnLock_ModuleHorizontalMap");
    }
}

// ---------------------------------------------------------------------------
// Geometry.

void ReadLock_ModuleGeometry(HydrodynamicObject& HydrodynamicID) {
    GeometryViews& v = HydrodynamicID.ExternalGeometry;
    GE::GeometryHandle g = HydrodynamicID.GeometryID;
    const char* text = "ReadLock_ModuleGeometry";
    int stat = -1;
    // Sixteen views are borrowed in five calls: three floor indices, four volumes, two areas, four
    // distances and three water columns. The release below has to return the same sixteen.
    GE::GetGeometryKFloor(g, &v.KFloorZ, &v.KFloorU, &v.KFloorV, nullptr, &stat);
    Check(stat, text);
    GE::GetGeometryVolumes(g, &v.CellVolume, &v.FaceVolumeU, &v.FaceVolumeV, &v.CellVolumeOld, nullptr, &stat);
    Check(stat, text);
    GE::GetGeometryAreas(g, &v.FaceAreaU, &v.FaceAreaV, nullptr, &stat);
    Check(stat, text);
    GE::GetGeometryDistances(g, &v.SZZ, nullptr, &v.CellThickness, &v.FaceThicknessU, &v.FaceThicknessV, nullptr,
                             nullptr, &stat);
    Check(stat, text);
    GE::GetGeometryWaterColumn(g, &v.WaterColumnCell, &v.WaterColumnFaceU, &v.WaterColumnFaceV, nullptr, &stat);
    Check(stat, text);
}

void ReadUnLock_ModuleGeometry(HydrodynamicObject& HydrodynamicID) {
    GeometryViews& v = HydrodynamicID.ExternalGeometry;
    GE::GeometryHandle g = HydrodynamicID.GeometryID;
    int n = 0;
    // One counter runs through all the loops, so the number identifies the view: 1 to 3 are the
    // floor indices, 4 to 7 the volumes, 8 to 11 the areas with CellThickness and SZZ, 12 to 14
    // the water columns, 15 and 16 the face thicknesses.
    auto check = [&](int stat) { Check(stat, "ReadUnLock_ModuleGeometry", ++n); };
    int stat = -1;
    // The views are grouped by rank and element type, since each group has its own release
    // function.
    for (GE::View2DInt* view : {&v.KFloorZ, &v.KFloorU, &v.KFloorV}) {
        GE::UngetGeometry2Dinteger(g, *view, &stat);
        check(stat);
    }
    for (GE::View3DReal8* view : {&v.CellVolume, &v.CellVolumeOld, &v.FaceVolumeU, &v.FaceVolumeV}) {
        GE::UngetGeometry3Dreal8(g, *view, &stat);
        check(stat);
    }
    for (GE::View3DReal4* view : {&v.FaceAreaU, &v.FaceAreaV, &v.CellThickness, &v.SZZ}) {
        GE::UngetGeometry3Dreal4(g, *view, &stat);
        check(stat);
    }
    for (GE::View2DReal4* view : {&v.WaterColumnCell, &v.WaterColumnFaceU, &v.WaterColumnFaceV}) {
        GE::UngetGeometry2Dreal4(g, *view, &stat);
        check(stat);
    }
    // These have the same type as the views two loops above, but stand apart to keep the numbers
    // 15 and 16. Joining the loops would shift the numbers of the water columns.
    for (GE::View3DReal4* view : {&v.FaceThicknessU, &v.FaceThicknessV}) {
        GE::UngetGeometry3Dreal4(g, *view, &stat);
        check(stat);
    }
}

// ---------------------------------------------------------------------------
// 3-D map.

void ReadLock_ModuleMap(HydrodynamicObject& HydrodynamicID) {
    MapViews& v = HydrodynamicID.ExternalMap;
    MP::MapHandle m = HydrodynamicID.MapID;
    const char* text = "ReadLock_ModuleMap";
    // The water points and the open points report with this text, the other calls with the one
    // made from the routine name.
    const char* points = "Sub. ReadLock_ModuleMap - ModuleHydrodynamic - ERR**.";
    int stat = -1;
    MP::GetComputeFaces3D(m, &v.ComputeFacesU, &v.ComputeFacesV, &v.ComputeFacesW, nullptr, &stat);
    Check(stat, text);
    MP::GetBoundaryFaces3D(m, v.BoundaryFacesU, v.BoundaryFacesV, &stat);
    Check(stat, text);
    MP::GetWaterPoints3D(m, v.WaterPoints, &stat);
    CheckText(stat, points);
    MP::GetOpenPoints3D(m, v.OpenPoints, &stat);
    CheckText(stat, points);
    MP::GetImposedFacesB(m, v.ImposedFacesBU, v.ImposedFacesBV, &stat);
    Check(stat, text);
    MP::GetImposedFacesA(m, v.ImposedFacesAU, v.ImposedFacesAV, &stat);
    Check(stat, text);
}

void ReadUnLock_ModuleMap(HydrodynamicObject& HydrodynamicID) {
    MapViews& v = HydrodynamicID.ExternalMap;
    // The eleven views borrowed above, each with its own code. The codes are written out because
    // they do not follow the position: the sixth is ERR05a, the seventh ERR07, and the last four
    // share ERR**.
    const struct {
        MP::MapView* View;
        const char* Code;
    } order[] = {
        {&v.BoundaryFacesU, "ERR01"}, {&v.BoundaryFacesV, "ERR02"}, {&v.WaterPoints, "ERR03"},
        {&v.ComputeFacesU, "ERR04"},  {&v.ComputeFacesV, "ERR05"},  {&v.ComputeFacesW, "ERR05a"},
        {&v.OpenPoints, "ERR07"},     {&v.ImposedFacesBU, "ERR**"}, {&v.ImposedFacesBV, "ERR**"},
        {&v.ImposedFacesAU, "ERR**"}, {&v.ImposedFacesAV, "ERR**"},
    };
    for (const auto& step : order) {
        int stat = -1;
        MP::UngetMap3D(HydrodynamicID.MapID, *step.View, &stat);
        Check(stat, "ReadUnLock_ModuleMap", step.Code);
    }
}

// ---------------------------------------------------------------------------
// Turbulence.

void ReadLock_ModuleTurbulence(HydrodynamicObject& HydrodynamicID) {
    // Not part of ReadLockExternalModules: code that needs the viscosities has to call this pair
    // itself, after the turbulence has been constructed.
    TurbulenceViews& v = HydrodynamicID.ExternalTurbulence;
    int stat = -1;
    TU::GetHorizontalViscosity(HydrodynamicID.TurbulenceID, &v.ViscosityH, &v.ViscosityHCorner, &stat);
    Check(stat, "ReadLock_ModuleTurbulence", 1);
    TU::GetVerticalViscosity(HydrodynamicID.TurbulenceID, v.ViscosityZ, &stat);
    Check(stat, "ReadLock_ModuleTurbulence", 2);
}

void ReadUnLock_ModuleTurbulence(HydrodynamicObject& HydrodynamicID) {
    TurbulenceViews& v = HydrodynamicID.ExternalTurbulence;
    // The number follows the order of the list, so ViscosityZ fails with number 3, although it was
    // borrowed by the second call.
    int n = 0;
    for (TU::View3D* view : {&v.ViscosityH, &v.ViscosityHCorner, &v.ViscosityZ}) {
        int stat = -1;
        TU::UngetTurbulence3D(HydrodynamicID.TurbulenceID, *view, &stat);
        Check(stat, "ReadUnLock_ModuleTurbulence", ++n);
    }
}

// ---------------------------------------------------------------------------
// Surface: its failures are reported, not plain stops.

namespace {

// Passes a failure to ReportError as a fatal internal error, where the other modules of this file
// use Check and its plain Stop.
void Report(int stat, const char* text) {
    if (stat != SUCCESS_) ModuleEnterData::ReportError(ModuleEnterData::FATAL, ModuleEnterData::INTERNAL, text);
}

}  // namespace

void ReadLock_ModuleSurface(HydrodynamicObject& HydrodynamicID) {
    SurfaceViews& v = HydrodynamicID.ExternalSurface;
    int windStress = 0, atmosphericPressure = 0;
    // Only two identifiers are wanted; their places in the list of optional outputs select them.
    SU::GetSurfacePropertiesIDs(nullptr, &windStress, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr, nullptr, &atmosphericPressure);
    // Both properties are asked for at the same instant, the instance's CurrentTime, which
    // therefore must hold the time of the step when this is called.
    const ModuleTime::DateTime now = HydrodynamicID.CurrentTime;
    int stat = -1;
    // The wind stress brings two views, X and Y, and the pressure one scalar view.
    // CheckSurfaceForcing has tested during the construction that the properties have these
    // dimensions.
    if (HydrodynamicID.WIND != 0) {
        SU::GetSurfaceProperty(HydrodynamicID.SurfaceID, &v.WindStressX, &v.WindStressY, nullptr, windStress, now,
                               nullptr, &stat);
        Report(stat, "ReadLock_ModuleSurface - ModuleHydrodynamic - ERR01");
    }
    if (HydrodynamicID.ATM_PRESSURE) {
        SU::GetSurfaceProperty(HydrodynamicID.SurfaceID, nullptr, nullptr, &v.AtmosphericPressure,
                               atmosphericPressure, now, nullptr, &stat);
        Report(stat, "ReadLock_ModuleSurface - ModuleHydrodynamic - ERR03");
    }
}

void ReadUnLock_ModuleSurface(HydrodynamicObject& HydrodynamicID) {
    SurfaceViews& v = HydrodynamicID.ExternalSurface;
    int stat = -1;
    // The conditions repeat those of the lock routine. WIND and ATM_PRESSURE must not change
    // between the two calls, or a view would be given back that was never lent, or a lent one
    // would be kept.
    if (HydrodynamicID.WIND != 0) {
        SU::UngetSurface2D(HydrodynamicID.SurfaceID, v.WindStressX, &stat);
        Report(stat, "ReadUnLock_ModuleSurface - ModuleHydrodynamic - ERR01");
        SU::UngetSurface2D(HydrodynamicID.SurfaceID, v.WindStressY, &stat);
        Report(stat, "ReadUnLock_ModuleSurface - ModuleHydrodynamic - ERR02");
    }
    if (HydrodynamicID.ATM_PRESSURE) {
        SU::UngetSurface2D(HydrodynamicID.SurfaceID, v.AtmosphericPressure, &stat);
        Report(stat, "ReadUnLock_ModuleSurface - ModuleHydrodynamic - ERR03");
    }
}

// Covers the four modules that describe the grid and the water. The surface and the turbulence
// have their own pairs of calls.
void ReadLockExternalModules(HydrodynamicObject& HydrodynamicID) {
    ReadLock_ModuleHorizontalGrid(HydrodynamicID);
    ReadLock_ModuleHorizontalMap(HydrodynamicID);
    ReadLock_ModuleGeometry(HydrodynamicID);
    ReadLock_ModuleMap(HydrodynamicID);
}

// Releases exactly the four modules locked above. A call of one must be matched by one call of the
// other, since the views are held in the instance and taken one lock at a time.
void ReadUnLockExternalModules(HydrodynamicObject& HydrodynamicID) {
    ReadUnLock_ModuleHorizontalGrid(HydrodynamicID);
    ReadUnLock_ModuleHorizontalMap(HydrodynamicID);
    ReadUnLock_ModuleGeometry(HydrodynamicID);
    ReadUnLock_ModuleMap(HydrodynamicID);
}

// ---------------------------------------------------------------------------
// Barotropic Courant check.

void CourantGH(HydrodynamicObject& HydrodynamicID) {
    // Finds the largest barotropic Courant number among the water cells and prints it with its
    // cell. It borrows and returns the views itself, so the caller does not have to hold them.
    H& h = HydrodynamicID;
    const Size3D& w = h.WorkSize;
    ReadLock_ModuleHorizontalGrid(h);
    ReadLock_ModuleHorizontalMap(h);
    ReadLock_ModuleGeometry(h);
    ReadLock_ModuleMap(h);
    float dt = 0.0f;
    int stat = -1;
    ModuleTime::GetComputeTimeStep(h.TimeID, dt, &stat);
    CheckText(stat, "CourantGH - ModuleHydrodynamic - ERR01");
    // This view is held in a local variable and not in ExternalHorizontalMap.
    // ReadUnLock_ModuleHorizontalMap does not know of it, hence its own release at the end.
    HM::MapView waterPoints;
    HM::GetWaterPoints2D(h.HorizontalMapID, waterPoints, &stat);
    CheckText(stat, "CourantGH - ModuleHydrodynamic - ERR02");

    constexpr float Gravity = 9.81f;
    // If the work area holds no water point, these starting values are what gets printed.
    float maximum = NullReal;
    int iMax = -9999999, jMax = -9999999;
    const HorizontalGridViews& grid = h.ExternalGrid;
    const GE::View2DReal4& column = h.ExternalGeometry.WaterColumnCell;
    for (int j = w.JLB; j <= w.JUB; ++j)
        for (int i = w.ILB; i <= w.IUB; ++i) {
            // Land is left out, so neither its water column nor its face lengths enter the
            // comparison.
            if (waterPoints(i, j) != 1) continue;
            // Speed of a long wave, the root of gravity times the water column, worked out in
            // double. A column of 10 m gives the root of 98.1, about 9.9 m/s.
            const double speed = std::sqrt(static_cast<double>(Gravity) * column(i, j));
            // The shorter of the two face lengths gives the larger, and so the stricter, number.
            // With 9.9 m/s, a step of 10 s and faces of 100 m and 200 m the result is about 0.99.
            const double size = std::min(grid.VFaceLength(i, j), grid.UFaceLength(i, j));
            // Compared as stored, so that equal numbers keep the earlier cell.
            const float courant = static_cast<float>(speed * dt / size);
            if (courant > maximum) {
                maximum = courant;
                iMax = i;
                jMax = j;
            }
        }
    PrintCourantNumber(maximum, iMax, jMax);

    // The result is already printed, so a failure in one of the releases below does not hide it.
    ReadUnLock_ModuleHorizontalGrid(h);
    ReadUnLock_ModuleHorizontalMap(h);
    ReadUnLock_ModuleGeometry(h);
    ReadUnLock_ModuleMap(h);
    HM::UngetHorizontalMap(h.HorizontalMapID, waterPoints, &stat);
    CheckText(stat, "CourantGH - ModuleHydrodynamic - ERR03");
}

void PrintCourantNumber(float Courant, int I, int J) {
    const std::string dashes = "!" + std::string(61, '-');
    WriteEmptyLine();
    WriteLine(dashes);
    WriteEmptyLine();
    WriteLine("Courant is " + ListReal4(Courant) + ".");
    WriteLine("In Cell I,J = " + ListInteger(I) + " " + ListInteger(J) + ".");
    WriteEmptyLine();
    WriteLine(dashes);
    WriteEmptyLine();
}

}  // namespace ModuleHydrodynamic
