// The date-and-time record: comparisons, additions, differences and the calendar.
#include "foundation/Time.h"

#include "support/DatePrint.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <random>

// Tests the arithmetic of the date record, whose six fields are stored as 4-byte reals. Additions,
// differences and day numbers are compared with hand-made tables and with std::chrono, which
// serves as an independent calendar, on random dates from fixed seeds. Calendario carries
// overflowing fields upwards, while GregorianDay and Date_GregDay convert between dates and day
// numbers; the tests fix where each one stops instead of returning a wrong date. Some comparisons
// are made bit by bit, since two ways of computing the same instant must not differ even in
// rounding.
inline namespace TIDRA_FILE_ID {

using namespace ModuleTime;
using tidra::test::CaptureOutput;
namespace chr = std::chrono;

// The fields are stored as given, without normalising, so the tests can also build dates such as
// second 60 or day 0.
DateTime D(float y, float mo, float d, float h = 0, float mi = 0, float s = 0) {
    DateTime t;
    SetDate(t, y, mo, d, h, mi, s);
    return t;
}

// Independent calendar: the date of a civil day count from std::chrono.
DateTime FromDays(chr::sys_days day, float h = 0, float mi = 0, float s = 0) {
    const chr::year_month_day ymd{day};
    return D(static_cast<float>(static_cast<int>(ymd.year())), static_cast<float>(static_cast<unsigned>(ymd.month())),
             static_cast<float>(static_cast<unsigned>(ymd.day())), h, mi, s);
}

// The fields are cut to whole numbers, and the unsigned casts need a month and day that are not
// negative, so this suits normalised dates only. The time of day is ignored.
chr::sys_days ToDays(const DateTime& t) {
    return chr::sys_days{chr::year{static_cast<int>(t.Year)} / chr::month{static_cast<unsigned>(t.Month)} /
                         chr::day{static_cast<unsigned>(t.Day)}};
}

// Stricter than ==: it also tells 0 from -0, which compare equal as numbers.
bool SameBits(const DateTime& a, const DateTime& b) { return std::memcmp(&a, &b, sizeof(DateTime)) == 0; }

TEST(ModuleTimeDate, NewValueHoldsUnsetMarkerAndComparesBelowEveryDate) {
    DateTime unset;
    // Widening to double compares the exact stored value, which is the 4-byte real nearest to the
    // marker and not a round decimal number.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(static_cast<double>(unset[i]), -9899999475269632.0);
    DateTime null;
    NullTime(null);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(null[i], -9999999.0f);
    EXPECT_TRUE(unset < D(100, 1, 1));
    // The unset marker is far more negative than the null value of -9999999, so the two stay
    // distinct and have a fixed order.
    EXPECT_TRUE(unset < null);
    EXPECT_TRUE(unset != null);
}

TEST(ModuleTimeDate, ComparisonsAreLexicographicOnStoredFields) {
    const DateTime a = D(2002, 1, 1, 0, 0, 0);
    const DateTime b = D(2002, 1, 1, 0, 0, 0.5f);
    EXPECT_FALSE(a < a);
    EXPECT_TRUE(a <= a);
    EXPECT_TRUE(a >= a);
    EXPECT_TRUE(a == a);
    EXPECT_FALSE(a != a);
    EXPECT_TRUE(a < b);
    EXPECT_TRUE(b > a);
    EXPECT_FALSE(b <= a);
    // An earlier field decides before later ones.
    EXPECT_TRUE(D(2001, 12, 31, 23, 59, 59) < D(2002, 1, 1));
    EXPECT_TRUE(D(2002, 2, 1) > D(2002, 1, 31, 23));
    // No normalisation: 60 seconds is not the next minute.
    EXPECT_TRUE(D(2002, 1, 1, 0, 0, 60) != D(2002, 1, 1, 0, 1, 0));
    EXPECT_TRUE(D(2002, 1, 1, 0, 0, 60) < D(2002, 1, 1, 0, 1, 0));

    DateTime copy;
    // Copying must keep each bit, so the check uses SameBits and not ==.
    AssignTime(copy, b);
    EXPECT_TRUE(SameBits(copy, b));
}

TEST(ModuleTimeDate, AdditionCarriesThroughTheFields) {
    struct Case {
        DateTime start;
        float seconds;
        DateTime expected;
    };
    // The rows pair leap and common cases: 28 February 2000 runs on to the 29th, 28 February 1900
    // to 1 March. In the last row, 365 of the 400 days lead from 1 March 2002 back to 1 March
    // 2001, and the other 35 to 25 January.
    const Case cases[] = {
        {D(2000, 2, 28, 23, 59, 30), 60, D(2000, 2, 29, 0, 0, 30)},
        {D(1900, 2, 28, 23, 59, 30), 60, D(1900, 3, 1, 0, 0, 30)},
        {D(2001, 12, 31, 23, 0, 0), 7200, D(2002, 1, 1, 1, 0, 0)},
        {D(2004, 12, 29, 12, 0, 0), 86400, D(2004, 12, 30, 12, 0, 0)},
        {D(2004, 12, 29, 12, 0, 0), 172800, D(2004, 12, 31, 12, 0, 0)},
        {D(2004, 12, 31, 12, 0, 0), 86400 + 43200 + 1.5f, D(2005, 1, 2, 0, 0, 1.5f)},
        {D(2002, 3, 1, 0, 0, 0), -1, D(2002, 2, 28, 23, 59, 59)},
        {D(2002, 3, 1, 0, 0, 0), 0, D(2002, 3, 1, 0, 0, 0)},
        {D(2002, 1, 1, 0, 0, 0), 86399, D(2002, 1, 1, 23, 59, 59)},
        {D(2002, 1, 1, 0, 0, 0), 30, D(2002, 1, 1, 0, 0, 30)},
        // Negative steps of a day or more cross any number of month ends.
        {D(2002, 3, 1, 0, 0, 0), -29 * 86400.0f, D(2002, 1, 31, 0, 0, 0)},
        {D(2002, 3, 1, 6, 0, 0), -86400, D(2002, 2, 28, 6, 0, 0)},
        {D(2000, 3, 1, 0, 0, 10), -86400 - 20, D(2000, 2, 28, 23, 59, 50)},
        {D(2002, 3, 1, 0, 0, 0), -400 * 86400.0f, D(2001, 1, 25, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        const DateTime result = c.start + c.seconds;
        EXPECT_TRUE(result == c.expected) << testing::PrintToString(c.start) << " + " << c.seconds << " gave "
                                          << testing::PrintToString(result);
    }
    // The operator forms are the named operations.
    EXPECT_TRUE(SameBits(TimePlusSecondsPrivate(D(2002, 1, 1), 90.5f), D(2002, 1, 1) + 90.5f));
    // 90.5 has an exact 4-byte form, so the double and the float version must agree to the bit.
    EXPECT_TRUE(SameBits(TimePlusDoubleSeconds(D(2002, 1, 1), 90.5), D(2002, 1, 1) + 90.5f));
}

TEST(ModuleTimeDate, IntegerAndDoubleSecondsAreRoundedToFourBytesFirst) {
    const DateTime start = D(2000, 1, 1);
    // 16777217 is 2^24 + 1, which a 4-byte real cannot hold; it rounds to 16777216. The integer
    // version therefore loses a second, and callers with long steps have to expect that.
    const DateTime viaInt = TimePlusIntegerSeconds(start, 16777217);
    const DateTime viaFloat = start + 16777216.0f;
    EXPECT_TRUE(SameBits(viaInt, viaFloat));
    // 16777216 s = 194 days + 4:20:16.
    EXPECT_TRUE(viaInt == FromDays(ToDays(start) + chr::days{194}, 4, 20, 16));
    // 0.1 differs between double and float, so equal bits show that the rounding comes before the
    // addition.
    EXPECT_TRUE(SameBits(TimePlusDoubleSeconds(start, 0.1), start + 0.1f));
}

TEST(ModuleTimeDate, DifferenceInSeconds) {
    EXPECT_EQ(TimeMinusTime(D(2002, 1, 1), D(2001, 12, 31, 23)), 3600.0);
    EXPECT_EQ(D(2001, 12, 31, 23) - D(2002, 1, 1), -3600.0);
    // From 28 February to 1 March is two days in 2000, a leap year, but one day in 1900, which is
    // divisible by 100 and not by 400.
    EXPECT_EQ(D(2000, 3, 1) - D(2000, 2, 28), 2 * 86400.0);
    EXPECT_EQ(D(1900, 3, 1) - D(1900, 2, 28), 86400.0);
    EXPECT_EQ(D(2002, 1, 1, 0, 0, 0.25f) - D(2001, 12, 31, 23, 59, 59.5f), 0.75);
    // A difference goes through the day numbers, so both dates must be normalised; second 60 is
    // refused and not carried.
    EXPECT_STOP(TimeMinusTime(D(2002, 1, 1, 0, 0, 60), D(2002, 1, 1)), "GregorianDay; ModuleComputeTime. ERR01.");
}

TEST(ModuleTimeDate, GregorianDayAndItsInverse) {
    int day = 0;
    GregorianDay(D(2000, 1, 1), day);
    // Years 0 to 1999 have 2000 * 365 = 730000 days plus 485 leap days (500 - 20 + 5). Counting
    // from 1 gives 730486 for 1 January 2000.
    EXPECT_EQ(day, 730486);
    DateTime back = D(1, 1, 1, 7, 8, 9.5f);
    // Date_GregDay writes only year, month and day. The caller has to set the time of day, which
    // is why back starts with one.
    Date_GregDay(730486, back);
    EXPECT_TRUE(back == D(2000, 1, 1, 7, 8, 9.5f)) << "time of day is kept";

    // Day 1 is 1 January of year 0; year ends across centuries and 400-year periods.
    const struct {
        int number;
        DateTime date;
    } table[] = {{1, D(0, 1, 1)},         {60, D(0, 2, 29)},         {366, D(0, 12, 31)},
                 {36525, D(99, 12, 31)},  {36526, D(100, 1, 1)},     {146097, D(399, 12, 31)},
                 {146098, D(400, 1, 1)},  {730545, D(2000, 2, 29)},  {730546, D(2000, 3, 1)},
                 {693962, D(1900, 1, 1)}, {694021, D(1900, 3, 1)},   {730851, D(2000, 12, 31)}};
    for (const auto& row : table) {
        DateTime t = D(0, 0, 0);
        Date_GregDay(row.number, t);
        EXPECT_TRUE(t == row.date) << row.number << " gave " << testing::PrintToString(t);
    }
}

TEST(ModuleTimeDate, DayNumbersAgreeWithAnIndependentCalendar) {
    const chr::sys_days origin = chr::sys_days{chr::year{0} / 1 / 1};
    // A fixed seed repeats the same dates in each run with the same library, so a failure can be
    // reproduced.
    std::mt19937 random(4711);
    // The range begins at year 100 because GregorianDay stops for a year such as 99, with century
    // 0.
    std::uniform_int_distribution<int> pick((chr::sys_days{chr::year{100} / 1 / 1} - origin).count(),
                                            (chr::sys_days{chr::year{9999} / 12 / 31} - origin).count());
    // An ASSERT inside the lambda returns from the lambda alone, so the loops carry on with
    // further dates after a failure.
    auto check = [&](chr::sys_days civil) {
        const DateTime date = FromDays(civil, 12, 30, 15.25f);
        int number = 0;
        GregorianDay(date, number);
        // chrono counts days from the origin starting at 0, the day numbers start at 1.
        ASSERT_EQ(number, (civil - origin).count() + 1) << testing::PrintToString(date);
        DateTime back = D(0, 0, 0, 12, 30, 15.25f);
        Date_GregDay(number, back);
        ASSERT_TRUE(back == date) << number;
    };
    for (int i = 0; i < 20000; ++i) check(origin + chr::days{pick(random)});
    // Every day of the years around the awkward century and period boundaries.
    for (int year : {100, 101, 103, 104, 199, 200, 399, 400, 401, 1600, 1700, 1899, 1900, 2000, 2100, 9999}) {
        for (chr::sys_days d = chr::sys_days{chr::year{year} / 1 / 1}; d <= chr::sys_days{chr::year{year} / 12 / 31};
             d += chr::days{1})
            check(d);
    }
    // Differences of random instants.
    for (int i = 0; i < 2000; ++i) {
        const chr::sys_days a = origin + chr::days{pick(random)};
        const chr::sys_days b = origin + chr::days{pick(random)};
        const DateTime ta = FromDays(a, 5, 6, 7), tb = FromDays(b, 23, 0, 30);
        // The days are taken in either order, so negative differences occur as well. The rest is
        // the gap between 5:06:07 and 23:00:30, and all terms are whole seconds, which a double
        // holds exactly.
        ASSERT_EQ(ta - tb, static_cast<double>((a - b).count()) * 86400.0 + (5 - 23) * 3600.0 + 6 * 60.0 + (7 - 30));
    }
}

TEST(ModuleTimeDate, AdditionsAgreeWithAnIndependentCalendar) {
    std::mt19937 random(99);
    const chr::sys_days low = chr::sys_days{chr::year{1800} / 1 / 1};
    std::uniform_int_distribution<int> dayPick(0, 150000);
    std::uniform_int_distribution<int> stepPick(-120 * 86400, 120 * 86400);
    std::uniform_int_distribution<int> secondPick(0, 86399);
    for (int i = 0; i < 5000; ++i) {
        const chr::sys_days day = low + chr::days{dayPick(random)};
        const int sod = secondPick(random);
        const int step = stepPick(random);  // below 2^24: exact as a 4-byte real
        // Splits the second of the day into hour, minute and second: 3725 gives 1, 2 and 5.
        const DateTime start = FromDays(day, sod / 3600, sod / 60 % 60, sod % 60);
        const chr::sys_seconds target = chr::sys_seconds{day} + chr::seconds{sod + step};
        // floor, not a plain cast, so that an instant before midnight falls on the earlier day and
        // targetSod stays between 0 and 86399 for negative steps too.
        const chr::sys_days targetDay = chr::floor<chr::days>(target);
        const int targetSod = static_cast<int>((target - targetDay).count());
        const DateTime expected = FromDays(targetDay, targetSod / 3600, targetSod / 60 % 60, targetSod % 60);
        const DateTime result = start + static_cast<float>(step);
        ASSERT_TRUE(result == expected) << testing::PrintToString(start) << " + " << step << " gave "
                                        << testing::PrintToString(result);
    }
}

TEST(ModuleTimeDate, NegativeDayStepsMatchThePlainCarriesWithinOneMonth) {
    // Where the carries alone cross at most one month end, going through the
    // day numbers gives the very same bits.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> dayPick(0, 80000);
    std::uniform_real_distribution<float> secondPick(0.0f, 59.999f);
    std::uniform_real_distribution<float> stepPick(-40.0f * 86400.0f, -86400.0f);
    const chr::sys_days low = chr::sys_days{chr::year{1850} / 1 / 1};
    int compared = 0;
    for (int i = 0; i < 4000; ++i) {
        const chr::sys_days day = low + chr::days{dayPick(random)};
        const DateTime start = FromDays(day, static_cast<float>(i % 24), static_cast<float>(i % 60), secondPick(random));
        const float step = stepPick(random);
        // The plain way: put the whole step into the seconds and let Calendario carry it down. It
        // serves as the reference for the operator, which takes another path for steps of a day or
        // more backwards.
        DateTime carried = start;
        carried.Second = carried.Second + step;
        Calendario(carried);
        const chr::year_month_day from{day};
        // The time of day is left out, so the estimated target is never later than the real one.
        // At worst a usable case is skipped; none that crosses two month ends gets through.
        const chr::year_month_day to{chr::floor<chr::days>(chr::sys_seconds{day} + chr::seconds{static_cast<long long>(std::floor(step))})};
        const auto months = (from.year() - to.year()).count() * 12 +
                            (static_cast<int>(static_cast<unsigned>(from.month())) - static_cast<int>(static_cast<unsigned>(to.month())));
        // Up to 40 days back can cross two month ends, for example from 1 March to 20 January.
        // Calendario moves the day over one month only, so its result would be no reference there.
        if (months > 1) continue;
        ++compared;
        ASSERT_TRUE(SameBits(start + step, carried)) << testing::PrintToString(start) << " + " << step;
    }
    // Keeps the test from passing with nearly every case skipped.
    EXPECT_GT(compared, 200);
}

TEST(ModuleTimeDate, GregorianDayRefusesDatesThatAreNotNormalised) {
    int day = 0;
    EXPECT_STOP(GregorianDay(D(2001, 2, 29), day), "GregorianDay; ModuleComputeTime. ERR01.");
    EXPECT_STOP(GregorianDay(D(2001, 3, 0), day), "GregorianDay; ModuleComputeTime. ERR01.");
    EXPECT_STOP(GregorianDay(D(2001, 3, 1, 0, 0, 60), day), "GregorianDay; ModuleComputeTime. ERR01.");
    // Steps of a whole day in either direction go through GregorianDay, so an invalid start date
    // stops there and is not quietly moved to a valid one.
    EXPECT_STOP(D(2001, 2, 29) + 86400, "GregorianDay; ModuleComputeTime. ERR01.");
    EXPECT_STOP(D(2001, 2, 29) + (-86400), "GregorianDay; ModuleComputeTime. ERR01.");
}

TEST(ModuleTimeDate, GregorianDayCenturyBox) {
    CaptureOutput capture;
    int day = 0;
    // Year 99 gives century 0 and is refused, although Date_GregDay does return years below 100.
    // The two functions are inverse only from year 100 on.
    EXPECT_STOP(GregorianDay(D(99, 6, 1), day), "");
    EXPECT_EQ(capture.Out(),
              "\n\n"
              "         A T T E N T I O N !!!\n"
              "\n"
              "         Date Input Error. Century =       0\n"
              "         The Year must be defined with 4 digits ...\n"
              "\n\n\n");
}

TEST(ModuleTimeDate, DateGregDayRefusesDayNumbersBelowOne) {
    CaptureOutput capture;
    DateTime t = D(2000, 1, 1);
    EXPECT_STOP(Date_GregDay(0, t), "");
    // The number is printed eight characters wide and the next text follows without a blank, so
    // both belong to the expected output exactly as they stand.
    EXPECT_EQ(capture.Out(), "\n\n          GregDay =       0Invalid DAY Input. Date_GregDay STOP.\n");
    capture.Clear();
    EXPECT_STOP(Date_GregDay(-5, t), "");
    EXPECT_NE(capture.Out().find("GregDay =      -5Invalid"), std::string::npos);
    // Stepping beyond the range of the day numbers stops the same way.
    EXPECT_STOP(D(2000, 1, 1) + 1e30f, "");
    EXPECT_STOP(D(2000, 1, 1) + (-1e30f), "");
    EXPECT_STOP(D(2000, 1, 1) + (-std::numeric_limits<float>::infinity()), "");
}

TEST(ModuleTimeDate, CalendarioNormalisesOneMonthStep) {
    // 125 s leave 5 and carry 2 minutes; 61 minutes leave 1 and carry an hour; hour 24 becomes 0
    // and carries a day; 32 January becomes 1 February.
    DateTime t = D(2002, 1, 31, 23, 59, 125);  // carries into 1 February
    Calendario(t);
    EXPECT_TRUE(t == D(2002, 2, 1, 0, 1, 5));
    t = D(2002, 12, 32);
    Calendario(t);
    EXPECT_TRUE(t == D(2003, 1, 1));
    t = D(2002, 1, 0);
    Calendario(t);
    EXPECT_TRUE(t == D(2001, 12, 31));
    t = D(2004, 2, 30);  // leap year
    Calendario(t);
    EXPECT_TRUE(t == D(2004, 3, 1));
    // A day more than one month out of range stays out of range.
    t = D(2002, 1, 70);
    Calendario(t);
    EXPECT_TRUE(t == D(2002, 2, 39));
}

TEST(ModuleTimeDate, CalendarioStopsOnBadMonthAndHugeFields) {
    {
        CaptureOutput capture;
        DateTime t = D(2002, 13, 1);
        EXPECT_STOP(Calendario(t), "Subroutine Calendario; Module moduleTime. ERR01.");
        EXPECT_EQ(capture.Out(), "\n Date out of bounds. Month =  13 .\n");
    }
    {
        // The null value and the unset value end at the month check at once.
        CaptureOutput capture;
        DateTime null;
        NullTime(null);
        // The markers sit in the month field as well, so a date that was never set is caught by
        // the month check before any carrying begins.
        EXPECT_STOP(null + 60.0f, "Subroutine Calendario; Module moduleTime. ERR01.");
        EXPECT_EQ(capture.Out(), "\n Date out of bounds. Month =  -9999999 .\n");
        EXPECT_STOP(DateTime{} + 60.0f, "Subroutine Calendario; Module moduleTime. ERR01.");
        int day = 0;
        EXPECT_STOP(GregorianDay(DateTime{}, day), "Subroutine Calendario; Module moduleTime. ERR01.");
    }
    // Indexes 2 to 5 are day, hour, minute and second. From 2^24 on, a 4-byte real no longer
    // changes when 1 is added, so carrying by single units would not end properly. The seconds are
    // tried with a negative sign to cover that side too.
    for (int field : {2, 3, 4, 5}) {
        DateTime t = D(2002, 1, 1);
        t[field] = (field == 5 ? -1.0f : 1.0f) * 16777216.0f;
        SCOPED_TRACE(field);
        EXPECT_STOP(Calendario(t), "Subroutine Calendario; Module moduleTime. ERR02.");
    }
    {
        // A NaN field beside a huge one: the huge one still stops (it would
        // otherwise never carry down).
        DateTime t = D(2002, 1, 1, 0, 1e12f, std::numeric_limits<float>::quiet_NaN());
        // Comparisons with NaN are false, so the NaN field does not trip a limit by itself and
        // must not hide the huge field next to it.
        EXPECT_STOP(Calendario(t), "Subroutine Calendario; Module moduleTime. ERR02.");
        t = D(2002, 1, 1, std::numeric_limits<float>::quiet_NaN(), 0, -std::numeric_limits<float>::infinity());
        EXPECT_STOP(Calendario(t), "Subroutine Calendario; Module moduleTime. ERR02.");
    }
    // Large but below 2^24: carried one unit at a time, the day over one month only.
    DateTime t = D(2002, 1, 1, 0, 0, 1e7f);
    Calendario(t);
    EXPECT_TRUE(t == D(2002, 2, 85, 17, 46, 40));
}

TEST(ModuleTimeDate, DayOfYearAndDecimalHour) {
    int day = -1;
    // The count starts at 0, so 1 January is 0 and 31 December is 365 in a leap year and 364
    // otherwise. The time of day has no influence.
    DayOfYear(D(2004, 12, 31, 23), day);
    EXPECT_EQ(day, 365);
    DayOfYear(D(2003, 12, 31), day);
    EXPECT_EQ(day, 364);
    DayOfYear(D(2003, 1, 1, 12), day);
    EXPECT_EQ(day, 0);

    EXPECT_EQ(DecimalHour(D(2002, 1, 1, 10, 30, 0)), 10.5f);
    // Hour 24 is still accepted as the end of the day and gives 24.0, while 25 is out of range and
    // gives 0, which looks the same as midnight.
    EXPECT_EQ(DecimalHour(D(2002, 1, 1, 24, 0, 0)), 24.0f);
    EXPECT_EQ(DecimalHour(D(2002, 1, 1, 25, 0, 0)), 0.0f);
}

TEST(ModuleTimeDate, SetAndExtractDate) {
    DateTime t;
    // The integers go in unchanged, even month 14 and hour 25; any check is left to the functions
    // that use the date later.
    SetDateInteger(t, 2002, 14, 0, 25, 61, 61);  // no validation
    EXPECT_TRUE(t == D(2002, 14, 0, 25, 61, 61));
    float year = 0, second = 0, month = -1;
    // Each output is optional: null pointers skip the fields that the caller does not want.
    ExtractDate(D(2002, 3, 4, 5, 6, 7.5f), &year, nullptr, nullptr, nullptr, nullptr, &second);
    EXPECT_EQ(year, 2002.0f);
    EXPECT_EQ(second, 7.5f);
    EXPECT_EQ(month, -1.0f);
}

}  // namespace
