// ModuleSedimentProperties, inside the module: views borrowed from a
// neighbour module for the span of a routine. Each lent view is held in a
// LentView: given back with its release text where the routine says, or
// quietly while a stop unwinds, so a stop never leaves a lender read-locked.
#pragma once

#include "foundation/Instance.h"
#include "foundation/Runtime.h"
#include "geometry/Geometry.h"
#include "geometry/Map.h"
#include "grid/HorizontalGrid.h"
#include "sediments/hydrodynamics/SedimentHydrodynamic.h"
#include "transport/AdvectionDiffusion.h"

#include <string>
#include <string_view>
#include <utility>

namespace ModuleSedimentProperties::detail {

// A give-back answered with an error stops.
inline void Given(int stat, std::string_view text) {
    if (stat != tidra::SUCCESS_) tidra::Stop(text);
}

// The release of each kind of view, by its lender.
inline void Unget(ModuleMap::MapHandle h, ModuleMap::MapView& v, int* s) { ModuleMap::UngetMap3D(h, v, s); }
inline void Unget(ModuleGeometry::GeometryHandle h, ModuleGeometry::View3DReal8& v, int* s) {
    ModuleGeometry::UngetGeometry3Dreal8(h, v, s);
}
inline void Unget(ModuleGeometry::GeometryHandle h, ModuleGeometry::View3DReal4& v, int* s) {
    ModuleGeometry::UngetGeometry3Dreal4(h, v, s);
}
inline void Unget(ModuleHorizontalGrid::HorizontalGridHandle h, ModuleHorizontalGrid::View2D& v, int* s) {
    ModuleHorizontalGrid::UngetHorizontalGrid(h, v, s);
}
inline void Unget(ModuleSedimentHydrodynamic::SedimentHydrodynamicHandle h, ModuleSedimentHydrodynamic::View3DReal8& v,
                  int* s) {
    ModuleSedimentHydrodynamic::UngetSedHydrodynamic3Dreal8(h, v, s);
}
inline void Unget(ModuleSedimentHydrodynamic::SedimentHydrodynamicHandle h, ModuleSedimentHydrodynamic::View3DReal4& v,
                  int* s) {
    ModuleSedimentHydrodynamic::UngetSedHydrodynamic3Dreal4(h, v, s);
}
inline void Unget(ModuleSedimentHydrodynamic::SedimentHydrodynamicHandle h, ModuleSedimentHydrodynamic::View2DReal8& v,
                  int* s) {
    ModuleSedimentHydrodynamic::UngetSedHydrodynamic2Dreal8(h, v, s);
}
inline void Unget(ModuleAdvectionDiffusion::AdvectionDiffusionHandle h, ModuleAdvectionDiffusion::View3D8& v, int* s) {
    ModuleAdvectionDiffusion::UngetAdvectionDiffusion3Dreal8(h, v, s);
}

// A view of lender, given back through its release; a failed release stops
// with text.
template <class View, class Handle>
tidra::LentView<View> Lease(Handle lender, std::string text) {
    return tidra::LentView<View>(tidra::HeaderOf(lender), [lender, text = std::move(text)](View& view) {
        int stat = -1;
        Unget(lender, view, &stat);
        Given(stat, text);
    });
}

// The views one request lends: get(stat) fills them. Each view lent holds one
// read lock of its lender from then on. A refusal, or a view left empty,
// stops with text (the views lent go back quietly).
template <class Get, class... Views>
void Take(std::string_view text, Get&& get, tidra::LentView<Views>&... leases) {
    int stat = -1;
    std::forward<Get>(get)(stat);
    (..., (leases->IsNull() ? void() : leases.Take([](Views&) {})));
    if (stat != tidra::SUCCESS_ || (leases->IsNull() || ...)) tidra::Stop(text);
}

// The status of an output call as the test hook (FailNextOutputCall) has it.
int OutputCallStatus(std::string_view Call, int stat);

}  // namespace ModuleSedimentProperties::detail
