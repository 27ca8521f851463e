// ModuleSoil: the property blocks of the data file, the initial values of the
// fields by their methods, and the lateral, top and bottom boundaries of the
// water content.
#include "foundation/Allocate.h"
#include "foundation/BlockValues.h"
#include "foundation/EnterDataErrors.h"
#include "foundation/EnterDataReader.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "platform/FileUnits.h"
#include "sediments/soil/SoilInternal.h"
#include "sediments/soil/SoilRecord.h"

#include <algorithm>
#include <span>
#include <vector>

namespace ModuleSoil {

using namespace tidra;
namespace ED = ModuleEnterData;
namespace BOX = ModuleBoxDif;
using detail::Fail;

namespace {

// The one property that carries top and bottom boundaries. ReadValues compares the block's NAME
// with it to decide whether the boundary arrays are allocated and read. Construct_Property stores
// those arrays under its own literal "Theta", so the two texts must stay equal.
constexpr std::string_view BoundaryPropertyName = "Theta";

// A look-up of the given search type, with the soil's client name or none.
template <class T>
ED::GetDataOptions<T> LookUp(std::string_view keyword, int searchType, bool client,
                             std::optional<T> defaultValue = std::nullopt) {
    ED::GetDataOptions<T> o;
    o.SearchType = searchType;
    o.Keyword = keyword;
    o.Default = defaultValue;
    if (client) o.Client = detail::Client;
    return o;
}

// A text value of the property block: Found and status out.
int ReadText(SoilObject& Me, std::string& value, std::string_view keyword, int searchType, bool client, int& stat,
             std::optional<std::string_view> defaultValue = std::nullopt) {
    int found = 0;
    ED::GetData(value, NameLength, Me.ObjEnterData, found,
                LookUp<std::string_view>(keyword, searchType, client, defaultValue), &stat);
    return found;
}

// Both External and its map are dereferenced without a test, so they must be in place before a
// property block is read.
const ModuleMap::MapView& WaterPoints(SoilObject& Me) { return *Me.External->WaterPoints3D; }

// The lines of a box-value list of the wrong length.
void WriteBoxCountLines(int number, int read) {
    WriteEmptyLine();
    WriteLine("Error calling GetData.  ");
    WriteLine("Number of box values is incorrect:");
    WriteLine("    BoxesNumber =", number);
    WriteLine("    BoxesData   =", read);
}

void WriteAlreadyOpened(std::string_view name) {
    WriteEmptyLine();
    WriteLine("BoxFileName = " + std::string(name));
    WriteLine("Already opened.");
}

// ---------------------------------------------------------------------------
// Initial values by method.

std::string Concentration(int number, bool capital = true, bool point = true) {
    // The flags change only the wording: number 4 with capital off gives "module ModuleSoil. ",
    // the text of error 4 and a full stop.
    return std::string("Subroutine Read_New_Concentration; ") + (capital ? "Module" : "module") + " ModuleSoil. " +
           ErrText(number) + (point ? "." : "");
}

// Fills the work range from a box map and a list with one value per box, both named in the
// property block. The field must already be allocated. Any failed step ends in a stop with its own
// number.
void ReadBoxes(SoilObject& Me, Array3D<float>& field, float defaultValue) {
    const auto fail = [](int number, bool capital = true) { Stop(Concentration(number, capital)); };
    int stat = 0;
    std::string path;
    const int found = ReadText(Me, path, "FILENAME", ED::FromBlock, false, stat);
    if (stat != SUCCESS_) fail(1);
    if (found == 0) fail(2);
    const std::string name = Trim(path);
    // Tested before the box module is started, so this stop leaves no box object behind.
    if (platform::IsFileOpen(name)) {
        WriteAlreadyOpened(name);
        Stop("Subroutine Read_New_Concentration; ModuleSoil. ERR03");
    }
    // Declared ahead of the map loan below. Locals are destroyed in reverse order, so on an unwind
    // the loan ends before this guard acts on the box object.
    detail::BoxesOnUnwind dropBoxes(Me.ObjBoxDif);
    BOX::StartBoxDif(Me.ObjBoxDif, Me.ObjBoxDif, Me.ObjBathymetry, Me.ObjGeometry, Me.ObjTime, Me.ObjMap,
                     Me.ObjHorizontalMap, Me.ObjHorizontalGrid, 0.0f, name, std::nullopt, nullptr, nullptr,
                     std::nullopt, &stat);
    if (stat != SUCCESS_) fail(4, false);
    detail::BoxMapOnLoan<BOX::Boxes3DView> boxes(Me.ObjBoxDif);
    if (!boxes.Take()) fail(5, false);
    int number = 0;
    BOX::GetNumberOfBoxes(Me.ObjBoxDif, nullptr, &number, &stat);
    if (stat != SUCCESS_) fail(6, false);
    // A negative count cast to size_t would ask for an enormous array.
    number = std::max(number, 0);
    std::vector<float> values;
    AllocateOrStop(values, static_cast<std::size_t>(number), 0.0f, AllocationStop::Plain(Concentration(10, false)));
    int read = 0;
    ED::GetData(std::span<float>(values), Me.ObjEnterData, read,
                LookUp<float>("BOXESCONCENTRATION", ED::FromBlock, false), &stat);
    if (stat == VALUE_READ_ERR_) {
        WriteBoxCountLines(number, read);
        fail(7);
    }
    if (stat != SUCCESS_) fail(8);
    // An absent list can come back with a good status, so the count of values read is tested as
    // well.
    if (read == 0) {
        WriteEmptyLine();
        WriteLine("Error do not have the box concentrations.  ");
        fail(9);
    }
    const ModuleMap::MapView& water = WaterPoints(Me);
    const Size3D& w = Me.WorkSize;
    for (int k = w.KLB; k <= w.KUB; ++k)
        for (int j = w.JLB; j <= w.JUB; ++j)
            for (int i = w.ILB; i <= w.IUB; ++i) {
                // The box map has bounds of its own. A cell outside them ends in a stop instead of
                // a read past the map.
                if (!boxes->Contains(i, j, k)) Stop(Concentration(24));
                int b = (*boxes)(i, j, k);
                // A water cell outside every box lies in box 0.
                if (b < 0 && water(i, j, k) == 1) b = 0;
                // Box numbers count from 1 and the list from 0, so the largest number allowed
                // equals the list's length.
                if (b > number) Stop(Concentration(24));
                // With values {0.1, 0.2, 0.3}, box 2 gives values[1] = 0.2 and box 0 gives the
                // default. A box number still negative here belongs to a cell that is not water,
                // which gets the null value.
                field(i, j, k) = b > 0 ? values[static_cast<std::size_t>(b - 1)] : b == 0 ? defaultValue : NullReal;
            }
    // The map belongs to the box object, so it goes back before that object is killed.
    if (!boxes.GiveBack()) fail(11, false);
    BOX::KillBoxDif(Me.ObjBoxDif, &stat);
    if (stat != SUCCESS_) fail(12, false);
}

// Reads the field from a data file of its own, with one value a line between two labels. The last
// index runs fastest: with 3 columns and 4 layers, the cell one row, no columns and two layers
// past the lower bounds is value (1*3 + 0)*4 + 2 = 14, counted from 0, and stands on line first +
// 15.
void ReadFieldFile(SoilObject& Me, Array3D<float>& field) {
    int stat = 0;
    std::string path;
    ReadText(Me, path, "FILENAME", ED::FromBlock, false, stat);
    if (stat != SUCCESS_) Stop(Concentration(13));
    const std::string name = Trim(path);
    // The reader is let go quietly when a stop unwinds.
    struct Release {
        // A reference, because the handle gets its value only in the ConstructEnterData call that
        // follows. A copy taken here would miss it.
        ED::EnterDataHandle& Reader;
        ~Release() {
            // On the normal path the reader is closed by KillEnterData at the end, where a failure
            // can still be reported.
            if (Unwinding()) detail::DropReaderQuietly(Reader);
        }
    } release{Me.ObjFieldFile};
    ED::ConstructEnterData(name, Me.ObjFieldFile, nullptr, 1, &stat);
    if (stat != SUCCESS_) Stop(Concentration(14));
    bool found = false;
    int first = 0, last = 0;
    ED::ExtractBlockFromBuffer(Me.ObjFieldFile, Me.FieldFileClientNumber, "<ConcentrationBegin>",
                               "<ConcentrationEnd>", found, &first, &last, &stat);
    if (stat != SUCCESS_) Stop(Concentration(15));
    if (!found) {
        WriteEmptyLine();
        WriteLine("Error reading file: " + name);
        WriteLine("    Values should be detween labels:");
        WriteLine("        <ConcentrationBegin>");
        for (int n = 0; n < 3; ++n) WriteLine("            .");
        WriteLine("        <ConcentrationEnd>");
        Stop(Concentration(16));
    }
    const Size3D& w = Me.WorkSize;
    // One value a cell: one more or less would move every later value.
    const long long rows = static_cast<long long>(w.IUB) - w.ILB + 1, cols = static_cast<long long>(w.JUB) - w.JLB + 1,
                    layers = static_cast<long long>(w.KUB) - w.KLB + 1;
    int wrong = 0;
    // The whole block is checked before the first value is stored, so a wrong number of lines
    // never shifts values into the wrong cells.
    if (!ED::BlockHoldsValues(Me.ObjFieldFile, "<ConcentrationBegin>", first, last, rows * cols * layers,
                              "one value a line for " + ED::CellCountText(rows, cols, layers) +
                                  " of the grid, the layers of a cell together",
                              &wrong)) {
        WriteLine("The model stop at line =", wrong);
        WriteLine("Reading the file = " + name);
        Stop(Concentration(17));
    }
    // first is the line of the opening label, so the values begin one line below it.
    int line = first + 1;
    for (int i = w.ILB; i <= w.IUB; ++i)
        for (int j = w.JLB; j <= w.JUB; ++j)
            for (int k = w.KLB; k <= w.KUB; ++k) {
                float value = 0.0f;
                int read = 0;
                ED::GetDataOptions<float> at;
                // The values have no keyword, so each is asked for by its line number alone.
                at.LineNumber = line;
                ED::GetData(value, Me.ObjFieldFile, read, at, &stat);
                if (stat != SUCCESS_ || read == 0) {
                    WriteLine("The model stop at line =", line);
                    WriteLine("Reading the file = " + name);
                    Stop(Concentration(17));
                }
                // Every cell of the work range takes its line's value, water or not, which
                // overwrites the null value that Read_New_Concentration put in dry cells.
                field(i, j, k) = value;
                ++line;
            }
    ED::Block_Unlock(Me.ObjFieldFile, Me.FieldFileClientNumber, &stat);
    if (stat != SUCCESS_) Stop(Concentration(18));
    ED::KillEnterData(Me.ObjFieldFile, &stat);
    if (stat != SUCCESS_) Stop(Concentration(19));
}

// Gives each layer one value for all its cells, water or not. The list is indexed by layer number
// from 1, so it needs KUB values even when KLB is above 1: with KUB = 5, layer 5 takes values[4].
void ReadLayers(SoilObject& Me, Array3D<float>& field) {
    const Size3D& w = Me.WorkSize;
    std::vector<float> values;
    AllocateOrStop(values, static_cast<std::size_t>(std::max(w.KUB, 0)), 0.0f,
                   AllocationStop::Plain(Concentration(21, false)));
    int read = 0, stat = 0;
    ED::GetData(std::span<float>(values), Me.ObjEnterData, read,
                LookUp<float>("LAYERSCONCENTRATION", ED::FromBlock, false), &stat);
    if (stat != SUCCESS_) {
        // A wrong count, also that of a line cut at the data file's line width.
        if (stat == VALUE_READ_ERR_)
            WriteLine("LAYERSCONCENTRATION needs " + std::to_string(w.KUB) +
                      " values, one per layer, on one line of at most " + std::to_string(ED::LineLength) +
                      " characters.");
        Stop(Concentration(20));
    }
    // A good status does not prove that the list was there: an absent keyword leaves the count at
    // 0, which must not pass as a set of zeros.
    if (read != w.KUB) {
        WriteEmptyLine();
        WriteLine("Error reading layers Values.");
        Stop(Concentration(22, false));
    }
    // Layers below 1 have no entry, and k - 1 would be negative for them. They keep what
    // Read_New_Concentration filled in.
    for (int k = std::max(w.KLB, 1); k <= w.KUB; ++k)
        for (int j = w.JLB; j <= w.JUB; ++j)
            for (int i = w.ILB; i <= w.IUB; ++i) field(i, j, k) = values[static_cast<std::size_t>(k - 1)];
}

// ---------------------------------------------------------------------------
// Top and bottom boundaries.

struct Side {
    std::string_view Routine;  // "TopBoundaries" or "BottomBoundaries"
    std::string_view Begin, End;
    // Chooses the cell and face in ForBoundaryCells, and whether RAIN is accepted in ReadBoundary.
    bool Top;
    int Missing, Unfinished, Unnamed;  // no block, a block without its end, a text naming no kind
};

// The three numbers stand in the order Missing, Unfinished, Unnamed: a missing top block stops
// with 72, a missing bottom block with 38.
constexpr Side kTop{"TopBoundaries", "<TopBegin>", "<TopEnd>", true, 72, 73, 71};
constexpr Side kBottom{"BottomBoundaries", "<BottomBegin>", "<BottomEnd>", false, 38, 39, 37};

// The four forms of the readers' stop texts.
[[noreturn]] void StopFull(const Side& s, int n) { Stop(detail::Numbered(s.Routine, n, ".")); }
[[noreturn]] void StopBare(const Side& s, int n) { Stop(detail::Numbered(s.Routine, n)); }
[[noreturn]] void StopLower(const Side& s, int n) {
    Stop("Subroutine " + std::string(s.Routine) + "; module ModuleSoil. " + ErrText(n) + ".");
}
[[noreturn]] void StopOpen(const Side& s, int n) {
    Stop("Subroutine " + std::string(s.Routine) + "; ModuleSoil. " + ErrText(n));
}

// The arrays a boundary reader writes.
struct BoundaryArrays {
    // These are references to the caller's arrays, which must be allocated over the full Size
    // before a boundary is read.
    Array3D<float>& ThetaImposed;
    Array3D<float>& GradientImposed;
    Array3D<float>& VelocityImposed;
    // Null for the bottom. SetBoundary dereferences it only for the rain kind, which ReadBoundary
    // accepts for the top alone.
    Array2D<float>* Rain;
    Array3D<int>& BoundaryCode;
};

// Calls set(i, j, k, face) for the boundary cell of every water column: the
// top cell and its top face, or the bottom cell and its bottom face.
template <class F>
void ForBoundaryCells(SoilObject& Me, const Side& s, F&& set) {
    const ModuleMap::MapView& water = WaterPoints(Me);
    const ModuleGeometry::View2DInt& floor = *Me.External->KFloorZ;
    const Size3D& w = Me.WorkSize;
    for (int j = w.JLB; j <= w.JUB; ++j)
        for (int i = w.ILB; i <= w.IUB; ++i) {
            // The top cell decides for the whole column, also for the bottom boundary: a column
            // whose top cell is not water is skipped on both sides.
            if (water(i, j, w.KUB) != 1) continue;
            // Face k lies under cell k and face k + 1 above it. With KUB = 10 the top call gets
            // cell 10 and face 11, so arrays indexed by face must reach one layer above the work
            // range.
            if (s.Top) {
                set(i, j, w.KUB, w.KUB + 1);
                continue;
            }
            // The bottom cell varies by column. If the floor lies at layer 3, the call gets cell 3
            // and face 3.
            const int kb = floor(i, j);
            // Contains comes first, since a floor index outside the map could not be looked up.
            if (!water.Contains(i, j, kb) || water(i, j, kb) != 1) continue;
            set(i, j, kb, kb);
        }
}

// Writes the kind's code and value at one boundary cell.
void SetBoundary(const BoundaryArrays& a, int kind, int i, int j, int k, int face, float value) {
    // The code goes to the cell for every kind, while the value goes to one array: by cell for
    // imposed, by face for gradient and velocity, by column for rain. Where a column is one cell
    // deep, top and bottom share that cell, and the bottom's code, written last, stands.
    a.BoundaryCode(i, j, k) = kind;
    switch (kind) {
        case Imposed: a.ThetaImposed(i, j, k) = value; break;
        case Gradient: a.GradientImposed(i, j, face) = value; break;
        case Velocity: a.VelocityImposed(i, j, face) = value; break;
        case RainKind: (*a.Rain)(i, j) = value; break;
        default: break;
    }
}

// The counterpart of ReadBoxes for one boundary, using a box map in two dimensions. B is the first
// stop number of the kind, so one routine serves them all: a missing FILENAME stops with B + 4,
// which is 24 for GRADIENT with its B of 20.
void ReadBoundaryBoxes(SoilObject& Me, const Side& s, const BoundaryArrays& a, int kind, int B, float defaultValue) {
    int stat = 0;
    std::string path;
    const int found = ReadText(Me, path, "FILENAME", ED::FromBlockInBlock, false, stat);
    if (stat != SUCCESS_) StopFull(s, B + 3);
    if (found == 0) StopFull(s, B + 4);
    const std::string name = Trim(path);
    if (platform::IsFileOpen(name)) {
        WriteAlreadyOpened(name);
        StopOpen(s, B + 5);
    }
    // As in ReadBoxes, this guard is declared before the loan so that it is destroyed after it.
    detail::BoxesOnUnwind dropBoxes(Me.ObjBoxDif);
    BOX::StartBoxDif(Me.ObjBoxDif, Me.ObjBoxDif, Me.ObjBathymetry, Me.ObjGeometry, Me.ObjTime, Me.ObjMap,
                     Me.ObjHorizontalMap, Me.ObjHorizontalGrid, 0.0f, name, std::nullopt, nullptr, nullptr,
                     std::nullopt, &stat);
    if (stat != SUCCESS_) StopLower(s, B + 6);
    detail::BoxMapOnLoan<BOX::Boxes2DView> boxes(Me.ObjBoxDif);
    if (!boxes.Take()) StopLower(s, B + 7);
    int number = 0;
    BOX::GetNumberOfBoxes(Me.ObjBoxDif, nullptr, &number, &stat);
    if (stat != SUCCESS_) StopLower(s, B + 8);
    // Keeps a negative count from becoming a huge size in the allocation.
    number = std::max(number, 0);
    std::vector<float> values;
    AllocateOrStop(values, static_cast<std::size_t>(number), 0.0f,
                   AllocationStop::Plain("Subroutine " + std::string(s.Routine) + "; module ModuleSoil. " +
                                         ErrText(B + 9) + "."));
    int read = 0;
    ED::GetData(std::span<float>(values), Me.ObjEnterData, read,
                LookUp<float>("BOXESIMPOSED", ED::FromBlockInBlock, false), &stat);
    if (stat == VALUE_READ_ERR_) {
        WriteBoxCountLines(number, read);
        StopFull(s, B + 10);
    }
    if (stat != SUCCESS_) StopFull(s, B + 11);
    if (read == 0) {
        WriteEmptyLine();
        WriteLine("Error do not have the box imposed values.  ");
        StopFull(s, B + 12);
    }
    ForBoundaryCells(Me, s, [&](int i, int j, int k, int face) {
        // 74 lies above the numbers of the kinds, which end at 54 + 16 = 70, so it is the same for
        // each of them.
        if (!boxes->Contains(i, j)) StopFull(s, 74);
        const int b = (*boxes)(i, j);
        if (b > number) StopFull(s, 74);
        // Only water columns reach this point, so a box number of zero or below always means
        // outside the boxes and takes the default. No null value is needed, unlike in ReadBoxes.
        SetBoundary(a, kind, i, j, k, face, b > 0 ? values[static_cast<std::size_t>(b - 1)] : defaultValue);
    });
    // The loan ends before the object that owns the map is killed.
    if (!boxes.GiveBack()) StopLower(s, B + 14);
    BOX::KillBoxDif(Me.ObjBoxDif, &stat);
    if (stat != SUCCESS_) StopLower(s, B + 15);
}

// Reads one boundary block inside the current property block: the kind, then SPACE and DEFAULT,
// then the values for the boundary cells. It relies on InicFields having extracted the property
// block under Me.ClientNumber.
void ReadBoundary(SoilObject& Me, const Side& s, const BoundaryArrays& a) {
    int stat = 0;
    // Rewinding before each search lets the top and bottom blocks stand in either order within the
    // property block.
    ED::RewindBlock(Me.ObjEnterData, Me.ClientNumber, &stat);
    if (stat != SUCCESS_) StopBare(s, 1);
    bool found = false;
    ED::ExtractBlockFromBlock(Me.ObjEnterData, Me.ClientNumber, s.Begin, s.End, found, nullptr, nullptr, &stat);
    // Tested ahead of the general status check, which would otherwise swallow this case and lose
    // its message.
    if (stat == BLOCK_END_ERR_) {
        WriteEmptyLine();
        WriteLine("Error calling ExtractBlockFromBuffer. ");
        StopBare(s, s.Unfinished);
    }
    // A search the reader refuses leaves the boundary unread.
    if (stat != SUCCESS_) StopBare(s, 75);
    // Both blocks are mandatory for the property with boundaries. A side with no exchange still
    // needs its block, either without BOUNDARY or with INTERIOR.
    if (!found) StopBare(s, s.Missing);

    std::string text;
    const int named = ReadText(Me, text, "BOUNDARY", ED::FromBlockInBlock, false, stat);
    if (stat != SUCCESS_) StopFull(s, 2);
    // The comparison below is exact, so the kind must be written in capitals.
    const std::string boundary = TrimRight(text);
    struct Kind {
        std::string_view Text;
        int Code, B;
    };
    // Each kind uses the numbers B to B + 16, so the bases are 17 apart: 3 to 19, 20 to 36, 37 to
    // 53 and 54 to 70. A new stop within a kind must fit its range.
    static constexpr Kind kinds[] = {{"IMPOSED", Imposed, 3}, {"GRADIENT", Gradient, 20}, {"VELOCITY", Velocity, 37},
                                     {"RAIN", RainKind, 54}};
    for (const Kind& kind : kinds) {
        // RAIN in the bottom block matches no kind here and runs on to the final stop.
        if (named == 0 || boundary != kind.Text || (kind.Code == RainKind && !s.Top)) continue;
        const int B = kind.B;
        std::string space;
        ReadText(Me, space, "SPACE", ED::FromBlockInBlock, false, stat);
        if (stat != SUCCESS_) StopFull(s, B);
        float value = 0.0f;
        int given = 0;
        ED::GetData(value, Me.ObjEnterData, given, LookUp<float>("DEFAULT", ED::FromBlockInBlock, false), &stat);
        if (stat != SUCCESS_) StopFull(s, B + 1);
        // DEFAULT is required for BOXES too, where it serves the columns outside every box.
        if (given == 0) StopFull(s, B + 2);
        const std::string method = TrimRight(space);
        if (method == "CONSTANT") {
            ForBoundaryCells(Me, s, [&](int i, int j, int k, int face) { SetBoundary(a, kind.Code, i, j, k, face, value); });
            return;
        }
        if (method == "BOXES") {
            ReadBoundaryBoxes(Me, s, a, kind.Code, B, value);
            return;
        }
        WriteEmptyLine();
        WriteLine("The SPACE initialization methods can only be two: ");
        WriteLine("    CONSTANT OR BOXES");
        StopFull(s, B + 16);
    }
    // Stores a code but no value. The boundary cells are thereby told apart from the other cells,
    // which keep NoBoundaryCode.
    if (named == 0 || boundary == "INTERIOR") {
        ForBoundaryCells(Me, s, [&](int i, int j, int k, int) { a.BoundaryCode(i, j, k) = Interior; });
        return;
    }
    if (s.Top) {
        WriteEmptyLine();
        WriteLine("The boundary initialization methods can only be 5: ");
        WriteLine("    IMPOSED OR GRADIENT OR INTERIOR OR VELOCITY OR RAIN");
    }
    StopFull(s, s.Unnamed);
}

}  // namespace

// ---------------------------------------------------------------------------
// Property blocks.

void InicFields(SoilObject& Me) {
    // Each pass makes the next property block the current one, and Construct_Property looks up its
    // keywords there. The loop ends at the first search that finds no block.
    for (;;) {
        bool found = false;
        int stat = 0;
        ED::ExtractBlockFromBuffer(Me.ObjEnterData, Me.ClientNumber, "<beginproperty>", "<endproperty>", found,
                                   nullptr, nullptr, &stat);
        if (stat == BLOCK_END_ERR_) {
            WriteEmptyLine();
            WriteLine("Error calling ExtractBlockFromBuffer. ");
            Fail("Subroutine InicFields; Module ModuleSoil. ERR02", ED::KEYWORD);
        }
        if (stat != SUCCESS_) Fail("Subroutine InicFields; Module ModuleSoil. ERR03", ED::KEYWORD);
        if (!found) break;
        Construct_Property(Me);
    }
    int stat = 0;
    // Released only after the last search, since the searches and the nested boundary blocks all
    // use the same client number.
    ED::Block_Unlock(Me.ObjEnterData, Me.ClientNumber, &stat);
    if (stat != SUCCESS_) Fail("Subroutine InicFields; Module ModuleSoil. ERR01", ED::KEYWORD);
    // Checked once all blocks are read, because they may come in any order. The test is for
    // allocation, not content: a block with OLD set passes with a field of null values.
    for (const Array3D<float>* field : {&Me.Theta, &Me.ThetaR, &Me.ThetaS, &Me.nfit, &Me.lfit, &Me.CondutivityS,
                                        &Me.alfa})
        if (!field->Allocated()) Fail("Subroutine InicFields; Module ModuleSoil. ERR04");
}

void Construct_Property(SoilObject& Me) {
    // The values go into locals because the target is known only from the name read along with
    // them. The boundary arrays stay unallocated for a property other than Theta.
    Array3D<float> field, thetaImposed, gradientImposed, velocityImposed;
    Array2D<float> rain;
    Array3D<int> boundaryCode;
    std::string name;
    ReadValues(Me, field, thetaImposed, gradientImposed, velocityImposed, rain, boundaryCode, name,
               BoundaryPropertyName);
    const std::string trimmed = TrimRight(name);
    // A later block of the same name replaces the earlier one's arrays.
    const std::pair<std::string_view, Array3D<float>*> fields[] = {
        {"Theta", &Me.Theta}, {"ThetaR", &Me.ThetaR},           {"ThetaS", &Me.ThetaS}, {"nfit", &Me.nfit},
        {"lfit", &Me.lfit},   {"CondutivityS", &Me.CondutivityS}, {"alfa", &Me.alfa}};
    for (const auto& [fieldName, target] : fields) {
        if (trimmed != fieldName) continue;
        *target = std::move(field);
        // Other properties leave these locals empty, so moving them regardless would wipe out the
        // arrays of a Theta block read earlier.
        if (target == &Me.Theta) {
            Me.ThetaImposed = std::move(thetaImposed);
            Me.GradientImposed = std::move(gradientImposed);
            Me.VelocityImposed = std::move(velocityImposed);
            Me.Rain = std::move(rain);
            Me.BoundaryCode = std::move(boundaryCode);
        }
        return;
    }
    // Reached when the name matches no field. The match is exact, capitals included.
    Fail("Subroutine Construct_Property; Module ModuleSoil. ERR02");
}

void ReadValues(SoilObject& Me, Array3D<float>& Field, Array3D<float>& ThetaImposed, Array3D<float>& GradientImposed,
                Array3D<float>& VelocityImposed, Array2D<float>& Rain, Array3D<int>& BoundaryCode, std::string& Name,
                std::string_view BoundaryPropertyName) {
    const auto text = [](int number) { return detail::Numbered("ReadValues", number); };
    int stat = 0;
    ReadText(Me, Name, "NAME", ED::FromBlock, true, stat);
    if (stat != SUCCESS_) Fail(text(1), ED::KEYWORD);
    const Size3D& s = Me.Size;
    // The full Size, not the work range: the face above the top cell, KUB + 1, must have a place
    // in the gradient and velocity arrays.
    const Bounds<3> b3 = BoundsOf(s);
    // A field that no block or file supplies keeps the fill.
    AllocateOrStop(Field, b3, NullReal, AllocationStop::Report(ED::INTERNAL, text(3)));
    const bool boundaries = Trim(Name) == BoundaryPropertyName;
    if (boundaries) {
        AllocateOrStop(ThetaImposed, b3, NullReal, AllocationStop::Report(ED::INTERNAL, text(4)));
        AllocateOrStop(GradientImposed, b3, NullReal, AllocationStop::Report(ED::INTERNAL, text(5)));
        AllocateOrStop(VelocityImposed, b3, NullReal, AllocationStop::Report(ED::INTERNAL, text(5)));
        // Rain starts at zero where the other arrays start at the null value, so a column without
        // a rain boundary reads as no rain.
        AllocateOrStop(Rain, BoundsOf(Size2D{s.ILB, s.IUB, s.JLB, s.JUB}), 0.0f,
                       AllocationStop::Report(ED::INTERNAL, text(5)));
        AllocateOrStop(BoundaryCode, b3, NoBoundaryCode, AllocationStop::Report(ED::INTERNAL, text(6)));
    }
    float defaultValue = NullReal;
    int found = 0;
    ED::GetData(defaultValue, Me.ObjEnterData, found, LookUp<float>("DEFAULTVALUE", ED::FromBlock, true, NullReal),
                &stat);
    if (stat != SUCCESS_) Fail(text(7), ED::KEYWORD);
    bool old = false;
    ED::GetData(old, Me.ObjEnterData, found, LookUp<bool>("OLD", ED::FromBlock, true, false), &stat);
    if (stat != SUCCESS_) Fail(text(8), ED::KEYWORD);
    // Returns after the allocations, so the arrays exist with their fills, but neither the method
    // nor the boundary blocks are read.
    if (old) return;
    std::string method;
    ReadText(Me, method, "INITIALIZATION_METHOD", ED::FromBlock, true, stat, "CONSTANT");
    if (stat != SUCCESS_) Fail(text(9), ED::KEYWORD);
    Read_New_Concentration(Me, Field, Trim(method), defaultValue);
    if (!boundaries) return;
    // Starts from the initial field, so cells without an imposed value hold their initial water
    // content. The order below matters where cells coincide: an imposed top value replaces the
    // lateral one in the top cell, and the bottom comes last.
    ThetaImposed = Field;
    LateralBoundaries(Me, ThetaImposed);
    TopBoundaries(Me, ThetaImposed, GradientImposed, VelocityImposed, Rain, BoundaryCode);
    BottomBoundaries(Me, ThetaImposed, GradientImposed, VelocityImposed, BoundaryCode);
}

void Read_New_Concentration(SoilObject& Me, Array3D<float>& Field, std::string_view Method, float DefaultValue) {
    // Lays down the default over the full Size first, then lets the method overwrite the work
    // range. Cells outside that range therefore keep the default if they are water and the null
    // value if not.
    const ModuleMap::MapView& water = WaterPoints(Me);
    const Size3D& s = Me.Size;
    for (int k = s.KLB; k <= s.KUB; ++k)
        for (int j = s.JLB; j <= s.JUB; ++j)
            for (int i = s.ILB; i <= s.IUB; ++i) Field(i, j, k) = water(i, j, k) == 1 ? DefaultValue : NullReal;
    // The fill above is already the whole of this method.
    if (Method == "CONSTANT") return;
    if (Method == "BOXES") return ReadBoxes(Me, Field, DefaultValue);
    if (Method == "FILE") return ReadFieldFile(Me, Field);
    if (Method == "LAYERS") return ReadLayers(Me, Field);
    Stop(Concentration(23));
}

void LateralBoundaries(SoilObject& Me, Array3D<float>& ThetaImposed) {
    int stat = 0;
    std::string text;
    const int found = ReadText(Me, text, "BOUNDARY_INITIALIZATION", ED::FromBlock, false, stat);
    if (stat != SUCCESS_) Stop("Subroutine LateralBoundaries; Module ModuleSoil. ERR01.");
    // Without the keyword, or without a map of boundary points, the lateral columns keep the
    // initial field. In the second case the text is not even checked.
    if (found == 0 || !Me.External || !Me.External->BoundaryPoints2D.Held()) return;
    const std::string kind = Trim(text);
    if (kind == "EXTERIOR") {
        float value = NullReal;
        int given = 0;
        ED::GetData(value, Me.ObjEnterData, given, LookUp<float>("DEFAULTBOUNDARY", ED::FromBlock, true), &stat);
        if (stat != SUCCESS_) Fail("Subroutine LateralBoundaries; Module ModuleSoil. ERR02", ED::KEYWORD);
        // Without a value the boundary columns would be held at the null value.
        if (given == 0) Fail("Subroutine LateralBoundaries; Module ModuleSoil. ERR03", ED::KEYWORD);
        const ModuleHorizontalMap::MapView& points = *Me.External->BoundaryPoints2D;
        const Size3D& w = Me.WorkSize;
        // The map is horizontal, so a marked column takes the value in every layer of the work
        // range, whether or not the cell is water.
        for (int k = w.KLB; k <= w.KUB; ++k)
            for (int j = w.JLB; j <= w.JUB; ++j)
                for (int i = w.ILB; i <= w.IUB; ++i)
                    if (points(i, j) == 1) ThetaImposed(i, j, k) = value;
        return;
    }
    // Nothing to write: ThetaImposed already holds the initial field.
    if (kind == "INTERIOR") return;
    WriteEmptyLine();
    WriteLine("The boundary initialization methods can only be two: ");
    WriteLine("    INTERIOR OR EXTERIOR");
    Stop("Subroutine LateralBoundaries; Module ModuleSoil. ERR04.");
}

void TopBoundaries(SoilObject& Me, Array3D<float>& ThetaImposed, Array3D<float>& GradientImposed,
                   Array3D<float>& VelocityImposed, Array2D<float>& Rain, Array3D<int>& BoundaryCode) {
    // The braces build a temporary that lives until the call returns, so its references and the
    // pointer to Rain stay valid throughout.
    ReadBoundary(Me, kTop, {ThetaImposed, GradientImposed, VelocityImposed, &Rain, BoundaryCode});
}

void BottomBoundaries(SoilObject& Me, Array3D<float>& ThetaImposed, Array3D<float>& GradientImposed,
                      Array3D<float>& VelocityImposed, Array3D<int>& BoundaryCode) {
    ReadBoundary(Me, kBottom, {ThetaImposed, GradientImposed, VelocityImposed, nullptr, BoundaryCode});
}

}  // namespace ModuleSoil
