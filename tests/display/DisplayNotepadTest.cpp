// The Notepad stand-in's own text window on the screen, started as the
// program starts it on a desktop with no editor (no terminal to read its
// standard error): what it refuses to open is said in a message box, a
// save over a file changed or removed since it was read asks first, and a
// letter typed beyond ASCII is saved in UTF-8 (or, in a Windows-1252 file
// that lacks it, after asking).
#include "DisplayFixture.h"

#include "platform/Services.h"
#include "platform/display/ScreenCapture.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <dlfcn.h>

#include <cstdlib>
#include <set>

namespace tidra::test::display {
inline namespace TIDRA_FILE_ID {

namespace fs = std::filesystem;

// The whole screen as a picture in the display artefacts (the boxes belong
// to another process).
void SaveScreen(const std::string& name) {
    std::vector<unsigned char> rgb;
    int width = 0, height = 0;
    wxDisplaySize(&width, &height);
    ASSERT_TRUE(platform::display::CaptureScreen(0, 0, width, height, rgb));
    wxImage picture(width, height);
    std::copy(rgb.begin(), rgb.end(), picture.GetData());
    EXPECT_TRUE(picture.SaveFile(ArtefactPath(name), wxBITMAP_TYPE_PNG));
}

// Whether the window that has the keyboard is drawn: more than its
// background's colours (a box shows its text some time after it takes the
// keyboard).
bool FocusedWindowDrawn() {
    Display* x = XOpenDisplay(nullptr);
    if (!x) return false;
    Window w = 0;
    int revert = 0;
    XGetInputFocus(x, &w, &revert);
    // Up from the toolkit's focus window (a small one inside) to the titled one.
    for (char* name = nullptr; w && w != PointerRoot && w != DefaultRootWindow(x);) {
        if (XFetchName(x, w, &name) && name) {
            XFree(name);
            break;
        }
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(x, w, &root, &parent, &children, &count)) w = 0;
        if (children) XFree(children);
        if (w) w = parent;
    }
    XWindowAttributes a{};
    int left = 0, top = 0;
    Window child = 0;
    const bool placed = w && w != PointerRoot && XGetWindowAttributes(x, w, &a) && a.map_state == IsViewable &&
                        XTranslateCoordinates(x, w, DefaultRootWindow(x), 0, 0, &left, &top, &child);
    XCloseDisplay(x);
    std::vector<unsigned char> rgb;
    if (!placed || !platform::display::CaptureScreen(left, top, a.width, a.height, rgb)) return false;
    std::set<unsigned long> colours;
    for (std::size_t i = 0; i + 2 < rgb.size() && colours.size() < 8; i += 3)
        colours.insert((static_cast<unsigned long>(rgb[i]) << 16) | (rgb[i + 1] << 8) | rgb[i + 2]);
    return colours.size() >= 8;
}

// Types one letter that the virtual keyboard has no key for, as a user's
// keyboard layout gives it: a key code that has no symbol is given the
// letter's, then pressed and released through XTest (the library the
// toolkit's simulator loads). Each letter takes a key code of its own, so that
// the window reads every key as it was when the key was pressed.
bool TypeLetter(KeySym letter) {
    using FakeKey = int (*)(Display*, unsigned, int, unsigned long);
    auto fake = reinterpret_cast<FakeKey>(dlsym(RTLD_DEFAULT, "XTestFakeKeyEvent"));
    if (!fake) {
        void* library = dlopen("libXtst.so.6", RTLD_NOW | RTLD_GLOBAL);
        fake = library ? reinterpret_cast<FakeKey>(dlsym(library, "XTestFakeKeyEvent")) : nullptr;
    }
    Display* x = XOpenDisplay(nullptr);
    if (!fake || !x) return false;
    int low = 0, high = 0, perKey = 0;
    XDisplayKeycodes(x, &low, &high);
    KeySym* map = XGetKeyboardMapping(x, static_cast<KeyCode>(low), high - low + 1, &perKey);
    int spare = 0;
    for (int k = high; k >= low && !spare; --k) {
        bool none = true;
        for (int s = 0; s < perKey; ++s) none = none && map[(k - low) * perKey + s] == NoSymbol;
        if (none) spare = k;
    }
    XFree(map);
    if (spare) {
        KeySym symbols[] = {letter, letter};
        XChangeKeyboardMapping(x, spare, 2, symbols, 1);
        XSync(x, False);
        fake(x, static_cast<unsigned>(spare), True, CurrentTime);
        fake(x, static_cast<unsigned>(spare), False, CurrentTime);
        XSync(x, False);
    }
    XCloseDisplay(x);
    return spare != 0;
}

class DisplayNotepad : public DisplayFixture {
protected:
    void SetUp() override {
        DisplayFixture::SetUp();
        ASSERT_TRUE(WaitUntil([this] { return Frame() != nullptr; }));
        // A bare desktop: no editor, no terminal, no xdg-open on the search path.
        for (const char* name : {"VISUAL", "EDITOR", "TERMINAL"}) unsetenv(name);
        const char* path = std::getenv("PATH");
        searchPath_ = path ? path : "";
        setenv("PATH", Dir().c_str(), 1);
    }
    void TearDown() override {
        setenv("PATH", searchPath_.c_str(), 1);
        DisplayFixture::TearDown();
    }
    // Notepad started on the file as the program starts it, its output and
    // errors in notepad.log.
    HANDLE Open(const std::string& path) {
        ProcessOptions options;
        options.TranscriptFile = (Dir() / "notepad.log").string();
        return StartProcess({"notepad", path}, options);
    }
    static bool Ended(HANDLE process) {
        DWORD code = STILL_ACTIVE;
        return GetExitCodeProcess(process, &code) && code != STILL_ACTIVE;
    }
    static DWORD ExitCode(HANDLE process) {
        DWORD code = STILL_ACTIVE;
        GetExitCodeProcess(process, &code);
        return code;
    }
    // A step that waits until the window with this title has the keyboard
    // and is drawn.
    Script::Step Focused(const std::string& name, const std::string& title, std::function<void()> act) {
        return {name, [title] { return FocusedWindowTitle() == title && FocusedWindowDrawn(); }, std::move(act)};
    }
    static std::string Diagnose() { return "focused window \"" + FocusedWindowTitle() + "\""; }
    wxUIActionSimulator sim;

private:
    std::string searchPath_;
};

// A folder, a file with a NUL byte: a box says why it is not opened, the
// standard error says it too, and Notepad ends with its error code.
TEST_F(DisplayNotepad, WhatItRefusesToOpenIsSaidInAMessageBox) {
    fs::create_directories("Bay/data/Folder_1.dat");
    WriteFile("Bay/data/Binary_1.dat", std::string("NAME : temperature\n\0", 20));
    const std::pair<std::string, std::string> cases[] = {
        {"Bay/data/Folder_1.dat", "It is a folder, not a file."},
        {"Bay/data/Binary_1.dat", "It holds a NUL byte (byte 20): it is not a text file."},
    };
    for (const auto& [path, reason] : cases) {
        SCOPED_TRACE(path);
        HANDLE notepad = Open(path);
        ASSERT_NE(notepad, nullptr);
        Script script;
        script.Steps = {
            Focused("the message box", "Notepad",
                    [&, &path = path] {
                        SaveScreen("notepad-refused-" + fs::path(path).stem().string() + ".png");
                        sim.Char(WXK_RETURN);
                    }),
            {"Notepad ended", [&] { return Ended(notepad); }, [] { PostQuitMessage(0); }},
        };
        script.Diagnose = Diagnose;
        script.Run();
        ASSERT_EQ(script.Next, script.Steps.size());
        EXPECT_EQ(ExitCode(notepad), 1u);
        const std::string said = ReadFile("notepad.log");
        EXPECT_NE(said.find(path + " is not opened.\n" + reason), std::string::npos) << said;
    }
}

// The file is saved by another program while the window has it open: Save
// asks, Cancel leaves the other's text, Overwrite writes the window's. Then
// the file is removed (its run deleted): Save asks, and Cancel makes nothing.
TEST_F(DisplayNotepad, ASaveOverAFileChangedOrRemovedSinceItWasReadAsksFirst) {
    const std::string file = "Bay/data/Model_1.dat";
    WriteFile(file, "START : 0\n");
    HANDLE notepad = Open(file);
    ASSERT_NE(notepad, nullptr);
    Script script;
    script.LimitSeconds = 40;
    script.Steps = {
        Focused("the window", "Model_1.dat",
                [&] {
                    WriteFile(file, "START : 0\nEND : 3600\n");  // saved by another window
                    sim.Char(WXK_END, wxMOD_CONTROL);
                    sim.Text("DT : 60");
                    sim.Char(WXK_RETURN);
                    sim.Char('s', wxMOD_CONTROL);
                }),
        Focused("the question", "Notepad",
                [&] {
                    SaveScreen("notepad-changed.png");
                    sim.Char(WXK_RETURN);  // Cancel, the default
                }),
        {"the window again, the file as the other saved it",
         [&] { return FocusedWindowTitle() == "Model_1.dat" && ReadFile(file) == "START : 0\nEND : 3600\n"; },
         [&] { sim.Char('s', wxMOD_CONTROL); }},
        Focused("the question again", "Notepad", [&] { sim.Char('o', wxMOD_ALT); }),  // Overwrite
        {"the window's text saved",
         [&] { return FocusedWindowTitle() == "Model_1.dat" && ReadFile(file) == "START : 0\nDT : 60\n"; },
         [&] {
             fs::remove(file);
             sim.Char('s', wxMOD_CONTROL);
         }},
        Focused("the question on the removed file", "Notepad",
                [&] {
                    SaveScreen("notepad-removed.png");
                    sim.Char(WXK_RETURN);  // Cancel
                }),
        Focused("the window once more", "Model_1.dat", [&] { sim.Char('w', wxMOD_CONTROL); }),
        {"Notepad ended", [&] { return Ended(notepad); }, [] { PostQuitMessage(0); }},
    };
    script.Diagnose = Diagnose;
    script.Run();
    ASSERT_EQ(script.Next, script.Steps.size());
    EXPECT_EQ(ExitCode(notepad), 0u);
    EXPECT_FALSE(fs::exists(file));
}

// ã typed in a file of plain ASCII is saved as UTF-8 (C3 A3), the form the
// program and the file system take for a path; ă typed in a Windows-1252
// file, which lacks it, asks, and the file is saved in UTF-8 whole.
TEST_F(DisplayNotepad, ALetterTypedBeyondAsciiIsSavedInUtf8) {
    struct Case {
        std::string File, Bytes;
        KeySym Letter;
        bool Asks;
        std::string Saved;
    } cases[] = {
        {"Bay/data/FileNames_1.dat", "IN_BATIM : Bay/Baia de S", XK_atilde, false,
         "IN_BATIM : Bay/Baia de S\xC3\xA3"},
        {"Bay/data/WaterProperties_1.dat", "UNITS : \xBA" "C\r\nNAME : ", XK_abreve, true,
         "UNITS : \xC2\xBA" "C\r\nNAME : \xC4\x83"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.File);
        WriteFile(c.File, c.Bytes);
        HANDLE notepad = Open(c.File);
        ASSERT_NE(notepad, nullptr);
        const std::string title = fs::path(c.File).filename().string();
        Script script;
        script.Steps = {Focused("the window", title, [&] {
            sim.Char(WXK_END, wxMOD_CONTROL);
            EXPECT_TRUE(TypeLetter(c.Letter));
            sim.Char('s', wxMOD_CONTROL);
        })};
        if (c.Asks)
            script.Steps.push_back(Focused("the question", "Notepad", [&] {
                SaveScreen("notepad-utf8-instead.png");
                sim.Char(WXK_RETURN);  // Save in UTF-8
            }));
        script.Steps.push_back({"the letter saved", [&] { return ReadFile(c.File) == c.Saved; },
                                [&] { sim.Char('w', wxMOD_CONTROL); }});
        script.Steps.push_back({"Notepad ended", [&] { return Ended(notepad); }, [] { PostQuitMessage(0); }});
        script.Diagnose = [&] { return Diagnose() + ", the file holds \"" + ReadFile(c.File) + "\""; };
        script.Run();
        ASSERT_EQ(script.Next, script.Steps.size());
        EXPECT_EQ(ExitCode(notepad), 0u);
    }
}

}  // namespace
}  // namespace tidra::test::display
