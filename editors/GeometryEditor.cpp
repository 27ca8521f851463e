/*
 * Edits a geometry data file, its minimum water column and its stack of vertical domains with
 * their layers, through nested dialogs. GeometryDialog loads the file into a working copy, runs
 * the list and writes the copy after OK; CopyGeometryDataFile does the same without dialogs. The
 * dialog procedures and the writer reach the copy through the file-level pointer Current, so a
 * StateScope must be alive while they run. Fields and layer rows remember the exact value behind
 * their shortened text, and reads consult that memory before parsing. Domains are linked from the
 * bottom (FirstDomain) to the surface (LastDomain), while the list shows the surface first.
 */
#include "editors/GeometryEditor.h"

#include "editors/DataFileWriting.h"
#include "editors/DialogFields.h"
#include "foundation/EnterDataReader.h"
#include "foundation/EnterDataWriters.h"
#include "foundation/Format.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "platform/Controls.h"
#include "platform/FileUnits.h"
#include "platform/Window.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <span>
#include <utility>
#include <vector>

namespace GeometryEditor {

using namespace platform;
using ModuleGeometry::DomainRecord;
using ModuleGeometry::GeometryInstance;

namespace {

// Set by StateScope's constructor and cleared by its destructor. Window procedures have no
// parameter for the state, so they dereference this pointer without testing it; none of them may
// run outside a scope.
GeometryDialogState* Current = nullptr;

// The state and its working copy for the length of one call; the copy's
// domains are freed with it, also while a stop unwinds.
class StateScope {
public:
    // Starts from an empty domain list and a minimum depth of 0.1, which is what the user sees
    // when no file exists yet. Current is set last, once the state behind it is complete.
    StateScope(const std::string& path, HINSTANCE instance) : state_(std::make_unique<GeometryDialogState>()) {
        auto* g = new GeometryInstance();
        g->Header.Users = 1;
        g->DomainFile = tidra::CutPad(path, ModuleGeometry::PathLength);
        g->MinimumDepth = 0.1f;
        state_->WorkingObject = g;
        state_->ToolTips.Instance = instance;
        Current = state_.get();
    }
    // The domains go first, because the head of their list lives in the object deleted after them.
    // Next is read before its owner is deleted. A domain taken out of the list earlier is not
    // reached here.
    ~StateScope() {
        GeometryInstance& g = *state_->WorkingObject;
        while (g.FirstDomain) {
            DomainRecord* d = g.FirstDomain;
            g.FirstDomain = d->Next;
            delete d;
        }
        delete state_->WorkingObject;
        Current = nullptr;
    }
    StateScope(const StateScope&) = delete;
    StateScope& operator=(const StateScope&) = delete;
    GeometryDialogState& State() { return *state_; }

    // Reads the file when it exists; the reader's failure text, or empty.
    std::string Load(const std::string& path) {
        // A file that does not exist is no failure: the editor opens on the defaults and OK then
        // creates it.
        if (!FileExists(tidra::TrimRight(path))) return {};
        std::string message;
        if (ModuleGeometry::GetDomainsFromFile(*state_->WorkingObject, message) != 0) return tidra::TrimRight(message);
        return {};
    }

private:
    std::unique_ptr<GeometryDialogState> state_;
};

GeometryInstance& Working() { return *Current->WorkingObject; }

int DomainCount() {
    int n = 0;
    for (DomainRecord* d = Working().FirstDomain; d; d = d->Next) ++n;
    return n;
}

// Null when no domain has the ID. FillDomainList numbers the domains from 1, so the -1 that
// SelectedDomainID gives for "no row" finds nothing.
DomainRecord* DomainWithID(int id) {
    for (DomainRecord* d = Working().FirstDomain; d; d = d->Next)
        if (d->ID == id) return d;
    return nullptr;
}

// "(f8.4)", or "(f10.4)" for a value that it cannot hold.
const char* WideFormat(float value) {
    // A number too wide for its field comes back as asterisks, which is the sign to widen it.
    // 123.4567 fills the eight characters exactly; 1234.5 would need nine (1234.5000) and so takes
    // "(f10.4)".
    return tidra::FormatF(value, 8, 4).find('*') == std::string::npos ? "(f8.4)" : "(f10.4)";
}

// The thicknesses as the real-vector writer writes them, or each in full
// where that would alter it: fewer digits could take the relative thicknesses
// of many layers away from their sum of 1, which the geometry checks.
void WriteLayerThickness(int unit, const std::vector<float>& values) {
    ModuleDialogTools::WriteKeptRealVector(unit, "LAYERTHICKNESS", values);
}

// A real in "(f8.4)" (or wider), or in full when that would alter it.
void WriteReal(int unit, std::string_view key, float value) {
    ModuleDialogTools::WriteKeptReal(unit, key, value, WideFormat(value));
}

// Only the trailing blanks go, so a short number keeps its leading ones: 0.1 with w 7 and d 3
// gives two blanks and 0.100.
std::string Fixed(float value, int w, int d) { return tidra::TrimRight(tidra::FormatF(value, w, d)); }

// The first selected row's domain ID, read from the three characters of its
// "ID" column; none when no row is selected.
int SelectedDomainID(HWND list, int after = -1) {
    // The search begins at the row following "after": -1 starts at the top, and row - 1 makes it
    // find that very row when it is selected.
    const auto row = static_cast<int>(SendMessage(list, LVM_GETNEXTITEM, static_cast<WPARAM>(after), LVNI_SELECTED));
    if (row < 0) return -1;
    char* text = nullptr;
    ModuleDialogTools::GetListViewItemText(list, text, row, 1);
    const std::string id(text, std::min<std::size_t>(std::string(text).size(), 3));
    try {
        return std::stoi(id);
    } catch (...) {
        return -1;
    }
}

// ReadLayerRows and the filling of the domain dialog go by this count, so it has to change
// together with the rows themselves, in RebuildLayerList.
int LayerRows = 0;        // rows the layer list was last rebuilt with
// Its address is the prompt's result, so it must outlive the prompt's window; a local variable of
// the dialog procedure would be gone by the time the caller reads it.
float NewLayerValue = 0;  // the value the new-layer prompt hands back

// A field's or a layer row's text as the editor put it there and the value
// behind it. The texts show few digits: while a text is as shown, the value
// it stands for is the one shown, never the text read back, so that a value
// the user did not touch keeps every digit.
struct ShownReal {
    std::string Text;
    float Value = 0.0f;
};
// GeometryDialog empties both stores before its first dialog. They hold values by window handle
// and by row number, neither of which says which domain the value came from.
std::map<std::pair<HWND, int>, ShownReal> ShownFields;  // by dialog and control
std::vector<ShownReal> ShownRows;                        // by row of the layer list

// Called when a dialog opens. Windows may give a new dialog the handle of one already closed, and
// an entry left under that handle could pass an old value off as the new field's.
void ForgetShownFields(HWND dialog) {
    for (auto it = ShownFields.begin(); it != ShownFields.end();)
        it = it->first.first == dialog ? ShownFields.erase(it) : std::next(it);
}

// Puts text, which shows value, into the field and keeps both. The text is
// kept before it is set, so that the field's change notice finds it as shown.
void ShowField(HWND dialog, int control, const std::string& text, float value) {
    // The text is read back from the control after setting it, since a control may hold it
    // differently from what was passed; later comparisons are against what the control really
    // returns. The reference stays valid meanwhile, because a std::map does not move its elements
    // when a change notice leads to other lookups.
    ShownReal& shown = ShownFields[{dialog, control}];
    shown = {text, value};
    SetDlgItemText(dialog, control, text.c_str());
    shown.Text = WindowText(GetDlgItem(dialog, control));
}

// The shown value when the field's text is as it was shown.
bool UnchangedField(HWND dialog, int control, float& value) {
    const auto it = ShownFields.find({dialog, control});
    // The comparison is of the exact text: retyping 0.10 as 0.1 counts as a change and the field
    // is then parsed. With no entry for the field the answer is also false, and value is left
    // alone.
    if (it == ShownFields.end() || WindowText(GetDlgItem(dialog, control)) != it->second.Text) return false;
    value = it->second.Value;
    return true;
}

// The value of a field: the shown one while the text is unchanged, else the
// text read whole (a refusal is kept when it does not read).
bool ReadField(HWND dialog, int control, std::string_view name, float& value) {
    // The parse runs only when the text has changed, so an untouched field can neither be refused
    // nor lose digits, even one shown empty for a value not set.
    return UnchangedField(dialog, control, value) || ModuleDialogTools::ReadDlgReal(dialog, control, name, value);
}

// A field that must hold a number above 0: value takes it when it does; else
// the field's refusal, or refused (captioned by name) when it reads but is not
// above 0, is said, the focus goes to the field and value stays.
bool ReadPositiveField(HWND dialog, int control, const char* name, const char* refused, float& value) {
    // Works on a copy, so that a text that reads but is refused does not reach the caller's value.
    float read = value;
    if (!ReadField(dialog, control, name, read)) {
        ModuleDialogTools::ReportFieldRefusal(dialog, name, MB_ICONEXCLAMATION);
        return false;
    }
    // Written as a negated comparison so that a NaN, which compares false with everything, is
    // refused together with 0 and negative numbers.
    if (!(read > 0.0f)) {
        MessageBox(dialog, refused, name, MB_OK | MB_ICONEXCLAMATION);
        SetFocus(GetDlgItem(dialog, control));
        return false;
    }
    value = read;
    return true;
}

// A real in the dialog format.
void ShowDialogReal(HWND dialog, int control, float value) {
    ShowField(dialog, control, tidra::Trim(ModuleDialogTools::FormatDialogReal(value)), value);
}

// A thickness as a layer row shows it: six characters with four decimals,
// moved left past its blanks.
std::string RowThickness(float value) { return tidra::Trim(tidra::FormatF(value, 6, 4)); }

std::string RowText(HWND list, int row) {
    char* text = nullptr;
    ModuleDialogTools::GetListViewItemText(list, text, row, 0);
    return text;
}

// Keeps the text as the list gives it back, for the comparison in RowValue. A row outside
// ShownRows is still shown but not remembered, which is why RebuildLayerList sizes that vector
// before it fills the rows.
void ShowRowThickness(HWND list, int row, float value) {
    const std::string text = RowThickness(value);
    ModuleDialogTools::SetListViewItemText(list, text.c_str(), row, 0);
    if (row >= 0 && static_cast<std::size_t>(row) < ShownRows.size())
        ShownRows[static_cast<std::size_t>(row)] = {RowText(list, row), value};
}

// A row's thickness: the shown value while its text is as shown, else its
// text read as a real (false when it does not start with one).
bool RowValue(HWND list, int row, float& value) {
    // A row whose text was changed is parsed from its start: "0.25 m" gives 0.25, while an empty
    // text or "abc" makes stof throw and the result is false. A number out of a float's range
    // throws as well. On false, value stays as the caller set it.
    const std::string text = RowText(list, row);
    if (row >= 0 && static_cast<std::size_t>(row) < ShownRows.size() &&
        ShownRows[static_cast<std::size_t>(row)].Text == text) {
        value = ShownRows[static_cast<std::size_t>(row)].Value;
        return true;
    }
    std::size_t used = 0;
    try {
        value = std::stof(text, &used);
    } catch (...) {
        used = 0;
    }
    return used > 0;
}

void SetReadOnly(HWND dialog, int control, bool readOnly) {
    SendMessage(GetDlgItem(dialog, control), EM_SETREADONLY, readOnly ? 1 : 0, 0);
}

// Reads an unsigned number of layers; 0 when it is not one.
int LayerCountOf(HWND dialog) {
    // An empty field, a sign, letters or a number too large leave the read flag false or exceed
    // the limit, and all of these count as 0 layers. The limit keeps a mistyped count from filling
    // the list with a vast number of rows; the domain dialog's OK uses the same 100000.
    BOOL read = FALSE;
    const UINT n = GetDlgItemInt(dialog, IDC_LAYERS, &read, FALSE);
    return read && n <= 100000 ? static_cast<int>(n) : 0;
}

// A depth or thickness of the record; a value not set shows an empty field.
void ShowDomainReal(HWND dialog, int control, float value) {
    if (value == ModuleGeometry::NullReal)
        ShowField(dialog, control, "", value);
    else
        ShowDialogReal(dialog, control, value);
}

// These two types are described by a total thickness the user enters; the others by the depth of
// their upper interface. That decides which of the two fields can be edited, checked and written.
bool FixedLike(int type) { return type == ModuleGeometry::FIXSPACING || type == ModuleGeometry::FIXSEDIMENT; }

// Outside a fixed-spacing domain the read-only Total Thickness shows the sum
// of the layer rows' relative thicknesses, which OK wants to be 1.
void ShowLayerSum(HWND dialog) {
    // In a fixed-spacing domain the same field holds the thickness the user enters, and writing
    // the sum over it would destroy that entry. The type comes from the current domain, so a type
    // button must store its choice before this runs.
    if (!Current->CurrentDomain || FixedLike(Current->CurrentDomain->DomainType)) return;
    HWND list = GetDlgItem(dialog, IDC_LAYER_LIST);
    const auto rows = static_cast<int>(SendMessage(list, LVM_GETITEMCOUNT, 0, 0));
    float sum = 0.0f;
    for (int row = 0; row < rows; ++row)
        if (float value = 0.0f; RowValue(list, row, value)) sum += value;
    // Set directly rather than through ShowField, since the sum is for display and must not be
    // remembered as the field's value. Rows that do not read are left out of it, and no rows at
    // all give an empty field.
    SetDlgItemText(dialog, IDC_TOTAL_THICKNESS, rows > 0 ? RowThickness(sum).c_str() : "");
}

// Brings the list to the number of layers in the field and gives every row an equal share,
// dropping the thicknesses shown before. Rows are added and deleted at the top without regard to
// their content, because all of them are rewritten afterwards. The top row is the highest layer:
// with 4 layers the rows are numbered 4, 3, 2, 1 and each shows 0.2500.
void RebuildLayerList(HWND dialog) {
    HWND list = GetDlgItem(dialog, IDC_LAYER_LIST);
    const int n = LayerCountOf(dialog);
    LayerRows = n;
    while (SendMessage(list, LVM_GETITEMCOUNT, 0, 0) > n) SendMessage(list, LVM_DELETEITEM, 0, 0);
    while (SendMessage(list, LVM_GETITEMCOUNT, 0, 0) < n) ModuleDialogTools::InsertListViewItem(list, "", 0);
    ShownRows.assign(static_cast<std::size_t>(n), {});
    // Equal rows stand for the thickness they show (three of 0.3333).
    const float equal = n > 0 ? std::stof(RowThickness(1.0f / static_cast<float>(n))) : 0.0f;
    for (int row = 0; row < n; ++row) {
        ShowRowThickness(list, row, equal);
        ModuleDialogTools::SetListViewItemText(list, tidra::Trim(tidra::FormatI(n - row, 3)).c_str(), row, 1);
    }
    ShowLayerSum(dialog);
}

// Runs the domain dialog over the current domain; true on OK. Cancel, also
// after an OK that a check refused, gives the domain back as it was.
bool EditDomain(HWND owner, DomainRecord* domain) {
    Current->CurrentDomain = domain;
    const DomainRecord onEntry = *domain;
    const bool ok =
        DialogBoxParam(Current->ToolTips.Instance, "GEOMETRY_DOMAIN", owner, GeometryDomainDlgProc, 0) == 1;
    if (!ok) *domain = onEntry;
    return ok;
}

// Collects the rows' thicknesses into an array numbered from 1, the bottom layer, and checks them.
// It fails with a message at the first row that does not read, is not above 0 or carries a layer
// number out of range, before the record is touched; the sum is checked last.
bool ReadLayerRows(HWND dialog, DomainRecord& d) {
    HWND list = GetDlgItem(dialog, IDC_LAYER_LIST);
    const int n = LayerRows;
    ModuleGeometry::Array1D<float> thickness(1, n);
    float sum = 0.0f;
    for (int row = 0; row < n; ++row) {
        char* text = nullptr;
        ModuleDialogTools::GetListViewItemText(list, text, row, 1);
        // The layer number is taken from the row's own second column; when that does not read, the
        // row's position stands in for it. With 5 rows, row 0 is layer 5 and row 4 is layer 1.
        int layer = n - row;
        try {
            layer = std::stoi(text);
        } catch (...) {
        }
        float value = 0.0f;
        // The range test on the layer must come before the array is indexed with it.
        if (!RowValue(list, row, value) || layer < 1 || layer > n) {
            MessageBox(dialog, "Incorrect Value", "Layers Thickness", MB_OK | MB_ICONEXCLAMATION);
            return false;
        }
        if (!(value > 0.0f)) {
            MessageBox(dialog, LayerThicknessRefusedText, "Layers Thickness", MB_OK | MB_ICONEXCLAMATION);
            return false;
        }
        thickness(layer) = value;
        sum += value;
    }
    // Stored before the sum is checked, so a refused sum leaves these thicknesses in the record. A
    // later OK replaces them, and EditDomain takes them back on Cancel.
    d.LayerThickness = std::move(thickness);
    // The margin of 0.001 allows for rounded shares: three rows of 0.3333 give 0.9999 and pass,
    // while four rows of 0.2 give 0.8 and are refused.
    if (sum < 0.999f || sum > 1.001f) {
        MessageBox(dialog, "The sum of the relativ layer \n thickness must be 1", "Layers Thickness",
                   MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    return true;
}

}  // namespace

GeometryDialogState* CurrentGeometryState() { return Current; }

std::string DomainTypeText(int type) {
    switch (type) {
        case ModuleGeometry::FIXSPACING: return "Fix Spacing";
        case ModuleGeometry::SIGMA: return "Sigma";
        case ModuleGeometry::LAGRANGIAN: return "Lagrangian";
        case ModuleGeometry::CARTESIAN: return "Cartesian";
        case ModuleGeometry::HARMONIC: return "Harmonic";
        case ModuleGeometry::FIXSEDIMENT: return "Fix Sediment";
        default: return "";
    }
}

// A path too long for the record is refused before anything is built, since the record would hold
// a shortened one. A file that fails to read is reported, but the list still opens on what the
// working copy then holds. Anything other than OK leaves the file unwritten.
void GeometryDialog(HINSTANCE instance, HWND parent, const std::string& path) {
    const std::string file = tidra::TrimRight(path);
    if (file.size() > ModuleGeometry::PathLength) {
        MessageBox(parent, (LongPathText + file).c_str(), "Error", MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    StateScope scope(file, instance);
    ShownFields.clear();
    ShownRows.clear();
    const std::string failure = scope.Load(file);
    if (!failure.empty()) MessageBox(parent, failure.c_str(), ReadFailureCaption, MB_OK | MB_ICONEXCLAMATION);
    if (DialogBoxParam(instance, "GEOMETRY_LIST", parent, GeometryListDlgProc, 0) != 1) return;
    try {
        WriteGeometryDataFile(file);
    } catch (const tidra::StopError&) {
        MessageBox(parent, ("Cant write file " + file).c_str(), "Error", MB_OK | MB_ICONERROR);
    }
}

// Rebuilds the list from the surface down and renumbers the domains as it goes. With three domains
// the surface one gets ID 3 and the bottom one ID 1. It has to run after each change to the linked
// list, because the dialog finds the domain of a row through this ID.
void FillDomainList(HWND dialog) {
    GeometryInstance& g = Working();
    ShowField(dialog, IDC_MINIMUM_DEPTH, Fixed(g.MinimumDepth, 7, 3), g.MinimumDepth);
    HWND list = GetDlgItem(dialog, IDC_DOMAIN_LIST);
    SendMessage(list, LVM_DELETEALLITEMS, 0, 0);
    const int count = DomainCount();
    int k = 0;
    for (DomainRecord* d = g.LastDomain; d; d = d->Prev, ++k) {
        d->ID = count - k;
        ModuleDialogTools::InsertListViewItem(list, DomainTypeText(d->DomainType).c_str(), k);
        ModuleDialogTools::SetListViewItemText(list, tidra::TrimRight(tidra::FormatI(d->ID, 3)).c_str(), k, 1);
        ModuleDialogTools::SetListViewItemText(list, tidra::TrimRight(tidra::FormatI(d->NumberOfLayers, 3)).c_str(),
                                               k, 2);
        // A domain's depth is that of its upper interface, so its lower limit is the depth of the
        // domain beneath it. If the bottom domain has a depth of 10, its own upper limit and the
        // lower limit of the next both read 10.00. A fixed-spacing domain has no fixed upper
        // interface, hence "Variable" on both sides of it.
        const std::string lower = !d->Prev                                               ? "Bottom"
                                  : d->Prev->DomainType == ModuleGeometry::FIXSPACING ? "Variable"
                                                                                        : Fixed(d->Prev->DomainDepth, 7, 2);
        const std::string upper = d->DomainType == ModuleGeometry::FIXSPACING ? "Variable"
                                  : d == g.LastDomain                         ? "Surface"
                                                                              : Fixed(d->DomainDepth, 7, 2);
        ModuleDialogTools::SetListViewItemText(list, lower.c_str(), k, 3);
        ModuleDialogTools::SetListViewItemText(list, upper.c_str(), k, 4);
    }
}

// Runs the list dialog: it ends with 1 for OK, which lets GeometryDialog write the file, and with
// 0 for Cancel. Adding, modifying and clearing domains act on the working copy at once, so Cancel
// discards them simply because nothing is written.
INT_PTR GeometryListDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        InitCommonControls();
        HWND list = GetDlgItem(dialog, IDC_DOMAIN_LIST);
        ModuleDialogTools::InsertListViewColumn(list, "Type", 45, 0);
        ModuleDialogTools::InsertListViewColumn(list, "ID", 30, 1);
        ModuleDialogTools::InsertListViewColumn(list, "Layers", 50, 2);
        ModuleDialogTools::InsertListViewColumn(list, "Lower Lim.", 65, 3);
        ModuleDialogTools::InsertListViewColumn(list, "Upper Lim.", 65, 4);
        FillDomainList(dialog);
        ModuleDialogTools::CreateToolTips(Current->ToolTips.Instance, dialog, Current->ToolTips);
        return TRUE;
    }
    if (message != WM_COMMAND) return FALSE;
    GeometryInstance& g = Working();
    HWND list = GetDlgItem(dialog, IDC_DOMAIN_LIST);
    switch (LOWORD(wParam)) {
        case IDC_MINIMUM_DEPTH:
            // What is typed is taken as it reads whole; OK names a field that
            // does not. The text as shown stands for the value shown.
            if (HIWORD(wParam) == EN_CHANGE && !UnchangedField(dialog, IDC_MINIMUM_DEPTH, g.MinimumDepth))
                ModuleDialogTools::ReadWholeReal(WindowText(GetDlgItem(dialog, IDC_MINIMUM_DEPTH)), g.MinimumDepth);
            return TRUE;
        case IDOK:
            if (SendMessage(list, LVM_GETITEMCOUNT, 0, 0) == 0) {
                MessageBox(dialog, "Number of Domains", "You must specify at least one Domain",
                           MB_OK | MB_ICONEXCLAMATION);
                return TRUE;
            }
            // Drops a refusal kept from an earlier read, so that what is reported next belongs to
            // this OK.
            ModuleDialogTools::TakeFieldRefusal();
            if (!ReadField(dialog, IDC_MINIMUM_DEPTH, "Min. Water Column", g.MinimumDepth)) {
                ModuleDialogTools::ReportFieldRefusal(dialog, "Minimum Water Column", MB_ICONEXCLAMATION);
                return TRUE;
            }
            // A water column is a depth: the cells computed are those holding at least this much water.
            if (!(g.MinimumDepth >= 0.0f)) {
                MessageBox(dialog, MinimumDepthText, "Minimum Water Column", MB_OK | MB_ICONEXCLAMATION);
                SetFocus(GetDlgItem(dialog, IDC_MINIMUM_DEPTH));
                return TRUE;
            }
            EndDialog(dialog, 1);
            return TRUE;
        case IDCANCEL: EndDialog(dialog, 0); return TRUE;
        case IDC_ADD_DOMAIN: {
            // The new domain belongs to this pointer until OK. On Cancel it is freed here; on OK
            // release() passes it to the linked list, whose domains StateScope frees.
            std::unique_ptr<DomainRecord> added(ModuleGeometry::CreateDomain());
            if (EditDomain(dialog, added.get())) {
                ModuleGeometry::AddDomain(g, added.release());
                FillDomainList(dialog);
            }
            // On Cancel the domain is about to be freed, so the shared pointer must not keep its
            // address.
            Current->CurrentDomain = nullptr;
            return TRUE;
        }
        case IDC_MODIFY_DOMAIN: {
            // Goes through the selected rows from the top: cancelling one domain's dialog opens
            // the next selected one. After an accepted change the loop has to stop, because
            // refilling the list removes the rows and their selection.
            for (int row = -1;;) {
                row = static_cast<int>(SendMessage(list, LVM_GETNEXTITEM, static_cast<WPARAM>(row), LVNI_SELECTED));
                if (row < 0) break;
                DomainRecord* d = DomainWithID(SelectedDomainID(list, row - 1));
                if (d && EditDomain(dialog, d)) {
                    FillDomainList(dialog);
                    break;
                }
            }
            Current->CurrentDomain = nullptr;
            return TRUE;
        }
        case IDC_CLEAR_DOMAIN: {
            // With no row selected no domain is found and nothing is removed. Refilling closes the
            // gap in the numbers: when domain 2 of 3 is cleared, the former 3 becomes 2.
            if (DomainRecord* d = DomainWithID(SelectedDomainID(list))) ModuleGeometry::RemoveDomain(g, d);
            FillDomainList(dialog);
            return TRUE;
        }
        case IDC_CLEAR_ALL_DOMAINS: {
            // The loop relies on RemoveDomain unlinking the domain it is given, since that is what
            // moves FirstDomain on.
            while (g.FirstDomain) {
                DomainRecord* d = g.FirstDomain;
                ModuleGeometry::RemoveDomain(g, d);
            }
            g.FirstDomain = g.LastDomain = nullptr;
            FillDomainList(dialog);
            return TRUE;
        }
        default: return FALSE;
    }
}

// Opens the field that the type uses, makes the other read-only and fills the open one from the
// record. For the layered types the total thickness then shows the sum of the rows. The type must
// already be stored in the current domain, as ShowLayerSum looks there and not at the argument.
void SetDomainTypeFields(HWND dialog, int type) {
    const DomainRecord& d = *Current->CurrentDomain;
    if (FixedLike(type)) {
        SetReadOnly(dialog, IDC_DOMAIN_DEPTH, true);
        SetReadOnly(dialog, IDC_TOTAL_THICKNESS, false);
        ShowDomainReal(dialog, IDC_TOTAL_THICKNESS, d.TotalThickness);
    } else if (type == ModuleGeometry::SIGMA || type == ModuleGeometry::LAGRANGIAN ||
               type == ModuleGeometry::CARTESIAN || type == ModuleGeometry::HARMONIC) {
        SetReadOnly(dialog, IDC_TOTAL_THICKNESS, true);
        SetReadOnly(dialog, IDC_DOMAIN_DEPTH, false);
        ShowDomainReal(dialog, IDC_DOMAIN_DEPTH, d.DomainDepth);
        ShowLayerSum(dialog);
    }
}

INT_PTR GeometryDomainDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // Dereferenced for every message, including those Windows sends before WM_INITDIALOG, so
    // EditDomain has to set the current domain before it creates the dialog.
    DomainRecord& d = *Current->CurrentDomain;
    const bool fixedLike = d.DomainType == ModuleGeometry::FIXSPACING || d.DomainType == ModuleGeometry::FIXSEDIMENT;
    if (message == WM_INITDIALOG) {
        ForgetShownFields(dialog);
        HWND list = GetDlgItem(dialog, IDC_LAYER_LIST);
        ModuleDialogTools::InsertListViewColumn(list, "Thickness", 60, 0);
        ModuleDialogTools::InsertListViewColumn(list, "Layer", 40, 1);
        // Six types share four buttons: a harmonic domain shows as Cartesian and a fixed sediment
        // one as Fixed. Checking a button here does not alter the record; a type command from one
        // of those buttons does, storing CARTESIAN or FIXSPACING.
        const int button = d.DomainType == ModuleGeometry::FIXSPACING || d.DomainType == ModuleGeometry::FIXSEDIMENT
                               ? IDC_FIXED
                           : d.DomainType == ModuleGeometry::LAGRANGIAN ? IDC_LAGRANGIAN
                           : d.DomainType == ModuleGeometry::CARTESIAN || d.DomainType == ModuleGeometry::HARMONIC
                               ? IDC_CARTESIAN
                               : IDC_SIGMA;
        CheckRadioButton(dialog, IDC_CARTESIAN, IDC_FIXED, button);
        // A negative count would become a huge number as an unsigned one, so it is shown as 0.
        // Setting the field raises a change notice that already rebuilds the rows, which is why
        // the list's columns are inserted before this line.
        SetDlgItemInt(dialog, IDC_LAYERS, static_cast<UINT>(std::max(d.NumberOfLayers, 0)), FALSE);
        RebuildLayerList(dialog);
        if (d.LayerThickness.Allocated()) {
            const int lb = d.LayerThickness.LBound();
            const int n = std::min(LayerRows, static_cast<int>(d.LayerThickness.Size()));
            for (int row = 0; row < LayerRows; ++row) {
                // The array is read by position from its lower bound, and the rows run the other
                // way. With 3 rows and an array starting at 4, row 0 has position 2 and shows
                // element 6, while row 2 shows element 4. Rows beyond the end of the array keep
                // their equal share.
                const int position = LayerRows - row - 1;  // the row's layer, counted from 0
                if (position < n) ShowRowThickness(list, row, d.LayerThickness(lb + position));
            }
        }
        ShowDomainReal(dialog, fixedLike ? IDC_TOTAL_THICKNESS : IDC_DOMAIN_DEPTH,
                       fixedLike ? d.TotalThickness : d.DomainDepth);
        // Comes after the rows are filled, so that the sum it shows counts the record's
        // thicknesses and not the equal shares.
        SetDomainTypeFields(dialog, d.DomainType);
        ModuleDialogTools::CreateToolTips(Current->ToolTips.Instance, dialog, Current->ToolTips);
        return TRUE;
    }
    if (message == WM_NOTIFY) {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header->idFrom != IDC_LAYER_LIST || header->code != NM_DBLCLK) return FALSE;
        const int row = reinterpret_cast<const NMITEMACTIVATE*>(lParam)->iItem;
        // A double-click below the last row reports item -1; there is no thickness to edit.
        if (row < 0) return TRUE;
        HWND list = GetDlgItem(dialog, IDC_LAYER_LIST);
        float value = 0.0f;
        if (!RowValue(list, row, value)) value = 0.0f;
        // The prompt receives the address of the starting value and returns the address of the new
        // one, or 0 when cancelled. A row that does not read starts the prompt at 0.
        const INT_PTR result = DialogBoxParam(Current->ToolTips.Instance, "GEOMETRY_NEW_LAYER", dialog,
                                              GeometryNewLayerDlgProc, reinterpret_cast<LPARAM>(&value));
        if (result != 0) {
            ShowRowThickness(list, row, *reinterpret_cast<float*>(result));
            ShowLayerSum(dialog);
        }
        return TRUE;
    }
    if (message != WM_COMMAND) return FALSE;
    switch (LOWORD(wParam)) {
        case IDC_CARTESIAN: d.DomainType = ModuleGeometry::CARTESIAN; break;
        case IDC_SIGMA: d.DomainType = ModuleGeometry::SIGMA; break;
        case IDC_LAGRANGIAN: d.DomainType = ModuleGeometry::LAGRANGIAN; break;
        case IDC_FIXED: d.DomainType = ModuleGeometry::FIXSPACING; break;
        case IDC_LAYERS:
            // Only a change of the text may rebuild the rows. The field sends other notices too,
            // such as on gaining or losing focus, and rebuilding on those would wipe the
            // thicknesses the user has entered.
            if (HIWORD(wParam) == EN_CHANGE) RebuildLayerList(dialog);
            return TRUE;
        case IDC_ADVANCED:
            // Works on the same domain with the type chosen so far, even if this dialog has not
            // been accepted. Cancelling this dialog afterwards undoes the advanced options as
            // well.
            DialogBoxParam(Current->ToolTips.Instance, "GEOMETRY_ADVANCED", dialog, GeometryAdvancedDlgProc, 0);
            return TRUE;
        case IDOK:
            ModuleDialogTools::TakeFieldRefusal();
            // The lower bound of 0 lets a plain 0 through to its own message below; texts that are
            // no number and counts above the limit are refused here.
            if (int layers = 0; !ModuleDialogTools::ReadDlgInteger(dialog, IDC_LAYERS, "Number of Layers", layers, 0,
                                                                   100000)) {
                ModuleDialogTools::ReportFieldRefusal(dialog, "Number of Layers", MB_ICONEXCLAMATION);
                return TRUE;
            }
            d.LayerThickness = {};
            d.NumberOfLayers = LayerCountOf(dialog);
            if (d.NumberOfLayers == 0) {
                MessageBox(dialog, "The number of layers must at least be 1", "Number of Layers",
                           MB_OK | MB_ICONEXCLAMATION);
                return TRUE;
            }
            if (!ReadLayerRows(dialog, d)) return TRUE;
            if (!fixedLike) {
                // An untouched field keeps the depth; an emptied one is a depth
                // not set (the surface domain's).
                if (UnchangedField(dialog, IDC_DOMAIN_DEPTH, d.DomainDepth)) {
                    // kept
                } else if (tidra::Trim(WindowText(GetDlgItem(dialog, IDC_DOMAIN_DEPTH))).empty()) {
                    d.DomainDepth = ModuleGeometry::NullReal;
                } else if (!ModuleDialogTools::ReadDlgReal(dialog, IDC_DOMAIN_DEPTH, "Depth of the interface",
                                                           d.DomainDepth)) {
                    ModuleDialogTools::ReportFieldRefusal(dialog, "Depth of the interface", MB_ICONEXCLAMATION);
                    return TRUE;
                }
            } else {
                // The fixed layers share the thickness: without one they hold no water, and
                // the model refuses the domain.
                if (!ReadPositiveField(dialog, IDC_TOTAL_THICKNESS, "Total Thickness", TotalThicknessRefusedText,
                                       d.TotalThickness))
                    return TRUE;
            }
            EndDialog(dialog, 1);
            return TRUE;
        case IDCANCEL: EndDialog(dialog, 0); return TRUE;
        default: return FALSE;
    }
    // A type button.
    if (HIWORD(wParam) == BN_CLICKED) SetDomainTypeFields(dialog, d.DomainType);
    return TRUE;
}

INT_PTR GeometryAdvancedDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    // The type decides which options can be edited: the tolerance for sigma and Lagrangian, the
    // minimum initial thickness for Cartesian and harmonic, and the grid movement, evolving
    // thickness and starting method for Lagrangian alone. In a fixed-spacing domain none is open,
    // and OK leaves the values as they were.
    DomainRecord& d = *Current->CurrentDomain;
    const int type = d.DomainType;
    const bool lagrangian = type == ModuleGeometry::LAGRANGIAN;
    const bool cartesian = type == ModuleGeometry::CARTESIAN || type == ModuleGeometry::HARMONIC;
    const bool tolerance = type == ModuleGeometry::SIGMA || lagrangian;
    if (message == WM_INITDIALOG) {
        ForgetShownFields(dialog);
        ShowDialogReal(dialog, IDC_TOLERANCE_DEPTH, d.ToleranceDepth);
        ShowDialogReal(dialog, IDC_MIN_INITIAL_THICKNESS, d.MinInitialLayerThickness);
        ShowDialogReal(dialog, IDC_GRID_MOVEMENT_DUMP, d.GridMovementDump);
        ShowDialogReal(dialog, IDC_MIN_EVOLVE_THICKNESS, d.MinEvolveLayerThickness);
        SetReadOnly(dialog, IDC_TOLERANCE_DEPTH, !tolerance);
        SetReadOnly(dialog, IDC_MIN_INITIAL_THICKNESS, !cartesian);
        SetReadOnly(dialog, IDC_GRID_MOVEMENT_DUMP, !lagrangian);
        SetReadOnly(dialog, IDC_MIN_EVOLVE_THICKNESS, !lagrangian);
        // Only a Lagrangian domain chooses its initialisation method; for the
        // other types the buttons offer no choice and show none.
        const bool sigmaStart = d.InitializationMethod == ModuleGeometry::SIGMA;
        ModuleDialogTools::SetDlgCheck(dialog, IDC_INIT_SIGMA, lagrangian && sigmaStart);
        ModuleDialogTools::SetDlgCheck(dialog, IDC_INIT_CARTESIAN, lagrangian && !sigmaStart);
        EnableWindow(GetDlgItem(dialog, IDC_INIT_SIGMA), lagrangian ? TRUE : FALSE);
        EnableWindow(GetDlgItem(dialog, IDC_INIT_CARTESIAN), lagrangian ? TRUE : FALSE);
        return TRUE;
    }
    if (message != WM_COMMAND) return FALSE;
    if (LOWORD(wParam) == IDOK) {
        // Nothing is taken unless every editable field reads.
        float toleranceDepth = d.ToleranceDepth, minInitial = d.MinInitialLayerThickness;
        float dump = d.GridMovementDump, minEvolve = d.MinEvolveLayerThickness;
        ModuleDialogTools::TakeFieldRefusal();
        // The results of these reads are not tested one by one: a text that does not read leaves a
        // refusal behind, and the single report after them stops the OK. Options closed for the
        // type are not read, so their local copies carry the record's values through.
        if (tolerance) ReadField(dialog, IDC_TOLERANCE_DEPTH, "Tolerance Depth", toleranceDepth);
        if (cartesian) ReadField(dialog, IDC_MIN_INITIAL_THICKNESS, "Min. Ini. Layer Thick.", minInitial);
        if (lagrangian) {
            ReadField(dialog, IDC_GRID_MOVEMENT_DUMP, "Grid Movm. Dump", dump);
            ReadField(dialog, IDC_MIN_EVOLVE_THICKNESS, "Min. Evolve Layer", minEvolve);
        }
        if (ModuleDialogTools::ReportFieldRefusal(dialog, "Advanced Options", MB_ICONEXCLAMATION)) return TRUE;
        d.ToleranceDepth = toleranceDepth;
        d.MinInitialLayerThickness = minInitial;
        d.GridMovementDump = dump;
        d.MinEvolveLayerThickness = minEvolve;
        if (lagrangian) {
            bool sigma = false;
            ModuleDialogTools::GetDlgCheck(dialog, IDC_INIT_SIGMA, sigma);
            d.InitializationMethod = sigma ? ModuleGeometry::SIGMA : ModuleGeometry::CARTESIAN;
        }
        EndDialog(dialog, 1);
        return TRUE;
    }
    if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, 0);
        return TRUE;
    }
    return FALSE;
}

INT_PTR GeometryNewLayerDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        // Copied at once, so the prompt no longer depends on the caller's variable and a refused
        // entry leaves this starting value in place.
        NewLayerValue = *reinterpret_cast<const float*>(lParam);
        ForgetShownFields(dialog);
        ShowDialogReal(dialog, IDC_NEW_LAYER, NewLayerValue);
        return TRUE;
    }
    if (message != WM_COMMAND) return FALSE;
    if (LOWORD(wParam) == IDOK) {
        ModuleDialogTools::TakeFieldRefusal();
        if (!ReadPositiveField(dialog, IDC_NEW_LAYER, "New Layer Thickness", LayerThicknessRefusedText, NewLayerValue))
            return TRUE;
        // The address is never 0, which lets the caller tell OK from Cancel.
        EndDialog(dialog, reinterpret_cast<INT_PTR>(&NewLayerValue));
        return TRUE;
    }
    if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, 0);
        return TRUE;
    }
    return FALSE;
}

// Writes the working copy of the current state, so path may differ from the file it was read from.
// The domains go out from the bottom up, the reverse of the list on screen, and each block holds
// just the keywords its type uses. A StopError raised while writing passes through to the caller.
void WriteGeometryDataFile(const std::string& path) {
    const GeometryInstance& g = Working();
    ModuleDialogTools::WriteDataFile(tidra::TrimRight(path), [&](int unit) {
        using namespace ModuleEnterData;
        WriteTextLine(unit, " Geometry Data File");
        WriteTextLine(unit, " In this line will go the version number soon");
        WriteTextLine(unit, "");
        WriteReal(unit, "MINIMUMDEPTH", g.MinimumDepth);
        WriteTextLine(unit, "");
        for (const DomainRecord* d = g.FirstDomain; d; d = d->Next) {
            const int type = d->DomainType;
            const bool fixedLike = type == ModuleGeometry::FIXSPACING || type == ModuleGeometry::FIXSEDIMENT;
            WriteTextLine(unit, "<begindomain>");
            WriteDataLineInteger(unit, "ID", d->ID);
            const std::string typeName = type == ModuleGeometry::FIXSPACING    ? "FIXSPACING"
                                         : type == ModuleGeometry::SIGMA       ? "SIGMA"
                                         : type == ModuleGeometry::LAGRANGIAN  ? "LAGRANGIAN"
                                         : type == ModuleGeometry::CARTESIAN   ? "CARTESIAN"
                                         : type == ModuleGeometry::HARMONIC    ? "HARMONIC"
                                         : type == ModuleGeometry::FIXSEDIMENT ? "FIXSEDIMENT"
                                                                               : "";
            // A type without a name here gets no TYPE line at all, rather than an empty one.
            if (!typeName.empty()) WriteDataLineString(unit, "TYPE", std::string_view(typeName));
            WriteDataLineInteger(unit, "LAYERS", d->NumberOfLayers);
            if (d->LayerThickness.Allocated() && d->NumberOfLayers > 0) {
                // By position from the array's lower bound: a read domain's
                // array carries the numbers of its global layers.
                std::vector<float> values;
                const int lb = d->LayerThickness.LBound();
                // The count is limited to what the array holds, so a record whose layer number and
                // array disagree is not read past its end.
                const int n = std::min(d->NumberOfLayers, static_cast<int>(d->LayerThickness.Size()));
                for (int k = 0; k < n; ++k) values.push_back(d->LayerThickness(lb + k));
                WriteLayerThickness(unit, values);
            }
            if (!fixedLike) {
                // The topmost domain reaches to the surface and has no interface above it, so a
                // fixed value is written whatever its record holds. This goes by position: a
                // domain that stops being the last one gets its own depth written again.
                if (d == g.LastDomain) {
                    WriteTextLine(unit, DomainNote);
                    WriteDataLineReal(unit, "DOMAINDEPTH", -99.0f, "(f8.2)");
                } else {
                    WriteReal(unit, "DOMAINDEPTH", d->DomainDepth);
                }
            }
            // A Lagrangian domain needs the tolerance only when it starts out as sigma; with a
            // Cartesian start the value stays in the record but is not written.
            if (type == ModuleGeometry::SIGMA ||
                (type == ModuleGeometry::LAGRANGIAN && d->InitializationMethod == ModuleGeometry::SIGMA))
                WriteReal(unit, "TOLERANCEDEPTH", d->ToleranceDepth);
            if (fixedLike) WriteReal(unit, "TOTALTHICKNESS", d->TotalThickness);
            if (type == ModuleGeometry::CARTESIAN || type == ModuleGeometry::HARMONIC)
                WriteReal(unit, "MININITIALLAYERTHICKNESS", d->MinInitialLayerThickness);
            if (type == ModuleGeometry::LAGRANGIAN) {
                WriteReal(unit, "MINEVOLVELAYERTHICKNESS", d->MinEvolveLayerThickness);
                WriteReal(unit, "GRIDMOVEMENTDUMP", d->GridMovementDump);
                WriteDataLineString(unit, "INITIALIZATION_METHOD",
                                    std::string_view(d->InitializationMethod == ModuleGeometry::SIGMA ? "SIGMA"
                                                                                                    : "CARTESIAN"));
            }
            WriteTextLine(unit, "<enddomain>");
            WriteTextLine(unit, "");
        }
    });
}

void CopyGeometryDataFile(const std::string& source, const std::string& target) {
    const std::string file = tidra::TrimRight(source.substr(0, std::min<std::size_t>(source.size(), 128)));
    // The scope takes over Current and leaves it null at the end, so this must not be called while
    // an editor is open. The null instance will do because no dialog is shown.
    StateScope scope(file, nullptr);
    // A source that does not exist leaves the defaults, and the target then gets a minimum depth
    // of 0.1 and no domain blocks. The domains keep the IDs they were read with, since only the
    // list dialog renumbers them.
    scope.Load(file);
    WriteGeometryDataFile(target);
}

}  // namespace GeometryEditor
