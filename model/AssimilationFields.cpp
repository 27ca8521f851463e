// ModuleAssimilation: the reference fields and relaxation coefficients of the
// properties, filled from default values, boxes or value files, and the
// sources of the fields that vary in time.
#include "foundation/Allocate.h"
#include "foundation/BlockValues.h"
#include "foundation/Construction.h"
#include "foundation/EnterDataBlocks.h"
#include "foundation/EnterDataReader.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "model/Assimilation.h"
#include "model/AssimilationInternal.h"
#include "platform/FileUnits.h"

#include <cmath>
#include <limits>
#include <vector>

namespace ModuleAssimilation {

using namespace tidra;
namespace ED = ModuleEnterData;
namespace MAP = ModuleMap;
namespace BOX = ModuleBoxDif;
using detail::Fail;

namespace {

constexpr std::string_view ReadFieldName = "ReadField";

// Numbers of one line: runs of characters between blanks, tabs and commas,
// each read as one free-format value. False when a run is not a number; at
// most max values are kept, but every run is counted in words.
template <class T>
bool LineNumbers(std::string_view line, std::vector<T>& values, std::size_t max, std::size_t& words) {
    values.clear();
    words = 0;
    std::size_t pos = 0;
    bool ok = true;
    while (pos < line.size()) {
        while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t' || line[pos] == ',' || line[pos] == '\r'))
            ++pos;
        if (pos >= line.size()) break;
        std::size_t end = pos;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != ',' && line[end] != '\r')
            ++end;
        ++words;
        if (values.size() < max) {
            T v{};
            if (ok && ED::ReadFreeFormat(line.substr(pos, end - pos), std::span<T>(&v, 1)))
                values.push_back(v);
            else
                ok = false;
        }
        pos = end;
    }
    return ok;
}

// An index of a value file: the real truncated toward zero.
int Index(float v) { return SaturatingInt(static_cast<double>(v)); }

Size2D Horizontal(const Size3D& s) { return Size2D{s.ILB, s.IUB, s.JLB, s.JUB}; }

// The target of ReadField: the 2-D or the 3-D array.
struct Target {
    int Dimension;
    Array2D<float>* F2;
    Array3D<float>* F3;
};

// The field reader on one value file, given up at the end of ReadField or
// quietly while a stop unwinds.
struct FieldReader {
    AssimilationRecord& Me;
    ~FieldReader() {
        if (Unwinding()) ED::DropReaderQuietly(Me.ObjEnterDataField);
    }
};

std::string Line(AssimilationRecord& Me, int number) {
    std::string text;
    int stat = 0;
    ED::GetFullBufferLine(Me.ObjEnterDataField, number, text, 4096, &stat);
    if (stat != SUCCESS_) return {};
    return TrimRight(text);
}

void SetCell2D(Target& t, int i, int j, float v) {
    if (!t.F2->GetBounds().Contains({i, j})) Fail(ReadFieldName, "39");
    (*t.F2)(i, j) = v;
}
void SetCell3D(Target& t, int i, int j, int k, float v) {
    if (!t.F3->GetBounds().Contains({i, j, k})) Fail(ReadFieldName, "39");
    (*t.F3)(i, j, k) = v;
}

// The box maps lent to ReadBoxes, given back while a stop unwinds so that the
// box instance can then be destroyed.
struct MapsOnLoan {
    BOX::BoxDifHandle& Boxes;
    BOX::Boxes2DView& Map2D;
    BOX::Boxes3DView& Map3D;
    ~MapsOnLoan() {
        if (!Unwinding() || !Boxes) return;
        try {
            int stat = 0;
            if (!Map2D.IsNull()) BOX::UngetBoxDif2D(Boxes, Map2D, &stat);
            if (!Map3D.IsNull()) BOX::UngetBoxDif3D(Boxes, Map3D, &stat);
        } catch (...) {
        }
    }
};

void ReadBoxes(AssimilationRecord& Me, Target& t, float def, std::string_view fileKeyword,
               std::string_view boxesKeyword, MAP::MapView mask) {
    int stat = 0, found = 0;
    std::string path;
    ED::GetData(path, 128, Me.ObjEnterData, found,
                {.SearchType = ED::FromBlock, .Keyword = fileKeyword, .Client = detail::Client}, &stat);
    if (stat != SUCCESS_) Fail(ReadFieldName, "02");
    if (found == 0) Fail(ReadFieldName, "03");
    const std::string name = Trim(path);
    if (platform::IsFileOpen(name)) {
        WriteEmptyLine();
        WriteLine("BoxFileName = " + name);
        WriteLine("Already opened.");
        Fail(ReadFieldName, "04");
    }
    stat = NOT_CONSTRUCTED_;
    BOX::StartBoxDif(Me.ObjBoxDif, Me.ObjBoxDif, Me.ObjBathymetry, Me.ObjGeometry, Me.ObjTime, Me.ObjMap,
                     Me.ObjHorizontalMap, Me.ObjHorizontalGrid, 0.0f, name, std::nullopt, nullptr, nullptr,
                     std::nullopt, &stat);
    if (stat != SUCCESS_) Fail(ReadFieldName, "05");

    const Size3D& w = Me.WorkSize;
    BOX::Boxes2DView boxes2D;
    BOX::Boxes3DView boxes3D;
    MapsOnLoan loan{Me.ObjBoxDif, boxes2D, boxes3D};
    int n = 0;
    if (t.Dimension == 2) {
        BOX::GetBoxes2D(Me.ObjBoxDif, boxes2D, &stat);
        if (stat != SUCCESS_) Fail(ReadFieldName, "06");
        BOX::GetNumberOfBoxes(Me.ObjBoxDif, &n, nullptr, &stat);
        if (stat != SUCCESS_) Fail(ReadFieldName, "07");
    } else {
        BOX::GetBoxes3D(Me.ObjBoxDif, boxes3D, &stat);
        if (stat != SUCCESS_) Fail(ReadFieldName, "08");
        BOX::GetNumberOfBoxes(Me.ObjBoxDif, nullptr, &n, &stat);
        if (stat != SUCCESS_) Fail(ReadFieldName, "09");
    }
    // The box of a cell: negative outside every box, 0 for a water cell there.
    auto box2D = [&](int i, int j) {
        if (!boxes2D.GetBounds().Contains({i, j})) Fail(ReadFieldName, "39");
        int b = boxes2D(i, j);
        if (b < 0 && mask.GetBounds().Contains({i, j, w.KUB}) && mask(i, j, w.KUB) == 1) b = 0;
        return b;
    };
    auto box3D = [&](int i, int j, int k) {
        if (!boxes3D.GetBounds().Contains({i, j, k})) Fail(ReadFieldName, "39");
        int b = boxes3D(i, j, k);
        if (b < 0 && mask.GetBounds().Contains({i, j, k}) && mask(i, j, k) == 1) b = 0;
        return b;
    };

    ED::KeywordLine line;
    ED::LookForLineInBlock(boxesKeyword, Me.ObjEnterData, line, ED::FromBlock, found);
    if (found == 0) {
        ED::ReportError(ED::FATAL, ED::INTERNAL,
                        "Error do not have the box Fields. - ReadField - ModuleAssimilation - ERR12");
        Stop("Error do not have the box Fields. - ReadField - ModuleAssimilation - ERR12");
    }
    if (n < 0 || ED::CountWords(ED::ValueText(line)) != n) {
        ED::ReportError(ED::FATAL, ED::INTERNAL,
                        "Number of box values is incorrect - ReadField - ModuleAssimilation - ERR10");
        Stop("Number of box values is incorrect - ReadField - ModuleAssimilation - ERR10");
    }
    std::vector<float> values;
    AllocateOrStop(values, static_cast<std::size_t>(n), 0.0f,
                   AllocationStop::Report(ED::INTERNAL, detail::Message(ReadFieldName, "11")));
    ED::GetData(std::span<float>(values), Me.ObjEnterData, found,
                {.SearchType = ED::FromBlock, .Keyword = boxesKeyword, .Client = detail::Client}, &stat);
    if (stat != SUCCESS_) Fail(ReadFieldName, "11");

    auto value = [&](int b) {
        if (b > n) Fail(ReadFieldName, "39");
        return b > 0 ? values[static_cast<std::size_t>(b - 1)] : b == 0 ? def : NullReal;
    };
    if (t.Dimension == 2) {
        for (int j = w.JLB; j <= w.JUB; ++j)
            for (int i = w.ILB; i <= w.IUB; ++i) SetCell2D(t, i, j, value(box2D(i, j)));
        BOX::UngetBoxDif2D(Me.ObjBoxDif, boxes2D, &stat);
        if (stat != SUCCESS_) Fail(ReadFieldName, "13");
    } else {
        for (int k = w.KLB; k <= w.KUB; ++k)
            for (int j = w.JLB; j <= w.JUB; ++j)
                for (int i = w.ILB; i <= w.IUB; ++i) SetCell3D(t, i, j, k, value(box3D(i, j, k)));
        BOX::UngetBoxDif3D(Me.ObjBoxDif, boxes3D, &stat);
        if (stat != SUCCESS_) Fail(ReadFieldName, "14");
    }
    values.clear();
    BOX::KillBoxDif(Me.ObjBoxDif, &stat);
    if (stat != SUCCESS_) Fail(ReadFieldName, "16");
}

void ReadValueFile(AssimilationRecord& Me, Target& t, int code, std::string_view fileKeyword) {
    int stat = 0, found = 0;
    std::string path;
    ED::GetData(path, 128, Me.ObjEnterData, found,
                {.SearchType = ED::FromBlock, .Keyword = fileKeyword, .Client = detail::Client}, &stat);
    if (stat != SUCCESS_) Fail(ReadFieldName, "17");
    if (found == 0) Fail(ReadFieldName, "38");
    const std::string name = Trim(path);
    FieldReader guard{Me};
    ED::ConstructEnterData(name, Me.ObjEnterDataField, nullptr, 1, &stat);
    if (stat != SUCCESS_) Fail(ReadFieldName, "18");

    int client = 0, first = 0, last = 0;
    bool block = false;
    ED::ExtractBlockFromBuffer(Me.ObjEnterDataField, client, "<ValueBegin>", "<ValueEnd>", block, &first, &last, &stat);
    if (stat != SUCCESS_) Fail(ReadFieldName, "19");
    if (!block) {
        ED::WriteValueBlockMissing(name);
        Fail(ReadFieldName, "20");
    }

    const Size3D& w = Me.WorkSize;
    std::vector<float> numbers;
    std::size_t words = 0;
    const int firstData = first + 1;
    const int lastData = last - 1;
    if (firstData > lastData) Fail(ReadFieldName, "33");
    if (!LineNumbers(Line(Me, firstData), numbers, 4, words) && numbers.size() < 4) Fail(ReadFieldName, "22");
    const std::size_t n = numbers.size();

    // Every line of the block with exactly count numbers.
    auto eachLine = [&](std::size_t count, const char* error, auto&& use) {
        for (int ln = firstData; ln <= lastData; ++ln) {
            if (!LineNumbers(Line(Me, ln), numbers, count + 1, words) || words != count) Fail(ReadFieldName, error);
            use(numbers);
        }
    };
    // The sequence layout: the next value, one per line, as many as the loops
    // of the field take (a value more or less would move the values after it).
    const long long rows = static_cast<long long>(w.IUB) - w.ILB + 1, cols = static_cast<long long>(w.JUB) - w.JLB + 1,
                    layers = static_cast<long long>(w.KUB) - w.KLB + 1;
    const bool cells = t.Dimension == 2 || code == SpaceFile2D || code == SpaceFile3D;
    const long long needed = t.Dimension == 2 || code == SpaceFile2D ? rows * cols
                             : code == SpaceFile3D                   ? rows * cols * layers
                                                                     : layers;
    const std::string why =
        cells ? "one value a line for " + ED::CellCountText(rows, cols, t.Dimension == 3 && code == SpaceFile3D ? layers : 0) +
                    " of the grid, row after row"
              : "one value a line for the " + std::to_string(layers) + " layers of the grid";
    auto holdsNeeded = [&] {
        if (!ED::BlockHoldsValues(Me.ObjEnterDataField, "<ValueBegin>", first, last, needed, why))
            Fail(ReadFieldName, "40");
    };
    int next = firstData;
    auto nextValue = [&](const char* error) {
        if (next > lastData) {
            holdsNeeded();
            Fail(ReadFieldName, "40");
        }
        if (!LineNumbers(Line(Me, next), numbers, 1, words) || numbers.empty()) Fail(ReadFieldName, error);
        ++next;
        return numbers[0];
    };

    if (n == 4) {
        if (!(t.Dimension == 3 && code == SpaceFile3D)) Fail(ReadFieldName, "24");
        eachLine(4, "23",
                 [&](const std::vector<float>& v) { SetCell3D(t, Index(v[0]), Index(v[1]), Index(v[2]), v[3]); });
    } else if (n == 3) {
        if (code != SpaceFile2D) Fail(ReadFieldName, "28");
        eachLine(3, "26", [&](const std::vector<float>& v) {
            const int i = Index(v[0]), j = Index(v[1]);
            if (t.Dimension == 2) {
                SetCell2D(t, i, j, v[2]);
            } else {
                for (int k = w.KLB; k <= w.KUB; ++k) SetCell3D(t, i, j, k, v[2]);
            }
        });
    } else if (n == 1) {
        if (t.Dimension == 2) {
            for (int i = w.ILB; i <= w.IUB; ++i)
                for (int j = w.JLB; j <= w.JUB; ++j) SetCell2D(t, i, j, nextValue("29"));
        } else if (code == SpaceFile3D) {
            for (int i = w.ILB; i <= w.IUB; ++i)
                for (int j = w.JLB; j <= w.JUB; ++j)
                    for (int k = w.KLB; k <= w.KUB; ++k) SetCell3D(t, i, j, k, nextValue("30"));
        } else if (code == SpaceFile2D) {
            for (int i = w.ILB; i <= w.IUB; ++i)
                for (int j = w.JLB; j <= w.JUB; ++j) {
                    const float v = nextValue("31");
                    for (int k = w.KLB; k <= w.KUB; ++k) SetCell3D(t, i, j, k, v);
                }
        } else {
            for (int k = w.KLB; k <= w.KUB; ++k) {
                const float v = nextValue("32");
                for (int j = w.JLB; j <= w.JUB; ++j)
                    for (int i = w.ILB; i <= w.IUB; ++i) SetCell3D(t, i, j, k, v);
            }
        }
        holdsNeeded();
    } else {
        Fail(ReadFieldName, "33");
    }

    ED::Block_Unlock(Me.ObjEnterDataField, client, &stat);
    if (stat != SUCCESS_) Fail(ReadFieldName, "35");
    ED::KillEnterData(Me.ObjEnterDataField, &stat);
    if (stat != SUCCESS_) Fail(ReadFieldName, "36");
}

void ReadField(AssimilationRecord& Me, int dimension, int code, float def, std::string_view fileKeyword,
               std::string_view boxesKeyword, Array2D<float>* field2D, Array3D<float>* field3D) {
    int stat = 0;
    LentView<MAP::MapView> mask(HeaderOf(Me.ObjMap), [&](MAP::MapView& view) {
        MAP::UngetMap3D(Me.ObjMap, view, &stat);
        if (stat != SUCCESS_) Fail(ReadFieldName, "37");
    });
    mask.Take([&](MAP::MapView& view) {
        MAP::GetWaterPoints3D(Me.ObjMap, view, &stat);
        if (stat != SUCCESS_) Fail(ReadFieldName, "01");
    });

    Target t{dimension, field2D, field3D};
    const Size3D& w = Me.WorkSize;
    if (dimension == 2) {
        field2D->Fill(def);
    } else {
        for (int k = w.KLB; k <= w.KUB; ++k)
            for (int j = w.JLB; j <= w.JUB; ++j)
                for (int i = w.ILB; i <= w.IUB; ++i) (*field3D)(i, j, k) = def;
    }

    if (code == SpaceBoxes)
        ReadBoxes(Me, t, def, fileKeyword, boxesKeyword, *mask);
    else if (code >= SpaceFile1D && code <= SpaceFile3D)
        ReadValueFile(Me, t, code, fileKeyword);
    mask.GiveBack();
}

}  // namespace

namespace detail {

void DropBoxesQuietly(ModuleBoxDif::BoxDifHandle& boxes) noexcept {
    if (!boxes) return;
    try {
        int stat = 0;
        BOX::KillBoxDif(boxes, &stat);
    } catch (...) {
    }
    boxes = nullptr;
}

void TimeConstantField(AssimilationRecord& Me, AssimilationProperty& p) {
    ReadField(Me, p.Dimension, p.InSpaceType, p.DefaultValue, "FILENAME_PROP", "BOXES_PROP", &p.Field2D, &p.Field3D);
}

void TimeConstantCoefficients(AssimilationRecord& Me, AssimilationProperty& p) {
    const std::string_view routine = "TimeConstantCoefficients";
    if (p.Dimension == 2)
        AllocateOrStop(p.Coef2D, BoundsOf(Horizontal(Me.Size)), NullReal,
                       AllocationStop::Report(ED::INTERNAL, Message(routine, "01")));
    else if (p.Dimension == 3)
        AllocateOrStop(p.Coef3D, BoundsOf(Me.Size), NullReal,
                       AllocationStop::Report(ED::INTERNAL, Message(routine, "02")));
    else
        Fail(routine, "03");
    int stat = 0, found = 0;
    ED::GetData(p.DefaultCoef, Me.ObjEnterData, found,
                {.SearchType = ED::FromBlock, .Keyword = "DEFAULT_COEF", .Default = 0.0f, .Client = Client}, &stat);
    if (stat != SUCCESS_) Fail(routine, "04");
    ReadField(Me, p.Dimension, p.InSpaceCoefType, p.DefaultCoef, "FILENAME_COEF", "BOXES_COEF", &p.Coef2D, &p.Coef3D);
}

void AverageCoefficients(AssimilationRecord& Me, AssimilationProperty& p) {
    const std::string_view routine = "AverageCoefficients";
    int stat = 0, found = 0;
    std::string word;
    ED::GetData(word, 128, Me.ObjEnterData, found,
                {.SearchType = ED::FromBlock, .Keyword = "AVEREAGE_COEF", .Default = "No", .Client = Client}, &stat);
    if (stat != SUCCESS_) Fail(routine, "01");
    const std::string d = Trim(word);
    int di = 0, dj = 0, dk = 0;
    if (d == "X" || d == "x")
        dj = 1;
    else if (d == "Y" || d == "y")
        di = 1;
    else if (d == "Z" || d == "z")
        dk = 1;
    else
        return;

    // A null cell, or a null neighbour, leaves the cell as it is.
    auto mean = [](float cell, float neighbour) {
        if (cell == NullReal || neighbour == NullReal) return cell;
        return (cell + neighbour) * 0.5f;
    };
    const Size3D& w = Me.WorkSize;
    if (p.Dimension == 3) {
        Array3D<float> work;
        AllocateOrStop(work, BoundsOf(Me.Size), NullReal, AllocationStop::Report(ED::INTERNAL, Message(routine, "05")));
        const Array3D<float>& c = p.Coef3D;
        for (int k = w.KLB; k <= w.KUB; ++k)
            for (int j = w.JLB; j <= w.JUB; ++j)
                for (int i = w.ILB; i <= w.IUB; ++i) {
                    const bool inside = c.GetBounds().Contains({i - di, j - dj, k - dk});
                    work(i, j, k) = mean(c(i, j, k), inside ? c(i - di, j - dj, k - dk) : NullReal);
                }
        p.Coef3D = std::move(work);
    } else {
        if (dk == 1) Fail(routine, "02");
        Array2D<float> work;
        AllocateOrStop(work, BoundsOf(Horizontal(Me.Size)), NullReal,
                       AllocationStop::Report(ED::INTERNAL, Message(routine, "03")));
        const Array2D<float>& c = p.Coef2D;
        for (int j = w.JLB; j <= w.JUB; ++j)
            for (int i = w.ILB; i <= w.IUB; ++i) {
                const bool inside = c.GetBounds().Contains({i - di, j - dj});
                work(i, j) = mean(c(i, j), inside ? c(i - di, j - dj) : NullReal);
            }
        p.Coef2D = std::move(work);
    }
}

void TimeVariableField(AssimilationRecord& Me, AssimilationProperty& p) {
    const std::string_view routine = "TimeVariableField";
    auto stop = [&](const char* code) { return AllocationStop::Report(ED::INTERNAL, Message(routine, code)); };
    if (p.Dimension == 2) {
        AllocateOrStop(p.NextField.Field2D, BoundsOf(Horizontal(Me.Size)), NullReal, stop("01"));
        AllocateOrStop(p.PreviousField.Field2D, BoundsOf(Horizontal(Me.Size)), NullReal, stop("02"));
    } else if (p.Dimension == 3) {
        AllocateOrStop(p.NextField.Field3D, BoundsOf(Me.Size), NullReal, stop("03"));
        AllocateOrStop(p.PreviousField.Field3D, BoundsOf(Me.Size), NullReal, stop("04"));
    } else {
        Fail(routine, "05");
    }
    int stat = 0, found = 0;
    std::string word;
    found = 0;
    ED::GetData(word, 128, Me.ObjEnterData, found,
                {.SearchType = ED::FromBlock, .Keyword = "MAIN_SOURCE", .Default = "*******", .Client = Client}, &stat);
    if (stat != SUCCESS_) Fail(routine, "06");
    const std::string source = TrimRight(word);
    if (found == 0)
        p.MainSource = NoMainSource;
    else if (source == "FILE")
        p.MainSource = FileSource;
    else if (source == "MODEL")
        p.MainSource = ModelSource;
    else
        Fail(routine, "07");
    if (p.MainSource != FileSource) return;

    ED::GetData(word, 128, Me.ObjEnterData, found,
                {.SearchType = ED::FromBlock, .Keyword = "FILE_FORMAT", .Default = "TIDRA_ASCII", .Client = Client},
                &stat);
    if (stat != SUCCESS_) Fail(routine, "08");
    const std::string format = TrimRight(word);
    if (format == "TIDRA_ASCII")
        p.FileFormat = TidraAscii;
    else if (format == "ASCII_COL")
        p.FileFormat = AsciiColumn;
    else if (format == "HYDRODYNAMIC_FILE")
        p.FileFormat = HydrodynamicFile;
    else
        Fail(routine, "09");

    ED::GetData(word, 128, Me.ObjEnterData, found,
                {.SearchType = ED::FromBlock, .Keyword = "FILENAME", .Default = "*******.***", .Client = Client},
                &stat);
    if (stat != SUCCESS_) Fail(routine, "10");
    if (found == 0) Fail(routine, "11");
    p.FileName = CutPad(TrimLeft(word), 128);

    if (p.FileFormat == AsciiColumn) {
        ED::GetData(p.DataColumn, Me.ObjEnterData, found,
                    {.SearchType = ED::FromBlock, .Keyword = "DATA_COLUMN", .Default = 1, .Client = Client}, &stat);
        if (stat != SUCCESS_) Fail(routine, "12");
    }
}

}  // namespace detail

}  // namespace ModuleAssimilation
