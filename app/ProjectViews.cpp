#include "app/ProjectViews.h"

#include "app/MainWindow.h"
#include "editors/ModuleDialogTools.h"
#include "foundation/Text.h"
#include "platform/Resources.h"

#include <string>

namespace tidra::app {

using namespace platform;

namespace {

// Image-list index of each bitmap ICON1 to ICON9, as added.
int TreeImages[9] = {0, 1, 2, 3, 4, 5, 6, 7, 8};

struct NodeImages {
    int Image, Selected;  // bitmaps ICON1 to ICON9, numbered from 1
};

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
    for (const char* name : {"ICON_OPTIONS", "ICON_BATHYMETRY", "ICON_HDF"})
        ImageList_Add(images, LoadBitmap(Instance, name), nullptr);
    SendMessage(ListView, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(images));
}

HTREEITEM AddTreeItem(HWND tree, const char* text, int nodeType, HTREEITEM parent) {
    TVINSERTSTRUCT insert;
    insert.hParent = (nodeType == NODE_PROJECT || !parent) ? TVI_ROOT : parent;
    bool first = nodeType == NODE_PROJECT || nodeType == NODE_BATHYMETRY || nodeType == NODE_EXECUTABLE;
    insert.hInsertAfter = first ? TVI_FIRST : TVI_LAST;
    NodeImages images = ImagesOf(nodeType);
    insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM;
    insert.item.pszText = const_cast<char*>(text);
    insert.item.iImage = TreeImages[images.Image - 1];
    insert.item.iSelectedImage = TreeImages[images.Selected - 1];
    insert.item.lParam = nodeType;
    return reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&insert)));
}

void SetTreeItemText(HWND tree, HTREEITEM item, const char* text) {
    TVITEM it;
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
    const int half = client.right / 2;
    const int top = bar.bottom + 2;
    const int height = client.bottom - bar.bottom - 2;
    TreeView = CreateWindowEx(WS_EX_CLIENTEDGE, WC_TREEVIEW, "",
                              WS_CHILD | WS_VISIBLE | WS_DLGFRAME | WS_VSCROLL | WS_HSCROLL | TVS_HASBUTTONS |
                                  TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS,
                              0, top, half, height, mainWindow, nullptr, Instance, 0);
    ShowWindow(TreeView, SW_SHOW);
    InitTreeImageList(Instance, TreeView);
    if (CurrentProject)
        CurrentProject->RootItem =
            AddTreeItem(TreeView, TrimRight(CurrentProject->PROJECT_NAME).c_str(), NODE_PROJECT, nullptr);
    ListView = CreateWindowEx(WS_EX_CLIENTEDGE, WC_LISTVIEW, "",
                              WS_CHILD | WS_VISIBLE | WS_DLGFRAME | WS_HSCROLL | LVS_REPORT, half + 1, top, half - 1,
                              height, mainWindow, nullptr, Instance, 0);
    InitListImageList();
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
    SendMessage(TreeView, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(CurrentProject->RootItem));
    simulation->BathymetryItem = AddTreeItem(TreeView, "Bathymetry", NODE_BATHYMETRY, simulation->TreeItem);
    simulation->ExecutableItem = AddTreeItem(TreeView, "Executable", NODE_EXECUTABLE, simulation->TreeItem);
}

void AddRunTree(RunRecord* run, HTREEITEM parent, HTREEITEM topLevel, bool expand) {
    // The following runs are walked in a loop, each with its whole subtree.
    for (; run; run = run->NextSibling) {
        run->TreeItem = AddTreeItem(TreeView, TrimRight(run->RUN_NAME).c_str(), NODE_RUN, parent);
        if (expand) SendMessage(TreeView, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(parent));
        if (run->FirstChild) AddRunTree(run->FirstChild, run->TreeItem, topLevel, expand);
        parent = run->Father ? run->Father->TreeItem : topLevel;
    }
}

// Not built yet: the list stays empty until its own work lands.
void FillOptionList() {}

}  // namespace tidra::app
