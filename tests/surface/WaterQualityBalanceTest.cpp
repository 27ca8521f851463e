// What the water-quality model does to mass: a closed cell keeps its
// nitrogen and phosphorus (denitrification alone removes nitrogen), every
// process of the cell system moves them without loss or gain, and no uptake
// takes more than the cell holds, so that the default constants run a month
// without a stop and without a negative concentration.
#include "WaterQualityFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;

const char* const Plankton = "NITROGEN PHOSPHOR PHYTO ZOO OXYGEN BOD";
const char* const MicrobialLoop = "NITROGEN PHOSPHOR PHYTO ZOO BACTERIA CILIATE OXYGEN BOD";
const char* const Methods[] = {"EXPLICIT", "IMPLICIT", "SEMIIMP"};

// The concentrations of one cell, by variable.
struct Masses {
    float Ammonia = 0.3f, Nitrate = 0.5f, Nitrite = 0.05f, PON = 0.4f, DONre = 0.6f, DONnr = 0.7f;
    float POP = 0.04f, DOPre = 0.05f, DOPnr = 0.06f, IP = 0.03f;
    float Phyto = 1.2f, Zoo = 0.8f, Bacteria = 0.5f, Ciliate = 0.3f, Oxygen = 7.5f, BOD = 2.0f;
};

// What a month of a closed cell did.
struct Month {
    std::string Stop;           // the stop text, when the run stopped
    int Steps = 0;              // steps done
    double Lowest = 0;          // the lowest concentration of any variable after any step
    double N = 0, P = 0;        // the largest relative change of total N and total P
    double FinalN = 0;          // the relative change of total N at the end
};

class ModuleWaterQualityBalance : public WaterQualityTest {
protected:
    void Build(const std::string& switches, const std::string& method, const std::string& constants) {
        int stat = -1;
        while (Wq) WQ::Kill_WaterQuality(Wq, &stat);
        Start(SwitchLines(switches) + method + " : 1\nDTSECONDS : 3600\n" + constants);
    }
    void Fill(Cells& cells, const Masses& m) const {
        const WQ::WQPropertyIndex& x = X();
        const std::pair<int, float> values[] = {
            {x.Ammonia, m.Ammonia}, {x.Nitrate, m.Nitrate}, {x.Nitrite, m.Nitrite}, {x.PartOrganicNitrogen, m.PON},
            {x.DissOrganicNitrogenRefr, m.DONre}, {x.DissOrganicNitrogenNonRefr, m.DONnr},
            {x.PartOrganicPhosphorus, m.POP}, {x.DissOrganicPhosphorusRefr, m.DOPre},
            {x.DissOrganicPhosphorusNonRefr, m.DOPnr}, {x.InorganicPhosphorus, m.IP},
            {x.Phytoplankton, m.Phyto}, {x.Zooplankton, m.Zoo}, {x.Bacteria, m.Bacteria}, {x.Ciliate, m.Ciliate},
            {x.Oxygen, m.Oxygen}, {x.BOD, m.BOD}};
        for (const auto& [index, value] : values)
            if (index != NullInt) cells.Mass(index, 1) = value;
    }
    // The nitrogen and the phosphorus that one unit of each variable carries:
    // the nutrient forms all of it, the plankton their ratio to carbon;
    // bacteria and ciliates carry no phosphorus.
    std::vector<double> Weights(bool nitrogen) const {
        const WQ::WQPropertyIndex& x = X();
        const WQ::WQData& k = K();
        std::vector<double> w(N() + 1, 0.0);
        const auto set = [&](int index, double value) {
            if (index != NullInt) w[index] = value;
        };
        if (nitrogen) {
            for (int i : {x.Ammonia, x.Nitrate, x.Nitrite, x.PartOrganicNitrogen, x.DissOrganicNitrogenRefr,
                          x.DissOrganicNitrogenNonRefr})
                set(i, 1);
            set(x.Phytoplankton, k.FRATIONC);
            set(x.Zooplankton, k.ZRATIONC);
            set(x.Bacteria, k.BRATIONC);
            set(x.Ciliate, k.CRATIONC);
        } else {
            for (int i : {x.InorganicPhosphorus, x.PartOrganicPhosphorus, x.DissOrganicPhosphorusRefr,
                          x.DissOrganicPhosphorusNonRefr})
                set(i, 1);
            set(x.Phytoplankton, k.FRATIOPC);
            set(x.Zooplankton, k.ZRATIOPC);
        }
        return w;
    }
    double Total(const Cells& cells, const std::vector<double>& w) const {
        double total = 0;
        for (int i = 1; i <= N(); ++i) total += w[i] * cells.Mass(i, 1);
        return total;
    }
    // Steps the cell hour by hour, 12 hours of 400 W/m2 and 12 of darkness a day.
    Month Run(Cells& cells, int steps, int firstHour = 0) {
        const std::vector<double> wN = Weights(true), wP = Weights(false);
        const double n0 = Total(cells, wN), p0 = Total(cells, wP);
        Month m;
        m.Lowest = cells.Mass(1, 1);
        try {
            for (; m.Steps < steps; ++m.Steps) {
                cells.Radiation(1) = (firstHour + m.Steps) % 24 < 12 ? 400.0f : 0.0f;
                int stat = -1;
                cells.Run(Wq, &stat);
                EXPECT_EQ(stat, SUCCESS_);
                for (int i = 1; i <= N(); ++i) m.Lowest = std::min<double>(m.Lowest, cells.Mass(i, 1));
                m.FinalN = Total(cells, wN) / n0 - 1;
                m.N = std::max(m.N, std::fabs(m.FinalN));
                m.P = std::max(m.P, std::fabs(Total(cells, wP) / p0 - 1));
            }
        } catch (const StopError& stop) {
            m.Stop = stop.Text();
        }
        return m;
    }
};

// A month of a closed cell at 22 C with the default constants, in both
// regimes and with every method: no stop and no negative concentration.
// Without denitrification total N and total P stay within 1e-5; with it,
// denitrification removes nitrogen and phosphorus stays. The semi-implicit
// method takes a gain with the new concentration of its source and the
// source's loss with the old one: it keeps N and P only to the order of the
// time step (a few 1e-3 over this month, a tenth of that at a tenth of the
// step).
TEST_F(ModuleWaterQualityBalance, AClosedCellKeepsNitrogenAndPhosphorusForAMonth) {
    for (const char* regime : {Plankton, MicrobialLoop}) {
        for (const std::string method : Methods) {
            const double kept = method == "SEMIIMP" ? 1e-2 : 1e-5;
            for (const bool denitrification : {false, true}) {
                SCOPED_TRACE(std::string(regime) + " " + method + (denitrification ? " defaults" : " DENITREF 0"));
                Build(regime, method, denitrification ? "" : "DENITREF : 0\n");
                Cells cells(N());
                Fill(cells, {});
                const Month m = Run(cells, 720);
                EXPECT_EQ(m.Stop, "");
                EXPECT_EQ(m.Steps, 720);
                EXPECT_GE(m.Lowest, 0.0);
                EXPECT_LE(m.P, kept);
                if (denitrification)
                    EXPECT_LT(m.FinalN, -1e-3);
                else
                    EXPECT_LE(m.N, kept);
            }
        }
    }
}

// Every column of the cell system (the processes fed by one variable) moves
// nitrogen and phosphorus without loss or gain, with ratios and an
// assimilation efficiency that set apart every share: phytoplankton release,
// zooplankton feeding on phytoplankton and on ciliates, bacterial uptake and
// ciliates feeding on bacteria.
TEST_F(ModuleWaterQualityBalance, EveryProcessMovesNitrogenAndPhosphorusWithoutLoss) {
    const std::string ratios = "DENITREF : 0\nZRATIONC : 0.12\nZRATIOPC : 0.018\nCRATIONC : 0.25\n";
    const std::pair<const char*, std::string> cases[] = {
        {Plankton, ratios + "ASS_EFIC : 0.8\n"},
        {Plankton, ratios + "ASS_EFIC : 0.3\n"},
        {MicrobialLoop, ratios + "EFFCAPCIL : 1\nMORTZCOEF : 0.01\nMINMORTZ : 0.02\n"},
    };
    for (const auto& [regime, constants] : cases) {
        for (const bool nitrogen : {true, false}) {
            SCOPED_TRACE(std::string(regime) + (nitrogen ? " N " : " P ") + constants);
            Build(regime, "EXPLICIT", constants);
            Cells cells(N());
            Fill(cells, {});
            cells.Run(Wq);
            const std::vector<double> w = Weights(nitrogen);
            bool moved = false;
            for (int j = 1; j <= N(); ++j) {
                double sum = 0, scale = 0;
                for (int i = 1; i <= N(); ++i) {
                    const double term = w[i] * (Wq->Matrix(i, j) - (i == j ? 1.0 : 0.0));
                    sum += term;
                    scale += std::fabs(term);
                }
                moved = moved || scale > 0;
                EXPECT_LE(std::fabs(sum), 1e-6 * scale) << "column " << j;
            }
            EXPECT_TRUE(moved);
        }
    }
    // The zooplankton grazed the ciliates and the ciliates the bacteria.
    EXPECT_GT(Wq->Matrix(X().Ciliate, X().Zooplankton), 0.0);
    EXPECT_GT(Wq->Matrix(X().Bacteria, X().Ciliate), 0.0);
}

// Cells that hold less of a substance than their consumers would take in a
// step: the uptake takes at most what is there, so the substance stays at or
// above 0 over the step and the two days that follow, in every method; where
// nothing else feeds it, it is nearly all taken (the implicit method bounds
// the new consumer a little above what it becomes).
TEST_F(ModuleWaterQualityBalance, AnUptakeTakesAtMostWhatTheCellHolds) {
    struct Case {
        const char* Name;
        const char* Switches;
        Masses Cell;
        int Hour;      // 0 by day, 12 by night
    };
    // Phosphorus: a dense phytoplankton on a trace of inorganic phosphorus
    // and no organic phosphorus.
    Masses phosphorus;
    phosphorus.IP = 1e-4f;
    phosphorus.POP = phosphorus.DOPre = phosphorus.DOPnr = 0;
    phosphorus.Phyto = 5;
    // Nitrogen: traces of ammonia and nitrate, nothing that feeds them, and
    // so much phytoplankton that even its nitrogen-limited growth would take
    // more than there is.
    Masses nitrogen = phosphorus;
    nitrogen.IP = 0.5f;
    nitrogen.Phyto = 20;
    nitrogen.Ammonia = nitrogen.Nitrate = 1e-4f;
    nitrogen.Nitrite = nitrogen.PON = nitrogen.DONre = nitrogen.DONnr = 0;
    // Bacteria on little organic nitrogen and ammonia that phytoplankton takes as well.
    Masses bacteria;
    bacteria.DONnr = bacteria.PON = 0.02f;
    bacteria.Ammonia = 1e-3f;
    bacteria.Bacteria = 20;
    bacteria.Phyto = 5;
    // Oxygen at night under dense plankton, no nitrate to return oxygen.
    Masses oxygen;
    oxygen.Oxygen = 1e-3f;
    oxygen.Nitrate = 0;
    oxygen.Phyto = oxygen.Zoo = 5;
    const Case cases[] = {
        {"phosphorus", "NITROGEN PHOSPHOR PHYTO OXYGEN", phosphorus, 0},
        {"nitrogen", "NITROGEN PHOSPHOR PHYTO OXYGEN", nitrogen, 0},
        {"bacteria", MicrobialLoop, bacteria, 0},
        {"oxygen", Plankton, oxygen, 12},
    };
    for (const Case& c : cases) {
        for (const char* method : Methods) {
            SCOPED_TRACE(std::string(c.Name) + " " + method);
            Build(c.Switches, method, "");
            Cells cells(N());
            Fill(cells, c.Cell);
            const Month first = Run(cells, 1, c.Hour);
            EXPECT_EQ(first.Stop, "");
            EXPECT_GE(first.Lowest, 0.0);
            const std::string name = c.Name;
            if (name == "phosphorus") {
                EXPECT_LE(cells.Mass(X().InorganicPhosphorus, 1), 0.05 * c.Cell.IP);
            } else if (name == "nitrogen") {
                EXPECT_LE(std::min(cells.Mass(X().Ammonia, 1), cells.Mass(X().Nitrate, 1)), 0.05 * 1e-4);
            } else if (name == "oxygen") {
                EXPECT_LE(cells.Mass(X().Oxygen, 1), 0.05 * c.Cell.Oxygen);
            }
            const Month after = Run(cells, 48, c.Hour + 1);
            EXPECT_EQ(after.Stop, "");
            EXPECT_GE(after.Lowest, 0.0);
        }
    }
}

}  // namespace
