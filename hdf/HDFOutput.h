// ModuleHDFOutput: the HDF4 result files of the model modules. One object per
// open file keeps the file and SD identifiers and the parameters of the next
// write; the writers put 4-byte real fields into the file as scientific data
// sets, each a member of one V group, and keep the group attributes "Minimum",
// "Maximum" and "NumeroInstantes" up to date.
//
// Storage order in the file (HDF4 C order, slowest dimension first):
//   rank 1 [nI], rank 2 [nJ][nI] (I fastest), rank 3 [nJ][nI][nK] (K fastest).
#pragma once

#include "foundation/Arrays.h"
#include "foundation/Instance.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace ModuleHDFOutput {

// A limit (or data-set identifier) that nothing has set yet.
inline constexpr int NotSet = -99999;
// Tag of a scientific data set as a member of a V group (the library's DFTAG_NDG).
inline constexpr int DataSetTag = 720;
// Widths of the object's texts.
inline constexpr std::size_t TextLength = 64;
inline constexpr std::size_t FileNameLength = 132;

// What one file can hold: reference numbers (one counter for every object but
// the compression records) and scientific data sets. A file that would need
// more cannot be closed: the library loses it whole.
inline constexpr int MaxFileReferences = 65535;
inline constexpr int MaxFileDataSets = 5000;

// Reference numbers and data sets taken in a file.
struct HDFFileUse {
    int References = 0;
    int DataSets = 0;
    HDFFileUse& operator+=(const HDFFileUse& o) {
        References += o.References;
        DataSets += o.DataSets;
        return *this;
    }
    friend HDFFileUse operator+(HDFFileUse a, const HDFFileUse& b) { return a += b; }
    friend HDFFileUse operator-(const HDFFileUse& a, const HDFFileUse& b) {
        return {a.References - b.References, a.DataSets - b.DataSets};
    }
    friend bool operator==(const HDFFileUse&, const HDFFileUse&) = default;
};

// The output instants of a file: how many it holds, the number of the last
// one, the file's use when that one began and the use of the last complete
// one; and, from the writer's plan, the use of its first instant, of each
// later one and of what it writes besides its instants (End: at the end, and
// the periodic writes between instants that the plan counts in). With a plan,
// the file that holds no more instants stays open for the end (Over), whose
// writes use the room kept for them once the writer says they begin (Ending);
// a periodic write (Kept, the file's use when it began in KeptStart) uses that
// room at any time, and the room kept shrinks by what it used.
struct HDFInstantRecord {
    int Written = 0;
    int Last = 0;
    HDFFileUse AtStart;
    HDFFileUse Measured;
    bool Planned = false;
    HDFFileUse First, Next, End;
    bool Over = false;
    bool Ending = false;
    bool Kept = false;
    HDFFileUse KeptStart;
    // The last instant a warning of a full file named (-1: none yet): the
    // warning is given once.
    int Warned = -1;
    // An instant was begun since the last end of a step: a stop now may find
    // it half written.
    bool Open = false;
};

// The HDF5 twin of a result file: its name as the run leaves it, "<name>5"
// beside the HDF4 file ("TransientTurbulence_1.hdf5"), empty when there is
// none; the HDF4 file's name as the module gave it; and, when this object
// writes the twin, its HDF5 instance (0 once closed) with the groups and data
// sets made so far.
struct HDFTwinRecord {
    std::string Name;
    std::string ResultName;
    int HDF5ID = 0;
    std::set<std::string> Groups;
    std::set<std::string> DataSets;
    // The time of the instant under way, written into "/Time" only once the
    // instant's fields are all written (a reader finds no instant half made).
    bool InstantPending = false;
    int PendingNumber = 0;
    int Listed = 0;  // the instants "/Time" lists
    std::array<int, 6> PendingDate{};
};

// A result file made anew is written under a name of its own (Work,
// "<name>.tidra-work"); at its place (Place, the name the module gave) lies
// a closed, readable copy of it, made again after its first output instant
// and then at least every 30 s while it changes, and the file itself once it
// is closed. A stop the program does not see (a kill, a power cut) leaves the
// last copy, which names the data sets of the instants up to Last. Committed:
// the place belongs to this run (no longer to the run before). Failed: a
// write of the file failed, so the copy is what stays.
struct HDFReadableCopyRecord {
    bool Active = false;
    std::string Place, Work;
    bool Committed = false;
    bool Taken = false;
    int Last = 0;  // the last instant the copy holds (0: none)
    HDFFileUse Use;
    std::uint64_t Bytes = 0;  // the size of the copy at the place
    double Time = 0.0;
    bool Failed = false;
    bool Warned = false;
};

// A V group of the particle writer.
struct HDFVGroupRecord {
    int VGroupID = 0;
    int VGroupRef = 0;
    std::string Name;   // 64 characters, blank-padded
    std::string Class;  // 64 characters, blank-padded
};

// One open HDF4 result file. Texts are held left-adjusted and blank-padded to
// their width; the library receives them without trailing blanks.
struct HDFOutputObject {
    tidra::InstanceHeader Header;  // Users, Readers, WriteLocked, ReadLocked
    int FileID = 0;                // from Hopen; the V interface runs on it
    int SDID = 0;                  // from SDstart
    int AccessProbe = -1;          // an access id handed out once the file was open
    std::string FileName = std::string(FileNameLength, ' ');
    int ILB = NotSet, JLB = NotSet, KLB = NotSet;
    int IUB = NotSet, JUB = NotSet, KUB = NotSet;
    int SDSID = NotSet;  // the data set written last
    int SDSRef = 0;
    int DataCode = 0;
    int Rank = 0;
    int OutputNumber = 0;
    std::array<int, 3> Start{};
    std::array<int, 3> Stride{};
    std::array<int, 3> Edges{};  // I, J, K order
    float FillValue = 0.0f;
    std::string DataSetName = std::string(TextLength, ' ');
    std::string Units = std::string(TextLength, ' ');
    int VGroupID = 0;
    int VGroupRef = 0;  // the group that received the last data set
    std::string VGroupName = std::string(TextLength, ' ');
    std::string VGroupClass = std::string(TextLength, ' ');
    std::vector<HDFVGroupRecord> ParticleGroups;
    // What the file holds once closed, counted as it is written: its use, the
    // dimensions made so far (named by axis and extent, shared by the data
    // sets) and the attribute names of the data set written last.
    HDFFileUse Use;
    std::set<std::string> Dimensions;
    std::vector<std::string> DataSetAttributes;
    HDFInstantRecord Instants;
    HDFTwinRecord Twin;
    HDFReadableCopyRecord Copy;
    // False once the file was closed before its last holder let go (it was
    // full, or a stop unwound): the object then takes no more writes.
    bool FileOpen = true;
};
using HDFOutputHandle = HDFOutputObject*;
using HDFOutputInstance = HDFOutputObject;

// ---------------------------------------------------------------------------
// Opening, closing and the write parameters.

// Opens (access 2 or 4) or reads (access 1) an HDF4 file and creates its object,
// or, when ObjHDF already designates one, adds a holder. ObjHDF2 receives the
// handle; both may be the same variable.
void HDFOpenFile(HDFOutputObject*& ObjHDF, HDFOutputObject*& ObjHDF2, std::string_view FileName, int Access,
                 int* STAT = nullptr);
// Releases a holder; the last one closes the file and frees the object. The
// handle becomes null. Status 1 on no object, 12 on an object without users.
void HDFCloseFile(HDFOutputObject*& ObjHDF, int* STAT = nullptr);
// While a stop unwinds: closes the file whatever holds or locks it, so that
// what was written stays readable. The object stays for its holders and takes
// no more writes. Never stops.
void HDFCloseFileQuietly(HDFOutputObject* ObjHDF) noexcept;
// When a stop ends the program: closes every file still open, as above, so
// that the results of every module stay readable.
void HDFCloseOpenFilesQuietly() noexcept;
// Every room given back and every HDF5 twin closed with the instants whose
// fields are written: when a write failed, the files that have no readable
// copy close first, into the room the others leave.
void HDFReleaseTwinsQuietly() noexcept;

// ---------------------------------------------------------------------------
// Readable copies (see HDFReadableCopyRecord). The model program calls these
// where every output instant it began is whole: at the end of each step.

// From now on the HDF4 result files made anew keep readable copies at their
// places (the model program; elsewhere a file is written at its place).
void HDFKeepReadableCopies();
// The run's new result files took the places of those of the run before: a
// copy of each HDF4 file made anew takes its place now, so that no file of
// the run before stays beside the new ones.
void HDFCommitResultFiles();
// Every HDF5 twin lists the instants whose fields are written and goes to the
// disk; every HDF4 file due for a copy (its first instant written, or
// ReadableCopyInterval since its last copy) gets one. A copy that cannot be
// made (no room) is warned of once a file, and the file keeps the copy before.
void HDFKeepFilesReadable();
// Seconds of the run between two copies of a file that changes.
inline constexpr double ReadableCopyInterval = 30.0;
// Waits for the copies under way (a process of their own) to be in place.
void HDFWaitForCopies() noexcept;

// ---------------------------------------------------------------------------
// The HDF5 twin. One HDF4 file holds a limited number of instants; its twin,
// "<FileName>5" beside it, holds every one. HDFOpenTwin makes the twin of the
// file just opened for writing (FileName: the file as the module named it to
// HDFOpenFile; during a hold of new files the twin is made beside its place
// like the HDF4 file), with the groups "/Grid", "/Time" and "/Results". From
// then on every write of the object goes to the twin too, also once the HDF4
// file holds no more:
//   the grid            /Grid/Bathymetry, /Grid/ConnectionX, /Grid/ConnectionY
//   an output instant   /Time/Time_<nnnnn> (year, month, day, hour, minute, second)
//   a field of group G  /Results/G/<data set>: "G_<nnnnn>" for a generated name
//                       (the output number in five digits), else the name given;
//                       the cells' depths (CotaCentro) go to /Grid/CotaCentro
//   a vector of group G /Results/G/<component group>/<data set>, likewise
// each with "Units", "Minimum" and "Maximum" (ModuleHDF5); a name written
// before in the same group takes "_2", "_3", ... The twin is flushed at each
// instant and closed with the HDF4 file. A module that writes an HDF5 file of
// its own, "<FileName>5", names it with HDFNameTwin, so that the warning of a
// full file names it.
void HDFOpenTwin(HDFOutputObject*& ObjHDF, std::string_view FileName, int* STAT = nullptr);
void HDFNameTwin(HDFOutputObject*& ObjHDF, std::string_view FileName);
// The twin's name as the run leaves it ("" when the file has none).
std::string HDFTwinName(HDFOutputObject* ObjHDF);

// ---------------------------------------------------------------------------
// What a file holds. Before each output instant the object checks that the
// instant and the fields planned for the end still fit; when they do not it
// writes a warning naming the last instant the file holds (and the HDF5 twin
// that holds them all), once, and takes no more instants. Any other write that would not
// fit ends the instants likewise. With a plan the file keeps the room of the
// end's writes for them, which may come once the writer said so; without one
// the file is closed at once and takes no more writes.

// One data set of a planned output: its group, rank and extents (I, J, K
// order). A horizontal vector stands for its two components.
struct HDFPlannedDataSet {
    std::string Group;
    int Rank = 0;
    std::array<int, 3> Edges{};
    bool Vector = false;
};
// What a writer puts into the file: the time data set of each instant (its
// group and optional attributes) followed by the fields of the instant, and
// the fields written once after the last instant.
struct HDFOutputPlan {
    std::string InstantGroup;
    bool Amplitude = false;
    bool HighWater = false;
    std::vector<HDFPlannedDataSet> Instant{};
    std::vector<HDFPlannedDataSet> End{};
};
// Keeps the plan for the checks before each instant; Instants receives how
// many more instants the file holds. When PlannedInstants are more, the
// warning is written now. Needs an idle object (the status is its Ready value
// otherwise).
void HDFPlanOutput(HDFOutputObject*& ObjHDF, const HDFOutputPlan& Plan, int PlannedInstants, int* Instants = nullptr,
                   int* STAT = nullptr);
// The writer's instants are over: the writes that follow are the end's and
// use the room the plan kept for them. Needs an idle object (the status is
// its Ready value otherwise).
void HDFBeginEndOutput(HDFOutputObject*& ObjHDF, int* STAT = nullptr);
// The writes between these two calls are periodic ones that the plan counted
// among the end's (a statistic of each day or month of the run, written when
// the day or month is over): they use the room kept for them, also once the
// file holds no more instants, and the room kept shrinks by what they used.
// Without a plan, or once the end began, they are writes like any other.
// Both need an idle object (the status is its Ready value otherwise).
void HDFBeginKeptOutput(HDFOutputObject*& ObjHDF, int* STAT = nullptr);
void HDFEndKeptOutput(HDFOutputObject*& ObjHDF, int* STAT = nullptr);
// The warning written when the file holds the instants up to LastInstant only:
// it names the HDF5 twin that holds them all, or, when the file has none,
// says that the later instants are not kept. Given once a file.
std::string HDFFullFileWarning(std::string_view FileName, int LastInstant, std::string_view TwinName = {});

// The extents of a data set of an HDF4 file found by its name, as the library
// lists them (the slowest first), without an object: what a final-state file
// was written for, checked against a run's grid before it is read. Empty when
// the file or the data set cannot be read.
std::vector<int> HDFDataSetExtents(std::string_view File, std::string_view DataSetName);

// The write parameters, in the order of the setter's arguments; an absent one
// leaves its field unchanged. Callers name what they set:
//   SetHDFOutputParameters(ObjHDF, {.VGroupName = "WaterLevel", .OutputNumber = n}, &STAT);
struct HDFOutputParameters {
    std::optional<std::string> VGroupName = std::nullopt;
    std::optional<std::string> VGroupClass = std::nullopt;
    std::optional<int> OutputNumber = std::nullopt;
    std::optional<int> DataCode = std::nullopt;
    std::optional<std::string> DataSetName = std::nullopt;
    std::optional<std::string> Units = std::nullopt;
    std::optional<float> FillValue = std::nullopt;
    std::optional<int> ILB = std::nullopt, IUB = std::nullopt, JLB = std::nullopt, JUB = std::nullopt,
                       KLB = std::nullopt, KUB = std::nullopt;
};
// Needs an idle object; otherwise sets nothing and the status is its Ready value.
void SetHDFOutputParameters(HDFOutputObject*& ObjHDF, const HDFOutputParameters& Parameters, int* STAT = nullptr);

// Single-field setters: store without lock or check (nothing on a null handle).
void SetHDFVGroupName(HDFOutputObject*& ObjHDF, std::string_view VGroupName);
void SetHDFVGroupClass(HDFOutputObject*& ObjHDF, std::string_view VGroupClass);
void SetHDFOutputNumber(HDFOutputObject*& ObjHDF, int OutputNumber);
void SetHDFDataCode(HDFOutputObject*& ObjHDF, int DataCode);
void SetHDFDataSetName(HDFOutputObject*& ObjHDF, std::string_view DataSetName);
void SetHDFUnits(HDFOutputObject*& ObjHDF, std::string_view Units);
void SetHDFFillValue(HDFOutputObject*& ObjHDF, float FillValue);
void SetHDFILB(HDFOutputObject*& ObjHDF, int ILB);
void SetHDFIUB(HDFOutputObject*& ObjHDF, int IUB);
void SetHDFJLB(HDFOutputObject*& ObjHDF, int JLB);
void SetHDFJUB(HDFOutputObject*& ObjHDF, int JUB);
void SetHDFKLB(HDFOutputObject*& ObjHDF, int KLB);
void SetHDFKUB(HDFOutputObject*& ObjHDF, int KUB);

// Fixed codes: 0 and 4; access read 1, write 2, create 4.
void GetHDFConstants(int* First = nullptr, int* Second = nullptr);
void GetHDFFileAccess(int* Read = nullptr, int* Write = nullptr, int* Create = nullptr);

// The 66 names handed to callers, in table order: 1 to 10 the data kinds used
// as group classes, 11 to 66 data-set and group names. Each present output
// receives its name cut or blank-padded to the output's length on entry; an
// empty output receives the name as it stands. Callers name what they want:
//   GetHDFNames({.Instant = &kind, .NotDefined = &name});
struct HDFNameOutputs {
    std::string* Scalar = nullptr;                    // 1 "Scalar"
    std::string* HorizontalVelocity = nullptr;        // 2 "HorizontalVelocity"
    std::string* VerticalVelocity = nullptr;          // 3 "VerticalVelocity"
    std::string* ParticleTrajectory = nullptr;        // 4 "ParticleTrajectory"
    std::string* ParticleCloud = nullptr;             // 5 "ParticleCloud"
    std::string* Instant = nullptr;                   // 6 "Instant" (class)
    std::string* Auxilary = nullptr;                  // 7 "Auxilary"
    std::string* Field = nullptr;                     // 8 "Field"
    std::string* Boundary = nullptr;                  // 9 "Boundary"
    std::string* NotDefined = nullptr;                // 10 "NotDefined"
    std::string* WaterLevel = nullptr;                // 11 "WaterLevel"
    std::string* VelocityX = nullptr;                 // 12 "Velocity - X"
    std::string* VelocityY = nullptr;                 // 13 "Velocity - Y"
    std::string* HorizontalVelocityName = nullptr;    // 14 "Horizontal Velocity"
    std::string* HorizontalViscosity = nullptr;       // 15 "Horizontal Viscosity"
    std::string* VerticalVelocityName = nullptr;      // 16 "Vertical Velocity"
    std::string* VerticalViscosity = nullptr;         // 17 "Vertical Viscosity"
    std::string* VerticalDiffusivity = nullptr;       // 18 "Vertical Diffusivity"
    std::string* Temperature = nullptr;               // 19 "Temperature"
    std::string* Density = nullptr;                   // 20 "Density"
    std::string* ResidualVelocityX = nullptr;         // 21 "Residual Velocity - X"
    std::string* ResidualVelocityY = nullptr;         // 22 "Residual Velocity - Y"
    std::string* ResidualVelocity = nullptr;          // 23 "Residual Velocity"
    std::string* ResidualVerticalVelocity = nullptr;  // 24 "Residual Vertical Velocity"
    std::string* Time = nullptr;                      // 25 "Time"
    std::string* BottomShearStress = nullptr;         // 26 "Bottom Shear Stress"
    std::string* CotaCentro = nullptr;                // 27 "CotaCentro"
    std::string* POSC3D_ZZ = nullptr;                 // 28 "POSC3D_ZZ"
    std::string* InstantName = nullptr;               // 29 "Instant" (group name)
    std::string* WaterFluxX = nullptr;                // 30 "Water Flux  - X"
    std::string* WaterFluxY = nullptr;                // 31 "Water Flux  - Y"
    std::string* WaterFluxZ = nullptr;                // 32 "Water Flux  - Z"
    std::string* VelocityModulus = nullptr;           // 33 "Velocity Modulus"
    std::string* ResidualFlux = nullptr;              // 34 "Residual Flux"
    std::string* ResidualFluxX = nullptr;             // 35 "Residual Flux - X"
    std::string* ResidualFluxY = nullptr;             // 36 "Residual Flux - Y"
    std::string* Salinity = nullptr;                  // 37 "Salinity"
    std::string* ResidualWaterLevel = nullptr;        // 38 "Residual Water Level"
    std::string* ResidualFluxVel = nullptr;           // 39 "Residual Flux Vel."
    std::string* ResidualFluxVelU = nullptr;          // 40 "Residual Flux Vel. - U"
    std::string* ResidualFluxVelV = nullptr;          // 41 "Residual Flux Vel. - V"
    std::string* Amonia = nullptr;                    // 42
    std::string* Nitrato = nullptr;                   // 43
    std::string* Nitrito = nullptr;                   // 44
    std::string* AZ_O_D_Ref = nullptr;                // 45
    std::string* AZ_O_D_NRF = nullptr;                // 46
    std::string* AZ_Org_Par = nullptr;                // 47
    std::string* Fosf_Org = nullptr;                  // 48
    std::string* Fosf_Inorg = nullptr;                // 49
    std::string* Fitoplanct = nullptr;                // 50
    std::string* Zooplancto = nullptr;                // 51
    std::string* Oxigenio = nullptr;                  // 52
    std::string* BOD = nullptr;                       // 53
    std::string* Sed_Coesiv = nullptr;                // 54
    std::string* Oleo = nullptr;                      // 55
    std::string* Coliformes = nullptr;                // 56
    std::string* TKE = nullptr;                       // 57
    std::string* Dissipation = nullptr;               // 58
    std::string* L = nullptr;                         // 59
    std::string* NN = nullptr;                        // 60
    std::string* SS = nullptr;                        // 61
    std::string* Prod = nullptr;                      // 62
    std::string* Buoy = nullptr;                      // 63
    std::string* SurfaceMLDepth = nullptr;            // 64 "Surface ML depth"
    std::string* BottomMLDepth = nullptr;             // 65 "Bottom ML depth"
    std::string* BaroclinicVertVelocity = nullptr;    // 66 "Baroclinic Vert. Velocity"
};
inline constexpr int HDFNameCount = 66;
void GetHDFNames(const HDFNameOutputs& Names);

// Status: 1 null handle, 7 read-locked, 8 write-locked, 9 idle, -99 both locks.
void Ready(HDFOutputObject* ObjHDF, int& STAT);
// The texts of the lock routines and of DeassociateHDFObj.
const tidra::LockTexts& HDFOutputLocks();
void Write_Lock(HDFOutputObject* ObjHDF);
void Write_Unlock(HDFOutputObject* ObjHDF);
void Read_Lock(HDFOutputObject* ObjHDF);
void Read_Unlock(HDFOutputObject* ObjHDF);

void AssociateHDFObj(HDFOutputObject*& ObjHDF, HDFOutputObject*& ObjHDF2);
void DeassociateHDFObj(HDFOutputObject*& ObjHDF);

// ---------------------------------------------------------------------------
// Data sets and group bookkeeping. These take no lock: the calling writer holds
// the write lock. The values cover exactly the write window (the object's
// limits), I fastest, then J, then K.

void WriteSDS1D(HDFOutputObject*& ObjHDF, tidra::Array1DView<const float> Values);
void WriteSDS2D(HDFOutputObject*& ObjHDF, tidra::Array2DView<const float> Values);
void WriteSDS3D(HDFOutputObject*& ObjHDF, tidra::Array3DView<const float> Values);
// The three writers in one: exactly one of the arrays is given.
void WriteSDS(HDFOutputObject*& ObjHDF, tidra::Array1DView<const float> Values1D = {},
              tidra::Array2DView<const float> Values2D = {}, tidra::Array3DView<const float> Values3D = {});

// Minimum (over values above the fill value, 1.0e35 when none), maximum (over
// all values) and mean (over values above the fill value; the fill value when
// none) within the object's limits.
void DataSetStatistics1D(HDFOutputObject*& ObjHDF, float& Minimum, float& Maximum, float& Mean,
                         tidra::Array1DView<const float> Values);
void DataSetStatistics2D(HDFOutputObject*& ObjHDF, float& Minimum, float& Maximum, float& Mean,
                         tidra::Array2DView<const float> Values);
void DataSetStatistics3D(HDFOutputObject*& ObjHDF, float& Minimum, float& Maximum, float& Mean,
                         tidra::Array3DView<const float> Values);
void DataSetStatistics(HDFOutputObject*& ObjHDF, float& Minimum, float& Maximum, float& Mean,
                       tidra::Array1DView<const float> Values1D = {}, tidra::Array2DView<const float> Values2D = {},
                       tidra::Array3DView<const float> Values3D = {});

// Inserts the data set written last into the group VGroupName, creating a lone
// group of class VGroupClass when the file has none of that name.
void InsertObj2VG(HDFOutputObject*& ObjHDF, int Tag);
// Widens the current group's "Minimum"/"Maximum" by the last data set's own
// extremes, or by 0.0 and the value given.
void UpdateMinMax(HDFOutputObject*& ObjHDF, std::optional<float> Value = std::nullopt);
// Adds one to the current group's "NumeroInstantes".
void UpdateNumbersOfInstants(HDFOutputObject*& ObjHDF);
// Creates a lone group named Name with the record's class; fills Name,
// VGroupID and VGroupRef of the record.
void HDFCreateVG_old(int FileID, HDFVGroupRecord& Record, std::string_view Name);

// ---------------------------------------------------------------------------
// Output instants: the data set "Instante_<n>" of the six date numbers in the
// group VGroupName, with "Tempo", "amplitude", "dia", "hora" and "preia_mar".
// When the high-water hour is given the minute must be given too.
void HDFWriteInstant(HDFOutputObject*& ObjHDF, float Time, const std::array<int, 6>& Date,
                     std::optional<int> HighWaterHour = std::nullopt, std::optional<int> HighWaterMinute = std::nullopt,
                     std::optional<float> Amplitude = std::nullopt, int* STAT = nullptr);

// ---------------------------------------------------------------------------
// Scalar fields. The field is any array whose bounds contain the write window.
void HDFWriteScalar1D(HDFOutputObject*& ObjHDF, tidra::Array1DView<const float> Field, int* STAT = nullptr);
void HDFWriteScalar2D(HDFOutputObject*& ObjHDF, tidra::Array2DView<const float> Field, int* STAT = nullptr);
void HDFWriteScalar3D(HDFOutputObject*& ObjHDF, tidra::Array3DView<const float> Field, int* STAT = nullptr);
// The bodies of the locked writers: the caller holds the write lock.
void HDFWriteScalar2D_1(HDFOutputObject*& ObjHDF, tidra::Array2DView<const float> Field);
void HDFWriteScalar3D_1(HDFOutputObject*& ObjHDF, tidra::Array3DView<const float> Field);
// Reference number of the data set of that name; -1 when the file has none.
void GetHDFSDSReference(HDFOutputObject*& ObjHDF, std::string_view DataSetName, int& Reference,
                        int* STAT = nullptr);

// ---------------------------------------------------------------------------
// The grid: cell-centre and corner positions in the group "Grid" (class
// "Auxilary"), and the depths in the group "Bathymetry" (class "Scalar").
// XX holds the grid lines between columns (JLB..JUB+1), YY those between rows
// (ILB..IUB+1); the corner arrays cover ILB..IUB+1 x JLB..JUB+1 and win over
// the lines when both are given. An absent array is an empty view. When
// LayerRequest is given (its value is not read) the 3-D positions are written too.
void HDFWriteGrid(HDFOutputObject*& ObjHDF, tidra::Array2DView<const float> Bathymetry,
                  tidra::Array1DView<const float> XX = {}, tidra::Array1DView<const float> YY = {},
                  tidra::Array2DView<const float> CornerX = {}, tidra::Array2DView<const float> CornerY = {},
                  std::optional<int> LayerRequest = std::nullopt, int* STAT = nullptr);


// ---------------------------------------------------------------------------
// Horizontal vectors: the two components, each in a component group of its
// own inside the group named VGroupName, and the largest modulus of the window
// (cells with a component at or below -55.0 do not count) merged into the
// parent group's range with one more instant. On return VGroupName, VGroupRef
// and DataSetName designate the second component.
void HDFWriteHorizontalVelocity2D(HDFOutputObject*& ObjHDF, tidra::Array2DView<const float> First,
                                  tidra::Array2DView<const float> Second, int* STAT = nullptr);
void HDFWriteHorizontalVelocity(HDFOutputObject*& ObjHDF, tidra::Array3DView<const float> First,
                                tidra::Array3DView<const float> Second, int* STAT = nullptr);

// ---------------------------------------------------------------------------
// V groups and file identifiers.

// Creates a named, class-less group (the name without outer blanks), put into
// the group ParentRef when given; VGroupRef receives its reference.
void HDFCreateVG(HDFOutputObject*& ObjHDF, std::string_view Name, int& VGroupRef,
                 std::optional<int> ParentRef = std::nullopt, int* STAT = nullptr);
// Adds the group ChildRef as a member of the group ParentRef.
void HDFInsertVGtoVG(HDFOutputObject*& ObjHDF, int ParentRef, int ChildRef, int* STAT = nullptr);
// Each present output receives FileID, SDID, or FileName cut or blank-padded
// to the output's length on entry (an empty output receives the whole field).
void GetHDFFileID(HDFOutputObject*& ObjHDF, int* FileID = nullptr, int* SDID = nullptr,
                  std::string* FileName = nullptr, int* STAT = nullptr);

// ---------------------------------------------------------------------------
// Reading a data set back. The data set is the one named DataSetName among the
// members of the group VGroupName (the last of that name), or the one of
// reference Ref. Exactly one array is given:
//   3-D: the data set (rank 3, stored K fastest) lands at (ILB, JLB, KLB) on and
//        must fit the array from there;
//   2-D, 1-D: the array starts at index 0 or 1 and the data set holds at least
//        its interior; the window ILB..IUB (x JLB..JUB) of the data set goes to
//        the array from index 1 on.
void HDFReadScalar(HDFOutputObject*& ObjHDF, tidra::Array1DView<float> Data1D = {},
                   tidra::Array2DView<float> Data2D = {}, tidra::Array3DView<float> Data3D = {},
                   std::optional<int> Ref = std::nullopt, int* STAT = nullptr);

// ---------------------------------------------------------------------------
// Particle output.

// One variable at output number OutputNumber: the data set "<Name>_<n>" (Name
// over its whole length) in the group Name inside the group ParentRef, created
// when the parent has none. A 2-D or 3-D array carries one margin cell on each
// side: its values at 1..extent-2 are written. No lock; no array writes nothing.
void HDFWriteParticleData(HDFOutputObject*& ObjHDF, int ParentRef, int OutputNumber, std::string_view Name,
                          std::string_view Units, tidra::Array1DView<const float> Data1D = {},
                          tidra::Array2DView<const float> Data2D = {}, tidra::Array3DView<const float> Data3D = {});
// Trajectories: Data3D(tracer, variable, value), indexed from 1. Output number
// 1 creates the tracer groups ("Tracador<t>" or TracerName); every call adds the
// group "Instante<n>" to each tracer with one data set per variable.
void HDFWriteParticleTraj(HDFOutputObject*& ObjHDF, tidra::Array3DView<const float> Data3D,
                          const std::vector<std::string>& Names, const std::vector<std::string>& Units,
                          int ValueCount, int OutputNumber, int DataCode,
                          std::optional<std::string_view> TracerName = std::nullopt, int* STAT = nullptr);
// A cloud: Data2D(particle, variable), indexed from 1. Grouped: the group
// CloudName (made at output number 1) gets "Instante<n>" with one data set per
// variable; flat: "<variable>_<n>" into the lone group "Cloud_<variable>".
void HDFWriteParticleCloud(HDFOutputObject*& ObjHDF, tidra::Array2DView<const float> Data2D,
                           const std::vector<std::string>& Names, const std::vector<std::string>& Units,
                           int OutputNumber, bool Grouped, int DataCode, std::string_view CloudName = {},
                           int* STAT = nullptr);

// ---------------------------------------------------------------------------
// The result browser's record of one tree item (a V group or a data set). The
// layout is fixed: the browser hands the record by address to the plot window.
// Texts are blank-padded without a NUL; only the first min(NAttributes, 20)
// attribute slots are filled, the others are zero and blank.
inline constexpr int VGroupTag = 1965;  // the library's DFTAG_VG
inline constexpr int ItemTextLength = 128;
inline constexpr int ItemAttributeSlots = 20;

struct HDFItemRecord {
    char FileName[ItemTextLength];
    char ItemName[ItemTextLength];
    std::int32_t Ref;
    std::int32_t Tag;  // VGroupTag or DataSetTag; 0: no item
    std::int32_t Rank;
    std::int32_t Dims[3];  // fastest first
    std::int32_t NAttributes;
    std::int32_t AttrType[ItemAttributeSlots];
    char AttrName[ItemAttributeSlots][ItemTextLength];
    float AttrReal[ItemAttributeSlots];
    char AttrText[ItemAttributeSlots][ItemTextLength];
};
static_assert(sizeof(HDFItemRecord) == 5564);
static_assert(offsetof(HDFItemRecord, FileName) == 0);
static_assert(offsetof(HDFItemRecord, ItemName) == 128);
static_assert(offsetof(HDFItemRecord, Ref) == 256);
static_assert(offsetof(HDFItemRecord, Tag) == 260);
static_assert(offsetof(HDFItemRecord, Rank) == 264);
static_assert(offsetof(HDFItemRecord, Dims) == 268);
static_assert(offsetof(HDFItemRecord, NAttributes) == 280);
static_assert(offsetof(HDFItemRecord, AttrType) == 284);
static_assert(offsetof(HDFItemRecord, AttrName) == 364);
static_assert(offsetof(HDFItemRecord, AttrReal) == 2924);
static_assert(offsetof(HDFItemRecord, AttrText) == 3004);
static_assert(std::is_trivially_copyable_v<HDFItemRecord> && std::is_standard_layout_v<HDFItemRecord>);

// An empty record: numbers zero, texts blank.
HDFItemRecord BlankHDFItemRecord();
// Stores a text into a record field: cut to the field, blank-padded, no NUL.
void SetItemText(char (&Field)[ItemTextLength], std::string_view Text);
// A record field as a text: cut at its first NUL, trailing blanks removed.
std::string ItemText(const char (&Field)[ItemTextLength]);

}  // namespace ModuleHDFOutput
