#include "platform/Zudarid.h"

#include "platform/Controls.h"
#include "platform/Window.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <sstream>

namespace platform {
namespace {

struct WindowView {
    ZudaridView View;
    HBITMAP Scale = nullptr;  // made with the controls, shown from the first map on
    HBITMAP OneColour = nullptr;  // the scale of a uniform field, made with the controls
    HWND TitleText = nullptr, MapPicture = nullptr, ScalePicture = nullptr, MaximumText = nullptr,
         MinimumText = nullptr, List = nullptr;
};

struct ZudaridState {
    int Opened = 0;
    std::map<std::uintptr_t, std::vector<PlotRequest>> Requests;
    std::map<std::uintptr_t, WindowView> Views;
    ZudaridFieldReader Reader;
};
ZudaridState& State() {
    static ZudaridState state;
    return state;
}

constexpr const char* ZudaridClass = "ZudaridSettingsWindow";
constexpr const char* EmptyTitle = "Add to Color of a data set draws it here.";
// Where the map and its scale go in the client area: a map of 440 by 360
// pixels shows a small grid's cells as squares a user can tell apart. A line
// of text takes 18 pixels (17 in the desktop's usual font of 9 points).
constexpr int Margin = 6, TitleHeight = 18, MapWidth = 440, MapHeight = 360, ScaleWidth = 14, ListHeight = 44;
// The window's outer size: the map, its scale with the texts of its ends, and
// the list of requests below.
constexpr int WindowWidth = 590, WindowHeight = 500;

// ---------------------------------------------------------------------------
// The item record (little-endian, texts blank-padded).
std::int32_t Int32At(const std::string& item, std::size_t offset) {
    std::uint32_t v = 0;
    for (int b = 3; b >= 0; --b) v = (v << 8) | static_cast<unsigned char>(item[offset + static_cast<std::size_t>(b)]);
    return static_cast<std::int32_t>(v);
}
float RealAt(const std::string& item, std::size_t offset) {
    const std::uint32_t bits = static_cast<std::uint32_t>(Int32At(item, offset));
    float v = 0.0f;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}
std::string TextAt(const std::string& item, std::size_t offset, std::size_t width) {
    std::string text = item.substr(offset, width);
    text.erase(std::find(text.begin(), text.end(), '\0'), text.end());
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

constexpr std::size_t FileNameAt = 0, ItemNameAt = 128, TagAt = 260, RankAt = 264, DimsAt = 268,
                      AttributesAt = 280, AttrNameAt = 364, AttrRealAt = 2924, AttrTextAt = 3004, NameWidth = 128;
constexpr int DataSetTag = 720;

// The value of a numeric attribute of the record, or of a text one.
std::optional<float> RealAttribute(const std::string& item, const char* name) {
    const int count = std::clamp(Int32At(item, AttributesAt), 0, 20);
    for (int a = 0; a < count; ++a)
        if (TextAt(item, AttrNameAt + NameWidth * static_cast<std::size_t>(a), NameWidth) == name)
            return RealAt(item, AttrRealAt + 4 * static_cast<std::size_t>(a));
    return std::nullopt;
}
std::string TextAttribute(const std::string& item, const char* name) {
    const int count = std::clamp(Int32At(item, AttributesAt), 0, 20);
    for (int a = 0; a < count; ++a)
        if (TextAt(item, AttrNameAt + NameWidth * static_cast<std::size_t>(a), NameWidth) == name)
            return TextAt(item, AttrTextAt + NameWidth * static_cast<std::size_t>(a), NameWidth);
    return {};
}

const char* RequestName(UINT message) {
    switch (message - WM_USER) {
        case 1: return "Add to Color";
        case 2: return "Add to Isoline";
        case 3: return "Add to Vector, X Component";
        case 4: return "Add to Vector, Y Component";
        case 5: return "Add to Partic, X Position";
        case 6: return "Add to Partic, Y Position";
        case 7: return "Add to Partic, Color";
        case 9: return "Add to Legend";
        case 10: return "Add to Color Diff.";
        case 11: return "Add to Vertical Coord.";
        case 12: return "Add to Partic, Z Position";
        default: return "Request";
    }
}

// What a request holds, in one line: the item, its shape and its file.
std::string Described(const PlotRequest& request) {
    std::ostringstream line;
    line << RequestName(request.Message) << ": ";
    if (request.Item.size() < PlotItemRecordSize) return line.str() + "no item";
    const std::string& item = request.Item;
    line << TextAt(item, ItemNameAt, NameWidth);
    if (Int32At(item, TagAt) == DataSetTag) {
        const int rank = Int32At(item, RankAt), shown = std::clamp(rank, 0, 3);
        line << " (" << rank << "-D";
        for (int d = 0; d < shown; ++d) line << (d ? " x " : " ") << Int32At(item, DimsAt + 4 * static_cast<std::size_t>(d));
        line << ")";
    } else {
        line << " (group)";
    }
    line << " in " << TextAt(item, FileNameAt, NameWidth);
    return line.str();
}

std::string Number(float value) {
    std::ostringstream text;
    text.precision(4);
    text << value;
    return text.str();
}

// ---------------------------------------------------------------------------
// Drawing.
bool IsLand(float value, std::optional<float> fill) {
    return !std::isfinite(value) || std::fabs(value) >= 1e15f || (fill && value <= *fill);
}

unsigned char ClassOf(float value, float minimum, float maximum) {
    constexpr int classes = static_cast<int>(std::size(ZudaridScale));
    if (!(maximum > minimum)) return ZudaridScale[classes / 2];
    const int c = static_cast<int>((value - minimum) / (maximum - minimum) * classes);
    return ZudaridScale[std::clamp(c, 0, classes - 1)];
}

int TitleWidth(const WindowView& w) {
    RECT r{};
    GetWindowRect(w.TitleText, &r);
    return r.right - r.left;
}

void ShowPicture(HWND picture, HBITMAP bitmap, int width, int height) {
    SendMessage(picture, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap));
    SetWindowPos(picture, nullptr, 0, 0, width, height, SWP_NOMOVE);
}

// A field's range is within the rounding of 4-byte reals of its size: a
// field the same everywhere that a model wrote with the noise of its sums.
bool Uniform(float minimum, float maximum) {
    constexpr float roundings = 128.0f;
    return maximum - minimum <= roundings * std::numeric_limits<float>::epsilon() *
                                    std::max(std::fabs(minimum), std::fabs(maximum));
}

// The class a uniform field is drawn in: the scale's middle one.
constexpr unsigned char UniformClass = ZudaridScale[std::size(ZudaridScale) / 2];

HBITMAP OneColourBitmap() {
    return CreateBitmapFromPixels(ScaleWidth, MapHeight,
                                  std::vector<unsigned char>(static_cast<std::size_t>(ScaleWidth) * MapHeight, UniformClass));
}

// The scale: the classes from the lowest (bottom) to the highest (top).
HBITMAP ScaleBitmap() {
    constexpr int classes = static_cast<int>(std::size(ZudaridScale));
    std::vector<unsigned char> scale(static_cast<std::size_t>(ScaleWidth) * MapHeight);
    for (int y = 0; y < MapHeight; ++y)
        std::fill_n(scale.begin() + static_cast<std::ptrdiff_t>(y) * ScaleWidth, ScaleWidth,
                    ZudaridScale[classes - 1 - y * classes / MapHeight]);
    return CreateBitmapFromPixels(ScaleWidth, MapHeight, std::move(scale));
}

// Draws the field, north (the last row) up, each cell a square of pixels.
void Draw(WindowView& w, const std::string& item, const ZudaridField& field) {
    const std::optional<float> fill = RealAttribute(item, "_FillValue");
    float minimum = 0.0f, maximum = 0.0f;
    bool any = false;
    for (float v : field.Values) {
        if (IsLand(v, fill)) continue;
        minimum = any ? std::min(minimum, v) : v;
        maximum = any ? std::max(maximum, v) : v;
        any = true;
    }
    const bool uniform = any && Uniform(minimum, maximum);
    if (uniform) minimum = maximum = minimum + (maximum - minimum) / 2;  // its value, the noise halved
    const int cell = std::max(1, std::min(MapWidth / field.Columns, MapHeight / field.Rows));
    const int width = std::min(MapWidth, field.Columns * cell), height = std::min(MapHeight, field.Rows * cell);
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int j = x * field.Columns / width, i = field.Rows - 1 - y * field.Rows / height;
            const float v = field.Values[static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * static_cast<std::size_t>(field.Rows)];
            pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] =
                IsLand(v, fill) ? ZudaridLand : uniform ? UniformClass : ClassOf(v, minimum, maximum);
        }
    HBITMAP previous = w.View.Map;
    w.View.Map = CreateBitmapFromPixels(width, height, std::move(pixels));
    ShowPicture(w.MapPicture, w.View.Map, width, height);
    if (previous) DeleteObject(previous);
    ShowPicture(w.ScalePicture, uniform ? w.OneColour : w.Scale, ScaleWidth, MapHeight);

    w.View.Minimum = minimum;
    w.View.Maximum = maximum;
    w.View.Uniform = uniform;
    const std::string units = TextAttribute(item, "Units");
    std::string title = TextAt(item, ItemNameAt, NameWidth);
    if (field.Layers > 0) title += ", layer " + std::to_string(field.Layer) + " of " + std::to_string(field.Layers);
    if (!any) title += ": no water cell";
    title += ", in " + TextAt(item, FileNameAt, NameWidth);
    w.View.Title = title;
    SetWindowPos(w.TitleText, nullptr, 0, 0, TitleWidth(w), TitleHeight, SWP_NOMOVE);
    SetWindowText(w.TitleText, title.c_str());
    const auto label = [&units](float value) { return Number(value) + (units.empty() ? "" : " " + units); };
    // A uniform field's one value stands at the top of its one colour.
    w.View.ScaleTop = label(maximum);
    w.View.ScaleBottom = uniform ? std::string() : label(minimum);
    SetWindowText(w.MaximumText, w.View.ScaleTop.c_str());
    SetWindowText(w.MinimumText, w.View.ScaleBottom.c_str());
}

// No map, no scale labels, and a title that says why.
void Clear(WindowView& w, const std::string& title) {
    if (w.View.Map) {
        ShowPicture(w.MapPicture, nullptr, 0, 0);
        ShowPicture(w.ScalePicture, nullptr, 0, 0);
        DeleteObject(w.View.Map);
        w.View.Map = nullptr;
    }
    w.View.Minimum = w.View.Maximum = 0.0f;
    w.View.Uniform = false;
    w.View.ScaleTop.clear();
    w.View.ScaleBottom.clear();
    SetWindowText(w.MaximumText, "");
    SetWindowText(w.MinimumText, "");
    w.View.Title = title;
    // With no map below it, the title has the room of three lines: why
    // nothing is drawn is read whole.
    SetWindowPos(w.TitleText, nullptr, 0, 0, TitleWidth(w), 3 * TitleHeight, SWP_NOMOVE);
    SetWindowText(w.TitleText, title.c_str());
}

void List(WindowView& w, const std::string& line) {
    w.View.Listed.push_back(line);
    const auto row = SendMessage(w.List, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
    SendMessage(w.List, LB_SETCURSEL, static_cast<WPARAM>(row), 0);  // the newest in view
}

// Shows the request; false when it asks to draw a field that cannot be read.
bool Show(HWND window, const PlotRequest& request) {
    auto found = State().Views.find(NumberFromHandle(window));
    if (found == State().Views.end()) return true;
    WindowView& w = found->second;
    const bool color = request.Message == WM_USER + 1;
    const bool dataSet = request.Item.size() >= PlotItemRecordSize && Int32At(request.Item, TagAt) == DataSetTag;
    const int rank = dataSet ? Int32At(request.Item, RankAt) : 0;
    // A colour map that is not drawn takes the older one away: the map and
    // its title would pass for this request's. The title says why.
    const auto notDrawn = [&w, &request](const std::string& why) {
        const std::string line = Described(request) + ", not drawn: " + why;
        Clear(w, line);
        List(w, line);
    };
    if (!color) {
        List(w, Described(request));
        return true;
    }
    if (!dataSet || (rank != 2 && rank != 3)) {
        notDrawn(dataSet ? "a colour map is drawn of a 2-D or 3-D data set (a field) only, and this one has " +
                               std::to_string(rank) + (rank == 1 ? " dimension" : " dimensions")
                         : "a colour map is drawn of a data set only");
        return true;
    }
    if (!State().Reader) {
        notDrawn("no reader of result files");
        return true;
    }
    ZudaridField field;
    if (const std::optional<std::string> why = State().Reader(request.Item, field)) {
        // The map of an earlier request would pass for this one: it goes, and
        // the title says what was asked and why it is not drawn.
        Clear(w, Described(request) + ", not drawn: " + *why);
        return false;
    }
    const std::size_t cells = static_cast<std::size_t>(std::max(field.Rows, 0)) * static_cast<std::size_t>(std::max(field.Columns, 0));
    if (cells == 0 || field.Values.size() != cells) {
        notDrawn("the data set holds no field");
        return true;
    }
    Draw(w, request.Item, field);
    return true;
}

LRESULT ZudaridProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message > WM_USER && message <= WM_USER + 12) {
        PlotRequest request;
        request.Message = message;
        request.First = wParam;
        if (lParam) request.Item.assign(reinterpret_cast<const char*>(lParam), PlotItemRecordSize);
        // A field that cannot be read adds nothing: the browser says why.
        if (!Show(window, request)) return 0;
        State().Requests[NumberFromHandle(window)].push_back(request);
        // A window the user closed comes back with what it was sent.
        if (!IsWindowVisible(window)) ShowWindow(window, SW_SHOW);
        return 0;
    }
    // Closed by its close box or Alt+F4, it is hidden, not destroyed: the
    // browsers keep its handle to send to, and the program destroys it when
    // post-processing ends.
    if (message == WM_CLOSE) {
        ShowWindow(window, SW_HIDE);
        return 0;
    }
    if (message == WM_DESTROY) {
        State().Requests.erase(NumberFromHandle(window));
        if (auto v = State().Views.find(NumberFromHandle(window)); v != State().Views.end()) {
            if (v->second.View.Map) DeleteObject(v->second.View.Map);
            DeleteObject(v->second.Scale);
            DeleteObject(v->second.OneColour);
            State().Views.erase(v);
        }
    }
    return DefWindowProc(window, message, wParam, lParam);
}

void AddControls(HWND window) {
    WindowView w;
    RECT client{};
    GetClientRect(window, &client);
    const int right = std::max<int>(client.right - Margin, 2 * Margin + MapWidth + ScaleWidth + 80);
    const auto make = [&](const char* cls, DWORD style, int x, int y, int width, int height) {
        return CreateWindowEx(0, cls, "", WS_CHILD | WS_VISIBLE | style, x, y, width, height, window, nullptr,
                              nullptr, 0);
    };
    const int top = Margin + TitleHeight + 2;
    w.TitleText = make(WC_STATIC, 0, Margin, Margin, right - Margin, TitleHeight);
    w.MapPicture = make(WC_STATIC, SS_BITMAP, Margin, top, 1, 1);
    const int scaleX = Margin + MapWidth + Margin;
    w.ScalePicture = make(WC_STATIC, SS_BITMAP, scaleX, top, 1, 1);
    w.Scale = ScaleBitmap();
    w.OneColour = OneColourBitmap();
    const int textX = scaleX + ScaleWidth + 4;
    w.MaximumText = make(WC_STATIC, 0, textX, top, right - textX, TitleHeight);
    w.MinimumText = make(WC_STATIC, 0, textX, top + MapHeight - TitleHeight, right - textX, TitleHeight);
    const int listTop = top + MapHeight + 4;
    w.List = make(WC_LISTBOX, WS_VSCROLL | WS_BORDER, Margin, listTop, right - Margin,
                  std::max<int>(ListHeight, client.bottom - Margin - listTop));
    w.View.Title = EmptyTitle;
    SetWindowText(w.TitleText, EmptyTitle);
    State().Views[NumberFromHandle(window)] = std::move(w);
}

}  // namespace

void SetZudaridFieldReader(ZudaridFieldReader reader) { State().Reader = std::move(reader); }

ZudaridView ZudaridShown(HWND window) {
    auto it = State().Views.find(NumberFromHandle(window));
    return it == State().Views.end() ? ZudaridView{} : it->second.View;
}

HWND ZudaridSettings(HWND mainWindow) {
    WNDCLASS wc;
    wc.lpfnWndProc = ZudaridProc;
    wc.lpszClassName = ZudaridClass;
    RegisterClass(&wc);  // fails harmlessly when registered before
    // In the main window's lower right corner, over the end of the option
    // list: the toolbar, the project tree and the list's rows stay in view.
    constexpr int margin = 24;
    int x = CW_USEDEFAULT, y = CW_USEDEFAULT;
    RECT owner{};
    if (mainWindow && GetWindowRect(mainWindow, &owner)) {
        x = std::max<int>(owner.left, owner.right - WindowWidth - margin);
        y = std::max<int>(owner.top, owner.bottom - WindowHeight - margin);
    }
    HWND window = CreateWindowEx(0, ZudaridClass, "Graphics Settings", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_VISIBLE,
                                 x, y, WindowWidth, WindowHeight, mainWindow, nullptr, nullptr, 0);
    if (!window) return window;
    State().Opened++;
    AddControls(window);
    return window;
}

std::vector<PlotRequest> ZudaridPlotRequests(HWND window) {
    auto it = State().Requests.find(NumberFromHandle(window));
    return it == State().Requests.end() ? std::vector<PlotRequest>{} : it->second;
}

int ZudaridWindowsOpened() { return State().Opened; }
void ResetZudaridRecords() {
    ZudaridFieldReader reader = std::move(State().Reader);  // the program's, set once
    State() = ZudaridState{};
    State().Reader = std::move(reader);
}

}  // namespace platform
