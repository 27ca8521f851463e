#include "editors/HydrodynamicFileEditor.h"

#include "editors/DataFileWriting.h"
#include "editors/DialogFields.h"
#include "editors/ModuleDialogTools.h"
#include "foundation/EnterDataReader.h"
#include "foundation/EnterDataWriters.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "platform/Controls.h"
#include "platform/FileUnits.h"
#include "platform/Services.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

namespace HydrodynamicFileEditor {

using namespace platform;
using ModuleHydrodynamicFile::HydrodynamicFileObject;
using ModuleHydrodynamicFile::PathWidth;
using ModuleHydrodynamicFile::UnsetInt;
using ModuleHydrodynamicFile::UnsetReal;

namespace {

HydrodynamicFileDialogState* Current = nullptr;

HydrodynamicFileObject& Working() { return Current->WorkingObject; }

void Enable(HWND dialog, std::initializer_list<int> controls, bool enable) {
    for (int c : controls) EnableWindow(GetDlgItem(dialog, c), enable ? TRUE : FALSE);
}
bool Checked(HWND dialog, int button) { return IsDlgButtonChecked(dialog, button) == BST_CHECKED; }

// A path not yet given: the record's or the reader's marks, or blanks.
bool UnsetPath(std::string_view path) {
    const std::string t = tidra::Trim(path);
    return t.empty() || t == "********************" || t == "************";
}
// Paths show trimmed; the marks show as an empty edit.
void ShowPath(HWND dialog, int control, const std::string& path) {
    SetDlgItemText(dialog, control, UnsetPath(path) ? "" : tidra::Trim(path).c_str());
}
// The edit's text as a path: moved left past leading blanks, trailing blanks dropped.
std::string EditPath(HWND dialog, int control) {
    const std::string text = WindowText(GetDlgItem(dialog, control));
    return tidra::Trim(text.substr(0, std::min<std::size_t>(text.find('\0'), 255)));
}
void ShowUnsigned(HWND dialog, int control, int value) {
    if (value == UnsetInt)
        SetDlgItemText(dialog, control, "");
    else
        SetDlgItemInt(dialog, control, static_cast<UINT>(value), FALSE);
}
int ReadUnsigned(HWND dialog, int control) {
    int value = 0;
    ModuleDialogTools::ReadWholeInteger(WindowText(GetDlgItem(dialog, control)), value, false);
    return value;
}
// A whole number above 0, or nothing.
std::optional<int> ReadBound(HWND dialog, int control) {
    const int value = ReadUnsigned(dialog, control);
    if (value == 0 || value > 99999999) return std::nullopt;
    return value;
}
// A real written with "(f8.2)": from -9999.99 to 99999.99 once rounded.
bool FitsF82(float value) {
    const double rounded = std::round(static_cast<double>(value) * 100.0) / 100.0;
    return std::isfinite(value) && rounded >= -9999.99 && rounded <= 99999.99;
}
std::string CellsShown(float cells) {
    if (cells == UnsetReal) return "";
    if (cells == std::trunc(cells) && std::fabs(cells) < 1.0e9f) return std::to_string(static_cast<long long>(cells));
    return tidra::Trim(ModuleDialogTools::FormatDialogReal(cells));
}
// A real as the OK will read it: the shown value while its text is unchanged,
// otherwise the text read whole.
std::optional<float> RealEntered(HWND dialog, int control, const std::string& shown, float value) {
    const std::string text = WindowText(GetDlgItem(dialog, control));
    if (tidra::Trim(text) == tidra::Trim(shown) && !tidra::Trim(shown).empty()) return value;
    if (ModuleDialogTools::ReadWholeReal(text, value) != ModuleDialogTools::FieldRead::Read) return std::nullopt;
    return value;
}
std::optional<float> CellsEntered(HWND dialog) {
    return RealEntered(dialog, IDC_CELLS, Current->ShownCells, Working().N_ITEGRATION_CELLS);
}
std::optional<float> DTEntered(HWND dialog) {
    return RealEntered(dialog, IDC_DT, Current->ShownDT, Working().DT_HYDROFILE);
}

// Every number field that OK reads, read whole; a refusal is kept for the
// first that does not read.
void ReadNumberFields(HWND dialog) {
    using namespace ModuleDialogTools;
    int whole = 0;
    float real = 0.0f;
    if (Checked(dialog, IDC_INPUT)) ReadDlgInteger(dialog, IDC_IN_VERSION, "Version of the Input File", whole);
    if (!Checked(dialog, IDC_OUTPUT)) return;
    std::string shown = Current->ShownDT;
    if (!shown.empty()) ReadChangedDlgReal(dialog, IDC_DT, "DT Output File", shown, real);
    else ReadDlgReal(dialog, IDC_DT, "DT Output File", real);
    ReadDlgInteger(dialog, IDC_OUT_VERSION, "Version of the Output File", whole);
    if (Checked(dialog, IDC_SPACE_INTEGRATION)) {
        shown = Current->ShownCells;
        if (!shown.empty()) ReadChangedDlgReal(dialog, IDC_CELLS, "Integration Cells", shown, real);
        else ReadDlgReal(dialog, IDC_CELLS, "Integration Cells", real);
    }
    if (Checked(dialog, IDC_WINDOW))
        for (const auto& [control, name] : {std::pair{IDC_ILB, "ILB"}, std::pair{IDC_IUB, "IUB"},
                                            std::pair{IDC_JLB, "JLB"}, std::pair{IDC_JUB, "JUB"}})
            ReadDlgInteger(dialog, control, name, whole);
}

void Pick(HWND dialog, ModuleDialogTools::PickerCall call, const char* title, const char* filter, std::string& path,
          int& confirmed) {
    ModuleDialogTools::PickFile(dialog, Current->Instance, call, title, filter, path, confirmed);
}

void Browse(HWND dialog, void (*picker)(HWND, std::string&, int&), int edit) {
    std::string path;
    int confirmed = 0;
    picker(dialog, path, confirmed);
    if (confirmed != 0) SetDlgItemText(dialog, edit, tidra::Trim(path).c_str());
}

constexpr char BinFilter[] = "BIN Files (*.bin)\0*.bin\0All Files (*.*)\0*.*\0";
using ModuleDialogTools::DatFilter;

}  // namespace

HydrodynamicFileDialogState* CurrentHydrodynamicFileState() { return Current; }

HydrodynamicFileStateScope::HydrodynamicFileStateScope(const std::string& fileName, HINSTANCE instance)
    : state_(std::make_unique<HydrodynamicFileDialogState>()) {
    HydrodynamicFileObject& w = state_->WorkingObject;
    w = ModuleHydrodynamicFile::DefaultHydrodynamicFile();
    w.Header.Users = 1;
    state_->FileName = tidra::CutPad(fileName, 256);
    state_->Instance = instance;
    Current = state_.get();
}

HydrodynamicFileStateScope::~HydrodynamicFileStateScope() {
    if (state_->WorkingObject.ObjEnterData) ModuleEnterData::KillEnterData(state_->WorkingObject.ObjEnterData);
    Current = nullptr;
}

void HydrodynamicFileStateScope::Load() {
    HydrodynamicFileObject& w = state_->WorkingObject;
    const std::string file = tidra::TrimRight(state_->FileName);
    if (!FileExists(file)) return;
    int stat = -1;
    ModuleEnterData::ConstructEnterData(file, w.ObjEnterData, nullptr, 1, &stat);
    if (stat == tidra::SUCCESS_) ModuleHydrodynamicFile::HydrodynamicFileOptions(w, 1);
    if (w.ObjEnterData) ModuleEnterData::KillEnterData(w.ObjEnterData);
}

std::string PathTooLongText(const char* keyword) {
    return std::string(keyword) + ": the path is longer than 128 characters";
}

void HydrodynamicFileDialog(HINSTANCE instance, HWND parent, const std::string& fileName) {
    HydrodynamicFileStateScope scope(fileName, instance);
    scope.Load();
    DialogBoxParam(instance, "HYDRODYNAMIC_FILE", parent, HydrodynamicFileDlgProc, 0);
}

INT_PTR HydrodynamicFileDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        InitHydrodynamicFileControls(dialog);
        return TRUE;
    }
    if (message != WM_COMMAND) return FALSE;
    HydrodynamicFileObject& w = Working();
    switch (LOWORD(wParam)) {
        case IDC_INPUT:
            w.INPUT = Checked(dialog, IDC_INPUT);
            SetHydrodynamicFileInputControls(dialog);
            return TRUE;
        case IDC_OUTPUT:
            w.OUTPUT = Checked(dialog, IDC_OUTPUT);
            SetHydrodynamicFileOutputControls(dialog);
            return TRUE;
        case IDC_WINDOW:
            w.WINDOW = Checked(dialog, IDC_WINDOW);
            SetHydrodynamicFileWindowControls(dialog);
            return TRUE;
        case IDC_SPACE_INTEGRATION:
            w.SPACE_INTEGRATION = Checked(dialog, IDC_SPACE_INTEGRATION);
            SetHydrodynamicFileSpaceControls(dialog);
            return TRUE;
        case IDC_IN_BROWSE: Browse(dialog, GetHydrodynamicInputFileName, IDC_IN_FIELD); return TRUE;
        case IDC_OUT_BROWSE: Browse(dialog, GetHydrodynamicOutputFileName, IDC_OUT_FIELD); return TRUE;
        case IDC_BATIM_BROWSE: Browse(dialog, GetNewBathymetryFileName, IDC_NEW_BATIM); return TRUE;
        case IDOK: {
            ModuleDialogTools::TakeFieldRefusal();
            ReadNumberFields(dialog);
            if (ModuleDialogTools::ReportFieldRefusal(dialog)) return TRUE;
            if (const std::string refused = CheckHydrodynamicFileControls(dialog); !refused.empty()) {
                MessageBox(dialog, refused.c_str(), "Error", MB_OK | MB_ICONERROR);
                return TRUE;
            }
            ReadHydrodynamicFileControls(dialog);
            try {
                WriteHydrodynamicFileDataFile();
            } catch (const tidra::StopError&) {
                MessageBox(dialog, ("Cant write file " + tidra::TrimRight(Current->FileName)).c_str(), "Error",
                           MB_OK | MB_ICONERROR);
                return TRUE;
            }
            EndDialog(dialog, 1);
            return TRUE;
        }
        case IDCANCEL: EndDialog(dialog, 0); return TRUE;
        default: return FALSE;
    }
}

void InitHydrodynamicFileControls(HWND dialog) {
    SetHydrodynamicFileInputControls(dialog);
    SetHydrodynamicFileOutputControls(dialog);
}

void SetHydrodynamicFileInputControls(HWND dialog) {
    const HydrodynamicFileObject& w = Working();
    const std::initializer_list<int> controls = {IDC_BEGIN_END, IDC_M2_TIDE, IDC_IN_FIELD, IDC_IN_BROWSE, IDC_IN_VERSION};
    ModuleDialogTools::SetDlgCheck(dialog, IDC_INPUT, w.INPUT);
    Enable(dialog, controls, w.INPUT);
    if (!w.INPUT) return;
    if (w.IN_FILE_TYPE == ModuleHydrodynamicFile::BeginEnd_type || w.IN_FILE_TYPE == ModuleHydrodynamicFile::M2_Tide_type) {
        ModuleDialogTools::SetDlgCheck(dialog, IDC_BEGIN_END, w.IN_FILE_TYPE == ModuleHydrodynamicFile::BeginEnd_type);
        ModuleDialogTools::SetDlgCheck(dialog, IDC_M2_TIDE, w.IN_FILE_TYPE == ModuleHydrodynamicFile::M2_Tide_type);
    }
    ShowPath(dialog, IDC_IN_FIELD, w.IN_FIELD);
    ShowUnsigned(dialog, IDC_IN_VERSION, w.IN_FILE_VERSION);
}

void SetHydrodynamicFileOutputControls(HWND dialog) {
    const HydrodynamicFileObject& w = Working();
    ModuleDialogTools::SetDlgCheck(dialog, IDC_OUTPUT, w.OUTPUT);
    if (!w.OUTPUT) {
        Enable(dialog,
               {IDC_DT, IDC_CELLS, IDC_OUT_FIELD, IDC_OUT_BROWSE, IDC_WINDOW, IDC_TIME_INTEGRATION,
                IDC_SPACE_INTEGRATION, IDC_MAX_VAL, IDC_MEAN_VAL, IDC_NEW_BATIM, IDC_ILB, IDC_IUB, IDC_JLB, IDC_JUB,
                IDC_BATIM_BROWSE, IDC_OUT_VERSION},
               false);
        return;
    }
    Enable(dialog,
           {IDC_DT, IDC_OUT_FIELD, IDC_OUT_BROWSE, IDC_WINDOW, IDC_TIME_INTEGRATION, IDC_SPACE_INTEGRATION,
            IDC_OUT_VERSION},
           true);
    if (w.DT_HYDROFILE == UnsetReal) {
        SetDlgItemText(dialog, IDC_DT, "");
        Current->ShownDT.clear();
    } else {
        Current->ShownDT = ModuleDialogTools::ShowDlgReal(dialog, IDC_DT, w.DT_HYDROFILE);
    }
    ShowPath(dialog, IDC_OUT_FIELD, w.OUT_FIELD);
    ShowUnsigned(dialog, IDC_OUT_VERSION, w.OUT_FILE_VERSION);
    ModuleDialogTools::SetDlgCheck(dialog, IDC_TIME_INTEGRATION, w.TIME_INTEGRATION);
    SetHydrodynamicFileSpaceControls(dialog);
    SetHydrodynamicFileWindowControls(dialog);
}

void SetHydrodynamicFileSpaceControls(HWND dialog) {
    const HydrodynamicFileObject& w = Working();
    ModuleDialogTools::SetDlgCheck(dialog, IDC_SPACE_INTEGRATION, w.SPACE_INTEGRATION);
    if (!w.SPACE_INTEGRATION) {
        Enable(dialog, {IDC_CELLS, IDC_MAX_VAL, IDC_MEAN_VAL}, false);
        if (!w.WINDOW) Enable(dialog, {IDC_NEW_BATIM, IDC_BATIM_BROWSE}, false);
        return;
    }
    Enable(dialog, {IDC_CELLS, IDC_MAX_VAL, IDC_MEAN_VAL, IDC_NEW_BATIM, IDC_BATIM_BROWSE}, true);
    if (w.BAT_INTEGRATION_TYPE == ModuleHydrodynamicFile::MeanVal_Type ||
        w.BAT_INTEGRATION_TYPE == ModuleHydrodynamicFile::MaxVal_Type) {
        ModuleDialogTools::SetDlgCheck(dialog, IDC_MEAN_VAL, w.BAT_INTEGRATION_TYPE == ModuleHydrodynamicFile::MeanVal_Type);
        ModuleDialogTools::SetDlgCheck(dialog, IDC_MAX_VAL, w.BAT_INTEGRATION_TYPE == ModuleHydrodynamicFile::MaxVal_Type);
    }
    Current->ShownCells = CellsShown(w.N_ITEGRATION_CELLS);
    SetDlgItemText(dialog, IDC_CELLS, Current->ShownCells.c_str());
    ShowPath(dialog, IDC_NEW_BATIM, w.NEW_BATIM);
}

void SetHydrodynamicFileWindowControls(HWND dialog) {
    const HydrodynamicFileObject& w = Working();
    ModuleDialogTools::SetDlgCheck(dialog, IDC_WINDOW, w.WINDOW);
    if (!w.WINDOW) {
        Enable(dialog, {IDC_ILB, IDC_IUB, IDC_JLB, IDC_JUB}, false);
        if (!w.SPACE_INTEGRATION) Enable(dialog, {IDC_NEW_BATIM, IDC_BATIM_BROWSE}, false);
        return;
    }
    Enable(dialog, {IDC_ILB, IDC_IUB, IDC_JLB, IDC_JUB, IDC_NEW_BATIM, IDC_BATIM_BROWSE}, true);
    ShowUnsigned(dialog, IDC_ILB, w.WindowWorkSize.ILB);
    ShowUnsigned(dialog, IDC_IUB, w.WindowWorkSize.IUB);
    ShowUnsigned(dialog, IDC_JLB, w.WindowWorkSize.JLB);
    ShowUnsigned(dialog, IDC_JUB, w.WindowWorkSize.JUB);
    ShowPath(dialog, IDC_NEW_BATIM, w.NEW_BATIM);
}

std::string CheckHydrodynamicFileControls(HWND dialog) {
    const auto path = [&](int control, const char* keyword, const char* unset) -> std::string {
        const std::string p = EditPath(dialog, control);
        if (p.size() > PathWidth) return PathTooLongText(keyword);
        if (UnsetPath(p)) return unset;
        return {};
    };
    std::string refused;
    if (Checked(dialog, IDC_INPUT) && !(refused = path(IDC_IN_FIELD, "IN_FIELD", InFieldText)).empty()) return refused;
    if (!Checked(dialog, IDC_OUTPUT)) return {};
    if (!(refused = path(IDC_OUT_FIELD, "OUT_FIELD", OutFieldText)).empty()) return refused;
    const std::optional<float> dt = DTEntered(dialog);
    if (!dt || !(*dt > 0.0f) || !FitsF82(*dt) || std::round(*dt * 100.0f) <= 0.0f) return DTText;
    const bool space = Checked(dialog, IDC_SPACE_INTEGRATION);
    const bool window = Checked(dialog, IDC_WINDOW);
    if (space) {
        const std::optional<float> cells = CellsEntered(dialog);
        if (!cells || *cells < 1.0f || *cells != std::trunc(*cells) || !FitsF82(*cells)) return CellsText;
    }
    if (window) {
        const auto ilb = ReadBound(dialog, IDC_ILB), iub = ReadBound(dialog, IDC_IUB);
        const auto jlb = ReadBound(dialog, IDC_JLB), jub = ReadBound(dialog, IDC_JUB);
        if (!ilb || !iub || !jlb || !jub || *ilb > *iub || *jlb > *jub) return WindowBoundsText;
    }
    if ((space || window) && !(refused = path(IDC_NEW_BATIM, "NEW_BATIM", NewBatimText)).empty()) return refused;
    return {};
}

void ReadHydrodynamicFileControls(HWND dialog) {
    HydrodynamicFileObject& w = Working();
    const auto path = [&](int control) { return tidra::CutPad(EditPath(dialog, control), PathWidth); };
    w.INPUT = Checked(dialog, IDC_INPUT);
    if (w.INPUT) {
        if (Checked(dialog, IDC_BEGIN_END))
            w.IN_FILE_TYPE = ModuleHydrodynamicFile::BeginEnd_type;
        else if (Checked(dialog, IDC_M2_TIDE))
            w.IN_FILE_TYPE = ModuleHydrodynamicFile::M2_Tide_type;
        w.IN_FIELD = path(IDC_IN_FIELD);
        w.IN_FILE_VERSION = ReadUnsigned(dialog, IDC_IN_VERSION);
    }
    w.OUTPUT = Checked(dialog, IDC_OUTPUT);
    if (!w.OUTPUT) return;
    if (const auto dt = DTEntered(dialog)) w.DT_HYDROFILE = *dt;
    w.OUT_FIELD = path(IDC_OUT_FIELD);
    w.OUT_FILE_VERSION = ReadUnsigned(dialog, IDC_OUT_VERSION);
    w.TIME_INTEGRATION = Checked(dialog, IDC_TIME_INTEGRATION);
    w.SPACE_INTEGRATION = Checked(dialog, IDC_SPACE_INTEGRATION);
    if (w.SPACE_INTEGRATION) {
        if (const auto cells = CellsEntered(dialog)) w.N_ITEGRATION_CELLS = *cells;
        w.NEW_BATIM = path(IDC_NEW_BATIM);
        if (Checked(dialog, IDC_MAX_VAL))
            w.BAT_INTEGRATION_TYPE = ModuleHydrodynamicFile::MaxVal_Type;
        else if (Checked(dialog, IDC_MEAN_VAL))
            w.BAT_INTEGRATION_TYPE = ModuleHydrodynamicFile::MeanVal_Type;
    }
    w.WINDOW = Checked(dialog, IDC_WINDOW);
    if (w.WINDOW) {
        w.WindowWorkSize.ILB = ReadUnsigned(dialog, IDC_ILB);
        w.WindowWorkSize.IUB = ReadUnsigned(dialog, IDC_IUB);
        w.WindowWorkSize.JLB = ReadUnsigned(dialog, IDC_JLB);
        w.WindowWorkSize.JUB = ReadUnsigned(dialog, IDC_JUB);
        if (!w.SPACE_INTEGRATION) w.NEW_BATIM = path(IDC_NEW_BATIM);
    }
}

void WriteHydrodynamicFileDataFile() {
    const HydrodynamicFileObject& w = Working();
    ModuleDialogTools::WriteDataFile(tidra::TrimRight(Current->FileName), [&](int unit) {
        using namespace ModuleEnterData;
        using namespace ModuleHydrodynamicFile;
        WriteTextLine(unit, " Hydrodynamic data file. DO NOT EDIT");
        WriteDataLineLogical(unit, "INPUT", w.INPUT);
        WriteDataLineLogical(unit, "OUTPUT", w.OUTPUT);
        if (w.INPUT) {
            WriteDataLineString(unit, "IN_FIELD", std::string_view(w.IN_FIELD));
            WriteDataLineInteger(unit, "IN_FILE_VERSION", w.IN_FILE_VERSION);
            if (w.IN_FILE_TYPE == M2_Tide_type) WriteDataLineString(unit, "IN_FILE_TYPE", std::string_view("M2_Tide_type"));
            if (w.IN_FILE_TYPE == BeginEnd_type)
                WriteDataLineString(unit, "IN_FILE_TYPE", std::string_view("BeginEnd_type"));
        }
        if (!w.OUTPUT) return;
        WriteDataLineString(unit, "OUT_FIELD", std::string_view(w.OUT_FIELD));
        WriteDataLineInteger(unit, "OUT_FILE_VERSION", w.OUT_FILE_VERSION);
        ModuleDialogTools::WriteKeptReal(unit, "DT_HYDROFILE", w.DT_HYDROFILE, "(f8.2)");
        WriteDataLineLogical(unit, "TIME_INTEGRATION", w.TIME_INTEGRATION);
        if (w.SPACE_INTEGRATION) {
            WriteDataLineLogical(unit, "SPACE_INTEGRATION", true);
            ModuleDialogTools::WriteKeptReal(unit, "N_ITEGRATION_CELLS", w.N_ITEGRATION_CELLS, "(f8.2)");
            WriteDataLineString(unit, "NEW_BATIM", std::string_view(w.NEW_BATIM));
            if (w.BAT_INTEGRATION_TYPE == MaxVal_Type)
                WriteDataLineString(unit, "BAT_INTEGRATION_TYPE", std::string_view("MaxVal_Type"));
            if (w.BAT_INTEGRATION_TYPE == MeanVal_Type)
                WriteDataLineString(unit, "BAT_INTEGRATION_TYPE", std::string_view("MeanVal_Type"));
        }
        if (w.WINDOW) {
            const std::array<int, 4> bounds = {w.WindowWorkSize.ILB, w.WindowWorkSize.IUB, w.WindowWorkSize.JLB,
                                               w.WindowWorkSize.JUB};
            WriteDataLineIntegerVector(unit, "WINDOW", bounds);
            if (!w.SPACE_INTEGRATION) WriteDataLineString(unit, "NEW_BATIM", std::string_view(w.NEW_BATIM));
        }
    });
}

void GetHydrodynamicInputFileName(HWND dialog, std::string& path, int& confirmed) {
    Pick(dialog, GetOpenFileName, "Select Hydrodynamic Input File...", BinFilter, path, confirmed);
}
void GetHydrodynamicOutputFileName(HWND dialog, std::string& path, int& confirmed) {
    Pick(dialog, GetSaveFileName, "Select Hydrodynamic Output File...", BinFilter, path, confirmed);
}
void GetNewBathymetryFileName(HWND dialog, std::string& path, int& confirmed) {
    Pick(dialog, GetSaveFileName, "Select New Bathymetry...", DatFilter, path, confirmed);
}

}  // namespace HydrodynamicFileEditor
