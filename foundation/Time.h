// ModuleTime: the date-and-time record with its comparisons, arithmetic and
// calendar conversions; the simulation clock shared by the modules of a model;
// the progress report.
#pragma once

#include "foundation/Instance.h"

#include <string>

namespace ModuleTime {

// ---------------------------------------------------------------------------
// Date and time: six 4-byte reals. A new value holds the unset marker -9.9e15
// in every field until something is assigned to it.
struct DateTime {
    float Year = tidra::NullReal;
    float Month = tidra::NullReal;
    float Day = tidra::NullReal;
    float Hour = tidra::NullReal;
    float Minute = tidra::NullReal;
    float Second = tidra::NullReal;

    // Field i (0 year ... 5 second).
    float& operator[](int i);
    float operator[](int i) const;
};

// Value of every field of the null time (distinct from the unset marker).
inline constexpr float NullTimeValue = -9999999.0f;

// Comparisons: lexicographic over the six stored fields, without normalising.
bool TimeLessThan(const DateTime& a, const DateTime& b);
bool TimeGreaterThan(const DateTime& a, const DateTime& b);
bool TimeLessEqual(const DateTime& a, const DateTime& b);
bool TimeGreaterEqual(const DateTime& a, const DateTime& b);
bool TimeEqual(const DateTime& a, const DateTime& b);
bool TimeNotEqual(const DateTime& a, const DateTime& b);

void AssignTime(DateTime& Destination, const DateTime& Source);

// date + seconds. The integer and 8-byte forms round the seconds to a 4-byte
// real first. Steps of a day or more go through the day numbers.
DateTime TimePlusSeconds(const DateTime& Time, float Seconds);
DateTime TimePlusSecondsPrivate(const DateTime& Time, float Seconds);
DateTime TimePlusIntegerSeconds(const DateTime& Time, int Seconds);
DateTime TimePlusDoubleSeconds(const DateTime& Time, double Seconds);

// a - b in seconds, formed in double precision; both dates must be normalised.
double TimeMinusTime(const DateTime& a, const DateTime& b);

// Day number of the proleptic Gregorian calendar (1 = 1 January of year 0);
// the date must be normalised and of year 100 or later.
void GregorianDay(const DateTime& Time, int& Day);
// Sets year, month and day from a day number; hour, minute and second stay.
void Date_GregDay(int Day, DateTime& Time);
// Normalises the date in place (carries one unit at a time; days move across
// at most one month boundary in each direction).
void Calendario(DateTime& Time);

// Day of the year, 0 on 1 January.
void DayOfYear(const DateTime& Time, int& Day);
// Copies each requested field.
void ExtractDate(const DateTime& Time, float* Year = nullptr, float* Month = nullptr, float* Day = nullptr,
                 float* Hour = nullptr, float* Minute = nullptr, float* Second = nullptr);
// Set the six fields without validating or normalising.
void SetDate(DateTime& Time, float Year, float Month, float Day, float Hour, float Minute, float Second);
void SetDateInteger(DateTime& Time, int Year, int Month, int Day, int Hour, int Minute, int Second);
void NullTime(DateTime& Time);
// Hour of the day as a real; a sum above 24 gives 0.
float DecimalHour(const DateTime& Time);
// The date as "2000-01-01 00:10:00" (a second that is not whole with three
// decimals, "00:10:00.500"), for messages.
std::string DateTimeText(const DateTime& Time);

// The operators of the type.
inline bool operator<(const DateTime& a, const DateTime& b) { return TimeLessThan(a, b); }
inline bool operator>(const DateTime& a, const DateTime& b) { return TimeGreaterThan(a, b); }
inline bool operator<=(const DateTime& a, const DateTime& b) { return TimeLessEqual(a, b); }
inline bool operator>=(const DateTime& a, const DateTime& b) { return TimeGreaterEqual(a, b); }
inline bool operator==(const DateTime& a, const DateTime& b) { return TimeEqual(a, b); }
inline bool operator!=(const DateTime& a, const DateTime& b) { return TimeNotEqual(a, b); }
inline DateTime operator+(const DateTime& t, float s) { return TimePlusSeconds(t, s); }
inline DateTime operator+(const DateTime& t, int s) { return TimePlusIntegerSeconds(t, s); }
inline DateTime operator+(const DateTime& t, double s) { return TimePlusDoubleSeconds(t, s); }
inline double operator-(const DateTime& a, const DateTime& b) { return TimeMinusTime(a, b); }

// ---------------------------------------------------------------------------
// Simulation clock. Its status answers use their own numbering.
inline constexpr int TIME_NO_USERS_ERR_ = 3;
inline constexpr int TIME_IDLE_ = 4;
inline constexpr int TIME_READ_LOCKED_ = 5;
inline constexpr int TIME_WRITE_LOCKED_ = 6;

struct ComputeTime {
    tidra::InstanceHeader Header;  // users, readers, write flag, read flag
    DateTime BeginTime;
    DateTime EndTime;
    DateTime CurrentTime;
    DateTime NextTime;
    float DT = 0.0f;
    float DTRatio = 0.0f;
    bool VariableDT = false;
    // The instant of the last progress report, which is not repeated: the
    // modules that each report when the run ends share one clock.
    bool Reported = false;
    DateTime ReportedTime;
};
using ComputeTimeHandle = ComputeTime*;

// Creates the clock when ObjTimeFind is null, else joins it; ObjTime receives
// the clock and one user. The two handles may be the same variable.
void StartComputeTime1(ComputeTimeHandle& ObjTimeFind, ComputeTimeHandle& ObjTime, const DateTime& BeginTime,
                       const DateTime& EndTime, float DT, float SplittingDivisor, bool VariableDT,
                       int* STAT = nullptr);
void AssociateComputeTime(ComputeTimeHandle ObjTime, ComputeTimeHandle& NewObjTime, int* STAT = nullptr);
void KillComputeTime(ComputeTimeHandle& ObjTime, int* STAT = nullptr);

void GetComputeTimeStep(ComputeTimeHandle ObjTime, float& DT, int* STAT = nullptr);
void GetComputeTimeStepRatio(ComputeTimeHandle ObjTime, float& DTRatio, int* STAT = nullptr);
void GetComputeCurrentTime(ComputeTimeHandle ObjTime, DateTime& CurrentTime, int* STAT = nullptr);
void GetComputeNextTime(ComputeTimeHandle ObjTime, DateTime& NextTime, int* STAT = nullptr);
void GetComputeTimeLimits(ComputeTimeHandle ObjTime, DateTime* EndTime = nullptr, DateTime* BeginTime = nullptr,
                          int* STAT = nullptr);
void GetVariableDT(ComputeTimeHandle ObjTime, bool* VariableDT = nullptr, int* STAT = nullptr);
void UngetComputeTime(ComputeTimeHandle ObjTime, int* STAT = nullptr);

void ActualizeCurrentTime(ComputeTimeHandle ObjTime, float DTAux, int* STAT = nullptr);
void ActualizeNextTime(ComputeTimeHandle ObjTime, float SplittingDivisor, int* STAT = nullptr);
void ActualizeDT(ComputeTimeHandle ObjTime, float DT, float SplittingDivisor, int* STAT = nullptr);

// -99, 0, 1, 2, 3, 4, 5, 6 in this order.
void GetTimeStatusCodes(int* UNDEFINED_ERR = nullptr, int* SUCCESS = nullptr, int* NOT_CONSTRUCTED = nullptr,
                        int* CODE_2 = nullptr, int* TIME_NO_USERS_ERR = nullptr, int* TIME_IDLE = nullptr,
                        int* TIME_READ_LOCKED = nullptr, int* TIME_WRITE_LOCKED = nullptr);
void GetComputeTimeLocks(ComputeTimeHandle ObjTime, bool* Exists = nullptr, bool* ReadLocked = nullptr,
                         bool* WriteLocked = nullptr);

// 1 null, 5 read-locked, 6 write-locked, 4 idle, -99 both flags set.
void Ready(ComputeTimeHandle ObjTime, int& STAT);
// The texts of the clock's lock routines.
const tidra::LockTexts& ClockLocks();
void Write_Lock(ComputeTimeHandle ObjTime);
void Write_Unlock(ComputeTimeHandle ObjTime);
void Read_Lock(ComputeTimeHandle ObjTime);
void Read_Unlock(ComputeTimeHandle ObjTime);

void AssociateAppTime(ComputeTimeHandle ObjTime, ComputeTimeHandle& NewObjTime);
void DeassociateAppTime(ComputeTimeHandle& ObjTime);

// ---------------------------------------------------------------------------
// Progress report on the standard output (idle or read-locked clock only);
// nothing when the clock's instant is the one it last reported.
void PrintProgress(ComputeTimeHandle ObjTime, int* STAT = nullptr);

}  // namespace ModuleTime
