// The time step of the sediment-quality model: for every computed cell the
// environmental factors, populations and process rates, the nitrogen
// balance of decomposition, then the cell system (one row per variable), its
// solution by the chosen method and, with a rate-flux store, the exchanges.
#include "surface/SedimentQuality.h"
#include "surface/SedimentQualityCell.h"

#include "foundation/Runtime.h"

#include <cmath>

namespace ModuleSedimentQuality {

using namespace tidra;

namespace {

using Instance = SedimentQualityInstance;

// A quotient over 0 is 0: a cell without substrate, or a ratio of 0, has no
// rate through it.
double Q(double x, double y) { return y == 0.0 ? 0.0 : x / y; }

// A share or yield formed from the partition and decomposition ratios, whose
// infinite limits stand (x / inf = 0); an undefined one is 0.
double Finite(double x) { return std::isnan(x) ? 0.0 : x; }

// ---------------------------------------------------------------------------
// Factors, populations and rates.

void WaterFactors(Instance& me, int cell) {
    // The stored water content is a fraction, so 0.65 becomes 65. The product is narrowed to float
    // before the comparisons, so the limits 60, 70 and 80 are tested in single precision and each
    // belongs to the branch below it.
    const float x = static_cast<float>(static_cast<double>(me.WaterPercentage(cell)) * 100.0);
    if (x <= 60.0f) {
        me.AerobicFactor = 1.0f;
        me.AnaerobicFactor = 0.01f;
    } else if (x <= 70.0f) {
        // The aerobic line meets its neighbours: 1.0 at 60 percent and 0.4 at 70, where the next
        // line also starts. At 65 percent it gives 0.7, and the anaerobic factor 0.4225.
        me.AerobicFactor = static_cast<float>(double(-0.06f) * x + double(4.6000004f));
        me.AnaerobicFactor = static_cast<float>(double(0.0065f) * x);
    } else if (x <= 80.0f) {
        // This line falls from 0.4 at 70 percent to 0.1 at 80. With the constants of the outer
        // branches, both factors stay at or above about 0.01, which the reciprocals in
        // ComputeRates rely on.
        me.AerobicFactor = static_cast<float>(double(-0.03f) * x + double(2.5000002f));
        me.AnaerobicFactor = static_cast<float>(double(0.0065f) * x);
    } else {  // above 80 percent, or not a number
        me.AerobicFactor = 0.01f;
        me.AnaerobicFactor = 1.0f;
    }
}

// The rate of a record at the temperature T: it rises with T up to the
// optimum and falls as fast above it.
double EyringRate(const ProcessRate& rate, float T) {
    // Above the optimum the temperature is mirrored about it: with an optimum of 30, a T of 35 is
    // treated as 25. The curve is therefore symmetric, and no separate expression is needed for
    // the falling side.
    const double teff = T <= rate.Temperature ? double(T) : 2.0 * double(rate.Temperature) - double(T);
    // The shift to an absolute scale is rounded to float before it enters the exponential, so
    // removing the cast changes results in the last digits.
    const double tk = static_cast<float>(teff + 273.0);
    return (tk * double(1.383e-23f) / double(6.63e-34f)) * double(rate.Acoef) *
           std::exp(-double(rate.AE) / (tk * double(0.00199f)));
}

float C(const Instance& me, int variable, int cell) { return me.Mass(variable, cell); }

// The test includes equality, so a population exactly at its minimum counts as below it. The flag
// does not stop growth: the rows use it to drop the death terms, both the loss of the group and
// the matching gain of the labile pools.
void ComputePopulations(Instance& me, int cell) {
    for (Microorganism* g : {&me.Heterotrophs, &me.Autotrophs, &me.Anaerobic}) {
        g->Population = static_cast<float>(double(C(me, g->PopulationIndex, cell)) * double(g->PopulationCarbonRatio));
        g->BelowMinimum = g->Population <= g->MinimumPopulation;
    }
}

// Needs the water, oxygen and environment factors of this cell, which ComputeCellState sets
// beforehand. Carbon and nitrogen rates are written under their own switches; the rates of a group
// that is switched off are left untouched.
void ComputeRates(Instance& me, int cell) {
    const double fa = me.AerobicFactor, fn = me.AnaerobicFactor, O = me.OxygenFactor, E = me.EnvironmentFactor;
    const SQPropertyIndex& x = me.PropertyIndex;
    const float T = me.Temperature(cell);
    // The populations come first because the decomposition, immobilization, nitrification and
    // denitrification rates are multiplied by them.
    ComputePopulations(me, cell);
    const double orgC =
        me.CARBON ? static_cast<float>(double(C(me, x.LabileOrganicC, cell)) + C(me, x.RefractoryOrganicC, cell)) : 0.0;
    // With nitrogen off, ammonia is 0, so the quotient for the autotroph death rate has a zero
    // divisor and Q turns it into 0. In the same way, orgC is 0 without carbon, and
    // denitrification then has no rate.
    const double ammonia = me.NITROGEN ? double(C(me, x.Ammonia, cell)) : 0.0;
    // With E at 0.7 this is about 0.942, a mild correction that raises the rates divided by it by
    // some 6 percent.
    const double P = static_cast<float>(std::pow(E, double(0.167f)));
    const double het = me.Heterotrophs.Population, aut = me.Autotrophs.Population, ana = me.Anaerobic.Population;
    const auto set = [&](ProcessRate& r, double value) { r.Value = static_cast<float>(value); };
    // Both decomposition rates and both immobilization rates share this form and differ just in
    // their own Eyring record. All four scale with the heterotroph population, so a cell without
    // heterotrophs neither decomposes organic carbon nor immobilizes nitrogen.
    const auto decomposition = [&](ProcessRate& r) { set(r, EyringRate(r, T) * fa * O / P * het); };
    // The three death rates take the reciprocal of the water factor, so poor conditions speed up
    // dying: an aerobic factor of 0.01 multiplies the heterotroph and autotroph rates by 100. More
    // substrate lowers them, and Q gives 0 when there is none.
    if (me.CARBON) {
        decomposition(me.Labil_OM_C_Rate);
        decomposition(me.RefractOM_C_Rate);
        set(me.Heterotrophs_Rate, Q((1.0 / fa) * EyringRate(me.Heterotrophs_Rate, T) * E, O * orgC));
        set(me.Autotrophs_Rate, Q((1.0 / fa) * EyringRate(me.Autotrophs_Rate, T) * E, O * ammonia));
        set(me.Anaerobic_Rate, Q((1.0 / fn) * EyringRate(me.Anaerobic_Rate, T) * E, O * orgC));
    }
    // Nitrification follows the aerobic factor and the autotrophs, while denitrification follows
    // the anaerobic factor, the organic carbon and the anaerobic population. A wet cell therefore
    // shifts from the first to the second.
    if (me.NITROGEN) {
        set(me.AmmoniaToNitrate_Rate, EyringRate(me.AmmoniaToNitrate_Rate, T) * fa * std::sqrt(O) / P * aut);
        decomposition(me.AmmoniaImobilization_Rate);
        set(me.NitrateToNgas_Rate, EyringRate(me.NitrateToNgas_Rate, T) * fn * orgC / P * ana);
        decomposition(me.NitrateImobilization_Rate);
    }
}

// The carbon decomposed per day from each pool, the nitrogen it sets free
// and the nitrogen the heterotrophs need for it.
struct Decomposition {
    // a is the labile and r the refractory carbon decomposed; released and needed are nitrogen
    // amounts on the same time basis, so they can be compared directly.
    double a = 0, r = 0, released = 0, needed = 0;
};

// Reads the rates and the carbon to nitrogen ratios from the instance, so both must already belong
// to this cell. For example, a = 10 and r = 5 with ratios 10 and 20 release 1.25 of nitrogen;
// heterotrophs with a ratio of 8 need 1.875, which leaves a deficit.
Decomposition Decompose(const Instance& me, int cell) {
    const SQPropertyIndex& x = me.PropertyIndex;
    Decomposition d;
    d.a = double(C(me, x.LabileOrganicC, cell)) * me.Labil_OM_C_Rate.Value;
    d.r = double(C(me, x.RefractoryOrganicC, cell)) * me.RefractOM_C_Rate.Value;
    // A pool whose ratio is 0, as when it holds no organic nitrogen, releases none: Q returns 0
    // instead of an infinite amount.
    d.released = Q(d.a, me.LabileCNRatio) + Q(d.r, me.RefractoryCNRatio);
    d.needed = Q(d.a + d.r, me.Heterotrophs.CNRatio);
    return d;
}

void NitrogenBalance(Instance& me, int cell) {
    const SQPropertyIndex& x = me.PropertyIndex;
    // The ratios are derived anew from the cell's own pools and must be stored before Decompose is
    // called, since it divides by them.
    me.LabileCNRatio = static_cast<float>(Q(C(me, x.LabileOrganicC, cell), C(me, x.LabileOrganicN, cell)));
    me.RefractoryCNRatio = static_cast<float>(Q(C(me, x.RefractoryOrganicC, cell), C(me, x.RefractoryOrganicN, cell)));
    const Decomposition d = Decompose(me, cell);
    // The comparison is strict: when release exactly meets the need, the cell has neither a
    // deficit nor a surplus.
    me.ImmobilizationNeeded = d.released < d.needed;
    // A plain division is used here rather than Q, because the infinite limit carries meaning.
    // With no labile decomposition the ratio is infinite and Terms assigns the whole
    // denitrification share to refractory carbon; with neither pool decomposing it is undefined
    // and Finite makes both shares 0.
    me.DecompositionRatio = static_cast<float>(d.r / d.a);
}

// Decides whether the mineral nitrogen that can be taken up covers the deficit of decomposition.
// PartitionRatio has two meanings depending on the outcome: nitrate to ammonia uptake when supply
// suffices, refractory to labile decomposition when it does not. Code that reads it must know
// which case holds.
void ImmobilizationBalance(Instance& me, int cell) {
    const SQPropertyIndex& x = me.PropertyIndex;
    const double n = double(C(me, x.Nitrate, cell)) * me.NitrateImobilization_Rate.Value;
    const double m = double(C(me, x.Ammonia, cell)) * me.AmmoniaImobilization_Rate.Value;
    const float s = static_cast<float>(n + m);
    const Decomposition d = Decompose(me, cell);
    const double deficit = Q(d.a + d.r, me.Heterotrophs.CNRatio) - Q(d.a, me.LabileCNRatio) - Q(d.r, me.RefractoryCNRatio);
    // A deficit equal to the supply falls in the limited branch. With nitrate uptake 1 and ammonia
    // uptake 3, any deficit below 4 is covered and the ratio is 1/3, which Terms turns into shares
    // of 0.75 for ammonia and 0.25 for nitrate.
    if (deficit < s) {
        me.PartitionRatio = static_cast<float>(n / m);
    } else {
        // The flag is raised here and lowered in ResetCell, so the reset between cells is what
        // keeps one limited cell from limiting the next.
        me.ImmobilizationLimited = true;
        me.PartitionRatio = static_cast<float>(d.r / d.a);
    }
}

// ---------------------------------------------------------------------------
// The cell system, in explicit form: c'(i) = sum over j of M(i, j) c(j).

// What the rows of one cell read.
struct CellTerms {
    // The k fields are rates that the rows multiply by DT, the CN fields are carbon to nitrogen
    // ratios and the e fields efficiencies. The suffixes follow the copies made in Terms.
    double DT = 0;
    double kLC = 0, kRC = 0, kNit = 0, kAI = 0, kDen = 0, kNI = 0, kHD = 0, kAD = 0, kND = 0;
    double CNL = 0, CNR = 0, CNH = 0, CNA = 0, CNN = 0;
    double eCH = 0, eNA = 0, eCN = 0, eNN = 0;
    // L1 means that decomposition lacks nitrogen, L2 that the mineral supply cannot cover the
    // lack. L2 is set solely in cells where L1 holds, so the rows meet three cases: no deficit, a
    // covered deficit and a limited one.
    bool minH = false, minA = false, minN = false, L1 = false, L2 = false;
    double dL = 0, dR = 0;  // nitrogen deficit per unit of labile and refractory carbon decomposed
    double Y = 0, Y2 = 0;   // carbon decomposed per unit of nitrogen taken up (limited decomposition)
    double sL = 0, sR = 0;  // labile and refractory share of the carbon used by denitrification
    double toAmmonia = 0, toNitrate = 0;  // the deficit's shares: 1/(rA + 1) and 1/(1/rA + 1)
    Decomposition d;
};

// Takes a snapshot of the cell's state in double precision, so it must run after ComputeCellState.
// Derived shares are formed here once, which keeps the terms of different rows consistent with
// each other.
CellTerms Terms(const Instance& me, int cell) {
    CellTerms t;
    t.DT = me.DTDay;
    t.kLC = me.Labil_OM_C_Rate.Value;
    t.kRC = me.RefractOM_C_Rate.Value;
    t.kNit = me.AmmoniaToNitrate_Rate.Value;
    t.kAI = me.AmmoniaImobilization_Rate.Value;
    t.kDen = me.NitrateToNgas_Rate.Value;
    t.kNI = me.NitrateImobilization_Rate.Value;
    t.kHD = me.Heterotrophs_Rate.Value;
    t.kAD = me.Autotrophs_Rate.Value;
    t.kND = me.Anaerobic_Rate.Value;
    t.CNL = me.LabileCNRatio;
    t.CNR = me.RefractoryCNRatio;
    t.CNH = me.Heterotrophs.CNRatio;
    t.CNA = me.Autotrophs.CNRatio;
    t.CNN = me.Anaerobic.CNRatio;
    t.eCH = me.Heterotrophs.CarbonEfficiency;
    t.eNA = me.Autotrophs.NitrogenEfficiency;
    t.eCN = me.Anaerobic.CarbonEfficiency;
    t.eNN = me.Anaerobic.NitrogenEfficiency;
    t.minH = me.Heterotrophs.BelowMinimum;
    t.minA = me.Autotrophs.BelowMinimum;
    t.minN = me.Anaerobic.BelowMinimum;
    t.L1 = me.ImmobilizationNeeded;
    t.L2 = me.ImmobilizationLimited;
    const double rA = me.PartitionRatio, rB = me.DecompositionRatio;
    // Positive when the pool is poorer in nitrogen than the heterotrophs: ratios of 8 and 10 give
    // 0.125 - 0.1 = 0.025. A pool richer in nitrogen gives a negative value, which offsets the
    // deficit of the other.
    t.dL = Q(1.0, t.CNH) - Q(1.0, t.CNL);
    t.dR = Q(1.0, t.CNH) - Q(1.0, t.CNR);
    // Used by the rows in the limited case, where rA is refractory over labile decomposition. With
    // dL = 0.025, dR = 0.075 and rA = 0.5, Y is 16 and Y2 is 8; together they use 16 * 0.025 + 8 *
    // 0.075 = 1 unit of nitrogen, and Y2 / Y gives back 0.5.
    t.Y = Finite(1.0 / (t.dL + t.dR * rA));
    t.Y2 = Finite(1.0 / (t.dR + t.dL / rA));
    // The two shares add up to 0.1 whenever rB is defined: rB = 0.5 gives about 0.067 labile and
    // 0.033 refractory. The same 0.1 appears in the anaerobic rows, so the factors have to change
    // together.
    t.sL = Finite(0.1 / (rB + 1.0));
    t.sR = Finite(0.1 / (1.0 / rB + 1.0));
    // These shares apply to the covered deficit, where rA is nitrate over ammonia uptake. They add
    // up to 1 for a defined rA; if there is nitrate uptake but no ammonia uptake, rA is infinite
    // and nitrate takes it all.
    t.toAmmonia = Finite(1.0 / (rA + 1.0));
    t.toNitrate = Finite(1.0 / (1.0 / rA + 1.0));
    t.d = Decompose(me, cell);
    return t;
}

// Builds the cell's matrix from one snapshot of terms. Each row method writes its own row and
// right-hand side and no other, so the order of the rows is free. Most off-diagonal terms are
// accumulated, which is why Matrix must be zero on entry. A transfer between variables appears in
// several rows, so changing one side alone breaks the mass balance.
class Rows {
public:
    Rows(Instance& me, int cell) : me_(me), x_(me.PropertyIndex), cell_(cell), t_(Terms(me, cell)) {}

    void All() {
        Oxygen();
        if (me_.CARBON) {
            LabileOrganicC();
            RefractoryOrganicC();
            HeterotrophicC();
            AutotrophicC();
            AnaerobicC();
        }
        if (me_.NITROGEN) {
            Ammonia();
            Nitrate();
            LabileOrganicN();
            RefractoryOrganicN();
            HeterotrophicN();
            AutotrophicN();
            AnaerobicN();
            NitrogenGas();
        }
    }

private:
    double& M(int i, int j) { return me_.Matrix(i, j); }
    // The old concentration is the base of the right-hand side. The ammonia and heterotrophic
    // nitrogen rows replace it afterwards when there is a surplus, so this call has to come before
    // that.
    void Keep(int i) { me_.IndependentTerm(i) = me_.Mass(i, cell_); }
    // Decides whether nitrogen released beyond the heterotrophs' need is moved to ammonia. Both
    // rows involved use this same test and the same amount, so what one gains the other loses.
    bool Surplus() const { return !t_.L1 && t_.d.released > t_.d.needed; }
    double SurplusAmount() const { return t_.d.released - t_.d.needed; }

    // A row with 1 on the diagonal and nothing else leaves oxygen unchanged by this step.
    void Oxygen() {
        M(x_.Oxygen, x_.Oxygen) = 1.0;
        Keep(x_.Oxygen);
    }

    void LabileOrganicC() {
        const int LC = x_.LabileOrganicC;
        const CellTerms& t = t_;
        M(LC, LC) = 1.0;
        // Without a limit, the pool decays in proportion to itself: DT * kLC = 0.02 leaves 0.98 on
        // the diagonal. In the limited case the diagonal stays 1 and the loss follows the nitrogen
        // taken up instead.
        if (!t.L2) M(LC, LC) = 1.0 - t.DT * t.kLC;
        if (t.L2) {
            M(LC, x_.Ammonia) -= t.DT * t.kAI * t.Y;
            M(LC, x_.Nitrate) -= t.DT * t.kNI * t.Y;
        }
        M(LC, x_.Nitrate) -= t.sL * t.DT * t.kDen;
        // Dead biomass of all three groups returns to the labile pool. Each term has the same
        // condition as the loss in the group's own row, so no carbon appears without a source.
        if (!t.minN) M(LC, x_.AnaerobicC) += t.DT * t.kND;
        if (!t.minH) M(LC, x_.HeterotrophicC) += t.DT * t.kHD;
        if (!t.minA) M(LC, x_.AutotrophicC) += t.DT * t.kAD;
        Keep(LC);
    }

    // Mirrors the labile row with its own yield and share, but receives nothing back, as dead
    // biomass goes to the labile pools.
    void RefractoryOrganicC() {
        const int RC = x_.RefractoryOrganicC;
        const CellTerms& t = t_;
        M(RC, RC) = 1.0;
        if (!t.L2) M(RC, RC) = 1.0 - t.DT * t.kRC;
        if (t.L2) {
            M(RC, x_.Ammonia) -= t.DT * t.kAI * t.Y2;
            M(RC, x_.Nitrate) -= t.DT * t.kNI * t.Y2;
        }
        M(RC, x_.Nitrate) -= t.sR * t.DT * t.kDen;
        Keep(RC);
    }

    void HeterotrophicC() {
        const int HC = x_.HeterotrophicC, NH4 = x_.Ammonia, NO3 = x_.Nitrate;
        const CellTerms& t = t_;
        M(HC, HC) = 1.0;
        if (!t.minH) M(HC, HC) = 1.0 - t.DT * t.kHD;
        // The full decomposed carbon is added and the respired part taken off again, so the net
        // gain is eCH times the decomposition: 0.02 with an efficiency of 0.4 leaves 0.008. The
        // limited branch does the same with the carbon that the available nitrogen allows, from
        // both pools together.
        if (!t.L2) {
            M(HC, x_.RefractoryOrganicC) += t.DT * t.kRC;
            M(HC, x_.RefractoryOrganicC) -= (1.0 - t.eCH) * t.DT * t.kRC;
            M(HC, x_.LabileOrganicC) += t.DT * t.kLC;
            M(HC, x_.LabileOrganicC) -= (1.0 - t.eCH) * t.DT * t.kLC;
        } else {
            M(HC, NH4) += t.DT * t.kAI * (t.Y + t.Y2);
            M(HC, NO3) += t.DT * t.kNI * (t.Y + t.Y2);
            M(HC, NH4) -= (1.0 - t.eCH) * t.DT * t.kAI * (t.Y + t.Y2);
            M(HC, NO3) -= (1.0 - t.eCH) * t.DT * t.kNI * (t.Y + t.Y2);
        }
        Keep(HC);
    }

    void AutotrophicC() {
        const int AC = x_.AutotrophicC;
        const CellTerms& t = t_;
        M(AC, AC) = 1.0;
        if (!t.minA) M(AC, AC) = 1.0 - t.DT * t.kAD;
        // Nitrogen fixed during nitrification is turned into carbon through the group's ratio.
        // Growth is not tied to minA, so a population below its minimum can recover while its
        // death is suspended.
        M(AC, x_.Ammonia) += t.DT * t.kNit * t.eNA * t.CNA;
        Keep(AC);
    }

    void AnaerobicC() {
        const int NC = x_.AnaerobicC;
        const CellTerms& t = t_;
        M(NC, NC) = 1.0;
        if (!t.minN) M(NC, NC) = 1.0 - t.DT * t.kND;
        // The carbon used is expressed per unit of nitrate denitrified; the labile and refractory
        // rows give up the same 0.1 through sL and sR.
        const double used = t.DT * t.kDen * 0.1;
        M(NC, x_.Nitrate) += used;
        M(NC, x_.Nitrate) -= t.eCN * used;
        Keep(NC);
    }

    void Ammonia() {
        const int NH4 = x_.Ammonia, NO3 = x_.Nitrate, LC = x_.LabileOrganicC, RC = x_.RefractoryOrganicC;
        const CellTerms& t = t_;
        M(NH4, NH4) = 1.0 - t.DT * t.kNit;
        // Ammonia receives the nitrogen of the carbon consumed by denitrification plus the eNN
        // part of the nitrate, less what the anaerobic biomass keeps. AnaerobicN subtracts this
        // same bracket, so both must be edited alike.
        M(NH4, NO3) += t.DT * t.kDen * ((Q(t.sR, t.CNR) + (Q(t.sL, t.CNL) + t.eNN)) - Q(0.1, t.CNN));
        // Returns the nitrogen tied to the carbon that heterotrophs retain; HeterotrophicN loses
        // the same terms. The limited case is left out because its decomposition is driven by
        // mineral nitrogen and is handled further down.
        if (!(t.L1 && t.L2)) {
            M(NH4, LC) += Q(t.kLC * t.eCH, t.CNH) * t.DT;
            M(NH4, RC) += Q(t.kRC * t.eCH, t.CNH) * t.DT;
        }
        // A covered deficit is charged to the carbon columns, since demand sets the uptake.
        // Ammonia pays the toAmmonia share and Nitrate pays the rest.
        if (t.L1 && !t.L2) {
            M(NH4, LC) -= t.dL * t.kLC * t.DT * t.toAmmonia;
            M(NH4, RC) -= t.dR * t.kRC * t.DT * t.toAmmonia;
        }
        if (t.L1 && t.L2) {
            // Reads the diagonal that already holds the nitrification loss, so it must follow that
            // assignment. The immobilized ammonia is removed, and the part returned by the carbon
            // it allowed to decompose is added back.
            M(NH4, NH4) = Q(t.eCH * t.DT * t.kAI, t.CNH) * (t.Y2 + t.Y) + (M(NH4, NH4) - t.DT * t.kAI);
            M(NH4, NO3) += Q(t.DT * t.kNI * t.eCH, t.CNH) * (t.Y2 + t.Y);
        }
        Keep(NH4);
        // The surplus goes to the right-hand side because it is a known amount for the cell and
        // not a coefficient of a concentration.
        if (Surplus())
            me_.IndependentTerm(NH4) = static_cast<float>(SurplusAmount() + me_.Mass(NH4, cell_));
    }

    void Nitrate() {
        const int NO3 = x_.Nitrate;
        const CellTerms& t = t_;
        M(NO3, NO3) = 1.0;
        // Of the ammonia nitrified, eNA stays in the autotrophs and the remainder arrives here,
        // which together match the loss in the ammonia row.
        M(NO3, x_.Ammonia) += (1.0 - t.eNA) * t.kNit * t.DT;
        M(NO3, NO3) = 1.0 - t.DT * t.kDen;
        // Uptake of nitrate has two exclusive forms: a loss proportional to nitrate itself when
        // supply is the limit, or the toNitrate share of the demand when it is not.
        if (t.L1 && t.L2) M(NO3, NO3) -= t.DT * t.kNI;
        if (t.L1 && !t.L2) {
            M(NO3, x_.LabileOrganicC) -= t.dL * t.kLC * t.DT * t.toNitrate;
            M(NO3, x_.RefractoryOrganicC) -= t.dR * t.kRC * t.DT * t.toNitrate;
        }
        Keep(NO3);
    }

    // Organic nitrogen has no decay of its own: it follows the carbon terms of the labile row,
    // each divided by a carbon to nitrogen ratio. The pool's ratio applies to losses, and each
    // group's own ratio to the nitrogen it returns on death.
    void LabileOrganicN() {
        const int LN = x_.LabileOrganicN;
        const CellTerms& t = t_;
        M(LN, LN) = 1.0;
        if (!t.L2) {
            M(LN, x_.LabileOrganicC) -= Q(t.DT * t.kLC, t.CNL);
        } else {
            M(LN, x_.Ammonia) -= Q(t.DT * t.kAI, t.CNL) * t.Y;
            M(LN, x_.Nitrate) -= Q(t.DT * t.kNI, t.CNL) * t.Y;
        }
        M(LN, x_.Nitrate) -= t.sL * Q(t.DT * t.kDen, t.CNL);
        if (!t.minN) M(LN, x_.AnaerobicC) += Q(t.DT * t.kND, t.CNN);
        if (!t.minH) M(LN, x_.HeterotrophicC) += Q(t.DT * t.kHD, t.CNH);
        if (!t.minA) M(LN, x_.AutotrophicC) += Q(t.DT * t.kAD, t.CNA);
        Keep(LN);
    }

    // Follows the refractory carbon row divided by CNR, with the same split between limited and
    // unlimited decomposition.
    void RefractoryOrganicN() {
        const int RN = x_.RefractoryOrganicN;
        const CellTerms& t = t_;
        M(RN, RN) = 1.0;
        if (!t.L2) {
            M(RN, x_.RefractoryOrganicC) -= Q(t.DT * t.kRC, t.CNR);
        } else {
            M(RN, x_.Ammonia) -= Q(t.DT * t.kAI, t.CNR) * t.Y2;
            M(RN, x_.Nitrate) -= Q(t.DT * t.kNI, t.CNR) * t.Y2;
        }
        M(RN, x_.Nitrate) -= t.sR * Q(t.DT * t.kDen, t.CNR);
        Keep(RN);
    }

    void HeterotrophicN() {
        const int HN = x_.HeterotrophicN, NH4 = x_.Ammonia, NO3 = x_.Nitrate, LC = x_.LabileOrganicC,
                  RC = x_.RefractoryOrganicC;
        const CellTerms& t = t_;
        M(HN, HN) = 1.0;
        if (!t.minH) M(HN, x_.HeterotrophicC) -= Q(t.DT * t.kHD, t.CNH);
        // The group takes in the nitrogen of both decomposed pools and gives back what ammonia
        // gains from it. With a covered deficit it also receives the mineral nitrogen, written as
        // the nitrate and ammonia parts that the other two rows lose.
        if (!t.L2) {
            M(HN, LC) -= Q(t.kLC * t.eCH, t.CNH) * t.DT;
            M(HN, RC) -= Q(t.kRC * t.eCH, t.CNH) * t.DT;
            M(HN, RC) += Q(t.DT * t.kRC, t.CNR);
            M(HN, LC) += Q(t.DT * t.kLC, t.CNL);
            if (t.L1) {
                M(HN, LC) += t.dL * t.kLC * t.DT * t.toNitrate;
                M(HN, RC) += t.dR * t.kRC * t.DT * t.toNitrate;
                M(HN, LC) += t.dL * t.kLC * t.DT * t.toAmmonia;
                M(HN, RC) += t.dR * t.kRC * t.DT * t.toAmmonia;
            }
        } else {
            // In the limited case the same exchanges are expressed per unit of ammonia or nitrate
            // taken up: the return to ammonia, the nitrogen of the labile and refractory carbon,
            // and last the immobilized nitrogen itself.
            M(HN, NH4) -= Q(t.DT * t.kAI * t.eCH, t.CNH) * (t.Y + t.Y2);
            M(HN, NO3) -= Q(t.DT * t.kNI * t.eCH, t.CNH) * (t.Y + t.Y2);
            M(HN, NH4) += Q(t.DT * t.kAI, t.CNL) * t.Y;
            M(HN, NO3) += Q(t.DT * t.kNI, t.CNL) * t.Y;
            M(HN, NH4) += Q(t.DT * t.kAI, t.CNR) * t.Y2;
            M(HN, NO3) += Q(t.DT * t.kNI, t.CNR) * t.Y2;
            M(HN, NH4) += t.DT * t.kAI;
            M(HN, NO3) += t.DT * t.kNI;
        }
        Keep(HN);
        if (Surplus())
            me_.IndependentTerm(HN) = static_cast<float>(me_.Mass(HN, cell_) - SurplusAmount());
    }

    void AutotrophicN() {
        const int AN = x_.AutotrophicN;
        const CellTerms& t = t_;
        M(AN, AN) = 1.0;
        if (!t.minA) M(AN, x_.AutotrophicC) -= Q(t.DT * t.kAD, t.CNA);
        M(AN, x_.Ammonia) += t.DT * t.kNit * t.eNA;
        Keep(AN);
    }

    void AnaerobicN() {
        const int NN = x_.AnaerobicN, NO3 = x_.Nitrate;
        const CellTerms& t = t_;
        M(NN, NN) = 1.0;
        if (!t.minN) M(NN, x_.AnaerobicC) -= Q(t.DT * t.kND, t.CNN);
        M(NN, NO3) += Q(t.DT * t.kDen * t.sR, t.CNR);
        M(NN, NO3) += Q(t.DT * t.kDen * t.sL, t.CNL);
        M(NN, NO3) += t.eNN * t.DT * t.kDen;
        // After the gains above, this leaves a net 0.1 / CNN per unit of nitrate denitrified,
        // which is the nitrogen of the carbon used at the group's own ratio. With CNN = 5 that is
        // 0.02.
        M(NN, NO3) -= (t.eNN + Q(t.sL, t.CNL) + Q(t.sR, t.CNR) - Q(0.1, t.CNN)) * t.DT * t.kDen;
        Keep(NN);
    }

    void NitrogenGas() {
        const int N2 = x_.NitrogenGas;
        const CellTerms& t = t_;
        M(N2, N2) = 1.0;
        // The denitrified nitrogen not counted in eNN leaves as gas; the eNN part is passed on
        // through the anaerobic and ammonia rows.
        M(N2, x_.Nitrate) += (1.0 - t.eNN) * t.DT * t.kDen;
        Keep(N2);
    }

    Instance& me_;
    const SQPropertyIndex& x_;
    int cell_;
    // A copy, so later changes to the instance's rates or flags do not reach the rows.
    CellTerms t_;
};

}  // namespace

// The order is a chain of dependencies: factors feed the rates, rates and pool ratios feed the
// balance, and the balance decides whether immobilization has to be examined. The oxygen and
// environment factors are the same constants in each cell.
void ComputeCellState(Instance& me, int cell) {
    me.OxygenFactor = 0.5f;
    WaterFactors(me, cell);
    me.EnvironmentFactor = 0.7f;
    ComputeRates(me, cell);
    NitrogenBalance(me, cell);
    if (me.ImmobilizationNeeded) ImmobilizationBalance(me, cell);
}

void ComputeCellCoefficients(Instance& me, int cell) { Rows(me, cell).All(); }

// The explicit method takes the coefficients as they are; the implicit ones
// solve the implicit form of the same rates, A c' = b with A = 2I - M (a loss
// on the diagonal, gains negative, consumptions positive), the semi-implicit
// one after taking A's positive entries explicitly.
void SystemResolution(Instance& me, int cell) {
    const int lo = me.PropLB, hi = me.PropUB;
    if (me.EXPLICIT) {
        quality::SolveExplicitly(me.Matrix, me.IndependentTerm, me.NewMass, me.Mass, cell, lo, hi, 1.0);
        return;
    }
    // Changing sign around the diagonal turns a loss of 0.98 into 1.02 and a gain of 0.02 into
    // -0.02. Matrix itself is left intact because RatesCalculation still needs the original
    // coefficients.
    for (int j = lo; j <= hi; ++j)
        for (int i = lo; i <= hi; ++i) me.SolverMatrix(i, j) = (i == j ? 2.0 : 0.0) - me.Matrix(i, j);
    if (me.IMPLICIT)
        quality::SolveWithLUD(me.ObjLUD, me.SolverMatrix, me.IndependentTerm, me.Mass, cell, lo, hi, false,
                              "Subroutine SystemResolution; module ModuleSedimentQuality. ERR03.");
    else
        quality::SolveWithLUD(me.ObjLUD, me.SolverMatrix, me.IndependentTerm, me.Mass, cell, lo, hi, true,
                              "Subroutine SystemResolution; module ModuleSedimentQuality. ERR04.");
}

// The change of every variable over the step caused by every other (by its
// own loss on the diagonal), from the assembled coefficients and the new
// concentrations.
void RatesCalculation(Instance& me, int cell) {
    // Must run after the solution, so that Mass holds the new values, and before ResetCell clears
    // the coefficients. The IDs of rows and entries are used directly as matrix indices.
    for (RateFluxRow* row = me.FirstRateFluxRow.get(); row; row = row->Next.get()) {
        const int i = row->ID;
        for (RateFluxEntry* entry = row->FirstEntry.get(); entry; entry = entry->Next.get()) {
            const int j = entry->ID;
            // The 1 on the diagonal carries the old concentration over and is not a change, so it
            // is removed: 0.98 gives a loss of 0.02 times the concentration.
            entry->Field(cell) = j == i ? static_cast<float>((me.Matrix(i, i) - 1.0) * me.Mass(i, cell))
                                        : static_cast<float>(me.Matrix(i, j) * me.Mass(j, cell));
        }
    }
}

namespace {

// Clears what the next cell would otherwise inherit: the accumulated coefficients, the two deficit
// flags and the ratios that are set just in some cases.
void ResetCell(Instance& me) {
    me.Matrix.Fill(0.0);
    me.ImmobilizationNeeded = false;
    me.ImmobilizationLimited = false;
    me.PartitionRatio = 0.0f;
    me.DecompositionRatio = 0.0f;
}

bool Covers(const Array1DView<const float>& a, int lb, int ub) {
    // An empty range is covered by any view, even a null one, so a call without cells passes.
    return ub < lb || (!a.IsNull() && a.LBound() <= lb && ub <= a.UBound());
}

}  // namespace

void SedimentQuality(SedimentQualityHandle ObjSedimentQuality, Array1DView<const float> Temperature,
                     Array2DView<float> Mass, Array1DView<const float> WaterPercentage, int ArrayLB, int ArrayUB,
                     const Array1DView<const int>* OpenPoints, int* STAT) {
    if (!Enter(Gate::Modify, HeaderOf(ObjSedimentQuality), STAT)) return;
    SedimentQualityInstance& me = *ObjSedimentQuality;
    ScopedWriteLock lock(HeaderOf(ObjSedimentQuality), SedimentQualityLocks());
    // Drops the caller's arrays on every way out of the scope, so the instance holds no view of
    // them after the step.
    ScopeExit dropViews([&] {
        me.Temperature.Clear();
        me.WaterPercentage.Clear();
        me.Mass.Clear();
    });
    // A per-cell input that does not reach over the cells counts as not allocated.
    me.Temperature = Temperature;
    me.WaterPercentage = WaterPercentage;
    // An omitted mask is allowed and means that all cells are computed, but a mask that is given
    // must span the whole range.
    if (!Covers(Temperature, ArrayLB, ArrayUB) || !Covers(WaterPercentage, ArrayLB, ArrayUB) ||
        (OpenPoints && ArrayUB >= ArrayLB &&
         (OpenPoints->IsNull() || OpenPoints->LBound() > ArrayLB || ArrayUB > OpenPoints->UBound())))
        Stop("Subroutine SedimentQuality; Module ModuleSedimentQuality. ERR01");
    me.Mass = Mass;
    // The first dimension runs over the properties and the second over the cells; both have to be
    // covered, as the cell routines index Mass without checks of their own.
    if (ArrayUB >= ArrayLB && (Mass.IsNull() || !(Mass.LBound(1) <= me.PropLB && me.PropUB <= Mass.UBound(1) &&
                                                  Mass.LBound(2) <= ArrayLB && ArrayUB <= Mass.UBound(2))))
        Stop("Subroutine SedimentQuality; Module ModuleSedimentQuality. ERR02.");

    // Establishes the zero matrix for the first cell; from then on ResetCell does so after each
    // one.
    quality::ClearCellSystem(me.Matrix, me.IndependentTerm, me.PropLB, me.PropUB);
    for (int cell = ArrayLB; cell <= ArrayUB; ++cell) {
        // Just the value 1 marks a cell as open. Any other value skips it and leaves its
        // concentrations as they were.
        if (!OpenPoints || (*OpenPoints)(cell) == 1) {
            ComputeCellState(me, cell);
            ComputeCellCoefficients(me, cell);
            SystemResolution(me, cell);
            if (me.FirstRateFluxRow) RatesCalculation(me, cell);
        }
        ResetCell(me);
    }
    lock.Release();
    SetStat(STAT, SUCCESS_);
}

}  // namespace ModuleSedimentQuality
