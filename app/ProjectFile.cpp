#include "app/ProjectFile.h"

#include "app/MainWindow.h"
#include "app/ProjectDialogs.h"
#include "foundation/EnterDataBlocks.h"
#include "foundation/EnterDataErrors.h"
#include "foundation/EnterDataReader.h"
#include "foundation/EnterDataWriters.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "foundation/WriteFailure.h"
#include "platform/FileUnits.h"
#include "platform/RunLock.h"
#include "platform/Services.h"
#include "platform/TextEncoding.h"
#include "platform/Window.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tidra::app {

using namespace ModuleEnterData;

namespace {

constexpr std::size_t TextLength = RecordTextLength;

// A run's names in the order of its block, with the default a later version's
// key gets when a file lacks it (prefix, run number, extension).
struct SlotKey {
    const char* Keyword;
    int Index;
    const char* DefaultPrefix = nullptr;
    const char* DefaultExtension = nullptr;
};

constexpr SlotKey DataKeys[] = {
    {"DATA_NOMFICH", NOMFICH},
    {"DATA_MODEL", MODEL},
    {"DATA_HYDRODYNAMIC", HYDRODYNAMIC},
    {"DATA_BOTTOM", BOTTOM},
    {"DATA_SURFACE", SURFACE},
    {"DATA_GEOMETRY", GEOMETRY},
    {"DATA_WATERPROPERTIES", WATERPROPERTIES},
    {"DATA_TURBULENCE", TURBULENCE},
    {"DATA_DISCHARGES", DISCHARGES},
    {"DATA_LAGRANGIAN", LAGRANGIAN},
    {"DATA_WATERQUALITY", WATERQUALITY},
    {"DATA_HYDRODYNAMICFILE", HYDRODYNAMICFILE},
    {"DATA_ASSIMILATION", ASSIMILATION, "Assimilation_", ".dat"},
    {"DATA_SOIL", SOIL, "Soil_", ".dat"},
    {"DATA_SEDIMENTPROPERTIES", SEDIMENTPROPERTIES, "SedimentProperties_", ".dat"},
    {"DATA_CONSOLIDATION", CONSOLIDATION, "Consolidation_", ".dat"},
    {"DATA_TURBINE", TURBINE, "Turbine_", ".dat"},
    {"DATA_SEDIMENTQUALITY", SEDIMENTQUALITY, "SedimentQuality_", ".dat"},
};

constexpr SlotKey FinalKeys[] = {
    {"FINAL_HYDRODYNAMIC", FINAL_HYDRODYNAMIC},
    {"FINAL_WATERPROPERTY", FINAL_WATERPROPERTY},
    {"FINAL_BOTTOM", FINAL_BOTTOM},
    {"FINAL_LAGRANGIAN", FINAL_LAGRANGIAN},
    {"FINAL_SOIL", FINAL_SOIL, "FinalSoil_", ".dat"},
    {"FINAL_SEDIMENTPROPERTIES", FINAL_SEDIMENTPROPERTIES, "FinalSedimentProperties_", ".dat"},
    {"FINAL_CONSOLIDATION", FINAL_CONSOLIDATION, "FinalConsolidation_", ".dat"},
    {"FINAL_TURBINE", FINAL_TURBINE, "FinalTurbine_", ".dat"},
};

constexpr SlotKey TransientKeys[] = {
    {"TRANS_SURFACE", SURFACE},
    {"TRANS_HYDRODYNAMIC", HYDRODYNAMIC},
    {"TRANS_BOTTOM", BOTTOM},
    {"TRANS_WATERPROPERTIES", WATERPROPERTIES},
    {"TRANS_LAGRANGIAN", LAGRANGIAN},
    {"TRANS_ASSIMILATION", ASSIMILATION, "TransientAssimilation_", ".hdf"},
    {"TRANS_SOIL", SOIL, "TransientSoil_", ".hdf"},
    {"TRANS_SEDIMENTPROPERTIES", SEDIMENTPROPERTIES, "TransientSedimentProperties_", ".hdf"},
    {"TRANS_CONSOLIDATION", CONSOLIDATION, "TransientConsolidation_", ".hdf"},
    {"TRANS_TURBINE", TURBINE, "TransientTurbine_", ".hdf"},
};

std::optional<std::string> DefaultName(const SlotKey& key, const std::string& number) {
    if (!key.DefaultPrefix) return std::nullopt;
    return std::string(key.DefaultPrefix) + number + key.DefaultExtension;
}

std::string& DataField(RunRecord& run, const SlotKey& key) { return run.Slots[key.Index].DataFile; }
std::string& FinalField(RunRecord& run, const SlotKey& key) { return run.FinalFiles[key.Index]; }
std::string& TransientField(RunRecord& run, const SlotKey& key) { return run.Slots[key.Index].TransientFile; }

void ShowError(platform::HWND mainWindow, const char* text) {
    platform::MessageBox(mainWindow, text, "Error", platform::MB_OK);
}

// The folder of a file, absolute, without a trailing separator.
std::string FolderOf(const std::string& file) {
    std::filesystem::path full(platform::NativePath(platform::FullPathName(file)));
    std::string folder = full.parent_path().string();
    return folder.empty() ? platform::CurrentDirectory() : folder;
}

// Makes the project file's folder current and keeps it as the project
// directory, as the current-directory query names it.
void TakeFolderOf(const std::string& file, ProjectRecord& project) {
    const std::string folder = FolderOf(file);
    std::string current;
    if (platform::SetCurrentDirectory(folder.c_str())) current = platform::CurrentDirectory();
    project.ProjectDirectory = CutPad(current.empty() ? folder : current, TextLength);
}

// The project directory a project file names (PROJECT_DIRECTORY), from the
// file's folder, the project directory now: made current and kept when it
// is there; else kept as missing, the file's own folder staying.
void TakeNamedDirectory(const std::string& named, ProjectRecord& project) {
    namespace fs = std::filesystem;
    const fs::path folder(platform::NativePath(TrimRight(project.ProjectDirectory)));
    const fs::path way(platform::NativePath(named));
    const fs::path directory = (way.is_absolute() ? way : folder / way).lexically_normal();
    std::error_code ec;
    std::string path = directory.string();
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    if (!fs::is_directory(directory, ec) || !platform::SetCurrentDirectory(path.c_str())) {
        project.NamedDirectoryMissing = path;
        platform::SetCurrentDirectory(folder.string().c_str());
        return;
    }
    project.ProjectDirectory = CutPad(platform::CurrentDirectory(), TextLength);
}

// ---------------------------------------------------------------------------
// Writing.

void WriteRunBlock(RunRecord& run, int unit) {
    WriteTextLine(unit, "<BeginRun>");
    WriteDataLineInteger(unit, "RUN_ID", run.RUN_ID);
    WriteDataLineInteger(unit, "FATHER_RUN_ID", run.FATHER_RUN_ID);
    WriteDataLineString(unit, "RUN_NAME", run.RUN_NAME);
    for (const auto& key : DataKeys) WriteDataLineString(unit, key.Keyword, DataField(run, key));
    for (const auto& key : FinalKeys) WriteDataLineString(unit, key.Keyword, FinalField(run, key));
    for (const auto& key : TransientKeys) WriteDataLineString(unit, key.Keyword, TransientField(run, key));
    WriteTextLine(unit, "<EndRun>");
}

// The project directory as a project file in folder names it: nothing when
// it is that folder (the simulations lie beside the file), else the way from
// the folder to it, written as the file's other relative paths are.
std::string NamedProjectDirectory(const ProjectRecord& project, const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path directory = fs::weakly_canonical(fs::path(platform::NativePath(TrimRight(project.ProjectDirectory))), ec);
    if (ec) return {};
    const fs::path beside = fs::weakly_canonical(fs::path(folder), ec);
    if (ec || directory == beside) return {};
    fs::path way = directory.lexically_relative(beside);
    if (way.empty()) way = directory;
    std::string text = way.string();
    std::replace(text.begin(), text.end(), '/', '\\');
    return text;
}

void WriteProjectLines(ProjectRecord& project, int unit, const std::string& folder) {
    WriteDataLineInteger(unit, "PROJECT_VERSION", 1);
    WriteDataLineString(unit, "PROJECT_NAME", project.PROJECT_NAME);
    WriteDataLineString(unit, "BATCH_FILE", project.BATCH_FILE);
    // A project file saved away from its simulations (its Project File set to
    // another folder) names the folder they are in.
    if (const std::string named = NamedProjectDirectory(project, folder); !named.empty()) {
        std::string value = CutPad(named, TextLength);
        if (named.size() <= TextLength) WriteDataLineString(unit, "PROJECT_DIRECTORY", value);
    }
    for (SimulationRecord* s = project.FirstSimulation; s; s = s->NextSimulation) {
        WriteTextLine(unit, "<BeginSimulation>");
        WriteDataLineInteger(unit, "SIMULATION_ID", s->SIMULATION_ID);
        WriteDataLineInteger(unit, "NUMBER_OF_RUNS", s->NUMBER_OF_RUNS);
        WriteDataLineString(unit, "SIMULATION_NAME", s->SIMULATION_NAME);
        WriteDataLineString(unit, "BATHYMETRY", s->BATHYMETRY);
        WriteDataLineString(unit, "TIDAL_FILE", s->TIDAL_FILE);
        WriteDataLineString(unit, "EXEC_FILE", s->EXEC_FILE);
        WriteDataLineString(unit, "ROOT_DIR", s->ROOT_DIR);
        WriteDataLineString(unit, "POINT_BOXES", s->POINT_BOXES);
        if (s->FirstRun) WriteRunBlocks(s->FirstRun, unit);
        WriteTextLine(unit, "<EndSimulation>");
        WriteTextLine(unit, "");
        WriteTextLine(unit, "");
    }
}

// ---------------------------------------------------------------------------
// Reading the keyword layout.

// A text of the file as the program keeps it: UTF-8, the file system's
// bytes. A value that is not UTF-8 was written on Windows and is read as
// Windows-1252 (Latin-1 in every letter), so that a save writes it in UTF-8.
// False when it no longer fits its field once converted.
bool KeepAsUtf8(std::string& value) {
    if (platform::IsUtf8(value)) return true;
    std::string converted = TrimRight(platform::Windows1252ToUtf8(value));
    if (converted.size() > TextLength) return false;
    value = CutPad(converted, TextLength);
    return true;
}

// Why a keyword file is refused, with the line it concerns; none while it reads.
struct Refusal {
    std::string Text;
    explicit operator bool() const { return !Text.empty(); }
};

std::string ReadText(EnterDataHandle id, int searchType, std::string_view keyword,
                     std::optional<std::string_view> defaultValue = std::nullopt, int* found = nullptr,
                     Refusal* refusal = nullptr) {
    std::string value;
    int count = 0;
    GetData(value, TextLength, id, count,
            {.SearchType = searchType, .Keyword = keyword, .Default = defaultValue});
    if (found) *found = count;
    if (!KeepAsUtf8(value) && refusal && !*refusal)
        refusal->Text = std::string(CorruptFileText) + "\nThe value of " + std::string(keyword) +
                        " does not fit its 256 characters once read as UTF-8";
    return value;
}

int ReadInteger(EnterDataHandle id, int searchType, std::string_view keyword, int* found = nullptr) {
    int value = NullInteger;
    int count = 0;
    GetData(value, id, count, {.SearchType = searchType, .Keyword = keyword});
    if (found) *found = count;
    return value;
}

// Lines of the whole file whose keyword is the given one, counted as the
// look-ups and block searches see their keys; lines no look-up can take
// (a colon ending them) are not counted.
int CountKeyLines(const EnterDataInstance& instance, std::string_view keyword) {
    int count = 0;
    for (int i = 1; i <= instance.BufferSize; ++i) {
        std::string_view line = instance.Line(i);
        int position = detail::ScanPosition(line);
        if (position > 0 && CompareKeyword(detail::KeyOf(line, position), keyword)) ++count;
    }
    return count;
}

// Links a run just read into its simulation. False, and nothing linked, when
// the simulation already holds a run of the same number (its sub-runs could
// no longer tell their father apart) or when its father is not linked yet.
bool LinkReadRun(RunRecord* run, SimulationRecord* simulation, std::string* why = nullptr) {
    RunRecord* same = nullptr;
    if (FindRunById(simulation->FirstRun, same, run->RUN_ID)) {
        if (why) *why = "its RUN_ID " + std::to_string(run->RUN_ID) + " is the number of a run before it in the simulation";
        return false;
    }
    if (LinkRun(run, simulation)) return true;
    if (why)
        *why = "its father (FATHER_RUN_ID " + std::to_string(run->FATHER_RUN_ID) +
               ") is no run before it in the simulation";
    return false;
}

// The refusal of a block that holds no value for a key its record needs.
std::string MissingKeyText(const char* block, int line, std::string_view keyword) {
    return std::string(CorruptFileText) + "\nThe " + block + " block that begins on line " + std::to_string(line) +
           " holds no value for " + std::string(keyword);
}

// Reads the current run block (inside the current simulation block). The
// keys that tie the run to its father and to its files (its number, its
// father's and the names the oldest files hold already) are needed; a
// missing name that later versions added takes its default, and a missing
// RUN_NAME the reader's mark. False, with the refusal said, when a needed
// key is missing or the run cannot be linked.
bool ReadRunBlock(EnterDataHandle id, SimulationRecord* simulation, Refusal& refusal) {
    auto* run = new RunRecord;
    ScopeExit discard([&] { delete run; });
    const int line = id->BlockInBlockStartLine;
    auto need = [&](int found, std::string_view keyword) {
        if (found == 0 && !refusal) refusal.Text = MissingKeyText("run", line, keyword);
    };
    int found = 0;
    run->RUN_ID = ReadInteger(id, FromBlockInBlock, "RUN_ID", &found);
    need(found, "RUN_ID");
    run->FATHER_RUN_ID = ReadInteger(id, FromBlockInBlock, "FATHER_RUN_ID", &found);
    need(found, "FATHER_RUN_ID");
    const std::string n = RunNumberText(run->RUN_ID);
    run->RUN_NAME = ReadText(id, FromBlockInBlock, "RUN_NAME", std::nullopt, nullptr, &refusal);
    auto read = [&](const SlotKey& key, std::string& field) {
        std::optional<std::string> fallback = DefaultName(key, n);
        field = ReadText(id, FromBlockInBlock, key.Keyword,
                         fallback ? std::optional<std::string_view>(*fallback) : std::nullopt, &found, &refusal);
        if (!fallback) need(found, key.Keyword);
    };
    for (const auto& key : DataKeys) read(key, DataField(*run, key));
    for (const auto& key : FinalKeys) read(key, FinalField(*run, key));
    for (const auto& key : TransientKeys) read(key, TransientField(*run, key));
    if (refusal) return false;
    if (std::string why; !LinkReadRun(run, simulation, &why)) {
        refusal.Text = std::string(CorruptFileText) + "\nThe run block that begins on line " + std::to_string(line) +
                       " cannot be read: " + why;
        return false;
    }
    discard.Release();
    return true;
}

// The begin and end lines of simulation and run blocks, in the order the
// layout has them: runs only inside a simulation, every block ended before
// the next begins and before the file ends. Why they do not, with the line;
// empty when they do.
std::string BlocksNestWrong(const EnterDataInstance& instance) {
    enum { Outside, InSimulation, InRun } where = Outside;
    int simulationLine = 0, runLine = 0;
    const auto open = [&] {
        return where == InRun ? "the run block of line " + std::to_string(runLine) + " has no <EndRun> before it"
                              : "the simulation block of line " + std::to_string(simulationLine) +
                                    " has no <EndSimulation> before it";
    };
    for (int i = 1; i <= instance.BufferSize; ++i) {
        std::string_view line = instance.Line(i);
        int position = detail::ScanPosition(line);
        if (position <= 0) continue;
        std::string_view key = detail::KeyOf(line, position);
        const std::string at = "line " + std::to_string(i) + ", " + std::string(key) + ": ";
        if (CompareKeyword(key, "<BeginSimulation>")) {
            if (where != Outside) return at + open();
            where = InSimulation;
            simulationLine = i;
        } else if (CompareKeyword(key, "<EndSimulation>")) {
            if (where == Outside) return at + "it ends no simulation block";
            if (where == InRun) return at + open();
            where = Outside;
        } else if (CompareKeyword(key, "<BeginRun>")) {
            if (where == Outside) return at + "a run block is only read inside a simulation block";
            if (where == InRun) return at + open();
            where = InRun;
            runLine = i;
        } else if (CompareKeyword(key, "<EndRun>")) {
            if (where != InRun) return at + "it ends no run block";
            where = InSimulation;
        }
    }
    if (where == InRun) return "the file ends inside the run block of line " + std::to_string(runLine);
    if (where == InSimulation) return "the file ends inside the simulation block of line " + std::to_string(simulationLine);
    return {};
}

// ---------------------------------------------------------------------------
// Reading the binary layout.

class ByteReader {
public:
    explicit ByteReader(const std::string& bytes) : bytes_(bytes) {}
    bool AtEnd() const { return position_ >= bytes_.size(); }
    // A 256-byte text; bytes that would break a line of the keyword layout
    // (NUL, line ends) become blanks, and a text written on Windows is kept
    // in UTF-8 (false when it no longer fits then).
    bool Text(std::string& value) {
        if (bytes_.size() - position_ < TextLength) return false;
        value = bytes_.substr(position_, TextLength);
        for (char& c : value)
            if (c == '\0' || c == '\n' || c == '\r') c = ' ';
        // The keyword layout reads a value without the blanks and tabs around
        // it, so a tab at either end becomes a blank, as it would be read back.
        for (auto c = value.begin(); c != value.end() && (*c == ' ' || *c == '\t'); ++c) *c = ' ';
        for (auto c = value.rbegin(); c != value.rend() && (*c == ' ' || *c == '\t'); ++c) *c = ' ';
        position_ += TextLength;
        return KeepAsUtf8(value);
    }
    bool Skip(std::size_t count) {
        if (bytes_.size() - position_ < count) return false;
        position_ += count;
        return true;
    }
    // A 32-bit little-endian integer.
    bool Integer(int& value) {
        if (bytes_.size() - position_ < 4) return false;
        std::uint32_t v = 0;
        for (std::size_t i = 4; i-- > 0;) v = (v << 8) | static_cast<unsigned char>(bytes_[position_ + i]);
        value = static_cast<int>(v);
        position_ += 4;
        return true;
    }
    // A 32-bit logical: true when its lowest bit is set.
    bool Logical(bool& value) {
        int v = 0;
        if (!Integer(v)) return false;
        value = (v & 1) != 0;
        return true;
    }

private:
    const std::string& bytes_;
    std::size_t position_ = 0;
};

// The lowest number the keyword layout's ten-character integer field holds;
// below it the number would be saved as asterisks and read back as the
// missing-value mark.
constexpr int LowestStoredNumber = -999'999'999;

// An id or a count of the binary layout: false at the end of the file and for
// a number the conversion would lose (ids and counts are never negative).
bool IdOrCount(ByteReader& in, int& value) { return in.Integer(value) && value >= LowestStoredNumber; }

bool AnnouncesRun(const std::string& marker) { return AdjustLeft(marker) == CutPad("<BeginRun>", TextLength); }

// One run record of the binary layout, linked into the simulation.
bool ReadLegacyRun(ByteReader& in, SimulationRecord* simulation) {
    auto* run = new RunRecord;
    ScopeExit discard([&] { delete run; });
    bool scratchSwitch = false;
    std::string scratchName;
    auto& slots = run->Slots;
    bool ok = IdOrCount(in, run->RUN_ID) && IdOrCount(in, run->FATHER_RUN_ID) && in.Text(run->RUN_NAME);
    for (ModuleSlot s : {MODEL, HYDRODYNAMIC, BOTTOM, SURFACE, GEOMETRY, WATERPROPERTIES, TURBULENCE, DISCHARGES})
        ok = ok && in.Logical(slots[s].Active);
    ok = ok && in.Logical(scratchSwitch);
    for (ModuleSlot s : {LAGRANGIAN, WATERQUALITY, HYDRODYNAMICFILE}) ok = ok && in.Logical(slots[s].Active);
    for (ModuleSlot s : {NOMFICH, MODEL, HYDRODYNAMIC, BOTTOM, SURFACE, GEOMETRY, WATERPROPERTIES, TURBULENCE,
                         DISCHARGES})
        ok = ok && in.Text(slots[s].DataFile);
    ok = ok && in.Text(scratchName);
    for (ModuleSlot s : {LAGRANGIAN, WATERQUALITY, HYDRODYNAMICFILE}) ok = ok && in.Text(slots[s].DataFile);
    for (FinalFile f : {FINAL_HYDRODYNAMIC, FINAL_WATERPROPERTY, FINAL_BOTTOM, FINAL_LAGRANGIAN})
        ok = ok && in.Text(run->FinalFiles[f]);
    for (ModuleSlot s : {SURFACE, HYDRODYNAMIC, BOTTOM, WATERPROPERTIES, LAGRANGIAN})
        ok = ok && in.Text(slots[s].TransientFile);
    if (!ok) return false;
    SetLaterModuleDefaults(*run);
    if (!LinkReadRun(run, simulation)) return false;
    discard.Release();
    return true;
}

// The simulations and runs after the header; false when the file ends inside
// one of them, an id or a count cannot be kept, a run's number is taken or
// its father is missing.
bool ReadLegacySimulations(ByteReader& in, ProjectRecord& project, std::string& why) {
    std::string marker;
    int count = 0;
    while (!in.AtEnd()) {
        const std::string which = "simulation " + std::to_string(++count);
        why = "the record of " + which + " is cut short, or its number or run count is no number the project keeps";
        if (!in.Text(marker)) return false;
        auto* simulation = new SimulationRecord;
        project.SimulationCount += 1;
        AppendSimulation(project, simulation);
        bool ok = IdOrCount(in, simulation->SIMULATION_ID) && IdOrCount(in, simulation->NUMBER_OF_RUNS) &&
                  in.Text(simulation->SIMULATION_NAME) && in.Text(simulation->BATHYMETRY) &&
                  in.Text(simulation->TIDAL_FILE) && in.Text(simulation->EXEC_FILE) && in.Text(simulation->ROOT_DIR) &&
                  in.Text(simulation->POINT_BOXES) && in.Text(marker);
        if (!ok) return false;
        for (int runs = 1; AnnouncesRun(marker); ++runs) {
            why = "run record " + std::to_string(runs) + " of " + which +
                  " is cut short, or its number is taken in the simulation or its father is no run before it";
            if (!ReadLegacyRun(in, simulation)) return false;
            why = "the file ends after run record " + std::to_string(runs) + " of " + which;
            if (!in.Skip(TextLength) || !in.Text(marker)) return false;
        }
    }
    return true;
}

// The question before a project file that another program changed is
// written over, as the text window asks it: false on Cancel (nothing written).
bool MayWriteOver(platform::HWND mainWindow, ProjectRecord& project, const std::string& full) {
    const FileStamp now = StampOf(full);
    const FileStamp expected = project.FileSeen.Path == full ? project.FileSeen : FileStamp{full};
    if (now == expected) return true;
    std::string reason, question = "Overwrite it with the project of this program?";
    if (!now.Exists) {
        reason = "It was removed by another program since this program read it.";
        question = "Make it again with the project of this program?";
    } else if (!expected.Exists) {
        reason = "It is there already, and this program has not read it.";
    } else {
        reason = "It was changed by another program since this program read it.";
    }
    const std::string text = full + " is not saved yet.\n" + reason + "\n\n" + question;
    return platform::MessageBox(mainWindow, text.c_str(), "Save Project", platform::MB_OKCANCEL | platform::MB_ICONQUESTION) ==
           platform::IDOK;
}

// The message when another program holds the project file.
std::string HeldElsewhereText(const std::string& full, long pid, const std::string& what) {
    return "The project file " + full + " is open in another program" +
           (pid > 0 ? " (process " + std::to_string(pid) + ")" : std::string()) + ".\n" + what +
           ": a save in one program would undo what the other did (a run deleted there would come back).\n"
           "Close the project there first.";
}

// Sets the project's hold aside as one of its earlier files (kept held).
void SetHoldAside(ProjectRecord& project) {
    if (project.LockedFile.empty()) return;
    FileStamp seen = project.FileSeen.Path == project.LockedFile ? project.FileSeen : FileStamp{project.LockedFile};
    project.EarlierFiles.push_back(
        {project.LockedFile, std::move(project.FileLock), std::move(project.HoldFailure), std::move(seen)});
    project.LockedFile.clear();
    project.HoldFailure.clear();
    project.HoldFailureSaid = false;
}

// Makes the earlier file of the list the project's held file again.
void TakeBackEarlier(ProjectRecord& project, std::vector<ProjectRecord::EarlierFile>& list, std::size_t at,
                     bool stamp) {
    ProjectRecord::EarlierFile earlier = std::move(list[at]);
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(at));
    SetHoldAside(project);
    project.LockedFile = earlier.Path;
    project.FileLock = std::move(earlier.Lock);
    project.HoldFailure = std::move(earlier.HoldFailure);
    project.HoldFailureSaid = !project.HoldFailure.empty();
    if (stamp && earlier.Seen.Path == earlier.Path) project.FileSeen = earlier.Seen;
}

// Whether a folder may be written in by this program, and why not.
std::string WhyNotWritable(const std::string& folder) {
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK, AT_EACCESS) == 0) return {};
    return std::strerror(errno);
}

// A warning box, its text broken to fit.
void ShowWarning(platform::HWND mainWindow, const std::string& text) {
    platform::MessageBox(mainWindow, BoxText(text).c_str(), "Warning", platform::MB_OK | platform::MB_ICONWARNING);
}

// Says, once, that the project file is without its hold.
void SayHoldFailure(platform::HWND mainWindow, ProjectRecord& project) {
    if (project.HoldFailure.empty() || project.HoldFailureSaid) return;
    project.HoldFailureSaid = true;
    ShowWarning(mainWindow, "The project file " + project.LockedFile + " is open here without its hold: " +
                                project.HoldFailure +
                                ".\nNothing keeps another program from opening it as well, and a save in one "
                                "program would undo what the other did (a run deleted there would come back).");
}

// The save failure with its reason.
void ShowSaveFailure(platform::HWND mainWindow, const std::string& why) {
    const std::string text = why.empty() ? std::string(SaveFailureText) : std::string(SaveFailureText) + "\n" + why;
    ShowError(mainWindow, BoxText(text).c_str());
}

}  // namespace

// ---------------------------------------------------------------------------
FileStamp StampOf(const std::string& fullPath) {
    FileStamp stamp{fullPath};
    struct stat info {};
    if (::stat(platform::NativePath(fullPath).c_str(), &info) != 0) return stamp;
    stamp.Exists = true;
    stamp.Device = info.st_dev;
    stamp.Inode = info.st_ino;
    stamp.Size = info.st_size;
    stamp.ChangedNs = static_cast<long long>(info.st_mtim.tv_sec) * 1'000'000'000LL + info.st_mtim.tv_nsec;
    return stamp;
}

std::string ProjectLockFileName(const std::string& projectFile) {
    return std::filesystem::path(platform::NativePath(projectFile)).filename().string() + ".lock";
}

bool HoldProjectFile(platform::HWND mainWindow, ProjectRecord& project, const std::string& full, const char* what,
                     ProjectRecord* holder) {
    // Held, or found not to be holdable (not tried again: no wait at a save).
    if (project.LockedFile == full && (project.FileLock.Held() || !project.HoldFailure.empty())) return true;
    // A file the project was read from or written to before comes back.
    for (std::size_t i = 0; i < project.EarlierFiles.size(); ++i)
        if (project.EarlierFiles[i].Path == full) {
            TakeBackEarlier(project, project.EarlierFiles, i, true);
            return true;
        }
    // The project open before holds it: its holds, which name the same
    // simulations, all pass to the project.
    if (holder && holder != &project) {
        const bool current = holder->LockedFile == full && holder->FileLock.Held();
        const auto earlier = std::find_if(holder->EarlierFiles.begin(), holder->EarlierFiles.end(),
                                          [&](const auto& file) { return file.Path == full && file.Lock.Held(); });
        if (current || earlier != holder->EarlierFiles.end()) {
            SetHoldAside(*holder);
            for (auto& file : holder->EarlierFiles)
                if (file.Lock.Held()) project.EarlierFiles.push_back({file.Path, std::move(file.Lock), {}, file.Seen});
            holder->EarlierFiles.clear();
            for (std::size_t i = 0; i < project.EarlierFiles.size(); ++i)
                if (project.EarlierFiles[i].Path == full) {
                    TakeBackEarlier(project, project.EarlierFiles, i, false);
                    break;
                }
            return true;
        }
    }
    const std::filesystem::path native(platform::NativePath(full));
    platform::RunLockAttempt lock =
        platform::TakeFolderLock(native.parent_path().string(), ProjectLockFileName(full));
    if (lock.HeldByOther) {
        const std::string text = BoxText(HeldElsewhereText(full, lock.HolderPid, what));
        platform::MessageBox(mainWindow, text.c_str(), "Error", platform::MB_OK | platform::MB_ICONERROR);
        return false;
    }
    // The new place is held before the one held till now is set aside: that
    // one stays held while the project is open.
    SetHoldAside(project);
    project.LockedFile = full;
    project.FileLock = std::move(lock.Lock);
    project.HoldFailureSaid = false;
    // A folder that gives no locks, or where none can be made (a folder the
    // user may not write in), leaves the project without the hold: kept, to
    // be said once and not tried again.
    if (!project.FileLock.Held())
        project.HoldFailure = !lock.NoLocks.empty()   ? lock.NoLocks
                              : !lock.Failure.empty() ? lock.Failure
                                                      : "the lock file beside it cannot be taken";
    return true;
}

void SayWhatTheOpenProjectLacks(platform::HWND mainWindow, ProjectRecord& project) {
    namespace fs = std::filesystem;
    const std::string file = project.LockedFile.empty() ? platform::FullPathName(Trim(project.ProjectFile))
                                                        : project.LockedFile;
    const std::string folder = fs::path(platform::NativePath(file)).parent_path().string();
    if (const std::string why = WhyNotWritable(folder); !why.empty()) {
        std::string text = "The project file " + file + " is in a folder this program cannot write in: " + why +
                           ".\nThe project can be looked at here, but it cannot be saved there.";
        if (!project.HoldFailure.empty())
            text += "\nIt is open without its hold (" + project.HoldFailure +
                    "): nothing keeps another program from opening it as well.";
        project.HoldFailureSaid = true;
        ShowWarning(mainWindow, text);
    }
    SayHoldFailure(mainWindow, project);
    // The simulations whose folders are not in the project directory.
    const std::string directory = TrimRight(project.ProjectDirectory);
    std::string missing;
    for (const SimulationRecord* s = project.FirstSimulation; s; s = s->NextSimulation) {
        std::error_code ec;
        const std::string name = Trim(s->SIMULATION_NAME);
        if (fs::is_directory(fs::path(platform::NativePath(directory)) / platform::NativePath(name), ec)) continue;
        missing += (missing.empty() ? "" : ", ") + name;
    }
    if (missing.empty()) return;
    std::string text = "The folders of these simulations are not in the project directory " + directory + ": " +
                       missing + ".\n";
    if (!project.NamedDirectoryMissing.empty())
        text += "The project file names the project directory " + project.NamedDirectoryMissing +
                " (PROJECT_DIRECTORY), which is not there, so they were looked for beside the project file.";
    else
        text += "A project's simulations are looked for in its project directory: the project file's folder, or "
                "the folder the file names when it was saved away from them (PROJECT_DIRECTORY).";
    text += "\nTheir files show as ? until their folders are there.";
    ShowWarning(mainWindow, text);
}

std::string ProjectImage(const ProjectRecord& project) {
    std::string image;
    const auto add = [&](const std::string& text) { (image += TrimRight(text)) += '\n'; };
    const auto number = [&](int n) { add(std::to_string(n)); };
    add(project.PROJECT_NAME);
    add(project.BATCH_FILE);
    add(project.ProjectFile);
    for (const SimulationRecord* s = project.FirstSimulation; s; s = s->NextSimulation) {
        add("<BeginSimulation>");
        number(s->SIMULATION_ID);
        number(s->NUMBER_OF_RUNS);
        for (const std::string* text : {&s->SIMULATION_NAME, &s->BATHYMETRY, &s->TIDAL_FILE, &s->EXEC_FILE,
                                        &s->ROOT_DIR, &s->POINT_BOXES})
            add(*text);
        // Depth first, as the file has them.
        std::vector<const RunRecord*> pending;
        if (s->FirstRun) pending.push_back(s->FirstRun);
        while (!pending.empty()) {
            const RunRecord* run = pending.back();
            pending.pop_back();
            if (run->NextSibling) pending.push_back(run->NextSibling);
            if (run->FirstChild) pending.push_back(run->FirstChild);
            add("<BeginRun>");
            number(run->RUN_ID);
            number(run->FATHER_RUN_ID);
            add(run->RUN_NAME);
            for (const RunModuleSlot& slot : run->Slots) {
                add(slot.DataFile);
                add(slot.TransientFile);
            }
            for (const std::string& file : run->FinalFiles) add(file);
        }
    }
    return image;
}

void SetLaterModuleDefaults(RunRecord& run) {
    const std::string n = RunNumberText(run.RUN_ID);
    auto set = [&](const SlotKey& key, std::string& field) {
        if (auto name = DefaultName(key, n)) field = CutPad(*name, TextLength);
    };
    for (const auto& key : DataKeys) set(key, DataField(run, key));
    for (const auto& key : FinalKeys) set(key, FinalField(run, key));
    for (const auto& key : TransientKeys) set(key, TransientField(run, key));
}

std::string LegacyBackupName(const std::string& projectFile) {
    std::string file = TrimRight(projectFile);
    std::size_t nameStart = file.find_last_of("\\/");
    nameStart = nameStart == std::string::npos ? 0 : nameStart + 1;
    std::size_t dot = file.rfind('.');
    if (dot == std::string::npos || dot < nameStart) return file + ".old";
    return file.substr(0, dot) + ".old";
}

void WriteRunBlocks(RunRecord* run, int unit) {
    // The following runs are walked in a loop; each run's sub-runs come first.
    for (; run; run = run->NextSibling) {
        WriteRunBlock(*run, unit);
        if (run->FirstChild) WriteRunBlocks(run->FirstChild, unit);
    }
}

bool WriteProjectFile(platform::HWND mainWindow) {
    if (!CurrentProject) return false;
    return WriteProjectFile(mainWindow, *CurrentProject);
}

bool WriteProjectFile(platform::HWND mainWindow, ProjectRecord& project) {
    // A project directory that is gone would put a relative project file
    // wherever the current directory happens to be.
    const std::string directory = TrimRight(project.ProjectDirectory);
    if (!platform::SetCurrentDirectory(directory.c_str())) {
        ShowSaveFailure(mainWindow, "The project directory " + directory + " cannot be entered: " +
                                        std::strerror(errno) + ".");
        return false;
    }
    const std::string target = Trim(project.ProjectFile);
    const std::string full = target.empty() ? std::string() : platform::FullPathName(target);
    // The file is this program's while it has it open: held by another, it
    // is not written; changed by another since it was read, the user decides.
    if (!full.empty() && (!HoldProjectFile(mainWindow, project, full, "It is not saved") ||
                          !MayWriteOver(mainWindow, project, full)))
        return false;
    const std::string scratch = target + ".saving";
    const bool former = StampOf(full).Exists;
    const auto failed = [&](int error) {
        // A hold that could not be taken where nothing could be written
        // either (a folder that is not there yet) is tried again next time.
        if (project.LockedFile == full && !project.FileLock.Held()) {
            project.LockedFile.clear();
            project.HoldFailure.clear();
        }
        ShowSaveFailure(mainWindow, WriteFailureText("write", full, error,
                                                     former ? "The project file there is as it was." : ""));
        return false;
    };
    int unit = 0, stat = 0;
    UnitsManager(unit, 1, &stat);
    if (target.empty() || stat != SUCCESS_) {
        ShowSaveFailure(mainWindow, "");
        return false;
    }
    if (!platform::OpenUnit(unit, scratch, platform::FileStatus::Replace, platform::FileAction::Write)) {
        const int error = platform::UnitFailureOf(unit).Error;
        UnitsManager(unit, 0, &stat);
        return failed(error);
    }
    // A stop while writing gives the unit back and drops the unfinished file.
    ScopeExit drop([&] {
        if (platform::IsUnitConnected(unit)) platform::CloseUnit(unit);
        platform::DeleteFile(scratch.c_str());
    });
    WriteProjectLines(project, unit, std::filesystem::path(platform::NativePath(full)).parent_path().string());
    bool written = platform::FlushUnit(unit);
    UnitsManager(unit, 0, &stat);
    int error = platform::UnitFailureOf(unit).Error;
    written = written && stat == SUCCESS_;
    if (written) {
        std::error_code ec;
        std::filesystem::rename(platform::NativePath(scratch), platform::NativePath(target), ec);
        written = !ec;
        error = ec.value();
    }
    if (!written) return failed(error);
    drop.Release();
    project.FileSeen = StampOf(full);
    project.SavedImage = ProjectImage(project);
    SayHoldFailure(mainWindow, project);
    return true;
}

// ---------------------------------------------------------------------------
int ReadProjectFile(platform::HWND mainWindow) {
    if (!CurrentProject) return NotAKeywordProject;
    return ReadProjectFile(mainWindow, *CurrentProject);
}

int ReadProjectFile(platform::HWND mainWindow, ProjectRecord& project) {
    const std::string file = Trim(project.ProjectFile);
    // As it is before it is read: a change while it is read is one since.
    const FileStamp seen = StampOf(platform::FullPathName(file));
    EnterDataHandle id = nullptr;
    int stat = 0;
    ConstructEnterData(file, id, nullptr, 1, &stat);
    if (stat != SUCCESS_ || !id) {
        ShowError(mainWindow, OpenFailureText);
        return NotAKeywordProject;
    }
    int client = 0;
    bool blockHeld = false;
    ScopeExit release([&] {
        if (blockHeld) Block_Unlock(id, client);
        KillEnterData(id);
    });
    // A file without the version line (an older binary project among them)
    // is left to the other reader before any look-up could stop on its bytes.
    if (CountKeyLines(*id, "PROJECT_VERSION") == 0) return NotAKeywordProject;
    int found = 0;
    ReadInteger(id, FromFile, "PROJECT_VERSION", &found);
    if (found == 0) return NotAKeywordProject;
    Refusal refusal;
    // Blocks that do not nest as written (one without its end, a run outside
    // a simulation) make the file corrupt before anything is read from them.
    if (const std::string wrong = BlocksNestWrong(*id); !wrong.empty())
        refusal.Text = std::string(CorruptFileText) + "\nThe blocks do not nest as the project file writes them: " + wrong;
    if (!refusal) {
        project.PROJECT_NAME = ReadText(id, FromFile, "PROJECT_NAME", "My Project", nullptr, &refusal);
        project.BATCH_FILE = ReadText(id, FromFile, "BATCH_FILE", "Tidra.bat", nullptr, &refusal);
        TakeFolderOf(file, project);
        // A file saved away from its simulations names their folder, from its own.
        const std::string named = Trim(ReadText(id, FromFile, "PROJECT_DIRECTORY", std::nullopt, &found, &refusal));
        if (found > 0 && !named.empty() && named != "No data") TakeNamedDirectory(named, project);
    }

    // A simulation needs its name (its folder), its run count (the numbers of
    // new runs) and the files its runs are made of; SIMULATION_ID and
    // ROOT_DIR, which nothing looks up, keep the reader's mark when missing.
    int simulations = 0, runs = 0;
    while (!refusal) {
        bool blockFound = false;
        ExtractBlockFromBuffer(id, client, "<BeginSimulation>", "<EndSimulation>", blockFound, nullptr, nullptr,
                               &stat);
        blockHeld = true;
        if (!blockFound) break;
        ++simulations;
        auto* simulation = new SimulationRecord;
        project.SimulationCount += 1;
        AppendSimulation(project, simulation);
        const int line = id->BlockStartLine;
        auto need = [&](int count, std::string_view keyword) {
            if (count == 0 && !refusal) refusal.Text = MissingKeyText("simulation", line, keyword);
        };
        auto text = [&](std::string& field, std::string_view keyword, bool needed) {
            field = ReadText(id, FromBlock, keyword, std::nullopt, &found, &refusal);
            if (needed) need(found, keyword);
        };
        simulation->SIMULATION_ID = ReadInteger(id, FromBlock, "SIMULATION_ID");
        simulation->NUMBER_OF_RUNS = ReadInteger(id, FromBlock, "NUMBER_OF_RUNS", &found);
        need(found, "NUMBER_OF_RUNS");
        text(simulation->SIMULATION_NAME, "SIMULATION_NAME", true);
        text(simulation->BATHYMETRY, "BATHYMETRY", true);
        text(simulation->TIDAL_FILE, "TIDAL_FILE", true);
        text(simulation->EXEC_FILE, "EXEC_FILE", true);
        text(simulation->ROOT_DIR, "ROOT_DIR", false);
        text(simulation->POINT_BOXES, "POINT_BOXES", true);
        while (!refusal) {
            bool runFound = false;
            ExtractBlockFromBlock(id, client, "<BeginRun>", "<EndRun>", runFound);
            if (!runFound) break;
            ++runs;
            ReadRunBlock(id, simulation, refusal);
        }
    }
    // Every begin marker must have opened a block that was read.
    if (!refusal && (simulations != CountKeyLines(*id, "<BeginSimulation>") ||
                     runs != CountKeyLines(*id, "<BeginRun>")))
        refusal.Text = std::string(CorruptFileText) + "\nThe file holds " +
                       std::to_string(CountKeyLines(*id, "<BeginSimulation>")) + " <BeginSimulation> and " +
                       std::to_string(CountKeyLines(*id, "<BeginRun>")) + " <BeginRun> lines; " +
                       std::to_string(simulations) + " simulation and " + std::to_string(runs) +
                       " run blocks can be read";
    if (refusal) {
        ShowError(mainWindow, refusal.Text.c_str());
        return ProjectFileRefused;
    }
    project.FileSeen = seen;
    project.SavedImage = ProjectImage(project);
    return ProjectFileRead;
}

// ---------------------------------------------------------------------------
int ReadLegacyProject(platform::HWND mainWindow) {
    if (!CurrentProject) return 0;
    return ReadLegacyProject(mainWindow, *CurrentProject);
}

int ReadLegacyProject(platform::HWND mainWindow, ProjectRecord& project) {
    const std::string file = Trim(project.ProjectFile);
    const FileStamp seen = StampOf(platform::FullPathName(file));
    std::string bytes;
    if (file.empty() || !platform::ReadWholeFile(file, bytes)) {
        ShowError(mainWindow, OpenFailureText);
        return 0;
    }
    ByteReader in(bytes);
    const auto refuse = [&](const std::string& why) {
        const std::string text = std::string(CorruptFileText) + "\n" + why + " (" + std::to_string(bytes.size()) +
                                 " bytes, in the older binary layout)";
        ShowError(mainWindow, text.c_str());
        return 0;
    };
    if (!in.Text(project.PROJECT_NAME) || !in.Skip(TextLength) || !in.Text(project.BATCH_FILE))
        return refuse("The file ends within its header");
    TakeFolderOf(file, project);
    if (std::string why; !ReadLegacySimulations(in, project, why)) {
        why.front() = static_cast<char>(std::toupper(static_cast<unsigned char>(why.front())));
        return refuse(why);
    }
    project.FileSeen = seen;
    project.SavedImage = ProjectImage(project);
    return 1;
}

}  // namespace tidra::app
