// ModuleModel, the driver: construction, the father-son set-up, the queries,
// the holders and destruction.
#include "model/ModelDriver.h"

#include "foundation/EnterDataErrors.h"
#include "foundation/EnterDataFileList.h"
#include "foundation/Format.h"
#include "foundation/Runtime.h"
#include "foundation/StopWatch.h"
#include "foundation/Text.h"
#include "geometry/Geometry.h"
#include "geometry/Map.h"
#include "grid/Bathymetry.h"
#include "grid/HorizontalGrid.h"
#include "grid/HorizontalMap.h"
#include "hydrodynamics/Hydrodynamic.h"
#include "hydrodynamics/HydrodynamicOutput.h"
#include "particles/Lagrangian.h"
#include "platform/FileUnits.h"
#include "platform/ReadContext.h"
#include "waterproperties/WaterProperties.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <sstream>

namespace ModuleModel {

using namespace tidra;
using ModuleEnterData::FATAL;
using ModuleEnterData::INTERNAL;
using ModuleEnterData::KEYWORD;
using ModuleEnterData::ReportError;

namespace {

// A failing call of another module is a fatal internal error.
void Check(int stat, const char* text) {
    // A status other than SUCCESS_ goes on to ReportError as FATAL. The text names the calling
    // routine and a number, so two failing calls of one routine can be told apart in the report.
    if (stat != SUCCESS_) ReportError(FATAL, INTERNAL, text);
}

// Gives up one hold while a stop unwinds a construction: a failure of the
// kill is swallowed, the handle cleared.
template <class H, class Kill>
void ReleaseWhileUnwinding(H& handle, Kill&& kill) noexcept {
    // A null handle marks a module that the construction had not reached, or one already given
    // back, so the same list of releases serves a stop at any step.
    if (!handle) return;
    try {
        int stat = 0;
        // The kill runs while a stop is already unwinding. An exception leaving this noexcept
        // function would end the program, so it is caught, and the status is not looked at.
        kill(handle, &stat);
    } catch (...) {
    }
    // The handle is cleared even when the kill failed, so that nothing later tries the same
    // release again.
    handle = nullptr;
}

// What a model that stops during its construction holds is given back; the
// record is freed and the handle cleared.
void ReleaseUnfinished(ModelHandle& ObjModel) noexcept {
    // No brother is released here. Constructing the brother is the last step of Construct_Model
    // that can stop, and a brother that stops releases itself in its own nested call and clears
    // the handle.
    ModelRecord* m = ObjModel;
    if (!m) return;
    // Sons finished before the stop go with their father.
    ReleaseWhileUnwinding(m->Son, [](auto& h, int* s) { KillModel(h, s); });
    // The particle model goes first, then the water properties, then the hydrodynamics: each was
    // constructed with the handles of those that follow in this list, so users go before what they
    // use.
    ReleaseWhileUnwinding(m->ObjLagrangian, [](auto& h, int* s) { ModuleLagrangian::KillLagrangian(h, s); });
    ReleaseWhileUnwinding(m->ObjWaterProperties,
                          [](auto& h, int* s) { ModuleWaterProperties::KillWaterProperties(h, s); });
    ReleaseWhileUnwinding(m->ObjHydrodynamic, [](auto& h, int* s) { ModuleHydrodynamic::KillHydrodynamic(h, s); });
    ReleaseWhileUnwinding(m->ObjTime, [](auto& h, int* s) { ModuleTime::KillComputeTime(h, s); });
    ReleaseWhileUnwinding(m->ObjBathymetry, [](auto& h, int* s) { ModuleBathymetry::DeassociateObjBathymetry(h, s); });
    ReleaseWhileUnwinding(m->ObjHorizontalGrid,
                          [](auto& h, int* s) { ModuleHorizontalGrid::KillHorizontalGrid(h, s); });
    ReleaseWhileUnwinding(m->ObjHorizontalMap, [](auto& h, int* s) { ModuleHorizontalMap::KillHorizontalMap(h, s); });
    ReleaseWhileUnwinding(m->ObjGeometry, [](auto& h, int* s) { ModuleGeometry::KillGeometry(h, s); });
    ReleaseWhileUnwinding(m->ObjMap, [](auto& h, int* s) { ModuleMap::KillMap(h, s); });
    ReleaseWhileUnwinding(m->ObjEnterData, [](auto& h, int* s) { ModuleEnterData::KillEnterData(h, s); });
    delete m;
    ObjModel = nullptr;
}

// Why a date of the model data file is no date the model can count with
// (the time module stops on it): empty for a date of the calendar.
std::string NotADate(const ModuleTime::DateTime& t) {
    // The checks run from month to second and the first one that fails gives the text. The month
    // must be checked before the day, because it indexes the two tables below.
    static constexpr const char* Months[12] = {"January", "February", "March",     "April",   "May",      "June",
                                               "July",    "August",   "September", "October", "November", "December"};
    // The fields are floats. The negated form also rejects a NaN, which fails every comparison,
    // and the conversion to int below then yields 1 to 12.
    if (!(t.Month >= 1.0f && t.Month < 13.0f)) return "the month is 1 to 12";
    const int month = static_cast<int>(t.Month);
    // The Gregorian rule: 2024 is a leap year, 1900 is not (divisible by 100 but not by 400), and
    // 2000 is.
    const bool leap = (std::fmod(t.Year, 4.0f) == 0.0f && std::fmod(t.Year, 100.0f) != 0.0f) ||
                      std::fmod(t.Year, 400.0f) == 0.0f;
    static constexpr int Days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const int days = Days[month - 1] + (month == 2 && leap ? 1 : 0);
    // The upper bound is one past the last day, so a day with a fraction still counts. For 29
    // February 2023 days is 28, 29 < 29 fails, and the text is "February 2023 has 28 days".
    if (!(t.Day >= 1.0f && t.Day < static_cast<float>(days) + 1.0f)) {
        std::ostringstream text;
        text << Months[month - 1];
        // The year is added for February alone, as it is the one month whose length depends on it.
        if (month == 2) text << ' ' << t.Year;
        text << " has " << days << " days";
        return text.str();
    }
    if (!(t.Hour >= 0.0f && t.Hour < 24.0f)) return "the hour is 0 to 23";
    if (!(t.Minute >= 0.0f && t.Minute < 60.0f)) return "the minute is 0 to 59";
    if (!(t.Second >= 0.0f && t.Second < 60.0f)) return "the second is 0 to 59";
    return {};
}

// The run period of the model data file (step 8 of the construction). A stop
// names START and END (and DT) as the file writes them, and what is accepted.
void CheckRunPeriod(const ModelRecord& m, std::string_view dataFile) {
    // DT is checked before the dates because the period checks further down count with it. The
    // negated comparison also stops on a NaN.
    if (!(m.DT > 0.0f)) {
        platform::NoteSubject({.Keyword = "DT", .File = dataFile, .Why = "a time step of more than 0 s is needed"});
        Stop("Subroutine Construct_Model; Module ModuleModel. ERR02d.");
    }
    const std::string endFirst = "the end must be after the start";
    std::ostringstream stepText;
    stepText << "DT : " << m.DT << " s";
    const std::string step = stepText.str();
    // A field out of its range (a 29 February of a common year, a month 13)
    // stops the time module when it counts the period: the note names the
    // date first.
    const std::string startWrong = NotADate(m.BeginTime), endWrong = NotADate(m.EndTime);
    // Worked out before the notes are written, so that the note on an invalid date can mention the
    // wrong order as well and the user can correct both at once.
    const bool endBeforeStart = m.EndTime <= m.BeginTime;
    const auto noteDate = [&](std::string_view keyword, std::string_view other, const std::string& wrong) {
        const std::string why = std::string(keyword == "START" ? "an invalid start date" : "an invalid end date") +
                                ", year month day hour minute second: " + wrong +
                                (endBeforeStart ? "; the end must also be after the start" : std::string());
        platform::NoteSubject({.Keyword = keyword, .File = dataFile, .Why = why, .With = other, .WithFile = dataFile});
    };
    // One date is noted even when both are wrong, START before END. The note itself does not stop
    // the run; it stands ready for whichever stop comes next.
    if (!startWrong.empty())
        noteDate("START", "END", startWrong);
    else if (!endWrong.empty())
        noteDate("END", "START", endWrong);
    const bool datesWrong = !startWrong.empty() || !endWrong.empty();
    const auto noteEnd = [&](const std::string& why) {
        // An invalid date has already been noted, and the length of a period counted from it means
        // little, so that first note is kept.
        if (datesWrong) return;
        platform::NoteSubject({.Keyword = "END", .File = dataFile, .Why = why, .With = "START", .WithFile = dataFile});
    };
    if (endBeforeStart) {
        noteEnd(endFirst);
        Stop("Subroutine Construct_Model; Module ModuleModel. ERR02b.");
    }
    // A period of exactly one step passes. With DT 60 s, an end 59 s after the start stops here
    // and an end 60 s after it goes on.
    if (m.EndTime < m.BeginTime + m.DT) {
        noteEnd("the end must be at least one time step, " + step + ", after the start");
        Stop("Subroutine Construct_Model; Module ModuleModel. ERR02c.");
    }
    const float period = static_cast<float>(m.EndTime - m.BeginTime);
    float missing = 0.0f;
    // For a period of 100 s and a DT of 30 s, three steps take 90 s: rest is 10 and missing is 20,
    // so the run may be cut to 90 s or lengthened to 120 s.
    const float rest = ModuleModel::StepsRemainder(m, &missing);
    // With VARIABLEDT on, a period that is no whole number of steps is accepted.
    if (rest > 0.0f && !m.VariableDT) {
        std::ostringstream why;
        why << "the run, " << period << " s from the start, must last a whole number of time steps: " << step
            << " leaves " << rest << " s over; shorten the run by " << rest << " s, lengthen it by " << missing
            << " s, or take a DT that divides " << period << " s";
        noteEnd(why.str());
        WriteEmptyLine();
        WriteLine("Time step error - Run period must be a multiple of DT");
        WriteLine("Shorten the run time by ", rest);
        WriteLine("or increase the run time by ", missing);
        Stop("Subroutine Construct_Model; Module ModuleModel. ERR02c.");
    }
}

// The file that the file-name list names under a key, as it names it; empty
// without the key. Read without a note, so that a later stop names what the
// modules read.
std::string ListedFile(const char* key) {
    // Lasts until the function returns, so both the reading of the list and its failure stay out
    // of the notes.
    platform::QuietReads quiet;
    std::string file;
    int stat = -1;
    ModuleEnterData::ReadFileName(key, file, ModelNameLength, std::nullopt, nullptr, std::nullopt, &stat);
    // The caller cannot tell a key that is not listed from one listed with a blank name: both give
    // an empty string.
    return stat == SUCCESS_ ? Trim(file) : std::string();
}

// Whether a property block of the water-properties data file runs the water
// quality (SINKS_SOURCES : WQM), or a particle origin carries its block.
bool WaterQualityRuns(const ModelRecord& m) {
    const auto holds = [](const std::string& file, auto&& test) {
        // A file that is not listed or not on disk counts as not holding the text. This question
        // serves a warning and must not end the run.
        if (file.empty() || !platform::FileExists(file)) return false;
        platform::QuietReads quiet;
        ModuleEnterData::EnterDataHandle data = nullptr;
        int stat = -1;
        ModuleEnterData::ConstructEnterData(file, data, nullptr, 1, &stat);
        if (stat != SUCCESS_ || !data) return false;
        bool found = false;
        // Lines are numbered from 1 and the search ends at the first match. Each line is trimmed
        // first, so the indentation inside a block does not matter to the tests.
        for (int n = 1; n <= data->BufferSize && !found; ++n) found = test(Trim(data->Line(n)));
        ModuleEnterData::KillEnterData(data, &stat);
        return found;
    };
    // The keyword must equal the whole text before the first colon, while the value need only
    // begin with WQM, so "SINKS_SOURCES : WQM" matches with or without text after it.
    if (holds(ListedFile("DISPQUAL"), [](const std::string& line) {
            const std::size_t colon = line.find(':');
            return colon != std::string::npos && TrimRight(line.substr(0, colon)) == "SINKS_SOURCES" &&
                   Trim(line.substr(colon + 1)).rfind("WQM", 0) == 0;
        }))
        return true;
    // The particle data file is looked at only when the particle model is on; otherwise a
    // water-quality block in it has no effect on this run.
    return m.LAGRANGEANE && holds(ListedFile("PARTIC_DATA"), [](const std::string& line) {
               return line.rfind("<<BeginWaterQuality>>", 0) == 0;
           });
}

void SayNotActedOn(std::string_view dataFile, int line, std::string_view keyword, bool value, const std::string& why) {
    const std::string text = "Line " + std::to_string(line) + " of " + std::string(dataFile) + ": " +
                             std::string(keyword) + " : " + (value ? "1" : "0") + " is not acted on: " + why;
    ReportError(ModuleEnterData::WARNING, ModuleEnterData::KEYWORD, text, false);
    WriteLine("WARNING; KEYWORD; " + text + ".");
}

// The switches of the model data file that the model program does not act
// on, where they say other than what the run does: the modules it always
// runs, those it never runs, and those that their own data files switch on.
// A switch that agrees with the run is not named.
void SaySwitchesNotActedOn(const ModelRecord& m, std::string_view dataFile) {
    // ModuleSwitchValues gives the values in the order of SwitchKeywords and SwitchLines has the
    // same order, so one index from the function below serves all three.
    const auto values = ModuleSwitchValues(m);
    const auto at = [&](const char* keyword) {
        for (int i = 0; i < ModuleSwitchCount; ++i)
            if (std::string_view(SwitchKeywords[static_cast<std::size_t>(i)]) == keyword)
                return static_cast<std::size_t>(i);
        // Reached only by a keyword that is not in SwitchKeywords, which would then be taken for
        // HYDRODYNAMIC. The keywords used below are all in the table; a new one must be spelled as
        // it is there.
        return std::size_t{0};
    };
    const auto written = [&](const char* keyword) { return m.SwitchLines[at(keyword)] > 0; };
    const auto say = [&](const char* keyword, const std::string& why) {
        SayNotActedOn(dataFile, m.SwitchLines[at(keyword)], keyword, values[at(keyword)], why);
    };
    for (const auto& [keyword, module] :
         {std::pair{"HYDRODYNAMIC", "the hydrodynamics"}, std::pair{"GEOMETRY", "the geometry"},
          std::pair{"WATERPROPERTIES", "the water properties"}, std::pair{"BOTTOM", "the bottom"},
          std::pair{"SURFACE", "the surface"}, std::pair{"TURBULENCE", "the turbulence"}})
        if (written(keyword) && !values[at(keyword)])
            say(keyword, std::string("the model program always runs ") + module);
    for (const auto& [keyword, module] :
         {std::pair{"SOIL", "the soil"}, std::pair{"SEDIMENT_PROPERTIES", "the sediment properties"},
          std::pair{"CONSOLIDATION", "the consolidation"}, std::pair{"TURBINE", "the turbine"},
          std::pair{"SEDIMENT_QUALITY", "the sediment quality"}})
        if (written(keyword) && values[at(keyword)])
            say(keyword, std::string("the model program does not run ") + module + "; the run goes on without it");

    const bool elsewhere = written("DISCHARGES") || written("ASSIMILATION") || written("HYDRODYNAMIC_FILE") ||
                           written("WATER_QUALITY");
    // The rest needs the file-name list and perhaps whole data files, so it is left out when none
    // of these four switches was written.
    if (!elsewhere) return;
    const std::string hydro = m.ObjHydrodynamic ? Trim(m.ObjHydrodynamic->DataFile) : std::string();
    const std::string properties = ListedFile("DISPQUAL");
    // Gives " in " and the file name, or a description when the name is not known. Where the
    // sentence already ends in "of", substr(3) drops the " in" and keeps the blank before the
    // name.
    const auto in = [](const std::string& file, const char* what) {
        return file.empty() ? std::string(" in ") + what : " in " + file;
    };
    const auto state = [](bool runs) { return runs ? "; it is on in this run" : "; it is off in this run"; };
    const auto judge = [&](const char* keyword, bool runs, const std::string& where) {
        // Warns when the written value and the run differ, in either direction: DISCHARGES : 1
        // with no discharges object, or DISCHARGES : 0 with one.
        if (written(keyword) && values[at(keyword)] != runs) say(keyword, where + state(runs));
    };
    // The handle shows what the run really has, so this must run after the hydrodynamics and the
    // water properties, which are both given the discharges handle in Construct_Model.
    judge("DISCHARGES", m.ObjDischarges != nullptr,
          "the discharges are switched on by WATER_DISCHARGES : 1" + in(hydro, "the hydrodynamic data file") +
              " or DISCHARGES : 1 in a property block of" + in(properties, "the water-properties data file").substr(3));
    judge("ASSIMILATION", m.ObjAssimilation != nullptr,
          "the assimilation is switched on by DATA_ASSIMILATION : 1" + in(hydro, "the hydrodynamic data file") +
              " or in a property block of" + in(properties, "the water-properties data file").substr(3));
    const bool hydrodynamicFile = m.ObjHydrodynamic && (m.ObjHydrodynamic->EVOLUTION == ModuleHydrodynamic::Read_File ||
                                                        m.ObjHydrodynamic->RECORDING);
    judge("HYDRODYNAMIC_FILE", hydrodynamicFile,
          "the hydrodynamic file is switched on by EVOLUTION : Read_File (to read one) or RECORDING : 1 (to write "
          "one)" + in(hydro, "the hydrodynamic data file"));
    // Tested here although judge tests it too: the argument is evaluated before the call, and
    // WaterQualityRuns may read two data files through.
    if (written("WATER_QUALITY"))
        judge("WATER_QUALITY", WaterQualityRuns(m),
              "the water quality is switched on by SINKS_SOURCES : WQM in a property block of" +
                  in(properties, "the water-properties data file").substr(3) +
                  " or by a <<BeginWaterQuality>> block in a particle origin");
}

// VARIABLEDT on: no module hands the clock a time step of its own, so the
// run keeps DT.
void SayVariableTimeStepKept(const ModelRecord& m, std::string_view dataFile) {
    // Without a line number the warning could not point at anything in the file, so it is left
    // out.
    if (!m.VariableDT || m.VariableDTLine <= 0) return;
    const std::string text = "Line " + std::to_string(m.VariableDTLine) + " of " + std::string(dataFile) +
                             ": VARIABLEDT : 1 changes no time step: no module of the model program proposes one, "
                             "so the run keeps DT : " + [&] {
                                 std::ostringstream dt;
                                 dt << m.DT;
                                 return dt.str();
                             }() + " s";
    ReportError(ModuleEnterData::WARNING, ModuleEnterData::KEYWORD, text, false);
    WriteLine("WARNING; KEYWORD; " + text + ".");
}

// The stop-watch set-up, until a model's file-name list names "OUTWATCH".
void SetUpStopWatch() {
    // Once one model has named the file the set-up is over for the whole process, and later models
    // leave the watch as it is.
    if (!WatchSetUpPending()) return;
    std::string file;
    int stat = -1;
    ModuleEnterData::ReadFileName("OUTWATCH", file, ModelNameLength, std::nullopt, nullptr, std::nullopt, &stat);
    if (stat == SUCCESS_) {
        ModuleStopWatch::CreateWatchGroup(TrimRight(file));
        ModuleStopWatch::MonitorPerformance = true;
        // Cleared only on success. A model that does not list "OUTWATCH" leaves the set-up
        // pending, and the next model constructed tries its own list.
        WatchSetUpPending() = false;
    } else {
        ModuleStopWatch::MonitorPerformance = false;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Process-wide state.

double& LastProgressTime() {
    // The value is returned by reference and shared by the whole process, so a write through the
    // result, as in ResetModelDriver, is seen by every later caller.
    static double last = 0.0;
    return last;
}

bool& WatchSetUpPending() {
    static bool pending = true;
    return pending;
}

// Puts the driver's own state back to that of a fresh process. The model tree is not touched;
// ResetModelTree forgets that.
void ResetModelDriver() {
    LastProgressTime() = 0.0;
    WatchSetUpPending() = true;
    ModuleStopWatch::MonitorPerformance = false;
}

// ---------------------------------------------------------------------------
// Status and locks.

const LockTexts& ModelLocks() {
    // Built once, on the first call, and shared by all models. The lock functions below and the
    // query functions take their texts from here.
    static const LockTexts texts = [] {
        LockTexts t = MakeLockTexts({.Module = "ModuleModel", .Deassociate = "DeassociateObjModel",
                                     .WriteUnlockTail = "  "});
        // The deassociate writes its line without an empty line before it.
        t[LockCheck::DeassociateNegativeUsers].EmptyLineFirst = false;
        return t;
    }();
    return texts;
}

void Ready(ModelHandle ObjModel, int& ready) { ready = ReadyState(HeaderOf(ObjModel)); }
void Write_Lock(ModelHandle ObjModel) { tidra::Write_Lock(HeaderOf(ObjModel), ModelLocks()); }
void Write_Unlock(ModelHandle ObjModel) { tidra::Write_Unlock(HeaderOf(ObjModel), ModelLocks()); }
void Read_Lock(ModelHandle ObjModel) { tidra::Read_Lock(HeaderOf(ObjModel), ModelLocks()); }
void Read_Unlock(ModelHandle ObjModel) { tidra::Read_Unlock(HeaderOf(ObjModel), ModelLocks()); }

void AssociateModel(ModelHandle ObjModel, ModelHandle& NewObjModel) { AssociateAppHolder(ObjModel, NewObjModel); }

void DeassociateObjModel(ModelHandle& ObjModel) { DeassociateHolder(ObjModel, ModelLocks()); }

// ---------------------------------------------------------------------------
// Construction.

void Associate_LowLevel_Modules(ModelRecord& Model) {
    // The order follows the arguments: the grid needs the bathymetry, the horizontal map needs the
    // bathymetry, the geometry needs all three, and the map needs the geometry and the clock.
    ModelRecord& m = Model;
    // The current time starts at the beginning of the run and must be set first, because the
    // horizontal map and the geometry are constructed for that time.
    ModuleTime::AssignTime(m.CurrentTime, m.BeginTime);
    // The status is set to -1 again before each call, so that a success left by one call cannot
    // pass for the result of the next.
    int stat = -1;
    ModuleTime::StartComputeTime1(m.ObjTime, m.ObjTime, m.BeginTime, m.EndTime, m.DT, m.SplittingDivisor,
                                  m.VariableDT, &stat);
    Check(stat, "Associate_LowLevel_Modules; ModuleModel. ERR01");
    stat = -1;
    ModuleBathymetry::STARTBATIM(m.ObjBathymetry, m.ObjBathymetry, std::nullopt, std::nullopt, std::nullopt, &stat);
    Check(stat, "Associate_LowLevel_Modules; ModuleModel. ERR02");
    stat = -1;
    ModuleHorizontalGrid::ConstructHorizontalGrid(m.ObjHorizontalGrid, m.ObjHorizontalGrid, m.ObjBathymetry, &stat);
    Check(stat, "Associate_LowLevel_Modules; ModuleModel. ERR03");
    stat = -1;
    ModuleHorizontalMap::ConstructHorizontalMap(m.ObjHorizontalMap, m.ObjHorizontalMap, m.ObjBathymetry,
                                                m.CurrentTime, &stat);
    Check(stat, "Associate_LowLevel_Modules; ModuleModel. ERR04");
    stat = -1;
    ModuleGeometry::ConstructGeometry(m.ObjGeometry, m.ObjGeometry, m.ObjBathymetry, m.ObjHorizontalGrid,
                                      m.ObjHorizontalMap, m.CurrentTime, std::nullopt, &stat);
    Check(stat, "Associate_LowLevel_Modules; ModuleModel. ERR05");
    stat = -1;
    // Replaces the -9999999 bounds of the record's template, both for the full size and for the
    // work size. It can only run once the geometry exists.
    ModuleGeometry::GetGeometrySize(m.ObjGeometry, &m.Size.ILB, &m.Size.IUB, &m.Size.JLB, &m.Size.JUB, &m.Size.KLB,
                                    &m.Size.KUB, &m.WorkSize.ILB, &m.WorkSize.IUB, &m.WorkSize.JLB,
                                    &m.WorkSize.JUB, &m.WorkSize.KLB, &m.WorkSize.KUB, &stat);
    Check(stat, "Associate_LowLevel_Modules; ModuleModel. ERR06");
    stat = -1;
    ModuleMap::ConstructMap(m.ObjMap, m.ObjMap, m.ObjGeometry, m.ObjBathymetry, m.ObjHorizontalGrid,
                            m.ObjHorizontalMap, m.ObjTime, &stat);
    Check(stat, "Associate_LowLevel_Modules; ModuleModel. ERR07");
}

void AskIfSonNeedsFather(ModelRecord& Model) {
    // Needs m.Father to be set and this model's hydrodynamics and water properties to be
    // constructed. The father's modules are ready by then, since a father constructs its sons
    // after its own modules.
    ModelRecord& m = Model;
    int stat = -1;
    ModuleHydrodynamic::GetSubModelOption(m.ObjHydrodynamic, m.SubModelHydrodynamic, &stat);
    Check(stat, "AskIfSonNeedsFather; ModuleModel. ERR01");
    stat = -1;
    ModuleWaterProperties::GetSubModelProperties(m.ObjWaterProperties, m.SubModelProperties,
                                                 m.NumberOfSubModelProperties, &stat);
    Check(stat, "AskIfSonNeedsFather; ModuleModel. ERR02");
    // A model without a father has nothing to take values from: the user's
    // SUBMODEL of the hydrodynamic or of a property's block says otherwise.
    if (!m.Father && (m.SubModelHydrodynamic || m.SubModelProperties)) {
        // When both options are on, the note names the hydrodynamic file. The name comes from the
        // model's file-name list and is empty if it is not listed there.
        const std::string file = ListedFile(m.SubModelHydrodynamic ? "IN_DAD3D" : "DISPQUAL");
        platform::NoteSubject({.Keyword = "SUBMODEL",
                               .File = file,
                               .Value = "1",
                               .Where = m.SubModelHydrodynamic ? "" : "a property",
                               .Why = "a model without a father model has none to take its values from: SUBMODEL : 1 "
                                      "only in a son model of tree.dat"});
        ReportError(FATAL, KEYWORD, "AskIfSonNeedsFather; ModuleModel. ERR08");
    }

    if (m.SubModelProperties) {
        // The list gets its full length before the call: one blank string of 128 characters for
        // each property, for the water properties to fill in. A negative count is taken as none.
        m.SubModelPropertyNames.assign(static_cast<std::size_t>(std::max(m.NumberOfSubModelProperties, 0)),
                                       std::string(ModelNameLength, ' '));
        stat = -1;
        ModuleWaterProperties::GetSubModelPropertyNames(m.ObjWaterProperties, m.SubModelPropertyNames, &stat);
        Check(stat, "AskIfSonNeedsFather; ModuleModel. ERR04");
    }
    // The link to the father's grid is made once, whichever option asked for it, and before the
    // two transfers below that take values from the father.
    if (m.SubModelHydrodynamic || m.SubModelProperties) {
        stat = -1;
        ModuleHorizontalGrid::ConstructFatherGrid(m.ObjHorizontalGrid, m.Father->ObjHorizontalGrid, std::nullopt,
                                                  std::nullopt, std::nullopt, std::nullopt, std::nullopt, &stat);
        Check(stat, "AskIfSonNeedsFather; ModuleModel. ERR05");
    }
    if (m.SubModelHydrodynamic) {
        stat = -1;
        ModuleHydrodynamic::UpdateSubModel(m.ObjHydrodynamic, m.Father->ObjHydrodynamic, true, &stat);
        Check(stat, "AskIfSonNeedsFather; ModuleModel. ERR06");
    }
    if (m.SubModelProperties) {
        for (const std::string& name : m.SubModelPropertyNames) {
            stat = -1;
            ModuleWaterProperties::ActualizeSubModelProperties(m.ObjWaterProperties, m.Father->ObjWaterProperties,
                                                               name, true, &stat);
            Check(stat, "AskIfSonNeedsFather; ModuleModel. ERR07");
        }
    }
}

void Construct_Model(ModelHandle& ObjModel, ModelHandle& NewObjModel, ModelHandle& FatherModel, int* STAT) {
    // A handle that already points to a model gains one more holder and nothing is constructed.
    // KillModel undoes this by taking one user off again.
    if (ObjModel) {
        NewObjModel = ObjModel;
        ++ObjModel->Header.Users;
        SetStat(STAT, SUCCESS_);
        return;
    }
    // With nothrow a lack of memory gives null and ends in the program's own Stop, not in a
    // std::bad_alloc.
    ModelRecord* m = new (std::nothrow) ModelRecord;
    if (!m) Stop("Construct_Model - ModuleModel - ERR02");
    Write_Lock(m);
    ObjModel = m;
    NewObjModel = m;
    m->Header.Users = 1;
    // Given back whole when a stop ends the construction.
    ModelHandle self = m;
    // Stop unwinds through this guard, which frees the modules and the record and clears both of
    // the caller's handles, so neither is left pointing at freed memory.
    ScopeExit unfinished([&] {
        ReleaseUnfinished(self);
        ObjModel = nullptr;
        NewObjModel = nullptr;
    });

    bool isSon = false, isBrother = false;
    Allocate_And_Read_Tree(*m, isSon, isBrother);
    WriteLine(std::string_view(m->Name).substr(0, 20));
    // Must come before the first ReadFileName, as each model reads the file-name list of its own
    // folder. The name for it was set by the tree just above.
    ModuleEnterData::SetNomfichPath(m->Name);
    SetUpStopWatch();

    std::string dataFile;
    int stat = -1;
    ModuleEnterData::ReadFileName("IN_MODEL", dataFile, ModelNameLength, std::nullopt, nullptr, std::nullopt, &stat);
    if (stat != SUCCESS_) Stop("Construct_Model - ModuleModel - ERR02a");
    ReadKeywords(*m, TrimRight(dataFile));
    // The period is checked before any module is constructed, so a wrong date or DT stops with a
    // note on the data file and not inside the time module.
    CheckRunPeriod(*m, TrimRight(dataFile));

    Associate_LowLevel_Modules(*m);

    stat = -1;
    // The turbulence, surface, bottom, assimilation and discharges handles are still null here.
    // The driver constructs none of these itself; it passes the handles to the hydrodynamics and
    // then to the water properties.
    ModuleHydrodynamic::StartHydrodynamic1(m->ObjHydrodynamic, m->ObjHydrodynamic, m->ObjBathymetry,
                                           m->ObjHorizontalGrid, m->ObjGeometry, m->ObjHorizontalMap, m->ObjMap,
                                           m->ObjAssimilation, m->ObjTime, m->ObjTurbulence, m->ObjSurface,
                                           m->ObjBottom, m->ObjDischarges, &stat);
    if (stat != SUCCESS_) Stop("Sub. Construct_Model - ModuleModel - Error 08");

    stat = -1;
    ModuleWaterProperties::Construct_WaterProperties(
        m->ObjWaterProperties, m->ObjWaterProperties, m->ObjBathymetry, m->ObjHorizontalGrid, m->ObjGeometry,
        m->ObjHorizontalMap, m->ObjMap, m->ObjAssimilation, m->ObjHydrodynamic, m->ObjTurbulence, m->ObjTime,
        m->ObjSurface, m->ObjBottom, &m->ObjDischarges, &stat);
    if (stat != SUCCESS_) Stop("Sub. Construct_Model - ModuleModel - Error 09");

    // Among the module switches, this one does decide what the driver constructs. The particle
    // model comes last because it takes the handles of all the others.
    if (m->LAGRANGEANE) {
        m->ObjLagrangian = nullptr;
        stat = -1;
        ModuleLagrangian::ConstructLagrangian(m->ObjLagrangian, m->ObjLagrangian, m->ObjTime, m->ObjBathymetry,
                                              m->ObjHorizontalGrid, m->ObjHorizontalMap, m->ObjGeometry, m->ObjMap,
                                              m->ObjAssimilation, m->ObjHydrodynamic, m->ObjTurbulence,
                                              m->ObjSurface, m->ObjBottom, m->ObjWaterProperties, &stat);
        // A particle model that failed is not run on.
        if (stat != SUCCESS_) Stop("Sub. Construct_Model - ModuleModel - Error 10");
    }

    // Set before AskIfSonNeedsFather, which follows this link. It is null for a model without a
    // father.
    m->Father = FatherModel;
    AskIfSonNeedsFather(*m);
    // Stands after the modules, whose handles tell what really runs, and before the nested models,
    // which set the path of the file-name list to their own folders.
    SaySwitchesNotActedOn(*m, TrimRight(dataFile));
    SayVariableTimeStepKept(*m, TrimRight(dataFile));

    // Each model takes the next line of the tree, so the son and everything below it must be
    // constructed before the brother. This model stays write-locked meanwhile.
    if (isSon) Construct_Model(m->Son, m->Son, self);
    // The brother gets the father of this model, not this model, so all sons of one father take
    // their values from the same place.
    if (isBrother) Construct_Model(m->Brother, m->Brother, m->Father);

    // From here on the model is complete and belongs to its holders; without this the guard would
    // free it on the way out.
    unfinished.Release();
    Write_Unlock(m);
    SetStat(STAT, SUCCESS_);
}

// ---------------------------------------------------------------------------
// Queries.

void GetConstruct_GlobalTime(ModelHandle ObjModel, ModuleTime::DateTime& EndTime, ModuleTime::DateTime& BeginTime,
                             float& DTmin, int* STAT) {
    CopyUnderReadLock(HeaderOf(ObjModel), ModelLocks(), STAT, [&] {
        // Both dates are cleared first and then filled from the clock of this model alone. Only
        // the time step below is searched through the whole tree.
        EndTime = ModuleTime::DateTime{};
        BeginTime = ModuleTime::DateTime{};
        int stat = -1;
        ModuleTime::GetComputeTimeLimits(ObjModel->ObjTime, &EndTime, &BeginTime, &stat);
        Check(stat, "GetConstruct_GlobalTime; Hydrodynamic. ERR01");
        // DTmin is read as well as written: the search can only lower it, so the caller must pass
        // in a start value larger than the steps it expects.
        Search_Minimum_Time_Step(*ObjModel, DTmin);
    });
}

void Search_Minimum_Time_Step(ModelRecord& Model, float& DTmin) {
    float ratio = 0.0f;
    int stat = -1;
    ModuleTime::GetComputeTimeStepRatio(Model.ObjTime, ratio, &stat);
    Check(stat, "Search_Minimum_Time_Step; Model. ERR01");
    // Takes the smallest ratio over the model, its sons and its brothers. Starting at 1000 with
    // ratios of 60 for the model, 20 for its son and 30 for its brother, DTmin ends at 20.
    DTmin = std::min(DTmin, ratio);
    if (Model.Son) Search_Minimum_Time_Step(*Model.Son, DTmin);
    if (Model.Brother) Search_Minimum_Time_Step(*Model.Brother, DTmin);
}

void GetModelOptions(ModelHandle ObjModel, bool* HYDRODYNAMIC, bool* GEOMETRY, bool* WATERPROPERTIES,
                     bool* TURBULENCE, bool* DISCHARGES, bool* ASSIMILATION, bool* LAGRANGEANE,
                     bool* HYDRODYNAMIC_FILE, bool* WATER_QUALITY, int* STAT) {
    CopyUnderReadLock(HeaderOf(ObjModel), ModelLocks(), STAT, [&] {
        const ModelRecord& m = *ObjModel;
        // These are the switches as the record holds them, not what the run does: DISCHARGES can
        // be false here while a data file of a module has switched the discharges on.
        const std::pair<bool*, bool> out[] = {
            {HYDRODYNAMIC, m.HYDRODYNAMIC}, {GEOMETRY, m.GEOMETRY},         {WATERPROPERTIES, m.WATERPROPERTIES},
            {TURBULENCE, m.TURBULENCE},     {DISCHARGES, m.DISCHARGES},     {ASSIMILATION, m.ASSIMILATION},
            {LAGRANGEANE, m.LAGRANGEANE},   {HYDRODYNAMIC_FILE, m.HYDRODYNAMIC_FILE},
            {WATER_QUALITY, m.WATER_QUALITY}};
        // A null pointer means that the caller does not want that switch, and it is passed over.
        for (const auto& [target, value] : out)
            if (target) *target = value;
    });
}

// ---------------------------------------------------------------------------
// Destruction.

void Deassociate_LowLevel_Modules(ModelRecord& Model) {
    // Called after the particle model, the water properties and the hydrodynamics are gone, as
    // they were given these handles. The clock's last times must also be fetched before, since the
    // clock goes first.
    ModelRecord& m = Model;
    int stat = -1;
    ModuleTime::KillComputeTime(m.ObjTime, &stat);
    Check(stat, "Deassociate_LowLevel_Modules; ModuleModel. ERR01");
    stat = -1;
    ModuleBathymetry::DeassociateObjBathymetry(m.ObjBathymetry, &stat);
    Check(stat, "Deassociate_LowLevel_Modules; ModuleModel. ERR02");
    stat = -1;
    ModuleHorizontalGrid::KillHorizontalGrid(m.ObjHorizontalGrid, &stat);
    Check(stat, "Deassociate_LowLevel_Modules; ModuleModel. ERR03");
    stat = -1;
    ModuleHorizontalMap::KillHorizontalMap(m.ObjHorizontalMap, &stat);
    Check(stat, "Deassociate_LowLevel_Modules; ModuleModel. ERR04");
    stat = -1;
    ModuleGeometry::KillGeometry(m.ObjGeometry, &stat);
    Check(stat, "Deassociate_LowLevel_Modules; ModuleModel. ERR05");
    stat = -1;
    ModuleMap::KillMap(m.ObjMap, &stat);
    Check(stat, "Deassociate_LowLevel_Modules; ModuleModel. ERR06");
}

void KillFatherSonLink(ModelRecord& Model) {
    // Names were stored only when this option was on, so otherwise there is nothing to give up.
    if (!Model.SubModelProperties) return;
    Model.SubModelPropertyNames.clear();
    Model.SubModelPropertyNames.shrink_to_fit();
}

// Serves KillModel when a stop cuts it short. It walks the model, its sons and its brothers; those
// already killed have null handles and are passed over.
void CloseResultFilesQuietly(ModelRecord& Model) noexcept {
    if (Model.ObjHydrodynamic) ModuleHydrodynamic::CloseResultFilesQuietly(*Model.ObjHydrodynamic);
    ModuleWaterProperties::CloseResultFilesQuietly(Model.ObjWaterProperties);
    if (Model.Son) CloseResultFilesQuietly(*Model.Son);
    if (Model.Brother) CloseResultFilesQuietly(*Model.Brother);
}

void KillModel(ModelHandle& ObjModel, int* STAT) {
    // Only the last holder goes on to the real destruction. Any other holder takes one user off,
    // loses its own handle and leaves the model running for the rest.
    switch (KillStepOf(HeaderOf(ObjModel))) {
        case KillStep::NoInstance: SetStat(STAT, NOT_CONSTRUCTED_); return;
        case KillStep::NoUsers: SetStat(STAT, NO_USERS_ERR_); return;
        case KillStep::OtherHolders:
            --ObjModel->Header.Users;
            ObjModel = nullptr;
            SetStat(STAT, SUCCESS_);
            return;
        case KillStep::LastHolder: break;
    }
    ModelRecord& m = *ObjModel;
    Write_Lock(&m);
    // Armed for the whole destruction: if any check below stops, the result files of this model
    // and of those still linked to it are closed.
    ScopeExit closeFiles([&m] { CloseResultFilesQuietly(m); });
    m.Header.Users = 0;
    int stat = -1;
    // The times are read back into the record while the clock still exists; the comparison below
    // and its warning depend on them.
    ModuleTime::GetComputeCurrentTime(m.ObjTime, m.CurrentTime, &stat);
    Check(stat, "KillModel; ModuleModel. ERR01");
    stat = -1;
    ModuleTime::GetComputeTimeLimits(m.ObjTime, &m.EndTime, &m.BeginTime, &stat);
    Check(stat, "KillModel; ModuleModel. ERR02");
    const float left = static_cast<float>(m.EndTime - m.CurrentTime);
    // Positive when the clock stopped early, negative when it ran past the end. With the end at
    // 3600 s and the clock at 3000 s, left is 600 and the warning says "before". It does not
    // hinder the destruction.
    if (left != 0.0f) {
        for (int i = 0; i < 3; ++i) WriteEmptyLine();
        WriteLine("Warning: The model = " + CutPad(m.Name, ModelNameLength));
        WriteLine("Didnt finish in the foreseen data");
        const char* when = left > 0.0f ? " seconds before the foreseen data!" : " seconds after the foreseen data!";
        Out() << ' ' << "The model stoped " << ' ' << ListReal4(left) << when << '\n';
        Out() << std::string(24, ' ') << '\n';
        WriteLine("SUBROUTINE KillModel; ModuleModel. WRN01.");
        for (int i = 0; i < 3; ++i) WriteEmptyLine();
        ReportError(ModuleEnterData::WARNING, ModuleEnterData::KEYWORD,
                    "The model " + Trim(m.Name) + " did not end at its END: its clock stopped " +
                        ShortestReal4(std::abs(left)) + (left > 0.0f ? " s before it" : " s after it"));
    }
    stat = -1;
    ModuleTime::PrintProgress(m.ObjTime, &stat);
    Check(stat, "KillModel; ModuleModel. ERR03");

    // Destruction runs against the order of construction: particles, water properties,
    // hydrodynamics, then the base modules. The test is the same switch that decided whether the
    // particle model was constructed.
    if (m.LAGRANGEANE) {
        stat = -1;
        ModuleLagrangian::KillLagrangian(m.ObjLagrangian, &stat);
        Check(stat, "KillModel; ModuleModel. ERR04");
    }
    stat = -1;
    ModuleWaterProperties::KillWaterProperties(m.ObjWaterProperties, &stat);
    Check(stat, "KillModel; ModuleModel. ERR05");
    stat = -1;
    ModuleHydrodynamic::KillHydrodynamic(m.ObjHydrodynamic, &stat);
    Check(stat, "KillModel; ModuleModel. ERR06");
    Deassociate_LowLevel_Modules(m);
    KillFatherSonLink(m);

    // Each call does the same for its own sons and brothers, so killing the first model of a run
    // as its last holder takes down the whole tree.
    if (m.Son) KillModel(m.Son);
    if (m.Brother) KillModel(m.Brother);

    m.Father = nullptr;
    // Released before the delete because the guard holds a reference to the record and would
    // otherwise read freed memory when the function returns.
    closeFiles.Release();
    delete ObjModel;
    ObjModel = nullptr;
    SetStat(STAT, SUCCESS_);
}

}  // namespace ModuleModel
