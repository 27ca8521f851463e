// Movement of the particles: the velocity overlay, advection by the
// interpolated current, wind drag, the random walk, settling, and the rules
// at land, open boundaries, the surface and the bottom.
#include "particles/ParticleInternal.h"
#include "particles/ParticleSteps.h"

#include "foundation/Runtime.h"
#include "model/Assimilation.h"
#include "particles/Oil.h"

#include <cmath>
#include <string>

namespace ModuleLagrangian {

using namespace tidra;

namespace {

[[noreturn]] void Fail(std::string_view routine, std::string_view code) {
    Stop(std::string(routine) + " - ModuleLagrangian - " + std::string(code));
}

constexpr float Sqrt3 = 1.7320508f;
constexpr float Forever = 9.9e15f;

float Draw() { return ParticleDraw(); }

// Fractional part of a cell coordinate (towards zero).
float Fraction(float cell) { return cell - std::trunc(cell); }

// The value at height fK of layer K, linear between the centre of K and the
// centre of the neighbour below (fK < 0.5) or above (fK > 0.5).
float InHeight(float own, float below, float above, float fK, float dwz, float dwzBelow, float dwzAbove, bool useBelow,
               bool useAbove) {
    // The weights are the distances to the two centres, taken from the layer thicknesses. With dwz
    // 2, dwzBelow 4, own 1, below 4 and fK 0.25 the point lies 0.5 under its centre, out of 3
    // between the centres, and the result is 2 * (0.5 + 2 + 2) / 6 = 1.5. At fK 0.5 the formula
    // would give own, so there is no jump at the centre.
    if (fK < 0.5f && useBelow)
        return 2.0f * (own * fK * dwz + (0.5f - fK) * below * dwz + 0.5f * own * dwzBelow) / (dwz + dwzBelow);
    if (fK > 0.5f && useAbove)
        return 2.0f * ((1.0f - fK) * own * dwz + 0.5f * own * dwzAbove + (fK - 0.5f) * above * dwz) / (dwz + dwzAbove);
    return own;
}

// The horizontal current of a layer at the particle's fractions.
struct Current {
    // U is read on the faces j and j + 1 of a cell and V on i and i + 1, so each component varies
    // along its own direction and is constant across the other.
    Array3DView<const float> U;
    Array3DView<const float> V;
    float u(int i, int j, int k, float fJ) const { return InterpolateLinear(U(i, j, k), U(i, j + 1, k), fJ); }
    float v(int i, int j, int k, float fI) const { return InterpolateLinear(V(i, j, k), V(i + 1, j, k), fI); }
};

Current FlowOf(const LagrangianObject& Me) {
    if (Me.OverlayVelocity) return {Me.OverlayU, Me.OverlayV};
    return {Me.ExternalVar.Velocity_U, Me.ExternalVar.Velocity_V};
}

// The new depth of a particle that moves from p, its layer current speed s.
float NewParticleDepth(const LagrangianObject& Me, const Origin& o, Particle& p, float DT, float s) {
    const Position& at = p.Position;
    const int I = at.I;
    const int J = at.J;
    const int K = at.K;
    const ExternalViews& x = Me.ExternalVar;
    const int kub = Me.WorkSize.KUB;
    if (o.Movement.Float) return x.SZZ(I, J, kub);
    const Movement& m = o.Movement;
    const float fK = Fraction(at.CellK);
    const bool layered = Me.WorkSize.KUB - Me.WorkSize.KLB + 1 > 1;
    float rw = 0.0f;
    if (m.MovType == 1) {
        const auto length = [](float l) { return l < 0.0f ? 0.0f : l; };
        float lu = x.Lupward(I, J, K);
        float ld = x.Ldownward(I, J, K);
        // A negative length marks land, and one negative value voids both. Where the lengths stay
        // zero the holding time is zero too, and a new velocity is drawn at each step.
        if (lu < 0.0f || ld < 0.0f) lu = ld = 0.0f;
        if (layered) {
            // Towards the layer below down to the domain's lowest layer, the
            // floor of the column not tested: a length below the floor is
            // that of land, negative, and counts as none.
            const bool below = K != Me.WorkSize.KLB;
            const bool above = K != kub;
            const float dwz = x.DWZ(I, J, K);
            const float dwzBelow = below ? x.DWZ(I, J, K - 1) : 0.0f;
            const float dwzAbove = above ? x.DWZ(I, J, K + 1) : 0.0f;
            lu = InHeight(lu, below ? length(x.Lupward(I, J, K - 1)) : 0.0f,
                          above ? length(x.Lupward(I, J, K + 1)) : 0.0f, fK, dwz, dwzBelow, dwzAbove, below, above);
            ld = InHeight(ld, below ? length(x.Ldownward(I, J, K - 1)) : 0.0f,
                          above ? length(x.Ldownward(I, J, K + 1)) : 0.0f, fK, dwz, dwzBelow, dwzAbove, below, above);
        }
        const float sigma = m.TurbV == 2 ? 1.0975f * x.ShearVelocity(I, J) : m.VarVelVX * s + m.VarVelV;
        rw = DrawVerticalFluctuation(p, sigma, lu, ld, DT);
    }
    float ws = 0.0f;
    if (o.State.Sedimentation) {
        if (m.SedimentationType == 1) {
            // A polynomial in the logarithm of D50, which must be above zero. D50 = 0.1 gives lx =
            // -4, an exponent of 2.94 and ws of about -0.00115; D50 = 1 gives about -0.022.
            const float lx = std::log10(m.D50 / 1000.0f);
            ws = -1.0f / std::pow(10.0f, 0.4949f * lx * lx + 2.1795f * lx + 3.7394f);
            if (std::abs(ws) < std::abs(m.MinSedVelocity)) ws = -m.MinSedVelocity;
        } else if (m.SedimentationType == 2) {
            ws = -m.SedVelocity;
        }
    }
    float wa = 0.0f;
    // Velocity_W at K belongs to the floor of the layer and at K + 1 to its top: fK = 0.25 takes a
    // quarter of the top and three quarters of the floor. A single layer has no vertical
    // advection.
    if (m.Advection && layered) wa = fK * x.Velocity_W(I, J, K + 1) + (1.0f - fK) * x.Velocity_W(I, J, K);
    return at.Z - (wa + rw + ws) * DT;
}

}  // namespace

// The velocity is kept in the particle and drawn anew once it has lasted length / Sigma, the
// length chosen by the sign of the present velocity. With a length of 0.5, Sigma 0.01 and DT 20
// the holding time is 50: the timer reads 20, 40, 60 and the fourth step draws again. A Sigma of
// zero gives a holding time of zero and a velocity of zero.
float DrawVerticalFluctuation(Particle& p, float Sigma, float Lupward, float Ldownward, float DT) {
    float T = 0.0f;
    if (Sigma > 0.0f) T = (p.RandomW > 0.0f ? Lupward : Ldownward) / Sigma;
    if (p.RandomTimeZ >= T) {
        p.RandomW = (1.0f - 2.0f * Draw()) * Sqrt3 * Sigma;
        // Starts at DT and not at zero, as the new velocity already carries the particle through
        // this step.
        p.RandomTimeZ = DT;
    } else {
        p.RandomTimeZ += DT;
    }
    return p.RandomW;
}

// Adds the assimilation field to the model's current. With the overlay on it has to run before
// MovePartic, as FlowOf then hands out these sums in place of the model's velocities.
void OverLayProcess(LagrangianObject& Me) {
    if (!Me.OverlayVelocity) return;
    namespace AS = ModuleAssimilation;
    int stat = SUCCESS_;
    AS::GetAssimilationField(Me.ObjAssimilation, 102, nullptr, &Me.AssimilationU, nullptr, &stat);
    if (stat != SUCCESS_) Fail("OverLayProcess", "ERR01");
    AS::GetAssimilationField(Me.ObjAssimilation, 103, nullptr, &Me.AssimilationV, nullptr, &stat);
    if (stat != SUCCESS_) {
        // U is already taken and is given back before the stop. The status of that return is
        // ignored, so the stop reports the failure of V.
        int quiet = SUCCESS_;
        AS::UngetAssimilation3D(Me.ObjAssimilation, Me.AssimilationU, &quiet);
        Fail("OverLayProcess", "ERR02");
    }
    Me.OverlayU.Fill(0.0f);
    Me.OverlayV.Fill(0.0f);
    const Size3D& w = Me.WorkSize;
    const ExternalViews& x = Me.ExternalVar;
    for (int k = w.KLB; k <= w.KUB; ++k)
        for (int j = w.JLB; j <= w.JUB; ++j)
            for (int i = w.ILB; i <= w.IUB; ++i) {
                Me.OverlayU(i, j, k) = x.Velocity_U(i, j, k) + Me.AssimilationU(i, j, k);
                Me.OverlayV(i, j, k) = x.Velocity_V(i, j, k) + Me.AssimilationV(i, j, k);
            }
    AS::UngetAssimilation3D(Me.ObjAssimilation, Me.AssimilationU, &stat);
    if (stat != SUCCESS_) Fail("OverLayProcess", "ERR03");
    AS::UngetAssimilation3D(Me.ObjAssimilation, Me.AssimilationV, &stat);
    if (stat != SUCCESS_) Fail("OverLayProcess", "ERR04");
}

namespace detail {

// The static starts as null and lasts as long as the program. The reference lets a caller install
// a hook, which Seen passes to ThroughSeam with each oil status.
StatusSeam& MovementOilSeam() {
    static StatusSeam seam = nullptr;
    return seam;
}
StatusSeam& StatisticSeam() {
    static StatusSeam seam = nullptr;
    return seam;
}

}  // namespace detail

namespace {

int Seen(std::string_view operation, int stat) { return detail::ThroughSeam(detail::MovementOilSeam(), operation, stat); }

// The oil instance's spreading method of an origin, with its views or its
// speed taken; the active step run first. Views are given back by the caller.
int ActivateOil(LagrangianObject& Me, Origin& o, const detail::WaterField& temperature,
                const detail::WaterField& density, int thicknessGradient, int fay) {
    // Refreshes the area that OilActiveProcesses takes below. It redoes the sums of all oil
    // origins, not only of this one.
    ComputeOilAreaVolume(Me);
    // For a release over time this is the whole spill from start to stop, not the part emitted so
    // far: a Flow of 0.02 over 3600 gives 72.
    const float spilled = o.EmissionTemporal == 1
                              ? o.Flow * static_cast<float>(o.StopEmission - o.StartEmission)
                              : o.PointVolume;
    const int I = o.Position.I;
    const int J = o.Position.J;
    const int K = o.Position.K;
    int stat = SUCCESS_;
    ModuleOil::OilActiveProcesses(o.ObjOil, o.Oil.GridThickness, (*temperature)(I, J, K), (*density)(I, J, K),
                                  spilled, Me.DT_Partic, o.Oil.Area, &stat);
    if (Seen("OilActiveProcesses", stat) != SUCCESS_) Fail("MovePartic", "ERR03");
    int method = 0;
    ModuleOil::GetOilSpreadingMethod(o.ObjOil, method, &stat);
    if (Seen("GetOilSpreadingMethod", stat) != SUCCESS_) Fail("MovePartic", "ERR03a");
    // Only this method borrows views. They sit in Me, one pair for all origins, so they must be
    // given back before the next slick is activated.
    if (method == thicknessGradient) {
        ModuleOil::View2D x, y;
        ModuleOil::GetOilSpreadingVelocity(o.ObjOil, &x, &y, nullptr, &stat);
        if (Seen("GetOilSpreadingVelocity", stat) != SUCCESS_) Fail("MovePartic", "ERR03b");
        Me.SpreadingVelocityX = x;
        Me.SpreadingVelocityY = y;
    } else if (method == fay) {
        ModuleOil::GetOilSpreadingVelocity(o.ObjOil, nullptr, nullptr, &Me.FaySpreadingVelocity, &stat);
        if (Seen("GetOilSpreadingVelocity", stat) != SUCCESS_) Fail("MovePartic", "ERR03c");
    }
    return method;
}

void ReleaseSpreading(LagrangianObject& Me, Origin& o) {
    int stat = SUCCESS_;
    ModuleOil::UngetOil2D(o.ObjOil, Me.SpreadingVelocityX, &stat);
    if (Seen("UngetOil2D(X)", stat) != SUCCESS_) Fail("MovePartic", "ERR03d");
    ModuleOil::UngetOil2D(o.ObjOil, Me.SpreadingVelocityY, &stat);
    if (Seen("UngetOil2D(Y)", stat) != SUCCESS_) Fail("MovePartic", "ERR03e");
}

}  // namespace

void MovePartic(LagrangianObject& Me) {
    detail::WaterField temperature(Me.ObjWaterProperties);
    detail::WaterField density(Me.ObjWaterProperties);
    if (Me.State.Oil) {
        detail::TakeConcentration(Me, temperature, 1, "MovePartic - ModuleLagrangian - ERR01",
                                  "The Lagrangian Module needs the Water Temperature from the eulerian module");
        density.Take(
            [&](ModuleWaterProperties::View3D& v, int* s) {
                ModuleWaterProperties::GetDensity(Me.ObjWaterProperties, v, Me.Now, s);
            },
            "MovePartic - ModuleLagrangian - ERR02", "The Lagrangian Module needs the Density from the eulerian module");
    }
    int thicknessGradient = 0, fay = 0;
    ModuleOil::GetOilSpreadingMethodCodes(&thicknessGradient, &fay);
    for (Origin* o = Me.FirstOrigin; o; o = o->Next) {
        const bool slick = o->State.Oil && o->nParticle > 0;
        const int method = slick ? ActivateOil(Me, *o, temperature, density, thicknessGradient, fay) : 0;
        const int steps = o->Movement.TrajectorySteps;
        // Zero steps leave the particles in place and avoid the division, though the oil step
        // above has still run. A DT_Partic of 3600 with 4 steps gives a dt of 900.
        if (steps > 0) {
            const float dt = Me.DT_Partic / static_cast<float>(steps);
            for (int n = 0; n < steps; ++n) MoveOriginParticles(Me, *o, dt, thicknessGradient, fay, method);
        }
        // Comes after the last sub-step, as MoveOriginParticles reads the borrowed views.
        if (slick && method == thicknessGradient) ReleaseSpreading(Me, *o);
    }
    temperature.Release("MovePartic - ModuleLagrangian - ERR04");
    density.Release("MovePartic - ModuleLagrangian - ERR05");
}

// Expects the spreading velocities in Me to belong to this origin, as ActivateOil leaves them. The
// move is built in a copy of the position and written back only when the target cell accepts it.
void MoveOriginParticles(LagrangianObject& Me, Origin& o, float DT, int ThicknessGradient, int Fay,
                         int SpreadingMethod) {
    const bool spreads = o.State.Oil && o.Movement.Float && SpreadingMethod != 0;
    const ExternalViews& x = Me.ExternalVar;
    const Size3D& w = Me.WorkSize;
    const Movement& m = o.Movement;
    const Current flow = FlowOf(Me);
    const bool layered = w.KUB - w.KLB + 1 > 1;
    for (Particle* p = o.FirstPartic; p; p = p->Next) {
        if (p->Beached) continue;
        const Position& at = p->Position;
        const int I = at.I;
        const int J = at.J;
        const int K = at.K;
        const float fI = Fraction(at.CellI);
        const float fJ = Fraction(at.CellJ);
        const float fK = Fraction(at.CellK);
        const float u = flow.u(I, J, K, fJ);
        const float v = flow.v(I, J, K, fI);
        float wu = 0.0f, wv = 0.0f, su = 0.0f, sv = 0.0f;
        float ua = u, va = v;
        if (m.Float) {
            wu = m.WindCoef * x.WindX(I, J);
            wv = m.WindCoef * x.WindY(I, J);
            if (spreads && SpreadingMethod == ThicknessGradient) {
                su = InterpolateLinear(Me.SpreadingVelocityX(I, J), Me.SpreadingVelocityX(I, J + 1), fJ);
                sv = InterpolateLinear(Me.SpreadingVelocityY(I, J), Me.SpreadingVelocityY(I + 1, J), fI);
            } else if (spreads && SpreadingMethod == Fay) {
                // The first draw scales the speed and the second sets the direction, anew in each
                // step. Swapping or dropping a draw shifts the random sequence for whatever is
                // drawn later.
                const float r1 = Draw();
                const float r2 = Draw();
                const double theta = 6.283185307179586 * static_cast<double>(r2);
                su = r1 * static_cast<float>(std::cos(theta)) * Me.FaySpreadingVelocity;
                sv = r1 * static_cast<float>(std::sin(theta)) * Me.FaySpreadingVelocity;
            }
        } else if (layered) {
            // Here the floor of the column is tested, so in the lower half of the bottom layer the
            // layer's own current holds and no land cell is mixed in.
            const bool below = K != x.KFloor(I, J);
            const bool above = K != w.KUB;
            const float dwz = x.DWZ(I, J, K);
            const float dwzBelow = below ? x.DWZ(I, J, K - 1) : 0.0f;
            const float dwzAbove = above ? x.DWZ(I, J, K + 1) : 0.0f;
            ua = InHeight(u, below ? flow.u(I, J, K - 1, fJ) : 0.0f, above ? flow.u(I, J, K + 1, fJ) : 0.0f, fK, dwz,
                          dwzBelow, dwzAbove, below, above);
            va = InHeight(v, below ? flow.v(I, J, K - 1, fI) : 0.0f, above ? flow.v(I, J, K + 1, fI) : 0.0f, fK, dwz,
                          dwzBelow, dwzAbove, below, above);
        }
        const float s = std::sqrt(u * u + v * v);
        float ru = 0.0f, rv = 0.0f;
        if (m.MovType == 1) {
            const float sigma = m.VarVelHX * s + m.VarVelH;
            float tx = 0.0f, ty = 0.0f;
            // Same holding rule as in DrawVerticalFluctuation, with separate timers for X and Y
            // but one sigma.
            if (sigma > 0.0f) {
                tx = x.MixingLengthX(I, J, K) / sigma;
                ty = x.MixingLengthY(I, J, K) / sigma;
            }
            if (p->RandomTimeX >= tx) {
                p->RandomU = (1.0f - 2.0f * Draw()) * Sqrt3 * sigma;
                p->RandomTimeX = DT;
            } else {
                p->RandomTimeX += DT;
            }
            if (p->RandomTimeY >= ty) {
                p->RandomV = (1.0f - 2.0f * Draw()) * Sqrt3 * sigma;
                p->RandomTimeY = DT;
            } else {
                p->RandomTimeY += DT;
            }
            ru = p->RandomU;
            rv = p->RandomV;
        }
        Position next = at;
        // Without advection, wind drag and spreading are dropped along with the current; only the
        // random walk is left.
        if (m.Advection) {
            next.X = at.X + (ua + ru + wu + su) * DT;
            next.Y = at.Y + (va + rv + wv + sv) * DT;
        } else {
            next.X = at.X + ru * DT;
            next.Y = at.Y + rv * DT;
        }
        PositionXYToCells(Me, next);
        PositionCellsToIJ(next);
        // The index tests come first so that BoundaryPoints2D is not read outside the domain. The
        // particle is only marked here and stays in the list with its old position.
        if (next.I < w.ILB || next.I > w.IUB || next.J < w.JLB || next.J > w.JUB ||
            x.BoundaryPoints2D(next.I, next.J) == 1) {
            p->KillPartic = true;
            continue;
        }
        // The target is closed in the particle's present layer, so the particle stays where it
        // was. Both timers are made to expire; otherwise it would keep the random velocity that
        // helped drive it there and could push at the same cell for many steps.
        if (x.OpenPoints3D(next.I, next.J, K) != 1) {
            p->RandomTimeX = Forever;
            p->RandomTimeY = Forever;
            continue;
        }
        // Comes after the tests so that a refused move uses no vertical draw.
        next.Z = NewParticleDepth(Me, o, *p, DT, s);
        PositionZToCellK(Me, next);
        PositionCellKToK(next);
        p->Position = next;
    }
}

}  // namespace ModuleLagrangian
