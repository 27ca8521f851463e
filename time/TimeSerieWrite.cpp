// ModuleTimeSerie: the result lines (sampling, time means, buffers), the end
// of the result files and the destruction of an instance.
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
#include <vector>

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

void WriteBufferToFile(OutputSerie& serie, int P) {
    if (P > MaxResultColumns) Stop("WriteBufferToFile - ModuleTimeSerie - ERR01");
    if (serie.Unit <= 0) return;
    std::vector<float> values(static_cast<std::size_t>(P));
    for (int b = 1; b <= serie.BufferCount; ++b) {
        for (int c = 1; c <= P; ++c) values[c - 1] = serie.Buffer(c, b);
        const double seconds = ModuleTime::TimeMinusTime(serie.TimeBuffer(b), serie.FirstOutput);
        PutLine(serie.Unit, ResultLine(seconds, serie.TimeBuffer(b), values.data(), P), serie.FileName);
    }
}

void CloseTimeSerieFiles(TimeSerieInstance& instance) {
    const int P = instance.NumberOfProperties;
    // Every file is closed; the first that failed then stops the run.
    int failedUnit = 0;
    std::string failedFile;
    for (int n = 1; n <= instance.NumberOfTimeSeries; ++n) {
        OutputSerie& serie = instance.OutputSeries(n);
        if (serie.Unit <= 0) continue;  // a list-only series has no file
        ED::WriteTextLine(serie.Unit, "<EndTimeSerie>");
        PutLine(serie.Unit, "", serie.FileName);
        PutLine(serie.Unit, "", serie.FileName);
        ED::WriteTextLine(serie.Unit, "<BeginResidual>");
        const float* residual = serie.Residual.Allocated() && P > 0 ? &serie.Residual(1) : nullptr;
        PutLine(serie.Unit, ResultLine(serie.ResidualTime, serie.LastResidualTime, residual, residual ? P : 0),
                serie.FileName);
        ED::WriteTextLine(serie.Unit, "<EndResidual>");
        int stat = 0;
        ED::UnitsManager(serie.Unit, 0, &stat);
        if (stat != SUCCESS_) {
            WriteLine("Error closing Time Serie data file" + TrimRight(serie.FileName));
            WriteLine("CloseTimeSerieFiles - ModuleTimeSeries - WRN01");
            if (failedUnit == 0) {
                failedUnit = serie.Unit;
                failedFile = serie.FileName;
            }
        }
        serie.Unit = 0;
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
                if (c == P) s.NextOutput = ModuleTime::TimePlusSeconds(now, s.DTOutput);
            }
            if (c == P && s.BufferCount == s.BufferSize && s.BufferSize >= 1) {
                WriteBufferToFile(s, P);
                s.BufferCount = 0;
            }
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
                if (s.BufferCount >= s.BufferSize) {
                    WriteBufferToFile(s, P);
                    s.BufferCount = 0;
                }
                s.BufferCount = s.BufferCount + 1;
                s.TimeBuffer(s.BufferCount) = now;
                for (int c = 1; c <= P; ++c) s.Buffer(c, s.BufferCount) = DataLine[c - 1];
                s.NextOutput = ModuleTime::TimePlusSeconds(now, s.DTOutput);
                if (s.BufferCount == s.BufferSize) {
                    WriteBufferToFile(s, P);
                    s.BufferCount = 0;
                }
            }
        }
    }
    SetStat(STAT, SUCCESS_);
}

void FinishTimeSerieFilesQuietly() noexcept {
    for (TimeSerieInstance* t : WritingInstances()) {
        try {
            for (int n = 1; n <= t->NumberOfTimeSeries; ++n) {
                OutputSerie& serie = t->OutputSeries(n);
                WriteBufferToFile(serie, t->NumberOfProperties);
                serie.BufferCount = 0;
            }
            CloseTimeSerieFiles(*t);
        } catch (...) {
            // The run ends as it was going to; the next series is finished.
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
        for (int n = 1; n <= t.NumberOfTimeSeries; ++n) WriteBufferToFile(t.OutputSeries(n), t.NumberOfProperties);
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
