// ModuleConsolidation: the parameter fields of an instance, from a constant,
// from boxes, from a field file, by layers (3-D only) or from the initial HDF
// file of an earlier run.
#include "foundation/Allocate.h"
#include "foundation/EnterDataReader.h"
#include "foundation/NonFinite.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "hdf/HDFOutput.h"
#include "platform/FileUnits.h"
#include "platform/ReadContext.h"
#include "sediments/consolidation/Consolidation.h"
#include "sediments/consolidation/ConsolidationInternal.h"
#include "sediments/FieldReading.h"

#include <algorithm>
#include <functional>
#include <string>
#include <span>
#include <type_traits>
#include <vector>

namespace ModuleConsolidation {

using namespace tidra;
namespace ED = ModuleEnterData;
namespace MAP = ModuleMap;
namespace HDF = ModuleHDFOutput;
namespace BOX = ModuleBoxDif;
using detail::Fail;

namespace {

// Prefix "ABC" and word "OLD" give "ABC_OLD".
std::string Keyword(std::string_view prefix, std::string_view word) {
    return std::string(prefix).append("_").append(word);
}

// T has to be named at the call, since it cannot be deduced from a plain default value or from an
// omitted one. Without a default the option stays empty, and the caller must look at the found
// count to learn whether the keyword was there.
template <class T>
ED::GetDataOptions<T> LookUp(const std::string& keyword, std::optional<T> defaultValue = std::nullopt,
                             std::optional<std::string_view> client = detail::Client) {
    return {.SearchType = ED::FromFile, .Keyword = keyword, .Default = defaultValue, .Client = client};
}

// A text keyword of the data file; Found 0 when absent.
int ReadText(ConsolidationObject& Me, std::string& value, const std::string& keyword, int& stat) {
    // The status is handed back unchecked so that each caller can stop with its own error number.
    // The text is limited to PathLength characters, also when it is a method name and not a path.
    int found = 0;
    ED::GetData(value, PathLength, Me.ObjEnterData, found, LookUp<std::string_view>(keyword), &stat);
    return found;
}


// The parts that differ between the construct routines of the two ranks.
struct ConstructTexts {
    std::string_view Routine;  // "Construct_3D_Characteristics; ModuleConsolidation."
    bool Layers;               // LAYERS is a method of this rank
};

// Steps 1, 3 and 5 of a construct routine: DefaultValue, Old and, for a new
// field, the method code (0 when the field is old).
template <class C>
int ReadCharacteristicOptions(ConsolidationObject& Me, C& characteristic, std::string_view prefix, float defaultValue,
                const ConstructTexts& texts, void (*allocate)(ConsolidationObject&, C&)) {
    // Stops with the routine's name followed by the error number, so both ranks share the checks
    // below and still report under their own name.
    const auto fail = [&](int number, int type = ED::INTERNAL) {
        Fail(std::string(texts.Routine).append(" ").append(ErrText(number)).append("."), type);
    };
    int found = 0, stat = 0;
    // The keyword's value replaces the caller's defaultValue, which is only the fallback when the
    // data file does not give one.
    ED::GetData(characteristic.DefaultValue, Me.ObjEnterData, found,
                LookUp<float>(Keyword(prefix, "DEFAULTVALUE"), defaultValue), &stat);
    if (stat != SUCCESS_) fail(1);
    // The field must exist before either branch of the construct routine runs, because the old and
    // the new readers both write into it without allocating.
    allocate(Me, characteristic);
    ED::GetData(characteristic.Old, Me.ObjEnterData, found, LookUp<bool>(Keyword(prefix, "OLD"), false), &stat);
    if (stat != SUCCESS_) fail(2);
    // 0 is none of the method codes, which run from 1 to 4; the construct routines test Old before
    // they use the method.
    if (characteristic.Old) return 0;

    std::string text;
    found = ReadText(Me, text, Keyword(prefix, "INITIALIZATION_METHOD"), stat);
    if (stat != SUCCESS_) fail(3);
    // Without the keyword the field is uniform at its default value, the same as with CONSTANT.
    if (found == 0) return ConstantMethod;
    // Blanks on both sides are dropped before the comparison, so "  BOXES  " matches; the
    // comparison is case-sensitive and "boxes" ends at the stop below.
    const std::string method = TrimRight(AdjustLeft(text));
    if (method == "CONSTANT") return ConstantMethod;
    if (method == "BOXES") return BoxesMethod;
    if (method == "FILE") return FileMethod;
    // For the 2-D rank Layers is false, so LAYERS falls through and stops like an unknown word.
    if (method == "LAYERS" && texts.Layers) return LayersMethod;
    Fail(std::string(texts.Routine).append(" ERR04."), ED::KEYWORD);
}

// The HDF object of the initial file, closed while a stop unwinds.
struct InitialFileGuard {
    ConsolidationObject& Me;
    ~InitialFileGuard() {
        // On a normal exit ReadOld closes the file itself and checks the status, so the guard acts
        // only while a stop unwinds. A stop before the file was opened can find no HDF object, and
        // then there is nothing to close.
        if (!Unwinding() || !Me.ObjHDF) return;
        // An exception leaving a destructor during unwinding would terminate the program and lose
        // the stop already under way, so a failed close is swallowed here.
        try {
            int stat = 0;
            HDF::HDFCloseFile(Me.ObjHDF, &stat);
        } catch (...) {
        }
    }
};

// A state of another grid would fill this grid's cells from the wrong
// places: the fields of the file must be of this run's rows and columns (and
// layers, for a field of layers).
void CheckInitialFileGrid(const std::string& file, const std::string& dataSetName, const Size3D& w, bool layers,
                          std::string_view routine) {
    // The extents come with the columns first: a bed of 10 rows, 20 columns and 5 layers must give
    // 20, 10, 5.
    const std::vector<int> extents = ModuleHDFOutput::HDFDataSetExtents(file, dataSetName);
    if (extents.size() < 2) return;  // the reading that follows names what is wrong
    const int I = w.IUB - w.ILB + 1, J = w.JUB - w.JLB + 1, K = w.KUB - w.KLB + 1;
    // The layers are compared only when the field has layers and the data set has three extents;
    // in the other cases the check covers rows and columns alone.
    const bool threeD = extents.size() == 3 && layers;
    if (extents[0] == J && extents[1] == I && (!threeD || extents[2] == K)) return;
    std::string held = std::to_string(extents[1]) + " x " + std::to_string(extents[0]);
    std::string grid = std::to_string(I) + " x " + std::to_string(J);
    if (threeD) {
        held += " x " + std::to_string(extents[2]);
        grid += " x " + std::to_string(K);
    }
    platform::NoteRead({.File = file});
    WriteLine("Initial file " + file + ", named by CON_INI, was written for another grid: its fields hold " + held +
              " values (I x J" + std::string(threeD ? " x K" : "") + "), this run's grid " + grid);
    // The stop carries the same number as a failed read in ReadOld; the line written before it
    // tells the two apart.
    Fail(std::string(routine).append(ErrText(3)).append("."));
}

// Both ranks share this path: check the grid, open, set the window, read, check the values, close.
// The read callback makes the one call that depends on the rank, while values and count describe
// the storage that this callback fills, so they must belong to the same field.
template <class Read>
void ReadOld(ConsolidationObject& Me, std::string_view routine, std::string_view propertyName,
             std::string_view dataSetName, bool layers, const float* values, std::size_t count, Read&& read) {
    const auto fail = [&](int number) { Fail(std::string(routine).append(ErrText(number)).append(".")); };
    // Declared before the file is opened, so that each later stop in this function also closes it.
    InitialFileGuard guard{Me};
    const Size3D& w = Me.WorkSize;
    // This check works from the file name and runs before the file is opened under ObjHDF, so a
    // state of another grid is refused before a cell is written.
    CheckInitialFileGrid(Trim(Me.InitialFile), Trim(dataSetName), w, layers, routine);
    int stat = 0, access = 0, first = 0;
    HDF::GetHDFFileAccess(&access);
    HDF::GetHDFConstants(&first);
    HDF::HDFOpenFile(Me.ObjHDF, Me.ObjHDF, Trim(Me.InitialFile), access, &stat);
    if (stat != SUCCESS_) fail(1);
    HDF::HDFOutputParameters parameters{.VGroupName = std::string(propertyName),
                                        .OutputNumber = 1,
                                        .DataCode = first,
                                        .DataSetName = std::string(dataSetName),
                                        .ILB = w.ILB,
                                        .IUB = w.IUB,
                                        .JLB = w.JLB,
                                        .JUB = w.JUB};
    // Layer bounds are given only for a field of layers; for a 2-D field they keep the defaults of
    // the parameter record.
    if (layers) {
        parameters.KLB = w.KLB;
        parameters.KUB = w.KUB;
    }
    HDF::SetHDFOutputParameters(Me.ObjHDF, parameters, &stat);
    if (stat != SUCCESS_) fail(2);
    read(stat);
    if (stat != SUCCESS_) fail(3);
    // The consolidation starts from these values: every one must be a number.
    if (FirstNonFiniteValue(values, count)) {
        // The check covers the whole array, also the cells outside WorkSize. Those still hold the
        // null value of the allocation, -9.9e15, which is finite and so does not trip it.
        WriteLine("Initial file " + Trim(Me.InitialFile) + ": " + std::string(propertyName) + " " +
                  std::string(dataSetName) + " holds a value that is not a finite number");
        fail(3);
    }
    // The close is explicit because its status matters here: a failure stops with number 4,
    // whereas the guard would ignore it.
    HDF::HDFCloseFile(Me.ObjHDF, &stat);
    if (stat != SUCCESS_) fail(4);
}

// ---------------------------------------------------------------------------
// Boxes.

struct BoxTexts {
    // The texts with which one rank stops. They are the only difference between the box readings
    // of the two ranks apart from CheckOpen and the view type, so ReadBoxes can serve both.
    std::string_view FileLookUp, FileAbsent;
    bool CheckOpen;  // refuse a box file already open
    tidra::sediment::BoxStops Stops;
};

// Stops.Count is used twice: the shared box reader receives it, and the fill loop of
// Read_New_Properties_3D stops with it when a cell lies outside the box map or its box number
// exceeds the number of values.
const BoxTexts kBoxes3D{
    .FileLookUp = "Read_New_Properties_3D; ModuleConsolidation. ERR02.",
    .FileAbsent = "Read_New_Properties_3D; File box not found - ModuleConsolidation. ERR03",
    .CheckOpen = true,
    .Stops = {.Start = "Read_New_Properties_3D; ModuleConsolidation. ERR05.",
              .Map = "Read_New_Properties_3D; ModuleConsolidation. ERR06.",
              .Count = "Read_New_Properties_3D; ModuleConsolidation. ERR07.",
              .WrongCount = "Read_New_Properties_3D; ModuleConsolidation. ERR09.",
              .LookUp = "Read_New_Properties_3D; ModuleConsolidation. ERR10.",
              .Absent = "Read_New_Properties_3D; ModuleConsolidation. ERR11.",
              .Unget = "Read_New_Properties_3D; ModuleConsolidation. ERR11.",
              .Kill = "Read_New_Properties_3D; ModuleConsolidation. ERR12.",
              .CallLine = "Error calling GetData.",
              .CountLine = "Number of box values is incorrect:",
              .CountLines = true,
              .AbsentLine = "Error do not have the box Field."},
};
// With CheckOpen false the ERR04 stop of ReadBoxes, whose text names the 3-D routine, is not
// reached for this rank.
const BoxTexts kBoxes2D{
    .FileLookUp = "Read_New_Properties_2D; ModuleConsolidation. ERR01.",
    .FileAbsent = "Read_New_Properties_2D - Error dont have the file box - Module Consolidation - ERR02.",
    .CheckOpen = false,
    .Stops = {.Start = "Read_New_Properties_2D; ModuleConsolidation. ERR03.",
              .Map = "Read_New_Properties_2D; ModuleConsolidation. ERR04.",
              .Count = "Read_New_Properties_2D; ModuleConsolidation. ERR05.",
              .WrongCount = "Read_New_Properties_2D; ModuleConsolidation. ERR06.",
              .LookUp = "Read_New_Properties_2D; ModuleConsolidation. ERR07.",
              .Absent = "Read_New_Properties_2D; ModuleConsolidation. ERR08.",
              .Unget = "Read_New_Properties_2D; ModuleConsolidation. ERR10.",
              .Kill = "Read_New_Properties_2D; ModuleConsolidation. ERR11.",
              .CallLine = "Error calling GetData.",
              .CountLine = "Number of box values is incorrect.",
              .CountLines = false,
              .AbsentLine = "Error do not have the box concentrations."},
};

// A one-argument form of the stop, to be passed as a callback to the shared readers of boxes and
// field files.
void RaiseFatal(const std::string& text) { Fail(text); }

// Starts the box instance of the box file named by the prefix, lends its map
// of the field's rank to fill(map, values) with the BOXESFIELD values, then
// gives everything back.
template <class View>
void ReadBoxes(ConsolidationObject& Me, std::string_view prefix, int& count, const BoxTexts& t,
               const std::function<void(const View&, const std::vector<float>&)>& fill) {
    int stat = 0;
    std::string path;
    const int found = ReadText(Me, path, Keyword(prefix, "FILENAME"), stat);
    if (stat != SUCCESS_) Fail(t.FileLookUp);
    // BOXES has no fallback: without a file name the run stops and does not use the default value.
    if (found == 0) Fail(t.FileAbsent);
    const std::string name = Trim(path);
    if (t.CheckOpen && platform::IsFileOpen(name)) {
        WriteEmptyLine();
        WriteLine("BoxFileName = " + name);
        WriteLine("Already opened.");
        Fail("Read_New_Properties_3D; ModuleConsolidation. ERR04");
    }
    const tidra::sediment::BoxOwner owner{Me.ObjBoxDif,       Me.ObjBathymetry,     Me.ObjGeometry, Me.ObjTime,
                                          Me.ObjMap,          Me.ObjHorizontalMap, Me.ObjHorizontalGrid,
                                          std::nullopt};
    // The shared reader supplies the storage for the values and calls back twice: once to read
    // BOXESFIELD into it, once to fill the field from the box map.
    tidra::sediment::ReadBoxValues<View>(
        owner, name, t.Stops, RaiseFatal,
        [&](std::span<float> values, int& read, int& s) {
            ED::GetData(values, Me.ObjEnterData, read, LookUp<float>(Keyword(prefix, "BOXESFIELD")), &s);
            // The number of values found goes both to the shared reader through read and to the
            // caller's Count.
            count = read;
        },
        fill);
}

// The value of a cell in box b: the box's value above 0, the default at 0,
// null below. A box number the box object does not count stops.
float BoxValue(int b, const std::vector<float>& values, float defaultValue, std::string_view countText) {
    // Boxes count from 1, values from 0. With values 0.5 and 0.7 and default 0.6, box 2 gives 0.7,
    // box 0 gives 0.6, box -1 gives null and box 3 stops. The size is cast to int because in an
    // unsigned comparison -1 would become a huge number and stop as well.
    if (b > static_cast<int>(values.size())) Fail(countText);
    return b > 0 ? values[static_cast<std::size_t>(b - 1)] : b == 0 ? defaultValue : NullReal;
}

// ---------------------------------------------------------------------------
// The 3-D field file.

void ReadFieldFile(ConsolidationObject& Me, Characteristic3D& c, std::string_view prefix, int& count) {
    const auto text = [](int number) { return "Read_New_Properties_3D; ModuleConsolidation. " + ErrText(number) + "."; };
    int stat = 0;
    std::string path;
    // count is reused by the three look-ups of this routine, so what the caller finally receives
    // is the result of the last one, ONE_VERTICAL_PROFILE.
    count = ReadText(Me, path, Keyword(prefix, "FILENAME"), stat);
    if (stat != SUCCESS_) Fail(text(13));
    int order = 1;
    ED::GetData(order, Me.ObjEnterData, count, LookUp<int>(Keyword(prefix, "UPWARDS_DOWNWARDS"), 1), &stat);
    if (stat != SUCCESS_) Fail("Read_New_Properties_3D; Module ModuleWaterProperties. ERR14.");
    bool profileValue = false;
    // Must stay the last look-up before profile is set: the choice rests on count from this call,
    // not on profileValue.
    ED::GetData(profileValue, Me.ObjEnterData, count, LookUp<bool>(Keyword(prefix, "ONE_VERTICAL_PROFILE"), false),
                &stat);
    if (stat != SUCCESS_) Fail(text(15));
    const bool profile = count != 0;  // present with either value
    // The stop texts are named after the combinations of full field or profile and upward or
    // downward order, so a failed read tells which of the four was under way.
    tidra::sediment::ReadMarkedFile(path, order, profile, Me.WorkSize, c.Field3D, {"<FieldBegin>", "<FieldEnd>"},
                                    {.Open = text(16),
                                     .BlockSearch = text(17),
                                     .NoBlock = text(18),
                                     .FullOrder = "Subroutine Read_New_Properties_3D; ModuleConsolidation. ERR21.",
                                     .ProfileOrder = text(24),
                                     .FullUpRead = text(19),
                                     .FullDownRead = text(20),
                                     .ProfileUpRead = text(22),
                                     .ProfileDownRead = text(23),
                                     .Unlock = text(25),
                                     .Kill = text(26)},
                                    RaiseFatal);
}

// Gives every water point of a layer the same value, from a list with one value for each layer.
// With KUB = 3 and the values 0.8, 0.7, 0.6, the water points of layer 1 get 0.8 and those of
// layer 3 get 0.6. Cells that are not water points keep the null set by the caller.
void ReadLayers(ConsolidationObject& Me, Characteristic3D& c, const MAP::MapView& mask, std::string_view prefix,
                int& count) {
    const Size3D& w = Me.WorkSize;
    // A KUB of zero or below gives an empty list; cast directly, a negative bound would become an
    // enormous size.
    const std::size_t n = w.KUB > 0 ? static_cast<std::size_t>(w.KUB) : 0;
    std::vector<float> values;
    AllocateOrStop(values, n, 0.0f,
                   AllocationStop::Report(ED::INTERNAL, "Read_New_Properties_3D; ModuleConsolidation. ERR27."));
    int stat = 0;
    ED::GetData(std::span<float>(values), Me.ObjEnterData, count,
                LookUp<float>(Keyword(prefix, "LAYERSFIELD"), std::nullopt, std::nullopt), &stat);
    if (stat != SUCCESS_) Fail("Read_New_Properties_3D; ModuleConsolidation. ERR27.");
    // The list must have exactly KUB values, counted from layer 1 even when KLB is higher; a
    // shorter one would leave layers at the 0.0 the list was filled with.
    if (count != w.KUB) {
        WriteEmptyLine();
        WriteLine("Error reading layers Field.");
        Fail("Read_New_Properties_3D; ModuleConsolidation. ERR29.");
    }
    // Starts at layer 1 at the lowest, because index k - 1 has no value for layer 0 or below.
    for (int k = std::max(w.KLB, 1); k <= w.KUB; ++k)
        for (int j = w.JLB; j <= w.JUB; ++j)
            for (int i = w.ILB; i <= w.IUB; ++i)
                if (mask(i, j, k) == 1) c.Field3D(i, j, k) = values[static_cast<std::size_t>(k - 1)];
}

// ---------------------------------------------------------------------------
// The 2-D field file: two header lines, then one value per line, rows fastest.

void ReadFieldFile2D(ConsolidationObject& Me, Characteristic2D& c, std::string_view prefix, int& count) {
    int stat = 0;
    std::string path;
    count = ReadText(Me, path, Keyword(prefix, "FILENAME"), stat);
    if (stat != SUCCESS_) Fail("Read_New_Properties_2D;  ModuleConsolidation. ERR12.");
    // The four stop texts are matched by position, so the sequence 17, 18, 20, 19 is deliberate to
    // the receiver: sorting it would swap the last two messages.
    tidra::sediment::ReadRowsFile(Trim(path), Me.WorkSize, c.Field2D,
                                  {"Read_New_Properties_2D; ModuleConsolidation. ERR17.",
                                   "Read_New_Properties_2D; ModuleConsolidation. ERR18.",
                                   "Read_New_Properties_2D; ModuleConsolidation. ERR20.",
                                   "Read_New_Properties_2D; ModuleConsolidation. ERR19."},
                                  RaiseFatal);
}

// Allocated over Size, which is wider than the WorkSize the readers fill, and preset to null so
// that cells no reader sets can be recognised. Passed to ReadCharacteristicOptions as a pointer,
// as is its 2-D counterpart.
void Allocate3D(ConsolidationObject& Me, Characteristic3D& c) {
    AllocateOrStop(c.Field3D, BoundsOf(Me.Size), NullReal,
                   AllocationStop::Report(ED::INTERNAL, "Construct_3D_Characteristics; ModuleConsolidation. ERR05."));
}

// Only the row and column bounds of Size are used; the layer bounds have no place in this field.
void Allocate2D(ConsolidationObject& Me, Characteristic2D& c) {
    const Size3D& s = Me.Size;
    AllocateOrStop(c.Field2D, BoundsOf(Size2D{s.ILB, s.IUB, s.JLB, s.JUB}), NullReal,
                   AllocationStop::Report(ED::INTERNAL, "Construct_2D_Characteristics;ModuleConsolidation. ERR05."));
}

}  // namespace

// ---------------------------------------------------------------------------
// The construct routines.

void Construct_3D_Characteristics(ConsolidationObject& Me, Characteristic3D& Characteristic,
                                  std::string_view PropertyName, std::string_view Prefix,
                                  std::string_view DataSetName, float DefaultValue) {
    const int method = ReadCharacteristicOptions(Me, Characteristic, Prefix, DefaultValue,
                                   {"Construct_3D_Characteristics; ModuleConsolidation.", true}, Allocate3D);
    // For an old field method is 0 and must not reach the new-value reader, which would take it
    // for a constant field.
    if (Characteristic.Old) {
        Read_Old_Properties_3D(Me, Characteristic, PropertyName, DataSetName);
        return;
    }
    int count = 0;
    // Passes the default as read from the data file, not the argument: with 0.5 as argument and
    // 0.6 in the file, the cells get 0.6.
    Read_New_Properties_3D(Me, Characteristic, method, Characteristic.DefaultValue, Prefix, count);
}

void Construct_2D_Characteristics(ConsolidationObject& Me, Characteristic2D& Characteristic,
                                  std::string_view PropertyName, std::string_view Prefix,
                                  std::string_view DataSetName, float DefaultValue) {
    // The false refuses LAYERS for this rank, so the method that comes back is constant, boxes or
    // file.
    const int method = ReadCharacteristicOptions(Me, Characteristic, Prefix, DefaultValue,
                                   {"Construct_2D_Characteristics;ModuleConsolidation.", false}, Allocate2D);
    if (Characteristic.Old) {
        Read_Old_Properties_2D(Me, Characteristic, PropertyName, DataSetName);
        return;
    }
    int count = 0;
    Read_New_Properties_2D(Me, Characteristic, method, Prefix, count);
}

void Read_Old_Properties_3D(ConsolidationObject& Me, Characteristic3D& Characteristic, std::string_view PropertyName,
                            std::string_view DataSetName) {
    // The whole storage of the field is handed over next to the read callback, so that ReadOld can
    // test the values without knowing the rank.
    ReadOld(Me, "Read_Old_Properties_3D; ModuleConsolidation. ", PropertyName, DataSetName, true,
            Characteristic.Field3D.Data(), Characteristic.Field3D.Size(), [&](int& stat) {
        HDF::HDFReadScalar(Me.ObjHDF, {}, {}, Characteristic.Field3D, std::nullopt, &stat);
    });
}

void Read_Old_Properties_2D(ConsolidationObject& Me, Characteristic2D& Characteristic, std::string_view PropertyName,
                            std::string_view DataSetName) {
    ReadOld(Me, "Read_Old_Properties_2D; Module Consolidation. ", PropertyName, DataSetName, false,
            Characteristic.Field2D.Data(), Characteristic.Field2D.Size(), [&](int& stat) {
        // The field goes into the 2-D argument of the read and the 3-D one stays empty, the
        // reverse of the 3-D routine.
        HDF::HDFReadScalar(Me.ObjHDF, {}, Characteristic.Field2D, {}, std::nullopt, &stat);
    });
}

void Read_New_Properties_3D(ConsolidationObject& Me, Characteristic3D& Characteristic, int Method,
                            float DefaultValue, std::string_view Prefix, int& Count) {
    // The release is bound to the view from the start, with its own stop number, so borrowing and
    // giving back stay paired in one object.
    LentView<MAP::MapView> mask(HeaderOf(Me.ObjMap), [&](MAP::MapView& view) {
        int stat = 0;
        MAP::UngetMap3D(Me.ObjMap, view, &stat);
        if (stat != SUCCESS_) Fail("Read_New_Properties_3D - ModuleConsolidation - ERR30");
    });
    mask.Take([&](MAP::MapView& view) {
        int stat = 0;
        MAP::GetWaterPoints3D(Me.ObjMap, view, &stat);
        if (stat != SUCCESS_) Fail("Read_New_Properties_3D - ModuleConsolidation - ERR01");
    });
    Array3D<float>& f = Characteristic.Field3D;
    const MAP::MapView& points = *mask;
    const Size3D& s = Me.Size;
    // Runs over Size, borders included, before any method is applied: water points get the
    // default, all other cells null. For a constant field this is already the result; ReadLayers
    // relies on it for the cells it skips.
    for (int k = s.KLB; k <= s.KUB; ++k)
        for (int j = s.JLB; j <= s.JUB; ++j)
            for (int i = s.ILB; i <= s.IUB; ++i) f(i, j, k) = points(i, j, k) == 1 ? DefaultValue : NullReal;

    const Size3D& w = Me.WorkSize;
    switch (Method) {
        case BoxesMethod:
            ReadBoxes<BOX::Boxes3DView>(
                Me, Prefix, Count, kBoxes3D, [&](const BOX::Boxes3DView& boxes, const std::vector<float>& values) {
                    for (int k = w.KLB; k <= w.KUB; ++k)
                        for (int j = w.JLB; j <= w.JUB; ++j)
                            for (int i = w.ILB; i <= w.IUB; ++i) {
                                // The box map has bounds of its own, so a cell of WorkSize is
                                // tested before it is indexed.
                                if (!boxes.Contains(i, j, k)) Fail(kBoxes3D.Stops.Count);
                                int b = boxes(i, j, k);
                                // A water point outside every box is treated as box 0 and gets the
                                // default, so no water point is left null. With b = -1 and default
                                // 0.6, a water point gets 0.6 and a land cell gets null. A land
                                // cell with a positive box number still gets that box's value.
                                if (b < 0 && points(i, j, k) == 1) b = 0;
                                f(i, j, k) = BoxValue(b, values, DefaultValue, kBoxes3D.Stops.Count);
                            }
                });
            break;
        case FileMethod: ReadFieldFile(Me, Characteristic, Prefix, Count); break;
        case LayersMethod: ReadLayers(Me, Characteristic, points, Prefix, Count); break;
        // ConstantMethod ends here, since the loop above has already set the field.
        default: break;
    }
    // Given back only now because points refers to the view held by mask and the box and layer
    // methods read it; points must not be used below this line.
    mask.GiveBack();
}

void Read_New_Properties_2D(ConsolidationObject& Me, Characteristic2D& Characteristic, int Method,
                            std::string_view Prefix, int& Count) {
    Array2D<float>& f = Characteristic.Field2D;
    const float defaultValue = Characteristic.DefaultValue;
    const Size3D& w = Me.WorkSize;
    // There is no water mask for this rank: land and water inside WorkSize both get the default,
    // and the border cells of Size keep the null of the allocation.
    for (int j = w.JLB; j <= w.JUB; ++j)
        for (int i = w.ILB; i <= w.IUB; ++i) f(i, j) = defaultValue;
    switch (Method) {
        case BoxesMethod:
            ReadBoxes<BOX::Boxes2DView>(
                Me, Prefix, Count, kBoxes2D, [&](const BOX::Boxes2DView& boxes, const std::vector<float>& values) {
                    for (int j = w.JLB; j <= w.JUB; ++j)
                        for (int i = w.ILB; i <= w.IUB; ++i) {
                            if (!boxes.Contains(i, j)) Fail(kBoxes2D.Stops.Count);
                            // A negative box number is raised to 0 before the look-up, so a cell
                            // outside every box gets the default, on land too; the null branch of
                            // BoxValue is not used for this rank.
                            f(i, j) = BoxValue(std::max(boxes(i, j), 0), values, defaultValue, kBoxes2D.Stops.Count);
                        }
                });
            break;
        case FileMethod: ReadFieldFile2D(Me, Characteristic, Prefix, Count); break;
        // A constant field is complete after the loop above, and any other code that has no case
        // here leaves the default as well.
        default: break;
    }
}

}  // namespace ModuleConsolidation
