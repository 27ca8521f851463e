// The tides file ("IN_TIDES" of the file-name list) through ConstructGauges,
// in the keyword layout (<begingauge> blocks) and the older line layout. A
// line "@@SERIE@@" ends the tides file: what follows is "s.srs", which a
// TIME_SERIE_FILE may name. A read that succeeds is asked for the levels,
// covered flags and velocities at three instants and for its queries.
#include "FuzzModel.h"
#include "FuzzSupport.h"

#include "grid/Bathymetry.h"
#include "hydrofile/Gauge.h"

#include <vector>

using namespace ModuleGauge;
using namespace tidra::fuzz;
namespace BAT = ModuleBathymetry;

namespace {

void Read(const std::string& path) {
    // The path is absolute, so the name in the list still holds after RunInput has changed the
    // current directory.
    WriteInput("nomfich.dat", "IN_TIDES : " + path + "\n");
    const std::string grid = WriteInput("bathymetry.dat", BathymetryText(3, 4, std::vector<float>(12, 10.0f)));
    BAT::BathymetryHandle bathymetry = nullptr;
    ModuleTime::ComputeTimeHandle clock = nullptr;
    GaugeHandle gauges = nullptr;
    // Set up before anything is started, so a stop at any point still releases what exists; the
    // null tests skip what was never made. The gauges go first because they hold the clock: only
    // after their kill can its user count be back to 1, the hold taken in this function.
    tidra::ScopeExit release([&] {
        if (gauges) {
            CheckIdle(&gauges->Header, "the gauges");
            Release("killing the gauges", [&] { KillGauge(gauges); });
            Check(gauges == nullptr, "the gauges outlived their last holder");
        }
        if (clock) {
            Check(clock->Header.Users == 1, "the gauges kept a hold on the clock");
            Release("killing the clock", [&] { ModuleTime::KillComputeTime(clock); });
        }
        if (bathymetry) {
            CheckIdle(&bathymetry->Header, "the bathymetry");
            Release("killing the bathymetry", [&] { BAT::KillBathymetry(bathymetry); });
        }
    });
    int stat = 0;
    BAT::STARTBATIM(bathymetry, bathymetry, grid, std::nullopt, std::nullopt, &stat);
    ModuleTime::StartComputeTime1(clock, clock, FuzzDate(2002, 1, 1), FuzzDate(2002, 1, 2), 60.0f, 1.0f, false,
                                  &stat);
    ConstructGauges(gauges, gauges, bathymetry, clock, &stat);

    int count = 0;
    GetNGauges(gauges, count, &stat);
    int listed = 0;
    for (const TideGauge* g = gauges->FirstGauge; g; g = g->Next) ++listed;
    Check(count == listed, "the gauge count and the list disagree");
    // Limits the work for one input: a file with 257 gauges has its count checked against the list
    // but is not queried. The guard still releases everything.
    if (count > 256) return;
    std::vector<float> level(count), covered(count), u(count), v(count), x(count), y(count);
    std::vector<int> evolution(count);
    // The first and last instants are the start and end given to the clock, the second lies
    // between them. The same vectors are reused for each instant and by the queries below, as the
    // values themselves are not checked.
    for (const ModuleTime::DateTime& when :
         {FuzzDate(2002, 1, 1), FuzzDate(2002, 1, 1, 6, 30), FuzzDate(2002, 1, 2)})
        GaugeLevel(gauges, level, covered, when, std::span<float>(u), std::span<float>(v), &stat);
    GetGaugeLocation(gauges, x, y, &stat);
    GetReferenceLevels(gauges, level, &stat);
    GetGaugeLevels(gauges, level, &stat);
    GetGaugeEvolution(gauges, evolution, &stat);
    GetGaugeEvolutionVel(gauges, evolution, &stat);
    int waves = 0;
    GetNConstituents(gauges, waves, &stat);
    float value = 0;
    // The grid is 3 x 4, so running i from 0 to 4 and j from 0 to 5 asks for 30 cells, among them
    // index 0 and one index past each extent.
    for (int i = 0; i <= 4; ++i)
        for (int j = 0; j <= 5; ++j) {
            GetIJReferenceLevel(gauges, i, j, value, &stat);
            GetIJGaugeValue(gauges, i, j, value, &stat);
        }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto files = SplitFiles(Bytes(data, size), "tides.dat", {"SERIE"});
    const std::string path = WriteInput("tides.dat", files["tides.dat"]);
    // Tests with count because operator[] would add an empty entry: without the marker line no
    // "s.srs" is written, and a tides file that names it meets a missing file. RunInput emptied
    // the directory after the previous input, so none is left from there.
    if (files.count("SERIE")) WriteInput("s.srs", files["SERIE"]);
    RunInput([&] { ShowStop([&] { Read(path); }); });
    return 0;
}
