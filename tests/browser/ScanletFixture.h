// The program's main window that the browser tests open their browsers from,
// and a browser opened from it as the program opens one, its tree used as a
// user uses it.
#pragma once

#include "browser/Browser.h"
#include "browser/Scanlet.h"
#include "foundation/Text.h"
#include "hdf/HDFOutput.h"
#include "platform/ScriptedUser.h"
#include "platform/Window.h"

#include <mfhdf.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tidra::test {

// A main window of the program, shown at the place and of the size given (its
// window class registered once).
inline platform::HWND CreateMainWindow(int x, int y, int width, int height) {
    using namespace platform;
    static const bool registered = [] {
        WNDCLASS wc;
        wc.lpfnWndProc = DefWindowProc;
        wc.lpszClassName = "ScanletTestMain";
        return RegisterClass(&wc) != 0;
    }();
    EXPECT_TRUE(registered);
    return CreateWindowEx(0, "ScanletTestMain", "Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, x, y, width, height, nullptr,
                          nullptr, nullptr, 0);
}

// A browser opened on a result file as the program opens one, from its main
// window and its plot window, with the simulation and the run its caption
// names (each text padded to 256 characters).
inline platform::HWND OpenBrowser(platform::HWND& main, platform::HWND& plot, const std::string& path,
                                  const std::string& simulation, const std::string& run) {
    const std::string p = CutPad(path, 256), c1 = CutPad(simulation, 256), c2 = CutPad(run, 256);
    return Scanlet(&main, &plot, p.data(), 256, c1.data(), 256, c2.data(), 256);
}

// A data set of zeros of the dimensions given, written whole (not compressed)
// with the SD interface into a result file being written, in a group of its own.
inline void WriteZerosInGroup(ModuleHDFOutput::HDFOutputObject* obj, const char* set, const char* group,
                              std::vector<int32> dims) {
    using namespace ModuleHDFOutput;
    int fileID = 0, sdID = 0;
    GetHDFFileID(obj, &fileID, &sdID);
    const auto rank = static_cast<int32>(dims.size());
    std::size_t count = 1;
    for (int32 d : dims) count *= static_cast<std::size_t>(d);
    std::vector<float> values(count, 0.0f);
    std::vector<int32> start(dims.size(), 0);
    const int32 id = SDcreate(sdID, set, DFNT_FLOAT32, rank, dims.data());
    ASSERT_EQ(SDwritedata(id, start.data(), nullptr, dims.data(), values.data()), SUCCEED) << set;
    const int32 ref = SDidtoref(id);
    SDendaccess(id);
    int groupRef = 0;
    HDFCreateVG(obj, group, groupRef);
    const int32 g = Vattach(fileID, groupRef, "w");
    Vaddtagref(g, DFTAG_NDG, ref);
    Vdetach(g);
}

// The tree window of a browser.
inline platform::HWND BrowserTree(platform::HWND browser) {
    return platform::GetDlgItem(browser, scanlet::TreeControl);
}

// The item of a browser's tree with the text given selected by the user.
inline void SelectInBrowser(platform::ScriptedUser& user, platform::HWND browser, const std::string& text) {
    platform::HTREEITEM item = platform::ScriptedUser::FindTreeItem(BrowserTree(browser), text);
    ASSERT_NE(item, nullptr) << text;
    user.SelectTreeItem(BrowserTree(browser), item);
}

// A command of a browser tree's context menu chosen by the user.
inline void ChooseInBrowser(platform::ScriptedUser& user, platform::HWND browser, platform::UINT command) {
    user.ChoosePopupItem(command);
    user.RightClick(BrowserTree(browser));
}

}  // namespace tidra::test
