// The baroclinic radiation at the open boundary: the split of the velocity of
// the sweep, the radiation through the imposed faces and the lists of stored
// instants of the time-lagged boundary value.
#include "StepRadiationFixture.h"

#include "foundation/NumericTools.h"

#include <gtest/gtest.h>

#include <cmath>

inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;
using namespace ModuleHydrodynamic;
using ModuleTime::DateTime;

class ModuleHydrodynamicBaroclinicRadiation : public RadiationFixture {
protected:
    // A basin open to the west and to the east (Layers layers), with the
    // imposed normal faces on the outer faces of both boundary columns.
    void BuildChannel(int layers = 2) {
        Build({.Rows = {"#######", "bwwwwwb", "bwwwwwb", "bwwwwwb", "#######"}, .Layers = layers});
        h.BAROCLINIC_RADIATION = 1;
        for (int i = 2; i <= 4; ++i)
            for (int k = 1; k <= layers; ++k) {
                imposedNormalU(i, 1, k) = 1;
                imposedNormalU(i, 8, k) = 1;
            }
        // A baroclinic field that changes along and across the sweep.
        for (int j = 0; j <= columns + 1; ++j)
            for (int i = 0; i <= rows + 1; ++i)
                for (int k = 1; k <= layers; ++k) {
                    h.VelocityU(i, j, k) = 0.1f * static_cast<float>(k) + 0.01f * static_cast<float>(i * j);
                    h.VelocityV(i, j, k) = -0.05f * static_cast<float>(k) + 0.02f * static_cast<float>(j - i);
                    h.BaroclinicVelocityV(i, j, k) = 0.03f * static_cast<float>(i - j) + 0.01f * static_cast<float>(k);
                }
    }
    void AllocateLists(int normal, int tangential) {
        h.InstantListsNormalX.Allocate(Bounds<1>{{1}, {normal}}, BoundaryInstants{});
        h.InstantListsNormalY.Allocate(Bounds<1>{{1}, {normal}}, BoundaryInstants{});
        h.InstantListsTangentX.Allocate(Bounds<1>{{1}, {tangential}}, BoundaryInstants{});
        h.InstantListsTangentY.Allocate(Bounds<1>{{1}, {tangential}}, BoundaryInstants{});
    }

    // What the radiation of one imposed face-layer passes to the radiation
    // routine, evaluated from the fields as they stand.
    struct Passed {
        bool FarSide = false;
        int Oi = 0, Oj = 0;
        float Courant = 0, MaxCourant = 0, Cosine = 0, Sine = 0;
    };
    static Passed Expected(const HydrodynamicObject& h, int i, int j, int k, bool normal) {
        const int di = h.di, dj = h.dj;
        const auto& C = h.ComputeFacesAlong3D;
        const auto& B = h.BaroclinicVelocity;
        const auto& Bx = h.BaroclinicVelocityAcross;
        const double dtv = h.VelocityTimeIncrement;
        Passed p;
        double distance, factor = 1.0;
        int pi, pj;
        double un, ut;
        if (normal) {
            p.FarSide = C(i - di, j - dj, k) == 1;
            const int n = p.FarSide ? -1 : 1;
            pi = i + n * di, pj = j + n * dj;
            const int ci = p.FarSide ? i - di : i, cj = p.FarSide ? j - dj : j;
            distance = h.CellWidthAlong(ci, cj);
            // The cross faces around the centre of the first interior cell.
            const int qi = p.FarSide ? i - 2 * di : i + di, qj = p.FarSide ? j - 2 * dj : j + dj;
            un = static_cast<float>(0.5 * (static_cast<double>(B(pi, pj, k)) + B(pi + n * di, pj + n * dj, k)));
            ut = static_cast<float>(0.5 * (static_cast<double>(Bx(qi + dj, qj + di, k)) + Bx(qi, qj, k)));
            p.Oi = di, p.Oj = dj;
        } else {
            p.FarSide = C(i - dj, j - di, k) == 1;
            const int n = p.FarSide ? -1 : 1;
            pi = i + n * dj, pj = j + n * di;
            distance = static_cast<double>(h.CornerDistanceAcross(i, j)) + h.CornerDistanceAcross(pi, pj);
            factor = 2.0;
            // The cross faces of the two cells beside the interior face.
            const int ai = p.FarSide ? i - dj : i + dj, aj = p.FarSide ? j - di : j + di;
            const int bi = p.FarSide ? i : i + 2 * dj, bj = p.FarSide ? j : j + 2 * di;
            un = static_cast<float>(0.25 * (static_cast<double>(Bx(ai, aj, k)) + Bx(ai - di, aj - dj, k) +
                                            Bx(bi, bj, k) + Bx(bi - di, bj - dj, k)));
            ut = B(pi, pj, k);
            p.Oi = dj, p.Oj = di;
        }
        if (h.CELERITY_TYPE == 0) p.MaxCourant = static_cast<float>(dtv * 10.0 / distance * factor);
        if (h.CELERITY_TYPE == 1) p.Courant = static_cast<float>(dtv * h.INTERNAL_CELERITY / distance * factor);
        if (h.CELERITY_TYPE == 2)
            p.Courant = static_cast<float>(std::sqrt(0.00981 * h.WaterColumnAlong(pi, pj)) * dtv / distance * factor);
        const double s = std::sqrt(ut * ut + un * un);
        if (h.CELERITY_TYPE != 0 && s >= h.MINVEL_BAROCLINIC) {
            p.Cosine = static_cast<float>(std::fabs(un) / s);
            p.Sine = static_cast<float>(std::fabs(ut) / s);
            // The sine points along the boundary, towards where the wave goes.
            if (p.FarSide ? ut * un < 0 : ut * un > 0) p.Sine = -p.Sine;
        } else if (h.CELERITY_TYPE != 0) {
            p.Cosine = 1.0f;
        }
        return p;
    }
};

// The depth mean is sum(v A) / H / W over the layers from the face's floor;
// the baroclinic part is the rest, the previous one saved; layers below the
// floor and the last face row of the sweep are not split.
TEST_F(ModuleHydrodynamicBaroclinicRadiation, SplitsTheVelocity) {
    BuildChannel(3);
    imposedNormalU.Allocate(imposedNormalU.GetBounds(), 0);
    const float thickness[] = {2.0f, 3.0f, 5.0f};
    for (int j = 0; j <= columns + 1; ++j)
        for (int i = 0; i <= rows + 1; ++i)
            for (int k = 1; k <= 3; ++k) {
                areaU(i, j, k) = thickness[k - 1] * 50.0f;
                h.VelocityU(i, j, k) = static_cast<float>(k);
                h.BaroclinicVelocityU(i, j, k) = 0.5f;
            }
    kfloorU(3, 3) = 2;
    columnU(3, 3) = 8.0f;
    SetDirectionX(h);
    Compute_BaroclinicHorVelocity(h);

    EXPECT_FLOAT_EQ(h.BarotropicVelocityU(2, 2), 2.3f);  // (100 + 300 + 750) / 10 / 50
    EXPECT_FLOAT_EQ(h.BaroclinicVelocityU(2, 2, 1), -1.3f);
    EXPECT_FLOAT_EQ(h.BaroclinicVelocityU(2, 2, 3), 0.7f);
    EXPECT_EQ(h.BaroclinicVelocityUOld(2, 2, 1), 0.5f);
    EXPECT_FLOAT_EQ(h.BarotropicVelocityU(3, 3), 2.625f);  // (300 + 750) / 8 / 50
    EXPECT_FLOAT_EQ(h.BaroclinicVelocityU(3, 3, 2), -0.625f);
    EXPECT_EQ(h.BaroclinicVelocityU(3, 3, 1), 0.5f);
    EXPECT_EQ(h.BaroclinicVelocityUOld(3, 3, 1), NullReal);
    // Not computed faces and the last face row keep their values.
    EXPECT_EQ(h.BaroclinicVelocityU(2, 1, 1), 0.5f);
    EXPECT_EQ(h.BaroclinicVelocityU(2, 8, 1), 0.5f);
    EXPECT_EQ(h.BarotropicVelocityU(2, 8), 0.0f);
    // The velocity itself and the other direction are not changed.
    EXPECT_EQ(h.VelocityU(2, 2, 1), 1.0f);
    EXPECT_EQ(h.BarotropicVelocityV(3, 3), 0.0f);
}

// At every imposed face-layer the radiation routine gets the face, the side
// of the boundary, the offsets into the interior and the Courant numbers and
// direction of the celerity type; the boundary value is what it returns.
TEST_F(ModuleHydrodynamicBaroclinicRadiation, RadiatesThroughTheImposedFaces) {
    struct Case {
        const char* Name;
        int Sweep;
        int CelerityType;
        int Discretisation;
        bool Tangential;
    } cases[] = {
        {"X, phase speed given, implicit", 1, 1, 2, false},
        {"X, internal wave speed, explicit", 1, 2, 1, false},
        {"X, estimated speed", 1, 0, 2, false},
        {"X, unknown method as implicit", 1, 1, 7, false},
        {"Y, tangential faces", 2, 1, 2, true},
        {"X, tangential faces, internal wave speed", 1, 2, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        BuildChannel();
        h.CELERITY_TYPE = c.CelerityType;
        h.BAROCLINIC_OBC_DISCRET = c.Discretisation;
        if (c.Tangential) {
            imposedNormalU.Allocate(imposedNormalU.GetBounds(), 0);
            // X: the faces along the south land row; Y: those of the west boundary column.
            if (c.Sweep == 1)
                for (int j = 2; j <= 6; ++j) imposedTangentU(1, j, 1) = imposedTangentU(1, j, 2) = 1;
            else
                for (int i = 2; i <= 4; ++i) imposedTangentV(i, 1, 1) = imposedTangentV(i, 1, 2) = 1;
        }
        for (int j = 0; j <= columns + 1; ++j)
            for (int i = 0; i <= rows + 1; ++i)
                for (int k = 1; k <= 2; ++k) {
                    h.BaroclinicVelocityU(i, j, k) = 0.02f * static_cast<float>(j) - 0.01f * static_cast<float>(i + k);
                    h.BaroclinicVelocityUOld(i, j, k) = 0.015f * static_cast<float>(j + k);
                    h.BaroclinicVelocityVOld(i, j, k) = 0.01f * static_cast<float>(i * k);
                }
        auto point = [&](HydrodynamicObject& r) { c.Sweep == 1 ? SetDirectionX(r) : SetDirectionY(r); };
        point(h);

        // The reference: the split alone, then the radiation routine called
        // face by face in the loop order with what should be passed.
        HydrodynamicObject ref = h;
        point(ref);
        Array3D<int> none = imposedNormalU;
        none.Allocate(none.GetBounds(), 0);
        ref.ImposedNormalFacesAlong = ModuleMap::MapView(none);
        ref.ImposedTangentialFacesAlong = ModuleMap::MapView(none);
        Compute_BaroclinicHorVelocity(ref);
        point(ref);
        int faces = 0;
        const bool imposed = c.CelerityType != 0, normalOnly = false, explicitForm = c.Discretisation == 1;
        const float decayIn = ref.DECAY_IN, decayOut = ref.DECAY_OUT;
        for (int j = 1; j <= columns + ref.dj; ++j)
            for (int i = 1; i <= rows + ref.di; ++i)
                for (int k = 1; k <= 2; ++k) {
                    const bool normal = ref.ImposedNormalFacesAlong(i, j, k) == 1;
                    if (!normal && ref.ImposedTangentialFacesAlong(i, j, k) != 1) continue;
                    if (!normal && ref.ComputeFacesAlong3D(i - ref.dj, j - ref.di, k) != 1 &&
                        ref.ComputeFacesAlong3D(i + ref.dj, j + ref.di, k) != 1)
                        continue;
                    const Passed p = Expected(ref, i, j, k, normal);
                    ModuleNumericTools::ComputeRadiationBoundaryValue(
                        ref.BaroclinicVelocity, ref.BaroclinicVelocityOld, nullptr, ref.ComputeFacesAlong3D, 0,
                        rows + 1, 0, columns + 1, p.Oi, p.Oj, i, j, k, p.FarSide, p.MaxCourant,
                        ref.VelocityTimeIncrement, &decayIn, &decayOut, nullptr, p.Courant, p.Cosine, p.Sine,
                        &imposed, &normalOnly, &explicitForm);
                    ++faces;
                }
        EXPECT_EQ(faces, c.Tangential ? (c.Sweep == 1 ? 10 : 4) : 12);

        Compute_BaroclinicHorVelocity(h);
        const auto& mine = c.Sweep == 1 ? h.BaroclinicVelocityU : h.BaroclinicVelocityV;
        const auto& theirs = c.Sweep == 1 ? ref.BaroclinicVelocityU : ref.BaroclinicVelocityV;
        const auto& mineOld = c.Sweep == 1 ? h.BaroclinicVelocityUOld : h.BaroclinicVelocityVOld;
        const auto& theirsOld = c.Sweep == 1 ? ref.BaroclinicVelocityUOld : ref.BaroclinicVelocityVOld;
        for (int j = 0; j <= columns + 1; ++j)
            for (int i = 0; i <= rows + 1; ++i)
                for (int k = 1; k <= 2; ++k) {
                    ASSERT_EQ(mine(i, j, k), theirs(i, j, k)) << i << "," << j << "," << k;
                    ASSERT_EQ(mineOld(i, j, k), theirsOld(i, j, k)) << i << "," << j << "," << k;
                }
    }
}

// The direction of the wave: cosine and sine from the interior normal and
// tangential baroclinic speeds, the sine negative where the tangential speed
// runs against the outward normal one; straight across below MINVEL_BAROCLINIC.
TEST_F(ModuleHydrodynamicBaroclinicRadiation, DirectionOfTheWave) {
    struct Case {
        int J;         // 1 west face (near side), 8 east face (far side)
        float Normal;  // baroclinic velocity of the interior faces
        float Across;  // baroclinic velocity of the cross faces
        float Cosine, Sine;
    } cases[] = {
        {1, 0.3f, 0.4f, 0.6f, -0.8f},  {1, 0.3f, -0.4f, 0.6f, 0.8f}, {8, 0.3f, -0.4f, 0.6f, -0.8f},
        {8, -0.3f, -0.4f, 0.6f, 0.8f}, {1, 3e-7f, 4e-7f, 1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.J << " " << c.Normal << " " << c.Across);
        // Seven rows of water, so that the routine has its stencil along the boundary.
        Build({.Rows = {"#######", "bwwwwwb", "bwwwwwb", "bwwwwwb", "bwwwwwb", "bwwwwwb", "bwwwwwb", "bwwwwwb",
                        "#######"},
               .Layers = 2});
        h.BAROCLINIC_RADIATION = 1;
        imposedNormalU(5, c.J, 1) = 1;
        for (int j = 0; j <= columns + 1; ++j)
            for (int i = 0; i <= rows + 1; ++i) {
                // Two layers of equal area: the baroclinic part is +-Normal.
                h.VelocityU(i, j, 1) = c.Normal;
                h.VelocityU(i, j, 2) = -c.Normal;
                for (int k = 1; k <= 2; ++k) {
                    h.BaroclinicVelocityV(i, j, k) = c.Across;
                    h.BaroclinicVelocityU(i, j, k) = 0.0f;
                    h.BaroclinicVelocityUOld(i, j, k) = 0.001f * static_cast<float>(i * i + j);
                }
            }
        SetDirectionX(h);
        HydrodynamicObject ref = h;
        SetDirectionX(ref);
        Compute_BaroclinicHorVelocity(h);

        // The split alone, then the radiation routine with the literal direction.
        imposedNormalU(5, c.J, 1) = 0;
        Compute_BaroclinicHorVelocity(ref);
        const bool imposed = true, normalOnly = false, explicitForm = false;
        const float courant = 30.0f * 2.0f / 100.0f;
        auto radiate = [&](float sine) {
            HydrodynamicObject r = ref;
            SetDirectionX(r);
            ModuleNumericTools::ComputeRadiationBoundaryValue(
                r.BaroclinicVelocity, r.BaroclinicVelocityOld, nullptr, r.ComputeFacesAlong3D, 0, rows + 1, 0,
                columns + 1, 0, 1, 5, c.J, 1, c.J == 8, 0.0f, 30.0f, &r.DECAY_IN, &r.DECAY_OUT, nullptr, courant,
                c.Cosine, sine, &imposed, &normalOnly, &explicitForm);
            return r.BaroclinicVelocityU(5, c.J, 1);
        };
        EXPECT_EQ(h.BaroclinicVelocityU(5, c.J, 1), radiate(c.Sine));
        if (c.Sine != 0.0f) {
            EXPECT_NE(radiate(c.Sine), radiate(-c.Sine));
        }
    }
}

// With the lists the n-th imposed face-layer met uses list n of the sweep's
// direction (U lists in X, V lists in Y); a face-layer beyond the lists stops.
TEST_F(ModuleHydrodynamicBaroclinicRadiation, ListsHandedOutByCount) {
    BuildChannel(2);
    h.BAROCLINIC_OBC_DISCRET = 3;
    AllocateLists(12, 4);
    SetDirectionX(h);
    Compute_BaroclinicHorVelocity(h);
    for (int n = 1; n <= 12; ++n) EXPECT_EQ(h.InstantListsNormalX(n).Number, 1) << n;
    for (int n = 1; n <= 12; ++n) EXPECT_EQ(h.InstantListsNormalY(n).Number, 0) << n;
    // The first list belongs to the west face of row 2, bottom layer; the
    // value stored is that of its interior face.
    EXPECT_EQ(h.InstantListsNormalX(1).First->Value, h.BaroclinicVelocityU(2, 2, 1));
    EXPECT_EQ(h.InstantListsNormalX(2).First->Value, h.BaroclinicVelocityU(2, 2, 2));
    EXPECT_EQ(h.InstantListsNormalX(12).First->Value, h.BaroclinicVelocityU(4, 7, 2));
    // Nothing brackets the current instant yet: the boundary value is 0.
    EXPECT_EQ(h.BaroclinicVelocityU(2, 1, 1), 0.0f);

    // Y: the V lists, for an imposed face on the south side of the water.
    imposedNormalV(2, 3, 1) = 1;
    SetDirectionY(h);
    Compute_BaroclinicHorVelocity(h);
    EXPECT_EQ(h.InstantListsNormalY(1).Number, 1);
    EXPECT_EQ(h.InstantListsNormalY(2).Number, 0);
    EXPECT_EQ(h.InstantListsNormalX(1).Number, 1);
}

TEST_F(ModuleHydrodynamicBaroclinicRadiation, Failures) {
    BuildChannel(2);
    facesU(3, 2, 1) = 0;  // the west face of row 3 has no computed neighbour in layer 1
    SetDirectionX(h);
    EXPECT_FATAL_REPORT(Compute_BaroclinicHorVelocity(h), "Compute_BaroclinicHorVelocity - Hydrodynamic - ERR01");

    BuildChannel(2);
    h.BAROCLINIC_OBC_DISCRET = 3;
    AllocateLists(11, 4);
    SetDirectionX(h);
    EXPECT_FATAL_REPORT(Compute_BaroclinicHorVelocity(h), "Compute_BaroclinicHorVelocity - Hydrodynamic - ERR02");

    BuildChannel(1);
    h.BAROCLINIC_OBC_DISCRET = 3;
    AllocateLists(6, 2);
    for (int j = 2; j <= 6; ++j) imposedTangentU(4, j, 1) = 1;  // along the north row of water
    SetDirectionX(h);
    EXPECT_FATAL_REPORT(Compute_BaroclinicHorVelocity(h), "Compute_BaroclinicHorVelocity - Hydrodynamic - ERR03");
}

// A tangential imposed face with no computed face across the sweep on either
// side is left alone; a basin at rest stays at rest.
TEST_F(ModuleHydrodynamicBaroclinicRadiation, UntouchedTangentialFaceAndStillWater) {
    BuildChannel(1);
    imposedNormalU.Allocate(imposedNormalU.GetBounds(), 0);
    imposedTangentU(3, 4, 1) = 1;
    facesU(2, 4, 1) = facesU(4, 4, 1) = facesU(3, 4, 1) = 0;
    h.BaroclinicVelocityU(3, 4, 1) = 0.125f;  // not computed: the split leaves it
    SetDirectionX(h);
    Compute_BaroclinicHorVelocity(h);
    EXPECT_EQ(h.BaroclinicVelocityU(3, 4, 1), 0.125f);

    BuildChannel(1);
    h.VelocityU.Allocate(h.VelocityU.GetBounds(), 0.0f);
    h.BaroclinicVelocityV.Allocate(h.BaroclinicVelocityV.GetBounds(), 0.0f);
    h.BaroclinicVelocityU.Allocate(h.BaroclinicVelocityU.GetBounds(), 0.0f);
    h.BaroclinicVelocityUOld.Allocate(h.BaroclinicVelocityUOld.GetBounds(), 0.0f);
    SetDirectionX(h);
    Compute_BaroclinicHorVelocity(h);
    for (int i = 2; i <= 4; ++i) {
        EXPECT_EQ(h.BaroclinicVelocityU(i, 1, 1), 0.0f);
        EXPECT_EQ(h.BaroclinicVelocityU(i, 8, 1), 0.0f);
    }
}

class ModuleHydrodynamicBoundaryInstantList : public RadiationFixture {
protected:
    void SetUp() override {
        RadiationFixture::SetUp();
        field.Allocate(Bounds<3>{{1, 1, 1}, {1, 2, 1}}, 0.0f);
        previous.Allocate(field.GetBounds(), -1.0f);
    }
    void TearDown() override {
        FreeList(list);
        RadiationFixture::TearDown();
    }
    // One call at t0 + seconds with the interior value given; returns the boundary value.
    float Call(float seconds, float interior, float courant = 0.5f, float window = 30.0f) {
        field(1, 2, 1) = interior;
        BoundaryInstantList(list, t0 + seconds, Array3DView<float>(field), Array3DView<float>(previous), 30.0f,
                            window, courant, 1, 1, 1, 1, 2);
        return field(1, 1, 1);
    }
    std::vector<double> Instants() const {
        std::vector<double> t;
        for (const BoundaryInstant* n = list.First; n; n = n->Next) t.push_back(ModuleTime::TimeMinusTime(n->Time, t0));
        EXPECT_EQ(static_cast<int>(t.size()), list.Number);
        return t;
    }

    DateTime t0 = Date(2003, 6, 2, 12);
    BoundaryInstants list;
    Array3D<float> field, previous;
};

// The value of the interior face arrives step / courant later; the boundary
// takes the stored values interpolated to now, 0 until two instants bracket it.
TEST_F(ModuleHydrodynamicBoundaryInstantList, ValuesArriveLater) {
    EXPECT_EQ(Call(0, 1.0f), 0.0f);
    EXPECT_EQ(previous(1, 1, 1), -1.0f);
    EXPECT_EQ(Instants(), (std::vector<double>{60}));
    EXPECT_EQ(Call(30, 2.0f), 0.0f);
    EXPECT_EQ(Instants(), (std::vector<double>{60, 90}));
    field(1, 1, 1) = 0.25f;
    EXPECT_EQ(Call(60, 3.0f), 1.0f);
    EXPECT_EQ(previous(1, 1, 1), 0.25f);
    EXPECT_EQ(Instants(), (std::vector<double>{60, 90, 120}));
    // An arrival closer to the last than the window, while the stored
    // instants around now lie within the window: discarded.
    EXPECT_EQ(Call(75, 4.0f), 1.5f);
    EXPECT_EQ(Instants(), (std::vector<double>{60, 90, 120}));
    // The past leaves the list: only the last instant before now stays.
    EXPECT_EQ(Call(100, 5.0f), static_cast<float>((10.0 * 3.0 + 20.0 * 2.0) / 30.0));
    EXPECT_EQ(Instants(), (std::vector<double>{90, 120, 160}));
}

// Where the stored instants around now lie farther apart than the window, a
// late arrival is inserted right after the instant before now.
TEST_F(ModuleHydrodynamicBoundaryInstantList, InsertsIntoAWideGap) {
    Call(0, 1.0f, 0.5f, 100.0f);  // arrives at 60
    Call(10, 2.0f, 0.2f, 100.0f);  // at 160, the last plus the window: appended
    EXPECT_EQ(Instants(), (std::vector<double>{60, 160}));
    // At 70 a value arriving at 100: now lies 10 and 90 from the instants around it.
    Call(70, 3.0f, 1.0f, 100.0f);
    EXPECT_EQ(Instants(), (std::vector<double>{60, 160}));
    Call(70, 3.0f, 1.0f, 50.0f);
    EXPECT_EQ(Instants(), (std::vector<double>{60, 100, 160}));
}

// A Courant number of magnitude below 1e-4 gives an arrival 1e4 steps
// later; two stored instants at now give the later value.
TEST_F(ModuleHydrodynamicBoundaryInstantList, SlowWaveAndEqualInstants) {
    Call(0, 1.0f, 0.0f);
    EXPECT_EQ(Instants(), (std::vector<double>{300000}));
    FreeList(list);
    Call(0, 1.0f, -5e-5f);
    EXPECT_EQ(Instants(), (std::vector<double>{300000}));
    FreeList(list);
    Call(-60, 1.0f);  // arrives at t0
    Call(-29, 2.0f);  // arrives at t0 + 31: kept after the last (window 30)
    list.Last->Time = t0;
    EXPECT_EQ(Call(0, 9.0f, 0.5f, 1e6f), 2.0f);
}

}  // namespace
