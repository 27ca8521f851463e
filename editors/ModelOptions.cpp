#include "editors/ModelOptions.h"

#include "editors/DataFileWriting.h"
#include "editors/DialogFields.h"
#include "editors/HydrodynamicFile.h"
#include "editors/ModuleDialogTools.h"
#include "foundation/EnterDataWriters.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "platform/Controls.h"
#include "platform/FileUnits.h"

#include <functional>
#include <memory>
#include <sstream>
#include <vector>

namespace ModelEditor {

using namespace platform;
using ModuleModel::ModelRecord;

namespace {

ModelDialogState* Current = nullptr;
ModuleDialogTools::TabDialogHeader TabHeader;

// Creates the state with a fresh working copy for the length of one call.
class StateScope {
public:
    StateScope(const std::string& fileName, HINSTANCE instance) : state_(std::make_unique<ModelDialogState>()) {
        state_->Working.Header.Users = 1;
        state_->FileName = tidra::CutPad(fileName, 256);
        state_->Instance = instance;
        Current = state_.get();
    }
    ~StateScope() { Current = nullptr; }
    StateScope(const StateScope&) = delete;
    StateScope& operator=(const StateScope&) = delete;
    ModelDialogState& State() { return *state_; }

private:
    std::unique_ptr<ModelDialogState> state_;
};

const ModuleDialogTools::DateControls StartControls{1105, 1107, 1108, 1109, 1110, 1111};
const ModuleDialogTools::DateControls EndControls{1114, 1115, 1116, 1117, 1118, 1119};

const std::vector<ModuleDialogTools::TabPage>& Pages() {
    static const std::vector<ModuleDialogTools::TabPage> pages = {
        {"Time Options", 110, ModelTimeOptionsPageProc}, {"Associated Models", 111, ModelAssociatedModelsPageProc}};
    return pages;
}

const std::vector<std::function<void(HWND)>>& Savers() {
    static const std::vector<std::function<void(HWND)>> savers = {SaveModelTimeOptionsPage,
                                                                  SaveModelAssociatedModelsPage};
    return savers;
}

bool ValidDate(const ModuleTime::DateTime& t) {
    const auto whole = [](float v) { return v == static_cast<float>(static_cast<int>(v)); };
    for (int i = 0; i < 6; ++i)
        if (!(t[i] >= 0.0f && t[i] < 1.0e7f) || !whole(t[i])) return false;
    // The file's date field holds a year of four digits.
    if (t.Year > 9999.0f) return false;
    const int year = static_cast<int>(t.Year), month = static_cast<int>(t.Month);
    if (month < 1 || month > 12) return false;
    static constexpr int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    const int inMonth = days[month - 1] + (month == 2 && leap ? 1 : 0);
    return t.Day >= 1 && t.Day <= static_cast<float>(inMonth) && t.Hour <= 23 && t.Minute <= 59 && t.Second <= 59;
}

// The EVOLUTION of a hydrodynamic data file as the hydrodynamic editor reads
// it; 0 when the reader refuses the file.
int HydrodynamicEvolution(const std::string& file) {
    try {
        HydrodynamicEditor::HydrodynamicStateScope scope(tidra::TrimRight(file));
        scope.Load();
        return scope.State().WorkingObject->EVOLUTION;
    } catch (const tidra::StopError&) {
        return 0;
    }
}

}  // namespace

ModelDialogState* CurrentModelState() { return Current; }

std::string CheckModelOptions(const ModelRecord& m, const std::string& hydrodynamicFile) {
    if (!ValidDate(m.BeginTime)) return InvalidStartText;
    if (!ValidDate(m.EndTime)) return InvalidEndText;
    if (!(m.EndTime > m.BeginTime)) return EndNotAfterStartText;
    if (!(m.DT > 0.0f)) return TimeStepText;
    // The model refuses a run that its time steps do not fill (unless the
    // step may vary).
    float missing = 0.0f;
    if (const float rest = ModuleModel::StepsRemainder(m, &missing); rest > 0.0f && !m.VariableDT) {
        std::ostringstream why;
        const float period = static_cast<float>(m.EndTime - m.BeginTime);
        why << "The run, " << period << " s from the start to the end, must last a whole number of time steps: a Time "
            << "Step of " << m.DT << " s leaves " << rest << " s over. Shorten the run by " << rest
            << " s, lengthen it by " << missing << " s, or take a Time Step that divides " << period << " s.";
        return why.str();
    }
    if (m.SplittingDivisor == 1.0f && HydrodynamicEvolution(hydrodynamicFile) == ModuleHydrodynamic::Solve_Equations)
        return SplittingText;
    return {};
}

void ModelDialog(HINSTANCE instance, HWND parent, const std::string& fileName, std::string& runName, int& okFlag,
                 const std::string& hydrodynamicFile) {
    okFlag = 0;
    StateScope scope(fileName, instance);
    ModelRecord& working = scope.State().Working;
    working.Name = tidra::CutPad(runName.substr(0, std::min<std::size_t>(runName.size(), 128)), 128);
    const std::string file = tidra::TrimRight(fileName);
    if (FileExists(file)) {
        ModuleModel::ReadKeywords(working, file);
    } else {
        ModuleModel::SetModelDefaults(working);
    }
    scope.State().HydrodynamicFile = hydrodynamicFile;
    if (DialogBoxParam(instance, "MODEL_DIALOG", parent, ModelDlgProc, 0) != 1) return;
    try {
        WriteModelDataFile();
    } catch (const tidra::StopError&) {
        MessageBox(parent, ("Cant write file " + file).c_str(), "Error", MB_OK | MB_ICONERROR);
        return;
    }
    runName = tidra::CutPad(working.Name, 256);
    okFlag = 1;
}

void InitModelTabs(HWND dialog) {
    ModuleDialogTools::InitTabs(dialog, TabHeader, IDC_MODEL_TABS, Pages(), Current->Instance);
}

void ShowModelTabPage(HWND dialog) { ModuleDialogTools::ShowTabPage(dialog, Pages(), Current->Instance); }

INT_PTR ModelDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return ModuleDialogTools::TabDialogProc(dialog, message, wParam, lParam,
                                            {.Header = TabHeader,
                                             .TabControl = IDC_MODEL_TABS,
                                             .Pages = Pages(),
                                             .Instance = Current->Instance,
                                             .Savers = Savers(),
                                             .Accept = [](HWND dialog) {
                                                 const std::string refused =
                                                     CheckModelOptions(Current->Working, Current->HydrodynamicFile);
                                                 if (!refused.empty())
                                                     MessageBox(dialog, refused.c_str(), "Error", MB_OK | MB_ICONERROR);
                                                 return refused.empty();
                                             }});
}

INT_PTR ModelTimeOptionsPageProc(HWND page, UINT message, WPARAM, LPARAM) {
    if (message != WM_INITDIALOG) return FALSE;
    ModuleDialogTools::PlaceTabPage(page);
    const ModelRecord& m = Current->Working;
    SetDlgItemText(page, IDC_RUN_NAME, tidra::TrimRight(m.Name).c_str());
    ModuleDialogTools::SetDlgDate(page, StartControls, m.BeginTime);
    ModuleDialogTools::SetDlgDate(page, EndControls, m.EndTime);
    Current->ShownDT = ModuleDialogTools::ShowDlgReal(page, IDC_DT, m.DT);
    ModuleDialogTools::SetDlgCheck(page, IDC_VARIABLE_DT, m.VariableDT);
    ModuleDialogTools::SetDlgCheck(page, IDC_NO_SPLITTING, m.SplittingDivisor == 1.0f);
    ModuleDialogTools::SetDlgCheck(page, IDC_DOUBLE_SPLITTING, m.SplittingDivisor != 1.0f);
    return TRUE;
}

INT_PTR ModelAssociatedModelsPageProc(HWND page, UINT message, WPARAM, LPARAM) {
    if (message != WM_INITDIALOG) return FALSE;
    ModuleDialogTools::PlaceTabPage(page);
    const auto values = ModuleModel::ModuleSwitchValues(Current->Working);
    for (const SwitchBox& box : SwitchBoxes)
        ModuleDialogTools::SetDlgCheck(page, box.Control, values[static_cast<std::size_t>(box.Switch)]);
    return TRUE;
}

void SaveModelTimeOptionsPage(HWND page) {
    ModelRecord& m = Current->Working;
    const std::string name = WindowText(GetDlgItem(page, IDC_RUN_NAME));
    const std::string cut = name.substr(0, std::min<std::size_t>(name.find('\0'), 127));
    m.Name = tidra::CutPad(tidra::AdjustLeft(cut), 128);
    ModuleDialogTools::ReadDlgDate(page, StartControls, "Start", m.BeginTime);
    ModuleDialogTools::ReadDlgDate(page, EndControls, "End", m.EndTime);
    ModuleDialogTools::ReadChangedDlgReal(page, IDC_DT, "Time Step (s)", Current->ShownDT, m.DT);
    ModuleDialogTools::GetDlgCheck(page, IDC_VARIABLE_DT, m.VariableDT);
    bool none = false;
    ModuleDialogTools::GetDlgCheck(page, IDC_NO_SPLITTING, none);
    m.SplittingDivisor = none ? 1.0f : 2.0f;
}

void SaveModelAssociatedModelsPage(HWND page) {
    auto switches = ModuleModel::ModuleSwitches(Current->Working);
    for (const SwitchBox& box : SwitchBoxes)
        ModuleDialogTools::GetDlgCheck(page, box.Control, *switches[static_cast<std::size_t>(box.Switch)]);
}

void WriteModelDataFile() {
    const ModelRecord& m = Current->Working;
    ModuleDialogTools::WriteDataFile(tidra::TrimRight(Current->FileName), [&](int unit) {
        using namespace ModuleEnterData;
        WriteTextLine(unit, " Model data file. DO NOT EDIT");
        WriteDataLineTime(unit, "START", m.BeginTime);
        WriteDataLineTime(unit, "END", m.EndTime);
        ModuleDialogTools::WriteKeptReal(unit, "DT", m.DT, ModuleDialogTools::FittingFixedFormat(m.DT, 8, 2));
        WriteDataLineLogical(unit, "VARIABLEDT", m.VariableDT);
        WriteDataLineString(unit, "SPLITTING",
                            std::string_view(m.SplittingDivisor == 2.0f ? "Double_Splitting" : "No_Splitting"));
        const auto values = ModuleModel::ModuleSwitchValues(m);
        for (int i = 0; i < ModuleModel::ModuleSwitchCount; ++i)
            WriteDataLineLogical(unit, ModuleModel::SwitchKeywords[static_cast<std::size_t>(i)],
                                 values[static_cast<std::size_t>(i)]);
    });
}

void CopyModelDataFile(const std::string& source, const std::string& target, int childFlag) {
    StateScope scope(source, nullptr);
    ModelRecord& m = scope.State().Working;
    ModuleModel::ReadKeywords(m, tidra::TrimRight(source));
    if (childFlag == 1) {
        m.BeginTime = m.EndTime;
        m.EndTime = ModuleTime::TimePlusSeconds(m.EndTime, 3600.0f);
    }
    scope.State().FileName = tidra::CutPad(target, 256);
    WriteModelDataFile();
}

void GetModelFileModules(const std::string& fileName, std::array<bool, ModuleModel::ModuleSwitchCount>& modules) {
    StateScope scope(fileName, nullptr);
    ModuleModel::ReadKeywords(scope.State().Working, tidra::TrimRight(fileName));
    const auto values = ModuleModel::ModuleSwitchValues(scope.State().Working);
    static constexpr int order[ModuleModel::ModuleSwitchCount] = {0, 3, 4, 5, 6, 7, 8, 1, 2, 9, 10, 11, 12, 13, 14, 15};
    for (int i = 0; i < ModuleModel::ModuleSwitchCount; ++i)
        modules[static_cast<std::size_t>(i)] = values[static_cast<std::size_t>(order[i])];
}

}  // namespace ModelEditor
