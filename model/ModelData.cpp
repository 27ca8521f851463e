/*
 * Reads the settings of a model run from a keyword file, and the list of nested models from the
 * tree file. The tree is kept in one state for the whole process: the first call of
 * Allocate_And_Read_Tree loads it, and each call then takes the next line, giving one model its
 * name and telling whether a son or a brother follows. Models must therefore ask in the order of
 * the lines. TreeFolders parses the same file with the same line rules but neither uses nor
 * changes that state.
 */
#include "model/ModelData.h"

#include "foundation/EnterDataErrors.h"
#include "foundation/OutputTime.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "platform/FileUnits.h"

#include <cmath>
#include <fstream>

namespace ModuleModel {

using namespace ModuleEnterData;
using tidra::ScopeExit;
using tidra::Stop;

namespace {

constexpr const char* Client = "ModuleModel";

// Builds a look-up over the whole file with no default; a caller that wants one adds it to the
// result before using it.
template <class T>
GetDataOptions<T> KeywordLookUp(const char* keyword) {
    GetDataOptions<T> options;
    options.SearchType = FromFile;
    options.Keyword = keyword;
    options.Client = Client;
    return options;
}

// The tree of the process.
struct TreeState {
    // Set even when no file was found, so later calls do not look for it again.
    bool Read = false;          // the tree has been read
    bool Exists = false;        // "tree.dat" was found
    std::vector<std::string> Lines;  // the buffer: one line of 128 characters per model
    int Count = 0;
    // The next line to hand out, counted from 1; past Count, LineAt gives a blank line.
    int Pointer = 1;
};
TreeState& Tree() {
    static TreeState tree;
    return tree;
}

// One free-form text value from the lines that nextLine gives: leading blanks
// skipped, ended by a blank, comma or slash unless quoted (a doubled mark
// inside stands for one); blank lines are skipped. False at the end of the file.
template <class NextLine>
bool ReadTextValue(NextLine& nextLine, std::string& value) {
    std::string line;
    for (;;) {
        if (!nextLine(line)) return false;
        // Only the blank character is skipped here, so a tab would begin a value.
        const std::size_t start = line.find_first_not_of(' ');
        if (start == std::string::npos) continue;
        value.clear();
        const char first = line[start];
        if (first == '\'' || first == '"') {
            for (std::size_t i = start + 1; i < line.size(); ++i) {
                if (line[i] == first) {
                    // A doubled mark adds one mark and skips its twin: 'it''s' gives it's. Without
                    // a closing mark the value runs to the end of the line.
                    if (i + 1 < line.size() && line[i + 1] == first) {
                        value += first;
                        ++i;
                        continue;
                    }
                    break;
                }
                value += line[i];
            }
        } else {
            // An unquoted slash ends the value, so +a/b yields +a, while '+a/b' in quotes keeps
            // the whole path. Whatever follows the value on its line is dropped, because the next
            // call starts with a new line.
            const std::size_t end = line.find_first_of(" ,/", start);
            value = line.substr(start, end == std::string::npos ? std::string::npos : end - start);
        }
        value = tidra::CutPad(value, ModelNameLength);
        return true;
    }
}

// The first line of the file whose keyword is Keyword (as a look-up finds
// it), from 1; 0 when none holds it.
int KeywordLineNumber(EnterDataHandle data, std::string_view Keyword) {
    if (!data) return 0;
    for (int n = 1; n <= data->BufferSize; ++n) {
        const std::string_view line = data->Line(n);
        // The keyword is what stands before the first colon, without trailing blanks; a line with
        // no colon is passed over.
        const std::size_t colon = line.find(':');
        if (colon != std::string_view::npos && CompareKeyword(tidra::TrimRight(line.substr(0, colon)), Keyword))
            return n;
    }
    return 0;
}

// The model lines of a tree file, read through nextLine: two lines of title,
// then one line for each model, up to the first value that is not one.
template <class NextLine>
std::vector<std::string> TreeModelLines(NextLine& nextLine) {
    std::vector<std::string> lines;
    std::string value;
    // The titles are read as values too, so blank lines before or between them do not count. A
    // file that ends within the titles gives an empty list.
    bool more = ReadTextValue(nextLine, value) && ReadTextValue(nextLine, value);
    while (more && ReadTextValue(nextLine, value)) {
        // A quoted value may begin with blanks, which would hide the plus sign from the test
        // below. The padding also ensures that there is a first character to test.
        value = tidra::CutPad(tidra::TrimLeft(value), ModelNameLength);
        if (value[0] != '+') break;
        lines.push_back(value);
    }
    return lines;
}

std::string LineAt(int p) {
    const TreeState& tree = Tree();
    // A blank line has level 0, which ParseTreeLine takes as no model, so running past the end
    // needs no check there.
    if (p < 1 || p > tree.Count) return std::string(ModelNameLength, ' ');
    return tree.Lines[static_cast<std::size_t>(p - 1)];
}

}  // namespace

// The order is a contract: position i pairs a switch with SwitchKeywords[i] and SwitchLines[i],
// and SetModelDefaults turns on the first six by position. The pointers lead into the record and
// must not outlive it.
std::array<bool*, ModuleSwitchCount> ModuleSwitches(ModelRecord& m) {
    return {&m.HYDRODYNAMIC,      &m.BOTTOM,        &m.SURFACE,      &m.GEOMETRY,
            &m.WATERPROPERTIES,   &m.TURBULENCE,    &m.DISCHARGES,   &m.ASSIMILATION,
            &m.LAGRANGEANE,       &m.HYDRODYNAMIC_FILE, &m.WATER_QUALITY, &m.SOIL,
            &m.SEDIMENT_PROPERTIES, &m.CONSOLIDATION, &m.TURBINE,     &m.SEDIMENT_QUALITY};
}

std::array<bool, ModuleSwitchCount> ModuleSwitchValues(const ModelRecord& model) {
    std::array<bool, ModuleSwitchCount> values{};
    // The const is cast away only to share the one list of members; the switches are read here and
    // not written.
    auto switches = ModuleSwitches(const_cast<ModelRecord&>(model));
    for (int i = 0; i < ModuleSwitchCount; ++i) values[static_cast<std::size_t>(i)] = *switches[static_cast<std::size_t>(i)];
    return values;
}

void ReadKeywords(ModelRecord& Model, std::string_view FileName) {
    int stat = tidra::SUCCESS_;
    Model.ObjEnterData = nullptr;
    ConstructEnterData(FileName, Model.ObjEnterData, nullptr, 1, &stat);
    if (stat != tidra::SUCCESS_) Stop("Subroutine ReadKeywords; Module ModuleModel. ERR02.");
    // A stop below still frees the keyword file.
    ScopeExit release([&] {
        // After a normal end the handle is already null, so this does nothing and the file is not
        // released twice.
        if (Model.ObjEnterData) {
            int ignored = 0;
            KillEnterData(Model.ObjEnterData, &ignored);
            Model.ObjEnterData = nullptr;
        }
    });

    int found = 0;
    GetData(Model.BeginTime, Model.ObjEnterData, found, KeywordLookUp<ModuleTime::DateTime>("START"), &stat);
    if (stat != tidra::SUCCESS_) Stop("Subroutine ReadKeywords; Module ModuleModel. ERR03.");
    // START and END are compulsory: a file without one of them stops, while a missing DT below
    // does not.
    if (found == 0) Stop("Subroutine ReadKeywords; Module ModuleModel. ERR03a.");

    GetData(Model.EndTime, Model.ObjEnterData, found, KeywordLookUp<ModuleTime::DateTime>("END"), &stat);
    if (stat != tidra::SUCCESS_) Stop("Subroutine ReadKeywords; Module ModuleModel. ERR04.");
    if (found == 0) Stop("Subroutine ReadKeywords; Module ModuleModel. ERR04a.");

    GetData(Model.DT, Model.ObjEnterData, found, KeywordLookUp<float>("DT"), &stat);
    if (stat != tidra::SUCCESS_) Stop("Subroutine ReadKeywords; Module ModuleModel. ERR05.");

    auto variable = KeywordLookUp<bool>("VARIABLEDT");
    variable.Default = false;
    GetData(Model.VariableDT, Model.ObjEnterData, found, variable, &stat);
    // Remembers where the keyword stands in the file; 0 tells that the file does not hold it.
    Model.VariableDTLine = KeywordLineNumber(Model.ObjEnterData, "VARIABLEDT");

    std::string splitting;
    auto splittingOptions = KeywordLookUp<std::string_view>("SPLITTING");
    splittingOptions.Default = "Double_Splitting";
    GetData(splitting, ModelNameLength, Model.ObjEnterData, found, splittingOptions, &stat);
    if (stat != tidra::SUCCESS_) Stop("Subroutine ReadKeywords; Module ModuleModel. ERR05.");
    // Both sides are padded to one length, so trailing blanks do not matter, but the spelling and
    // case of the choice must match exactly.
    splitting = tidra::CutPad(tidra::TrimLeft(splitting), ModelNameLength);
    if (splitting == tidra::CutPad("No_Splitting", ModelNameLength)) {
        Model.SplittingDivisor = 1.0f;
    } else if (splitting == tidra::CutPad("Double_Splitting", ModelNameLength)) {
        Model.SplittingDivisor = 2.0f;
    } else {
        NameRefusedChoice("SPLITTING", "No_Splitting, Double_Splitting");
        ReportError(FATAL, INTERNAL, "ReadKeywords - ModuleModel - ERR05a.");
    }

    auto switches = ModuleSwitches(Model);
    for (int i = 0; i < ModuleSwitchCount; ++i) {
        const auto index = static_cast<std::size_t>(i);
        GetData(*switches[index], Model.ObjEnterData, found, KeywordLookUp<bool>(SwitchKeywords[index]), &stat);
        Model.SwitchLines[index] = KeywordLineNumber(Model.ObjEnterData, SwitchKeywords[index]);
        if (stat != tidra::SUCCESS_) {
            // The first nine switches share ERR09; from the tenth on the code follows the
            // position, so i = 9 gives ERR10 and i = 15 gives ERR16.
            const std::string code = i < 9 ? "ERR09" : "ERR" + std::to_string(i + 1);
            ReportError(FATAL, KEYWORD, "Subroutine ReadKeywords; Module ModuleModel. " + code);
        }
    }

    KillEnterData(Model.ObjEnterData, &stat);
    if (stat != tidra::SUCCESS_) Stop("Subroutine ReadKeywords; Module ModuleModel. ERR07.");
    Model.ObjEnterData = nullptr;
}

// The defaults describe a run of one hour with both splitting halves, and only the first six
// switches of the list on.
void SetModelDefaults(ModelRecord& Model) {
    Model.DT = 10.0f;
    ModuleTime::SetDateInteger(Model.BeginTime, 2000, 1, 1, 0, 0, 0);
    ModuleTime::SetDateInteger(Model.EndTime, 2000, 1, 1, 1, 0, 0);
    Model.SplittingDivisor = 2.0f;
    auto switches = ModuleSwitches(Model);
    for (int i = 0; i < ModuleSwitchCount; ++i) *switches[static_cast<std::size_t>(i)] = i < 6;
}

// Returns what is left of the period after whole steps, or 0 when the steps fit. A period of 3605
// with DT 10 leaves 5 and misses 5.
float StepsRemainder(const ModelRecord& Model, float* Missing) {
    const float period = static_cast<float>(Model.EndTime - Model.BeginTime);
    const float rest = std::fmod(period, Model.DT);
    const float missing = Model.DT - rest;
    // Written before the tolerance is applied: a period of 3600 with DT 10 returns 0 yet gives
    // Missing = 10, a full step. Judge the fit by the returned value.
    if (Missing) *Missing = missing;
    // Rounding can leave a remainder just under DT as well as just over zero, so closeness is
    // tested at both ends.
    return rest >= 1.0e-5f && missing >= 1.0e-5f ? rest : 0.0f;
}

// ---------------------------------------------------------------------------
// The model tree.

int TreeLineLevel(std::string_view Line) {
    int level = 0;
    while (static_cast<std::size_t>(level) < Line.size() && Line[static_cast<std::size_t>(level)] == '+') ++level;
    return level;
}

std::string TreeLinePath(std::string_view Line, int Level) {
    // The cut is held between 0 and the length of the line, because substr throws for a start past
    // the end.
    const auto cut = std::min(Line.size(), static_cast<std::size_t>(std::max(Level, 0)));
    return tidra::CutPad(Line.substr(cut), ModelNameLength);
}

void ReadTree() {
    TreeState& tree = Tree();
    tree.Lines.clear();
    tree.Count = 0;
    // A missing tree file is no error; it leaves the list empty and the caller falls back to a
    // single model.
    tree.Exists = platform::FileExists(TreeFileName);
    if (!tree.Exists) return;

    int unit = 0;
    int stat = tidra::SUCCESS_;
    UnitsManager(unit, 1, &stat);
    if (stat != tidra::SUCCESS_ ||
        !platform::OpenUnit(unit, TreeFileName, platform::FileStatus::Old, platform::FileAction::Read)) {
        ReportError(FATAL, INTERNAL, "ReadTree; ModuleModel. ERR01");
    }
    {
        ScopeExit drop([&] {
            // Guards the reading below; the connection is checked first so that a unit already
            // closed is not closed again.
            if (platform::IsUnitConnected(unit)) platform::CloseUnit(unit);
        });
        auto nextLine = [unit](std::string& line) { return platform::ReadUnitLine(unit, line); };
        // Every model line is kept: the buffer grows with the tree.
        tree.Lines = TreeModelLines(nextLine);
        tree.Count = static_cast<int>(tree.Lines.size());
        drop.Release();
    }
    UnitsManager(unit, 0, &stat);
    if (stat != tidra::SUCCESS_) ReportError(FATAL, INTERNAL, "ReadTree; ModuleModel. ERR02");
}

// Both flags are only ever set to true, so the caller must pass them in as false. For the lines
// +a, ++b, ++c, +d: a has a son and a brother, b has a brother, c has neither.
void ParseTreeLine(ModelRecord& Model, bool& IsSon, bool& IsBrother) {
    TreeState& tree = Tree();
    const int p = tree.Pointer;
    const int level = TreeLineLevel(LineAt(p));
    // Neither the name nor the pointer changes here, so further calls past the last line have no
    // effect.
    if (level == 0) return;
    Model.Name = TreeLinePath(LineAt(p), level);
    if (p < tree.Count) {
        if (TreeLineLevel(LineAt(p + 1)) > level) IsSon = true;
        // Deeper lines are descendants and are skipped. The first line at the same level is a
        // brother; a shallower one closes the parent's group, so nothing after it can be.
        for (int q = p + 1; q <= tree.Count; ++q) {
            const int other = TreeLineLevel(LineAt(q));
            if (other <= level) {
                if (other == level) IsBrother = true;
                break;
            }
        }
    }
    tree.Pointer = p + 1;
}

void Allocate_And_Read_Tree(ModelRecord& Model, bool& IsSon, bool& IsBrother) {
    TreeState& tree = Tree();
    if (!tree.Read) {
        tree.Lines.reserve(MaxTreeModels);
        if (tree.Lines.capacity() < static_cast<std::size_t>(MaxTreeModels)) {
            ReportError(FATAL, INTERNAL, "Allocate_And_Read_Tree; ModuleModel. ERR01");
        }
        ReadTree();
        // Marked only after the reading has returned, so a read that was broken off is tried again
        // at the next call.
        tree.Read = true;
    }
    // A tree that lists no model counts as none.
    if (tree.Exists && tree.Count > 0) {
        ParseTreeLine(Model, IsSon, IsBrother);
    } else {
        Model.Name = tidra::CutPad("*", ModelNameLength);
    }
}

std::vector<std::string> TreeFolders() {
    // Opened as binary so that line ends arrive unchanged and the CR is removed in one place,
    // whatever the platform.
    std::ifstream file(platform::NativePath(TreeFileName), std::ios::binary);
    if (!file) return {};
    // Line by line as a unit reads them: a line end of CR LF is one.
    auto nextLine = [&file](std::string& line) {
        if (!std::getline(file, line)) return false;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return true;
    };
    std::vector<std::string> folders;
    for (const std::string& line : TreeModelLines(nextLine)) {
        const std::string folder = tidra::TrimRight(TreeLinePath(line, TreeLineLevel(line)));
        // A line of plus signs alone names no folder and is left out, so this list can be shorter
        // than the count of models. The order of the file is kept, and so are repeated names.
        if (!folder.empty()) folders.push_back(folder);
    }
    return folders;
}

int NumberOfModels() { return Tree().Count; }
// Tells what the last reading found, not what is on disk now; before the first reading it is
// false.
bool TreeFileExists() { return Tree().Exists; }
// Also puts the pointer back to 1 and clears the read mark, so the next Allocate_And_Read_Tree
// loads the file afresh.
void ResetModelTree() { Tree() = TreeState{}; }

}  // namespace ModuleModel
