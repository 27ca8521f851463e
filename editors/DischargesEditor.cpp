/*
 * Edits a list of discharges through nested modal dialogs: the list, then a tabbed dialog for one
 * discharge, then one for a property or a picked point. DischargesDialog reads the run's grid,
 * layers and water properties, loads the data file into a working copy and points Current at the
 * shared state, which the dialog procedures use. Pages write their fields into the current
 * discharge when saved, and AcceptDischarge questions the result against the run. The file is
 * written by OK in the list dialog; Cancel there drops the working copy.
 */
#include "editors/DischargesEditor.h"

#include "editors/Depthkit.h"
#include "editors/DialogFields.h"
#include "editors/ParticleEditor.h"
#include "editors/PropertyPicker.h"
#include "foundation/EnterDataInstance.h"
#include "foundation/EnterDataReader.h"
#include "foundation/Format.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "foundation/Time.h"
#include "geometry/Geometry.h"
#include "geometry/Map.h"
#include "grid/Bathymetry.h"
#include "platform/Controls.h"
#include "platform/FileUnits.h"
#include "platform/Services.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace DischargesEditor {

using namespace platform;
using ModuleDischarges::Discharge;
using ModuleDischarges::DischargeProperty;
using ModuleDischarges::DischargesRecord;

namespace {

// Points at the state owned by DischargesDialog while that function runs and is null otherwise.
// There is one such pointer, so one discharges dialog can be open at a time.
DischargesDialogState* Current = nullptr;
ModuleDialogTools::TabDialogHeader TabHeader;

// Texts of the reals last shown, so that a real is read back only when the
// user changed it.
std::string ShownDepth, ShownFlow, ShownConcentration;
std::array<std::string, 3> ShownWeir;
// Whether the property dialog opened on a variable concentration.
bool OpenedVariable = false;

// The point list's points, from one opening to the next.
constexpr std::size_t PointNameWidth = 10;

// This and CurrentDischarge dereference without a check. Working needs Current to be set;
// CurrentDischarge also needs the list dialog to have chosen a discharge, which it does before
// EditDischarge opens the pages.
DischargesRecord& Working() { return *Current->WorkingObject; }
Discharge& CurrentDischarge() { return *Current->CurrentDischarge; }

// Frees the working copy: every discharge with its properties, the reader.
void ReleaseWorkingCopy(DischargesRecord*& record) noexcept {
    if (!record) return;
    // This runs while a scope is being left, possibly because of an exception, and is noexcept:
    // anything thrown out of it would end the program. An error therefore cuts the release short,
    // and the record itself is still deleted below.
    try {
        while (record->FirstDischarge) {
            Discharge* d = record->FirstDischarge;
            ModuleDischarges::RemoveDischarge(*record, d);
        }
        if (record->ObjEnterData) {
            int stat = 0;
            ModuleEnterData::KillEnterData(record->ObjEnterData, &stat);
        }
    } catch (...) {
    }
    delete record;
    record = nullptr;
}

// Savers() lists its functions in the order of these pages; a page added or moved here needs the
// same change there.
const std::vector<ModuleDialogTools::TabPage>& Pages() {
    static const std::vector<ModuleDialogTools::TabPage> pages = {
        {"Identification", 104, DischargeIdentificationPageProc},
        {"Flow", 105, DischargeFlowPageProc},
        {"Water Properties", 106, DischargeWaterPropertiesPageProc}};
    return pages;
}

void SaveIdentificationPage(HWND page);
void SaveFlowPage(HWND page);

const std::vector<std::function<void(HWND)>>& Savers() {
    // The water properties page changes the discharge at once: nothing to save.
    static const std::vector<std::function<void(HWND)>> savers = {SaveIdentificationPage, SaveFlowPage,
                                                                  [](HWND) {}};
    return savers;
}

// Bit 0 is BST_CHECKED; the indeterminate state, 2, counts as not checked.
bool Checked(HWND dialog, int control) { return (IsDlgButtonChecked(dialog, control) & 1u) != 0; }

// The layers of a geometry data file: those of all its domains.
std::optional<int> GeometryLayers(const std::string& file) {
    // No value means the layers are unknown, for whatever reason; ReadDischargeCellBounds turns
    // that into a message and leaves the layer index without an upper bound.
    if (file.empty() || !FileExists(NativePath(file))) return std::nullopt;
    ModuleGeometry::GeometryInstance g;
    g.DomainFile = tidra::CutPad(file, ModuleGeometry::PathLength);
    tidra::ScopeExit release([&] {
        // The reader hangs its domains on a local instance as raw pointers, so they are deleted
        // here on every way out, including a read that failed halfway.
        while (g.FirstDomain) {
            ModuleGeometry::DomainRecord* d = g.FirstDomain;
            g.FirstDomain = d->Next;
            delete d;
        }
    });
    std::string message;
    try {
        // CutPad has cut a longer path to PathLength, and the cut text would name some other file,
        // so such a path counts as unreadable.
        if (file.size() > ModuleGeometry::PathLength || ModuleGeometry::GetDomainsFromFile(g, message) != 0)
            return std::nullopt;
    } catch (const tidra::StopError&) {
        return std::nullopt;  // the model reports a geometry it cannot read itself
    }
    // Layers add up over the domains: 5 and 10 give 15. A negative count adds nothing, and a total
    // of 0 is answered as unknown, not as a bound of 0.
    int layers = 0;
    for (const ModuleGeometry::DomainRecord* d = g.FirstDomain; d; d = d->Next) layers += std::max(d->NumberOfLayers, 0);
    return layers > 0 ? std::optional<int>(layers) : std::nullopt;
}

// The water points of the model's map of a bathymetry and a geometry data
// file, over the map's bounds (I fastest, then J, then K); empty when either
// file does not make a map.
std::vector<int> MapWaterPoints(const std::string& bathymetry, const std::string& geometryFile) {
    // Builds bathymetry, geometry, clock and map in turn, since the map is made on the other
    // three, then copies the water points out and releases what was made. An empty result stands
    // for any step that failed.
    if (bathymetry.empty() || geometryFile.empty() || !FileExists(NativePath(bathymetry)) ||
        !FileExists(NativePath(geometryFile)))
        return {};
    ModuleBathymetry::BathymetryHandle b = nullptr;
    ModuleGeometry::GeometryHandle geometry = nullptr;
    ModuleTime::ComputeTimeHandle clock = nullptr;
    ModuleMap::MapHandle map = nullptr;
    std::vector<int> points;
    try {
        // The map holds what it was made on; each hold taken here is given up.
        tidra::ScopeExit release([&] {
            // The map goes first because it rests on the others, the bathymetry last. Null handles
            // are passed over, so an early return below releases just what had been made by then.
            if (map) ModuleMap::KillMap(map);
            if (geometry) ModuleGeometry::KillGeometry(geometry);
            if (clock) ModuleTime::KillComputeTime(clock);
            if (b) ModuleBathymetry::DeassociateObjBathymetry(b);
        });
        ModuleBathymetry::STARTBATIM(b, b, bathymetry);
        ModuleHorizontalGrid::HorizontalGridHandle grid = nullptr;
        ModuleHorizontalMap::HorizontalMapHandle horizontal = nullptr;
        ModuleTime::DateTime start, end;
        // ConstructMap asks for a clock, so one is made with fixed dates an hour apart instead of
        // the run's own period.
        ModuleTime::SetDate(start, 2000, 1, 1, 0, 0, 0);
        ModuleTime::SetDate(end, 2000, 1, 1, 1, 0, 0);
        // Starts off as a failure, so that a call which leaves stat alone is not taken for a
        // success.
        int stat = -1;
        ModuleGeometry::ConstructGeometry(geometry, geometry, b, grid, horizontal, start, geometryFile, &stat);
        if (stat != 0 || !geometry) return {};
        ModuleTime::StartComputeTime1(clock, clock, start, end, 60.0f, 1.0f, false, &stat);
        if (stat != 0 || !clock) return {};
        ModuleMap::ConstructMap(map, map, geometry, b, grid, horizontal, clock, &stat);
        if (stat != 0 || !map) return {};
        ModuleMap::MapView water;
        ModuleMap::GetWaterPoints3D(map, water, &stat);
        if (stat != 0) return {};
        for (int k = water.LBound(3); k <= water.UBound(3); ++k)
            for (int j = water.LBound(2); j <= water.UBound(2); ++j)
                for (int i = water.LBound(1); i <= water.UBound(1); ++i) points.push_back(water(i, j, k));
        ModuleMap::UngetMap3D(map, water, &stat);
    } catch (const tidra::StopError&) {
        return {};  // the model reports a bathymetry or a geometry it cannot read itself
    }
    return points;
}

// A real of a field, read again only when its text changed since it was
// shown (an empty shown text: the field is read).
void ReadShownReal(HWND page, int control, const char* name, std::string& shown, float& value) {
    if (shown.empty())
        ModuleDialogTools::ReadDlgReal(page, control, name, value);
    else
        ModuleDialogTools::ReadChangedDlgReal(page, control, name, shown, value);
}

// Reads a cell index of the shown discharge: from 1 to the bound of the
// run's file when it gives one.
void ReadCell(HWND page, int control, const char* name, int& value, const std::optional<int>& bound,
              const std::string& file, const char* what) {
    // With a grid of 50 columns, 51 is refused and the message says the field takes a whole number
    // from 1 to 50, followed by the file the bound comes from. Without a bound, any index from 1
    // up is taken and the message names no file.
    ModuleDialogTools::ReadDlgInteger(page, control, name, value, 1, bound.value_or(INT_MAX),
                                      bound ? "the " + std::string(what) + " of " + file : std::string());
}

void ShowUnsigned(HWND dialog, int control, int value) {
    SetDlgItemInt(dialog, control, static_cast<UINT>(value), FALSE);
}

// An edit's text as a record holds it: at most 127 characters, moved left,
// blank-padded to 128.
std::string EditText(HWND dialog, int control) {
    std::string text = WindowText(GetDlgItem(dialog, control));
    // Cut before the move to the left, so leading blanks count towards the 127 characters. At
    // least one blank is left at the end of the record's text.
    if (text.size() > 127) text.resize(127);
    return tidra::CutPad(tidra::AdjustLeft(text), ModuleDischarges::TextLength);
}

void SetReadOnly(HWND dialog, int control, bool readOnly) {
    SendMessage(GetDlgItem(dialog, control), EM_SETREADONLY, readOnly ? 1 : 0, 0);
}

int SelectedRow(HWND list) {
    // Starting from -1 searches from the first row. The answer is -1 when nothing is selected,
    // which DischargeAt and PropertyAt turn into null.
    return static_cast<int>(SendMessage(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

Discharge* DischargeAt(int row) {
    if (row < 0) return nullptr;
    // Row n of the list is the nth record counted from 0, because FillDischargeList inserts them
    // in list order. A row past the end gives null.
    Discharge* d = Working().FirstDischarge;
    for (int k = 0; d && k < row; ++k) d = d->Next;
    return d;
}

DischargeProperty* PropertyAt(Discharge& d, int row) {
    if (row < 0) return nullptr;
    DischargeProperty* p = d.FirstProperty;
    for (int k = 0; p && k < row; ++k) p = p->Next;
    return p;
}

std::string Field3(int value) { return tidra::TrimRight(tidra::FormatI(value, 3)); }

// Runs DISCHARGES_PROP over the current discharge; true on OK.
bool EditDischarge(HWND owner) {
    // CurrentDischarge must be set first, as the pages work on it directly. Anything but 1, a
    // dialog that could not open included, counts as not accepted.
    return DialogBoxParam(Current->Instance, "DISCHARGES_PROP", owner, DischargesPropDlgProc, 0) == 1;
}

void FillPropertyList(HWND page) {
    HWND list = GetDlgItem(page, IDC_PROPERTY_LIST);
    SendMessage(list, LVM_DELETEALLITEMS, 0, 0);
    int row = 0;
    for (const DischargeProperty* p = CurrentDischarge().FirstProperty; p; p = p->Next, ++row)
        ModuleDialogTools::InsertListViewItem(list, tidra::TrimRight(p->Name).c_str(), row);
}

void EditProperty(HWND owner, DischargeProperty* p) {
    // The property dialog finds its property through this pointer. Its result is not used: Cancel
    // leaves the property as it was, so one just added stays in the discharge with its starting
    // values.
    Current->CurrentProperty = p;
    DialogBoxParam(Current->Instance, "DISCHARGES_PROP_PROP", owner, DischargesPropPropDlgProc, 0);
}

// A discharge opened, removed or gone is asked of again by the list's OK.
void ForgetAccepted(const Discharge* d) { std::erase(Current->PropertiesAccepted, d); }

// Takes the property out of the doubly linked list and frees it. Each end is moved by its own
// test, so removing the only property leaves FirstProperty and LastProperty both null.
void UnlinkProperty(Discharge& d, DischargeProperty* p) {
    if (p->Previous) p->Previous->Next = p->Next;
    if (p->Next) p->Next->Previous = p->Previous;
    if (d.FirstProperty == p) d.FirstProperty = p->Next;
    if (d.LastProperty == p) d.LastProperty = p->Previous;
    if (d.NumberOfProperties > 0) d.NumberOfProperties -= 1;
    // DischargesPropPropDlgProc takes a non-null CurrentProperty for a live one, so it must not go
    // on pointing at freed memory.
    if (Current->CurrentProperty == p) Current->CurrentProperty = nullptr;
    delete p;
}

}  // namespace

DischargesDialogState* CurrentDischargesState() { return Current; }

// Starts a discharge with a constant flow of 0 at cell 1, 1, layer 1. Members not set here,
// FlowFromSeries among them, keep what Discharge itself starts with. The caller owns the object
// until Add_Discharge links it into a record.
Discharge* NewDischarge() {
    auto* d = new Discharge();
    d->Name = tidra::CutPad("New Discharge", ModuleDischarges::TextLength);
    d->Description = tidra::CutPad("Enter a short description", ModuleDischarges::TextLength);
    d->I_CELL = 1;
    d->J_CELL = 1;
    d->K_CELL = 1;
    d->DEPTHBYGRID = true;
    d->DISCHARGE_DEPTH = 0.0f;
    d->ALTERNATIVE_LOCATIONS = false;
    d->UseDataBase = false;
    d->FLOW_COLUMN = 1;
    d->DEFAULT_FLOW_VALUE = 0.0f;
    d->UFromSeries = false;
    d->VFromSeries = false;
    d->U_COLUMN = 0;
    d->V_COLUMN = 0;
    d->FLOW_OVER = false;
    d->WEIR_LENGTH = 0.0f;
    d->WEIR_COEF = 0.0f;
    d->CREST_HEIGTH = 0.0f;
    return d;
}

DischargeProperty* NewDischargeProperty(const std::string& name) {
    auto* p = new DischargeProperty();
    p->Name = tidra::CutPad(tidra::AdjustLeft(name), ModuleDischarges::TextLength);
    p->Description = tidra::CutPad("Enter a short description", ModuleDischarges::TextLength);
    p->Units = tidra::CutPad("Units", ModuleDischarges::TextLength);
    p->CONSTANT_CONC = true;
    p->DEFAULTVALUE = 0.0f;
    p->TIME_SERIE_COLUMN = 1;
    return p;
}

// Answers why a bathymetry cannot be used, or an empty text when the grid reader takes it. It runs
// the reader just for the message; ReadDischargeCellBounds calls it only after ReadBathymetryGrid
// has given no grid.
std::string BathymetryReadFailure(const std::string& bathymetry) {
    const std::string file = tidra::TrimRight(bathymetry);
    if (file.empty()) return "no bathymetry is given";
    if (!FileExists(NativePath(file))) return "the bathymetry " + file + " does not exist";
    ModuleBathymetry::BathymetryHandle obj = nullptr;
    try {
        tidra::ScopeExit release([&] {
            if (obj) ModuleBathymetry::KillBathymetry(obj);
        });
        ModuleBathymetry::STARTBATIM(obj, obj, file);
    } catch (const tidra::StopError& stop) {
        std::string why =
            stop.Kind() == tidra::StopKind::Fatal && !stop.Reported().empty() ? stop.Reported() : stop.Text();
        if (!stop.Context().empty()) why += " (" + stop.Context() + ")";
        return "the grid reader does not read " + file + " as a bathymetry: " + why;
    }
    return {};
}

// Collects what the run says about valid cells, keeping unknown apart from wrong. Bounds that
// could not be read stay without a value, so any index from 1 up passes, and GridUnknown and
// LayersUnknown say why. With neither file given those texts are not filled, and AcceptDischarge
// has nothing to report about them.
DischargeCellBounds ReadDischargeCellBounds(const DischargeRunFiles& run) {
    DischargeCellBounds bounds;
    bounds.Bathymetry = tidra::TrimRight(run.Bathymetry);
    bounds.GeometryFile = tidra::TrimRight(run.GeometryFile);
    bounds.RunKnown = !bounds.Bathymetry.empty() || !bounds.GeometryFile.empty();
    if (const auto grid = ParticleEditor::ReadBathymetryGrid(bounds.Bathymetry)) {
        bounds.IUB = grid->IUB;
        bounds.JUB = grid->JUB;
        bounds.Water = grid->Water;
    } else if (bounds.RunKnown) {
        bounds.GridUnknown = BathymetryReadFailure(bounds.Bathymetry);
        if (bounds.GridUnknown.empty()) bounds.GridUnknown = "the grid of " + bounds.Bathymetry + " cannot be used";
    }
    bounds.KUB = GeometryLayers(bounds.GeometryFile);
    if (!bounds.KUB && bounds.RunKnown)
        bounds.LayersUnknown = bounds.GeometryFile.empty() ? "no geometry data file is given"
                                                           : "the layers of " + bounds.GeometryFile + " cannot be read";
    if (bounds.IUB && bounds.JUB && bounds.KUB) {
        bounds.WaterPoints3D = MapWaterPoints(bounds.Bathymetry, bounds.GeometryFile);
        // The map has a border cell on each side, hence the + 2: a grid of 10 by 20 with 5 layers
        // has 12 * 22 * 7 = 1848 values. MapValue counts on exactly these extents, so a map of
        // another size is discarded.
        const auto cells = static_cast<std::size_t>(*bounds.IUB + 2) * static_cast<std::size_t>(*bounds.JUB + 2) *
                           static_cast<std::size_t>(*bounds.KUB + 2);
        if (bounds.WaterPoints3D.size() != cells) bounds.WaterPoints3D.clear();
    }
    return bounds;
}

bool DischargeCellBounds::InMap(int i, int j, int k) const {
    // The border cells 0 and bound + 1 count as inside. MapKnown is asked first, before the
    // optional bounds are dereferenced.
    return MapKnown() && i >= 0 && i <= *IUB + 1 && j >= 0 && j <= *JUB + 1 && k >= 0 && k <= *KUB + 1;
}

int DischargeCellBounds::MapValue(int i, int j, int k) const {
    if (!InMap(i, j, k)) return 0;
    // For a grid of 10 by 20, ni is 12 and nj is 22, so cell I 3, J 4, layer 2 lies at (2 * 22 +
    // 4) * 12 + 3 = 579. A cell outside the map has been answered with 0 by now.
    const auto ni = static_cast<std::size_t>(*IUB + 2), nj = static_cast<std::size_t>(*JUB + 2);
    return WaterPoints3D[(static_cast<std::size_t>(k) * nj + static_cast<std::size_t>(j)) * ni +
                         static_cast<std::size_t>(i)];
}

// No value means the run's properties are not known and no check is made against them; an empty
// vector means they are known and there are none. IDC_ADD_PROPERTY offers every property in the
// first case and adds nothing in the second.
std::optional<std::vector<RunWaterProperty>> ReadRunWaterProperties(const DischargeRunFiles& run) {
    namespace ED = ModuleEnterData;
    const std::string file = tidra::TrimRight(run.WaterPropertiesFile);
    if (!run.WaterPropertiesOn || file.empty() || !FileExists(NativePath(file))) return std::nullopt;
    std::vector<RunWaterProperty> properties;
    ED::EnterDataHandle id = nullptr;
    try {
        int stat = 0, client = 0;
        ED::ConstructEnterData(file, id, nullptr, 1, &stat);
        if (stat != 0 || !id) return std::nullopt;
        tidra::ScopeExit release([&] {
            int unlock = 0;
            // A block left locked by ExtractBlockFromBuffer is unlocked before the reader is
            // killed. client is captured by reference, so this uses the value it has when the
            // function is left.
            if (id->BlockLock) ED::Block_Unlock(id, client, &unlock);
            ED::KillEnterData(id);
        });
        // One property a block, as the water properties read them.
        for (;;) {
            bool found = false;
            ED::ExtractBlockFromBuffer(id, client, "<beginproperty>", "<endproperty>", found, nullptr, nullptr, &stat);
            if (stat != 0) return std::nullopt;
            if (!found) break;
            RunWaterProperty property;
            // A block without DISCHARGES reads as false, and one without NAME as an empty name.
            // One failed read gives up the whole file rather than return part of its properties.
            int got = 0, nameStat = 0, dischargedStat = 0;
            ED::GetData(property.Name, 128, id, got, {.SearchType = ED::FromBlock, .Keyword = "NAME", .Default = ""},
                        &nameStat);
            ED::GetData(property.Discharged, id, got,
                        {.SearchType = ED::FromBlock, .Keyword = "DISCHARGES", .Default = false}, &dischargedStat);
            if (nameStat != 0 || dischargedStat != 0) return std::nullopt;
            property.Name = tidra::Trim(property.Name);
            properties.push_back(property);
        }
    } catch (const tidra::StopError&) {
        return std::nullopt;  // the model reports a file it cannot read itself
    }
    return properties;
}

std::string PropertyNotTakenText(const std::string& name, const std::vector<RunWaterProperty>& run,
                                 const std::string& waterPropertiesFile) {
    // Copies the list into the form ModuleDischarges takes. Callers read an empty answer as no
    // objection to this property.
    std::vector<ModuleDischarges::RunProperty> properties;
    for (const RunWaterProperty& r : run) properties.push_back({.Name = r.Name, .Discharged = r.Discharged});
    return ModuleDischarges::PropertyNotTaken(name, properties, waterPropertiesFile);
}

void DischargesDialog(HINSTANCE instance, HWND parent, const std::string& dataFile, const std::string& pointsFile,
                      const DischargeRunFiles& run) {
    auto state = std::make_unique<DischargesDialogState>();
    state->Cells = ReadDischargeCellBounds(run);
    state->RunProperties = ReadRunWaterProperties(run);
    state->WaterPropertiesFile = tidra::TrimRight(run.WaterPropertiesFile);
    state->WorkingObject = new DischargesRecord();
    state->WorkingObject->Header.Users = 1;
    state->FileName = tidra::CutPad(dataFile, 256);
    state->PointsFile = tidra::CutPad(pointsFile, 256);
    state->Instance = instance;
    state->ToolTips.Instance = instance;
    // Set before the data file is read, because Working() goes through it.
    Current = state.get();
    // Whatever happens from here on, the working copy goes with the state.
    tidra::ScopeExit release([&] {
        // This runs before state is destroyed, being declared after it, and also when reading the
        // file below throws.
        ReleaseWorkingCopy(state->WorkingObject);
        Current = nullptr;
    });

    const std::string file = tidra::TrimRight(state->FileName);
    // A missing file is no error: the list opens empty, and OK writes the file.
    if (FileExists(file)) {
        DischargesRecord& record = Working();
        record.ObjEnterData = nullptr;
        record.FirstDischarge = nullptr;
        record.LastDischarge = nullptr;
        int stat = 0;
        ModuleEnterData::ConstructEnterData(file, record.ObjEnterData, nullptr, 1, &stat);
        if (stat != 0 || !record.ObjEnterData) {
            // The file is there but cannot be read as a keyword file.
            tidra::Stop("Subroutine ConstructEnterData1; module ModuleEnterData. ERR06.");
        }
        ModuleDischarges::Construct_DischargeList(record, "<begindischarge>", "<enddischarge>",
                                                  ModuleDischarges::EditorMode);
    }
    // The result is not needed: OK in DischargesDlgProc has already written the file, and after
    // Cancel the working copy is simply freed.
    DialogBoxParam(instance, "DISCHARGES_DIALOG", parent, DischargesDlgProc, 0);
}

std::string PropertiesMissingText(const Discharge& d, const std::vector<RunWaterProperty>& run) {
    // Written with a data base file the flow comes from its series.
    if (!d.UseDataBase && (d.FLOW_OVER || !(d.DEFAULT_FLOW_VALUE > 0.0f))) return {};
    std::vector<ModuleDischarges::RunProperty> properties;
    for (const RunWaterProperty& r : run) properties.push_back({.Name = r.Name, .Discharged = r.Discharged});
    std::vector<std::string> given;
    for (const DischargeProperty* p = d.FirstProperty; p; p = p->Next) given.push_back(tidra::Trim(p->Name));
    return ModuleDischarges::PropertyBlocksMissing(given, properties);
}

std::string NoPropertyTakenText(const std::string& waterPropertiesFile) {
    return "The run's water properties (" + waterPropertiesFile +
           ") take no property from a discharge: none of them has DISCHARGES : 1 there, and the model leaves aside "
           "every property a discharge gives. Switch DISCHARGES on for a property in that file to give it here.";
}

std::string DischargeDepthText(const Discharge& d) {
    if (d.DEPTHBYGRID) return Field3(d.K_CELL) + "(Layer)";
    return tidra::TrimRight(tidra::FormatF(d.DISCHARGE_DEPTH, 7, 2)) + "(m)";
}

void FillDischargeList(HWND dialog) {
    HWND list = GetDlgItem(dialog, IDC_DISCHARGE_LIST);
    SendMessage(list, LVM_DELETEALLITEMS, 0, 0);
    int k = 1;
    for (Discharge* d = Working().FirstDischarge; d; d = d->Next, ++k) {
        // IDs are handed out afresh at each fill: after the second of three is removed, the third
        // becomes 2.
        d->ID = k;
        const int row = ModuleDialogTools::InsertListViewItem(list, tidra::TrimRight(d->Name).c_str(), k - 1);
        if (row < 0) continue;
        ModuleDialogTools::SetListViewItemText(list, Field3(k).c_str(), row, 1);
        ModuleDialogTools::SetListViewItemText(list, Field3(d->I_CELL).c_str(), row, 2);
        ModuleDialogTools::SetListViewItemText(list, Field3(d->J_CELL).c_str(), row, 3);
        ModuleDialogTools::SetListViewItemText(list, DischargeDepthText(*d).c_str(), row, 4);
    }
}

INT_PTR DischargesDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        InitCommonControls();
        HWND list = GetDlgItem(dialog, IDC_DISCHARGE_LIST);
        ModuleDialogTools::InsertListViewColumn(list, "Name", 80, 0);
        ModuleDialogTools::InsertListViewColumn(list, "ID", 30, 1);
        ModuleDialogTools::InsertListViewColumn(list, "Grid I", 40, 2);
        ModuleDialogTools::InsertListViewColumn(list, "Grid J", 40, 3);
        ModuleDialogTools::InsertListViewColumn(list, "Depth", 60, 4);
        FillDischargeList(dialog);
        ModuleDialogTools::CreateToolTips(Current->Instance, dialog, Current->ToolTips);
        return TRUE;
    }
    if (message != WM_COMMAND) return FALSE;
    DischargesRecord& record = Working();
    HWND list = GetDlgItem(dialog, IDC_DISCHARGE_LIST);
    switch (LOWORD(wParam)) {
        case IDOK:
            if (Current->RunProperties) {
                // The discharges of the file too, also those not opened here.
                std::string notTaken;
                const auto& accepted = Current->PropertiesAccepted;
                for (const Discharge* d = record.FirstDischarge; d; d = d->Next) {
                    // Discharges whose warnings the user already accepted in their own dialog are
                    // not brought up again.
                    if (std::find(accepted.begin(), accepted.end(), d) != accepted.end()) continue;
                    for (const DischargeProperty* p = d->FirstProperty; p; p = p->Next) {
                        const std::string text = PropertyNotTakenText(tidra::Trim(p->Name), *Current->RunProperties,
                                                                      Current->WaterPropertiesFile);
                        if (!text.empty()) notTaken += "\n" + tidra::Trim(d->Name) + ": " + text + ".";
                    }
                    if (const std::string missing = PropertiesMissingText(*d, *Current->RunProperties);
                        !missing.empty())
                        notTaken += "\n" + tidra::Trim(d->Name) + " " + missing + ".";
                }
                // The objections of all discharges go into one message. Cancel returns to the list
                // with nothing written.
                if (!notTaken.empty() &&
                    MessageBox(dialog, (PropertiesNotTakenText + notTaken + PropertiesNotTakenEnd).c_str(),
                               PropertyNotTakenCaption, MB_OKCANCEL | MB_ICONEXCLAMATION) != IDOK)
                    return TRUE;
            }
            try {
                WriteDischargesDataFile();
            } catch (const tidra::StopError& stop) {
                // The dialog stays open after a failed write, so the edits are kept and OK can be
                // tried again.
                MessageBox(dialog, stop.Text().c_str(), "Error", MB_OK | MB_ICONERROR);
                return TRUE;
            }
            EndDialog(dialog, 1);
            return TRUE;
        case IDCANCEL: EndDialog(dialog, 0); return TRUE;
        case IDC_ADD_DISCHARGE: {
            Discharge* d = NewDischarge();
            // Linked into the record before it is edited, so that the list shows it behind the
            // dialog; a Cancel has to take it out again.
            ModuleDischarges::Add_Discharge(record, d);
            Current->CurrentDischarge = d;
            FillDischargeList(dialog);
            if (!EditDischarge(dialog)) {
                // Both references to the discharge go before the discharge itself, so that none is
                // left pointing at a removed record.
                Current->CurrentDischarge = nullptr;
                ForgetAccepted(d);
                ModuleDischarges::RemoveDischarge(record, d);
                if (record.NumberOfDischarges > 0) record.NumberOfDischarges -= 1;
            }
            FillDischargeList(dialog);
            return TRUE;
        }
        case IDC_MODIFY_DISCHARGE: {
            // The row's position names the record: names may repeat.
            Discharge* d = DischargeAt(SelectedRow(list));
            if (!d) return TRUE;
            Current->CurrentDischarge = d;
            // Dropped before the dialog opens and therefore also when it is cancelled: the list's
            // OK then checks this discharge again unless AcceptDischarge records it anew.
            ForgetAccepted(d);
            if (EditDischarge(dialog)) FillDischargeList(dialog);
            return TRUE;
        }
        case IDC_CLEAR_DISCHARGE: {
            if (Discharge* d = DischargeAt(SelectedRow(list))) {
                if (Current->CurrentDischarge == d) Current->CurrentDischarge = nullptr;
                ForgetAccepted(d);
                ModuleDischarges::RemoveDischarge(record, d);
                if (record.NumberOfDischarges > 0) record.NumberOfDischarges -= 1;
            }
            FillDischargeList(dialog);
            return TRUE;
        }
        case IDC_CLEAR_ALL_DISCHARGES:
            while (record.FirstDischarge) {
                Discharge* d = record.FirstDischarge;
                ModuleDischarges::RemoveDischarge(record, d);
            }
            // The loop removes by the head and leaves the count to this line; the current pointer
            // and the accepted list are reset because their discharges are gone.
            record.NumberOfDischarges = 0;
            Current->CurrentDischarge = nullptr;
            Current->PropertiesAccepted.clear();
            FillDischargeList(dialog);
            return TRUE;
        default: return FALSE;
    }
}

namespace {

// A discharge without properties is saved only when the user, told what the
// model does with it, keeps it so.
// A cell that cannot be checked against the run is said (the model stops at
// a cell outside its grid); the discharge is saved as it is.
bool AcceptDischarge(HWND dialog) {
    // The questions come in a fixed order: no properties, properties the run does not take,
    // properties missing, the cell. The first Cancel answers false and the later ones are not
    // asked. The closing notice has only an OK button and cannot refuse.
    const Discharge& d = CurrentDischarge();
    if (!d.FirstProperty &&
        MessageBox(dialog, NoPropertiesText, NoPropertiesCaption, MB_OKCANCEL | MB_ICONEXCLAMATION) != IDOK)
        return false;
    if (Current->RunProperties) {
        for (const DischargeProperty* p = d.FirstProperty; p; p = p->Next) {
            const std::string notTaken =
                PropertyNotTakenText(tidra::Trim(p->Name), *Current->RunProperties, Current->WaterPropertiesFile);
            if (notTaken.empty()) continue;
            const std::string text = "This discharge's property " + notTaken + "." + PropertyNotTakenEnd;
            if (MessageBox(dialog, text.c_str(), PropertyNotTakenCaption, MB_OKCANCEL | MB_ICONEXCLAMATION) != IDOK)
                return false;
        }
        // A discharge without any property was asked about above.
        if (const std::string missing = PropertiesMissingText(d, *Current->RunProperties);
            d.FirstProperty && !missing.empty()) {
            const std::string text = "This discharge " + missing + "." + PropertiesMissingEnd;
            if (MessageBox(dialog, text.c_str(), PropertyNotTakenCaption, MB_OKCANCEL | MB_ICONEXCLAMATION) != IDOK)
                return false;
        }
        // Remembered by address, so the list's OK does not repeat these warnings. The same address
        // may enter twice when a cell question is cancelled and OK is pressed again;
        // ForgetAccepted erases every copy.
        Current->PropertiesAccepted.push_back(&d);
    }
    const DischargeCellBounds& cells = Current->Cells;
    if (!d.ALTERNATIVE_LOCATIONS && cells.IUB && cells.JUB && d.I_CELL >= 1 && d.I_CELL <= *cells.IUB &&
        d.J_CELL >= 1 && d.J_CELL <= *cells.JUB &&
        !cells.Water[static_cast<std::size_t>((d.J_CELL - 1) * *cells.IUB + d.I_CELL - 1)]) {
        const std::string text = "The cell of this discharge (I " + std::to_string(d.I_CELL) + ", J " +
                                 std::to_string(d.J_CELL) + ")" + LandCellText;
        if (MessageBox(dialog, text.c_str(), UncheckedCellCaption, MB_OKCANCEL | MB_ICONEXCLAMATION) != IDOK)
            return false;
    } else if (!d.ALTERNATIVE_LOCATIONS && cells.InMap(d.I_CELL, d.J_CELL, d.K_CELL) && d.K_CELL >= 1 &&
               d.K_CELL <= *cells.KUB && cells.MapValue(d.I_CELL, d.J_CELL, d.K_CELL) != 1) {
        // A water column whose bottom lies above the layer: the model's map
        // has the layer as land there.
        const std::string text = "The cell of this discharge (I " + std::to_string(d.I_CELL) + ", J " +
                                 std::to_string(d.J_CELL) + ", layer " + std::to_string(d.K_CELL) + ")" + LandCellText;
        if (MessageBox(dialog, text.c_str(), UncheckedCellCaption, MB_OKCANCEL | MB_ICONEXCLAMATION) != IDOK)
            return false;
    }
    std::vector<std::string> why;
    if (!cells.GridUnknown.empty()) why.push_back(cells.GridUnknown);
    // A depth in metres does not depend on the layers, so their absence is mentioned only for a
    // discharge placed by layer.
    if (d.DEPTHBYGRID && !cells.LayersUnknown.empty()) why.push_back(cells.LayersUnknown);
    if (why.empty()) return true;
    std::string text = "The cell of this discharge (I " + std::to_string(d.I_CELL) + ", J " + std::to_string(d.J_CELL) +
                       (d.DEPTHBYGRID ? ", layer " + std::to_string(d.K_CELL) : std::string()) +
                       ") cannot be checked against the run: " + why[0];
    for (std::size_t n = 1; n < why.size(); ++n) text += "; " + why[n];
    text += ".\nThe model stops at a cell outside its grid or its layers. The discharge is saved as it is.";
    MessageBox(dialog, text.c_str(), UncheckedCellCaption, MB_OK | MB_ICONEXCLAMATION);
    return true;
}

}  // namespace

void SaveDischargeTabPage(HWND dialog) { ModuleDialogTools::SaveTabPage(dialog, Savers()); }

INT_PTR DischargesPropDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // Current->Instance is read for each message, so this dialog can run only inside
    // DischargesDialog. The tab handling is shared code; this editor contributes its pages, savers
    // and final check.
    return ModuleDialogTools::TabDialogProc(dialog, message, wParam, lParam,
                                            {.Header = TabHeader,
                                             .TabControl = IDC_DISCHARGE_TABS,
                                             .Pages = Pages(),
                                             .Instance = Current->Instance,
                                             .Savers = Savers(),
                                             .Accept = AcceptDischarge});
}

// ---------------------------------------------------------------------------
// Page 104, "Identification".

namespace {

void SetDepthFields(HWND page) {
    const Discharge& d = CurrentDischarge();
    // Goes by the radio buttons, not the record, so they must be set before the first call. The
    // chosen field becomes editable and is filled from the record; the other turns read-only with
    // the text it had.
    if (Checked(page, IDC_BY_LAYER)) {
        SetReadOnly(page, IDC_LAYER, false);
        ShowUnsigned(page, IDC_LAYER, d.K_CELL);
        SetReadOnly(page, IDC_DEPTH, true);
    } else {
        SetReadOnly(page, IDC_LAYER, true);
        SetReadOnly(page, IDC_DEPTH, false);
        ShownDepth = ModuleDialogTools::ShowDlgReal(page, IDC_DEPTH, d.DISCHARGE_DEPTH);
    }
}

void SaveIdentificationPage(HWND page) {
    Discharge& d = CurrentDischarge();
    d.Name = EditText(page, IDC_NAME);
    d.Description = EditText(page, IDC_DESCRIPTION);
    const DischargeCellBounds& cells = Current->Cells;
    // A refused number leaves the record's cell as it was and puts a refusal in the shared slot;
    // that is how this function, which returns nothing, reports it.
    ReadCell(page, IDC_GRID_I, "Grid I", d.I_CELL, cells.IUB, cells.Bathymetry, "grid");
    ReadCell(page, IDC_GRID_J, "Grid J", d.J_CELL, cells.JUB, cells.Bathymetry, "grid");
    d.ALTERNATIVE_LOCATIONS = Checked(page, IDC_ALTERNATIVE);
    d.DEPTHBYGRID = Checked(page, IDC_BY_LAYER);
    // Only the field in use is read. The other keeps its value in the record, so a stale or empty
    // text there cannot block the save.
    if (d.DEPTHBYGRID) {
        ReadCell(page, IDC_LAYER, "Grid (Layer)", d.K_CELL, cells.KUB, cells.GeometryFile, "layers");
    } else {
        ReadShownReal(page, IDC_DEPTH, "Depth (m)", ShownDepth, d.DISCHARGE_DEPTH);
    }
}

}  // namespace

INT_PTR DischargeIdentificationPageProc(HWND page, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        ModuleDialogTools::PlaceTabPage(page);
        ModuleDialogTools::CreateToolTips(Current->Instance, page, Current->ToolTips);
        const Discharge& d = CurrentDischarge();
        // Emptied so that a text shown for another discharge is not compared with this one's.
        // SetDepthFields fills it when the depth is in use.
        ShownDepth.clear();
        SetDlgItemText(page, IDC_NAME, tidra::TrimRight(d.Name).c_str());
        SetDlgItemText(page, IDC_DESCRIPTION, tidra::TrimRight(d.Description).c_str());
        ShowUnsigned(page, IDC_GRID_I, d.I_CELL);
        ShowUnsigned(page, IDC_GRID_J, d.J_CELL);
        ModuleDialogTools::SetDlgCheck(page, IDC_ALTERNATIVE, d.ALTERNATIVE_LOCATIONS);
        CheckDlgButton(page, IDC_BY_LAYER, d.DEPTHBYGRID ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(page, IDC_BY_DEPTH, d.DEPTHBYGRID ? BST_UNCHECKED : BST_CHECKED);
        SetDepthFields(page);
        return TRUE;
    }
    if (message != WM_COMMAND) return FALSE;
    switch (LOWORD(wParam)) {
        case IDC_BY_LAYER:
        case IDC_BY_DEPTH: SetDepthFields(page); return TRUE;
        case IDC_SELECT_POINT:
            if (DialogBoxParam(Current->Instance, "DISCHARGES_POINTLIST", page, DischargesPointListDlgProc, 0) == 1) {
                // The picked cell goes into the fields only; the record takes it when the page is
                // saved, with the same bounds check as a typed one.
                ShowUnsigned(page, IDC_GRID_I, Current->PickedI);
                ShowUnsigned(page, IDC_GRID_J, Current->PickedJ);
            }
            return TRUE;
        default: return FALSE;
    }
}

// ---------------------------------------------------------------------------
// Page 105, "Flow".

namespace {

constexpr int VariableControls[] = {IDC_DATA_FILE, IDC_BROWSE, IDC_EDIT_DATA_FILE, IDC_FLOW_COLUMN,
                                    IDC_VEL_X,     IDC_U_COLUMN, IDC_VEL_Y,          IDC_V_COLUMN};
constexpr int WeirControls[] = {IDC_WEIR_LENGTH, IDC_WEIR_COEF, IDC_CREST_HEIGHT};

// The three weir arrays and ShownWeir are walked with one index, so their order must agree.
float Discharge::*const WeirFields[] = {&Discharge::WEIR_LENGTH, &Discharge::WEIR_COEF, &Discharge::CREST_HEIGTH};
constexpr const char* WeirNames[] = {"Weir Length", "Weir Coef.", "Crest Height"};

// Runs when the page opens and at each click on a flow type. It enables the fields of that type,
// greys the others and fills the enabled ones from the record.
void SetFlowFields(HWND page) {
    const Discharge& d = CurrentDischarge();
    const bool constant = Checked(page, IDC_CONSTANT_FLOW);
    const bool variable = Checked(page, IDC_VARIABLE_FLOW);
    const bool over = Checked(page, IDC_FLOW_OVER);
    EnableWindow(GetDlgItem(page, IDC_FLOW_RATE), constant ? TRUE : FALSE);
    for (int control : VariableControls) EnableWindow(GetDlgItem(page, control), variable ? TRUE : FALSE);
    for (int control : WeirControls) EnableWindow(GetDlgItem(page, control), over ? TRUE : FALSE);
    if (constant) ShownFlow = ModuleDialogTools::ShowDlgReal(page, IDC_FLOW_RATE, d.DEFAULT_FLOW_VALUE);
    if (variable) {
        SetDlgItemText(page, IDC_DATA_FILE, tidra::Trim(d.DATA_BASE_FILE).c_str());
        ShowUnsigned(page, IDC_FLOW_COLUMN, d.FLOW_COLUMN);
        ModuleDialogTools::SetDlgCheck(page, IDC_VEL_X, d.UFromSeries);
        if (d.UFromSeries) ShowUnsigned(page, IDC_U_COLUMN, d.U_COLUMN);
        ModuleDialogTools::SetDlgCheck(page, IDC_VEL_Y, d.VFromSeries);
        if (d.VFromSeries) ShowUnsigned(page, IDC_V_COLUMN, d.V_COLUMN);
    }
    if (over) {
        for (std::size_t n = 0; n < 3; ++n)
            ShownWeir[n] = ModuleDialogTools::ShowDlgReal(page, WeirControls[n], d.*WeirFields[n]);
    }
}

void SaveFlowPage(HWND page) {
    Discharge& d = CurrentDischarge();
    // The three flow types are kept in two flags: constant clears both, variable sets UseDataBase,
    // flow over a weir sets FLOW_OVER. Values of the types not chosen stay in the record.
    if (Checked(page, IDC_CONSTANT_FLOW)) {
        d.UseDataBase = false;
        d.FLOW_OVER = false;
        ReadShownReal(page, IDC_FLOW_RATE, "Flow Rate (m3/s)", ShownFlow, d.DEFAULT_FLOW_VALUE);
    } else if (Checked(page, IDC_VARIABLE_FLOW)) {
        d.UseDataBase = true;
        d.FLOW_OVER = false;
        // Without this the writer would leave FLOW_COLUMN out and write DEFAULT_FLOW_VALUE in its
        // place, for a discharge that had no flow column so far.
        d.FlowFromSeries = true;
        d.DATA_BASE_FILE = EditText(page, IDC_DATA_FILE);
        ModuleDialogTools::ReadDlgInteger(page, IDC_FLOW_COLUMN, "Flow Column", d.FLOW_COLUMN);
        d.UFromSeries = Checked(page, IDC_VEL_X);
        if (d.UFromSeries) ModuleDialogTools::ReadDlgInteger(page, IDC_U_COLUMN, "Vel. X Column", d.U_COLUMN);
        d.VFromSeries = Checked(page, IDC_VEL_Y);
        if (d.VFromSeries) ModuleDialogTools::ReadDlgInteger(page, IDC_V_COLUMN, "Vel. Y Column", d.V_COLUMN);
    } else if (Checked(page, IDC_FLOW_OVER)) {
        d.UseDataBase = false;
        d.FLOW_OVER = true;
        for (std::size_t n = 0; n < 3; ++n)
            ReadShownReal(page, WeirControls[n], WeirNames[n], ShownWeir[n], d.*WeirFields[n]);
    }
}

void StartNotepad(HWND page) {
    const std::string path = tidra::Trim(WindowText(GetDlgItem(page, IDC_DATA_FILE)));
    std::vector<std::string> arguments{"notepad"};
    if (!path.empty()) arguments.push_back(path);
    ProcessOptions options;
    options.NewConsole = true;
    options.InheritHandles = false;
    // Closing the handle does not end the process; the editor does not wait for it.
    if (HANDLE process = StartProcess(arguments, options)) CloseHandle(process);
}

}  // namespace

INT_PTR DischargeFlowPageProc(HWND page, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        ModuleDialogTools::PlaceTabPage(page);
        ModuleDialogTools::CreateToolTips(Current->Instance, page, Current->ToolTips);
        const Discharge& d = CurrentDischarge();
        ShownFlow.clear();
        for (std::string& shown : ShownWeir) shown.clear();
        // The reverse of SaveFlowPage: UseDataBase is looked at first, so a record with both flags
        // set opens as variable.
        const int type = d.UseDataBase ? IDC_VARIABLE_FLOW : d.FLOW_OVER ? IDC_FLOW_OVER : IDC_CONSTANT_FLOW;
        for (int radio : {IDC_CONSTANT_FLOW, IDC_VARIABLE_FLOW, IDC_FLOW_OVER})
            CheckDlgButton(page, radio, radio == type ? BST_CHECKED : BST_UNCHECKED);
        SetFlowFields(page);
        return TRUE;
    }
    if (message != WM_COMMAND) return FALSE;
    switch (LOWORD(wParam)) {
        case IDC_CONSTANT_FLOW:
        case IDC_VARIABLE_FLOW:
        case IDC_FLOW_OVER: SetFlowFields(page); return TRUE;
        case IDC_BROWSE: {
            std::string path;
            int success = 0;
            GetDataBaseFileName(page, path, static_cast<int>(ModuleDischarges::TextLength), success);
            if (success != 0) SetDlgItemText(page, IDC_DATA_FILE, tidra::Trim(path).c_str());
            return TRUE;
        }
        case IDC_EDIT_DATA_FILE: StartNotepad(page); return TRUE;
        default: return FALSE;
    }
}

void GetDataBaseFileName(HWND owner, std::string& file, int length, int& success) {
    const auto width = static_cast<std::size_t>(length > 0 ? length : 0);
    std::array<char, 256> saved{};
    const DWORD savedLength = GetCurrentDirectory(static_cast<DWORD>(saved.size()), saved.data());
    // When the path does not fit into 256 characters, GetCurrentDirectory gives a size instead of
    // a path, and CurrentDirectory() supplies it.
    const std::string savedDirectory = savedLength > 0 && savedLength < saved.size() ? std::string(saved.data())
                                                                                     : CurrentDirectory();
    // One character more than width for the closing zero; nMaxFile below is given width alone. A
    // length of 0 or less still leaves a buffer of one zero.
    std::vector<char> buffer(width + 1, '\0');
    std::array<char, 257> fileTitle{};
    if (width > 0) buffer[0] = ' ';
    OPENFILENAME ofn;
    ofn.lStructSize = sizeof(OPENFILENAME);
    ofn.hwndOwner = owner;
    ofn.hInstance = Current ? Current->Instance : nullptr;
    ofn.lpstrFilter = ModuleDialogTools::DatFilter;
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = buffer.data();
    ofn.nMaxFile = static_cast<DWORD>(width);
    ofn.lpstrFileTitle = fileTitle.data();
    ofn.nMaxFileTitle = 256;
    ofn.lpstrTitle = "Select Data Base...";
    ofn.lpstrDefExt = "txt";
    ofn.Flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_SHOWHELP;
    success = GetOpenFileName(&ofn) ? 1 : 0;
    buffer.back() = '\0';
    const std::string chosen(buffer.data());
    if (success != 0 && chosen.size() > width) success = 0;
    // After a Cancel file becomes all blanks, not its former text, so the caller must look at
    // success before using it.
    file = tidra::CutPad(success != 0 ? chosen : std::string(" "), width);
    SetCurrentDirectory(savedDirectory.c_str());
}

// ---------------------------------------------------------------------------
// Page 106, "Water Properties", and the property dialog.

INT_PTR DischargeWaterPropertiesPageProc(HWND page, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        ModuleDialogTools::PlaceTabPage(page);
        ModuleDialogTools::CreateToolTips(Current->Instance, page, Current->ToolTips);
        InitCommonControls();
        ModuleDialogTools::InsertListViewColumn(GetDlgItem(page, IDC_PROPERTY_LIST), "Name", 250, 0);
        FillPropertyList(page);
        return TRUE;
    }
    if (message != WM_COMMAND) return FALSE;
    Discharge& d = CurrentDischarge();
    HWND list = GetDlgItem(page, IDC_PROPERTY_LIST);
    switch (LOWORD(wParam)) {
        case IDC_ADD_PROPERTY: {
            // A run whose water properties are known is offered those it
            // takes from a discharge; any other, every property.
            std::vector<std::string> offered;
            if (Current->RunProperties) {
                for (const RunWaterProperty& r : *Current->RunProperties)
                    if (r.Discharged) offered.push_back(r.Name);
                if (offered.empty()) {
                    MessageBox(page, NoPropertyTakenText(Current->WaterPropertiesFile).c_str(), "Water Properties",
                               MB_OK | MB_ICONINFORMATION);
                    return TRUE;
                }
            }
            // The picker receives the address of offered, which holds because DialogBoxParam
            // returns only after the picker has closed. A 0 stands for an unrestricted choice.
            const INT_PTR picked = DialogBoxParam(
                Current->Instance, "EULERIAN_PROPS", page, ModuleDialogTools::EulerianPropsDlgProc,
                Current->RunProperties ? reinterpret_cast<LPARAM>(&offered) : 0);
            if (picked == 0) return TRUE;
            DischargeProperty* p = NewDischargeProperty(ModuleDialogTools::PickedPropertyName(picked));
            ModuleDischarges::Add_Property(d, p);
            FillPropertyList(page);
            EditProperty(page, p);
            return TRUE;
        }
        case IDC_MODIFY_PROPERTY:
            // The row's position names the property: names may repeat.
            if (DischargeProperty* p = PropertyAt(d, SelectedRow(list))) EditProperty(page, p);
            return TRUE;
        case IDC_DELETE_PROPERTY: {
            const int row = SelectedRow(list);
            if (DischargeProperty* p = PropertyAt(d, row)) {
                // Record and row go together, so the remaining rows still match the positions in
                // the list that PropertyAt counts.
                UnlinkProperty(d, p);
                SendMessage(list, LVM_DELETEITEM, static_cast<WPARAM>(row), 0);
            }
            return TRUE;
        }
        default: return FALSE;
    }
}

namespace {

void SetConcentrationEditability(HWND dialog) {
    const bool constant = Checked(dialog, IDC_CONSTANT_CONC);
    SetReadOnly(dialog, IDC_CONCENTRATION, !constant);
    SetReadOnly(dialog, IDC_CONC_COLUMN, constant);
}

// Shows the record's value in the field of the checked radio.
void ShowConcentrationField(HWND dialog) {
    const DischargeProperty& p = *Current->CurrentProperty;
    if (Checked(dialog, IDC_CONSTANT_CONC)) {
        ShownConcentration = ModuleDialogTools::ShowDlgReal(dialog, IDC_CONCENTRATION, p.DEFAULTVALUE);
    } else {
        ShowUnsigned(dialog, IDC_CONC_COLUMN, p.TIME_SERIE_COLUMN);
    }
}

}  // namespace

INT_PTR DischargesPropPropDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (!Current || !Current->CurrentProperty) return FALSE;
    DischargeProperty& p = *Current->CurrentProperty;
    if (message == WM_INITDIALOG) {
        SetWindowText(dialog, ("Properties of " + tidra::TrimRight(p.Name)).c_str());
        SetDlgItemText(dialog, IDC_PROPERTY_DESCRIPTION, tidra::TrimRight(p.Description).c_str());
        HWND units = GetDlgItem(dialog, IDC_UNITS);
        // The last literal is split because C is a hexadecimal digit and would otherwise be read
        // as part of the escape.
        for (const char* item : {"mg/l", "ppm", "\xBA" "C"})
            SendMessage(units, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
        const std::string wanted = tidra::Trim(p.Units);
        // Looks through the whole list for an entry beginning with the record's unit. When there
        // is none, nothing is selected, and OK leaves p.Units as it is.
        SendMessage(units, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(wanted.c_str()));
        // Noted now because OK has to know how the dialog opened, whatever was clicked in between.
        OpenedVariable = !p.CONSTANT_CONC;
        ShownConcentration.clear();
        CheckDlgButton(dialog, IDC_CONSTANT_CONC, p.CONSTANT_CONC ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(dialog, IDC_VARIABLE_CONC, p.CONSTANT_CONC ? BST_UNCHECKED : BST_CHECKED);
        ShowConcentrationField(dialog);
        SetConcentrationEditability(dialog);
        ModuleDialogTools::CreateToolTips(Current->Instance, dialog, Current->ToolTips);
        return TRUE;
    }
    if (message != WM_COMMAND) return FALSE;
    switch (LOWORD(wParam)) {
        case IDC_VARIABLE_CONC:
            // A variable concentration comes from a column of the discharge's data base file.
            // Without one the radios are set back to constant, and the fall through treats the
            // click as a choice of constant.
            if (!Current->CurrentDischarge || !Current->CurrentDischarge->UseDataBase) {
                MessageBox(dialog, VariableConcentrationText, "Error", MB_OK);
                CheckDlgButton(dialog, IDC_VARIABLE_CONC, BST_UNCHECKED);
                CheckDlgButton(dialog, IDC_CONSTANT_CONC, BST_CHECKED);
            }
            [[fallthrough]];
        case IDC_CONSTANT_CONC:
            // The chosen field shows the record's value, so that OK never
            // reads an empty field.
            if (WindowText(GetDlgItem(dialog, Checked(dialog, IDC_CONSTANT_CONC) ? IDC_CONCENTRATION
                                                                                   : IDC_CONC_COLUMN))
                    .empty())
                ShowConcentrationField(dialog);
            SetConcentrationEditability(dialog);
            return TRUE;
        case IDOK: {
            // Nothing is taken unless the chosen field reads.
            const bool constant = Checked(dialog, IDC_CONSTANT_CONC);
            float concentration = p.DEFAULTVALUE;
            int column = p.TIME_SERIE_COLUMN;
            // Throws away a refusal left by an earlier read, which would otherwise keep this
            // field's own out of the slot and be reported here.
            ModuleDialogTools::TakeFieldRefusal();
            if (constant)
                ReadShownReal(dialog, IDC_CONCENTRATION, "Concentration", ShownConcentration, concentration);
            else
                ModuleDialogTools::ReadDlgInteger(dialog, IDC_CONC_COLUMN, "Data Column", column);
            if (ModuleDialogTools::ReportFieldRefusal(dialog)) return TRUE;
            p.CONSTANT_CONC = constant;
            if (p.CONSTANT_CONC) {
                p.DEFAULTVALUE = concentration;
                // A property that changes from variable to constant gives up its series, so the
                // writer leaves TIME_SERIE_COLUMN out. One that was constant on opening keeps
                // FromSeries, and with it a column its file gave next to the constant value.
                if (OpenedVariable) p.FromSeries = false;
            } else {
                p.TIME_SERIE_COLUMN = column;
                p.FromSeries = true;
            }
            HWND units = GetDlgItem(dialog, IDC_UNITS);
            const auto selected = static_cast<int>(SendMessage(units, CB_GETCURSEL, 0, 0));
            if (selected != CB_ERR) {
                std::array<char, 256> text{};
                const auto length = SendMessage(units, CB_GETLBTEXTLEN, static_cast<WPARAM>(selected), 0);
                // The length leaves out the closing zero, so only a text of up to 255 characters
                // fits; a longer one leaves the units unchanged.
                if (length >= 0 && length < static_cast<LRESULT>(text.size())) {
                    SendMessage(units, CB_GETLBTEXT, static_cast<WPARAM>(selected),
                                reinterpret_cast<LPARAM>(text.data()));
                    p.Units = tidra::CutPad(text.data(), ModuleDischarges::TextLength);
                }
            }
            p.Description = EditText(dialog, IDC_PROPERTY_DESCRIPTION);
            EndDialog(dialog, 1);
            return TRUE;
        }
        case IDCANCEL: EndDialog(dialog, 0); return TRUE;
        default: return FALSE;
    }
}

// ---------------------------------------------------------------------------
// The point list.

INT_PTR DischargesPointListDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    HWND list = GetDlgItem(dialog, IDC_POINT_LIST);
    if (message == WM_INITDIALOG) {
        InitCommonControls();
        ModuleDialogTools::FillDefinedPointList(list, Current->PointsFile, PointNameWidth);
        return TRUE;
    }
    if (message != WM_COMMAND) return FALSE;
    if (LOWORD(wParam) == IDC_POINT_SELECT) {
        const int row = SelectedRow(list);
        // Select without a row ends like Cancel, so the page keeps its cell.
        if (row < 0) {
            EndDialog(dialog, 0);
            return TRUE;
        }
        auto cell = [&](int column) {
            char* text = nullptr;
            ModuleDialogTools::GetListViewItemText(list, text, row, column);
            return text ? static_cast<int>(std::strtol(text, nullptr, 10)) : 0;
        };
        Current->PickedI = cell(2);
        Current->PickedJ = cell(3);
        EndDialog(dialog, 1);
        return TRUE;
    }
    if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, 0);
        return TRUE;
    }
    return FALSE;
}

}  // namespace DischargesEditor
