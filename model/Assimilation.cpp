// ModuleAssimilation: the object, its construction from the file-name list and
// the assimilation data file, the shared source files, the time-series and the
// HDF output set-up.
#include "model/Assimilation.h"

#include "foundation/Allocate.h"
#include "foundation/Construction.h"
#include "foundation/EnterDataBlocks.h"
#include "foundation/EnterDataFileList.h"
#include "foundation/EnterDataReader.h"
#include "foundation/GlobalData.h"
#include "foundation/OutputTime.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "model/AssimilationInternal.h"

#include <array>

namespace ModuleAssimilation {

using namespace tidra;
namespace ED = ModuleEnterData;
namespace MT = ModuleTime;
namespace BAT = ModuleBathymetry;
namespace HG = ModuleHorizontalGrid;
namespace HM = ModuleHorizontalMap;
namespace GEO = ModuleGeometry;
namespace MAP = ModuleMap;
namespace HDF = ModuleHDFOutput;
namespace TS = ModuleTimeSerie;

namespace detail {

// Joins the parts into one text: Message("Construct_ID", "03") gives "Construct_ID -
// ModuleAssimilation - ERR03". The code is text and not a number, so leading zeros and suffixes
// such as "07a" survive.
std::string Message(std::string_view routine, std::string_view code) {
    std::string m(routine);
    m.append(" - ModuleAssimilation - ERR").append(code);
    return m;
}

// Reports through the data reader's error channel first, so that the error class (KEYWORD,
// INTERNAL, OUT_OF_MEM) goes out with the text. Callers in this file rely on it not returning:
// they go on to use the value or handle they have just tested.
void Fail(std::string_view routine, std::string_view code, int type) {
    ED::ReportError(ED::FATAL, type, Message(routine, code));
    Stop(Message(routine, code));  // not reached: a fatal report stops
}

// Stops with the same text as Fail but without an error report. OpenHDFOutPutFile uses it for its
// failures.
void PlainFail(std::string_view routine, std::string_view code) { Stop(Message(routine, code)); }

}  // namespace detail

using detail::Fail;
using detail::PlainFail;

// ---------------------------------------------------------------------------
// Locks.

const LockTexts& AssimilationLocks() {
    // Built once, on the first call, and shared by reference afterwards, so the four lock wrappers
    // below work with the same texts.
    static const LockTexts texts = [] {
        LockTexts t = MakeLockTexts({.Module = "ModuleAssimilation", .Deassociate = "DeassociateObjAssimilation",
                                     .WriteUnlockTail = "  "});
        t.WriteLockTestsReadFirst = true;
        return t;
    }();
    return texts;
}

// The wrappers below hand the record's header to the shared lock routines. Those have the same
// names as the wrappers, hence the explicit tidra:: in the calls.
void Ready(AssimilationHandle ObjAssimilation, int& ready) { ready = ReadyState(HeaderOf(ObjAssimilation)); }
void Write_Lock(AssimilationHandle o) { tidra::Write_Lock(HeaderOf(o), AssimilationLocks()); }
void Write_Unlock(AssimilationHandle o) { tidra::Write_Unlock(HeaderOf(o), AssimilationLocks()); }
void Read_Lock(AssimilationHandle o) { tidra::Read_Lock(HeaderOf(o), AssimilationLocks()); }
void Read_Unlock(AssimilationHandle o) { tidra::Read_Unlock(HeaderOf(o), AssimilationLocks()); }

// The delete in Discard also ends here, so DeAllocateVariables has to cope with a record whose
// construction stopped halfway, with some members still unset.
AssimilationRecord::~AssimilationRecord() { DeAllocateVariables(*this); }

namespace {

// Two results come back: stat tells whether the read worked, the return value whether the keyword
// was in the current block. A mandatory keyword needs both tests, because a missing one still
// reads with success and leaves the default in value.
int ReadBlockText(AssimilationRecord& Me, std::string& value, std::string_view keyword, std::string_view def,
                  int& stat) {
    int found = 0;
    ED::GetData(value, 128, Me.ObjEnterData, found,
                {.SearchType = ED::FromBlock, .Keyword = keyword, .Default = def, .Client = detail::Client}, &stat);
    return found;
}

// Counterpart of ReadBlockText for numbers and switches. T is deduced from value and from def, so
// the two must have exactly the same type: a float member needs 0.0f as its default, since 0 or
// 0.0 would not compile.
template <class T>
int ReadBlockValue(AssimilationRecord& Me, T& value, std::string_view keyword, T def, int& stat) {
    int found = 0;
    ED::GetData(value, Me.ObjEnterData, found,
                {.SearchType = ED::FromBlock, .Keyword = keyword, .Default = def, .Client = detail::Client}, &stat);
    return found;
}

// ---------------------------------------------------------------------------
// One property.

void Construct_ID(AssimilationRecord& Me, AssimilationProperty& p) {
    int stat = 0;
    const int found = ReadBlockText(Me, p.ID.Name, "NAME", "********", stat);
    if (stat != SUCCESS_) Fail("Construct_ID", "01");
    // NAME is mandatory. The row of asterisks is a placeholder default that must not go further as
    // a name.
    if (found == 0) Fail("Construct_ID", "02");
    int id = 0;
    // A known name yields its number in id; an unknown one is refused with the keyword and the
    // name shown, then the construction stops.
    if (ModuleGlobalData::CheckPropertyName(p.ID.Name, &id)) {
        p.ID.IDNumber = id;
    } else {
        WriteEmptyLine();
        WriteLine("The property name is not recognised by the model.");
        ModuleGlobalData::NameRefusedPropertyName("NAME", p.ID.Name);
        Fail("Construct_ID", "03");
    }
    // UNITS is mandatory too, but a failed read and a missing keyword share one error code here.
    // DESCRIPTION below may be left out and then gets its default text.
    const int units = ReadBlockText(Me, p.ID.Units, "UNITS", "********", stat);
    if (stat != SUCCESS_ || units == 0) Fail("Construct_ID", "04");
    ReadBlockText(Me, p.ID.Description, "DESCRIPTION", "No description available.", stat);
    if (stat != SUCCESS_) Fail("Construct_ID", "06");
}

// The code is the 1-based place of the word in the list: "CONSTANT" gives 1 and "FILE2D", at index
// 3, gives 4. Inserting or reordering words therefore renumbers the codes. Trailing blanks are
// ignored, but the case of the letters counts.
void TranslateInSpaceOption(std::string_view keyword, std::string_view word, int& code) {
    static constexpr std::array<std::string_view, 6> words{"CONSTANT", "VARIABLE", "FILE1D",
                                                           "FILE2D",   "FILE3D",   "BOXES"};
    const std::string w = TrimRight(word);
    for (std::size_t n = 0; n < words.size(); ++n)
        if (w == words[n]) {
            code = static_cast<int>(n) + 1;
            return;
        }
    // Reached when no word matched; code has not been touched.
    ED::NameRefusedChoice(keyword, "CONSTANT, VARIABLE, FILE1D, FILE2D, FILE3D, BOXES");
    Fail("TranslateInSpaceOption", "01");
}

// Reads the options of one property block, allocates the field for its dimension, then passes the
// property to the routines that set up the field and its coefficients. The order matters: the time
// and space options and the allocated array must be in place before those routines run.
void ConstructAssimilationField(AssimilationRecord& Me, AssimilationProperty& p) {
    MT::NullTime(p.LastUpdate);
    int stat = 0;
    std::string word;
    ReadBlockText(Me, word, "IN_TIME", "CONSTANT", stat);
    if (stat != SUCCESS_) Fail("ConstructAssimilationField", "01");
    // Another word sets nothing here; its refusal message stands in the last branch of the choice
    // on InTimeType further down.
    const std::string inTime = TrimRight(word);
    if (inTime == "CONSTANT")
        p.InTimeType = ConstantInTime;
    else if (inTime == "VARIABLE")
        p.InTimeType = VariableInTime;

    ReadBlockText(Me, word, "IN_SPACE", "CONSTANT", stat);
    if (stat != SUCCESS_) Fail("ConstructAssimilationField", "03");
    TranslateInSpaceOption("IN_SPACE", word, p.InSpaceType);
    // The coefficients have a space option of their own, with a different default: without
    // keywords the field is CONSTANT and its coefficients are FILE2D.
    ReadBlockText(Me, word, "IN_SPACE_COEF", "FILE2D", stat);
    if (stat != SUCCESS_) Fail("ConstructAssimilationField", "03");
    TranslateInSpaceOption("IN_SPACE_COEF", word, p.InSpaceCoefType);

    ReadBlockValue(Me, p.Dimension, "DIMENSION", 3, stat);
    if (stat != SUCCESS_) Fail("ConstructAssimilationField", "05");
    ReadBlockValue(Me, p.DefaultValue, "DEFAULTVALUE", NullReal, stat);
    if (stat != SUCCESS_) Fail("ConstructAssimilationField", "07");

    if (p.Dimension == 2)
        AllocateOrStop(p.Field2D, BoundsOf(Size2D{Me.Size.ILB, Me.Size.IUB, Me.Size.JLB, Me.Size.JUB}), NullReal,
                       AllocationStop::Report(ED::INTERNAL, detail::Message("ConstructAssimilationField", "09")));
    else if (p.Dimension == 3)
        AllocateOrStop(p.Field3D, BoundsOf(Me.Size), NullReal,
                       AllocationStop::Report(ED::INTERNAL, detail::Message("ConstructAssimilationField", "10")));
    else
        Fail("ConstructAssimilationField", "11");

    // The switch follows the presence of the keyword and not its value: a RANDOM_COMPONENT of 0.0
    // found in the block still turns it on, while a missing keyword leaves an amplitude of 0.0
    // with the switch off.
    p.RandomOn = false;
    const int random = ReadBlockValue(Me, p.RandomAmplitude, "RANDOM_COMPONENT", 0.0f, stat);
    if (stat != SUCCESS_) Fail("ConstructAssimilationField", "07");
    if (random == 1) p.RandomOn = true;

    ReadBlockValue(Me, p.ColdRelaxPeriod, "COLD_RELAX_PERIOD", 0.0f, stat);
    if (stat != SUCCESS_) Fail("ConstructAssimilationField", "27");

    ReadBlockValue(Me, p.TimeSerieOn, "TIME_SERIE", false, stat);
    if (stat != SUCCESS_) Fail("ConstructAssimilationField", "07a");
    // CurrentTime holds the begin of the run during construction, so the output interval of the
    // time series counts from there.
    if (p.TimeSerieOn) MT::AssignTime(p.LastTimeSerieOutput, Me.CurrentTime);

    if (p.InTimeType == ConstantInTime)
        detail::TimeConstantField(Me, p);
    else if (p.InTimeType == VariableInTime)
        detail::TimeVariableField(Me, p);
    else {
        ED::NameRefusedChoice("IN_TIME", "CONSTANT, VARIABLE", "property " + Trim(p.ID.Name));
        Fail("ConstructAssimilationField", "12");
    }

    // Coefficients are set up for both kinds of field, constant and variable in time, and are
    // averaged after they have been read.
    detail::TimeConstantCoefficients(Me, p);
    detail::AverageCoefficients(Me, p);
}

void Construct_OutPutTime(AssimilationRecord& Me, AssimilationProperty& p) {
    int stat = 0;
    // CurrentTime still equals the begin of the run here, so the output times are worked out for
    // the whole span up to EndTime.
    ED::GetOutPutTime(Me.ObjEnterData, Me.CurrentTime, Me.EndTime, "OUTPUT_TIME", ED::FromBlock, p.OutTime, p.OutputOn,
                      &p.OutputNumber, &stat);
    if (stat != SUCCESS_) {
        ED::ReportError(ED::FATAL, ED::INTERNAL, "Construct_OutPutTime - Hydrodynamic - ERR01");
        Stop("Construct_OutPutTime - Hydrodynamic - ERR01");
    }
    // Output counting starts at 1. Without output the member keeps its initial value.
    if (p.OutputOn) p.NextOutPut = 1;
}

// Appends at the tail, so the list keeps the order of the blocks in the data file. With A in the
// list, adding B sets B.Prev to A and A.Next to B, makes B the last property and raises the count
// from 1 to 2. The new property must come with a null Next, since it is not cleared here.
void Add_Property(AssimilationRecord& Me, AssimilationProperty* p) {
    if (!Me.FirstProperty) {
        Me.FirstProperty = Me.LastProperty = p;
        Me.PropertiesNumber = 1;
    } else {
        p->Prev = Me.LastProperty;
        // The old tail must be linked before LastProperty moves on; the other way round the
        // property would point to itself.
        Me.LastProperty->Next = p;
        Me.LastProperty = p;
        ++Me.PropertiesNumber;
    }
}

// Takes the property blocks from the data file one by one until no further block is found. A file
// without blocks gives an empty list and is not an error.
void ConstructAssimilationList(AssimilationRecord& Me) {
    Me.FirstProperty = Me.LastProperty = nullptr;
    Me.PropertiesNumber = 0;
    // Filled by the block search and carried from one pass to the next; the final Block_Unlock
    // needs the same number.
    int client = 0;
    while (true) {
        bool found = false;
        int stat = 0;
        ED::ExtractBlockFromBuffer(Me.ObjEnterData, client, "<beginproperty>", "<endproperty>", found, nullptr, nullptr,
                                   &stat);
        // Tested before the general status check so that a block delimiter error gets its own
        // message and code.
        if (stat == BLOCK_END_ERR_) {
            WriteEmptyLine();
            WriteLine("Error calling ExtractBlockFromBuffer. ");
            Fail("ConstructAssimilationList", "02");
        }
        if (stat != SUCCESS_) Fail("ConstructAssimilationList", "03");
        if (!found) {
            // The block lock is given up on this one regular way out, after the last block has
            // been read.
            ED::Block_Unlock(Me.ObjEnterData, client, &stat);
            if (stat != SUCCESS_) Fail("ConstructAssimilationList", "01");
            return;
        }
        // The nothrow form returns null when memory runs out, which makes the test on the next
        // line meaningful.
        auto* p = new (std::nothrow) AssimilationProperty();
        if (!p) Fail("ConstructProperty", "01");
        // The list owns the property from here on, also when its reading stops.
        Add_Property(Me, p);
        // The identity comes first, because the field's error text quotes the property name.
        Construct_ID(Me, *p);
        ConstructAssimilationField(Me, *p);
        Construct_OutPutTime(Me, *p);
    }
}

// ---------------------------------------------------------------------------
// Shared sources, time series and the HDF file.

void ConstructFilesFormat(AssimilationRecord& Me) {
    // Finds the one shared file for each of the two formats. The first property of a format sets
    // the file name and later ones must name the same file: "a.dat" followed by "a.dat " passes,
    // "a.dat" followed by "b.dat" stops. Properties whose main source is not a file are skipped.
    Me.AsciiSource.On = false;
    Me.ColumnSource.On = false;
    for (AssimilationProperty* p = Me.FirstProperty; p; p = p->Next) {
        if (p->MainSource != FileSource) continue;
        if (p->FileFormat == TidraAscii) {
            if (!Me.AsciiSource.On) {
                Me.AsciiSource.On = true;
                Me.AsciiSource.FileName = p->FileName;
            } else if (TrimRight(Me.AsciiSource.FileName) != TrimRight(p->FileName)) {
                Fail("ConstructFilesFormat", "01");
            }
        } else if (p->FileFormat == AsciiColumn) {
            if (!Me.ColumnSource.On) {
                Me.ColumnSource.On = true;
                Me.ColumnSource.FileName = p->FileName;
            } else if (TrimRight(Me.ColumnSource.FileName) != TrimRight(p->FileName)) {
                Fail("ConstructFilesFormat", "02");
            }
        }
    }
    // Opened after the loop, so a file is opened once however many properties share it, and not
    // before the names have been found to agree.
    if (Me.AsciiSource.On) ConstructTidraAsciiOutPut(Me);
    if (Me.ColumnSource.On) ConstructASCIIColumn(Me);
}

void ConstructTimeSerie(AssimilationRecord& Me) {
    int stat = 0;
    // The first function gives the water-point mask back to the map, the one passed to Take
    // borrows it. The mask stays borrowed while StartTimeSerie uses it and is returned at the end,
    // also when no property asks for a time series.
    LentView<MAP::MapView> mask(HeaderOf(Me.ObjMap), [&](MAP::MapView& view) {
        MAP::UngetMap3D(Me.ObjMap, view, &stat);
        if (stat != SUCCESS_) Fail("ConstructTimeSerie", "05", ED::OUT_OF_MEM);
    });
    mask.Take([&](MAP::MapView& view) {
        MAP::GetWaterPoints3D(Me.ObjMap, view, &stat);
        if (stat != SUCCESS_) Fail("ConstructTimeSerie", "01", ED::OUT_OF_MEM);
    });
    // A first pass counts the properties with a time series, so that the name list can be
    // allocated in one go. The second pass fills it by index and must apply the same test, or n
    // would run past the end.
    std::size_t count = 0;
    for (AssimilationProperty* p = Me.FirstProperty; p; p = p->Next)
        if (p->TimeSerieOn) ++count;
    // Without such properties no time series is started and the handle stays null, which Discard
    // tests for.
    if (count > 0) {
        std::vector<std::string> names;
        AllocateOrStop(names, count, std::string(), AllocationStop::Plain(detail::Message("ConstructTimeSerie", "02")));
        std::size_t n = 0;
        for (AssimilationProperty* p = Me.FirstProperty; p; p = p->Next)
            if (p->TimeSerieOn) names[n++] = CutPad(TrimLeft(p->ID.Name), 128);
        TS::StartTimeSerie(Me.ObjTimeSerie, Me.ObjTime, TrimRight(Me.DataFile), names, "srs", *mask, std::nullopt,
                           &stat);
        if (stat != SUCCESS_) Fail("ConstructTimeSerie", "03", ED::OUT_OF_MEM);
    }
    mask.GiveBack();
}

void OpenHDFOutPutFile(AssimilationRecord& Me) {
    int stat = 0;
    int create = 0;
    // The null pointers skip the access codes that are not wanted; the third one is for creating a
    // file.
    HDF::GetHDFFileAccess(nullptr, nullptr, &create);
    HDF::HDFOpenFile(Me.ObjHDF, Me.ObjHDF, Trim(Me.OutputFile), create, &stat);
    if (stat != SUCCESS_) PlainFail("OpenHDFOutPutFile", "06");
    HDF::HDFOpenTwin(Me.ObjHDF, Trim(Me.OutputFile), &stat);
    if (stat != SUCCESS_) PlainFail("OpenHDFOutPutFile", "06");

    // Makes the give-back function for a grid line, since XX and YY differ in nothing but the
    // error code. The code is captured by value because the parameter is gone once this function
    // returns; stat and Me live as long as the views.
    auto ungetLine = [&](const char* code) {
        return [&, code](Array1DView<const float>& view) {
            BAT::UngetBathymetry1D(Me.ObjBathymetry, view, &stat);
            if (stat != SUCCESS_) PlainFail("OpenHDFOutPutFile", code);
        };
    };
    LentView<Array1DView<const float>> xx(HeaderOf(Me.ObjBathymetry), ungetLine("05"));
    xx.Take([&](Array1DView<const float>& v) {
        BAT::GetGridXX(Me.ObjBathymetry, v, &stat);
        if (stat != SUCCESS_) PlainFail("OpenHDFOutPutFile", "00");
    });
    LentView<Array1DView<const float>> yy(HeaderOf(Me.ObjBathymetry), ungetLine("06"));
    yy.Take([&](Array1DView<const float>& v) {
        BAT::GetGridYY(Me.ObjBathymetry, v, &stat);
        if (stat != SUCCESS_) PlainFail("OpenHDFOutPutFile", "01");
    });

    int first = 0;
    HDF::GetHDFConstants(&first);
    const Size3D& w = Me.WorkSize;
    // The written range is the work size and not the full size with which the fields are
    // allocated. The fill value is the same NullReal that the property fields start with. This
    // must be set before the grid is written.
    HDF::SetHDFOutputParameters(Me.ObjHDF,
                                {.DataCode = first,
                                 .FillValue = NullReal,
                                 .ILB = w.ILB,
                                 .IUB = w.IUB,
                                 .JLB = w.JLB,
                                 .JUB = w.JUB,
                                 .KLB = w.KLB,
                                 .KUB = w.KUB},
                                &stat);
    if (stat != SUCCESS_) PlainFail("OpenHDFOutPutFile", "02");

    LentView<Array2DView<const float>> depth(HeaderOf(Me.ObjBathymetry), [&](Array2DView<const float>& view) {
        BAT::UngetBathymetry2D(Me.ObjBathymetry, view, &stat);
        if (stat != SUCCESS_) PlainFail("OpenHDFOutPutFile", "07");
    });
    depth.Take([&](Array2DView<const float>& v) {
        BAT::GetBathymetry(Me.ObjBathymetry, v, &stat);
        if (stat != SUCCESS_) PlainFail("OpenHDFOutPutFile", "03");
    });
    // The depth and both grid lines must still be borrowed here, because the writer reads through
    // the views; they are given back right after.
    HDF::HDFWriteGrid(Me.ObjHDF, *depth, *xx, *yy, {}, {}, std::nullopt, &stat);
    if (stat != SUCCESS_) PlainFail("OpenHDFOutPutFile", "04");
    xx.GiveBack();
    yy.GiveBack();
    depth.GiveBack();
}

// Everything a construction that stopped had taken, given up without checks.
void Discard(AssimilationHandle& me) noexcept {
    // Nothing to do for a null handle. Otherwise the handle is null again at the end, so a second
    // call does no harm.
    if (!me) return;
    AssimilationRecord& Me = *me;
    // The function is noexcept, so an exception that escaped would end the program. Wrapping the
    // steps separately also lets the later ones run when an earlier one throws.
    auto swallow = [](auto&& f) {
        try {
            f();
        } catch (...) {
        }
    };
    ED::DropReaderQuietly(Me.ObjEnterDataField);
    ED::DropReaderQuietly(Me.ObjEnterData);
    detail::DropBoxesQuietly(Me.ObjBoxDif);
    swallow([&] { CloseTidraAscii(Me); });
    swallow([&] {
        // The status is taken so that the calls have somewhere to put it, and is then ignored.
        int s = 0;
        if (Me.ObjTimeSerie) TS::KillTimeSerie(Me.ObjTimeSerie, &s);
        if (Me.ColumnSource.ObjTimeSerieInput) TS::KillTimeSerie(Me.ColumnSource.ObjTimeSerieInput, &s);
    });
    swallow([&] {
        int s = 0;
        if (Me.ObjHDF) HDF::HDFCloseFile(Me.ObjHDF, &s);
    });
    // The handles are released in the reverse order of their construction in StartAssimilation:
    // the map was built from the geometry, the geometry from the horizontal map and grid, and
    // these from the bathymetry.
    ReleaseQuietly(Me.ObjMap, [](MAP::MapHandle& h, int* s) { MAP::KillMap(h, s); });
    ReleaseQuietly(Me.ObjGeometry, [](GEO::GeometryHandle& h, int* s) { GEO::KillGeometry(h, s); });
    ReleaseQuietly(Me.ObjHorizontalMap, [](HM::HorizontalMapHandle& h, int* s) { HM::KillHorizontalMap(h, s); });
    ReleaseQuietly(Me.ObjHorizontalGrid, [](HG::HorizontalGridHandle& h, int* s) { HG::KillHorizontalGrid(h, s); });
    ReleaseQuietly(Me.ObjBathymetry, [](BAT::BathymetryHandle& h, int*) { BAT::KillBathymetry(h); });
    ReleaseQuietly(Me.ObjTime, [](MT::ComputeTimeHandle& h, int* s) { MT::KillComputeTime(h, s); });
    delete me;
    me = nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction.

void StartAssimilation(AssimilationHandle& ObjAssimilation, AssimilationHandle& Holder, MT::ComputeTimeHandle ObjTime,
                       BAT::BathymetryHandle& ObjBathymetry, HG::HorizontalGridHandle& ObjHorizontalGrid,
                       HM::HorizontalMapHandle& ObjHorizontalMap, MAP::MapHandle& ObjMap,
                       GEO::GeometryHandle& ObjGeometry, int* STAT) {
    // An existing object is joined: Holder becomes a further holder, and the handles of the other
    // modules are left as they are.
    if (ObjAssimilation) {
        AssociateAppHolder(ObjAssimilation, Holder);
        SetStat(STAT, SUCCESS_);
        return;
    }

    AssimilationHandle me = new (std::nothrow) AssimilationRecord();
    if (!me) Fail("StartAssimilation", "01");
    // Handles that the modules build for this object are the caller's too.
    const MadeHere made(ObjBathymetry, ObjHorizontalGrid, ObjHorizontalMap, ObjGeometry, ObjMap);
    // Clean-up for a start that does not reach Finish: the record gives up its own holds first,
    // then the caller's handles that were made during this call are cleared.
    InstanceStart start(me, ObjAssimilation, Holder, [&](AssimilationHandle& record) {
        Discard(record);
        made.Clear();
    });
    // The record is write-locked as it is handed out and stays so until Finish unlocks it, so
    // others do not use it half built.
    AssimilationRecord& Me = start.HandOut([](AssimilationHandle record) { Write_Lock(record); });

    int stat = 0;
    MT::AssociateComputeTime(ObjTime, Me.ObjTime, &stat);
    if (stat != SUCCESS_) Fail("StartAssimilation", "02");
    MT::DateTime begin, end;
    // The end of the run comes before the begin in this argument list.
    MT::GetComputeTimeLimits(Me.ObjTime, &end, &begin, &stat);
    if (stat != SUCCESS_) Fail("StartAssimilation", "22");
    MT::AssignTime(Me.CurrentTime, begin);
    MT::AssignTime(Me.EndTime, end);
    MT::SetDate(Me.LastOutputTime, 0, 0, 0, 0, 0, 0);

    // The order of the following constructions is fixed by their arguments: grid and horizontal
    // map need the bathymetry, the geometry needs those three, and the map needs the geometry as
    // well. In each call the first handle is the caller's and the second is this record's own
    // hold.
    BAT::STARTBATIM(ObjBathymetry, Me.ObjBathymetry, std::nullopt, std::nullopt, std::nullopt, &stat);
    if (stat != SUCCESS_) Fail("StartAssimilation", "03");
    HG::ConstructHorizontalGrid(ObjHorizontalGrid, Me.ObjHorizontalGrid, Me.ObjBathymetry, &stat);
    if (stat != SUCCESS_) Fail("StartAssimilation", "05");
    HM::ConstructHorizontalMap(ObjHorizontalMap, Me.ObjHorizontalMap, Me.ObjBathymetry, Me.CurrentTime, &stat);
    if (stat != SUCCESS_) Fail("StartAssimilation", "07");
    GEO::ConstructGeometry(ObjGeometry, Me.ObjGeometry, Me.ObjBathymetry, Me.ObjHorizontalGrid, Me.ObjHorizontalMap,
                           Me.CurrentTime, std::nullopt, &stat);
    if (stat != SUCCESS_) Fail("StartAssimilation", "08");
    Size3D& s = Me.Size;
    Size3D& w = Me.WorkSize;
    // Both sizes must be known before the property list is read: Size bounds the field arrays,
    // WorkSize the HDF output.
    GEO::GetGeometrySize(Me.ObjGeometry, &s.ILB, &s.IUB, &s.JLB, &s.JUB, &s.KLB, &s.KUB, &w.ILB, &w.IUB, &w.JLB, &w.JUB,
                         &w.KLB, &w.KUB, &stat);
    if (stat != SUCCESS_) Fail("StartAssimilation", "04");
    MAP::ConstructMap(ObjMap, Me.ObjMap, Me.ObjGeometry, Me.ObjBathymetry, Me.ObjHorizontalGrid, Me.ObjHorizontalMap,
                      Me.ObjTime, &stat);
    if (stat != SUCCESS_) Fail("StartAssimilation", "09");

    // ReadAssimilationFilesName
    ED::ReadFileName("ASSIMILA_DAT", Me.DataFile, 128, "Assimilation Data Properties.", nullptr, std::nullopt, &stat);
    // A file-name list without the assimilation's files is the user's to mend.
    if (stat != SUCCESS_) Fail("StartAssimilation", "11", ED::KEYWORD);
    ED::ReadFileName("ASSIMILA_HDF", Me.OutputFile, 128, "Instant fields of Assimilation properties in HDF format.",
                     &Me.EndTime, "ass", &stat);
    if (stat != SUCCESS_) Fail("StartAssimilation", "12", ED::KEYWORD);

    ED::ConstructEnterData(TrimRight(Me.DataFile), Me.ObjEnterData, nullptr, 1, &stat);
    if (stat != SUCCESS_) Fail("StartAssimilation", "13");

    // The list comes first because the next two steps walk through it, looking for source files
    // and for properties with a time series. The reader stays open until these steps are done.
    ConstructAssimilationList(Me);
    ConstructFilesFormat(Me);
    ConstructTimeSerie(Me);

    ED::KillEnterData(Me.ObjEnterData, &stat);
    if (stat != SUCCESS_) Fail("StartAssimilation", "14");

    OpenHDFOutPutFile(Me);

    // The begin time served as current time during construction and is cleared now, so later code
    // must set it before relying on it.
    MT::NullTime(Me.CurrentTime);
    start.Finish([](AssimilationHandle record) { Write_Unlock(record); });
    SetStat(STAT, SUCCESS_);
}

void ConstructASCIIColumn(AssimilationRecord& Me) {
    int stat = 0;
    // An open reader is closed first, so the function can be called again to start anew on the
    // same file. The status is not looked at, as the next call overwrites it.
    if (Me.ColumnSource.ObjTimeSerieInput) TS::KillTimeSerie(Me.ColumnSource.ObjTimeSerieInput, &stat);
    TS::StartTimeSerieInput(Me.ColumnSource.ObjTimeSerieInput, Me.ObjTime, TrimRight(Me.ColumnSource.FileName),
                            std::nullopt, std::nullopt, &stat);
    // The code continues the numbering of ConstructFilesFormat, which calls this function and uses
    // 01 and 02 itself.
    if (stat != SUCCESS_) Fail("ConstructFilesFormat", "03");
}

}  // namespace ModuleAssimilation
