// The sediment-quality step: the factors, rates and nitrogen decisions of a
// cell, its system against one built here from the model's tables, the three
// methods, the rate outputs and the step's own frame.
#include "SedimentQualityFixture.h"

#include "support/AllocationCount.h"
#include "surface/SedimentQualityCell.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;

class ModuleSedimentQualityStep : public SedimentQualityTest {
protected:
    // Concentrations of a cell: organic matter with the C:N ratios given,
    // mineral nitrogen, small microbial groups.
    void SetCell(SQCells& cells, int cell, float labileCN, float refractoryCN, float ammonia, float nitrate) {
        const SQ::SQPropertyIndex& x = X();
        const auto set = [&](int i, float v) { cells.Mass(i, cell) = v; };
        set(x.LabileOrganicC, 8.0f);
        set(x.LabileOrganicN, 8.0f / labileCN);
        set(x.RefractoryOrganicC, 2.0f);
        set(x.RefractoryOrganicN, 2.0f / refractoryCN);
        set(x.HeterotrophicC, 0.01f);
        set(x.AutotrophicC, 0.01f);
        set(x.AnaerobicC, 0.01f);
        set(x.HeterotrophicN, 0.002f);
        set(x.AutotrophicN, 0.002f);
        set(x.AnaerobicN, 0.002f);
        set(x.Ammonia, ammonia);
        set(x.Nitrate, nitrate);
        set(x.NitrogenGas, 0.5f);
        set(x.Oxygen, 5.0f);
    }
    // The three regimes of decomposition: nitrogen to spare; a deficit that
    // the mineral nitrogen covers; a deficit that limits decomposition.
    void ThreeRegimes(SQCells& cells) {
        SetCell(cells, 1, 4.0f, 5.0f, 1.0f, 1.0f);
        SetCell(cells, 2, 20.0f, 40.0f, 1.0f, 1.0f);
        SetCell(cells, 3, 20.0f, 40.0f, 0.1f, 0.1f);
    }
    // The step's views, for the routines of one cell.
    void Install(SQCells& cells) {
        Sq->Temperature = cells.Temperature;
        Sq->WaterPercentage = cells.Water;
        Sq->Mass = cells.Mass;
    }
    void Assemble(int cell) {
        Sq->Matrix.Fill(0.0);
        Sq->ImmobilizationNeeded = Sq->ImmobilizationLimited = false;
        SQ::ComputeCellState(*Sq, cell);
        SQ::ComputeCellCoefficients(*Sq, cell);
    }
    double Nitrogen(const SQCells& cells, int cell) const {
        const SQ::SQPropertyIndex& x = X();
        double sum = 0;
        for (int i : {x.HeterotrophicN, x.AutotrophicN, x.AnaerobicN, x.LabileOrganicN, x.RefractoryOrganicN,
                      x.Ammonia, x.Nitrate, x.NitrogenGas})
            sum += cells.Mass(i, cell);
        return sum;
    }
};

// The system of a cell as the model's tables give it, entry by entry in
// closed form, from the rates, ratios and decisions the cell computed.
struct System {
    Array2D<double> M{1, 14, 1, 14};
    std::vector<double> b = std::vector<double>(15, 0.0);
};

System Expected(const SQ::SedimentQualityInstance& me, const Array2D<float>& mass, int cell) {
    const SQ::SQPropertyIndex& x = me.PropertyIndex;
    const int HC = x.HeterotrophicC, AC = x.AutotrophicC, NC = x.AnaerobicC, LC = x.LabileOrganicC,
              RC = x.RefractoryOrganicC, HN = x.HeterotrophicN, AN = x.AutotrophicN, NN = x.AnaerobicN,
              LN = x.LabileOrganicN, RN = x.RefractoryOrganicN, NH4 = x.Ammonia, NO3 = x.Nitrate,
              N2 = x.NitrogenGas, O2 = x.Oxygen;
    const double DT = me.DTDay, kLC = me.Labil_OM_C_Rate.Value, kRC = me.RefractOM_C_Rate.Value,
                 kNit = me.AmmoniaToNitrate_Rate.Value, kAI = me.AmmoniaImobilization_Rate.Value,
                 kDen = me.NitrateToNgas_Rate.Value, kNI = me.NitrateImobilization_Rate.Value,
                 kHD = me.Heterotrophs_Rate.Value, kAD = me.Autotrophs_Rate.Value, kND = me.Anaerobic_Rate.Value;
    const double CNL = me.LabileCNRatio, CNR = me.RefractoryCNRatio, CNH = me.Heterotrophs.CNRatio,
                 CNA = me.Autotrophs.CNRatio, CNN = me.Anaerobic.CNRatio;
    const double eCH = me.Heterotrophs.CarbonEfficiency, eNA = me.Autotrophs.NitrogenEfficiency,
                 eCN = me.Anaerobic.CarbonEfficiency, eNN = me.Anaerobic.NitrogenEfficiency;
    const bool L1 = me.ImmobilizationNeeded, L2 = me.ImmobilizationLimited;
    const double rA = me.PartitionRatio, rB = me.DecompositionRatio;
    const double dL = 1 / CNH - 1 / CNL, dR = 1 / CNH - 1 / CNR;
    const double Y = 1 / (dL + dR * rA), Y2 = 1 / (dR + dL / rA);
    const double sL = 0.1 / (rB + 1), sR = 0.1 * rB / (rB + 1);
    const double toNitrate = rA / (rA + 1), toAmmonia = 1 / (rA + 1);

    System s;
    Array2D<double>& M = s.M;
    M.Fill(0.0);
    for (int i = 1; i <= 14; ++i) {
        M(i, i) = 1.0;
        s.b[i] = mass(i, cell);
    }
    if (!L2) {
        M(LC, LC) = 1 - DT * kLC;
        M(RC, RC) = 1 - DT * kRC;
        M(HC, LC) = eCH * DT * kLC;
        M(HC, RC) = eCH * DT * kRC;
        M(LN, LC) = -DT * kLC / CNL;
        M(RN, RC) = -DT * kRC / CNR;
        M(HN, LC) = DT * kLC * (1 / CNL - eCH / CNH) + (L1 ? dL * kLC * DT : 0);
        M(HN, RC) = DT * kRC * (1 / CNR - eCH / CNH) + (L1 ? dR * kRC * DT : 0);
    } else {
        M(LC, NH4) = -DT * kAI * Y;
        M(RC, NH4) = -DT * kAI * Y2;
        M(HC, NH4) = eCH * DT * kAI * (Y + Y2);
        M(HC, NO3) = eCH * DT * kNI * (Y + Y2);
        M(LN, NH4) = -DT * kAI * Y / CNL;
        M(RN, NH4) = -DT * kAI * Y2 / CNR;
        M(HN, NH4) = DT * kAI * (1 + Y / CNL + Y2 / CNR - eCH * (Y + Y2) / CNH);
        M(HN, NO3) = DT * kNI * (1 + Y / CNL + Y2 / CNR - eCH * (Y + Y2) / CNH);
    }
    M(LC, NO3) = -(L2 ? DT * kNI * Y : 0) - sL * DT * kDen;
    M(RC, NO3) = -(L2 ? DT * kNI * Y2 : 0) - sR * DT * kDen;
    M(LN, NO3) = -(L2 ? DT * kNI * Y / CNL : 0) - sL * DT * kDen / CNL;
    M(RN, NO3) = -(L2 ? DT * kNI * Y2 / CNR : 0) - sR * DT * kDen / CNR;
    if (!me.Anaerobic.BelowMinimum) {
        M(NC, NC) = 1 - DT * kND;
        M(LC, NC) = DT * kND;
        M(LN, NC) = DT * kND / CNN;
        M(NN, NC) = -DT * kND / CNN;
    }
    if (!me.Heterotrophs.BelowMinimum) {
        M(HC, HC) = 1 - DT * kHD;
        M(LC, HC) = DT * kHD;
        M(LN, HC) = DT * kHD / CNH;
        M(HN, HC) = -DT * kHD / CNH;
    }
    if (!me.Autotrophs.BelowMinimum) {
        M(AC, AC) = 1 - DT * kAD;
        M(LC, AC) = DT * kAD;
        M(LN, AC) = DT * kAD / CNA;
        M(AN, AC) = -DT * kAD / CNA;
    }
    M(AC, NH4) = DT * kNit * eNA * CNA;
    M(NC, NO3) = (1 - eCN) * 0.1 * DT * kDen;
    M(NH4, NH4) = 1 - DT * kNit + (L1 && L2 ? eCH * DT * kAI * (Y + Y2) / CNH - DT * kAI : 0);
    M(NH4, NO3) = DT * kDen * (sR / CNR + sL / CNL + eNN - 0.1 / CNN) + (L1 && L2 ? DT * kNI * eCH * (Y + Y2) / CNH : 0);
    if (!(L1 && L2)) {
        M(NH4, LC) = kLC * eCH * DT / CNH - (L1 ? dL * kLC * DT * toAmmonia : 0);
        M(NH4, RC) = kRC * eCH * DT / CNH - (L1 ? dR * kRC * DT * toAmmonia : 0);
    }
    M(NO3, NO3) = 1 - DT * kDen - (L1 && L2 ? DT * kNI : 0);
    M(NO3, NH4) = (1 - eNA) * kNit * DT;
    if (L1 && !L2) {
        M(NO3, LC) = -dL * kLC * DT * toNitrate;
        M(NO3, RC) = -dR * kRC * DT * toNitrate;
    }
    M(AN, NH4) = DT * kNit * eNA;
    M(NN, NO3) = 0.1 * DT * kDen / CNN;
    M(N2, NO3) = (1 - eNN) * DT * kDen;
    M(O2, O2) = 1;

    const double a = mass(LC, cell) * kLC, r = mass(RC, cell) * kRC;
    const double released = a / CNL + r / CNR, needed = (a + r) / CNH;
    if (!L1 && released > needed) {
        s.b[NH4] += released - needed;
        s.b[HN] -= released - needed;
    }
    return s;
}

void ExpectSystem(const SQ::SedimentQualityInstance& me, const System& s) {
    for (int j = 1; j <= 14; ++j)
        for (int i = 1; i <= 14; ++i)
            EXPECT_NEAR(me.Matrix(i, j), s.M(i, j), 1e-12 + 1e-6 * std::fabs(s.M(i, j))) << "M(" << i << ", " << j << ")";
    for (int i = 1; i <= 14; ++i)
        EXPECT_NEAR(me.IndependentTerm(i), s.b[i], 1e-6 * std::fabs(s.b[i])) << "b(" << i << ")";
}

// ---------------------------------------------------------------------------

// Water content bands, both edges of each (a band includes its top).
TEST_F(ModuleSedimentQualityStep, WaterContentTakesItsBand) {
    Start(SQFile());
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float Water, Aerobic, Anaerobic;
    } cases[] = {
        // 0.6 as a 4-byte real times 100 is 60.000004, just above the lowest band.
        {0.59f, 1.0f, 0.01f},  {0.6f, 1.0000002f, 0.39f}, {0.65f, 0.7f, 0.4225f}, {0.7f, 0.4f, 0.455f},
        {0.75f, 0.25f, 0.4875f},
        {0.8f, 0.1f, 0.52f},   {0.9f, 0.01f, 1.0f},    {nan, 0.01f, 1.0f},
    };
    SQCells cells(1);
    SetCell(cells, 1, 4.0f, 5.0f, 1.0f, 1.0f);
    Install(cells);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Water);
        cells.Water(1) = c.Water;
        SQ::ComputeCellState(*Sq, 1);
        EXPECT_NEAR(Sq->AerobicFactor, c.Aerobic, 2e-6f);
        EXPECT_NEAR(Sq->AnaerobicFactor, c.Anaerobic, 2e-6f);
        EXPECT_EQ(Sq->OxygenFactor, 0.5f);
        EXPECT_EQ(Sq->EnvironmentFactor, 0.7f);
    }
    // The stored intercepts, not the nearest values of 4.6 and 2.5.
    cells.Water(1) = 0.62f;
    SQ::ComputeCellState(*Sq, 1);
    EXPECT_EQ(Sq->AerobicFactor, static_cast<float>(-0.06f * double(62.0f) + double(4.6000004f)));
}

// The Eyring rate of a record: its value at the optimum, mirrored above it,
// and the populations and rates that build on it.
TEST_F(ModuleSedimentQualityStep, RatesFollowTheTemperatureAndThePopulations) {
    Start(SQFile());
    SQCells cells(1);
    SetCell(cells, 1, 4.0f, 5.0f, 1.0f, 1.0f);
    Install(cells);
    const auto labile = [&](float T) {
        cells.Temperature(1) = T;
        SQ::ComputeCellState(*Sq, 1);
        return Sq->Labil_OM_C_Rate.Value;
    };
    const double tk = 25.0f + 273.0f;
    const double eyring = tk * 1.383e-23f / 6.63e-34f * 2e-11f * std::exp(-0.5f / (tk * 0.00199f));
    const double pop = 0.01f * 2.0f;
    EXPECT_NEAR(labile(25.0f), eyring * 1.0 * 0.5f / std::pow(0.7f, 0.167f) * pop, 1e-5 * labile(25.0f));
    EXPECT_EQ(Sq->Heterotrophs.Population, 0.02f);
    EXPECT_EQ(Sq->Autotrophs.Population, 0.03f);
    EXPECT_FLOAT_EQ(Sq->Anaerobic.Population, 0.015f);
    EXPECT_EQ(labile(30.0f), labile(20.0f));
    EXPECT_LT(labile(20.0f), labile(25.0f));

    // The death rates fall with their substrate; a population at its minimum is below it.
    cells.Temperature(1) = 20.0f;
    SQ::ComputeCellState(*Sq, 1);
    const float heterotrophDeath = Sq->Heterotrophs_Rate.Value;
    const float autotrophDeath = Sq->Autotrophs_Rate.Value;
    cells.Mass(X().LabileOrganicC, 1) *= 2.0f;
    cells.Mass(X().RefractoryOrganicC, 1) *= 2.0f;
    cells.Mass(X().Ammonia, 1) *= 2.0f;
    SQ::ComputeCellState(*Sq, 1);
    EXPECT_FLOAT_EQ(Sq->Heterotrophs_Rate.Value, heterotrophDeath / 2.0f);
    EXPECT_FLOAT_EQ(Sq->Autotrophs_Rate.Value, autotrophDeath / 2.0f);
    EXPECT_FALSE(Sq->Heterotrophs.BelowMinimum);
    cells.Mass(X().HeterotrophicC, 1) = 0.005f;  // population 0.01, the minimum
    SQ::ComputeCellState(*Sq, 1);
    EXPECT_TRUE(Sq->Heterotrophs.BelowMinimum);
}

// The three regimes of decomposition, against the system built here; the
// explicit step keeps the total nitrogen, and a surplus moves between
// heterotrophic nitrogen and ammonia with opposite signs.
TEST_F(ModuleSedimentQualityStep, CellSystemOfEachRegime) {
    Start(SQFile());
    SQCells cells(3);
    ThreeRegimes(cells);
    const SQCells old = cells;
    Install(cells);
    const struct {
        bool L1, L2;
    } regimes[] = {{false, false}, {true, false}, {true, true}};
    for (int cell = 1; cell <= 3; ++cell) {
        SCOPED_TRACE(cell);
        Assemble(cell);
        EXPECT_EQ(Sq->ImmobilizationNeeded, regimes[cell - 1].L1);
        EXPECT_EQ(Sq->ImmobilizationLimited, regimes[cell - 1].L2);
        const SQ::SQPropertyIndex& x = X();
        const double a = double(cells.Mass(x.LabileOrganicC, cell)) * Sq->Labil_OM_C_Rate.Value;
        const double r = double(cells.Mass(x.RefractoryOrganicC, cell)) * Sq->RefractOM_C_Rate.Value;
        const double n = double(cells.Mass(x.Nitrate, cell)) * Sq->NitrateImobilization_Rate.Value;
        const double m = double(cells.Mass(x.Ammonia, cell)) * Sq->AmmoniaImobilization_Rate.Value;
        EXPECT_FLOAT_EQ(Sq->DecompositionRatio, static_cast<float>(r / a));
        if (cell > 1) {  // the share of the uptake, or of the decomposition when it is limited
            EXPECT_FLOAT_EQ(Sq->PartitionRatio, static_cast<float>(cell == 2 ? n / m : r / a));
        }
        const System expected = Expected(*Sq, cells.Mass, cell);
        ExpectSystem(*Sq, expected);
        const int NH4 = X().Ammonia, HN = X().HeterotrophicN, NN = X().AnaerobicN, NO3 = X().Nitrate;
        const double surplus = Sq->IndependentTerm(NH4) - cells.Mass(NH4, cell);
        EXPECT_FLOAT_EQ(Sq->IndependentTerm(HN) - cells.Mass(HN, cell), -surplus);
        EXPECT_EQ(surplus > 0, cell == 1);
        EXPECT_NEAR(Sq->Matrix(NN, NO3), 0.1 * Sq->DTDay * Sq->NitrateToNgas_Rate.Value / Sq->Anaerobic.CNRatio,
                    1e-9 * Sq->Matrix(NN, NO3));
        SQ::SystemResolution(*Sq, cell);
        EXPECT_NEAR(Nitrogen(cells, cell), Nitrogen(old, cell), 1e-5 * Nitrogen(old, cell));
        EXPECT_EQ(cells.Mass(X().Oxygen, cell), 5.0f);
    }
}

// Decomposition that sets free exactly the nitrogen the heterotrophs need:
// no immobilization and no surplus.
TEST_F(ModuleSedimentQualityStep, BalancedDecompositionMovesNoNitrogen) {
    Start(SQFile());
    SQCells cells(1);
    SetCell(cells, 1, 8.0f, 8.0f, 1.0f, 1.0f);
    Install(cells);
    Assemble(1);
    EXPECT_FALSE(Sq->ImmobilizationNeeded);
    for (int i = 1; i <= 14; ++i) EXPECT_EQ(Sq->IndependentTerm(i), cells.Mass(i, 1)) << i;
    ExpectSystem(*Sq, Expected(*Sq, cells.Mass, 1));
}

// A deficit that the mineral nitrogen covers is split between nitrate and
// ammonia by their uptake; without one of the two it is taken once, all from
// the other.
TEST_F(ModuleSedimentQualityStep, DeficitIsTakenFromTheMineralNitrogenThatIsTakenUp) {
    Start(SQFile());
    const struct {
        const char* Name;
        float Ammonia, Nitrate;
        double NitrateShare;  // of the deficit
    } cases[] = {{"no ammonia", 0.0f, 3.0f, 1.0}, {"no nitrate", 3.0f, 0.0f, 0.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        SQCells cells(1);
        SetCell(cells, 1, 20.0f, 40.0f, c.Ammonia, c.Nitrate);
        Install(cells);
        Assemble(1);
        ASSERT_TRUE(Sq->ImmobilizationNeeded);
        ASSERT_FALSE(Sq->ImmobilizationLimited);
        const double DT = Sq->DTDay, kLC = Sq->Labil_OM_C_Rate.Value, CNH = Sq->Heterotrophs.CNRatio;
        const double dL = 1 / CNH - 1 / double(Sq->LabileCNRatio);
        const double deficit = dL * kLC * DT;
        const SQ::SQPropertyIndex& x = X();
        EXPECT_NEAR(Sq->Matrix(x.Nitrate, x.LabileOrganicC), -c.NitrateShare * deficit, 1e-9 * deficit);
        EXPECT_NEAR(Sq->Matrix(x.Ammonia, x.LabileOrganicC),
                    kLC * Sq->Heterotrophs.CarbonEfficiency * DT / CNH - (1 - c.NitrateShare) * deficit,
                    1e-9 * deficit);
        EXPECT_NEAR(Sq->Matrix(x.HeterotrophicN, x.LabileOrganicC),
                    DT * kLC * (1 / double(Sq->LabileCNRatio) - Sq->Heterotrophs.CarbonEfficiency / CNH) + deficit,
                    1e-9 * deficit);
        for (int j = 1; j <= 14; ++j)
            for (int i = 1; i <= 14; ++i) EXPECT_TRUE(std::isfinite(Sq->Matrix(i, j)));
    }
}

// Decomposition from one pool only: the denitrification carbon all comes
// from the other pool; a missing refractory rate block does the same.
TEST_F(ModuleSedimentQualityStep, DenitrificationCarbonComesFromThePoolThatDecomposes) {
    std::string text = SQFile();
    const std::string block = SQBlock("RefractOM_C_Rate", "AE : 0.5\nAcoef : 4e-12\nTemperature : 25\n");
    text.erase(text.find(block), block.size());
    Start(text);
    EXPECT_EQ(Sq->RefractOM_C_Rate.Acoef, NullReal);
    SQCells cells(3);
    ThreeRegimes(cells);
    Install(cells);
    for (int cell = 1; cell <= 3; ++cell) {
        SCOPED_TRACE(cell);
        Assemble(cell);
        EXPECT_EQ(Sq->RefractOM_C_Rate.Value, 0.0f);
        const double denitrified = Sq->DTDay * Sq->NitrateToNgas_Rate.Value;
        const SQ::SQPropertyIndex& x = X();
        const double limited =
            Sq->ImmobilizationLimited ? double(Sq->DTDay) * Sq->NitrateImobilization_Rate.Value : 0.0;
        EXPECT_NEAR(Sq->Matrix(x.RefractoryOrganicC, x.Nitrate), 0.0, 1e-15);  // sR = 0, Y2 = 0
        // sL = 0.1, and with a limited decomposition Y = 1 / dL.
        const double Y = limited ? 1 / (1 / double(Sq->Heterotrophs.CNRatio) - 1 / double(Sq->LabileCNRatio)) : 0;
        EXPECT_NEAR(Sq->Matrix(x.LabileOrganicC, x.Nitrate), -limited * Y - 0.1 * denitrified, 1e-9 * denitrified);
        ExpectSystem(*Sq, Expected(*Sq, cells.Mass, cell));
    }
}

// Cells without organic nitrogen, organic carbon or ammonia, or a group
// whose C:N ratio is 0, stay finite.
TEST_F(ModuleSedimentQualityStep, EmptyPoolsAndZeroRatiosStayFinite) {
    for (const char* method : {"EXPLICIT", "IMPLICIT", "SEMIIMP"}) {
        SCOPED_TRACE(method);
        std::string text = SQFile(method);
        text.replace(text.find("CN_RATIO : 6"), 12, "CN_RATIO : 0");
        Start(text);
        SQCells cells(6);
        for (int cell = 1; cell <= 6; ++cell) SetCell(cells, cell, 20.0f, 40.0f, 0.1f, 0.1f);
        const SQ::SQPropertyIndex& x = X();
        cells.Mass(x.LabileOrganicN, 1) = cells.Mass(x.RefractoryOrganicN, 1) = 0.0f;
        cells.Mass(x.LabileOrganicC, 2) = cells.Mass(x.RefractoryOrganicC, 2) = 0.0f;
        cells.Mass(x.Ammonia, 3) = 0.0f;
        cells.Mass(x.LabileOrganicC, 4) = 0.0f;
        cells.Mass(x.RefractoryOrganicC, 5) = 0.0f;
        for (int i = 1; i <= 14; ++i) cells.Mass(i, 6) = 0.0f;
        Store(6);
        int stat = -1;
        cells.Run(Sq, &stat);
        EXPECT_EQ(stat, SUCCESS_);
        for (int cell = 1; cell <= 6; ++cell)
            for (int i = 1; i <= 14; ++i) EXPECT_TRUE(std::isfinite(cells.Mass(i, cell))) << i << ", " << cell;
        for (const SQ::RateFluxRow* row = Sq->FirstRateFluxRow.get(); row; row = row->Next.get())
            for (const SQ::RateFluxEntry* entry = row->FirstEntry.get(); entry; entry = entry->Next.get())
                for (float v : entry->Field) EXPECT_TRUE(std::isfinite(v));
        SQ::Kill_SedimentQuality(Sq, &stat);
    }
}

// EXPLICIT: c' = b + (M - I) c from the old values, a zero diagonal acting as
// 1; IMPLICIT and SEMIIMP solve their implicit form and come close to it for
// a short step; every method's rates come from the assembled system.
TEST_F(ModuleSedimentQualityStep, MethodsAndTheirRates) {
    std::vector<std::vector<float>> results;
    for (const char* method : {"EXPLICIT", "IMPLICIT", "SEMIIMP"}) {
        SCOPED_TRACE(method);
        Start(SQFile(method, "60"));
        Store(3);
        SQCells cells(3);
        ThreeRegimes(cells);
        Install(cells);
        std::vector<float> after;
        for (int cell = 1; cell <= 3; ++cell) {
            Assemble(cell);
            const Array2D<double> M = Sq->Matrix;
            std::vector<double> b(15), c(15);
            for (int i = 1; i <= 14; ++i) {
                b[i] = Sq->IndependentTerm(i);
                c[i] = cells.Mass(i, cell);
            }
            SQ::SystemResolution(*Sq, cell);
            SQ::RatesCalculation(*Sq, cell);
            for (int i = 1; i <= 14; ++i) {
                const double next = cells.Mass(i, cell);
                double explicitValue = b[i], implicitSide = 0;
                for (int j = 1; j <= 14; ++j) {
                    EXPECT_EQ(Sq->Matrix(i, j), M(i, j));  // the solver left the assembled system alone
                    explicitValue += (j == i ? M(i, i) - 1 : M(i, j)) * c[j];
                    implicitSide += ((j == i ? 2.0 : 0.0) - M(i, j)) * cells.Mass(j, cell);
                }
                if (std::string(method) == "EXPLICIT") {
                    EXPECT_NEAR(next, explicitValue, 1e-6 * std::max(1.0, std::fabs(c[i]))) << i;
                } else if (std::string(method) == "IMPLICIT") {
                    EXPECT_NEAR(implicitSide, b[i], 1e-5 * std::max(1.0, std::fabs(c[i]))) << i;
                }
                after.push_back(cells.Mass(i, cell));
            }
            for (const SQ::RateFluxRow* row = Sq->FirstRateFluxRow.get(); row; row = row->Next.get())
                for (const SQ::RateFluxEntry* entry = row->FirstEntry.get(); entry; entry = entry->Next.get()) {
                    const int i = row->ID, j = entry->ID;
                    const double expected =
                        (j == i ? M(i, i) - 1 : M(i, j)) * cells.Mass(j, cell);
                    EXPECT_FLOAT_EQ(entry->Field(cell), static_cast<float>(expected)) << i << ", " << j;
                }
        }
        results.push_back(after);
        int stat = -1;
        SQ::Kill_SedimentQuality(Sq, &stat);
    }
    // The first cell's surplus enters the right-hand side whole, not per time
    // step, so the methods part there; the other two compare.
    for (std::size_t k = 14; k < results[0].size(); ++k) {
        const double scale = 1e-3 * std::max(1e-3f, std::fabs(results[0][k]));
        EXPECT_NEAR(results[1][k], results[0][k], scale) << k;
        EXPECT_NEAR(results[2][k], results[0][k], scale) << k;
    }
}

// DT kLC = 1 makes the labile diagonal 0: the explicit method skips it, and
// the labile carbon keeps its old value plus its gains.
TEST_F(ModuleSedimentQualityStep, ZeroDiagonalActsAsOne) {
    Start(SQFile("EXPLICIT", "86400"));
    ASSERT_EQ(Sq->DTDay, 1.0f);
    SQCells cells(1);
    SetCell(cells, 1, 4.0f, 5.0f, 1.0f, 1.0f);
    Install(cells);
    Sq->Matrix.Fill(0.0);
    SQ::ComputeCellState(*Sq, 1);
    Sq->Labil_OM_C_Rate.Value = 1.0f;
    SQ::ComputeCellCoefficients(*Sq, 1);
    const SQ::SQPropertyIndex& x = X();
    ASSERT_EQ(Sq->Matrix(x.LabileOrganicC, x.LabileOrganicC), 0.0);
    double gains = 0;
    for (int j = 1; j <= 14; ++j)
        if (j != x.LabileOrganicC) gains += Sq->Matrix(x.LabileOrganicC, j) * cells.Mass(j, 1);
    const float old = cells.Mass(x.LabileOrganicC, 1);
    SQ::SystemResolution(*Sq, 1);
    EXPECT_NEAR(cells.Mass(x.LabileOrganicC, 1), old + gains, 1e-6);
}

// A group at or below its minimum population does not die: its carbon keeps
// its value apart from growth and nothing of it reaches the organic matter.
TEST_F(ModuleSedimentQualityStep, GroupsAtTheirMinimumDoNotDie) {
    Start(SQFile());
    SQCells cells(1);
    SetCell(cells, 1, 4.0f, 5.0f, 1.0f, 1.0f);
    const SQ::SQPropertyIndex& x = X();
    cells.Mass(x.AutotrophicC, 1) = 0.01f / 3.0f;
    cells.Mass(x.AnaerobicC, 1) = 0.001f;
    Install(cells);
    Assemble(1);
    EXPECT_TRUE(Sq->Autotrophs.BelowMinimum);
    EXPECT_TRUE(Sq->Anaerobic.BelowMinimum);
    EXPECT_FALSE(Sq->Heterotrophs.BelowMinimum);
    for (int C : {x.AutotrophicC, x.AnaerobicC}) {
        EXPECT_EQ(Sq->Matrix(C, C), 1.0);
        EXPECT_EQ(Sq->Matrix(x.LabileOrganicC, C), 0.0);
        EXPECT_EQ(Sq->Matrix(x.LabileOrganicN, C), 0.0);
    }
    EXPECT_EQ(Sq->Matrix(x.AutotrophicN, x.AutotrophicC), 0.0);
    EXPECT_EQ(Sq->Matrix(x.AnaerobicN, x.AnaerobicC), 0.0);
    ExpectSystem(*Sq, Expected(*Sq, cells.Mass, 1));
}

// The step's frame: closed cells and an empty range change nothing, the
// system is cleared after every cell, the decisions reset.
TEST_F(ModuleSedimentQualityStep, ClosedCellsAndEmptyRangesChangeNothing) {
    Start(SQFile());
    Store(3);
    SQCells cells(3);
    ThreeRegimes(cells);
    const SQCells old = cells;
    int stat = -1;
    cells.Run(Sq, &stat, 2, 1);
    EXPECT_EQ(stat, SUCCESS_);
    Array1D<int> open(1, 3);
    open(1) = 1;
    open(2) = 0;
    open(3) = 1;
    const Array1DView<const int> openView(open);
    cells.Run(Sq, &stat, 1, 3, &openView);
    EXPECT_EQ(stat, SUCCESS_);
    for (int i = 1; i <= 14; ++i) {
        EXPECT_EQ(cells.Mass(i, 2), old.Mass(i, 2));
        if (i != X().Oxygen) {
            EXPECT_NE(cells.Mass(i, 1), old.Mass(i, 1)) << i;
        }
    }
    for (const SQ::RateFluxRow* row = Sq->FirstRateFluxRow.get(); row; row = row->Next.get())
        for (const SQ::RateFluxEntry* entry = row->FirstEntry.get(); entry; entry = entry->Next.get()) {
            EXPECT_EQ(entry->Field(2), 0.0f);
            if (row->ID == X().Oxygen) {
                EXPECT_EQ(entry->Field(1), 0.0f);
            }
        }
    for (double m : Sq->Matrix) EXPECT_EQ(m, 0.0);
    EXPECT_FALSE(Sq->ImmobilizationNeeded);
    EXPECT_FALSE(Sq->ImmobilizationLimited);
    EXPECT_EQ(Sq->PartitionRatio, 0.0f);
    EXPECT_EQ(Sq->DecompositionRatio, 0.0f);
    EXPECT_TRUE(Sq->Mass.IsNull());
    EXPECT_TRUE(Sq->Temperature.IsNull());
    int ready = 0;
    SQ::Ready(Sq, ready);
    EXPECT_EQ(ready, IDLE_);
}

// Inputs that are not there stop; a busy instance gives its state.
TEST_F(ModuleSedimentQualityStep, MissingInputsAndBusyInstances) {
    Start(SQFile());
    const std::string s = "Subroutine SedimentQuality; Module ModuleSedimentQuality. ";
    const struct {
        const char* Name;
        void (*Break)(SQCells&);
        std::string Stop;
    } cases[] = {
        {"Temperature", [](SQCells& c) { c.Temperature.Deallocate(); }, s + "ERR01"},
        {"WaterPercentage", [](SQCells& c) { c.Water.Deallocate(); }, s + "ERR01"},
        {"Mass", [](SQCells& c) { c.Mass.Deallocate(); }, s + "ERR02."},
        {"short Mass", [](SQCells& c) { c.Mass.Allocate(Bounds<2>{{1, 1}, {13, 2}}); }, s + "ERR02."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        SQCells cells(2);
        c.Break(cells);
        EXPECT_STOP(cells.Run(Sq, nullptr, 1, 2), c.Stop);
        int ready = 0;
        SQ::Ready(Sq, ready);
        EXPECT_EQ(ready, IDLE_);
        EXPECT_TRUE(Sq->Mass.IsNull());
    }
    SQCells cells(2);
    for (auto [lock, code] : {std::pair{&SQ::Read_Lock, READ_LOCKED_}, std::pair{&SQ::Write_Lock, WRITE_LOCKED_}}) {
        lock(Sq);
        int stat = -1;
        cells.Run(Sq, &stat);
        EXPECT_EQ(stat, code);
        Sq->Header.ReadLock = Sq->Header.WriteLock = false;
        Sq->Header.Readers = 0;
    }
    SQ::SedimentQualityHandle none = nullptr;
    int stat = -1;
    cells.Run(none, &stat);
    EXPECT_EQ(stat, NOT_CONSTRUCTED_);
}

// A solver that cannot solve stops the implicit methods with their texts;
// the cells before hold their new values.
TEST_F(ModuleSedimentQualityStep, SolverFailureStops) {
    const struct {
        const char* Method;
        const char* Stop;
    } cases[] = {{"IMPLICIT", "Subroutine SystemResolution; module ModuleSedimentQuality. ERR03."},
                 {"SEMIIMP", "Subroutine SystemResolution; module ModuleSedimentQuality. ERR04."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Method);
        Start(SQFile(c.Method));
        SQCells cells(1);
        SetCell(cells, 1, 4.0f, 5.0f, 1.0f, 1.0f);
        ModuleLUD::Read_Lock(Sq->ObjLUD);
        EXPECT_STOP(cells.Run(Sq), c.Stop);
        ModuleLUD::Read_Unlock(Sq->ObjLUD);
        int ready = 0, stat = -1;
        SQ::Ready(Sq, ready);
        EXPECT_EQ(ready, IDLE_);
        SQ::Kill_SedimentQuality(Sq, &stat);
        EXPECT_EQ(stat, SUCCESS_);
    }
}

// A step allocates nothing, whatever the method.
TEST_F(ModuleSedimentQualityStep, AllocatesNothing) {
    for (const char* method : {"EXPLICIT", "IMPLICIT", "SEMIIMP"}) {
        SCOPED_TRACE(method);
        Start(SQFile(method));
        Store(3);
        SQCells cells(3);
        ThreeRegimes(cells);
        int stat = -1;
        AllocationCount count;
        cells.Run(Sq, &stat);
        EXPECT_EQ(count.Stop(), 0);
        EXPECT_EQ(stat, SUCCESS_);
        SQ::Kill_SedimentQuality(Sq, &stat);
    }
}

}  // namespace
