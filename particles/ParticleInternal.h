// ModuleLagrangian: what the sources of the particle module share among
// themselves and nobody else calls.
#pragma once

#include "particles/ParticleOrigins.h"

#include "foundation/Runtime.h"
#include "surface/Surface.h"
#include "waterproperties/WaterProperties.h"

#include <string>
#include <string_view>

namespace ModuleLagrangian::detail {

// Finds the block between begin and end inside the current origin block,
// searched from the top of the origin block; a failing search stops with failure.
bool FindSubModelBlock(LagrangianObject& Me, int ClientNumber, std::string_view begin, std::string_view end,
                       std::string_view failure);
// SW_EXTINCTION_COEF and SW_PERCENTAGE of an origin, over its whole block.
void ReadWaterQualityLight(LagrangianObject& Me, Origin& NewOrigin);

// Seams of calls for tests: given the operation's name and the status it
// returned, a seam answers the status the caller acts on.
using StatusSeam = int (*)(std::string_view Operation, int Status);
// The movement's oil calls.
StatusSeam& MovementOilSeam();
// The statistics calls (the statistics module stops by itself on every
// failure of its construction).
StatusSeam& StatisticSeam();
// The status a call returned, through the seam when a test set one.
inline int ThroughSeam(StatusSeam Seam, std::string_view Operation, int Status) {
    return Seam ? Seam(Operation, Status) : Status;
}

// A field lent to one step routine by the water properties (3-D) or the
// surface (2-D): given back by Release, whose failure stops with the text
// given, or quietly when a stop leaves the routine first.
template <class View, class Lender, void (*Unget)(Lender, View&, int*)>
class Borrowed {
public:
    explicit Borrowed(Lender lender) : lender_(lender) {}
    ~Borrowed() {
        if (!held_) return;
        int ignored = tidra::SUCCESS_;
        Unget(lender_, view_, &ignored);
    }
    Borrowed(const Borrowed&) = delete;
    Borrowed& operator=(const Borrowed&) = delete;
    // take(view, stat) lends the view; a failure stops with the text given.
    template <class Lend>
    void Take(Lend take, std::string_view stopText, std::string_view lineFirst = {}) {
        int stat = tidra::SUCCESS_;
        take(view_, &stat);
        if (stat != tidra::SUCCESS_) {
            if (!lineFirst.empty()) tidra::WriteLine(std::string(lineFirst));
            tidra::Stop(std::string(stopText));
        }
        held_ = true;
    }
    void Release(std::string_view stopText) {
        if (!held_) return;
        held_ = false;
        int stat = tidra::SUCCESS_;
        Unget(lender_, view_, &stat);
        if (stat != tidra::SUCCESS_) tidra::Stop(std::string(stopText));
    }
    const View& operator*() const { return view_; }

private:
    Lender lender_;
    View view_{};
    bool held_ = false;
};

inline void UngetWater(ModuleWaterProperties::WaterPropertiesInstance* w, ModuleWaterProperties::View3D& v, int* s) {
    ModuleWaterProperties::UngetWaterProperties(w, v, s);
}
inline void UngetSurfaceField(ModuleSurface::SurfaceObject* w, ModuleSurface::View2D& v, int* s) {
    ModuleSurface::UngetSurface2D(w, v, s);
}
using WaterField =
    Borrowed<ModuleWaterProperties::View3D, ModuleWaterProperties::WaterPropertiesInstance*, &UngetWater>;
using SurfaceField = Borrowed<ModuleSurface::View2D, ModuleSurface::SurfaceObject*, &UngetSurfaceField>;

// The water property's field (by identifier) and the surface property's field
// at Now, taken into a borrowed field.
void TakeConcentration(LagrangianObject& Me, WaterField& Field, int PropertyID, std::string_view stopText,
                       std::string_view lineFirst = {});
void TakeSurface(LagrangianObject& Me, SurfaceField& Field, int PropertyID, std::string_view stopText,
                 std::string_view lineFirst = {});

}  // namespace ModuleLagrangian::detail
