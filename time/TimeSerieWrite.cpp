// ModuleTimeSerie: the result lines (sampling, time means, buffers, the text
// the files receive), the end of the result files and the destruction of an
// instance.
#include "foundation/EnterDataErrors.h"
#include "foundation/EnterDataWriters.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "platform/FileUnits.h"
#include "time/TimeSerie.h"
#include "time/TimeSerieInternal.h"

#include <cmath>
#include <limits>
#include <string>

namespace ModuleTimeSerie {

using namespace tidra;
using namespace detail;
namespace ED = ModuleEnterData;

namespace {

float ToReal4(float v) { return v; }
float ToReal4(int v) { return static_cast<float>(v); }
float ToReal4(double v) {
    // Values beyond the 4-byte range become infinities (never undefined).
    constexpr double top = std::numeric_limits<float>::max();
    if (v > top) return std::numeric_limits<float>::infinity();
    if (v < -top) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(v);
}

// Folds one value into a column's time mean. An interval of no time changes
// nothing (the first call at the opening instant would divide 0 by 0).
void UpdateResidual(OutputSerie& serie, int c, float v, float dt) {
    if (dt == 0.0f) return;
    float& r = serie.Residual(c);
    r = (r * serie.ResidualTime + v * dt) / (serie.ResidualTime + dt);
}

// Gives the series' text to its file, whole or not at all (with sync, on the
// disk); false when the file refuses it (the text is then kept for another try).
bool PushText(OutputSerie& serie, bool sync = false) {
    if (!serie.Text.empty() && !platform::WriteUnitWhole(serie.Unit, serie.Text, sync)) return false;
    serie.Text.clear();
    return true;
}

// Writes lines LinesTaken+1..upTo of the buffer into the text, which the file
// receives first when a line would not fit the room the text was given.
// False when the file refused it: the lines are written into the text all the
// same (it grows past its room) and no other try is made.
bool TakeLines(OutputSerie& serie, int P, int upTo) {
    if (P > MaxResultColumns) Stop("WriteBufferToFile - ModuleTimeSerie - ERR01");
    if (serie.Unit <= 0) return true;
    const std::size_t length = ResultLineLength(P);
    bool taken = true;
    for (int b = serie.LinesTaken + 1; b <= upTo; ++b) {
        if (taken && serie.Text.size() + length > serie.Text.capacity()) taken = PushText(serie);
        const double seconds = ModuleTime::TimeMinusTime(serie.TimeBuffer(b), serie.FirstOutput);
        AppendResultLine(serie.Text, seconds, serie.TimeBuffer(b), P > 0 ? &serie.Buffer(1, b) : nullptr, P);
        serie.LinesTaken = b;
    }
    return taken;
}

// The lines of an instant just made whole go to the text; a file that
// refuses them ends the run.
void TakeLinesOrStop(OutputSerie& serie, int P, int upTo) {
    if (!TakeLines(serie, P, upTo)) StopSeriesFailure(serie.Unit, serie.FileName);
}

// A full buffer starts again from its first line, every line of it written.
void EmptyBuffer(OutputSerie& serie, int P) {
    TakeLinesOrStop(serie, P, serie.BufferCount);
    serie.BufferCount = 0;
    serie.LinesTaken = 0;
}

// Ends one series file: the lines left (an instant not whole included), the
// end of the block and the means, given to the file whole, then the close.
// The file is closed also when a write fails or a stop unwinds. False when a
// write or the close failed (the close then says so).
bool FinishFile(OutputSerie& serie, int P) {
    if (serie.Unit <= 0) return true;  // a list-only series has no file
    ScopeExit close([&] {
        if (serie.Unit > 0) platform::CloseUnit(serie.Unit);
        serie.Unit = 0;
        serie.Text.clear();
    });
    bool ok = TakeLines(serie, P, serie.BufferCount);
    serie.Text += "<EndTimeSerie>\n\n\n<BeginResidual>\n";
    const float* residual = serie.Residual.Allocated() && P > 0 ? &serie.Residual(1) : nullptr;
    AppendResultLine(serie.Text, serie.ResidualTime, serie.LastResidualTime, residual, residual ? P : 0);
    serie.Text += "<EndResidual>\n";
    ok = PushText(serie) && ok;
    int stat = 0;
    ED::UnitsManager(serie.Unit, 0, &stat);
    serie.Unit = 0;
    if (stat != SUCCESS_) {
        WriteLine("Error closing Time Serie data file" + TrimRight(serie.FileName));
        WriteLine("CloseTimeSerieFiles - ModuleTimeSeries - WRN01");
        return false;
    }
    return ok;
}

void CloseTimeSerieFiles(TimeSerieInstance& instance) {
    // Every file is finished; the first that failed then stops the run.
    int failedUnit = 0;
    std::string failedFile;
    for (int n = 1; n <= instance.NumberOfTimeSeries; ++n) {
        OutputSerie& serie = instance.OutputSeries(n);
        const int unit = serie.Unit;
        if (!FinishFile(serie, instance.NumberOfProperties) && failedUnit == 0) {
            failedUnit = unit;
            failedFile = serie.FileName;
        }
    }
    if (failedUnit != 0) StopSeriesFailure(failedUnit, failedFile);
}

// The field value of one series' location, offsets added.
template <class View>
float Sample(const View& field, const OutputSerie& s, int Icorr, int Jcorr, int Kcorr) {
    if constexpr (View::Rank == 2) {
        (void)Kcorr;
        return ToReal4(field(s.I + Icorr, s.J + Jcorr));
    } else {
        return ToReal4(field(s.I + Icorr, s.J + Jcorr, s.K + Kcorr));
    }
}

template <class View>
bool Inside(const View& field, const OutputSerie& s, int Icorr, int Jcorr, int Kcorr) {
    const long long i = static_cast<long long>(s.I) + Icorr;
    const long long j = static_cast<long long>(s.J) + Jcorr;
    const long long k = static_cast<long long>(s.K) + Kcorr;
    if (field.Data() == nullptr) return false;
    auto in = [&](long long v, int dim) { return v >= field.LBound(dim) && v <= field.UBound(dim); };
    if constexpr (View::Rank == 2) {
        return in(i, 1) && in(j, 2);
    } else {
        return in(i, 1) && in(j, 2) && in(k, 3);
    }
}

template <class T, int R>
struct FieldView {
    static constexpr int Rank = R;
    const BoundedView<const T, R>& View;
    decltype(auto) operator()(int i, int j) const requires(R == 2) { return View(i, j); }
    decltype(auto) operator()(int i, int j, int k) const requires(R == 3) { return View(i, j, k); }
    const T* Data() const { return View.Data(); }
    int LBound(int d) const { return View.LBound(d); }
    int UBound(int d) const { return View.UBound(d); }
};

template <class T, int R>
void WriteColumn(TimeSerieHandle& TimeSerieID, const BoundedView<const T, R>& data, int Icorr, int Jcorr, int Kcorr,
                 int* STAT) {
    if (!Enter(Gate::Modify, HeaderOf(TimeSerieID), STAT)) return;
    TimeSerieInstance& t = *TimeSerieID;
    if (!t.GridLocations) {
        SetStat(STAT, UNDEFINED_ERR_);
        return;
    }
    const int P = t.NumberOfProperties;
    if (P < 1) Stop("WriteTimeSerie - ModuleTimeSerie - ERR02");
    const FieldView<T, R> field{data};
    for (int n = 1; n <= t.NumberOfTimeSeries; ++n)
        if (!Inside(field, t.OutputSeries(n), Icorr, Jcorr, Kcorr)) Stop("WriteTimeSerie - ModuleTimeSerie - ERR01");

    int c = 0;
    {
        tidra::ScopedWriteLock lock(t.Header, Locks());
        c = t.LastColumn + 1;
        if (c > P) c = 1;
        DateTime now;
        int stat = 0;
        ModuleTime::GetComputeCurrentTime(t.ObjTime, now, &stat);
        for (int n = 1; n <= t.NumberOfTimeSeries; ++n) {
            OutputSerie& s = t.OutputSeries(n);
            const float v = Sample(field, s, Icorr, Jcorr, Kcorr);
            const float dt = static_cast<float>(ModuleTime::TimeMinusTime(now, s.LastResidualTime));
            UpdateResidual(s, c, v, dt);
            if (c == P) {
                s.ResidualTime = s.ResidualTime + dt;
                s.LastResidualTime = now;
            }
            // A series whose run holds no output instant never buffers a line.
            if (s.BufferSize >= 1 && ModuleTime::TimeGreaterEqual(now, s.NextOutput)) {
                if (c == 1) {
                    s.BufferCount = s.BufferCount + 1;
                    s.TimeBuffer(s.BufferCount) = now;
                }
                if (s.BufferCount >= 1) s.Buffer(c, s.BufferCount) = v;
                if (c == P) {
                    s.NextOutput = ModuleTime::TimePlusSeconds(now, s.DTOutput);
                    TakeLinesOrStop(s, P, s.BufferCount);
                }
            }
            if (c == P && s.BufferCount == s.BufferSize && s.BufferSize >= 1) EmptyBuffer(s, P);
        }
    }
    t.LastColumn = c;
    SetStat(STAT, SUCCESS_);
}

}  // namespace

void WriteTimeSerie(TimeSerieHandle& TimeSerieID, Array2DView<const float> Data2D, int Icorr, int Jcorr, int Kcorr,
                    int* STAT) {
    WriteColumn(TimeSerieID, Data2D, Icorr, Jcorr, Kcorr, STAT);
}
void WriteTimeSerie(TimeSerieHandle& TimeSerieID, Array3DView<const float> Data3D, int Icorr, int Jcorr, int Kcorr,
                    int* STAT) {
    WriteColumn(TimeSerieID, Data3D, Icorr, Jcorr, Kcorr, STAT);
}
void WriteTimeSerie(TimeSerieHandle& TimeSerieID, Array2DView<const double> Data2D_8, int Icorr, int Jcorr, int Kcorr,
                    int* STAT) {
    WriteColumn(TimeSerieID, Data2D_8, Icorr, Jcorr, Kcorr, STAT);
}
void WriteTimeSerie(TimeSerieHandle& TimeSerieID, Array3DView<const double> Data3D_8, int Icorr, int Jcorr, int Kcorr,
                    int* STAT) {
    WriteColumn(TimeSerieID, Data3D_8, Icorr, Jcorr, Kcorr, STAT);
}
void WriteTimeSerie(TimeSerieHandle& TimeSerieID, Array2DView<const int> Data2D_Int, int Icorr, int Jcorr, int Kcorr,
                    int* STAT) {
    WriteColumn(TimeSerieID, Data2D_Int, Icorr, Jcorr, Kcorr, STAT);
}
void WriteTimeSerie(TimeSerieHandle& TimeSerieID, Array3DView<const int> Data3D_Int, int Icorr, int Jcorr, int Kcorr,
                    int* STAT) {
    WriteColumn(TimeSerieID, Data3D_Int, Icorr, Jcorr, Kcorr, STAT);
}

void WriteTimeSerieLine(TimeSerieHandle& TimeSerieID, std::span<const float> DataLine, int* STAT) {
    if (!Enter(Gate::Modify, HeaderOf(TimeSerieID), STAT)) return;
    TimeSerieInstance& t = *TimeSerieID;
    const int P = t.NumberOfProperties;
    if (P < 1) Stop("WriteTimeSerieLine - ModuleTimeSerie - ERR01");
    if (DataLine.size() < static_cast<std::size_t>(P)) Stop("WriteTimeSerieLine - ModuleTimeSerie - ERR02");
    {
        tidra::ScopedWriteLock lock(t.Header, Locks());
        DateTime now;
        int stat = 0;
        ModuleTime::GetComputeCurrentTime(t.ObjTime, now, &stat);
        for (int n = 1; n <= t.NumberOfTimeSeries; ++n) {
            OutputSerie& s = t.OutputSeries(n);
            const float dt = static_cast<float>(ModuleTime::TimeMinusTime(now, s.LastResidualTime));
            for (int c = 1; c <= P; ++c) UpdateResidual(s, c, DataLine[c - 1], dt);
            s.ResidualTime = s.ResidualTime + dt;
            s.LastResidualTime = now;
            if (s.BufferSize >= 1 && ModuleTime::TimeGreaterEqual(now, s.NextOutput)) {
                // A column-by-column instant may have filled the buffer without
                // reaching its last column yet: empty it before adding the line.
                if (s.BufferCount >= s.BufferSize) EmptyBuffer(s, P);
                s.BufferCount = s.BufferCount + 1;
                s.TimeBuffer(s.BufferCount) = now;
                for (int c = 1; c <= P; ++c) s.Buffer(c, s.BufferCount) = DataLine[c - 1];
                s.NextOutput = ModuleTime::TimePlusSeconds(now, s.DTOutput);
                TakeLinesOrStop(s, P, s.BufferCount);
                if (s.BufferCount == s.BufferSize) EmptyBuffer(s, P);
            }
        }
    }
    SetStat(STAT, SUCCESS_);
}

void FlushTimeSerieFiles(bool Sync) {
    // Every file has its turn; the first that failed then stops the run.
    int failedUnit = 0;
    std::string failedFile;
    for (TimeSerieInstance* t : WritingInstances()) {
        for (int n = 1; n <= t->NumberOfTimeSeries; ++n) {
            OutputSerie& serie = t->OutputSeries(n);
            if (serie.Unit <= 0) continue;
            // With Sync, new lines go on to the disk too, so that a power cut
            // keeps them (about 2 ms a file on an ext4 disk); with no new
            // line, the flush of an empty stream asks nothing of the system.
            const bool ok = serie.Text.empty() ? platform::FlushUnit(serie.Unit) : PushText(serie, Sync);
            if (!ok && failedUnit == 0) {
                failedUnit = serie.Unit;
                failedFile = serie.FileName;
            }
        }
    }
    if (failedUnit != 0) StopSeriesFailure(failedUnit, failedFile);
}

void FinishTimeSerieFilesQuietly() noexcept {
    for (TimeSerieInstance* t : WritingInstances()) {
        for (int n = 1; n <= t->NumberOfTimeSeries; ++n) {
            OutputSerie& serie = t->OutputSeries(n);
            try {
                FinishFile(serie, t->NumberOfProperties);
            } catch (...) {
                // The run ends as it was going to; the next file is finished.
            }
            serie.BufferCount = 0;
            serie.LinesTaken = 0;
        }
    }
}

void KillTimeSerie(TimeSerieHandle& TimeSerieID, int* STAT) {
    if (!Enter(Gate::Holder, HeaderOf(TimeSerieID), STAT)) return;
    TimeSerieInstance& t = *TimeSerieID;
    tidra::Write_Lock(t.Header, Locks());
    if (t.Header.Users != 1) {
        WriteEmptyLine();
        WriteEmptyLine();
        WriteLine("Number of AppTimeSerie users NOT EQUAL to 1. Users =", t.Header.Users);
        WriteLine("KillTimeSerie - ModuleTimeSerie - WRN01.");
        WriteEmptyLine();
        WriteEmptyLine();
        tidra::Write_Unlock(t.Header, Locks());
        SetStat(STAT, NO_USERS_ERR_);
        return;
    }
    {
        // A stop while the files are finished still frees what is left.
        ScopeExit discard([&] { DiscardInstance(TimeSerieID); });
        CloseTimeSerieFiles(t);
        if (t.ObjTime) {
            int stat = 0;
            ModuleTime::KillComputeTime(t.ObjTime, &stat);
            if (stat != SUCCESS_) Stop("KillTimeSerie - ModuleTimeSerie - ERR00");
            t.ObjTime = nullptr;
        }
    }
    SetStat(STAT, SUCCESS_);
}

}  // namespace ModuleTimeSerie
