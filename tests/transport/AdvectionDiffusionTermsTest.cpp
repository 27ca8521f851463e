// The direction terms one at a time on a 3 x 4 x 3 basin of the real grid and
// geometry (uneven cell widths, a land column, a shallow and a very shallow
// column), each against its formula evaluated here.
#include "transport/AdvectionDiffusion.h"

#include "transport/AdvectionDiffusionFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tidra::test {
inline namespace TIDRA_FILE_ID {

// GoogleTest builds a new fixture object for each test, so a flux or volume that one test
// overwrites does not reach the next. The tests change their input arrays first, then call
// Prepare, then run one or two terms and compare the stencils, TI and the stored fluxes.
class ModuleAdvectionDiffusionTerms : public AdvectionDiffusionBasin {
protected:
    void SetUp() override {
        AdvectionDiffusionBasin::SetUp();
        BathymetryFile f;
        f.IUB = 3;
        // Depths lists the values with j running fastest, IUB rows of JUB values. The tenth value,
        // 0.5, is therefore (3, 2), and the eighth, -99, is (2, 4).
        f.JUB = 4;
        // (1, 3) has its bottom in layer 2, (3, 2) in layer 3, (2, 4) is land.
        f.Depths = {2.5f, 2.5f, 1.5f, 2.5f,  //
                    2.5f, 2.5f, 2.5f, -99.0f,  //
                    2.5f, 0.5f, 2.5f, 2.5f};
        // Cell edges, one more than there are cells: the widths along j are 100, 150, 50 and 200.
        // Unequal neighbours make a formula that swaps the two widths of a face give a different
        // result.
        f.XX = {0.0f, 100.0f, 250.0f, 300.0f, 500.0f};
        f.YY = {0.0f, 50.0f, 130.0f, 160.0f};
        Build(f, 3);
        // The fill runs over size rather than work, because the formulas below also read the
        // neighbours just outside the work range.
        for (int k = size.KLB; k <= size.KUB; ++k)
            for (int j = size.JLB; j <= size.JUB; ++j)
                for (int i = size.ILB; i <= size.IUB; ++i) {
                    // The sine of whole numbers gives flows of both signs, so both upwind branches
                    // are reached: FluxX(1, 1, 1) is 3 sin 6, about -0.84, and FluxX(2, 1, 1) is 3
                    // sin 7, about 1.97. The sine of a positive whole number is not zero, so the
                    // faces without water are those a test sets itself.
                    FluxX(i, j, k) = 3.0 * std::sin(i + 2.0 * j + 3.0 * k);
                    FluxY(i, j, k) = 2.0 * std::cos(2.0 * i + j + k);
                    FluxZ(i, j, k) = 0.5 * std::sin(i + j + 5.0 * k);
                    Viscosity(i, j, k) = 1.0f + 0.1f * static_cast<float>(i + 2 * j + k);
                    Diffusivity(i, j, k) = 0.001f * static_cast<float>(1 + i + j + k);
                    // Scales the volumes unevenly, for example by 1.05 at (2, 3), so the expected
                    // values depend on this array and not on area times thickness.
                    Volume(i, j, k) *= 1.0 + 0.01 * (i + j);
                }
    }

    const ModuleHorizontalGrid::HorizontalGridInstance& Grid() const { return *map->ObjHorizontalGrid; }
    const ModuleGeometry::GeometryInstance& Geometry() const { return *map->ObjGeometry; }
    // Turns a flow through a face into the dimensionless coefficient of the cell. It needs the
    // same StepArgs that went to Prepare, or the expected values use another time step.
    double Dtv(const StepArgs& s, int i, int j, int k) const { return s.DT / Volume(i, j, k); }

    // Visits the open cells.
    template <class F>
    void ForOpen(F&& f) const {
        for (int k = work.KLB; k <= work.KUB; ++k)
            for (int j = work.JLB; j <= work.JUB; ++j)
                for (int i = work.ILB; i <= work.IUB; ++i)
                    if (Open(i, j, k)) f(i, j, k);
    }

    // The stencil matches (D, E, F, FluxD, FluxE).
    static void ExpectStencil(const AD::StencilCoefs& s, double d, double e, double f, double fluxD, double fluxE,
                              double scale) {
        // D multiplies the lower neighbour, E the cell itself and F the upper neighbour. FluxD and
        // FluxE are the lower face's share before the factor DT / volume. The caller passes the
        // scale because D or F can be zero at a closed face and then has no size of its own.
        EXPECT_TRUE(Close(s.D, d, 1e-3 * scale));
        EXPECT_TRUE(Close(s.E, e, 1e-3 * scale));
        EXPECT_TRUE(Close(s.F, f, 1e-3 * scale));
        EXPECT_TRUE(Close(s.FluxD, fluxD, 1e-3 * scale));
        EXPECT_TRUE(Close(s.FluxE, fluxE, 1e-3 * scale));
    }
};

// The cells of one direction.
struct Line {
    const char* Name;
    // Step from a cell to its upper neighbour. X runs along j and Y along i, so the X line is (0,
    // 1).
    int di, dj;
};
constexpr Line X{"X", 0, 1};
constexpr Line Y{"Y", 1, 0};

TEST_F(ModuleAdvectionDiffusionTerms, HorizontalDiffusionFollowsTheViscosityAtTheFaces) {
    for (bool nullDif : {false, true}) {
        SCOPED_TRACE(nullDif ? "null diffusion" : "diffusion everywhere");
        StepArgs s;
        s.SchmidtNumberH = 0.7f;
        s.NullDif = nullDif;
        s.CalculateFluxes = true;
        FluxX(2, 2, 2) = 0.0;  // no water through one X face
        FluxY(2, 2, 1) = 0.0;  // and one Y face
        // Prepare is repeated in each pass because the check of TI below expects the change of a
        // single run. The diffusivities come before the diffusion term, which is checked against
        // the coefficients they leave in DiffusionCoef.
        Prepare(s);
        AD::ComputeHorizontalDiffusivity(*ad);
        AD::HorizontalDiffusion(*ad);
        const auto& u = map->ComputeFacesU3D;
        const auto& v = map->ComputeFacesV3D;
        const auto& wx = Grid().CellWidthX;
        const auto& wy = Grid().CellWidthY;
        // The face coefficients wherever the face is computed.
        for (int k = work.KLB; k <= work.KUB; ++k)
            for (int j = work.JLB; j <= work.JUB; ++j)
                for (int i = work.ILB; i <= work.IUB; ++i) {
                    if (u(i, j, k) == 1) {
                        // Each viscosity is weighted with the width of the opposite cell, so the
                        // nearer centre counts more. At face (2, 3, 1) the viscosities are 1.9 and
                        // 1.7 and the widths 50 and 150: 0.7 * (1.9 * 150 + 1.7 * 50) / 200 =
                        // 1.295.
                        double x = 0.7 * (Viscosity(i, j, k) * wx(i, j - 1) + Viscosity(i, j - 1, k) * wx(i, j)) /
                                   (wx(i, j) + wx(i, j - 1));
                        if (nullDif && FluxX(i, j, k) == 0.0) x = 0.0;
                        EXPECT_TRUE(Close(ad->DiffusionCoef(i, j, k).X, x));
                    }
                    if (v(i, j, k) == 1) {
                        double y = 0.7 * (Viscosity(i, j, k) * wy(i - 1, j) + Viscosity(i - 1, j, k) * wy(i, j)) /
                                   (wy(i, j) + wy(i - 1, j));
                        if (nullDif && FluxY(i, j, k) == 0.0) y = 0.0;
                        EXPECT_TRUE(Close(ad->DiffusionCoef(i, j, k).Y, y));
                    }
                }
        // Checks both ways: the dry face has a zero coefficient with null diffusion and a nonzero
        // one without it.
        EXPECT_EQ(ad->DiffusionCoef(2, 2, 2).X == 0.0f, nullDif);
        EXPECT_EQ(ad->DiffusionCoef(2, 2, 1).Y == 0.0f, nullDif);

        // Stencils, the explicit change of TI and the fluxes, X then Y.
        std::vector<double> change(static_cast<std::size_t>(1000), 0.0);
        ForOpen([&](int i, int j, int k) {
            double total = 0.0;
            for (const Line& d : {X, Y}) {
                SCOPED_TRACE(d.Name);
                const bool alongX = d.dj == 1;
                const auto& faces = alongX ? u : v;
                const auto& area = alongX ? Geometry().FaceAreaU : Geometry().FaceAreaV;
                const auto& distance = alongX ? Grid().CenterDistanceX : Grid().CenterDistanceY;
                auto coef = [&](int ii, int jj) {
                    const AD::DirectionTriple& t = ad->DiffusionCoef(ii, jj, k);
                    return static_cast<double>(alongX ? t.X : t.Y);
                };
                // Exchange through the lower face. Face arrays carry the index of the cell above
                // the face, while the centre distances carry that of the cell below it, hence the
                // shifted index in the divisor here and the unshifted one for ke.
                const double kw = faces(i, j, k) * coef(i, j) * area(i, j, k) / distance(i - d.di, j - d.dj);
                const double ke = faces(i + d.di, j + d.dj, k) * coef(i + d.di, j + d.dj) *
                                  area(i + d.di, j + d.dj, k) / distance(i, j);
                const double dtv = Dtv(s, i, j, k);
                const AD::StencilCoefs& st =
                    alongX ? ad->CoefHorizontalDiffusionXX(i, j, k) : ad->CoefHorizontalDiffusionYY(i, j, k);
                // The three coefficients add up to zero, so a uniform field is left unchanged by
                // diffusion.
                ExpectStencil(st, -kw * dtv, (kw + ke) * dtv, -ke * dtv, -kw, kw, (kw + ke) * (1.0 + dtv));
                const double cl = C(i - d.di, j - d.dj, k), cc = C(i, j, k), cu = C(i + d.di, j + d.dj, k);
                total += -kw * dtv * cl + (kw + ke) * dtv * cc - ke * dtv * cu;
                // Equals kw * (cl - cc): positive towards increasing index, when the lower cell
                // holds the higher concentration.
                const double flux = -(-kw * cl + kw * cc);
                EXPECT_TRUE(Close((alongX ? ad->DifFluxX : ad->DifFluxY)(i, j, k), flux, 1e-3 * kw * cc));
            }
            // TI takes the sum of both directions with a minus sign, since the stencils are
            // written for the left side of the system.
            EXPECT_TRUE(Close(ad->TI(i, j, k), -total, C(i, j, k)));
        });
        FluxX(2, 2, 2) = 1.0;
        FluxY(2, 2, 1) = 1.0;
    }
}

struct AdvectionCase {
    const char* Name;
    // Share of upwind in the face value: 1 is pure upwind, 0 is pure interpolation between the two
    // centres.
    float Alpha;
    // Weight 1 applies the X term to TI, weight 0 puts it into the system matrix.
    float Weight;
};

TEST_F(ModuleAdvectionDiffusionTerms, HorizontalAdvectionIsUpwindOrInterpolatedByAlpha) {
    for (const AdvectionCase& c : {AdvectionCase{"upwind, explicit", 1.0f, 1.0f},
                                   AdvectionCase{"central, implicit", 0.0f, 0.0f},
                                   AdvectionCase{"mixed, explicit", 0.3f, 1.0f}}) {
        SCOPED_TRACE(c.Name);
        StepArgs s;
        s.AdvectionUpDC = c.Alpha;
        s.CalculateFluxes = true;
        Prepare(s);
        AD::HorizontalAdvectionXX(*ad, c.Weight);
        // Y stays explicit in all cases. In the implicit case TI must then hold the Y change alone
        // and CoefTotal the X stencil alone, which shows that the two do not mix.
        AD::HorizontalAdvectionYY(*ad, 1.0f);
        const double alpha = c.Alpha;
        ForOpen([&](int i, int j, int k) {
            const auto& wx = Grid().CellWidthX;
            const auto& u = map->ComputeFacesU3D;
            const double qw = FluxX(i, j, k) * u(i, j, k), qe = FluxX(i, j + 1, k) * u(i, j + 1, k);
            // (q + |q|) / 2 is q for flow towards increasing j and zero otherwise, so a takes the
            // lower cell's value and b this cell's. With alpha 0.3, q = 2 and widths 150 below and
            // 50 here, a = -(0.6 + 0.35) = -0.95 and b = -1.05; together they give -q.
            const double a = -(alpha * (qw + std::abs(qw)) / 2 +
                               (1 - alpha) * qw * wx(i, j) / (wx(i, j - 1) + wx(i, j))) * u(i, j, k);
            const double b = -(alpha * (qw - std::abs(qw)) / 2 +
                               (1 - alpha) * qw * wx(i, j - 1) / (wx(i, j - 1) + wx(i, j))) * u(i, j, k);
            // The upper face has the opposite sign: flow towards increasing j enters through the
            // lower face and leaves through this one.
            const double e = (alpha * (qe + std::abs(qe)) / 2 +
                              (1 - alpha) * qe * wx(i, j + 1) / (wx(i, j) + wx(i, j + 1))) * u(i, j + 1, k);
            const double f = (alpha * (qe - std::abs(qe)) / 2 +
                              (1 - alpha) * qe * wx(i, j) / (wx(i, j) + wx(i, j + 1))) * u(i, j + 1, k);
            const double dtv = Dtv(s, i, j, k);
            const double scale = std::abs(a) + std::abs(b) + std::abs(e) + std::abs(f);
            // E collects e and b because both multiply the cell's own concentration, one from each
            // face.
            ExpectStencil(ad->CoefHorizontalAdvectionXX(i, j, k), a * dtv, (e + b) * dtv, f * dtv, a, b, scale);
            const double cl = C(i, j - 1, k), cc = C(i, j, k), cu = C(i, j + 1, k);
            const double xChange = a * dtv * cl + (e + b) * dtv * cc + f * dtv * cu;
            const AD::StencilCoefs& y = ad->CoefHorizontalAdvectionYY(i, j, k);
            const double yChange = y.D * C(i - 1, j, k) + y.E * cc + y.F * C(i + 1, j, k);
            const AD::StencilCoefs& t = ad->CoefTotal(i, j, k);
            if (c.Weight == 1.0f) {
                EXPECT_TRUE(Close(ad->TI(i, j, k), -(xChange + yChange), cc));
                // With both directions explicit the matrix keeps the unit diagonal it has after
                // Prepare.
                EXPECT_EQ(t.E, 1.0);
                EXPECT_EQ(t.D, 0.0f);
            } else {
                EXPECT_TRUE(Close(ad->TI(i, j, k), -yChange, cc));
                EXPECT_TRUE(Close(t.E, 1.0 + (e + b) * dtv));
                EXPECT_TRUE(Close(t.D, a * dtv, 1e-3 * scale));
                EXPECT_TRUE(Close(t.F, f * dtv, 1e-3 * scale));
            }
            // The flux through the lower face: w times the flux of the field as it stands.
            EXPECT_TRUE(Close(ad->AdvFluxX(i, j, k), -c.Weight * (a * cl + b * cc), 1e-3 * scale * cc));
        });
    }
    // The face towards the land column carries water but is closed: nothing
    // passes it.
    ASSERT_NE(FluxX(2, 4, 1), 0.0);
    // Face index 4 is the upper face of cell (2, 3), so the closed face shows up in that cell's F.
    EXPECT_EQ(ad->CoefHorizontalAdvectionXX(2, 3, 1).F, 0.0f);
}

TEST_F(ModuleAdvectionDiffusionTerms, HorizontalAdvectionTakesOnlyWholeWeights) {
    StepArgs s;
    Prepare(s);
    // The horizontal terms are either fully explicit or fully implicit, and a weight of 0.5 stops
    // the run. The vertical terms below do accept 0.5.
    EXPECT_STOP(AD::HorizontalAdvectionXX(*ad, 0.5f), "sub. HorizontalAdvectionXX - ModuleAdvectionDiffusion - ERR01");
    EXPECT_STOP(AD::HorizontalAdvectionYY(*ad, 0.5f), "sub. HorizontalAdvectionYY - ModuleAdvectionDiffusion - ERR01");
}

TEST_F(ModuleAdvectionDiffusionTerms, VerticalDiffusionFollowsTheDiffusivityAtTheFaces) {
    StepArgs s;
    s.SchmidtCoefV = 1.3f;
    s.SchmidtBackgroundV = 1e-4f;
    s.DiffusionVImpExp = 0.5f;
    s.NullDif = true;
    s.CalculateFluxes = true;
    FluxZ(2, 2, 3) = 0.0;  // no water through one vertical face
    // A negative bottom index counts by its magnitude.
    Array2D<int> kFloor(Geometry().KFloorZ.GetBounds(), 0);
    for (int j = size.JLB; j <= size.JUB; ++j)
        for (int i = size.ILB; i <= size.IUB; ++i) kFloor(i, j) = Geometry().KFloorZ(i, j);
    // The bottom of this column is layer 1, so its index becomes -1. The column must still be
    // treated as water with its bottom in layer 1.
    kFloor(2, 1) = -kFloor(2, 1);
    Prepare(s);
    // Set after Prepare so that the calls below work with the negated index.
    ad->ExternalVar->KFloor = kFloor;
    // A marker value that no formula here yields: an entry that still holds 99 afterwards was not
    // written.
    for (int j = size.JLB; j <= size.JUB; ++j)
        for (int i = size.ILB; i <= size.IUB; ++i)
            for (int k = size.KLB; k <= size.KUB; ++k) ad->DiffusionCoef(i, j, k).Z = 99.0f;
    AD::ComputeVerticalDiffusivity(*ad);
    AD::VerticalDiffusion(*ad);
    const auto& w = map->ComputeFacesW3D;
    const auto& vda = Geometry().CenterDistance;
    for (int j = work.JLB; j <= work.JUB; ++j)
        for (int i = work.ILB; i <= work.IUB; ++i) {
            // A column whose top layer is closed is land and has no faces to check.
            if (!Open(i, j, work.KUB)) continue;
            const int kb = std::abs(kFloor(i, j));
            // Nothing diffuses through the bottom or the surface, so both end faces of the column
            // must be zero.
            EXPECT_EQ(ad->DiffusionCoef(i, j, kb).Z, 0.0f);
            EXPECT_EQ(ad->DiffusionCoef(i, j, work.KUB + 1).Z, 0.0f);
            for (int k = kb + 1; k <= work.KUB; ++k) {
                // For example, Diffusivity(2, 2, 2) is 0.007, which gives 1.3 * 0.007 + 0.0001 =
                // 0.0092. The background is added after the factor, not multiplied by it.
                double z = (1.3 * Diffusivity(i, j, k) + 1e-4) * w(i, j, k);
                if (FluxZ(i, j, k) == 0.0) z = 0.0;
                EXPECT_TRUE(Close(ad->DiffusionCoef(i, j, k).Z, z));
            }
        }
    EXPECT_EQ(ad->DiffusionCoef(2, 2, 3).Z, 0.0f);
    EXPECT_NE(ad->DiffusionCoef(2, 1, 2).Z, 0.0f);
    EXPECT_EQ(ad->DiffusionCoef(2, 4, 2).Z, 99.0f);  // land: not touched

    ForOpen([&](int i, int j, int k) {
        const double area = static_cast<double>(Grid().CellWidthX(i, j)) * Grid().CellWidthY(i, j);
        auto zOf = [&](int kk) { return static_cast<double>(ad->DiffusionCoef(i, j, kk).Z); };
        // The distance below the cell is stored at layer k - 1. The test on w comes first so that
        // a closed face yields zero without a division by the distance beneath the bottom.
        const double kb = w(i, j, k) == 1 ? zOf(k) * area / vda(i, j, k - 1) : 0.0;
        const double kt = w(i, j, k + 1) == 1 ? zOf(k + 1) * area / vda(i, j, k) : 0.0;
        const double dtv = Dtv(s, i, j, k);
        ExpectStencil(ad->CoefVerticalDiffusion(i, j, k), -kb * dtv, (kb + kt) * dtv, -kt * dtv, -kb, kb,
                      (kb + kt) * (1 + dtv));
        // Half the stencil in the system, half applied to TI.
        const AD::StencilCoefs& t = ad->CoefTotal(i, j, k);
        // If (kb + kt) * dtv is 0.2, the diagonal becomes 1.1 and the other half of the change
        // goes to TI.
        EXPECT_TRUE(Close(t.E, 1.0 + 0.5 * (kb + kt) * dtv));
        EXPECT_TRUE(Close(t.D, -0.5 * kb * dtv, 1e-3 * (kb + kt) * dtv));
        const double change = -kb * dtv * C(i, j, k - 1) + (kb + kt) * dtv * C(i, j, k) - kt * dtv * C(i, j, k + 1);
        EXPECT_TRUE(Close(ad->TI(i, j, k), -0.5 * change, C(i, j, k)));
        // The flux stored at this point covers the explicit half, hence the factor 0.5.
        EXPECT_TRUE(Close(ad->DifFluxZ(i, j, k), -0.5 * (-kb * C(i, j, k - 1) + kb * C(i, j, k)),
                          1e-3 * kb * C(i, j, k)));
    });
}

TEST_F(ModuleAdvectionDiffusionTerms, VerticalAdvectionTakesTheSurfaceFluxOnTheDiagonalOnly) {
    for (float alpha : {1.0f, 0.0f}) {
        SCOPED_TRACE(alpha);
        StepArgs s;
        s.AdvectionUpDC = alpha;
        s.AdvectionVImpExp = 0.5f;
        s.CalculateFluxes = true;
        Prepare(s);
        AD::VerticalAdvection(*ad);
        const auto& w = map->ComputeFacesW3D;
        const auto& h = Geometry().CellThickness;
        ForOpen([&](int i, int j, int k) {
            const double qb = FluxZ(i, j, k);
            // The flow through the surface is left out of the face terms, since there is no cell
            // above to interpolate with; it enters through surface instead.
            const double qt = k == work.KUB ? 0.0 : FluxZ(i, j, k + 1);
            // Same split as in the horizontal, with layer thicknesses in place of widths.
            const double a = w(i, j, k) == 1 ? -(alpha * (qb + std::abs(qb)) / 2 +
                                                 (1 - alpha) * qb * h(i, j, k) / (h(i, j, k - 1) + h(i, j, k)))
                                             : 0.0;
            const double b = w(i, j, k) == 1 ? -(alpha * (qb - std::abs(qb)) / 2 +
                                                 (1 - alpha) * qb * h(i, j, k - 1) / (h(i, j, k - 1) + h(i, j, k)))
                                             : 0.0;
            const double e = w(i, j, k + 1) == 1 ? alpha * (qt + std::abs(qt)) / 2 +
                                                       (1 - alpha) * qt * h(i, j, k + 1) / (h(i, j, k) + h(i, j, k + 1))
                                                 : 0.0;
            const double f = w(i, j, k + 1) == 1 ? alpha * (qt - std::abs(qt)) / 2 +
                                                       (1 - alpha) * qt * h(i, j, k) / (h(i, j, k) + h(i, j, k + 1))
                                                 : 0.0;
            const double dtv = Dtv(s, i, j, k);
            // The surface flow multiplies the top cell's own concentration whatever alpha is.
            // Upward flow thus removes mass from the cell, and downward flow adds it at the same
            // concentration.
            const double surface = k == work.KUB ? dtv * FluxZ(i, j, work.KUB + 1) : 0.0;
            const double scale = std::abs(a) + std::abs(b) + std::abs(e) + std::abs(f) + std::abs(surface);
            ExpectStencil(ad->CoefVerticalAdvection(i, j, k), a * dtv, (e + b) * dtv + surface, f * dtv, a, b, scale);
            const double cc = C(i, j, k);
            const double change = a * dtv * C(i, j, k - 1) + ((e + b) * dtv + surface) * cc + f * dtv * C(i, j, k + 1);
            EXPECT_TRUE(Close(ad->TI(i, j, k), -0.5 * change, cc));
            // The surface part is halved between matrix and TI like the rest of the diagonal.
            EXPECT_TRUE(Close(ad->CoefTotal(i, j, k).E, 1.0 + 0.5 * ((e + b) * dtv + surface)));
            // The surface water is not part of the fluxes.
            EXPECT_TRUE(Close(ad->AdvFluxZ(i, j, k), -0.5 * (a * C(i, j, k - 1) + b * cc), 1e-3 * scale * cc));
        });
    }
    // Makes sure that the surface flow above this column is not zero, so the surface term was
    // really exercised.
    ASSERT_NE(FluxZ(2, 2, 4), 0.0);
    EXPECT_NE(ad->CoefVerticalAdvection(2, 2, 3).E, 0.0);
}

TEST_F(ModuleAdvectionDiffusionTerms, VolumeChangeScalesOpenCellsAndCopiesTheOthers) {
    StepArgs s;
    // The old volume differs from the new one by a factor that varies over the basin, 1.006 at (2,
    // 3), so a ratio taken from the wrong cell shows.
    for (int k = size.KLB; k <= size.KUB; ++k)
        for (int j = size.JLB; j <= size.JUB; ++j)
            for (int i = size.ILB; i <= size.IUB; ++i) VolumeOld(i, j, k) = Volume(i, j, k) * (1.0 + 0.001 * i * j);
    Prepare(s);
    AD::VolumeVariation(*ad);
    for (int k = work.KLB; k <= work.KUB; ++k)
        for (int j = work.JLB; j <= work.JUB; ++j)
            for (int i = work.ILB; i <= work.IUB; ++i) {
                if (Open(i, j, k)) {
                    // The ratio of the volumes in 8 bytes, the product rounded
                    // once: a ratio rounded to 4 bytes would move the mass of a
                    // rising or falling basin a little at every step.
                    const double r = VolumeOld(i, j, k) / Volume(i, j, k);
                    // Compared exactly, without a tolerance, because the rounding itself is under
                    // test.
                    EXPECT_EQ(ad->TI(i, j, k), static_cast<float>(r * C(i, j, k)));
                } else {
                    EXPECT_EQ(ad->TI(i, j, k), C(i, j, k));
                }
            }
    // Confirms that the basin has closed cells of both kinds, land and below the bottom, so the
    // copying branch above was reached.
    EXPECT_FALSE(Open(2, 4, 1));
    EXPECT_FALSE(Open(3, 2, 1));
}

using ModuleAdvectionDiffusionOneLayer = AdvectionDiffusionBasin;

TEST_F(ModuleAdvectionDiffusionOneLayer, VerticalFluxesAreNotAccounted) {
    // This suite uses the base fixture directly and builds its own basin of 2 x 3 cells with a
    // single layer.
    Build(2, 3, 1, {0.5f});
    // Water is given to the lower face of the only layer, so the zeros expected below do not come
    // from a lack of flow.
    for (int j = 0; j <= 4; ++j)
        for (int i = 0; i <= 3; ++i) FluxZ(i, j, 1) = 1.0;
    StepArgs s;
    s.CalculateFluxes = true;
    Prepare(s);
    AD::VerticalAdvection(*ad);
    AD::VerticalDiffusion(*ad);
    AD::VerticalAdvectionFlux(*ad, 1.0f);
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 2; ++i) {
            EXPECT_EQ(ad->AdvFluxZ(i, j, 1), 0.0);
            EXPECT_EQ(ad->DifFluxZ(i, j, 1), 0.0);
        }
}

}  // namespace
}  // namespace tidra::test
