// ModuleSoil: the options of the data file, the output instants, the file
// names of the file-name list and the continuation file.
#include "foundation/BinaryRecords.h"
#include "foundation/EnterDataErrors.h"
#include "foundation/EnterDataFileList.h"
#include "foundation/EnterDataReader.h"
#include "foundation/FinalFiles.h"
#include "foundation/NonFinite.h"
#include "foundation/OptionsReader.h"
#include "foundation/OutputTime.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "platform/FileUnits.h"
#include "platform/ReadContext.h"
#include "sediments/soil/SoilInternal.h"
#include "sediments/soil/SoilRecord.h"

namespace ModuleSoil {

using namespace tidra;
namespace ED = ModuleEnterData;
namespace MT = ModuleTime;

// ---------------------------------------------------------------------------
// Options.

namespace {

// Rows and checks that stop on a keyword share this builder, so all of them carry the error class
// ED::KEYWORD.
OptionStop KeywordStop(std::string text) { return OptionStop::Report(ED::KEYWORD, std::move(text)); }
std::string Long(int number) { return detail::Numbered("SoilOptions", number); }
// Short("SoilOptions", "ERR10") gives "SoilOptions; ModuleSoil. ERR10". The label is text and not
// a number because some labels end in a letter, such as ERR04b.
std::string Short(std::string_view routine, std::string_view label) {
    return std::string(routine).append("; ModuleSoil. ").append(label);
}

// Each row ties a keyword to one member of SoilSwitches and to the text reported when its value
// cannot be read. The designators must keep the order in which OptionRow declares its members, or
// the table does not compile. A rule on the value itself goes into Valid, with Invalid and
// Accepted for its report, as in the last row.
const OptionRow<SoilSwitches> kSwitchRows[] = {
    {.Keyword = "CONTINUOUS", .Field = Into(&SoilSwitches::Continuous, false), .BadStatus = KeywordStop(Long(1))},
    {.Keyword = "THOMAS", .Field = Into(&SoilSwitches::Thomas, true), .BadStatus = KeywordStop(Long(2))},
    {.Keyword = "IMPLICIT_Z", .Field = Into(&SoilSwitches::ImplicitZ, true), .BadStatus = KeywordStop(Long(3))},
    {.Keyword = "IMPLICIT_X", .Field = Into(&SoilSwitches::ImplicitX, false), .BadStatus = KeywordStop(Long(4))},
    {.Keyword = "IMPLICIT_Y", .Field = Into(&SoilSwitches::ImplicitY, false), .BadStatus = KeywordStop(Long(5))},
    {.Keyword = "MACROPORE", .Field = Into(&SoilSwitches::Macropore, false), .BadStatus = KeywordStop(Long(6))},
    {.Keyword = "SPECIFIC_STORAGE",
     .Field = Into(&SoilSwitches::SpecificStorage, 0.00001f),
     .BadStatus = KeywordStop(Long(7))},
    {.Keyword = "TIME_SERIE", .Field = Into(&SoilSwitches::TimeSerie, false), .BadStatus = KeywordStop(Long(8))},
    {.Keyword = "ATMOSPHERIC", .Field = Into(&SoilSwitches::Atmospheric, false), .BadStatus = KeywordStop(Long(9))},
    {.Keyword = "THETA_MIN_BY_EVAPORATION",
     .Field = Into(&SoilSwitches::ThetaMinByEvaporation, 0.001f),
     .BadStatus = KeywordStop(Short("SoilOptions", "ERR10"))},
    {.Keyword = "CONTINUOUS_DECREASE_EVAPORATION",
     .Field = Into(&SoilSwitches::ContinuousDecreaseEvaporation, true),
     .BadStatus = KeywordStop(Short("SoilOptions", "ERR11"))},
    {.Keyword = "POWER_EVAPORATION",
     .Field = Into(&SoilSwitches::PowerEvaporation, 1.0f),
     .BadStatus = KeywordStop(Short("SoilOptions", "ERR12"))},
    {.Keyword = "WATERCOLUMN", .Field = Into(&SoilSwitches::WaterColumn, true), .BadStatus = KeywordStop(Long(9))},
    // The face conductivity is defined for the mean (1) and the larger (2) only.
    {.Keyword = "CONDUTIVITYFACE",
     .Field = Into(&SoilSwitches::CondutivityFace, 1),
     .BadStatus = KeywordStop(Long(9)),
     .Valid = [](const SoilSwitches& o) { return o.CondutivityFace == 1 || o.CondutivityFace == 2; },
     .Invalid = KeywordStop(Long(14)),
     .Accepted = "1 or 2"},
};

// The prefix names ConvergeOptions, so a stop here can be told from one of the switch table that
// has the same label.
OptionStop ConvergeStop(std::string_view label) { return KeywordStop(Short("ConvergeOptions", label)); }

// None of these rows has a Valid test. The one range rule, a positive MINIMUM_DT, is checked in
// ConvergeOptions after the whole table has been read.
const OptionRow<ConvergeSettings> kConvergeRows[] = {
    {.Keyword = "CONVERGE_TYPE", .Field = Into(&ConvergeSettings::ConvergeType, 1), .BadStatus = ConvergeStop("ERR00")},
    {.Keyword = "MIN_ITER", .Field = Into(&ConvergeSettings::MinIter, 3), .BadStatus = ConvergeStop("ERR01")},
    {.Keyword = "MAX_ITER", .Field = Into(&ConvergeSettings::MaxIter, 7), .BadStatus = ConvergeStop("ERR02")},
    {.Keyword = "LIMIT_ITER", .Field = Into(&ConvergeSettings::LimitIter, 50), .BadStatus = ConvergeStop("ERR03")},
    {.Keyword = "THETA_TOLERANCE",
     .Field = Into(&ConvergeSettings::ThetaTolerance, 0.001f),
     .BadStatus = ConvergeStop("ERR04")},
    {.Keyword = "THETA_TOLERANCE_SST",
     .Field = Into(&ConvergeSettings::ThetaToleranceSST, 0.001f),
     .BadStatus = ConvergeStop("ERR04b")},
    {.Keyword = "HEAD_TOLERANCE",
     .Field = Into(&ConvergeSettings::HeadTolerance, 0.1f),
     .BadStatus = ConvergeStop("ERR05")},
    {.Keyword = "INCREASE_DT", .Field = Into(&ConvergeSettings::IncreaseDT, 1.3f), .BadStatus = ConvergeStop("ERR06")},
    {.Keyword = "DECREASE_DT", .Field = Into(&ConvergeSettings::DecreaseDT, 0.7f), .BadStatus = ConvergeStop("ERR07")},
    {.Keyword = "MAXIMUM_DT",
     .Field = Into(&ConvergeSettings::MaximumDT, 86400.0f),
     .BadStatus = ConvergeStop("ERR08")},
    {.Keyword = "MINIMUM_DT", .Field = Into(&ConvergeSettings::MinimumDT, 0.001f), .BadStatus = ConvergeStop("ERR09")},
    {.Keyword = "LOWER_THETA_COMPUTE",
     .Field = Into(&ConvergeSettings::LowerThetaCompute, 0.000001f),
     .BadStatus = ConvergeStop("ERR10")},
};

// These are the depth D and the surface enhancement A of MacroporeFactor. With 0.35 and 50, a face
// at depth 0.175 gets F (1 + 49 x 0.5) = 25.5 F, and the factor falls to 1 at depth 0.35.
const OptionRow<MacroporeSettings> kMacroporeRows[] = {
    {.Keyword = "DEPTH_OF_MACROPORES",
     .Field = Into(&MacroporeSettings::DepthOfMacropores, 0.35f),
     .BadStatus = KeywordStop(Short("MacroporesOptions", "ERR01"))},
    {.Keyword = "AMPLIA_MACROPORES",
     .Field = Into(&MacroporeSettings::AmpliaMacropores, 50.0f),
     .BadStatus = KeywordStop(Short("MacroporesOptions", "ERR02"))},
};

}  // namespace

// BeginTime and EndTime must be set before this call, since the output instants are worked out
// from them. It fills OutTime, OutPutOn and OutPutNumber together, and SoilOutPut later walks
// through them with NextOutPut.
void Construct_OutPutTime(SoilObject& Me) {
    int fromFile = 0;
    ED::GetExtractType(&fromFile);
    int stat = 0;
    ED::GetOutPutTime(Me.ObjEnterData, Me.BeginTime, Me.EndTime, "OUTPUT_TIME", fromFile, Me.OutTime, Me.OutPutOn,
                      &Me.OutPutNumber, &stat);
    if (stat != SUCCESS_) detail::Fail("Construct_OutPutTime - Soil - ERR01");
    // The instants are numbered from 1, and SoilOutPut reads OutTime(NextOutPut). Without output
    // NextOutPut is left alone, which does no harm because SoilOutPut tests OutPutOn first.
    if (Me.OutPutOn) Me.NextOutPut = 1;
}

// The switches come first because Macropore, read among them, decides whether the macropore
// keywords are looked at. When it is off, the two macropore fields keep whatever they held before.
void SoilOptions(SoilObject& Me) {
    // The cast selects the SoilSwitches part of the record, so the rows write straight into Me and
    // nothing has to be copied back.
    ReadOptions(Me.ObjEnterData, static_cast<SoilSwitches&>(Me), std::span(kSwitchRows), {.Client = detail::Client});
    ConvergeOptions(Me);
    if (Me.Macropore) MacroporesOptions(Me);
}

// The bound on MinimumDT can be tested only after the read has put a value into it. The test is
// written as a negated comparison, so a NaN is refused along with zero and negative values.
void ConvergeOptions(SoilObject& Me) {
    ReadOptions(Me.ObjEnterData, static_cast<ConvergeSettings&>(Me), std::span(kConvergeRows),
                {.Client = detail::Client});
    // The iteration halves its step down to this bound: without a positive
    // bound it would never end.
    if (!(Me.MinimumDT > 0.0f)) ED::ReportError(ED::FATAL, ED::KEYWORD, Short("ConvergeOptions", "ERR09"));
}

// Called only when Macropore is on. It fills the MacroporeSettings part of the record in place.
void MacroporesOptions(SoilObject& Me) {
    ReadOptions(Me.ObjEnterData, static_cast<MacroporeSettings&>(Me), std::span(kMacroporeRows),
                {.Client = detail::Client});
}

// ---------------------------------------------------------------------------
// File names.

void ReadFilesName(SoilObject& Me) {
    // Field is a pointer to a member of the record, which lets one loop fill four different file
    // names. A further file needs only a new row.
    struct Key {
        std::string_view Keyword;
        std::string SoilObject::*Field;
        std::string_view Description;
        std::string_view Extension;
        std::string_view Failure;
    };
    static const Key keys[] = {
        {"OUT_SOIL", &SoilObject::OutputFileName, "Instant fields of soil properties in HDF format.", "sot", "ERR01"},
        {"INI_SOIL", &SoilObject::InitialFileName, "Soil properties initial values in HDF format.", "sot", "ERR01a"},
        {"OUT_CONT_SOIL", &SoilObject::FinalFileName, "Soil properties final values in HDF format.", "sot",
         "ERR01a"},
        {"ASCII_SOIL", &SoilObject::AsciiFileName,
         "File in Ascii format where is written data about the iterative process.", "soi", "ERR02"},
    };
    for (const Key& key : keys) {
        int stat = 0;
        // EndTime is handed over with every name, so it must already be set when the names are
        // read.
        ED::ReadFileName(key.Keyword, Me.*key.Field, NameLength, key.Description, &Me.EndTime, key.Extension, &stat);
        if (stat != SUCCESS_)
            detail::Fail(std::string("Subroutine ReadFilesName; Module ModuleSoil. ").append(key.Failure), ED::KEYWORD);
    }
    // The continuation file written by the kill would replace the results.
    if (Trim(Me.OutputFileName) == Trim(Me.FinalFileName))
        detail::Fail("Subroutine ReadFilesName; Module ModuleSoil. ERR03", ED::KEYWORD);
    // The name is trimmed just as Write_Final_Soil_File trims it before opening, so the check and
    // the later write refer to the same file.
    tidra::CheckFinalFile(Trim(Me.FinalFileName));
}

// ---------------------------------------------------------------------------
// The continuation file: the date as six 4-byte reals, then Theta over Size,
// one framed record each.

namespace {

// Closes the unit if a stop leaves it open.
class UnitGuard {
public:
    // Create the guard only after OpenUnit has succeeded. From then on, leaving the function early
    // abandons the unit, until Disarm is called.
    explicit UnitGuard(int unit) : unit_(unit) {}
    ~UnitGuard() {
        // The connection is tested first, so a unit already closed on the way out is not abandoned
        // a second time.
        if (armed_ && platform::IsUnitConnected(unit_)) platform::AbandonUnit(unit_);
    }
    // Two guards of one unit would both try to abandon it, hence no copies.
    UnitGuard(const UnitGuard&) = delete;
    UnitGuard& operator=(const UnitGuard&) = delete;
    // Call this just before the unit is handed back through UnitsManager, which then takes over
    // the normal end.
    void Disarm() { armed_ = false; }

private:
    int unit_;
    bool armed_ = true;
};

// Whether Theta covers exactly the cells of Size.
bool CoversSize(const SoilObject& Me) {
    // Allocated is tested first, so the bounds of an unallocated array are not asked for. The
    // lower limits count too: 1 to 12 does not match 0 to 11, although both hold 12 cells.
    return Me.Theta.Allocated() && Me.Theta.GetBounds() == BoundsOf(Me.Size);
}

}  // namespace

// Restores Theta from the file of a previous run. Theta must already be allocated over Size,
// because the record is read straight into its storage. The date in the file has to equal the
// start of this run, and every value has to be finite, or the run stops.
void Read_Final_Soil_File(SoilObject& Me) {
    const std::string name = Trim(Me.InitialFileName);
    if (name.empty() || !platform::FileExists(name)) Stop("Sub. Read_Final_Soil_File; ModuleSoil. ERR01.");
    int stat = 0;
    // The call with 1 obtains a unit number and the one with 0 at the end hands it back. The file
    // name is checked before this, so a missing file stops the run without a unit being taken.
    ED::UnitsManager(Me.InitialUnit, 1, &stat);
    if (stat != SUCCESS_) Stop("Sub. Read_Final_Soil_File; ModuleSoil. ERR01a.");
    if (!platform::OpenUnit(Me.InitialUnit, name, platform::FileStatus::Old, platform::FileAction::Read, false,
                            platform::FileForm::Unformatted))
        Stop("Sub. Read_Final_Soil_File; ModuleSoil. ERR02.");
    UnitGuard guard(Me.InitialUnit);
    // One text serves for all unusable content: a record that cannot be read, a Theta that does
    // not cover Size and a value that is not finite. The lines written before the stop tell some
    // of these apart.
    const std::string broken = "Sub. Read_Final_Soil_File; ModuleSoil. ERR05.";

    float date[6] = {};
    if (ReadRecord(Me.InitialUnit, date, sizeof(date)) != RecordRead::Ok) Stop(broken);
    MT::DateTime fileTime;
    // The parts come in the order in which ExtractDate gave them to Write_Final_Soil_File. Change
    // both places together.
    MT::SetDate(fileTime, date[0], date[1], date[2], date[3], date[4], date[5]);
    MT::DateTime begin, end;
    // The end limit precedes the start limit in the argument list. Only begin is used below.
    MT::GetComputeTimeLimits(Me.ObjTime, &end, &begin, &stat);
    if (stat != SUCCESS_) Stop("Sub. Read_Final_Soil_File; ModuleSoil. ERR03.");
    // There is no tolerance: any difference that is not zero as a float stops the run.
    if (static_cast<float>(MT::TimeMinusTime(fileTime, begin)) != 0.0f) {
        WriteLine("The end time of the previous run is different from the start time of this run");
        Stop("Sub. Read_Final_Soil_File; ModuleSoil. ERR04.");
    }
    // This must precede the read, which takes both its target and its byte count from Theta.
    if (!CoversSize(Me)) Stop(broken);
    long long held = 0;
    // held receives the length of the record found in the file. It starts at 0, so the message
    // below appears only when a length was really reported.
    const RecordRead result = ReadRecord(Me.InitialUnit, Me.Theta.Data(), Me.Theta.Size() * sizeof(float), &held);
    // A water content of another size: the file was written for another grid.
    if (result == RecordRead::LengthMismatch && held > 0 && held % 4 == 0) {
        // The counts include both limits, so 0 to 11 gives 12. They describe Size and not
        // WorkSize, because the record holds the whole array. A held length of 4800 bytes is
        // reported as 1200 values.
        const Size3D& s = Me.Size;
        platform::NoteRead({.File = name});
        WriteLine("Soil final file " + name + ", named by INI_SOIL, is of another grid: its water content holds " +
                  std::to_string(held / 4) + " values, this run's grid " + std::to_string(s.IUB - s.ILB + 1) + " x " +
                  std::to_string(s.JUB - s.JLB + 1) + " x " + std::to_string(s.KUB - s.KLB + 1) + " = " +
                  std::to_string(Me.Theta.Size()) + " (I x J x K)");
    }
    // Placed after the message about the grid, so that the user sees the reason before the run
    // stops. Other read failures stop here without that message.
    if (result != RecordRead::Ok) Stop(broken);
    // The position found counts from 0 and the message counts from 1: a bad first value is
    // reported as water content 1. Without this test a NaN would pass from Theta into the heads
    // and conductivities computed from it.
    if (const auto at = FirstNonFiniteValue(Me.Theta.Data(), Me.Theta.Size())) {
        WriteLine("Soil final file " + name + ": water content " + std::to_string(*at + 1) +
                  " is not a finite number");
        Stop(broken);
    }
    guard.Disarm();
    ED::UnitsManager(Me.InitialUnit, 0, &stat);
    if (stat != SUCCESS_) Stop("Subroutine Read_Final_Soil_File; ModuleSoil. ERR07.");
}

// Writes the two records that Read_Final_Soil_File expects, the date first and then Theta. The
// order, the element size and the storage order of Theta must stay the same in both functions.
void Write_Final_Soil_File(SoilObject& Me) {
    int unit = 0;
    int stat = 0;
    ED::UnitsManager(unit, 1, &stat);
    if (stat != SUCCESS_) Stop("Sub. Write_Final_Soil_File; ModuleSoil. ERR00.");
    // Written beside the final file there before, which it replaces once whole.
    const std::string file = Trim(Me.FinalFileName);
    if (!platform::OpenUnit(unit, file, platform::FileStatus::ReplaceWhole, platform::FileAction::Write, false,
                            platform::FileForm::Unformatted))
        StopFinalFile(file);
    UnitGuard guard(unit);
    // Refreshes Me.CurrentTime from the time object as a side effect. This is the instant that the
    // next run must start at.
    MT::GetComputeCurrentTime(Me.ObjTime, Me.CurrentTime, &stat);
    if (stat != SUCCESS_) Stop("Sub. Write_Final_Soil_File; ModuleSoil. ERR02.");
    float date[6];
    MT::ExtractDate(Me.CurrentTime, &date[0], &date[1], &date[2], &date[3], &date[4], &date[5]);
    if (!WriteRecord(unit, date, sizeof(date))) StopFinalFile(file);
    // The date record is already written here. A stop leaves an incomplete file, and the guard
    // then abandons its unit.
    if (!CoversSize(Me)) Stop("Sub. Write_Final_Soil_File; ModuleSoil. ERR01.");
    if (!WriteRecord(unit, Me.Theta.Data(), Me.Theta.Size() * sizeof(float))) StopFinalFile(file);
    // Every byte on the disk before the file takes the old one's place.
    if (!platform::FlushUnit(unit)) StopFinalFile(file);
    // Reached only after both records were written and flushed, so an incomplete file never gets
    // the normal hand-back below.
    guard.Disarm();
    ED::UnitsManager(unit, 0, &stat);
    if (stat != SUCCESS_) StopFinalFile(file);
}

}  // namespace ModuleSoil
