// The time-series input file: StartTimeSerieInput over a day's clock, then the
// look-ups of a value, the header and the kept rows. With bit 7 of the first
// byte set, the rest is a module data file instead, whose time-series
// locations ("<BeginTimeSerie>" blocks, DT_OUTPUT_TIME, MAX_BUFFER_SIZE) are
// read by the option editor's list (ConstructTimeSerieList) and by the output
// (StartTimeSerie: grid series over a 4 x 4 x 2 grid whose cell (4, 4) is land,
// or with bit 0 one named series), which then writes its lines over the day.
#include "FuzzModel.h"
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

void Locations(const std::string& path, bool named) {
    WriteInput("nomfich.dat", "ROOT : " + ScratchDir() + "/run_\n");
    int stat = 0, listed = -1;
    {
        TimeSerieHandle list = nullptr;
        ConstructTimeSerieList(list, path, stat);
        tidra::ScopeExit kill([&] {
            if (list) Release("killing the list", [&] { KillTimeSerie(list); });
        });
        if (stat == tidra::SUCCESS_) {
            GetNumberOfTimeSeries(list, listed, &stat);
            for (int n = 0; n <= listed + 1 && n <= 8; ++n) {
                int i = 0, j = 0, k = 0, dt = 0;
                GetTimeSerieLocation(list, n, i, j, k, &stat);
                GetTimeSerieDT(list, n, dt, &stat);
            }
        }
    }
    ModuleTime::ComputeTimeHandle clock = nullptr;
    TimeSerieHandle serie = nullptr;
    tidra::ScopeExit release([&] {
        if (serie) {
            CheckIdle(&serie->Header, "the time-series output");
            Release("killing the time-series output", [&] { KillTimeSerie(serie); });
        }
        if (clock) Release("killing the clock", [&] { ModuleTime::KillComputeTime(clock); });
    });
    ModuleTime::StartComputeTime1(clock, clock, At(0), At(86400), 3600.0f, 1.0f, false, &stat);
    tidra::Array3D<int> water(tidra::Bounds<3>{{0, 0, 1}, {5, 5, 2}}, 0);
    tidra::Array3D<float> field(water.GetBounds(), 0.0f);
    for (int k = 1; k <= 2; ++k)
        for (int j = 1; j <= 4; ++j)
            for (int i = 1; i <= 4; ++i) water(i, j, k) = i == 4 && j == 4 ? 0 : 1;
    std::vector<std::string> names{"temperature", "salinity", "velocity U"};
    StartTimeSerie(serie, clock, path, names, "srt", tidra::Array3DView<const int>(water),
                   named ? std::optional<std::string_view>("station") : std::nullopt, &stat);
    int count = 0;
    GetNumberOfTimeSeries(serie, count, &stat);
    Check(named || listed < 0 || count == listed, "the list and the output count other series");
    const std::vector<float> line{1.5f, 35.0f, -0.25f};
    for (int hour = 1; hour <= 24; ++hour) {
        ModuleTime::ActualizeCurrentTime(clock, 3600.0f, &stat);
        for (int k = 1; k <= 2; ++k)
            for (int j = 0; j <= 5; ++j)
                for (int i = 0; i <= 5; ++i) field(i, j, k) = static_cast<float>(hour * 100 + i * 10 + j + k);
        if (named) {
            WriteTimeSerieLine(serie, line, &stat);
            continue;
        }
        for (int p = 0; p < 3; ++p) WriteTimeSerie(serie, tidra::Array3DView<const float>(field), 0, 0, 0, &stat);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const int mode = data[0];
    const std::string path = WriteInput("serie.dat", data + 1, size - 1);
    if (mode & 0x80) {
        RunInput([&] { ShowStop([&] { Locations(path, (mode & 1) != 0); }); });
        return 0;
    }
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
        // A series read holds its rows in time order, two rows of one instant
        // being a step (a cycle's rows are picked by the calendar).
        if (!serie->TimeCycle)
            for (int r = 2; r <= serie->NumberOfRows; ++r)
                Check(!ModuleTime::TimeLessThan(serie->RowTimes(r), serie->RowTimes(r - 1)),
                      "a series kept rows out of time order");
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
