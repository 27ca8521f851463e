// ModuleSoil: the van Genuchten and Mualem relations, face conductivities,
// cell and dry volumes, face velocities and fluxes, water volumes and the
// diffusion factor.
#include "foundation/Runtime.h"
#include "sediments/soil/SoilInternal.h"
#include "sediments/soil/SoilNumerics.h"

#include <algorithm>
#include <cmath>

namespace ModuleSoil {

using namespace tidra;
namespace BAT = ModuleBathymetry;

namespace {

// The null value in single precision, written to cells and faces where a result has no meaning.
constexpr float Null4 = NullReal;
using detail::OverWork;
using detail::TopographyOnLoan;

}  // namespace

// ---------------------------------------------------------------------------
// Parameters fixed at construction.

void ComputeMfit(SoilObject& Me) {
    // The Mualem restriction m = 1 - 1/n: n = 2 gives m = 0.5. Cells that are not water points get
    // the null value, so their nfit is never used as a divisor.
    const ModuleMap::MapView& water = *Me.External->WaterPoints3D;
    OverWork(Me, [&](int i, int j, int k) {
        Me.mfit(i, j, k) = water(i, j, k) == 1 ? static_cast<float>(1.0 - 1.0 / static_cast<double>(Me.nfit(i, j, k)))
                                               : Null4;
    });
}

void ComputeThetaLimits(SoilObject& Me) {
    // The upper margin is negative and gets subtracted, so it raises the limit: a saturated
    // content of 0.4 becomes 10.4. The lower margin is added to the residual content and must be
    // set before this call.
    Me.UpperThetaCompute = -10.0f;
    OverWork(Me, [&](int i, int j, int k) {
        Me.ThetaSCompute(i, j, k) =
            static_cast<float>(static_cast<double>(Me.ThetaS(i, j, k)) - static_cast<double>(Me.UpperThetaCompute));
        Me.ThetaRCompute(i, j, k) =
            static_cast<float>(static_cast<double>(Me.ThetaR(i, j, k)) + static_cast<double>(Me.LowerThetaCompute));
    });
}

// ---------------------------------------------------------------------------
// Hydraulic relations.

void ComputeHeadCondutivity(SoilObject& Me) {
    // Turns each water cell's content into saturation, head and conductivity. It reads mfit, so
    // ComputeMfit has to come first, and the face conductivities and velocities depend on what it
    // stores.
    const ModuleMap::MapView& water = *Me.External->WaterPoints3D;
    OverWork(Me, [&](int i, int j, int k) {
        if (water(i, j, k) != 1) return;
        const double theta = Me.Theta(i, j, k);
        const double thetaR = Me.ThetaR(i, j, k);
        const double thetaS = Me.ThetaS(i, j, k);
        // The effective saturation: with a residual content of 0.1, a saturated one of 0.5 and a
        // content of 0.3 it is 0.5. The two limits must differ. The value is stored unclipped, so
        // it can leave the range 0 to 1.
        const double se = (theta - thetaR) / (thetaS - thetaR);
        Me.WaterPercentage(i, j, k) = static_cast<float>(se);
        if (se >= 1.0) {
            // At exact saturation the other branch would divide by zero; a storage of 1 gives a
            // head of 0 instead. SaturatedStorage is one value for the instance, rewritten by each
            // saturated cell.
            if (theta == thetaS) {
                Me.SaturatedStorage = 1.0f;
            } else {
                Me.SaturatedStorage = static_cast<float>(static_cast<double>(Me.SpecificStorage) / (theta - thetaS));
                if (theta - thetaS > 1.0) Me.SaturatedStorage = Null4;
            }
            Me.Head(i, j, k) = static_cast<float>((theta - thetaS) / static_cast<double>(Me.SaturatedStorage));
            Me.Condutivity(i, j, k) = Me.CondutivityS(i, j, k);
        } else if (se <= 0.0) {
            Me.Head(i, j, k) = Null4;
        } else {
            const double n = Me.nfit(i, j, k);
            const double m = Me.mfit(i, j, k);
            // The van Genuchten head, negative when unsaturated. With n = 2, m = 0.5, alfa = 1 and
            // a saturation of 0.5: 0.5 to the power -2 is 4, less 1 is 3, and the square root
            // gives a head of -1.73.
            Me.Head(i, j, k) = static_cast<float>(-std::fabs(std::pow(std::pow(se, -1.0 / m) - 1.0, 1.0 / n)) /
                                                  static_cast<double>(Me.alfa(i, j, k)));
            // The Mualem term, squared below. For the same cell it is 1 - 0.75^0.5 = 0.134;
            // squared and multiplied by 0.5^lfit with lfit = 0.5, it leaves about 0.0127 of the
            // saturated conductivity.
            const double tail = 1.0 - std::pow(1.0 - std::pow(se, 1.0 / m), m);
            Me.Condutivity(i, j, k) = static_cast<float>(static_cast<double>(Me.CondutivityS(i, j, k)) *
                                                         std::pow(se, static_cast<double>(Me.lfit(i, j, k))) * tail *
                                                         tail);
        }
    });
}

float CombineFaceValues(float a, float b, int method) {
    // Method 1 averages and any other value takes the larger: 2 and 6 give 4 or 6. The sum is
    // formed in double precision before narrowing.
    if (method == 1) return static_cast<float>((static_cast<double>(a) + static_cast<double>(b)) * 0.5);
    return b > a ? b : a;
}

// Fills the conductivities of the open faces from the two cells they separate, so the cell values
// must be up to date. The faces of a cell are those shared with its lower neighbours: i - 1 for V,
// j - 1 for U and k - 1 for W. Closed faces keep what they held.
void Condutivity_Face(SoilObject& Me) {
    TopographyOnLoan topography(Me, "Condutivity_Face");
    const ExternalViews& x = *Me.External;
    const ModuleMap::MapView& water = *x.WaterPoints3D;
    const ModuleMap::MapView& facesU = *x.ComputeFacesU3D;
    const ModuleMap::MapView& facesV = *x.ComputeFacesV3D;
    const ModuleMap::MapView& facesW = *x.ComputeFacesW3D;
    const ModuleGeometry::View3DReal4& depth = *x.VerticalDistance1;
    const Array3D<float>& K = Me.Condutivity;
    const int method = Me.CondutivityFace;
    OverWork(Me, [&](int i, int j, int k) {
        if (water(i, j, k) != 1) return;
        if (facesV(i, j, k) == 1) Me.CondutivityFaceV(i, j, k) = CombineFaceValues(K(i, j, k), K(i - 1, j, k), method);
        if (facesU(i, j, k) == 1) Me.CondutivityFaceU(i, j, k) = CombineFaceValues(K(i, j, k), K(i, j - 1, k), method);
        if (facesW(i, j, k) == 1) {
            const float f = CombineFaceValues(K(i, j, k), K(i, j, k - 1), method);
            Me.CondutivityFaceW(i, j, k) = f;
            if (Me.Macropore) {
                // Macropores raise the vertical conductivity near the surface and fade out
                // linearly with depth. With AmpliaMacropores 10, D = 0.5 and d = 0.25 the face
                // gets f + 9 * 0.5 * f = 5.5 f; at d = 0 it gets 10 f, and at d = D plain f.
                const double d = static_cast<double>(topography.At(i, j)) + static_cast<double>(depth(i, j, k));
                const double D = Me.DepthOfMacropores;
                if (d <= D)
                    Me.CondutivityFaceW(i, j, k) = static_cast<float>(
                        f + (static_cast<double>(Me.AmpliaMacropores) - 1.0) * (1.0 - d / D) * f);
            }
        }
    });
    // The topography is borrowed for the whole sweep and returned only after the last cell has
    // used it.
    topography.GiveBack();
}

// The same head relation as in ComputeHeadCondutivity for a single saturation, but without its
// branches: the caller must keep Se above 0 and no greater than 1. Se = 1 gives a head of 0.
float HeadFromSaturation(float Se, float n, float m, float alfa) {
    return static_cast<float>(-std::fabs(std::pow(std::pow(static_cast<double>(Se), -1.0 / m) - 1.0, 1.0 / n)) /
                              static_cast<double>(alfa));
}

namespace {

// The effective saturation of the slope and curvature: L / (θs − θr) at or
// below the residual content.
double SlopeSaturation(double thetaR, double thetaS, double theta, double L) {
    // Using L in place of the difference keeps the saturation positive, as the negative powers
    // require: L = 0.001 with limits 0.1 and 0.5 gives 0.0025. L itself must be positive.
    return theta > thetaR ? (theta - thetaR) / (thetaS - thetaR) : L / (thetaS - thetaR);
}

}  // namespace

float HeadSlope(float ThetaR, float ThetaS, float Theta, float n, float m, float alfa, float LowerThetaCompute) {
    // At saturation x would be 0, and its exponent (1 - N) / N is negative for n above 1, so the
    // power would be infinite. The null value answers instead, and callers have to test for it.
    if (Theta >= ThetaS) return Null4;
    const double dr = static_cast<double>(ThetaS) - ThetaR;
    const double se = SlopeSaturation(ThetaR, ThetaS, Theta, LowerThetaCompute);
    const double N = n, M = m;
    const double x = std::pow(se, -1.0 / M) - 1.0;
    return static_cast<float>(std::pow(se, -(M + 1.0) / M) * std::pow(x, (1.0 - N) / N) * (N / alfa) * (1.0 / M) / dr);
}

float HeadCurvature(float ThetaR, float ThetaS, float Theta, float n, float m, float alfa, float LowerThetaCompute) {
    // The same cut as in HeadSlope, needed here too because both terms raise x to a negative
    // power.
    if (Theta >= ThetaS) return Null4;
    const double dr = static_cast<double>(ThetaS) - ThetaR;
    const double se = SlopeSaturation(ThetaR, ThetaS, Theta, LowerThetaCompute);
    const double N = n, M = m;
    const double x = std::pow(se, -1.0 / M) - 1.0;
    const double first =
        std::pow(x, (1.0 - 2.0 * N) / N) * ((1.0 - N) / N) * (1.0 / M) * std::pow(se, -2.0 * (M + 1.0) / M);
    const double second = ((M + 1.0) / M) * std::pow(x, (1.0 - N) / N) * std::pow(se, -(2.0 * M + 1.0) / M);
    return static_cast<float>(-dr * (N * M / alfa) * (first + second));
}

// Copies the geometry's new and old volumes for the water cells and marks the rest null. It has to
// run before UpdateDryVolumes and ComputeWaterVolumes, which read these copies and not the
// geometry.
void UpdateCellVolumes(SoilObject& Me) {
    const ExternalViews& x = *Me.External;
    const ModuleMap::MapView& water = *x.WaterPoints3D;
    OverWork(Me, [&](int i, int j, int k) {
        const bool w = water(i, j, k) == 1;
        Me.CellVolume(i, j, k) = w ? (*x.VolumeZ)(i, j, k) : NullReal8;
        Me.CellVolumeOld(i, j, k) = w ? (*x.VolumeZOld)(i, j, k) : NullReal8;
    });
}

void UpdateDryVolumes(SoilObject& Me) {
    const ModuleMap::MapView& water = *Me.External->WaterPoints3D;
    OverWork(Me, [&](int i, int j, int k) {
        const bool w = water(i, j, k) == 1;
        // The solid fraction is what the saturated content leaves over: 0.4 in a cell of volume 2
        // gives a dry volume of 1.2. The same fraction serves the old and the new volume, so the
        // two differ only by the cell's change of size.
        const double dry = 1.0 - static_cast<double>(Me.ThetaS(i, j, k));
        Me.DryVolume(i, j, k) = w ? dry * Me.CellVolume(i, j, k) : NullReal8;
        Me.DryVolumeOld(i, j, k) = w ? dry * Me.CellVolumeOld(i, j, k) : NullReal8;
    });
}

float velocity(float K, float h1, float h2, float d, float g) {
    // The gravity term is a switch: 0 for a horizontal face and 1 for a vertical one, and any
    // other value stops the run. With K = 2, h1 = 1, h2 = 3, d = 4 and g = 1 the result is -2 *
    // (0.5 + 1) = -3. The distance must not be 0.
    if (g != 0.0f && g != 1.0f) detail::Fail("function velocity; Module ModuleSoil. ERR01");
    return static_cast<float>(-static_cast<double>(K) *
                              ((static_cast<double>(h2) - static_cast<double>(h1)) / static_cast<double>(d) +
                               static_cast<double>(g)));
}

// The macropore law of Condutivity_Face for a single value, without the depth test: the caller
// must make sure that d does not exceed D, or the factor falls below 1 and can turn negative. D
// must not be 0.
float MacroporeFactor(float F, float d, float D, float A) {
    const double f = F;
    return static_cast<float>(f * (1.0 + (static_cast<double>(A) - 1.0) *
                                             (1.0 - static_cast<double>(d) / static_cast<double>(D))));
}

// ---------------------------------------------------------------------------
// Face velocities and fluxes.

void ComputeFaceVelocities(SoilObject& Me) {
    // Applies Darcy's law to each open face, with the head of the cell and of its lower neighbour.
    // Heads and face conductivities must already belong to the same water content; closed faces
    // get the null value.
    const ExternalViews& x = *Me.External;
    const ModuleMap::MapView& facesU = *x.ComputeFacesU3D;
    const ModuleMap::MapView& facesV = *x.ComputeFacesV3D;
    const ModuleMap::MapView& facesW = *x.ComputeFacesW3D;
    const ModuleHorizontalGrid::View2D& dx = *x.CellWidthX;
    const ModuleHorizontalGrid::View2D& dy = *x.CellWidthY;
    const ModuleGeometry::View3DReal4& zc = *x.ZCellCenter;
    const Array3D<float>& h = Me.Head;
    // Flow towards higher indices is positive: K = 1, a head of 1 here and 3 in the lower
    // neighbour over a distance of 2 give a velocity of 1.
    auto darcy = [](float K, float hC, float hL, double d, double g) {
        return static_cast<float>(-(static_cast<double>(K) * ((static_cast<double>(hC) - hL) / d + g)));
    };
    OverWork(Me, [&](int i, int j, int k) {
        // The distance between the two centres is half the sum of the cell widths. Index i runs
        // along Y and j along X, so V pairs with dy and U with dx.
        Me.VelocityV(i, j, k) =
            facesV(i, j, k) == 1
                ? darcy(Me.CondutivityFaceV(i, j, k), h(i, j, k), h(i - 1, j, k),
                        0.5 * (static_cast<double>(dy(i - 1, j)) + static_cast<double>(dy(i, j))), 0.0)
                : Null4;
        Me.VelocityU(i, j, k) =
            facesU(i, j, k) == 1
                ? darcy(Me.CondutivityFaceU(i, j, k), h(i, j, k), h(i, j - 1, k),
                        0.5 * (static_cast<double>(dx(i, j - 1)) + static_cast<double>(dx(i, j))), 0.0)
                : Null4;
        // The vertical face alone has the gravity term: with equal heads above and below, the
        // velocity is -K, towards lower k.
        Me.VelocityW(i, j, k) =
            facesW(i, j, k) == 1
                ? darcy(Me.CondutivityFaceW(i, j, k), h(i, j, k), h(i, j, k - 1),
                        static_cast<double>(zc(i, j, k)) - static_cast<double>(zc(i, j, k - 1)), 1.0)
                : Null4;
    });
}

void ComputeWaterFluxes(SoilObject& Me, bool Explicit, bool Implicit) {
    const ExternalViews& x = *Me.External;
    const ModuleHorizontalGrid::View2D& dx = *x.CellWidthX;
    const ModuleHorizontalGrid::View2D& dy = *x.CellWidthY;
    // Each direction belongs to one of two passes. With ImplicitX off and ImplicitZ on, the
    // explicit pass fills the X fluxes and the implicit pass the Z fluxes; a direction not
    // selected keeps its earlier fluxes.
    auto selected = [&](bool implicitSwitch) { return (Implicit && implicitSwitch) || (Explicit && !implicitSwitch); };
    const bool doX = selected(Me.ImplicitX), doY = selected(Me.ImplicitY), doZ = selected(Me.ImplicitZ);
    if (doX || doY || doZ)
        OverWork(Me, [&](int i, int j, int k) {
            if (doX)
                Me.WaterFluxX(i, j, k) = (*x.ComputeFacesU3D)(i, j, k) == 1
                                             ? static_cast<double>(Me.VelocityU(i, j, k) * (*x.AreaU)(i, j, k))
                                             : NullReal8;
            if (doY)
                Me.WaterFluxY(i, j, k) = (*x.ComputeFacesV3D)(i, j, k) == 1
                                             ? static_cast<double>(Me.VelocityV(i, j, k) * (*x.AreaV)(i, j, k))
                                             : NullReal8;
            if (doZ)
                Me.WaterFluxZ(i, j, k) = (*x.ComputeFacesW3D)(i, j, k) == 1
                                             ? static_cast<double>(Me.VelocityW(i, j, k) * (dx(i, j) * dy(i, j)))
                                             : NullReal8;
        });
    // The surface flux belongs to the implicit pass alone, whichever directions are implicit. It
    // comes from BottomVelocity and the cell area, for each column of the work domain without a
    // mask.
    if (!Implicit) return;
    const Size3D& w = Me.WorkSize;
    for (int j = w.JLB; j <= w.JUB; ++j)
        for (int i = w.ILB; i <= w.IUB; ++i)
            Me.WaterFluxSurface(i, j) = static_cast<double>(Me.BottomVelocity(i, j)) * dx(i, j) * dy(i, j);
}

// ---------------------------------------------------------------------------
// Volumes and diffusion factor.

void ComputeWaterVolumes(SoilObject& Me) {
    // Water volume is content times cell volume, 0.3 * 2 = 0.6, so UpdateCellVolumes must have run
    // for this step. Cells that are not water points keep their earlier value.
    const ModuleMap::MapView& water = *Me.External->WaterPoints3D;
    OverWork(Me, [&](int i, int j, int k) {
        if (water(i, j, k) == 1)
            Me.WaterVolume(i, j, k) = static_cast<double>(Me.Theta(i, j, k)) * Me.CellVolume(i, j, k);
    });
    // Without an earlier water content there is nothing to compute the old volume from, so
    // WaterVolumeOld stays untouched.
    if (!Me.ThetaOld.Allocated() || Me.WorkSize.KUB < Me.WorkSize.KLB) return;
    OverWork(Me, [&](int i, int j, int k) {
        if (water(i, j, k) == 1)
            Me.WaterVolumeOld(i, j, k) = static_cast<double>(Me.ThetaOld(i, j, k)) * Me.CellVolumeOld(i, j, k);
    });
}

void ComputeDiffusionFactor(SoilObject& Me) {
    const ModuleMap::MapView& water = *Me.External->WaterPoints3D;
    OverWork(Me, [&](int i, int j, int k) {
        if (water(i, j, k) != 1) return;
        // The factor is the square of content over saturated content: 0.2 of 0.4 gives 0.25, and a
        // saturated cell gives 1. A water cell therefore needs a saturated content other than 0.
        const double t = Me.Theta(i, j, k), s = Me.ThetaS(i, j, k);
        Me.DiffusionFactor(i, j, k) = static_cast<float>((t * t) / (s * s));
    });
}

}  // namespace ModuleSoil
