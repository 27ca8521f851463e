// The time-series input file: StartTimeSerieInput over a day's clock, then the
// look-ups of a value, the header and the kept rows.
#include "FuzzSupport.h"

#include "foundation/Arrays.h"
#include "foundation/Time.h"
#include "time/TimeSerie.h"

#include <vector>

using namespace ModuleTimeSerie;
using namespace tidra::fuzz;

namespace {
ModuleTime::DateTime At(float seconds) {
    ModuleTime::DateTime t;
    ModuleTime::SetDate(t, 2002, 1, 1, 0, 0, 0);
    return ModuleTime::TimePlusSeconds(t, seconds);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const int mode = data[0];
    const std::string path = WriteInput("serie.dat", data + 1, size - 1);
    RunInput([&] {
        ModuleTime::ComputeTimeHandle clock = nullptr;
        TimeSerieHandle serie = nullptr;
        tidra::ScopeExit release([&] {
            if (serie) {
                CheckIdle(&serie->Header, "the time series");
                Release("killing the time series", [&] {
                    int stat = 0;
                    KillTimeSerie(serie, &stat);
                });
            }
            Release("killing the clock", [&] {
                int stat = 0;
                while (clock) ModuleTime::KillComputeTime(clock, &stat);
            });
        });
        int stat = 0;
        ModuleTime::ComputeTimeHandle none = nullptr;
        ModuleTime::StartComputeTime1(none, clock, At(0), At(86400), 60.0f, 1.0f, false, &stat);
        const std::vector<int> columns{2, 3};
        StartTimeSerieInput(serie, clock, path,
                            (mode & 1) ? std::optional<std::span<const int>>(columns) : std::nullopt,
                            (mode & 2) ? std::optional<float>(600.0f) : std::nullopt, &stat);
        if (!serie) return;
        ModuleTime::DateTime t1, t2;
        float v1 = 0, v2 = 0;
        bool cycle = false;
        for (float s : {0.0f, 3600.0f, 86400.0f})
            GetTimeSerieValue(serie, At(s), (mode & 1) ? 2 : 1 + (mode >> 2) % 3, t1, v1, t2, v2, cycle, &stat);
        int rows = 0, cols = 0;
        GetTimeSerieNumberOfRows(serie, rows, &stat);
        GetTimeSerieNumberOfColumns(serie, cols, &stat);
        std::string units;
        GetTimeSerieTimeUnits(serie, units, 128, &stat);
        GetTimeSerieInitialData(serie, t1, &stat);
        tidra::Array2D<float> matrix;
        matrix.Allocate(tidra::Bounds<2>{{1, 1}, {2, 2}});
        GetTimeSerieDataMatrix(serie, matrix, &stat);
    });
    return 0;
}
