// ModuleBottom: the arrays the bottom's step routines borrow from the map,
// the horizontal grid and the geometry for the span of one routine. Each
// borrowed view is taken at construction (a failure stops with the routine's
// text) and given back by GiveBack() in the order the routine chooses, or at
// the end of the scope; while a stop unwinds it is dropped quietly. The stop
// texts given must outlive the view (the routines keep them in static tables).
#pragma once

#include "bottom/BottomRecord.h"

#include "foundation/Allocate.h"
#include "foundation/EnterDataErrors.h"
#include "foundation/FailureStop.h"
#include "foundation/Instance.h"
#include "foundation/Parallel.h"
#include "foundation/Runtime.h"
#include "geometry/Geometry.h"
#include "geometry/Map.h"
#include "grid/HorizontalGrid.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <string>
#include <utility>

namespace ModuleBottom {

// How a routine stops: a plain stop with the text, or a fatal internal report
// that logs it. The texts are the routines' fixed texts, so that a step that
// does not fail builds no text.
struct StepStop {
    const char* Text;
    bool Reported = false;
};
[[noreturn]] inline void Fail(const StepStop& s) {
    tidra::Raise(s.Reported ? tidra::FailureStop::Report(ModuleEnterData::INTERNAL, s.Text)
                            : tidra::FailureStop::Plain(s.Text));
    tidra::Stop(s.Text);
}
inline void FailUnless(int stat, const StepStop& s) {
    if (stat != tidra::SUCCESS_) Fail(s);
}
// Plain<"text"> and Report<"text">: a routine's stop as an object of static
// storage.
template <std::size_t N>
struct StopLiteral {
    char Text[N];
    constexpr StopLiteral(const char (&text)[N]) { std::copy_n(text, N, Text); }  // NOLINT
};
template <StopLiteral L>
inline constexpr StepStop Plain{L.Text, false};
template <StopLiteral L>
inline constexpr StepStop Report{L.Text, true};

// A work field of the instance over its horizontal Size, made (0 in every
// cell) at its first use; a failure to make it stops as given.
template <class T>
tidra::Array2D<T>& WorkField(BottomObject& b, tidra::Array2D<T>& field, const StepStop& onFail) {
    if (!field.Allocated() &&
        !tidra::TryAllocate(field, tidra::Bounds<2>{{b.Size.ILB, b.Size.JLB}, {b.Size.IUB, b.Size.JUB}}, T{}))
        Fail(onFail);
    return field;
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

// The same on the threads, a block of j to each: for bodies that write only
// column (i, j) and read nothing another column writes.
template <class F>
void ForSurfaceColumnsOnThreads(const BottomObject& b, const ModuleMap::MapView& mask, F&& f) {
    const tidra::Size3D& w = b.WorkSize;
    tidra::ParallelFor(w.JLB, w.JUB, [&](int j) {
        const auto surface = mask.Row(j, w.KUB);
        for (int i = w.ILB; i <= w.IUB; ++i)
            if (surface[i] == 1) f(i, j);
    });
}

enum class Mask3D { Open, Water, Land };

// A 3-D mask of the map.
class LentMask3D : public tidra::LentView<ModuleMap::MapView> {
public:
    LentMask3D(BottomObject& b, Mask3D which, const StepStop& get, const StepStop& giveBack)
        : LentView(b.ObjMap ? &b.ObjMap->Header : nullptr, [&b, back = &giveBack](ModuleMap::MapView& v) {
              int s = tidra::UNDEFINED_ERR_;
              ModuleMap::UngetMap3D(b.ObjMap, v, &s);
              FailUnless(s, *back);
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
    LentWidths(BottomObject& b, const StepStop& get, const StepStop& giveBackX, const StepStop& giveBackY)
        : X(Header(b), GiveBack(b, giveBackX)), Y(Header(b), GiveBack(b, giveBackY)) {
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
    static std::function<void(ModuleHorizontalGrid::View2D&)> GiveBack(BottomObject& b, const StepStop& text) {
        return [&b, back = &text](ModuleHorizontalGrid::View2D& v) {
            int s = tidra::UNDEFINED_ERR_;
            ModuleHorizontalGrid::UngetHorizontalGrid(b.ObjHorizontalGrid, v, &s);
            FailUnless(s, *back);
        };
    }
};

// One array of the geometry: the bottom-layer index, the water column of
// each cell or the cell volumes. A time given must be the geometry's.
template <class View>
class LentGeometry : public tidra::LentView<View> {
public:
    LentGeometry(BottomObject& b, const StepStop& get, const StepStop& giveBack,
                 const ModuleTime::DateTime* time = nullptr)
        : tidra::LentView<View>(b.ObjGeometry ? &b.ObjGeometry->Header : nullptr,
                                [&b, back = &giveBack](View& v) {
                                    int s = tidra::UNDEFINED_ERR_;
                                    if constexpr (std::is_same_v<View, ModuleGeometry::View2DInt>)
                                        ModuleGeometry::UngetGeometry2Dinteger(b.ObjGeometry, v, &s);
                                    else if constexpr (std::is_same_v<View, ModuleGeometry::View2DReal4>)
                                        ModuleGeometry::UngetGeometry2Dreal4(b.ObjGeometry, v, &s);
                                    else
                                        ModuleGeometry::UngetGeometry3Dreal8(b.ObjGeometry, v, &s);
                                    FailUnless(s, *back);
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
