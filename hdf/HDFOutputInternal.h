// Helpers shared by the source files of ModuleHDFOutput (not part of its interface).
#pragma once

#include "hdf/HDFOutput.h"

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace ModuleHDFOutput::detail {

// A text as the object stores it: leading blanks removed, cut or blank-padded.
std::string StoredText(std::string_view text, std::size_t width = TextLength);
// A stored text as the library receives it: without trailing blanks.
std::string LibraryText(std::string_view text);

// Stops with "istat error - <routine> - ModuleHDFOutPut - Error <number>";
// a call that failed because the system could not write the file (a full
// disk, a quota, an input/output error) stops as WriteFailed does instead.
[[noreturn]] void IstatStop(std::string_view routine, std::string_view number);
[[noreturn]] void IstatStop(std::string_view routine, int number);

// Every object whose file was opened, until its last holder frees it.
std::set<HDFOutputObject*>& OpenedObjects();
// The object whose file the writers work on now, so that a failing library
// call can name its file; cleared when the object is freed.
void SetCurrent(HDFOutputObject* o) noexcept;
void ForgetCurrent(const HDFOutputObject* o) noexcept;
// The object written last (nullptr: none).
const HDFOutputObject* CurrentObject() noexcept;
// The room the close of the file writes into, with some for the next data set.
std::uint64_t CloseRoomOf(const HDFOutputObject& o);
// The room the file needs to be closed with what it holds (tidra::KeepCloseRoom),
// the disk asked first for the bytes of the write to come as well: a disk that
// cannot give them stops as a failed write of the file, before anything of the
// write is written.
void KeepRoom(HDFOutputObject& o, std::uint64_t upcoming = 0);
// Whether an output instant's time data set is being written (HDFWriteInstant).
void SetWritingInstant(bool writing) noexcept;
// Every file's room back to the disk, then the stop that names the file, the
// system's reason and the last instant the file holds.
[[noreturn]] void WriteFailed(const HDFOutputObject& o, int error, std::string_view action = "write");

// An output number as generated names carry it: in full, without blanks (the
// same text as a three-character field would hold whenever the number fits).
std::string OutputNumberText(int number);

// A V group attached for writing; detached quietly when a stop unwinds before
// the writer detaches it itself.
class AttachedVGroup {
public:
    AttachedVGroup() = default;
    explicit AttachedVGroup(int id) : id_(id) {}
    ~AttachedVGroup();
    AttachedVGroup(const AttachedVGroup&) = delete;
    AttachedVGroup& operator=(const AttachedVGroup&) = delete;
    void Reset(int id) { id_ = id; }
    int Id() const { return id_; }
    // Vdetach; returns the library's result.
    int Detach();

private:
    int id_ = -1;
};

// Inserts the data set written last into the group of reference GroupRef.
void InsertObj2VGByRef(HDFOutputObject& o, int Tag, int GroupRef);
// The scalar bodies; with a group reference the data set goes into that group
// instead of the first group named VGroupName.
void WriteScalar2DInto(HDFOutputObject*& ObjHDF, tidra::Array2DView<const float> Field, std::optional<int> GroupRef);
void WriteScalar3DInto(HDFOutputObject*& ObjHDF, tidra::Array3DView<const float> Field, std::optional<int> GroupRef);

// ---------------------------------------------------------------------------
// What the file holds once closed. Each data set takes five reference numbers,
// one per attribute name and two per dimension it makes; each V group one and
// one per attribute name; the file one, and one more once it holds a data set.

// Attributes of every data set the writers make ("_FillValue" to "units").
inline constexpr int DataSetAttributeCount = 9;
// Attributes of a field's group: "Minimum", "Maximum", "NumeroInstantes".
inline constexpr int GroupAttributeCount = 3;

// The library's dimensions of a data set of that rank and extents (I, J, K
// order), slowest first, each named by its axis and extent ("J8", "I10", "K5"):
// data sets of the same axis and extent share one dimension.
std::vector<std::string> DimensionNames(int rank, const std::array<int, 3>& edges);

void CountDataSet(HDFOutputObject& o, const std::vector<std::string>& dimensions);
// An attribute of the data set written last; a name set before counts once.
void CountDataSetAttribute(HDFOutputObject& o, std::string_view name);
void CountGroup(HDFOutputObject& o);
void CountGroupAttribute(HDFOutputObject& o);

// The use of writes to come: count data sets of one shape with their
// attributes; a field of the object's rank and window into the group
// VGroupName (a vector adds its second component and makes its parent with
// two component groups); the grid writer's data sets and groups.
HDFFileUse DataSetUse(const HDFOutputObject& o, int rank, const std::array<int, 3>& edges, int attributes,
                      int count = 1);
HDFFileUse FieldUse(const HDFOutputObject& o, int rank, bool vector = false);
HDFFileUse GridUse(const HDFOutputObject& o, bool layers);

// True when the file takes a write of that use. A file closed before takes
// nothing; a file that cannot take the write is closed now, with the warning.
bool Admits(HDFOutputObject& o, const HDFFileUse& use);
// The check before an output instant into the group VGroupName: the instant
// (as planned, or as large as the one before) and the planned end fields must
// fit, or the file is closed now with the warning.
bool AdmitsInstant(HDFOutputObject& o, bool amplitude, bool highWater);
// An instant written: the object's OutputNumber is the last the file holds.
void CountInstant(HDFOutputObject& o);

// Ends the SD and V interfaces and closes the file; the object takes no more
// writes. A failing call stops with its text once the others have run.
void CloseLibraryFile(HDFOutputObject& o);

// ---------------------------------------------------------------------------
// The twin's share of the writes; nothing when the object writes no twin.

// The time data set of the instant of the object's output number.
void TwinInstant(HDFOutputObject& o, const std::array<int, 6>& Date);
// A field of the object's group, window, output number, data-set name and
// units, exactly one array given; a field whose array does not hold the
// window is left to the HDF4 writer's check. Parent: the group of a vector
// whose component the object's group is.
void TwinField(HDFOutputObject& o, std::string_view Parent, tidra::Array1DView<const float> Field1D,
               tidra::Array2DView<const float> Field2D, tidra::Array3DView<const float> Field3D);
// A data set of "/Grid", the whole array.
void TwinGridSet(HDFOutputObject& o, std::string_view Name, std::string_view Units,
                 tidra::Array2DView<const float> Values);
// The twin closed with its file (a failure stops), or quietly while a stop
// unwinds; the object then writes no twin.
void CloseTwin(HDFOutputObject& o);
void ReleaseTwinQuietly(HDFOutputObject& o) noexcept;
// The time of the instant under way into "/Time", its fields being written,
// and the twin to the disk.
void TwinCompleteInstant(HDFOutputObject& o);

// ---------------------------------------------------------------------------
// Readable copies (HDFOutputCopies.cpp).

// Whether a file made anew under that name is written beside its place with
// readable copies there (not a name that is itself temporary).
bool KeepsCopies(std::string_view name);
// The file's name on this system without a temporary ending: the name its
// top group takes.
std::string LibraryFileName(std::string_view name);
// The file's top group is named after the file the module named.
void NameFileForClose(const HDFOutputObject& o);
// The closed file takes its place (before its commit, the place where the
// run's new files wait); a rename that fails stops, the copy there staying.
void PutWorkInPlace(HDFOutputObject& o);
// The file being written is dropped: its last readable copy stays.
void DropWork(HDFOutputObject& o) noexcept;
// Whether the instants the file holds are whole (no instant under way).
bool InstantWhole(const HDFOutputObject& o);

}  // namespace ModuleHDFOutput::detail
