// ModuleConsolidation: the parameter fields of an instance, from a constant,
// from boxes, from a field file, by layers (3-D only) or from the initial HDF
// file of an earlier run.
#include "foundation/Allocate.h"
#include "foundation/EnterDataReader.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "platform/FileUnits.h"
#include "sediments/consolidation/Consolidation.h"
#include "sediments/consolidation/ConsolidationInternal.h"

#include <algorithm>
#include <functional>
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

std::string Keyword(std::string_view prefix, std::string_view word) {
    return std::string(prefix).append("_").append(word);
}

template <class T>
ED::GetDataOptions<T> LookUp(const std::string& keyword, std::optional<T> defaultValue = std::nullopt,
                             std::optional<std::string_view> client = detail::Client) {
    return {.SearchType = ED::FromFile, .Keyword = keyword, .Default = defaultValue, .Client = client};
}

// A text keyword of the data file; Found 0 when absent.
int ReadText(ConsolidationObject& Me, std::string& value, const std::string& keyword, int& stat) {
    int found = 0;
    ED::GetData(value, PathLength, Me.ObjEnterData, found, LookUp<std::string_view>(keyword), &stat);
    return found;
}

// The first number of a line (ended by a blank or a comma), as a free-format read takes it.
bool FirstNumber(std::string_view line, float& value) {
    std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos) return false;
    std::size_t end = line.find_first_of(" \t,\r", start);
    const std::string_view word = line.substr(start, end == std::string_view::npos ? std::string_view::npos
                                                                                     : end - start);
    return ED::ReadFreeFormat(word, std::span<float>(&value, 1));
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
    const auto fail = [&](int number, int type = ED::INTERNAL) {
        Fail(std::string(texts.Routine).append(" ").append(ErrText(number)).append("."), type);
    };
    int found = 0, stat = 0;
    ED::GetData(characteristic.DefaultValue, Me.ObjEnterData, found,
                LookUp<float>(Keyword(prefix, "DEFAULTVALUE"), defaultValue), &stat);
    if (stat != SUCCESS_) fail(1);
    allocate(Me, characteristic);
    ED::GetData(characteristic.Old, Me.ObjEnterData, found, LookUp<bool>(Keyword(prefix, "OLD"), false), &stat);
    if (stat != SUCCESS_) fail(2);
    if (characteristic.Old) return 0;

    std::string text;
    found = ReadText(Me, text, Keyword(prefix, "INITIALIZATION_METHOD"), stat);
    if (stat != SUCCESS_) fail(3);
    if (found == 0) return ConstantMethod;
    const std::string method = TrimRight(AdjustLeft(text));
    if (method == "CONSTANT") return ConstantMethod;
    if (method == "BOXES") return BoxesMethod;
    if (method == "FILE") return FileMethod;
    if (method == "LAYERS" && texts.Layers) return LayersMethod;
    Fail(std::string(texts.Routine).append(" ERR04."), ED::KEYWORD);
}

// The HDF object of the initial file, closed while a stop unwinds.
struct InitialFileGuard {
    ConsolidationObject& Me;
    ~InitialFileGuard() {
        if (!Unwinding() || !Me.ObjHDF) return;
        try {
            int stat = 0;
            HDF::HDFCloseFile(Me.ObjHDF, &stat);
        } catch (...) {
        }
    }
};

template <class Read>
void ReadOld(ConsolidationObject& Me, std::string_view routine, std::string_view propertyName,
             std::string_view dataSetName, bool layers, Read&& read) {
    const auto fail = [&](int number) { Fail(std::string(routine).append(ErrText(number)).append(".")); };
    InitialFileGuard guard{Me};
    int stat = 0, access = 0, first = 0;
    HDF::GetHDFFileAccess(&access);
    HDF::GetHDFConstants(&first);
    HDF::HDFOpenFile(Me.ObjHDF, Me.ObjHDF, Trim(Me.InitialFile), access, &stat);
    if (stat != SUCCESS_) fail(1);
    const Size3D& w = Me.WorkSize;
    HDF::HDFOutputParameters parameters{.VGroupName = std::string(propertyName),
                                        .OutputNumber = 1,
                                        .DataCode = first,
                                        .DataSetName = std::string(dataSetName),
                                        .ILB = w.ILB,
                                        .IUB = w.IUB,
                                        .JLB = w.JLB,
                                        .JUB = w.JUB};
    if (layers) {
        parameters.KLB = w.KLB;
        parameters.KUB = w.KUB;
    }
    HDF::SetHDFOutputParameters(Me.ObjHDF, parameters, &stat);
    if (stat != SUCCESS_) fail(2);
    read(stat);
    if (stat != SUCCESS_) fail(3);
    HDF::HDFCloseFile(Me.ObjHDF, &stat);
    if (stat != SUCCESS_) fail(4);
}

// ---------------------------------------------------------------------------
// Boxes.

struct BoxTexts {
    std::string_view FileLookUp, FileAbsent, Start, Map, Count, WrongCount, LookUp, Absent, Unget, Kill;
    bool CheckOpen;                   // refuse a box file already open
    bool CountLines;                  // the wrong-count lines show both counts
    std::string_view AbsentLine;      // the screen line of an absent BOXESFIELD
};

constexpr BoxTexts kBoxes3D{
    .FileLookUp = "Read_New_Properties_3D; ModuleConsolidation. ERR02.",
    .FileAbsent = "Read_New_Properties_3D; File box not found - ModuleConsolidation. ERR03",
    .Start = "Read_New_Properties_3D; ModuleConsolidation. ERR05.",
    .Map = "Read_New_Properties_3D; ModuleConsolidation. ERR06.",
    .Count = "Read_New_Properties_3D; ModuleConsolidation. ERR07.",
    .WrongCount = "Read_New_Properties_3D; ModuleConsolidation. ERR09.",
    .LookUp = "Read_New_Properties_3D; ModuleConsolidation. ERR10.",
    .Absent = "Read_New_Properties_3D; ModuleConsolidation. ERR11.",
    .Unget = "Read_New_Properties_3D; ModuleConsolidation. ERR11.",
    .Kill = "Read_New_Properties_3D; ModuleConsolidation. ERR12.",
    .CheckOpen = true,
    .CountLines = true,
    .AbsentLine = "Error do not have the box Field.",
};
constexpr BoxTexts kBoxes2D{
    .FileLookUp = "Read_New_Properties_2D; ModuleConsolidation. ERR01.",
    .FileAbsent = "Read_New_Properties_2D - Error dont have the file box - Module Consolidation - ERR02.",
    .Start = "Read_New_Properties_2D; ModuleConsolidation. ERR03.",
    .Map = "Read_New_Properties_2D; ModuleConsolidation. ERR04.",
    .Count = "Read_New_Properties_2D; ModuleConsolidation. ERR05.",
    .WrongCount = "Read_New_Properties_2D; ModuleConsolidation. ERR06.",
    .LookUp = "Read_New_Properties_2D; ModuleConsolidation. ERR07.",
    .Absent = "Read_New_Properties_2D; ModuleConsolidation. ERR08.",
    .Unget = "Read_New_Properties_2D; ModuleConsolidation. ERR10.",
    .Kill = "Read_New_Properties_2D; ModuleConsolidation. ERR11.",
    .CheckOpen = false,
    .CountLines = false,
    .AbsentLine = "Error do not have the box concentrations.",
};

// The box instance and its map, given up quietly while a stop unwinds.
template <class View>
constexpr bool Is2D = std::is_same_v<View, BOX::Boxes2DView>;

template <class View>
struct BoxesOnLoan {
    ConsolidationObject& Me;
    View& Map;
    bool Lent = false;
    ~BoxesOnLoan() {
        if (!Unwinding()) return;
        try {
            int stat = 0;
            if (Lent) {
                if constexpr (Is2D<View>)
                    BOX::UngetBoxDif2D(Me.ObjBoxDif, Map, &stat);
                else
                    BOX::UngetBoxDif3D(Me.ObjBoxDif, Map, &stat);
            }
        } catch (...) {
        }
        detail::DropBoxesQuietly(Me.ObjBoxDif);
    }
};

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
    if (found == 0) Fail(t.FileAbsent);
    const std::string name = Trim(path);
    if (t.CheckOpen && platform::IsFileOpen(name)) {
        WriteEmptyLine();
        WriteLine("BoxFileName = " + name);
        WriteLine("Already opened.");
        Fail("Read_New_Properties_3D; ModuleConsolidation. ERR04");
    }
    View map;
    BoxesOnLoan<View> loan{Me, map};
    stat = NOT_CONSTRUCTED_;
    BOX::StartBoxDif(Me.ObjBoxDif, Me.ObjBoxDif, Me.ObjBathymetry, Me.ObjGeometry, Me.ObjTime, Me.ObjMap,
                     Me.ObjHorizontalMap, Me.ObjHorizontalGrid, std::nullopt, name, std::nullopt, nullptr, nullptr,
                     std::nullopt, &stat);
    if (stat != SUCCESS_) Fail(t.Start);
    int boxes = 0;
    if constexpr (Is2D<View>) {
        BOX::GetBoxes2D(Me.ObjBoxDif, map, &stat);
        if (stat != SUCCESS_) Fail(t.Map);
        loan.Lent = true;
        BOX::GetNumberOfBoxes(Me.ObjBoxDif, &boxes, nullptr, &stat);
    } else {
        BOX::GetBoxes3D(Me.ObjBoxDif, map, &stat);
        if (stat != SUCCESS_) Fail(t.Map);
        loan.Lent = true;
        BOX::GetNumberOfBoxes(Me.ObjBoxDif, nullptr, &boxes, &stat);
    }
    if (stat != SUCCESS_ || boxes < 0) Fail(t.Count);

    std::vector<float> values;
    AllocateOrStop(values, static_cast<std::size_t>(boxes), 0.0f, AllocationStop::Report(ED::INTERNAL, std::string(t.LookUp)));
    ED::GetData(std::span<float>(values), Me.ObjEnterData, count, LookUp<float>(Keyword(prefix, "BOXESFIELD")),
                &stat);
    if (stat == VALUE_READ_ERR_) {
        WriteEmptyLine();
        WriteLine("Error calling GetData.");
        if (t.CountLines) {
            WriteLine("Number of box values is incorrect:");
            WriteLine("    BoxesNumber =", boxes);
            WriteLine("    BoxesData   =", count);
        } else {
            WriteLine("Number of box values is incorrect.");
        }
        Fail(t.WrongCount);
    }
    if (stat != SUCCESS_) Fail(t.LookUp);
    if (count == 0) {
        WriteEmptyLine();
        WriteLine(t.AbsentLine);
        Fail(t.Absent);
    }
    fill(map, values);
    values.clear();
    if constexpr (Is2D<View>)
        BOX::UngetBoxDif2D(Me.ObjBoxDif, map, &stat);
    else
        BOX::UngetBoxDif3D(Me.ObjBoxDif, map, &stat);
    if (stat != SUCCESS_) Fail(t.Unget);
    loan.Lent = false;
    BOX::KillBoxDif(Me.ObjBoxDif, &stat);
    if (stat != SUCCESS_) Fail(t.Kill);
    Me.ObjBoxDif = nullptr;
}

// The value of a cell in box b: the box's value above 0, the default at 0,
// null below. A box number the box object does not count stops.
float BoxValue(int b, const std::vector<float>& values, float defaultValue, std::string_view countText) {
    if (b > static_cast<int>(values.size())) Fail(countText);
    return b > 0 ? values[static_cast<std::size_t>(b - 1)] : b == 0 ? defaultValue : NullReal;
}

// ---------------------------------------------------------------------------
// The 3-D field file.

// The field file's reader, given up quietly while a stop unwinds.
struct FieldFileGuard {
    ED::EnterDataHandle& Reader;
    ~FieldFileGuard() {
        if (Unwinding()) detail::DropReaderQuietly(Reader);
    }
};

void ReadFieldFile(ConsolidationObject& Me, Characteristic3D& c, std::string_view prefix, int& count) {
    const auto fail = [](int number) { Fail("Read_New_Properties_3D; ModuleConsolidation. " + ErrText(number) + "."); };
    int stat = 0;
    std::string path;
    count = ReadText(Me, path, Keyword(prefix, "FILENAME"), stat);
    if (stat != SUCCESS_) fail(13);
    int order = 1;
    ED::GetData(order, Me.ObjEnterData, count, LookUp<int>(Keyword(prefix, "UPWARDS_DOWNWARDS"), 1), &stat);
    if (stat != SUCCESS_) Fail("Read_New_Properties_3D; Module ModuleWaterProperties. ERR14.");
    bool profileValue = false;
    ED::GetData(profileValue, Me.ObjEnterData, count, LookUp<bool>(Keyword(prefix, "ONE_VERTICAL_PROFILE"), false),
                &stat);
    if (stat != SUCCESS_) fail(15);
    const bool profile = count != 0;  // present with either value

    const std::string name = Trim(path);
    ED::EnterDataHandle field = nullptr;
    FieldFileGuard guard{field};
    ED::ConstructEnterData(name, field, nullptr, 1, &stat);
    if (stat != SUCCESS_) fail(16);
    int client = 0, first = 0;
    bool block = false;
    ED::ExtractBlockFromBuffer(field, client, "<FieldBegin>", "<FieldEnd>", block, &first, nullptr, &stat);
    if (stat != SUCCESS_) fail(17);
    if (!block) {
        WriteEmptyLine();
        WriteLine("Error reading file: " + name);
        WriteLine("    Values should be detween labels:");
        WriteLine("        <FieldBegin>");
        WriteLine("            .");
        WriteLine("            .");
        WriteLine("            .");
        WriteLine("        <FieldEnd>");
        fail(18);
    }
    if (order != 1 && order != 2) {
        if (profile) fail(24);
        Fail("Subroutine Read_New_Properties_3D; ModuleConsolidation. ERR21.");
    }
    const bool rising = order == 1;
    const int readError = profile ? (rising ? 22 : 23) : (rising ? 19 : 20);
    int line = first;
    std::string text;
    const auto next = [&] {
        ++line;
        float value = 0.0f;
        int s = 0;
        ED::GetFullBufferLine(field, line, text, ED::LineLength, &s);
        if (s != SUCCESS_ || !FirstNumber(text, value)) {
            WriteLine("The model stop at line =", line);
            WriteLine("Reading the file = " + name);
            fail(readError);
        }
        return value;
    };

    const Size3D& w = Me.WorkSize;
    Array3D<float>& f = c.Field3D;
    const auto layers = [&](auto&& put) {
        if (rising)
            for (int k = w.KLB; k <= w.KUB; ++k) put(k);
        else
            for (int k = w.KUB; k >= w.KLB; --k) put(k);
    };
    if (profile) {
        std::vector<float> values;
        AllocateOrStop(values, static_cast<std::size_t>(w.KUB - w.KLB + 1), 0.0f,
                       AllocationStop::Report(ED::INTERNAL, "Read_New_Properties_3D; ModuleConsolidation. ERR22."));
        layers([&](int k) { values[static_cast<std::size_t>(k - w.KLB)] = next(); });
        for (int k = w.KLB; k <= w.KUB; ++k)
            for (int j = w.JLB; j <= w.JUB; ++j)
                for (int i = w.ILB; i <= w.IUB; ++i) f(i, j, k) = values[static_cast<std::size_t>(k - w.KLB)];
    } else {
        for (int i = w.ILB; i <= w.IUB; ++i)
            for (int j = w.JLB; j <= w.JUB; ++j) layers([&](int k) { f(i, j, k) = next(); });
    }

    ED::Block_Unlock(field, client, &stat);
    if (stat != SUCCESS_) fail(25);
    ED::KillEnterData(field, &stat);
    if (stat != SUCCESS_) fail(26);
}

void ReadLayers(ConsolidationObject& Me, Characteristic3D& c, const MAP::MapView& mask, std::string_view prefix,
                int& count) {
    const Size3D& w = Me.WorkSize;
    const std::size_t n = w.KUB > 0 ? static_cast<std::size_t>(w.KUB) : 0;
    std::vector<float> values;
    AllocateOrStop(values, n, 0.0f,
                   AllocationStop::Report(ED::INTERNAL, "Read_New_Properties_3D; ModuleConsolidation. ERR27."));
    int stat = 0;
    ED::GetData(std::span<float>(values), Me.ObjEnterData, count,
                LookUp<float>(Keyword(prefix, "LAYERSFIELD"), std::nullopt, std::nullopt), &stat);
    if (stat != SUCCESS_) Fail("Read_New_Properties_3D; ModuleConsolidation. ERR27.");
    if (count != w.KUB) {
        WriteEmptyLine();
        WriteLine("Error reading layers Field.");
        Fail("Read_New_Properties_3D; ModuleConsolidation. ERR29.");
    }
    for (int k = std::max(w.KLB, 1); k <= w.KUB; ++k)
        for (int j = w.JLB; j <= w.JUB; ++j)
            for (int i = w.ILB; i <= w.IUB; ++i)
                if (mask(i, j, k) == 1) c.Field3D(i, j, k) = values[static_cast<std::size_t>(k - 1)];
}

// ---------------------------------------------------------------------------
// The 2-D field file: two header lines, then one value per line, rows fastest.

class UnitGuard {
public:
    explicit UnitGuard(int& unit) : unit_(unit) {}
    ~UnitGuard() {
        if (!Unwinding() || unit_ == 0) return;
        try {
            int stat = 0;
            ED::UnitsManager(unit_, 0, &stat);
        } catch (...) {
        }
    }

private:
    int& unit_;
};

void ReadFieldFile2D(ConsolidationObject& Me, Characteristic2D& c, std::string_view prefix, int& count) {
    int stat = 0;
    std::string path;
    count = ReadText(Me, path, Keyword(prefix, "FILENAME"), stat);
    if (stat != SUCCESS_) Fail("Read_New_Properties_2D;  ModuleConsolidation. ERR12.");
    const std::string name = Trim(path);
    int unit = 0;
    UnitGuard guard(unit);
    ED::UnitsManager(unit, 1, &stat);
    if (stat != SUCCESS_) Fail("Read_New_Properties_2D; ModuleConsolidation. ERR17.");
    if (!platform::OpenUnit(unit, name, platform::FileStatus::Old, platform::FileAction::Read))
        Fail("Read_New_Properties_2D; ModuleConsolidation. ERR18.");

    int line = 0;
    std::string text;
    const auto stop = [&] {
        WriteLine("The model stop at line =", line);
        WriteLine("Reading the file = " + name);
        Fail("Read_New_Properties_2D; ModuleConsolidation. ERR20.");
    };
    for (int header = 0; header < 2; ++header) {
        ++line;
        if (!platform::ReadUnitLine(unit, text)) stop();
    }
    const Size3D& w = Me.WorkSize;
    for (int j = w.JLB; j <= w.JUB; ++j)
        for (int i = w.ILB; i <= w.IUB; ++i) {
            float value = 0.0f;
            do {
                ++line;
                if (!platform::ReadUnitLine(unit, text)) stop();
            } while (IsBlank(text));
            if (!FirstNumber(text, value)) stop();
            c.Field2D(i, j) = value;
        }
    ED::UnitsManager(unit, 0, &stat);
    if (stat != SUCCESS_) Fail("Read_New_Properties_2D; ModuleConsolidation. ERR19.");
    unit = 0;
}

void Allocate3D(ConsolidationObject& Me, Characteristic3D& c) {
    AllocateOrStop(c.Field3D, BoundsOf(Me.Size), NullReal,
                   AllocationStop::Report(ED::INTERNAL, "Construct_3D_Characteristics; ModuleConsolidation. ERR05."));
}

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
    if (Characteristic.Old) {
        Read_Old_Properties_3D(Me, Characteristic, PropertyName, DataSetName);
        return;
    }
    int count = 0;
    Read_New_Properties_3D(Me, Characteristic, method, Characteristic.DefaultValue, Prefix, count);
}

void Construct_2D_Characteristics(ConsolidationObject& Me, Characteristic2D& Characteristic,
                                  std::string_view PropertyName, std::string_view Prefix,
                                  std::string_view DataSetName, float DefaultValue) {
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
    ReadOld(Me, "Read_Old_Properties_3D; ModuleConsolidation. ", PropertyName, DataSetName, true, [&](int& stat) {
        HDF::HDFReadScalar(Me.ObjHDF, {}, {}, Characteristic.Field3D, std::nullopt, &stat);
    });
}

void Read_Old_Properties_2D(ConsolidationObject& Me, Characteristic2D& Characteristic, std::string_view PropertyName,
                            std::string_view DataSetName) {
    ReadOld(Me, "Read_Old_Properties_2D; Module Consolidation. ", PropertyName, DataSetName, false, [&](int& stat) {
        HDF::HDFReadScalar(Me.ObjHDF, {}, Characteristic.Field2D, {}, std::nullopt, &stat);
    });
}

void Read_New_Properties_3D(ConsolidationObject& Me, Characteristic3D& Characteristic, int Method,
                            float DefaultValue, std::string_view Prefix, int& Count) {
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
                                if (!boxes.Contains(i, j, k)) Fail(kBoxes3D.Count);
                                int b = boxes(i, j, k);
                                if (b < 0 && points(i, j, k) == 1) b = 0;
                                f(i, j, k) = BoxValue(b, values, DefaultValue, kBoxes3D.Count);
                            }
                });
            break;
        case FileMethod: ReadFieldFile(Me, Characteristic, Prefix, Count); break;
        case LayersMethod: ReadLayers(Me, Characteristic, points, Prefix, Count); break;
        default: break;
    }
    mask.GiveBack();
}

void Read_New_Properties_2D(ConsolidationObject& Me, Characteristic2D& Characteristic, int Method,
                            std::string_view Prefix, int& Count) {
    Array2D<float>& f = Characteristic.Field2D;
    const float defaultValue = Characteristic.DefaultValue;
    const Size3D& w = Me.WorkSize;
    for (int j = w.JLB; j <= w.JUB; ++j)
        for (int i = w.ILB; i <= w.IUB; ++i) f(i, j) = defaultValue;
    switch (Method) {
        case BoxesMethod:
            ReadBoxes<BOX::Boxes2DView>(
                Me, Prefix, Count, kBoxes2D, [&](const BOX::Boxes2DView& boxes, const std::vector<float>& values) {
                    for (int j = w.JLB; j <= w.JUB; ++j)
                        for (int i = w.ILB; i <= w.IUB; ++i) {
                            if (!boxes.Contains(i, j)) Fail(kBoxes2D.Count);
                            f(i, j) = BoxValue(std::max(boxes(i, j), 0), values, defaultValue, kBoxes2D.Count);
                        }
                });
            break;
        case FileMethod: ReadFieldFile2D(Me, Characteristic, Prefix, Count); break;
        default: break;
    }
}

}  // namespace ModuleConsolidation
