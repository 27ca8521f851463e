// ModuleWaterProperties: what the process drivers share: their stop texts,
// the timing of a driver, the cell loop over the computed domain and the
// borrowing of the water-point map.
#pragma once

#include "waterproperties/WaterPropertiesRecords.h"
#include "waterproperties/WaterPropertiesWatch.h"

#include "foundation/Instance.h"
#include "foundation/Runtime.h"
#include "geometry/Geometry.h"
#include "geometry/Map.h"
#include "surface/Surface.h"

#include <functional>
#include <string>
#include <string_view>

namespace ModuleWaterProperties::processes {

inline constexpr std::string_view ModuleName = "ModuleWaterProperties";

// "Routine - ModuleWaterProperties - ERRnn" with the suffix given (a period or nothing).
inline std::string StopText(std::string_view routine, std::string_view error) {
    return std::string(routine) + " - " + std::string(ModuleName) + " - " + std::string(error);
}

// The timing of one driver.
using ModuleWaterProperties::Watch;

// Whether a property's compute instant has come at the instance's ActualTime.
inline bool DueNow(const WaterPropertiesInstance& me, const WaterProperty& p) {
    return !ModuleTime::TimeGreaterThan(p.NextCompute, me.ActualTime);
}

// Calls f(i, j, k) for every cell of the bounds, layers outermost, columns innermost.
template <class F>
void ForCells(const tidra::Size3D& s, F&& f) {
    for (int k = s.KLB; k <= s.KUB; ++k)
        for (int j = s.JLB; j <= s.JUB; ++j)
            for (int i = s.ILB; i <= s.IUB; ++i) f(i, j, k);
}

// The water points of the map, lent for the span of a driver: a failure to
// lend stops with takeText, a refused release with giveText.
class WaterPointsView {
public:
    WaterPointsView(WaterPropertiesInstance& me, std::string takeText, std::string giveText)
        : lent_(tidra::HeaderOf(me.ObjMap), [&me, giveText = std::move(giveText)](ModuleMap::MapView& view) {
              int stat = -1;
              ModuleMap::UngetMap3D(me.ObjMap, view, &stat);
              if (stat != tidra::SUCCESS_) tidra::Stop(giveText);
          }) {
        lent_.Take([&](ModuleMap::MapView& view) {
            int stat = -1;
            ModuleMap::GetWaterPoints3D(me.ObjMap, view, &stat);
            if (stat != tidra::SUCCESS_) tidra::Stop(takeText);
        });
    }
    int operator()(int i, int j, int k) const { return (*lent_)(i, j, k); }
    const ModuleMap::MapView& View() const { return *lent_; }
    void GiveBack() { lent_.GiveBack(); }

private:
    tidra::LentView<ModuleMap::MapView> lent_;
};

// The open points of the map, lent for the span of a driver: onTake runs when
// they cannot be lent, onGive when the release is refused (each stops).
class OpenPointsView {
public:
    template <class Refused>
    OpenPointsView(WaterPropertiesInstance& me, Refused onTake, std::function<void()> onGive)
        : lent_(tidra::HeaderOf(me.ObjMap), [&me, onGive = std::move(onGive)](ModuleMap::MapView& view) {
              int stat = -1;
              ModuleMap::UngetMap3D(me.ObjMap, view, &stat);
              if (stat != tidra::SUCCESS_) onGive();
          }) {
        lent_.Take([&](ModuleMap::MapView& view) {
            int stat = -1;
            ModuleMap::GetOpenPoints3D(me.ObjMap, view, &stat);
            if (stat != tidra::SUCCESS_) onTake();
        });
    }
    const ModuleMap::MapView& operator*() const { return *lent_; }
    int operator()(int i, int j, int k) const { return (*lent_)(i, j, k); }
    void GiveBack() { lent_.GiveBack(); }

private:
    tidra::LentView<ModuleMap::MapView> lent_;
};

// The bottom layer of every column, lent: a refused release stops with
// giveText, a failure to lend with the text given to Take.
class BottomLayers {
public:
    BottomLayers(WaterPropertiesInstance& me, std::string giveText)
        : lent_(tidra::HeaderOf(me.ObjGeometry), [&me, giveText = std::move(giveText)](ModuleGeometry::View2DInt& view) {
              int stat = -1;
              ModuleGeometry::UngetGeometry2Dinteger(me.ObjGeometry, view, &stat);
              if (stat != tidra::SUCCESS_) tidra::Stop(giveText);
          }),
          me_(me) {}
    void Take(const std::string& takeText) {
        lent_.Take([&](ModuleGeometry::View2DInt& view) {
            int stat = -1;
            ModuleGeometry::GetGeometryKFloor(me_.ObjGeometry, &view, nullptr, nullptr, nullptr, &stat);
            if (stat != tidra::SUCCESS_) tidra::Stop(takeText);
        });
    }
    int operator()(int i, int j) const { return (*lent_)(i, j); }
    const ModuleGeometry::View2DInt& View() const { return *lent_; }
    void GiveBack() { lent_.GiveBack(); }

private:
    tidra::LentView<ModuleGeometry::View2DInt> lent_;
    WaterPropertiesInstance& me_;
};

// A 2-D field of the surface module, lent. The surface record is opaque here:
// while a stop unwinds, the field is given back through the surface module
// without a check.
class SurfaceField {
public:
    SurfaceField(WaterPropertiesInstance& me, std::string giveText)
        : me_(me), lent_(nullptr, [&me, giveText = std::move(giveText)](ModuleSurface::View2D& view) {
              int stat = -1;
              ModuleSurface::UngetSurface2D(me.ObjSurface, view, &stat);
              if (stat != tidra::SUCCESS_) tidra::Stop(giveText);
          }) {}
    ~SurfaceField() {
        if (!tidra::Unwinding() || !lent_.Held()) return;
        try {
            int stat = 0;
            ModuleSurface::UngetSurface2D(me_.ObjSurface, lent_.Get(), &stat);
        } catch (...) {
        }
    }
    SurfaceField(const SurfaceField&) = delete;
    SurfaceField& operator=(const SurfaceField&) = delete;

    // Asks for the field (with the water temperature, when given): the
    // surface module's status; the field is held when it was lent.
    int Ask(int id, const ModuleSurface::View2D* waterTemperature) {
        ModuleSurface::View2D view;
        int stat = -1;
        ModuleSurface::GetSurfaceProperty(me_.ObjSurface, nullptr, nullptr, &view, id, me_.ActualTime, waterTemperature, &stat);
        if (stat == tidra::SUCCESS_) lent_.Take([&](ModuleSurface::View2D& held) { held = view; });
        return stat;
    }
    // Asks for the field and holds it whenever one was handed out, whatever the status.
    void AskAny(int id) {
        ModuleSurface::View2D view;
        int stat = -1;
        ModuleSurface::GetSurfaceProperty(me_.ObjSurface, nullptr, nullptr, &view, id, me_.ActualTime, nullptr, &stat);
        if (!view.IsNull()) lent_.Take([&](ModuleSurface::View2D& held) { held = view; });
    }
    bool Held() const { return lent_.Held(); }
    const ModuleSurface::View2D& operator*() const { return *lent_; }
    void GiveBack() { lent_.GiveBack(); }

private:
    WaterPropertiesInstance& me_;
    tidra::LentView<ModuleSurface::View2D> lent_;
};

}  // namespace ModuleWaterProperties::processes
