/*
 * Turns the grid lines and georeference of a bathymetry into the geometry of a horizontal grid:
 * corners, cell centres, face lengths, distances, latitudes and longitudes, and Coriolis
 * frequency. Construction fills one instance step by step under a write lock, and later steps read
 * the arrays that earlier ones wrote. Once the lock is released, the accessors lend views of these
 * arrays, and each view lent costs one read lock that the reader gives back through
 * UngetHorizontalGrid. The instance keeps its own hold on the bathymetry, taken during
 * construction and given up when the grid is killed.
 */
#include "grid/HorizontalGrid.h"

#include "foundation/Allocate.h"
#include "foundation/Construction.h"
#include "foundation/NumericTools.h"
#include "foundation/Runtime.h"
#include "grid/GridInternal.h"
#include "grid/Usconvco.h"

#include <cmath>
#include <functional>
#include <vector>

namespace ModuleHorizontalGrid {

using namespace tidra;
namespace BAT = ModuleBathymetry;

// The shared template's texts, which here begin "FATAL_ error.".
const LockTexts& HorizontalGridLocks() {
    // Built at the first call and kept for the rest of the program, so the reference handed to the
    // lock functions stays valid.
    static const LockTexts texts = MakeLockTexts(
        {.Module = "ModuleHorizontalGrid", .Deassociate = "DeassociateHorizontalGrid", .ErrorWord = "FATAL_ error."});
    return texts;
}

namespace {

// ---------------------------------------------------------------------------
// The grid lines XX and YY lent by the bathymetry for one computing step:
// given back by Give, or quietly while a stop unwinds.
using Line = Array1DView<const float>;

// The closure keeps the bare pointer to the error text and not a copy, so the text must outlive
// it; the callers pass string literals, which do.
std::function<void(Line&)> UngetLine(BAT::BathymetryHandle b, const char* error) {
    return [b, error](Line& view) {
        int stat = 0;
        BAT::UngetBathymetry1D(b, view, &stat);
        if (stat != SUCCESS_) Stop(error);
    };
}

// Both members exist before the constructor body takes the first line. If taking YY stops, XX is
// therefore already a complete member and is destroyed, with its loan, as the stop unwinds.
struct LentLines {
    explicit LentLines(BAT::BathymetryHandle b)
        : XX(HeaderOf(b), UngetLine(b, "Mercator - ModuleHorizontalGrid - ERR14")),
          YY(HeaderOf(b), UngetLine(b, "Mercator - ModuleHorizontalGrid - ERR15")) {
        int stat = 0;
        XX.Take([&](Line& view) {
            BAT::GetGridXX(b, view, &stat);
            if (stat != SUCCESS_) Stop("CalculateHorizontalGrid - ModuleHorizontalGrid - ERR03");
        });
        YY.Take([&](Line& view) {
            BAT::GetGridYY(b, view, &stat);
            if (stat != SUCCESS_) Stop("CalculateHorizontalGrid - ModuleHorizontalGrid - ERR04");
        });
    }
    // Call it after the last read of the lines: references taken from XX and YY must not be used
    // afterwards. A failed return stops here with ERR14 or ERR15.
    void Give() {
        XX.GiveBack();
        YY.GiveBack();
    }
    LentView<Line> XX, YY;
};

// Georeference of the bathymetry, filled in by CalculateHorizontalGrid before Mercator reads it.
// The origin is kept in float and widened to double where it enters the geographic and circular
// formulas.
struct GridDescription {
    int CoordType = 0, Zone = 0;
    float GridAngle = 0.0f, Latitude = 0.0f, Longitude = 0.0f, OriginX = 0.0f, OriginY = 0.0f;
};

// Fills CornerX, CornerY, GridLatitude and GridLongitude for one coordinate type. Cell (i, j) lies
// between corners (i, j), (i, j + 1), (i + 1, j) and (i + 1, j + 1), so corners run one row and
// one column past the cells: the arrays and the lines XX and YY must reach IUB + 1 and JUB + 1.
void Mercator(HorizontalGridInstance& g, const Array1DView<const float>& XX, const Array1DView<const float>& YY,
              const GridDescription& d) {
    int GEOG = 0, UTM = 0, MIL_PORT = 0, SIMPLE_GEOG = 0, GRID_COORD = 0, CIRCULAR = 0;
    BAT::GetCoordTypeList(&GEOG, &UTM, &MIL_PORT, &SIMPLE_GEOG, &GRID_COORD, &CIRCULAR);
    const int ILB = g.WorkSize.ILB, IUB = g.WorkSize.IUB, JLB = g.WorkSize.JLB, JUB = g.WorkSize.JUB;
    const double ox = d.OriginX, oy = d.OriginY;
    const int type = d.CoordType;

    // For the types whose lines give no latitude or longitude of their own, every cell takes the
    // single reference position. ComputeCoriolisFrequency then yields one value for the whole
    // grid.
    auto referenceEverywhere = [&] {
        for (int j = JLB; j <= JUB; ++j)
            for (int i = ILB; i <= IUB; ++i) {
                g.GridLatitude(i, j) = d.Latitude;
                g.GridLongitude(i, j) = d.Longitude;
            }
    };

    // The type codes are run-time values fetched from the bathymetry, so they cannot be case
    // labels and are compared one by one.
    if (type == UTM || type == MIL_PORT || type == GRID_COORD) {
        for (int j = JLB; j <= JUB + 1; ++j)
            for (int i = ILB; i <= IUB + 1; ++i) {
                // Local copies take the rotation in place; the lent lines stay as they are for the
                // next corner.
                float x = XX(j), y = YY(i);
                ModuleNumericTools::RotateVector(d.OriginX, d.OriginY, d.GridAngle, x, y);
                g.CornerX(i, j) = x;
                g.CornerY(i, j) = y;
            }
        if (type == GRID_COORD) {
            referenceEverywhere();
            return;
        }
        // GRID_COORD has already returned, so a type that is not UTM can only be MIL_PORT here.
        const int code = type == UTM ? 2 : 5;
        std::optional<Usconvco::Hemisphere> hemisphere;
        // A UTM zone number does not tell the hemisphere, and southern northings carry a false
        // offset of 10,000,000 m. The sign of the reference latitude decides: -12 passes South,
        // while 0 or a positive latitude leaves the hemisphere empty, as does MIL_PORT.
        if (type == UTM && d.Latitude < 0.0f) hemisphere = Usconvco::Hemisphere::South;
        for (int j = JLB; j <= JUB; ++j)
            for (int i = ILB; i <= IUB; ++i) {
                // The centre of the cell: the mean of its four corners.
                double xc = (static_cast<double>(g.CornerX(i, j)) + g.CornerX(i, j + 1) + g.CornerX(i + 1, j) +
                             g.CornerX(i + 1, j + 1)) / 4.0;
                // The first cast makes the whole sum double. Four northings near 4,000,000 m add
                // up to about 16,000,000, where a float can only step by whole metres.
                double yc = (static_cast<double>(g.CornerY(i, j)) + g.CornerY(i, j + 1) + g.CornerY(i + 1, j) +
                             g.CornerY(i + 1, j + 1)) / 4.0;
                // A fresh copy for each cell, so nothing the conversion does to its argument can
                // carry over into the next cell.
                int zone = d.Zone;
                double lat = 0.0, lon = 0.0;
                Usconvco::usconvco(code, zone, lat, lon, xc, yc, hemisphere);
                g.GridLatitude(i, j) = static_cast<float>(lat);
                g.GridLongitude(i, j) = static_cast<float>(lon);
            }
        return;
    }

    if (type == GEOG || type == SIMPLE_GEOG) {
        // The formulas below take latitude from the row alone and longitude from the column alone,
        // which holds only while the lines follow parallels and meridians. Any angle other than
        // exactly zero is refused.
        if (d.GridAngle != 0.0f) {
            WriteLine("The Geographic coordinates can not have the bathymetry rotated");
            Stop("Subroutine Mercator; module ModuleHorizontalGrid. ERR35");
        }
        for (int j = JLB; j <= JUB; ++j)
            for (int i = ILB; i <= IUB; ++i) {
                g.GridLatitude(i, j) = static_cast<float>((static_cast<double>(YY(i)) + YY(i + 1)) / 2.0 + oy);
                g.GridLongitude(i, j) = static_cast<float>((static_cast<double>(XX(j)) + XX(j + 1)) / 2.0 + ox);
            }
        if (type == GEOG) {
            // Metres spanned by 6 degrees of longitude at the latitude of each grid line.
            const double deg = static_cast<double>(57.29578f);
            const double radius = 6378000.0;
            std::vector<double> ZoneWidth(static_cast<std::size_t>(g.Size.IUB - g.Size.ILB + 1));
            // Shifts a row index to the vector's zero base. The loops below run to WorkSize.IUB +
            // 1, so that row must still lie within Size.
            auto zw = [&](int i) -> double& { return ZoneWidth[static_cast<std::size_t>(i - g.Size.ILB)]; };
            // At the equator this is about 667,900 m, and at latitude 60 half of that. CornerX
            // divides by 6 again, so a column one degree from the first lies about 55,660 m away
            // at latitude 60.
            for (int i = ILB; i <= IUB + 1; ++i) zw(i) = std::cos((oy + YY(i)) / deg) * radius * 6.0 / deg;
            for (int i = ILB; i <= IUB + 1; ++i) {
                g.CornerX(i, JLB) = 0.0f;
                // Here Y is the distance from the equator, about 111,317 m per degree and negative
                // to the south, while X restarts from zero at the first column of every row.
                g.CornerY(i, JLB) = static_cast<float>((oy + YY(i)) * radius / 57.29577951308232);
                for (int j = JLB + 1; j <= JUB + 1; ++j) {
                    g.CornerX(i, j) = static_cast<float>(std::fabs((static_cast<double>(XX(j)) - XX(JLB)) * zw(i)) / 6.0);
                    g.CornerY(i, j) = g.CornerY(i, JLB);
                }
            }
        } else {
            const double radius = 6378000.0, deg = 57.29577951308232;
            // In this type Y is measured from the first row and not from the equator, so CornerY
            // starts at zero whatever the origin is.
            for (int j = JLB; j <= JUB + 1; ++j) g.CornerY(ILB, j) = 0.0f;
            // Rows must be taken in ascending order, because each adds its step to the value just
            // stored for row i - 1. The absolute value makes Y grow even where the lines descend;
            // lines half a degree apart add about 55,659 m.
            for (int i = ILB + 1; i <= IUB + 1; ++i) {
                g.CornerY(i, JLB) = static_cast<float>(
                    g.CornerY(i - 1, JLB) + std::fabs(static_cast<double>(YY(i)) - YY(i - 1)) * radius / deg);
                for (int j = JLB + 1; j <= JUB + 1; ++j) g.CornerY(i, j) = g.CornerY(i, JLB);
            }
            // Each row sums its column steps with the cosine of its own latitude, so rows nearer a
            // pole come out shorter.
            for (int i = ILB; i <= IUB + 1; ++i) {
                g.CornerX(i, JLB) = 0.0f;
                for (int j = JLB + 1; j <= JUB + 1; ++j)
                    g.CornerX(i, j) = static_cast<float>(g.CornerX(i, j - 1) +
                                                         std::fabs(static_cast<double>(XX(j)) - XX(j - 1)) *
                                                             std::cos((oy + YY(i)) / deg) * radius / deg);
            }
        }
        return;
    }

    // XX is a radius and YY an angle in degrees; the origin shifts both, X the radius and Y the
    // angle. With an origin of (100, 0), a line XX of 50 and a line YY of 90 put the corner at
    // about (0, 150).
    if (type == CIRCULAR) {
        referenceEverywhere();
        const double toRadians = 0.017453292519943295;
        for (int i = ILB; i <= IUB + 1; ++i) {
            const double theta = YY(i) * toRadians + oy * toRadians;
            for (int j = JLB; j <= JUB + 1; ++j) {
                const double r = ox + XX(j);
                g.CornerX(i, j) = static_cast<float>(r * std::cos(theta));
                g.CornerY(i, j) = static_cast<float>(r * std::sin(theta));
            }
        }
        return;
    }

    // Reached only when the type equals none of the six codes. Going on would leave the corners
    // unfilled for ComputeDistances.
    Stop("Invalid type of coordinates - Mercator - ModuleHorizontalGrid - ERR02");
}

// Gathers the description and runs Mercator while both lines are on loan. Each query has its own
// error number, so a stop names the value that could not be read.
void CalculateHorizontalGrid(HorizontalGridInstance& g) {
    LentLines lines(g.ObjBathymetry);
    GridDescription d;
    int stat = 0;
    BAT::GetCoordType(g.ObjBathymetry, d.CoordType, &stat);
    if (stat != SUCCESS_) Stop("CalculateHorizontalGrid - ModuleHorizontalGrid - ERR05");
    BAT::GetGridAngle(g.ObjBathymetry, d.GridAngle, &stat);
    if (stat != SUCCESS_) Stop("CalculateHorizontalGrid - ModuleHorizontalGrid - ERR06");
    BAT::GetLatitudeLongitude(g.ObjBathymetry, &d.Latitude, &d.Longitude, &stat);
    if (stat != SUCCESS_) Stop("CalculateHorizontalGrid - ModuleHorizontalGrid - ERR07");
    BAT::GetGridZone(g.ObjBathymetry, d.Zone, &stat);
    if (stat != SUCCESS_) Stop("CalculateHorizontalGrid - ModuleHorizontalGrid - ERR08");
    BAT::GetGridOrigin(g.ObjBathymetry, d.OriginX, d.OriginY, &stat);
    if (stat != SUCCESS_) Stop("CalculateHorizontalGrid - ModuleHorizontalGrid - ERR09");
    Mercator(g, *lines.XX, *lines.YY, d);
    lines.Give();
}

// Fills the one-dimensional lines straight from XX and YY. Neither the angle nor the origin is
// applied, so on a rotated or shifted grid these values differ from those in CornerX and CornerY.
void CalculateGridLines(HorizontalGridInstance& g) {
    LentLines lines(g.ObjBathymetry);
    const Line& XX = *lines.XX;
    const Line& YY = *lines.YY;
    const int ILB = g.WorkSize.ILB, IUB = g.WorkSize.IUB, JLB = g.WorkSize.JLB, JUB = g.WorkSize.JUB;
    auto mid = [](float a, float b) { return static_cast<float>((static_cast<double>(a) + b) / 2.0); };
    // V faces lie on the row lines, midway between two column lines, so they share X with the
    // centres: columns at 10 and 14 give 12. U faces lie on the column lines and share Y with the
    // centres instead.
    for (int j = JLB; j <= JUB; ++j) g.CenterX(j) = g.VFaceX(j) = mid(XX(j), XX(j + 1));
    for (int i = ILB; i <= IUB; ++i) g.CenterY(i) = g.UFaceY(i) = mid(YY(i), YY(i + 1));
    for (int j = JLB; j <= JUB + 1; ++j) g.UFaceX(j) = g.CornerLineX(j) = XX(j);
    for (int i = ILB; i <= IUB + 1; ++i) g.VFaceY(i) = g.CornerLineY(i) = YY(i);
    lines.Give();
}

// Derives lengths from the corners in three stages: face lengths, then cell widths as means of
// opposite faces, then distances as means of neighbours. Each stage reads the one before, so the
// loops cannot be reordered freely.
void ComputeDistances(HorizontalGridInstance& g) {
    float angle = 0.0f;
    int CIRCULAR = 0, type = 0, stat = 0;
    BAT::GetGridAngle(g.ObjBathymetry, angle, &stat);
    if (stat != SUCCESS_) Stop("ComputeDistances - ModuleHorizontalGrid - ERR01");
    BAT::GetCoordTypeList(nullptr, nullptr, nullptr, nullptr, nullptr, &CIRCULAR);
    BAT::GetCoordType(g.ObjBathymetry, type, &stat);
    if (stat != SUCCESS_) Stop("ComputeDistances - ModuleHorizontalGrid - ERR02");

    const int ILB = g.WorkSize.ILB, IUB = g.WorkSize.IUB, JLB = g.WorkSize.JLB, JUB = g.WorkSize.JUB;
    const auto& cx = g.CornerX;
    const auto& cy = g.CornerY;
    auto length = [](double dx, double dy) { return static_cast<float>(std::sqrt(dx * dx + dy * dy)); };
    auto mean = [](float a, float b) { return static_cast<float>((static_cast<double>(a) + b) / 2.0); };
    // On an unrotated, non-circular grid an edge is measured along its own axis only, and the
    // difference keeps its sign. Where geographic rows differ in length, the sideways lean of a
    // column edge is thus left out of UFaceLength. Other grids take the full straight-line length.
    const bool axisParallel = angle == 0.0f && type != CIRCULAR;
    for (int j = JLB; j <= JUB; ++j)
        for (int i = ILB; i <= IUB + 1; ++i) {
            const double dx = static_cast<double>(cx(i, j + 1)) - cx(i, j);
            const double dy = static_cast<double>(cy(i, j + 1)) - cy(i, j);
            g.VFaceLength(i, j) = axisParallel ? static_cast<float>(dx) : length(dx, dy);
        }
    for (int j = JLB; j <= JUB + 1; ++j)
        for (int i = ILB; i <= IUB; ++i) {
            const double dx = static_cast<double>(cx(i + 1, j)) - cx(i, j);
            const double dy = static_cast<double>(cy(i + 1, j)) - cy(i, j);
            g.UFaceLength(i, j) = axisParallel ? static_cast<float>(dy) : length(dx, dy);
        }
    for (int j = JLB; j <= JUB; ++j)
        for (int i = ILB; i <= IUB; ++i) {
            // A cell whose lower and upper faces measure 10 and 12 gets a width of 11.
            g.CellWidthX(i, j) = mean(g.VFaceLength(i, j), g.VFaceLength(i + 1, j));
            g.CellWidthY(i, j) = mean(g.UFaceLength(i, j), g.UFaceLength(i, j + 1));
        }
    // A distance joins column j to j + 1, so the loops stop one short and the last column keeps
    // its allocation value. Half of each neighbour's width adds up to the mean: widths 10 and 14
    // put the centres 12 apart. The Y distances below do the same with rows.
    for (int j = JLB; j <= JUB - 1; ++j)
        for (int i = ILB; i <= IUB + 1; ++i) g.VFaceDistanceX(i, j) = mean(g.VFaceLength(i, j), g.VFaceLength(i, j + 1));
    for (int j = JLB; j <= JUB - 1; ++j)
        for (int i = ILB; i <= IUB; ++i) g.CenterDistanceX(i, j) = mean(g.CellWidthX(i, j), g.CellWidthX(i, j + 1));
    for (int j = JLB; j <= JUB + 1; ++j)
        for (int i = ILB; i <= IUB - 1; ++i) g.UFaceDistanceY(i, j) = mean(g.UFaceLength(i, j), g.UFaceLength(i + 1, j));
    for (int j = JLB; j <= JUB; ++j)
        for (int i = ILB; i <= IUB - 1; ++i) g.CenterDistanceY(i, j) = mean(g.CellWidthY(i, j), g.CellWidthY(i + 1, j));
}

// Needs GridLatitude in degrees, already filled by Mercator. The result follows the sine of the
// latitude: zero at the equator, negative in the south, and half the factor, about 7.267e-5, at
// latitude 30.
void ComputeCoriolisFrequency(HorizontalGridInstance& g) {
    const double factor = static_cast<double>(1.453472e-4f);
    for (int j = g.WorkSize.JLB; j <= g.WorkSize.JUB; ++j)
        for (int i = g.WorkSize.ILB; i <= g.WorkSize.IUB; ++i)
            g.CoriolisFrequency(i, j) =
                static_cast<float>(std::sin(g.GridLatitude(i, j) * 3.141592653589793 / 180.0) * factor);
}

// The 21 arrays in their allocation order (the order that names their failures).
template <class F>
void ForEachArray(HorizontalGridInstance& g, F&& f) {
    // Exactly one of the two pointers is set in each call, and the number becomes the ERR number
    // of a failed allocation. Both AllocateVariables and KillHorizontalGrid walk this list, so an
    // array added here is allocated and freed alike.
    f(1, &g.CornerX, nullptr);
    f(2, &g.CornerY, nullptr);
    f(3, &g.GridLatitude, nullptr);
    f(4, &g.GridLongitude, nullptr);
    f(5, &g.VFaceLength, nullptr);
    f(6, &g.UFaceLength, nullptr);
    f(7, &g.CenterDistanceX, nullptr);
    f(8, &g.CenterDistanceY, nullptr);
    f(9, &g.CellWidthX, nullptr);
    f(10, &g.UFaceDistanceY, nullptr);
    f(11, &g.VFaceDistanceX, nullptr);
    f(12, &g.CellWidthY, nullptr);
    f(13, &g.CoriolisFrequency, nullptr);
    f(14, nullptr, &g.CenterX);
    f(15, nullptr, &g.CenterY);
    f(16, nullptr, &g.UFaceX);
    f(17, nullptr, &g.VFaceY);
    f(18, nullptr, &g.VFaceX);
    f(19, nullptr, &g.UFaceY);
    f(20, nullptr, &g.CornerLineX);
    f(21, nullptr, &g.CornerLineY);
}

// Arrays span the full Size, not just WorkSize, and start at NullReal, so elements that no later
// step writes can be recognised.
void AllocateVariables(HorizontalGridInstance& g) {
    const Size2D& s = g.Size;
    std::vector<AllocationRow> rows;
    rows.reserve(21);
    ForEachArray(g, [&](int n, Array2D<float>* a2, Array1D<float>* a1) {
        auto onFail = AllocationStop::Plain("AllocateVariables - ModuleHorizontalGrid - ERR" + std::to_string(n));
        if (a2) {
            rows.emplace_back(*a2, BoundsOf(s), NullReal, std::move(onFail));
        } else {
            // The address of the array decides its direction. A new line along X must be added to
            // this test, or it would get the row bounds ILB to IUB.
            const bool alongX = a1 == &g.CenterX || a1 == &g.UFaceX || a1 == &g.VFaceX || a1 == &g.CornerLineX;
            rows.emplace_back(*a1, alongX ? JLine(s) : ILine(s), NullReal, std::move(onFail));
        }
    });
    AllocateOrStop(rows);
}

// An accessor's work, run when the grid is idle or read-locked.
template <class F>
void Lend(HorizontalGridHandle h, int* STAT, F&& f) {
    Gated(Gate::Accessor, HeaderOf(h), STAT, std::forward<F>(f));
}

// A null view means the caller did not ask for that array: nothing is lent and no lock is taken.
// Otherwise the view refers to the grid's array and the read lock covers it until it is given
// back.
template <class View, class Array>
void LendOne(HorizontalGridHandle h, View* view, const Array& array) {
    if (!view) return;
    *view = View(array);
    Read_Lock(h);
}

}  // namespace

// ---------------------------------------------------------------------------
// Locks.

void Write_Lock(HorizontalGridHandle h) { tidra::Write_Lock(HeaderOf(h), HorizontalGridLocks()); }
// The tidra qualifier reaches the shared function; the bare name would find this module's own
// overload first.
void Write_Unlock(HorizontalGridHandle h) { tidra::Write_Unlock(HeaderOf(h), HorizontalGridLocks()); }
void Read_Lock(HorizontalGridHandle h) { tidra::Read_Lock(HeaderOf(h), HorizontalGridLocks()); }
void Read_Unlock(HorizontalGridHandle h) { tidra::Read_Unlock(HeaderOf(h), HorizontalGridLocks()); }

// ---------------------------------------------------------------------------
// Construction.

void ConstructHorizontalGrid(HorizontalGridHandle& ObjHorizontalGrid, HorizontalGridHandle& Holder,
                             BAT::BathymetryHandle ObjBathymetry, int* STAT) {
    // A handle that names an instance gets one holder more.
    if (ObjHorizontalGrid) return AssociateHolder(ObjHorizontalGrid, Holder, STAT);

    // The nothrow form returns null when memory runs out, so the failure ends in this module's own
    // stop message and not in an exception from new.
    HorizontalGridHandle grid = new (std::nothrow) HorizontalGridInstance();
    if (!grid) Stop("allocate error - subroutine ConstructHorizontalGrid - ModuleHorizontalGrid - ERR01");
    // A stop while the grid is built hands no partly built grid back.
    InstanceStart start(grid, ObjHorizontalGrid, Holder, [](HorizontalGridHandle& g) {
        // The bathymetry handle is stored inside the grid, so it must be released before the grid
        // is deleted.
        grid_detail::ReleaseBathymetryQuietly(g->ObjBathymetry);
        delete g;
    });
    // The write lock goes on before the grid is filled. Accessors run only on an idle or
    // read-locked grid, so none can lend a half-computed array.
    start.HandOut([](HorizontalGridHandle g) { Write_Lock(g); });

    int stat = 0;
    BAT::BathymetryHandle bathymetry = ObjBathymetry;
    BAT::STARTBATIM(bathymetry, grid->ObjBathymetry, std::nullopt, std::nullopt, std::nullopt, &stat);
    if (stat != SUCCESS_) Stop("ConstructHorizontalGrid - ModuleHorizontalGrid - ERR02");

    // ConstructGlobalVariables
    BAT::GetGridSize(grid->ObjBathymetry, &grid->Size.ILB, &grid->Size.JLB, &grid->Size.IUB, &grid->Size.JUB,
                     &grid->WorkSize.ILB, &grid->WorkSize.JLB, &grid->WorkSize.IUB, &grid->WorkSize.JUB, &stat);
    if (stat != SUCCESS_) Stop("subroutine ConstructGlobalVariables - ModuleHorizontalGrid - ERR03");
    // The bounds come from the sizes just read, so this cannot move above GetGridSize; the
    // calculations below then write into the arrays without any check of their own.
    AllocateVariables(*grid);

    // Must precede ComputeDistances, which reads the corners, and ComputeCoriolisFrequency, which
    // reads the latitudes. CalculateGridLines depends only on the bathymetry.
    CalculateHorizontalGrid(*grid);
    CalculateGridLines(*grid);
    ComputeDistances(*grid);
    ComputeCoriolisFrequency(*grid);

    // The lock is lifted only after the last array is computed; from here on the accessors may
    // lend.
    start.Finish([](HorizontalGridHandle g) { Write_Unlock(g); });
    SetStat(STAT, SUCCESS_);
}

// ---------------------------------------------------------------------------
// Accessors.

void GetHorizontalGrid(HorizontalGridHandle h, View2D* CornerX, View2D* CornerY, View1D* CenterX, View1D* CenterY,
                       View1D* UFaceX, View1D* UFaceY, View1D* VFaceX, View1D* VFaceY, View1D* CornerLineX,
                       View1D* CornerLineY, View2D* VFaceLength, View2D* UFaceLength, View2D* CenterDistanceX,
                       View2D* CenterDistanceY, View2D* CellWidthX, View2D* UFaceDistanceY, View2D* VFaceDistanceX,
                       View2D* CellWidthY, int* STAT) {
    // The gate is passed once for the whole request, but the locks are counted per view: asking
    // for CornerX and CornerY leaves two read locks, which take two calls of UngetHorizontalGrid
    // to clear.
    Lend(h, STAT, [&] {
        LendOne(h, CornerX, h->CornerX);
        LendOne(h, CornerY, h->CornerY);
        LendOne(h, CenterX, h->CenterX);
        LendOne(h, CenterY, h->CenterY);
        LendOne(h, UFaceX, h->UFaceX);
        LendOne(h, UFaceY, h->UFaceY);
        LendOne(h, VFaceX, h->VFaceX);
        LendOne(h, VFaceY, h->VFaceY);
        LendOne(h, CornerLineX, h->CornerLineX);
        LendOne(h, CornerLineY, h->CornerLineY);
        LendOne(h, VFaceLength, h->VFaceLength);
        LendOne(h, UFaceLength, h->UFaceLength);
        LendOne(h, CenterDistanceX, h->CenterDistanceX);
        LendOne(h, CenterDistanceY, h->CenterDistanceY);
        LendOne(h, CellWidthX, h->CellWidthX);
        LendOne(h, UFaceDistanceY, h->UFaceDistanceY);
        LendOne(h, VFaceDistanceX, h->VFaceDistanceX);
        LendOne(h, CellWidthY, h->CellWidthY);
    });
}

void GetGridLatitudeLongitude(HorizontalGridHandle h, View2D* GridLatitude, View2D* GridLongitude, int* STAT) {
    Lend(h, STAT, [&] {
        LendOne(h, GridLatitude, h->GridLatitude);
        LendOne(h, GridLongitude, h->GridLongitude);
    });
}

void GetCoriolisFrequency(HorizontalGridHandle h, View2D& CoriolisFrequency, int* STAT) {
    // A null handle stops the program here, whatever STAT is, before the gate is tried.
    if (!h) Stop("GetCoriolisFrequency - ModuleHorizontalGrid - ERR01");
    Lend(h, STAT, [&] { LendOne(h, &CoriolisFrequency, h->CoriolisFrequency); });
}

void GetGridPointTypes(HorizontalGridHandle h, int* Type1, int* Type2, int* Type3, int* Type4, int* Type5,
                       int* Type6, int* STAT) {
    Lend(h, STAT, [&] {
        int code = 0;
        for (int* out : {Type1, Type2, Type3, Type4, Type5, Type6}) {
            // The code counts positions in the argument list and advances before the null test, so
            // skipped outputs do not shift the rest: a caller passing only Type3 receives 3.
            ++code;
            if (!out) continue;
            // The lock is held just while the number is copied out, so the caller has nothing to
            // give back afterwards.
            Read_Lock(h);
            *out = code;
            Read_Unlock(h);
        }
    });
}

// Works as GetGridPointTypes does, with codes 1 to 3 by position and no lock left behind.
void GetFatherGridTypes(HorizontalGridHandle h, int* Type1, int* Type2, int* Type3, int* STAT) {
    Lend(h, STAT, [&] {
        int code = 0;
        for (int* out : {Type1, Type2, Type3}) {
            ++code;
            if (!out) continue;
            Read_Lock(h);
            *out = code;
            Read_Unlock(h);
        }
    });
}

void Ready(HorizontalGridHandle h, int& ready) { ready = ReadyState(HeaderOf(h)); }

void GetHorizontalGridStatus(HorizontalGridHandle h, bool* Exists, bool* ReadLocked, bool* WriteLocked) {
    LockFlags(HeaderOf(h), Exists, ReadLocked, WriteLocked);
}

// The counterpart of LendOne, to be called once for each view received. The overload for View2D
// follows the same rule.
void UngetHorizontalGrid(HorizontalGridHandle h, View1D& View, int* STAT) {
    GiveBackView(HeaderOf(h), View, STAT, HorizontalGridLocks());
}
void UngetHorizontalGrid(HorizontalGridHandle h, View2D& View, int* STAT) {
    GiveBackView(HeaderOf(h), View, STAT, HorizontalGridLocks());
}

// ---------------------------------------------------------------------------
// Holders.

void KillHorizontalGrid(HorizontalGridHandle& ObjHorizontalGrid, int* STAT) {
    KillHolder(ObjHorizontalGrid, HorizontalGridLocks(), STAT, [](HorizontalGridHandle& last) {
        // No unlock follows, because the lock goes away with the instance deleted at the end of
        // this block.
        Write_Lock(last);
        HorizontalGridInstance& g = *last;
        g.Header.Users = 0;
        ForEachArray(g, [](int, Array2D<float>* a2, Array1D<float>* a1) {
            if (a2) a2->Deallocate();
            if (a1) a1->Deallocate();
        });
        int stat = 0;
        // Gives up the hold taken through STARTBATIM during construction. It has to come before
        // the delete, since the handle lives in the instance.
        BAT::DeassociateObjBathymetry(g.ObjBathymetry, &stat);
        if (stat != SUCCESS_) Stop("KillHorizontalGrid - ModuleHorizontalGrid - ERR20");
        KillFatherGridList(g);
        delete last;
    });
}

void AssociateHorizontalGrid(HorizontalGridHandle ObjHorizontalGrid, HorizontalGridHandle& NewObjHorizontalGrid) {
    AssociateAppHolder(ObjHorizontalGrid, NewObjHorizontalGrid);
}

void DeassociateHorizontalGrid(HorizontalGridHandle& ObjHorizontalGrid) {
    // Passes no cleanup step, unlike KillHorizontalGrid, where the freeing of the arrays and the
    // release of the bathymetry are written.
    DeassociateHolder(ObjHorizontalGrid, HorizontalGridLocks());
}

}  // namespace ModuleHorizontalGrid
