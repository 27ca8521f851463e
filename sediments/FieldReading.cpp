// What the field readers of the sediment modules share.
#include "sediments/FieldReading.h"

#include "foundation/Allocate.h"
#include "foundation/BlockValues.h"
#include "foundation/EnterDataErrors.h"
#include "foundation/EnterDataReader.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "platform/FileUnits.h"

#include <exception>
#include <type_traits>

namespace tidra::sediment {

namespace BOX = ModuleBoxDif;

// Fills parameter fields of the sediment modules from three kinds of source: a plain file of 2-D
// values, a marked block of 3-D values, and one value per box of a box map. The caller passes the
// stop texts and a raise function, so the same reading steps can end with each module's own
// messages. On the normal path a reader gives back its unit, reader or box instance by explicit
// calls whose status it checks. The guard types act while a stop unwinds, so each must know
// exactly what is held at that moment.
bool FirstNumber(std::string_view line, float& value) {
    const std::size_t start = line.find_first_not_of(" \t");
    // An empty line, or one of blanks and tabs alone, gives false and leaves value as it was.
    if (start == std::string_view::npos) return false;
    // From "  3.5, 7" start is 2 and end is 5, so the text "3.5" is read. The carriage return is
    // in the list so that lines ending in CR LF do not carry it into the number.
    const std::size_t end = line.find_first_of(" \t,\r", start);
    return ModuleEnterData::ReadFreeFormat(line.substr(start, end == std::string_view::npos ? end : end - start),
                                           std::span<float>(&value, 1));
}

OpenUnitGuard::~OpenUnitGuard() {
    // On the normal path the reader closes the unit itself and checks the status; unit 0 means
    // that nothing is armed.
    if (!Unwinding() || unit_ == 0) return;
    // An exception leaving a destructor during unwinding would end the program, so failures to
    // close are swallowed.
    try {
        int stat = 0;
        ModuleEnterData::UnitsManager(unit_, 0, &stat);
    } catch (...) {
    }
}

namespace {

// The terminate call keeps the noreturn promise even if a raise function came back; callers rely
// on it and go on without a return.
[[noreturn]] void End(Raise raise, const std::string& text) {
    raise(text);
    std::terminate();  // raise never returns
}

// The field file's reader, given up quietly while a stop unwinds.
struct ReaderGuard {
    ModuleEnterData::EnterDataHandle& Reader;
    ~ReaderGuard() {
        if (!Unwinding() || !Reader) return;
        try {
            int stat = 0;
            // The block lock is released before the reader is killed, the same order as at the end
            // of ReadMarkedFile. The client number comes from the reader itself because the guard
            // keeps no copy.
            if (Reader->BlockLock) ModuleEnterData::Block_Unlock(Reader, Reader->BlockClientNumber, &stat);
            ModuleEnterData::KillEnterData(Reader, &stat);
        } catch (...) {
        }
        Reader = nullptr;
    }
};

// Chooses the 2-D or 3-D box calls at compile time, so the branch for the other rank is never
// instantiated with the wrong view type.
template <class View>
constexpr bool Is2D = std::is_same_v<View, BOX::Boxes2DView>;

// The box instance and its map, given up quietly while a stop unwinds.
template <class View>
struct BoxesOnLoan {
    BOX::BoxDifHandle& Boxes;
    View& Map;
    // True just while the map is out. Without it the guard would try to return a map that the
    // getter never lent.
    bool Lent = false;
    ~BoxesOnLoan() {
        if (!Unwinding() || !Boxes) return;
        try {
            int stat = 0;
            if (Lent) {
                if constexpr (Is2D<View>)
                    BOX::UngetBoxDif2D(Boxes, Map, &stat);
                else
                    BOX::UngetBoxDif3D(Boxes, Map, &stat);
            }
            BOX::KillBoxDif(Boxes, &stat);
        } catch (...) {
        }
        Boxes = nullptr;
    }
};

}  // namespace

void ReadRowsFile(const std::string& name, const Size3D& window, Array2D<float>& field, const FieldFileStops& t,
                  Raise raise) {
    int unit = 0, stat = 0;
    OpenUnitGuard guard;
    ModuleEnterData::UnitsManager(unit, 1, &stat);
    if (stat != SUCCESS_) End(raise, t.Unit);
    if (!platform::OpenUnit(unit, name, platform::FileStatus::Old, platform::FileAction::Read)) End(raise, t.Open);
    // Armed after the open succeeded, so a failed open does not lead to closing a unit that holds
    // no file.
    guard.Arm(unit);
    int line = 0;
    std::string text;
    // Captures line by reference, so the number written is that of the line being read when the
    // stop came.
    const auto stop = [&] {
        WriteLine("The model stop at line =", line);
        WriteLine("Reading the file = " + name);
        End(raise, t.Read);
    };
    for (int header = 0; header < 2; ++header) {
        ++line;
        if (!platform::ReadUnitLine(unit, text)) stop();
    }
    // Rows run fastest. With 3 rows and 2 columns the third value goes to the last row of the
    // first column and the fourth to the first row of the second.
    for (int j = window.JLB; j <= window.JUB; ++j)
        for (int i = window.ILB; i <= window.IUB; ++i) {
            float value = 0.0f;
            do {  // a free-format read passes over blank lines
                // Blank lines are counted too, so the reported number matches the file. The end of
                // the file also leaves this loop through stop.
                ++line;
                if (!platform::ReadUnitLine(unit, text)) stop();
            } while (ModuleEnterData::BlankLine(text));
            if (!FirstNumber(text, value)) stop();
            field(i, j) = value;
        }
    // Disarmed before the checked close; otherwise a stop raised by a failed close would make the
    // guard close the unit a second time.
    guard.Disarm();
    ModuleEnterData::UnitsManager(unit, 0, &stat);
    if (stat != SUCCESS_) End(raise, t.Close);
}

void ReadMarkedFile(std::string_view path, int order, bool profile, const Size3D& w, Array3D<float>& field,
                    const MarkedFile& file, const MarkedFileStops& t, Raise raise) {
    namespace ED = ModuleEnterData;
    const std::string name = Trim(path);
    ED::EnterDataHandle reader = nullptr;
    // Holds the handle by reference and stands before the construction, so it also sees a reader
    // whose construction then fails.
    ReaderGuard guard{reader};
    int stat = 0;
    ED::ConstructEnterData(name, reader, nullptr, 1, &stat);
    if (stat != SUCCESS_) End(raise, t.Open);
    int client = 0, first = 0, last = 0;
    bool block = false;
    ED::ExtractBlockFromBuffer(reader, client, file.Begin, file.End, block, &first, &last, &stat);
    if (stat != SUCCESS_) End(raise, t.BlockSearch);
    if (!block) {
        WriteEmptyLine();
        if (file.NameOnItsOwnLine) {
            WriteLine("Error reading file: ");
            WriteLine(CutPad(path, 128));
        } else {
            WriteLine("Error reading file: " + name);
        }
        WriteLine("    Values should be detween labels:");
        WriteLine("        " + std::string(file.Begin));
        for (int dot = 0; dot < 3; ++dot) WriteLine("            .");
        WriteLine("        " + std::string(file.End));
        End(raise, t.NoBlock);
    }
    if (order != 1 && order != 2) End(raise, profile ? t.ProfileOrder : t.FullOrder);
    const bool rising = order == 1;
    const std::string& readStop =
        profile ? (rising ? t.ProfileUpRead : t.ProfileDownRead) : (rising ? t.FullUpRead : t.FullDownRead);
    // One value a cell (or a layer): one more or less would move every later value.
    {
        // Widened before the arithmetic because the product of the three can pass the range of
        // int: 2000 by 2000 by 600 is 2.4e9 cells. Both bounds are inclusive, hence the added 1.
        const long long rows = static_cast<long long>(w.IUB) - w.ILB + 1, cols = static_cast<long long>(w.JUB) - w.JLB + 1,
                        layers = static_cast<long long>(w.KUB) - w.KLB + 1;
        const std::string why =
            profile ? "one value a line for the " + std::to_string(layers) + " layers of the grid, a vertical profile"
                    : "one value a line for " + ED::CellCountText(rows, cols, layers) +
                          " of the grid, the layers of a cell together";
        int wrong = 0;
        // The whole block is checked before field is touched. A grid of 4 rows, 5 columns and 3
        // layers needs 60 values, its profile 3.
        if (!ED::BlockHoldsValues(reader, Trim(file.Begin), first, last, profile ? layers : rows * cols * layers, why,
                                  &wrong)) {
            WriteLine("The model stop at line =", wrong);
            WriteLine("Reading the file = " + name);
            End(raise, readStop);
        }
    }
    // Starts on the begin marker; next steps forward before it reads, so the first value comes
    // from the line after it.
    int line = first;
    const auto next = [&] {
        ++line;
        float value = 0.0f;
        int found = 0, s = 0;
        ED::GetData(value, reader, found, ED::GetDataOptions<float>{.LineNumber = line}, &s);
        if (s != SUCCESS_) {
            WriteLine("The model stop at line =", line);
            WriteLine("Reading the file = " + name);
            End(raise, readStop);
        }
        return value;
    };
    // Only the visiting order changes, the index passed on stays the grid's. With layers 1 to 3
    // and order 2 the first value goes to layer 3.
    const auto layers = [&](auto&& put) {
        if (rising)
            for (int k = w.KLB; k <= w.KUB; ++k) put(k);
        else
            for (int k = w.KUB; k >= w.KLB; --k) put(k);
    };
    if (profile) {
        // The profile is held apart until every layer is read.
        std::vector<float> values;
        // An empty layer range gives 0 here, since a negative count would turn into a huge size_t.
        const std::size_t n = w.KUB >= w.KLB ? static_cast<std::size_t>(w.KUB - w.KLB + 1) : 0;
        if (!TryAllocation(n, sizeof(float), [&] { values.assign(n, 0.0f); })) End(raise, readStop);
        layers([&](int k) { values[static_cast<std::size_t>(k - w.KLB)] = next(); });
        for (int k = w.KLB; k <= w.KUB; ++k)
            for (int j = w.JLB; j <= w.JUB; ++j)
                for (int i = w.ILB; i <= w.IUB; ++i) field(i, j, k) = values[static_cast<std::size_t>(k - w.KLB)];
    } else {
        // Columns run inside rows here, unlike in ReadRowsFile. Swapping the loops would still
        // pass the count check but put values in the wrong cells.
        for (int i = w.ILB; i <= w.IUB; ++i)
            for (int j = w.JLB; j <= w.JUB; ++j) layers([&](int k) { field(i, j, k) = next(); });
    }
    ED::Block_Unlock(reader, client, &stat);
    if (stat != SUCCESS_) End(raise, t.Unlock);
    ED::KillEnterData(reader, &stat);
    if (stat != SUCCESS_) End(raise, t.Kill);
}

template <class View>
void ReadBoxValues(const BoxOwner& o, std::string_view boxFile, const BoxStops& t, Raise raise,
                   const std::function<void(std::span<float>, int& found, int& stat)>& readValues,
                   const std::function<void(const View&, const std::vector<float>&)>& fill) {
    View map;
    // Declared after map and so destroyed before it, because the guard's destructor still uses the
    // map.
    BoxesOnLoan<View> loan{o.Boxes, map};
    int stat = NOT_CONSTRUCTED_;
    BOX::StartBoxDif(o.Boxes, o.Boxes, o.Bathymetry, o.Geometry, o.Time, o.Map, o.HorizontalMap, o.HorizontalGrid,
                     o.Hmin, boxFile, std::nullopt, nullptr, nullptr, std::nullopt, &stat);
    if (stat != SUCCESS_) End(raise, t.Start);
    int boxes = 0;
    if constexpr (Is2D<View>)
        BOX::GetBoxes2D(o.Boxes, map, &stat);
    else
        BOX::GetBoxes3D(o.Boxes, map, &stat);
    if (stat != SUCCESS_) End(raise, t.Map);
    loan.Lent = true;
    if constexpr (Is2D<View>)
        BOX::GetNumberOfBoxes(o.Boxes, &boxes, nullptr, &stat);
    else
        BOX::GetNumberOfBoxes(o.Boxes, nullptr, &boxes, &stat);
    // A negative count must stop here, before the cast to an unsigned size.
    if (stat != SUCCESS_ || boxes < 0) End(raise, t.Count);

    std::vector<float> values;
    const std::size_t n = static_cast<std::size_t>(boxes);
    if (!TryAllocation(n, sizeof(float), [&] { values.assign(n, 0.0f); })) End(raise, t.LookUp);
    int found = 0;
    readValues(values, found, stat);
    // Tested before the general status check, which would otherwise report a wrong count as a
    // plain failed look-up.
    if (stat == VALUE_READ_ERR_) {
        WriteEmptyLine();
        WriteLine(t.CallLine);
        WriteLine(t.CountLine);
        if (t.CountLines) {
            WriteLine("    BoxesNumber =", boxes);
            WriteLine("    BoxesData   =", found);
        }
        End(raise, t.WrongCount);
    }
    if (stat != SUCCESS_) End(raise, t.LookUp);
    // A good status with nothing found leaves values at zero, so it must stop before fill takes
    // them for data.
    if (found == 0) {
        WriteEmptyLine();
        WriteLine(t.AbsentLine);
        End(raise, t.Absent);
    }
    fill(map, values);
    // Swapping with an empty vector releases the memory at once; clear would keep the capacity.
    std::vector<float>().swap(values);
    if constexpr (Is2D<View>)
        BOX::UngetBoxDif2D(o.Boxes, map, &stat);
    else
        BOX::UngetBoxDif3D(o.Boxes, map, &stat);
    if (stat != SUCCESS_) End(raise, t.Unget);
    // Cleared once the map is back, so that a stop from the kill below does not return it twice.
    loan.Lent = false;
    BOX::KillBoxDif(o.Boxes, &stat);
    if (stat != SUCCESS_) End(raise, t.Kill);
    o.Boxes = nullptr;
}

// The template body lives in this file, so other files can link only the two ranks instantiated
// here.
template void ReadBoxValues<BOX::Boxes2DView>(
    const BoxOwner&, std::string_view, const BoxStops&, Raise, const std::function<void(std::span<float>, int&, int&)>&,
    const std::function<void(const BOX::Boxes2DView&, const std::vector<float>&)>&);
template void ReadBoxValues<BOX::Boxes3DView>(
    const BoxOwner&, std::string_view, const BoxStops&, Raise, const std::function<void(std::span<float>, int&, int&)>&,
    const std::function<void(const BOX::Boxes3DView&, const std::vector<float>&)>&);

}  // namespace tidra::sediment
