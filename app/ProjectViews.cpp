/*
 * Shows the open project in two panes: a tree of its simulations and runs on the left, and on the
 * right a list of the files that belong to the selected tree item. CreateProjectViews builds both
 * windows and fills the tree, storing each item handle in its record. FillOptionList goes the
 * other way, from the selected handle back to the record, and rebuilds the list from the run's
 * slots. The window handles, the selection and the processing mode are shared globals, so the
 * windows must exist before nodes are added.
 */
#include "app/ProjectViews.h"

#include "app/MainWindow.h"
#include "editors/ModelOptions.h"
#include "editors/ModuleDialogTools.h"
#include "foundation/Text.h"
#include "platform/FileUnits.h"
#include "platform/Resources.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>
#include <string>

namespace tidra::app {

using namespace platform;

namespace {

// Image-list index of each bitmap ICON1 to ICON9, as added.
int TreeImages[9] = {0, 1, 2, 3, 4, 5, 6, 7, 8};

struct NodeImages {
    int Image, Selected;  // bitmaps ICON1 to ICON9, numbered from 1
};

// The numbers are those in the bitmap names, one above the index in TreeImages. Only a run changes
// its picture when selected, from ICON8 to ICON7.
NodeImages ImagesOf(int nodeType) {
    switch (nodeType) {
        case NODE_PROJECT: return {1, 1};
        case NODE_SIMULATION: return {2, 2};
        case NODE_RUN: return {8, 7};
        case NODE_BATHYMETRY: return {5, 5};
        case NODE_EXECUTABLE: return {6, 6};
        default: return {1, 1};
    }
}

}  // namespace

// Must run before the first AddTreeItem on this tree, because each item copies its index out of
// TreeImages when it is inserted. The index kept is the one ImageList_Add returns, so i = 0 loads
// ICON1 and fills TreeImages[0].
void InitTreeImageList(HINSTANCE instance, HWND tree) {
    HIMAGELIST images = ImageList_Create(16, 16, ILC_COLOR, 9, 0);
    for (int i = 0; i < 9; ++i) {
        std::string name = "ICON" + std::to_string(i + 1);
        TreeImages[i] = ImageList_Add(images, LoadBitmap(instance, name.c_str()), nullptr);
    }
    SendMessage(tree, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(images));
}

void InitListImageList() {
    HIMAGELIST images = ImageList_Create(16, 16, ILC_COLOR, 3, 0);
    // The order of these names gives the indexes 0, 1 and 2 that ListImage stands for; change both
    // together.
    for (const char* name : {"ICON_OPTIONS", "ICON_BATHYMETRY", "ICON_HDF"})
        ImageList_Add(images, LoadBitmap(Instance, name), nullptr);
    SendMessage(ListView, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(images));
}

// Returns the new item's handle, which callers store in the record so that a selection can be
// traced back to it. The text only has to live through the call, as the tree control keeps its own
// copy.
HTREEITEM AddTreeItem(HWND tree, const char* text, int nodeType, HTREEITEM parent) {
    TVINSERTSTRUCT insert;
    insert.hParent = (nodeType == NODE_PROJECT || !parent) ? TVI_ROOT : parent;
    // Bathymetry and executable nodes go in front of their siblings, so they stay above the runs
    // whenever they are added. Adding Bathymetry and then Executable leaves Executable on top;
    // runs and simulations keep the order in which they are added.
    bool first = nodeType == NODE_PROJECT || nodeType == NODE_BATHYMETRY || nodeType == NODE_EXECUTABLE;
    insert.hInsertAfter = first ? TVI_FIRST : TVI_LAST;
    NodeImages images = ImagesOf(nodeType);
    insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM;
    insert.item.pszText = const_cast<char*>(text);
    insert.item.iImage = TreeImages[images.Image - 1];
    insert.item.iSelectedImage = TreeImages[images.Selected - 1];
    // The node type travels with the item, so it can be read back from the tree without searching
    // the records.
    insert.item.lParam = nodeType;
    return reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&insert)));
}

void SetTreeItemText(HWND tree, HTREEITEM item, const char* text) {
    TVITEM it;
    // Only the text is named in the mask, so the item keeps its images and its node type.
    it.mask = TVIF_TEXT | TVIF_HANDLE;
    it.hItem = item;
    it.pszText = const_cast<char*>(text);
    SendMessage(tree, TVM_SETITEM, 0, reinterpret_cast<LPARAM>(&it));
}

void CreateProjectViews(HWND mainWindow) {
    ProjectOpen = true;
    SelectedItemType = NODE_PROJECT;
    UpdateMenus(mainWindow);
    RECT client, bar;
    GetClientRect(mainWindow, &client);
    GetClientRect(Toolbar, &bar);
    // The panes split the client area below the toolbar. With a client of 800 by 600 and a toolbar
    // 28 high, the tree takes x 0 to 400 from y 30 with height 570, and the list starts at x 401
    // with width 399, ending at 800.
    const int half = client.right / 2;
    const int top = bar.bottom + 2;
    const int height = client.bottom - bar.bottom - 2;
    TreeView = CreateWindowEx(WS_EX_CLIENTEDGE, WC_TREEVIEW, "",
                              WS_CHILD | WS_VISIBLE | WS_DLGFRAME | WS_VSCROLL | WS_HSCROLL | TVS_HASBUTTONS |
                                  TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS,
                              0, top, half, height, mainWindow, nullptr, Instance, 0);
    ShowWindow(TreeView, SW_SHOW);
    InitTreeImageList(Instance, TreeView);
    // The root item has to be stored before the simulations are added below, since
    // AddSimulationNode hangs them under it.
    if (CurrentProject)
        CurrentProject->RootItem =
            AddTreeItem(TreeView, TrimRight(CurrentProject->PROJECT_NAME).c_str(), NODE_PROJECT, nullptr);
    ListView = CreateWindowEx(WS_EX_CLIENTEDGE, WC_LISTVIEW, "",
                              WS_CHILD | WS_VISIBLE | WS_DLGFRAME | WS_HSCROLL | LVS_REPORT, half + 1, top, half - 1,
                              height, mainWindow, nullptr, Instance, 0);
    InitListImageList();
    // The columns must exist before rows are filled: AddFileRow writes the status to column 1 and
    // the path to column 2.
    ModuleDialogTools::InsertListViewColumn(ListView, "Option", 120, 0);
    ModuleDialogTools::InsertListViewColumn(ListView, "Status", 80, 1);
    ModuleDialogTools::InsertListViewColumn(ListView, "DataFile", 500, 2);
    if (!CurrentProject) return;
    for (SimulationRecord* s = CurrentProject->FirstSimulation; s; s = s->NextSimulation) {
        AddSimulationNode(s);
        if (s->FirstRun) AddRunTree(s->FirstRun, s->TreeItem, s->TreeItem, false);
    }
}

void AddSimulationNode(SimulationRecord* simulation) {
    if (!CurrentProject) return;
    simulation->TreeItem = AddTreeItem(TreeView, TrimRight(simulation->SIMULATION_NAME).c_str(), NODE_SIMULATION,
                                       CurrentProject->RootItem);
    // Expanding comes after the insertion because a tree item without children cannot be expanded.
    SendMessage(TreeView, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(CurrentProject->RootItem));
    simulation->BathymetryItem = AddTreeItem(TreeView, "Bathymetry", NODE_BATHYMETRY, simulation->TreeItem);
    simulation->ExecutableItem = AddTreeItem(TreeView, "Executable", NODE_EXECUTABLE, simulation->TreeItem);
}

// The first run goes under parent, the ones after it under their own father's item, or under
// topLevel when they have none. Fathers are inserted before their sub-runs, so Father->TreeItem is
// already set when it is read. Recursion goes only as deep as the runs are nested, however many
// follow each other.
void AddRunTree(RunRecord* run, HTREEITEM parent, HTREEITEM topLevel, bool expand) {
    // The following runs are walked in a loop, each with its whole subtree.
    for (; run; run = run->NextSibling) {
        run->TreeItem = AddTreeItem(TreeView, TrimRight(run->RUN_NAME).c_str(), NODE_RUN, parent);
        if (expand) SendMessage(TreeView, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(parent));
        if (run->FirstChild) AddRunTree(run->FirstChild, run->TreeItem, topLevel, expand);
        parent = run->Father ? run->Father->TreeItem : topLevel;
    }
}

namespace {

// Option is both the text shown in the first column and the key that IsResultRow compares; Slot
// selects the Active flag and the file name.
struct OptionRow {
    const char* Option;
    ModuleSlot Slot;
};

// Data-file rows of pre-processing mode, in their order.
constexpr OptionRow DataFileRows[] = {
    {"Model", MODEL},
    {"FileNames", NOMFICH},
    {"Hydrodynamic", HYDRODYNAMIC},
    {"HydrodynamicFile", HYDRODYNAMICFILE},
    {"Bottom", BOTTOM},
    {"Surface", SURFACE},
    {"Geometry", GEOMETRY},
    {"WaterProperties", WATERPROPERTIES},
    {"Turbulence", TURBULENCE},
    {"Discharges", DISCHARGES},
    {"Lagrangian", LAGRANGIAN},
    {"WaterQuality", WATERQUALITY},
    {"Assimilation", ASSIMILATION},
    {"Soil", SOIL},
    {"SedimentProperties", SEDIMENTPROPERTIES},
    {"Consolidation", CONSOLIDATION},
    {"Turbine", TURBINE},
    {"SedimentQuality", SEDIMENTQUALITY},
};

// Result-file rows of post-processing mode, in their order.
constexpr OptionRow ResultFileRows[] = {
    {"Hydrodynamic", HYDRODYNAMIC},
    {"Bottom", BOTTOM},
    {"Surface", SURFACE},
    {"WaterProperties", WATERPROPERTIES},
    {"Turbulence", TURBULENCE},
    {"Lagrangian", LAGRANGIAN},
    {"Assimilation", ASSIMILATION},
    {"Soil", SOIL},
    {"SedimentProperties", SEDIMENTPROPERTIES},
    {"Consolidation", CONSOLIDATION},
    {"Turbine", TURBINE},
};

// The slots that the model data file's switches set, in the order the
// listing of its modules hands them out.
constexpr ModuleSlot SwitchedSlots[ModuleModel::ModuleSwitchCount] = {
    HYDRODYNAMIC, GEOMETRY, WATERPROPERTIES, TURBULENCE, DISCHARGES, ASSIMILATION, LAGRANGIAN, BOTTOM,
    SURFACE, HYDRODYNAMICFILE, WATERQUALITY, SOIL, SEDIMENTPROPERTIES, CONSOLIDATION, TURBINE, SEDIMENTQUALITY};

enum ListImage { IMAGE_OPTIONS = 0, IMAGE_BATHYMETRY = 1, IMAGE_HDF = 2 };

// Fills the first column only. The row has to be inserted before the texts of its other columns
// can be set.
void InsertOptionRow(int row, const char* option, int image) {
    LVITEM item;
    item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_INDENT;
    item.iItem = row;
    item.iSubItem = 0;
    item.pszText = const_cast<char*>(option);
    item.iImage = image;
    item.iIndent = 0;
    SendMessage(ListView, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item));
}

// A directory joined to a file name, cut at the record width.
std::string RowPath(const std::string& directory, const std::string& name) {
    // The directory must already end in its separator. A blank name leaves just the directory,
    // which is not a regular file, so its row shows "?".
    std::string path = directory + TrimRight(name);
    // A directory of 10 characters and a name of 250 make 260, cut to 256. The trim comes after
    // the cut, which may itself end on a blank.
    if (path.size() > RecordTextLength) path.resize(RecordTextLength);
    return TrimRight(path);
}

// A file (not a directory) of that path exists, relative to the current directory.
bool IsFile(const std::string& path) {
    std::error_code ec;
    // With the error code passed in, a path that cannot be examined gives false instead of
    // throwing.
    return std::filesystem::is_regular_file(NativePath(path), ec);
}

void AddFileRow(int row, const char* option, int image, const std::string& path) {
    InsertOptionRow(row, option, image);
    ModuleDialogTools::SetListViewItemText(ListView, IsFile(path) ? "OK" : "?", row, 1);
    ModuleDialogTools::SetListViewItemText(ListView, path.c_str(), row, 2);
}

// Refreshes the run's switched Active flags from its model data file. A
// missing file switches every module off; a file the reader rejects does so
// too and its stop is shown. True when the file was read.
bool RefreshActiveFlags(RunRecord& run, const std::string& modelFile) {
    std::array<bool, ModuleModel::ModuleSwitchCount> modules{};
    bool read = false;
    if (IsFile(modelFile)) {
        RunAbandonable([&] {
            ModelEditor::GetModelFileModules(modelFile, modules);
            // Reached only when the reader returns normally, so read stays false if it stops
            // halfway.
            read = true;
        });
        // A reader that stopped may already have set some switches; clearing them keeps half a
        // file from counting.
        if (!read) modules.fill(false);
    }
    // Switch 0 sets HYDRODYNAMIC, switch 1 GEOMETRY, and so on through the table. MODEL and
    // NOMFICH are not in it, so their flags are left alone.
    for (std::size_t i = 0; i < modules.size(); ++i) run.Slots[SwitchedSlots[i]].Active = modules[i];
    return read;
}

}  // namespace

// Every data-file and result-file row shows "OK" exactly when its file exists.
void FillOptionList() {
    if (!ListView) return;
    SendMessage(ListView, LVM_DELETEALLITEMS, 0, 0);
    int row = 0;
    RunRecord* run = nullptr;
    SimulationRecord* simulation = nullptr;
    if (FindSelectedRun(run, simulation) && run && simulation) {
        const std::string name = TrimRight(simulation->SIMULATION_NAME);
        const std::string data = name + "\\data\\";
        // Has to come before the rows, as both loops below pick them by Active. It rereads the
        // model data file at each fill and changes the run's record. When that file is missing,
        // pre-processing mode still lists Model and FileNames, while post-processing mode lists
        // nothing.
        RefreshActiveFlags(*run, RowPath(data, run->Slots[MODEL].DataFile));
        if (!PostProcessingMode) {
            for (const OptionRow& r : DataFileRows) {
                const bool always = r.Slot == MODEL || r.Slot == NOMFICH;
                if (!always && !run->Slots[r.Slot].Active) continue;
                // The row number advances only for rows that are shown, so skipped modules leave
                // no gaps.
                AddFileRow(row++, r.Option, IMAGE_OPTIONS, RowPath(data, run->Slots[r.Slot].DataFile));
            }
        } else {
            const std::string results = name + "\\res\\";
            for (const OptionRow& r : ResultFileRows) {
                if (!run->Slots[r.Slot].Active) continue;
                // The turbulence results are named by the run, not kept in its slot.
                const std::string file =
                    r.Slot == TURBULENCE ? TurbulenceResultFile(*run) : run->Slots[r.Slot].TransientFile;
                AddFileRow(row++, r.Option, IMAGE_HDF, RowPath(results, file));
            }
        }
    }
    if (SelectedItemType == NODE_BATHYMETRY && CurrentProject) {
        for (SimulationRecord* s = CurrentProject->FirstSimulation; s; s = s->NextSimulation) {
            // The handle stored by AddSimulationNode tells which simulation the selected node
            // belongs to.
            if (s->BathymetryItem != SelectedTreeItem) continue;
            InsertOptionRow(row, "Bathymetry", IMAGE_BATHYMETRY);
            // The bathymetry path is shown as the record holds it, without a check that the file
            // exists, so the status column stays empty.
            ModuleDialogTools::SetListViewItemText(ListView, TrimRight(s->BATHYMETRY).c_str(), row, 2);
            break;
        }
    }
}

// Compares the exact text, case included. Some names, such as "Hydrodynamic", are in both tables,
// so true does not tell which mode the list is in; "Geometry" and "Discharges" give false.
bool IsResultRow(const std::string& option) {
    return std::any_of(std::begin(ResultFileRows), std::end(ResultFileRows),
                       [&](const OptionRow& r) { return option == r.Option; });
}

}  // namespace tidra::app
