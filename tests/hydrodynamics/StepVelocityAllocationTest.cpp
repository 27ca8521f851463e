// A half step of the velocity system allocates nothing: the global allocation
// functions of this program count while a flag is on.
#include "HydrodynamicBasin.h"

#include "hydrodynamics/HydrodynamicStep.h"
#include "hydrodynamics/HydrodynamicStepVelocity.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

}  // namespace

// Every form of the global allocation and release, on malloc and free.
void* operator new(std::size_t size) {
    if (counting) ++allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (counting) ++allocations;
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return ::operator new(size, tag); }
void* operator new(std::size_t size, std::align_val_t align) {
    if (counting) ++allocations;
    const std::size_t a = static_cast<std::size_t>(align);
    if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t align) { return ::operator new(size, align); }
// Not inlined, so that the compiler does not pair a free with a new.
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace {

using namespace tidra;
using namespace tidra::test;
using namespace ModuleHydrodynamic;

class ModuleHydrodynamicVelocityAllocation : public HydrodynamicBasinTest {};

TEST_F(ModuleHydrodynamicVelocityAllocation, AHalfStepAllocatesNothing) {
    // Open-boundary cells on the edges, three layers, every term on.
    BasinSpec spec;
    spec.Rows = 5;
    spec.Columns = 6;
    spec.Layers = 3;
    spec.Depths = std::vector<float>(30, 12.0f);
    spec.Options =
        "IMPLICIT_HORADVECTION : 1\nVERTICALDIFFUSION : 1\nIMPLICIT_VERTDIFFUSION : 0.5\n"
        "VERTICALADVECTION : 1\nIMPLICIT_VERTADVECTION : 0.5\n";
    Build(spec);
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
    counting = true;
    sink = ::operator new(8);
    counting = false;
    ::operator delete(sink);
    ASSERT_EQ(allocations.load(), 1);
    for (int direction : {1, 2}) {
        SCOPED_TRACE(direction);
        direction == 1 ? SetDirectionX(h) : SetDirectionY(h);
        VelocityEquation(h);  // the solvers keep their work space from the first solve
        Modify_HorizontalWaterFlow(h, 0.5f);
        allocations = 0;
        counting = true;
        VelocityEquation(h);
        Modify_HorizontalWaterFlow(h, 0.5f);
        counting = false;
        EXPECT_EQ(allocations.load(), 0);
    }
    ReadUnLock_ModuleTurbulence(h);
}

}  // namespace
