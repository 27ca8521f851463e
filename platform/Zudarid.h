// Stand-in for the outside graphics library: its settings entry opens a
// window of our own that receives the result browser's plot requests, keeps
// them where a test can read them and shows them. "Add to Color" of a 2-D data
// set (or of the top layer of a 3-D one) is drawn as a colour map with its
// scale, land left blank, a field the same everywhere in one colour with its
// value; every other request is listed with what it holds. An "Add to Color"
// that cannot be drawn (a 1-D data set, a field that cannot be read) takes
// the older map and its scale away, and the title says what was asked and why
// it is not drawn.
#pragma once

#include "platform/WindowTypes.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Size of the item record that travels with a plot request.
inline constexpr std::size_t PlotItemRecordSize = 5564;

struct PlotRequest {
    UINT Message = 0;  // WM_USER + 1 ... WM_USER + 12
    WPARAM First = 0;
    std::string Item;  // the item record's bytes, copied during the send
};

// The values of one horizontal field: Rows (I) by Columns (J), I fastest.
struct ZudaridField {
    int Rows = 0, Columns = 0;
    std::vector<float> Values;
    int Layer = 0, Layers = 0;  // the layer read of a 3-D data set; 0 for a 2-D one
};
// Reads the field of a data set's item record (the top layer of a 3-D one);
// returns why it cannot, or nothing when it could. The program gives the
// window its HDF reader: the window system reads no result files itself. A
// request whose field cannot be read is not kept, nor listed: its sender says
// why.
using ZudaridFieldReader = std::function<std::optional<std::string>(const std::string& item, ZudaridField& field)>;
void SetZudaridFieldReader(ZudaridFieldReader reader);

// What the window shows now.
struct ZudaridView {
    std::string Title;            // the field drawn, or how to draw one
    float Minimum = 0.0f, Maximum = 0.0f;  // the scale of the field drawn
    HBITMAP Map = nullptr;        // the colour map (nullptr: none drawn yet)
    std::vector<std::string> Listed;  // the requests not drawn, oldest first
    // A field the same everywhere (its range within the rounding of a 4-byte
    // real of its size) is drawn in one colour, its value the scale's one
    // label; Minimum and Maximum are then that value.
    bool Uniform = false;
    std::string ScaleTop, ScaleBottom;  // the labels of the scale's ends
};
ZudaridView ZudaridShown(HWND window);
// The palette index of a land cell (blank) and of the scale's classes, lowest first.
inline constexpr unsigned char ZudaridLand = 15;
inline constexpr unsigned char ZudaridScale[] = {4, 12, 6, 14, 2, 10, 3, 11, 9};

// Opens the graphics settings window for the main window and returns it, in
// the main window's lower right corner. Its close box and Alt+F4 hide it: the
// handle stays the window's, and the next plot request shows it again with
// what the request holds; DestroyWindow (or the main window's end) ends it.
HWND ZudaridSettings(HWND mainWindow);
// The plot requests the window has received.
std::vector<PlotRequest> ZudaridPlotRequests(HWND window);
// How many windows ZudaridSettings has opened.
int ZudaridWindowsOpened();
// Forgets the windows opened and the requests received (with the window system's
// reset); the field reader the program gave at start-up stays.
void ResetZudaridRecords();

}  // namespace platform
