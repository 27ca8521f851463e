// The project tree and the option list.
#pragma once

#include "app/ProjectRecords.h"
#include "platform/WindowTypes.h"

#include <string>

namespace tidra::app {

// Creates the tree view and the option list for the open project, fills the
// tree and marks the project open (project node selected, menus updated).
void CreateProjectViews(platform::HWND mainWindow);
// Adds a simulation's node with its "Bathymetry" and "Executable" nodes.
void AddSimulationNode(SimulationRecord* simulation);
// Adds the run, its sub-runs and the runs that follow it under parent (the
// following runs of a top-level run under topLevel); expand opens the parents.
void AddRunTree(RunRecord* run, platform::HTREEITEM parent, platform::HTREEITEM topLevel, bool expand);

// The tree's image list (ICON1 to ICON9), set as the tree's normal images.
void InitTreeImageList(platform::HINSTANCE instance, platform::HWND tree);
// Inserts a node of the type with its text, images and parameter.
platform::HTREEITEM AddTreeItem(platform::HWND tree, const char* text, int nodeType, platform::HTREEITEM parent);
// Replaces a node's text.
void SetTreeItemText(platform::HWND tree, platform::HTREEITEM item, const char* text);
// The option list's small images (ICON_OPTIONS, ICON_BATHYMETRY, ICON_HDF).
void InitListImageList();

void FillOptionList();

// Whether a row of the option list is one of a run's result files.
bool IsResultRow(const std::string& option);

}  // namespace tidra::app
