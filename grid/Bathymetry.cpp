/*
 * Loads a bathymetry grid (depths, grid lines, optional topography and its coordinate data) from a
 * file into a shared, lock-guarded instance, and writes such a grid back as keyword text.
 * STARTBATIM builds the instance under a write lock: LEBATIM33 tries the readers in turn, and a
 * grid recognised as an older layout is also written to a ".new" file through BuildNewFich. After
 * loading, accessors either copy scalars out under a brief read lock or lend array views whose
 * read lock lasts until the matching Unget call. Failures mostly end in Stop, so scope guards undo
 * half-finished work. The last holder to deassociate frees the instance.
 */
#include "grid/Bathymetry.h"

#include "foundation/Allocate.h"
#include "foundation/BlockValues.h"
#include "foundation/EnterDataErrors.h"
#include "foundation/EnterDataFileList.h"
#include "foundation/EnterDataReader.h"
#include "foundation/Format.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "grid/GridInternal.h"
#include "platform/FileUnits.h"
#include "platform/ReadContext.h"

#include <array>
#include <charconv>
#include <climits>
#include <exception>
#include <span>
#include <type_traits>

namespace ModuleBathymetry {

using namespace tidra;
namespace ED = ModuleEnterData;

// The shared template's texts. The holders leave through DeassociateObjBathymetry,
// a kill step with its own status, so the deassociate entry is never used.
const LockTexts& BathymetryLocks() {
    // Built on the first call and kept for the whole run, so the returned reference stays valid
    // for every lock call.
    static const LockTexts texts = MakeLockTexts({.Module = "ModuleBathymetry"});
    return texts;
}

namespace {

// Pads error numbers below ten to two digits: 3 gives "03", while 88 stays "88".
std::string TwoDigits(int n) { return std::string(n < 10 ? "0" : "").append(std::to_string(n)); }

// "Subroutine LEBAT_FRM_KEYWORDS; Module ModuleBathymetry. ERRnn."
std::string ReaderError(int n) {
    // ReaderError(3) ends in "ERR03.", so the numbers held in a BlockLayout can be turned into
    // full stop texts here.
    return std::string("Subroutine LEBAT_FRM_KEYWORDS; Module ModuleBathymetry. ERR").append(TwoDigits(n)) + ".";
}

// Shortest text that reads back as the same 4-byte real, upper-case exponent.
std::string RealText(float value) { return ShortestReal4(value); }

// True when hi >= lo and the bounds lo-1..hi+2, and their count, can be held
// in an int.
bool UsableBounds(int lo, int hi) {
    // With lo = 1 and hi = 10 the bounds run 0..12, which is 10 - 1 + 4 = 13 indices. The first
    // two tests keep lo - 1 and hi + 2 from overflowing, and the subtraction is done in long long
    // because a negative lo with a large hi would overflow an int.
    return lo > INT_MIN + 1 && hi < INT_MAX - 2 && hi >= lo && static_cast<long long>(hi) - lo + 4 <= INT_MAX;
}

// The arrays of an object for its WorkSize, filled with the real null.
void CreateArrays(BathymetryInstance& b, bool withTopography, const std::string& errBathymetry,
                  const std::string& errXX, const std::string& errYY, const std::string& errTopography) {
    // Callers set WorkSize and check it with UsableBounds first, since the bounds below add up to
    // 2 to it.
    const Size2D& w = b.WorkSize;
    // Cells are indexed (row i, column j), with one spare row and column past the working upper
    // bounds.
    AllocateOrStop(b.Bathymetry, tidra::Bounds<2>{{w.ILB, w.JLB}, {w.IUB + 1, w.JUB + 1}}, NullReal,
                   AllocationStop::Plain(errBathymetry));
    // XX follows the columns (J) and YY the rows (I). For JLB = 1 and JUB = 4 there are five grid
    // lines, 1..5, and the array runs 1..6, so the last element is spare and keeps the null unless
    // a caller's array fills it.
    AllocateOrStop(b.XX, tidra::Bounds<1>{{w.JLB}, {w.JUB + 2}}, NullReal, AllocationStop::Plain(errXX));
    AllocateOrStop(b.YY, tidra::Bounds<1>{{w.ILB}, {w.IUB + 2}}, NullReal, AllocationStop::Plain(errYY));
    // Without topography the array stays unallocated, which is how the writer and GetTopography
    // tell that there is none.
    if (withTopography)
        AllocateOrStop(b.Topography, b.Bathymetry.GetBounds(), NullReal, AllocationStop::Plain(errTopography));
}

// Whether the object's arrays cover every value its WorkSize writes.
bool HasGridArrays(const BathymetryInstance& b) {
    // The bounds are checked first because the tests below compute JUB + 1 and IUB + 1.
    const Size2D& w = b.WorkSize;
    if (!UsableBounds(w.ILB, w.IUB) || !UsableBounds(w.JLB, w.JUB)) return false;
    // Array bounds form a box, so holding both opposite corners means holding every cell between
    // them.
    auto cells = [&](const Array2D<float>& a) {
        return a.Allocated() && a.Contains(w.ILB, w.JLB) && a.Contains(w.IUB, w.JUB);
    };
    auto line = [](const Array1D<float>& a, int lo, int hi) { return a.Allocated() && a.Contains(lo) && a.Contains(hi); };
    // Grid lines need one element more than there are cells in their direction. A missing
    // Topography is accepted, but one that is present must cover all working cells.
    return cells(b.Bathymetry) && line(b.XX, w.JLB, w.JUB + 1) && line(b.YY, w.ILB, w.IUB + 1) &&
           (!b.Topography.Allocated() || cells(b.Topography));
}

// An accessor's work, run when the object is idle or read-locked.
template <class F>
void Lend(BathymetryHandle obj, int* STAT, F&& f) {
    // The gate decides whether f runs and sets STAT. Any read lock that outlives the call is taken
    // inside f, not here.
    Gated(Gate::Accessor, HeaderOf(obj), STAT, std::forward<F>(f));
}

// A value copied out under a read lock held for the copy.
template <class F>
void LendScalar(BathymetryHandle obj, int* STAT, F&& f) {
    // The lock ends with the call, so callers of the scalar getters have nothing to give back.
    CopyUnderReadLock(HeaderOf(obj), BathymetryLocks(), STAT, std::forward<F>(f));
}

// Releases the keyword-file instance of a reader that a stop is unwinding.
void DropEnterData(BathymetryInstance& b) {
    // A reference to the object's own member, so clearing it below also clears ObjEnterData and a
    // second call returns at once.
    ED::EnterDataHandle& ed = b.ObjEnterData;
    if (!ed) return;
    // A stop inside ReadBlock can leave the block locked. It is unlocked under the client number
    // stored in the instance, because the local one in ReadBlock is gone by then.
    if (ed->BlockLock && !ed->Header.WriteLock) {
        int stat = 0;
        ED::Block_Unlock(ed, ed->BlockClientNumber, &stat);
    }
    // The regular kill is tried only when no lock is left and this object is the sole user. Its
    // status is ignored, since the stop already under way is the error to report.
    if (!ed->BlockLock && !ed->Header.WriteLock && !ed->Header.ReadLock && ed->Header.Users == 1) {
        int stat = 0;
        ED::KillEnterData(ed, &stat);
    }
    // Reached with a handle still set when the kill was skipped or did not clear it; the instance
    // is then deleted directly so that it does not outlive the object.
    if (ed) {
        delete ed;
        ed = nullptr;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Locks.

void Write_Lock(BathymetryHandle ObjBathymetry) { tidra::Write_Lock(HeaderOf(ObjBathymetry), BathymetryLocks()); }
void Write_Unlock(BathymetryHandle ObjBathymetry) { tidra::Write_Unlock(HeaderOf(ObjBathymetry), BathymetryLocks()); }
void Read_Lock(BathymetryHandle ObjBathymetry) { tidra::Read_Lock(HeaderOf(ObjBathymetry), BathymetryLocks()); }
void Read_Unlock(BathymetryHandle ObjBathymetry) { tidra::Read_Unlock(HeaderOf(ObjBathymetry), BathymetryLocks()); }

// ---------------------------------------------------------------------------
// Construction.

void STARTBATIM(BathymetryHandle& ObjBathymetry, BathymetryHandle& Holder, std::optional<std::string_view> FileName,
                std::optional<int> IUB, std::optional<int> JUB, int* STAT) {
    // A handle that names an instance gets one holder more.
    if (ObjBathymetry) return AssociateHolder(ObjBathymetry, Holder, STAT);

    // The instance is published in ObjBathymetry only after the null check, and the discard guard
    // below clears both handles again if a later step stops.
    BathymetryHandle obj = new (std::nothrow) BathymetryInstance();
    if (!obj) Stop("Error allocating ObjBathymetry. Subroutine STARTBATIM; Module ModuleBathymetry. ERR03.");
    ObjBathymetry = obj;
    // A stop while the object is built leaves no half-read object behind.
    ScopeExit discard([&] {
        // The readers leave the file open on a unit; a stop must not keep it.
        int held = 0;
        // FileName is still blank when the stop comes before a name is known, so an empty path is
        // skipped rather than looked up.
        const std::string heldPath = TrimRight(obj->FileName);
        if (!heldPath.empty() && platform::IsFileOpen(heldPath, &held)) {
            int ignored = 0;
            ED::UnitsManager(held, 0, &ignored);
        }
        DropEnterData(*obj);
        delete obj;
        ObjBathymetry = nullptr;
        Holder = nullptr;
    });
    // Held until the whole file is read and the depths are computed, so nobody is lent a
    // half-filled grid. On a stop the lock simply goes with the deleted object.
    Write_Lock(obj);
    AssociateAppHolder(obj, Holder);

    std::string name;
    // A name given by the caller is used directly; otherwise a unit is obtained first and the name
    // is looked up under the IN_BATIM entry.
    if (FileName) {
        name = std::string(*FileName);
    } else {
        int stat = 0;
        ED::UnitsManager(obj->Unit, 1, &stat);
        if (stat != SUCCESS_) Stop("SUBROUTINE STARTBATIM; Module ModuleBathymetry. ERR03");
        ED::ReadFileName("IN_BATIM", name, PathLength, "Bathymetry file.", nullptr, std::nullopt, &stat);
        if (stat != SUCCESS_) Stop("SUBROUTINE STARTBATIM; Module ModuleBathymetry. ERR01");
    }
    // Stored at a fixed length and padded with blanks, which is why uses of it as a path go
    // through TrimRight. Leading blanks are dropped after the first cut, so they count towards
    // PathLength.
    obj->FileName = CutPad(TrimLeft(CutPad(name, PathLength)), PathLength);

    const std::string path = TrimRight(obj->FileName);
    if (path.empty() || !platform::FileExists(path)) {
        WriteEmptyLine();
        WriteLine("Bathymetry file especified does not exists: ");
        WriteLine(path);
        Stop("SUBROUTINE STARTBATIM; Module ModuleBathymetry. ERR02");
    }

    // Missing IUB and JUB become the integer null. LEBATIM33 hands them only to LEBAT0; the
    // keyword reader takes its bounds from the file.
    LEBATIM33(obj, IUB.value_or(NullInt), JUB.value_or(NullInt));

    // Extreme depths over the computed domain; only water values count for the minimum.
    obj->MaximumDepth = NullReal;
    // Starting at the negated null lets the first water value replace it. A grid with no value
    // above -55 keeps -NullReal as its minimum.
    obj->MinimumDepth = -NullReal;
    // Only working cells are scanned; the spare row and column of the array hold the null and are
    // left out.
    const Size2D& w = obj->WorkSize;
    for (int j = w.JLB; j <= w.JUB; ++j)
        for (int i = w.ILB; i <= w.IUB; ++i) {
            const float d = obj->Bathymetry(i, j);
            if (d > obj->MaximumDepth) obj->MaximumDepth = d;
            // For cells -99, 2.5 and 40 the maximum is 40 and the minimum 2.5, as -99 is not above
            // -55. A cell of exactly -55 is left out as well.
            if (d > -55.0f && d < obj->MinimumDepth) obj->MinimumDepth = d;
        }

    // The file is looked up by path, not through obj->Unit, as the reader that succeeded may have
    // closed it already or have opened it on another unit.
    int unit = 0;
    if (platform::IsFileOpen(path, &unit)) {
        int stat = 0;
        ED::UnitsManager(unit, 0, &stat);
        if (stat != SUCCESS_) Stop("SUBROUTINE STARTBATIM; Module ModuleBathymetry. ERR04");
    }

    Write_Unlock(obj);
    // Must come last: up to here a stop deletes the object and clears both handles, and from here
    // on the object belongs to its holders.
    discard.Release();
    SetStat(STAT, SUCCESS_);
}

// Picks the readers by how the file is open, and either returns with the grid filled or stops.
// Each reader reports through two flags: ReadOK for a grid that was read, OldFormat for one that
// must also be rewritten in the keyword layout.
void LEBATIM33(BathymetryHandle ObjBathymetry, int IUB, int JUB) {
    bool ReadOK = false;
    bool OldFormat = false;
    const std::string path = TrimRight(ObjBathymetry->FileName);
    // A data file open for unformatted transfer is read by the binary
    // layouts; one open formatted, or not open at all, by the text layouts.
    int open = 0;
    if (platform::IsFileOpen(path, &open) && !platform::UnitIsFormatted(open)) {
        LEBAT1(ObjBathymetry, ReadOK, OldFormat);
        // The next layout is tried only while neither flag is set, so the first reader that
        // recognises the file ends the search.
        if (!OldFormat && !ReadOK) LEBAT2(ObjBathymetry, ReadOK, OldFormat);
        if (!OldFormat && !ReadOK) LEBAT0(ObjBathymetry, ReadOK, OldFormat, IUB, JUB);
        if (OldFormat) {
            // The conversion comes before BuildNewFich because the writer puts out the object's
            // fields and arrays just as they stand.
            ToKeywordLayout(*ObjBathymetry);
            BuildNewFich(ObjBathymetry);
            return;
        }
        // Falling through from here leads straight to the unknown-format message; the text readers
        // are not tried on a binary file.
        if (ReadOK) return;
    } else {
        // The older text layout goes first. The keyword reader comes second because it stops on a
        // missing required keyword instead of reporting failure, so nothing could follow it.
        LEBAT_FRM(ObjBathymetry, ReadOK, OldFormat);
        if (ReadOK && OldFormat) {
            ToKeywordLayout(*ObjBathymetry);
            BuildNewFich(ObjBathymetry);
            return;
        }
        if (ReadOK) return;

        // The file the older reader left open is closed before the keyword
        // reader loads it.
        int unit = 0;
        if (platform::IsFileOpen(path, &unit)) {
            int stat = 0;
            ED::UnitsManager(unit, 0, &stat);
            if (stat != SUCCESS_) Stop("SUBROUTINE LEBAT_FRM; Module ModuleBathymetry. ERR33");
        }
        // The unit was closed above, so its number must not stay in the object, where
        // GetBathymetryFile would hand it out.
        ObjBathymetry->Unit = NullInt;
        LEBAT_FRM_KEYWORDS(ObjBathymetry, ReadOK);
        if (ReadOK) return;
    }

    // Reached only when no reader accepted the file.
    for (int n = 0; n < 6; ++n) WriteEmptyLine();
    WriteLine("A T E N C A O !!!");
    WriteEmptyLine();
    WriteLine("A Batimetria que esta a utilizar esta escrita num");
    WriteLine("formato desconhecido.");
    WriteEmptyLine();
    WriteLine("VERIFIQUE o FICHEIRO ");
    WriteEmptyLine();
    WriteEmptyLine();
    Stop("SUBROUTINE LEBATIM33; Module ModuleBathymetry. ERR99.");
}

// Replaces the extension with ".new", or appends ".new" when the base name has none. A dot in a
// directory name does not count: in "dir.v1/grid" the dot is at 3 and the base name starts at 7,
// giving "dir.v1/grid.new". A name that already ends in ".new" comes back unchanged.
std::string NewFichName(std::string_view FileName) {
    const std::string name = TrimRight(FileName);
    const std::size_t slash = name.find_last_of("/\\");
    const std::size_t baseStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot >= baseStart) return name.substr(0, dot) + ".new";
    return name + ".new";
}

// Announces the new file and writes the object to it through WRITBAT_FRM1. It never replaces a
// file: if the target exists, the user is told to move it and the run stops.
void BuildNewFich(BathymetryHandle ObjBathymetry) {
    const std::string newName = NewFichName(ObjBathymetry->FileName);
    // Used for the console only; the file itself is opened under newName. A name longer than
    // PathLength is shown in full rather than cut.
    const std::string shown = newName.size() < PathLength ? CutPad(newName, PathLength) : newName;
    WriteEmptyLine();
    WriteEmptyLine();
    if (platform::FileExists(newName)) {
        WriteLine("A new bathymetry should be written, but a file");
        WriteLine("named:");
        WriteEmptyLine();
        WriteLine("---> " + shown);
        WriteEmptyLine();
        WriteLine("already exists");
        WriteLine("Please rename or move this file");
        Stop("SUBROUTINE BuildNewFich; module Module Bathymetry. ERR99.");
    }
    WriteLine("A bathymetry, in a new format, will be created");
    WriteLine("at the following location:");
    WriteEmptyLine();
    WriteLine("---> " + shown);
    WriteEmptyLine();
    WriteLine("You should use this bathymetry as your default one");
    WriteEmptyLine();
    WriteEmptyLine();
    WRITBAT_FRM1(ObjBathymetry, newName);
}

// ---------------------------------------------------------------------------
// Keyword layout: reader.

namespace {

// Describes one block to ReadBlock: its two markers and the errors for each way it can fail. The
// initialisers below are positional, so a change in field order must be carried into all four of
// them.
struct BlockLayout {
    std::string_view Begin, End;
    std::string BlockEndError, OtherError;  // block search failures
    const char* ShortText;                  // console line when the block holds another count
    // Numbers for ReaderError, so 19 stops with "ERR19.". The two block search failures are whole
    // texts instead, as they carry no final full stop.
    int ShortError, ValueError, UnlockError, RewindError;  // RewindError 0: no rewind
};

// Reads one block: Count values, the k-th going to Store(k, value), or to
// Store(k, value, line) for a store that names the line it refuses. Returns
// whether the block was found. A block of more or fewer values than the grid
// asks for stops naming both counts and Why (what sets Count): one value too
// many or too few moves every value after it to another cell.
template <class StoreF>
bool ReadBlock(ED::EnterDataHandle ed, const BlockLayout& block, long long Count, const std::string& Why,
               StoreF&& Store) {
    int client = 0, first = 0, last = 0, stat = 0;
    bool found = false;
    // On success first and last are the lines of the two markers, so the values stand strictly
    // between them. The block stays locked for this client until Block_Unlock below.
    ED::ExtractBlockFromBuffer(ed, client, block.Begin, block.End, found, &first, &last, &stat);
    // Kept apart from other failures so that a block without a proper end gets its own message and
    // error number.
    if (stat == BLOCK_END_ERR_) {
        WriteEmptyLine();
        WriteLine("Error calling ExtractBlockFromBuffer. ");
        WriteLine("Returned error BLOCK_END_ERR. ");
        Stop(block.BlockEndError);
    } else if (stat != SUCCESS_) {
        WriteEmptyLine();
        WriteLine("Error calling ExtractBlockFromBuffer. ");
        Stop(block.OtherError);
    }
    // A block that is not there is no error: nothing is stored, the targets keep what they held,
    // and the result is false.
    if (found) {
        // The count is checked before anything is stored, so a block of the wrong length never
        // fills part of the grid.
        if (!ED::BlockHoldsValues(ed, block.Begin, first, last, Count, Why)) {
            WriteEmptyLine();
            WriteLine(block.ShortText);
            Stop(ReaderError(block.ShortError));
        }
        int line = first + 1;
        for (long long k = 0; k < Count; ++k, ++line) {
            // Keeps the loop from reading the end marker or anything after it as a value.
            if (line >= last) {
                WriteEmptyLine();
                WriteLine(block.ShortText);
                Stop(ReaderError(block.ShortError));
            }
            float value = NullReal;
            int flag = 0;
            ED::GetData(value, ed, flag, {.LineNumber = line}, &stat);
            // flag must be exactly 1, so a line that yields no value stops the run instead of
            // storing the null it started with.
            if (stat != SUCCESS_ || flag != 1) Stop(ReaderError(block.ValueError));
            // Decided at compile time from the parameters Store accepts. The grid lines take the
            // line number so that they can name the line they refuse; the cell blocks do not need
            // it.
            if constexpr (std::is_invocable_v<StoreF&, long long, float, int>)
                Store(k, value, line);
            else
                Store(k, value);
        }
    }
    // Runs whether or not the block was found, so the next search does not start with this one
    // still locked.
    ED::Block_Unlock(ed, client, &stat);
    if (stat != SUCCESS_) Stop(ReaderError(block.UnlockError));
    // Rewinding lets the next search start again from the top, so the blocks need not stand in the
    // file in the order they are read.
    if (block.RewindError != 0) {
        ED::RewindBuffer(ed, &stat);
        if (stat != SUCCESS_) Stop(ReaderError(block.RewindError));
    }
    return found;
}

// A grid line not above the one before it gives the row or column between
// them no width (or one below 0), which no step can compute: the line is
// refused where it is read.
void RefuseUnlessIncreasing(ED::EnterDataHandle ed, std::string_view block, std::string_view cell, int line,
                            float before, float value, int error) {
    // Lines at the fill value are lines not given, as a missing block leaves them.
    if (value > before || (value == NullReal && before == NullReal)) return;
    // Cuts the value as written out of the line for the report: "  12.5 ! edge" becomes "12.5".
    // The min covers a blank line, where the search returns npos and the text becomes empty.
    std::string_view text = ed->Line(line);
    text.remove_prefix(std::min(text.size(), text.find_first_not_of(" \t")));
    text = text.substr(0, text.find_first_of(" \t\r!"));
    const std::string why = "the lines of " + std::string(block) + " must increase, each above the one before it, " +
                            RealText(before) + ", which here leaves " + std::string(cell) +
                            (value == before ? " of no width" : " a width below 0");
    // Noted before the stop so that the report carries the file, the line and the reason along
    // with the error number.
    platform::NoteRead({.File = ed->FileName,
                        .Value = text,
                        .Line = line,
                        .Problem = platform::ReadProblem::ValueRefused,
                        .Why = why});
    Stop(ReaderError(error));
}

// Only tells the user which default was taken; the caller sets that default and reading goes on.
void KeywordNotice(const std::string& path, std::string_view missing, std::string_view assumed) {
    WriteEmptyLine();
    WriteLine("Bathymetry data file: ");
    WriteLine(path);
    WriteLine(missing);
    WriteLine(assumed);
    WriteEmptyLine();
}

// Called only after UsableBounds has failed, so bounds in the right order can only be too large or
// too far apart. Bounds 5 3 give the first text, 1 and INT_MAX the second.
void BoundsNotice(const std::string& path, std::string_view keyword, int lo, int hi) {
    WriteEmptyLine();
    WriteLine("Bathymetry data file: ");
    WriteLine(path);
    if (hi < lo)
        WriteLine("Keyword " + std::string(keyword) + ": the upper bound must not be below the lower bound.");
    else
        WriteLine("Keyword " + std::string(keyword) + ": the bounds span more indices than a grid can hold.");
}

}  // namespace

// Ends the run with ERR08. It stands outside the unnamed namespace, so it can be called from other
// source files too.
void RefuseCoordType(const std::string& path, int coordType) {
    WriteEmptyLine();
    WriteLine("Bathymetry data file: ");
    WriteLine(path);
    WriteLine("Error reading Keyword COORD_TIP - value out of bounds (1->6).");
    WriteLine("COORD_TIP = ", coordType);
    Stop(ReaderError(8));
}

// Reads the keyword layout in a fixed order: bounds first, because they size the arrays and set
// the block counts, then the scalars, then the blocks. ReadOK turns true only at the very end; a
// failure on the way stops the run instead of returning false.
void LEBAT_FRM_KEYWORDS(BathymetryHandle ObjBathymetry, bool& ReadOK) {
    ReadOK = false;
    BathymetryInstance& b = *ObjBathymetry;
    const std::string path = TrimRight(b.FileName);
    int stat = 0;

    int openUnit = 0;
    // ConstructEnterData opens the file by path, so a unit still holding it is closed first.
    if (platform::IsFileOpen(path, &openUnit)) {
        ED::UnitsManager(openUnit, 0, &stat);
        if (stat != SUCCESS_) Stop("SUBROUTINE LEBAT_FRM_KEYWORDS; Module ModuleBathymetry. ERR90");
    }

    // Vector look-ups answer VALUE_READ_ERR_ when the line holds another number
    // of values than asked for (Found then counts those read), and another
    // non-zero status when a value does not convert. A null value (", 3") is
    // counted but leaves its element at the marker, so an element still holding
    // the marker counts as not supplied: a bound that is missing, an origin
    // with one coordinate or none.
    ED::ConstructEnterData(path, b.ObjEnterData, nullptr, 1, &stat);
    if (stat != SUCCESS_) Stop(ReaderError(1));
    // Covers every stop from here to the final kill, so the keyword-file instance and any block
    // lock it holds do not outlast a failed read.
    ScopeExit dropOnStop([&] { DropEnterData(b); });
    ED::EnterDataHandle ed = b.ObjEnterData;
    int flag = 0;

    std::array<int, 2> bounds{};
    // An absent keyword (the integer look-up answers KEYWORD_NOT_FOUND_ERR_)
    // is a wrong number of values, not a value that cannot be read.
    auto countFault = [&] { return stat == VALUE_READ_ERR_ || stat == KEYWORD_NOT_FOUND_ERR_; };
    ED::GetData(std::span<int>(bounds), ed, flag, {.Keyword = "ILB_IUB", .Client = "ModuleBathymetry"}, &stat);
    // A value that does not convert and a wrong number of values have separate error numbers, so
    // the status is tested before the count.
    if (stat != SUCCESS_ && !countFault()) Stop(ReaderError(3));
    if (countFault() || flag != 2) Stop(ReaderError(4));
    // Must come before the sizes below, which subtract 1 from the lower bound and add 1 to the
    // upper.
    if (!UsableBounds(bounds[0], bounds[1])) {
        BoundsNotice(path, "ILB_IUB", bounds[0], bounds[1]);
        Stop(ReaderError(4));
    }
    if (bounds[0] == NullInt || bounds[1] == NullInt) Stop(ReaderError(4));
    b.WorkSize.ILB = bounds[0];
    b.WorkSize.IUB = bounds[1];
    // Size is one cell wider than WorkSize on each side: ILB_IUB 1 10 gives a Size of 0..11.
    b.Size.ILB = bounds[0] - 1;
    b.Size.IUB = bounds[1] + 1;

    // Same checks as for the rows, with their own error numbers; the bounds array is reused.
    ED::GetData(std::span<int>(bounds), ed, flag, {.Keyword = "JLB_JUB", .Client = "ModuleBathymetry"}, &stat);
    if (stat != SUCCESS_ && !countFault()) Stop(ReaderError(5));
    if (countFault() || flag != 2) Stop(ReaderError(6));
    if (!UsableBounds(bounds[0], bounds[1])) {
        BoundsNotice(path, "JLB_JUB", bounds[0], bounds[1]);
        Stop(ReaderError(6));
    }
    if (bounds[0] == NullInt || bounds[1] == NullInt) Stop(ReaderError(6));
    b.WorkSize.JLB = bounds[0];
    b.WorkSize.JUB = bounds[1];
    b.Size.JLB = bounds[0] - 1;
    b.Size.JUB = bounds[1] + 1;

    ED::GetData(b.CoordType, ed, flag, {.Keyword = "COORD_TIP", .Client = "ModuleBathymetry"}, &stat);
    if (stat != SUCCESS_) Stop(ReaderError(7));
    if (flag != 1) Stop(ReaderError(88));
    if (b.CoordType < 1 || b.CoordType > 6) RefuseCoordType(path, b.CoordType);

    // Only type 2 reads ZONE, and then it is required. Type 3 has the fixed zone 29, whatever the
    // file says, and WRITBAT_FRM1 sets the same value; the other types have no zone.
    if (b.CoordType == 2) {
        ED::GetData(b.Zone, ed, flag, {.Keyword = "ZONE", .Client = "ModuleBathimetry"}, &stat);
        if (stat != SUCCESS_) Stop(ReaderError(45));
        if (flag != 1) Stop(ReaderError(46));
    } else if (b.CoordType == 3) {
        b.Zone = 29;
    } else {
        b.Zone = NullInt;
    }

    std::array<float, 2> origin{};
    ED::GetData(std::span<float>(origin), ed, flag, {.Keyword = "ORIGIN", .Client = "ModuleBathimetry"}, &stat);
    // VALUE_READ_ERR_ passes here because it signals a wrong number of values, which is judged
    // together with flag below.
    if (stat != SUCCESS_ && stat != VALUE_READ_ERR_) Stop(ReaderError(9));
    // No origin at all is accepted as (0,0) with a notice, while half an origin stops the run,
    // since guessing the other coordinate would shift the grid.
    if (flag == 0) {
        KeywordNotice(path, "Keyword ORIGIN not found.", "Assumed Origin = (0,0)");
        b.OriginX = 0.0f;
        b.OriginY = 0.0f;
    } else if (flag == 1 || stat == VALUE_READ_ERR_) {
        Stop(ReaderError(10));
    } else if (origin[0] == NullReal && origin[1] == NullReal) {
        // Two null values count as an absent keyword and get the same default.
        KeywordNotice(path, "Keyword ORIGIN not found.", "Assumed Origin = (0,0)");
        b.OriginX = 0.0f;
        b.OriginY = 0.0f;
    } else if (origin[0] == NullReal || origin[1] == NullReal) {
        Stop(ReaderError(10));
    } else {
        b.OriginX = origin[0];
        b.OriginY = origin[1];
    }

    // Latitude and longitude have no default: each must be given as exactly one value, unlike
    // ORIGIN and GRID_ANGLE.
    ED::GetData(b.Latitude, ed, flag, {.Keyword = "LATITUDE", .Client = "ModuleBathimetry"}, &stat);
    if (stat != SUCCESS_) Stop(ReaderError(47));
    if (flag != 1) Stop(ReaderError(48));
    ED::GetData(b.Longitude, ed, flag, {.Keyword = "LONGITUDE", .Client = "ModuleBathimetry"}, &stat);
    if (stat != SUCCESS_) Stop(ReaderError(49));
    if (flag != 1) Stop(ReaderError(50));

    ED::GetData(b.GridAngle, ed, flag, {.Keyword = "GRID_ANGLE", .Client = "ModuleBathimetry"}, &stat);
    if (stat != SUCCESS_) Stop(ReaderError(11));
    // An absent angle means a grid that is not rotated, and the run goes on after the notice.
    if (flag == 0) {
        KeywordNotice(path, "Keyword GRID_ANGLE not found.", "Assumed GRID_ANGLE = 0.0");
        b.GridAngle = 0.0f;
    }

    // LEBAT_FRM ran on this same object before, so arrays it may have left are dropped before new
    // ones are made for the bounds just read.
    b.Bathymetry.Deallocate();
    b.XX.Deallocate();
    b.YY.Deallocate();
    // No topography yet, hence the empty error text; its array is made when the first value of its
    // block arrives.
    CreateArrays(b, false, ReaderError(15), ReaderError(16), ReaderError(17), {});

    const Size2D w = b.WorkSize;
    // Counted in long long because the product can pass an int: 50000 rows by 50000 columns are
    // 2,500,000,000 cells, above the INT_MAX of 2,147,483,647.
    const long long rows = static_cast<long long>(w.IUB) - w.ILB + 1;
    const long long cols = static_cast<long long>(w.JUB) - w.JLB + 1;
    // Cell k of a block, row by row.
    auto cellRow = [&](long long k) { return static_cast<int>(w.ILB + k / cols); };
    // The column runs fastest. With ILB = JLB = 1 and 3 columns, k = 4 lands in row 1 + 4 / 3 = 2
    // and column 1 + 4 % 3 = 2. The writer puts cells out in the same order, and the two must stay
    // in step.
    auto cellCol = [&](long long k) { return static_cast<int>(w.JLB + k % cols); };
    // What sets the count of each block, for a block that holds another.
    const std::string gridBounds = "ILB_IUB " + std::to_string(w.ILB) + " " + std::to_string(w.IUB) + " and JLB_JUB " +
                               std::to_string(w.JLB) + " " + std::to_string(w.JUB);
    const std::string cells = " a line for " + ED::CellCountText(rows, cols) + ", " + gridBounds + ", row after row";
    const std::string depthsWhy = "one depth" + cells;
    const std::string valuesWhy = "one value" + cells;
    const std::string xxWhy = "one grid line a line, one more than the " + std::to_string(cols) + " columns of JLB_JUB " +
                              std::to_string(w.JLB) + " " + std::to_string(w.JUB);
    const std::string yyWhy = "one grid line a line, one more than the " + std::to_string(rows) + " rows of ILB_IUB " +
                              std::to_string(w.ILB) + " " + std::to_string(w.IUB);

    // The closing numbers are, in order, the errors for a wrong count, a bad value, a failed
    // unlock and a failed rewind.
    const BlockLayout bathymetryBlock{"<BeginBathymetry>", "<EndBathymetry>",
                                    "Subroutine LEBAT_FRM_KEYWORDS; Module ModuleBathymetry. ERR28",
                                    "Subroutine LEBAT_FRM_KEYWORDS; Module ModuleBathymetry. ERR29",
                                    "Error reading bathymetry.", 19, 18, 64, 60};
    // The result is not used: without this block the depths stay at the null.
    ReadBlock(ed, bathymetryBlock, rows * cols, depthsWhy,
              [&](long long k, float v) { b.Bathymetry(cellRow(k), cellCol(k)) = v; });

    const BlockLayout xxBlock{"<BeginXX>", "<EndXX>", "Subroutine LEBAT_FRM_KEYWORDS; Module ModuleBathymetry. ERR30",
                            "Subroutine LEBAT_FRM_KEYWORDS; Module ModuleBathymetry. ERR31", "Error reading XX.",
                            22, 23, 63, 62};
    // One line more than there are columns, so j runs from JLB to JUB + 1.
    ReadBlock(ed, xxBlock, cols + 1, xxWhy, [&](long long k, float v, int line) {
        const int j = static_cast<int>(w.JLB + k);
        if (k > 0) RefuseUnlessIncreasing(ed, "<BeginXX>", "column " + std::to_string(j - 1), line, b.XX(j - 1), v, 24);
        b.XX(j) = v;
    });

    const BlockLayout yyBlock{"<BeginYY>", "<EndYY>", "Subroutine LEBAT_FRM_KEYWORDS; Module ModuleBathymetry. ERR32",
                            "Subroutine LEBAT_FRM_KEYWORDS; Module ModuleBathymetry. ERR33", "Error reading YY.",
                            25, 26, 20, 70};
    // Same scheme as XX, for the rows: line i closes row i - 1, and there is one line more than
    // there are rows.
    ReadBlock(ed, yyBlock, rows + 1, yyWhy, [&](long long k, float v, int line) {
        const int i = static_cast<int>(w.ILB + k);
        if (k > 0) RefuseUnlessIncreasing(ed, "<BeginYY>", "row " + std::to_string(i - 1), line, b.YY(i - 1), v, 27);
        b.YY(i) = v;
    });

    // The last block to be read, so its rewind error is 0 and the buffer is not rewound.
    const BlockLayout topographyBlock{"<BeginTopography>", "<EndTopography>",
                                    "Subroutine LEBAT_FRM_KEYWORDS; Module ModuleBathymetry. ERR72",
                                    "Subroutine LEBAT_FRM_KEYWORDS; Module ModuleBathymetry. ERR73",
                                    "Error reading Topography.", 71, 76, 74, 0};
    ReadBlock(ed, topographyBlock, rows * cols, valuesWhy, [&](long long k, float v) {
        // Allocating on the first value rather than up front keeps a file without this block free
        // of a topography array, so the array and TopographyPresent are set together.
        if (!b.Topography.Allocated()) {
            AllocateOrStop(b.Topography, b.Bathymetry.GetBounds(), NullReal,
                           AllocationStop::Plain("Subroutine LEBAT_FRM_KEYWORDS; Module ModuleBathymetry. ERR17a."));
            b.TopographyPresent = true;
        }
        b.Topography(cellRow(k), cellCol(k)) = v;
    });

    ED::KillEnterData(b.ObjEnterData, &stat);
    if (stat != SUCCESS_) Stop(ReaderError(2));
    // Released only after the kill has succeeded; if it fails, the stop above still runs the
    // guard, which deletes whatever is left.
    dropOnStop.Release();
    ReadOK = true;
}

// ---------------------------------------------------------------------------
// Keyword layout: writers.

void WRITBAT_FRM1(BathymetryHandle ObjBathymetry, std::string_view FileName) {
    // The text written here is what LEBAT_FRM_KEYWORDS reads back, so keywords, block markers and
    // cell order must agree between the two.
    int unit = 0, stat = 0;
    ED::UnitsManager(unit, 1, &stat);
    if (stat != SUCCESS_) Stop("SUBROUTINE WRITBAT_FRM1; Module ModuleBathymetry. ERR01");
    // An object without the arrays of its grid cannot be written.
    const bool complete = ObjBathymetry && HasGridArrays(*ObjBathymetry);
    // Completeness is tested first, so an object that cannot be written does not leave an empty
    // file behind. The New status goes with the rule that existing files are not overwritten.
    if (!complete || !platform::OpenUnit(unit, FileName, platform::FileStatus::New, platform::FileAction::Write))
        Stop("SUBROUTINE WRITBAT_FRM1; Module ModuleBathymetry. ERR02");
    ScopeExit closeOnStop([&] { platform::CloseUnit(unit); });
    BathymetryInstance& b = *ObjBathymetry;
    const Size2D& w = b.WorkSize;

    bool written = true;
    // The write stands on the left of &&, so each line is still attempted after a failure, and one
    // failed line keeps written false to the end.
    auto line = [&](std::string_view text) { written = platform::WriteUnitLine(unit, text) && written; };
    // The key is padded to 11 characters so that the values line up in one column, each after a
    // blank.
    auto keyword = [&](std::string_view key, std::initializer_list<std::string> values) {
        std::string text = std::string(" ").append(CutPad(key, 11));
        for (const std::string& v : values) text += " " + v;
        line(text);
    };
    // The shortest exact text is used, so reading the file back gives the very same 4-byte values.
    auto value = [&](float v) { line("  " + RealText(v)); };
    auto blankLines = [&] {
        line("");
        line("");
    };
    // Rows outside, columns inside: the order cellRow and cellCol expect when the block is read.
    auto cells = [&](const Array2D<float>& a) {
        for (int i = w.ILB; i <= w.IUB; ++i)
            for (int j = w.JLB; j <= w.JUB; ++j) value(a(i, j));
    };

    line(CutPad(b.Comment1, PathLength));
    line(CutPad(b.Comment2, PathLength));
    blankLines();
    keyword("ILB_IUB", {std::to_string(w.ILB), std::to_string(w.IUB)});
    keyword("JLB_JUB", {std::to_string(w.JLB), std::to_string(w.JUB)});
    keyword("COORD_TIP", {std::to_string(b.CoordType)});
    // This changes the object as well as the file: a type 3 grid leaves here with zone 29, the
    // value the reader would give it.
    if (b.CoordType == 3) b.Zone = 29;
    if (b.CoordType == 2 || b.CoordType == 3) keyword("ZONE", {std::to_string(b.Zone)});
    keyword("ORIGIN", {RealText(b.OriginX), RealText(b.OriginY)});
    keyword("GRID_ANGLE", {RealText(b.GridAngle)});
    keyword("LATITUDE", {RealText(b.Latitude)});
    keyword("LONGITUDE", {RealText(b.Longitude)});

    blankLines();
    line("<BeginBathymetry>");
    cells(b.Bathymetry);
    line("<EndBathymetry>");
    blankLines();
    line("<BeginXX>");
    // One grid line more than there are columns, hence JUB + 1, as the reader's count of cols + 1
    // requires.
    for (int j = w.JLB; j <= w.JUB + 1; ++j) value(b.XX(j));
    line("<EndXX>");
    blankLines();
    line("<BeginYY>");
    for (int i = w.ILB; i <= w.IUB + 1; ++i) value(b.YY(i));
    line("<EndYY>");
    blankLines();
    // The whole block is left out when there is no topography; the reader takes a missing block as
    // none.
    if (b.Topography.Allocated()) {
        line("<BeginTopography>");
        cells(b.Topography);
        line("<EndTopography>");
    }

    // The guard is dropped first because both ways out below close the unit themselves.
    closeOnStop.Release();
    // A file that could not be written whole is a failed creation.
    if (!written) {
        platform::CloseUnit(unit);
        Stop("SUBROUTINE WRITBAT_FRM1; Module ModuleBathymetry. ERR02");
    }
    ED::UnitsManager(unit, 0, &stat);
    if (stat != SUCCESS_) Stop("SUBROUTINE WRITBAT_FRM1; Module ModuleBathymetry. ERR03");
}

namespace {
// Copies the caller's array into the object's over their common bounds; the
// values written (Need) must all come from the caller.
template <class T, int Rank>
void CopyInto(tidra::BoundedArray<float, Rank>& to, const tidra::BoundedView<T, Rank>& from,
              const tidra::Bounds<Rank>& need, const std::string& error) {
    // An absent source array stops with the same error as one that is too small.
    if (from.IsNull()) Stop(error);
    const auto& fb = from.GetBounds();
    // The caller's bounds must enclose the needed ones in each dimension; wider arrays are fine.
    for (int d = 0; d < Rank; ++d)
        if (fb.Lower[d] > need.Lower[d] || fb.Upper[d] < need.Upper[d]) Stop(error);
    const auto& tb = to.GetBounds();
    if constexpr (Rank == 1) {
        for (int i = std::max(fb.Lower[0], tb.Lower[0]); i <= std::min(fb.Upper[0], tb.Upper[0]); ++i) to(i) = from(i);
    } else {
        for (int j = std::max(fb.Lower[1], tb.Lower[1]); j <= std::min(fb.Upper[1], tb.Upper[1]); ++j)
            for (int i = std::max(fb.Lower[0], tb.Lower[0]); i <= std::min(fb.Upper[0], tb.Upper[0]); ++i)
                to(i, j) = from(i, j);
    }
}
}  // namespace

// Writes a grid given as loose arrays and values by copying them into a temporary instance and
// passing that to WRITBAT_FRM1, so there is one writer for the layout. Only an existing file is
// reported through STAT; bad bounds, short arrays and failed writes stop the run.
void WRITBAT_FRM(std::string_view FileName, Array2DView<const float> Bathymetry, Array1DView<const float> XX,
                 Array1DView<const float> YY, std::string_view Comment1, std::string_view Comment2, int ILB,
                 int IUB, int JLB, int JUB, int CoordType, float OriginX, float OriginY, int Zone, float GridAngle,
                 float Latitude, float Longitude, const Array2DView<const float>* Topography, int* STAT) {
    if (platform::FileExists(FileName)) {
        SetStat(STAT, FILE_EXISTS_ERR_);
        return;
    }
    const std::string errBathymetry = "Subroutine WRITBAT_FRM; Module ModuleBathymetry. ERR10.";
    const std::string errXX = "Subroutine WRITBAT_FRM; Module ModuleBathymetry. ERR11.";
    const std::string errYY = "Subroutine WRITBAT_FRM; Module ModuleBathymetry. ERR12.";
    const std::string errTopography = "Subroutine WRITBAT_FRM; Module ModuleBathymetry. ERR12a.";
    // Checked before any size is derived, as the bounds are widened by one below.
    if (!UsableBounds(ILB, IUB) || !UsableBounds(JLB, JUB)) Stop(errBathymetry);

    BathymetryHandle obj = new (std::nothrow) BathymetryInstance();
    if (!obj) Stop("Subroutine WRITBAT_FRM; Module ModuleBathymetry. ERR03.");
    // Runs on the normal return as well as on a stop, and is never released: the instance serves
    // this call only.
    ScopeExit discard([&] { KillBathymetry(obj); });
    Write_Lock(obj);
    obj->Header.Users = 1;

    obj->WorkSize = Size2D{ILB, IUB, JLB, JUB};
    obj->Size = Size2D{ILB - 1, IUB + 1, JLB - 1, JUB + 1};
    CreateArrays(*obj, Topography != nullptr, errBathymetry, errXX, errYY, errTopography);
    const tidra::Bounds<2> cells = BoundsOf(obj->WorkSize);
    // The box is widened by one on its upper bounds because grid lines need one element more than
    // cells, JLB..JUB + 1 for XX and ILB..IUB + 1 for YY.
    const Size2D corners{ILB, IUB + 1, JLB, JUB + 1};
    CopyInto(obj->Bathymetry, Bathymetry, cells, errBathymetry);
    CopyInto(obj->XX, XX, JLine(corners), errXX);
    CopyInto(obj->YY, YY, ILine(corners), errYY);
    // The same condition decided in CreateArrays whether the target array exists, so the copy has
    // somewhere to go.
    if (Topography) {
        CopyInto(obj->Topography, *Topography, cells, errTopography);
        obj->TopographyPresent = true;
    }
    obj->Comment1 = CutPad(Comment1, PathLength);
    obj->Comment2 = CutPad(Comment2, PathLength);
    obj->CoordType = CoordType;
    obj->OriginX = OriginX;
    obj->OriginY = OriginY;
    obj->Zone = Zone;
    obj->GridAngle = GridAngle;
    obj->Latitude = Latitude;
    obj->Longitude = Longitude;

    WRITBAT_FRM1(obj, FileName);
    SetStat(STAT, SUCCESS_);
}

// ---------------------------------------------------------------------------
// Accessors.

void GetBathymetry(BathymetryHandle ObjBathymetry, Array2DView<const float>& Bathymetry, int* STAT) {
    // The read lock is taken here and not released: it protects the lent view until
    // UngetBathymetry2D gives it back, so each successful call needs one such call.
    Lend(ObjBathymetry, STAT, [&] {
        Read_Lock(ObjBathymetry);
        Bathymetry = Array2DView<const float>(ObjBathymetry->Bathymetry);
    });
}

void GetBathymetryWritable(BathymetryHandle ObjBathymetry, Array2DView<float>& Bathymetry, int* STAT) {
    // Also takes a read lock, not a write lock. Changes through the view go straight into the
    // object's own array, and MinimumDepth and MaximumDepth are not recomputed for them.
    Lend(ObjBathymetry, STAT, [&] {
        Read_Lock(ObjBathymetry);
        Bathymetry = Array2DView<float>(ObjBathymetry->Bathymetry);
    });
}

void GetTopography(BathymetryHandle ObjBathymetry, Array2DView<const float>& Topography, int* STAT) {
    Lend(ObjBathymetry, STAT, [&] {
        // Locked even when there is no topography and the view comes back empty.
        Read_Lock(ObjBathymetry);
        if (ObjBathymetry->Topography.Allocated())
            Topography = Array2DView<const float>(ObjBathymetry->Topography);
        else
            Topography.Clear();
    });
}

void GetTopographyPresent(BathymetryHandle ObjBathymetry, bool& TopographyPresent, int* STAT) {
    LendScalar(ObjBathymetry, STAT, [&] { TopographyPresent = ObjBathymetry->TopographyPresent; });
}

void GetBathymetryFile(BathymetryHandle ObjBathymetry, int* Unit, std::string* FileName, int* STAT) {
    // Null pointers skip the outputs the caller does not want. The name is handed out padded to
    // PathLength, so it must be trimmed before use as a path.
    LendScalar(ObjBathymetry, STAT, [&] {
        if (Unit) *Unit = ObjBathymetry->Unit;
        if (FileName) *FileName = CutPad(ObjBathymetry->FileName, PathLength);
    });
}

void GetGridSize(BathymetryHandle ObjBathymetry, int* SizeILB, int* SizeJLB, int* SizeIUB, int* SizeJUB,
                 int* WorkILB, int* WorkJLB, int* WorkIUB, int* WorkJUB, int* STAT) {
    // The parameters go ILB, JLB, IUB, JUB, while Size2D is initialised as ILB, IUB, JLB, JUB;
    // mixing the two orders swaps an upper bound with a lower one. Each output may be null.
    LendScalar(ObjBathymetry, STAT, [&] {
        const BathymetryInstance& b = *ObjBathymetry;
        if (SizeILB) *SizeILB = b.Size.ILB;
        if (SizeJLB) *SizeJLB = b.Size.JLB;
        if (SizeIUB) *SizeIUB = b.Size.IUB;
        if (SizeJUB) *SizeJUB = b.Size.JUB;
        if (WorkILB) *WorkILB = b.WorkSize.ILB;
        if (WorkJLB) *WorkJLB = b.WorkSize.JLB;
        if (WorkIUB) *WorkIUB = b.WorkSize.IUB;
        if (WorkJUB) *WorkJUB = b.WorkSize.JUB;
    });
}

void GetGridOrigin(BathymetryHandle ObjBathymetry, float& OriginX, float& OriginY, int* STAT) {
    LendScalar(ObjBathymetry, STAT, [&] {
        OriginX = ObjBathymetry->OriginX;
        OriginY = ObjBathymetry->OriginY;
    });
}

void GetLatitudeLongitude(BathymetryHandle ObjBathymetry, float* Latitude, float* Longitude, int* STAT) {
    LendScalar(ObjBathymetry, STAT, [&] {
        if (Latitude) *Latitude = ObjBathymetry->Latitude;
        if (Longitude) *Longitude = ObjBathymetry->Longitude;
    });
}

void GetGridZone(BathymetryHandle ObjBathymetry, int& Zone, int* STAT) {
    LendScalar(ObjBathymetry, STAT, [&] { Zone = ObjBathymetry->Zone; });
}

void GetCoordType(BathymetryHandle ObjBathymetry, int& CoordType, int* STAT) {
    LendScalar(ObjBathymetry, STAT, [&] { CoordType = ObjBathymetry->CoordType; });
}

void GetGridAngle(BathymetryHandle ObjBathymetry, float& GridAngle, int* STAT) {
    LendScalar(ObjBathymetry, STAT, [&] { GridAngle = ObjBathymetry->GridAngle; });
}

void GetGridXX(BathymetryHandle ObjBathymetry, Array1DView<const float>& XX, int* STAT) {
    // XX lines are indexed by column, JLB to JUB + 1. The view keeps its read lock until
    // UngetBathymetry1D, as does the one from GetGridYY.
    Lend(ObjBathymetry, STAT, [&] {
        Read_Lock(ObjBathymetry);
        XX = Array1DView<const float>(ObjBathymetry->XX);
    });
}

void GetGridYY(BathymetryHandle ObjBathymetry, Array1DView<const float>& YY, int* STAT) {
    Lend(ObjBathymetry, STAT, [&] {
        Read_Lock(ObjBathymetry);
        YY = Array1DView<const float>(ObjBathymetry->YY);
    });
}

void GetMaximumDepth(BathymetryHandle ObjBathymetry, float& MaximumDepth, int* STAT) {
    LendScalar(ObjBathymetry, STAT, [&] { MaximumDepth = ObjBathymetry->MaximumDepth; });
}

void GetMinimumDepth(BathymetryHandle ObjBathymetry, float& MinimumDepth, int* STAT) {
    LendScalar(ObjBathymetry, STAT, [&] { MinimumDepth = ObjBathymetry->MinimumDepth; });
}

// These are the values COORD_TIP may take, 1 to 6. They must match the tests on CoordType in the
// reader and writer, where 2 requires ZONE and 3 implies zone 29.
void GetCoordTypeList(int* GEOG, int* UTM, int* MIL_PORT, int* SIMPLE_GEOG, int* GRID_COORD, int* CIRCULAR) {
    if (GEOG) *GEOG = 1;
    if (UTM) *UTM = 2;
    if (MIL_PORT) *MIL_PORT = 3;
    if (SIMPLE_GEOG) *SIMPLE_GEOG = 4;
    if (GRID_COORD) *GRID_COORD = 5;
    if (CIRCULAR) *CIRCULAR = 6;
}

void UngetBathymetry1D(BathymetryHandle ObjBathymetry, Array1DView<const float>& View, int* STAT) {
    GiveBackView(HeaderOf(ObjBathymetry), View, STAT, BathymetryLocks());
}

void UngetBathymetry2D(BathymetryHandle ObjBathymetry, Array2DView<const float>& View, int* STAT) {
    GiveBackView(HeaderOf(ObjBathymetry), View, STAT, BathymetryLocks());
}

// Counterpart of GetBathymetryWritable; the view's type picks the overload.
void UngetBathymetry2D(BathymetryHandle ObjBathymetry, Array2DView<float>& View, int* STAT) {
    GiveBackView(HeaderOf(ObjBathymetry), View, STAT, BathymetryLocks());
}

// ---------------------------------------------------------------------------
// Holders.

void DeassociateObjBathymetry(BathymetryHandle& ObjBathymetry, int* STAT) {
    KillHolder(ObjBathymetry, BathymetryLocks(), STAT, [](BathymetryHandle& last) {
        // Runs for the last holder only. The write lock is never released because the object it
        // belongs to is freed on the next line.
        Write_Lock(last);
        KillBathymetry(last);
    });
}

// Frees the instance at once, without looking at its locks or its number of users, and clears only
// the handle passed in. Callers must therefore know that no other handle or lent view is still in
// use. A null handle does nothing.
void KillBathymetry(BathymetryHandle& ObjBathymetry) {
    if (!ObjBathymetry) return;
    ObjBathymetry->Header.Users = 0;
    ObjBathymetry->Bathymetry.Deallocate();
    ObjBathymetry->XX.Deallocate();
    ObjBathymetry->YY.Deallocate();
    ObjBathymetry->Topography.Deallocate();
    delete ObjBathymetry;
    ObjBathymetry = nullptr;
}

void AssociateBathymetry(BathymetryHandle ObjBathymetry, BathymetryHandle& NewObjBathymetry) {
    AssociateAppHolder(ObjBathymetry, NewObjBathymetry);
}

// Takes one user off the count and clears this handle, but never frees the instance, even when the
// count reaches 0. Use DeassociateObjBathymetry where the last holder should free it.
void DetachBathymetry(BathymetryHandle& ObjBathymetry) {
    if (ObjBathymetry) --ObjBathymetry->Header.Users;
    ObjBathymetry = nullptr;
}

void Ready(BathymetryHandle ObjBathymetry, int& ready) { ready = ReadyState(HeaderOf(ObjBathymetry)); }

// Reports the lock state without taking a lock or changing the object.
void GetBathymetryStatus(BathymetryHandle ObjBathymetry, bool* Exists, bool* ReadLocked, bool* WriteLocked) {
    LockFlags(HeaderOf(ObjBathymetry), Exists, ReadLocked, WriteLocked);
}

}  // namespace ModuleBathymetry
