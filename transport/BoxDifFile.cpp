// ModuleBoxDif: the box file in its two layouts (polygon blocks and numbered
// "@" keywords), its corner lines in three kinds of coordinates and the
// vertical layers of each box.
#include "transport/BoxDifRecord.h"

#include "foundation/Allocate.h"
#include "foundation/EnterDataReader.h"
#include "foundation/Format.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"

#include <array>
#include <climits>
#include <cmath>
#include <numbers>
#include <span>

namespace ModuleBoxDif {

using namespace tidra;
namespace ED = ModuleEnterData;

namespace {

constexpr std::string_view Client = "ModuleBoxDif";

// The code is passed with its closing full stop where the text has one, so nothing is added here.
void ReadStop(std::string_view code) { Stop("Subroutine ReadBoxData; Module ModuleBoxDif. " + std::string(code)); }

// Reads the whole of stored line LineNumber as exactly two blank-separated numbers.
template <class T>
bool ReadPair(const BoxDifObject& Me, int LineNumber, std::array<T, 2>& values) {
    std::string line;
    int stat = UNDEFINED_ERR_;
    ED::GetFullBufferLine(Me.ObjEnterData, LineNumber, line, ED::LineLength, &stat);
    // The word count is checked before the numbers are read, so a line such as "3 4 5" is refused
    // instead of being taken as 3 and 4. A failed fetch of the line and unreadable numbers also
    // give false; the callers turn that into their own stop.
    if (stat != SUCCESS_ || ED::CountWords(line) != 2) return false;
    return ED::ReadFreeFormat(line, std::span<T>(values));
}

// A layer index of a layer line or an "LIBOX_" keyword must name a layer of
// the allocated bounds.
bool WithinLayers(const BoxDifObject& Me, int K) { return K >= Me.Size.KLB && K <= Me.Size.KUB; }

// A corner that lies outside the computed domain: its point, then the stop.
[[noreturn]] void OutOfBoundaries(const std::string& x, const std::string& y, int number) {
    // Both coordinates arrive already formatted, because index corners are printed as integers and
    // the other two kinds with four decimals.
    for (int n = 0; n < 5; ++n) WriteEmptyLine();
    WriteLine(Blanks(9) + "Point X = " + x + "Y = " + y + " out of boundaries.");
    WriteEmptyLine();
    Stop("SUBROUTINE ENTER1; module ModuleBoxDif. ERR0" + std::to_string(number));
}

bool InDomain(const BoxDifObject& Me, int I, int J) {
    return I >= Me.WorkSize.ILB && I <= Me.WorkSize.IUB && J >= Me.WorkSize.JLB && J <= Me.WorkSize.JUB;
}

// A number of boxes beyond what any array can be given is the failure of
// the arrays it sizes.
int BoxCount(long long count) {
    // The callers compute in long long, so the comparison sees the true value before it is
    // narrowed. For example, 50000 layers times 50000 polygons is 2500000000, above the int limit
    // of 2147483647, and stops here instead of wrapping.
    if (count > INT_MAX) {
        StopAllocation(AllocationStop::Plain("Subroutine AllocateBoxArrays; module ModuleBoxDif. ERR01."));
    }
    return static_cast<int>(count);
}

}  // namespace

// The stop of a corner list that holds no polygon (fewer than three corners).
[[noreturn]] void TooFewCorners() {
    for (int n = 0; n < 3; ++n) WriteEmptyLine();
    WriteLine(Blanks(9) + "A BOX with only two CORNERS has been detected");
    WriteLine(Blanks(9));
    WriteEmptyLine();
    Stop("SUBROUTINE ENTER1; module ModuleBoxDif. ERR04");
}

void ReadBoxData(BoxDifObject& Me, float Hmin) {
    int stat = UNDEFINED_ERR_;
    // FileName is stored padded with blanks, so it is trimmed before the file is opened.
    ED::ConstructEnterData(TrimRight(Me.FileName), Me.ObjEnterData, nullptr, 1, &stat);
    if (stat != SUCCESS_) ReadStop("ERR01.");

    // The block layout is tried first. Only a file without a single polygon block is counted again
    // by its numbered keywords, and the layout found here decides below which routine draws the
    // maps.
    CountNumberOfBoxes(Me, "<beginpolygon>", "<endpolygon>", "<<beginverticallayer>>", "<<endverticallayer>>");
    int NLAYERB = 1;
    if (Me.NumberOfBoxes2D > 0) {
        Me.FileLayout = KeywordLayout;
    } else {
        CountNumberOfBoxesOldVersion(Me, NLAYERB);
        if (Me.NumberOfBoxes2D <= 0) ReadStop("ERR06");
        Me.FileLayout = OldLayout;
    }

    int lines = 0;
    stat = UNDEFINED_ERR_;
    ED::GetBufferSize(Me.ObjEnterData, lines, &stat);
    if (stat != SUCCESS_) ReadStop("ERR02.");
    // An upper limit for stored corners: a corner takes one line of the file, and each polygon may
    // add one closing corner. Every polygon has at least one 3-D box, so the number of 3-D boxes
    // covers the closing ones. A file of 40 lines with 6 boxes gives 46.
    Me.MaxCorners = BoxCount(static_cast<long long>(lines) + Me.NumberOfBoxes3D);

    // The arrays can be allocated only now that the boxes are counted and MaxCorners is set.
    AllocateBoxArrays(Me);

    float value = NullReal;
    int found = 0;
    stat = UNDEFINED_ERR_;
    ED::GetData(value, Me.ObjEnterData, found, {.Keyword = "HMIN_BOX", .Client = Client}, &stat);
    if (stat != SUCCESS_) ReadStop("ERR03.");
    // The file's value wins over the argument: HMIN_BOX of 0.1 with an argument of 0.5 gives 0.1.
    // The argument counts only when the keyword is absent, and if it is NullReal as well the run
    // stops.
    if (found == 1) {
        Me.Hmin = value;
    } else if (Hmin == NullReal) {
        WriteEmptyLine();
        WriteLine("HMIN_BOX keyowrd was not found.");
        WriteLine("Box data file: ");
        WriteLine(Trim(Me.FileName));
        WriteLine("In this case Hmin must be among constructor arguments (StartBoxDif).");
        ReadStop("ERR08.");
    } else {
        Me.Hmin = Hmin;
    }

    stat = UNDEFINED_ERR_;
    // An absent keyword means no environment box. Construct may still replace this value with the
    // caller's argument after this function returns.
    ED::GetData(Me.ExternalFluxes, Me.ObjEnterData, found,
                {.Keyword = "CALC_EXTERNAL_FLUXES", .Default = false, .Client = Client}, &stat);
    if (stat != SUCCESS_) ReadStop("ERR09.");
    stat = UNDEFINED_ERR_;
    // Without TYPE the corners are read as cell indices. The value is not checked here; ENTER1
    // stops on an unknown type when it meets the first corner. It must be read before the maps are
    // drawn, since each corner is converted by it.
    ED::GetData(Me.CoordType, Me.ObjEnterData, found, {.Keyword = "TYPE", .Default = GridIndices, .Client = Client},
                &stat);
    if (stat != SUCCESS_) ReadStop("ERR04.");

    if (Me.FileLayout == KeywordLayout) {
        DISCRMAP3(Me, "<beginpolygon>", "<endpolygon>", "<<beginverticallayer>>", "<<endverticallayer>>",
                  "<<beginvertix>>", "<<endvertix>>");
    } else {
        DISCRMAP3OldVersion(Me, NLAYERB);
    }

    stat = UNDEFINED_ERR_;
    ED::KillEnterData(Me.ObjEnterData, &stat);
    if (stat != SUCCESS_) ReadStop("ERR05.");
}

void CountNumberOfBoxes(BoxDifObject& Me, std::string_view BeginPolygon, std::string_view EndPolygon,
                        std::string_view BeginLayers, std::string_view EndLayers) {
    auto fail = [](std::string_view code) {
        Stop("Subroutine CountNumberOfBoxes; Module ModuleBoxDif. " + std::string(code));
    };
    Me.NumberOfBoxes2D = 0;
    Me.NumberOfBoxes3D = 0;
    // The first search fills in the client number, and the later searches, rewinds and the unlock
    // all pass the same one.
    int client = 0;
    for (;;) {
        bool found = false;
        int stat = UNDEFINED_ERR_;
        ED::ExtractBlockFromBuffer(Me.ObjEnterData, client, BeginPolygon, EndPolygon, found, nullptr, nullptr, &stat);
        if (stat == BLOCK_END_ERR_) {
            WriteEmptyLine();
            WriteLine("Error calling ExtractBlockFromBuffer.");
            WriteLine("Returned error BLOCK_END_ERR_.");
            fail("ERR04");
        }
        if (stat != SUCCESS_) {
            WriteEmptyLine();
            WriteLine("Error calling ExtractBlockFromBuffer.");
            fail("ERR05");
        }
        // No further polygon block ends the count. The block lock is given back so that the buffer
        // can be searched again when the maps are drawn.
        if (!found) {
            stat = UNDEFINED_ERR_;
            ED::Block_Unlock(Me.ObjEnterData, client, &stat);
            if (stat != SUCCESS_) fail("ERR02");
            return;
        }
        ++Me.NumberOfBoxes2D;
        stat = UNDEFINED_ERR_;
        // The search for the polygon's layer block has to start at the top of the polygon block.
        ED::RewindBlock(Me.ObjEnterData, client, &stat);
        if (stat != SUCCESS_) fail("ERR91");
        int first = NullInt, last = NullInt;
        ED::ExtractBlockFromBlock(Me.ObjEnterData, client, BeginLayers, EndLayers, found, &first, &last);
        Me.NumberOfBoxes3D += found ? std::max(last - first - 1, 1) : 1;
    }
}

void CountNumberOfBoxesOldVersion(BoxDifObject& Me, int& NLAYERB) {
    auto fail = [](int number) {
        Stop("Subroutine CountNumberOfBoxesOldVersion; Module ModuleBoxDif. " + ErrText(number) + ".");
    };
    Me.NumberOfBoxes2D = 0;
    Me.NumberOfBoxes3D = 0;
    for (int n = 1;; ++n) {
        bool present = false;
        int found = 0;
        int stat = UNDEFINED_ERR_;
        // Polygons are the keywords "@1", "@2" and so on, and counting ends at the first one not
        // present. With "@1", "@2" and "@4" in the file the count is 2, and the last is not looked
        // at.
        const std::string keyword = std::string("@").append(std::to_string(n));
        ED::GetData(present, Me.ObjEnterData, found, {.Keyword = keyword}, &stat);
        if (stat != SUCCESS_) fail(1);
        if (!present) break;
        Me.NumberOfBoxes2D = n;
    }
    int found = 0;
    int stat = UNDEFINED_ERR_;
    ED::GetData(NLAYERB, Me.ObjEnterData, found, {.Keyword = "NLAYERB"}, &stat);
    if (stat != SUCCESS_) fail(2);
    // An absent NLAYERB means one layer; a given value below 1 stops. READ_VERT_BOXOldVersion can
    // therefore rely on at least one layer.
    if (found == 0) NLAYERB = 1;
    if (NLAYERB < 1) fail(3);
    // In this layout all polygons share the same layers, so 3 polygons with 4 layers give 12
    // boxes.
    Me.NumberOfBoxes3D = BoxCount(static_cast<long long>(NLAYERB) * Me.NumberOfBoxes2D);
}

// Rows are searched along YY and columns along XX, independently, so one index can be found while
// the other stays NullInt. Both arrays need a value one past the last working cell, because the
// upper side of cell i is line i + 1.
void FindBoxCell(const BoxDifObject& Me, float x, float y, int& J, int& I) {
    I = NullInt;
    for (int i = Me.WorkSize.ILB; i <= Me.WorkSize.IUB; ++i) {
        // The lower side belongs to the cell and the upper side does not, so a point on a shared
        // line falls in exactly one cell. With lines at 0, 10 and 20, the value 10 is in the
        // second cell and 20 is in neither.
        if (Me.YY(i) <= y && y < Me.YY(i + 1)) {
            I = i;
            break;
        }
    }
    J = NullInt;
    for (int j = Me.WorkSize.JLB; j <= Me.WorkSize.JUB; ++j) {
        if (Me.XX(j) <= x && x < Me.XX(j + 1)) {
            J = j;
            break;
        }
    }
}

// Moves the point to the grid's origin and turns it by GridAngle, given in degrees. At 90 degrees,
// an offset of (3, 4) becomes (-4, 3). The results replace x and y, so a later out-of-boundaries
// message prints the turned point, not the one in the file.
void FindBoxCellRotated(const BoxDifObject& Me, float& x, float& y, int& J, int& I) {
    const float a = Me.GridAngle * std::numbers::pi_v<float> / 180.0f;
    const float dx = x - Me.OriginX;
    const float dy = y - Me.OriginY;
    // Both formulas need the original offsets, which is why dx and dy are kept apart from x,
    // overwritten here before y is computed.
    x = dx * std::cos(a) - dy * std::sin(a);
    y = dx * std::sin(a) + dy * std::cos(a);
    FindBoxCell(Me, x, y, J, I);
}

// Handles one corner line and carries its state in Work: the corner count and the previous and
// first corners. The lines of a polygon must come in order, from FirstLine + 1 to LastLine - 1,
// with the count and previous corner set up beforehand.
void ENTER1(BoxDifObject& Me, int LineNumber, int FirstLine, int LastLine, BoxMapWork& Work) {
    std::array<float, 2> xy{};
    if (!ReadPair(Me, LineNumber, xy)) Stop("Subroutine ENTER1; Module ModuleBoxDif. ERR05.");
    float x = xy[0];
    float y = xy[1];
    int I = NullInt, J = NullInt;
    switch (Me.CoordType) {
        case GridIndices:
            // The file gives the column first and the row second, so x becomes J and y becomes I.
            J = SaturatingInt(x);
            I = SaturatingInt(y);
            if (!InDomain(Me, I, J)) OutOfBoundaries(FormatI(J, 3), FormatI(I, 3), 1);
            break;
        case GridFrame:
            FindBoxCell(Me, x, y, J, I);
            if (!InDomain(Me, I, J)) OutOfBoundaries(FormatF(x, 9, 4), FormatF(y, 9, 4), 2);
            break;
        case WorldCoordinates:
            FindBoxCellRotated(Me, x, y, J, I);
            if (!InDomain(Me, I, J)) OutOfBoundaries(FormatF(x, 9, 4), FormatF(y, 9, 4), 3);
            break;
        default:
            WriteEmptyLine();
            WriteLine("Error in Grid coordinate type.");
            Stop("SUBROUTINE ENTER1; module ModuleBoxDif. ERR03");
    }
    // The first corner is kept so that the polygon can be closed on its last line.
    if (LineNumber == FirstLine + 1) {
        Work.FirstCornerI = I;
        Work.FirstCornerJ = J;
    }
    auto append = [&](int i, int j) {
        ++Work.CornerCount;
        Work.CornerJ(Work.CornerCount) = j;
        Work.CornerI(Work.CornerCount) = i;
        Work.PreviousCornerI = i;
        Work.PreviousCornerJ = j;
    };
    // A corner in the same cell as the one before adds nothing to the outline and is skipped. With
    // coordinates this happens when two neighbouring points fall into one grid cell.
    if (I != Work.PreviousCornerI || J != Work.PreviousCornerJ) append(I, J);
    if (LineNumber == LastLine - 1) {
        // Closes the outline unless the file already repeats the first corner at the end. A, B, C
        // is stored as A, B, C, A.
        if (Work.PreviousCornerI != Work.FirstCornerI || Work.PreviousCornerJ != Work.FirstCornerJ)
            append(Work.FirstCornerI, Work.FirstCornerJ);
        // A closed triangle has four stored corners, so fewer cannot enclose anything: A, B closed
        // to A, B, A has three and stops. Skipped repeats do not count, so several points within
        // two cells stop as well.
        if (Work.CornerCount < 4) TooFewCorners();
    }
}

void READ_VERT_BOX(BoxDifObject& Me, BoxMapWork& Work, int ClientNumber, std::string_view BeginLayers,
                   std::string_view EndLayers) {
    auto fail = [](std::string_view code) { Stop("Subroutine READ_VERT_BOX; Module ModuleBoxDif. " + std::string(code)); };
    // A K that no layer range covers keeps NullInt in LayerOfK, which marks it as belonging to no
    // layer.
    Work.LayerOfK.Fill(NullInt);
    Work.LayerFirstK.Fill(NullInt);
    Work.LayerLastK.Fill(NullInt);
    int stat = UNDEFINED_ERR_;
    ED::RewindBlock(Me.ObjEnterData, ClientNumber, &stat);
    if (stat != SUCCESS_) fail("ERR91");
    bool found = false;
    int first = NullInt, last = NullInt;
    ED::ExtractBlockFromBlock(Me.ObjEnterData, ClientNumber, BeginLayers, EndLayers, found, &first, &last);
    Work.LayerCount = 0;
    if (found) {
        for (int line = first + 1; line <= last - 1; ++line) {
            ++Work.LayerCount;
            std::array<int, 2> range{};
            if (!ReadPair(Me, line, range)) fail("ERR01.");
            // Both ends are checked against the allocated bounds because they index LayerOfK in
            // the last loop.
            if (!WithinLayers(Me, range[0]) || !WithinLayers(Me, range[1])) fail("ERR02.");
            Work.LayerFirstK(Work.LayerCount) = range[0];
            Work.LayerLastK(Work.LayerCount) = range[1];
        }
    }
    // Without a layer block, or with an empty one, the box spans the working depth as a single
    // layer. This matches the one box that CountNumberOfBoxes counts in the same case.
    if (Work.LayerCount == 0) {
        Work.LayerCount = 1;
        Work.LayerFirstK(1) = Me.WorkSize.KLB;
        Work.LayerLastK(1) = Me.WorkSize.KUB;
    }
    // Ranges are applied in file order, so a K named twice keeps the later one: with 1 to 5 and
    // then 5 to 8, K = 5 is in layer 2. A range whose first K is larger than its second marks
    // nothing.
    for (int n = 1; n <= Work.LayerCount; ++n)
        for (int K = Work.LayerFirstK(n); K <= Work.LayerLastK(n); ++K) Work.LayerOfK(K) = n;
}

void READ_VERT_BOXOldVersion(BoxDifObject& Me, BoxMapWork& Work, int NLAYERB) {
    auto fail = [](int number) {
        Stop("Subroutine READ_VERT_BOXOldVersion; Module ModuleBoxDif. " + ErrText(number) + ".");
    };
    Work.LayerOfK.Fill(NullInt);
    Work.LayerFirstK.Fill(NullInt);
    Work.LayerLastK.Fill(NullInt);
    bool anyFound = false;
    for (int n = 1; n <= NLAYERB; ++n) {
        std::array<int, 2> range{};
        int found = 0;
        int stat = UNDEFINED_ERR_;
        ED::GetData(std::span<int>(range), Me.ObjEnterData, found, {.Keyword = "LIBOX_" + std::to_string(n)}, &stat);
        // An absent keyword is dealt with before the status is tested. With several layers each
        // "LIBOX_" keyword is required and its absence stops; with a single layer it may be left
        // out and the working depth is used.
        if (found == 0) {
            if (NLAYERB > 1) {
                const std::string ten = Blanks(10);
                WriteLine(Blanks(9) + "A T E N C A O:" + ten +
                          "Nao foi definido os limites superiores da divisao VERTICAL" + ten +
                          "das caixas \"LSUP(I)\" ...!!!" + ten + "Verifique o ficheiro de dados DAS PARTICULAS...!!!");
                fail(2);
            }
            Work.LayerFirstK(n) = Me.WorkSize.KLB;
            Work.LayerLastK(n) = Me.WorkSize.KUB;
            continue;
        }
        if (stat != SUCCESS_) fail(1);
        // As in READ_VERT_BOX, both ends must be inside the allocated bounds before they serve as
        // indices of LayerOfK.
        if (!WithinLayers(Me, range[0]) || !WithinLayers(Me, range[1])) fail(3);
        anyFound = true;
        Work.LayerFirstK(n) = range[0];
        Work.LayerLastK(n) = range[1];
    }
    if (!anyFound) {
        Work.LayerFirstK(1) = Me.WorkSize.KLB;
        Work.LayerLastK(1) = Me.WorkSize.KUB;
    }
    // Where ranges overlap, the layer with the higher number wins, because it is written last.
    for (int n = 1; n <= NLAYERB; ++n)
        for (int K = Work.LayerFirstK(n); K <= Work.LayerLastK(n); ++K) Work.LayerOfK(K) = n;
}

}  // namespace ModuleBoxDif
