// The process routines of the water-quality model. Every rate is per day and
// enters the cell system multiplied by the time step in days; every entry is
// assigned (never accumulated) by the one routine that owns it:
//   Matrix(i, i)  = 1 + DTDay x (first-order loss rate of i)
//   Matrix(i, j)  = -DTDay x (rate at which j feeds i) for a gain,
//                   +DTDay x (rate at which i is consumed in proportion to j)
//   IndependentTerm(i) = the concentration of i at the start of the step.
#include "surface/WaterQualityKinetics.h"

#include "foundation/EnterDataErrors.h"
#include "foundation/Format.h"
#include "foundation/NumericTools.h"
#include "foundation/Runtime.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace ModuleWaterQuality {

using namespace tidra;

namespace {

// In place of zero where a later division must stay finite or a term is meant to vanish.
constexpr float Epsilon = 1.0101011e-16f;
constexpr float E = 2.7182817f;
// The share of what a cell holds that an uptake leaves in it, so that the
// rounding of the step never takes a concentration below 0.
constexpr double Reserve = 1e-5;

// The concentrations of the cell as they stand in the mass array, the entries
// of the system and the cell's inputs.
struct Cell {
    WaterQualityInstance& me;
    int cell;
    const WQData& k = me.Data;
    const WQPropertyIndex& x = me.PropertyIndex;
    const float D = me.Data.DTDay;
    const float T = me.Temperature(cell);

    float c(int variable) const { return me.Mass(variable, cell); }
    // Diagonals are formed as 1 + D x in 8-byte reals: in 4-byte reals the
    // loss of a variable would be rounded to 1e-7 of 1, not of itself, and
    // over many steps differ from what its products gain.
    void Set(int i, int j, double value) const { me.Matrix(i, j) = value; }
    void Own(int i, float value) const { me.IndependentTerm(i) = value; }
    // The oxygen concentration bounded below by MINOXYGEN.
    float BoundedOxygen() const { return std::max(c(x.Oxygen), k.MINOXYGEN); }
    // What the cell holds of a variable for the uptakes of the step: its
    // concentration less the loss of its own, which the explicit and
    // semi-implicit methods take from the old value as well; never below 0.
    // The variable's own routine has assigned its diagonal already.
    double Held(int variable) const {
        const double ownLoss = k.IMPLICIT ? 0.0 : std::max(me.Matrix(variable, variable) - 1.0, 0.0);
        return std::max(0.0, (1.0 - ownLoss) * c(variable) * (1.0 - Reserve));
    }
};

// theta to the power (T - 20).
float Theta(float theta, float T) { return std::pow(theta, T - 20.0f); }

// The two-sided temperature curve of Thornton and Lessem.
float TemperatureFactor(float T, float K1, float K2, float K3, float K4, float Tmin, float Topt1, float Topt2,
                        float Tmax) {
    const float k1 = std::log(K2 * (1.0f - K1) / (K1 * (1.0f - K2))) / (Topt1 - Tmin);
    const float k2 = std::log(K3 * (1.0f - K4) / (K4 * (1.0f - K3))) / (Tmax - Topt2);
    const float e1 = std::exp(k1 * (T - Tmin));
    const float e2 = std::exp(k2 * (Tmax - T));
    return (K1 * e1 / (1.0f + K1 * (e1 - 1.0f))) * (K4 * e2 / (1.0f + K4 * (e2 - 1.0f)));
}

// ---------------------------------------------------------------------------
// Oxygen, BOD, age and larvae.

void WQOxygenSaturation(const Cell& c) {
    const float saturation = ModuleNumericTools::OxygenSaturation(c.T, c.me.Salinity(c.cell));
    c.me.Mass(c.x.Oxygen, c.cell) = saturation;
    c.Set(c.x.Oxygen, c.x.Oxygen, 1.0f);
    c.Own(c.x.Oxygen, saturation);
}

void WQOxygen(const Cell& c) {
    c.Set(c.x.Oxygen, c.x.Oxygen, 1.0f);
    c.Own(c.x.Oxygen, c.c(c.x.Oxygen));
}

void WQBOD(const Cell& c) {
    const WQData& k = c.k;
    const float Kb = Theta(k.BODCOEF, c.T) * k.BODREF * c.BoundedOxygen() / (k.BODOSSAT + c.c(c.x.Oxygen));
    c.Set(c.x.BOD, c.x.BOD, 1.0 + c.D * Kb);
    if (k.OXYGEN) c.Set(c.x.Oxygen, c.x.BOD, c.D * Kb);
    c.Own(c.x.BOD, c.c(c.x.BOD));
}

void WQAge(const Cell& c) {
    c.Set(c.x.Age, c.x.Age, 1.0f);
    c.Own(c.x.Age, c.c(c.x.Age) + c.D);
}

void WQLarvae(const Cell& c) {
    const float a = c.c(c.x.Age);
    if (a > 46.0f) {
        WriteLine("Larvae to OLD....");
        Stop("WQLarvae - ModuleWaterQuality - ERR01");
    }
    const float L = a <= 11.0f ? 5.0f + a * 0.45454547f : 11.0f + (a - 11.0f) * 0.71428573f;
    const float W = std::exp(3.78f * std::log(L) - 2.95f);
    const float Gl = 0.1344f / std::pow(W, 0.061f) / 86400.0f;
    const float Ml = 1.073f / std::pow(W, -0.353f) / 86400.0f;
    c.Set(c.x.Larvae, c.x.Larvae, 1.0 + c.D * Ml);
    c.Own(c.x.Larvae, (1.0f + c.D * Gl) * c.c(c.x.Larvae));
}

// ---------------------------------------------------------------------------
// Nitrogen and phosphorus cycles.

// The phytoplankton factor that scales the mineralisation of dissolved organic matter.
float Regulation(const Cell& c) {
    const float p = c.c(c.x.Phytoplankton);
    return p / (c.k.FREGSATC + p);
}

// Oxygen consumed by the mineralisation of organic matter at the rate K.
float MineralisationOxygen(const Cell& c, float K, float ratio) {
    const float O = c.BoundedOxygen();
    return c.D * K / ratio * 32.0f / 12.0f * O / (O + 0.5f);
}

void WQAmmonia(const Cell& c) {
    const WQData& k = c.k;
    const WQPropertyIndex& x = c.x;
    WQCellRates& r = c.me.Rates;
    const float O = c.BoundedOxygen();
    r.NitrificationRate = Theta(k.TNITCOEF, c.T) * k.NITRIREF * O / (k.NITSATCO + c.c(x.Oxygen));
    if (k.PHYTO) {
        const float Fr = Regulation(c);
        c.me.DONnrMineralisationRate = k.BACTERIA ? 0.0f : Theta(k.TMINNR, c.T) * k.NMINENR * Fr;
        r.DONreMineralisationRate = Theta(k.TMINR, c.T) * k.NMINR * Fr;
    } else {
        c.me.DONnrMineralisationRate = 0.0f;
        r.DONreMineralisationRate = 0.0f;
    }
    r.PONDecompositionRate = Theta(k.NOPCOEF, c.T) * k.NOPREF;
    const float Kn = r.NitrificationRate;
    c.Set(x.Ammonia, x.Ammonia, 1.0 + c.D * Kn);
    if (!k.BACTERIA) c.Set(x.Ammonia, x.DissOrganicNitrogenNonRefr, -c.D * c.me.DONnrMineralisationRate);
    c.Set(x.Ammonia, x.DissOrganicNitrogenRefr, -c.D * r.DONreMineralisationRate);
    c.Set(x.Ammonia, x.PartOrganicNitrogen, -c.D * r.PONDecompositionRate * k.PHDECOMP);
    if (k.OXYGEN) c.Set(x.Oxygen, x.Ammonia, c.D * (Kn * 4.5714288f * O));
    c.Own(x.Ammonia, c.c(x.Ammonia));
}

void WQNitrite(const Cell& c) {
    const float Kn = c.me.Rates.NitrificationRate;
    c.Set(c.x.Nitrite, c.x.Nitrite, 1.0 + c.D * Kn);
    c.Set(c.x.Nitrite, c.x.Ammonia, -c.D * Kn);
    c.Own(c.x.Nitrite, c.c(c.x.Nitrite));
}

void WQNitrate(const Cell& c) {
    const WQData& k = c.k;
    const WQPropertyIndex& x = c.x;
    const float Kd = Theta(k.TDENCOEF, c.T) * k.DENITREF * k.DENSATCO / (k.DENSATCO + c.c(x.Oxygen));
    c.Set(x.Nitrate, x.Nitrate, 1.0 + c.D * Kd);
    c.Set(x.Nitrate, x.Nitrite, -c.D * c.me.Rates.NitrificationRate);
    if (k.OXYGEN) c.Set(x.Oxygen, x.Nitrate, -c.D * (k.DENITRON * 1.25f * Kd));
    c.Own(x.Nitrate, c.c(x.Nitrate));
}

void WQPartOrganicNitrogen(const Cell& c) {
    const float Kp = c.me.Rates.PONDecompositionRate;
    c.Set(c.x.PartOrganicNitrogen, c.x.PartOrganicNitrogen, 1.0 + c.D * Kp);
    if (c.k.OXYGEN) c.Set(c.x.Oxygen, c.x.PartOrganicNitrogen, MineralisationOxygen(c, Kp, c.k.FRATIONC));
    c.Own(c.x.PartOrganicNitrogen, c.c(c.x.PartOrganicNitrogen));
}

void WQDissOrganicNitrogenRefr(const Cell& c) {
    const WQCellRates& r = c.me.Rates;
    const WQPropertyIndex& x = c.x;
    c.Set(x.DissOrganicNitrogenRefr, x.DissOrganicNitrogenRefr, 1.0 + c.D * r.DONreMineralisationRate);
    c.Set(x.DissOrganicNitrogenRefr, x.PartOrganicNitrogen, -(1.0f - c.k.PHDECOMP) * c.D * r.PONDecompositionRate);
    if (c.k.OXYGEN)
        c.Set(x.Oxygen, x.DissOrganicNitrogenRefr, MineralisationOxygen(c, r.DONreMineralisationRate, c.k.FRATIONC));
    c.Own(x.DissOrganicNitrogenRefr, c.c(x.DissOrganicNitrogenRefr));
}

void WQDissOrganicNitrogenNonRefr(const Cell& c) {
    const WQPropertyIndex& x = c.x;
    const float Knr = c.me.DONnrMineralisationRate;
    c.Set(x.DissOrganicNitrogenNonRefr, x.DissOrganicNitrogenNonRefr, c.k.BACTERIA ? 1.0 : 1.0 + c.D * Knr);
    if (c.k.OXYGEN && !c.k.BACTERIA)
        c.Set(x.Oxygen, x.DissOrganicNitrogenNonRefr, MineralisationOxygen(c, Knr, c.k.FRATIONC));
    c.Own(x.DissOrganicNitrogenNonRefr, c.c(x.DissOrganicNitrogenNonRefr));
}

void WQInorganicPhosphorus(const Cell& c) {
    const WQData& k = c.k;
    const WQPropertyIndex& x = c.x;
    WQCellRates& r = c.me.Rates;
    if (k.PHYTO) {
        const float Fr = Regulation(c);
        r.DOPnrMineralisationRate = Theta(k.PMINNRCOEF, c.T) * k.PMINNR * Fr;
        r.DOPreMineralisationRate = Theta(k.PMINRCOEF, c.T) * k.PMINR * Fr;
    } else {
        r.DOPnrMineralisationRate = 0.0f;
        r.DOPreMineralisationRate = 0.0f;
    }
    r.POPDecompositionRate = Theta(k.TPPARTMINCOEF, c.T) * k.PPARTMIN;
    c.Set(x.InorganicPhosphorus, x.InorganicPhosphorus, 1.0f);
    c.Set(x.InorganicPhosphorus, x.PartOrganicPhosphorus, -c.D * r.POPDecompositionRate * k.PHDECOMP);
    c.Set(x.InorganicPhosphorus, x.DissOrganicPhosphorusNonRefr, -c.D * r.DOPnrMineralisationRate);
    c.Set(x.InorganicPhosphorus, x.DissOrganicPhosphorusRefr, -c.D * r.DOPreMineralisationRate);
    c.Own(x.InorganicPhosphorus, c.c(x.InorganicPhosphorus));
}

void WQOrganicPhosphorus(const Cell& c) {
    const WQData& k = c.k;
    const WQPropertyIndex& x = c.x;
    const WQCellRates& r = c.me.Rates;
    const float O = c.BoundedOxygen();
    const float Kpp = r.POPDecompositionRate, Kpn = r.DOPnrMineralisationRate, Kpr = r.DOPreMineralisationRate;
    c.Set(x.PartOrganicPhosphorus, x.PartOrganicPhosphorus, 1.0 + c.D * Kpp);
    c.Set(x.DissOrganicPhosphorusNonRefr, x.DissOrganicPhosphorusNonRefr, 1.0 + c.D * Kpn);
    c.Set(x.DissOrganicPhosphorusRefr, x.DissOrganicPhosphorusRefr, 1.0 + c.D * Kpr);
    c.Set(x.DissOrganicPhosphorusRefr, x.PartOrganicPhosphorus, -(1.0f - k.PHDECOMP) * c.D * Kpp);
    if (k.OXYGEN) {
        c.Set(x.Oxygen, x.PartOrganicPhosphorus, c.D * Kpp * k.OPMINRATIO * O);
        c.Set(x.Oxygen, x.DissOrganicPhosphorusNonRefr, c.D * Kpn * k.OPMINRATIO * O);
        c.Set(x.Oxygen, x.DissOrganicPhosphorusRefr, MineralisationOxygen(c, Kpr, k.FRATIOPC));
    }
    for (int i : {x.PartOrganicPhosphorus, x.DissOrganicPhosphorusNonRefr, x.DissOrganicPhosphorusRefr})
        c.Own(i, c.c(i));
}

// ---------------------------------------------------------------------------
// Uptake within what the cell holds.
//
// A consumer takes a substance in proportion to itself: per unit of itself
// and per day its uptake less what it returns of the substance in the same
// step (the entry of its column in the substance's row). The explicit and
// semi-implicit methods take that with the old consumer; the implicit method
// with the new one, which growth at g per day raises at most to
// consumer / (1 - D g). An uptake changes only where it would take more than
// the cell holds, and then only as much as keeps the substance at or above 0.

// What a consumer takes over the step at `net` per unit of itself and per
// day, growing at `growth` per day; what it returns is no part of it.
double Taken(const Cell& c, double net, double consumer, double growth) {
    const double taken = c.D * net * consumer;
    if (!(taken > 0.0)) return 0.0;
    if (!c.k.IMPLICIT) return taken;
    const double left = 1.0 - c.D * growth;
    return left > 0.0 ? taken / left : std::numeric_limits<double>::infinity();
}

// The phytoplankton growth rate mu, or the largest rate below it at which
// phytoplankton takes no more of a nutrient than the cell holds, when it
// takes perGrowth mu - returned of it per unit of itself and per day:
// (held + D phyto returned) / (D phyto perGrowth), the implicit method
// (held + D phyto returned) / (D (phyto perGrowth + held)).
float GrowthWithin(const Cell& c, int nutrient, double perGrowth, double returned, float phyto, float mu) {
    if (!(perGrowth > 0.0) || !(phyto > 0.0f) || !(c.D > 0.0f)) return mu;
    const double held = c.Held(nutrient);
    const double largest =
        (held + c.D * phyto * returned) / (c.D * (phyto * perGrowth + (c.k.IMPLICIT ? held : 0.0)));
    return mu > largest ? static_cast<float>(largest) : mu;
}

// An uptake rate of a consumer (per unit of itself and per day), or the
// largest rate below it at which the consumer, returning `returned` of the
// substance per unit of itself and per day, takes no more than `held` over
// the step; `grows` bounds the new consumer over the old where the method
// takes the uptake with the new one. Never below 0.
float UptakeWithin(const Cell& c, double held, float rate, double returned, float consumer, double grows) {
    const double perRate = c.D * static_cast<double>(consumer) * grows;
    if (!(rate > 0.0f) || !(perRate > 0.0)) return rate;
    const double largest = held / perRate + returned;
    return rate > largest ? static_cast<float>(std::max(largest, 0.0)) : rate;
}

// ---------------------------------------------------------------------------
// Phytoplankton.

// Mortality at the concentration phyto and the growth rate mu; without any
// growth (a cell that holds none of a nutrient) its limit, the maximum.
float PhytoMortality(const WQData& k, float phyto, float mu) {
    if (phyto == 0.0f) return 0.0f;
    const float ratio = mu > 0.0f ? phyto / mu : std::numeric_limits<float>::infinity();
    return std::isinf(ratio) ? k.FMORTMAX : k.FMORTMAX * ratio / (k.FMORTCON + ratio);
}

void WQPhytoplankton(const Cell& c) {
    WaterQualityInstance& me = c.me;
    const WQData& k = c.k;
    const WQPropertyIndex& x = c.x;
    const float phyto = c.c(x.Phytoplankton);
    const float LN = k.NITROGEN ? (c.c(x.Ammonia) + c.c(x.Nitrate)) / (k.NSATCONS + c.c(x.Ammonia) + c.c(x.Nitrate))
                                : 1.0f;
    const float LP = k.PHOSPHOR && !k.BACTERIA
                         ? c.c(x.InorganicPhosphorus) / (k.PSATCONS + c.c(x.InorganicPhosphorus))
                         : 1.0f;
    me.NutrientLimitation = std::min(LN, LP);
    me.TemperatureLimitation =
        TemperatureFactor(c.T, k.TFCONST1, k.TFCONST2, k.TFCONST3, k.TFCONST4, k.TFMIN, k.TOPTFMIN, k.TOPTFMAX, k.TFMAX);
    me.LightLimitation = WQPhytoLightLimitationFactor(me.Thickness(c.cell), me.ShortWaveRadiation(c.cell),
                                                      me.ShortWaveExtinction(c.cell), k.PHOTOIN);
    float mu = k.GROWMAXF * me.TemperatureLimitation * me.LightLimitation * me.NutrientLimitation;
    me.GrossGrowthRate = mu;
    if (mu < 0.0f) Stop("Subroutine WQPhytoplankton; module ModuleWaterQuality. ERR01.");
    if (mu == 0.0f) mu = Epsilon;
    const float O = c.BoundedOxygen();
    const bool anoxic = O == k.MINOXYGEN;
    if (anoxic) mu = Epsilon;

    float PNH4 = 0.0f;
    if (k.NITROGEN) {
        const float a = c.c(x.Ammonia), n = c.c(x.Nitrate), s = k.NSATCONS;
        if (!(a * n == 0.0f && s * a == 0.0f)) PNH4 = a * n / ((s + a) * (s + n)) + s * a / ((a + n) * (s + n));
    }
    const float D = c.D;
    const float Rb = anoxic ? Epsilon : k.FENDREPC * std::exp(0.069f * c.T);
    // Growth takes its nutrients in proportion to phytoplankton: within the
    // step it takes at most what the cell holds of each, and grows no faster
    // than that allows. Of inorganic phosphorus and ammonia it returns the
    // soluble share of its respiration and excretion, Rb + (PHOTORES +
    // EXCRCONS (1 - light)) mu, in the same step.
    const double releasedPerGrowth = k.PHOTORES + k.EXCRCONS * (1.0 - me.LightLimitation);
    const auto net = [&](double ratio, double share) {
        return std::pair{ratio * (share - k.FSOLEXCR * releasedPerGrowth), ratio * k.FSOLEXCR * Rb};
    };
    if (k.PHOSPHOR) {
        const auto [perGrowth, returned] = net(k.FRATIOPC, 1.0);
        mu = GrowthWithin(c, x.InorganicPhosphorus, perGrowth, returned, phyto, mu);
    }
    if (k.NITROGEN) {
        const auto [perGrowth, returned] = net(k.FRATIONC, PNH4);
        mu = GrowthWithin(c, x.Ammonia, perGrowth, returned, phyto, mu);
        mu = GrowthWithin(c, x.Nitrate, (1.0 - PNH4) * k.FRATIONC, 0.0, phyto, mu);
        me.Rates.AmmoniaTaken = Taken(c, perGrowth * mu - returned, phyto, mu);
    }
    const float R = Rb + k.PHOTORES * mu;
    const float Ex = k.EXCRCONS * mu * (1.0f - me.LightLimitation);
    const float Mo = PhytoMortality(k, phyto, mu);
    const int p = x.Phytoplankton;

    c.Set(p, p, 1.0 + D * (R + Ex + Mo - mu));
    if (k.PHOSPHOR) {
        const float Pex = (R + Ex) * k.FRATIOPC;
        const float Pup = k.FRATIOPC * mu;
        c.Set(x.PartOrganicPhosphorus, p,
              -D * ((1.0f - k.FDISSDON) * (1.0f - k.FSOLEXCR) * Pex + Mo * k.FRATIOPC));
        c.Set(x.DissOrganicPhosphorusNonRefr, p, -D * (1.0f - k.FSOLEXCR) * Pex * k.FDISSDON);
        // The soluble share of the release goes to the inorganic form, as for nitrogen.
        c.Set(x.InorganicPhosphorus, p, D * (Pup - Pex * k.FSOLEXCR));
    }
    if (k.NITROGEN) {
        const float Nex = (R + Ex) * k.FRATIONC;
        const float Nmo = Mo * k.FRATIONC;
        c.Set(x.Ammonia, p, D * (PNH4 * k.FRATIONC * mu - Nex * k.FSOLEXCR));
        c.Set(x.PartOrganicNitrogen, p, -D * ((1.0f - k.FDISSDON) * (1.0f - k.FSOLEXCR) * Nex + Nmo));
        c.Set(x.DissOrganicNitrogenNonRefr, p, -D * (1.0f - k.FSOLEXCR) * Nex * k.FDISSDON);
        c.Set(x.Nitrate, p, D * (1.0f - PNH4) * k.FRATIONC * mu);
    }
    if (k.OXYGEN) {
        float Ono3 = Epsilon, Opo4 = Epsilon, Oph = Epsilon, Ors = Epsilon;
        if (!anoxic) {
            Ono3 = k.NITROGEN ? (1.0f - PNH4) * mu * k.NITONRAT * k.FRATIONC : 0.0f;
            Opo4 = k.PHOSPHOR && !k.BACTERIA ? mu * k.PHOSOPRAT * k.FRATIOPC : 0.0f;
            Oph = mu * k.PHOTOSOC;
            Ors = R * k.PHOTOSOC;
        }
        c.Set(x.Oxygen, p, D * (Ors - Oph - Ono3 - Opo4));
    }
    c.Own(p, phyto);
}

// ---------------------------------------------------------------------------
// Zooplankton, bacteria and ciliates.

// The saturating food term A / (K + A) of a food excess A, 0 without excess.
float Food(float A, float K) { return A > 0.0f ? A / (K + A) : 0.0f; }

// What zooplankton takes and loses per unit of its carbon: growth, grazing
// on phytoplankton and on ciliates (bacteria regime), excretion and mortality.
struct ZooCarbon {
    float G, Gp, Gc, Excretion, Mortality;
};

// One nutrient as zooplankton returns it (nitrogen or phosphorus): the
// nutrient-to-carbon ratios of phytoplankton, zooplankton and ciliates and
// the inorganic, dissolved non-refractory and particulate organic variables
// it goes to.
struct ZooNutrient {
    float PhytoRatio, ZooRatio, CiliateRatio;
    int Inorganic, Dissolved, Particulate;
};

void ZooReturns(const Cell& c, const ZooCarbon& z, const ZooNutrient& n) {
    const WQData& k = c.k;
    const float D = c.D;
    const float E = z.Excretion * n.ZooRatio;  // excretion
    // Predation is a loss of zooplankton only without bacteria; with bacteria
    // its mortality stands for every loss.
    const float Pd = k.BACTERIA ? 0.0f : k.ZPREDMOR * n.ZooRatio;
    // What zooplankton does not keep of the nutrient of its food: the food
    // eaten at the food's ratio less the growth at its own ratio, the
    // unassimilated food and the surplus of the assimilated food together.
    float rest = 0.0f;
    if (k.BACTERIA) {
        const float unassimilated =
            (1.0f - k.ZOPHYASS) * z.Gp * n.ZooRatio + (1.0f - k.ZOCILASS) * z.Gc * n.CiliateRatio;
        if (unassimilated < 0.0f) Stop("Subroutine WQOrganicNitrogen; module ModuleWaterQuality. ERR01.");
        rest = z.Gp * (n.PhytoRatio - k.ZOPHYASS * n.ZooRatio) + z.Gc * (n.CiliateRatio - k.ZOCILASS * n.ZooRatio);
    } else {
        rest = z.G / k.ASS_EFIC * n.PhytoRatio - z.G * n.ZooRatio;
    }
    const int zoo = c.x.Zooplankton;
    c.Set(n.Inorganic, zoo, -D * (E + Pd) * k.FSOLEXCR);
    c.Set(n.Dissolved, zoo, -D * (1.0f - k.FSOLEXCR) * (E + Pd) * k.FDISSDON);
    c.Set(n.Particulate, zoo,
          k.BACTERIA ? -D * ((1.0f - k.ZDISSDON) * (1.0f - k.ZSOLEXCR) * E + rest + z.Mortality * n.ZooRatio)
                     : -D * ((1.0f - k.FDISSDON) * (E + Pd) * (1.0f - k.FSOLEXCR) + rest));
}

void WQZooplankton(const Cell& c) {
    WaterQualityInstance& me = c.me;
    const WQData& k = c.k;
    const WQPropertyIndex& x = c.x;
    const float Tz =
        TemperatureFactor(c.T, k.TZCONST1, k.TZCONST2, k.TZCONST3, k.TZCONST4, k.TZMIN, k.TOPTZMIN, k.TOPTZMAX, k.TZMAX);
    me.ZooTemperatureFactor = Tz;
    const float Rz = k.ZREFRESP * Tz;
    const float phyto = c.c(x.Phytoplankton);
    float G = 0, Gp = 0, Gc = 0, Mz = 0, Ez = 0, Oz = 0;
    if (k.BACTERIA) {
        const float ciliate = c.c(x.Ciliate);
        Gp = Food(k.EFFCAPHI * phyto - k.GRAZFITOMIN, k.INGCONSZ) * Tz * k.PHYRATING * k.ZINGMAX;
        Gc = (k.ZINGMAX - Gp) * (1.0f - k.PHYRATING) * Food(k.EFFCAPCIL * ciliate - k.GRAZCILMIN, k.INGCONSZ) * Tz;
        G = Gp * k.ZOPHYASS + Gc * k.ZOCILASS;
        if (G < 0.0f) Stop("Subroutine OxygenZooCommonCoeficients; module ModuleWaterQuality. ERR01a.");
        if (G == 0.0f) G = Epsilon;
        Mz = phyto + ciliate > k.GRAZFITOMIN ? k.MORTZCOEF / (phyto + ciliate) + k.MINMORTZ : k.MAXMORTZ;
        Ez = std::pow(k.ZEXCCONS, c.T) * k.ZEXCFAC;
        Oz = Rz * k.PLANK_OC_RAT;
    } else {
        // Without bacteria zooplankton excretes what it respires.
        Ez = Rz;
        const float Fi = phyto > k.GRAZFITOMIN ? 1.0f - std::exp(-k.IVLEVCON * (phyto - k.GRAZFITOMIN)) : 0.0f;
        G = k.GROWMAXZ * Tz * Fi;
        if (k.OXYGEN) {
            Oz = Rz * k.ZOCRATIO;
            if (c.BoundedOxygen() == k.MINOXYGEN) {
                Oz = Epsilon;
                G = Epsilon;
            }
        }
    }
    const float D = c.D;
    const int z = x.Zooplankton;
    const ZooCarbon carbon{G, Gp, Gc, Ez, Mz};
    if (k.NITROGEN)
        ZooReturns(c, carbon,
                   {k.FRATIONC, k.ZRATIONC, k.CRATIONC, x.Ammonia, x.DissOrganicNitrogenNonRefr, x.PartOrganicNitrogen});
    if (k.PHOSPHOR)
        ZooReturns(c, carbon,
                   {k.FRATIOPC, k.ZRATIOPC, me.CiliatePCRatio, x.InorganicPhosphorus, x.DissOrganicPhosphorusNonRefr,
                    x.PartOrganicPhosphorus});
    if (k.BACTERIA) {
        c.Set(z, z, 1.0 + D * (Ez + Mz - G));
        c.Set(x.Ciliate, z, D * Gc);
        c.Set(x.Phytoplankton, z, D * Gp);
    } else {
        c.Set(z, z, 1.0 + D * (Rz + k.ZPREDMOR - G));
        c.Set(x.Phytoplankton, z, D * G / k.ASS_EFIC);
    }
    if (k.OXYGEN) c.Set(x.Oxygen, z, D * Oz);
    c.Own(z, c.c(z));
}

void WQBacteria(const Cell& c) {
    const WQData& k = c.k;
    const WQPropertyIndex& x = c.x;
    const float Tb =
        TemperatureFactor(c.T, k.TBCONST1, k.TBCONST2, k.TBCONST3, k.TBCONST4, k.TBMIN, k.TOPTBMIN, k.TOPTBMAX, k.TBMAX);
    const auto uptake = [&](float s) { return Tb * k.BMAXUPTA * s / (k.BACNCONS + s); };
    const float don = c.c(x.DissOrganicNitrogenNonRefr), pon = c.c(x.PartOrganicNitrogen);
    float Ud = don > k.BACMINSUB ? uptake(don) : 0.0f;
    float Up = pon > k.BACMINSUB ? uptake(pon) : 0.0f;
    float Ua = don <= k.BACMINSUB && pon <= k.BACMINSUB ? 0.0f : uptake(c.c(x.Ammonia));
    const float D = c.D;
    const int b = x.Bacteria;
    // Each uptake takes at most what the cell holds of its substrate (of
    // ammonia what phytoplankton leaves), net of what the bacteria return to
    // it in the step: their mortality to particulate organic nitrogen, their
    // respiration and the organic nitrogen they do not keep to ammonia. The
    // implicit method takes the uptakes with the new bacteria, at most
    // bacteria / (1 + D (losses - growth)) with the growth the limited rates
    // give (a diagonal that is not positive bounds nothing: the method's
    // bacteria are then no concentration at all).
    const double heldDON = c.Held(x.DissOrganicNitrogenNonRefr), heldPON = c.Held(x.PartOrganicNitrogen);
    const double heldAmmonia = std::max(0.0, c.Held(x.Ammonia) - c.me.Rates.AmmoniaTaken);
    const float bacteria = c.c(b);
    const auto limit = [&](double grows) {
        Ud = UptakeWithin(c, heldDON, Ud, 0.0, bacteria, grows);
        Up = UptakeWithin(c, heldPON, Up, k.BRATIONC * k.NATMORB, bacteria, grows);
        const double returned = k.BARESPCO * k.BRATIONC + (Ud + Up) * (1.0 - k.BRATIONC / k.SRATIONC);
        Ua = UptakeWithin(c, heldAmmonia, Ua, returned, bacteria, grows);
    };
    limit(1.0);
    if (k.IMPLICIT) {
        const double diagonal = 1.0 + D * (k.BARESPCO + k.NATMORB - ((Ud + Up) / k.SRATIONC + Ua / k.BRATIONC));
        if (diagonal > 0.0 && diagonal < 1.0) limit(1.0 / diagonal);
    }
    c.Set(b, b, 1.0 + D * (k.BARESPCO + k.NATMORB - ((Ud + Up) / k.SRATIONC + Ua / k.BRATIONC)));
    c.Set(x.PartOrganicNitrogen, b, D * (Up - k.BRATIONC * k.NATMORB));
    // Organic nitrogen taken up beyond what the bacteria keep at their own
    // ratio is mineralised to ammonia.
    const float mineralised = (Ud + Up) * (1.0f - k.BRATIONC / k.SRATIONC);
    c.Set(x.Ammonia, b, D * (Ua - k.BARESPCO * k.BRATIONC - mineralised));
    c.Set(x.DissOrganicNitrogenNonRefr, b, D * Ud);
    c.Own(b, c.c(b));
}

void WQCiliate(const Cell& c) {
    const WQData& k = c.k;
    const WQPropertyIndex& x = c.x;
    const float Tz = c.me.ZooTemperatureFactor;
    const float bacteria = c.c(x.Bacteria);
    const float Gb = Food(k.EFFCAPBA * bacteria - k.GRAZBACMIN, k.INGCONSC) * k.CINGMAX * Tz;
    const float Mc = bacteria > k.GRAZBACMIN ? k.MORTCICOEF / bacteria + k.MINMORTCI : k.MAXMORTCI;
    const float McN = Mc * k.CRATIONC;
    const float Rc = k.CREFRESP * Tz;
    float Gc = Gb * k.CILBACASS;
    if (Gc < 0.0f) Stop("Subroutine OxygenZooCommonCoeficients; module ModuleWaterQuality. ERR01b.");
    if (Gc == 0.0f) Gc = Epsilon;
    const float Ec = std::pow(k.CEXCCONS, c.T) * k.CEXCFAC;
    const float D = c.D;
    const int ci = x.Ciliate;
    c.Set(ci, ci, 1.0 + D * (Ec + Mc - Gc));
    c.Set(x.Bacteria, ci, D * Gb);
    if (k.OXYGEN) c.Set(x.Oxygen, ci, D * Rc * k.PLANK_OC_RAT);
    // The nitrogen of the bacteria eaten less what the ciliates keep at their
    // own ratio: the unassimilated bacteria and the surplus of the assimilated.
    c.Set(x.PartOrganicNitrogen, ci,
          -D * (Gb * (k.BRATIONC - k.CILBACASS * k.CRATIONC) + McN +
                (1.0f - k.ZSOLEXCR) * Ec * k.CRATIONC * (1.0f - k.ZDISSDON)));
    c.Set(x.Ammonia, ci, -D * Ec * k.CRATIONC * k.ZSOLEXCR);
    c.Set(x.DissOrganicNitrogenNonRefr, ci, -D * (1.0f - k.ZSOLEXCR) * Ec * k.CRATIONC * k.ZDISSDON);
    c.Own(ci, c.c(ci));
}

}  // namespace

float WQPhytoLightLimitationFactor(float H, float I, float K, float Iopt) {
    const float KH = K * H;
    const float ratio = I / Iopt;
    // Without extinction over the layer the factor is the limit of the layer
    // average: the light at the top throughout.
    const float F = KH == 0.0f ? E * ratio * std::exp(-ratio)
                               : (E / KH) * (std::exp(-ratio * std::exp(-KH)) - std::exp(-ratio));
    if (F < 0.0f) {
        WriteLine("Light Limitation Factor negative", F);
        WriteLine("Set to zero");
        WriteLine("Function WQPhytoLightLimitationFactor - WRN01");
        ModuleEnterData::ReportError(ModuleEnterData::WARNING, ModuleEnterData::INTERNAL,
                                     "The light limitation factor of the phytoplankton came out negative, " +
                                         tidra::ShortestReal4(F) + ", with a light of " + tidra::ShortestReal4(I) +
                                         ": it is taken as 0");
        return 0.0f;
    }
    return F;
}

void ComputeCellCoefficients(WaterQualityInstance& me, int cell) {
    const Cell c{me, cell};
    const WQData& k = me.Data;
    me.Rates.AmmoniaTaken = 0.0;
    if (k.OXYGEN)
        WQOxygen(c);
    else
        WQOxygenSaturation(c);
    if (k.BOD) WQBOD(c);
    if (k.PHOSPHOR) {
        WQInorganicPhosphorus(c);
        WQOrganicPhosphorus(c);
    }
    if (k.NITROGEN) {
        WQAmmonia(c);
        WQNitrite(c);
        WQNitrate(c);
        WQPartOrganicNitrogen(c);
        WQDissOrganicNitrogenRefr(c);
        WQDissOrganicNitrogenNonRefr(c);
    }
    if (k.PHYTO) WQPhytoplankton(c);
    if (k.ZOO) WQZooplankton(c);
    if (k.BACTERIA) WQBacteria(c);
    if (k.CILIATE) WQCiliate(c);
    if (k.AGE) WQAge(c);
    if (k.LARVAE) WQLarvae(c);
    if (k.OXYGEN && !k.IMPLICIT) OxygenWithinHeld(me, cell, false);
}

void OxygenWithinHeld(WaterQualityInstance& me, int cell, bool solved) {
    const int o = me.PropertyIndex.Oxygen;
    // The concentrations the oxygen row takes: the old ones before the
    // solution (explicit and semi-implicit methods), the new ones after it.
    double consumed = 0.0, gained = 0.0;
    for (int j = me.PropLB; j <= me.PropUB; ++j) {
        const double m = me.Matrix(o, j);
        if (j == o || m == 0.0) continue;
        if (m > 0.0)
            consumed += m * me.Mass(j, cell);
        else
            gained -= m * me.Mass(j, cell);
    }
    // The semi-implicit method takes the gains with the new concentrations:
    // unknown before the solution, they are not counted.
    if (me.Data.SEMIIMP) gained = 0.0;
    const double held = std::max(0.0, static_cast<double>(me.IndependentTerm(o)) + gained);
    if (!(consumed > held)) return;
    const double share = held / consumed * (1.0 - Reserve);
    for (int j = me.PropLB; j <= me.PropUB; ++j)
        if (j != o && me.Matrix(o, j) > 0.0) me.Matrix(o, j) *= share;
    if (solved) me.Mass(o, cell) = static_cast<float>(held - share * consumed);
}

}  // namespace ModuleWaterQuality
