// The export of one data set to an ASCII block file: keyword lines that
// describe it, then one value per line between "<BeginData>" and "<EndData>".
#include "browser/Browser.h"

#include "foundation/Allocate.h"
#include "foundation/Arrays.h"
#include "foundation/EnterDataErrors.h"
#include "foundation/EnterDataWriters.h"
#include "foundation/Format.h"
#include "foundation/Text.h"
#include "platform/FileUnits.h"
#include "platform/Services.h"
#include "platform/Window.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace scanlet {

using ModuleHDFOutput::HDFOutputObject;

namespace {

// The two radio buttons need consecutive numbers, because Initialise passes them to
// CheckRadioButton as the first and last of a range.
constexpr int AsciiButton = 1000, ExcelButton = 1001, SliceBox = 1019, LayerBox = 1020, FileBox = 1023,
              BrowseButton = 3;
// The longest export file name a 128-character field holds with its NUL.
constexpr std::size_t LongestExportName = 127;

// The export's state, kept between exports.
struct ExportState {
    // Browse and Accept both set it, but Accept takes the name from the edit box again, so the
    // text in the box at OK is what counts.
    std::string ExportFileName = std::string(PathLength, ' ');
    bool Slice = false;
    // Accept sets it only while the slice box is ticked; otherwise it keeps its earlier value,
    // which the export ignores when Slice is false.
    int Layer = 0;
    int Status = 0;
    HDFItemRecord Item{};  // the record the dialog opened with; its FileName is the HDF file's
};
// The state is built on the first call and lives until the program ends, so every export dialog
// works on the same one.
ExportState& Export() {
    static ExportState state;
    return state;
}

// ---------------------------------------------------------------------------
// The values of the data set, read before anything is written.

struct DataSetValues {
    // ReadValues allocates only the array that matches the rank; the other two stay unallocated
    // and must not be indexed.
    tidra::Array1D<float> Values1D;
    tidra::Array2D<float> Values2D;
    tidra::Array3D<float> Values3D;
};

const tidra::AllocationStop ArrayStop = tidra::AllocationStop::Plain("ExportHDFDataSet - Scanlet - ERR01");

// Fills the one array of v that fits the rank, with bounds starting at 1. The limits given to obj
// must equal the array's bounds, so both are built from the same sizes. The caller checks the
// sizes beforehand.
void ReadValues(HDFOutputObject*& obj, const HDFItemRecord& item, DataSetValues& v) {
    const int d1 = item.Dims[0], d2 = item.Dims[1], d3 = item.Dims[2];
    switch (item.Rank) {
    case 1:
        tidra::AllocateOrStop(v.Values1D, tidra::Bounds<1>{{1}, {d1}}, 0.0f, ArrayStop);
        ModuleHDFOutput::SetHDFOutputParameters(obj, {.ILB = 1, .IUB = d1});
        ModuleHDFOutput::HDFReadScalar(obj, v.Values1D, {}, {}, item.Ref);
        break;
    case 2:
        tidra::AllocateOrStop(v.Values2D, tidra::Bounds<2>{{1, 1}, {d1, d2}}, 0.0f, ArrayStop);
        ModuleHDFOutput::SetHDFOutputParameters(obj, {.ILB = 1, .IUB = d1, .JLB = 1, .JUB = d2});
        ModuleHDFOutput::HDFReadScalar(obj, {}, v.Values2D, {}, item.Ref);
        break;
    case 3:
        // A 3-D data set has its layers in the first dimension, while the array has them last.
        // Dims 5, 100, 200 thus give Values3D(1..100, 1..200, 1..5).
        tidra::AllocateOrStop(v.Values3D, tidra::Bounds<3>{{1, 1, 1}, {d2, d3, d1}}, 0.0f, ArrayStop);
        ModuleHDFOutput::SetHDFOutputParameters(obj, {.ILB = 1, .IUB = d2, .JLB = 1, .JUB = d3, .KLB = 1, .KUB = d1});
        ModuleHDFOutput::HDFReadScalar(obj, {}, {}, v.Values3D, item.Ref);
        break;
    default: break;
    }
}

// ---------------------------------------------------------------------------
// Writing: any failure to create, write or close the file is a stop of the
// writers, caught by ExportHDFDataSet.

void WriteLine(int unit, std::string_view line) {
    // Turning a failed write into a stop lets WriteExport run without a check after each line;
    // ExportHDFDataSet catches it and closes the unit.
    if (!platform::WriteUnitLine(unit, line)) tidra::Stop("ExportHDFDataSet - Scanlet - ERR02");
}

// Why the last file operation failed, in the system's words; what failed
// when the system gave no reason.
std::string SystemReason(int error, const char* otherwise) {
    return error != 0 ? std::string(std::strerror(error)) : std::string(otherwise);
}

void WriteValue(int unit, float value) { WriteLine(unit, tidra::ListReal4(value)); }

// Writes the keyword lines, then the values. Slice and layer matter only for rank 3, and the layer
// must already lie within 1 to Dims[0], as nothing here checks it again.
void WriteExport(int unit, const HDFItemRecord& item, bool slice, int layer, const DataSetValues& v) {
    using namespace ModuleEnterData;
    WriteDataLineString(unit, "FILE_NAME", std::string_view(ModuleHDFOutput::ItemText(item.FileName)));
    WriteDataLineString(unit, "ITEM_NAME", std::string_view(ModuleHDFOutput::ItemText(item.ItemName)));
    WriteDataLineInteger(unit, "REF_NUM", item.Ref);
    WriteDataLineInteger(unit, "RANK", item.Rank);
    const int d1 = item.Dims[0], d2 = item.Dims[1], d3 = item.Dims[2];
    switch (item.Rank) {
    case 1:
        WriteDataLineInteger(unit, "SIZE_I", d1);
        WriteLine(unit, "<BeginData>");
        for (int i = 1; i <= d1; ++i) WriteValue(unit, v.Values1D(i));
        break;
    case 2:
        WriteDataLineInteger(unit, "SIZE_I", d1);
        WriteDataLineInteger(unit, "SIZE_J", d2);
        WriteLine(unit, "<BeginData>");
        // J runs fastest: sizes 2 by 3 give (1,1), (1,2), (1,3), (2,1), (2,2), (2,3).
        // ReadHorizontalField uses the opposite order.
        for (int i = 1; i <= d1; ++i)
            for (int j = 1; j <= d2; ++j) WriteValue(unit, v.Values2D(i, j));
        break;
    case 3:
        // SIZE_I and SIZE_J come from the second and third dimensions, since the first one counts
        // the layers.
        WriteDataLineInteger(unit, "SIZE_I", d2);
        WriteDataLineInteger(unit, "SIZE_J", d3);
        if (slice) {
            // A slice is described as a block one layer thick; LAYER keeps the number of the layer
            // it was taken from.
            WriteDataLineInteger(unit, "SIZE_K", 1);
            WriteDataLineInteger(unit, "LAYER", layer);
            WriteLine(unit, "<BeginData>");
            for (int i = 1; i <= d2; ++i)
                for (int j = 1; j <= d3; ++j) WriteValue(unit, v.Values3D(i, j, layer));
        } else {
            WriteDataLineInteger(unit, "SIZE_K", d1);
            WriteLine(unit, "<BeginData>");
            // K runs fastest here, so all layers of one cell stand together: with 2 layers the
            // order begins (1,1,1), (1,1,2), (1,2,1).
            for (int i = 1; i <= d2; ++i)
                for (int j = 1; j <= d3; ++j)
                    for (int k = 1; k <= d1; ++k) WriteValue(unit, v.Values3D(i, j, k));
        }
        break;
    default: return;
    }
    WriteLine(unit, "<EndData>");
}

// ---------------------------------------------------------------------------
// The dialog.

int Box(platform::HWND owner, const std::string& text, const char* caption, platform::UINT type) {
    return platform::MessageBox(owner, text.c_str(), caption, type);
}

// Takes a copy of the record, so the caller's may change or go away while the dialog is open. A
// null record becomes an empty one of rank 0, for which both slice controls are disabled.
void Initialise(platform::HWND dialog, const HDFItemRecord* record) {
    ExportState& e = Export();
    e.Item = record ? *record : HDFItemRecord{};
    platform::CheckRadioButton(dialog, AsciiButton, ExcelButton, AsciiButton);
    if (e.Item.Rank == 3) {
        platform::CheckDlgButton(dialog, SliceBox, platform::BST_UNCHECKED);
        platform::EnableWindow(platform::GetDlgItem(dialog, LayerBox), platform::FALSE);
        // The layer box starts at the number of layers, which is the top layer: 5 for Dims[0] = 5.
        // It stays disabled until the slice box is ticked.
        platform::SetDlgItemInt(dialog, LayerBox, static_cast<platform::UINT>(e.Item.Dims[0]), platform::FALSE);
    } else {
        platform::EnableWindow(platform::GetDlgItem(dialog, SliceBox), platform::FALSE);
        platform::EnableWindow(platform::GetDlgItem(dialog, LayerBox), platform::FALSE);
    }
}

void Browse(platform::HWND dialog) {
    const int fileType = platform::IsDlgButtonChecked(dialog, AsciiButton) == platform::BST_CHECKED ? 1 : 2;
    std::string chosen;
    int result = 0;
    GetExportFileName(dialog, chosen, fileType, result);
    // After a cancel both the stored name and the edit box stay as they were.
    if (!result) return;
    // The name comes back padded to 128 characters, so its padding must go before the length test;
    // otherwise even "a.dat" would count as longer than 127.
    const std::string name = tidra::TrimRight(chosen);
    if (name.size() > LongestExportName) {
        Box(dialog, "File name too long", "Error", platform::MB_OK | platform::MB_ICONEXCLAMATION);
        return;
    }
    Export().ExportFileName = tidra::CutPad(name, PathLength);
    platform::SetDlgItemText(dialog, FileBox, name.c_str());
}

// OK: true when the dialog ends.
bool Accept(platform::HWND dialog) {
    ExportState& e = Export();
    const std::string typed = platform::WindowText(platform::GetDlgItem(dialog, FileBox));
    // The limit of 127 also guarantees a NUL within the first 128 characters, without which
    // CStringToBlankPadded128 would return only blanks and the name would be reported as missing.
    if (typed.size() > LongestExportName) {
        Box(dialog, "File name too long", "Error", platform::MB_OK | platform::MB_ICONEXCLAMATION);
        return false;
    }
    e.ExportFileName = CStringToBlankPadded128(typed.c_str());
    if (tidra::IsBlank(e.ExportFileName)) {
        Box(dialog, "No Filename given", "Error", platform::MB_OK | platform::MB_ICONEXCLAMATION);
        return false;
    }
    e.Slice = platform::IsDlgButtonChecked(dialog, SliceBox) == platform::BST_CHECKED;
    if (e.Slice) {
        // GetDlgItemInt gives 0 for text that is not a number, so an empty or mistyped box fails
        // the range test below, just as a layer of 0 does.
        e.Layer = static_cast<int>(platform::GetDlgItemInt(dialog, LayerBox, nullptr, platform::FALSE));
        const int layers = e.Item.Dims[0];
        if (e.Layer < 1 || e.Layer > layers) {
            Box(dialog, "Layer must be between 1 and " + std::to_string(layers), "Error",
                platform::MB_OK | platform::MB_ICONEXCLAMATION);
            return false;
        }
    }
    if (platform::IsDlgButtonChecked(dialog, AsciiButton) != platform::BST_CHECKED) {
        Box(dialog, "Export to EXCEL not yet implementented", "Information",
            platform::MB_OK | platform::MB_ICONINFORMATION);
        return false;
    }
    const std::string target = tidra::TrimRight(e.ExportFileName);
    // Only an explicit Yes goes on, as the export replaces an existing file.
    if (platform::FileExists(platform::NativePath(target)) &&
        Box(dialog, "The data file already exists.\nOverwrite?", "Confirmation",
            platform::MB_YESNO | platform::MB_ICONEXCLAMATION) != platform::IDYES)
        return false;
    std::string reason;
    try {
        // The record's name is passed with an explicit length, so it needs no closing NUL;
        // ExportHDFDataSet cuts it at the first NUL if there is one.
        ExportHDFDataSet(std::string_view(e.Item.FileName, PathLength), e.ExportFileName, e.Slice, e.Layer, e.Status,
                         e.Item, &reason);
    } catch (const tidra::StopError& stop) {
        // A stop that gets past ExportHDFDataSet ends the dialog once its text is shown, unlike a
        // failure reported through Status, which leaves it open.
        e.Status = 1;
        ShowBrowserStop(dialog, StopMessage(stop));
        return true;
    }
    if (e.Status != 0) {
        // Where and why, so that the user can choose another file: the dialog stays.
        Box(dialog, "Failure to export data file\n" + target + ": " + reason, "Information",
            platform::MB_OK | platform::MB_ICONINFORMATION);
        return false;
    }
    Box(dialog, "The data file was exported with success", "Information",
        platform::MB_OK | platform::MB_ICONINFORMATION);
    return true;
}

}  // namespace

std::string CStringToBlankPadded128(const char* Text) {
    if (!Text) return std::string(PathLength, ' ');
    // The search is limited to 128 characters, so a longer text is treated as having no NUL.
    // "a.dat" gives its 5 characters and 123 blanks.
    const void* end = std::memchr(Text, '\0', PathLength);
    if (!end) return std::string(PathLength, ' ');
    return tidra::CutPad(std::string_view(Text, static_cast<const char*>(end) - Text), PathLength);
}

void GetExportFileName(platform::HWND Owner, std::string& ExportFileName, int FileType, int& Result) {
    // The system's file dialog can change the current directory, which would alter the meaning of
    // relative paths elsewhere; it is put back after a cancel too.
    const std::string saved = platform::CurrentDirectory();
    const bool ascii = FileType == 1;
    // Room for any path, so that one too long for the export is seen and refused
    // rather than taken for a cancel.
    std::vector<char> file(4096, '\0');
    const std::string defaultName = ascii ? "HDFDataSet.dat" : "HDFDataSet.xls";
    // The extra byte copies the closing NUL; the default name then appears in the dialog as a
    // suggestion.
    std::memcpy(file.data(), defaultName.c_str(), defaultName.size() + 1);
    char title[256] = {};
    // The filter is a list of NUL-separated pairs that must end with two NULs: the last one
    // written here and the one the literal adds itself.
    static const char filter[] = "ASCII Data File\0*.dat\0Excel Sheet\0*.xls\0All Files\0*.*\0";

    platform::OPENFILENAME ofn;
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = Owner;
    ofn.hInstance = State().ModuleHandle;
    ofn.lpstrFilter = filter;
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = static_cast<platform::DWORD>(file.size());
    ofn.lpstrFileTitle = title;
    ofn.nMaxFileTitle = sizeof title;
    ofn.lpstrTitle = "Export HDF Data Set As...";
    ofn.Flags = platform::OFN_PATHMUSTEXIST | platform::OFN_HIDEREADONLY | platform::OFN_SHOWHELP;
    ofn.lpstrDefExt = ascii ? "dat" : "xls";

    // ExportFileName is filled from the buffer after a cancel as well, so callers must look at
    // Result before they use it.
    Result = platform::GetSaveFileName(&ofn) ? 1 : 0;
    const std::string chosen(file.data());
    ExportFileName = chosen.size() < PathLength ? tidra::CutPad(chosen, PathLength) : chosen;
    platform::SetCurrentDirectory(saved.c_str());
}

void ExportHDFDataSet(std::string_view HDFFileName, std::string_view ExportFileName, bool Slice, int Layer,
                      int& Status, const HDFItemRecord& Item, std::string* Reason) {
    // Failure is assumed from the start, so an early return needs to set only the reason; success
    // is recorded at the very end.
    Status = 1;
    const auto because = [&](std::string why) {
        if (Reason) *Reason = std::move(why);
    };
    because("");
    // The sizes are checked before they become array bounds. A size of 0 passes and gives an empty
    // data block. With 5 layers, a slice of layer 0 or 6 is refused.
    if (Item.Rank >= 1 && Item.Rank <= 3) {
        for (int d = 0; d < Item.Rank; ++d)
            if (Item.Dims[d] < 0) return because("the data set has a negative size");
        if (Item.Rank == 3 && Slice && (Layer < 1 || Layer > Item.Dims[0]))
            return because("the data set has no layer " + std::to_string(Layer));
    }

    // The values first: a data set that cannot be read leaves no file behind.
    DataSetValues values;
    {
        // The inner scope closes the HDF file before the export file is created, and also when
        // ReadValues stops.
        int opened = 0;
        // A name that fills its buffer has no NUL; find then gives npos and substr keeps the whole
        // text.
        const std::string_view hdfName = HDFFileName.substr(0, HDFFileName.find('\0'));
        ReadHDFFile hdf(hdfName, &opened);
        if (opened != 0 || !hdf.Object()) {
            Status = opened != 0 ? opened : 1;
            return because("the HDF file " + tidra::Trim(hdfName) + " cannot be opened");
        }
        ReadValues(hdf.Object(), Item, values);
    }

    int unit = 0, stat = 0;
    ModuleEnterData::UnitsManager(unit, 1, &stat);
    if (stat != 0) return because("no file unit is free");
    const std::string name = platform::NativePath(tidra::TrimRight(ExportFileName));
    // Successful calls do not clear errno, so a value left from earlier could otherwise be
    // reported as the reason.
    errno = 0;
    if (!platform::OpenUnit(unit, name, platform::FileStatus::Replace, platform::FileAction::Write)) {
        const int error = errno;
        return because(SystemReason(error, "the file cannot be created"));
    }
    try {
        errno = 0;
        WriteExport(unit, Item, Slice, Layer, values);
    } catch (const tidra::StopError&) {
        // The error is saved before the unit is closed, since closing may change it. The unit's
        // own record of the last failure stands in when errno says nothing.
        const int error = errno != 0 ? errno : platform::LastUnitFailure().Error;
        int closed = 0;
        ModuleEnterData::UnitsManager(unit, 0, &closed);
        return because(SystemReason(error, "the file cannot be written"));
    }
    errno = 0;
    // Closing can still fail, for example when buffered data is written out only now, so Status
    // becomes 0 only after it succeeded.
    ModuleEnterData::UnitsManager(unit, 0, &stat);
    if (stat != 0) return because(SystemReason(errno, "the file cannot be closed"));
    Status = 0;
}

std::vector<float> ReadHorizontalField(const HDFItemRecord& Item, int& Rows, int& Columns, int& Layer, int& Layers) {
    // The outputs are set to their real values only after the read, so a stop in the checks or in
    // the reading leaves them all 0.
    Rows = Columns = Layer = Layers = 0;
    if (Item.Rank != 2 && Item.Rank != 3) tidra::Stop("The data set is not a field: it has " + std::to_string(Item.Rank) + " dimensions");
    // Unlike the export, a size of 0 is refused here, as there would be nothing to draw.
    for (int d = 0; d < Item.Rank; ++d)
        if (Item.Dims[d] < 1) tidra::Stop("The data set holds no values");
    DataSetValues values;
    {
        int opened = 0;
        const std::string file = ModuleHDFOutput::ItemText(Item.FileName);
        ReadHDFFile hdf(file, &opened);
        if (opened != 0 || !hdf.Object()) tidra::Stop("Error opening HDF File " + file);
        ReadValues(hdf.Object(), Item, values);
    }
    const bool layered = Item.Rank == 3;
    // The layer dimension shifts the other two by one: Dims 5, 100, 200 give 100 rows, 200 columns
    // and layer 5 of 5.
    Rows = Item.Dims[layered ? 1 : 0];
    Columns = Item.Dims[layered ? 2 : 1];
    if (layered) Layer = Layers = Item.Dims[0];  // the top layer
    std::vector<float> field;
    // Both factors are widened before multiplying, so a large field does not overflow int.
    field.reserve(static_cast<std::size_t>(Rows) * static_cast<std::size_t>(Columns));
    // Element (i, j) lands at index (j - 1) * Rows + (i - 1): with 100 rows, (3, 2) is at 102.
    for (int j = 1; j <= Columns; ++j)
        for (int i = 1; i <= Rows; ++i) field.push_back(layered ? values.Values3D(i, j, Layer) : values.Values2D(i, j));
    return field;
}

namespace {
// Holds the first failure until TakeGraphicsFailure clears it; later failures do not replace it.
std::optional<std::string>& GraphicsFailure() {
    static std::optional<std::string> failure;
    return failure;
}
}  // namespace

std::optional<std::string> TakeGraphicsFailure() { return std::exchange(GraphicsFailure(), std::nullopt); }

std::optional<std::string> ReadGraphicsField(const std::string& item, platform::ZudaridField& field) {
    if (item.size() < sizeof(HDFItemRecord)) return "no item";
    HDFItemRecord record;
    // The bytes are copied into a real record because the string's storage need not be aligned for
    // one.
    std::memcpy(&record, item.data(), sizeof record);
    try {
        field.Values = ReadHorizontalField(record, field.Rows, field.Columns, field.Layer, field.Layers);
    } catch (const tidra::StopError& stop) {
        // Which data set of which file, and why; the first failure of a
        // request is the one said.
        const std::string why = "The data set " + ModuleHDFOutput::ItemText(record.ItemName) + " of " +
                                ModuleHDFOutput::ItemText(record.FileName) + " cannot be read: " + StopMessage(stop);
        if (!GraphicsFailure()) GraphicsFailure() = why;
        return why;
    }
    return std::nullopt;
}

platform::INT_PTR ExportHDFDlgProc(platform::HWND dialog, platform::UINT message, platform::WPARAM wParam,
                                   platform::LPARAM lParam) {
    switch (message) {
    case platform::WM_INITDIALOG:
        // The address is needed only during this message, since Initialise copies the record.
        Initialise(dialog, reinterpret_cast<const HDFItemRecord*>(lParam));
        return platform::TRUE;
    case platform::WM_COMMAND:
        switch (platform::LOWORD(wParam)) {
        case SliceBox:
            platform::EnableWindow(platform::GetDlgItem(dialog, LayerBox),
                                   platform::IsDlgButtonChecked(dialog, SliceBox) == platform::BST_CHECKED);
            return platform::TRUE;
        case BrowseButton: Browse(dialog); return platform::TRUE;
        case platform::IDOK:
            // The dialog's result is 1 whenever Accept ends it, including after a stop, and 0
            // after a cancel; the outcome of the export itself is in the state's Status.
            if (Accept(dialog)) platform::EndDialog(dialog, 1);
            return platform::TRUE;
        case platform::IDCANCEL: platform::EndDialog(dialog, 0); return platform::TRUE;
        default: return platform::FALSE;
        }
    default: return platform::FALSE;
    }
}

}  // namespace scanlet
