// A half step of the velocity system allocates nothing.
#include "HydrodynamicBasin.h"
#include "support/AllocationCount.h"

#include "hydrodynamics/HydrodynamicStep.h"
#include "hydrodynamics/HydrodynamicStepVelocity.h"

#include "foundation/Parallel.h"

#include <gtest/gtest.h>

inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;
using namespace ModuleHydrodynamic;

class ModuleHydrodynamicVelocityAllocation : public HydrodynamicBasinTest {};

TEST_F(ModuleHydrodynamicVelocityAllocation, AHalfStepAllocatesNothing) {
    // Open-boundary cells on the edges, three layers, every term on.
    BasinLayout layout;
    layout.Rows = 5;
    layout.Columns = 6;
    layout.Layers = 3;
    layout.Depths = std::vector<float>(30, 12.0f);
    layout.Options =
        "IMPLICIT_HORADVECTION : 1\nVERTICALDIFFUSION : 1\nIMPLICIT_VERTDIFFUSION : 0.5\n"
        "VERTICALADVECTION : 1\nIMPLICIT_VERTADVECTION : 0.5\n";
    Build(layout);
    HydrodynamicObject& h = H();
    LockViews();
    h.TurbulenceID->ViscosityZ.Fill(0.003f);
    ReadLock_ModuleTurbulence(h);
    h.ReferenceDensity = 1025.0f;
    Array3D<float> density(BoundsOf(h.Size), 1025.0f);
    h.Density = density;
    h.ChezyUV.Fill(0.0025f);
    h.VelocityUOld.Fill(0.2f);
    h.VelocityVOld.Fill(-0.1f);
    h.WaterFluxX.Fill(25.0);
    h.WaterFluxY.Fill(-10.0);
    h.WaterFluxZ.Fill(0.3);
    // The count sees an allocation.
    static void* volatile sink = nullptr;
    {
        AllocationCount count;
        sink = ::operator new(8);
        ASSERT_EQ(count.Stop(), 1);
    }
    ::operator delete(sink);
    // The run's threads, and more threads than the basin has rows: loops of
    // fewer indices than threads must not make the threads' work spaces anew.
    for (int threads : {0, 6}) {
        SetThreadCount(threads);
        for (int direction : {1, 2}) {
            SCOPED_TRACE(testing::Message() << "threads " << threads << ", direction " << direction);
            direction == 1 ? SetDirectionX(h) : SetDirectionY(h);
            VelocityEquation(h);  // the solvers keep their work space from the first solve
            Modify_HorizontalWaterFlow(h, 0.5f);
            AllocationCount count;
            VelocityEquation(h);
            Modify_HorizontalWaterFlow(h, 0.5f);
            EXPECT_EQ(count.Stop(), 0);
        }
    }
    SetThreadCount(0);
    ReadUnLock_ModuleTurbulence(h);
}

}  // namespace
