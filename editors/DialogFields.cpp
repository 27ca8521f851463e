/*
 * Turns numbers into field text and field text back into numbers, and opens the editors' file
 * picker and points list. A typed text is stripped of its outer blanks, parsed into a local
 * variable and handed over only when it reads in full and fits the type, so a bad entry leaves the
 * caller's value alone. A bad entry becomes a message in one slot shared by the dialogs; the first
 * message stays there until it is taken or shown. Callers therefore read their fields first and
 * ask for the stored refusal afterwards.
 */
#include "editors/DialogFields.h"

#include "editors/Depthkit.h"
#include "editors/ModuleDialogTools.h"
#include "foundation/Text.h"
#include "platform/Services.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace ModuleDialogTools {

// std::to_chars without a precision gives the shortest text that reads back as the same float, so
// 0.1f gives 0.1 and not 0.100000001. The 32 characters are more than a float needs in that form.
// Infinities and NaN take the path through FormatDialogReal instead.
std::string FullDialogReal(float value) {
    if (!std::isfinite(value)) return tidra::Trim(FormatDialogReal(value));
    std::array<char, 32> text{};
    const auto end = std::to_chars(text.data(), text.data() + text.size(), value).ptr;
    return std::string(text.data(), end);
}

// The text returned is the one the control holds after being set, not the one sent, since
// ReadChangedDlgReal later compares it with the control's text to tell whether the user typed.
std::string ShowDlgReal(platform::HWND dialog, int control, float value) {
    platform::SetDlgItemText(dialog, control, FullDialogReal(value).c_str());
    return platform::WindowText(platform::GetDlgItem(dialog, control));
}

namespace {

// Holds at most one refusal, with no regard to which dialog it came from. RefuseField fills it,
// TakeFieldRefusal empties it.
std::optional<FieldRefusal> Kept;

// The characters a real in free form may hold, in order: sign, digits with a
// point, an exponent letter with its sign and digits.
bool FreeReal(std::string_view t, std::string& number) {
    std::size_t i = 0, n = t.size();
    const auto digit = [&](std::size_t at) { return at < n && t[at] >= '0' && t[at] <= '9'; };
    if (i < n && (t[i] == '+' || t[i] == '-')) number += t[i++];
    bool digits = false;
    while (digit(i)) number += t[i++], digits = true;
    if (i < n && t[i] == '.') {
        number += t[i++];
        while (digit(i)) number += t[i++], digits = true;
    }
    // .5 and 5. both pass here; a lone sign or a lone point has no digit and is refused.
    if (!digits) return false;
    if (i < n && (t[i] == 'E' || t[i] == 'e' || t[i] == 'D' || t[i] == 'd')) {
        // A D exponent becomes E because strtod does not know D: 1.5D3 is handed on as 1.5E3.
        number += 'E';
        ++i;
        if (i < n && (t[i] == '+' || t[i] == '-')) number += t[i++];
        if (!digit(i)) return false;
        while (digit(i)) number += t[i++];
    }
    // Whatever is left unread refuses the text: 12,5 stops at the comma, after 2 of its 4
    // characters.
    return i == n;
}

std::string_view Blankless(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

std::string Quoted(std::string_view text) { return "\"" + std::string(Blankless(text)) + "\""; }

constexpr const char* RealTakes = "a number with a decimal point, such as 12.5 or 1.5E3";

std::string WholeTakes(int lowest, int highest, std::string_view within = {}) {
    std::string takes = "a whole number from " + std::to_string(lowest) + " to " + std::to_string(highest);
    if (!within.empty()) takes.append(" (").append(within).append(")");
    return takes;
}

std::string RefusalText(std::string_view name, std::string_view text, FieldRead why, const std::string& takes) {
    std::string problem;
    switch (why) {
        case FieldRead::Empty: problem = "nothing is entered"; break;
        case FieldRead::OutOfRange: problem = Quoted(text) + " is beyond the range of the field's 4-byte number"; break;
        default:
            problem = Quoted(text) + " is not " + (takes == RealTakes ? "a number" : "a whole number");
            if (takes == RealTakes && text.find(',') != std::string_view::npos)
                problem += " (the decimal mark is a point, not a comma)";
            break;
    }
    return std::string(name) + ": " + problem + ". It takes " + takes + ".";
}

std::string FieldText(platform::HWND dialog, int control) {
    return platform::WindowText(platform::GetDlgItem(dialog, control));
}

}  // namespace

FieldRead ReadWholeReal(std::string_view text, float& value) {
    text = Blankless(text);
    if (text.empty()) return FieldRead::Empty;
    std::string number;
    if (!FreeReal(text, number)) return FieldRead::NotANumber;
    // Parsed as a double first, so the range checks see the value before it is rounded to a float:
    // 1E39 is finite here though no float holds it, and 1E-50 is not 0 until it is cast.
    const double v = std::strtod(number.c_str(), nullptr);
    // The largest real's shortest text (3.4028235E+38) lies a little above it
    // and rounds to it: only what rounds beyond it is out of range, and so is
    // a value too small to be anything but 0.
    constexpr double Beyond = 3.4028235677973366e38;  // FLT_MAX and half its last step
    if (!std::isfinite(v) || std::fabs(v) >= Beyond) return FieldRead::OutOfRange;
    const auto single = static_cast<float>(v);
    if (v != 0.0 && single == 0.0f) return FieldRead::OutOfRange;
    value = single;
    return FieldRead::Read;
}

FieldRead ReadWholeInteger(std::string_view text, int& value, bool isSigned) {
    text = Blankless(text);
    if (text.empty()) return FieldRead::Empty;
    bool negative = false;
    std::string_view digits = text;
    if (isSigned && (digits.front() == '-' || digits.front() == '+')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty()) return FieldRead::NotANumber;
    long long v = 0;
    bool beyond = false;
    for (char c : digits) {
        if (c < '0' || c > '9') return FieldRead::NotANumber;
        if (!beyond) v = v * 10 + (c - '0');
        // Digits stop adding up once the value passes 2147483648, which keeps v from overflowing,
        // but the loop runs on so that a letter further along still makes the text no number. The
        // bound itself passes, because -2147483648 is a valid int; without the minus it fails the
        // INT_MAX test below.
        if (v > 2147483648LL) beyond = true;
    }
    if (negative) v = -v;
    if (beyond || v > INT_MAX || v < INT_MIN) return FieldRead::OutOfRange;
    value = static_cast<int>(v);
    return FieldRead::Read;
}

void RefuseField(platform::HWND dialog, int control, std::string text) {
    if (!Kept) Kept = FieldRefusal{dialog, control, std::move(text)};
}

std::optional<FieldRefusal> TakeFieldRefusal() {
    std::optional<FieldRefusal> taken = std::move(Kept);
    // Moving from an optional leaves it engaged, so without the reset the slot would still count
    // as filled and later refusals would be dropped.
    Kept.reset();
    return taken;
}

bool ReportFieldRefusal(platform::HWND owner, const char* caption, platform::UINT icon) {
    const std::optional<FieldRefusal> refusal = TakeFieldRefusal();
    if (!refusal) return false;
    platform::MessageBox(owner, refusal->Text.c_str(), caption, platform::MB_OK | icon);
    if (platform::HWND field = platform::GetDlgItem(refusal->Dialog, refusal->Control)) platform::SetFocus(field);
    return true;
}

bool ReadDlgReal(platform::HWND dialog, int control, std::string_view name, float& value) {
    const std::string text = FieldText(dialog, control);
    const FieldRead read = ReadWholeReal(text, value);
    if (read == FieldRead::Read) return true;
    RefuseField(dialog, control, RefusalText(name, text, read, RealTakes));
    return false;
}

bool ReadChangedDlgReal(platform::HWND dialog, int control, std::string_view name, std::string& shown,
                        float& value) {
    const std::string text = FieldText(dialog, control);
    if (text == shown) return false;
    // On a refusal shown keeps its old text, so the same bad text still differs from it and is
    // refused again at the next read.
    if (!ReadDlgReal(dialog, control, name, value)) return false;
    shown = text;  // what the value now holds: typed back, the first text is read again
    return true;
}

bool ReadDlgInteger(platform::HWND dialog, int control, std::string_view name, int& value, int lowest,
                    int highest, std::string_view within) {
    const std::string text = FieldText(dialog, control);
    // Read into a local number, so that a whole number outside the range does not reach value
    // either.
    int number = 0;
    // A sign is read also where none is taken, so that -3 is said to be outside.
    const FieldRead read = ReadWholeInteger(text, number, true);
    if (read != FieldRead::Read) {
        RefuseField(dialog, control, RefusalText(name, text, read, WholeTakes(lowest, highest, within)));
        return false;
    }
    if (number < lowest || number > highest) {
        RefuseField(dialog, control, std::string(name) + ": " + std::to_string(number) +
                                         " is outside its range. It takes " + WholeTakes(lowest, highest, within) +
                                         ".");
        return false;
    }
    value = number;
    return true;
}

bool ReadDlgDate(platform::HWND dialog, const DateControls& c, std::string_view name, ModuleTime::DateTime& time) {
    static constexpr const char* parts[6] = {"year", "month", "day", "hour", "minute", "second"};
    const int ids[6] = {c.Year, c.Month, c.Day, c.Hour, c.Minute, c.Second};
    std::array<int, 6> values{};
    bool read = true;
    // The read stands left of the && so that it runs for each field, also after one has failed;
    // RefuseField keeps the first failure.
    for (std::size_t i = 0; i < 6; ++i)
        read = ReadDlgInteger(dialog, ids[i], std::string(name) + " " + parts[i], values[i]) && read;
    if (!read) return false;
    ModuleTime::SetDate(time, static_cast<float>(values[0]), static_cast<float>(values[1]),
                        static_cast<float>(values[2]), static_cast<float>(values[3]), static_cast<float>(values[4]),
                        static_cast<float>(values[5]));
    return true;
}

void PickFile(platform::HWND owner, platform::HINSTANCE instance, PickerCall call, const char* title,
              const char* filter, std::string& path, int& confirmed) {
    using namespace platform;
    // A file dialog may change the process's current directory, which relative paths depend on, so
    // it is noted here and put back at the end.
    std::array<char, 256> saved{};
    const DWORD savedLength = GetCurrentDirectory(static_cast<DWORD>(saved.size()), saved.data());
    std::array<char, 257> file{};
    std::array<char, 257> fileTitle{};
    file[0] = ' ';
    OPENFILENAME ofn;
    ofn.lStructSize = sizeof(OPENFILENAME);
    ofn.hwndOwner = owner;
    ofn.hInstance = instance;
    ofn.lpstrFilter = filter;
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = 256;
    ofn.lpstrFileTitle = fileTitle.data();
    ofn.nMaxFileTitle = 256;
    ofn.lpstrTitle = title;
    ofn.lpstrDefExt = "txt";
    ofn.Flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_SHOWHELP;
    confirmed = call(&ofn) ? 1 : 0;
    // Set also after a cancel, so callers must go by confirmed and not by path.
    path = tidra::CutPad(std::string_view(file.data()), 256);
    // GetCurrentDirectory answers 0 on failure and the size it needs when the buffer is too small;
    // saved then holds no usable path and is not set.
    if (savedLength > 0 && savedLength < saved.size()) SetCurrentDirectory(saved.data());
}

void FillDefinedPointList(platform::HWND list, const std::string& pointsFile, std::size_t nameWidth) {
    InsertListViewColumn(list, "Name", 80, 0);
    InsertListViewColumn(list, "ID", 30, 1);
    InsertListViewColumn(list, "I", 30, 2);
    InsertListViewColumn(list, "J", 30, 3);
    const std::string file = tidra::TrimRight(pointsFile);
    const int n = Depthkit::GetNumberOfDefinedPoints(file);
    if (n < 1) return;
    const auto size = static_cast<std::size_t>(n);
    std::vector<int> id(size), i(size), j(size);
    std::vector<float> x(size), y(size);
    std::vector<std::string> name(size);
    Depthkit::GetDefinedPoints(file, id, i, j, x, y, name, nameWidth);
    for (std::size_t k = 0; k < size; ++k) {
        const int row = InsertListViewItem(list, tidra::Trim(name[k]).c_str(), static_cast<int>(k));
        if (row < 0) continue;
        SetListViewItemText(list, std::to_string(id[k]).c_str(), row, 1);
        SetListViewItemText(list, std::to_string(i[k]).c_str(), row, 2);
        SetListViewItemText(list, std::to_string(j[k]).c_str(), row, 3);
    }
}

}  // namespace ModuleDialogTools
