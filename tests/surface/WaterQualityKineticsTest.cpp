// The kinetics of the water-quality model: the system of one cell against the
// coefficients written out process by process, in 8-byte reals, and the edge
// cases of each process.
#include "WaterQualityFixture.h"

#include "foundation/EnterDataErrors.h"
#include "foundation/Format.h"
#include "foundation/NumericTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

// Recomputes in double precision the linear system that the model assembles for one cell, and
// compares it with the model's matrix and right-hand side after a step. Expected builds that
// system from the model's parameters, the starting concentrations and the inputs, process by
// process. Check ties the two together: it starts a model, fills the cell, runs the step and
// compares entry by entry. The tests call Check with chosen cells and then look at single
// coefficients of the instance it leaves in Wq. Indices and parameters are read from that
// instance, so they have to be fetched after a start.
inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;

// Tiny rate that replaces zero growth, and several rates of an anoxic cell. It keeps divisions by
// growth defined while leaving sums such as 1 + D * rate unchanged in practice.
constexpr double Eps = 1.0101011e-16;

// The concentrations of one cell, by variable.
struct Masses {
    // Concentrations at the start of the step. Check rounds them to float on their way into the
    // mass array.
    double Ammonia = 0.3, Nitrate = 0.5, Nitrite = 0.05, PON = 0.4, DONre = 0.6, DONnr = 0.7;
    double POP = 0.04, DOPre = 0.05, DOPnr = 0.06, IP = 0.03;
    double Phyto = 1.2, Zoo = 0.8, Larvae = 3.0, Age = 20.0, Bacteria = 0.5, Ciliate = 0.3;
    double Oxygen = 7.5, BOD = 2.0;
};

struct Inputs {
    float T = 22.0f, S = 35.0f, I = 150.0f, K = 0.4f, H = 2.0f;
};

// The expected system: entries listed, every other one 0.
struct System {
    // The step solves M times the new concentrations equals b. Row i is the balance of variable i,
    // so off the diagonal a positive entry (i, j) is a loss of i caused by j and a negative one a
    // gain.
    std::map<std::pair<int, int>, double> M;
    std::map<int, double> b;
    // A second Set of the same pair replaces the first, so each process has to write its entry as
    // a complete sum.
    void Set(int i, int j, double v) { M[{i, j}] = v; }
};

// Product of two logistic curves. The first rises from K1 at Tmin to K2 at Topt1, the second falls
// from K3 at Topt2 to K4 at Tmax. The logarithms need K1 to K4 strictly between 0 and 1, and the
// divisions need Tmin different from Topt1 and Topt2 from Tmax.
double ThorntonLessem(double T, double K1, double K2, double K3, double K4, double Tmin, double Topt1, double Topt2,
                      double Tmax) {
    // The slope is solved so that the first curve passes through K2 at Topt1. At T = Tmin, e1 is 1
    // and the curve gives K1 whatever the slope.
    const double k1 = std::log(K2 * (1 - K1) / (K1 * (1 - K2))) / (Topt1 - Tmin);
    const double k2 = std::log(K3 * (1 - K4) / (K4 * (1 - K3))) / (Tmax - Topt2);
    const double e1 = std::exp(k1 * (T - Tmin)), e2 = std::exp(k2 * (Tmax - T));
    return K1 * e1 / (1 + K1 * (e1 - 1)) * (K4 * e2 / (1 + K4 * (e2 - 1)));
}

double Steele(double H, double I, double K, double Iopt) {
    const double e = 2.7182817;
    // The general formula would be 0 / 0 here; this is its limit as K * H goes to 0.
    if (K * H == 0) return e * (I / Iopt) * std::exp(-I / Iopt);
    // Negative radiation makes the difference of exponentials negative, and the maximum turns that
    // into no light at all.
    return std::max(0.0, e / (K * H) * (std::exp(-(I / Iopt) * std::exp(-K * H)) - std::exp(-I / Iopt)));
}

// The coefficients of the processes, table by table.
System Expected(const WQ::WQData& k, const WQ::WQPropertyIndex& x, std::vector<double> c, const Inputs& in) {
    // The vector c is taken by value because the oxygen entry may be overwritten below. It is
    // indexed from 1, like the model's variables.
    System s;
    // D is the step in days: 1/12 for the 7200 seconds that Check sets. Rates are therefore per
    // day.
    const double D = k.DTDay, T = in.T;
    // Temperature correction relative to 20 degrees: 1 at 20, theta squared at the default 22.
    const auto th = [&](double theta) { return std::pow(theta, T - 20.0); };
    // Oxygen.
    if (k.OXYGEN) {
        s.Set(x.Oxygen, x.Oxygen, 1);
        s.b[x.Oxygen] = c[x.Oxygen];
    } else {
        // With oxygen switched off its row still exists and holds saturation. Storing that in c as
        // well makes the later processes see the same value.
        c[x.Oxygen] = ModuleNumericTools::OxygenSaturation(in.T, in.S);
        s.Set(x.Oxygen, x.Oxygen, 1);
        s.b[x.Oxygen] = c[x.Oxygen];
    }
    // The floor enters the numerators, while the saturation denominators below use the raw
    // c[x.Oxygen]. The two differ as soon as oxygen falls below MINOXYGEN.
    const double O = std::max<double>(c[x.Oxygen], k.MINOXYGEN);
    // Exact equality works because the maximum returns one of its two arguments unchanged. Oxygen
    // exactly at the minimum therefore counts as anoxic too.
    const bool anoxic = k.OXYGEN && O == k.MINOXYGEN;
    // Mineralisation of dissolved organic matter scales with this saturating share of
    // phytoplankton. Without phytoplankton the index may be NullInt, so c must not be read.
    const double Fr = k.PHYTO ? c[x.Phytoplankton] / (k.FREGSATC + c[x.Phytoplankton]) : 0;
    if (k.BOD) {
        // At zero oxygen the floor still leaves MINOXYGEN / BODOSSAT, so decay slows down but does
        // not stop.
        const double Kb = th(k.BODCOEF) * k.BODREF * O / (k.BODOSSAT + c[x.Oxygen]);
        s.Set(x.BOD, x.BOD, 1 + D * Kb);
        s.Set(x.Oxygen, x.BOD, D * Kb);
        s.b[x.BOD] = c[x.BOD];
    }
    if (k.PHOSPHOR) {
        const double Kpn = k.PHYTO ? th(k.PMINNRCOEF) * k.PMINNR * Fr : 0;
        const double Kpr = k.PHYTO ? th(k.PMINRCOEF) * k.PMINR * Fr : 0;
        const double Kpp = th(k.TPPARTMINCOEF) * k.PPARTMIN;
        s.Set(x.InorganicPhosphorus, x.InorganicPhosphorus, 1);
        // What particulate phosphorus loses is split: the share PHDECOMP goes here, the rest to
        // the refractory dissolved form. The three phosphorus entries of that column add up to 1,
        // so the cycle conserves phosphorus.
        s.Set(x.InorganicPhosphorus, x.PartOrganicPhosphorus, -D * Kpp * k.PHDECOMP);
        s.Set(x.InorganicPhosphorus, x.DissOrganicPhosphorusNonRefr, -D * Kpn);
        s.Set(x.InorganicPhosphorus, x.DissOrganicPhosphorusRefr, -D * Kpr);
        s.Set(x.PartOrganicPhosphorus, x.PartOrganicPhosphorus, 1 + D * Kpp);
        s.Set(x.DissOrganicPhosphorusNonRefr, x.DissOrganicPhosphorusNonRefr, 1 + D * Kpn);
        s.Set(x.DissOrganicPhosphorusRefr, x.DissOrganicPhosphorusRefr, 1 + D * Kpr);
        s.Set(x.DissOrganicPhosphorusRefr, x.PartOrganicPhosphorus, -(1 - k.PHDECOMP) * D * Kpp);
        if (k.OXYGEN) {
            s.Set(x.Oxygen, x.PartOrganicPhosphorus, D * Kpp * k.OPMINRATIO * O);
            s.Set(x.Oxygen, x.DissOrganicPhosphorusNonRefr, D * Kpn * k.OPMINRATIO * O);
            // Evaluated from left to right in reals, so 32 / 12 contributes 2.667 and not the
            // integer quotient 2. This form goes through the carbon ratio, whereas the two entries
            // above use OPMINRATIO.
            s.Set(x.Oxygen, x.DissOrganicPhosphorusRefr, D * Kpr / k.FRATIOPC * 32 / 12 * O / (O + 0.5));
        }
        for (int i : {x.InorganicPhosphorus, x.PartOrganicPhosphorus, x.DissOrganicPhosphorusNonRefr,
                      x.DissOrganicPhosphorusRefr})
            s.b[i] = c[i];
    }
    if (k.NITROGEN) {
        const double Kn = th(k.TNITCOEF) * k.NITRIREF * O / (k.NITSATCO + c[x.Oxygen]);
        // With bacteria this path is off, because their uptake of non-refractory nitrogen further
        // down replaces it.
        const double Knr = k.PHYTO && !k.BACTERIA ? th(k.TMINNR) * k.NMINENR * Fr : 0;
        const double Kre = k.PHYTO ? th(k.TMINR) * k.NMINR * Fr : 0;
        const double Kp = th(k.NOPCOEF) * k.NOPREF;
        // Denitrification runs against oxygen: the factor is 1 at zero oxygen and one half where
        // oxygen equals DENSATCO.
        const double Kd = th(k.TDENCOEF) * k.DENITREF * k.DENSATCO / (k.DENSATCO + c[x.Oxygen]);
        const auto Om = [&](double K) { return D * K / k.FRATIONC * 32 / 12 * O / (O + 0.5); };
        // Nitrogen moves from ammonia to nitrite to nitrate, both steps at the rate Kn. Each loss
        // on a diagonal reappears as a negative entry in the next row.
        s.Set(x.Ammonia, x.Ammonia, 1 + D * Kn);
        if (!k.BACTERIA) s.Set(x.Ammonia, x.DissOrganicNitrogenNonRefr, -D * Knr);
        s.Set(x.Ammonia, x.DissOrganicNitrogenRefr, -D * Kre);
        s.Set(x.Ammonia, x.PartOrganicNitrogen, -D * Kp * k.PHDECOMP);
        s.Set(x.Nitrite, x.Nitrite, 1 + D * Kn);
        s.Set(x.Nitrite, x.Ammonia, -D * Kn);
        s.Set(x.Nitrate, x.Nitrate, 1 + D * Kd);
        s.Set(x.Nitrate, x.Nitrite, -D * Kn);
        s.Set(x.PartOrganicNitrogen, x.PartOrganicNitrogen, 1 + D * Kp);
        s.Set(x.DissOrganicNitrogenRefr, x.DissOrganicNitrogenRefr, 1 + D * Kre);
        s.Set(x.DissOrganicNitrogenRefr, x.PartOrganicNitrogen, -(1 - k.PHDECOMP) * D * Kp);
        s.Set(x.DissOrganicNitrogenNonRefr, x.DissOrganicNitrogenNonRefr, k.BACTERIA ? 1 : 1 + D * Knr);
        if (k.OXYGEN) {
            // The oxygen for nitrification is charged to the ammonia column; the step from nitrite
            // to nitrate adds no oxygen term of its own.
            s.Set(x.Oxygen, x.Ammonia, D * Kn * 4.5714288 * O);
            s.Set(x.Oxygen, x.Nitrate, -D * k.DENITRON * 1.25 * Kd);
            s.Set(x.Oxygen, x.PartOrganicNitrogen, Om(Kp));
            s.Set(x.Oxygen, x.DissOrganicNitrogenRefr, Om(Kre));
            if (!k.BACTERIA) s.Set(x.Oxygen, x.DissOrganicNitrogenNonRefr, Om(Knr));
        }
        for (int i : {x.Ammonia, x.Nitrate, x.Nitrite, x.PartOrganicNitrogen, x.DissOrganicNitrogenRefr,
                      x.DissOrganicNitrogenNonRefr})
            s.b[i] = c[i];
    }
    if (k.PHYTO) {
        const int p = x.Phytoplankton;
        // Zero stands in when nitrogen is not simulated, and LN is then 1, so growth is not
        // limited by a nutrient the model does not carry.
        const double a = k.NITROGEN ? c[x.Ammonia] : 0, n = k.NITROGEN ? c[x.Nitrate] : 0;
        const double LN = k.NITROGEN ? (a + n) / (k.NSATCONS + a + n) : 1;
        // With bacteria phosphorus does not limit growth through LP, but its uptake is still
        // booked and the cap in within still applies to it.
        const double LP = k.PHOSPHOR && !k.BACTERIA ? c[x.InorganicPhosphorus] / (k.PSATCONS + c[x.InorganicPhosphorus])
                                                    : 1;
        const double L = Steele(in.H, in.I, in.K, k.PHOTOIN);
        double mu = k.GROWMAXF *
                    ThorntonLessem(T, k.TFCONST1, k.TFCONST2, k.TFCONST3, k.TFCONST4, k.TFMIN, k.TOPTFMIN, k.TOPTFMAX,
                                   k.TFMAX) *
                    L * std::min(LN, LP);
        // This comes before the nutrient caps, so a cap can still bring mu down from Eps to
        // exactly 0 when a nutrient is absent.
        if (mu == 0 || anoxic) mu = Eps;
        const double ks = k.NSATCONS;
        // Share of the uptake taken from ammonia. Without nitrate it is ks * a / (a * ks) = 1,
        // without ammonia it is 0. The test in front avoids 0 / 0 when both are missing; the whole
        // uptake then counts as nitrate.
        const double P = a * n == 0 && ks * a == 0 ? 0 : a * n / ((ks + a) * (ks + n)) + ks * a / ((a + n) * (ks + n));
        // The part of respiration that does not depend on growth. At 22 degrees the exponential is
        // about 4.563.
        const double Rb = anoxic ? Eps : k.FENDREPC * std::exp(0.069 * T);
        // Growth takes of each nutrient, less what it returns of it in the
        // step, at most what the cell holds less a share of 1e-5 (the implicit
        // method: with the new phytoplankton, at most c / (1 - D mu)).
        const auto within = [&](int nutrient, double ratio, double share, double soluble) {
            // Net need per unit of growth: uptake minus the soluble release that rises with
            // growth. The release through Rb goes on without growth and is counted in returned.
            const double perGrowth = ratio * (share - soluble * (k.PHOTORES + k.EXCRCONS * (1 - L)));
            const double returned = ratio * soluble * Rb;
            // A negative starting concentration counts as nothing held, so it cannot turn the cap
            // negative.
            const double held = std::max(0.0, c[nutrient] * (1 - 1e-5));
            // If growth returns at least what it takes, or there is no phytoplankton, no cap is
            // needed. As an example, with held 0.3, perGrowth 0.18, returned 0, c[p] 1.2 and D
            // 1/12 the cap is 0.3 / (0.516 / 12) = 6.98 per day. Phytoplankton then reaches 1.2 /
            // (1 - 0.581) = 2.87, and its uptake is just the 0.3 held.
            if (perGrowth > 0 && c[p] > 0)
                mu = std::min(mu, (held + D * c[p] * returned) / (D * (perGrowth * c[p] + held)));
        };
        // Each call can only lower mu, and perGrowth does not depend on mu, so the order of the
        // three calls does not matter.
        if (k.PHOSPHOR) within(x.InorganicPhosphorus, k.FRATIOPC, 1, k.FSOLEXCR);
        if (k.NITROGEN) {
            within(x.Ammonia, k.FRATIONC, P, k.FSOLEXCR);
            // The soluble share is 0 because soluble nitrogen is released as ammonia, never as
            // nitrate.
            within(x.Nitrate, k.FRATIONC, 1 - P, 0);
        }
        // R, Ex and Mo depend on mu and so have to follow the caps; computed earlier, they would
        // belong to a growth rate that is not used.
        const double R = Rb + k.PHOTORES * mu;
        const double Ex = k.EXCRCONS * mu * (1 - L);
        // Without growth at all the mortality is its maximum.
        const double Mo = mu == 0 ? k.FMORTMAX : k.FMORTMAX * (c[p] / mu) / (k.FMORTCON + c[p] / mu);
        s.Set(p, p, 1 + D * (R + Ex + Mo - mu));
        if (k.PHOSPHOR) {
            const double Pex = (R + Ex) * k.FRATIOPC;
            // The release R + Ex is split three ways: FSOLEXCR to the inorganic form, FDISSDON of
            // the rest to the dissolved one, the remainder to particles together with all the
            // mortality. The entries add up to FRATIOPC times the net growth, which keeps total
            // phosphorus constant.
            s.Set(x.PartOrganicPhosphorus, p, -D * ((1 - k.FDISSDON) * (1 - k.FSOLEXCR) * Pex + Mo * k.FRATIOPC));
            s.Set(x.DissOrganicPhosphorusNonRefr, p, -D * (1 - k.FSOLEXCR) * Pex * k.FDISSDON);
            // Uptake less the soluble share of the release.
            s.Set(x.InorganicPhosphorus, p, D * (k.FRATIOPC * mu - Pex * k.FSOLEXCR));
        }
        if (k.NITROGEN) {
            const double Nex = (R + Ex) * k.FRATIONC;
            s.Set(x.Ammonia, p, D * (P * k.FRATIONC * mu - Nex * k.FSOLEXCR));
            s.Set(x.PartOrganicNitrogen, p, -D * ((1 - k.FDISSDON) * (1 - k.FSOLEXCR) * Nex + Mo * k.FRATIONC));
            s.Set(x.DissOrganicNitrogenNonRefr, p, -D * (1 - k.FSOLEXCR) * Nex * k.FDISSDON);
            s.Set(x.Nitrate, p, D * (1 - P) * k.FRATIONC * mu);
        }
        if (k.OXYGEN) {
            // In an anoxic cell all four terms become Eps, and the entry is D * (Eps - 3 * Eps) =
            // -2 * D * Eps.
            const double Ono3 = anoxic ? Eps : k.NITROGEN ? (1 - P) * mu * k.NITONRAT * k.FRATIONC : 0;
            const double Opo4 = anoxic ? Eps : k.PHOSPHOR && !k.BACTERIA ? mu * k.PHOSOPRAT * k.FRATIOPC : 0;
            const double Oph = anoxic ? Eps : mu * k.PHOTOSOC;
            const double Ors = anoxic ? Eps : R * k.PHOTOSOC;
            s.Set(x.Oxygen, p, D * (Ors - Oph - Ono3 - Opo4));
        }
        s.b[p] = c[p];
    }
    // Declared outside the block because ciliate grazing uses the same factor. Without zooplankton
    // it stays 0 and ciliates graze nothing.
    double Tz = 0;
    if (k.ZOO) {
        const int z = x.Zooplankton;
        Tz = ThorntonLessem(T, k.TZCONST1, k.TZCONST2, k.TZCONST3, k.TZCONST4, k.TZMIN, k.TOPTZMIN, k.TOPTZMAX, k.TZMAX);
        const double Rz = k.ZREFRESP * Tz;
        const double phy = c[x.Phytoplankton];
        if (k.BACTERIA) {
            const double cil = c[x.Ciliate];
            // Saturating intake of the food above a threshold. Zero or negative A means no intake,
            // which also keeps the quotient from turning negative.
            const auto F = [](double A, double Kf) { return A > 0 ? A / (Kf + A) : 0.0; };
            const double Gp = F(k.EFFCAPHI * phy - k.GRAZFITOMIN, k.INGCONSZ) * Tz * k.PHYRATING * k.ZINGMAX;
            // Ciliates are grazed out of the ingestion capacity that phytoplankton grazing leaves
            // over, so Gp has to be known first.
            const double Gc = (k.ZINGMAX - Gp) * (1 - k.PHYRATING) * F(k.EFFCAPCIL * cil - k.GRAZCILMIN, k.INGCONSZ) * Tz;
            double G = Gp * k.ZOPHYASS + Gc * k.ZOCILASS;
            if (G == 0) G = Eps;
            // Mortality falls as food rises and jumps to MAXMORTZ at or below GRAZFITOMIN. That
            // branch also keeps an empty cell from dividing by 0.
            const double Mz = phy + cil > k.GRAZFITOMIN ? k.MORTZCOEF / (phy + cil) + k.MINMORTZ : k.MAXMORTZ;
            const double Ez = std::pow(k.ZEXCCONS, T) * k.ZEXCFAC;
            const double EzN = Ez * k.ZRATIONC, EzP = Ez * k.ZRATIOPC;
            s.Set(z, z, 1 + D * (Ez + Mz - G));
            // Prey loses the whole intake, while zooplankton gains just the assimilated part in G.
            // The difference shows up in ON and OP.
            s.Set(x.Ciliate, z, D * Gc);
            s.Set(x.Phytoplankton, z, D * Gp);
            // The food's nitrogen less what zooplankton keeps of it at its own
            // ratio goes to the particulate form; no predation in this regime.
            const double ON = Gp * (k.FRATIONC - k.ZOPHYASS * k.ZRATIONC) + Gc * (k.CRATIONC - k.ZOCILASS * k.ZRATIONC);
            s.Set(x.Ammonia, z, -D * EzN * k.FSOLEXCR);
            s.Set(x.DissOrganicNitrogenNonRefr, z, -D * (1 - k.FSOLEXCR) * EzN * k.FDISSDON);
            s.Set(x.PartOrganicNitrogen, z, -D * ((1 - k.ZDISSDON) * (1 - k.ZSOLEXCR) * EzN + ON + Mz * k.ZRATIONC));
            if (k.PHOSPHOR) {
                // Ciliates carry no phosphorus.
                const double OP = Gp * (k.FRATIOPC - k.ZOPHYASS * k.ZRATIOPC) - Gc * k.ZOCILASS * k.ZRATIOPC;
                s.Set(x.InorganicPhosphorus, z, -D * EzP * k.FSOLEXCR);
                s.Set(x.DissOrganicPhosphorusNonRefr, z, -D * (1 - k.FSOLEXCR) * EzP * k.FDISSDON);
                s.Set(x.PartOrganicPhosphorus, z, -D * ((1 - k.ZDISSDON) * (1 - k.ZSOLEXCR) * EzP + OP + Mz * k.ZRATIOPC));
            }
            if (k.OXYGEN) s.Set(x.Oxygen, z, D * Rz * k.PLANK_OC_RAT);
        } else {
            const double EzN = Rz * k.ZRATIONC, EzP = Rz * k.ZRATIOPC;
            const double PdN = k.ZPREDMOR * k.ZRATIONC, PdP = k.ZPREDMOR * k.ZRATIOPC;
            // Growth approaches GROWMAXZ * Tz as phytoplankton rises above the threshold, and is
            // exactly 0 at or below it.
            double G = phy > k.GRAZFITOMIN ? k.GROWMAXZ * Tz * (1 - std::exp(-k.IVLEVCON * (phy - k.GRAZFITOMIN))) : 0;
            double Oz = Rz * k.ZOCRATIO;
            if (anoxic) G = Oz = Eps;
            s.Set(z, z, 1 + D * (Rz + k.ZPREDMOR - G));
            // G is growth after assimilation, so the phytoplankton eaten is larger: an efficiency
            // of 0.5 would remove 2 units for each unit gained.
            s.Set(x.Phytoplankton, z, D * G / k.ASS_EFIC);
            if (k.NITROGEN) {
                // The nitrogen of the phytoplankton eaten less what zooplankton keeps.
                const double ON = G / k.ASS_EFIC * k.FRATIONC - G * k.ZRATIONC;
                s.Set(x.Ammonia, z, -D * (EzN + PdN) * k.FSOLEXCR);
                s.Set(x.DissOrganicNitrogenNonRefr, z, -D * (1 - k.FSOLEXCR) * (EzN + PdN) * k.FDISSDON);
                s.Set(x.PartOrganicNitrogen, z, -D * ((1 - k.FDISSDON) * (EzN + PdN) * (1 - k.FSOLEXCR) + ON));
            }
            if (k.PHOSPHOR) {
                const double OP = G / k.ASS_EFIC * k.FRATIOPC - G * k.ZRATIOPC;
                s.Set(x.InorganicPhosphorus, z, -D * (EzP + PdP) * k.FSOLEXCR);
                s.Set(x.DissOrganicPhosphorusNonRefr, z, -D * (1 - k.FSOLEXCR) * (EzP + PdP) * k.FDISSDON);
                s.Set(x.PartOrganicPhosphorus, z, -D * ((1 - k.FDISSDON) * (EzP + PdP) * (1 - k.FSOLEXCR) + OP));
            }
            if (k.OXYGEN) s.Set(x.Oxygen, z, D * Oz);
        }
        s.b[z] = c[z];
    }
    if (k.BACTERIA) {
        const int b = x.Bacteria;
        const double Tb =
            ThorntonLessem(T, k.TBCONST1, k.TBCONST2, k.TBCONST3, k.TBCONST4, k.TBMIN, k.TOPTBMIN, k.TOPTBMAX, k.TBMAX);
        const auto U = [&](double sub) { return Tb * k.BMAXUPTA * sub / (k.BACNCONS + sub); };
        const double don = c[x.DissOrganicNitrogenNonRefr], pon = c[x.PartOrganicNitrogen];
        const double Ud = don > k.BACMINSUB ? U(don) : 0, Up = pon > k.BACMINSUB ? U(pon) : 0;
        // Ammonia uptake stops when both organic forms are at or below the minimum; one of them
        // above it is enough to keep it going.
        const double Ua = don <= k.BACMINSUB && pon <= k.BACMINSUB ? 0 : U(c[x.Ammonia]);
        // Organic nitrogen becomes biomass through SRATIONC, ammonia through BRATIONC. Respiration
        // and mortality count against both.
        s.Set(b, b, 1 + D * (k.BARESPCO + k.NATMORB - ((Ud + Up) / k.SRATIONC + Ua / k.BRATIONC)));
        s.Set(x.PartOrganicNitrogen, b, D * (Up - k.BRATIONC * k.NATMORB));
        // What the bacteria do not keep of the organic nitrogen they take up is ammonia.
        s.Set(x.Ammonia, b, D * (Ua - k.BARESPCO * k.BRATIONC - (Ud + Up) * (1 - k.BRATIONC / k.SRATIONC)));
        s.Set(x.DissOrganicNitrogenNonRefr, b, D * Ud);
        s.b[b] = c[b];
    }
    if (k.CILIATE) {
        const int ci = x.Ciliate;
        const double bac = c[x.Bacteria];
        // The grazing threshold applies to the captured part of the bacteria, the mortality
        // threshold below to their whole concentration.
        const double Ab = k.EFFCAPBA * bac - k.GRAZBACMIN;
        const double Gb = (Ab > 0 ? Ab / (k.INGCONSC + Ab) : 0) * k.CINGMAX * Tz;
        const double Mc = bac > k.GRAZBACMIN ? k.MORTCICOEF / bac + k.MINMORTCI : k.MAXMORTCI;
        double Gc = Gb * k.CILBACASS;
        if (Gc == 0) Gc = Eps;
        const double Ec = std::pow(k.CEXCCONS, T) * k.CEXCFAC;
        s.Set(ci, ci, 1 + D * (Ec + Mc - Gc));
        s.Set(x.Bacteria, ci, D * Gb);
        if (k.OXYGEN) s.Set(x.Oxygen, ci, D * k.CREFRESP * Tz * k.PLANK_OC_RAT);
        s.Set(x.PartOrganicNitrogen, ci,
              -D * (Gb * k.BRATIONC - Gb * k.CILBACASS * k.CRATIONC + Mc * k.CRATIONC +
                    (1 - k.ZSOLEXCR) * Ec * k.CRATIONC * (1 - k.ZDISSDON)));
        s.Set(x.Ammonia, ci, -D * Ec * k.CRATIONC * k.ZSOLEXCR);
        s.Set(x.DissOrganicNitrogenNonRefr, ci, -D * (1 - k.ZSOLEXCR) * Ec * k.CRATIONC * k.ZDISSDON);
        s.b[ci] = c[ci];
    }
    if (k.AGE) {
        s.Set(x.Age, x.Age, 1);
        // The right-hand side adds the step in days to an identity row, so age grows by one per
        // day in any cell.
        s.b[x.Age] = c[x.Age] + D;
    }
    if (k.LARVAE) {
        const double age = c[x.Age];
        // The length has two straight pieces: 5 + 11 * 0.45454547 = 10 at day 11, but 11 just
        // after it. At day 46 it is 11 + 35 * 0.71428573 = 36.
        const double L = age <= 11 ? 5 + age * 0.45454547 : 11 + (age - 11) * 0.71428573;
        const double W = std::exp(3.78 * std::log(L) - 2.95);
        // Decay sits on the diagonal and growth on the right-hand side, where it multiplies the
        // concentration at the start of the step.
        s.Set(x.Larvae, x.Larvae, 1 + D * (1.073 / std::pow(W, -0.353) / 86400));
        s.b[x.Larvae] = (1 + D * (0.1344 / std::pow(W, 0.061) / 86400)) * c[x.Larvae];
    }
    return s;
}

class ModuleWaterQualityKinetics : public WaterQualityTest {
protected:
    // Builds the model (solved implicitly, so that the right-hand side stays as
    // assembled), steps one cell and compares its whole system.
    void Check(const std::string& switches, const Masses& m = {}, const Inputs& in = {},
               const std::string& constants = "") {
        // Lets a test call Check repeatedly: the earlier instance is killed first, so that Start
        // builds a fresh one with the new switches.
        if (Wq) {
            int stat = -1;
            WQ::Kill_WaterQuality(Wq, &stat);
        }
        Start(SwitchLines(switches) + "IMPLICIT : 1\nDTSECONDS : 7200\n" + constants);
        Cells cells(N());
        const WQ::WQPropertyIndex& x = X();
        const std::pair<int, double> values[] = {
            {x.Ammonia, m.Ammonia}, {x.Nitrate, m.Nitrate}, {x.Nitrite, m.Nitrite}, {x.PartOrganicNitrogen, m.PON},
            {x.DissOrganicNitrogenRefr, m.DONre}, {x.DissOrganicNitrogenNonRefr, m.DONnr},
            {x.PartOrganicPhosphorus, m.POP}, {x.DissOrganicPhosphorusRefr, m.DOPre},
            {x.DissOrganicPhosphorusNonRefr, m.DOPnr}, {x.InorganicPhosphorus, m.IP},
            {x.Phytoplankton, m.Phyto}, {x.Zooplankton, m.Zoo}, {x.Larvae, m.Larvae}, {x.Age, m.Age},
            {x.Bacteria, m.Bacteria}, {x.Ciliate, m.Ciliate}, {x.Oxygen, m.Oxygen}, {x.BOD, m.BOD}};
        std::vector<double> c(N() + 1, 0.0);
        for (const auto& [index, value] : values) {
            // Variables that the switches leave out have no index, and writing them would leave
            // the arrays.
            if (index == NullInt) continue;
            cells.Mass(index, 1) = static_cast<float>(value);
            // Read back after the rounding to float, so that Expected starts from the very numbers
            // the model gets.
            c[index] = cells.Mass(index, 1);
        }
        cells.Temperature(1) = in.T;
        cells.Salinity(1) = in.S;
        cells.Radiation(1) = in.I;
        cells.Extinction(1) = in.K;
        cells.Thickness(1) = in.H;
        int stat = -1;
        cells.Run(Wq, &stat);
        // A fatal assertion leaves Check, not the calling test, whose later lines still run.
        ASSERT_EQ(stat, SUCCESS_);
        // The array cells ends with this call; After keeps the masses of the step for the tests.
        After = cells.Mass;
        const System s = Expected(K(), x, c, in);
        for (int i = 1; i <= N(); ++i) {
            for (int j = 1; j <= N(); ++j) {
                const auto e = s.M.find({i, j});
                // Entries missing from the table must be exactly 0, which catches a process that
                // writes outside its own cells of the matrix. Listed ones get a relative
                // tolerance, as the two sides round differently; 1e-30 covers expected zeros.
                if (e == s.M.end())
                    EXPECT_EQ(Wq->Matrix(i, j), 0.0) << "no process owns " << i << "," << j;
                else
                    EXPECT_NEAR(Wq->Matrix(i, j), e->second, 2e-6 * std::fabs(e->second) + 1e-30) << i << "," << j;
            }
            // Every simulated variable needs a right-hand side in Expected. The check also keeps
            // at() from throwing below.
            ASSERT_TRUE(s.b.count(i)) << i;
            EXPECT_NEAR(Wq->IndependentTerm(i), s.b.at(i), 2e-6 * std::fabs(s.b.at(i))) << i;
        }
    }
    double M(int i, int j) const { return Wq->Matrix(i, j); }
    double D() const { return K().DTDay; }
    Array2D<float> After;
};

// Every process with and without bacteria, oxygen held at saturation, the
// phosphorus cycle without nitrogen and the anoxic cell.
TEST_F(ModuleWaterQualityKinetics, TheCellSystemIsTheProcessesTables) {
    // Sets the mortalities that depend on food. Where the default cell is above the grazing
    // minimum, zooplankton gets 0.01 / (1.2 + 0.3) + 0.02 = 0.0267 and ciliates 0.01 / 0.5 + 0.02
    // = 0.04.
    const std::string loop = "MORTZCOEF : 0.01\nMINMORTZ : 0.02\nMORTCICOEF : 0.01\nMINMORTCI : 0.02\n";
    struct Case {
        const char* Switches;
        Masses Cell;
        std::string Constants;
    };
    Masses anoxic;
    anoxic.Oxygen = 0.00005;
    const Case cases[] = {
        {"NITROGEN PHOSPHOR PHYTO ZOO OXYGEN BOD AGE LARVAE", {}, ""},
        {"NITROGEN PHOSPHOR PHYTO ZOO BACTERIA CILIATE OXYGEN BOD", {}, loop},
        {"NITROGEN PHOSPHOR PHYTO ZOO BACTERIA CILIATE", {}, loop},
        {"NITROGEN PHOSPHOR PHYTO ZOO OXYGEN BOD", anoxic, ""},
        {"PHOSPHOR PHYTO", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Switches);
        Check(c.Switches, c.Cell, {}, c.Constants);
    }
    // Oxygen off: the cell holds the saturation value.
    EXPECT_EQ(After(X().Oxygen, 1), ModuleNumericTools::OxygenSaturation(22.0f, 35.0f));
}

TEST_F(ModuleWaterQualityKinetics, PhytoplanktonEdges) {
    const char* sw = "NITROGEN PHOSPHOR PHYTO OXYGEN";
    // Darkness: no growth, mortality at its maximum.
    Inputs dark;
    // Without light Steele gives exp(0) - exp(0) = 0, so growth becomes Eps and c / mu is so large
    // that mortality equals FMORTMAX within the tolerance.
    dark.I = 0.0f;
    Check(sw, {}, dark);
    EXPECT_EQ(Wq->LightLimitation, 0.0f);
    EXPECT_EQ(Wq->GrossGrowthRate, 0.0f);
    // This index also serves the checks below, because each of them starts the model with the same
    // switches.
    const int p = X().Phytoplankton;
    EXPECT_NEAR(M(p, p), 1 + D() * (K().FENDREPC * std::exp(0.069 * 22) + K().FMORTMAX), 1e-6);
    // No ammonia and no nitrate: no growth and no uptake at all (not even of
    // size eps, which would take the nitrate below 0); mortality at its maximum.
    Masses starved;
    // With both forms at 0 the uptake counts as nitrate, and the cap with nothing held brings mu
    // to exactly 0, hence the exact comparison of the nitrate entry.
    starved.Ammonia = starved.Nitrate = 0;
    Check(sw, starved);
    EXPECT_EQ(Wq->NutrientLimitation, 0.0f);
    EXPECT_EQ(M(X().Nitrate, p), 0.0);
    EXPECT_NEAR(M(p, p), 1 + D() * (K().FENDREPC * std::exp(0.069 * 22) + K().FMORTMAX), 1e-6);
    // Ammonia alone: all uptake from ammonia.
    Masses ammonia;
    ammonia.Nitrate = 0;
    Check(sw, ammonia);
    EXPECT_EQ(M(X().Nitrate, p), 0.0);
    // Oxygen at the minimum: phytoplankton only dies.
    Masses anoxic;
    anoxic.Oxygen = 0.0001;
    Check(sw, anoxic);
    // With D at 1/12 the expected value is about -1.7e-17, so the tolerance has to be far smaller
    // than usual to tell it from 0.
    EXPECT_NEAR(M(X().Oxygen, p), -2 * D() * Eps, 1e-22);
    // At the ends of the temperature range the factor is K1 and K4.
    Inputs cold, hot;
    // At either end one curve gives its end constant while the other is close to 1 but not equal
    // to it, which explains the tolerance of 1e-4.
    cold.T = 4.0f;
    hot.T = 37.0f;
    Check(sw, {}, cold);
    EXPECT_NEAR(Wq->TemperatureLimitation, K().TFCONST1, 1e-4);
    Check(sw, {}, hot);
    EXPECT_NEAR(Wq->TemperatureLimitation, K().TFCONST4, 1e-4);
}

TEST_F(ModuleWaterQualityKinetics, NegativeGrowthStops) {
    // The negative maximum makes growth negative. It takes light and some nutrient as well, since
    // a zero limitation would hide the sign; hence the ammonia below.
    Start(SwitchLines("NITROGEN PHYTO EXPLICIT") + "GROWMAXF : -1\n");
    Cells cells(N());
    cells.Mass(X().Ammonia, 1) = 1.0f;
    EXPECT_STOP(cells.Run(Wq), "Subroutine WQPhytoplankton; module ModuleWaterQuality. ERR01.");
    // The stop must not leave the instance locked, or later calls on the handle would find it
    // busy.
    EXPECT_EQ(ReadyState(&Wq->Header), IDLE_);
}

// A negative light factor warns and the cell goes on without growth.
TEST_F(ModuleWaterQualityKinetics, LightFactor) {
    struct Case {
        float H, I, K, Iopt;
        double Expected;
    };
    const double e = 2.7182817;
    const Case cases[] = {
        {2.0f, 150.0f, 0.4f, 121.0f, Steele(2.0, 150.0, 0.4, 121.0)},
        {2.0f, 0.0f, 0.4f, 121.0f, 0.0},
        // No extinction over the layer: the limit of the layer average.
        {0.0f, 121.0f, 0.4f, 121.0f, e * std::exp(-1.0)},
        {2.0f, 242.0f, 0.0f, 121.0f, e * 2 * std::exp(-2.0)},
    };
    for (const Case& c : cases) {
        const float f = WQ::WQPhytoLightLimitationFactor(c.H, c.I, c.K, c.Iopt);
        EXPECT_TRUE(std::isfinite(f));
        EXPECT_NEAR(f, c.Expected, 1e-6);
    }
    // Checked before the negative case: zero light and zero extinction are ordinary input and
    // print nothing.
    EXPECT_EQ(Output().Out(), "");
    Inputs negative;
    negative.I = -50.0f;
    Check("NITROGEN PHYTO", {}, negative);
    // The same formula without the clamp, about -1.045 here. The message has to show this raw
    // value, although the factor is then set to zero.
    const double f = 2.7182817 / 0.8 * (std::exp(50.0 / 121 * std::exp(-0.8)) - std::exp(50.0 / 121));
    ASSERT_LT(f, 0);
    const std::vector<std::string> lines = Output().OutLines();
    ASSERT_EQ(lines.size(), 6u);
    const std::string head = " Light Limitation Factor negative ";
    EXPECT_EQ(lines[0].substr(0, head.size()), head);
    EXPECT_NEAR(std::stod(lines[0].substr(head.size())), f, 1e-5 * std::fabs(f));
    EXPECT_EQ(lines[1], " Set to zero");
    EXPECT_EQ(lines[2], " Function WQPhytoLightLimitationFactor - WRN01");
    // Counted with the run's warnings.
    EXPECT_TRUE(lines[4].starts_with(" WARNING; INTERNAL; The light limitation factor of the phytoplankton came out "
                                     "negative, "))
        << lines[4];
    // One step over one cell counts one warning, although the message takes several lines of
    // output.
    EXPECT_EQ(ModuleEnterData::WarningCount(), 1);
    EXPECT_EQ(Wq->LightLimitation, 0.0f);
}

TEST_F(ModuleWaterQualityKinetics, ConsumerEdges) {
    const std::string sw = "NITROGEN PHOSPHOR PHYTO ZOO BACTERIA CILIATE OXYGEN";
    // No phytoplankton and no ciliates: no food, eps growth, maximum mortality.
    Masses hungry;
    // Captured food minus the threshold is not positive for either prey, so both intakes are 0 and
    // the growth is Eps, too small to show in the diagonal.
    hungry.Phyto = hungry.Ciliate = 0;
    Check(sw, hungry);
    const int z = X().Zooplankton;
    const double Ez = std::pow(K().ZEXCCONS, 22.0) * K().ZEXCFAC;
    EXPECT_NEAR(M(z, z), 1 + D() * (Ez + K().MAXMORTZ), 1e-6);
    // Both organic substrates at most the minimum: bacteria take up nothing.
    Masses lean;
    // One substrate lies below the minimum and the other right at it, which pins the comparison as
    // strict. Ammonia uptake must stop as well, leaving respiration as the sole term in the
    // ammonia entry.
    lean.DONnr = 0.005;
    lean.PON = 0.01;
    Check(sw, lean);
    const int b = X().Bacteria;
    EXPECT_NEAR(M(b, b), 1 + D() * (K().BARESPCO + K().NATMORB), 1e-6);
    EXPECT_NEAR(M(X().Ammonia, b), -D() * K().BARESPCO * K().BRATIONC, 1e-7);
    // Bacteria at exactly the grazing minimum: maximum ciliate mortality.
    Masses scarce;
    scarce.Bacteria = 0.045;
    Check(sw, scarce);
    const int ci = X().Ciliate;
    const double Ec = std::pow(K().CEXCCONS, 22.0) * K().CEXCFAC;
    EXPECT_NEAR(M(ci, ci), 1 + D() * (Ec + K().MAXMORTCI), 1e-6);
    // Without bacteria, phytoplankton at the grazing minimum is not grazed.
    Masses thin;
    thin.Phyto = 0.045;
    Check("NITROGEN PHYTO ZOO", thin);
    // Fetched again through X(), not through z, because this Check used other switches and the
    // variables may be numbered differently.
    const double Tz = Wq->ZooTemperatureFactor;
    EXPECT_NEAR(M(X().Zooplankton, X().Zooplankton), 1 + D() * (K().ZREFRESP * Tz + K().ZPREDMOR), 1e-7);
    EXPECT_EQ(M(X().Phytoplankton, X().Zooplankton), 0.0);
}

// Ciliates carry no phosphorus: zooplankton that grazes them builds its own
// from what it returns of its other food, and the step goes on.
TEST_F(ModuleWaterQualityKinetics, GrazedCiliatesCarryNoPhosphorus) {
    // Full capture of ciliates raises the part of the intake that brings no phosphorus, and this
    // pulls OP down. The entry must stay negative, that is, zooplankton still gives particulate
    // phosphorus back.
    Check("NITROGEN PHOSPHOR PHYTO ZOO BACTERIA CILIATE", {}, {}, "ZOCILASS : 0.3\nEFFCAPCIL : 1\n");
    EXPECT_LT(M(X().PartOrganicPhosphorus, X().Zooplankton), 0.0);
}

TEST_F(ModuleWaterQualityKinetics, AgeAndLarvae) {
    // A step of 21600 seconds is 0.25 days, a number that float holds exactly, so the ages can be
    // compared without a tolerance.
    Start(SwitchLines("AGE LARVAE EXPLICIT") + "DTSECONDS : 21600\n");
    Cells cells(N());
    cells.Mass(X().Larvae, 1) = 2.0f;
    cells.Run(Wq);
    EXPECT_EQ(cells.Mass(X().Age, 1), 0.25f);
    cells.Run(Wq);
    EXPECT_EQ(cells.Mass(X().Age, 1), 0.5f);
    // The length jumps from 10 to 11 past 11 days; at 46 days it is 36.
    const auto loss = [](double L) {
        const double W = std::exp(3.78 * std::log(L) - 2.95);
        return 1 + 0.25 * (1.073 / std::pow(W, -0.353) / 86400);
    };
    // The larvae coefficients use the age at the start of the step. At 11.01 the length is 11 +
    // 0.01 * 0.71428573 = 11.00714, on the second piece.
    for (const auto& [age, length] : std::vector<std::pair<float, double>>{{11.0f, 10.0}, {11.01f, 11.00714}, {46.0f, 36.0}}) {
        cells.Mass(X().Age, 1) = age;
        cells.Run(Wq);
        EXPECT_NEAR(Wq->Matrix(X().Larvae, X().Larvae), loss(length), 1e-6) << age;
    }
    // Drops earlier output so that the stop's own line can be compared alone. Age 46 above still
    // passes, while 46.5 stops the run.
    Output().Clear();
    cells.Mass(X().Age, 1) = 46.5f;
    EXPECT_STOP(cells.Run(Wq), "WQLarvae - ModuleWaterQuality - ERR01");
    EXPECT_EQ(Output().OutLines(), std::vector<std::string>{" Larvae to OLD...."});
}

TEST_F(ModuleWaterQualityKinetics, BodDecaysAtTheOxygenMinimum) {
    Masses anoxic;
    anoxic.Oxygen = 0.0;
    Check("NITROGEN OXYGEN BOD", anoxic);
    // The temperature exponent is 22 - 20 = 2. Oxygen is 0, so the denominator is BODOSSAT alone
    // and the numerator has the floor MINOXYGEN.
    const double Kb = std::pow(K().BODCOEF, 2.0) * K().BODREF * K().MINOXYGEN / K().BODOSSAT;
    EXPECT_NEAR(M(X().BOD, X().BOD), 1 + D() * Kb, 2e-7);
    // Decay this slow could vanish within the tolerance above. The strict comparison makes sure
    // that the floor was used, since raw oxygen would give exactly 1.
    EXPECT_GT(M(X().BOD, X().BOD), 1.0);
}

}  // namespace
