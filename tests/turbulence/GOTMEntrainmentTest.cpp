// Reference check of the k-epsilon closure: a constant wind stress mixing
// down into a linear stratification deepens the mixed layer as
// D = 1.05 u* sqrt(t / N0) (the Kato and Phillips tank experiment).
#include "GOTMFixture.h"

#include <cmath>

inline namespace TIDRA_FILE_ID {

using namespace ModuleGOTM;
using tidra::test::ClosureColumn;
using tidra::test::ReadParameters;
using ModuleGOTMEntrainment = tidra::test::GOTMTest;

// Implicit diffusion of a layer-centred quantity with interface diffusivities
// nu(1..n-1), no flux through the bottom, the flux given through the surface.
void Diffuse(std::vector<double>& c, const tidra::Array1DView<double>& nu, const std::vector<double>& h, double dt,
             double surfaceFlux) {
    const int n = static_cast<int>(c.size()) - 1;  // layers 1..n
    std::vector<double> a(n + 1, 0.0), b(n + 1, 0.0), d(n + 1, 0.0), cp(n + 1, 0.0), dp(n + 1, 0.0);
    for (int m = 1; m <= n; ++m) {
        const double below = m > 1 ? dt * nu(m - 1) / (0.5 * (h[m - 1] + h[m])) / h[m] : 0.0;
        const double above = m < n ? dt * nu(m) / (0.5 * (h[m] + h[m + 1])) / h[m] : 0.0;
        a[m] = -below;
        d[m] = -above;
        b[m] = 1.0 + below + above;
    }
    std::vector<double> rhs(c);
    rhs[n] += dt * surfaceFlux / h[n];
    // Thomas algorithm from the bottom up.
    cp[1] = d[1] / b[1];
    dp[1] = rhs[1] / b[1];
    for (int m = 2; m <= n; ++m) {
        const double q = b[m] - a[m] * cp[m - 1];
        cp[m] = d[m] / q;
        dp[m] = (rhs[m] - a[m] * dp[m - 1]) / q;
    }
    c[n] = dp[n];
    for (int m = n - 1; m >= 1; --m) c[m] = dp[m] - cp[m] * c[m + 1];
}

TEST_F(ModuleGOTMEntrainment, MixedLayerDeepensAsKatoAndPhillips) {
    const auto p = ReadParameters();  // k-epsilon, stability set A, value boundary conditions
    ASSERT_EQ(p->TKE_METHOD, 2);
    ASSERT_EQ(p->LEN_SCALE_METHOD, 8);
    ASSERT_EQ(p->STAB_METHOD, 3);
    ASSERT_FALSE(p->FLUX_BDY);
    const int nlev = 100;
    const double depth = 50.0, dt = 10.0, ustar = 0.01, z0 = 0.0025, N2 = 1.0e-4;
    ClosureColumn col(*p, nlev, depth);
    const ColumnVariables& v = col.v();
    std::vector<double> u(nlev + 1, 0.0), b(nlev + 1, 0.0);
    for (int m = 1; m <= nlev; ++m) b[m] = N2 * (col.Height(m) - 0.5 * col.h[m]);

    const struct {
        double Hours, Expected, Tolerance;
    } checks[] = {{10, 19.9, 0.15}, {20, 28.2, 0.15}, {30, 34.5, 0.10}};
    long step = 0;
    for (const auto& check : checks) {
        for (; step * dt < check.Hours * 3600.0; ++step) {
            for (int i = 1; i <= nlev - 1; ++i) {
                const double dz = 0.5 * (col.h[i] + col.h[i + 1]);
                const double du = (u[i + 1] - u[i]) / dz;
                col.SS[i] = du * du;
                col.NN[i] = (b[i + 1] - b[i]) / dz;
            }
            col.SS[0] = col.SS[1];
            col.SS[nlev] = col.SS[nlev - 1];
            col.NN[0] = col.NN[1];
            col.NN[nlev] = col.NN[nlev - 1];
            for (int i = 0; i <= nlev; ++i) {
                col.P[i] = v.num(i) * col.SS[i];
                col.B[i] = -v.nuh(i) * col.NN[i];
            }
            DoTurbulenceColumn(col.closure, nlev, dt, depth, ustar, 0.0, z0, z0, col.h, col.NN, col.SS, col.P,
                               col.B);
            Diffuse(u, v.num, col.h, dt, ustar * ustar);
            Diffuse(b, v.nuh, col.h, dt, 0.0);
        }
        double D = 0;
        for (int i = nlev - 1; i >= 1 && v.tke(i) > 1.0e-5; --i) D = depth - col.Height(i);
        const double formula = 1.05 * ustar * std::sqrt(check.Hours * 3600.0 / std::sqrt(N2));
        EXPECT_NEAR(formula, check.Expected, 0.05);
        EXPECT_NEAR(D, formula, check.Tolerance * formula) << check.Hours << " h";
        std::printf("mixed layer after %g h: %.2f m (formula %.2f m)\n", check.Hours, D, formula);
    }
}

}  // namespace
