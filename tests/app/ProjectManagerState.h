// The program-wide state of the project manager, put back after every case
// of a program that includes this header, as at the program's start: the
// project held, the interface handles (the windows themselves go with the
// window system) and the main window's class.
#pragma once

#include "app/BatchFile.h"
#include "app/MainWindow.h"
#include "app/ProjectDialogs.h"
#include "support/ProcessState.h"

namespace tidra::test {

inline const bool ProjectManagerStateReset = AddProcessReset([] {
    using namespace tidra::app;
    FreeProject(CurrentProject);
    platform::UnregisterClass(MainWindowClass, Instance);
    Instance = nullptr;
    ModuleHandle = nullptr;
    MainWindow = Toolbar = TreeView = ListView = ZudaridWindow = nullptr;
    ProjectOpen = false;
    PostProcessingMode = false;
    SelectedItemType = -1;
    SelectedTreeItem = nullptr;
    FrameMenu = ChildMenu = TreePopupMenu = nullptr;
    Accelerators = nullptr;
    EditMode = false;
    ResetBatchRecords();
});

}  // namespace tidra::test
