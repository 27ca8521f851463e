// ModuleBathymetry: the readers of the older bathymetry layouts (three
// unformatted record layouts and one text layout) and their console dialogue.
#include "grid/Bathymetry.h"

#include "foundation/Allocate.h"
#include "foundation/EnterDataBlocks.h"
#include "foundation/EnterDataErrors.h"
#include "foundation/EnterDataReader.h"
#include "foundation/Format.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "foundation/ConsoleInput.h"
#include "grid/GridInternal.h"
#include "platform/FileUnits.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace ModuleBathymetry {

using namespace tidra;
namespace ED = ModuleEnterData;

namespace {

// A line of text placed in the given console column.
void WriteAt(int column, std::string_view text) { WriteLine(std::string(static_cast<std::size_t>(column - 2), ' ').append(text)); }

// The question a missing or wrong answer names: the prompt without its " : ".
std::string Asked(std::string_view prompt) {
    // Trims, drops one closing colon and trims again, so "Qual a Latitude Media (grau) ? : " is
    // named as "Qual a Latitude Media (grau) ?".
    std::string t = TrimRight(prompt);
    if (!t.empty() && t.back() == ':') t.pop_back();
    return TrimRight(t);
}

// The numbered stop texts of one reader.
struct ReaderStops {
    // Also picks the file form in OpenDataFile, which compares it with "LEBAT_FRM", so the
    // spelling matters beyond the message texts.
    std::string Reader;
    std::string Close, NewUnit, OpenEnd;  // stops A, B and C
    // With 10 the three arrays stop with ERR10, ERR11 and ERR12. LEBAT_FRM raises it to 13 before
    // it reads the head a second time, so those creations would stop with ERR13 to ERR15.
    int CreateBase = 10;                  // creating Bathymetry, XX, YY: CreateBase, +1, +2

    // k is 0 for Bathymetry, 1 for XX and 2 for YY, in the order SetGridSize creates them.
    std::string Create(int k) const {
        return "Subroutine " + Reader + "; Module ModuleBathymetry. ERR" + std::to_string(CreateBase + k) + ".";
    }
};

// LEBAT2 and LEBAT_FRM have their texts spelled out because their capitals, final period or
// numbers differ from the pattern that serves the other readers.
ReaderStops StopsOf(const std::string& reader) {
    if (reader == "LEBAT2")
        return {reader, "SUBROUTINE LEBAT2; Module ModuleBathymetry. ERR13",
                "SUBROUTINE LEBAT2; Module ModuleBathymetry. ERR14", "SUBROUTINE LEBAT2; Module ModuleBathymetry. ERR15"};
    if (reader == "LEBAT_FRM")
        return {reader, "SUBROUTINE LEBAT_FRM; Module ModuleBathymetry. ERR33",
                "SUBROUTINE LEBAT_FRM; Module ModuleBathymetry. ERR34",
                "SUBROUTINE LEBAT_FRM; Module ModuleBathymetry. ERR35"};
    const std::string head = "Subroutine " + reader + "; Module ModuleBathymetry. ERR";
    return {reader, head + "13.", head + "14.", head + "15."};
}

// Opens the object's file on a new unit for reading, closing the unit that
// holds it open first. False when the opening fails (the layout is rejected).
bool OpenDataFile(BathymetryInstance& b, const ReaderStops& stops) {
    const std::string path = TrimRight(b.FileName);
    int stat = 0;
    int held = 0;
    // A reader that rejects the file leaves it open on its unit, so the next reader tried meets it
    // here and must release that unit before it opens the file in its own form.
    if (platform::IsFileOpen(path, &held)) {
        ED::UnitsManager(held, 0, &stat);
        if (stat != SUCCESS_) Stop(stops.Close);
        // Cleared at once, so the object does not keep the number of a released unit if the
        // request for a new one stops.
        b.Unit = NullInt;
    }
    int unit = 0;
    ED::UnitsManager(unit, 1, &stat);
    if (stat != SUCCESS_) Stop(stops.NewUnit);
    // Stored before the opening is tried, so Unit holds the new number even when this function
    // answers false.
    b.Unit = unit;
    // The text layout is read line by line, the binary layouts by records.
    const platform::FileForm form =
        stops.Reader == "LEBAT_FRM" ? platform::FileForm::Formatted : platform::FileForm::Unformatted;
    if (!platform::OpenUnit(unit, path, platform::FileStatus::Old, platform::FileAction::Read, false, form))
        return false;
    platform::RewindUnit(unit);
    return true;
}

// Sets the grid to IMAX rows and JMAX columns, keeping the arrays when the
// size is unchanged; new arrays are filled with the real null.
void SetGridSize(BathymetryInstance& b, int IMAX, int JMAX, const ReaderStops& stops) {
    // A grid of 10 rows and 20 columns gets a work size of 1..10 by 1..20 and a size of 0..11 by
    // 0..21. The tests against INT_MAX keep the added 1 from overflowing; such sizes stop further
    // down.
    const Size2D work{1, IMAX, 1, JMAX};
    const Size2D size{0, IMAX + (IMAX < INT_MAX ? 1 : 0), 0, JMAX + (JMAX < INT_MAX ? 1 : 0)};
    // When LEBAT_FRM reads the head again and finds the same size, this return keeps the arrays
    // and whatever they already hold.
    if (b.Size == size && b.WorkSize == work && b.Bathymetry.Allocated() && b.XX.Allocated() && b.YY.Allocated())
        return;
    b.WorkSize = work;
    b.Size = size;
    b.Bathymetry.Deallocate();
    b.XX.Deallocate();
    b.YY.Deallocate();
    // Sizes too near the integer limit cannot be held.
    if (IMAX > INT_MAX - 2 || JMAX > INT_MAX - 2) Stop(stops.Create(0));
    // For 10 rows and 20 columns the depths span 1..11 by 1..21, XX spans 1..22 and YY spans
    // 1..12. The readers here fill depths up to IMAX and JMAX and lines up to one more, so the
    // surplus elements keep the null.
    AllocateOrStop(b.Bathymetry, Bounds<2>{{1, 1}, {IMAX + 1, JMAX + 1}}, NullReal,
                   AllocationStop::Plain(stops.Create(0)));
    AllocateOrStop(b.XX, Bounds<1>{{1}, {JMAX + 2}}, NullReal, AllocationStop::Plain(stops.Create(1)));
    AllocateOrStop(b.YY, Bounds<1>{{1}, {IMAX + 2}}, NullReal, AllocationStop::Plain(stops.Create(2)));
}

// Widened before the product, so a grid of 50000 by 50000 gives 2500000000 instead of overflowing
// an int. A size of 0 or below counts as no cells.
long long Cells(int IMAX, int JMAX) { return IMAX > 0 && JMAX > 0 ? static_cast<long long>(IMAX) * JMAX : 0; }

// ---------------------------------------------------------------------------
// Framed records: a 4-byte little-endian length n, n bytes, n again. A reader
// takes what it needs from the start of the data and skips the rest.

std::int32_t Int32At(const unsigned char* p) {
    // Built by shifts, so the result does not depend on the byte order of the machine: the bytes
    // 20 3 0 0 give 20 + 3 * 256 = 788. The bits are then copied into the signed type, which keeps
    // negative values.
    const std::uint32_t u = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                            std::uint32_t(p[3]) << 24;
    std::int32_t v;
    std::memcpy(&v, &u, 4);
    return v;
}

// Reuses the integer's byte order and copies the bits, since a numeric conversion would change the
// value.
float Real4At(const unsigned char* p) {
    const std::int32_t i = Int32At(p);
    float v;
    std::memcpy(&v, &i, 4);
    return v;
}

// One framed record read in sequence: the constructor takes the opening length, Take consumes
// data, and Finish must come last to leave the unit at the next record. A failure sticks in ok_,
// so later calls answer false without reading.
class Record {
public:
    explicit Record(int unit) : unit_(unit) {
        unsigned char head[4];
        ok_ = platform::ReadUnitBytes(unit, head, 4);
        if (ok_) {
            const std::int32_t n = Int32At(head);
            // A negative length is refused here, since cast to an unsigned size it would become
            // huge and let Take run past the record.
            ok_ = n >= 0;
            length_ = ok_ ? static_cast<std::size_t>(n) : 0;
        }
    }

    // Takes the next count bytes of the record's data.
    bool Take(void* data, std::size_t count) {
        // used_ never exceeds length_ while ok_ holds, so the subtraction cannot wrap. Asking for
        // more than the record has left fails before any byte is read, which is how a file of
        // another layout is often recognised.
        ok_ = ok_ && count <= length_ - used_ && (count == 0 || platform::ReadUnitBytes(unit_, data, count));
        if (ok_) used_ += count;
        return ok_;
    }

    // Skips the rest of the data and checks the closing length.
    bool Finish() {
        unsigned char skip[4096];
        // A failed read ends the loop through ok_, even though used_ has moved on by then.
        while (ok_ && used_ < length_) {
            const std::size_t n = std::min(sizeof skip, length_ - used_);
            ok_ = platform::ReadUnitBytes(unit_, skip, n);
            used_ += n;
        }
        unsigned char tail[4];
        // The closing length must repeat the opening one; a mismatch means the bytes were not a
        // framed record, and the caller sees a failed read.
        ok_ = ok_ && platform::ReadUnitBytes(unit_, tail, 4) && Int32At(tail) == static_cast<std::int32_t>(length_);
        return ok_;
    }

private:
    int unit_;
    bool ok_ = false;
    std::size_t length_ = 0, used_ = 0;
};

// Reads count 4-byte values of one record, handing the k-th to Store(k, bytes).
template <class StoreF>
bool ReadValuesRecord(int unit, long long count, StoreF&& Store) {
    // Works in chunks of 1024 values, so 2500 values arrive as 1024, 1024 and 452. Values are
    // stored as they come, before Finish has checked the record, so a false answer can leave the
    // target partly filled. With a count of 0 the record is still read through to its end.
    Record r(unit);
    unsigned char chunk[4 * 1024];
    long long k = 0;
    while (k < count) {
        const long long n = std::min<long long>(count - k, sizeof chunk / 4);
        if (!r.Take(chunk, static_cast<std::size_t>(n) * 4)) return false;
        for (long long m = 0; m < n; ++m) Store(k + m, chunk + 4 * m);
        k += n;
    }
    return r.Finish();
}

bool ReadTextRecord(int unit, std::string& text) {
    Record r(unit);
    char buffer[PathLength];
    // A record shorter than 128 bytes fails and a longer one has its surplus skipped. The text is
    // assigned only after the whole record has checked out, so the caller's string is untouched on
    // failure.
    if (!r.Take(buffer, PathLength) || !r.Finish()) return false;
    text.assign(buffer, PathLength);
    return true;
}

bool ReadInts(int unit, std::span<int> values) {
    return ReadValuesRecord(unit, static_cast<long long>(values.size()),
                            [&](long long k, const unsigned char* p) { values[k] = Int32At(p); });
}

bool ReadReals(int unit, std::span<float> values) {
    return ReadValuesRecord(unit, static_cast<long long>(values.size()),
                            [&](long long k, const unsigned char* p) { values[k] = Real4At(p); });
}

bool ReadDepthsRecord(BathymetryInstance& b, int IMAX, int JMAX) {
    // Keeps the divisor below at 1 or more when there are no columns; Cells is 0 in that case, so
    // no value is stored.
    const long long cols = JMAX > 0 ? JMAX : 1;
    return ReadValuesRecord(b.Unit, Cells(IMAX, JMAX), [&](long long k, const unsigned char* p) {
        // Depths come row by row with the column running fastest: with 20 columns, value k = 45
        // goes to row 1 + 45 / 20 = 3 and column 1 + 45 % 20 = 6.
        b.Bathymetry(static_cast<int>(1 + k / cols), static_cast<int>(1 + k % cols)) = Real4At(p);
    });
}

bool ReadLinesRecord(int unit, Array1D<float>& line, int count) {
    // A size of 0 or below in the file can make the count negative, which is taken as an empty
    // list.
    return ReadValuesRecord(unit, std::max(count, 0),
                            [&](long long k, const unsigned char* p) { line(static_cast<int>(1 + k)) = Real4At(p); });
}

// Stops with the input-error text of a record that must be there.
void Must(bool read, std::string_view what, const BathymetryInstance& b) {
    // Used once a reader has accepted the layout: from then on a bad record stops the run, where
    // an earlier one only sends the file to another reader.
    if (!read) Stop(InputErrorText(what, TrimRight(b.FileName)));
}

// ---------------------------------------------------------------------------
// The console dialogue.

void Notice() {
    for (int n = 0; n < 6; ++n) WriteEmptyLine();
    WriteAt(10, "A T E N C A O  !!!");
    WriteEmptyLine();
    WriteAt(10, "A forma de ler a batimetria foi modificada ...");
    WriteEmptyLine();
    WriteAt(10, "Forneca os dados em falta que lhe  sao pedidos");
    WriteAt(10, "em seguida. Com eles sera criado uma nova File");
    WriteAt(10, "com extensao .new que devera adoptar de futuro");
    WriteAt(10, "como File de defeito ...");
    WriteEmptyLine();
    WriteAt(10, "Carregue numa Tecla para CONTINUAR ...");
    // Holds the dialogue until the user answers, so the notice is seen before the questions that
    // follow it.
    WaitForAnswer("Carregue numa Tecla para CONTINUAR ...");
}

template <class T>
void Ask(std::string_view prompt, T& value) {
    WriteEmptyLine();
    WriteEmptyLine();
    WriteAt(15, prompt);
    // The answer goes straight into the caller's variable, and the cleaned prompt names the
    // question if the answer is missing or wrong.
    ReadAnswer(std::span<T>(&value, 1), Asked(prompt));
}

// The three questions; the zone prompt's blanks differ between readers.
void Questions(BathymetryInstance& b, bool wideZonePrompt) {
    // Zone, latitude and longitude are asked in this fixed order, which prepared console input has
    // to follow.
    Ask(wideZonePrompt ? "Qual a Zona do Sistema UTM_  ? : " : "Qual a Zona do Sistema UTM_ ?  : ", b.Zone);
    Ask("Qual a Latitude Media (grau) ? : ", b.Latitude);
    Ask("Qual a Longitude Media(grau) ? : ", b.Longitude);
}

// The LEBAT2 warning of a pair of grid lines closer than 0.1.
void SpacingWarning(std::string_view name, int k) {
    const std::string n(name);
    WriteEmptyLine();
    WriteEmptyLine();
    WriteAt(10, "Erro na leitura do vector " + n + " na LEBAT2");
    WriteAt(10, "A coordenada " + n + "(" + FormatI(k, 3) + "difere menos que 0.1");
    WriteAt(10, "da " + n + "(" + FormatI(k - 1, 3) + ")");
    WriteEmptyLine();
    WriteEmptyLine();
    // Besides the console text, the finding is reported as a warning, so reading goes on with the
    // lines as they are.
    ED::ReportError(ED::WARNING, ED::KEYWORD,
                    "The grid line " + n + "(" + std::to_string(k) + ") is less than 0.1 from " + n + "(" +
                        std::to_string(k - 1) + ")");
}

void CheckSpacing(const Array1D<float>& line, int last, std::string_view name) {
    for (int k = 2; k <= last; ++k) {
        // The difference is signed, so a line that falls back is reported too: 5.0 after 7.0 gives
        // -2.0, which is below 0.1. ToKeywordLayout is stricter about such lines and stops on
        // them.
        const float d = line(k) - line(k - 1);
        if (d < 0.1f) SpacingWarning(name, k);
    }
}

// How many values a line holds before its first word that is not a number.
int LeadingNumbers(const std::string& line) {
    // Words are split at blanks, commas and tabs and each is tried as one real. "0.0, 0.0 29"
    // gives 3, "0.0 0.0 text 5" gives 2, and a blank line gives 0.
    int n = 0;
    std::size_t pos = 0;
    while (pos < line.size()) {
        while (pos < line.size() && (line[pos] == ' ' || line[pos] == ',' || line[pos] == '\t')) ++pos;
        const std::size_t start = pos;
        while (pos < line.size() && line[pos] != ' ' && line[pos] != ',' && line[pos] != '\t') ++pos;
        // An empty word means that just separators were left at the end of the line.
        if (pos == start) break;
        float v = 0.0f;
        if (!ED::ReadFreeFormat(std::string_view(line).substr(start, pos - start), std::span<float>(&v, 1))) break;
        ++n;
    }
    return n;
}

// Rejects the layout.
void Reject(bool& ReadOK, bool& OldFormat) {
    // Sets both flags, so a caller's earlier OldFormat does not survive a rejection. The unit and
    // any head values already stored in the object stay as they are.
    ReadOK = false;
    OldFormat = false;
}

// Reads the records LEBAT1 and LEBAT2 share at their start; false rejects.
bool ReadHead(BathymetryInstance& b, const ReaderStops& stops, int& IMAX, int& JMAX) {
    // Each part goes into the object as soon as its record has been read, so a rejection further
    // on leaves the new comments or grid size behind for the next reader to overwrite.
    if (!OpenDataFile(b, stops)) return false;
    std::string c1, c2;
    if (!ReadTextRecord(b.Unit, c1)) return false;
    b.Comment1 = c1;
    if (!ReadTextRecord(b.Unit, c2)) return false;
    b.Comment2 = c2;
    std::array<int, 2> size{};
    if (!ReadInts(b.Unit, size)) return false;
    IMAX = size[0];
    JMAX = size[1];
    // Must come before the depths are read, since ReadDepthsRecord stores straight into the array
    // sized here.
    SetGridSize(b, IMAX, JMAX, stops);
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// An object of an older layout, as the keyword layout holds it.

void ToKeywordLayout(BathymetryInstance& b) {
    // Changes the object in place and stops on what it cannot convert. The order matters: values
    // are proved finite before the lines are compared, because a comparison with a NaN is false
    // and would be reported as a line that does not increase.
    const std::string path = TrimRight(b.FileName);
    int gridCoordinates = 0;
    GetCoordTypeList(nullptr, nullptr, nullptr, nullptr, &gridCoordinates);
    // The older layouts use 0 for grid coordinates, as the menu in LEBAT0 shows, while the codes
    // of the keyword layout start at 1.
    if (b.CoordType == 0) b.CoordType = gridCoordinates;
    if (b.CoordType < 1 || b.CoordType > 6) RefuseCoordType(path, b.CoordType);

    auto finite = [&](float value, std::string_view what) {
        // Catches both NaN and the infinities.
        if (std::isfinite(value)) return;
        WriteEmptyLine();
        WriteLine("Bathymetry data file: ");
        WriteLine(path);
        WriteLine(std::string(what) + " is not a number the keyword layout can hold.");
        Stop("SUBROUTINE LEBATIM33; Module ModuleBathymetry. ERR98.");
    };
    finite(b.OriginX, "The origin X");
    finite(b.OriginY, "The origin Y");
    finite(b.GridAngle, "The grid angle");
    finite(b.Latitude, "The latitude");
    finite(b.Longitude, "The longitude");
    const Size2D& w = b.WorkSize;
    // Checks the work cells alone; row IUB + 1 and column JUB + 1 are outside what the older
    // readers fill.
    for (int i = w.ILB; i <= w.IUB; ++i)
        for (int j = w.JLB; j <= w.JUB; ++j) finite(b.Bathymetry(i, j), "A depth");
    // n cells are bounded by n + 1 lines, hence one index more than for the depths.
    for (int j = w.JLB; j <= w.JUB + 1; ++j) finite(b.XX(j), "A grid line XX");
    for (int i = w.ILB; i <= w.IUB + 1; ++i) finite(b.YY(i), "A grid line YY");
    // Lines that do not increase leave a column or row of no width (or one
    // below 0), which no step can compute and the keyword layout refuses.
    auto increasing = [&](const Array1D<float>& lines, int first, int last, std::string_view name,
                          std::string_view cell) {
        for (int k = first + 1; k <= last; ++k) {
            if (lines(k) > lines(k - 1)) continue;
            WriteEmptyLine();
            WriteLine("Bathymetry data file: ");
            WriteLine(path);
            WriteLine("The grid line " + std::string(name) + " " + std::to_string(k - first + 1) + ", " +
                      tidra::ShortestReal4(lines(k)) + ", is not above the one before it, " + tidra::ShortestReal4(lines(k - 1)) +
                      ": the lines of " + std::string(name) + " must increase, or " + std::string(cell) + " " +
                      std::to_string(k - 1) + " has " + (lines(k) == lines(k - 1) ? "no width." : "a width below 0."));
            Stop("SUBROUTINE LEBATIM33; Module ModuleBathymetry. ERR97.");
        }
    };
    increasing(b.XX, w.JLB, w.JUB + 1, "XX", "column");
    increasing(b.YY, w.ILB, w.IUB + 1, "YY", "row");

    // The comments become the two head lines, free text that the keyword
    // reader must pass over: a line break in one would start another line,
    // and one it would stop on (its colon last) or take for a keyword line or
    // a block marker of the layout is written in double quotes.
    static constexpr std::string_view taken[] = {
        "ILB_IUB",   "JLB_JUB",          "COORD_TIP",        "ZONE",           "ORIGIN",
        "LATITUDE",  "LONGITUDE",        "GRID_ANGLE",       "<BeginBathymetry>", "<EndBathymetry>",
        "<BeginXX>", "<EndXX>",          "<BeginYY>",        "<EndYY>",        "<BeginTopography>",
        "<EndTopography>"};
    for (std::string* comment : {&b.Comment1, &b.Comment2}) {
        // One blank for each line break keeps the comment at its padded length.
        std::replace(comment->begin(), comment->end(), '\n', ' ');
        const std::string text = Trim(*comment);
        const int position = ED::detail::ScanPosition(text);
        // A negative position marks text the keyword scan would stop on, and it also keeps KeyOf
        // from being called with that position below.
        bool quoted = position < 0;
        for (std::string_view key : taken)
            if (!quoted && ED::detail::KeyOf(text, position) == key) quoted = true;
        // At most 126 characters of the text are kept, so that with both quotes it fits in 128 and
        // the final cut cannot remove the closing quote.
        if (quoted) *comment = CutPad(std::string("\"").append(text, 0, PathLength - 2).append("\""), PathLength);
    }
}

// ---------------------------------------------------------------------------
// Unformatted layouts.

void LEBAT1(BathymetryHandle ObjBathymetry, bool& ReadOK, bool& OldFormat) {
    BathymetryInstance& b = *ObjBathymetry;
    const ReaderStops stops = StopsOf("LEBAT1");
    ReadOK = true;
    int IMAX = 0, JMAX = 0;
    // Here the depths follow the size directly, which tells this layout from that of LEBAT2. On a
    // grid of 10 by 20 the depths need 800 bytes, so a 4-byte coordinate-type record in that place
    // fails and the file is rejected. Past this line bad records stop instead.
    if (!ReadHead(b, stops, IMAX, JMAX) || !ReadDepthsRecord(b, IMAX, JMAX)) return Reject(ReadOK, OldFormat);

    Must(ReadInts(b.Unit, std::span<int>(&b.CoordType, 1)), "CoordType", b);
    std::array<float, 2> origin{};
    Must(ReadReals(b.Unit, origin), "OriginX, OriginY", b);
    b.OriginX = origin[0];
    b.OriginY = origin[1];
    Must(ReadReals(b.Unit, std::span<float>(&b.GridAngle, 1)), "GridAngle", b);
    // One line more than there are columns, and likewise for the rows below, so that the last cell
    // has its far edge.
    Must(ReadLinesRecord(b.Unit, b.XX, JMAX + 1), "XX", b);
    Must(ReadLinesRecord(b.Unit, b.YY, IMAX + 1), "YY", b);

    OldFormat = true;
    Notice();
    Questions(b, false);
}

void LEBAT2(BathymetryHandle ObjBathymetry, bool& ReadOK, bool& OldFormat) {
    BathymetryInstance& b = *ObjBathymetry;
    const ReaderStops stops = StopsOf("LEBAT2");
    ReadOK = true;
    int IMAX = 0, JMAX = 0;
    if (!ReadHead(b, stops, IMAX, JMAX)) return Reject(ReadOK, OldFormat);
    // The type, origin and angle are read into locals first, so a failed record leaves the
    // object's own values alone.
    int coordType = 0;
    if (!ReadInts(b.Unit, std::span<int>(&coordType, 1))) return Reject(ReadOK, OldFormat);
    b.CoordType = coordType;
    std::array<float, 2> origin{};
    if (!ReadReals(b.Unit, origin)) return Reject(ReadOK, OldFormat);
    b.OriginX = origin[0];
    b.OriginY = origin[1];
    float angle = 0.0f;
    if (!ReadReals(b.Unit, std::span<float>(&angle, 1))) return Reject(ReadOK, OldFormat);
    b.GridAngle = angle;
    // The last record that can still reject the file: in this layout the depths come after the
    // type, origin and angle.
    if (!ReadDepthsRecord(b, IMAX, JMAX)) return Reject(ReadOK, OldFormat);

    Must(ReadLinesRecord(b.Unit, b.XX, JMAX + 1), "XX", b);
    Must(ReadLinesRecord(b.Unit, b.YY, IMAX + 1), "YY", b);
    // Runs after both lists are in and before the dialogue, so any warnings appear ahead of the
    // questions.
    CheckSpacing(b.YY, IMAX + 1, "YY");
    CheckSpacing(b.XX, JMAX + 1, "XX");

    OldFormat = true;
    Notice();
    Questions(b, true);
}

void LEBAT0(BathymetryHandle ObjBathymetry, bool& ReadOK, bool& OldFormat, int IMAX, int JMAX) {
    BathymetryInstance& b = *ObjBathymetry;
    const ReaderStops stops = StopsOf("LEBAT0");
    ReadOK = true;
    // Opened before the grid size is tested, so the file is left open on Unit in both rejections
    // that follow.
    if (!OpenDataFile(b, stops)) return Reject(ReadOK, OldFormat);
    // Without a grid size there is no layout to read.
    if (IMAX <= 0 || JMAX <= 0) return Reject(ReadOK, OldFormat);
    SetGridSize(b, IMAX, JMAX, stops);
    // With no head to check, the layout is recognised by its first record alone, which must hold
    // at least IMAX * JMAX values. A 128-byte comment record fails for a grid of 10 by 20, which
    // needs 800 bytes.
    if (!ReadDepthsRecord(b, IMAX, JMAX)) return Reject(ReadOK, OldFormat);

    OldFormat = true;
    Notice();
    Questions(b, false);

    // Grid lines: two steps, or the name of a file holding them.
    const std::string spacingPrompt = "Passo espacial (DX,DY)/ficheiro de coordenadas : ";
    WriteAt(10, spacingPrompt);
    std::array<float, 2> step{};
    const FreeRead answer = ReadFree(ConsoleSource(), std::span<float>(step));
    if (answer == FreeRead::End) Stop("Missing answer: " + Asked(spacingPrompt));
    // Two numbers are taken as the steps DX and DY; any other answer except the end of input leads
    // to the file name.
    if (answer == FreeRead::Ok) {
        b.XX(1) = 0.0f;
        // Lines start at 0 and add one step each: a step of 50 with 3 columns gives 0, 50, 100 and
        // 150, the last being the far edge of column 3.
        for (int j = 2; j <= JMAX + 1; ++j) b.XX(j) = b.XX(j - 1) + step[0];
        b.YY(1) = 0.0f;
        for (int i = 2; i <= IMAX + 1; ++i) b.YY(i) = b.YY(i - 1) + step[1];
    } else {
        std::string name;
        if (!ReadConsoleLine(name)) Stop("Missing answer: " + Asked(spacingPrompt));
        // Cut to the path width, then trimmed; a name left empty is refused before any opening is
        // tried.
        name = Trim(CutPad(name, PathLength));
        int unit = 0, stat = 0;
        ED::UnitsManager(unit, 1, &stat);
        if (stat != SUCCESS_) Stop("Subroutine LEBAT0; Module ModuleBathymetry. ERR15.");
        if (name.empty() || !platform::FileExists(name) ||
            !platform::OpenUnit(unit, name, platform::FileStatus::Old, platform::FileAction::Read))
            Stop("Subroutine LEBAT0; Module ModuleBathymetry. ERR17.");
        // Covers the two reads below, which may stop while the coordinates file is open. It is
        // released once they succeed, because UnitsManager then gives the unit back and it must
        // not be closed twice.
        ScopeExit closeOnStop([&] { platform::CloseUnit(unit); });
        const LineSource file = [unit](std::string& line) { return platform::ReadUnitLine(unit, line); };
        // Read into vectors first, so XX and YY change only when both lists are complete. The file
        // must give all JMAX + 1 values of XX before the IMAX + 1 of YY.
        std::vector<float> xx(static_cast<std::size_t>(JMAX) + 1), yy(static_cast<std::size_t>(IMAX) + 1);
        if (ReadFree(file, std::span<float>(xx)) != FreeRead::Ok) Stop(InputErrorText("XX", name));
        if (ReadFree(file, std::span<float>(yy)) != FreeRead::Ok) Stop(InputErrorText("YY", name));
        for (int j = 1; j <= JMAX + 1; ++j) b.XX(j) = xx[static_cast<std::size_t>(j - 1)];
        for (int i = 1; i <= IMAX + 1; ++i) b.YY(i) = yy[static_cast<std::size_t>(i - 1)];
        closeOnStop.Release();
        ED::UnitsManager(unit, 0, &stat);
        if (stat != SUCCESS_) Stop("Subroutine LEBAT0; Module ModuleBathymetry. ERR16.");
    }

    for (const char* line : {"Tipo de Coordenadas:", "    0 - Coordenadas da malha", "    1 - Coordenadas Geograficas",
                             "    2 - Coordenadas UTM_", "    3 - Coordenadas Militares Portuguesas",
                             "    4 - Coordenadas Geograficas - Terra esferica ", "OPCAO >>> "})
        WriteAt(10, line);
    // The answer is stored as given; ToKeywordLayout later turns 0 into the grid-coordinate code
    // and checks the range.
    ReadAnswer(std::span<int>(&b.CoordType, 1), "OPCAO >>>");
    const std::string originPrompt = "Origem da Malha (X,Y)     : ";
    WriteAt(10, originPrompt);
    std::array<float, 2> origin{};
    ReadAnswer(std::span<float>(origin), Asked(originPrompt));
    b.OriginX = origin[0];
    b.OriginY = origin[1];
    const std::string anglePrompt = "Angulo de rotacao (graus) : ";
    WriteAt(10, anglePrompt);
    ReadAnswer(std::span<float>(&b.GridAngle, 1), Asked(anglePrompt));

    // This layout carries no comments, so two fixed ones are supplied.
    b.Comment1 = CutPad("Ficheiro construido a partir de um formato antigo", PathLength);
    b.Comment2 = CutPad("Formato so com a batimetria.", PathLength);
}

// ---------------------------------------------------------------------------
// Formatted layout.

void LEBAT_FRM(BathymetryHandle ObjBathymetry, bool& ReadOK, bool& OldFormat) {
    BathymetryInstance& b = *ObjBathymetry;
    ReadOK = true;
    // Set at the start and left true even on a rejection, unlike in the binary readers, so ReadOK
    // has to be looked at first.
    OldFormat = true;
    ReaderStops stops = StopsOf("LEBAT_FRM");
    if (!OpenDataFile(b, stops)) {
        ReadOK = false;
        return;
    }
    const std::string path = TrimRight(b.FileName);
    const int unit = b.Unit;
    const LineSource file = [unit](std::string& line) { return platform::ReadUnitLine(unit, line); };
    auto reject = [&] { ReadOK = false; };
    // A read that may fail: the end of the file always stops.
    auto read = [&](FreeRead r, std::string_view what) {
        // A malformed value merely rejects the layout, but a file that ends too early stops the
        // run with the name of the item it was reading.
        if (r == FreeRead::End) Stop(InputErrorText(what, path));
        return r == FreeRead::Ok;
    };
    auto text = [&](std::string_view what) {
        std::string line;
        if (!file(line)) Stop(InputErrorText(what, path));
        return CutPad(line, PathLength);
    };
    // Lines 1 to 4: comments, size and coordinate type.
    auto readHead = [&] {
        // Called a second time after a rewind in the short variant, so it has to set everything it
        // reads afresh. A size equal to the one in force keeps the arrays.
        b.Comment1 = text("Comment1");
        b.Comment2 = text("Comment2");
        std::array<int, 2> size{};
        if (!read(ReadFree(file, std::span<int>(size)), "IMAX, JMAX")) return false;
        SetGridSize(b, size[0], size[1], stops);
        return read(ReadFree(file, std::span<int>(&b.CoordType, 1)), "CoordType");
    };
    if (!readHead()) return reject();

    // The variant: the number of values on the first line after the
    // coordinate type that holds any.
    std::string line;
    int values = 0;
    // Passes over blank lines only. A line that begins with a word also counts 0 values, but it
    // ends the loop and is rejected below for having fewer than two.
    do {
        if (!file(line)) Stop(InputErrorText("OriginX, OriginY", path));
        values = LeadingNumbers(line);
    } while (values == 0 && Trim(line).empty());
    if (values < 2) return reject();
    // Kept from the first reading, to be compared with the size after the head has been read
    // again.
    const int IMAX = b.WorkSize.IUB, JMAX = b.WorkSize.JUB;
    // The origin line has already been taken from the file to count its values. This source hands
    // it out once more and then goes on with the file, so the line can be parsed without a rewind.
    const LineSource rest = [&, first = true](std::string& out) mutable {
        if (first) {
            first = false;
            out = line;
            return true;
        }
        return file(out);
    };
    std::array<float, 2> origin{};
    // Full variant: the zone and the reference latitude and longitude are in the file.
    bool full = values >= 3;
    if (full) {
        std::array<float, 2> latLon{};
        // The order of the tests is the order in the file. A malformed value does not reject here
        // but falls back to the short variant; origin, latitude and longitude are in locals until
        // all three reads succeed.
        full = read(ReadFree(rest, std::span<float>(origin), b.Zone), "OriginX, OriginY, Zone") &&
               read(ReadFree(file, std::span<float>(&b.GridAngle, 1)), "GridAngle") &&
               read(ReadFree(file, std::span<float>(latLon)), "Latitude, Longitude");
        if (full) {
            b.OriginX = origin[0];
            b.OriginY = origin[1];
            b.Latitude = latLon[0];
            b.Longitude = latLon[1];
        }
    }
    if (!full) {
        // Short variant: ask, then read the head again.
        WriteEmptyLine();
        Questions(b, true);
        platform::RewindUnit(unit);
        stops.CreateBase = 13;
        if (!readHead()) return reject();
        if (!read(ReadFree(file, std::span<float>(origin)), "OriginX, OriginY")) return reject();
        b.OriginX = origin[0];
        b.OriginY = origin[1];
        if (!read(ReadFree(file, std::span<float>(&b.GridAngle, 1)), "GridAngle")) return reject();
    }
    // The loops below index with the first size, so arrays resized by a second head that disagrees
    // must not reach them.
    if (b.WorkSize.IUB != IMAX || b.WorkSize.JUB != JMAX) return reject();

    // Depths are read one at a time, row by row, and a malformed one can still reject the layout.
    for (int i = 1; i <= IMAX; ++i)
        for (int j = 1; j <= JMAX; ++j)
            if (!read(ReadFree(file, std::span<float>(&b.Bathymetry(i, j), 1)), "Bathymetry")) return reject();
    // From here a malformed value stops just as the end of the file does, matching the binary
    // readers, which no longer reject once the depths are in.
    for (int j = 1; j <= JMAX + 1; ++j)
        if (ReadFree(file, std::span<float>(&b.XX(j), 1)) != FreeRead::Ok) Stop(InputErrorText("XX", path));
    for (int i = 1; i <= IMAX + 1; ++i)
        if (ReadFree(file, std::span<float>(&b.YY(i), 1)) != FreeRead::Ok) Stop(InputErrorText("YY", path));
}

}  // namespace ModuleBathymetry
