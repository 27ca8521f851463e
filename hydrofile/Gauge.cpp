/*
 * Reads tide gauges from a tides file, keeps them in a doubly linked list and gives their water
 * level, cover and velocities at a requested time. ConstructGauges fills the list from keyword
 * blocks, or from the older fixed layout when no block is found, then builds a predictor and
 * settles a metric position for each gauge. GaugeLevel afterwards walks the list, predicting from
 * harmonics or interpolating a time series, and leaves the result in the gauge's Level, which
 * later queries return. Output arrays follow list order, which is file order. Construction works
 * under the write lock, and the copying queries go through CopyUnderReadLock.
 */
#include "hydrofile/Gauge.h"

#include "foundation/Allocate.h"
#include "foundation/BlockValues.h"
#include "foundation/Construction.h"
#include "foundation/ModuleEnterData.h"
#include "foundation/NumericTools.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "platform/FileUnits.h"
#include "platform/ReadContext.h"

#include <cmath>
#include <vector>

namespace ModuleGauge {

using namespace tidra;
namespace ED = ModuleEnterData;
namespace BAT = ModuleBathymetry;
namespace TM = ModuleTime;
namespace TG = ModuleToga;
namespace TS = ModuleTimeSerie;

// ---------------------------------------------------------------------------
// Locks: the module's own table, without trailing blanks.

const LockTexts& GaugeLocks() {
    // The table is built once, on the first call, and handed out by reference afterwards. It
    // starts from the common texts, and only the four explanations set below differ.
    static const LockTexts texts = [] {
        LockTexts t = MakeLockTexts({.Module = "ModuleGauge", .Deassociate = "DeassociateAppGauge"});
        t[LockCheck::WriteLockReadLocked].Explanation = "Fatal error. Trying to WRITE_LOCK when it is READ_LOCK.";
        t[LockCheck::WriteUnlockNotWriteLocked].Explanation = "Fatal error. Number of writers.";
        t[LockCheck::ReadUnlockNotReadLocked].Explanation = "Fatal error. Number of readers.";
        t[LockCheck::ReadUnlockNegativeReaders].Explanation = "Fatal error. Negative number of readers.";
        return t;
    }();
    return texts;
}

void Ready(GaugeHandle ObjGauge, int& ready) { ready = ReadyState(HeaderOf(ObjGauge)); }
// The tidra:: prefix names the shared function outright, because the same name here is also this
// module's own function. The three functions below do likewise.
void Write_Lock(GaugeHandle ObjGauge) { tidra::Write_Lock(HeaderOf(ObjGauge), GaugeLocks()); }
void Write_Unlock(GaugeHandle ObjGauge) { tidra::Write_Unlock(HeaderOf(ObjGauge), GaugeLocks()); }
void Read_Lock(GaugeHandle ObjGauge) { tidra::Read_Lock(HeaderOf(ObjGauge), GaugeLocks()); }
void Read_Unlock(GaugeHandle ObjGauge) { tidra::Read_Unlock(HeaderOf(ObjGauge), GaugeLocks()); }

namespace {

constexpr std::string_view Client = "ModuleGauge";
constexpr std::string_view EvolutionMissing = "Warning. Evolution missing. Harmonics assumed";

// Reports the text as a fatal internal error. The Stop after the report keeps the noreturn promise
// within this function itself.
[[noreturn]] void Fatal(std::string_view text) {
    ED::ReportError(ED::FATAL, ED::INTERNAL, text);
    Stop(text);  // not reached: a fatal report stops
}

// The look-ups of one gauge block. Keywords match whatever their case.
struct BlockReader {
    ED::EnterDataHandle File;

    template <class T>
    ED::GetDataOptions<T> Options(std::string_view keyword, std::optional<T> fallback,
                                  std::optional<std::string_view> description) const {
        // Look-ups are confined to the block extracted last, so a keyword of another gauge's block
        // is not picked up. MatchCase concerns the keyword; the words given as values are compared
        // exactly in EvolutionCode.
        return {.SearchType = ED::FromBlock,
                .Description = description,
                .Keyword = keyword,
                .Default = fallback,
                .Client = Client,
                .MatchCase = false};
    }

    // A number: found or not; any status stops with the error text.
    template <class T>
    bool Number(T& value, std::string_view keyword, std::optional<T> fallback,
                std::optional<std::string_view> description, std::string_view error) const {
        int found = 0, stat = SUCCESS_;
        T read{};
        ED::GetData(read, File, found, Options<T>(keyword, fallback, description), &stat);
        if (stat != SUCCESS_) Fatal(error);
        // Without a fallback a missing keyword leaves the caller's value as it was. With one, the
        // value is overwritten although the result is still false: REF_LEVEL missing stores 0 and
        // returns false.
        if (found != 0 || fallback) value = read;
        return found != 0;
    }

    bool Text(std::string& value, std::string_view keyword, std::string_view fallback,
              std::optional<std::string_view> description, std::string_view error) const {
        int found = 0, stat = SUCCESS_;
        std::string read;
        ED::GetData(read, 128, File, found, Options<std::string_view>(keyword, fallback, description), &stat);
        if (stat != SUCCESS_) Fatal(error);
        // Trailing blanks have to go, because EvolutionCode compares whole words and the file name
        // is used as it stands.
        value = TrimRight(read);
        return found != 0;
    }

    // Up to values.size() numbers, as many as the line gives: a count short of
    // or beyond the vector, or a missing keyword, is no error here.
    template <class T>
    int Vector(std::span<T> values, std::string_view keyword, std::optional<std::string_view> description,
               std::string_view error, bool plainStop = false) const {
        int found = 0, stat = SUCCESS_;
        ED::GetData(values, File, found, Options<T>(keyword, std::nullopt, description), &stat);
        // A bad value and a missing keyword are let through on purpose: the caller judges by the
        // count returned, as ReadHarmonics does when it accepts a constituent only with two
        // values. plainStop chooses a bare Stop instead of a reported fatal error.
        if (stat != SUCCESS_ && stat != VALUE_READ_ERR_ && stat != KEYWORD_NOT_FOUND_ERR_) {
            if (plainStop) Stop(error);
            Fatal(error);
        }
        return found;
    }
};

// Creates a gauge and links it at the tail, so list order stays file order. It is linked before
// its data are read, which lets DiscardQuietly find and free it if reading stops halfway. The list
// owns the gauge; plain selects how a failed allocation is announced.
TideGauge* AppendGauge(GaugeObject& g, const std::string& stopText, bool plain) {
    TideGauge* gauge = nullptr;
    const AllocationStop onFail =
        plain ? AllocationStop::Plain(stopText) : AllocationStop::Report(ED::INTERNAL, stopText);
    AllocateOrStop(1, sizeof(TideGauge), onFail, [&] { gauge = new TideGauge(); });
    gauge->Prev = g.LastGauge;
    if (g.LastGauge)
        g.LastGauge->Next = gauge;
    else
        g.FirstGauge = gauge;
    g.LastGauge = gauge;
    return gauge;
}

// Turns a keyword's word into its code, comparing case and spelling exactly: "harmonics" gives
// GaugeNullInt, which the caller treats as fatal. "No" counts only when withNo is set, since a
// gauge may lack velocities but not a level.
int EvolutionCode(const std::string& word, bool withNo) {
    if (word == "Harmonics") return Harmonics;
    if (word == "Time Serie") return TimeSerie;
    if (withNo && word == "No") return NoEvolution;
    return GaugeNullInt;
}

// Everything a construction holds, given back without a stop while one unwinds.
void DiscardQuietly(GaugeObject& g, int client) noexcept {
    // The block lock is cleared before the reader is released, as the ordinary path calls
    // Block_Unlock before KillEnterData. It is cleared only if this construction's client number
    // holds it.
    ED::EnterDataHandle& ed = g.ObjEnterData;
    if (ed && ed->BlockLock && ed->BlockClientNumber == client) {
        ed->BlockLock = false;
        ed->BlockClientNumber = NullInt;
    }
    ReleaseQuietly(ed, [](ED::EnterDataHandle& h, int* s) { ED::KillEnterData(h, s); });
    for (TideGauge* gauge = g.LastGauge; gauge;) {
        // Prev is fetched before the delete, since the gauge can't be read afterwards. The same
        // holds for the waves below.
        TideGauge* prev = gauge->Prev;
        for (TidalWave* w = gauge->LastWave; w;) {
            TidalWave* p = w->Prev;
            delete w;
            w = p;
        }
        ReleaseQuietly(gauge->ObjToga, [](TG::TogaHandle& h, int* s) { TG::KillToga(h, s); });
        ReleaseQuietly(gauge->ObjTimeSerie, [](TS::TimeSerieHandle& h, int* s) { TS::KillTimeSerie(h, s); });
        delete gauge;
        gauge = prev;
    }
    g.FirstGauge = g.LastGauge = nullptr;
    ReleaseQuietly(g.ObjTime, [](TM::ComputeTimeHandle& h, int* s) { TM::KillComputeTime(h, s); });
}

// The items of a value line are separated by blanks or commas.
bool IsSeparator(char c) { return c == ' ' || c == ',' || c == '\t'; }

}  // namespace

// Joins degrees, minutes and seconds into one signed number. A minus on any part makes the whole
// angle negative: {-8, 30, 0} gives -8.5, not -7.5. An angle between -1 and 0 must carry its sign
// on the minutes or seconds, as an integer zero has none: {0, -30, 0} gives -0.5.
float DecimalDegrees(const std::array<int, 3>& a) {
    const float d = std::fabs(static_cast<float>(a[0]));
    const float m = std::fabs(static_cast<float>(a[1]));
    const float s = std::fabs(static_cast<float>(a[2]));
    const float value = d + m / 60.0f + s / 3600.0f;
    return a[0] < 0 || a[1] < 0 || a[2] < 0 ? -value : value;
}

// ---------------------------------------------------------------------------
// Construction.

void ConstructGauges(GaugeHandle& ObjGauge, GaugeHandle& GaugeID, BAT::BathymetryHandle ObjBathymetry,
                     TM::ComputeTimeHandle ObjTime, int* STAT) {
    // An object that already exists is only shared: GaugeID becomes another holder of it, and
    // neither the file, the bathymetry nor the time argument is looked at.
    if (ObjGauge) {
        AssociateAppHolder(ObjGauge, GaugeID);
        SetStat(STAT, SUCCESS_);
        return;
    }
    GaugeHandle g = nullptr;
    AllocateOrStop(1, sizeof(GaugeObject),
                   AllocationStop::Plain("SUBROUTINE ConstructGauges; Module ModuleGauge. ERR10"),
                   [&] { g = new GaugeObject(); });
    // Declared before the clean-up below, which captures it by reference and so sees the number
    // the block search has set by the time a stop unwinds.
    int client = 0;
    // If construction stops before Finish, this clean-up frees what the half-built object holds
    // and then the object itself.
    InstanceStart start(g, ObjGauge, GaugeID, [&](GaugeHandle& r) {
        DiscardQuietly(*r, client);
        delete r;
    });
    // The object stays write locked from here until Finish, so that readers can't use a list that
    // is still being filled.
    start.HandOut([](GaugeHandle r) { Write_Lock(r); });

    int stat = SUCCESS_;
    ED::ReadFileName("IN_TIDES", g->FileName, 128, "Tides file.", nullptr, std::nullopt, &stat);
    if (stat != SUCCESS_) Stop("SUBROUTINE ConstructGauges; Module ModuleGauges. ERR01");

    TM::AssociateComputeTime(ObjTime, g->ObjTime, &stat);
    if (stat != SUCCESS_) Stop("ConstructGauges - ModuleGauges - ERR01a");

    ED::ConstructEnterData(TrimRight(g->FileName), g->ObjEnterData, nullptr, 1, &stat);
    if (stat != SUCCESS_ || !g->ObjEnterData)
        Stop("Error calling ConstructEnterData. Subroutine ConstructGauges; Module ModuleGauge. ERR02.");

    // Each call finds the next block after the previous one, so the walk ends.
    for (;;) {
        bool found = false;
        ED::ExtractBlockFromBuffer(g->ObjEnterData, client, "<begingauge>", "<endgauge>", found, nullptr, nullptr,
                                   &stat);
        if (stat != SUCCESS_) Stop("Subroutine ConstructGauges; Module ModuleGauge. ERR03.");
        if (!found) break;
        ReadGaugeData(*g);
    }

    // Reached with an empty list only when the file holds no gauge block. ReadOldForm then opens
    // the same file again on its own unit; if it can't make a gauge either, the line below stops.
    if (!g->FirstGauge) ReadOldForm(*g);
    if (!g->FirstGauge) Stop("Subroutine ConstructGauges; Module ModuleGauge. ERR05");

    for (TideGauge* gauge = g->FirstGauge; gauge; gauge = gauge->Next) {
        int n = 0;
        // A gauge whose level comes from a time series has no waves, so n is 0 and the predictor
        // is constructed with an empty name list.
        CountTidalWaves(*gauge, n);
        std::vector<std::string> names;
        AllocateOrStop(static_cast<std::size_t>(n), sizeof(std::string),
                       AllocationStop::Plain("ConstructGauges - ModuleGauge - ERR05a."),
                       [&] { names.reserve(static_cast<std::size_t>(n)); });
        // Names go to the predictor in list order. HarmonicsWaterLevel later passes amplitudes and
        // phases in the same order, so the wave list must not be reordered or changed after this
        // point.
        for (const TidalWave* w = gauge->FirstWave; w; w = w->Next) names.push_back(w->Name);
        // A gauge with more waves than the table (only the old layout can list
        // one twice) gets no predictor.
        stat = SUCCESS_;
        if (n > TG::NConstituents)
            stat = UNDEFINED_ERR_;
        else
            TG::ConstructToga(gauge->ObjToga, gauge->ObjToga, n, names, &stat);
        if (stat != SUCCESS_) Stop("Error calling ConstructToga. Subroutine ConstructGauges; Module ModuleGauge. ERR07.");
        // Needs the bathymetry, and must come before any location query, since it fills METRIC_X
        // and METRIC_Y for gauges placed by cell.
        VerifyGaugeLocation(*gauge, ObjBathymetry);
    }

    LocationConsistence(*g);

    // The keyword reader is not needed after construction.
    ED::Block_Unlock(g->ObjEnterData, client, &stat);
    ED::KillEnterData(g->ObjEnterData, &stat);

    start.Finish([](GaugeHandle r) { Write_Unlock(r); });
    SetStat(STAT, SUCCESS_);
}

// Reads one gauge from the block just extracted and returns it, already linked into the list.
// ConstructGauges must call it once after each block found, because the look-ups see only the
// current block. Latitude is compulsory; for the position a longitude, a metric pair or a grid
// cell passes here, but VerifyGaugeLocation still requires the metric pair or a cell inside the
// grid.
TideGauge* ReadGaugeData(GaugeObject& g) {
    TideGauge& gauge = *AppendGauge(g, "ReadGaugeData - ModuleGauge - ERR01", false);
    const BlockReader read{g.ObjEnterData};

    read.Text(gauge.NAME, "NAME", "Tidal Gauge X", "Tide Gauge name missing", "ReadGaugeData - ModuleGauge - ERR02");

    int locations = 0;
    std::array<int, 3> angle{};
    int found = read.Vector(std::span<int>(angle), "LONGITUDE", "Tide Gauge Longitude missing",
                            "ReadGaugeData - ModuleGauge - ERR03");
    // Only the parts actually read are copied. An incomplete longitude draws a message and goes
    // on, but doesn't count as a location; an incomplete latitude below is fatal.
    for (int k = 0; k < found; ++k) gauge.LONGITUDE[static_cast<std::size_t>(k)] = angle[static_cast<std::size_t>(k)];
    if (found == 1 || found == 2) WriteLine("3 values for LONGITUDE were expected !!!");
    if (found == 3) ++locations;

    angle = {};
    found = read.Vector(std::span<int>(angle), "LATITUDE", "latitude missing !!!", "ReadGaugeData - ModuleGauge - ERR04");
    for (int k = 0; k < found; ++k) gauge.LATITUDE[static_cast<std::size_t>(k)] = angle[static_cast<std::size_t>(k)];
    if (found < 3) {
        WriteLine("3 values for LATITUDE were expected !!!");
        WriteLine(gauge.NAME);
        const std::string where = "gauge " + tidra::Trim(gauge.NAME);
        // The note on keyword and gauge has to be made before ReportError, because a fatal report
        // doesn't come back.
        platform::NoteSubject({.Keyword = "LATITUDE",
                               .Where = where,
                               .Why = "three integers are needed: degrees, minutes and seconds"});
        ED::ReportError(ED::FATAL, ED::KEYWORD, "ReadGaugeData - ModuleGauge - ERR05");
        Stop("ReadGaugeData - ModuleGauge - ERR05");  // not reached: a fatal report stops
    }

    gauge.DecimalLatitude = DecimalDegrees(gauge.LATITUDE);
    gauge.DecimalLongitude = DecimalDegrees(gauge.LONGITUDE);

    // METRIC_Y is looked up only when METRIC_X was found, and both are needed to set MetricGiven.
    // That flag makes VerifyGaugeLocation keep these coordinates instead of deriving them from the
    // cell.
    if (read.Number(gauge.METRIC_X, "METRIC_X", std::optional<float>(), std::nullopt,
                    "ReadGaugeData - ModuleGauge - ERR06") &&
        read.Number(gauge.METRIC_Y, "METRIC_Y", std::optional<float>(), std::nullopt,
                    "ReadGaugeData - ModuleGauge - ERR07")) {
        ++locations;
        gauge.MetricGiven = true;
    }
    if (read.Number(gauge.GRID_I, "GRID_I", std::optional<int>(), std::nullopt, "ReadGaugeData - ModuleGauge - ERR08") &&
        read.Number(gauge.GRID_J, "GRID_J", std::optional<int>(), std::nullopt, "ReadGaugeData - ModuleGauge - ERR09"))
        ++locations;

    if (locations == 0) {
        WriteLine("Error. No Tide Gauge location provided");
        Fatal("ReadGaugeData - ModuleGauge - ERR10");
    }

    read.Number(gauge.REF_LEVEL, "REF_LEVEL", std::optional<float>(0.0f),
                "Warning. Tide Gauge Level missing. Zero assumed", "ReadGaugeData - ModuleGauge - ERR11");
    float timeRef = 0.0f;
    // The value is stored with its sign turned: a TIME_REF of 2 in the block becomes -2 in the
    // gauge. A missing keyword gives 0.
    gauge.TIME_REF = read.Number(timeRef, "TIME_REF", std::optional<float>(), "Warning. Tide Gauge TIME_REF missing",
                                 "ReadGaugeData - ModuleGauge - ERR12")
                         ? -timeRef
                         : 0.0f;

    std::string word;
    // The two evolutions have different defaults: the level falls back to harmonics, the velocity
    // to none. A word that isn't recognised is fatal for either.
    read.Text(word, "EVOLUTION", "Harmonics", EvolutionMissing, "ReadGaugeData - ModuleGauge - ERR13");
    gauge.EVOLUTION = EvolutionCode(word, false);
    if (gauge.EVOLUTION == GaugeNullInt) Fatal("ReadGaugeData - ModuleGauge - ERR14");
    read.Text(word, "EVOLUTION_VEL", "No", EvolutionMissing, "ReadGaugeData - ModuleGauge - ERR13");
    gauge.EVOLUTION_VEL = EvolutionCode(word, true);
    if (gauge.EVOLUTION_VEL == GaugeNullInt) Fatal("ReadGaugeData - ModuleGauge - ERR14a");

    // Level and velocity share one series file, so it is opened if either needs it. A gauge may
    // take its level from harmonics and only its velocities from the file.
    const bool series = gauge.EVOLUTION == TimeSerie || gauge.EVOLUTION_VEL == TimeSerie;
    std::vector<int> columns;
    float dtSerie = 0.0f;
    if (series) {
        read.Text(gauge.TIME_SERIE_FILE, "TIME_SERIE_FILE", "Harmonics", EvolutionMissing,
                  "ReadGaugeData - ModuleGauge - ERR15");
        const std::optional<int> none = GaugeNullInt;
        read.Number(gauge.COVERED_COLUMN, "COVERED_COLUMN", none, EvolutionMissing, "ReadGaugeData - ModuleGauge - ERR17");
        if (gauge.EVOLUTION == TimeSerie)
            read.Number(gauge.LEVEL_COLUMN, "LEVEL_COLUMN", none, EvolutionMissing, "ReadGaugeData - ModuleGauge - ERR16");
        if (gauge.EVOLUTION_VEL == TimeSerie) {
            read.Number(gauge.VELU_COLUMN, "VELU_COLUMN", none, EvolutionMissing, "ReadGaugeData - ModuleGauge - ERR16a");
            read.Number(gauge.VELV_COLUMN, "VELV_COLUMN", none, EvolutionMissing, "ReadGaugeData - ModuleGauge - ERR16b");
        }
        AllocateOrStop(4, sizeof(int), AllocationStop::Report(ED::INTERNAL, "ReadGaugeData - ModuleGauge - ERR18"),
                       [&] { columns.reserve(4); });
        // The cover column is listed for any series gauge, since GaugeLevel reads it whichever
        // quantity the series supplies. With harmonic levels and series velocities the list holds
        // three columns: cover, U and V.
        columns.push_back(gauge.COVERED_COLUMN);
        if (gauge.EVOLUTION == TimeSerie) columns.push_back(gauge.LEVEL_COLUMN);
        if (gauge.EVOLUTION_VEL == TimeSerie) {
            columns.push_back(gauge.VELU_COLUMN);
            columns.push_back(gauge.VELV_COLUMN);
        }
        int stat = SUCCESS_;
        float dt = 0.0f;
        TM::GetComputeTimeStepRatio(g.ObjTime, dt, &stat);
        if (stat != SUCCESS_) Fatal("ReadGaugeData - ModuleGauge - ERR19");
        dtSerie = dt;
        // The model's time step ratio is the fallback, so DT_SERIE is needed only where the series
        // should use another interval.
        read.Number(dtSerie, "DT_SERIE", std::optional<float>(dt), EvolutionMissing, "ReadGaugeData - ModuleGauge - ERR20");
    }

    if (gauge.EVOLUTION == Harmonics) ReadHarmonics(g, gauge);

    if (series) {
        int stat = SUCCESS_;
        TS::StartTimeSerieInput(gauge.ObjTimeSerie, g.ObjTime, gauge.TIME_SERIE_FILE,
                                std::span<const int>(columns), dtSerie, &stat);
        if (stat != SUCCESS_) Fatal("ReadGaugeData - ModuleGauge - ERR21");
    }
    return &gauge;
}

// Looks up each known constituent as a keyword in the current block. The wave list therefore
// follows the order of the constituent table rather than that of the file, holds a name at most
// once, and takes no notice of names the table lacks.
void ReadHarmonics(GaugeObject& g, TideGauge& gauge) {
    const BlockReader read{g.ObjEnterData};
    for (std::string_view name : TG::ConstituentNames()) {
        std::array<float, 2> values{};
        const int found = read.Vector(std::span<float>(values), name, std::nullopt,
                                      "Error calling GetData, SUBROUTINE ReadHarmonics; Module ModuleGauge. ERR01.",
                                      true);
        // A constituent is kept only with both amplitude and phase; with one number or none it is
        // passed over silently. The phase is given in degrees and stored as a fraction of a cycle,
        // so 90 becomes 0.25.
        if (found == 2) NewWave(gauge, std::string(name), values[0], values[1] / 360.0f);
    }
    // A harmonic gauge without a single usable constituent can't predict a level, so the run stops
    // after naming the gauge.
    if (!gauge.FirstWave) {
        WriteEmptyLine();
        WriteLine("Gauge Name: ");
        WriteLine(gauge.NAME);
        Stop("Subroutine ReadHarmonics; Module ModuleGauge. ERR02");
    }
}

// Adds a wave at the tail of the gauge's list, which owns it. Phase is expected in cycles; both
// callers divide degrees by 360 first.
void NewWave(TideGauge& gauge, const std::string& Name, float Amplitude, float Phase) {
    TidalWave* w = nullptr;
    AllocateOrStop(1, sizeof(TidalWave), AllocationStop::Plain("SUBROUTINE NewWave; Module ModuleGauge. ERR10"),
                   [&] { w = new TidalWave(); });
    // Names are stored at the fixed width TG::NameLength, the form in which ConstructGauges passes
    // them to the predictor.
    w->Name = CutPad(Name, TG::NameLength);
    w->Amplitude = Amplitude;
    w->Phase = Phase;
    w->Prev = gauge.LastWave;
    if (gauge.LastWave)
        gauge.LastWave->Next = w;
    else
        gauge.FirstWave = w;
    gauge.LastWave = w;
}

// Reads the older layout, which describes a single gauge by line position instead of keywords. If
// the file can't be opened or its header is incomplete, it returns without adding a gauge and
// leaves the stop to ConstructGauges. A bad constituent line stops at once.
void ReadOldForm(GaugeObject& g) {
    int unit = 0, stat = SUCCESS_;
    ED::UnitsManager(unit, 1, &stat);
    if (stat != SUCCESS_) return;
    const std::string path = TrimRight(g.FileName);
    if (!platform::OpenUnit(unit, path, platform::FileStatus::Old, platform::FileAction::Read)) return;
    g.InputUnit = unit;
    // Covers the stops that can occur while the file is open, such as a bad constituent line or a
    // failed allocation, so the unit doesn't stay open.
    ScopeExit closeOnStop([&] { platform::CloseUnit(unit); });

    std::string line;
    auto next = [&] { return platform::ReadUnitLine(unit, line); };
    // The next line that is not blank.
    auto valueLine = [&] {
        // Blank lines between values are skipped, and false means the end of the file was reached
        // first.
        while (next())
            if (!ED::BlankLine(line)) return true;
        return false;
    };
    auto ints = [&](std::span<int> v) { return valueLine() && ED::ReadFreeFormat(line, v); };
    auto reals = [&](std::span<float> v) { return valueLine() && ED::ReadFreeFormat(line, v); };

    std::array<int, 2> ignored{}, cell{};
    std::array<int, 3> latitude{}, longitude{};
    std::array<int, 1> last{};
    std::array<float, 1> timeRef{}, refLevel{};
    // The order of the terms is the file's layout, and each term consumes input, so they can't be
    // rearranged. Two lines are skipped, blank or not; then come two unused integers, latitude,
    // longitude, the cell, the time reference, the reference level and a last integer that is read
    // but not used. The first failure ends the chain.
    const bool complete = next() && next() && ints(ignored) && ints(latitude) && ints(longitude) && ints(cell) &&
                          reals(timeRef) && reals(refLevel) && ints(last);
    if (complete) {
        TideGauge& gauge = *AppendGauge(g, "SUBROUTINE ReadOldForm; Module ModuleGauge. ERR10", true);
        // This layout has no evolution keywords, so the choice is fixed here. MetricGiven isn't
        // set either, which means VerifyGaugeLocation places the gauge from its cell.
        gauge.EVOLUTION = Harmonics;
        gauge.EVOLUTION_VEL = NoEvolution;
        gauge.LATITUDE = latitude;
        gauge.LONGITUDE = longitude;
        gauge.GRID_I = cell[0];
        gauge.GRID_J = cell[1];
        gauge.TIME_REF = timeRef[0];
        gauge.REF_LEVEL = refLevel[0];
        gauge.DecimalLatitude = DecimalDegrees(gauge.LATITUDE);
        gauge.DecimalLongitude = DecimalDegrees(gauge.LONGITUDE);

        // Constituent lines: a name, then the amplitude and the phase in degrees.
        while (valueLine()) {
            std::size_t b = 0;
            while (b < line.size() && IsSeparator(line[b])) ++b;
            std::size_t e = b;
            while (e < line.size() && !IsSeparator(line[e])) ++e;
            // The separator after the name: blanks, with at most one comma.
            std::size_t v = e;
            while (v < line.size() && line[v] == ' ') ++v;
            // For "M2 , 1.2 45" the name ends at 2, the blank moves v to 3 and the comma to 4,
            // leaving " 1.2 45" to be read as numbers. Only one comma is skipped here; anything
            // after it is left to ReadFreeFormat.
            if (v < line.size() && line[v] == ',') ++v;
            std::array<float, 2> values{};
            // An empty name arises from a line of separators only, such as ",,". A name longer
            // than NameLength stops the run rather than being cut, as a cut name could match
            // another constituent.
            if (e == b || e - b > TG::NameLength ||
                !ED::ReadFreeFormat(std::string_view(line).substr(v), std::span<float>(values)))
                Stop("SUBROUTINE ReadOldForm; Module ModuleGauge. ERR11");
            NewWave(gauge, line.substr(b, e - b), values[0], values[1] / 360.0f);
        }

        const std::string indent(9, ' ');
        for (int k = 0; k < 3; ++k) WriteEmptyLine();
        WriteLine(indent + "A T T E N T I O N");
        WriteEmptyLine();
        WriteLine(indent + "The TIDE components file is written in an OLD Format.");
        WriteEmptyLine();
        WriteLine(indent + "It is advisable that you change it to the NEW Format.");
        for (int k = 0; k < 4; ++k) WriteEmptyLine();
    }

    // On the ordinary way out the unit goes back through UnitsManager, so the guard is released
    // first.
    closeOnStop.Release();
    ED::UnitsManager(unit, 0, &stat);
}

// Gives a gauge placed by cell its metric position, taken as the centre of that cell. The cell
// must exist in the grid, otherwise the run stops with a message that tells a missing keyword from
// one out of range.
void VerifyGaugeLocation(TideGauge& gauge, BAT::BathymetryHandle ObjBathymetry) {
    if (gauge.MetricGiven) return;
    int stat = SUCCESS_;
    float angle = 0.0f, originX = 0.0f, originY = 0.0f;
    BAT::GetGridAngle(ObjBathymetry, angle, &stat);
    if (stat != SUCCESS_) Fatal("VerifyGaugeLocation - ModuleGauge - ERR01");
    BAT::GetGridOrigin(ObjBathymetry, originX, originY, &stat);
    if (stat != SUCCESS_) Fatal("VerifyGaugeLocation - ModuleGauge - ERR02");

    // The cell must lie in the grid before its lines are looked at.
    constexpr std::string_view outside = "VerifyGaugeLocation - ModuleGauge - ERR07";
    int ILB = 0, JLB = 0, IUB = -1, JUB = -1;
    BAT::GetGridSize(ObjBathymetry, nullptr, nullptr, nullptr, nullptr, &ILB, &JLB, &IUB, &JUB, &stat);
    if (stat != SUCCESS_) Fatal(outside);
    // A cell outside the grid is the user's: the stop names both keywords of
    // the cell, their values and the grid's rows and columns.
    const auto refuse = [&] {
        // The text is built only when refuse is called, so it shows the bounds GetGridSize has
        // stored by then.
        const std::string grid = "the grid of rows " + std::to_string(ILB) + " to " + std::to_string(IUB) +
                                 " and columns " + std::to_string(JLB) + " to " + std::to_string(JUB);
        const std::string where = "gauge " + tidra::Trim(gauge.NAME);
        const bool given = gauge.GRID_I != GaugeNullInt && gauge.GRID_J != GaugeNullInt;
        // Picks the keyword to blame. If one is missing, it is the missing one, GRID_I first when
        // both are. If both are given, it is GRID_I when the row is out of range and GRID_J
        // otherwise: in a grid of rows 1 to 10, the cell (12, 3) names GRID_I.
        const bool row = !given ? gauge.GRID_I == GaugeNullInt : gauge.GRID_I < ILB || gauge.GRID_I > IUB;
        const std::string value = std::to_string(row ? gauge.GRID_I : gauge.GRID_J);
        const std::string why =
            given ? "the cell GRID_I : " + std::to_string(gauge.GRID_I) + ", GRID_J : " + std::to_string(gauge.GRID_J) +
                        " (row, column) is outside " + grid
                  : "a gauge is placed by GRID_I and GRID_J (row, column) in " + grid + ", or by METRIC_X and METRIC_Y";
        platform::NoteSubject({.Keyword = row ? "GRID_I" : "GRID_J",
                               .Value = given ? std::optional<std::string_view>(value) : std::nullopt,
                               .Where = where,
                               .Why = why});
        ED::ReportError(ED::FATAL, ED::KEYWORD, outside);
        Stop(outside);  // not reached: a fatal report stops
    };
    if (gauge.GRID_I < ILB || gauge.GRID_I > IUB || gauge.GRID_J < JLB || gauge.GRID_J > JUB) refuse();

    using LineView = Array1DView<const float>;
    // The grid lines are lent by the bathymetry and must be returned to it. The action given here
    // returns the view, while Take below fetches it.
    LentView<LineView> xx(HeaderOf(ObjBathymetry), [&](LineView& v) {
        BAT::UngetBathymetry1D(ObjBathymetry, v, &stat);
        if (stat != SUCCESS_) Fatal("VerifyGaugeLocation - ModuleGauge - ERR05");
    });
    xx.Take([&](LineView& v) {
        BAT::GetGridXX(ObjBathymetry, v, &stat);
        if (stat != SUCCESS_) Fatal("VerifyGaugeLocation - ModuleGauge - ERR03");
    });
    LentView<LineView> yy(HeaderOf(ObjBathymetry), [&](LineView& v) {
        BAT::UngetBathymetry1D(ObjBathymetry, v, &stat);
        if (stat != SUCCESS_) Fatal("VerifyGaugeLocation - ModuleGauge - ERR06");
    });
    yy.Take([&](LineView& v) {
        BAT::GetGridYY(ObjBathymetry, v, &stat);
        if (stat != SUCCESS_) Fatal("VerifyGaugeLocation - ModuleGauge - ERR04");
    });
    const int i = gauge.GRID_I, j = gauge.GRID_J;
    // A cell needs the line on either side of it, so index j + 1 must exist as well as j. XX runs
    // along columns and is indexed by GRID_J, YY along rows and is indexed by GRID_I.
    if (!xx->Contains(j) || !xx->Contains(j + 1) || !yy->Contains(i) || !yy->Contains(i + 1)) refuse();

    // The centre lies midway between the two lines: with XX(j) = 100 and XX(j + 1) = 200, x is
    // 150.
    float x = ((*xx)(j) + (*xx)(j + 1)) / 2.0f;
    float y = ((*yy)(i) + (*yy)(i + 1)) / 2.0f;
    // The centre is still measured along the grid's own axes; the grid's angle and origin turn it
    // into the coordinates stored below. x and y are changed in place.
    ModuleNumericTools::RotateVector(originX, originY, angle, x, y);
    // MetricGiven stays false although the coordinates are now filled in. LocationConsistence
    // relies on that, as the flag records what the file gave and not what was derived.
    gauge.METRIC_X = x;
    gauge.METRIC_Y = y;

    yy.GiveBack();
    xx.GiveBack();
}

// Requires one way of placing gauges throughout the file: METRIC_X and METRIC_Y for all of them or
// for none. Comparing with the first gauge is enough, and a single gauge passes.
void LocationConsistence(const GaugeObject& g) {
    for (const TideGauge* gauge = g.FirstGauge; gauge; gauge = gauge->Next)
        if (gauge->MetricGiven != g.FirstGauge->MetricGiven) Fatal("LocationConsistence - ModuleGauge - ERR01");
}

// ---------------------------------------------------------------------------
// Levels.

namespace {
// Entry i of a per-gauge array, when the array holds it.
template <class T>
void Put(std::span<T> array, std::size_t i, T value) {
    // An array shorter than the list simply receives its first entries, and an empty one receives
    // nothing. No error is raised for the rest.
    if (i < array.size()) array[i] = value;
}
}  // namespace

// Evaluates the gauges at Time, writing entry i for the i-th gauge in the list. Levels are also
// kept in the gauge, so GetGaugeLevels and GetIJGaugeValue return what the latest call here
// computed, not a value for a time of their own. Velocities are handled only for the arrays the
// caller passes.
void GaugeLevel(GaugeHandle ObjGauge, std::span<float> WaterLevel, std::span<float> Covered, const TM::DateTime& Time,
                std::optional<std::span<float>> VelocityU, std::optional<std::span<float>> VelocityV, int* STAT) {
    CopyUnderReadLock(HeaderOf(ObjGauge), GaugeLocks(), STAT, [&] {
        std::size_t i = 0;
        for (TideGauge* gauge = ObjGauge->FirstGauge; gauge; gauge = gauge->Next, ++i) {
            if (gauge->EVOLUTION == Harmonics) {
                float level = 0.0f;
                HarmonicsWaterLevel(*gauge, level, Time);
                Put(WaterLevel, i, level);
            } else if (gauge->EVOLUTION == TimeSerie) {
                TimeSerieValue(*gauge, gauge->Level, gauge->LEVEL_COLUMN, Time);
                Put(WaterLevel, i, gauge->Level);
            }

            if (gauge->EVOLUTION == TimeSerie || gauge->EVOLUTION_VEL == TimeSerie) {
                float covered = 0.0f;
                TimeSerieValue(*gauge, covered, gauge->COVERED_COLUMN, Time);
                // Cover is interpolated like any other column, so a value between two rows may be
                // fractional. Anything below 1 counts as uncovered: halfway between rows of 1 and
                // 0 the result is 0.5, which is stored as 0.
                Put(Covered, i, covered < 1.0f ? 0.0f : covered);
            } else {
                // Without a series there is no cover column, and the gauge counts as covered
                // throughout.
                Put(Covered, i, 1.0f);
            }

            if (gauge->EVOLUTION_VEL == TimeSerie) {
                float value = 0.0f;
                if (VelocityU) {
                    TimeSerieValue(*gauge, value, gauge->VELU_COLUMN, Time);
                    Put(*VelocityU, i, value);
                }
                if (VelocityV) {
                    TimeSerieValue(*gauge, value, gauge->VELV_COLUMN, Time);
                    Put(*VelocityV, i, value);
                }
            } else if (gauge->EVOLUTION_VEL == NoEvolution) {
                if (VelocityU) Put(*VelocityU, i, 0.0f);
                if (VelocityV) Put(*VelocityV, i, 0.0f);
            }
        }
    });
}

// Predicts the level from the gauge's waves. The arrays are rebuilt from the list on each call, in
// the order in which ConstructGauges gave the names to the predictor. The result is stored in
// gauge.Level and then copied to the caller.
void HarmonicsWaterLevel(TideGauge& gauge, float& WaterLevel, const TM::DateTime& Time) {
    int n = 0;
    CountTidalWaves(gauge, n);
    std::vector<float> amplitude, phase;
    AllocateOrStop(static_cast<std::size_t>(n), sizeof(float),
                   AllocationStop::Report(ED::INTERNAL, "HarmonicsWaterLevel - ModuleGauge - ERR01"),
                   [&] { amplitude.reserve(static_cast<std::size_t>(n)); });
    AllocateOrStop(static_cast<std::size_t>(n), sizeof(float),
                   AllocationStop::Report(ED::INTERNAL, "HarmonicsWaterLevel - ModuleGauge - ERR02"),
                   [&] { phase.reserve(static_cast<std::size_t>(n)); });
    for (const TidalWave* w = gauge.FirstWave; w; w = w->Next) {
        amplitude.push_back(w->Amplitude);
        phase.push_back(w->Phase);
    }
    int stat = SUCCESS_;
    TG::TogaLevel(gauge.ObjToga, gauge.Level, gauge.DecimalLatitude, gauge.TIME_REF, gauge.REF_LEVEL, n, amplitude,
                  phase, Time, &stat);
    if (stat != SUCCESS_) Fatal("HarmonicsWaterLevel - ModuleGauge - ERR03");
    WaterLevel = gauge.Level;
}

// Interpolates one column linearly between the two rows that GetTimeSerieValue returns for Time. A
// failed look-up is fatal, and so is a series for which the cycle flag comes back set.
void TimeSerieValue(TideGauge& gauge, float& Value, int Column, const TM::DateTime& Time) {
    TM::DateTime t1, t2;
    float a = 0.0f, b = 0.0f;
    bool cycle = false;
    int stat = SUCCESS_;
    TS::GetTimeSerieValue(gauge.ObjTimeSerie, Time, Column, t1, a, t2, b, cycle, &stat);
    if (stat != SUCCESS_) Fatal("TimeSerieValue - ModuleGauge - ERR01");
    if (cycle) Fatal("TimeSerieValue - ModuleGauge - ERR02");
    // Each row is weighted by the distance to the other one, so the nearer row counts more. With
    // rows at 0 and 600, values 1 and 3 and Time at 150, dt1 is 450 and dt2 is 150, giving (450 *
    // 1 + 150 * 3) / 600 = 1.5.
    const float dt1 = static_cast<float>(t2 - Time);
    const float dt2 = static_cast<float>(Time - t1);
    const float span = static_cast<float>(t2 - t1);
    // Two rows of one instant: the later one's value.
    if (span == 0.0f) {
        Value = b;
        return;
    }
    Value = static_cast<float>((static_cast<double>(dt1) * a + static_cast<double>(dt2) * b) / span);
}

// ---------------------------------------------------------------------------
// Queries.

namespace {
// Copies one value of each gauge into a per-gauge array.
template <class T, class F>
void EachGauge(GaugeHandle g, std::span<T> out, int* STAT, F&& value) {
    // The array queries below share this walk, so their entries line up with those of GaugeLevel
    // and GetGaugeLocation.
    CopyUnderReadLock(HeaderOf(g), GaugeLocks(), STAT, [&] {
        std::size_t i = 0;
        for (const TideGauge* gauge = g->FirstGauge; gauge; gauge = gauge->Next, ++i) Put(out, i, value(*gauge));
    });
}

// The first gauge at cell (I, J), or null.
const TideGauge* GaugeAt(GaugeHandle g, int I, int J) {
    // If two gauges share a cell, the earlier one in the file hides the later. The match is on
    // GRID_I and GRID_J alone, so metric coordinates play no part in it.
    for (const TideGauge* gauge = g->FirstGauge; gauge; gauge = gauge->Next)
        if (gauge->GRID_I == I && gauge->GRID_J == J) return gauge;
    return nullptr;
}
}  // namespace

void GetNGauges(GaugeHandle ObjGauge, int& NGauges, int* STAT) {
    CopyUnderReadLock(HeaderOf(ObjGauge), GaugeLocks(), STAT, [&] {
        // Counts the list afresh; callers can size the per-gauge arrays with the result, as Put
        // drops entries that don't fit.
        NGauges = 0;
        for (const TideGauge* gauge = ObjGauge->FirstGauge; gauge; gauge = gauge->Next) ++NGauges;
    });
}

void GetGaugeLocation(GaugeHandle ObjGauge, std::span<float> XLocation, std::span<float> YLocation, int* STAT) {
    CopyUnderReadLock(HeaderOf(ObjGauge), GaugeLocks(), STAT, [&] {
        std::size_t i = 0;
        for (const TideGauge* gauge = ObjGauge->FirstGauge; gauge; gauge = gauge->Next, ++i) {
            Put(XLocation, i, gauge->METRIC_X);
            Put(YLocation, i, gauge->METRIC_Y);
        }
    });
}

void GetIJReferenceLevel(GaugeHandle ObjGauge, int I, int J, float& ReferenceLevel, int* STAT) {
    int status = SUCCESS_;
    CopyUnderReadLock(HeaderOf(ObjGauge), GaugeLocks(), STAT, [&] {
        if (const TideGauge* gauge = GaugeAt(ObjGauge, I, J))
            ReferenceLevel = gauge->REF_LEVEL;
        else
            status = NO_GAUGE_ERR_;
    });
    // Set after the locked copy has finished, so that NO_GAUGE_ERR_ is the status that remains. In
    // other cases the status left by CopyUnderReadLock stands, and without a gauge at the cell
    // ReferenceLevel isn't touched.
    if (status != SUCCESS_) SetStat(STAT, status);
}

void GetIJGaugeValue(GaugeHandle ObjGauge, int I, int J, float& Value, int* STAT) {
    int status = SUCCESS_;
    CopyUnderReadLock(HeaderOf(ObjGauge), GaugeLocks(), STAT, [&] {
        // Level is the value left by the latest GaugeLevel call; nothing is computed here.
        if (const TideGauge* gauge = GaugeAt(ObjGauge, I, J))
            Value = gauge->Level;
        else
            status = NO_GAUGE_ERR_;
    });
    if (status != SUCCESS_) SetStat(STAT, status);
}

void GetReferenceLevels(GaugeHandle ObjGauge, std::span<float> ReferenceLevel, int* STAT) {
    EachGauge(ObjGauge, ReferenceLevel, STAT, [](const TideGauge& g) { return g.REF_LEVEL; });
}

void GetGaugeLevels(GaugeHandle ObjGauge, std::span<float> Levels, int* STAT) {
    EachGauge(ObjGauge, Levels, STAT, [](const TideGauge& g) { return g.Level; });
}

void GetGaugeEvolution(GaugeHandle ObjGauge, std::span<int> Evolution, int* STAT) {
    EachGauge(ObjGauge, Evolution, STAT, [](const TideGauge& g) { return g.EVOLUTION; });
}

void GetGaugeEvolutionVel(GaugeHandle ObjGauge, std::span<int> EvolutionVel, int* STAT) {
    EachGauge(ObjGauge, EvolutionVel, STAT, [](const TideGauge& g) { return g.EVOLUTION_VEL; });
}

void GetNConstituents(GaugeHandle ObjGauge, int& NConstituents, int* STAT) {
    // This is the size of the constituent table, the same for any gauge. The waves a particular
    // gauge uses are counted by CountTidalWaves.
    CopyUnderReadLock(HeaderOf(ObjGauge), GaugeLocks(), STAT, [&] { NConstituents = TG::NConstituents; });
}

void CountTidalWaves(const TideGauge& Gauge, int& NWaves) {
    NWaves = 0;
    for (const TidalWave* w = Gauge.FirstWave; w; w = w->Next) ++NWaves;
}

void GetGaugeStatus(GaugeHandle ObjGauge, bool* Exists, bool* ReadLocked, bool* WriteLocked) {
    LockFlags(HeaderOf(ObjGauge), Exists, ReadLocked, WriteLocked);
}

void UngetGauge(GaugeHandle ObjGauge, std::span<float>& View, int* STAT) {
    Gated(Gate::Release, HeaderOf(ObjGauge), STAT, [&] {
        // The caller's view is emptied before the read lock is given up, so it can't be used once
        // a writer may enter.
        View = {};
        Read_Unlock(ObjGauge);
    });
}

// ---------------------------------------------------------------------------
// Holders.

void KillTidalWaveList(TideGauge& gauge) {
    // Walks backwards from the tail, fetching Prev before each delete. Both ends are cleared
    // afterwards, so a second call does nothing.
    for (TidalWave* w = gauge.LastWave; w;) {
        TidalWave* p = w->Prev;
        delete w;
        w = p;
    }
    gauge.FirstWave = gauge.LastWave = nullptr;
}

// Frees the gauges from the tail, each with its waves, its predictor and its series. The waves and
// handles must go before the gauge, which holds the only pointers to them here.
void KillGaugeList(GaugeObject& g) {
    for (TideGauge* gauge = g.LastGauge; gauge;) {
        TideGauge* prev = gauge->Prev;
        KillTidalWaveList(*gauge);
        if (gauge->ObjToga) TG::KillToga(gauge->ObjToga);
        if (gauge->ObjTimeSerie) TS::KillTimeSerie(gauge->ObjTimeSerie);
        delete gauge;
        // The list is shortened after each delete, so its tail never points to a freed gauge
        // should releasing the next one stop.
        g.LastGauge = prev;
        if (prev) prev->Next = nullptr;
        gauge = prev;
    }
    g.FirstGauge = g.LastGauge = nullptr;
}

void KillGauge(GaugeHandle& ObjGauge, int* STAT) {
    KillHolder(ObjGauge, GaugeLocks(), STAT, [](GaugeHandle& g) {
        // The write lock is taken before anything is torn down. It isn't unlocked again, because
        // the header goes with the object.
        Write_Lock(g);
        g->Header.Users = 0;
        KillGaugeList(*g);
        int stat = SUCCESS_;
        // Gives back the association made by AssociateComputeTime during construction.
        TM::KillComputeTime(g->ObjTime, &stat);
        // A reader left by a construction that never finished.
        if (g->ObjEnterData) ED::KillEnterData(g->ObjEnterData, &stat);
        delete g;
    });
}

void AssociateAppGauge(GaugeHandle ObjGauge, GaugeHandle& NewObjGauge) { AssociateAppHolder(ObjGauge, NewObjGauge); }

// Gives up one holder's share and clears its handle; a null handle is ignored. Nothing is freed
// here, even when the count reaches zero, as the teardown belongs to KillGauge.
void DeassociateAppGauge(GaugeHandle& ObjGauge) {
    if (!ObjGauge) return;
    --ObjGauge->Header.Users;
    ObjGauge = nullptr;
}

}  // namespace ModuleGauge
