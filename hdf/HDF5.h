// ModuleHDF5: the model library's writer and reader of HDF5 result files.
//
// A caller constructs one instance per result file, creates its groups by
// absolute path (parents first), sets the index limits of the next array and
// writes 1-D, 2-D or 3-D arrays as chunked, deflated data sets carrying
// "Minimum", "Maximum" and "Units" attributes; each group's own "Minimum" and
// "Maximum" follow the data sets written into it. Arrays are read back whole or
// by hyperslab. The walk of a file for the result browser's tree works on file
// names, not on instances.
//
// Dimension order: our arrays vary their first index fastest (I, then J, then
// K); the HDF5 C interface lists extents slowest first, so a 3-D data set has
// the library extents (nK, nJ, nI). Every routine here speaks in our order
// and reverses at the library boundary.
#pragma once

#include "foundation/Arrays.h"
#include "foundation/Instance.h"

#include <hdf5.h>

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ModuleHDF5 {

using tidra::Array1DView;
using tidra::Array2DView;
using tidra::Array3DView;

// ---------------------------------------------------------------------------
// The instance: one result file with the index limits of the next write or read.
struct HDF5Object {
    int InstanceID = 0;
    hid_t FileID = 0;               // the open file; 0 when no file was opened
    tidra::InstanceHeader Header;   // users, readers and the two lock flags
    int ILB = 0, IUB = 0, JLB = 0, JUB = 0, KLB = 0, KUB = 0;
    std::string FileName;           // as given to ConstructHDF5
    std::size_t CacheAtFlush = 0;   // the library's metadata cache at the last flush
    int WholeInstants = 0;          // the output instants its writer said are whole
};

// Access codes handed out by GetHDF5FileAccess.
inline constexpr int HDF5_CREATE_ = 1;
inline constexpr int HDF5_READWRITE_ = 2;

// Value written into "Minimum" and "Maximum" before any data set is written.
inline constexpr float HDF5NoMinimum = 9.9e15f;
inline constexpr float HDF5NoMaximum = -9.9e15f;

// Creates (access 1) or opens for reading and writing (access 2) a result file
// as a new instance, or adds one user to the live instance HDF5ID names.
void ConstructHDF5(int& HDF5ID, std::string_view FileName, int Access, int* STAT = nullptr);
void GetHDF5FileAccess(int* HDF5_CREATE = nullptr, int* HDF5_READWRITE = nullptr);
// Stores each limit that is given; the others keep their values.
void HDF5SetLimits(int HDF5ID, std::optional<int> ILB = std::nullopt, std::optional<int> IUB = std::nullopt,
                   std::optional<int> JLB = std::nullopt, std::optional<int> JUB = std::nullopt,
                   std::optional<int> KLB = std::nullopt, std::optional<int> KUB = std::nullopt,
                   int* STAT = nullptr);
void GetHDF5FileID(int HDF5ID, hid_t& FileID, int* STAT = nullptr);
void HDF5FlushMemory(int HDF5ID, int* STAT = nullptr);
// The output instants the file holds whole, which a stop on a write that
// belongs to no instant names (a write of an instant names those before it).
void HDF5SetWholeInstants(int HDF5ID, int Instants) noexcept;
// One user less; the last user closes the file and clears HDF5ID.
void KillHDF5(int& HDF5ID, int* STAT = nullptr);
// The same while a stop unwinds: a failure is swallowed, never a second stop.
void ReleaseHDF5Quietly(int& HDF5ID) noexcept;
// Puts every open file's data, as the last flush gave it to the system, on
// the disk (a power loss then leaves the instants listed at that flush); a
// file the system cannot sync is left to its next flush or close.
void HDF5SyncFiles() noexcept;
// Closes every file still open and ends the library while it is sound (the
// program calls it before it ends; it runs at exit too, before the static
// objects go). A file that cannot be closed because a write failed on a disk
// still full is left as its last flush made it, and the library is not ended:
// the library would crash closing it.
void CloseHDF5Library() noexcept;

// A write, flush, creation or close that the system refused (a full disk, a
// quota, an input/output error, a permission) stops with one message naming
// the file and the reason (tidra::StopWriteFailure), after every result file
// got back the room kept for its close (hdf/CloseRoom.h).

// Status of an identifier: 1 for 0 or below, else 7, 8, 9 or -99 (both flags);
// a positive identifier that names no instance stops the program.
int Ready(int HDF5ID);
HDF5Object& LocateObjHDF5(int HDF5ID);

// The lock family of the instance record, with its texts.
const tidra::LockTexts& HDF5Locks();
void Write_Lock(HDF5Object& Obj);
void Write_UnLock(HDF5Object& Obj);
void Read_Lock(HDF5Object& Obj);
void Read_UnLock(HDF5Object& Obj);

// ---------------------------------------------------------------------------
// Groups and data sets. Exactly one array is given; the part of it inside the
// instance's limits is written (the limits are index values of the array).
// A real data set's "Minimum" and "Maximum" are those of its cells that do not
// hold the fill value -9.9E15 (9.9E15 and -9.9E15 when every cell does); an
// integer data set's are those of every cell.

void HDF5CreateGroup(int HDF5ID, std::string_view GroupName, int* STAT = nullptr);

void HDF5WriteDataR4(int HDF5ID, std::string_view GroupName, std::string_view Name, std::string_view Units,
                     Array1DView<const float> Array1D = {}, Array2DView<const float> Array2D = {},
                     Array3DView<const float> Array3D = {}, std::optional<int> OutputNumber = std::nullopt,
                     int* STAT = nullptr);
void HDF5WriteDataR8(int HDF5ID, std::string_view GroupName, std::string_view Name, std::string_view Units,
                     Array1DView<const double> Array1D = {}, Array2DView<const double> Array2D = {},
                     Array3DView<const double> Array3D = {}, std::optional<int> OutputNumber = std::nullopt,
                     int* STAT = nullptr);
void HDF5WriteDataI4(int HDF5ID, std::string_view GroupName, std::string_view Name, std::string_view Units,
                     Array1DView<const int> Array1D = {}, Array2DView<const int> Array2D = {},
                     Array3DView<const int> Array3D = {}, std::optional<int> OutputNumber = std::nullopt,
                     int* STAT = nullptr);

// The name of the data set of an output instant: "Waterlevel", 7 gives
// "Waterlevel_00007" (at least five digits), cut to 128 characters.
std::string BuildNumberedName(std::string_view Name, int Number);

// Writes "Minimum" and "Maximum" (scalar 4-byte reals; 9.9E15 and -9.9E15 when
// not given) and, when units are given, the blank-padded "Units" string.
void CreateMinMaxAttribute(hid_t ObjID, std::optional<std::string_view> Units = std::nullopt,
                           std::optional<float> Minimum = std::nullopt, std::optional<float> Maximum = std::nullopt);
// Lowers the stored "Minimum" and raises the stored "Maximum" to the values given.
void UpdateMinMaxAttribute(hid_t ObjID, float Minimum, float Maximum);

// ---------------------------------------------------------------------------
// Reading. The whole-data-set readers fill the cells within the limits of
// exactly one array; the data set must have that array's rank and extents.
// The library converts from the stored type.

void HDF5ReadDataR4(int HDF5ID, std::string_view GroupName, std::string_view Name,
                    Array1DView<float> Array1D = {}, Array2DView<float> Array2D = {},
                    Array3DView<float> Array3D = {}, std::optional<int> OutputNumber = std::nullopt,
                    int* STAT = nullptr);
void HDF5ReadDataR8(int HDF5ID, std::string_view GroupName, std::string_view Name,
                    Array1DView<double> Array1D = {}, Array2DView<double> Array2D = {},
                    Array3DView<double> Array3D = {}, std::optional<int> OutputNumber = std::nullopt,
                    int* STAT = nullptr);
void HDF5ReadDataI4(int HDF5ID, std::string_view GroupName, std::string_view Name,
                    Array1DView<int> Array1D = {}, Array2DView<int> Array2D = {},
                    Array3DView<int> Array3D = {}, std::optional<int> OutputNumber = std::nullopt,
                    int* STAT = nullptr);

// Reads the box Lower(d):Upper(d) (1-based data-set indices, dimension 1 the
// fastest) of a real or integer data set into a 4-byte real array whose rank
// is the data set's and whose bounds are exactly the box.
void HDF5ReadHyperSlab(int HDF5ID, std::string_view GroupName, std::string_view Name, std::span<const int> Lower,
                       std::span<const int> Upper, Array1DView<float> Array1D = {},
                       Array2DView<float> Array2D = {}, Array3DView<float> Array3D = {}, int* STAT = nullptr);

// ---------------------------------------------------------------------------
// The file tree of the result browser.

inline constexpr int HDF5ItemFile = 1;
inline constexpr int HDF5ItemGroup = 2;
inline constexpr int HDF5ItemDataSet = 3;
inline constexpr int HDF5ItemAttribute = 4;
inline constexpr std::size_t HDF5ItemTextLength = 128;
inline constexpr int HDF5ItemMaxRank = 7;

// What the browser keeps for one tree item. Texts are blank-filled to 128
// characters; Dims lists the extents fastest first; -1 marks "not given".
struct HDF5ItemRecord {
    int Kind = 0;
    std::string FileName;
    std::string GroupName;
    std::string ItemName;
    int Rank = -1;
    int NumberType = -1;  // 1 int32, 2 real32, 3 int64, 4 real64
    std::array<int, HDF5ItemMaxRank> Dims{-1, -1, -1, -1, -1, -1, -1};
};

// One item of the walk with the position of its parent among the entries
// (-1 for the file item). Parents always come before their members.
struct HDF5TreeEntry {
    HDF5ItemRecord Record;
    int Parent = -1;
};

// Number type of a record from a type class and size in bytes; -1 for any other pair.
int HDF5NumberType(H5T_class_t TypeClass, std::size_t TypeSize);

// Builds an item record from the walk's values (texts cut and blank-filled).
HDF5ItemRecord MakeHDF5ItemRecord(int Kind, std::string_view ItemName, std::string_view FileName,
                                  std::string_view GroupName, int Rank = -1, int NumberType = -1,
                                  std::span<const hsize_t> LibraryDims = {});

// Walks the file read-only: the file item first, then every group (nested)
// and data set, members in increasing name order. STAT is the last library
// result: 0 on success, negative when the library or the file cannot be opened.
std::vector<HDF5TreeEntry> GatherHDF5Tree(std::string_view FileName, int* STAT = nullptr);

// Reads "Minimum", "Maximum" and "Units" of a data set (Kind 3) or "Minimum" and
// "Maximum" of a group (Kind 2, Units become 128 blanks); other kinds read nothing.
// A missing attribute leaves its result untouched.
void GetHDF5ItemAttributes(std::string_view FileName, std::string_view GroupName, std::string_view ItemName,
                           int Kind, float& Minimum, float& Maximum, std::string& Units, int* STAT = nullptr);

}  // namespace ModuleHDF5
