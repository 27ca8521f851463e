/*
 * Runs the modal dialogs that edit a particle model's input: the origin list, the settings, a
 * tabbed dialog for one origin and one for a property. LagrangianDialog loads the data file into a
 * working copy and publishes it through Current, which the dialog procedures and their helpers
 * read, so they work just while that call runs. Pages show a record's reals and note the text in
 * Shown; savers read them back into the record. The emission page branches on the types the
 * identification page stores, so that one has to be saved first. OK on the list checks the origins
 * and then writes the file.
 */
#include "editors/ParticleEditor.h"

#include "editors/DialogFields.h"
#include "editors/PropertyPicker.h"
#include "foundation/EnterDataInstance.h"
#include "foundation/EnterDataReader.h"
#include "foundation/Format.h"
#include "foundation/GlobalData.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "particles/ParticleOrigins.h"
#include "platform/Controls.h"
#include "platform/FileUnits.h"
#include "platform/Services.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace ParticleEditor {

using namespace platform;
using ModuleLagrangian::LagrangianObject;
using ModuleLagrangian::Origin;
using ModuleLagrangian::OriginProperty;
using ModuleLagrangian::TextLength;
using tidra::NullReal;

namespace {

// Borrowed from the unique_ptr inside LagrangianDialog and null outside that call. The helpers
// below dereference it without a test.
LagrangianDialogState* Current = nullptr;
// Handed to the tab dialog helper with each message. Static storage lets it last from one message
// to the next.
ModuleDialogTools::TabDialogHeader TabHeader;

// Texts of the reals last shown, by window and control, so that a real is
// read back only when the user changed it. An unset real shows empty.
std::map<std::pair<HWND, int>, std::string> Shown;

// The property identifier for which the property dialog shows and reads the T90 field.
constexpr int FecalColiformsID = 25;

// Valid while LagrangianDialog runs: the object is allocated before Current is set and freed just
// before Current goes back to null.
LagrangianObject& Working() { return *Current->WorkingObject; }

// The values a field that has none starts with once its switch shows it:
// values the model runs.
constexpr float DefaultThickness = 0.1f;  // m
constexpr float DefaultTvol200 = 3600.0f;  // s
constexpr float DefaultVolFac = 10.0f;     // the model's own default
// The emission interval: the particle step, which the model takes without one.
float DefaultEmissionStep(const LagrangianObject& object) {
    // A given particle step of 30 yields 30. A step that is switched off, zero, negative or unset
    // yields 60 seconds. The switch is tested first because the settings dialog leaves the old
    // number in place when the step is turned off.
    return object.DT_PARTIC_Given && object.DT_Partic > 0.0f && object.DT_Partic != NullReal ? object.DT_Partic
                                                                                             : 60.0f;
}
// Writes the default into the record itself, at the moment the field is shown and not when the
// page is saved. A value already present is left alone.
void GiveDefault(float& value, float fallback) {
    if (value == NullReal) value = fallback;
}
// Current->CurrentOrigin has to be set before the origin dialog opens. RemoveOrigin sets it to
// null, so nothing may call this after a removal until another origin is chosen.
Origin& CurrentOrigin() { return *Current->CurrentOrigin; }

// Windows may give the handle of a destroyed window to a new one, so texts noted for an earlier
// dialog could be taken for those of the one now opening. Each dialog that shows reals calls this
// before it fills its fields.
void ForgetShown(HWND window) {
    // erase returns the iterator after the removed entry, which keeps the loop valid while the map
    // shrinks.
    for (auto it = Shown.begin(); it != Shown.end();) it = it->first.first == window ? Shown.erase(it) : std::next(it);
}

void ShowReal(HWND dialog, int control, float value) {
    if (value == NullReal) {
        SetDlgItemText(dialog, control, "");
        Shown[{dialog, control}].clear();
    } else {
        // The remembered text is the one ShowDlgReal returns, so a later comparison is made
        // against what the field was given and not against a fresh formatting of the number.
        Shown[{dialog, control}] = ModuleDialogTools::ShowDlgReal(dialog, control, value);
    }
}

// Reads a real the user changed (an unset real left empty stays unset).
void ReadReal(HWND dialog, int control, std::string_view name, float& value) {
    // The index operator makes an empty entry for a control that was never shown, so such a field
    // counts as one that was shown empty.
    ModuleDialogTools::ReadChangedDlgReal(dialog, control, name, Shown[{dialog, control}], value);
}

// A coordinate pair in one format: fixed point, both with the decimals that
// the more precise of the two needs to read back as itself (at most six).
// An unset coordinate shows empty.
void ShowCoordinates(HWND dialog, int xControl, int yControl, float x, float y) {
    // Counts the digits after the point in the shortest fixed text that reads back as the same
    // float: 1234.5 gives 1, 200 gives 0. Unset and non-finite values ask for no decimals, so the
    // other coordinate alone decides.
    const auto decimals = [](float value) {
        if (value == NullReal || !std::isfinite(value)) return 0;
        char buffer[64];
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed).ptr;
        const std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
        const auto point = text.find('.');
        return point == std::string_view::npos ? 0 : static_cast<int>(text.size() - point - 1);
    };
    // With x = 1234.5 and y = 200.25 the counts are 1 and 2, so both use 2 and show as 1234.50 and
    // 200.25. A value such as 0.12345678 would need 8 and is held to 6. The rounded text is
    // harmless to the stored number as long as the user leaves the field unchanged.
    const int shared = std::min(std::max(decimals(x), decimals(y)), 6);
    for (const auto& [control, value] : {std::pair{xControl, x}, std::pair{yControl, y}}) {
        std::string text;
        if (value != NullReal) {
            // The largest float has 39 digits before the point. With a sign, the point and six
            // decimals that makes 47 characters, so the buffer cannot run out.
            char buffer[64];
            const auto end =
                std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, shared).ptr;
            text.assign(buffer, end);
        }
        SetDlgItemText(dialog, control, text.c_str());
        // Goes into the same map that ShowReal fills, so ReadReal treats coordinates like the
        // other reals.
        Shown[{dialog, control}] = text;
    }
}

// BST_CHECKED is 1 and BST_INDETERMINATE is 2, so masking the low bit counts a box in the third
// state as not checked.
bool Checked(HWND dialog, int control) { return (IsDlgButtonChecked(dialog, control) & 1u) != 0; }

void Check(HWND dialog, int control, bool checked) {
    CheckDlgButton(dialog, control, checked ? BST_CHECKED : BST_UNCHECKED);
}

void Enable(HWND dialog, int control, bool enabled) { EnableWindow(GetDlgItem(dialog, control), enabled ? TRUE : FALSE); }

void Enable(HWND dialog, std::initializer_list<int> controls, bool enabled) {
    for (int c : controls) Enable(dialog, c, enabled);
}

void ShowUnsigned(HWND dialog, int control, int value) {
    // FALSE asks for unsigned text, so the value has to be zero or more.
    SetDlgItemInt(dialog, control, static_cast<UINT>(value), FALSE);
}

// An edit's or a row's text as a record holds it: at most 128 characters,
// moved left, blank-padded to 128.
std::string RecordText(std::string text) {
    // The cut comes before the move to the left, so leading blanks use up room: 3 blanks followed
    // by 130 characters keep the first 125 characters, and the freed places at the end are blank.
    if (text.size() > TextLength) text.resize(TextLength);
    return tidra::CutPad(tidra::AdjustLeft(text), TextLength);
}

std::string EditText(HWND dialog, int control) { return RecordText(WindowText(GetDlgItem(dialog, control))); }

std::string Field3(int value) { return tidra::TrimRight(tidra::FormatI(value, 3)); }

int SelectedRow(HWND list) {
    // Starting from -1 makes the search include row 0. The result is the first selected row, or -1
    // when none is selected, which OriginAt and PropertyAt turn into null.
    return static_cast<int>(SendMessage(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

// Relies on FillOriginList inserting rows in the order of the linked list, so that row k stands
// for the k-th node. A negative row, or one past the end, gives null.
Origin* OriginAt(int row) {
    if (row < 0) return nullptr;
    Origin* o = Working().FirstOrigin;
    for (int k = 0; o && k < row; ++k) o = o->Next;
    return o;
}

// The counterpart of OriginAt for the properties of the current origin, matching the row order of
// FillOriginPropertyList.
OriginProperty* PropertyAt(int row) {
    if (row < 0) return nullptr;
    OriginProperty* p = CurrentOrigin().FirstProperty;
    for (int k = 0; p && k < row; ++k) p = p->Next;
    return p;
}

// Zero stands for a name the property table does not know. Callers compare the result with
// particular identifiers or show it in the ID column, so an unknown name needs no special
// handling.
int PropertyID(const std::string& name) {
    int id = 0;
    if (!ModuleGlobalData::CheckPropertyName(tidra::Trim(name), &id)) return 0;
    return id;
}

// Whether a refusal names the origin itself (the model's words do).
bool NamesOrigin(const std::string& refusal, const Origin& o) {
    // Keeps the OK of the origin list from naming an origin twice. For an origin called Spill,
    // "Value of EMISSION_SPATIAL of origin Spill refused: ..." matches and is shown as it is,
    // while a text in none of these forms gets "Origin Spill: " put in front. The patterns have to
    // follow the wording built in RefusedValueText and OriginRefusal.
    const std::string name = tidra::Trim(o.Name);
    return refusal.find("of origin " + name + " refused") != std::string::npos ||
           refusal.starts_with(ModuleLagrangian::InvalidLocationText + name + "\n") ||
           refusal.starts_with("Origin : " + name + "\n") ||
           refusal.starts_with(ModuleLagrangian::IncrpNotPositiveText + name);
}

// Accepted warnings are filed under the origin's address. Without the erase, an origin allocated
// later at the same address could pass with a warning accepted for this one. Both this and the
// reset of CurrentOrigin come before the node is deleted, so that no pointer to it is left in the
// state.
void RemoveOrigin(Origin* o) {
    Current->WarningsTaken.erase(o);
    if (Current->CurrentOrigin == o) Current->CurrentOrigin = nullptr;
    ModuleLagrangian::DeleteOrigin(Working().FirstOrigin, o, Working().nOrigins);
}

// Frees the working copy: every origin with its lists, the reader.
void ReleaseWorkingCopy(LagrangianObject*& object) noexcept {
    // Called from the scope guard of LagrangianDialog, possibly while an exception is under way,
    // so it must not throw. The reference lets it null the caller's pointer, and a second call
    // then does nothing.
    if (!object) return;
    try {
        // The loop ends because DeleteOrigin is given the list head itself and moves it on as
        // nodes go.
        while (object->FirstOrigin) {
            Origin* o = object->FirstOrigin;
            ModuleLagrangian::DeleteOrigin(object->FirstOrigin, o, object->nOrigins);
        }
        // Null after a normal load, since LagrangianDialog kills the reader itself. A load broken
        // off by an exception can leave it set.
        if (object->ObjEnterData) {
            int stat = 0;
            ModuleEnterData::KillEnterData(object->ObjEnterData, &stat);
        }
    } catch (...) {
    }
    // Stands outside the try block, so the object is freed even when releasing its lists failed
    // part of the way.
    delete object;
    object = nullptr;
}

// The BOXES_BEACHING_PROB line among the global lines of the file, as text.
std::string BeachingProbLine(const std::string& file) {
    // Binary mode hands over carriage returns unchanged, which is why they are stripped by hand
    // below. A file that does not open gives no lines and so an empty result.
    std::ifstream in(file, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string trimmed = tidra::Trim(line);
        // rfind with position 0 looks just at the start of the line, so text after the tag does no
        // harm. The search stops here because what follows belongs to an origin and is no longer
        // global.
        if (trimmed.rfind("<BeginOrigin>", 0) == 0) break;
        // The keyword has to match in full between the start of the line and the first colon,
        // blanks around it aside. A longer keyword that merely begins the same way is passed over.
        const auto colon = line.find(':');
        if (colon != std::string::npos && tidra::Trim(line.substr(0, colon)) == "BOXES_BEACHING_PROB")
            return tidra::TrimRight(line);
    }
    return {};
}

// Asks about what the model warns of the origin (defined with the origin dialog).
bool WarningTaken(HWND owner, const Origin& o, const char* question);

// True when the dialog was closed with 1. Cancel gives 0 and a dialog that could not be created
// gives -1, and callers treat both as not accepted. CurrentOrigin has to be set before the call.
bool RunOriginDialog(HWND owner) {
    return DialogBoxParam(Current->Instance, "ORIGIN_PROP", owner, OriginPropDlgProc, 0) == 1;
}

}  // namespace

LagrangianDialogState* CurrentLagrangianState() { return Current; }

// Blocks until the dialog closes. A data file that does not exist is no error: the editor then
// starts with an empty origin list. A file that exists but cannot be read ends in Stop.
void LagrangianDialog(HINSTANCE instance, HWND parent, const std::string& dataFile, const std::string& pointsFile,
                      const RunFiles& run) {
    // Declared before the scope guard and therefore destroyed after it, so the guard can still
    // reach the working copy through it.
    auto state = std::make_unique<LagrangianDialogState>();
    // Read once on opening. RunRefusal, RunWarning and PropertyRefusal all judge against these
    // facts for as long as the editor is open.
    state->Run = ReadRunFacts(run);
    state->WorkingObject = new LagrangianObject();
    state->FileName = tidra::CutPad(dataFile, 256);
    state->PointsFile = tidra::CutPad(pointsFile, 256);
    state->Instance = instance;
    state->ToolTips.Instance = instance;
    Current = state.get();
    Shown.clear();
    // Whatever happens from here on, the working copy goes with the state.
    tidra::ScopeExit release([&] {
        ReleaseWorkingCopy(state->WorkingObject);
        Shown.clear();
        Current = nullptr;
    });

    // FileName is blank-padded to 256 characters, and the blanks have to go before it can serve as
    // a path.
    const std::string file = tidra::TrimRight(state->FileName);
    if (FileExists(file)) {
        LagrangianObject& object = Working();
        int stat = 0;
        ModuleEnterData::ConstructEnterData(file, object.ObjEnterData, nullptr, 1, &stat);
        if (stat != 0 || !object.ObjEnterData) {
            // The file is there but cannot be read as a keyword file.
            tidra::Stop("Subroutine ConstructEnterData1; module ModuleEnterData. ERR06.");
        }
        ModuleLagrangian::ConstructOrigins(object, true);
        ModuleEnterData::KillEnterData(object.ObjEnterData, &stat);
        // Tells ReleaseWorkingCopy that the reader is already gone, so it is not killed a second
        // time.
        object.ObjEnterData = nullptr;
        // Taken from the file by a separate pass, because the reader has been killed by now.
        if (object.State.AssociateBeachProb) state->BeachingProbLine = BeachingProbLine(file);
    }
    // The result is not needed: OK has already written the file from inside the dialog procedure,
    // and Cancel leaves it untouched while the guard drops the working copy.
    DialogBoxParam(instance, "LAGRANGIAN_DIALOG", parent, LagrangianDlgProc, 0);
}

// Rebuilds the whole list from the working copy, which also clears the selection. Code that needs
// the selected row has to ask for it before calling this.
void FillOriginList(HWND dialog) {
    HWND list = GetDlgItem(dialog, IDC_ORIGIN_LIST);
    SendMessage(list, LVM_DELETEALLITEMS, 0, 0);
    int k = 0;
    for (const Origin* o = Working().FirstOrigin; o; o = o->Next, ++k) {
        const int row = ModuleDialogTools::InsertListViewItem(list, tidra::TrimRight(o->Name).c_str(), k);
        if (row < 0) continue;
        ModuleDialogTools::SetListViewItemText(list, Field3(o->ID).c_str(), row, 1);
        ModuleDialogTools::SetListViewItemText(list, Field3(o->GroupID).c_str(), row, 2);
    }
}

// Adding, changing and removing origins acts on the working copy at once, but the data file is
// written in the OK branch alone. Cancel therefore discards the whole session.
INT_PTR LagrangianDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        InitCommonControls();
        HWND list = GetDlgItem(dialog, IDC_ORIGIN_LIST);
        ModuleDialogTools::InsertListViewColumn(list, "Name", 170, 0);
        ModuleDialogTools::InsertListViewColumn(list, "ID", 40, 1);
        ModuleDialogTools::InsertListViewColumn(list, "Group", 40, 2);
        FillOriginList(dialog);
        ModuleDialogTools::CreateToolTips(Current->Instance, dialog, Current->ToolTips);
        // FALSE here tells Windows not to move the keyboard focus to the default control.
        return FALSE;
    }
    if (message != WM_COMMAND) return FALSE;
    LagrangianObject& object = Working();
    HWND list = GetDlgItem(dialog, IDC_ORIGIN_LIST);
    switch (LOWORD(wParam)) {
        // The checks run in list order and the first refusal ends the attempt. Returning without
        // EndDialog keeps the editor open for the user to mend that origin.
        case IDOK:
            // An origin loaded from the file is held to the same checks.
            for (const Origin* o = object.FirstOrigin; o; o = o->Next) {
                std::string refusal = OriginRefusal(*o);
                if (refusal.empty()) refusal = RunRefusal(*o, Current->Run);
                // This test needs the box file switch of the whole object, which OriginRefusal and
                // RunRefusal are not given. Making it here also catches a box file that was
                // switched off in the settings after a Box origin had been accepted.
                if (refusal.empty() && o->EmissionSpatial == 3 && !object.ParticBoxGiven)
                    refusal = "Value of EMISSION_SPATIAL of origin " + tidra::Trim(o->Name) + " refused: Box (" +
                              ModuleLagrangian::BoxNeedsBoxFileText +
                              "); PARTIC_BOX not given: give the box file in the Settings.";
                if (refusal.empty()) continue;
                if (!NamesOrigin(refusal, *o)) refusal = "Origin " + tidra::Trim(o->Name) + ": " + refusal;
                MessageBox(dialog, refusal.c_str(), "Error", MB_OK | MB_ICONERROR);
                return TRUE;
            }
            // Warnings come in a second pass, so the user is not asked to accept one origin's
            // warning while another origin still blocks the saving. Those already accepted in the
            // same words go by without a question.
            for (const Origin* o = object.FirstOrigin; o; o = o->Next)
                if (!WarningTaken(dialog, *o, RunWarningListQuestion)) return TRUE;
            try {
                WriteLagrangianDataFile();
            } catch (const tidra::StopError& stop) {
                // A failed write arrives as an exception. It is caught here so that it does not
                // pass through the Windows callback, and the dialog stays open with the edits
                // intact.
                MessageBox(dialog, stop.Text().c_str(), "Error", MB_OK | MB_ICONERROR);
                return TRUE;
            }
            EndDialog(dialog, 1);
            return TRUE;
        case IDCANCEL: EndDialog(dialog, 0); return TRUE;
        case IDC_ADD_ORIGIN: {
            Origin* o = nullptr;
            ModuleLagrangian::AllocateNewOrigin(o);
            SetNewOriginDefaults(*o, object);
            // The new origin goes to the tail so that its row is the last one. An empty list has
            // no tail to walk to, so the head is set directly.
            if (!object.FirstOrigin) {
                object.FirstOrigin = o;
            } else {
                Origin* last = object.FirstOrigin;
                while (last->Next) last = last->Next;
                last->Next = o;
            }
            object.nOrigins += 1;
            // The identifier is simply the new count: with two origins in the list the next one
            // gets 3. It is not used to find the record again, which goes by row position.
            o->ID = object.nOrigins;
            // Has to be set before RunOriginDialog, whose pages all work on the current origin.
            Current->CurrentOrigin = o;
            FillOriginList(dialog);
            // The origin is already linked in while its dialog is open, so a cancelled dialog has
            // to take it out again. The second fill then shows either the edited name or the list
            // without the row.
            if (!RunOriginDialog(dialog)) RemoveOrigin(o);
            FillOriginList(dialog);
            return FALSE;
        }
        case IDC_MODIFY_ORIGIN: {
            // The row's position names the record: names and identifiers may repeat.
            Origin* o = OriginAt(SelectedRow(list));
            if (!o) return FALSE;
            Current->CurrentOrigin = o;
            if (RunOriginDialog(dialog)) FillOriginList(dialog);
            return FALSE;
        }
        case IDC_CLEAR_ORIGIN:
            // With no row selected OriginAt returns null, nothing is removed and the list is
            // merely refilled.
            if (Origin* o = OriginAt(SelectedRow(list))) RemoveOrigin(o);
            FillOriginList(dialog);
            return FALSE;
        // Goes through RemoveOrigin for each node instead of dropping the list in one step, so the
        // accepted warnings and the current origin are cleared along with it.
        case IDC_CLEAR_ALL_ORIGINS:
            while (object.FirstOrigin) RemoveOrigin(object.FirstOrigin);
            FillOriginList(dialog);
            return FALSE;
        case IDC_SETTINGS:
            // The settings dialog stores its values in the working copy itself, so its result is
            // not looked at.
            DialogBoxParam(Current->Instance, "LAGRANGIAN_SETTINGS", dialog, LagrangianSettingsDlgProc, 0);
            return FALSE;
        default: return FALSE;
    }
}

// ---------------------------------------------------------------------------
// LAGRANGIAN_SETTINGS.

INT_PTR LagrangianSettingsDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    LagrangianObject& me = Working();
    if (message == WM_INITDIALOG) {
        ForgetShown(dialog);
        Check(dialog, IDC_DT_PARTIC_ON, me.DT_PARTIC_Given);
        // The number is shown just when its switch is on. With the switch off the field stays
        // empty and disabled, though the record may still hold a value.
        if (me.DT_PARTIC_Given)
            ShowReal(dialog, IDC_DT_PARTIC, me.DT_Partic);
        else
            Enable(dialog, IDC_DT_PARTIC, false);
        Check(dialog, IDC_PARTIC_BOX_ON, me.ParticBoxGiven);
        if (me.ParticBoxGiven)
            SetDlgItemText(dialog, IDC_PARTIC_BOX, tidra::TrimRight(me.Files.ParticBox).c_str());
        else
            Enable(dialog, IDC_PARTIC_BOX, false);
        Check(dialog, IDC_OUTPUT_TIME_ON, me.OUTPUT_TIME_Given);
        if (me.OUTPUT_TIME_Given) {
            ShowReal(dialog, IDC_OUTPUT_TIME_START, me.OutputTimeStart);
            ShowReal(dialog, IDC_OUTPUT_TIME_STEP, me.OutputTimeStep);
        } else {
            Enable(dialog, {IDC_OUTPUT_TIME_START, IDC_OUTPUT_TIME_STEP}, false);
        }
        // Any type other than 1 shows as the mean, in line with OK, which stores 1 or 2.
        Check(dialog, me.OutputConcType == 1 ? IDC_OUTPUT_MAXIMUM : IDC_OUTPUT_MEAN, true);
        return FALSE;
    }
    if (message != WM_COMMAND) return FALSE;
    switch (LOWORD(wParam)) {
        case IDC_DT_PARTIC_ON:
            // The switch goes into the record at once. As the dialog has no Cancel, there is no
            // earlier state to bring back.
            me.DT_PARTIC_Given = Checked(dialog, IDC_DT_PARTIC_ON);
            Enable(dialog, IDC_DT_PARTIC, me.DT_PARTIC_Given);
            return FALSE;
        case IDC_PARTIC_BOX_ON:
            me.ParticBoxGiven = Checked(dialog, IDC_PARTIC_BOX_ON);
            Enable(dialog, IDC_PARTIC_BOX, me.ParticBoxGiven);
            return TRUE;
        case IDC_OUTPUT_TIME_ON:
            me.OUTPUT_TIME_Given = Checked(dialog, IDC_OUTPUT_TIME_ON);
            Enable(dialog, {IDC_OUTPUT_TIME_START, IDC_OUTPUT_TIME_STEP}, me.OUTPUT_TIME_Given);
            return TRUE;
        case IDOK: {
            // The model refuses a step that is not above 0, and loops on an output step of 0.
            float step = me.DT_Partic;
            float outputStart = me.OutputTimeStart;
            float outputStep = me.OutputTimeStep;
            const bool dtOn = Checked(dialog, IDC_DT_PARTIC_ON);
            const bool outputOn = Checked(dialog, IDC_OUTPUT_TIME_ON);
            // Drops a refusal left over from an earlier read, so that the report below speaks of
            // the fields read here.
            ModuleDialogTools::TakeFieldRefusal();
            if (dtOn) ReadReal(dialog, IDC_DT_PARTIC, "DT Partic", step);
            if (outputOn) {
                ReadReal(dialog, IDC_OUTPUT_TIME_START, "Start of the Output Time", outputStart);
                ReadReal(dialog, IDC_OUTPUT_TIME_STEP, "Step of the Output Time", outputStep);
            }
            if (ModuleDialogTools::ReportFieldRefusal(dialog)) return TRUE;
            // Written as "not greater than zero" and not as "zero or less", so that a NaN is
            // refused as well. A value whose switch is off is not judged, and when both are bad
            // the particle step is reported first.
            const char* refusal = dtOn && !(step > 0.0f)               ? BadParticleStepText
                                  : outputOn && !(outputStep > 0.0f) ? BadOutputStepText
                                                                     : nullptr;
            if (refusal) {
                MessageBox(dialog, refusal, "Error", MB_OK | MB_ICONERROR);
                return TRUE;
            }
            me.DT_PARTIC_Given = dtOn;
            // With the switch off the former step stays in the record, so code that uses it has to
            // look at DT_PARTIC_Given first, as DefaultEmissionStep does.
            if (dtOn) me.DT_Partic = step;
            me.ParticBoxGiven = Checked(dialog, IDC_PARTIC_BOX_ON);
            if (me.ParticBoxGiven) me.Files.ParticBox = EditText(dialog, IDC_PARTIC_BOX);
            me.OUTPUT_TIME_Given = outputOn;
            if (outputOn) {
                me.OutputTimeStart = outputStart;
                me.OutputTimeStep = outputStep;
            }
            me.OutputConcType = Checked(dialog, IDC_OUTPUT_MAXIMUM) ? 1 : 2;
            EndDialog(dialog, 1);
            return TRUE;
        }
        default: return FALSE;  // no Cancel: Escape and the close box leave it open
    }
}

// ---------------------------------------------------------------------------
// ORIGIN_PROP.

namespace {

void SaveIdentificationPage(HWND page);
void SaveEmissionPage(HWND page);
void SaveMovementPage(HWND page);

// The order of this table has to match that of Savers entry by entry. The numbers are the dialog
// resources of the pages. It is built on the first call and returned by reference, so it stays
// valid between messages.
const std::vector<ModuleDialogTools::TabPage>& Pages() {
    static const std::vector<ModuleDialogTools::TabPage> pages = {
        {"Identification", 157, OriginIdentificationPageProc},
        {"Emission", 155, OriginEmissionPageProc},
        {"Movement", 156, OriginMovementPageProc},
        {"Water Quality", 158, OriginWaterQualityPageProc},
        {"Oil", 159, OriginOilPageProc}};
    return pages;
}

// One entry for each entry of Pages, in the same order. The two empty functions hold the places of
// the pages that need no saving; leaving them out would break the pairing.
const std::vector<std::function<void(HWND)>>& Savers() {
    // The keyword-line pages change the origin at once: nothing to save.
    static const std::vector<std::function<void(HWND)>> savers = {SaveIdentificationPage, SaveEmissionPage,
                                                                  SaveMovementPage, [](HWND) {}, [](HWND) {}};
    return savers;
}

// Has to come first in a page's WM_INITDIALOG. It forgets the texts noted for this window, so
// calling it after ShowReal would discard what had just been recorded.
void StartPage(HWND page) {
    ModuleDialogTools::PlaceTabPage(page);
    ModuleDialogTools::CreateToolTips(Current->Instance, page, Current->ToolTips);
    ForgetShown(page);
}

// What the model warns of an origin, asked unless the user took it as it
// stands: false when the user goes back to mend it.
bool WarningTaken(HWND owner, const Origin& o, const char* question) {
    const std::string warning = RunWarning(o, Current->Run);
    if (warning.empty()) return true;
    // Acceptance holds for the exact wording. If an edit changes the warning, the stored text no
    // longer matches and the user is asked again; if it stays the same, the question is skipped.
    const auto taken = Current->WarningsTaken.find(&o);
    if (taken != Current->WarningsTaken.end() && taken->second == warning) return true;
    const std::string text = warning + question;
    // Anything but OK, closing the box included, counts as going back. Nothing is recorded in that
    // case, so the same warning comes up next time.
    if (MessageBox(owner, text.c_str(), RunWarningCaption, MB_OKCANCEL | MB_ICONEXCLAMATION) != IDOK) return false;
    Current->WarningsTaken[&o] = warning;
    return true;
}

// Uses the same two refusal checks as the OK of the origin list, without the box file test, which
// is left to the list. A warning accepted here is remembered in the shared state, so the list does
// not ask about it again while its text stays the same.
bool AcceptOrigin(HWND dialog) {
    std::string refusal = OriginRefusal(CurrentOrigin());
    if (refusal.empty()) refusal = RunRefusal(CurrentOrigin(), Current->Run);
    if (refusal.empty()) return WarningTaken(dialog, CurrentOrigin(), RunWarningQuestion);
    MessageBox(dialog, refusal.c_str(), "Error", MB_OK | MB_ICONERROR);
    return false;
}

}  // namespace

// Returns the first reason to refuse, or an empty string when there is none. The order matters:
// the spatial type is settled first because the position, accident and box checks depend on it.
// Here 1 is a point, 2 an accident and 3 a box.
std::string OriginRefusal(const Origin& o) {
    const bool point = o.EmissionSpatial == 1;
    const bool accident = o.EmissionSpatial == 2;
    if (!point && !accident && o.EmissionSpatial != 3) return NoSpatialTypeText;
    if (point || accident) {
        // The pair tested is the one the switch selects. An origin given in cells is refused for a
        // missing CellJ or CellI even when X and Y are filled. A box skips this block and needs no
        // position.
        const auto& p = o.Position;
        const bool horizontal = p.CellsGiven ? p.CellJ != NullReal && p.CellI != NullReal
                                             : p.X != NullReal && p.Y != NullReal;
        if (!horizontal) return NoHorizontalPositionText;
        // A floating origin needs no depth. Otherwise the value of the chosen unit has to be set,
        // CellK for cells and Z for metres.
        if (!o.Movement.Float && (p.DepthCellsGiven ? p.CellK : p.Z) == NullReal) return NoDepthText;
    }
    if (accident && o.EmissionTemporal != 2) return AccidentNotInstantaneousText;
    // The name is what the list, the results and the model's messages know the origin by.
    if (tidra::Trim(o.Name).empty()) return EmptyOriginNameText;
    // This call looks at the origin's own values. Those of its properties come last, in the loop
    // at the end, after the checks on oil and INCRP.
    if (const auto refused = ModuleLagrangian::FirstRefusedValue(o)) return RefusedValueText(*refused, o);
    // The model spreads a Fay accident by its oil, and steps over a box's cells by INCRP.
    constexpr int OilID = 18;
    // Once the oil property is found, the short circuit spares the remaining name lookups. Method
    // 1 is the Fay method, and an accident with any other method passes without oil.
    bool oil = false;
    for (const OriginProperty* p = o.FirstProperty; p; p = p->Next) oil = oil || PropertyID(p->Name) == OilID;
    if (accident && o.AccidentMethod == 1 && !oil)
        return "Origin : " + tidra::Trim(o.Name) + "\n" + ModuleLagrangian::FayWithoutOilLines + ".";
    if (o.EmissionSpatial == 3 && o.Incrp <= 0) return ModuleLagrangian::IncrpNotPositiveText + tidra::Trim(o.Name) + ".";
    for (const OriginProperty* p = o.FirstProperty; p; p = p->Next)
        if (const auto refused = ModuleLagrangian::FirstRefusedValue(*p)) return RefusedValueText(*refused, o, p);
    return {};
}

// For origin Spill and property oil the text reads "Value of K of property oil of origin Spill
// refused: -1.5 (reason)." with K the keyword. The origin clause is dropped when the name is
// empty, the property clause when no property is passed. NamesOrigin searches for "of origin Spill
// refused", so this order of words has to stay.
std::string RefusedValueText(const ModuleLagrangian::RefusedValue& refused, const Origin& o,
                             const OriginProperty* property) {
    std::string value;
    // Whole numbers go through an integer type, so that 3 prints as a plain 3 and not in a
    // floating-point form.
    if (refused.Integer)
        value = std::to_string(static_cast<long long>(refused.Value));
    else if (refused.Value == NullReal)
        value = "none given";
    else {
        // Without a format or precision, to_chars gives the shortest text that reads back as the
        // same number, which is far below 64 characters.
        char buffer[64];
        value.assign(buffer, std::to_chars(buffer, buffer + sizeof buffer, refused.Value).ptr);
    }
    const std::string origin = tidra::Trim(o.Name);
    std::string where = origin.empty() ? std::string() : " of origin " + origin;
    if (property) where = " of property " + tidra::Trim(property->Name) + where;
    return "Value of " + std::string(refused.Keyword) + where + " refused: " + value + " (" + refused.Why + ").";
}

void SetNewOriginDefaults(Origin& o, const LagrangianObject& object) {
    // Copied at the moment the origin is created. A particle step changed later in the settings
    // does not alter it.
    o.DT_Emit = DefaultEmissionStep(object);
    o.Flow = 1.0f;         // m3/s
    o.PointVolume = 1.0f;  // m3
    // Fay spreads by the oil's properties: without oil the model stops.
    o.AccidentMethod = 2;
    o.Movement.ThicknessMeters = DefaultThickness;
    o.Movement.Tvol200 = DefaultTvol200;
    o.Movement.VolFac = DefaultVolFac;
    // Sets the depth in metres alone; the depth in cells is left as allocated. The spatial type
    // and horizontal position are not chosen here either, so OriginRefusal still asks for them if
    // they are unset.
    o.Position.Z = 0.0f;  // at the surface
}

// Zero and not unset, so that the property dialog opens with a number in these fields.
void SetNewPropertyDefaults(OriginProperty& p) {
    p.Concentration = 0.0f;
    p.AmbientConcentration = 0.0f;
}

void SaveOriginTabPage(HWND dialog) { ModuleDialogTools::SaveTabPage(dialog, Savers()); }

// The work is done in TabDialogProc; this passes it the tables and the accept check anew with each
// message. The designated initialisers have to keep the order in which the struct declares its
// members, or the code does not compile.
INT_PTR OriginPropDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return ModuleDialogTools::TabDialogProc(dialog, message, wParam, lParam,
                                            {.Header = TabHeader,
                                             .TabControl = IDC_ORIGIN_TABS,
                                             .Pages = Pages(),
                                             .Instance = Current->Instance,
                                             .Savers = Savers(),
                                             .Accept = AcceptOrigin,
                                             .InitResult = FALSE});
}

// ---------------------------------------------------------------------------
// Page 157, "Identification", with the property list.

namespace {

// Row k is the k-th property of the linked list, which PropertyAt depends on. The identifier is
// looked up from the name at each fill, so a name the table does not know shows 0.
void FillOriginPropertyList(HWND page) {
    HWND list = GetDlgItem(page, IDC_ORIGIN_PROPERTY_LIST);
    SendMessage(list, LVM_DELETEALLITEMS, 0, 0);
    int k = 0;
    for (const OriginProperty* p = CurrentOrigin().FirstProperty; p; p = p->Next, ++k) {
        const int row = ModuleDialogTools::InsertListViewItem(list, tidra::TrimRight(p->Name).c_str(), k);
        if (row >= 0) ModuleDialogTools::SetListViewItemText(list, Field3(PropertyID(p->Name)).c_str(), row, 1);
    }
}

// CurrentProperty has to be set before the call, because the dialog procedure dereferences it on
// each message, even those that come before WM_INITDIALOG.
bool RunPropertyDialog(HWND owner) {
    return DialogBoxParam(Current->Instance, "LAGRANGIAN_PROPS", owner, LagrangianPropsDlgProc, 0) == 1;
}

// Two dialogs in a row: the first picks a name, the second edits the values. Nothing joins the
// origin until the second is accepted.
void AddOriginProperty(HWND page) {
    const INT_PTR picked = DialogBoxParam(Current->Instance, "EULERIAN_PROPS", page,
                                          ModuleDialogTools::EulerianPropsDlgProc, 0);
    if (picked == 0) return;
    const std::string name = RecordText(ModuleDialogTools::PickedPropertyName(picked));
    OriginProperty* p = nullptr;
    ModuleLagrangian::AllocateNewProperty(p);
    p->Next = nullptr;
    p->Name = name;
    SetNewPropertyDefaults(*p);
    // Until it is inserted, the property belongs to this function. That is why a cancelled dialog
    // has to delete it here, after CurrentProperty has been cleared so that it does not point at
    // freed memory.
    Current->CurrentProperty = p;
    if (RunPropertyDialog(page)) {
        ModuleLagrangian::InsertPropertyToList(Working(), CurrentOrigin(), p, true);
    } else {
        Current->CurrentProperty = nullptr;
        delete p;
    }
}

// The row's position names the property: the same name may stand twice.
OriginProperty* SelectedProperty(HWND page) {
    return PropertyAt(SelectedRow(GetDlgItem(page, IDC_ORIGIN_PROPERTY_LIST)));
}

void ModifyOriginProperty(HWND page) {
    OriginProperty* p = SelectedProperty(page);
    if (!p) return;
    Current->CurrentProperty = p;
    // The dialog writes into the property itself on OK, so its result is not needed.
    RunPropertyDialog(page);
}

void DeleteOriginProperty(HWND page) {
    OriginProperty* p = SelectedProperty(page);
    if (!p) return;
    // CurrentProperty keeps pointing at the last property edited after its dialog has closed, so
    // it is cleared before that property is deleted.
    if (Current->CurrentProperty == p) Current->CurrentProperty = nullptr;
    ModuleLagrangian::DeleteProperty(CurrentOrigin(), p);
}

// The two types stored here steer what the emission page shows, enables and reads back, and which
// checks OriginRefusal makes.
void SaveIdentificationPage(HWND page) {
    Origin& o = CurrentOrigin();
    o.Name = EditText(page, IDC_ORIGIN_NAME);
    ModuleDialogTools::ReadDlgInteger(page, IDC_GROUP_ID, "Group ID", o.GroupID);
    o.Old = Checked(page, IDC_OLD);
    // When none of the three buttons is set, the type stays as it was. An origin that has no type
    // yet keeps none and is then refused by OriginRefusal.
    if (Checked(page, IDC_POINT))
        o.EmissionSpatial = 1;
    else if (Checked(page, IDC_BOX))
        o.EmissionSpatial = 3;
    else if (Checked(page, IDC_ACCIDENT))
        o.EmissionSpatial = 2;
    o.EmissionTemporal = Checked(page, IDC_INSTANTANEOUS) ? 2 : 1;
}

}  // namespace

INT_PTR OriginIdentificationPageProc(HWND page, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        StartPage(page);
        const Origin& o = CurrentOrigin();
        SetDlgItemText(page, IDC_ORIGIN_NAME, tidra::TrimRight(o.Name).c_str());
        ShowUnsigned(page, IDC_GROUP_ID, o.GroupID);
        Check(page, IDC_OLD, o.Old);
        // The three buttons are compared one by one, so an origin without a type shows none of
        // them pressed. No type is preselected for the user.
        Check(page, IDC_POINT, o.EmissionSpatial == 1);
        Check(page, IDC_ACCIDENT, o.EmissionSpatial == 2);
        Check(page, IDC_BOX, o.EmissionSpatial == 3);
        // OK reads every origin that is not Instantaneous as Continuous.
        Check(page, IDC_CONTINUOUS, o.EmissionTemporal != 2);
        Check(page, IDC_INSTANTANEOUS, o.EmissionTemporal == 2);
        HWND list = GetDlgItem(page, IDC_ORIGIN_PROPERTY_LIST);
        ModuleDialogTools::InsertListViewColumn(list, "Name", 200, 0);
        ModuleDialogTools::InsertListViewColumn(list, "ID", 40, 1);
        FillOriginPropertyList(page);
        return FALSE;
    }
    if (message != WM_COMMAND) return FALSE;
    switch (LOWORD(wParam)) {
        case IDC_ADD_ORIGIN_PROPERTY: AddOriginProperty(page); break;
        case IDC_MODIFY_ORIGIN_PROPERTY: ModifyOriginProperty(page); break;
        case IDC_DELETE_ORIGIN_PROPERTY: DeleteOriginProperty(page); break;
        default: return FALSE;
    }
    // Reached by the three property buttons alone, since other commands return above. The list is
    // refilled even when a dialog was cancelled, which costs nothing but the selection.
    FillOriginPropertyList(page);
    return FALSE;
}

// ---------------------------------------------------------------------------
// Page 155, "Emission".

namespace {

constexpr ModuleDialogTools::DateControls StartControls{1188, 1189, 1190, 1191, 1192, 1193};
constexpr ModuleDialogTools::DateControls StopControls{1194, 1195, 1196, 1197, 1198, 1199};

void EnableDates(HWND page, bool enabled) {
    // Covers the start and the stop group in one run. It relies on the control numbers having no
    // gap from the start year up to 1199, the last one of StopControls.
    for (int c = IDC_START_YEAR; c <= 1199; ++c) Enable(page, c, enabled);
}

// Every origin but a Box shows and edits its depth unless it floats (OK
// reads the depth whenever Float is off); the buttons always show the unit.
void UpdateFloatControls(HWND page) {
    // Float is read from the check box because the record does not receive it until the page is
    // saved. The spatial type and the depth unit come from the record.
    const Origin& o = CurrentOrigin();
    const bool floating = Checked(page, IDC_FLOAT);
    const bool cells = o.Position.DepthCellsGiven;
    Check(page, IDC_DEPTH_CELLS, cells);
    Check(page, IDC_DEPTH_METERS, !cells);
    if (!floating && o.EmissionSpatial != 3) {
        Enable(page, {IDC_DEPTH_METERS, IDC_DEPTH_CELLS, IDC_Z}, true);
        // The field is filled again from the record, in the stored unit. ShowReal also renews the
        // noted text, so the field counts as unchanged afterwards.
        ShowReal(page, IDC_Z, cells ? o.Position.CellK : o.Position.Z);
    } else {
        Enable(page, {IDC_DEPTH_METERS, IDC_DEPTH_CELLS, IDC_Z}, false);
        // For a Box, Float does not bring up a depth; it decides whether the thickness can be
        // edited.
        if (o.EmissionSpatial == 3) Enable(page, IDC_BOX_THICKNESS, floating);
    }
}

// Runs when the page opens and on a click on either switch, and handles both groups each time.
// Switching one on therefore also reloads the other from the record if that one is on.
void UpdateEmissionTimeControls(HWND page) {
    const Origin& o = CurrentOrigin();
    if (Checked(page, IDC_SET_START_STOP)) {
        EnableDates(page, true);
        ModuleDialogTools::SetDlgDate(page, StartControls, o.StartEmission);
        ModuleDialogTools::SetDlgDate(page, StopControls, o.StopEmission);
    } else {
        EnableDates(page, false);
    }
    if (Checked(page, IDC_SET_DT)) {
        Enable(page, IDC_DT_EMIT, true);
        // The default has to be stored before the next line shows it. The constant reference o
        // names the same origin and so already sees the new value.
        GiveDefault(CurrentOrigin().DT_Emit, DefaultEmissionStep(Working()));
        ShowReal(page, IDC_DT_EMIT, o.DT_Emit);
    } else {
        Enable(page, IDC_DT_EMIT, false);
    }
}

void UpdateAccidentThickness(HWND page) {
    if (Checked(page, IDC_FAY)) {
        Enable(page, IDC_ACCIDENT_THICKNESS, false);
    } else {
        Enable(page, IDC_ACCIDENT_THICKNESS, true);
        // ThicknessMeters serves both the accident and the Box. An origin has a single spatial
        // type, so just one of the two fields is in use at a time.
        GiveDefault(CurrentOrigin().Movement.ThicknessMeters, DefaultThickness);
        ShowReal(page, IDC_ACCIDENT_THICKNESS, CurrentOrigin().Movement.ThicknessMeters);
    }
}

// Reads back the fields that the stored types enable. Its branches have to agree with those in the
// page's WM_INITDIALOG, or values would be read from disabled fields.
void SaveEmissionPage(HWND page) {
    Origin& o = CurrentOrigin();
    auto& p = o.Position;
    if (o.EmissionSpatial != 3) {
        // Set before the two reads, because it decides which members they write. Both arms of each
        // conditional are float members, so ReadReal gets a reference to the chosen one and the
        // other pair keeps its values.
        p.CellsGiven = !Checked(page, IDC_POSITION_METERS);
        ReadReal(page, IDC_X, "X of the Horizontal Position", p.CellsGiven ? p.CellJ : p.X);
        ReadReal(page, IDC_Y, "Y of the Horizontal Position", p.CellsGiven ? p.CellI : p.Y);
    }
    o.Movement.Float = Checked(page, IDC_FLOAT);
    if (!o.Movement.Float) {
        // The same order as for the position: the unit first, then the depth into CellK or Z.
        p.DepthCellsGiven = !Checked(page, IDC_DEPTH_METERS);
        ReadReal(page, IDC_Z, "Z of the Vertical Position", p.DepthCellsGiven ? p.CellK : p.Z);
    }
    // The interval and the dates belong to continuous emission. For an instantaneous origin their
    // switches and values stay as they were.
    if (o.EmissionTemporal == 1) {
        o.DT_EmitGiven = Checked(page, IDC_SET_DT);
        o.EmissionTimesGiven = Checked(page, IDC_SET_START_STOP);
        if (o.DT_EmitGiven) ReadReal(page, IDC_DT_EMIT, "DT Emit (s)", o.DT_Emit);
        if (o.EmissionTimesGiven) {
            ModuleDialogTools::ReadDlgDate(page, StartControls, "Start", o.StartEmission);
            ModuleDialogTools::ReadDlgDate(page, StopControls, "End", o.StopEmission);
        }
    }
    switch (o.EmissionSpatial) {
        case 1:
            if (o.EmissionTemporal == 1)
                ReadReal(page, IDC_FLOW, "Flow", o.Flow);
            else
                ReadReal(page, IDC_POINT_VOLUME, "Volume of the Point Options", o.PointVolume);
            // An origin without particles emits nothing.
            ModuleDialogTools::ReadDlgInteger(page, IDC_POINT_NBR, "Nr. Particle", o.NbrPartic, 1);
            break;
        case 2:
            // PointVolume holds the accident's volume too; there is no separate member for it.
            ReadReal(page, IDC_ACCIDENT_VOLUME, "Volume of the Accident Options", o.PointVolume);
            ModuleDialogTools::ReadDlgInteger(page, IDC_ACCIDENT_NBR, "Nr. Particle", o.NbrPartic, 1);
            if (Checked(page, IDC_FAY)) {
                o.AccidentMethod = 1;
            } else {
                o.AccidentMethod = 2;
                ReadReal(page, IDC_ACCIDENT_THICKNESS, "Thickness of the Accident Options", o.Movement.ThicknessMeters);
            }
            break;
        case 3:
            ModuleDialogTools::ReadDlgInteger(page, IDC_BOX_NUMBER, "Box ID", o.BoxNumber);
            ModuleDialogTools::ReadDlgInteger(page, IDC_INCRP, "Incrp", o.Incrp);
            ReadReal(page, IDC_BOXVOLINIC, "Ini. Vol.", o.BoxVolInic);
            ReadReal(page, IDC_BOX_THICKNESS, "Thickness of the Box Options", o.Movement.ThicknessMeters);
            break;
        default: break;
    }
}

}  // namespace

INT_PTR OriginEmissionPageProc(HWND page, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        StartPage(page);
        const Origin& o = CurrentOrigin();
        const auto& p = o.Position;
        Check(page, IDC_POSITION_CELLS, p.CellsGiven);
        Check(page, IDC_POSITION_METERS, !p.CellsGiven);
        if (o.EmissionSpatial == 3)
            Enable(page, {IDC_POSITION_METERS, IDC_POSITION_CELLS, IDC_X, IDC_Y}, false);
        else
            ShowCoordinates(page, IDC_X, IDC_Y, p.CellsGiven ? p.CellJ : p.X, p.CellsGiven ? p.CellI : p.Y);
        // The accident method shows what OK would store (1 Fay, else Thickness).
        Check(page, IDC_FAY, o.AccidentMethod == 1);
        Check(page, IDC_THICKNESS_METHOD, o.AccidentMethod != 1);
        Check(page, IDC_FLOAT, o.Movement.Float);
        // Looks at the Float box, so it has to follow the line that sets it.
        UpdateFloatControls(page);
        if (o.EmissionTemporal == 1) {
            Check(page, IDC_SET_DT, o.DT_EmitGiven);
            Check(page, IDC_SET_START_STOP, o.EmissionTimesGiven);
            // Looks at both switches, so they are set first. The branch below disables them
            // together with the fields they govern.
            UpdateEmissionTimeControls(page);
        } else {
            Enable(page, {IDC_SET_DT, IDC_SET_START_STOP, IDC_DT_EMIT}, false);
            EnableDates(page, false);
        }
        // Each case disables the fields of the other types and fills its own. A field added for
        // one type has to be listed as disabled in the other cases, the default one included.
        switch (o.EmissionSpatial) {
            case 1:
                Enable(page, {IDC_FAY, IDC_THICKNESS_METHOD, IDC_ACCIDENT_VOLUME, IDC_ACCIDENT_NBR,
                              IDC_ACCIDENT_THICKNESS, IDC_BOX_NUMBER, IDC_INCRP, IDC_BOXVOLINIC, IDC_BOX_THICKNESS},
                       false);
                if (o.EmissionTemporal == 1) {
                    ShowReal(page, IDC_FLOW, o.Flow);
                    Enable(page, IDC_POINT_VOLUME, false);
                } else {
                    ShowReal(page, IDC_POINT_VOLUME, o.PointVolume);
                    Enable(page, IDC_FLOW, false);
                }
                ShowUnsigned(page, IDC_POINT_NBR, o.NbrPartic);
                break;
            case 2:
                Enable(page, {IDC_FLOW, IDC_POINT_VOLUME, IDC_POINT_NBR, IDC_BOX_NUMBER, IDC_INCRP, IDC_BOXVOLINIC,
                              IDC_BOX_THICKNESS},
                       false);
                ShowReal(page, IDC_ACCIDENT_VOLUME, o.PointVolume);
                ShowUnsigned(page, IDC_ACCIDENT_NBR, o.NbrPartic);
                // Goes by the Fay button set further up. The thickness is filled and enabled just
                // for the other method.
                UpdateAccidentThickness(page);
                break;
            case 3:
                Enable(page, {IDC_FLOW, IDC_POINT_VOLUME, IDC_POINT_NBR, IDC_FAY, IDC_THICKNESS_METHOD,
                              IDC_ACCIDENT_VOLUME, IDC_ACCIDENT_NBR, IDC_ACCIDENT_THICKNESS},
                       false);
                ShowUnsigned(page, IDC_BOX_NUMBER, o.BoxNumber);
                ShowUnsigned(page, IDC_INCRP, o.Incrp);
                ShowReal(page, IDC_BOXVOLINIC, o.BoxVolInic);
                ShowReal(page, IDC_BOX_THICKNESS, o.Movement.ThicknessMeters);
                break;
            default:
                // No emission type yet: OK reads none of the type's fields, so
                // none takes what the user would type.
                Enable(page, {IDC_FLOW, IDC_POINT_VOLUME, IDC_POINT_NBR, IDC_FAY, IDC_THICKNESS_METHOD,
                              IDC_ACCIDENT_VOLUME, IDC_ACCIDENT_NBR, IDC_ACCIDENT_THICKNESS, IDC_BOX_NUMBER, IDC_INCRP,
                              IDC_BOXVOLINIC, IDC_BOX_THICKNESS},
                       false);
                break;
        }
        return FALSE;
    }
    if (message != WM_COMMAND) return FALSE;
    switch (LOWORD(wParam)) {
        case IDC_FAY:
        case IDC_THICKNESS_METHOD: UpdateAccidentThickness(page); break;
        case IDC_FLOAT: UpdateFloatControls(page); break;
        case IDC_SET_DT:
        case IDC_SET_START_STOP: UpdateEmissionTimeControls(page); break;
        default: break;
    }
    return FALSE;
}

// ---------------------------------------------------------------------------
// Page 156, "Movement".

namespace {

// The two vertical values apply to constant turbulence. With the profile they are disabled and
// left unfilled, and SaveMovementPage does not read them.
void UpdateVerticalMovementControls(HWND page) {
    const auto& m = CurrentOrigin().Movement;
    const bool constant = Checked(page, IDC_TURB_CONSTANT);
    Enable(page, {IDC_VARVELVX, IDC_VARVELV}, constant);
    if (constant) {
        ShowReal(page, IDC_VARVELVX, m.VarVelVX);
        ShowReal(page, IDC_VARVELV, m.VarVelV);
    }
}

void UpdateHorizontalMovementControls(HWND page) {
    const auto& m = CurrentOrigin().Movement;
    if (Checked(page, IDC_SULLIVAN_ALLEN)) {
        // The two vertical values are missing from this list on purpose: the call below decides
        // about them from the turbulence button. When random movement is off, the other branch
        // disables them directly.
        Enable(page, {IDC_VARVELHX, IDC_VARVELH, IDC_TURB_CONSTANT, IDC_TURB_PROFILE}, true);
        ShowReal(page, IDC_VARVELHX, m.VarVelHX);
        ShowReal(page, IDC_VARVELH, m.VarVelH);
        UpdateVerticalMovementControls(page);
    } else {
        Enable(page, {IDC_VARVELHX, IDC_VARVELH, IDC_TURB_CONSTANT, IDC_TURB_PROFILE, IDC_VARVELVX, IDC_VARVELV},
               false);
    }
}

void UpdateVariableVolumeControls(HWND page) {
    auto& m = CurrentOrigin().Movement;
    const bool variable = Checked(page, IDC_VARIABLE_VOLUME);
    Enable(page, {IDC_TVOL200, IDC_VOLFAC, IDC_VOLUME_VELOCITY, IDC_VOLUME_DOUBLE}, variable);
    if (variable) {
        // Unset values get their defaults in the record as soon as the switch shows the fields:
        // 3600 seconds and a factor of 10. Values that are already set stay.
        GiveDefault(m.Tvol200, DefaultTvol200);
        GiveDefault(m.VolFac, DefaultVolFac);
        ShowReal(page, IDC_TVOL200, m.Tvol200);
        ShowReal(page, IDC_VOLFAC, m.VolFac);
        Check(page, IDC_VOLUME_VELOCITY, m.VolumeIncrease == 1);
        Check(page, IDC_VOLUME_DOUBLE, m.VolumeIncrease != 1);
    }
}

void SaveMovementPage(HWND page) {
    Origin& o = CurrentOrigin();
    auto& m = o.Movement;
    // Values of a choice that is not active are not read, so they stay in the record. Switching to
    // no random movement keeps the former velocities and turbulence type for later.
    if (Checked(page, IDC_SULLIVAN_ALLEN)) {
        m.MovType = 1;
        ReadReal(page, IDC_VARVELHX, "VarVelHX", m.VarVelHX);
        ReadReal(page, IDC_VARVELH, "VarVelH", m.VarVelH);
        if (Checked(page, IDC_TURB_CONSTANT)) {
            m.TurbV = 1;
            ReadReal(page, IDC_VARVELVX, "VarVelVX", m.VarVelVX);
            ReadReal(page, IDC_VARVELV, "VarVelV", m.VarVelV);
        } else {
            m.TurbV = 2;
        }
    } else {
        m.MovType = 2;
    }
    ModuleDialogTools::ReadDlgInteger(page, IDC_TRAJECTORY_STEPS, "Trajectory Steps", m.TrajectorySteps);
    // Float is stored by the emission page. This reads the stored flag, as the page did when it
    // decided whether to show the coefficient.
    if (m.Float) ReadReal(page, IDC_WINDCOEF, "Wind Trans. Coef.", m.WindCoef);
    m.Advection = Checked(page, IDC_ADVECTION);
    // This switch lives in the origin's State and not in Movement, while the numbers it governs
    // are in Movement.
    o.State.VolumeTvol200 = Checked(page, IDC_VARIABLE_VOLUME);
    if (o.State.VolumeTvol200) {
        ReadReal(page, IDC_TVOL200, "TVol 200", m.Tvol200);
        ReadReal(page, IDC_VOLFAC, "Vol Fac", m.VolFac);
        m.VolumeIncrease = Checked(page, IDC_VOLUME_VELOCITY) ? 1 : 2;
    }
}

}  // namespace

INT_PTR OriginMovementPageProc(HWND page, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        StartPage(page);
        const Origin& o = CurrentOrigin();
        const auto& m = o.Movement;
        Check(page, IDC_SULLIVAN_ALLEN, m.MovType == 1);
        Check(page, IDC_NOT_RANDOM, m.MovType != 1);
        // The vertical movement and the volume increase show what OK would
        // store once their buttons are enabled.
        Check(page, IDC_TURB_CONSTANT, m.TurbV == 1);
        Check(page, IDC_TURB_PROFILE, m.TurbV != 1);
        Check(page, IDC_VOLUME_VELOCITY, m.VolumeIncrease == 1);
        Check(page, IDC_VOLUME_DOUBLE, m.VolumeIncrease != 1);
        // Reads the movement and turbulence buttons, so it has to come after all of them are set.
        UpdateHorizontalMovementControls(page);
        ShowUnsigned(page, IDC_TRAJECTORY_STEPS, m.TrajectorySteps);
        if (m.Float)
            ShowReal(page, IDC_WINDCOEF, m.WindCoef);
        else
            Enable(page, IDC_WINDCOEF, false);
        Check(page, IDC_ADVECTION, m.Advection);
        Check(page, IDC_VARIABLE_VOLUME, o.State.VolumeTvol200);
        UpdateVariableVolumeControls(page);
        return FALSE;
    }
    if (message != WM_COMMAND) return FALSE;
    switch (LOWORD(wParam)) {
        case IDC_TURB_CONSTANT:
        case IDC_TURB_PROFILE: UpdateVerticalMovementControls(page); break;
        case IDC_SULLIVAN_ALLEN:
        case IDC_NOT_RANDOM: UpdateHorizontalMovementControls(page); break;
        case IDC_VARIABLE_VOLUME: UpdateVariableVolumeControls(page); break;
        default: break;
    }
    return FALSE;
}

// ---------------------------------------------------------------------------
// Pages 158 "Water Quality" and 159 "Oil": the keyword lines as free text.

namespace {

// Row k shows element k of the vector. Label edits and deletions use the row number as an index,
// so the list is filled in order and without gaps.
void FillLineList(HWND list, const std::vector<std::string>& lines) {
    SendMessage(list, LVM_DELETEALLITEMS, 0, 0);
    int k = 0;
    for (const std::string& line : lines)
        ModuleDialogTools::InsertListViewItem(list, tidra::TrimRight(line).c_str(), k++);
}

// Drops the selected rows and their lines. The lines are dropped by row
// rather than read back from the rows that remain, whose text the list
// hands out cut to its buffer.
void DeleteSelectedLines(HWND list, std::vector<std::string>& lines) {
    // Asks for the first selected row anew after each deletion, because the rows below move up.
    // With rows 1 and 3 selected, row 1 goes first, the other becomes row 2 and is found next. The
    // loop ends when the search gives -1.
    for (int row = SelectedRow(list); row >= 0; row = SelectedRow(list)) {
        SendMessage(list, LVM_DELETEITEM, static_cast<WPARAM>(row), 0);
        if (row < static_cast<int>(lines.size())) lines.erase(lines.begin() + row);
    }
}

// One of the two keyword-line pages: on tells whether the origin's sub-model
// is on, lines are the origin's lines of that sub-model.
INT_PTR LinePageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam, bool on,
                     std::vector<std::string>& lines) {
    HWND list = GetDlgItem(page, IDC_KEYWORD_LIST);
    switch (message) {
        case WM_INITDIALOG:
            StartPage(page);
            ModuleDialogTools::InsertListViewColumn(list, "KeyWord", 450, 0);
            // With the sub-model off, the list stays empty and disabled, and the origin's lines
            // are kept untouched in the record.
            if (!on) {
                Enable(page, {IDC_KEYWORD_LIST, IDC_DELETE_KEYWORD, IDC_ADD_KEYWORD}, false);
            } else {
                FillLineList(list, lines);
            }
            return FALSE;
        case WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            // Notifications from other controls, such as tooltips, arrive here as well. The common
            // header comes first in each notification structure, so it can be read before the code
            // tells which larger structure follows.
            if (header->hwndFrom != list) return FALSE;
            if (header->code == NM_DBLCLK) {
                const int row = reinterpret_cast<const NMITEMACTIVATE*>(lParam)->iItem;
                // A double click beside the rows reports -1 and starts no editing.
                if (row >= 0) SendMessage(list, LVM_EDITLABEL, static_cast<WPARAM>(row), 0);
            } else if (header->code == LVN_ENDLABELEDIT) {
                const auto* info = reinterpret_cast<const NMLVDISPINFO*>(lParam);
                const int row = info->item.iItem;
                // The text is null when the user abandons the edit, and the line then keeps its
                // content.
                if (info->item.pszText && row >= 0 && row < static_cast<int>(lines.size()))
                    lines[static_cast<std::size_t>(row)] = ModuleLagrangian::SubModelLine(info->item.pszText);
                // Filled again from the vector, so the row shows the line as SubModelLine stored
                // it and not the raw text that was typed.
                FillLineList(list, lines);
            }
            return FALSE;
        }
        case WM_COMMAND:
            if (LOWORD(wParam) == IDC_ADD_KEYWORD) {
                // The new line holds a starting text padded to the record length, which the user
                // then edits in the list. It is part of the origin from this moment on.
                lines.push_back(tidra::CutPad(NewKeywordLine, TextLength));
                FillLineList(list, lines);
            } else if (LOWORD(wParam) == IDC_DELETE_KEYWORD) {
                DeleteSelectedLines(list, lines);
            }
            return FALSE;
        default: return FALSE;
    }
}

}  // namespace

INT_PTR OriginWaterQualityPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    Origin& o = CurrentOrigin();
    return LinePageProc(page, message, wParam, lParam, o.State.WQM, o.WQM.Lines);
}

INT_PTR OriginOilPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    Origin& o = CurrentOrigin();
    return LinePageProc(page, message, wParam, lParam, o.State.Oil, o.Oil.Lines);
}

// ---------------------------------------------------------------------------
// LAGRANGIAN_PROPS.

namespace {
// Looked up once when the property dialog opens and used again on OK, so that T90 is read exactly
// when it was shown. One variable is enough because the dialog is modal.
int OpenedPropertyID = 0;
}  // namespace

INT_PTR LagrangianPropsDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    // Evaluated on each message, before its kind is known, so a property has to be set for as long
    // as the dialog lives.
    OriginProperty& p = *Current->CurrentProperty;
    if (message == WM_INITDIALOG) {
        ForgetShown(dialog);
        SetWindowText(dialog, ("Properties of " + tidra::TrimRight(p.Name)).c_str());
        SetDlgItemText(dialog, IDC_PROPERTY_NAME, tidra::TrimRight(p.Name).c_str());
        Enable(dialog, IDC_PROPERTY_NAME, false);
        SetDlgItemText(dialog, IDC_PROPERTY_UNITS, tidra::TrimRight(p.Units).c_str());
        ShowReal(dialog, IDC_PROPERTY_CONCENTRATION, p.Concentration);
        ShowReal(dialog, IDC_PROPERTY_MIN_CONCENTRATION, p.MinConcentration);
        Check(dialog, IDC_AMBIENT_ON, p.HaveAmbientConcentration);
        if (p.HaveAmbientConcentration)
            ShowReal(dialog, IDC_AMBIENT_CONCENTRATION, p.AmbientConcentration);
        else
            Enable(dialog, IDC_AMBIENT_CONCENTRATION, false);
        // An unknown name gives 0, which is not the identifier that has a T90, so the field is
        // then disabled.
        OpenedPropertyID = PropertyID(p.Name);
        if (OpenedPropertyID == FecalColiformsID)
            ShowReal(dialog, IDC_T90, p.T90);
        else
            Enable(dialog, IDC_T90, false);
        ModuleDialogTools::CreateToolTips(Current->Instance, dialog, Current->ToolTips);
        return FALSE;
    }
    if (message != WM_COMMAND) return FALSE;
    switch (LOWORD(wParam)) {
        case IDC_AMBIENT_ON:
            // OK goes by this flag in the property, not by the check box, when it decides whether
            // to read the ambient value.
            p.HaveAmbientConcentration = Checked(dialog, IDC_AMBIENT_ON);
            Enable(dialog, IDC_AMBIENT_CONCENTRATION, p.HaveAmbientConcentration);
            if (p.HaveAmbientConcentration) ShowReal(dialog, IDC_AMBIENT_CONCENTRATION, p.AmbientConcentration);
            return TRUE;
        case IDOK: {
            // Nothing is taken unless every field reads.
            float concentration = p.Concentration, minimum = p.MinConcentration;
            float ambient = p.AmbientConcentration, t90 = p.T90;
            ModuleDialogTools::TakeFieldRefusal();
            ReadReal(dialog, IDC_PROPERTY_CONCENTRATION, "Concentration", concentration);
            ReadReal(dialog, IDC_PROPERTY_MIN_CONCENTRATION, "Min. Concentration", minimum);
            if (p.HaveAmbientConcentration) ReadReal(dialog, IDC_AMBIENT_CONCENTRATION, "Ambient Concentration", ambient);
            if (OpenedPropertyID == FecalColiformsID) ReadReal(dialog, IDC_T90, "Decay Time", t90);
            if (ModuleDialogTools::ReportFieldRefusal(dialog)) return TRUE;
            // The typed numbers are tried on a copy, so the property keeps its old ones if they
            // are refused. The copy also takes over the Next pointer, but it is just read and
            // never linked into a list.
            OriginProperty typed = p;
            typed.Concentration = concentration;
            typed.MinConcentration = minimum;
            typed.AmbientConcentration = ambient;
            typed.T90 = t90;
            std::string refusal = PropertyRefusal(p, Current->Run);
            // The condition makes a refusal by PropertyRefusal win; a refused value is reported
            // when there was none. The message is built with the property's name and that of the
            // current origin.
            if (const auto refused = ModuleLagrangian::FirstRefusedValue(typed); refusal.empty() && refused)
                refusal = RefusedValueText(*refused, CurrentOrigin(), &p);
            if (!refusal.empty()) {
                MessageBox(dialog, refusal.c_str(), "Error", MB_OK | MB_ICONERROR);
                return TRUE;
            }
            // From here on nothing can be refused, so the values go into the property together.
            p.Units = EditText(dialog, IDC_PROPERTY_UNITS);
            p.Concentration = concentration;
            p.MinConcentration = minimum;
            p.AmbientConcentration = ambient;
            p.T90 = t90;
            // The result 1 is what RunPropertyDialog tests for, and AddOriginProperty inserts a
            // new property on the strength of it.
            EndDialog(dialog, 1);
            return TRUE;
        }
        case IDCANCEL: EndDialog(dialog, 0); return TRUE;
        default: return FALSE;
    }
}

}  // namespace ParticleEditor
