// Harmonic tide prediction: the constant tables, the astronomy against
// independent values, the level of single constituents and the failures.
#include "hydrofile/Toga.h"

#include "foundation/Time.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <set>
#include <string>
#include <vector>

namespace tidra::test {
// Checks the harmonic predictor from its constant tables up to whole levels. The fixture builds
// predictors through Make, then runs the astronomy alone with AstroAt or asks for a level through
// Level. Both leave the factors F, U, V and FREQ in the object, where the tests read them at
// 0-based table positions. Angles and phases are held in cycles, so they are multiplied by 360 or
// by 2 pi before they meet degrees or a cosine.
inline namespace TIDRA_FILE_ID {

using namespace ModuleToga;

constexpr double Pi = 3.141592653589793;
// The object's own Index counts from 1: M2 is 35 here and 36 there.
constexpr int S2 = 40, M2 = 35, K1 = 20;  // 0-based table positions

// Distance between two angles in degrees, modulo one turn.
double AngleGap(double a, double b) {
    // fmod keeps the sign of a - b and stays within one turn, so a single shift brings the
    // difference into -180 to 180. For 359 and 1 degrees it gives 358, then -2, and the gap is 2.
    double d = std::fmod(a - b, 360.0);
    if (d > 180.0) d -= 360.0;
    if (d < -180.0) d += 360.0;
    return std::fabs(d);
}

// Distance of a value in cycles from the nearest whole cycle.
double CycleGap(double v) { return std::fabs(v - std::round(v)); }

class ModuleTogaTest : public TempDirTest {
protected:
    void TearDown() override {
        // KillToga clears the handle it is given, which ends the loop; a handle left null by a
        // refused construction is skipped. The predictors go before the base fixture is torn down.
        for (TogaHandle& t : made_)
            while (t) KillToga(t);
        TempDirTest::TearDown();
    }
    TogaHandle& Make(const std::vector<std::string>& names) {
        made_.push_back(nullptr);
        TogaHandle& t = made_.back();
        int stat = -1;
        ConstructToga(t, t, static_cast<int>(names.size()), names, &stat);
        EXPECT_EQ(stat, SUCCESS_);
        return t;
    }
    // The astronomy of 00:00 of a date at a latitude.
    static void AstroAt(TogaObject& t, const ModuleTime::DateTime& date, float latitude) {
        int day = 0;
        ModuleTime::GregorianDay(date, day);
        // ASTRO is handed no date of its own, so the day must be in KH before the call, as the day
        // number times 24 hours.
        t.KH = 24.0 * day;
        ASTRO(t, latitude);
    }
    float Level(TogaHandle t, float latitude, float offset, float z0, const std::vector<float>& a,
                const std::vector<float>& g, const ModuleTime::DateTime& date) {
        // The status starts at -1 so that a call that never sets it fails the check. The entries
        // of a and g follow the order of the names given to Make: one amplitude and one phase, in
        // cycles, per constituent.
        float level = -1.0f;
        int stat = -1;
        TogaLevel(t, level, latitude, offset, z0, static_cast<int>(a.size()), a, g, date, &stat);
        EXPECT_EQ(stat, SUCCESS_);
        return level;
    }

private:
    // Make hands out references to the elements, and a test may hold two at once. push_back on a
    // deque leaves references to earlier elements valid; on a vector it could move them.
    std::deque<TogaHandle> made_;
};

TEST(ModuleTogaTables, CountsAndSatellitesMatchTheirConstituents) {
    // The 45 main and 101 shallow-water constituents together make the 146 names.
    EXPECT_EQ(ConstituentNames().size(), 146u);
    EXPECT_EQ(MainConstituents().size(), 45u);
    EXPECT_EQ(Satellites().size(), 170u);
    EXPECT_EQ(ShallowConstituents().size(), 101u);
    EXPECT_EQ(ShallowComponents().size(), 251u);

    int satellites = 0;
    for (const MainConstituent& c : MainConstituents()) satellites += c.Satellites;
    EXPECT_EQ(satellites, 170);
    // Each constituent's entries end where the next one's begin: spot checks of
    // first and last entries of several constituents.
    auto firstEntry = [](std::string_view name) {
        // The satellites of all constituents lie in one table in constituent order, so the sum of
        // the counts before a name is the position of its first entry. The result indexes that
        // table directly, so the name must be a main constituent.
        int n = 0;
        for (const MainConstituent& c : MainConstituents()) {
            if (c.Name == name) return n;
            n += c.Satellites;
        }
        return -1;
    };
    const auto& s = Satellites();
    EXPECT_FLOAT_EQ(s[firstEntry("Q1")].Ratio, 0.0007f);
    EXPECT_FLOAT_EQ(s[firstEntry("O1") - 1].Ratio, 0.0175f);  // the last of RHO1
    EXPECT_FLOAT_EQ(s[firstEntry("M2")].Ratio, 0.0001f);
    EXPECT_EQ(s[firstEntry("M2")].Code, 2);
    EXPECT_FLOAT_EQ(s[firstEntry("M3")].Ratio, 0.0564f);
    EXPECT_FLOAT_EQ(s[169].Ratio, 0.0564f);
    EXPECT_FLOAT_EQ(s[firstEntry("T2")].Ratio, 0.0f);

    // Shallow-water components: contiguous, each naming a main constituent.
    std::set<std::string_view> mains;
    for (const MainConstituent& c : MainConstituents()) mains.insert(c.Name);
    // next is the running sum of the component counts, which First must equal: if the first
    // constituent had 2 components, the second would have to start at 2. A gap or an overlap fails
    // at the constituent where it begins.
    int next = 0;
    for (const ShallowConstituent& sc : ShallowConstituents()) {
        EXPECT_EQ(sc.First, next) << sc.Name;
        next += sc.ComponentCount;
        for (int c = sc.First; c < sc.First + sc.ComponentCount; ++c)
            EXPECT_TRUE(mains.count(ShallowComponents()[c].Name)) << sc.Name;
    }
    EXPECT_EQ(next, 251);

    const auto& names = ConstituentNames();
    EXPECT_EQ(names[0], "Z0");
    EXPECT_EQ(names[35], "M2");
    // The 45 main constituents take positions 0 to 44, so 45 is the first place after them.
    EXPECT_EQ(names[45], "2PO1");
    EXPECT_EQ(names[145], "ST35");
    // A set drops repeated names, so a size of 146 means that no name occurs twice.
    EXPECT_EQ(std::set<std::string_view>(names.begin(), names.end()).size(), 146u);
}

TEST_F(ModuleTogaTest, MeanLongitudesAtTheStartOf2000) {
    TogaHandle& t = Make({});
    AstroAt(*t, Date(2000, 1, 1), 45.0f);
    // Counting 36524.5 days back from midnight of 1 January 2000 leads to noon of 31 December
    // 1899, which is where D1 is zero.
    EXPECT_DOUBLE_EQ(t->D1, 36524.5);
    EXPECT_LT(AngleGap(t->H * 360.0, 279.974), 0.01);
    EXPECT_LT(AngleGap(t->S * 360.0, 211.728), 0.01);
    EXPECT_LT(AngleGap(t->P * 360.0, 83.298), 0.01);
    // NP is the longitude of the lunar node with its sign reversed, hence the negative angle here
    // and the minus sign in the nodal test below.
    EXPECT_LT(AngleGap(t->NP * 360.0, -125.071), 0.01);
    EXPECT_LT(AngleGap(t->PP * 360.0, 282.937), 0.01);
    // Each reduced to a fraction of a cycle, the sign kept.
    for (double v : {t->H, t->S, t->P, t->NP, t->PP}) EXPECT_LT(std::fabs(v), 1.0);
}

TEST_F(ModuleTogaTest, NodalCorrectionsFollowTheClassicalFormsOverANodalCycle) {
    TogaHandle& t = Make({});
    ModuleTime::DateTime date = Date(2000, 1, 1);
    // 341 instants, 20 days apart, span 6800 days, about the 18.6 years the lunar node takes for
    // one turn, so the factors are compared at both extremes.
    for (int step = 0; step <= 6800 / 20; ++step) {
        AstroAt(*t, date, 45.0f);
        const double N = -t->NP * 2.0 * Pi;
        // The amplitude factors of M2 and K1 swing in opposite senses: at N = 0 the M2 series
        // gives 0.9633 and the K1 series 1.1128. The phase corrections uM2 and uK1 are in degrees.
        const double fM2 = 1.0004 - 0.0373 * std::cos(N) + 0.0002 * std::cos(2 * N);
        const double uM2 = -2.14 * std::sin(N);
        const double fK1 = 1.0060 + 0.1150 * std::cos(N) - 0.0088 * std::cos(2 * N) + 0.0006 * std::cos(3 * N);
        const double uK1 = -8.86 * std::sin(N) + 0.68 * std::sin(2 * N) - 0.07 * std::sin(3 * N);
        EXPECT_NEAR(t->F[M2], fM2, 0.003) << step;
        EXPECT_LT(AngleGap(t->U[M2] * 360.0, uM2), 0.25) << step;
        EXPECT_NEAR(t->F[K1], fK1, 0.003) << step;
        EXPECT_LT(AngleGap(t->U[K1] * 360.0, uK1), 0.25) << step;
        date = ModuleTime::TimePlusSeconds(date, 20.0f * 86400.0f);
    }
}

TEST_F(ModuleTogaTest, NoConstituentGivesTheReferenceLevel) {
    TogaHandle& t = Make({});
    EXPECT_EQ(Level(t, 38.0f, 0.0f, 1.75f, {}, {}, Date(2004, 2, 29, 13, 5, 0)), 1.75f);
}

TEST_F(ModuleTogaTest, Z0AddsItsAmplitudeTimesTheCosineOfItsPhase) {
    TogaHandle& t = Make({"Z0"});
    for (const ModuleTime::DateTime& d : {Date(1990, 3, 1, 6), Date(2024, 12, 31, 23, 30)}) {
        // Z0 has no speed, so both dates must give the same level. With an amplitude of 0.5 on a
        // reference of 1, a phase of 0 adds 0.5, a quarter cycle adds nothing, and a sixth of a
        // cycle, whose cosine is 0.5, adds 0.25.
        EXPECT_NEAR(Level(t, 40.0f, 0.0f, 1.0f, {0.5f}, {0.0f}, d), 1.5f, 1e-6);
        EXPECT_NEAR(Level(t, 40.0f, 0.0f, 1.0f, {0.5f}, {0.25f}, d), 1.0f, 1e-6);
        EXPECT_NEAR(Level(t, 40.0f, 0.0f, 1.0f, {0.5f}, {1.0f / 6.0f}, d), 1.25f, 1e-6);
    }
    EXPECT_FLOAT_EQ(t->F[0], 1.0f);
    EXPECT_EQ(t->U[0], 0.0f);
    EXPECT_EQ(t->V[0], 0.0f);
    EXPECT_EQ(t->FREQ[0], 0.0f);
}

TEST_F(ModuleTogaTest, S2HasNoArgumentAtMidnightAndASpeedOfOneTwelfth) {
    TogaHandle& t = Make({"S2"});
    for (const ModuleTime::DateTime& d : {Date(1950, 7, 14), Date(2000, 1, 1), Date(2003, 6, 1), Date(2031, 2, 28)}) {
        AstroAt(*t, d, 40.0f);
        // V may come out near a whole number of cycles other than 0, which is the same phase, so
        // the distance to the nearest whole cycle is compared.
        EXPECT_LT(CycleGap(t->V[S2]), 1e-6);
        EXPECT_EQ(t->FREQ[S2], static_cast<float>(1.0 / 12.0));
        EXPECT_NEAR(t->F[S2], 1.0, 0.003);
        EXPECT_LT(std::fabs(t->U[S2]), 0.0005);
    }
    // The level one second after the instant asked for, with f and u of the day.
    struct Case {
        ModuleTime::DateTime Date;
        float Offset;
    };
    const std::vector<Case> cases{
        {Date(2003, 6, 1, 0), 0.0f},
        {Date(2003, 6, 1, 7, 20), 0.0f},
        {Date(2003, 6, 1, 7, 20), 1.5f},
        {Date(2003, 6, 1, 22), -30.0f},  // t' beyond 24 hours
        {Date(2003, 6, 1, 2), 40.0f},    // t' below 0
    };
    for (const Case& c : cases) {
        const float level = Level(t, 40.0f, c.Offset, 0.5f, {1.2f}, {0.0f}, c.Date);
        // The offset is subtracted from the hour: 7:20 with 1.5 gives 5.833, 22:00 with -30 gives
        // 52, and 2:00 with 40 gives -38. The day's f and u still apply outside 0 to 24.
        const double tPrime = ModuleTime::DecimalHour(c.Date) - c.Offset;
        const double f = t->F[S2], u = t->U[S2];
        // The S2 period of 12 hours is 43200 seconds, so the last term is one second expressed in
        // cycles.
        const double expected = 0.5 + 1.2 * f * std::cos(2 * Pi * (tPrime / 12.0 + u + 1.0 / 43200.0));
        EXPECT_NEAR(level, expected, 2e-5) << c.Offset;
    }
}

TEST_F(ModuleTogaTest, SameDateSameLevelWhateverCameBefore) {
    const std::vector<std::string> names{"M2", "S2", "K1", "O1", "M4", "MS4", "SA"};
    const std::vector<float> a{1.1f, 0.4f, 0.1f, 0.08f, 0.02f, 0.01f, 0.05f};
    const std::vector<float> g{0.2f, 0.3f, 0.7f, 0.5f, 0.1f, 0.9f, 0.0f};
    const ModuleTime::DateTime when = Date(2003, 6, 1, 10, 15, 30);
    TogaHandle& fresh = Make(names);
    const float first = Level(fresh, 38.7f, 1.0f, 2.0f, a, g, when);
    TogaHandle& used = Make(names);
    // These calls change the day, the latitude and the offset held from before. The last two
    // comparisons are exact, so a factor left over from an earlier date or latitude would show.
    Level(used, 38.7f, 1.0f, 2.0f, a, g, Date(1999, 12, 31, 3));
    Level(used, -12.0f, 0.0f, 2.0f, a, g, when);
    Level(used, 38.7f, 0.0f, 2.0f, a, g, Date(2003, 6, 2, 10, 15, 30));
    EXPECT_EQ(Level(used, 38.7f, 1.0f, 2.0f, a, g, when), first);
    EXPECT_EQ(Level(fresh, 38.7f, 1.0f, 2.0f, a, g, when), first);
}

TEST_F(ModuleTogaTest, AnHourSumBeyondADayCountsAsMidnight) {
    TogaHandle& t = Make({"M2", "K1"});
    const std::vector<float> a{1.0f, 0.3f}, g{0.1f, 0.2f};
    // 23 h + 59 min + 120 s is 24.017 hours. A sum above 24 is taken as hour 0 of the same day,
    // not carried into the next one.
    EXPECT_EQ(Level(t, 40.0f, 0.0f, 0.0f, a, g, Date(2003, 5, 10, 23, 59, 120)),
              Level(t, 40.0f, 0.0f, 0.0f, a, g, Date(2003, 5, 10, 0, 0, 0)));
}

TEST_F(ModuleTogaTest, AGaugeNearTheEquatorTakesTheFactorsOfFiveDegrees) {
    const std::vector<std::string> names{"Q1", "O1", "K1", "J1", "M2", "N2"};
    const std::vector<float> a{0.1f, 0.3f, 0.4f, 0.05f, 1.0f, 0.2f};
    const std::vector<float> g{0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f};
    TogaHandle& t = Make(names);
    const ModuleTime::DateTime when = Date(2010, 8, 20, 5, 0, 0);
    const float atFive = Level(t, 5.0f, 0.0f, 0.0f, a, g, when);
    EXPECT_TRUE(std::isfinite(atFive));
    // Latitudes between -5 and 5 degrees are replaced by 5 with the sign kept: 0 and 2.5 count as
    // 5, and -0.5 as -5. The level at 30 degrees must differ, or the equalities would prove
    // nothing.
    EXPECT_EQ(Level(t, 0.0f, 0.0f, 0.0f, a, g, when), atFive);
    EXPECT_EQ(Level(t, 2.5f, 0.0f, 0.0f, a, g, when), atFive);
    const float atMinusFive = Level(t, -5.0f, 0.0f, 0.0f, a, g, when);
    EXPECT_EQ(Level(t, -0.5f, 0.0f, 0.0f, a, g, when), atMinusFive);
    EXPECT_NE(Level(t, 30.0f, 0.0f, 0.0f, a, g, when), atFive);
}

TEST_F(ModuleTogaTest, NamesMatchAsFiveCharacterTextsWithTheirCase) {
    TogaHandle& t = Make({"M2   ", "ST35", "2PO1"});
    // A name shorter than five characters is padded with blanks before the search, so "M2" and "M2
    // " are the same constituent.
    EXPECT_EQ(t->Index[0], 36);
    EXPECT_EQ(t->Index[1], 146);
    EXPECT_EQ(t->Index[2], 46);
    EXPECT_EQ(t->Name[1], "ST35 ");

    TogaHandle lower = nullptr;
    Output().Clear();
    const std::vector<std::string> names{"M2", "m2"};
    // The valid "M2" comes first, so the stop is due to the lower-case "m2" alone, and the handle
    // stays null although one name was found. The warning prints the name padded to five
    // characters.
    EXPECT_STOP(ConstructToga(lower, lower, 2, names), "Subroutine ConstructToga; Module ModuleToga. ERR02");
    const std::string b(25, ' ');
    EXPECT_EQ(Output().Out(), "\n" + b + "W A R N I N G !!!\n\n" + b + "Routine ASTRO cannot find constituent m2   \n\n");
    EXPECT_EQ(lower, nullptr);
}

TEST_F(ModuleTogaTest, StatusWithoutAPredictorAndHolders) {
    TogaHandle none = nullptr;
    float level = 7.0f;
    int stat = -1;
    const std::vector<float> empty;
    // Without a predictor the status reports it and the output level is left as the caller had it.
    TogaLevel(none, level, 0.0f, 0.0f, 0.0f, 0, empty, empty, Date(2003, 1, 1), &stat);
    EXPECT_EQ(stat, NOT_CONSTRUCTED_);
    EXPECT_EQ(level, 7.0f);

    TogaHandle& t = Make({"M2"});
    TogaHandle second = nullptr;
    const std::vector<std::string> other{"S2"};
    ConstructToga(t, second, 1, other, &stat);  // joins: the names are not read
    EXPECT_EQ(second, t);
    EXPECT_EQ(t->Header.Users, 2);
    // Still the 36 of M2; reading the joining call's S2 would have given 41.
    EXPECT_EQ(t->Index[0], 36);
    // Killing one holder clears that handle and takes one user off, while the instance lives on
    // for t. The second kill then meets a null handle.
    KillToga(second, &stat);
    EXPECT_EQ(stat, SUCCESS_);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(t->Header.Users, 1);
    KillToga(second, &stat);
    EXPECT_EQ(stat, NOT_CONSTRUCTED_);

    TogaHandle tooMany = nullptr;
    // One more than the 146 names in the table. Each is a valid name, so the count alone causes
    // the stop.
    const std::vector<std::string> names(147, "M2");
    EXPECT_STOP(ConstructToga(tooMany, tooMany, 147, names), "Subroutine ConstructToga; module ModuleToga. ERR01.");
    EXPECT_EQ(tooMany, nullptr);
}

}  // namespace
}  // namespace tidra::test
