// Shared fixture of the time-series tests: a clock and small files in the
// test's own directory.
#pragma once

#include "foundation/Time.h"
#include "support/TestSupport.h"
#include "time/TimeSerie.h"

#include <string>

namespace tidra::test {

inline ModuleTime::DateTime Date(int y, int mo, int d, int h = 0, int mi = 0, float s = 0.0f) {
    ModuleTime::DateTime t;
    ModuleTime::SetDate(t, static_cast<float>(y), static_cast<float>(mo), static_cast<float>(d),
                        static_cast<float>(h), static_cast<float>(mi), s);
    return t;
}

// 1 January 2002 plus seconds.
inline ModuleTime::DateTime At(float seconds) { return ModuleTime::TimePlusSeconds(Date(2002, 1, 1), seconds); }

// The "<BeginTimeSerie>" block of one grid location.
inline std::string Block(int i, int j, int k) {
    return "<BeginTimeSerie>\nLOCALIZATION_I : " + std::to_string(i) + "\nLOCALIZATION_J : " + std::to_string(j) +
           "\nLOCALIZATION_K : " + std::to_string(k) + "\n<EndTimeSerie>\n";
}

class TimeSerieTest : public TempDirTest {
protected:
    void TearDown() override {
        if (Serie) {
            Serie->Header = InstanceHeader{1, 0, false, false};
            int stat = 0;
            ModuleTimeSerie::KillTimeSerie(Serie, &stat);
        }
        if (Clock) {
            int stat = 0;
            while (Clock) ModuleTime::KillComputeTime(Clock, &stat);
        }
        TempDirTest::TearDown();
    }

    // A clock from begin to end seconds after 1 January 2002, now at begin.
    void MakeClock(float begin, float end, float dt = 60.0f) {
        int stat = 0;
        ModuleTime::ComputeTimeHandle none = nullptr;
        ModuleTime::StartComputeTime1(none, Clock, At(begin), At(end), dt, 1.0f, false, &stat);
        ASSERT_EQ(stat, SUCCESS_);
    }
    void SetNow(float seconds) { Clock->CurrentTime = At(seconds); }

    ModuleTime::ComputeTimeHandle Clock = nullptr;
    ModuleTimeSerie::TimeSerieHandle Serie = nullptr;
};

}  // namespace tidra::test
