// The time step of the water-quality model: its inputs, the cells it
// computes, the three methods of solving the cell system and the rates.
#include "WaterQualityFixture.h"

#include "support/AllocationCount.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;

class ModuleWaterQualityStep : public WaterQualityTest {
protected:
    // Nutrients, phytoplankton, zooplankton and oxygen (13 variables).
    void StartPlankton(const char* method, int cells = 1) {
        Start(SwitchLines("NITROGEN PHOSPHOR PHYTO ZOO OXYGEN") + method + " : 1\nDTSECONDS : 21600\n");
        Store(cells);
        ASSERT_EQ(N(), 13);
    }
    // Concentrations of the 13 variables in every cell.
    static void Fill(Cells& cells) {
        const float c[] = {0.3f, 0.5f, 0.05f, 0.4f, 0.6f, 0.7f, 0.04f, 0.05f, 0.06f, 0.03f, 1.2f, 0.8f, 7.5f};
        for (int cell = 1; cell <= cells.Mass.UBound(2); ++cell)
            for (int i = 1; i <= 13; ++i) cells.Mass(i, cell) = c[i - 1] * (1.0f + 0.1f * (cell - 1));
    }
    std::vector<double> Column(const Cells& cells, int cell = 1) const {
        std::vector<double> c(N() + 1);
        for (int i = 1; i <= N(); ++i) c[i] = cells.Mass(i, cell);
        return c;
    }
    // Sum over j of Matrix(i, j) x(j).
    double Row(const Array2D<double>& m, int i, const std::vector<double>& x) const {
        double s = 0;
        for (int j = 1; j <= N(); ++j) s += m(i, j) * x[j];
        return s;
    }
    // The rate lent for the pair (equation i, variable j).
    float Rate(int i, int j, int cell = 1) {
        Array1DView<const float> view;
        int stat = -1;
        WQ::GetWQRateFlux(Wq, j, i, view, &stat);
        EXPECT_EQ(stat, SUCCESS_);
        const float value = view(cell);
        WQ::UngetWQRateFlux(Wq, view, &stat);
        return value;
    }
    // The system the explicit method assembles for the filled cell.
    Array2D<double> Assembled() {
        StartPlankton("EXPLICIT");
        Cells reference(13);
        Fill(reference);
        reference.Run(Wq);
        Array2D<double> m = Wq->Matrix;
        int stat = -1;
        WQ::Kill_WaterQuality(Wq, &stat);
        return m;
    }
    void ExpectAssembled(const Array2D<double>& assembled) {
        for (int i = 1; i <= N(); ++i)
            for (int j = 1; j <= N(); ++j) EXPECT_EQ(Wq->Matrix(i, j), assembled(i, j)) << i << "," << j;
    }
    // The rates of every pair come from the assembled coefficients and the new values.
    void ExpectRates(const std::vector<double>& next, int cell = 1) {
        for (int i = 1; i <= N(); ++i)
            for (int j = 1; j <= N(); ++j) {
                const double expected = i == j ? (Wq->Matrix(i, i) - 1.0) * next[i] : -Wq->Matrix(i, j) * next[j];
                EXPECT_FLOAT_EQ(Rate(i, j, cell), static_cast<float>(expected)) << i << "," << j;
            }
    }
};

TEST_F(ModuleWaterQualityStep, InputsThatAreNotAllocatedStop) {
    StartPlankton("EXPLICIT");
    const std::string s = "Subroutine WaterQuality; Module ModuleWaterQuality. ";
    struct Case {
        const char* Name;
        std::function<void(Cells&)> Drop;
        std::string Stop;
    };
    const Case cases[] = {
        {"Salinity", [](Cells& c) { c.Salinity.Deallocate(); }, s + "ERR01"},
        {"Temperature", [](Cells& c) { c.Temperature.Deallocate(); }, s + "ERR02"},
        {"ShortWaveRadiation", [](Cells& c) { c.Radiation.Deallocate(); }, s + "ERR02"},
        {"ShortWaveExtinction", [](Cells& c) { c.Extinction.Deallocate(); }, s + "ERR02"},
        {"Thickness", [](Cells& c) { c.Thickness = Array1D<float>(1, 2); }, s + "ERR02"},  // short of cell 3
        {"Mass", [](Cells& c) { c.Mass.Deallocate(); }, s + "ERR03."},
        {"Mass rows", [](Cells& c) { c.Mass = Array2D<float>(1, 12, 1, 3); }, s + "ERR03."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Cells cells(13, 3);
        c.Drop(cells);
        EXPECT_STOP(cells.Run(Wq, nullptr, 1, 3), c.Stop);
        EXPECT_EQ(ReadyState(&Wq->Header), IDLE_);
        EXPECT_TRUE(Wq->Mass.IsNull());
    }
    Cells cells(13, 3);
    const Array1DView<const float> noFood;
    EXPECT_STOP(WQ::WaterQuality(Wq, cells.Salinity, cells.Temperature, cells.Radiation, cells.Extinction,
                                 cells.Thickness, cells.Mass, 1, 3, nullptr, &noFood),
                s + "ERR4.");
    const Array1D<int> open(1, 2);
    const Array1DView<const int> shortOpen(open);
    EXPECT_STOP(cells.Run(Wq, nullptr, 1, 3, &shortOpen), s + "ERR05.");
}

TEST_F(ModuleWaterQualityStep, ABusyInstanceGivesItsReadyCode) {
    StartPlankton("IMPLICIT");
    Cells cells(13);
    Fill(cells);
    const std::vector<double> before = Column(cells);
    int stat = -1;
    WQ::Read_Lock(Wq);
    cells.Run(Wq, &stat);
    EXPECT_EQ(stat, READ_LOCKED_);
    WQ::Read_Unlock(Wq);
    WQ::WaterQualityHandle none = nullptr;
    cells.Run(none, &stat);
    EXPECT_EQ(stat, NOT_CONSTRUCTED_);
    // No cells: nothing computed.
    cells.Run(Wq, &stat, 1, 0);
    EXPECT_EQ(stat, SUCCESS_);
    EXPECT_EQ(Column(cells), before);
    EXPECT_EQ(ReadyState(&Wq->Header), IDLE_);
}

TEST_F(ModuleWaterQualityStep, ClosedCellsKeepTheirValuesAndRates) {
    StartPlankton("SEMIIMP", 3);
    Cells cells(13, 3);
    Fill(cells);
    Array1D<int> open(1, 3);
    open.Fill(1);
    const Array1DView<const int> openView(open);
    int stat = -1;
    cells.Run(Wq, &stat, 1, 3, &openView);
    const std::vector<double> first = Column(cells, 2);
    const float rate = Rate(11, 12, 2);
    Fill(cells);
    cells.Temperature(2) = 10.0f;
    open(2) = 0;
    cells.Run(Wq, &stat, 1, 3, &openView);
    EXPECT_EQ(stat, SUCCESS_);
    std::vector<double> closed = Column(cells, 2);
    Fill(cells);
    EXPECT_EQ(closed, Column(cells, 2));
    EXPECT_EQ(Rate(11, 12, 2), rate);
    EXPECT_NE(first, Column(cells, 2));
}

// Explicit: every variable from the old values of all, b - (M - I) c.
TEST_F(ModuleWaterQualityStep, ExplicitTakesEveryTermFromTheOldValues) {
    StartPlankton("EXPLICIT", 2);
    Cells cells(13, 2);
    Fill(cells);
    const std::vector<double> old = Column(cells, 2);
    int stat = -1;
    cells.Run(Wq, &stat);
    EXPECT_EQ(stat, SUCCESS_);
    const std::vector<double> next = Column(cells, 2);
    for (int i = 1; i <= N(); ++i)
        EXPECT_NEAR(next[i], old[i] - (Row(Wq->Matrix, i, old) - old[i]), 2e-6 * std::max(1.0, std::fabs(old[i])))
            << i;
    ExpectRates(next, 2);
    // The phytoplankton diagnostics of the cell.
    const float gross = K().GROWMAXF * Wq->TemperatureLimitation * Wq->LightLimitation * Wq->NutrientLimitation *
                        cells.Mass(X().Phytoplankton, 2);
    EXPECT_EQ(Wq->GrossProd->Field(2), gross);
    EXPECT_EQ(Wq->LightLim->Field(2), Wq->LightLimitation);
    EXPECT_EQ(Wq->NutrientLim->Field(2), Wq->NutrientLimitation);
    EXPECT_EQ(Wq->TemperatureLim->Field(2), Wq->TemperatureLimitation);
    EXPECT_GT(Wq->LightLimitation, 0.0f);
}

// A diagonal of exactly 0 is skipped as the zero entries are: the variable
// keeps its value but for its off-diagonal terms.
TEST_F(ModuleWaterQualityStep, ExplicitSkipsAZeroDiagonal) {
    // Nitrification at -1 per day over one day: the ammonia diagonal is 1 - 1.
    Start(SwitchLines("NITROGEN EXPLICIT") +
          "DTSECONDS : 86400\nTNITCOEF : 1\nNITRIREF : -1\nNITSATCO : 0\nNOPCOEF : 1\nNOPREF : 0.1\n");
    Cells cells(N());
    cells.Mass(X().Ammonia, 1) = 1.0f;
    cells.Mass(X().PartOrganicNitrogen, 1) = 2.0f;
    cells.Run(Wq);
    EXPECT_EQ(Wq->Matrix(X().Ammonia, X().Ammonia), 0.0);
    // Decomposition feeds ammonia with D x NOPREF x PHDECOMP of the particulate nitrogen.
    EXPECT_FLOAT_EQ(cells.Mass(X().Ammonia, 1), 1.0f + 0.05f * 2.0f);
}

// Implicit: the solver solves M c' = b on a copy; the matrix keeps the
// coefficients as assembled, which are the explicit method's.
TEST_F(ModuleWaterQualityStep, ImplicitSolvesTheAssembledSystem) {
    const Array2D<double> assembled = Assembled();
    StartPlankton("IMPLICIT");
    int stat = -1;
    Cells cells(13);
    Fill(cells);
    const std::vector<double> old = Column(cells);
    cells.Run(Wq, &stat);
    EXPECT_EQ(stat, SUCCESS_);
    const std::vector<double> next = Column(cells);
    for (int i = 1; i <= N(); ++i) {
        EXPECT_NEAR(Row(Wq->Matrix, i, next), old[i], 1e-5 * std::max(1.0, std::fabs(old[i]))) << i;
        EXPECT_EQ(Wq->IndependentTerm(i), static_cast<float>(old[i]));
    }
    ExpectAssembled(assembled);
    ExpectRates(next);
}

// Semi-implicit: the positive entries (losses, consumptions) are taken from
// the old values, the gains stay in the system.
TEST_F(ModuleWaterQualityStep, SemiImplicitTakesLossesExplicitly) {
    const Array2D<double> assembled = Assembled();
    StartPlankton("SEMIIMP");
    Cells cells(13);
    Fill(cells);
    const std::vector<double> old = Column(cells);
    cells.Run(Wq);
    const std::vector<double> next = Column(cells);
    const Array2D<double>& m = Wq->Matrix;
    bool gains = false, losses = false;
    for (int i = 1; i <= N(); ++i) {
        double b = old[i], implicitPart = 0;
        for (int j = 1; j <= N(); ++j) {
            if (m(i, j) > 0) {
                b -= (i == j ? m(i, j) - 1.0 : m(i, j)) * old[j];
                implicitPart += (i == j ? 1.0 : 0.0) * next[j];
                losses = losses || i != j;
            } else {
                implicitPart += m(i, j) * next[j];
                gains = gains || m(i, j) < 0;
            }
        }
        EXPECT_NEAR(implicitPart, b, 1e-5 * std::max(1.0, std::fabs(old[i]))) << i;
    }
    EXPECT_TRUE(gains);
    EXPECT_TRUE(losses);
    ExpectAssembled(assembled);
    ExpectRates(next);
}

// A step allocates nothing, whatever the method.
TEST_F(ModuleWaterQualityStep, AllocatesNothing) {
    for (const char* method : {"EXPLICIT", "IMPLICIT", "SEMIIMP"}) {
        SCOPED_TRACE(method);
        StartPlankton(method, 3);
        Cells cells(13, 3);
        Fill(cells);
        int stat = -1;
        AllocationCount count;
        cells.Run(Wq, &stat);
        EXPECT_EQ(count.Stop(), 0);
        EXPECT_EQ(stat, SUCCESS_);
        WQ::Kill_WaterQuality(Wq, &stat);
    }
}

}  // namespace
