// A tree-view control in a frame window for the HDF tree fillers, and the
// picture module their image lists are made from.
#pragma once

#include "platform/Controls.h"
#include "platform/Resources.h"
#include "platform/Window.h"

#include <string>
#include <utility>

namespace tidra::fuzz {

inline platform::HINSTANCE PictureModule() {
    // A static initializer, so the module is parsed and registered once per process and later
    // calls return the same handle.
    static const platform::HINSTANCE module = [] {
        std::string text;
        const char* names[] = {"ICONFILE", "ICONVG", "ICONSDS", "ICONATTR"};
        for (int n = 0; n < 4; ++n) {
            text += "bitmap " + std::string(names[n]) + " 16 16 {";
            // Each picture is 16 rows of 16 equal characters, the digit being '1' + n: ICONFILE is
            // filled with '1' and ICONATTR, at n = 3, with '4'. The four pictures therefore differ
            // from one another.
            for (int row = 0; row < 16; ++row) text += " \"" + std::string(16, static_cast<char>('1' + n)) + "\"";
            text += " }\n";
        }
        platform::ResourceModule parsed = platform::ParseResources(text);
        parsed.FileName = "/opt/tidra/scanlet.so";
        return platform::RegisterResourceModule(std::move(parsed));
    }();
    return module;
}

// A frame holding one tree; destroying the frame destroys the tree.
struct TreeWindow {
    platform::HWND Frame = nullptr;
    platform::HWND Tree = nullptr;
    TreeWindow() {
        using namespace platform;
        // The static makes the class registration happen with the first TreeWindow only; later
        // ones reuse the class name.
        static const bool registered = [] {
            WNDCLASS wc;
            wc.lpfnWndProc = DefWindowProc;
            wc.lpszClassName = "FuzzTreeFrame";
            return RegisterClass(&wc) != 0;
        }();
        (void)registered;
        Frame = CreateWindowEx(0, "FuzzTreeFrame", "Browser", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 300,
                               nullptr, nullptr, nullptr, 0);
        Tree = CreateWindowEx(0, WC_TREEVIEW, "", WS_CHILD | WS_VISIBLE | TVS_HASLINES, 0, 0, 200, 200, Frame,
                              HandleFromNumber<HMENU>(1), nullptr, 0);
    }
    ~TreeWindow() {
        // A caller that has destroyed the frame itself must set Frame to null, as the HDF4 target
        // does, or it would be destroyed twice. Tree needs no call of its own, being a child of
        // Frame.
        if (Frame) platform::DestroyWindow(Frame);
        platform::ResetWindowSystem();
    }
    TreeWindow(const TreeWindow&) = delete;
    TreeWindow& operator=(const TreeWindow&) = delete;
};

}  // namespace tidra::fuzz
