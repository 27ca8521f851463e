// ModuleTime: the date-and-time record and its calendar.
#include "foundation/Time.h"

#include "foundation/Format.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>

namespace ModuleTime {

namespace {

constexpr int MonthLength[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
// Days of the year before each month (common year).
constexpr int DaysBefore[13] = {0, 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
// Days of the year at the end of March ... December (common year).
constexpr int CumulativeFromMarch[10] = {90, 120, 151, 181, 212, 243, 273, 304, 334, 365};

// A carried field at or beyond this magnitude can no longer move by one unit
// in a 4-byte real.
constexpr float CarryLimit = 16777216.0f;  // 2^24

void WriteIndented(std::string_view text) { tidra::Out() << "         " << text << '\n'; }

[[noreturn]] void InputErrorBox(std::string_view check, long long value, bool century) {
    tidra::WriteEmptyLine();
    tidra::WriteEmptyLine();
    WriteIndented("A T T E N T I O N !!!");
    tidra::WriteEmptyLine();
    WriteIndented(std::string(check) + tidra::FormatI(value, 7));
    if (century) WriteIndented("The Year must be defined with 4 digits ...");
    tidra::WriteEmptyLine();
    tidra::WriteEmptyLine();
    tidra::WriteEmptyLine();
    tidra::Stop("");
}

[[noreturn]] void InvalidDayNumber(long long day) {
    tidra::WriteEmptyLine();
    tidra::WriteEmptyLine();
    WriteIndented(" GregDay = " + tidra::FormatI(day, 7) + "Invalid DAY Input. Date_GregDay STOP.");
    tidra::Stop("");
}

// Shared computation of every addition of seconds.
DateTime AddSeconds(const DateTime& time, float s) {
    // Works on a copy. A step of a day or more is split into whole days, moved through
    // GregorianDay and Date_GregDay, and a rest below a day for Calendario, which crosses just one
    // month boundary. GregorianDay stops the program on a date that is not normalised, so long
    // steps need a normalised start while shorter ones do not.
    DateTime work = time;
    float remainder = s;
    if (s >= 86400.0f) {
        const float days = std::trunc(s / 86400.0f);
        int day = 0;
        GregorianDay(work, day);
        const double target = static_cast<double>(day) + static_cast<double>(days);
        // The negated form also rejects NaN. The test must come before the cast, since converting
        // a double outside the int range is undefined.
        if (!(target >= 1.0 && target <= std::numeric_limits<int>::max())) InvalidDayNumber(tidra::SaturatingInt(target));
        Date_GregDay(static_cast<int>(target), work);
        // Formed in double so that the product with the day count is not rounded to 4 bytes: 90000
        // s gives 1 day and 3600 s. Date_GregDay leaves the time of day alone, so the rest is
        // simply added to the seconds.
        remainder = static_cast<float>(static_cast<double>(s) - 86400.0 * static_cast<double>(days));
        work.Second = work.Second + remainder;
    } else if (s <= -86400.0f) {
        // Going back a day or more: the whole days move through the day numbers
        // so that any number of month boundaries is crossed correctly; the
        // carries of the rest stay within one day.
        const float second = work.Second + s;
        // The seconds field joins the step before the split, and truncation toward zero leaves a
        // negative or zero rest for Calendario to borrow. With Second 0 and a step of -90000 s,
        // days is -1 and the rest is -3600 s, one hour back.
        const double days = std::trunc(static_cast<double>(second) / 86400.0);
        int day = 0;
        GregorianDay(work, day);
        const double target = static_cast<double>(day) + days;
        if (!(target >= 1.0 && target <= std::numeric_limits<int>::max())) InvalidDayNumber(tidra::SaturatingInt(target));
        Date_GregDay(static_cast<int>(target), work);
        work.Second = static_cast<float>(static_cast<double>(second) - 86400.0 * days);
    } else {
        work.Second = work.Second + remainder;
    }
    Calendario(work);
    return work;
}

bool IsLeapYearReal(float year) {
    // A fractional year is never a leap year.
    return (std::fmod(year, 4.0f) == 0.0f && std::fmod(year, 100.0f) != 0.0f) || std::fmod(year, 400.0f) == 0.0f;
}

}  // namespace

float& DateTime::operator[](int i) {
    switch (i) {
        case 0: return Year;
        case 1: return Month;
        case 2: return Day;
        case 3: return Hour;
        case 4: return Minute;
        default: return Second;
    }
}

float DateTime::operator[](int i) const { return const_cast<DateTime&>(*this)[i]; }

// ---------------------------------------------------------------------------
// Comparisons

bool TimeLessThan(const DateTime& a, const DateTime& b) {
    // The first field that differs decides: 1999-12-31 is less than 2000-01-01 on the year alone.
    // A NaN field differs from everything, itself included, and then makes the ordered test false.
    for (int i = 0; i < 6; ++i)
        if (a[i] != b[i]) return a[i] < b[i];
    return false;
}

bool TimeGreaterThan(const DateTime& a, const DateTime& b) {
    for (int i = 0; i < 6; ++i)
        if (a[i] != b[i]) return a[i] > b[i];
    return false;
}

bool TimeLessEqual(const DateTime& a, const DateTime& b) {
    for (int i = 0; i < 6; ++i)
        if (a[i] != b[i]) return a[i] < b[i];
    return true;
}

bool TimeGreaterEqual(const DateTime& a, const DateTime& b) {
    for (int i = 0; i < 6; ++i)
        if (a[i] != b[i]) return a[i] > b[i];
    return true;
}

bool TimeEqual(const DateTime& a, const DateTime& b) {
    return a.Year == b.Year && a.Month == b.Month && a.Day == b.Day && a.Hour == b.Hour && a.Minute == b.Minute &&
           a.Second == b.Second;
}

bool TimeNotEqual(const DateTime& a, const DateTime& b) { return !TimeEqual(a, b); }

void AssignTime(DateTime& Destination, const DateTime& Source) { Destination = Source; }

// ---------------------------------------------------------------------------
// Addition and difference

DateTime TimePlusSeconds(const DateTime& Time, float Seconds) { return AddSeconds(Time, Seconds); }
DateTime TimePlusSecondsPrivate(const DateTime& Time, float Seconds) { return AddSeconds(Time, Seconds); }
DateTime TimePlusIntegerSeconds(const DateTime& Time, int Seconds) {
    return AddSeconds(Time, static_cast<float>(Seconds));
}
DateTime TimePlusDoubleSeconds(const DateTime& Time, double Seconds) {
    return AddSeconds(Time, static_cast<float>(Seconds));
}

double TimeMinusTime(const DateTime& a, const DateTime& b) {
    int dayA = 0, dayB = 0;
    GregorianDay(a, dayA);
    GregorianDay(b, dayB);
    // The day numbers give the whole days and the other fields add their own differences, which
    // may be negative. From 2000-01-01 23:59:30 to 2000-01-02 00:00:00 that is 86400 - 82800 -
    // 3540 - 30 = 30 s.
    return (static_cast<double>(dayA) - static_cast<double>(dayB)) * 86400.0 +
           (static_cast<double>(a.Hour) - static_cast<double>(b.Hour)) * 3600.0 +
           (static_cast<double>(a.Minute) - static_cast<double>(b.Minute)) * 60.0 +
           (static_cast<double>(a.Second) - static_cast<double>(b.Second));
}

// ---------------------------------------------------------------------------
// Calendar

void GregorianDay(const DateTime& Time, int& Day) {
    // Calendario changes nothing in a normalised date, so a difference after it means the input
    // was not normalised, such as 31 April. A NaN field is never equal to its copy and stops here
    // too. Calendario itself already stops on a month outside 1 to 12.
    DateTime copy = Time;
    Calendario(copy);
    if (TimeNotEqual(copy, Time)) tidra::Stop("GregorianDay; ModuleComputeTime. ERR01.");

    const long long century = tidra::SaturatingInt(Time.Year / 100.0f);
    const long long year = tidra::SaturatingInt(Time.Year - 100.0f * static_cast<float>(century));
    const int month = tidra::SaturatingInt(Time.Month);
    const int day = tidra::SaturatingInt(Time.Day);

    // A century beyond 21474 has day numbers beyond the 32-bit range.
    if (century <= 0 || century > 21474) InputErrorBox("Date Input Error. Century = ", century, true);
    if (year < 0) InputErrorBox("Date Input Error. Year = ", year, false);
    if (month < 1 || month > 12) InputErrorBox("Date Input Error. Month = ", month, false);
    if (day < 1) InputErrorBox("Date Input Error. Day = ", day, false);
    if (month != 2 && day > MonthLength[month]) InputErrorBox("Date Input Error. Day = ", day, false);
    if (month == 2 && day > 29) InputErrorBox("Date Input Error. Day = ", day, false);

    // Counts the days of the years before this one: 36524 for each century plus one for each past
    // century that began with a leap year, then 365 for each year plus its leap days. For
    // 2000-01-01 this is 730480 + 5, and the day of the month makes it 730486.
    long long number = century * 36524 + (century + 3) / 4 + year * 365 + (year + 3) / 4;
    // (year + 3) / 4 counts year 0 of the century as a leap year, which holds just for centuries
    // divisible by 4. So 1901 loses a day again and 2001 does not.
    if (year > 0 && century % 4 != 0) number -= 1;
    number += DaysBefore[month];
    const bool leap = year % 4 == 0 && (year != 0 || century % 4 == 0);
    if (leap && month > 2) number += 1;
    number += day;
    if (number > std::numeric_limits<int>::max()) InputErrorBox("Date Input Error. Century = ", century, true);
    Day = static_cast<int>(number);
}

void Date_GregDay(int Day, DateTime& Time) {
    if (Day < 1) InvalidDayNumber(Day);

    // Peels off periods of fixed length to undo GregorianDay: 146097 days make 400 years, whose
    // first century has 36525 days and the other three 36524. Day 694327 gives P 4 and k 3, hence
    // C 19 with 366 days left, which end as 1901-01-01.
    const int P = Day / 146097;
    int r = Day - 146097 * P;
    int k = 0;
    if (r >= 36525) {
        r -= 36525;
        k = r / 36524 + 1;
        r -= (k - 1) * 36524;
    }
    const int C = 4 * P + k;
    // A remainder of 0 is the last day of the period before, because days count from 1. Day 730485
    // divides evenly into P 5, giving C 20 and the date 1999-12-31.
    if (r == 0) {
        Time.Year = static_cast<float>(100 * C - 1);
        Time.Month = 12.0f;
        Time.Day = 31.0f;
        return;
    }

    // Four-year blocks; a century's first block (but the first century's of a
    // period) starts with a common year and has 1460 days.
    int Q = 0;
    if (k > 0 && r >= 1460) {
        r -= 1460;
        Q = 1;
    }
    Q += r / 1461;
    r -= 1461 * (r / 1461);
    const bool firstBlockCommon = k > 0 && Q == 0;

    int y = 0;
    if (!firstBlockCommon) {
        // This kind of block opens with a leap year of 366 days followed by common ones: r 367 is
        // day 1 of the second year, while r 366 stays in the first as 31 December.
        if (r > 366) {
            y = 1 + (r - 366) / 365;
            r = (r - 366) - 365 * ((r - 366) / 365);
        }
    } else {
        y = r / 365;
        r -= 365 * y;
    }
    if (r == 0) {
        Time.Year = static_cast<float>(100 * C + 4 * Q + y - 1);
        Time.Month = 12.0f;
        Time.Day = 31.0f;
        return;
    }

    const int yearOfCentury = 4 * Q + y;
    const bool leap = yearOfCentury % 4 == 0 && (yearOfCentury > 0 || C % 4 == 0);
    Time.Year = static_cast<float>(100 * C + yearOfCentury);
    if (r <= 31) {
        Time.Month = 1.0f;
        Time.Day = static_cast<float>(r);
        return;
    }
    if (r <= 59) {
        Time.Month = 2.0f;
        Time.Day = static_cast<float>(r - 31);
        return;
    }
    if (r == 60 && leap) {
        Time.Month = 2.0f;
        Time.Day = 29.0f;
        return;
    }
    // With 29 February handled, taking one day off lets the common-year table serve leap years
    // too: 1 March is r 61, becomes 60, and 60 - 59 gives day 1.
    if (leap) r -= 1;
    int previous = 59;
    for (int m = 3; m <= 12; ++m) {
        const int end = CumulativeFromMarch[m - 3];
        if (end >= r) {
            Time.Month = static_cast<float>(m);
            Time.Day = static_cast<float>(r - previous);
            return;
        }
        previous = end;
    }
    tidra::WriteEmptyLine();
    tidra::WriteEmptyLine();
    tidra::WriteEmptyLine();
    WriteIndented("A T T E N T I O N !!!");
    tidra::WriteEmptyLine();
    WriteIndented("An ERROR was found in routine Date_GregDay.");
    tidra::Stop("");
}

void Calendario(DateTime& Time) {
    // Taken from the year before any carry. This stays right because a change of year passes
    // between December and January, never through February.
    const float february = IsLeapYearReal(Time.Year) ? 29.0f : 28.0f;
    auto length = [february](int month) { return month == 2 ? february : static_cast<float>(MonthLength[month]); };

    // The month first: the null and the unset date end here.
    const int m = tidra::SaturatingInt(Time.Month);
    if (m < 1 || m > 12) {
        tidra::WriteEmptyLine();
        tidra::Out() << " Date out of bounds. Month = " << ' ' << tidra::ListInteger(m) << " ." << '\n';
        tidra::Stop("Subroutine Calendario; Module moduleTime. ERR01.");
    }
    // Fields too large for their carries to move them (a NaN field carries
    // nothing and does not hide a huge one).
    if (std::fabs(Time.Second) >= CarryLimit || std::fabs(Time.Minute) >= CarryLimit ||
        std::fabs(Time.Hour) >= CarryLimit || std::fabs(Time.Day) >= CarryLimit)
        tidra::Stop("Subroutine Calendario; Module moduleTime. ERR02.");

    // The order from seconds up to days matters, since the carry of one field feeds the next:
    // 23:59:75 becomes 24 hours, 0 minutes and 15 seconds, then one more day and hour 0. The limit
    // checked above keeps the unit steps from being lost in rounding.
    while (Time.Second >= 60.0f) {
        Time.Second -= 60.0f;
        Time.Minute += 1.0f;
    }
    while (Time.Second < 0.0f) {
        Time.Second += 60.0f;
        Time.Minute -= 1.0f;
    }
    while (Time.Minute >= 60.0f) {
        Time.Minute -= 60.0f;
        Time.Hour += 1.0f;
    }
    while (Time.Minute < 0.0f) {
        Time.Minute += 60.0f;
        Time.Hour -= 1.0f;
    }
    while (Time.Hour >= 24.0f) {
        Time.Hour -= 24.0f;
        Time.Day += 1.0f;
    }
    while (Time.Hour < 0.0f) {
        Time.Hour += 24.0f;
        Time.Day -= 1.0f;
    }

    // Compares whole days, so 31.5 is still in January. One month length at most is taken off: day
    // 70 of January becomes day 39 of February.
    if (std::trunc(Time.Day) > length(m)) {
        Time.Day -= length(m);
        Time.Month += 1.0f;
    }
    if (Time.Day < 1.0f) {
        // A day below 1 borrows the length of the month before, so day 0 of March 2000 becomes 29
        // February. In January that month is December, and the wrap below then steps the year
        // back.
        int before = tidra::SaturatingInt(Time.Month) - 1;
        if (before == 0) before = 12;
        // The month is 1 ... 12 here: a day carried forward is never below 1.
        if (before >= 1 && before <= 12) Time.Day += length(before);
        Time.Month -= 1.0f;
    }
    if (Time.Month > 12.0f) {
        Time.Month -= 12.0f;
        Time.Year += 1.0f;
    }
    if (Time.Month < 1.0f) {
        Time.Month += 12.0f;
        Time.Year -= 1.0f;
    }
}

void DayOfYear(const DateTime& Time, int& Day) {
    // Subtracts the day number of 1 January of the same year, which leaves the leap day to
    // GregorianDay: 1 March 2000 gives 60 and 1 March 2001 gives 59.
    DateTime first;
    SetDate(first, Time.Year, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f);
    int number = 0, firstNumber = 0;
    GregorianDay(Time, number);
    GregorianDay(first, firstNumber);
    Day = number - firstNumber;
}

void ExtractDate(const DateTime& Time, float* Year, float* Month, float* Day, float* Hour, float* Minute,
                 float* Second) {
    if (Year) *Year = Time.Year;
    if (Month) *Month = Time.Month;
    if (Day) *Day = Time.Day;
    if (Hour) *Hour = Time.Hour;
    if (Minute) *Minute = Time.Minute;
    if (Second) *Second = Time.Second;
}

void SetDate(DateTime& Time, float Year, float Month, float Day, float Hour, float Minute, float Second) {
    Time.Year = Year;
    Time.Month = Month;
    Time.Day = Day;
    Time.Hour = Hour;
    Time.Minute = Minute;
    Time.Second = Second;
}

void SetDateInteger(DateTime& Time, int Year, int Month, int Day, int Hour, int Minute, int Second) {
    SetDate(Time, static_cast<float>(Year), static_cast<float>(Month), static_cast<float>(Day),
            static_cast<float>(Hour), static_cast<float>(Minute), static_cast<float>(Second));
}

void NullTime(DateTime& Time) {
    // The month value lies outside 1 to 12, so arithmetic on a null time stops the program in
    // Calendario, while comparisons still work and find two null times equal.
    SetDate(Time, NullTimeValue, NullTimeValue, NullTimeValue, NullTimeValue, NullTimeValue, NullTimeValue);
}

float DecimalHour(const DateTime& Time) {
    const float hour = Time.Hour + Time.Minute / 60.0f + Time.Second / 3600.0f;
    return hour > 24.0f ? 0.0f : hour;
}

std::string DateTimeText(const DateTime& Time) {
    // Whole fields with leading zeros, to the width given.
    const auto field = [](float value, int width) {
        const long long whole = tidra::SaturatingInt(value);
        // The sign is added after the padding, so width counts digits only: -5 in width 2 gives
        // "-05".
        std::string digits = std::to_string(whole < 0 ? -whole : whole);
        if (digits.size() < static_cast<std::size_t>(width)) digits.insert(0, width - digits.size(), '0');
        return (whole < 0 ? "-" : "") + digits;
    };
    std::string text = field(Time.Year, 4) + "-" + field(Time.Month, 2) + "-" + field(Time.Day, 2) + " " +
                       field(Time.Hour, 2) + ":" + field(Time.Minute, 2) + ":";
    if (Time.Second == std::trunc(Time.Second)) return text + field(Time.Second, 2);
    std::string second = tidra::Trim(tidra::FormatF(Time.Second, 12, 3));
    if (second.size() < 6) second.insert(0, 6 - second.size(), '0');
    return text + second;
}

}  // namespace ModuleTime
