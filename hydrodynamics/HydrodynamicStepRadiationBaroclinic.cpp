// ModuleHydrodynamic: radiation of the baroclinic velocity at the open
// boundary. The new velocity of the sweep is split into its depth mean and the
// deviation from it; at every face whose velocity the open boundary imposes the
// deviation is carried out of the domain, by the radiation condition of the
// numeric tools or by a time-lagged copy of the interior value kept in a list
// of stored instants per face-layer.
#include "hydrodynamics/Hydrodynamic.h"
#include "hydrodynamics/HydrodynamicStepRadiation.h"

#include "foundation/EnterDataErrors.h"
#include "foundation/NumericTools.h"

#include <cmath>
#include <new>
#include <type_traits>

namespace ModuleHydrodynamic {

using namespace tidra;
using ModuleEnterData::FATAL;
using ModuleEnterData::INTERNAL;
using ModuleEnterData::ReportError;
using ModuleTime::DateTime;

namespace {

// Largest phase speed (m/s) the radiation routine may estimate.
constexpr double MaximumCelerity = 10.0;
// Reduced gravity of the internal wave (m/s2).
constexpr double InternalGravity = 0.00981;

// A value of a face array; faces outside the array count as 0 (no flow, not computed).
template <class View>
auto FaceValue(const View& a, int i, int j, int k) -> std::remove_cvref_t<decltype(a(i, j, k))> {
    return a.Contains(i, j, k) ? a(i, j, k) : 0;
}

// Cosine and sine of the direction of the wave from its normal and
// tangential speeds; the sine is signed by the side of the boundary.
void WaveDirection(float un, float ut, bool farSide, float minimum, float& cosine, float& sine) {
    const double s = std::sqrt(static_cast<double>(ut) * ut + static_cast<double>(un) * un);
    if (s >= minimum) {
        cosine = static_cast<float>(std::fabs(un) / s);
        sine = static_cast<float>(std::fabs(ut) / s);
        const double product = static_cast<double>(ut) * un;
        if ((farSide && product < 0.0) || (!farSide && product > 0.0)) sine = -sine;
    } else {
        cosine = 1.0f;
        sine = 0.0f;
    }
}

void FreeInstant(BoundaryInstant* node) { delete node; }

}  // namespace

void Compute_BaroclinicHorVelocity(HydrodynamicObject& HydrodynamicID) {
    HydrodynamicObject& h = HydrodynamicID;
    const Size3D& w = h.WorkSize;
    const Size3D& size = h.Size;
    const int di = h.di, dj = h.dj;
    const auto& C = h.ComputeFacesAlong3D;
    const auto& N = h.ImposedNormalFacesAlong;
    const auto& T = h.ImposedTangentialFacesAlong;
    const auto& B = h.BaroclinicVelocity;
    const auto& BOld = h.BaroclinicVelocityOld;
    const auto& Bx = h.BaroclinicVelocityAcross;
    const auto& H = h.WaterColumnAlong;
    const auto& W = h.CornerDistanceAcross;
    const auto& L = h.CellWidthAlong;
    const float dtv = h.VelocityTimeIncrement;

    // 1. Depth mean and deviation of every computed face column.
    for (int j = w.JLB; j <= w.JUB; ++j) {
        for (int i = w.ILB; i <= w.IUB; ++i) {
            if (C(i, j, w.KUB) != 1) continue;
            const int kb = h.KFloorAlong(i, j);
            double sum = 0.0;
            for (int k = kb; k <= w.KUB; ++k) sum += static_cast<double>(h.Velocity(i, j, k)) * h.AreaAlong(i, j, k);
            const float mean = static_cast<float>(sum / H(i, j) / W(i, j));
            h.BarotropicVelocity(i, j) = mean;
            for (int k = kb; k <= w.KUB; ++k) {
                BOld(i, j, k) = B(i, j, k);
                B(i, j, k) = static_cast<float>(static_cast<double>(h.Velocity(i, j, k)) - mean);
            }
        }
    }

    // 2. Radiation through the imposed faces. The Courant numbers and the
    // direction keep their last values where a setting computes none.
    const bool imposedCelerity = h.CELERITY_TYPE != 0;
    const bool explicitForm = h.BAROCLINIC_OBC_DISCRET == 1;
    const bool lists = h.BAROCLINIC_OBC_DISCRET == 3;
    const bool normalOnly = h.NORMAL_BAROCLINIC;
    float courant = 0.0f, maxCourant = 0.0f, cosine = 0.0f, sine = 0.0f;
    int nN = 1, nT = 1;

    // The Courant numbers over a distance (scaled by factor) of the celerity type.
    auto courants = [&](double distance, double factor, int pi, int pj) {
        if (h.CELERITY_TYPE == 0)
            maxCourant = static_cast<float>(dtv * MaximumCelerity / distance * factor);
        else if (h.CELERITY_TYPE == 1)
            courant = static_cast<float>(dtv * static_cast<double>(h.INTERNAL_CELERITY) / distance * factor);
        else if (h.CELERITY_TYPE == 2)
            courant = static_cast<float>(std::sqrt(InternalGravity * H(pi, pj)) * dtv / distance * factor);
    };
    auto radiate = [&](int i, int j, int k, int oi, int oj, bool farSide) {
        ModuleNumericTools::ComputeRadiationBoundaryValue(
            B, BOld, nullptr, C, size.ILB, size.IUB, size.JLB, size.JUB, oi, oj, i, j, k, farSide, maxCourant, dtv,
            &h.DECAY_IN, &h.DECAY_OUT, nullptr, courant, cosine, sine, &imposedCelerity, &normalOnly, &explicitForm);
    };

    for (int j = w.JLB; j <= w.JUB + dj; ++j) {
        for (int i = w.ILB; i <= w.IUB + di; ++i) {
            for (int k = w.KLB; k <= w.KUB; ++k) {
                if (N(i, j, k) == 1) {
                    bool farSide = false;
                    int p1i = i, p1j = j, p2i = i, p2j = j, ci = i, cj = j, q1i = i, q1j = j, q2i = i, q2j = j;
                    if (FaceValue(C, i - di, j - dj, k) == 1) {
                        farSide = true;
                        p1i = i - di, p1j = j - dj, p2i = i - 2 * di, p2j = j - 2 * dj;
                        ci = i - di, cj = j - dj;
                        q1i = i - 2 * di + dj, q1j = j - 2 * dj + di, q2i = i - 2 * di, q2j = j - 2 * dj;
                    } else if (FaceValue(C, i + di, j + dj, k) == 1) {
                        farSide = false;
                        p1i = i + di, p1j = j + dj, p2i = i + 2 * di, p2j = j + 2 * dj;
                        ci = i, cj = j;
                        q1i = i + di + dj, q1j = j + dj + di, q2i = i + di, q2j = j + dj;
                    } else {
                        ReportError(FATAL, INTERNAL, "Compute_BaroclinicHorVelocity - Hydrodynamic - ERR01");
                    }
                    courants(L(ci, cj), 1.0, p1i, p1j);
                    if (imposedCelerity) {
                        const float un = static_cast<float>(
                            0.5 * (static_cast<double>(FaceValue(B, p1i, p1j, k)) + FaceValue(B, p2i, p2j, k)));
                        const float ut = static_cast<float>(
                            0.5 * (static_cast<double>(FaceValue(Bx, q1i, q1j, k)) + FaceValue(Bx, q2i, q2j, k)));
                        WaveDirection(un, ut, farSide, h.MINVEL_BAROCLINIC, cosine, sine);
                    }
                    if (lists) {
                        if (!h.InstantListsNormal.Contains(nN))
                            ReportError(FATAL, INTERNAL, "Compute_BaroclinicHorVelocity - Hydrodynamic - ERR02");
                        BoundaryInstantList(h.InstantListsNormal(nN), h.CurrentTime, B, BOld, dtv,
                                            h.BAROCLINIC_WAVE_DT, cosine * courant, i, j, k, p1i, p1j);
                        ++nN;
                    } else {
                        radiate(i, j, k, di, dj, farSide);
                    }
                }
                if (T(i, j, k) == 1) {
                    bool farSide = false;
                    int p1i = i, p1j = j;
                    int x[4][2] = {};
                    if (FaceValue(C, i - dj, j - di, k) == 1) {
                        farSide = true;
                        p1i = i - dj, p1j = j - di;
                        x[0][0] = i - di, x[0][1] = j - dj;
                        x[1][0] = i, x[1][1] = j;
                        x[2][0] = i - di - dj, x[2][1] = j - dj - di;
                        x[3][0] = i - dj, x[3][1] = j - di;
                    } else if (FaceValue(C, i + dj, j + di, k) == 1) {
                        farSide = false;
                        p1i = i + dj, p1j = j + di;
                        x[0][0] = i + dj, x[0][1] = j + di;
                        x[1][0] = i - di + dj, x[1][1] = j - dj + di;
                        x[2][0] = i + 2 * dj, x[2][1] = j + 2 * di;
                        x[3][0] = i - di + 2 * dj, x[3][1] = j - dj + 2 * di;
                    } else {
                        continue;
                    }
                    courants(static_cast<double>(W(i, j)) + W(p1i, p1j), 2.0, p1i, p1j);
                    if (imposedCelerity) {
                        double sum = 0.0;
                        for (const auto& f : x) sum += FaceValue(Bx, f[0], f[1], k);
                        const float un = static_cast<float>(0.25 * sum);
                        const float ut = B(p1i, p1j, k);
                        WaveDirection(un, ut, farSide, h.MINVEL_BAROCLINIC, cosine, sine);
                    }
                    if (lists) {
                        if (!h.InstantListsTangent.Contains(nT))
                            ReportError(FATAL, INTERNAL, "Compute_BaroclinicHorVelocity - Hydrodynamic - ERR03");
                        BoundaryInstantList(h.InstantListsTangent(nT), h.CurrentTime, B, BOld, dtv,
                                            h.BAROCLINIC_WAVE_DT, cosine * courant, i, j, k, p1i, p1j);
                        ++nT;
                    } else {
                        radiate(i, j, k, dj, di, farSide);
                    }
                }
            }
        }
    }
}

void BoundaryInstantList(BoundaryInstants& List, const DateTime& Now, const Array3DView<float>& Field,
                         const Array3DView<float>& PreviousField, float Step, float Window, float Courant, int ib,
                         int jb, int k, int ii, int ji) {
    // 1. When the value of the interior face reaches the boundary.
    const float speed = std::fabs(Courant) >= 1.0e-4f ? Courant : 1.0e-4f;
    const DateTime arrival = ModuleTime::TimePlusSeconds(Now, static_cast<float>(static_cast<double>(Step) / speed));

    // 2. Instants closer than the window to the last one stored are kept only
    // where the stored ones around now lie far apart.
    DateTime limit;
    if (List.Last)
        limit = ModuleTime::TimePlusSeconds(List.Last->Time, Window);
    else
        ModuleTime::NullTime(limit);

    // 3. The new instant.
    auto* node = new (std::nothrow) BoundaryInstant;
    if (!node) ReportError(FATAL, INTERNAL, "BoundaryInstantList - Hydrodynamic - ERR01");
    node->Time = arrival;
    node->Value = Field(ii, ji, k);
    if (!List.First) {
        List.First = List.Last = node;
        List.Number = 1;
    } else if (arrival >= limit) {
        node->Prev = List.Last;
        List.Last->Next = node;
        List.Last = node;
        ++List.Number;
    } else {
        BoundaryInstant* n = nullptr;
        if (List.Number >= 2)
            for (BoundaryInstant* p = List.First; p && p->Next; p = p->Next)
                if (p->Time <= Now && Now <= p->Next->Time) {
                    n = p;
                    break;
                }
        if (n && (ModuleTime::TimeMinusTime(Now, n->Time) > Window ||
                  ModuleTime::TimeMinusTime(n->Next->Time, Now) > Window)) {
            node->Prev = n;
            node->Next = n->Next;
            n->Next->Prev = node;
            n->Next = node;
            ++List.Number;
        } else {
            FreeInstant(node);
        }
    }

    // 4. Instants wholly in the past leave the list.
    while (List.First && List.First->Next && List.First->Next->Time < Now) {
        BoundaryInstant* gone = List.First;
        List.First = gone->Next;
        List.First->Prev = nullptr;
        FreeInstant(gone);
        --List.Number;
    }

    // 5. The boundary value at now, between the two instants around it.
    for (BoundaryInstant* n = List.First; n && n->Next; n = n->Next) {
        if (!(n->Time <= Now && Now <= n->Next->Time)) continue;
        const float t2 = static_cast<float>(ModuleTime::TimeMinusTime(n->Next->Time, Now));
        const float t1 = static_cast<float>(ModuleTime::TimeMinusTime(Now, n->Time));
        const float total = t2 + t1;
        PreviousField(ib, jb, k) = Field(ib, jb, k);
        if (total == 0.0f)
            Field(ib, jb, k) = n->Next->Value;
        else
            Field(ib, jb, k) = static_cast<float>(
                (static_cast<double>(t1) * n->Next->Value + static_cast<double>(t2) * n->Value) / total);
        return;
    }
    Field(ib, jb, k) = 0.0f;
}

}  // namespace ModuleHydrodynamic
