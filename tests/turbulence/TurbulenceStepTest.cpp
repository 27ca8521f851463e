// The turbulence time step: the frame (state, locks, borrowed arrays), the
// Richardson number, the vertical models, the closure coupling, the
// mixed-layer depth, the horizontal models and the output of an instant.
#include "turbulence/TurbulenceFixture.h"

#include "hdf/HDFOutputTestReader.h"
#include "hdf/Statistic.h"
#include "support/AllocationCount.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <vector>
#include <string>

namespace tidra::test {
inline namespace TIDRA_FILE_ID {

constexpr float Background = 1.3e-6f;
constexpr float Rho0 = 1025.0f;

// The flow of a step, over the basin's Size: still water of uniform density
// unless a test changes it.
struct Flow {
    explicit Flow(const Size3D& s)
        : U(BoundsOf(s), 0.0f), V(BoundsOf(s), 0.0f), Density(BoundsOf(s), Rho0),
          Chezy(Bounds<2>{{s.ILB, s.JLB}, {s.IUB, s.JUB}}, 0.003f) {}
    Array3D<float> U, V, Density;
    Array2D<float> Chezy;
};

class ModuleTurbulenceStep : public TurbulenceTest {
protected:
    TU::TurbulenceObject& BuildFlow(const std::string& data, const std::string& list = "TURB_HDF : turb.tut\n") {
        TU::TurbulenceObject& t = Build(data, list);
        flow.emplace(S());
        // The faces of still water at the surface; the closed column kept.
        TurbGOTMBasin& b = Basin();
        const Array2D<float> level(Bounds<2>{{S().ILB, S().JLB}, {S().IUB, S().JUB}}, 0.0f);
        int stat = -1;
        ModuleMap::UpdateComputeFaces3D(b.Map, level, b.Clock->CurrentTime, &stat);
        EXPECT_EQ(stat, 0);
        b.Map->OpenPoints3D(2, 3, W().KUB) = 0;
        return t;
    }
    int Step() {
        int stat = -1;
        TU::Turbulence(Turb, flow->U, flow->V, flow->Chezy, flow->Density, Rho0, &stat);
        return stat;
    }
    // Every lender has its readers back.
    void ExpectLendersIdle() {
        TurbGOTMBasin& b = Basin();
        EXPECT_EQ(b.Bathymetry->Header.Readers, 0);
        EXPECT_EQ(b.Geometry->Header.Readers, 0);
        EXPECT_EQ(b.Map->Header.Readers, 0);
        EXPECT_EQ(b.Grid->Header.Readers, 0);
        EXPECT_EQ(Turb->Header.Readers, 0);
        EXPECT_FALSE(Turb->Header.WriteLock);
        if (Turb->ObjTurbGOTM) { EXPECT_EQ(Turb->ObjTurbGOTM->Header.Readers, 0); }
    }
    int FaceW(int i, int j, int k) { return Basin().Map->ComputeFacesW3D(i, j, k); }
    ModuleGeometry::GeometryInstance& G() { return *Basin().Geometry; }

    std::optional<Flow> flow;
};

const std::string Pacanowski = "MODTURB : pacanowski\nMODVISH : constant\nVISCOSITY_H : 5\n";

TEST_F(ModuleTurbulenceStep, InstanceNotIdleChangesNothing) {
    BuildFlow(Pacanowski);
    const std::vector<float> before(Turb->VerticalViscosity.Data(),
                                    Turb->VerticalViscosity.Data() + Turb->VerticalViscosity.Size());
    struct Case {
        int readers;
        bool readLocked, writeLocked;
        int expected;
    };
    for (const Case c : {Case{1, true, false, 7}, Case{0, false, true, 8}, Case{1, true, true, -99}}) {
        Turb->Header.Readers = c.readers;
        Turb->Header.ReadLock = c.readLocked;
        Turb->Header.WriteLock = c.writeLocked;
        EXPECT_EQ(Step(), c.expected);
        EXPECT_TRUE(std::equal(before.begin(), before.end(), Turb->VerticalViscosity.Data()));
        EXPECT_EQ(Basin().Geometry->Header.Readers, 0);
    }
    Turb->Header = InstanceHeader{.Users = 1};
    int stat = -1;
    TU::Turbulence(nullptr, flow->U, flow->V, flow->Chezy, flow->Density, Rho0, &stat);
    EXPECT_EQ(stat, 1);
}

TEST_F(ModuleTurbulenceStep, PacanowskiInUniformDensityOnOpenInterfacesOnly) {
    BuildFlow(Pacanowski);
    const Size3D& w = W();
    for (int step = 0; step < 2; ++step) {
        ASSERT_EQ(Step(), 0);
        ExpectLendersIdle();
    }
    int open = 0, closed = 0, ends = 0;
    for (int k = w.KLB; k <= w.KUB; ++k)
        for (int j = w.JLB; j <= w.JUB; ++j)
            for (int i = w.ILB; i <= w.IUB; ++i) {
                if (FaceW(i, j, k) == 1) {
                    ++open;
                    EXPECT_FLOAT_EQ(Turb->VerticalViscosity(i, j, k), 1.0e-5f + Background) << i << j << k;
                    EXPECT_FLOAT_EQ(Turb->VerticalDiffusivity(i, j, k), 1.0e-5f);
                } else if (Water(i, j, w.KUB) && k == G().KFloorZ(i, j) && k < w.KUB && FaceW(i, j, k + 1) == 1) {
                    // The bottom interface of a column takes the one above it.
                    ++ends;
                    EXPECT_EQ(Turb->VerticalViscosity(i, j, k), Turb->VerticalViscosity(i, j, k + 1)) << i << j << k;
                    EXPECT_EQ(Turb->VerticalDiffusivity(i, j, k), Turb->VerticalDiffusivity(i, j, k + 1));
                } else {
                    // Not recomputed: keeps its value, with no background added.
                    ++closed;
                    EXPECT_EQ(Turb->VerticalViscosity(i, j, k), NullReal) << i << j << k;
                }
            }
    // The surface interface of a column takes the one below it when that was
    // computed.
    for (int j = w.JLB; j <= w.JUB; ++j)
        for (int i = w.ILB; i <= w.IUB; ++i)
            if (Water(i, j, w.KUB) && G().KFloorZ(i, j) < w.KUB && FaceW(i, j, w.KUB) == 1) {
                EXPECT_FLOAT_EQ(Turb->VerticalViscosity(i, j, w.KUB + 1), 1.0e-5f + Background) << i << j;
                EXPECT_FLOAT_EQ(Turb->VerticalDiffusivity(i, j, w.KUB + 1), 1.0e-5f) << i << j;
            }
    EXPECT_GT(open, 0);
    EXPECT_GT(closed, 0);
    EXPECT_GT(ends, 0);
    EXPECT_EQ(Turb->CurrentTime, Basin().Clock->CurrentTime);
}

// A viscosity or diffusivity that is no longer a number ends the run at the
// step that made it, naming the field, the first such water cell (i fastest,
// then j, then k) and the time; land is not looked at.
TEST_F(ModuleTurbulenceStep, NonFiniteViscosityOrDiffusivityStops) {
    BuildFlow("MODTURB : constant\nVISCOSITY_V : 0.001\nMODVISH : constant\nVISCOSITY_H : 5\n");
    const Size3D& w = W();
    ASSERT_EQ(Step(), 0);
    const std::string at = " at " + ModuleTime::DateTimeText(Basin().Clock->CurrentTime);
    Turb->VerticalViscosity(w.ILB - 1, w.JLB, w.KUB) = std::numeric_limits<float>::quiet_NaN();
    Turb->VerticalDiffusivity(3, 2, w.KUB) = std::numeric_limits<float>::infinity();
    EXPECT_STOP(Step(), "Non-finite value of vertical diffusivity in module ModuleTurbulence at cell (I, J, K) = (3, 2, " +
                            std::to_string(w.KUB) + ")" + at);
    Turb->Header = InstanceHeader{.Users = 1};
    Turb->VerticalDiffusivity(3, 2, w.KUB) = 0.001f;
    Turb->VerticalViscosity(3, 2, w.KUB) = std::numeric_limits<float>::quiet_NaN();
    EXPECT_STOP(Step(), "Non-finite value of vertical viscosity in module ModuleTurbulence at cell (I, J, K) = (3, 2, " +
                            std::to_string(w.KUB) + ")" + at);
    Turb->Header = InstanceHeader{.Users = 1};
}

TEST_F(ModuleTurbulenceStep, RichardsonNumberOfAColumn) {
    BuildFlow("MODTURB : backhaus\nMODVISH : constant\nVISCOSITY_H : 5\n");
    const int i = 3, j = 2;  // 3.5 deep
    const Size3D& w = W();
    const int kb = G().KFloorZ(i, j);
    ASSERT_LT(kb, w.KUB - 1);
    // Shear along both directions; the upper j-face of the cell closed at the
    // surface layer; density falling upwards but for a rise at the bottom.
    ModuleMap::MapInstance& map = *Basin().Map;
    for (int k = kb; k <= w.KUB; ++k) {
        flow->U(i, j, k) = 0.1f * static_cast<float>(k);
        flow->U(i, j + 1, k) = 0.3f * static_cast<float>(k);
        flow->V(i, j, k) = -0.2f * static_cast<float>(k);
        flow->V(i + 1, j, k) = 0.05f;
        flow->Density(i, j, k) = 1026.0f - 0.5f * static_cast<float>(k);
    }
    flow->Density(i, j, kb) = 1024.0f;  // lighter under heavier: negative
    map.ComputeFacesU3D(i, j + 1, kb + 1) = 0;
    // No shear at the top interface and stable: the number is capped.
    for (int k = w.KUB - 1; k <= w.KUB; ++k) {
        flow->U(i, j, k) = flow->U(i, j + 1, k) = flow->V(i, j, k) = flow->V(i + 1, j, k) = 0.0f;
    }
    ASSERT_EQ(Step(), 0);
    const auto uc = [&](int k) {
        return 0.5f * (map.ComputeFacesU3D(i, j, k) * flow->U(i, j, k) +
                       map.ComputeFacesU3D(i, j + 1, k) * flow->U(i, j + 1, k));
    };
    const auto vc = [&](int k) {
        return 0.5f * (map.ComputeFacesV3D(i, j, k) * flow->V(i, j, k) +
                       map.ComputeFacesV3D(i + 1, j, k) * flow->V(i + 1, j, k));
    };
    for (int k = kb; k < w.KUB; ++k) {
        const float d = G().CenterDistance(i, j, k);
        const float du = (uc(k + 1) - uc(k)) / d, dv = (vc(k + 1) - vc(k)) / d;
        const float ss = du * du + dv * dv;
        const float nn = -9.81f * ((flow->Density(i, j, k + 1) - flow->Density(i, j, k)) / d) / Rho0;
        EXPECT_FLOAT_EQ(Turb->SS(i, j, k + 1), ss) << k;
        EXPECT_FLOAT_EQ(Turb->NN(i, j, k + 1), nn) << k;
        EXPECT_FLOAT_EQ(Turb->Richardson(i, j, k + 1), std::min(nn / (ss + 1.0e-10f), 10.0f)) << k;
        const auto a = [&](int m) { return std::sqrt(std::pow(uc(m), 4.0f) + std::pow(vc(m), 4.0f)); };
        const float dzl = G().CellThickness(i, j, k), dzh = G().CellThickness(i, j, k + 1);
        EXPECT_FLOAT_EQ(Turb->VelocityModulus(i, j, k + 1), (a(k) * dzh + a(k + 1) * dzl) / (dzl + dzh)) << k;
    }
    EXPECT_LT(Turb->Richardson(i, j, kb + 1), 0.0f);
    EXPECT_EQ(Turb->Richardson(i, j, w.KUB), 10.0f);
    EXPECT_EQ(Turb->SS(i, j, kb), Turb->SS(i, j, kb + 1));
    EXPECT_EQ(Turb->NN(i, j, kb), Turb->NN(i, j, kb + 1));
    EXPECT_EQ(Turb->SS(i, j, w.KUB + 1), Turb->SS(i, j, w.KUB));
    EXPECT_EQ(Turb->NN(i, j, w.KUB + 1), Turb->NN(i, j, w.KUB));
    EXPECT_EQ(Turb->Richardson(i, j, w.KUB + 1), 10.0f);
    // A negative number acts as 0 in the model: backhaus at the bottom interface.
    const float visc = 0.0002669f * G().WaterColumnCell(i, j) * Turb->VelocityModulus(i, j, kb + 1);
    EXPECT_FLOAT_EQ(Turb->VerticalViscosity(i, j, kb + 1), visc + Background);
    EXPECT_FLOAT_EQ(Turb->VerticalDiffusivity(i, j, kb + 1), visc);
}

// The mixing-length models against their formulas, in a sheared column.
TEST_F(ModuleTurbulenceStep, MixingLengthModelsMatchTheirFormulas) {
    struct Case {
        const char* name;
        bool root;  // leendertsee: square root of 1 - z/H; nihoul: 1 - z/(2H)
    };
    for (const Case c : {Case{"leendertsee", true}, Case{"nihoul", false}}) {
        SCOPED_TRACE(c.name);
        BuildFlow(std::string("MODTURB : ") + c.name + "\nMODVISH : constant\nVISCOSITY_H : 5\nMIXLENGTH_MAX : 0.5\n");
        const Size3D& w = W();
        const int i = 3, j = 2;
        for (int k = w.KLB; k <= w.KUB; ++k) {
            flow->U(i, j, k) = flow->U(i, j + 1, k) = 0.2f * static_cast<float>(k);
            flow->Density(i, j, k) = 1026.0f - 0.01f * static_cast<float>(k);
        }
        ASSERT_EQ(Step(), 0);
        const int kb = G().KFloorZ(i, j);
        const float H = G().WaterColumnCell(i, j);
        const float depth = Basin().Bathymetry->Bathymetry(i, j);
        for (int k = kb + 1; k <= w.KUB; ++k) {
            const float R = std::max(Turb->Richardson(i, j, k), 0.0f);
            const float z = depth - G().SZZ(i, j, k);
            const float factor = c.root ? std::sqrt(std::max(1.0f - z / H, 0.0f)) : 1.0f - 0.5f * z / H;
            const float L = std::min(((z + 0.004f) * 0.41f) * factor * std::exp(-0.8f * R), 0.5f);
            EXPECT_FLOAT_EQ(Turb->MixingLengthVertical1(i, j, k), L) << k;
            const float visc = L * L * std::sqrt(Turb->SS(i, j, k));
            EXPECT_FLOAT_EQ(Turb->VerticalViscosity(i, j, k), visc + Background) << k;
            EXPECT_FLOAT_EQ(Turb->VerticalDiffusivity(i, j, k), visc * 1.4f * std::exp(-1.2f * R)) << k;
        }
        if (c.root) {
            // Under the surface cell z is the water column: background only.
            EXPECT_EQ(Turb->MixingLengthVertical1(i, j, w.KUB), 0.0f);
            EXPECT_FLOAT_EQ(Turb->VerticalViscosity(i, j, w.KUB), Background);
        }
        TearDown();
        SetUp();
    }
}

TEST_F(ModuleTurbulenceStep, LeendertseeAboveTheWaterColumnByRoundingGivesNoNaN) {
    BuildFlow("MODTURB : leendertsee\nMODVISH : constant\nVISCOSITY_H : 5\n");
    const Size3D& w = W();
    // The surface face slightly above the bottom's depth from the surface.
    for (int j = w.JLB; j <= w.JUB; ++j)
        for (int i = w.ILB; i <= w.IUB; ++i) G().SZZ(i, j, w.KUB) = -1.0e-6f;
    ASSERT_EQ(Step(), 0);
    for (int j = w.JLB; j <= w.JUB; ++j)
        for (int i = w.ILB; i <= w.IUB; ++i)
            if (FaceW(i, j, w.KUB) == 1) {
                EXPECT_EQ(Turb->MixingLengthVertical1(i, j, w.KUB), 0.0f);
                EXPECT_FLOAT_EQ(Turb->VerticalViscosity(i, j, w.KUB), Background);
            }
}

TEST_F(ModuleTurbulenceStep, ClosureViscosityAndDiffusivityCopied) {
    BuildFlow("MODTURB : turbulence_equation\nMODVISH : constant\nVISCOSITY_H : 5\n");
    const Size3D& w = W();
    for (int k = w.KLB; k <= w.KUB; ++k)
        for (int j = w.JLB; j <= w.JUB + 1; ++j)
            for (int i = w.ILB; i <= w.IUB + 1; ++i) {
                flow->U(i, j, k) = 0.1f * static_cast<float>(k);
                flow->Density(i, j, k) = 1026.0f - 0.2f * static_cast<float>(k);
            }
    ASSERT_EQ(Step(), 0);
    ExpectLendersIdle();
    const TG::TurbGOTMRecord& closure = *Turb->ObjTurbGOTM;
    for (int k = w.KLB; k <= w.KUB + 1; ++k)
        for (int j = w.JLB; j <= w.JUB; ++j)
            for (int i = w.ILB; i <= w.IUB; ++i) {
                const float background = k <= w.KUB ? Background : 0.0f;
                EXPECT_EQ(Turb->VerticalViscosity(i, j, k), closure.num(i, j, k) + background) << i << j << k;
                EXPECT_EQ(Turb->VerticalDiffusivity(i, j, k), closure.nuh(i, j, k));
            }
    // The closure's production terms come from this step's NN and SS.
    // The closure's buoyancy production of the next step comes from that
    // step's NN (with the diffusivity it held before the step).
    const int i = 3, j = 2, k = W().KUB - 1;
    const float nuh = closure.nuh(i, j, k);
    flow->Density(i, j, k) += 0.3f;
    ASSERT_EQ(Step(), 0);
    EXPECT_NE(Turb->NN(i, j, k), 0.0f);
    EXPECT_FLOAT_EQ(closure.B(i, j, k), -(Turb->NN(i, j, k) * nuh));
}

TEST_F(ModuleTurbulenceStep, MixedLayerDepthByRichardsonAndByBuoyancy) {
    BuildFlow(Pacanowski + "MLD : 1\nMLD_BOTTOM : 1\n");
    const Size3D& w = W();
    // Still uniform water: every interface passes.
    ASSERT_EQ(Step(), 0);
    for (int j = w.JLB; j <= w.JUB; ++j)
        for (int i = w.ILB; i <= w.IUB; ++i) {
            if (Basin().Map->OpenPoints3D(i, j, w.KUB) != 1) {
                EXPECT_EQ(Turb->MixedLayerDepth(i, j), NullReal);
                continue;
            }
            const int kb = G().KFloorZ(i, j);
            EXPECT_EQ(Turb->MixedLayerDepth(i, j), G().SZZ(i, j, kb - 1)) << i << j;
            EXPECT_EQ(Turb->BottomMixedLayerDepth(i, j), G().WaterColumnCell(i, j));
        }
    // Stable at the top interface: no surface layer; the bottom layer stops
    // under it.
    const int i = 3, j = 2;
    flow->Density(i, j, w.KUB) = 1020.0f;
    ASSERT_EQ(Step(), 0);
    EXPECT_EQ(Turb->MixedLayerDepth(i, j), 0.0f);
    EXPECT_FLOAT_EQ(Turb->BottomMixedLayerDepth(i, j), G().WaterColumnCell(i, j) - G().SZZ(i, j, w.KUB - 2));
    TearDown();
    SetUp();

    BuildFlow(Pacanowski + "MLD : 1\nMLD_METHOD : 3\n");
    flow->Density(3, 2, W().KUB) = 1020.0f;
    ASSERT_EQ(Step(), 0);
    const int kub = W().KUB;
    EXPECT_EQ(Turb->MixedLayerDepth(3, 2), G().SZZ(3, 2, kub - 1) - G().SZZ(3, 2, kub));
    // Uniform: the last tie, the bottom interface.
    const int kb = G().KFloorZ(2, 2);
    EXPECT_EQ(Turb->MixedLayerDepth(2, 2), G().SZZ(2, 2, kb - 1) - G().SZZ(2, 2, kub));
}

TEST_F(ModuleTurbulenceStep, MixedLayerDepthBottomWithBuoyancyStops) {
    BuildFlow(Pacanowski + "MLD : 1\nMLD_METHOD : 3\nMLD_BOTTOM : 1\n");
    EXPECT_FATAL_REPORT(Step(), "ComputeMixedLayerDepth - Turbulence - ERR01");
    ExpectLendersIdle();
}

TEST_F(ModuleTurbulenceStep, HorizontalModelsInStillWaterGiveTheReference) {
    for (const char* model : {"estuary", "smagorinsky"}) {
        SCOPED_TRACE(model);
        BuildFlow(std::string("MODTURB : constant\nVISCOSITY_V : 0.001\nMODVISH : ") + model + "\nVISH_REF : 7\n");
        Turb->HorizontalViscosity.Fill(3.0f);
        ASSERT_EQ(Step(), 0);
        const Size3D& w = W();
        for (int k = w.KLB; k <= w.KUB; ++k)
            for (int j = w.JLB; j <= w.JUB; ++j)
                for (int i = w.ILB; i <= w.IUB; ++i)
                    EXPECT_EQ(Turb->HorizontalViscosity(i, j, k), Water(i, j, k) ? 7.0f : 3.0f) << i << j << k;
        TearDown();
        SetUp();
    }
}

TEST_F(ModuleTurbulenceStep, EstuaryFollowsTheClosedFormula) {
    BuildFlow("MODTURB : constant\nVISCOSITY_V : 0.001\nMODVISH : estuary\nVISH_REF : 1\n");
    const Size3D& w = W();
    const int i = 3, j = 2;
    for (int k = w.KLB; k <= w.KUB; ++k) {
        flow->U(i, j, k) = flow->U(i, j + 1, k) = 2.0f;  // uniform 2 m/s along j
    }
    ASSERT_EQ(Step(), 0);
    // Closed faces count as still: the speed of each layer from its masks.
    const ModuleMap::MapInstance& map = *Basin().Map;
    const float H = G().WaterColumnCell(i, j);
    float sum = 0.0f;
    for (int k = G().KFloorZ(i, j); k <= w.KUB; ++k)
    {
        const float u = 0.5f * static_cast<float>(map.ComputeFacesU3D(i, j, k) + map.ComputeFacesU3D(i, j + 1, k)) * 2.0f;
        sum += u * u * G().CellThickness(i, j, k);  // the root of the fourth power
    }
    const float mean = sum / H;
    EXPECT_GT(mean, 0.0f);
    const float expected = 1.0f * (mean / 1.0f) * (mean / 1.0f) * (H / 10.0f);
    for (int k = G().KFloorZ(i, j); k <= w.KUB; ++k) EXPECT_NEAR(Turb->HorizontalViscosity(i, j, k), expected, 1e-5f);
}

// The corners follow the centres of the step: under "estuary" with a flow
// every corner touching water takes the mean of its water cells (the grid is
// regular, so the widths weigh alike); under "constant" they keep the values
// of the construction.
TEST_F(ModuleTurbulenceStep, CornersFollowTheCentresOfTheStep) {
    BuildFlow("MODTURB : constant\nVISCOSITY_V : 0.001\nMODVISH : estuary\nVISH_REF : 0.001\n");
    const Size3D& w = W();
    for (int k = w.KLB; k <= w.KUB; ++k)
        for (int j = w.JLB; j <= w.JUB + 1; ++j)
            for (int i = w.ILB; i <= w.IUB + 1; ++i) flow->U(i, j, k) = 2.0f;
    Turb->HorizontalViscosityCorner.Fill(-1.0f);
    ASSERT_EQ(Step(), 0);
    const auto& VH = Turb->HorizontalViscosity;
    int four = 0, fewer = 0;
    for (int k = w.KLB; k <= w.KUB; ++k)
        for (int j = w.JLB; j <= w.JUB; ++j)
            for (int i = w.ILB; i <= w.IUB; ++i) {
                float sum = 0.0f;
                int n = 0;
                for (const auto& [a, b] : {std::pair{i, j}, std::pair{i, j - 1}, std::pair{i - 1, j}, std::pair{i - 1, j - 1}})
                    if (Water(a, b, k)) {
                        sum += VH(a, b, k);
                        ++n;
                    }
                const float corner = Turb->HorizontalViscosityCorner(i, j, k);
                if (n == 0) {
                    EXPECT_EQ(corner, -1.0f) << i << j << k;
                    continue;
                }
                (n == 4 ? four : fewer) += 1;
                EXPECT_FLOAT_EQ(corner, sum / static_cast<float>(n)) << i << j << k;
            }
    EXPECT_GT(four, 0);
    EXPECT_GT(fewer, 0);
    TearDown();
    SetUp();

    BuildFlow(ConstantModels);
    const std::vector<float> built(Turb->HorizontalViscosityCorner.Data(),
                                   Turb->HorizontalViscosityCorner.Data() + Turb->HorizontalViscosityCorner.Size());
    for (int step = 0; step < 2; ++step) ASSERT_EQ(Step(), 0);
    EXPECT_TRUE(std::equal(built.begin(), built.end(), Turb->HorizontalViscosityCorner.Data()));
}

TEST_F(ModuleTurbulenceStep, ModelCodesOutsideTheirRangesStop) {
    BuildFlow(Pacanowski);
    Turb->Options.MODTURB = 2;
    EXPECT_STOP(Step(), "Subroutine Turbulence; module ModuleTurbulence. ERR01.");
    ExpectLendersIdle();
    Turb->Options.MODTURB = TU::Constant_;
    Turb->Options.MODVISH = 9;
    EXPECT_STOP(Step(), "Subroutine Turbulence; module ModuleTurbulence. ERR21.");
    ExpectLendersIdle();
}

// A write-locked lender refuses the first of its accessors the step calls.
TEST_F(ModuleTurbulenceStep, LenderThatRefusesStopsWithItsText) {
    BuildFlow(Pacanowski);
    TurbGOTMBasin& b = Basin();
    const struct {
        InstanceHeader* lender;
        std::string text;
    } cases[] = {
        {&b.Clock->Header, "Turbulence - ModuleTurbulence - ERR99"},
        {&b.Bathymetry->Header, "Subroutine Turbulence; module ModuleTurbulence. ERR01."},
        {&b.Geometry->Header, "Subroutine Turbulence; module ModuleTurbulence. ERR08."},
        {&b.Map->Header, "Subroutine Turbulence; module ModuleTurbulence. ERR14."},
        {&b.Grid->Header, "Subroutine Turbulence; module ModuleTurbulence. ERR22."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        c.lender->WriteLock = true;
        EXPECT_STOP(Step(), c.text);
        c.lender->WriteLock = false;
        ExpectLendersIdle();
    }
    EXPECT_EQ(Step(), 0);
}

// A lender left with n - 1 readers for the views the step borrowed of it
// finds itself idle at the n-th release: it starts the step with a count
// that the step's takes bring to n - 1, so the first n - 1 releases leave it
// with none.
TEST_F(ModuleTurbulenceStep, LenderLeftShortOfReadersFailsTheNthRelease) {
    BuildFlow(Pacanowski);
    TurbGOTMBasin& b = Basin();
    const std::string first = "Subroutine Turbulence; module ModuleTurbulence. ERR", second = "Turbulence - ModuleTurbulence - ERR";
    const struct {
        InstanceHeader* lender;
        int views, n;  // the views the step borrows of it, the release that fails
        std::string text;
    } cases[] = {
        // SZZ, the centre distances, the layer thicknesses, the water column, KFloor.
        {&b.Geometry->Header, 5, 2, first + "13."},
        {&b.Geometry->Header, 5, 3, first + "17."},
        {&b.Geometry->Header, 5, 4, first + "18."},
        {&b.Geometry->Header, 5, 5, first + "18a."},
        // The widths along j and along i, the edge lengths along i.
        {&b.Grid->Header, 3, 2, first + "15."},
        {&b.Grid->Header, 3, 3, first + "24."},
        // The U, V and W compute faces, the water points, the open points.
        {&b.Map->Header, 5, 2, second + "28"},
        {&b.Map->Header, 5, 3, second + "28a"},
        {&b.Map->Header, 5, 4, first + "15."},
        {&b.Map->Header, 5, 5, first + "15."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text + " at release " + std::to_string(c.n));
        ASSERT_EQ(c.lender->Readers, 0);
        c.lender->Readers = c.n - 1 - c.views;
        EXPECT_STOP(Step(), c.text);
        EXPECT_EQ(c.lender->Readers, 0);
        EXPECT_FALSE(c.lender->ReadLock);
        ExpectLendersIdle();
    }
    EXPECT_EQ(Step(), 0);
}

// The column closure is a module of its own: one that refuses its step stops
// the turbulence step with the closure model's text.
TEST_F(ModuleTurbulenceStep, ClosureThatRefusesItsStepStops) {
    BuildFlow("MODTURB : turbulence_equation\nMODVISH : constant\nVISCOSITY_H : 5\n");
    ASSERT_NE(Turb->ObjTurbGOTM, nullptr);
    for (const bool readLocked : {false, true}) {
        InstanceHeader& closure = Turb->ObjTurbGOTM->Header;
        (readLocked ? closure.ReadLock : closure.WriteLock) = true;
        EXPECT_STOP(Step(), "TurbulenceEquationModel - ModuleTurbulence - ERR01");
        closure.ReadLock = closure.WriteLock = false;
        ExpectLendersIdle();
    }
    EXPECT_EQ(Step(), 0);
}

TEST_F(ModuleTurbulenceStep, InstantHoldsTheCellMeansAndFillOutsideWater) {
    BuildFlow(Pacanowski + "OUTPUT_TIME : 0 60\n");
    ASSERT_EQ(Step(), 0);
    EXPECT_EQ(Turb->NextOutput, 2);
    ASSERT_EQ(Step(), 0);  // same clock time: the next instant is not due
    EXPECT_EQ(Turb->NextOutput, 2);
    const std::string name = TrimRight(Turb->HDFFile);
    EXPECT_EQ(Kill(), 0);
    const std::string listing = CommandOutput("hdp dumpsds -h " + name + " 2>&1");
    EXPECT_EQ(listing.find("rror"), std::string::npos) << listing;
    EXPECT_NE(listing.find("Vertical Viscosity"), std::string::npos);
    EXPECT_NE(listing.find("CotaCentro"), std::string::npos);
    hdf4::File file(name);
    int seen = 0;
    for (int n = 0; n < file.DataSetCount(); ++n) {
        const hdf4::DataSet d = file.DataSetAt(n);
        if (d.Name.rfind("Vertical Viscosity", 0) != 0) continue;
        ++seen;
        // Every water cell of a column of several layers holds the log of
        // 1.13e-5, the bottom and surface cells too (their outer interface
        // takes the nearest computed one); land keeps the fill, not its
        // logarithm, and no cell the mean of a value and the fill.
        int interior = 0;
        for (float v : d.Values) {
            EXPECT_TRUE(v == NullReal || std::fabs(v) < 15.0f) << v;
            if (std::fabs(v - std::log10(1.13e-5f)) < 1e-4f) ++interior;
        }
        EXPECT_GT(interior, 0);
        EXPECT_GT(std::count(d.Values.begin(), d.Values.end(), NullReal), 0);
    }
    EXPECT_EQ(seen, 1);
}

// hdp reads an instant's shear data set: each water cell of a column the
// mean of its lower and upper interface, over the computed window, the
// rest the fill.
TEST_F(ModuleTurbulenceStep, HdpReadsTheCellMeansOfAnInstant) {
    BuildFlow(Pacanowski + "OUTPUT_TIME : 0 60\n");
    const Size3D& w = W();
    for (int k = w.KLB; k <= w.KUB; ++k)
        for (int j = w.JLB; j <= w.JUB + 1; ++j)
            for (int i = w.ILB; i <= w.IUB + 1; ++i)
                flow->U(i, j, k) = 0.1f * static_cast<float>(k * k) + 0.05f * static_cast<float>(i);
    ASSERT_EQ(Step(), 0);
    // The data set's values in the file's order: k fastest, then i, then j.
    std::vector<float> expected;
    for (int j = w.JLB; j <= w.JUB; ++j)
        for (int i = w.ILB; i <= w.IUB; ++i)
            for (int k = w.KLB; k <= w.KUB; ++k) {
                const bool cell = Water(i, j, w.KUB) && k >= G().KFloorZ(i, j);
                expected.push_back(cell ? 0.5f * (Turb->SS(i, j, k) + Turb->SS(i, j, k + 1)) : NullReal);
            }
    const std::string name = TrimRight(Turb->HDFFile);
    EXPECT_EQ(Kill(), 0);
    std::string dataSet;
    {
        hdf4::File file(name);
        for (int n = 0; n < file.DataSetCount(); ++n)
            if (file.DataSetAt(n).Name.rfind("SS", 0) == 0) dataSet = file.DataSetAt(n).Name;
    }
    ASSERT_FALSE(dataSet.empty());
    std::istringstream dump(CommandOutput("hdp dumpsds -d -n " + dataSet + " " + name + " 2>&1"));
    std::vector<float> values;
    for (std::string word; dump >> word;) values.push_back(std::stof(word));
    ASSERT_EQ(values.size(), expected.size());
    int sheared = 0;
    for (std::size_t n = 0; n < values.size(); ++n) {
        if (expected[n] > 1.0e-3f) ++sheared;
        EXPECT_NEAR(values[n], expected[n], 1.0e-5f * std::fabs(expected[n]) + 1.0e-6f) << n;
    }
    EXPECT_GT(sheared, 0);
}

TEST_F(ModuleTurbulenceStep, TimeSeriesColumnsHoldTheStepsFields) {
    const std::string location = "<BeginTimeSerie>\nLOCALIZATION_I : 3\nLOCALIZATION_J : 2\nLOCALIZATION_K : 4\n"
                                 "<EndTimeSerie>\n";
    struct Case {
        std::string data;
        int columns;
    };
    // Without MLD the bottom depth is no column either.
    for (const Case& c : {Case{Pacanowski, 4}, Case{Pacanowski + "MLD_BOTTOM : 1\n", 4}, Case{Pacanowski + "MLD : 1\n", 5},
                          Case{Pacanowski + "MLD : 1\nMLD_BOTTOM : 1\n", 6},
                          Case{"MODTURB : turbulence_equation\nMODVISH : constant\nVISCOSITY_H : 5\nMLD : 1\n"
                               "MLD_BOTTOM : 1\n",
                               11}}) {
        SCOPED_TRACE(c.data);
        BuildFlow(c.data + "TIME_SERIE : 1\n" + location);
        flow->Density(3, 2, 3) = 1025.5f;
        ASSERT_EQ(Step(), 0);
        std::vector<float> expected{Turb->VerticalViscosity(3, 2, 4), Turb->VerticalDiffusivity(3, 2, 4),
                                    Turb->NN(3, 2, 4), Turb->SS(3, 2, 4)};
        if (c.columns >= 5) expected.push_back(Turb->MixedLayerDepth(3, 2));
        if (c.columns >= 6) expected.push_back(Turb->BottomMixedLayerDepth(3, 2));
        if (c.columns == 11) {
            const TG::TurbGOTMRecord& g = *Turb->ObjTurbGOTM;
            for (const Array3D<float>* f : {&g.TKE, &g.eps, &g.L, &g.P, &g.B}) expected.push_back((*f)(3, 2, 4));
        }
        const std::string file = TrimRight(Turb->ObjTimeSerie->OutputSeries(1).FileName);
        EXPECT_EQ(Kill(), 0);
        std::vector<float> values;
        bool header = false;
        for (const std::string& line : ReadLines(file)) {
            if (line.find("Visc") != std::string::npos) {
                header = true;
                continue;
            }
            if (!header) continue;
            std::istringstream words(line);
            std::vector<float> row;
            for (float v; words >> v;) row.push_back(v);
            if (row.size() > 7) {
                values.assign(row.begin() + 7, row.end());
                break;
            }
        }
        ASSERT_EQ(values.size(), expected.size());
        for (std::size_t n = 0; n < values.size(); ++n)
            EXPECT_NEAR(values[n], expected[n], 1e-4f * std::fabs(expected[n]) + 1e-12f) << n;
        TearDown();
        SetUp();
    }
}

TEST_F(ModuleTurbulenceStep, InstantsOneAStepWithTheTideOfEach) {
    // Two instants due at the first step: one is written now, the other at
    // the next step; nothing after the last.
    BuildFlow(Pacanowski + "OUTPUT_TIME : 0 60\n");
    ASSERT_GE(Turb->NumberOfOutputs, 2);
    const int outputs = Turb->NumberOfOutputs = 2;
    for (int n = 1; n <= outputs; ++n) {
        Turb->OutputTideTime(n) = 5000.0f;
        Turb->OutputTideRange(n) = 1.5f;
    }
    Turb->OutTime(2) = Turb->OutTime(1);
    for (int step = 1; step <= outputs + 1; ++step) {
        ASSERT_EQ(Step(), 0);
        EXPECT_EQ(Turb->NextOutput, std::min(step, outputs) + 1);
    }
    const std::string name = TrimRight(Turb->HDFFile);
    EXPECT_EQ(Kill(), 0);
    hdf4::File file(name);
    int instants = 0;
    for (int n = 0; n < file.DataSetCount(); ++n) {
        const hdf4::DataSet d = file.DataSetAt(n);
        if (d.Name.rfind("Instante_", 0) != 0) continue;
        ++instants;
        EXPECT_EQ(d.Text("preia_mar"), "1h23min");  // the writer pads the minutes to two places
        EXPECT_EQ(d.Real("amplitude"), 1.5f);
    }
    EXPECT_EQ(instants, outputs);
}

TEST_F(ModuleTurbulenceStep, SmagorinskyOnAShearedField) {
    BuildFlow("MODTURB : constant\nVISCOSITY_V : 0.001\nMODVISH : smagorinsky\nVISH_REF : 0.001\nHORCON : 0.2\n");
    const Size3D& w = W();
    const Size3D& s = S();
    for (int k = s.KLB; k <= s.KUB; ++k)
        for (int j = s.JLB; j <= s.JUB; ++j)
            for (int i = s.ILB; i <= s.IUB; ++i) {
                flow->U(i, j, k) = 0.01f * static_cast<float>(i * i) + 0.002f * static_cast<float>(j);
                flow->V(i, j, k) = 0.003f * static_cast<float>(j * j) - 0.001f * static_cast<float>(i);
            }
    ASSERT_EQ(Step(), 0);
    const ModuleMap::MapInstance& map = *Basin().Map;
    const ModuleHorizontalGrid::HorizontalGridInstance& grid = *Basin().Grid;
    const auto U = [&](int i, int j, int k) { return map.ComputeFacesU3D(i, j, k) * flow->U(i, j, k); };
    const auto V = [&](int i, int j, int k) { return map.ComputeFacesV3D(i, j, k) * flow->V(i, j, k); };
    const auto WJ = [&](int i, int j) { return grid.CellWidthX(i, j); };
    const auto WI = [&](int i, int j) { return grid.CellWidthY(i, j); };
    const int k = w.KUB, i = 4, j = 3;  // inside: neighbours on all sides
    const auto Uc = [&](int a, int b) { return 0.5f * (U(a, b, k) + U(a, b + 1, k)); };
    const auto Vc = [&](int a, int b) { return 0.5f * (V(a, b, k) + V(a + 1, b, k)); };
    const float dUdj = (U(i, j + 1, k) - U(i, j, k)) / WJ(i, j);
    const float dVdi = (V(i + 1, j, k) - V(i, j, k)) / WI(i, j);
    const float uLow = (Uc(i, j) * WI(i - 1, j) + Uc(i - 1, j) * WI(i, j)) / (WI(i - 1, j) + WI(i, j));
    const float uHigh = (Uc(i, j) * WI(i + 1, j) + Uc(i + 1, j) * WI(i, j)) / (WI(i + 1, j) + WI(i, j));
    const float vLow = (Vc(i, j) * WJ(i, j - 1) + Vc(i, j - 1) * WJ(i, j)) / (WJ(i, j) + WJ(i, j - 1));
    const float vHigh = (Vc(i, j) * WJ(i, j + 1) + Vc(i, j + 1) * WJ(i, j)) / (WJ(i, j) + WJ(i, j + 1));
    const float S = (uHigh - uLow) / WI(i, j) + (vHigh - vLow) / WJ(i, j);
    const float visc = WJ(i, j) * WI(i, j) * 0.2f * std::sqrt(0.5f * S * S + dUdj * dUdj + dVdi * dVdi);
    ASSERT_GT(visc, 0.001f);
    EXPECT_FLOAT_EQ(Turb->HorizontalViscosity(i, j, k), visc);
    // At i = IUB the upper face value falls back to the cell's own.
    const int e = w.IUB, f = 4;
    ASSERT_TRUE(Water(e, f, k));
    const float eLow = (Uc(e, f) * WI(e - 1, f) + Uc(e - 1, f) * WI(e, f)) / (WI(e - 1, f) + WI(e, f));
    const float eVLow = (Vc(e, f) * WJ(e, f - 1) + Vc(e, f - 1) * WJ(e, f)) / (WJ(e, f) + WJ(e, f - 1));
    const float eVHigh = (Vc(e, f) * WJ(e, f + 1) + Vc(e, f + 1) * WJ(e, f)) / (WJ(e, f) + WJ(e, f + 1));
    const float eS = (Uc(e, f) - eLow) / WI(e, f) + (eVHigh - eVLow) / WJ(e, f);
    const float edU = (U(e, f + 1, k) - U(e, f, k)) / WJ(e, f), edV = (V(e + 1, f, k) - V(e, f, k)) / WI(e, f);
    const float eVisc = WJ(e, f) * WI(e, f) * 0.2f * std::sqrt(0.5f * eS * eS + edU * edU + edV * edV);
    EXPECT_FLOAT_EQ(Turb->HorizontalViscosity(e, f, k), std::max(eVisc, 0.001f));
}

// Still water under each algebraic model and the constant one: the
// Richardson number is 0 (or never computed); the bottom interface, whose W
// face is closed, keeps what it held under the constant model and takes the
// interface above it under the others.
TEST_F(ModuleTurbulenceStep, VerticalModelsInStillWater) {
    const struct {
        const char* model;
        float viscosity, diffusivity;  // at an open interface; constant: as built
    } cases[] = {
        {"constant", 0.001f, 0.001f},        {"leendertsee", Background, 0.0f}, {"backhaus", Background, 0.0f},
        {"pacanowski", 1.0e-5f + Background, 1.0e-5f}, {"nihoul", Background, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        BuildFlow(std::string("MODTURB : ") + c.model + "\nMODVISH : constant\nVISCOSITY_H : 5\nVISCOSITY_V : 0.001\n");
        const Size3D& w = W();
        const int i = 3, j = 2, kb = G().KFloorZ(i, j);
        ASSERT_EQ(FaceW(i, j, kb), 0);
        Turb->VerticalViscosity(i, j, kb) = 0.5f;
        Turb->VerticalDiffusivity(i, j, kb) = 0.25f;
        for (int step = 0; step < 2; ++step) ASSERT_EQ(Step(), 0);
        if (std::string(c.model) == "constant") {
            EXPECT_EQ(Turb->VerticalViscosity(i, j, kb), 0.5f);
            EXPECT_EQ(Turb->VerticalDiffusivity(i, j, kb), 0.25f);
        } else {
            // The bottom interface of the column takes the computed one above it.
            EXPECT_EQ(Turb->VerticalViscosity(i, j, kb), Turb->VerticalViscosity(i, j, kb + 1));
            EXPECT_EQ(Turb->VerticalDiffusivity(i, j, kb), Turb->VerticalDiffusivity(i, j, kb + 1));
        }
        int open = 0;
        for (int k = w.KLB; k <= w.KUB; ++k)
            for (int b = w.JLB; b <= w.JUB; ++b)
                for (int a = w.ILB; a <= w.IUB; ++a) {
                    if (FaceW(a, b, k) != 1) continue;
                    ++open;
                    EXPECT_FLOAT_EQ(Turb->VerticalViscosity(a, b, k), c.viscosity) << a << b << k;
                    EXPECT_FLOAT_EQ(Turb->VerticalDiffusivity(a, b, k), c.diffusivity) << a << b << k;
                    if (std::string(c.model) == "constant") {
                        EXPECT_EQ(Turb->Richardson(a, b, k), NullReal);
                    }
                }
        EXPECT_GT(open, 0);
        TearDown();
        SetUp();
    }
}

// The constant model never computes its interfaces: their Richardson numbers
// stay what they hold, which the test sets.
TEST_F(ModuleTurbulenceStep, MixedLayerDepthSearchesOfTheRichardsonNumber) {
    BuildFlow("MODTURB : constant\nVISCOSITY_V : 0.001\nMODVISH : constant\nVISCOSITY_H : 5\nMLD : 1\nMLD_BOTTOM : 1\n");
    const int kub = W().KUB, i = 3, j = 2, kb = G().KFloorZ(i, j);
    ASSERT_EQ(kb, kub - 3);
    // Null everywhere: every interface passes; so does a column of one layer.
    ASSERT_EQ(Step(), 0);
    for (const auto& [a, b] : {std::pair{i, j}, std::pair{3, 3}}) {
        const int floor = G().KFloorZ(a, b);
        EXPECT_EQ(Turb->MixedLayerDepth(a, b), G().SZZ(a, b, floor - 1)) << a << b;
        EXPECT_EQ(Turb->BottomMixedLayerDepth(a, b), G().WaterColumnCell(a, b)) << a << b;
    }
    ASSERT_EQ(G().KFloorZ(3, 3), kub);
    // Exactly the critical number stops the search.
    Turb->Richardson(i, j, kub - 1) = 0.5f;
    ASSERT_EQ(Step(), 0);
    EXPECT_EQ(Turb->MixedLayerDepth(i, j), G().SZZ(i, j, kub - 1));
    EXPECT_FLOAT_EQ(Turb->BottomMixedLayerDepth(i, j), G().WaterColumnCell(i, j) - G().SZZ(i, j, kub - 3));
    // The top interface failing: no surface layer.
    Turb->Richardson(i, j, kub) = 0.6f;
    ASSERT_EQ(Step(), 0);
    EXPECT_EQ(Turb->MixedLayerDepth(i, j), 0.0f);
    // The lowest interior interface failing: no bottom layer.
    Turb->Richardson(i, j, kb + 1) = 0.7f;
    ASSERT_EQ(Step(), 0);
    EXPECT_EQ(Turb->BottomMixedLayerDepth(i, j), 0.0f);
}

TEST_F(ModuleTurbulenceStep, MixedLayerDepthOnTheClosuresEnergy) {
    BuildFlow("MODTURB : turbulence_equation\nMODVISH : constant\nVISCOSITY_H : 5\nMLD : 1\nMLD_METHOD : 1\n"
              "MLD_BOTTOM : 1\n");
    ASSERT_EQ(Turb->Options.MLD_METHOD, TU::TKEMethod_);
    const Size3D& w = W();
    for (int k = w.KLB; k <= w.KUB; ++k)
        for (int j = w.JLB; j <= w.JUB + 1; ++j)
            for (int i = w.ILB; i <= w.IUB + 1; ++i) flow->U(i, j, k) = 0.3f * static_cast<float>(k * k);
    ASSERT_EQ(Step(), 0);
    // The criterion between the energies of column (3, 2), so that a search
    // stops inside the column.
    const TG::TurbGOTMRecord& closure = *Turb->ObjTurbGOTM;
    const int kb = G().KFloorZ(3, 2);
    std::vector<float> energies;
    for (int k = kb + 1; k <= w.KUB; ++k) energies.push_back(closure.TKE(3, 2, k));
    std::sort(energies.begin(), energies.end());
    ASSERT_LT(energies.front(), energies.back());
    Turb->Options.TKE_MLD = 0.5f * (energies.front() + energies.back());
    ASSERT_EQ(Step(), 0);
    int inside = 0;
    for (int j = w.JLB; j <= w.JUB; ++j)
        for (int i = w.ILB; i <= w.IUB; ++i) {
            if (Basin().Map->OpenPoints3D(i, j, w.KUB) != 1) continue;
            const int floor = G().KFloorZ(i, j);
            const auto passes = [&](int k) { return closure.TKE(i, j, k) > Turb->Options.TKE_MLD; };
            float D = G().SZZ(i, j, floor - 1), B = G().WaterColumnCell(i, j);
            for (int k = w.KUB; k >= floor + 1; --k)
                if (!passes(k)) {
                    D = k == w.KUB ? 0.0f : G().SZZ(i, j, k);
                    break;
                }
            for (int k = floor + 1; k <= w.KUB; ++k)
                if (!passes(k)) {
                    B = k == floor + 1 ? 0.0f : G().WaterColumnCell(i, j) - G().SZZ(i, j, k - 2);
                    break;
                }
            if (B > 0.0f && B < G().WaterColumnCell(i, j)) ++inside;
            EXPECT_EQ(Turb->MixedLayerDepth(i, j), D) << i << j;
            EXPECT_FLOAT_EQ(Turb->BottomMixedLayerDepth(i, j), B) << i << j;
        }
    EXPECT_GT(inside, 0);
}

TEST_F(ModuleTurbulenceStep, MixedLayerStatisticTakesTheFieldOfEveryStep) {
    WriteFile("mld.dat", "METHOD_STATISTIC : 3\nGLOBAL_STATISTIC : 1\n");
    BuildFlow(Pacanowski + "MLD : 1\nSTATISTICS_MLD : 1\nSTATISTICS_MLD_FILE : mld.dat\n");
    ModuleStatistic::StatisticObject& statistic = ModuleStatistic::LocateObjStatistic(Turb->ObjStatisticMLD);
    ASSERT_TRUE(statistic.Global.ON);
    const int i = 3, j = 2, kb = G().KFloorZ(i, j);
    // The statistic counts a field over the time since its last one.
    const auto later = [&] { ModuleTime::ActualizeCurrentTime(Basin().Clock, 60.0f); };
    later();
    ASSERT_EQ(Step(), 0);  // uniform: the bottom
    EXPECT_EQ(statistic.Global.Maximum2D(i, j), G().SZZ(i, j, kb - 1));
    flow->Density(i, j, W().KUB) = 1020.0f;
    later();
    ASSERT_EQ(Step(), 0);  // stable at the top: none
    EXPECT_EQ(statistic.Global.Minimum2D(i, j), 0.0f);
    EXPECT_EQ(statistic.Global.Maximum2D(i, j), G().SZZ(i, j, kb - 1));
    // A statistic of another kind than a 2-D field is refused.
    statistic.Method = ModuleStatistic::Value3DStat3D;
    EXPECT_FATAL_REPORT(Step(), "OutPut_Statistics - Turbulence - ERR03");
    ExpectLendersIdle();
    statistic.Method = ModuleStatistic::Value2DStat2D;
}

// An instant of still water under "backhaus": the diffusivity is 0 between
// two computed interfaces (log10 of 1.0e-14 there); no tide; the first instant
// at its output time. Land and the cells below the bottom keep the fill, which
// no data set's minimum or maximum takes.
TEST_F(ModuleTurbulenceStep, InstantOfStillWater) {
    BuildFlow("MODTURB : backhaus\nMODVISH : constant\nVISCOSITY_H : 5\nMLD_BOTTOM : 1\nOUTPUT_TIME : 0 60\n");
    ASSERT_EQ(Step(), 0);
    const std::string name = TrimRight(Turb->HDFFile);
    EXPECT_EQ(Kill(), 0);
    hdf4::File file(name);
    std::vector<std::string> fields;
    for (int n = 0; n < file.DataSetCount(); ++n) {
        const hdf4::DataSet d = file.DataSetAt(n);
        if (d.Name.rfind("Instante_", 0) == 0) {
            EXPECT_EQ(d.Real("Tempo"), 0.0f);
            EXPECT_EQ(d.Real("amplitude"), 0.0f);
            EXPECT_EQ(d.Text("preia_mar"), "0h 0min");
            continue;
        }
        if (d.Name.rfind("Grid", 0) == 0 || d.Name.find("_1") == std::string::npos) continue;
        fields.push_back(d.Name);
        if (d.Name.rfind("CotaCentro", 0) == 0) continue;
        float low = 1.0e30f, high = -1.0e30f;
        int fill = 0;
        for (float v : d.Values) {
            if (v == NullReal) {
                ++fill;
                continue;
            }
            low = std::min(low, v);
            high = std::max(high, v);
        }
        EXPECT_GT(fill, 0) << d.Name;
        EXPECT_EQ(d.Real("Minimum"), low) << d.Name;
        EXPECT_EQ(d.Real("Maximum"), high) << d.Name;
        if (d.Name.rfind("Vertical Diffusivity", 0) == 0) {
            EXPECT_EQ(low, -14.0f);
        }
    }
    EXPECT_EQ(fields.size(), 5u);  // CotaCentro and the four fields of every model
}

// Without an instant due, time series or the maximum-buoyancy criterion, a
// step allocates nothing; the closure's step reads the surface fake's wind.
TEST_F(ModuleTurbulenceStep, StepAllocatesNothing) {
    for (const char* data : {"MODTURB : pacanowski\nMODVISH : smagorinsky\nMLD : 1\nMLD_BOTTOM : 1\n",
                             "MODTURB : turbulence_equation\nMODVISH : estuary\nMLD : 1\nMLD_METHOD : 1\n"}) {
        SCOPED_TRACE(data);
        BuildFlow(std::string(data) + "OUTPUT_TIME : 0 60\n");
        ModuleSurface::fake::SetWindShearVelocity(Basin().Surface, 0.01f);
        ASSERT_EQ(Step(), 0);  // the instant of the start
        AllocationCount count;
        ASSERT_EQ(Step(), 0);  // no instant due
        EXPECT_EQ(count.Stop(), 0);
        ExpectLendersIdle();
        TearDown();
        SetUp();
    }
}

}  // namespace
}  // namespace tidra::test
