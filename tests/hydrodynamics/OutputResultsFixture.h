// The result output over a 3 x 3 basin of two layers (one land cell, depths
// from 6 to 10 m), built by the real construction, whose output instants the
// test writes as the output driver does: the instance's fields set, the views
// of the step held, the HDF4 then the HDF5 instant written, the next instant
// numbered.
#pragma once

#include "HydrodynamicBasin.h"

#include "foundation/Text.h"
#include "hydrodynamics/HydrodynamicOutput.h"

#include <string>
#include <vector>

namespace tidra::test {

// Rows from the first: the land cell is (2, 3).
inline const std::vector<float> ResultDepths = {10.0f, 6.0f, 10.0f,  //
                                                8.0f, 10.0f, -99.0f,  //
                                                10.0f, 10.0f, 10.0f};

class OutputResultsTest : public HydrodynamicBasinTest {
protected:
    // The basin with the options given (no output instants unless they say so).
    static BasinLayout Basin(const std::string& options, int layers = 2) {
        BasinLayout layout;
        layout.Rows = 3;
        layout.Columns = 3;
        layout.Layers = layers;
        layout.Depths = ResultDepths;
        layout.Options = options;
        return layout;
    }
    // Output at 0 h, 12 h and 24 h of a one-day run, with the options given.
    void Start(const std::string& options = "", int layers = 2) {
        Build(Basin("OUTPUT_TIME : 0 43200\n" + options, layers));
        hdf4Name = Trim(H().ResultFile);
    }

    // A field value that tells its cell and its component apart.
    static float Value(int i, int j, int k, float base) { return base + 0.1f * i + 0.01f * j + 0.001f * k; }

    // The instance's fields at output number n: face velocities, vertical
    // velocities (also where the interface is not a compute face), the level,
    // the created volume and, when kept, the residual and baroclinic fields.
    void SetFields(int n) {
        ModuleHydrodynamic::HydrodynamicObject& h = H();
        const float t = static_cast<float>(n);
        const Size3D& s = h.Size;
        for (int k = s.KLB; k <= s.KUB; ++k)
            for (int j = s.JLB; j <= s.JUB; ++j)
                for (int i = s.ILB; i <= s.IUB; ++i) {
                    h.VelocityU(i, j, k) = Value(i, j, k, t);
                    h.VelocityV(i, j, k) = Value(i, j, k, -t);
                    h.VelocityW(i, j, k) = Value(i, j, k, 2.0f * t);
                    h.VelocityWFlux(i, j, k) = Value(i, j, k, 3.0f * t);
                    if (h.BAROCLINIC_RADIATION != 0) {
                        h.BaroclinicVelocityU(i, j, k) = Value(i, j, k, 4.0f * t);
                        h.BaroclinicVelocityV(i, j, k) = Value(i, j, k, 5.0f * t);
                        h.BaroclinicVelocityW(i, j, k) = Value(i, j, k, 6.0f * t);
                    }
                    if (h.RESIDUAL) {
                        h.ResidualVelocityU(i, j, k) = Value(i, j, k, 7.0f);
                        h.ResidualVelocityV(i, j, k) = Value(i, j, k, 8.0f);
                        h.ResidualVelocityW(i, j, k) = Value(i, j, k, 9.0f);
                        h.ResidualFluxX(i, j, k) = Value(i, j, k, 20.0f);
                        h.ResidualFluxY(i, j, k) = Value(i, j, k, 30.0f);
                        h.ResidualDistance3(i, j, k) = 2.0f;
                    }
                }
        for (int j = s.JLB; j <= s.JUB; ++j)
            for (int i = s.ILB; i <= s.IUB; ++i) {
                h.WaterLevel(i, j) = Value(i, j, 0, 0.5f * t);
                h.VolumeCreated(i, j) = Value(i, j, 0, 10.0f * t);
                if (h.RESIDUAL) h.ResidualWaterLevel(i, j) = Value(i, j, 0, 11.0f);
            }
    }

    // One output instant at hours after the start, as the driver writes it
    // (the model's clock shows the same time).
    void WriteInstant(float hours, bool final = false) {
        ModuleHydrodynamic::HydrodynamicObject& h = H();
        h.CurrentTime = ModuleTime::TimePlusSeconds(basin.Begin, hours * 3600.0f);
        model.Time->CurrentTime = h.CurrentTime;
        SetFields(h.NextOutput);
        h.FinalOutputDone = final;
        LockViews();
        ModuleHydrodynamic::Write_HDF4_Format(h);
        ModuleHydrodynamic::Write_HDF5_Format(h);
        UnlockViews();
        ++h.NextOutput;
    }

    // The two result files.
    std::string HDF4Name() const { return hdf4Name; }
    std::string HDF5Name() const { return hdf4Name + "5"; }

    // Ends the run (the last holder writes a missing final output and closes
    // the files) so that the files can be read.
    void Finish() {
        ModuleHydrodynamic::KillHydrodynamic(model.Hydro);
        model.Release();
    }

    std::string hdf4Name;
};

}  // namespace tidra::test
