// ModuleBottom: the arrays the bottom's step routines borrow from the map,
// the horizontal grid and the geometry for the span of one routine. Each
// borrowed view is taken at construction (a failure stops with the routine's
// text) and given back by GiveBack() in the order the routine chooses, or at
// the end of the scope; while a stop unwinds it is dropped quietly.
#pragma once

#include "bottom/BottomRecord.h"

#include "foundation/EnterDataErrors.h"
#include "foundation/FailureStop.h"
#include "foundation/Instance.h"
#include "foundation/Runtime.h"
#include "geometry/Geometry.h"
#include "geometry/Map.h"
#include "grid/HorizontalGrid.h"

#include <functional>
#include <string>
#include <utility>

namespace ModuleBottom {

// How a routine stops: a plain stop, or a fatal internal report that logs.
using StepStop = tidra::FailureStop;
inline StepStop PlainStop(std::string text) { return StepStop::Plain(std::move(text)); }
inline StepStop ReportStop(std::string text) { return StepStop::Report(ModuleEnterData::INTERNAL, std::move(text)); }
inline void FailUnless(int stat, const StepStop& s) {
    if (stat != tidra::SUCCESS_) tidra::Raise(s);
}

inline bool HasMass(const BottomProperty& p) { return p.MassLimitation && p.Mass.Field.Allocated(); }

// The columns of WorkSize whose surface layer is 1 in the mask.
template <class F>
void ForSurfaceColumns(const BottomObject& b, const ModuleMap::MapView& mask, F&& f) {
    const tidra::Size3D& w = b.WorkSize;
    for (int j = w.JLB; j <= w.JUB; ++j)
        for (int i = w.ILB; i <= w.IUB; ++i)
            if (mask(i, j, w.KUB) == 1) f(i, j);
}

enum class Mask3D { Open, Water, Land };

// A 3-D mask of the map.
class LentMask3D : public tidra::LentView<ModuleMap::MapView> {
public:
    LentMask3D(BottomObject& b, Mask3D which, const StepStop& get, StepStop giveBack)
        : LentView(b.ObjMap ? &b.ObjMap->Header : nullptr, [&b, giveBack](ModuleMap::MapView& v) {
              int s = tidra::UNDEFINED_ERR_;
              ModuleMap::UngetMap3D(b.ObjMap, v, &s);
              FailUnless(s, giveBack);
          }) {
        Take([&](ModuleMap::MapView& v) {
            int s = tidra::UNDEFINED_ERR_;
            if (which == Mask3D::Open) ModuleMap::GetOpenPoints3D(b.ObjMap, v, &s);
            else if (which == Mask3D::Water) ModuleMap::GetWaterPoints3D(b.ObjMap, v, &s);
            else ModuleMap::GetLandPoints3D(b.ObjMap, v, &s);
            FailUnless(s, get);
        });
    }
};

// The two cell widths of the horizontal grid, taken in one call and given
// back one by one.
class LentWidths {
public:
    LentWidths(BottomObject& b, const StepStop& get, StepStop giveBackX, StepStop giveBackY)
        : X(Header(b), GiveBack(b, std::move(giveBackX))), Y(Header(b), GiveBack(b, std::move(giveBackY))) {
        X.Take([&](ModuleHorizontalGrid::View2D& x) {
            Y.Take([&](ModuleHorizontalGrid::View2D& y) {
                int s = tidra::UNDEFINED_ERR_;
                ModuleHorizontalGrid::GetHorizontalGrid(b.ObjHorizontalGrid, nullptr, nullptr, nullptr, nullptr,
                                                        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                        nullptr, nullptr, nullptr, &x, nullptr, nullptr, &y, &s);
                FailUnless(s, get);
            });
        });
    }
    tidra::LentView<ModuleHorizontalGrid::View2D> X, Y;

private:
    static tidra::InstanceHeader* Header(BottomObject& b) {
        return b.ObjHorizontalGrid ? &b.ObjHorizontalGrid->Header : nullptr;
    }
    static std::function<void(ModuleHorizontalGrid::View2D&)> GiveBack(BottomObject& b, StepStop text) {
        return [&b, text](ModuleHorizontalGrid::View2D& v) {
            int s = tidra::UNDEFINED_ERR_;
            ModuleHorizontalGrid::UngetHorizontalGrid(b.ObjHorizontalGrid, v, &s);
            FailUnless(s, text);
        };
    }
};

// One array of the geometry: the bottom-layer index, the water column of
// each cell or the cell volumes. A time given must be the geometry's.
template <class View>
class LentGeometry : public tidra::LentView<View> {
public:
    LentGeometry(BottomObject& b, const StepStop& get, StepStop giveBack,
                 const ModuleTime::DateTime* time = nullptr)
        : tidra::LentView<View>(b.ObjGeometry ? &b.ObjGeometry->Header : nullptr,
                                [&b, giveBack](View& v) {
                                    int s = tidra::UNDEFINED_ERR_;
                                    if constexpr (std::is_same_v<View, ModuleGeometry::View2DInt>)
                                        ModuleGeometry::UngetGeometry2Dinteger(b.ObjGeometry, v, &s);
                                    else if constexpr (std::is_same_v<View, ModuleGeometry::View2DReal4>)
                                        ModuleGeometry::UngetGeometry2Dreal4(b.ObjGeometry, v, &s);
                                    else
                                        ModuleGeometry::UngetGeometry3Dreal8(b.ObjGeometry, v, &s);
                                    FailUnless(s, giveBack);
                                }) {
        this->Take([&](View& v) {
            int s = tidra::UNDEFINED_ERR_;
            if constexpr (std::is_same_v<View, ModuleGeometry::View2DInt>)
                ModuleGeometry::GetGeometryKFloor(b.ObjGeometry, &v, nullptr, nullptr, nullptr, &s);
            else if constexpr (std::is_same_v<View, ModuleGeometry::View2DReal4>)
                ModuleGeometry::GetGeometryWaterColumn(b.ObjGeometry, &v, nullptr, nullptr, time, &s);
            else
                ModuleGeometry::GetGeometryVolumes(b.ObjGeometry, &v, nullptr, nullptr, nullptr, time, &s);
            FailUnless(s, get);
        });
    }
};
using LentKFloor = LentGeometry<ModuleGeometry::View2DInt>;
using LentWaterColumn = LentGeometry<ModuleGeometry::View2DReal4>;
using LentVolumes = LentGeometry<ModuleGeometry::View3DReal8>;

// The name test of the step routines: trailing blanks do not count, nothing
// is allocated.
inline bool Named(std::string_view name, std::string_view what) {
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    return name == what;
}
inline constexpr std::string_view CohesiveSediment = "cohesive sediment";

}  // namespace ModuleBottom
