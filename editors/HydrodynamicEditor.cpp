/*
 * Shows the hydrodynamic options of a run in a tabbed dialog and writes them to a data file once
 * the checks on OK pass. HydrodynamicDialog makes and loads a shared state, and the page
 * procedures fill their controls from its working object. The Save functions carry the controls
 * back into that object, and the accept step then judges the object and its points before it
 * writes. A few check boxes also reach the object at the click, because enabling other controls
 * depends on them. The file-level variables belong to one opening of the editor, so
 * HydrodynamicDialog sets them anew before the dialog appears.
 */
#include "editors/HydrodynamicEditor.h"

#include "editors/Depthkit.h"
#include "editors/DialogFields.h"
#include "editors/DischargesEditor.h"
#include "foundation/EnterDataInstance.h"
#include "foundation/EnterDataReader.h"
#include "foundation/Format.h"
#include "foundation/OutputTime.h"
#include "editors/ModuleDialogTools.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "platform/Controls.h"
#include "platform/FileUnits.h"
#include "platform/Services.h"

#include <climits>
#include <cstdlib>
#include <functional>
#include <optional>
#include <vector>

namespace HydrodynamicEditor {

using namespace platform;
using ModuleHydrodynamic::HydrodynamicObject;

namespace {

// Kept outside the dialog procedure because that is entered anew for each message and would lose a
// local.
ModuleDialogTools::TabDialogHeader TabHeader;
// Whether "Wind" was ever checked in this editor: until it was, an unchecked
// box keeps a loaded WIND 2.
bool WindEverChecked = false;
// Empty means that no value has been put into the edit since the page was set up; the saver then
// reads the edit outright instead of comparing it with this text.
std::string ShownElevation;  // edit 1023's text as last shown
// Whether "Select" ever took a row in this editor: until then Add inserts nothing.
bool PointPicked = false;
// The run's files of the editor in progress, and the layers of its geometry.
HydrodynamicRunFiles RunFiles;
// Read once when the editor opens, so a bathymetry or geometry file that changes while the dialog
// is up is not noticed. A bound without a value is unknown and refuses no point.
DischargesEditor::DischargeCellBounds RunCells;
// The private message by which the point list says, once shown, that it is empty.
constexpr UINT SayNoDefinedPoints = WM_USER + 1;

// The point list dialog's points, from one opening to the next.
enum : int {
    // Numbers are unique within one window, not across the pages: 1007 is the initial elevation
    // box on the boundary page but RESIDUAL on the numerical page. IDC_POINTS names the list both
    // on the output page and in the point list dialog.
    IDC_TIDE = 1001, IDC_WIND = 1013, IDC_INITIAL_ELEVATION = 1007, IDC_ELEVATION_VALUE = 1023,
    IDC_HDF_OUTPUT = 1028, IDC_FIRST_INSTANT = 1030, IDC_OUTPUT_INTERVAL = 1031, IDC_TIME_SERIE = 1029,
    IDC_SERIES_INTERVAL = 1032, IDC_POINTS = 1036, IDC_ADD = 1033, IDC_DELETE = 1034, IDC_CONTINUOUS = 1003, IDC_LAYER = 1035
};

// Ties a check box to the bool it stands for. Filling and saving a page walk the same table, so
// one new row covers both directions.
struct LogicalBox {
    int Control;
    bool HydrodynamicObject::*Field;
};

// CONTINUOUS is saved from here, and the accept step later weighs it against WIND, which belongs
// to another page.
const LogicalBox NumericalBoxes[] = {
    {1037, &HydrodynamicObject::BAROCLINIC},        {1009, &HydrodynamicObject::HORIZONTALDIFFUSION},
    {1010, &HydrodynamicObject::HORIZONTALADVECTION}, {1038, &HydrodynamicObject::CORIOLIS},
    {1011, &HydrodynamicObject::VERTICALDIFFUSION}, {1012, &HydrodynamicObject::VERTICALADVECTION},
    {1007, &HydrodynamicObject::RESIDUAL},          {1008, &HydrodynamicObject::ENERGY},
    {IDC_CONTINUOUS, &HydrodynamicObject::CONTINUOUS}, {1131, &HydrodynamicObject::RECORDING}};

// WIND is left out because it is a number with a value 2 that a check box cannot show, and
// INITIAL_ELEVATION because its box also governs an edit. Both are handled by hand in the page
// procedure and in its saver.
const LogicalBox BoundaryBoxes[] = {
    {IDC_TIDE, &HydrodynamicObject::TIDE},         {1016, &HydrodynamicObject::BRFORCE},
    {1017, &HydrodynamicObject::DATA_ASSIMILATION}, {1018, &HydrodynamicObject::SUBMODEL},
    {1014, &HydrodynamicObject::ATM_PRESSURE},     {1015, &HydrodynamicObject::SURFACEWATERFLUX},
    {1006, &HydrodynamicObject::WATER_DISCHARGES}};

// The position gives the stored value less one: button 1161, at index 2, stands for EVOLUTION 3.
constexpr int EvolutionButtons[4] = {1159, 1160, 1161, 1162};

// Neither pointer is tested, so this may be called only while an editor state with a loaded object
// is current.
HydrodynamicObject& Working() { return *CurrentHydrodynamicState()->WorkingObject; }

// The pages stand in the same order as their savers in Savers: numerical, boundary, output. A page
// added or moved here needs the same change there.
const std::vector<ModuleDialogTools::TabPage>& Pages() {
    static const std::vector<ModuleDialogTools::TabPage> pages = {
        {"Numerical Options", 107, HydrodynamicNumericalOptionsPageProc},
        {"Boundary Conditions", 108, HydrodynamicBoundaryConditionsPageProc},
        {"Output", 109, HydrodynamicOutputPageProc}};
    return pages;
}

// Static, so that the reference handed out stays valid after the call.
const std::vector<std::function<void(HWND)>>& Savers() {
    static const std::vector<std::function<void(HWND)>> savers = {
        SaveHydrodynamicNumericalPage, SaveHydrodynamicBoundaryPage, SaveHydrodynamicOutputPage};
    return savers;
}

// Looks at the lowest bit alone, so an indeterminate box (2) counts as unchecked, like a clear one
// (0).
bool Checked(HWND page, int control) { return (IsDlgButtonChecked(page, control) & 1u) != 0; }

int ListRows(HWND list) { return static_cast<int>(SendMessage(list, LVM_GETITEMCOUNT, 0, 0)); }

// A point's row as the new first row; numbers are shown in full.
void InsertPointRow(HWND list, const TimeSeriePoint& p) {
    const std::string i = std::to_string(p.I), j = std::to_string(p.J), k = std::to_string(p.K);
    const int row = ModuleDialogTools::InsertListViewItem(list, i.c_str(), 0);
    // A negative row means that no item was inserted, so there is none whose J and K could be set.
    if (row < 0) return;
    ModuleDialogTools::SetListViewItemText(list, j.c_str(), row, 1);
    ModuleDialogTools::SetListViewItemText(list, k.c_str(), row, 2);
}

// Reads a number back from the text of a cell; the lists hold no other data for a point. A cell
// that yields no text, or text that does not start with a number, gives 0.
int CellInteger(HWND list, int row, int column) {
    char* text = nullptr;
    ModuleDialogTools::GetListViewItemText(list, text, row, column);
    return text ? static_cast<int>(std::strtol(text, nullptr, 10)) : 0;
}

// The seconds from the start to the end of the run of a model data file;
// none when the file is missing or its dates do not read.
std::optional<double> RunSeconds(const std::string& modelFile) {
    namespace ED = ModuleEnterData;
    // Names may arrive padded with blanks; without the trim a blank name would not be seen as
    // empty.
    const std::string file = tidra::TrimRight(modelFile);
    if (file.empty() || !FileExists(NativePath(file))) return std::nullopt;
    ED::EnterDataHandle id = nullptr;
    try {
        // Frees the reader on each way out, the early returns and a StopError included. The test
        // of id covers a construction that failed before it made one.
        tidra::ScopeExit release([&] {
            if (id) ED::KillEnterData(id);
        });
        int stat = -1;
        ED::ConstructEnterData(file, id, nullptr, 1, &stat);
        if (stat != tidra::SUCCESS_) return std::nullopt;
        ModuleTime::DateTime start, end;
        int foundStart = 0, foundEnd = 0, startStat = -1, endStat = -1;
        ED::GetData(start, id, foundStart, {.SearchType = ED::FromFile, .Keyword = "START"}, &startStat);
        ED::GetData(end, id, foundEnd, {.SearchType = ED::FromFile, .Keyword = "END"}, &endStat);
        // Both dates must be found and read. With just one of them there is no length to compare
        // with, and the caller then says nothing.
        if (foundStart != 1 || foundEnd != 1 || startStat != tidra::SUCCESS_ || endStat != tidra::SUCCESS_)
            return std::nullopt;
        return end - start;
    } catch (const tidra::StopError&) {
        return std::nullopt;  // the model reports a model file it cannot read itself
    }
}

// The HDF Output's first instant after the run's end, said when the file is
// saved (the file keeps it).
void SayFirstInstantAfterEnd(HWND dialog) {
    const HydrodynamicObject& h = Working();
    // With the output off the saver leaves the two times unread, so there is nothing to warn
    // about.
    if (!h.OutputOn) return;
    const std::string text = FirstInstantAfterEndText(h.OutputTimeFirst, h.OutputTimeStep, RunFiles.ModelFile);
    if (!text.empty()) MessageBox(dialog, text.c_str(), "HDF Output", MB_OK | MB_ICONEXCLAMATION);
}

}  // namespace

// Gives the warning, or an empty text when there is nothing to say, which includes a run whose
// length is unknown.
std::string FirstInstantAfterEndText(int firstInstant, int interval, const std::string& modelFile) {
    const std::optional<double> run = RunSeconds(modelFile);
    // Only an instant strictly after the end is reported: in a run of 86400 s a first instant of
    // 86400 passes and 86401 gives the text.
    if (!run || !(static_cast<double>(firstInstant) > *run)) return {};
    return "OUTPUT_TIME : " + std::to_string(firstInstant) + " " + std::to_string(interval) +
           " gives no output instant (its first instant, " + std::to_string(firstInstant) +
           " s after the run's start, lies after the run's end, " + tidra::ShortestReal4(static_cast<float>(*run)) +
           " s after its start, in " + tidra::TrimRight(modelFile) +
           "): the model warns of it and writes no hydrodynamic results.\nThe file is saved so; a First Instant "
           "within the run gives results.";
}

// The state scope must outlive the dialog, since the procedures reach the object through the
// current state. DialogBoxParam is modal and returns when the dialog has closed, so a local scope
// is enough.
void HydrodynamicDialog(HINSTANCE instance, HWND parent, const std::string& dataFile, const std::string& pointsFile,
                        const HydrodynamicRunFiles& run) {
    HydrodynamicStateScope scope(tidra::TrimRight(dataFile));
    HydrodynamicDialogState& state = scope.State();
    // Held at a fixed 256 characters, cut or padded with blanks; this is why the texts that show
    // it trim it first.
    state.PointsFile = tidra::CutPad(tidra::TrimRight(pointsFile), 256);
    state.Instance = instance;
    scope.Load();
    // The two flags start anew with each opening. Left set from an earlier one, WindEverChecked
    // would let an untouched WIND 2 be saved as 0.
    WindEverChecked = false;
    PointPicked = false;
    RunFiles = run;
    RunCells = DischargesEditor::ReadDischargeCellBounds({.Bathymetry = run.Bathymetry, .GeometryFile = run.GeometryFile});
    // Drops the run's files and cells also when the dialog is left by an exception, so that they
    // do not linger after their editor has closed.
    tidra::ScopeExit forget([] {
        RunFiles = {};
        RunCells = {};
    });
    DialogBoxParam(instance, "HYDRODYNAMIC_DIALOG", parent, HydrodynamicDlgProc, 0);
}

namespace {

// The points file on a line of its own, so that a long path does not take
// the sentence before it off the screen.
std::string PointsFileLine(const std::string& pointsFile) {
    return pointsFile.empty() ? std::string("(the simulation names no points file)") : pointsFile;
}

}  // namespace

// Expects a trimmed path: PointsFileLine tests for an empty string, and a name of blanks would be
// shown as if it were a file.
std::string NoDefinedPointsText(const std::string& pointsFile) {
    return "No point is defined for this simulation: the list is empty.\nThe points of a time series are the "
           "simulation's defined points, in its points file\n" +
           PointsFileLine(pointsFile) +
           "\none <BeginPoint> ... <EndPoint> block a point, with NAME, ID, I (its row) and J (its column).\n"
           "Define them there, then Add them here.";
}

std::string NoSeriesPointText(const std::string& pointsFile) {
    return "Time Series is ticked, but no point is listed: the run writes no time series\n(the model warns that "
           "DT_OUTPUT_TIME is read by no module).\nAdd a point on the Output page; the points are the simulation's "
           "defined points, in its points file\n" +
           PointsFileLine(pointsFile) + "\nOK saves so; Cancel goes back to the options.";
}

// Tells why a point cannot be used, or returns an empty text when it can. The tests run from
// coarse to fine: the grid, then the layers, then the cell itself. The order matters, because the
// cell's lookup is valid only for a point already known to lie inside the bounds.
std::string TimeSeriePointRefusal(const TimeSeriePoint& p, const DischargesEditor::DischargeCellBounds& run) {
    // With from 1 the range is the cells themselves, with from 0 it has one more on each side. For
    // an upper bound of 10 that is 1 to 10 and 0 to 11. An unknown bound accepts each value.
    const auto within = [](int value, const std::optional<int>& upper, int from) {
        return !upper || (value >= from && value <= *upper + 1 - from);
    };
    // The model's bounds of a point are those of its map: the cells and
    // layers of the run with one more on each side, which are never water.
    const bool outside = run.MapKnown() ? !run.InMap(p.I, p.J, p.K)
                                        : !within(p.I, run.IUB, 0) || !within(p.J, run.JUB, 0) ||
                                              !within(p.K, run.KUB, 0);
    std::string why;
    const auto grid = [&] {
        return "the run's grid (" + run.Bathymetry + ") has the rows I 1 to " + std::to_string(*run.IUB) +
               " and the columns J 1 to " + std::to_string(*run.JUB);
    };
    // A lambda rather than a ready string, because KUB may be unknown. It is called only after the
    // layer test has failed, which needs a known KUB.
    const auto layers = [&] {
        return "the run's geometry (" + run.GeometryFile + ") has the layers 1 to " + std::to_string(*run.KUB);
    };
    if (!within(p.I, run.IUB, 1) || !within(p.J, run.JUB, 1)) {
        why = grid();
    } else if (!within(p.K, run.KUB, 1)) {
        why = layers();
    } else if (run.MapKnown() ? run.MapValue(p.I, p.J, p.K) != 1
                              : run.IUB && run.JUB &&
                                    !run.Water[static_cast<std::size_t>((p.J - 1) * *run.IUB + p.I - 1)]) {
        // Searches upward from the layer above the point for the first water. With KUB 5 and water
        // in layers 3 to 5, a point at K 1 stops at 3, and the message names layers 3 to 5. A
        // column without water above the point runs on to KUB + 1.
        int bottom = p.K + 1;  // the column's water layers, from its bottom up
        while (run.MapKnown() && bottom <= *run.KUB && run.MapValue(p.I, p.J, bottom) != 1) ++bottom;
        // Without a map only the water flag of the whole column is known, so the refusal can speak
        // of land but not of a bottom.
        if (!run.MapKnown() || bottom > *run.KUB)
            why = "the cell I " + std::to_string(p.I) + ", J " + std::to_string(p.J) + " is land in " + run.Bathymetry;
        else
            why = "layer " + std::to_string(p.K) + " lies below the bottom of the cell I " + std::to_string(p.I) +
                  ", J " + std::to_string(p.J) + " in the run's geometry (" + run.GeometryFile +
                  "), whose water there is in the layers " + std::to_string(bottom) + " to " + std::to_string(*run.KUB);
    } else {
        return {};
    }
    // Picks which of the model's two wordings to quote. With 10 rows and no map, I 11 is still in
    // the border and reads as no water point, while I 12 is outside the domain.
    const std::string said = outside ? "it is outside the domain" : "it isnt a WaterPoint";
    return "The time-series point I " + std::to_string(p.I) + ", J " + std::to_string(p.J) + ", K " +
           std::to_string(p.K) + " is refused: " + why +
           ".\nThe model stops on it: \"The following point contains a time serie, meanwhile " + said +
           "\".\nDelete it on the Output page, then Add a point of the run's water.";
}

// The accept step looks at the object and at state.Points, not at the controls, so it depends on
// the savers having brought both up to date. It returns true only after the file has been written.
INT_PTR HydrodynamicDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return ModuleDialogTools::TabDialogProc(dialog, message, wParam, lParam,
                                            {.Header = TabHeader,
                                             .TabControl = IDC_HYDRODYNAMIC_TABS,
                                             .Pages = Pages(),
                                             .Instance = CurrentHydrodynamicState()->Instance,
                                             .Savers = Savers(),
                                             .Accept = [](HWND dialog) {
                                                 const HydrodynamicDialogState& state = *CurrentHydrodynamicState();
                                                 // An empty list is a question, not an error: OK goes
                                                 // on to save with no points, and another answer
                                                 // returns to the options.
                                                 if (Working().TIME_SERIE && state.PointCount == 0 &&
                                                     MessageBox(dialog,
                                                                NoSeriesPointText(tidra::TrimRight(state.PointsFile))
                                                                    .c_str(),
                                                                "Time Series", MB_OKCANCEL | MB_ICONEXCLAMATION) != IDOK)
                                                     return false;
                                                 if (Working().TIME_SERIE) {
                                                     // Stops at the first refused point, so several bad
                                                     // points are reported one press of OK at a time.
                                                     // Points loaded from the file get their check here,
                                                     // since they never pass through AddTimeSeriePoint.
                                                     for (int n = 0; n < state.PointCount; ++n) {
                                                         const std::string refusal = TimeSeriePointRefusal(
                                                             state.Points[static_cast<std::size_t>(n)], RunCells);
                                                         if (refusal.empty()) continue;
                                                         MessageBox(dialog, refusal.c_str(), "Time Series",
                                                                    MB_OK | MB_ICONERROR);
                                                         return false;
                                                     }
                                                 }
                                                 // The two options sit on different pages, so they
                                                 // can be compared only here, where both have been
                                                 // saved. A WIND of 2 gets this far only if the Wind
                                                 // box was never checked.
                                                 if (Working().WIND == 2 && Working().CONTINUOUS) {
                                                     MessageBox(dialog, WindContinuousText, "Error",
                                                                MB_OK | MB_ICONERROR);
                                                     return false;
                                                 }
                                                 try {
                                                     // A failed write is shown and turned into a refusal,
                                                     // so the edits are still in the dialog for another
                                                     // try.
                                                     WriteHydrodynamicDataFile();
                                                 } catch (const tidra::StopError& stop) {
                                                     MessageBox(dialog, stop.Text().c_str(), "Error",
                                                                MB_OK | MB_ICONERROR);
                                                     return false;
                                                 }
                                                 // Comes after the write because its text says that
                                                 // the file is saved so; it informs and does not hold
                                                 // back the OK.
                                                 SayFirstInstantAfterEnd(dialog);
                                                 return true;
                                             }});
}

// Acts on the set-up message alone. Clicks on this page change nothing in the object until the
// saver reads the buttons.
INT_PTR HydrodynamicNumericalOptionsPageProc(HWND page, UINT message, WPARAM, LPARAM) {
    if (message != WM_INITDIALOG) return FALSE;
    ModuleDialogTools::PlaceTabPage(page);
    const HydrodynamicObject& h = Working();
    for (const LogicalBox& box : NumericalBoxes) ModuleDialogTools::SetDlgCheck(page, box.Control, h.*box.Field);
    // Each value but 1 shows as the second button, and the saver stores 2 for that button.
    CheckDlgButton(page, 1014, h.UPSTREAM == 1 ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(page, 1015, h.UPSTREAM == 1 ? BST_UNCHECKED : BST_CHECKED);
    CheckDlgButton(page, 1017, h.DISCRETIZATION == 2.0f ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(page, 1016, h.DISCRETIZATION == 2.0f ? BST_UNCHECKED : BST_CHECKED);
    // An EVOLUTION outside 1 to 4 leaves all four buttons clear.
    for (int n = 0; n < 4; ++n)
        CheckDlgButton(page, EvolutionButtons[n], h.EVOLUTION == n + 1 ? BST_CHECKED : BST_UNCHECKED);
    return TRUE;
}

void SaveHydrodynamicNumericalPage(HWND page) {
    HydrodynamicObject& h = Working();
    for (const LogicalBox& box : NumericalBoxes) ModuleDialogTools::GetDlgCheck(page, box.Control, h.*box.Field);
    h.UPSTREAM = Checked(page, 1014) ? 1 : 2;
    h.DISCRETIZATION = Checked(page, 1017) ? 2.0f : 1.0f;
    // Takes the first checked button. If none is checked, EVOLUTION keeps its loaded value instead
    // of falling back to a default.
    for (int n = 0; n < 4; ++n) {
        if (Checked(page, EvolutionButtons[n])) {
            h.EVOLUTION = n + 1;
            break;
        }
    }
}

// Goes by the flag in the object, not by the box, so a caller must store the flag first. Edit and
// ShownElevation are renewed together, so that a later difference means the user typed.
void EnableInitialElevation(HWND page) {
    const HydrodynamicObject& h = Working();
    EnableWindow(GetDlgItem(page, IDC_ELEVATION_VALUE), h.INITIAL_ELEVATION ? TRUE : FALSE);
    if (h.INITIAL_ELEVATION) ShownElevation = ModuleDialogTools::ShowDlgReal(page, IDC_ELEVATION_VALUE, h.InitialWaterLevel);
}

INT_PTR HydrodynamicBoundaryConditionsPageProc(HWND page, UINT message, WPARAM wParam, LPARAM) {
    HydrodynamicObject& h = Working();
    if (message == WM_INITDIALOG) {
        ModuleDialogTools::PlaceTabPage(page);
        for (const LogicalBox& box : BoundaryBoxes) ModuleDialogTools::SetDlgCheck(page, box.Control, h.*box.Field);
        // The lowest bit decides: 1 shows as checked, 0 and 2 as unchecked. The box therefore
        // cannot tell 2 from 0, and WindEverChecked makes up for that.
        CheckDlgButton(page, IDC_WIND, (h.WIND & 1) ? BST_CHECKED : BST_UNCHECKED);
        ModuleDialogTools::SetDlgCheck(page, IDC_INITIAL_ELEVATION, h.INITIAL_ELEVATION);
        // Must come before the next call, which sets the text only when the elevation is on.
        // Otherwise the text of an earlier opening would pass for what this edit shows.
        ShownElevation.clear();
        EnableInitialElevation(page);
        return TRUE;
    }
    if (message != WM_COMMAND) return FALSE;
    switch (LOWORD(wParam)) {
        case IDC_TIDE: h.TIDE = Checked(page, IDC_TIDE); EnableInitialElevation(page); return TRUE;
        case IDC_INITIAL_ELEVATION:
            h.INITIAL_ELEVATION = Checked(page, IDC_INITIAL_ELEVATION);
            EnableInitialElevation(page);
            return TRUE;
        case 1022: EnableInitialElevation(page); return TRUE;
        case 1027: {
            std::string path;
            int confirmed = 0;
            GetRelaxationFileName(page, path, confirmed);
            // Without a confirmed choice the old text stays. A path over 128 characters is cut to
            // its first 128.
            if (confirmed != 0) SetDlgItemText(page, 1026, tidra::Trim(path).substr(0, 128).c_str());
            return TRUE;
        }
        case IDC_WIND:
            // Remembers the check even if it is taken back: a loaded 2 that was checked and then
            // unchecked is saved as 0, not as 2.
            if (Checked(page, IDC_WIND)) WindEverChecked = true;
            return TRUE;
        default: return FALSE;
    }
}

void GetRelaxationFileName(HWND page, std::string& path, int& confirmed) {
    ModuleDialogTools::PickFile(page, CurrentHydrodynamicState()->Instance, GetOpenFileName,
                                "Select Relaxation Coeficient File...", ModuleDialogTools::DatFilter, path, confirmed);
}

void SaveHydrodynamicBoundaryPage(HWND page) {
    HydrodynamicObject& h = Working();
    for (const LogicalBox& box : BoundaryBoxes) ModuleDialogTools::GetDlgCheck(page, box.Control, h.*box.Field);
    // Checked stores 1. Unchecked stores 0, except that a 2 stays 2 while the box was never
    // checked, so opening and saving leaves such a file's value alone.
    if (Checked(page, IDC_WIND)) {
        WindEverChecked = true;
        h.WIND = 1;
    } else if (!(h.WIND == 2 && !WindEverChecked)) {
        h.WIND = 0;
    }
    if (Checked(page, IDC_INITIAL_ELEVATION)) {
        h.INITIAL_ELEVATION = true;
        // The shown text is the stored value unless the user changed it.
        if (ShownElevation.empty())
            ModuleDialogTools::ReadDlgReal(page, IDC_ELEVATION_VALUE, "Initial Elevation", h.InitialWaterLevel);
        else
            ModuleDialogTools::ReadChangedDlgReal(page, IDC_ELEVATION_VALUE, "Initial Elevation", ShownElevation,
                                                  h.InitialWaterLevel);
    } else {
        // Only the flag goes off. InitialWaterLevel keeps its number, which is shown again when
        // the box is next ticked.
        h.INITIAL_ELEVATION = false;
    }
}

// Reads the flags from the object, so the click handlers store the new state before they call it.
void EnableHydrodynamicOutputControls(HWND page) {
    const HydrodynamicObject& h = Working();
    for (int control : {IDC_FIRST_INSTANT, IDC_OUTPUT_INTERVAL})
        EnableWindow(GetDlgItem(page, control), h.OutputOn ? TRUE : FALSE);
    for (int control : {IDC_POINTS, IDC_ADD, IDC_DELETE, IDC_SERIES_INTERVAL})
        EnableWindow(GetDlgItem(page, control), h.TIME_SERIE ? TRUE : FALSE);
}

INT_PTR HydrodynamicOutputPageProc(HWND page, UINT message, WPARAM wParam, LPARAM) {
    HydrodynamicObject& h = Working();
    if (message == WM_INITDIALOG) {
        ModuleDialogTools::PlaceTabPage(page);
        EnableHydrodynamicOutputControls(page);
        HWND list = GetDlgItem(page, IDC_POINTS);
        // The columns must exist before the rows fill them, and their order I, J, K is what the
        // saver counts on when it reads columns 0, 1 and 2.
        ModuleDialogTools::InsertListViewColumn(list, "Grid I", 60, 0);
        ModuleDialogTools::InsertListViewColumn(list, "Grid J", 60, 1);
        ModuleDialogTools::InsertListViewColumn(list, "Grid K", 60, 2);
        ModuleDialogTools::SetDlgCheck(page, IDC_HDF_OUTPUT, h.OutputOn);
        ModuleDialogTools::SetDlgCheck(page, IDC_TIME_SERIE, h.TIME_SERIE);
        // With the output off the two edits stay blank rather than show times that are not in use.
        if (h.OutputOn) {
            SetDlgItemInt(page, IDC_FIRST_INSTANT, static_cast<UINT>(h.OutputTimeFirst), FALSE);
            SetDlgItemInt(page, IDC_OUTPUT_INTERVAL, static_cast<UINT>(h.OutputTimeStep), FALSE);
        }
        if (h.TIME_SERIE) {
            const HydrodynamicDialogState& state = *CurrentHydrodynamicState();
            for (int n = 0; n < state.PointCount; ++n) InsertPointRow(list, state.Points[static_cast<std::size_t>(n)]);
            SetDlgItemInt(page, IDC_SERIES_INTERVAL, static_cast<UINT>(state.SeriesInterval), FALSE);
        }
        return TRUE;
    }
    if (message != WM_COMMAND) return FALSE;
    switch (LOWORD(wParam)) {
        case IDC_HDF_OUTPUT: h.OutputOn = Checked(page, IDC_HDF_OUTPUT); EnableHydrodynamicOutputControls(page); return TRUE;
        case IDC_TIME_SERIE: h.TIME_SERIE = Checked(page, IDC_TIME_SERIE); EnableHydrodynamicOutputControls(page); return TRUE;
        case IDC_ADD: AddTimeSeriePoint(page); return TRUE;
        case IDC_DELETE: DeleteTimeSeriePoints(page); return TRUE;
        default: return FALSE;
    }
}

// Leads through two dialogs, first the cell and then the layer, and checks the outcome before it
// adds a row. The row goes into the list alone; state.Points follows when the page is saved.
void AddTimeSeriePoint(HWND page) {
    HWND list = GetDlgItem(page, IDC_POINTS);
    // Asked before the dialogs open, so the user does not pick a point that has no room.
    if (ListRows(list) >= MaxTimeSeriePoints) {
        MessageBox(page, TooManyPointsText, "Error", MB_OK | MB_ICONERROR);
        return;
    }
    HINSTANCE instance = CurrentHydrodynamicState()->Instance;
    if (DialogBoxParam(instance, "HYDRODYNAMIC_POINTLIST", page, HydrodynamicPointListDlgProc, 0) != 1) return;
    if (!PointPicked) return;
    // The result needs no test: that dialog closes only through an OK with an accepted layer, so
    // PickedK is set on return.
    DialogBoxParam(instance, "HYDRODYNAMIC_POINTK", page, HydrodynamicPointKDlgProc, 0);
    const HydrodynamicDialogState& state = *CurrentHydrodynamicState();
    const TimeSeriePoint point{state.PickedI, state.PickedJ, state.PickedK};
    if (const std::string refusal = TimeSeriePointRefusal(point, RunCells); !refusal.empty()) {
        MessageBox(page, refusal.c_str(), "Time Series", MB_OK | MB_ICONERROR);
        return;
    }
    InsertPointRow(list, point);
}

INT_PTR HydrodynamicPointListDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    HydrodynamicDialogState& state = *CurrentHydrodynamicState();
    HWND list = GetDlgItem(dialog, IDC_POINTS);
    if (message == WM_INITDIALOG) {
        ModuleDialogTools::FillDefinedPointList(list, state.PointsFile, 128);
        // An empty list says so once it is on the screen; Select then takes none.
        if (ListRows(list) == 0) PostMessage(dialog, SayNoDefinedPoints, 0, 0);
        return TRUE;
    }
    if (message == SayNoDefinedPoints) {
        MessageBox(dialog, NoDefinedPointsText(tidra::TrimRight(state.PointsFile)).c_str(), "Defined Points",
                   MB_OK | MB_ICONINFORMATION);
        return TRUE;
    }
    if (message != WM_COMMAND) return FALSE;
    if (LOWORD(wParam) == 3) {
        // Starting from -1 makes the search begin at the first row; it gives the first selected
        // one, or -1 when none is.
        const auto row = static_cast<int>(SendMessage(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
        if (row >= 0) {
            state.PickedI = CellInteger(list, row, 2);
            state.PickedJ = CellInteger(list, row, 3);
            PointPicked = true;
        }
        // Ends with 1 even if no row was selected; the caller looks at PointPicked to learn
        // whether there is a point.
        EndDialog(dialog, 1);
        return TRUE;
    }
    if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, 0);
        return TRUE;
    }
    return FALSE;
}

INT_PTR HydrodynamicPointKDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        SetDlgItemInt(dialog, IDC_LAYER, 1, FALSE);
        return TRUE;
    }
    if (message == WM_COMMAND && LOWORD(wParam) == IDOK) {
        // Discards a refusal left by an earlier field, so that the report below speaks of this
        // layer alone.
        ModuleDialogTools::TakeFieldRefusal();
        // A layer of the run's geometry (the model finds no water point at
        // another), from 1 also when the geometry is not known.
        ModuleDialogTools::ReadDlgInteger(
            dialog, IDC_LAYER, "Layer", CurrentHydrodynamicState()->PickedK, 1, RunCells.KUB.value_or(INT_MAX),
            RunCells.KUB ? "the layers of " + tidra::TrimRight(RunFiles.GeometryFile) : std::string());
        // Returns without ending the dialog, so a refused layer can be corrected on the spot.
        if (ModuleDialogTools::ReportFieldRefusal(dialog)) return TRUE;
        EndDialog(dialog, 1);
        return TRUE;
    }
    return FALSE;
}

void DeleteTimeSeriePoints(HWND page) {
    HWND list = GetDlgItem(page, IDC_POINTS);
    // Runs from the last row up because a deletion moves the later rows up by one. Going down with
    // rows 1 and 2 selected, deleting 1 would put the old 2 in its place, and the loop would step
    // over it.
    for (int row = ListRows(list) - 1; row >= 0; --row) {
        if (SendMessage(list, LVM_GETITEMSTATE, static_cast<WPARAM>(row), LVIS_SELECTED) & LVIS_SELECTED)
            SendMessage(list, LVM_DELETEITEM, static_cast<WPARAM>(row), 0);
    }
}

void SaveHydrodynamicOutputPage(HWND page) {
    HydrodynamicObject& h = Working();
    HydrodynamicDialogState& state = *CurrentHydrodynamicState();
    h.OutputOn = Checked(page, IDC_HDF_OUTPUT);
    h.TIME_SERIE = Checked(page, IDC_TIME_SERIE);
    // With the output off both times keep their stored values, and the disabled edits, which may
    // be blank, are not read.
    if (h.OutputOn) {
        // An interval of 0 would write no result at all.
        ModuleDialogTools::ReadDlgInteger(page, IDC_FIRST_INSTANT, "First Instant (s) of the HDF Output",
                                          h.OutputTimeFirst);
        ModuleDialogTools::ReadDlgInteger(page, IDC_OUTPUT_INTERVAL, "Interval (s) of the HDF Output",
                                          h.OutputTimeStep, 1);
    }
    if (h.TIME_SERIE) {
        HWND list = GetDlgItem(page, IDC_POINTS);
        // The cap keeps the writes below within the places for points, however many rows the list
        // has.
        const int rows = std::min(ListRows(list), MaxTimeSeriePoints);
        // The list replaces the stored points as a whole: places from this count on may still hold
        // old points, so readers must stop at PointCount.
        state.PointCount = rows;
        for (int r = 0; r < rows; ++r) {
            TimeSeriePoint& p = state.Points[static_cast<std::size_t>(r)];
            p.I = CellInteger(list, r, 0);
            p.J = CellInteger(list, r, 1);
            p.K = CellInteger(list, r, 2);
        }
        // An interval of 0 would write no line: the model refuses it.
        ModuleDialogTools::ReadDlgInteger(page, IDC_SERIES_INTERVAL, "Interval (s) of the Time Series",
                                          state.SeriesInterval, 1);
    }
}

}  // namespace HydrodynamicEditor
