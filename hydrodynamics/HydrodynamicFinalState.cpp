// ModuleHydrodynamic: the final-state file that a run leaves when it ends and
// that the next run of a chain starts from. One framed binary record per
// value or array (arrays over Size, I fastest, then J, then K); the geometry
// writes and reads its own records in the middle of the stream.
#include "hydrodynamics/Hydrodynamic.h"

#include "foundation/BinaryRecords.h"
#include "foundation/EnterDataErrors.h"
#include "foundation/FinalFiles.h"
#include "foundation/Format.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "platform/FileUnits.h"
#include "platform/ReadContext.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace ModuleHydrodynamic {

using namespace tidra;
using H = HydrodynamicObject;
namespace ED = ModuleEnterData;

namespace {

// A logical as the file holds it: -1 true, 0 false; read by its lowest bit.
constexpr std::int32_t FileTrue = -1;
constexpr std::int32_t FileFalse = 0;

// Closes the unit if a stop leaves it open, so that no unit is lost to a
// file that could not be written or read (a final file cut short is removed).
class UnitGuard {
public:
    explicit UnitGuard(int unit) : unit_(unit) {}
    ~UnitGuard() {
        if (armed_ && platform::IsUnitConnected(unit_)) platform::AbandonUnit(unit_);
    }
    UnitGuard(const UnitGuard&) = delete;
    UnitGuard& operator=(const UnitGuard&) = delete;
    void Disarm() { armed_ = false; }

private:
    int unit_;
    bool armed_ = true;
};

// The number of values of an array record over Size.
std::size_t Count2D(const Size3D& s) { return BoundsOf(Size2D{s.ILB, s.IUB, s.JLB, s.JUB}).Count(); }
std::size_t Count3D(const Size3D& s) { return BoundsOf(s).Count(); }

// ---------------------------------------------------------------------------
// Writer.

// The final file being written, named in the stop of a write that fails.
thread_local std::string Writing;

template <class T>
void WriteValue(int unit, const T& value) {
    if (!WriteValueRecord(unit, value)) StopFinalFile(Writing);
}

// An array record: every element over Size, which the array covers exactly.
template <class T, int Rank>
void WriteArray(int unit, const BoundedArray<T, Rank>& array, std::size_t count) {
    if (!array.Allocated() || array.Size() != count)
        Stop("Subroutine Write_Final_Hydrodynamic_File; Module ModuleHydrodynamic. ERR05.");
    if (!WriteRecord(unit, array.Data(), count * sizeof(T))) StopFinalFile(Writing);
}

// ---------------------------------------------------------------------------
// Reader.

std::string ReadText(int code) {
    return "Read_Final_Hydrodynamic_File; ModuleHydrodynamic. " + ErrText(code) + ".";
}
[[noreturn]] void Fatal(int code, int type = ED::INTERNAL) {
    ED::ReportError(ED::FATAL, type, ReadText(code));
    Stop(ReadText(code));  // not reached: a fatal report stops
}

// From this record on, an end of the file at a record boundary ends the reading.
constexpr int FirstOptionalRecord = 20;

// The reading ended at a record boundary before an optional record.
struct EndOfFile {};

// The first field record (the water level) holds another number of values
// than this run's grid: the file was written for another grid.
constexpr int FirstFieldRecord = 5;
struct OtherGrid {
    long long Values;
};

// Reads record n into data, which must receive exactly count bytes. Every
// length, partial frame or early end is reported with the record's number
// and stops the run; the lengths in the file are compared, never trusted.
void ReadFrame(int unit, int n, void* data, std::size_t count) {
    auto fail = [&](const std::string& what) {
        WriteLine("Final-state file record " + std::to_string(n) + ": " + what);
        Fatal(16);
    };
    auto found = [&](long long bytes) {
        fail(std::to_string(bytes) + " bytes found, " + std::to_string(count) + " expected");
    };
    std::int32_t lead = 0;
    std::size_t got = 0;
    if (!platform::ReadUnitBytes(unit, &lead, sizeof lead, &got)) {
        if (got != 0) found(0);
        if (n >= FirstOptionalRecord) throw EndOfFile{};
        fail("end of file");
    }
    if (lead < 0 || static_cast<std::size_t>(lead) != count) {
        if (n == FirstFieldRecord && lead > 0 && lead % static_cast<std::int32_t>(sizeof(float)) == 0) {
            WriteLine("Final-state file record " + std::to_string(n) + ": " + std::to_string(lead) + " bytes found, " +
                      std::to_string(count) + " expected");
            throw OtherGrid{lead / static_cast<long long>(sizeof(float))};
        }
        found(lead);
    }
    if (!platform::ReadUnitBytes(unit, data, count, &got)) found(static_cast<long long>(got));
    std::int32_t trail = 0;
    if (!platform::ReadUnitBytes(unit, &trail, sizeof trail, &got) || trail != lead) found(got == sizeof trail ? trail : 0);
}

template <class T>
void ReadValue(int unit, int n, T& value) {
    ReadFrame(unit, n, &value, sizeof value);
}

template <class T, int Rank>
void ReadArray(const std::string& file, int unit, int n, BoundedArray<T, Rank>& array, std::size_t count) {
    // The arrays are allocated over Size before the reading; anything else
    // is a fault of the caller, not of the file.
    if (!array.Allocated() || array.Size() != count) Fatal(16);
    ReadFrame(unit, n, array.Data(), count * sizeof(T));
    // The run computes with every value of the state, land cells included.
    const T* values = array.Data();
    for (std::size_t m = 0; m < count; ++m)
        if (!std::isfinite(values[m])) {
            WriteLine("Final-state file " + file + " record " + std::to_string(n) + ": value " +
                      std::to_string(m + 1) + " is not a finite number");
            Fatal(16);
        }
}

// The geometry of the file gives every water cell of its grid a thickness,
// and land none: a water cell of this run without one is land in the grid
// the file was written for.
void CheckFinalStateWater(H& h, const std::string& name) {
    if (!h.MapID) return;
    LentView<ModuleMap::MapView> water(HeaderOf(h.MapID), [&](ModuleMap::MapView& view) {
        int s = -1;
        ModuleMap::UngetMap3D(h.MapID, view, &s);
        if (s != SUCCESS_) Fatal(14);
    });
    water.Take([&](ModuleMap::MapView& view) {
        int s = -1;
        ModuleMap::GetWaterPoints3D(h.MapID, view, &s);
        if (s != SUCCESS_) Fatal(14);
    });
    LentView<ModuleGeometry::View3DReal4> thickness(HeaderOf(h.GeometryID), [&](ModuleGeometry::View3DReal4& view) {
        int s = -1;
        ModuleGeometry::UngetGeometry3Dreal4(h.GeometryID, view, &s);
        if (s != SUCCESS_) Fatal(14);
    });
    thickness.Take([&](ModuleGeometry::View3DReal4& view) {
        int s = -1;
        ModuleGeometry::GetGeometryDistances(h.GeometryID, nullptr, nullptr, &view, nullptr, nullptr, nullptr, nullptr,
                                             &s);
        if (s != SUCCESS_) Fatal(14);
    });
    const Size3D& w = h.WorkSize;
    const auto& points = *water;
    const auto& dz = *thickness;
    for (int k = w.KLB; k <= w.KUB; ++k)
        for (int j = w.JLB; j <= w.JUB; ++j)
            for (int i = w.ILB; i <= w.IUB; ++i) {
                if (points(i, j, k) != 1 || dz(i, j, k) != NullReal) continue;
                platform::NoteRead({.File = name});
                WriteLine("Final-state file " + name + ", named by IN_CNDI, is of another grid: the cell " +
                          std::to_string(i) + " " + std::to_string(j) + " " + std::to_string(k) +
                          ", water in this run, is land in the file (its geometry gives it no thickness)");
                Fatal(14);
            }
    thickness.GiveBack();
    water.GiveBack();
}

template <class T, int Rank>
void Copy(BoundedArray<T, Rank>& to, const BoundedArray<T, Rank>& from) {
    std::copy(from.Data(), from.Data() + from.Size(), to.Data());
}

template <class T, int Rank>
void FreeScratch(BoundedArray<T, Rank>& array, int code) {
    if (!array.Allocated()) Fatal(code, ED::OUT_OF_MEM);
    array.Deallocate();
}

// Reads records First..Last, 3-D fields of reals this run does not keep,
// into a scratch array that then goes.
void PassOver3D(const std::string& file, int unit, int First, int Last, const Bounds<3>& bounds, std::size_t count) {
    Array3D<float> scratch;
    AllocateOrStop(scratch, bounds, 0.0f, AllocationStop::Report(ED::OUT_OF_MEM, ReadText(9)));
    for (int n = First; n <= Last; ++n) ReadArray(file, unit, n, scratch, count);
    FreeScratch(scratch, 12);
}

void ResidualWarning() {
    for (int n = 0; n < 3; ++n) WriteEmptyLine();
    WriteLine("Warning: YOU HAVE STOPPED THE RESIDUAL CALCULATION, ");
    WriteLine("In the run before this one you have compute residual currents, ");
    WriteLine("In this run you dont want to compute residual currents ? ");
    WriteLine(std::string(23, ' '));  // with the free-form blank, 24 in all
    WriteLine("SUBROUTINE Read_Final_Hydrodynamic_File; Module ModuleHydrodynamic. WRN01.");
    for (int n = 0; n < 3; ++n) WriteEmptyLine();
    ED::ReportError(ED::WARNING, ED::KEYWORD,
                    "The final state this run starts from holds residual values and RESIDUAL is off: the residual "
                    "calculation stops here");
}

}  // namespace

void Write_Final_Hydrodynamic_File(HydrodynamicObject& HydrodynamicID) {
    H& h = HydrodynamicID;
    int unit = 0;
    int stat = -1;
    ED::UnitsManager(unit, 1, &stat);
    if (stat != SUCCESS_) Stop("Sub. Write_Final_Hydrodynamic_File; ModuleHydrodynamic. ERR00.");
    // Written beside the final file there before, which it replaces once whole.
    Writing = Trim(h.FinalValuesFile);
    if (!platform::OpenUnit(unit, Writing, platform::FileStatus::ReplaceWhole, platform::FileAction::Write, false,
                            platform::FileForm::Unformatted))
        StopFinalFile(Writing);
    UnitGuard guard(unit);

    ModuleTime::GetComputeCurrentTime(h.TimeID, h.CurrentTime, &stat);
    if (stat != SUCCESS_) Stop("Subroutine Write_Final_Hydrodynamic_File; module ModuleHydrodynamic. ERR02.");
    float date[6];
    ModuleTime::ExtractDate(h.CurrentTime, &date[0], &date[1], &date[2], &date[3], &date[4], &date[5]);

    const std::size_t n2 = Count2D(h.Size), n3 = Count3D(h.Size);
    WriteValue(unit, date);
    WriteValue(unit, h.DISCRETIZATION);
    WriteValue(unit, h.RESIDUAL ? FileTrue : FileFalse);
    WriteValue(unit, static_cast<std::int32_t>(h.Direction));
    WriteArray(unit, h.WaterLevel, n2);
    WriteArray(unit, h.VelocityUOld, n3);
    WriteArray(unit, h.VelocityVOld, n3);
    WriteArray(unit, h.VelocityU, n3);
    WriteArray(unit, h.VelocityV, n3);
    WriteArray(unit, h.WaterFluxX, n3);
    WriteArray(unit, h.WaterFluxY, n3);
    WriteArray(unit, h.WaterFluxZ, n3);
    if (h.RESIDUAL) {
        WriteValue(unit, h.ResidualTime);
        WriteArray(unit, h.ResidualWaterLevel, n2);
        WriteArray(unit, h.ResidualVelocityU, n3);
        WriteArray(unit, h.ResidualVelocityV, n3);
        WriteArray(unit, h.ResidualVelocityW, n3);
        WriteArray(unit, h.ResidualFluxX, n3);
        WriteArray(unit, h.ResidualFluxY, n3);
    }
    ModuleGeometry::WriteGeometry(h.GeometryID, unit, &stat);
    if (stat != SUCCESS_ && platform::UnitFailed(unit)) StopFinalFile(Writing);
    if (stat != SUCCESS_) Stop("Subroutine Write_Final_Hydrodynamic_File; Module ModuleHydrodynamic. ERR03.");
    if (h.RESIDUAL) WriteArray(unit, h.ResidualDistance3, n3);
    WriteValue(unit, static_cast<std::int32_t>(h.BAROCLINIC_RADIATION));
    if (h.BAROCLINIC_RADIATION != 0) {
        WriteArray(unit, h.BaroclinicVelocityUOld, n3);
        WriteArray(unit, h.BaroclinicVelocityVOld, n3);
        WriteArray(unit, h.BaroclinicVelocityU, n3);
        WriteArray(unit, h.BaroclinicVelocityV, n3);
        WriteArray(unit, h.BaroclinicVelocityW, n3);
        WriteArray(unit, h.BaroclinicVelocityWOld, n3);
    }
    // The drag coefficients of the last step, after the records above: a
    // reader of those alone stops before them.
    WriteArray(unit, h.ChezyZ, n2);
    WriteArray(unit, h.ChezyUV, n2);
    // Every byte on the disk before the file takes the old one's place.
    if (!platform::FlushUnit(unit)) StopFinalFile(Writing);
    guard.Disarm();
    ED::UnitsManager(unit, 0, &stat);
    if (stat != SUCCESS_) StopFinalFile(Writing);
}

void Read_Final_Hydrodynamic_File(HydrodynamicObject& HydrodynamicID) {
    H& h = HydrodynamicID;
    const std::string name = Trim(h.InitialValuesFile);
    // A continued run whose list names no final state, or one that is not
    // there: the user's to mend.
    if (name.empty())
        platform::NoteSubject({.Keyword = "CONTINUOUS",
                               .Why = "a continued run starts from the final state of the run before it: the key "
                                      "IN_CNDI of the file-name list names it"});
    if (name.empty() || !platform::FileExists(name)) Fatal(1, ED::KEYWORD);
    int unit = 0;
    int stat = -1;
    ED::UnitsManager(unit, 1, &stat);
    if (stat != SUCCESS_) Fatal(2);
    if (!platform::OpenUnit(unit, name, platform::FileStatus::Old, platform::FileAction::Read, false,
                            platform::FileForm::Unformatted))
        Fatal(3);
    UnitGuard guard(unit);

    // Time check: the file's time against this run's begin time.
    float date[6] = {};
    ReadValue(unit, 1, date);
    ModuleTime::DateTime fileTime, beginTime;
    ModuleTime::SetDate(fileTime, date[0], date[1], date[2], date[3], date[4], date[5]);
    ModuleTime::GetComputeTimeLimits(h.TimeID, nullptr, &beginTime, &stat);
    if (stat != SUCCESS_) Fatal(4);
    const float timeError = static_cast<float>(ModuleTime::TimeMinusTime(fileTime, beginTime));
    if (!(std::fabs(timeError) < 0.01f)) {  // a value that is not a number fails too
        WriteLine("The end time of the previous run is different from the start time of this run");
        WriteLine("Date in the file");
        std::string values;
        for (int n = 0; n < 6; ++n) values.append(n ? " " : "").append(ListReal4(date[n]));
        WriteLine(values);
        WriteLine("DT_error", timeError);
        std::string fileDate;
        for (int n = 0; n < 6; ++n) fileDate.append(n ? " " : "").append(std::to_string(SaturatingNint(date[n])));
        const std::string why = "the final state it starts from is of " + fileDate;
        platform::NoteSubject({.Keyword = "START", .Why = why});
        Fatal(5, ED::KEYWORD);
    }

    float discretization = 0.0f;
    ReadValue(unit, 2, discretization);
    if (discretization != h.DISCRETIZATION) {
        WriteLine("previous run time discretization is different from this one");
        // The two runs' schemes differ: the stop names this run's keyword
        // and what the final state was computed with.
        const std::string why = "the final state it starts from was computed with DISCRETIZATION : " +
                                std::to_string(SaturatingNint(discretization)) + ", this run with " +
                                std::to_string(SaturatingNint(h.DISCRETIZATION)) + ": both runs need the same";
        platform::NoteSubject({.Keyword = "DISCRETIZATION", .Why = why});
        Fatal(6, ED::KEYWORD);
    }
    std::int32_t residualSwitch = 0;
    ReadValue(unit, 3, residualSwitch);
    const bool fileResidual = (residualSwitch & 1) != 0;
    std::int32_t direction = 0;
    ReadValue(unit, 4, direction);
    // The sweep direction picks the direction views: only X and Y exist.
    if (direction != 1 && direction != 2) {
        WriteLine("Final-state file record 4: direction " + std::to_string(direction) + ", expected 1 or 2");
        Fatal(16);
    }
    h.Direction = direction;

    const std::size_t n2 = Count2D(h.Size), n3 = Count3D(h.Size);
    try {
        ReadArray(name, unit, FirstFieldRecord, h.WaterLevel, n2);
    } catch (const OtherGrid& other) {
        const Size3D& s = h.Size;
        platform::NoteRead({.File = name});
        WriteLine("Final-state file " + name + ", named by IN_CNDI, is of another grid: its water level holds " +
                  std::to_string(other.Values) + " values, this run's grid " +
                  std::to_string(s.IUB - s.ILB + 1) + " x " + std::to_string(s.JUB - s.JLB + 1) + " = " +
                  std::to_string(n2) + " (I x J)");
        Fatal(16);
    }
    Copy(h.WaterLevelOld, h.WaterLevel);
    ReadArray(name, unit, 6, h.VelocityUOld, n3);
    ReadArray(name, unit, 7, h.VelocityVOld, n3);
    ReadArray(name, unit, 8, h.VelocityU, n3);
    ReadArray(name, unit, 9, h.VelocityV, n3);
    ReadArray(name, unit, 10, h.WaterFluxX, n3);
    ReadArray(name, unit, 11, h.WaterFluxY, n3);
    ReadArray(name, unit, 12, h.WaterFluxZ, n3);

    if (!fileResidual && h.EVOLUTION == Residual_hydrodynamic) {
        WriteLine("Can not have a residual evolution with out a initial file with residual values");
        platform::NoteSubject({.Keyword = "EVOLUTION",
                               .Why = "the final state it starts from holds no residual values: its run needs "
                                      "RESIDUAL : 1"});
        Fatal(7, ED::KEYWORD);
    }
    const Bounds<2> b2 = BoundsOf(Size2D{h.Size.ILB, h.Size.IUB, h.Size.JLB, h.Size.JUB});
    const Bounds<3> b3 = BoundsOf(h.Size);
    if (fileResidual && h.RESIDUAL) {
        ReadValue(unit, 13, h.ResidualTime);
        if (!std::isfinite(h.ResidualTime)) {
            WriteLine("Final-state file " + name + " record 13: the residual time is not a finite number");
            Fatal(16);
        }
        ReadArray(name, unit, 14, h.ResidualWaterLevel, n2);
        ReadArray(name, unit, 15, h.ResidualVelocityU, n3);
        ReadArray(name, unit, 16, h.ResidualVelocityV, n3);
        ReadArray(name, unit, 17, h.ResidualVelocityW, n3);
        ReadArray(name, unit, 18, h.ResidualFluxX, n3);
        ReadArray(name, unit, 19, h.ResidualFluxY, n3);
        if (h.EVOLUTION == Residual_hydrodynamic) {
            Copy(h.WaterLevelOld, h.ResidualWaterLevel);
            Copy(h.WaterLevel, h.ResidualWaterLevel);
            Copy(h.VelocityUOld, h.ResidualVelocityU);
            Copy(h.VelocityU, h.ResidualVelocityU);
            Copy(h.VelocityVOld, h.ResidualVelocityV);
            Copy(h.VelocityV, h.ResidualVelocityV);
            Copy(h.WaterFluxX, h.ResidualFluxX);
            Copy(h.WaterFluxY, h.ResidualFluxY);
        }
    } else if (fileResidual) {
        ResidualWarning();
        ReadValue(unit, 13, h.ResidualTime);
        Array2D<float> scratch2;
        Array3D<float> scratch3;
        Array3D<double> scratch8;
        AllocateOrStop(scratch2, b2, 0.0f, AllocationStop::Report(ED::OUT_OF_MEM, ReadText(8)));
        AllocateOrStop(scratch3, b3, 0.0f, AllocationStop::Report(ED::OUT_OF_MEM, ReadText(9)));
        AllocateOrStop(scratch8, b3, 0.0, AllocationStop::Report(ED::OUT_OF_MEM, ReadText(10)));
        ReadArray(name, unit, 14, scratch2, n2);
        ReadArray(name, unit, 15, scratch3, n3);
        ReadArray(name, unit, 16, scratch3, n3);
        ReadArray(name, unit, 17, scratch3, n3);
        ReadArray(name, unit, 18, scratch8, n3);
        ReadArray(name, unit, 19, scratch8, n3);
        FreeScratch(scratch2, 11);
        FreeScratch(scratch3, 12);
        FreeScratch(scratch8, 13);
    } else if (h.RESIDUAL) {
        h.ResidualTime = 0.0f;
        for (Array3D<float>* a : {&h.ResidualVelocityU, &h.ResidualVelocityV, &h.ResidualVelocityW,
                                  &h.ResidualDistance3})
            a->Fill(0.0f);
        h.ResidualWaterLevel.Fill(0.0f);
        h.ResidualFluxX.Fill(0.0);
        h.ResidualFluxY.Fill(0.0);
    }

    ModuleGeometry::ReadGeometry(h.GeometryID, unit, &stat);
    if (stat != SUCCESS_) Fatal(14);
    CheckFinalStateWater(h, name);

    try {
        if (fileResidual) {
            if (h.RESIDUAL) {
                ReadArray(name, unit, 20, h.ResidualDistance3, n3);
            } else {
                PassOver3D(name, unit, 20, 20, b3, n3);
            }
        }
        std::int32_t radiation = 0;
        ReadValue(unit, 21, radiation);
        if (radiation != 0 && h.BAROCLINIC_RADIATION != 0) {
            ReadArray(name, unit, 22, h.BaroclinicVelocityUOld, n3);
            ReadArray(name, unit, 23, h.BaroclinicVelocityVOld, n3);
            ReadArray(name, unit, 24, h.BaroclinicVelocityU, n3);
            ReadArray(name, unit, 25, h.BaroclinicVelocityV, n3);
            ReadArray(name, unit, 26, h.BaroclinicVelocityW, n3);
            ReadArray(name, unit, 27, h.BaroclinicVelocityWOld, n3);
        } else if (radiation != 0) {
            PassOver3D(name, unit, 22, 27, b3, n3);  // to reach the drag coefficients
        }
        // A file written without the drag coefficients ends before them.
        Array2D<float> chezyZ, chezyUV;
        AllocateOrStop(chezyZ, b2, 0.0f, AllocationStop::Report(ED::OUT_OF_MEM, ReadText(8)));
        AllocateOrStop(chezyUV, b2, 0.0f, AllocationStop::Report(ED::OUT_OF_MEM, ReadText(8)));
        ReadArray(name, unit, 28, chezyZ, n2);
        ReadArray(name, unit, 29, chezyUV, n2);
        Copy(h.ChezyZ, chezyZ);
        Copy(h.ChezyUV, chezyUV);
        h.ChezyFromFinalFile = true;
    } catch (const EndOfFile&) {
        // The file ends here: what is not read keeps its value.
    }

    guard.Disarm();
    ED::UnitsManager(unit, 0, &stat);
    if (stat != SUCCESS_) Fatal(15);
}

}  // namespace ModuleHydrodynamic
