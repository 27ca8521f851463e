// The basin of the step benchmark (bench/HydrodynamicStep.cpp): a closed
// n x n x k basin 20 m deep on 1 km cells, the default momentum terms with
// vertical diffusion and advection, a level tilted by 0.1 m from west to east,
// constant viscosities and rugosity from the fakes; output, energy, residual
// and recording off. A test steps it on a small basin so that the benchmark's
// set-up stays valid.
#pragma once

#include "HydrodynamicBasin.h"

#include "hydrodynamics/HydrodynamicStep.h"

#include <algorithm>
#include <string>

namespace tidra::test {

// DISCRETIZATION 2: Leendertse; 1: Abbott.
inline BasinLayout StepBenchLayout(int cells, int layers, int discretization) {
    BasinLayout layout;
    layout.Rows = layout.Columns = cells;
    layout.Layers = layers;
    layout.Depth = 20.0f;
    layout.DX = layout.DY = 1000.0f;  // barotropic Courant number 0.84 at 60 s
    layout.Options = "DISCRETIZATION : " + std::to_string(discretization) +
                   "\nVERTICALDIFFUSION : 1\nVERTICALADVECTION : 1\n";
    return layout;
}

// After Start: the fakes' constant fields and the tilted level, the geometry
// following it.
inline void PrepareStepBench(HydrodynamicBasin& b) {
    ModuleHydrodynamic::HydrodynamicObject& h = b.H();
    h.TurbulenceID->ViscosityH.Fill(10.0f);
    h.TurbulenceID->ViscosityHCorner.Fill(10.0f);
    h.TurbulenceID->ViscosityZ.Fill(0.003f);
    h.BottomID->RugosityField.Fill(ModuleBottom::DefaultRugosity);
    const Size3D& w = h.WorkSize;
    const float span = static_cast<float>(std::max(w.JUB - w.JLB, 1));
    b.LockViews();
    for (int j = w.JLB; j <= w.JUB; ++j)
        for (int i = w.ILB; i <= w.IUB; ++i)
            h.WaterLevel(i, j) = 0.05f - 0.1f * static_cast<float>(j - w.JLB) / span;
    std::copy(h.WaterLevel.begin(), h.WaterLevel.end(), h.WaterLevelOld.begin());
    ModuleHydrodynamic::New_Geometry(h);
    b.UnlockViews();
}

// One model step at the clock's time, the clock advanced after it.
inline int StepBenchStep(HydrodynamicBasin& b, Array3D<float>& density) {
    int stat = -1;
    float prediction = 0.0f;
    ModuleHydrodynamic::Modify_Hydrodynamic(b.model.Hydro, density, 1025.0f, prediction, &stat);
    ModuleTime::ActualizeCurrentTime(b.model.Time, b.basin.DT);
    return stat;
}

}  // namespace tidra::test
