// The particle data file: the global keywords and the origin blocks, for a
// model run and for the option editor. What needs the model's modules comes
// through OriginModelSteps, so the option editor links no model module.
#include "particles/ParticleOrigins.h"
#include "particles/ParticleInternal.h"

#include "foundation/BlockNames.h"
#include "foundation/EnterDataBlocks.h"
#include "foundation/EnterDataErrors.h"
#include "foundation/EnterDataFileList.h"
#include "foundation/Format.h"
#include "foundation/GlobalData.h"
#include "foundation/OptionsReader.h"
#include "foundation/OutputTime.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "platform/ReadContext.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <vector>

namespace ModuleLagrangian {

using namespace tidra;
using ModuleGlobalData::CheckPropertyName;
using ModuleEnterData::FromBlock;
using ModuleEnterData::FromBlockInBlock;
using ModuleEnterData::FromFile;
namespace ED = ModuleEnterData;

namespace {

constexpr std::string_view Client = "ModuleLagrangian";

// The clean-up in ReadProperties and ConstructOrigins sits in catch blocks and a scope guard, so
// it depends on this stop leaving as an exception that unwinds the stack.
[[noreturn]] void Fail(std::string_view code) { Stop("ConstructOrigins - ModuleLagrangian - " + std::string(code)); }

// A word or code of the origin that selects nothing: the stop names it.
void RefuseChoice(const Origin& o, std::string_view keyword, std::string_view accepted) {
    // This notes the refusal and returns; the caller must follow it with Fail or FailAt, otherwise
    // the reading goes on with no choice made.
    ED::NameRefusedChoice(keyword, accepted, "origin " + Trim(o.Name));
}

// The line of a missing or refused keyword, the origin's name on the same line.
[[noreturn]] void FailAt(std::string_view message, const Origin& o, std::string_view code) {
    // Message and name are joined without a separator, so the message has to bring its own ending,
    // such as "at origin :".
    WriteLine(std::string(message) + Trim(o.Name));
    Fail(code);
}

// A property of this number is an amount of matter in the water (a
// concentration, a count): a value below 0 has no meaning. The temperature,
// the generic property (a tracer of any sign), the limiting factors and the
// hydrodynamic quantities are not.
bool IsConcentration(int id) {
    // The numbers are the identifiers that CheckPropertyName returns. Fecal coliforms, 25, fall in
    // the first range, so FirstRefusedValue judges both their T90 and their concentrations; 1 and
    // 41 fall outside and may hold a value below 0.
    return (id >= 2 && id <= 40) || id == 116 || id == 117 || (id >= 10001 && id <= 10047);
}

// The values of an origin that the particle steps cannot take, in the order
// the reader reads them: each with its keyword, what is accepted, and when
// the origin's block holds it as the option editor writes it.
enum class Rule { DtEmit, Flow, PointVolume, Tvol200, VolFac, Thickness, VarVelHX, VarVelH, TrajectorySteps, NbrPartic };

// One row serves two callers. FirstRefusedValue asks Stands first and then judges the value, while
// Enforce never asks Stands, so there the call site decides whether the rule applies. Value hands
// integers over as float so that one signature of Accepts fits both kinds; Integer is passed on in
// RefusedValue so that its receiver can tell them apart.
struct ValueRule {
    Rule Of;
    const char* Keyword;
    const char* Why;
    bool Integer;
    bool (*Stands)(const Origin&);
    float (*Value)(const Origin&);
    bool (*Accepts)(float);
};

// The emission codes are those ConstructEmissionType sets: temporal 1 is continuous, and spatial
// 1, 2 and 3 are point, accident and box.
bool Continuous(const Origin& o) { return o.EmissionTemporal == 1; }
// Point and accident origins have a position and a particle count of their own. A box origin has
// neither, so NBR_PARTIC is not judged for it.
bool Located(const Origin& o) { return o.EmissionSpatial == 1 || o.EmissionSpatial == 2; }
// The comparisons are written so that a NaN fails them and is refused like a value out of range.
bool Positive(float v) { return v > 0.0f; }
bool NotNegative(float v) { return v >= 0.0f; }
bool AtLeastOne(float v) { return v >= 1.0f; }

// The row order is part of the result, because FirstRefusedValue returns the first refusal. A new
// row goes where ReadOriginKeywords enforces its keyword, and it needs an enumerator in Rule and a
// larger array size.
const std::array<ValueRule, 10>& ValueRules() {
    static const std::array<ValueRule, 10> rules{{
        // The volume of a particle is the flow over one interval: without one
        // the origin would emit at every step particles of no volume.
        {Rule::DtEmit, "DT_EMIT", "an emission interval of more than 0 s is needed", false,
         [](const Origin& o) { return Continuous(o) && o.DT_EmitGiven; }, [](const Origin& o) { return o.DT_Emit; },
         Positive},
        // The particles share the flow of one interval: a flow of 0 or below
        // gives them no volume, or one below 0.
        {Rule::Flow, "FLOW", "a flow of more than 0 m3/s is needed", false,
         [](const Origin& o) { return Continuous(o) && o.EmissionSpatial == 1; }, [](const Origin& o) { return o.Flow; },
         Positive},
        // The particles share the volume emitted, of a point as of an accident.
        {Rule::PointVolume, "POINT_VOLUME", "a volume of more than 0 m3 is needed", false,
         [](const Origin& o) { return !Continuous(o) && Located(o); }, [](const Origin& o) { return o.PointVolume; },
         Positive},
        // The volume grows by ln 2 / TVOL200 a second.
        {Rule::Tvol200, "TVOL200", "a doubling time of more than 0 s is needed", false,
         [](const Origin& o) { return o.State.VolumeTvol200; }, [](const Origin& o) { return o.Movement.Tvol200; },
         Positive},
        {Rule::VolFac, "VOLFAC", "a largest growth of the emitted volume of more than 0 times is needed", false,
         [](const Origin& o) { return o.State.VolumeTvol200; }, [](const Origin& o) { return o.Movement.VolFac; },
         Positive},
        // An accident of a given thickness spreads its volume over volume / thickness.
        {Rule::Thickness, "THICKNESS_METERS", "a thickness of more than 0 m is needed", false,
         [](const Origin& o) { return o.EmissionSpatial == 2 && o.AccidentMethod == 2; },
         [](const Origin& o) { return o.Movement.ThicknessMeters; }, Positive},
        // The spread of the random velocity: VARVELHX times the current, plus VARVELH.
        {Rule::VarVelHX, "VARVELHX", "a fraction of the current of 0 or more is needed", false,
         [](const Origin& o) { return o.Movement.MovType == 1; }, [](const Origin& o) { return o.Movement.VarVelHX; },
         NotNegative},
        {Rule::VarVelH, "VARVELH", "a velocity of 0 m/s or more is needed", false,
         [](const Origin& o) { return o.Movement.MovType == 1; }, [](const Origin& o) { return o.Movement.VarVelH; },
         NotNegative},
        // 0 sub-steps would leave the particles where they are emitted.
        {Rule::TrajectorySteps, "TRAJECTORY_STEPS", "the sub-steps of a particle step: at least 1 is needed", true,
         [](const Origin&) { return true; },
         [](const Origin& o) { return static_cast<float>(o.Movement.TrajectorySteps); }, AtLeastOne},
        // The emission's volume is shared among its particles: none would
        // emit nothing (or a share of volume below 0).
        {Rule::NbrPartic, "NBR_PARTIC", "the particles of each emission: at least 1 is needed", true, Located,
         [](const Origin& o) { return static_cast<float>(o.NbrPartic); }, AtLeastOne},
    }};
    return rules;
}

// Rows are found by their tag and not by position, so reordering the table cannot pair a keyword
// with another one's check. The stop is reached when an enumerator has no row.
const ValueRule& RuleOf(Rule r) {
    for (const ValueRule& rule : ValueRules())
        if (rule.Of == r) return rule;
    Stop("ConstructOrigins - ModuleLagrangian - no rule of that value");
}

// Stops on the rule's value of the origin when the model cannot take it;
// message, when given, is the console line before the stop.
void Enforce(Rule r, const Origin& o, std::string_view code, std::string_view message = {}) {
    // The rule's Stands is not consulted here. A caller whose keyword applies only to some origins
    // must test that itself, as the reader does for FLOW with a continuous point origin.
    const ValueRule& rule = RuleOf(r);
    if (rule.Accepts(rule.Value(o))) return;
    // The note has to come before the stop, since neither Fail nor FailAt returns. It carries the
    // same Why text that FirstRefusedValue gives, so both ways of refusing a value use the same
    // words.
    platform::NoteSubject({.Keyword = rule.Keyword, .Where = "origin " + Trim(o.Name), .Why = rule.Why});
    if (!message.empty()) FailAt(message, o, code);
    Fail(code);
}

// An emission time must be a calendar date that the date fields of the data
// file hold (a year of at most four digits): a month of 2002 would be taken
// here and written back as asterisks that no reader takes.
bool IsCalendarDate(const ModuleTime::DateTime& t) {
    // Both ends are inclusive, and a NaN field fails both comparisons, so it is refused too.
    const auto within = [](float v, float low, float high) { return v >= low && v <= high; };
    // Each field is held to its own range: with month 13 the second test fails and the date is
    // refused, while hour 24 and second 60 still pass as upper ends.
    return within(t[0], 0.0f, 9999.0f) && within(t[1], 1.0f, 12.0f) && within(t[2], 1.0f, 31.0f) &&
           within(t[3], 0.0f, 24.0f) && within(t[4], 0.0f, 60.0f) && within(t[5], 0.0f, 60.0f);
}

// ---------------------------------------------------------------------------
// The global keywords.

struct GlobalOptions {
    // The initial values here are not the defaults of the keywords: those stand in the rows.
    // BEACHING_LIMIT, for example, starts at 0 here but becomes 5 when its row is read without the
    // keyword in the file. A row whose When is false leaves the initial value.
    int OutputConc = 1;
    // ReadGlobals fills this from the model's clock between the first and the second row. The
    // option editor has no clock to ask, so it stays NullReal there.
    float ModelDT = NullReal;  // the default of DT_PARTIC
    float DT_Partic = NullReal;
    bool DT_PARTIC_Given = false;
    std::string ParticBox;
    bool ParticBoxGiven = false;
    std::string MonitorBox;
    bool MonitorBoxGiven = false;
    bool AssociateBeachProb = false;
    float BeachingLimit = 0.0f;
    float DefaultBeachingProb = 0.0f;
    std::string BeachingBox;
    bool BeachingBoxGiven = false;
    bool OverlayVelocity = false;
};

OptionStop Err(std::string_view code) { return OptionStop::Plain("ConstructOrigins - ModuleLagrangian - " + std::string(code)); }

const std::array<OptionRow<GlobalOptions>, 8>& GlobalRows() {
    using G = GlobalOptions;
    // ReadGlobals reads this table in slices by index: row 0, row 1, row 2, row 3, then the rest
    // from 4 on. A row inserted or moved shifts the slices, and with them the point where a box is
    // started or the time step checked. ASSOCIATE_BEACH_PROB must stay ahead of the three rows
    // whose When asks for it.
    static const std::array<OptionRow<G>, 8> rows{{
        {.Keyword = "OUTPUT_CONC", .Field = Into(&G::OutputConc, 1), .BadStatus = Err("ERR01b")},
        {.Keyword = "DT_PARTIC", .Field = Into(&G::DT_Partic, &G::ModelDT), .BadStatus = Err("ERR05"),
         .After = [](G& g, const OptionLookup& l) { g.DT_PARTIC_Given = l.Found != 0; }},
        {.Keyword = "PARTIC_BOX", .Field = IntoText(&G::ParticBox, TextLength), .BadStatus = Err("ERR05"),
         .After = [](G& g, const OptionLookup& l) { g.ParticBoxGiven = l.Found != 0; }},
        {.Keyword = "MONITOR_BOX", .Field = IntoText(&G::MonitorBox, TextLength), .BadStatus = Err("ERR06a"),
         .After = [](G& g, const OptionLookup& l) { g.MonitorBoxGiven = l.Found != 0; }},
        {.Keyword = "ASSOCIATE_BEACH_PROB", .Field = Into(&G::AssociateBeachProb, false), .BadStatus = Err("ERR06c")},
        {.Keyword = "BEACHING_LIMIT", .Field = Into(&G::BeachingLimit, 5.0f),
         .When = [](const G& g) { return g.AssociateBeachProb; }, .BadStatus = Err("ERR06d")},
        {.Keyword = "DEFAULT_BEACHING_PROB", .Field = Into(&G::DefaultBeachingProb, 0.5f),
         .When = [](const G& g) { return g.AssociateBeachProb; }, .BadStatus = Err("ERR06e")},
        {.Keyword = "BEACHING_BOX_FILENAME", .Field = IntoText(&G::BeachingBox, TextLength),
         .When = [](const G& g) { return g.AssociateBeachProb; }, .BadStatus = Err("ERR06f"),
         .After = [](G& g, const OptionLookup& l) { g.BeachingBoxGiven = l.Found != 0; }},
    }};
    return rows;
}

const std::array<OptionRow<GlobalOptions>, 1>& OverlayRow() {
    using G = GlobalOptions;
    // This row is kept out of the main table because the slice from index 4 runs to that table's
    // end, while this keyword is read after the beaching box has been started.
    static const std::array<OptionRow<G>, 1> rows{{
        {.Keyword = "OVERLAY_VELOCITY", .Field = Into(&G::OverlayVelocity, false), .BadStatus = Err("ERR06h")},
    }};
    return rows;
}

// The two modes want different things from the same line: the run needs the list of output
// instants between now and the end, the editor needs the two numbers as they stand in the file.
void ReadOutputTime(LagrangianObject& Me, bool Editor) {
    if (!Editor) {
        int stat = SUCCESS_;
        ED::GetOutPutTime(Me.ObjEnterData, Me.Now, Me.EndTime, "OUTPUT_TIME", FromFile, Me.OutputTimes, Me.OutputON,
                          nullptr, &stat);
        if (stat != SUCCESS_) Fail("ERR01a");
        // Output instants are counted from 1, so the first one is the next to write. Without
        // output NextOutput is left as it was.
        if (Me.OutputON) Me.NextOutput = 1;
        return;
    }
    std::array<float, 2> values{};
    int found = 0;
    int stat = SUCCESS_;
    ED::GetData(std::span<float>(values), Me.ObjEnterData, found, {.SearchType = FromFile, .Keyword = "OUTPUT_TIME"},
                &stat);
    // Exactly two values make an output time for the editor. With one value, or a failed read,
    // output counts as off, nothing stops, and the start and step keep what they held.
    Me.OutputON = stat == SUCCESS_ && found == 2;
    if (Me.OutputON) {
        Me.OutputTimeStart = values[0];
        Me.OutputTimeStep = values[1];
        Me.OUTPUT_TIME_Given = true;
    }
}

void StartBox(LagrangianObject& Me, const OriginModelSteps& model, ModuleBoxDif::BoxDifObject*& box,
              const std::string& file, std::string_view code) {
    int stat = SUCCESS_;
    // The pointer is called without a test, so a model run must pass steps whose StartBox is set.
    // ReadGlobals comes here only when Editor is false.
    model.StartBox(Me, box, file, &stat);
    if (stat != SUCCESS_) Fail(code);
}

void ReadGlobals(LagrangianObject& Me, bool Editor, const OriginModelSteps* model) {
    // The steps below depend on their order: the model's time step must be known before DT_PARTIC
    // takes it as default, and each box name is read before its box is started. Model may be null
    // for the editor alone, because each use of it stands behind a test of Editor.
    ReadOutputTime(Me, Editor);
    GlobalOptions g;
    const ReadOptionsCall call{.Client = Client, .FromEditor = Editor};
    ReadOptions(Me.ObjEnterData, g, std::span(GlobalRows()).first(1), call);
    // The grid concentration is the maximum or the mean of the particles of
    // a cell; another code would leave the grid empty.
    if (!Editor && g.OutputConc != 1 && g.OutputConc != 2) {
        ED::NameRefusedChoice("OUTPUT_CONC", "1 maximum, 2 mean");
        Fail("ERR01c");
    }
    if (!Editor) {
        int stat = SUCCESS_;
        // DT_PARTIC is read just after this, and its row takes ModelDT as default. Fetched later,
        // a file without DT_PARTIC would get NullReal as its particle step.
        ModuleTime::GetComputeTimeStep(Me.ObjTime, g.ModelDT, &stat);
        if (stat != SUCCESS_) Fail("ERR04");
    }
    ReadOptions(Me.ObjEnterData, g, std::span(GlobalRows()).subspan(1, 1), call);
    Me.OutputConcType = g.OutputConc;
    // The origin blocks need this value: it is the default of DT_EMIT in ReadOriginKeywords, so
    // the global keywords have to be read first.
    Me.DT_Partic = g.DT_Partic;
    Me.DT_PARTIC_Given = g.DT_PARTIC_Given;
    if (!Editor) {
        // With a model step of 60 s, a particle step of 3600 passes because the remainder is 0; 90
        // stops on a remainder of 30, and 30 stops because it is shorter than the model step. The
        // default is the model step itself, which passes.
        if (g.DT_Partic < g.ModelDT || std::fmod(g.DT_Partic, g.ModelDT) != 0.0f) {
            WriteLine("Particle Time step : ", g.DT_Partic);
            WriteLine("Model    Time step : ", g.ModelDT);
            WriteLine("Particle Time step must be greater or equal to Model Time step");
            WriteLine("Particle Time step must multiply of Model Time step");
            Fail("ERR06");
        }
        // The first particle step is due one DT_PARTIC after the start, not at the start. This
        // must follow the check above, so that a refused step never sets the schedule.
        ModuleTime::AssignTime(Me.NextCompute, ModuleTime::TimePlusSeconds(Me.Now, Me.DT_Partic));
        // The first particle step comes DT_PARTIC after the start: a shorter
        // run moves no particle and writes no particle instant.
        const double run = ModuleTime::TimeMinusTime(Me.EndTime, Me.Now);
        // A run of 1800 s with a DT_PARTIC of 3600 s gets the warning and still goes on. A run
        // exactly as long as DT_PARTIC has room for one step and gets none.
        if (run < static_cast<double>(g.DT_Partic))
            ED::ReportError(ED::WARNING, ED::KEYWORD,
                            "DT_PARTIC : " + ShortestReal4(g.DT_Partic) + " of " + Trim(Me.Files.ConstructData) +
                                " is longer than the run, " + ShortestReal4(static_cast<float>(run)) +
                                " s: the particles make no step and their results hold no instant");
    }

    ReadOptions(Me.ObjEnterData, g, std::span(GlobalRows()).subspan(2, 1), call);
    Me.Files.ParticBox = g.ParticBox;
    if (g.ParticBoxGiven) {
        // The editor keeps the file name and notes that the keyword was there, so that it needs
        // neither the box file nor the box module.
        if (Editor) {
            Me.ParticBoxGiven = true;
        } else {
            StartBox(Me, *model, Me.ObjParticBox, g.ParticBox, "ERR06");
        }
    }
    ReadOptions(Me.ObjEnterData, g, std::span(GlobalRows()).subspan(3, 1), call);
    Me.Files.MonitorBox = g.MonitorBox;
    if (g.MonitorBoxGiven) {
        if (Editor) {
            Me.MonitorBoxGiven = true;
        } else {
            StartBox(Me, *model, Me.ObjMonitorBox, g.MonitorBox, "ERR06b");
            // The switch is set after the box has started, so code that finds Monitor on can count
            // on a started box. StartBox stops on failure and does not come back here.
            Me.State.Monitor = true;
        }
    }
    ReadOptions(Me.ObjEnterData, g, std::span(GlobalRows()).subspan(4), call);
    Me.State.AssociateBeachProb = g.AssociateBeachProb;
    // With the option off, the beaching values of Me are left untouched, because g holds mere
    // initial zeros for rows that were not read.
    if (g.AssociateBeachProb) {
        Me.BeachingLimit = g.BeachingLimit;
        Me.DefaultBeachingProb = g.DefaultBeachingProb;
        Me.Files.BeachingBox = g.BeachingBox;
        // The box file is optional. Without it BeachingBox is not switched on here, and the
        // default probability and the limit are stored all the same.
        if (g.BeachingBoxGiven && !Editor) {
            StartBox(Me, *model, Me.ObjBeachingProbBox, g.BeachingBox, "ERR06g");
            Me.State.BeachingBox = true;
        }
    }
    ReadOptions(Me.ObjEnterData, g, std::span(OverlayRow()), call);
    Me.OverlayVelocity = g.OverlayVelocity;
}

// ---------------------------------------------------------------------------
// Look-ups of the origin and property blocks.

struct BlockReader {
    // SearchType decides where a keyword is looked for: FromBlock for the origin's own keywords,
    // FromBlockInBlock for those of a property block. The second kind follows the inner block
    // extracted last, so a reader made once serves each property block in turn.
    ED::EnterDataHandle File;
    int SearchType;

    template <class T>
    int Get(T& value, std::string_view keyword, std::optional<T> fallback, std::string_view code) const {
        // The count returned is how callers tell a keyword that was given from one that fell back
        // on its default: 0 means absent. Required keywords are read without a fallback and tested
        // for 0.
        int found = 0;
        int stat = SUCCESS_;
        ED::GetData(value, File, found,
                    {.SearchType = SearchType, .Keyword = keyword, .Default = fallback, .Client = Client}, &stat);
        if (stat != SUCCESS_) Fail(code);
        return found;
    }
    int Text(std::string& value, std::string_view keyword, std::optional<std::string_view> fallback,
             std::string_view code) const {
        int found = 0;
        int stat = SUCCESS_;
        // TextLength bounds the value here, as it does for the global file names, so callers trim
        // it before they compare it or put it into a message.
        ED::GetData(value, TextLength, File, found,
                    {.SearchType = SearchType, .Keyword = keyword, .Default = fallback, .Client = Client}, &stat);
        if (stat != SUCCESS_) Fail(code);
        return found;
    }
    // A word: the text without its blanks.
    int Word(std::string& value, std::string_view keyword, std::optional<std::string_view> fallback,
             std::string_view code) const {
        // The trimmed word is compared exactly, letter case included, by the callers. "double" for
        // VOLUME_INCREASE is therefore refused, while "Double" is taken.
        const int found = Text(value, keyword, fallback, code);
        value = Trim(value);
        return found;
    }
    // Two reals: true when both were read. A line with another number of
    // values counts as absent; a value that does not read stops.
    bool Pair(std::array<float, 2>& values, std::string_view keyword, std::string_view code) const {
        int found = 0;
        int stat = SUCCESS_;
        ED::GetData(std::span<float>(values), File, found,
                    {.SearchType = SearchType, .Keyword = keyword, .Client = Client}, &stat);
        if (stat != SUCCESS_ && stat != VALUE_READ_ERR_) Fail(code);
        // Both conditions are needed: a line with a single number reads without making a position,
        // and ReadLocation then tries its next keyword.
        return stat == SUCCESS_ && found == 2;
    }
};

std::string DefaultOriginName(int number) {
    const std::string digits = std::to_string(number);
    // Number 7 gives "Origin_7" and 999 gives "Origin_999". From 1000 on the digits become three
    // asterisks, so such origins share one default name and need an ORIGIN_NAME to be told apart.
    return "Origin_" + (digits.size() > 3 ? std::string("***") : digits);
}

bool IsWaterPoint(const LagrangianObject& Me, int i, int j, int k) {
    return Me.ExternalVar.WaterPoints3D(i, j, k) == 1;
}

bool InWork2D(const LagrangianObject& Me, int i, int j) {
    const Size3D& w = Me.WorkSize;
    return i >= w.ILB && i <= w.IUB && j >= w.JLB && j <= w.JUB;
}

// The stop names the keyword that placed the origin, its value and why its
// cell takes no particle: outside the computed cells, on land, or below the
// bottom.
void NoteInvalidLocation(const LagrangianObject& Me, const Origin& o) {
    // The cases are tested in the order in which ReadLocation finds them: first the column's place
    // in the grid, then water at the surface layer, then the layer itself. That order keeps the
    // land test from looking up a cell outside the grid.
    const Position& p = o.Position;
    const Size3D& w = Me.WorkSize;
    const auto range = [](int lo, int hi) { return std::to_string(lo) + " to " + std::to_string(hi); };
    std::string cell = "cell I = " + std::to_string(p.I) + ", J = " + std::to_string(p.J);
    std::string why;
    std::string_view keyword = p.CellsGiven ? "POSITION_CELLS" : "POSITION_METERS";
    if (!InWork2D(Me, p.I, p.J)) {
        why = cell + " lies outside the computed cells, I " + range(w.ILB, w.IUB) + " and J " + range(w.JLB, w.JUB) +
              ": a position within the grid is needed, and one on its last line lies in no cell";
    } else if (!IsWaterPoint(Me, p.I, p.J, w.KUB)) {
        why = cell + " is land: a position in a water cell is needed";
    } else {
        // Past the two horizontal tests the depth must be the cause. The keyword named is the one
        // that set it: DEPTH_CELLS when the depth came as a cell, else FLOAT for a floating
        // origin, else DEPTH_METERS.
        keyword = p.DepthCellsGiven ? "DEPTH_CELLS" : o.Movement.Float ? "FLOAT" : "DEPTH_METERS";
        why = cell + ", K = " + std::to_string(p.K) + " is not water (layers " + range(w.KLB, w.KUB) +
              "): a depth in the water column is needed";
    }
    platform::NoteSubject({.Keyword = keyword, .Where = "origin " + Trim(o.Name), .Why = why});
}

[[noreturn]] void InvalidLocation(const LagrangianObject& Me, const Origin& o, bool withK) {
    // The note is made first because Fail at the end does not return. The K line is printed on
    // request only, since the horizontal checks come here before any layer is known.
    NoteInvalidLocation(Me, o);
    WriteLine(InvalidLocationText + Trim(o.Name));
    WriteLine("Point [i]:", o.Position.I);
    WriteLine("Point [j]:", o.Position.J);
    if (withK) WriteLine("Point [k]:", o.Position.K);
    WriteLine(NotWaterPointText);
    Fail("ERR20");
}

// A depth below the bottom of the origin's cell is taken as a depth just
// above the bottom; the user is told.
void WarnBelowBottom(const LagrangianObject& Me, const Origin& o) {
    const Position& p = o.Position;
    const float bottom = Me.ExternalVar.SZZ(p.I, p.J, Me.ExternalVar.KFloor(p.I, p.J) - 1);
    if (!DepthBelowBottom(p.Z, bottom)) return;
    // Named by the line of the origin's block, so that the file shows which one.
    const int line = Me.ObjEnterData ? Me.ObjEnterData->BlockStartLine : 0;
    const std::string where = line > 0 ? "Line " + std::to_string(line) + " of " + Trim(Me.Files.ConstructData) +
                                             ": origin "
                                       : std::string("Origin ");
    ED::ReportError(ED::WARNING, ED::KEYWORD, where + Trim(o.Name) + ": " + BelowBottomText(p.Z, bottom, p.I, p.J));
}

// The location of a Point or Accident origin.
void ReadLocation(LagrangianObject& Me, Origin& o, const BlockReader& r, bool Editor) {
    Position& p = o.Position;
    std::array<float, 2> xy{};
    // POSITION_METERS wins when both keywords are given, as POSITION_CELLS is looked for only if
    // this pair is missing. CellsGiven records which one was used.
    if (r.Pair(xy, "POSITION_METERS", "ERR15")) {
        p.X = xy[0];
        p.Y = xy[1];
        p.CellsGiven = false;
        if (!Editor) {
            PositionXYToCells(Me, p);
            PositionCellsToIJ(p);
        }
    } else if (r.Pair(xy, "POSITION_CELLS", "ERR16")) {
        // The order in the file is column first, then row: "12.5 30.2" means CellJ 12.5 and CellI
        // 30.2.
        p.CellJ = xy[0];
        p.CellI = xy[1];
        p.CellsGiven = true;
        if (!Editor) {
            PositionCellsToIJ(p);
            // The check stands between the two conversions so that PositionCellsToXY gets a cell
            // within the computed range and nothing else.
            if (!InWork2D(Me, p.I, p.J)) InvalidLocation(Me, o, false);
            PositionCellsToXY(Me, p);
        }
    } else {
        WriteLine("No Valid Horizontal Location defined for " + Trim(o.Name));
        Fail("ERR17");
    }
    const int kub = Me.WorkSize.KUB;
    // A position in metres gets its first range check here, while one in cells has passed it
    // above. The surface layer decides whether the column holds water at all, before any depth is
    // read.
    if (!Editor && (!InWork2D(Me, p.I, p.J) || !IsWaterPoint(Me, p.I, p.J, kub))) InvalidLocation(Me, o, false);

    bool located = false;
    float z = NullReal;
    float cellK = NullReal;
    // The metres win over DEPTH_CELLS here too. Each branch fills in the other forms of the depth,
    // so that Z, CellK and K agree in a model run whichever keyword was given.
    if (r.Get(z, "DEPTH_METERS", std::optional<float>{}, "ERR18") != 0) {
        located = true;
        p.Z = z;
        p.DepthCellsGiven = false;
        if (!Editor) {
            // The warning compares the depth as the user wrote it, so it comes before the
            // conversion to a layer.
            WarnBelowBottom(Me, o);
            PositionZToCellK(Me, p);
            PositionCellKToK(p);
        }
    } else if (r.Get(cellK, "DEPTH_CELLS", std::optional<float>{}, "ERR19") != 0) {
        located = true;
        p.CellK = cellK;
        p.DepthCellsGiven = true;
        if (!Editor) {
            PositionCellKToK(p);
            // The layer is held to the computed range before its depth is looked up. Here K is
            // known, so the message shows it.
            if (p.K < Me.WorkSize.KLB || p.K > kub) InvalidLocation(Me, o, true);
            PositionCellKToZ(Me, p);
        }
    }
    // Floating overrides a depth keyword: the depth becomes the upper face of the top layer, the
    // water surface. It also counts as a vertical location, so a floating origin needs no depth
    // keyword.
    if (o.Movement.Float) {
        located = true;
        if (!Editor) {
            p.Z = Me.ExternalVar.SZZ(p.I, p.J, kub);
            PositionZToCellK(Me, p);
            PositionCellKToK(p);
        }
    }
    if (!located) {
        WriteLine("No Valid Vertical Location defined for " + Trim(o.Name));
        Fail("ERR20");
    }
    // The earlier water test looked at the surface layer only. This one uses the layer found from
    // the depth, which can lie in a dry part of a wet column.
    if (!Editor && !IsWaterPoint(Me, p.I, p.J, p.K)) InvalidLocation(Me, o, true);
}

// The keywords of one origin block, up to its location and box keywords.
void ReadOriginKeywords(LagrangianObject& Me, Origin& o, bool Editor) {
    const BlockReader r{Me.ObjEnterData, FromBlock};
    Movement& m = o.Movement;
    // Append has not counted this origin yet, hence the 1 added: the first origin without a name
    // becomes "Origin_1", the same number it later gets as its ID.
    const std::string fallbackName = DefaultOriginName(Me.nOrigins + 1);
    r.Text(o.Name, "ORIGIN_NAME", fallbackName, "ERR09");
    r.Get(o.Old, "OLD", std::optional<bool>(false), "ERR09a");
    // A first run has no father: without PARTIC_INI in the file-name list the
    // name looked for is one made from ROOT, which no run wrote.
    if (!Editor && o.Old) {
        std::string listed;
        int listedStat = SUCCESS_;
        ED::ReadFileName("PARTIC_INI", listed, 256, std::nullopt, nullptr, std::nullopt, &listedStat);
        // Only a keyword missing from the list is refused here; another status of the look-up
        // passes this test. The check is made while the origin is read, so the message can name
        // both the origin and OLD.
        if (listedStat == KEYWORD_NOT_FOUND_ERR_) {
            platform::NoteSubject({.Keyword = "OLD",
                                   .Where = "origin " + Trim(o.Name),
                                   .Why = "an origin that continues a run needs that run's final file under "
                                          "PARTIC_INI in the file-name list, which holds no PARTIC_INI; 0 starts anew"});
            Fail("ERR09c");
        }
    }
    // One origin with OLD on sets this for the whole model, and nothing in the reader sets it
    // back.
    if (o.Old) Me.State.OldOrigins = true;
    r.Get(o.GroupID, "GROUP_ID", std::optional<int>(1), "ERR09b");

    std::string spatial;
    std::string temporal;
    r.Text(spatial, "EMISSION_SPATIAL", std::nullopt, "ERR10");
    r.Text(temporal, "EMISSION_TEMPORAL", std::nullopt, "ERR11");
    // The emission words are turned into codes before anything else, because the codes decide
    // which of the keywords below are read, required or skipped.
    ConstructEmissionType(Me, o, spatial, temporal, Editor);
    const bool continuous = o.EmissionTemporal == 1;
    const bool point = o.EmissionSpatial == 1;
    const bool accident = o.EmissionSpatial == 2;
    const bool box = o.EmissionSpatial == 3;

    if (continuous) {
        // The switch remembers whether the keyword stood in the file. FirstRefusedValue needs it,
        // as it judges DT_EMIT only when it was given, while a model run enforces the default as
        // well.
        o.DT_EmitGiven = r.Get(o.DT_Emit, "DT_EMIT", std::optional<float>(Me.DT_Partic), "ERR11") != 0;
        if (!Editor) Enforce(Rule::DtEmit, o, "ERR11", "Keyword DT_EMIT must be greater than 0 at origin :");
        const bool start = r.Get(o.StartEmission, "START_PARTIC_EMIT", std::optional(Me.BeginTime), "ERR11") != 0;
        const bool stop = r.Get(o.StopEmission, "STOP_PARTIC_EMIT", std::optional(Me.EndTime), "ERR11") != 0;
        o.EmissionTimesGiven = start || stop;
        // Only a time that stood in the file is checked, and the editor checks it too. The
        // defaults come from the run's own begin and end and are not tested.
        if ((start && !IsCalendarDate(o.StartEmission)) || (stop && !IsCalendarDate(o.StopEmission)))
            FailAt("Keyword START_PARTIC_EMIT or STOP_PARTIC_EMIT is not a date at origin :", o, "ERR11");
    }
    if (continuous && point) {
        // A missing FLOW stops both the run and the editor, but a value out of range stops the run
        // alone. The editor can thus load a file with a bad number and find it through
        // FirstRefusedValue. POINT_VOLUME below works the same way.
        if (r.Get(o.Flow, "FLOW", std::optional<float>{}, "ERR11") == 0)
            FailAt("Keyword FLOW not defined at origin :", o, "ERR11");
        if (!Editor) Enforce(Rule::Flow, o, "ERR11", "Keyword FLOW must be positive at origin :");
    }
    if (!continuous && (point || accident)) {
        if (r.Get(o.PointVolume, "POINT_VOLUME", std::optional<float>{}, "ERR11") == 0)
            FailAt("Keyword POINT_VOLUME not defined at origin :", o, "ERR11");
        if (!Editor) Enforce(Rule::PointVolume, o, "ERR11", "Keyword POINT_VOLUME must be positive at origin :");
    }
    // The mere presence of TVOL200 switches on the growth of the particle volume; there is no
    // separate keyword for it. A value that is not above 0 then stops a model run.
    if (r.Get(m.Tvol200, "TVOL200", std::optional<float>{}, "ERR11") != 0) o.State.VolumeTvol200 = true;
    if (!Editor && o.State.VolumeTvol200) Enforce(Rule::Tvol200, o, "ERR11");
    r.Get(m.SplitPart, "SPLIT_PART", std::optional<bool>(false), "ERR11");
    r.Get(m.VolFac, "VOLFAC", std::optional<float>(10.0f), "ERR11");
    if (!Editor) Enforce(Rule::VolFac, o, "ERR11");
    std::string word;
    r.Word(word, "VOLUME_INCREASE", "Double", "ERR11");
    if (word == "Velocity") {
        m.VolumeIncrease = 1;
    } else if (word == "Double") {
        m.VolumeIncrease = 2;
    } else {
        WriteLine("Invalid option for keyword VOLUME_INCREASE");
        WriteEmptyLine();
        RefuseChoice(o, "VOLUME_INCREASE", "Velocity, Double");
        Fail("ERR12");
    }
    r.Get(m.Float, "FLOAT", std::optional<bool>(false), "ERR12");
    // A floating origin makes the whole model ask for wind, even when the other origins do not
    // float.
    if (m.Float) Me.State.Wind = true;

    if (accident) {
        r.Get(o.AccidentMethod, "ACCIDENT_METHOD", std::optional<int>(1), "ERR14a");
        // The editor takes other codes without a stop here. They then count as no thickness
        // accident, so THICKNESS_METERS is not read on their account.
        if (!Editor && o.AccidentMethod != 1 && o.AccidentMethod != 2) {
            RefuseChoice(o, "ACCIDENT_METHOD", "1 or 2");
            FailAt("Invalid option for ACCIDENT_METHOD at origin :", o, "ERR14a");
        }
    }
    const bool thicknessAccident = accident && o.AccidentMethod == 2;
    if ((m.Float && box) || thicknessAccident) {
        const bool given = r.Get(m.ThicknessMeters, "THICKNESS_METERS", std::optional<float>{}, "ERR13") != 0;
        // A floating origin without a thickness stops in both modes. For a Thickness accident that
        // does not float, the editor goes on without the value and only the model run stops.
        if (!given && (m.Float || !Editor)) FailAt("Keyword THICKNESS_METERS not defined at origin :", o, "ERR13a");
        if (!Editor && thicknessAccident)
            Enforce(Rule::Thickness, o, "ERR13a", "Keyword THICKNESS_METERS must be positive at origin :");
    }

    if (r.Word(word, "MOVEMENT", std::nullopt, "ERR12") == 0)
        FailAt("Keyword MOVEMENT not defined at origin", o, "ERR12");
    if (word == "SullivanAllen") {
        m.MovType = 1;
    } else if (word == "NotRandom") {
        m.MovType = 2;
    } else {
        WriteLine("Invalid horizontal movement keyword");
        RefuseChoice(o, "MOVEMENT", "SullivanAllen, NotRandom");
        Fail("ERR12");
    }
    // The random velocity keywords are read for SullivanAllen alone. With NotRandom they are
    // ignored even if they stand in the block, and TURB_V is not required.
    if (m.MovType == 1) {
        r.Get(m.VarVelHX, "VARVELHX", std::optional<float>(0.2f), "ERR12");
        r.Get(m.VarVelH, "VARVELH", std::optional<float>(0.0f), "ERR12");
        if (!Editor) {
            Enforce(Rule::VarVelHX, o, "ERR12");
            Enforce(Rule::VarVelH, o, "ERR12");
        }
        if (r.Word(word, "TURB_V", std::nullopt, "ERR12") == 0) {
            WriteLine("Keyword TURB_V not found");
            Fail("ERR12");
        }
        if (word == "Constant") {
            m.TurbV = 1;
            r.Get(m.VarVelVX, "VARVELVX", std::optional<float>(0.0f), "ERR12");
            r.Get(m.VarVelV, "VARVELV", std::optional<float>(0.0f), "ERR12");
        } else if (word == "Profile") {
            m.TurbV = 2;
            // With a profile the vertical spread does not come from the file, so the two constants
            // are set to NullReal to mark them as unused. The shear velocity is requested for the
            // whole model instead.
            m.VarVelVX = NullReal;
            m.VarVelV = NullReal;
            Me.State.ShearVelocity = true;
        } else {
            WriteLine("Invalid option for TURB_V");
            RefuseChoice(o, "TURB_V", "Constant, Profile");
            Fail("ERR12");
        }
    }
    r.Get(m.Advection, "ADVECTION", std::optional<bool>(true), "ERR12");
    r.Get(m.TrajectorySteps, "TRAJECTORY_STEPS", std::optional<int>(1), "ERR12");
    if (!Editor) Enforce(Rule::TrajectorySteps, o, "ERR12");
    r.Get(m.WindCoef, "WINDCOEF", std::optional<float>(0.03f), "ERR12");
    // Sedimentation is optional: without the keyword the origin's switch is not set and neither
    // D50 nor SED_VELOCITY is looked for. A word that is present but unknown stops in both modes.
    if (r.Word(word, "SEDIMENTATION", std::nullopt, "ERR12") != 0) {
        if (word == "Stokes") {
            m.SedimentationType = 1;
        } else if (word == "Imposed") {
            m.SedimentationType = 2;
        } else {
            WriteLine("Invalid Sedimentaion type, keyword SEDIMENTATION");
            RefuseChoice(o, "SEDIMENTATION", "Stokes, Imposed");
            Fail("ERR12");
        }
        o.State.Sedimentation = true;
        if (m.SedimentationType == 1) r.Get(m.D50, "D50", std::optional<float>(0.002f), "ERR12");
        // An imposed velocity has no default, so the keyword must be there. Stokes can do without
        // D50, which falls back on 0.002.
        if (m.SedimentationType == 2 && r.Get(m.SedVelocity, "SED_VELOCITY", std::optional<float>{}, "ERR12") == 0) {
            WriteLine("Sedimentation velocity not defined, keyword SED_VELOCITY");
            Fail("ERR12");
        }
    }
    r.Get(m.MinSedVelocity, "MIN_SED_VELOCITY", std::optional<float>(0.0f), "ERR12");

    if (point || accident) {
        r.Get(o.NbrPartic, "NBR_PARTIC", std::optional<int>(1), "ERR14");
        if (!Editor) Enforce(Rule::NbrPartic, o, "ERR14", "Keyword NBR_PARTIC must be at least 1 at origin :");
        // FLOAT must have been read by now, because ReadLocation uses it to place the origin at
        // the surface.
        ReadLocation(Me, o, r, Editor);
    }
    if (box) {
        r.Get(o.Incrp, "INCRP", std::optional<int>(1), "ERR14");
        r.Get(o.BoxVolInic, "BOXVOLINIC", std::optional<float>{}, "ERR14");
        // A box origin has no position; the box number takes its place and is therefore required.
        // INCRP has a default, and a missing BOXVOLINIC does not stop.
        if (r.Get(o.BoxNumber, "BOX_NUMBER", std::optional<int>{}, "ERR14") == 0)
            FailAt("Keyword BOX_NUMBER not defined at origin :", o, "ERR14");
    }
}

// The marker lines of the first block between begin and end inside the
// current origin block, the one the sub-model readers take; none when there
// is no such block.
struct MarkerLines {
    // Two zeros stand for no block: no line is both above 0 and below 0, so Encloses is false for
    // every line and callers need no separate test. The marker lines themselves do not count as
    // enclosed.
    int First = 0;
    int Last = 0;
    bool Encloses(int line) const { return line > First && line < Last; }
};

MarkerLines FindSubModelLines(LagrangianObject& Me, int client, std::string_view begin, std::string_view end) {
    MarkerLines lines;
    bool found = false;
    int stat = SUCCESS_;
    // The rewind makes the search start at the top of the origin block, so that what was extracted
    // before has no effect on which block is found.
    ED::RewindBlock(Me.ObjEnterData, client, &stat);
    if (stat == SUCCESS_)
        ED::ExtractBlockFromBlock(Me.ObjEnterData, client, begin, end, found, &lines.First, &lines.Last, &stat);
    if (stat != SUCCESS_) Fail("ERR14");
    return found ? lines : MarkerLines{};
}

// The property blocks of the current origin block. A property block that
// begins inside the origin's water-quality or oil block is one of that
// block's lines, which its model reads (or the editor keeps as text), not a
// property of the origin.
void ReadProperties(LagrangianObject& Me, Origin& o, int client, bool Editor, const OriginModelSteps* model) {
    // Both sub-model blocks are located before the property loop, since looking for them moves the
    // place from which the next block is extracted.
    const MarkerLines quality = FindSubModelLines(Me, client, "<<BeginWaterQuality>>", "<<EndWaterQuality>>");
    const MarkerLines oil = FindSubModelLines(Me, client, "<<BeginOil>>", "<<EndOil>>");
    int rewound = SUCCESS_;
    // The two searches above left the reading place somewhere inside the origin block. Without
    // this rewind, property blocks that stand before that place would be missed.
    ED::RewindBlock(Me.ObjEnterData, client, &rewound);
    if (rewound != SUCCESS_) Fail("ERR14");
    const BlockReader r{Me.ObjEnterData, FromBlockInBlock};
    BlockNames given;
    while (true) {
        bool found = false;
        int first = 0;
        int stat = SUCCESS_;
        ED::ExtractBlockFromBlock(Me.ObjEnterData, client, "<<BeginProperty>>", "<<EndProperty>>", found, &first,
                                  nullptr, &stat);
        if (stat != SUCCESS_) Fail("ERR14");
        if (!found) return;
        if (quality.Encloses(first) || oil.Encloses(first)) continue;
        OriginProperty* p = nullptr;
        AllocateNewProperty(p);
        // The new property belongs to this loop until InsertPropertyToList hands it to the origin,
        // so a stop on any keyword in between has to free it here.
        try {
            r.Text(p->Name, "NAME", std::nullopt, "ERR14");
            r.Text(p->Units, "UNITS", std::nullopt, "ERR14");
            r.Get(p->Concentration, "CONCENTRATION", std::optional<float>{}, "ERR14");
            r.Get(p->MinConcentration, "MIN_CONCENTRATION", std::optional<float>(0.0f), "ERR14");
            p->HaveAmbientConcentration =
                r.Get(p->AmbientConcentration, "AMBIENT_CONC", std::optional<float>{}, "ERR14") != 0;
            int id = 0;
            // T90 is looked for when the name is known and is number 25. For other properties the
            // keyword is ignored and the template's value stays.
            if (CheckPropertyName(p->Name, &id) && id == 25)
                r.Get(p->T90, "T90", std::optional<float>(7200.0f), "ERR15");
            // The check comes after all four values and the ambient switch have been read, because
            // the function judges them together. The editor skips it here so that a file with such
            // a value still opens.
            if (const auto refused = Editor ? std::nullopt : FirstRefusedValue(*p)) {
                platform::NoteSubject({.Keyword = refused->Keyword,
                                       .Where = "property " + Trim(p->Name) + " of origin " + Trim(o.Name),
                                       .Why = refused->Why});
                Fail(std::string_view(refused->Keyword) == "T90" ? "ERR15a" : "ERR14d");
            }
            r.Get(p->Statistics, "STATISTICS", std::optional<bool>(false), "ERR16");
            if (p->Statistics && r.Text(p->StatisticsFile, "STATISTICS_FILE", std::nullopt, "ERR17") == 0) {
                WriteLine("No Statistcis file definition for the Property : " + TrimRight(p->Name));
                WriteLine("Use the KeyWord                                : STATISTICS_FILE");
                WriteLine("OR disable STATISTICS");
                Fail("ERR18");
            }
            // The particles need a concentration of the surrounding water: either the block gives
            // one, or the model carries a water property of the same name. The editor cannot ask
            // the model, so it accepts the block as it is.
            if (!Editor && !p->HaveAmbientConcentration) {
                int query = SUCCESS_;
                const bool exists = model->WaterPropertyExists(Me, p->Name, &query);
                // A failed query is told apart from a plain no, since the result in exists means
                // something only when the query succeeded.
                if (query != SUCCESS_) Fail("ERR14a");
                if (!exists) {
                    WriteLine("No Ambient Concentration for the Property : " + TrimRight(p->Name));
                    WriteLine("Use the KeyWord                           : AMBIENT_CONC");
                    WriteLine("OR define the property in the Eulerian Module");
                    const std::string where = "property " + Trim(p->Name);
                    platform::NoteSubject({.Keyword = "AMBIENT_CONC",
                                           .Where = where,
                                           .Why = "no water property of that name gives the concentration around"});
                    Fail("ERR14b");
                }
            }
            // The last argument lets the property's identifier set the origin's switches.
            // ReadSubModels later looks at them, so the properties must all be in before it runs.
            InsertPropertyToList(Me, o, p, true);
        } catch (...) {
            delete p;
            throw;
        }
        // A second block of a name would give the particles a second
        // concentration of that property, decayed and written beside the first.
        if (const int earlier = given.Earlier(p->Name, first); !Editor && earlier != 0) {
            // By now the property is in the origin's list and outside the try block above, so this
            // stop must not free it: ConstructOrigins deletes it together with the origin. The
            // editor records the names but does not stop on a repeated one.
            NameBlockGivenTwice("NAME", p->Name, Me.Files.ConstructData, earlier, first, "origin " + Trim(o.Name));
            Fail("ERR14c");
        }
    }
}

bool Carries(const Origin& o, int id) {
    // An origin without properties has a null first pointer and gives false.
    for (const OriginProperty* p = o.FirstProperty; p; p = p->Next)
        if (p->ID == id) return true;
    return false;
}

// What later steps of a model run could not handle.
void CheckModelOrigin(const Origin& o) {
    // The identifiers are compared and not the names. These tests look at combinations, so they
    // run once the whole property list is in, whatever the order of the blocks in the file.
    constexpr int OilID = 18;
    constexpr int LarvaeID = 23;
    constexpr int AgeID = 24;
    if (o.EmissionSpatial == 3 && Carries(o, OilID)) FailAt("Oil can not be emitted from a Box at origin :", o, "ERR27");
    if (Carries(o, LarvaeID) && !Carries(o, AgeID)) FailAt("Property larvae needs property age at origin :", o, "ERR26");
}

void ReadSubModels(LagrangianObject& Me, Origin& o, int client, bool Editor, const OriginModelSteps* model) {
    // The switch decides, not the block: an origin whose properties did not call for water quality
    // ignores such a block even if the file holds one. The same goes for oil below.
    if (o.State.WQM) {
        if (Editor) {
            ReadOriginWaterQualityLines(Me, o, client);
        } else {
            model->ConstructParticWQM(Me, o, client);
        }
    } else {
        o.ObjWaterQuality = nullptr;
    }
    if (o.State.Oil) {
        const BlockReader r{Me.ObjEnterData, FromBlock};
        // THEORIC_AREA is looked for in the origin block itself, and it is read before the oil
        // lines or the oil sub-model are started.
        r.Get(o.TheoricArea, "THEORIC_AREA", std::optional<bool>(false), "ERR14b");
        if (Editor) {
            ReadOriginOilLines(Me, o, client);
        } else {
            // The steps come from the model run. The editor takes the other branch, so a null
            // model never gets here.
            model->ConstructParticOil(Me, o, client);
        }
    } else {
        o.ObjOil = nullptr;
    }
}

void Append(LagrangianObject& Me, Origin* o) {
    if (!Me.FirstOrigin) {
        Me.FirstOrigin = o;
    } else {
        // The list is walked to its end to keep the origins in the order of the file.
        Origin* last = Me.FirstOrigin;
        while (last->Next) last = last->Next;
        last->Next = o;
    }
    ++Me.nOrigins;
    // The ID is taken after the count went up, so the first origin gets 1 and IDs follow the file
    // order. From here on the origin belongs to Me.
    o->ID = Me.nOrigins;
}

}  // namespace

std::optional<RefusedValue> FirstRefusedValue(const Origin& O) {
    // A continuous point origin with a given DT_EMIT of 600 and a FLOW of 0 passes the first rule,
    // fails the second and comes back as FLOW with the value 0. Later faults of the same origin
    // show up only after the first is corrected.
    for (const ValueRule& rule : ValueRules()) {
        if (!rule.Stands(O)) continue;
        const float value = rule.Value(O);
        if (!rule.Accepts(value)) return RefusedValue{rule.Keyword, rule.Why, value, rule.Integer};
    }
    return std::nullopt;
}

std::optional<RefusedValue> FirstRefusedValue(const OriginProperty& P) {
    int id = 0;
    // An unknown name has no identifier to choose a rule by, so no value is judged here.
    if (!CheckPropertyName(Trim(P.Name), &id)) return std::nullopt;
    // Each step divides the concentration by 1 + DT_PARTIC / T90.
    if (id == 25 && !(P.T90 > 0.0f)) return RefusedValue{"T90", "a time of more than 0 s for 90 % to decay is needed", P.T90};
    // A concentration below 0 has no meaning (a temperature or a generic
    // property may be below 0).
    if (!IsConcentration(id)) return std::nullopt;
    // The ambient concentration counts only when its keyword was given; otherwise the field holds
    // no value from the file. The test below is written as not at least 0, so a NaN is refused as
    // well.
    const std::tuple<float, const char*, bool> values[] = {
        {P.Concentration, "CONCENTRATION", true},
        {P.MinConcentration, "MIN_CONCENTRATION", true},
        {P.AmbientConcentration, "AMBIENT_CONC", P.HaveAmbientConcentration}};
    for (const auto& [value, keyword, given] : values)
        if (given && !(value >= 0.0f)) return RefusedValue{keyword, "a concentration of 0 or more is needed", value};
    return std::nullopt;
}

// Depth grows downwards, so a larger Z lies deeper. A depth equal to the bottom counts as below
// it: with the bottom at 10 m, 10.0 gives true and 9.9 gives false.
bool DepthBelowBottom(float Z, float Bottom) { return Z >= Bottom; }

std::string BelowBottomText(float Z, float Bottom, int I, int J) {
    char depths[64];
    // A depth of 12.5 over a bottom of 10 gives "12.50 m is below the bottom at 10.00 m". The size
    // passed to snprintf makes very large numbers cut the text short instead of running past the
    // buffer.
    std::snprintf(depths, sizeof depths, "%.2f m is below the bottom at %.2f m", static_cast<double>(Z),
                  static_cast<double>(Bottom));
    return std::string("DEPTH_METERS ") + depths + " (cell I = " + std::to_string(I) + ", J = " + std::to_string(J) +
           "); its particles start near the bottom";
}

std::string SubModelLine(std::string_view text) {
    // The cut to the width the model reads comes first, so blanks at the left count towards that
    // width as they do in the file. Trailing blanks go before the length is taken, so they cannot
    // make a line count as long.
    std::string line = tidra::TrimRight(tidra::AdjustLeft(text.substr(0, ED::LineLength)));
    return tidra::CutPad(line, std::max(line.size(), TextLength));
}

namespace {

// The lines strictly between the markers of the block inside the origin
// block, when the block exists.
bool ReadBlockLines(LagrangianObject& Me, int client, std::string_view begin, std::string_view end,
                    std::vector<std::string>& lines, std::string_view failure) {
    // A successful search leaves this block as the current inner block, which is what GetBlockSize
    // with FromBlockInBlock refers to below. When there is no block, lines keeps what it held.
    if (!detail::FindSubModelBlock(Me, client, begin, end, failure)) return false;
    int first = 0;
    int last = 0;
    int stat = SUCCESS_;
    ED::GetBlockSize(Me.ObjEnterData, client, first, last, FromBlockInBlock, &stat);
    if (stat != SUCCESS_) Stop(failure);
    lines.clear();
    for (int n = first + 1; n < last; ++n) {
        std::string line;
        ED::GetFullBufferLine(Me.ObjEnterData, n, line, ED::LineLength, &stat);
        if (stat != SUCCESS_) Stop(failure);
        lines.push_back(SubModelLine(line));
    }
    return true;
}

// SW_EXTINCTION_COEF and SW_PERCENTAGE, over the whole origin block. With
// editor, notes which value was found on a line outside the water-quality
// block (the block last extracted).
void ReadLightOptions(LagrangianObject& Me, Origin& o, bool editor) {
    // The tuples hold pointers into the origin, so the loop writes straight to its fields. Both
    // keywords go through the same read, each with its own default and stop code.
    for (auto [value, outside, keyword, fallback, code] :
         {std::tuple{&o.WQM.SWExtinctionCoef, &o.WQM.SWExtinctionCoefOutside, "SW_EXTINCTION_COEF", 0.05f, "ERR01"},
          std::tuple{&o.WQM.SWPercentage, &o.WQM.SWPercentageOutside, "SW_PERCENTAGE", 0.6f, "ERR02"}}) {
        int found = 0;
        int stat = SUCCESS_;
        ED::GetData(*value, Me.ObjEnterData, found,
                    {.SearchType = FromBlock, .Keyword = keyword, .Default = fallback, .Client = Client}, &stat);
        if (stat != SUCCESS_) Stop(std::string("ConstructParticWQM - ModuleLagrangian - ") + code);
        *outside = false;
        // With the default in use there is no line to look for, so the mark stays false. Past this
        // point the search below can count on a line being there.
        if (!editor || !found) continue;
        // The same search as the read's, so it finds the same line.
        ED::EnterDataInstance& data = *Me.ObjEnterData;
        const int line = ED::detail::FindKeyLine(data, ED::detail::SearchRange(data, FromBlock), {keyword}, true);
        const ED::detail::LineRange block = ED::detail::SearchRange(data, FromBlockInBlock);
        *outside = line < block.First || line > block.Last;
    }
}

}  // namespace

// ---------------------------------------------------------------------------

void ConstructOrigins(LagrangianObject& Me, bool Editor, const OriginModelSteps* Model) {
    // The globals come first because the origins take values from them, among others DT_Partic as
    // the default emission interval.
    ReadGlobals(Me, Editor, Model);

    int stat = SUCCESS_;
    // The search for origin blocks has to start at the top of the file, wherever the look-ups of
    // the global keywords left it.
    ED::RewindBuffer(Me.ObjEnterData, &stat);
    if (stat != SUCCESS_) Fail("ERR07");
    int client = 0;
    bool blockLocked = false;
    // A stop while an origin is read gives the block lock back, so that the
    // caller (the option editor) can close the file.
    ScopeExit unlock([&] {
        // The guard also runs when the very first extraction fails, but does nothing if the stop
        // came before any extraction, as then there is no lock to give back. Its status is ignored
        // so that the first error is the one reported.
        if (!blockLocked) return;
        int ignored = SUCCESS_;
        ED::Block_Unlock(Me.ObjEnterData, client, &ignored);
    });
    while (true) {
        bool found = false;
        // The first extraction takes the block lock, also when it fails.
        blockLocked = true;
        ED::ExtractBlockFromBuffer(Me.ObjEnterData, client, "<BeginOrigin>", "<EndOrigin>", found, nullptr, nullptr,
                                   &stat);
        if (stat != SUCCESS_) Fail("ERR08");
        // The end of the blocks is the normal way out of the loop. A file without any origin block
        // leaves here at once and is no error.
        if (!found) break;
        Origin* o = nullptr;
        AllocateNewOrigin(o);
        try {
            ReadOriginKeywords(Me, *o, Editor);
            // The order of these steps matters: the keywords give the emission type, the
            // properties set the switches, the model check needs both, and the sub-models are
            // started last, for an origin that has passed.
            ReadProperties(Me, *o, client, Editor, Model);
            if (!Editor) CheckModelOrigin(*o);
            ReadSubModels(Me, *o, client, Editor, Model);
        } catch (...) {
            // The origin is not in the list of Me yet, so it is deleted as the one member of a
            // list of its own, with a local head and count. The origins read before it stay linked
            // and counted.
            int count = 1;
            Origin* head = o;
            DeleteOrigin(head, o, count);
            throw;
        }
        Append(Me, o);
    }
    // The guard is released before the regular unlock, so that the block is not unlocked twice if
    // this one fails. Unlike the guard, this call has its status checked.
    unlock.Release();
    ED::Block_Unlock(Me.ObjEnterData, client, &stat);
    if (stat != SUCCESS_) Fail("ERR25");
}

void ReadOriginWaterQualityLines(LagrangianObject& Me, Origin& NewOrigin, int ClientNumber) {
    // The light options are read only if the block was found, because the test for a value outside
    // the block needs that block as the last one extracted.
    if (ReadBlockLines(Me, ClientNumber, "<<BeginWaterQuality>>", "<<EndWaterQuality>>", NewOrigin.WQM.Lines,
                       "ConstructParticWQM - ModuleLagrangian - ERR00"))
        ReadLightOptions(Me, NewOrigin, true);
}

void ReadOriginOilLines(LagrangianObject& Me, Origin& NewOrigin, int ClientNumber) {
    // The result is not needed: an origin without an oil block is accepted, and its list of lines
    // is left as it was.
    ReadBlockLines(Me, ClientNumber, "<<BeginOil>>", "<<EndOil>>", NewOrigin.Oil.Lines,
                   "ConstructParticOil - ModuleLagrangian - ERR00");
}

// The block search and light options shared with the model run.
namespace detail {

bool FindSubModelBlock(LagrangianObject& Me, int ClientNumber, std::string_view begin, std::string_view end,
                       std::string_view failure) {
    bool found = false;
    int stat = SUCCESS_;
    // The rewind lets the two sub-model blocks stand in either order within the origin. A found
    // block stays the current inner block, and callers read from it with FromBlockInBlock; failure
    // is the full text of the stop, not just a code.
    ED::RewindBlock(Me.ObjEnterData, ClientNumber, &stat);
    if (stat == SUCCESS_)
        ED::ExtractBlockFromBlock(Me.ObjEnterData, ClientNumber, begin, end, found, nullptr, nullptr, &stat);
    if (stat != SUCCESS_) Stop(failure);
    return found;
}

// A model run does not write the file back, so it skips the search for the line of each value and
// both outside marks end up false.
void ReadWaterQualityLight(LagrangianObject& Me, Origin& NewOrigin) { ReadLightOptions(Me, NewOrigin, false); }

}  // namespace detail

}  // namespace ModuleLagrangian
