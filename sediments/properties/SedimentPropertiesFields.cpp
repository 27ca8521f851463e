// ModuleSedimentProperties: the parameter fields (2-D and 3-D), the initial
// concentrations of a property with their consistency check, and the fields
// taken back from the initial-state file of an earlier run.
#include "foundation/Allocate.h"
#include "foundation/EnterDataErrors.h"
#include "foundation/EnterDataReader.h"
#include "foundation/Format.h"
#include "foundation/NonFinite.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "hdf/HDFOutput.h"
#include "platform/FileUnits.h"
#include "platform/ReadContext.h"
#include "sediments/FieldReading.h"
#include "sediments/properties/SedimentProperties.h"

#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ModuleSedimentProperties {

using namespace tidra;
namespace ED = ModuleEnterData;
namespace MAP = ModuleMap;
namespace HDF = ModuleHDFOutput;
namespace BOX = ModuleBoxDif;

namespace {

// Fills the parameter fields and initial concentrations of the sediment properties, either from
// keywords of the data file or from the HDF file of an earlier run. A characteristic first has its
// options read and its array allocated; its OLD flag then decides between the two sources. New 3-D
// characteristics and new concentrations go through one engine, ReadField, which takes a
// FieldRequest and writes defaults before the chosen method overwrites them. CheckFieldConsistence
// works on a concentration already filled and needs the water points in the instance. Failures end
// in a stop whose numbered text tells the step.
constexpr std::string_view Client = "ModuleSedimentProperties";

std::string Keyword(std::string_view prefix, std::string_view word) {
    return std::string(prefix).append("_").append(word);
}

// Where a keyword is looked up: the search type, the client named in the
// used-keyword log, and whether the whole file is searched when the keyword is
// absent from the first range.
struct Search {
    int SearchType = ED::FromFile;
    // An empty name passes no client to GetData; the box file keyword of the 2-D fields is looked
    // up that way.
    std::optional<std::string_view> ClientName = Client;
    bool WholeFileWhenAbsent = false;
};

// Without a defaultValue the request carries no default, and the caller has to tell an absent
// keyword by its found count.
template <class T>
ED::GetDataOptions<T> Options(const std::string& keyword, const Search& s, std::optional<T> defaultValue = {}) {
    return {.SearchType = s.SearchType, .Keyword = keyword, .Default = defaultValue, .Client = s.ClientName};
}

// Runs look(searchType) once, and again over the whole file when it found
// nothing and the search asks for it.
template <class Look>
void LookUp(const Search& s, int& found, Look&& look) {
    look(s.SearchType);
    // The second look is skipped when the first already covered the whole file, as it would only
    // repeat it. It depends on look having written found.
    if (found == 0 && s.WholeFileWhenAbsent && s.SearchType != ED::FromFile) look(ED::FromFile);
}

// A text keyword of TextLength characters; returns the found count.
int ReadText(SedimentPropertiesObject& Me, std::string& value, const std::string& keyword, const Search& s,
             int& stat) {
    int found = 0;
    LookUp(s, found, [&](int type) {
        // The copy changes only the range searched, so the client name stays the same in both
        // looks.
        Search one = s;
        one.SearchType = type;
        ED::GetData(value, TextLength, Me.ObjEnterData, found, Options<std::string_view>(keyword, one), &stat);
    });
    return found;
}

// A vector of reals; Found receives the count of values read.
void ReadValues(SedimentPropertiesObject& Me, std::span<float> values, const std::string& keyword, const Search& s,
                int& found, int& stat) {
    LookUp(s, found, [&](int type) {
        Search one = s;
        one.SearchType = type;
        ED::GetData(values, Me.ObjEnterData, found, Options<float>(keyword, one), &stat);
    });
}


// ---------------------------------------------------------------------------
// Boxes: a box instance of its own started on the box file, its map lent for
// the call, everything given back before the call returns.

struct BoxTexts {
    std::string FileLookUp, FileAbsent, Open;
    bool CheckOpen = false;  // refuse a box file already open in the program
    sediment::BoxStops Stops;
};

// Gives Stop the plain form of a callback, through which the shared readers in the sediment
// namespace raise their stops with this module's texts.
void RaiseStop(const std::string& text) { Stop(text); }

// The box file named by fileKeyword, its map of the field's rank and one value
// per box from valuesKeyword, handed to fill(map, values).
template <class View>
void ReadBoxes(SedimentPropertiesObject& Me, const std::string& fileKeyword, const Search& fileSearch,
               const std::string& valuesKeyword, const Search& valuesSearch, const BoxTexts& t, int& found,
               const std::function<void(const View&, const std::vector<float>&)>& fill) {
    int stat = 0;
    std::string path;
    // Here found tells whether the box file keyword exists; further down the same variable is
    // overwritten with the number of box values, which is what the caller gets back.
    found = ReadText(Me, path, fileKeyword, fileSearch, stat);
    if (stat != SUCCESS_) Stop(t.FileLookUp);
    if (found == 0) Stop(t.FileAbsent);
    const std::string name = Trim(path);
    // Tested before the box instance is started, so that the stop can name the file while nothing
    // has been set up for it yet.
    if (t.CheckOpen && platform::IsFileOpen(name)) {
        WriteEmptyLine();
        WriteLine("BoxFileName = ");
        WriteLine(CutPad(path, TextLength));
        WriteLine("Already opened.");
        Stop(t.Open);
    }
    const sediment::BoxOwner owner{Me.ObjBoxDif, Me.ObjBathymetry,     Me.ObjGeometry,      Me.ObjTime,
                                   Me.ObjMap,    Me.ObjHorizontalMap, Me.ObjHorizontalGrid, 0.0f};
    sediment::ReadBoxValues<View>(
        owner, name, t.Stops, RaiseStop,
        [&](std::span<float> values, int& read, int& s) {
            // ReadBoxValues supplies the buffer and this callback fills it from the data file. The
            // count goes both to read, for the reader's own check, and to found, for the caller.
            ReadValues(Me, values, valuesKeyword, valuesSearch, read, s);
            found = read;
        },
        fill);
}

// ---------------------------------------------------------------------------
// The 3-D field readers: the characteristics' reader and the concentration
// reader share one engine; each has its keywords, markers and texts.

struct FieldTexts {
    BoxTexts Boxes;
    std::string FileLookUp, OrderLookUp, ProfileLookUp;
    sediment::MarkedFileStops File;
    std::string LayersLookUp, LayersFree, LayersAbsent;
    std::string_view LayersAbsentLine;
    std::string_view Begin, End;
};

// Both users fill this by position, so the order of the members matters. FileName serves two
// methods: it names the box file for one and the field file for the other.
struct FieldKeywords {
    std::string FileName, BoxValues, Order, Profile, LayerValues;
};

// The table is built on the first call and kept for the rest of the run, so the reference returned
// stays valid and can be stored in a FieldRequest.
const FieldTexts& Field3DTexts() {
    static const FieldTexts t = [] {
        const auto n = [](int number) {
            return "Subroutine Read_New_Properties_3D - ModuleSedimentProperties - " + ErrText(number);
        };
        FieldTexts f;
        f.Boxes = {.FileLookUp = n(3),
                   .FileAbsent = "Box file path not found - Read_New_Properties_3D - ModuleSedimentProperties - ERR04",
                   .Open = n(5),
                   .CheckOpen = true,
                   .Stops = {.Start = n(6),
                             .Map = n(7),
                             .Count = n(8),
                             .WrongCount = n(9),
                             .LookUp = n(10),
                             .Absent = n(11),
                             .Unget = n(13),
                             .Kill = "Subroutine Read_New_Properties_3D; module sediment. ERR12.",
                             .CallLine = "Error calling GetData.  ",
                             .CountLine = "Number of box values is incorrect:",
                             .CountLines = true,
                             .AbsentLine = "Error do not have the box Field.  "}};
        f.FileLookUp = "Subroutine Read_New_Properties_3D; Module sediment. ERR13.";
        f.OrderLookUp = n(14);
        f.ProfileLookUp = n(15);
        f.File.Open = n(16);
        f.File.BlockSearch = n(17);
        f.File.NoBlock = n(18);
        f.File.FullUpRead = n(19);
        f.File.FullDownRead = "Subroutine v; Module sediment. ERR17.";
        f.File.FullOrder = n(20);
        f.File.ProfileUpRead = n(21);
        f.File.ProfileDownRead = n(22);
        f.File.ProfileOrder = n(23);
        f.File.Unlock = n(24);
        f.File.Kill = n(25);
        f.LayersLookUp = n(26);
        f.LayersFree = n(27);
        f.LayersAbsent = n(28);
        f.LayersAbsentLine = "Error reading layers Field.";
        // The markers enclose the values in a field file; a file with the markers of a
        // concentration does not fit here.
        f.Begin = "<FieldBegin>";
        f.End = "<FieldEnd>";
        return f;
    }();
    return t;
}

// Works like Field3DTexts, with the wording and markers of concentrations. The two markers must
// match those CheckFieldConsistence writes, or the file it produces could not be read back.
const FieldTexts& ConcentrationTexts() {
    static const FieldTexts t = [] {
        // Most texts have no blank after the semicolon; a few have one.
        const auto n = [](int number) {
            return "Subroutine Read_New_Concentration;ModuleSedimentProperties. " + ErrText(number) + ".";
        };
        const auto b = [](int number) {
            return "Subroutine Read_New_Concentration; ModuleSedimentProperties. " + ErrText(number) + ".";
        };
        FieldTexts f;
        f.Boxes = {.FileLookUp = b(1),
                   .FileAbsent = "Error dont have the file box - Read_New_Concentration;ModuleSedimentProperties. ERR02",
                   .Open = "Subroutine Read_New_Concentration; ModuleSedimentProperties. ERR03",
                   .CheckOpen = true,
                   .Stops = {.Start = n(4),
                             .Map = n(5),
                             .Count = b(6),
                             .WrongCount = n(7),
                             .LookUp = n(8),
                             .Absent = n(9),
                             .Unget = n(11),
                             .Kill = n(12),
                             .CallLine = "Error calling GetData.  ",
                             .CountLine = "Number of box values is incorrect:",
                             .CountLines = true,
                             .AbsentLine = "Error do not have the box concentrations.  "}};
        f.FileLookUp = n(13);
        f.OrderLookUp = n(14);
        f.ProfileLookUp = b(15);
        f.File.Open = n(16);
        f.File.BlockSearch = n(17);
        f.File.NoBlock = n(18);
        f.File.FullUpRead = n(19);
        f.File.FullDownRead = b(20);
        f.File.FullOrder = b(21);
        f.File.ProfileUpRead = b(22);
        f.File.ProfileDownRead = n(23);
        f.File.ProfileOrder = n(24);
        f.File.Unlock = n(25);
        f.File.Kill = n(26);
        f.LayersLookUp = n(27);
        f.LayersFree = n(28);
        f.LayersAbsent = n(29);
        f.LayersAbsentLine = "Error reading layers concentration.";
        f.Begin = "<ConcentrationBegin>";
        f.End = "<ConcentrationEnd>";
        return f;
    }();
    return t;
}

// One call of the engine: the field, the water points it follows and how
// its keywords are found.
struct FieldRequest {
    SedimentPropertiesObject& Me;
    Array3D<float>& Field;
    const MAP::MapView& Mask;
    float DefaultValue;
    Search Keys;
    const FieldKeywords& Words;
    const FieldTexts& Texts;
    int& Found;
};

void ReadFieldFile(const FieldRequest& r) {
    SedimentPropertiesObject& Me = r.Me;
    const FieldTexts& t = r.Texts;
    int stat = 0;
    std::string path;
    ReadText(Me, path, r.Words.FileName, r.Keys, stat);
    if (stat != SUCCESS_) Stop(t.FileLookUp);
    // Without the order keyword the value 1 is passed on to ReadMarkedFile.
    int order = 1;
    ED::GetData(order, Me.ObjEnterData, r.Found, Options<int>(r.Words.Order, r.Keys, 1), &stat);
    if (stat != SUCCESS_) Stop(t.OrderLookUp);
    bool profileValue = false;
    ED::GetData(profileValue, Me.ObjEnterData, r.Found, Options<bool>(r.Words.Profile, r.Keys, false), &stat);
    if (stat != SUCCESS_) Stop(t.ProfileLookUp);
    // Found is reused by each look-up, so this has to stand directly after the one for the profile
    // keyword. A keyword present with the value false still gives profile = true.
    const bool profile = r.Found != 0;  // present with either value
    sediment::ReadMarkedFile(path, order, profile, Me.WorkSize, r.Field, {t.Begin, t.End, true}, t.File, RaiseStop);
}

// Reads one value per layer and spreads it over the water points of that layer. Points without
// water keep the fill that ReadField wrote before.
void ReadLayers(const FieldRequest& r) {
    const Size3D& w = r.Me.WorkSize;
    const FieldTexts& t = r.Texts;
    std::vector<float> values;
    // Sized from layer 1 up to KUB, whatever KLB is, because the values are indexed by layer
    // number. A KUB of zero or less gives an empty buffer instead of a huge unsigned size.
    AllocateOrStop(values, w.KUB > 0 ? static_cast<std::size_t>(w.KUB) : 0, 0.0f, AllocationStop::Plain(t.LayersLookUp));
    int stat = 0;
    ReadValues(r.Me, values, r.Words.LayerValues, r.Keys, r.Found, stat);
    if (stat != SUCCESS_) Stop(t.LayersLookUp);
    // The count must match exactly, so a missing keyword and a list that is too short both stop
    // here.
    if (r.Found != w.KUB) {
        WriteEmptyLine();
        WriteLine(t.LayersAbsentLine);
        Stop(t.LayersAbsent);
    }
    // Layer k takes the value at k - 1: with the values 5, 7 and 9, layer 2 gets 7.
    for (int k = w.KLB; k <= w.KUB; ++k)
        for (int j = w.JLB; j <= w.JUB; ++j)
            for (int i = w.ILB; i <= w.IUB; ++i)
                if (r.Mask(i, j, k) == 1) r.Field(i, j, k) = values[static_cast<std::size_t>(k - 1)];
}

// Turns the box map into a field over WorkSize. Unlike the layers method it writes every cell of
// that window, so land cells also get a value here, either from their box or as NullReal.
void ReadBoxes3D(const FieldRequest& r) {
    const Size3D& w = r.Me.WorkSize;
    ReadBoxes<BOX::Boxes3DView>(
        r.Me, r.Words.FileName, r.Keys, r.Words.BoxValues, r.Keys, r.Texts.Boxes, r.Found,
        [&](const BOX::Boxes3DView& boxes, const std::vector<float>& values) {
            for (int k = w.KLB; k <= w.KUB; ++k)
                for (int j = w.JLB; j <= w.JUB; ++j)
                    for (int i = w.ILB; i <= w.IUB; ++i) {
                        // With the box values 5 and 8, box 2 gives 8, box 0 gives the default and
                        // a negative box gives NullReal. The local copy is what allows a water
                        // point to be moved to box 0.
                        int b = boxes(i, j, k);
                        // A water point in no box is read as box 0; the map itself is left alone.
                        if (b < 0 && r.Mask(i, j, k) == 1) b = 0;
                        r.Field(i, j, k) = b > 0 ? values[static_cast<std::size_t>(b - 1)]
                                                 : b == 0 ? r.DefaultValue : NullReal;
                    }
        });
}

// The default at the water points of Size, the fill elsewhere; then the method.
void ReadField(const FieldRequest& r, int method) {
    // Covers Size, while the methods below work on WorkSize, so cells outside that window end with
    // what is written here.
    const Size3D& s = r.Me.Size;
    for (int k = s.KLB; k <= s.KUB; ++k)
        for (int j = s.JLB; j <= s.JUB; ++j)
            for (int i = s.ILB; i <= s.IUB; ++i) r.Field(i, j, k) = r.Mask(i, j, k) == 1 ? r.DefaultValue : NullReal;
    // The constant method, and any code without a case, needs no further work: the values just
    // written are the result.
    switch (method) {
        case BoxesMethod: ReadBoxes3D(r); break;
        case FileMethod: ReadFieldFile(r); break;
        case LayersMethod: ReadLayers(r); break;
        default: break;
    }
}

// ---------------------------------------------------------------------------
// The 2-D field file: two header lines, then one value per line, rows fastest.

std::string Text2D(int number) { return "Subroutine Read_New_Properties_2D; ModuleSedimentProperties. " + ErrText(number) + "."; }

// Takes the path from the prefixed FILENAME keyword and leaves the reading to ReadRowsFile, which
// writes into Field2D. Reached only through Read_New_Properties_2D, which has already put the
// default into the window.
void ReadFieldFile2D(SedimentPropertiesObject& Me, Characteristic2D& c, std::string_view prefix, const Search& s,
                     int& found) {
    int stat = 0;
    std::string path;
    found = ReadText(Me, path, Keyword(prefix, "FILENAME"), s, stat);
    if (stat != SUCCESS_) Stop("Subroutine Read_New_Properties_2D;  ModuleSedimentProperties. ERR12.");
    sediment::ReadRowsFile(Trim(path), Me.WorkSize, c.Field2D,
                           {"Subroutine Read_New_Properties_2D; Module ModuleSedimentProperties. ERR13.", Text2D(14),
                            Text2D(16), Text2D(15)},
                           RaiseStop);
}

// Open stays empty because CheckOpen is false, and ReadBoxes uses that text only after the check.
// Like the 3-D tables, this one is built once and returned by reference.
const BoxTexts& Boxes2DTexts() {
    static const BoxTexts t{
        .FileLookUp = Text2D(1),
        .FileAbsent = "Error dont have the file box - Read_New_Properties_2D;Module SedimentProperties - ERR02.",
        .Open = {},
        .CheckOpen = false,
        .Stops = {.Start = Text2D(3),
                  .Map = Text2D(4),
                  .Count = Text2D(5),
                  .WrongCount = Text2D(6),
                  .LookUp = Text2D(7),
                  .Absent = Text2D(8),
                  .Unget = Text2D(10),
                  .Kill = Text2D(11),
                  .CallLine = "Error calling GetData.  ",
                  .CountLine = "Number of box values is incorrect. ",
                  .CountLines = false,
                  .AbsentLine = "Error do not have the box concentrations.  "}};
    return t;
}

// ---------------------------------------------------------------------------
// The options of a characteristic and the initial-state file.

// DEFAULTVALUE, the allocation, OLD and, for a new field, the method code (0
// when the field is old). words: the method words of the rank, from code 1.
template <class C>
int ReadCharacteristicOptions(SedimentPropertiesObject& Me, C& c, std::string_view prefix, int searchType,
                              float defaultValue, std::string_view routine,
                              std::initializer_list<std::string_view> words, const std::function<void()>& allocate) {
    // Puts the name of the calling routine into the text, so that the 2-D and 3-D constructors
    // share these steps and still stop with texts of their own.
    const auto fail = [&](int number) {
        Stop("Subroutine " + std::string(routine) + "; ModuleSedimentProperties. " + ErrText(number) + ".");
    };
    const Search s{.SearchType = searchType};
    int found = 0, stat = 0;
    // The caller's defaultValue applies when the keyword is absent; the result is kept in the
    // characteristic because the field readers need it later.
    ED::GetData(c.DefaultValue, Me.ObjEnterData, found, Options<float>(Keyword(prefix, "DEFAULTVALUE"), s, defaultValue),
                &stat);
    if (stat != SUCCESS_) fail(1);
    // The array must exist before either source can fill it, and it is allocated for old fields as
    // well. The callback is needed because the bounds depend on the rank.
    allocate();
    ED::GetData(c.Old, Me.ObjEnterData, found, Options<bool>(Keyword(prefix, "OLD"), s, false), &stat);
    if (stat != SUCCESS_) fail(2);
    // An old field comes whole from the initial-state file, so no method is looked up. The caller
    // tests c.Old before it would use the 0.
    if (c.Old) return 0;

    std::string text;
    found = ReadText(Me, text, Keyword(prefix, "INITIALIZATION_METHOD"), s, stat);
    if (stat != SUCCESS_) fail(3);
    // An absent method keyword is accepted and means a constant field, while an unknown word stops
    // further down.
    if (found == 0) return ConstantMethod;
    const std::string method = Trim(text);
    // The position in words is the code returned: in CONSTANT, BOXES, FILE the word FILE gives 3.
    // The callers must therefore list the words in the order of the method codes that the readers
    // switch on.
    int code = 1;
    for (std::string_view word : words) {
        if (method == word) return code;
        ++code;
    }
    fail(4);
    return 0;
}

// The HDF object of the initial-state file, closed while a stop unwinds.
struct InitialFileGuard {
    HDF::HDFOutputHandle& File;
    ~InitialFileGuard() {
        // Does nothing on the normal path, where ReadInitialFile closes the file itself and checks
        // the status.
        if (!Unwinding() || !File) return;
        // The copy keeps the handle for the second attempt below, since HDFCloseFile receives File
        // by reference and may change it.
        HDF::HDFOutputHandle file = File;
        // An exception that left a destructor during unwinding would terminate the program, so it
        // is swallowed and the original stop goes on.
        try {
            int stat = 0;
            HDF::HDFCloseFile(File, &stat);
        } catch (...) {
        }
        // A handle still set after the attempt is taken as not closed, and the quiet form is tried
        // with the copy.
        if (File) HDF::HDFCloseFileQuietly(file);
    }
};

// The stop texts of a reader of the initial-state file.
struct OldTexts {
    std::string Open, Parameters, Read, Close;
};

// ERR01 to ERR04 of the routine's form.
OldTexts Numbered(std::string_view routine) {
    const auto n = [&](int number) { return std::string(routine) + ErrText(number) + "."; };
    return {n(1), n(2), n(3), n(4)};
}

// Opens InitialFile, sets the group, the data set and the window, runs
// read(file, stat) into the field and closes the file. A value of the field
// that is not a finite number stops as a failed read.
template <class Field>
void ReadInitialFile(SedimentPropertiesObject& Me, std::string_view group, std::string_view dataSet,
                     const Size3D& window, bool layers, const OldTexts& t, const Field& field,
                     const std::function<void(HDF::HDFOutputHandle&, int&)>& read) {
    HDF::HDFOutputHandle file = nullptr;
    // Set up before the open, so that a stop at any later step finds the file covered; while the
    // handle is null the guard does nothing.
    InitialFileGuard guard{file};
    int stat = 0, access = 0, first = 0;
    HDF::GetHDFFileAccess(&access);
    HDF::GetHDFConstants(&first);
    HDF::HDFOpenFile(file, file, Trim(Me.InitialFile), access, &stat);
    if (stat != SUCCESS_) Stop(t.Open);
    HDF::HDFOutputParameters parameters{.VGroupName = Trim(group),
                                        .OutputNumber = 1,
                                        .DataCode = first,
                                        .DataSetName = Trim(dataSet),
                                        .ILB = window.ILB,
                                        .IUB = window.IUB,
                                        .JLB = window.JLB,
                                        .JUB = window.JUB};
    // A 2-D field leaves the layer bounds of the parameters at their defaults, as its data set has
    // no third dimension to select.
    if (layers) {
        parameters.KLB = window.KLB;
        parameters.KUB = window.KUB;
    }
    HDF::SetHDFOutputParameters(file, parameters, &stat);
    if (stat != SUCCESS_) Stop(t.Parameters);
    read(file, stat);
    if (stat != SUCCESS_) Stop(t.Read);
    // Looks at the whole array and not just the window read. Not-a-number compares false with
    // everything, so a later test such as c < 0 would let it pass unnoticed.
    if (FirstNonFiniteValue(field.Data(), field.Size())) {
        WriteLine("Initial file " + Trim(Me.InitialFile) + ": " + Trim(group) + " " + Trim(dataSet) +
                  " holds a value that is not a finite number");
        Stop(t.Read);
    }
    // The explicit close is what lets a failure be reported; the guard ignores its own.
    HDF::HDFCloseFile(file, &stat);
    if (stat != SUCCESS_) Stop(t.Close);
}

}  // namespace

// ---------------------------------------------------------------------------
// 2-D fields.

void Construct_2D_Characteristics(SedimentPropertiesObject& Me, Characteristic2D& Characteristic,
                                  std::string_view Name, std::string_view Prefix, std::string_view SecondName,
                                  int SearchType, float DefaultValue) {
    const int method = ReadCharacteristicOptions(
        Me, Characteristic, Prefix, SearchType, DefaultValue, "Construct_2D_Characteristics",
        {"CONSTANT", "BOXES", "FILE"}, [&] {
            const Size3D& s = Me.Size;
            // Starts the whole array as NullReal. Both sources then write the WorkSize window, so
            // the cells around it keep this mark.
            AllocateOrStop(Characteristic.Field2D, BoundsOf(Size2D{s.ILB, s.IUB, s.JLB, s.JUB}), NullReal,
                           AllocationStop::Plain("Subroutine Construct_2D_Characteristics; ModuleSedimentProperties. ERR00."));
        });
    // The method is 0 in this case and must not reach Read_New_Properties_2D, which would take it
    // for a constant field.
    if (Characteristic.Old) {
        read_Old_Properties_2D(Me, Characteristic, Name, SecondName);
        return;
    }
    int found = 0;
    Read_New_Properties_2D(Me, Characteristic, method, Prefix, found, SearchType);
}

void Read_New_Properties_2D(SedimentPropertiesObject& Me, Characteristic2D& Characteristic, int Method,
                            std::string_view Prefix, int& Found, int SearchType) {
    Array2D<float>& f = Characteristic.Field2D;
    const float defaultValue = Characteristic.DefaultValue;
    const Size3D& w = Me.WorkSize;
    // No water mask is applied, so land cells of the window get the default too. This is already
    // the complete result of the constant method.
    for (int j = w.JLB; j <= w.JUB; ++j)
        for (int i = w.ILB; i <= w.IUB; ++i) f(i, j) = defaultValue;
    // The keywords are first searched in the given range and then in the whole file, which the 3-D
    // reader does not do.
    const Search s{.SearchType = SearchType, .WholeFileWhenAbsent = true};
    switch (Method) {
        case BoxesMethod: {
            // Differs from s only in the missing client name, and is used for the box file keyword
            // alone.
            const Search file{.SearchType = SearchType, .ClientName = std::nullopt, .WholeFileWhenAbsent = true};
            ReadBoxes<BOX::Boxes2DView>(
                Me, Keyword(Prefix, "FILENAME"), file, Keyword(Prefix, "BOXES_PROP"), s, Boxes2DTexts(), Found,
                [&](const BOX::Boxes2DView& boxes, const std::vector<float>& values) {
                    const int n = static_cast<int>(values.size());
                    for (int j = w.JLB; j <= w.JUB; ++j)
                        for (int i = w.ILB; i <= w.IUB; ++i) {
                            const int b = boxes(i, j);
                            // Keeps the index below within the list: with three values, box 4
                            // stops the run.
                            if (b > n) Stop(Text2D(17));
                            // Box numbers start at 1 and the list at 0, hence b - 1. Box 0 and
                            // negative boxes take the default, where the 3-D version gives
                            // NullReal to a negative box on land.
                            f(i, j) = b > 0 ? values[static_cast<std::size_t>(b - 1)] : defaultValue;
                        }
                });
            break;
        }
        case FileMethod: ReadFieldFile2D(Me, Characteristic, Prefix, s, Found); break;
        default: break;
    }
}

void read_Old_Properties_2D(SedimentPropertiesObject& Me, Characteristic2D& Characteristic, std::string_view Name,
                            std::string_view SecondName) {
    // The name of the property serves as the group and SecondName as the data set. The false
    // leaves out the layer bounds.
    ReadInitialFile(Me, Name, SecondName, Me.WorkSize, false,
                    Numbered("Subroutine read_Old_Properties_2D; Module SedimentProperties. "), Characteristic.Field2D,
                    [&](HDF::HDFOutputHandle& file, int& stat) {
                        // The position of the array tells HDFReadScalar the rank: the 2-D field
                        // goes in the third argument and the 3-D field, in the sister routine, in
                        // the fourth.
                        HDF::HDFReadScalar(file, {}, Characteristic.Field2D, {}, std::nullopt, &stat);
                    });
}

// ---------------------------------------------------------------------------
// 3-D fields.

void Construct_3D_Characteristics(SedimentPropertiesObject& Me, Characteristic3D& Characteristic,
                                  std::string_view Name, std::string_view Prefix, std::string_view ElementName,
                                  int SearchType, float DefaultValue) {
    // LAYERS comes last and exists only in this list, because a value per layer has no meaning for
    // a 2-D field.
    const int method = ReadCharacteristicOptions(
        Me, Characteristic, Prefix, SearchType, DefaultValue, "Construct_3D_Characteristics",
        {"CONSTANT", "BOXES", "FILE", "LAYERS"}, [&] {
            // Allocated over the full Size, which ReadField also covers when it writes the
            // defaults of a new field.
            AllocateOrStop(Characteristic.Field3D, BoundsOf(Me.Size), NullReal,
                           AllocationStop::Plain("Subroutine Construct_3D_Characteristics; ModuleSedimentProperties. ERR00."));
        });
    if (Characteristic.Old) {
        read_Old_Properties_3D(Me, Characteristic, Name, ElementName);
        return;
    }
    int found = 0;
    // Only the array and the default are handed on, not the characteristic, so the reader can fill
    // any 3-D array of these bounds.
    Read_New_Properties_3D(Me, Characteristic.Field3D, method, Characteristic.DefaultValue, SearchType, Prefix, found);
}

void read_Old_Properties_3D(SedimentPropertiesObject& Me, Characteristic3D& Characteristic, std::string_view Name,
                            std::string_view ElementName) {
    // Reads the WorkSize window only, so the outer cells keep the NullReal of the allocation.
    ReadInitialFile(Me, Name, ElementName, Me.WorkSize, true,
                    Numbered("Subroutine read_Old_Properties_3D; ModuleSedimentProperties. "), Characteristic.Field3D,
                    [&](HDF::HDFOutputHandle& file, int& stat) {
                        HDF::HDFReadScalar(file, {}, {}, Characteristic.Field3D, std::nullopt, &stat);
                    });
}

void Read_New_Properties_3D(SedimentPropertiesObject& Me, Array3D<float>& Field, int Method, float DefaultValue,
                            int SearchType, std::string_view Prefix, int& Found) {
    // The view comes with its own release: the lambda returns the water points to the map and
    // reports a failure as ERR29. The mask is borrowed here because this routine does not count on
    // Me.WaterPoints3D being set.
    LentView<MAP::MapView> mask(HeaderOf(Me.ObjMap), [&](MAP::MapView& view) {
        int stat = 0;
        MAP::UngetMap3D(Me.ObjMap, view, &stat);
        if (stat != SUCCESS_)
            ED::ReportError(ED::FATAL, ED::INTERNAL,
                            "Subroutine Read_New_Properties_3D - ModuleSedimentProperties - ERR29");
    });
    mask.Take([&](MAP::MapView& view) {
        int stat = 0;
        MAP::GetWaterPoints3D(Me.ObjMap, view, &stat);
        if (stat != SUCCESS_) Stop("Subroutine Read_New_Properties_3D - ModuleSedimentProperties - ERR01");
    });
    // Has to be a named variable, since the request below keeps only a reference to it. The names
    // are built from the prefix, which keeps the keywords of different characteristics apart.
    const FieldKeywords words{Keyword(Prefix, "FILENAME"), Keyword(Prefix, "BOXESFIELD"),
                              Keyword(Prefix, "UPWARDS_DOWNWARDS"), Keyword(Prefix, "ONE_VERTICAL_PROFILE"),
                              Keyword(Prefix, "LAYERSFIELD")};
    // The whole-file fallback stays off, so a keyword outside the given range counts as absent.
    ReadField({Me, Field, *mask, DefaultValue, Search{.SearchType = SearchType}, words, Field3DTexts(), Found}, Method);
    mask.GiveBack();
}

// ---------------------------------------------------------------------------
// Initial concentrations.

void Read_New_Concentration(SedimentPropertiesObject& Me, Array3D<float>& Concentration,
                            std::string_view InitializationMethod, float DefaultValue, int& Flag) {
    // These keywords carry no prefix, because they are searched within the current block. They are
    // the same for every call and can therefore be static.
    static const FieldKeywords words{"FILENAME", "BOXESCONCENTRATION", "UPWARDS_DOWNWARDS", "ONE_VERTICAL_PROFILE",
                                     "LAYERSCONCENTRATION"};
    const std::string method = TrimRight(InitializationMethod);
    // An unknown word falls back to the constant method without a stop, unlike in
    // ReadCharacteristicOptions. Only trailing blanks are removed, so a leading blank also leads
    // to the constant method.
    const int code = method == "BOXES" ? BoxesMethod : method == "FILE" ? FileMethod
                                                   : method == "LAYERS" ? LayersMethod
                                                                        : ConstantMethod;
    // Uses the water points held by the instance, so they must be set before the call. Flag gets
    // the count of the last look-up and stays as it was for a constant field.
    ReadField({Me, Concentration, Me.WaterPoints3D, DefaultValue, Search{.SearchType = ED::FromBlock}, words,
               ConcentrationTexts(), Flag},
              code);
}

// Marks the land cells as NullReal and gives each water cell with a negative concentration a value
// from its surroundings. If nothing was negative it simply returns; otherwise it writes the
// repaired field to a new file and ends in a fatal report, so the run does not continue on
// repaired values.
void CheckFieldConsistence(SedimentPropertiesObject& Me, SedimentProperty& Property) {
    const Size3D& w = Me.WorkSize;
    const MAP::MapView& water = Me.WaterPoints3D;
    Array3D<float>& c = Property.Concentration;
    const auto usable = [&](int i, int j, int k) { return water(i, j, k) == 1 && c(i, j, k) >= 0.0f; };
    bool repaired = false;
    for (int i = w.ILB; i <= w.IUB; ++i)
        for (int j = w.JLB; j <= w.JUB; ++j)
            for (int k = w.KLB; k <= w.KUB; ++k) {
                if (water(i, j, k) != 1) {
                    c(i, j, k) = NullReal;
                    continue;
                }
                // Zero is a valid concentration and is left alone.
                if (!(c(i, j, k) < 0.0f)) continue;
                repaired = true;
                std::optional<float> value;
                // The nearest non-negative value higher in the column has priority over the
                // neighbours: a column of -1, -1, 3 and 4 from the bottom becomes 3, 3, 3 and 4.
                for (int above = k + 1; above <= w.KUB && !value; ++above)
                    if (c(i, j, above) >= 0.0f) value = c(i, j, above);
                if (!value) {
                    float sum = 0.0f;
                    int count = 0;
                    // Neighbours of a cell on the edge lie one cell outside WorkSize, so both
                    // arrays must reach that far. Values are repaired in place, so a neighbour
                    // repaired earlier counts as usable here.
                    for (const auto& [ni, nj] : {std::pair{i - 1, j}, {i + 1, j}, {i, j - 1}, {i, j + 1}})
                        if (usable(ni, nj, k)) {
                            sum += c(ni, nj, k);
                            ++count;
                        }
                    // Guards the division below, and stops because neither the column nor the
                    // layer offers a value.
                    if (count == 0) Stop("Subroutine CheckFieldConsistence; ModuleSedimentProperties. ERR01.");
                    // Only usable neighbours count: with 2 and 4 beside two land cells the mean is
                    // 3, not 1.5.
                    value = sum / static_cast<float>(count);
                }
                c(i, j, k) = *value;
            }
    // The ordinary way out; land cells have been set to NullReal by then even when no repair was
    // needed.
    if (!repaired) return;

    const auto fail = [](int number) {
        ED::ReportError(ED::FATAL, ED::INTERNAL,
                        "CheckFieldConsistence; ModuleSedimentProperties. " + ErrText(number) + ".");
    };
    const std::string name = TrimRight(Property.ID.Name);
    const std::string fileName = name + ".new";
    int unit = 0, stat = 0;
    sediment::OpenUnitGuard guard;
    // The argument 1 asks for a free unit and the 0 further down gives it back.
    ED::UnitsManager(unit, 1, &stat);
    if (stat != SUCCESS_) fail(2);
    if (!platform::OpenUnit(unit, fileName, platform::FileStatus::Replace, platform::FileAction::Write)) fail(3);
    // Armed only once the file is open, and disarmed before the unit is given back, so that the
    // guard covers just the writing in between.
    guard.Arm(unit);
    platform::WriteUnitLine(unit, " <ConcentrationBegin>");
    // The layer runs fastest, then j, then i, so each column is written as one run from the bottom
    // up. Every cell of the window gets a line, land included, which keeps the count equal to the
    // window size.
    for (int i = w.ILB; i <= w.IUB; ++i)
        for (int j = w.JLB; j <= w.JUB; ++j)
            for (int k = w.KLB; k <= w.KUB; ++k)
                platform::WriteUnitLine(unit, std::string(" ").append(ListReal4(c(i, j, k))));
    platform::WriteUnitLine(unit, " <ConcentrationEnd>");
    guard.Disarm();
    ED::UnitsManager(unit, 0, &stat);
    if (stat != SUCCESS_) fail(4);
    WriteLine("Was built a new concentration file more consistent with bathymetry for the property " + name);
    WriteLine("Run again with this new file " + fileName);
    // Reached after a successful write as well: the fatal report is what makes the user restart
    // with the new file.
    fail(5);
}

// ---------------------------------------------------------------------------
// Concentrations of the initial-state file.

void ReadOldConcBoundariesHDF(SedimentPropertiesObject& Me, SedimentProperty& Property) {
    std::string field;
    HDF::GetHDFNames({.Field = &field});
    // Tested before any HDF call, so that a missing file gets a message with its name and not just
    // the text of a failed open.
    if (!platform::FileExists(Trim(Me.InitialFile))) {
        // The free-form blank opens the line: the text's own leading blank.
        WriteLine("Fatal error ! The file " + CutPad(Me.InitialFile, TextLength) + " does not exist .");
        Stop("Subroutine ReadOldConcBoundariesHDF;ModuleSedimentProperties. ERR01.");
    }
    const OldTexts t{"Subroutine ReadOldConcBoundariesHDF;ModuleSedimentProperties. ERR02.",
                     "Subroutine ReadOldConcBoundariesHDF;ModuleSedimentProperties. ERR03.",
                     "Subroutine ReadOldConcBoundariesHDF;ModuleSedimentProperties. ERR04.",
                     "Subroutine ReadOldConcBoundariesHDF; ModuleSedimentProperties. ERR11."};
    // A state of another grid would fill this grid's cells from the wrong
    // places: the file's concentrations must be of this run's size.
    const std::string file = Trim(Me.InitialFile);
    // An empty list of extents skips the comparison and leaves the file to the reader below.
    if (const std::vector<int> e = ModuleHDFOutput::HDFDataSetExtents(file, Trim(field)); !e.empty()) {
        const Size3D& s = Me.Size;
        // Both bounds count, so a range from 0 to 11 gives 12. Size is used because the
        // concentrations are read over the full array and not just WorkSize.
        const int I = s.IUB - s.ILB + 1, J = s.JUB - s.JLB + 1, K = s.KUB - s.KLB + 1;
        const auto size = [](int i, int j, int k) {
            return std::to_string(i) + " x " + std::to_string(j) + " x " + std::to_string(k);
        };
        // The extents come with J first: a grid of I = 12, J = 22 and K = 7 must show 22, 12, 7.
        if (e.size() != 3 || e[0] != J || e[1] != I || e[2] != K) {
            std::string held;
            if (e.size() == 3) held = size(e[1], e[0], e[2]);
            else
                for (int n : e) held.append(held.empty() ? "" : " x ").append(std::to_string(n));
            platform::NoteRead({.File = file});
            WriteLine("Initial file " + file + ", named by SED_INI, was written for another grid: its fields hold " +
                      held + " values (I x J x K), this run's grid " + size(I, J, K));
            Stop(t.Read);
        }
    }
    Array3D<float>& c = Property.Concentration;
    // The window is Size here, while the old characteristics read WorkSize, so the outer cells are
    // restored too.
    ReadInitialFile(Me, TrimLeft(Property.ID.Name), field, Me.Size, true, t, c, [&](HDF::HDFOutputHandle& file, int& stat) {
        // Done inside the callback, after the file has been opened and its parameters accepted, so
        // that an earlier stop leaves the array untouched. No older concentration can then remain
        // in a cell the read does not reach.
        c.Fill(NullReal);
        HDF::HDFReadScalar(file, {}, {}, c, std::nullopt, &stat);
    });
}

}  // namespace ModuleSedimentProperties
