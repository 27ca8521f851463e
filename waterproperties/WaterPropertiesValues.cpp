// ModuleWaterProperties: the initial field of a property: a uniform value,
// boxes, a concentration file or layers, made to agree with the water cells,
// or the previous run's final state.
#include "waterproperties/WaterPropertiesRecords.h"

#include "foundation/Allocate.h"
#include "foundation/BlockValues.h"
#include "foundation/EnterDataErrors.h"
#include "foundation/EnterDataFileList.h"
#include "foundation/EnterDataInstance.h"
#include "foundation/EnterDataReader.h"
#include "foundation/Format.h"
#include "foundation/NonFinite.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "geometry/Map.h"
#include "grid/HorizontalMap.h"
#include "hdf/HDFOutput.h"
#include "platform/FileUnits.h"
#include "platform/ReadContext.h"
#include "transport/BoxDif.h"

#include <algorithm>
#include <tuple>
#include <vector>

namespace ModuleWaterProperties {

using namespace tidra;
namespace ED = ModuleEnterData;

namespace {

constexpr std::string_view Client = "ModuleWaterProperties";

// Asks the reader for its code of a search inside the current block. The keywords of a property
// are read with it, so that a keyword of another block is not taken for this one.
int FromBlock() {
    int fromBlock = 0;
    ED::GetExtractType(nullptr, &fromBlock);
    return fromBlock;
}

std::string ValuesStop(std::string_view id) {
    return std::string("Subroutine Construct_PropertyValues; Module ModuleWaterProperties. ERR").append(id).append(".");
}
std::string NewStop(std::string_view id) {
    return std::string("Subroutine Read_New_Concentration; Module ModuleWaterProperties. ERR").append(id).append(".");
}
// The same text as NewStop except for the small letter in "module"; each stop keeps the form that
// belongs to its code.
std::string NewStopLower(std::string_view id) {
    return std::string("Subroutine Read_New_Concentration; module ModuleWaterProperties. ERR").append(id).append(".");
}

// A value below 0 marks a cell without data, which the check of the field
// fills from the water above or beside it: a value given for water cannot be
// one.
constexpr std::string_view BelowZeroWhy = "a value of 0 or more is needed: below 0 marks a cell without data";

// FieldSource.Property has to be set before this is used; Construct_PropertyValues does so just
// before it calls Read_New_Concentration.
std::string PropertyWhere(const WaterPropertiesInstance& me) { return "property " + me.FieldSource.Property; }

// Whether layer k holds a water cell of the computed domain.
bool LayerHoldsWater(const WaterPropertiesInstance& me, int k) {
    // Ends at the first water cell found. It lets a negative value pass for a layer that is all
    // land, where no water cell would take it.
    const Size3D& w = me.WorkSize;
    for (int j = w.JLB; j <= w.JUB; ++j)
        for (int i = w.ILB; i <= w.IUB; ++i)
            if (me.WaterPoints3D(i, j, k) == 1) return true;
    return false;
}

// The first number of a line of a concentration file, as the file writes it.
std::string_view FirstWord(std::string_view text) {
    // On a blank line the search finds nothing and returns the largest size, so the length is
    // taken instead: removing more than the text holds is undefined. The word also ends at a
    // carriage return or a comment mark, so "  -3.5 ! top" gives "-3.5".
    text.remove_prefix(std::min(text.size(), text.find_first_not_of(" \t")));
    return text.substr(0, text.find_first_of(" \t\r!"));
}

// Calls f for every cell of the bounds, in memory order.
template <class F>
void ForCells(const Size3D& s, F f) {
    for (int k = s.KLB; k <= s.KUB; ++k)
        for (int j = s.JLB; j <= s.JUB; ++j)
            for (int i = s.ILB; i <= s.IUB; ++i) f(i, j, k);
}

// What a stop leaves held while the initial field is read: the box object,
// the concentration file on ObjEnterData2 and the two map views.
struct ValuesRelease {
    WaterPropertiesInstance& Me;
    // Does nothing on a normal return, where the routines release what they took and check the
    // result. During a stop the results are ignored, since the run is already ending.
    ~ValuesRelease() {
        if (!Unwinding()) return;
        int stat = 0;
        if (Me.ObjEnterData2) {
            // A stop in the middle of a block skips the Block_Unlock call, so the lock is taken
            // off by hand before the reader is ended.
            Me.ObjEnterData2->BlockLock = false;
            ED::KillEnterData(Me.ObjEnterData2, &stat);
            Me.ObjEnterData2 = nullptr;
        }
        if (Me.ObjBoxDif) {
            ModuleBoxDif::KillBoxDif(Me.ObjBoxDif, &stat);
            Me.ObjBoxDif = nullptr;
        }
        if (!Me.BoundaryPoints2D.IsNull())
            ModuleHorizontalMap::UngetHorizontalMap(Me.ObjHorizontalMap, Me.BoundaryPoints2D, &stat);
        if (!Me.WaterPoints3D.IsNull()) ModuleMap::UngetMap3D(Me.ObjMap, Me.WaterPoints3D, &stat);
    }
};

// Reads the box file, then one concentration per box, and gives each working cell the value of its
// box. The box object is made for this purpose alone and is ended before the return, so the member
// ObjBoxDif is null again afterwards.
void BoxesConcentration(WaterPropertiesInstance& me, Array3D<float>& field, float defaultValue) {
    const Size3D& w = me.WorkSize;
    std::string fileName;
    int found = 0;
    int stat = 0;
    ED::GetData(fileName, TextWidth, me.ObjEnterData, found,
                {.SearchType = FromBlock(), .Keyword = "FILENAME", .Client = Client}, &stat);
    if (stat != SUCCESS_) Stop(NewStop("02"));
    if (found == 0) Stop("Error dont have the file box - Module WaterProperties. ERR01");
    const std::string name = Trim(fileName);
    // The box module opens the file itself, so a file that another part of the run still holds
    // open is refused here with its name.
    if (platform::IsFileOpen(name)) {
        WriteEmptyLine();
        WriteLine("BoxFileName = " + fileName);
        WriteLine("Already opened.");
        Stop("Subroutine Read_New_Concentration; Module WaterProperties. ERR03");
    }
    ModuleBoxDif::StartBoxDif(me.ObjBoxDif, me.ObjBoxDif, me.ObjBathymetry, me.ObjGeometry, me.ObjTime, me.ObjMap,
                              me.ObjHorizontalMap, me.ObjHorizontalGrid, 0.0f, name, std::nullopt, nullptr, nullptr,
                              std::nullopt, &stat);
    if (stat != SUCCESS_) Stop(NewStopLower("04"));
    // This view and its release below are local, so a stop ends them before the ValuesRelease of
    // Construct_PropertyValues, which then ends the box object.
    ModuleBoxDif::Boxes3DView boxes;
    // A stop gives the box map back before the box object goes.
    ScopeExit release([&] {
        int unget = 0;
        if (Unwinding() && !boxes.IsNull()) ModuleBoxDif::UngetBoxDif3D(me.ObjBoxDif, boxes, &unget);
    });
    ModuleBoxDif::GetBoxes3D(me.ObjBoxDif, boxes, &stat);
    if (stat != SUCCESS_) Stop(NewStopLower("05"));
    int count = 0;
    ModuleBoxDif::GetNumberOfBoxes(me.ObjBoxDif, nullptr, &count, &stat);
    if (stat != SUCCESS_) Stop(NewStopLower("06"));

    std::vector<float> values;
    // The count is held at 0 or more before the cast, because a negative count would become an
    // enormous unsigned size.
    AllocateOrStop(values, static_cast<std::size_t>(std::max(count, 0)), 0.0f,
                   AllocationStop::Plain(NewStop("08")));
    ED::GetData(std::span<float>(values), me.ObjEnterData, found,
                {.SearchType = FromBlock(), .Keyword = "BOXESCONCENTRATION", .Client = Client}, &stat);
    // With this status, found holds the number of values given, which is shown beside the number
    // of boxes. Other failures stop further down with a code of their own.
    if (stat == VALUE_READ_ERR_) {
        WriteEmptyLine();
        WriteLine("Error calling GetData.  ");
        WriteLine("Number of box values is incorrect:");
        WriteLine("    BoxesNumber =", count);
        WriteLine("    BoxesData   =", found);
        Stop(NewStop("07"));
    }
    if (stat != SUCCESS_) Stop(NewStop("08"));
    if (found == 0) {
        WriteEmptyLine();
        WriteLine("Error do not have the box concentrations.  ");
        Stop(NewStop("09"));
    }
    // A water cell of a negative box counts as box 0; a land cell outside
    // every box stays null.
    ForCells(w, [&](int i, int j, int k) {
        // Boxes count from 1, so box 3 takes values[2]. A land cell with a number of 0 or more
        // also receives a value here; CheckFieldConsistence sets it to null when it runs after
        // this.
        int box = boxes(i, j, k);
        const bool water = me.WaterPoints3D(i, j, k) == 1;
        if (box < 0 && water) box = 0;
        // The test is written as "not 0 or more" so that a NaN is refused as well. It applies to
        // water cells, so a negative value for a box that covers nothing but land does not stop
        // the run.
        if (water && box >= 1 && !(values[static_cast<std::size_t>(box - 1)] >= 0.0f)) {
            const std::string why = "box " + std::to_string(box) + " is given " +
                                    ShortestReal4(values[static_cast<std::size_t>(box - 1)]) + "; " +
                                    std::string(BelowZeroWhy);
            platform::NoteSubject({.Keyword = "BOXESCONCENTRATION", .Where = PropertyWhere(me), .Why = why});
            Stop(NewStop("08a"));
        }
        // The default is checked at the first water cell that needs it. A negative default is
        // accepted as long as the boxes cover all the water.
        if (water && box == 0 && !(defaultValue >= 0.0f)) {
            const std::string why = "the value of the water cells in no box of " + name + ", as cell " +
                                    std::to_string(i) + " " + std::to_string(j) + " " + std::to_string(k) + "; " +
                                    std::string(BelowZeroWhy);
            platform::NoteSubject({.Keyword = "DEFAULTVALUE", .Where = PropertyWhere(me), .Why = why});
            Stop(NewStop("09a"));
        }
        if (box >= 1) {
            field(i, j, k) = values[static_cast<std::size_t>(box - 1)];
        } else {
            field(i, j, k) = box == 0 ? defaultValue : NullReal;
        }
    });
    // The map is returned before the object that lent it is ended, and the member is set to null
    // last, so ValuesRelease finds nothing left to end.
    ModuleBoxDif::UngetBoxDif3D(me.ObjBoxDif, boxes, &stat);
    if (stat != SUCCESS_) Stop(NewStopLower("11"));
    ModuleBoxDif::KillBoxDif(me.ObjBoxDif, &stat);
    if (stat != SUCCESS_) Stop(NewStopLower("12"));
    me.ObjBoxDif = nullptr;
}

// Finds the value block of the file, checks that it holds exactly the number of values needed, and
// reads either one value for each working cell or one for each layer. The count comes first
// because a single missing line would shift all later values without a read error.
void FileConcentration(WaterPropertiesInstance& me, Array3D<float>& field) {
    // The client number of the block walks in concentration files.
    static int ClientNumber2 = 0;
    const Size3D& w = me.WorkSize;
    std::string fileName;
    int found = 0;
    int stat = 0;
    ED::GetData(fileName, TextWidth, me.ObjEnterData, found,
                {.SearchType = FromBlock(), .Keyword = "FILENAME", .Client = Client}, &stat);
    if (stat != SUCCESS_) Stop(NewStop("13"));
    int direction = 0;
    ED::GetData(direction, me.ObjEnterData, found,
                {.SearchType = FromBlock(), .Keyword = "UPWARDS_DOWNWARDS", .Default = 1, .Client = Client}, &stat);
    if (stat != SUCCESS_) Stop(NewStop("13a"));
    int profileValue = 0;
    ED::GetData(profileValue, me.ObjEnterData, found,
                {.SearchType = FromBlock(), .Keyword = "ONE_VERTICAL_PROFILE", .Default = 0, .Client = Client},
                &stat);
    if (stat != SUCCESS_) Stop(NewStop("13b"));
    // The presence of the keyword decides, so the value read into profileValue serves the warning
    // below and nothing else.
    const bool profile = found != 0;  // whatever its value
    // A 0 reads as "no profile" to a modeller: the file is read as one all the same.
    if (profile && profileValue == 0)
        ED::ReportError(ED::WARNING, ED::KEYWORD,
                        "ONE_VERTICAL_PROFILE : 0 in a property block of " + Trim(me.DataFile) + ": the file " +
                            Trim(fileName) +
                            " is read as one vertical profile all the same (the keyword switches it on whatever its "
                            "value); leave the line out to read a value for every cell");

    ED::ConstructEnterData(Trim(fileName), me.ObjEnterData2, nullptr, 1, &stat);
    if (stat != SUCCESS_) Stop(NewStop("14"));
    bool blockFound = false;
    int line = 0, last = 0;
    // On success, line is the line of the opening label and last that of the closing one, so the
    // first value stands at line + 1.
    ED::ExtractBlockFromBuffer(me.ObjEnterData2, ClientNumber2, "<ConcentrationBegin>", "<ConcentrationEnd>",
                               blockFound, &line, &last, &stat);
    if (stat != SUCCESS_) Stop(NewStop("15"));
    if (!blockFound) {
        WriteEmptyLine();
        WriteLine("Error reading file: " + fileName);
        WriteLine("    Values should be detween labels:");
        WriteLine("        <ConcentrationBegin>");
        for (int n = 0; n < 3; ++n) WriteLine("            .");
        WriteLine("        <ConcentrationEnd>");
        Stop(NewStop("16"));
    }
    // Moves line forward and reads one value there, so the calls must follow the order of the
    // file. A line without a value stops the run just as an unreadable one does, and the message
    // gives the line reached.
    const auto next = [&](std::string_view failId) {
        ++line;
        float value = 0.0f;
        int got = 0;
        int status = 0;
        ED::GetData(value, me.ObjEnterData2, got, {.SearchType = FromBlock(), .LineNumber = line}, &status);
        if (status != SUCCESS_ || got == 0) {
            WriteLine("The model stop at line =", line);
            WriteLine("Reading the file = " + fileName);
            Stop(NewStop(failId));
        }
        return value;
    };
    // The working layers in the file's order.
    const auto forLayers = [&](auto f) {
        // Direction 1 goes from KLB up to KUB, anything else from KUB down to KLB. The callers
        // refuse values other than 1 and 2 first, so that a wrong number is not read as downwards.
        if (direction == 1) {
            for (int k = w.KLB; k <= w.KUB; ++k) f(k);
        } else {
            for (int k = w.KUB; k >= w.KLB; --k) f(k);
        }
    };
    // One value a cell (or a layer): one more or less would move every later value.
    const auto holds = [&](long long needed, const std::string& why, std::string_view failId) {
        int wrong = 0;
        if (!ED::BlockHoldsValues(me.ObjEnterData2, "<ConcentrationBegin>", line, last, needed, why, &wrong)) {
            WriteLine("The model stop at line =", wrong);
            WriteLine("Reading the file = " + fileName);
            Stop(NewStop(failId));
        }
    };
    // The counts are 64-bit because their product can pass the limit of an int: 2000 by 2000 by
    // 600 is 2400000000, above 2147483647.
    const long long rows = static_cast<long long>(w.IUB) - w.ILB + 1, cols = static_cast<long long>(w.JUB) - w.JLB + 1,
                    layers = static_cast<long long>(w.KUB) - w.KLB + 1;
    if (!profile) {
        if (direction != 1 && direction != 2) Stop(NewStop("17a"));
        // The check of the field names the line of a value a cell cannot take.
        me.FieldSource.File = me.ObjEnterData2->FileName;
        // Kept before the reading starts, because next moves line on with each value. SourceLine
        // later counts from this label line to find the line of a given cell.
        me.FieldSource.BeginLine = line;
        me.FieldSource.Direction = direction;
        holds(rows * cols * layers,
              "one value a line for " + ED::CellCountText(rows, cols, layers) + " of the grid, the layers of a cell together",
              "17");
        // The file runs through the layers of a cell first, then j, then i, which is not the
        // memory order of ForCells. SourceLine and the writer in CheckFieldConsistence rely on
        // this same nesting, so the three have to be changed together.
        for (int i = w.ILB; i <= w.IUB; ++i)
            for (int j = w.JLB; j <= w.JUB; ++j) forLayers([&](int k) { field(i, j, k) = next("17"); });
    } else {
        if (direction != 1 && direction != 2) Stop(NewStop("17d"));
        const std::string_view failId = direction == 1 ? "17" : "17c";
        // FieldSource.File stays empty for a profile, since one line serves a whole layer and no
        // line belongs to a single cell.
        holds(layers, "one value a line for the " + std::to_string(layers) + " layers of the grid, a vertical profile",
              failId);
        forLayers([&](int k) {
            // The profile is held in column (1,1) of the field itself until it is spread below, so
            // no separate array is needed, but that column must lie within the bounds of the
            // field.
            field(1, 1, k) = next(failId);
            // One layer of the profile is every cell of that layer.
            if (field(1, 1, k) >= 0.0f || !LayerHoldsWater(me, k)) return;
            const std::string why = "layer " + std::to_string(k) + " of a vertical profile; " + std::string(BelowZeroWhy);
            platform::NoteRead({.File = me.ObjEnterData2->FileName,
                                .Value = FirstWord(me.ObjEnterData2->Line(line)),
                                .Line = line,
                                .Problem = platform::ReadProblem::ValueRefused,
                                .Why = why});
            // Reached just when the layer holds water. The refused line is still known here, so
            // the message can quote the text as the file writes it.
            Stop(NewStop("17e"));
        });
        // Land cells receive the value too; CheckFieldConsistence turns them into null afterwards
        // in the construction of a property.
        ForCells(w, [&](int i, int j, int k) { field(i, j, k) = field(1, 1, k); });
    }
    // The block is unlocked before the reader is ended. Setting the pointer to null at the end
    // tells ValuesRelease that the file is no longer held.
    ED::Block_Unlock(me.ObjEnterData2, ClientNumber2, &stat);
    if (stat != SUCCESS_) Stop(NewStop("18"));
    ED::KillEnterData(me.ObjEnterData2, &stat);
    if (stat != SUCCESS_) Stop(NewStop("19"));
    me.ObjEnterData2 = nullptr;
}

// Gives the water cells of each layer one value from a list in the property block. Land cells keep
// what Read_New_Concentration put there.
void LayersConcentration(WaterPropertiesInstance& me, Array3D<float>& field) {
    const Size3D& w = me.WorkSize;
    std::vector<float> layers;
    // The list counts from layer 1, not from KLB, so it has KUB places and layer k reads place k -
    // 1: with KUB = 3 and the values 5 6 7, layer 3 gets 7.
    AllocateOrStop(layers, static_cast<std::size_t>(std::max(w.KUB, 0)), 0.0f, AllocationStop::Plain(NewStop("20")));
    int found = 0;
    int stat = 0;
    ED::GetData(std::span<float>(layers), me.ObjEnterData, found,
                {.SearchType = FromBlock(), .Keyword = "LAYERSCONCENTRATION", .Client = Client}, &stat);
    if (stat != SUCCESS_) Stop(NewStop("20"));
    // Fewer values than layers stop the run; otherwise the upper layers would silently take the 0
    // the list was filled with.
    if (found < w.KUB) {
        WriteEmptyLine();
        WriteLine("Error reading layers concentration.");
        Stop(NewStopLower("22"));
    }
    for (int k = w.KLB; k <= w.KUB; ++k) {
        const float value = layers[static_cast<std::size_t>(k - 1)];
        // A negative entry may stand for a layer that holds no water, as no cell uses it. The
        // check comes before the field is filled, so the message names the layer and not one of
        // its cells.
        if (value >= 0.0f || !LayerHoldsWater(me, k)) continue;
        const std::string why = "layer " + std::to_string(k) + " is given " + ShortestReal4(value) + "; " +
                                std::string(BelowZeroWhy);
        platform::NoteSubject({.Keyword = "LAYERSCONCENTRATION", .Where = PropertyWhere(me), .Why = why});
        Stop(NewStop("20a"));
    }
    ForCells(w, [&](int i, int j, int k) {
        if (me.WaterPoints3D(i, j, k) == 1) field(i, j, k) = layers[static_cast<std::size_t>(k - 1)];
    });
}

// The line of a cell's value in the concentration file the field was read
// from; 0 when it was not read from a file of a value a cell.
int SourceLine(const WaterPropertiesInstance& me, int i, int j, int k) {
    const auto& f = me.FieldSource;
    // An empty name means that no line belongs to the cell: the field came from a constant, boxes,
    // layers or a vertical profile.
    if (f.File.empty()) return 0;
    const Size3D& w = me.WorkSize;
    const long long cols = static_cast<long long>(w.JUB) - w.JLB + 1, layers = static_cast<long long>(w.KUB) - w.KLB + 1;
    const long long n = ((static_cast<long long>(i) - w.ILB) * cols + (j - w.JLB)) * layers +
                        (f.Direction == 1 ? k - w.KLB : w.KUB - k);
    return f.BeginLine + 1 + static_cast<int>(n);
}

// Cell i j k with its value, and its line where the field came from a file.
std::string CellText(const WaterPropertiesInstance& me, int i, int j, int k, float value) {
    std::string text = "cell " + std::to_string(i) + " " + std::to_string(j) + " " + std::to_string(k);
    // The line is added when SourceLine finds one, so a message about a field not read cell by
    // cell names just the cell and its value.
    if (const int line = SourceLine(me, i, j, k); line > 0)
        text += ", line " + std::to_string(line) + " of " + me.FieldSource.File;
    return text + ": " + ShortestReal4(value);
}

// The first non-negative value above the cell in its column, else the mean of
// its non-negative water neighbours in the layer; false when neither exists.
bool RepairedValue(const WaterPropertiesInstance& me, const Array3D<float>& c, int i, int j, int k, float& value) {
    // The column is tried first. CheckFieldConsistence runs k upwards, so the cells above have not
    // been visited yet and still hold what was read or given.
    for (int up = k + 1; up <= me.WorkSize.KUB; ++up) {
        if (c(i, j, up) >= 0.0f) {
            value = c(i, j, up);
            return true;
        }
    }
    // The four side cells count, not the diagonal ones: water neighbours of 4 and 6 give 5. Those
    // at i - 1 and j - 1 were visited earlier and may hold repaired values. The indexes can reach
    // one cell beyond the working area, so both arrays need a border around it.
    const int neighbours[4][2] = {{i - 1, j}, {i + 1, j}, {i, j - 1}, {i, j + 1}};
    float sum = 0.0f;
    int count = 0;
    for (const auto& n : neighbours) {
        if (me.WaterPoints3D(n[0], n[1], k) == 1 && c(n[0], n[1], k) >= 0.0f) {
            sum += c(n[0], n[1], k);
            ++count;
        }
    }
    if (count == 0) return false;
    value = sum / static_cast<float>(count);
    return true;
}

// Reports through the reader's fatal error and not through Stop, as the other failures of this
// file do.
void ConsistenceStop(std::string_view id) {
    ED::ReportError(ED::FATAL, ED::INTERNAL, std::string("CheckFieldConsistence - WaterProperties - ERR").append(id));
}

}  // namespace

void Construct_PropertyValues(WaterPropertiesHandle WaterPropertiesID, WaterProperty& NewProperty) {
    WaterPropertiesInstance& me = *WaterPropertiesID;
    WaterProperty& p = NewProperty;
    // Made before the first view is borrowed, so that a stop anywhere below gives back the views
    // and ends whatever reader or box object is open.
    ValuesRelease release{me};
    int stat = 0;
    ModuleHorizontalMap::GetBoundaryPoints2D(me.ObjHorizontalMap, me.BoundaryPoints2D, &stat);
    if (stat != SUCCESS_) Stop("Construct_PropertyValues - ModuleWaterProperties - ERR01");
    ModuleMap::GetWaterPoints3D(me.ObjMap, me.WaterPoints3D, &stat);
    if (stat != SUCCESS_) Stop("Construct_PropertyValues - ModuleWaterProperties - ERR01a");

    int found = 0;
    // The value belonging to the property's number is the default of both keywords below, so a
    // block that names neither gets the same value inside and at the boundary.
    const float byProperty = DefaultPropertyValue(p.ID.IDNumber);
    ED::GetData(p.DefaultValue, me.ObjEnterData, found,
                {.SearchType = FromBlock(), .Keyword = "DEFAULTVALUE", .Default = byProperty, .Client = Client},
                &stat);
    if (stat != SUCCESS_) Stop(ValuesStop("02"));
    ED::GetData(p.DefaultBoundary, me.ObjEnterData, found,
                {.SearchType = FromBlock(), .Keyword = "DEFAULTBOUNDARY", .Default = byProperty, .Client = Client},
                &stat);
    if (stat != SUCCESS_) Stop(ValuesStop("03"));

    // The fields cover the whole size with its border and start as null, so a cell that no later
    // step fills is recognised as having no data.
    AllocateOrStop(p.Concentration, BoundsOf(me.Size), NullReal, AllocationStop::Plain(ValuesStop("04")));
    AllocateOrStop(p.Concentration2D, BoundsOf(Size2D{me.Size.ILB, me.Size.IUB, me.Size.JLB, me.Size.JUB}), NullReal,
                   AllocationStop::Plain(ValuesStop("04x")));
    AllocateOrStop(p.BoundaryConcentration, BoundsOf(me.Size), NullReal, AllocationStop::Plain(ValuesStop("05")));

    ED::GetData(p.Old, me.ObjEnterData, found,
                {.SearchType = FromBlock(), .Keyword = "OLD", .Default = false, .Client = Client}, &stat);
    if (stat != SUCCESS_) Stop(ValuesStop("06"));
    float minValue = NullReal;
    ED::GetData(minValue, me.ObjEnterData, found, {.SearchType = FromBlock(), .Keyword = "MIN_VALUE", .Client = Client},
                &stat);
    if (stat != SUCCESS_) Stop(ValuesStop("06"));
    // The keyword has no default: its presence switches the minimum on, and MinValue keeps its
    // earlier content when it is absent.
    p.MinValueOn = found != 0;
    if (p.MinValueOn) p.MinValue = minValue;

    if (p.Old) {
        // A first run has no father: without EUL_INI in the file-name list the
        // name looked for is one made from ROOT, which no run wrote.
        std::string listed;
        int listedStat = SUCCESS_;
        // Just the missing keyword is answered here. A listed file that does not exist is found by
        // ReadOldConcBoundariesHDF, which has its own stop for it.
        ED::ReadFileName("EUL_INI", listed, 256, std::nullopt, nullptr, std::nullopt, &listedStat);
        if (listedStat == KEYWORD_NOT_FOUND_ERR_) {
            platform::NoteSubject({.Keyword = "OLD",
                                   .Where = "property " + Trim(p.ID.Name),
                                   .Why = "a property that continues a run needs that run's final file under "
                                          "EUL_INI in the file-name list, which holds no EUL_INI; 0 starts anew"});
            Stop(ValuesStop("06a"));
        }
        // The file supplies both the concentration and the boundary concentration, so the initial
        // method, the border copy and BOUNDARY_INITIALIZATION in the other branch are not applied.
        ReadOldConcBoundariesHDF(WaterPropertiesID, p);
    } else {
        std::string method;
        ED::GetData(method, 8, me.ObjEnterData, found,
                    {.SearchType = FromBlock(), .Keyword = "INITIALIZATION_METHOD", .Default = "CONSTANT",
                     .Client = Client},
                    &stat);
        if (stat != SUCCESS_) Stop(ValuesStop("07"));
        // A method of another name would leave the default value everywhere unsaid.
        const std::string word = Trim(method);
        if (word != "CONSTANT" && word != "BOXES" && word != "FILE" && word != "LAYERS") {
            ED::NameRefusedChoice("INITIALIZATION_METHOD", "CONSTANT, BOXES, FILE, LAYERS",
                                  "property " + Trim(p.ID.Name));
            Stop(ValuesStop("07"));
        }
        // A value below 0 marks a cell without data, which the check of the
        // field below fills from its neighbours: a uniform one has none to take.
        if (word == "CONSTANT" && !(p.DefaultValue >= 0.0f)) {
            platform::NoteSubject({.Keyword = "DEFAULTVALUE",
                                   .Where = "property " + Trim(p.ID.Name),
                                   .Why = BelowZeroWhy});
            Stop(ValuesStop("07a"));
        }
        // Replaces the whole record, so nothing remains of the previous property. It must come
        // before the reading, whose messages take the property name from it.
        me.FieldSource = {.Property = Trim(p.ID.Name)};
        Read_New_Concentration(WaterPropertiesID, p.Concentration, method, p.DefaultValue);
        // Returns just when no water cell needed a repair; otherwise it writes a corrected file
        // and ends the run. The steps below therefore work on a field as it was given.
        CheckFieldConsistence(WaterPropertiesID, p);

        const Size3D& s = me.Size;
        const Size3D& w = me.WorkSize;
        Array3D<float>& c = p.Concentration;
        // Each border cell takes the value of the working cell next to it, after the check has set
        // the land to null, so a border beside land is null as well. The corner cells of the
        // border are not touched and stay null.
        for (int k = w.KLB; k <= w.KUB; ++k) {
            for (int i = w.ILB; i <= w.IUB; ++i) {
                c(i, s.JLB, k) = c(i, w.JLB, k);
                c(i, s.JUB, k) = c(i, w.JUB, k);
            }
            for (int j = w.JLB; j <= w.JUB; ++j) {
                c(s.ILB, j, k) = c(w.ILB, j, k);
                c(s.IUB, j, k) = c(w.IUB, j, k);
            }
        }
        // The boundary field starts as a copy of the concentration, border included. This is
        // already the result for INTERIOR and for a block without the keyword; EXTERIOR then
        // replaces the boundary points.
        for (int k = w.KLB; k <= w.KUB; ++k)
            for (int j = s.JLB; j <= s.JUB; ++j)
                for (int i = s.ILB; i <= s.IUB; ++i) p.BoundaryConcentration(i, j, k) = c(i, j, k);

        std::string boundary;
        ED::GetData(boundary, 8, me.ObjEnterData, found,
                    {.SearchType = FromBlock(), .Keyword = "BOUNDARY_INITIALIZATION", .Client = Client}, &stat);
        if (stat != SUCCESS_) Stop(ValuesStop("08"));
        // Both accepted words have exactly the eight characters that are read, so they are
        // compared without trimming. A name with another spelling stops the run below.
        if (found != 0 && boundary == "EXTERIOR") {
            for (int k = w.KLB; k <= w.KUB; ++k)
                for (int j = s.JLB; j <= s.JUB; ++j)
                    for (int i = s.ILB; i <= s.IUB; ++i)
                        if (me.BoundaryPoints2D(i, j) == 1) p.BoundaryConcentration(i, j, k) = p.DefaultBoundary;
        } else if (found != 0 && boundary != "INTERIOR") {
            WriteEmptyLine();
            WriteLine("The boundary initialization methods can only be two: ");
            WriteLine("    INTERIOR OR EXTERIOR");
            Stop(ValuesStop("09"));
        }
    }

    // The normal release, with its result checked. ValuesRelease does the same work without a
    // check when a stop prevents these lines from being reached.
    ModuleHorizontalMap::UngetHorizontalMap(me.ObjHorizontalMap, me.BoundaryPoints2D, &stat);
    if (stat != SUCCESS_) Stop("Construct_PropertyValues - ModuleWaterProperties - ERR10.");
    ModuleMap::UngetMap3D(me.ObjMap, me.WaterPoints3D, &stat);
    if (stat != SUCCESS_) Stop("Construct_PropertyValues - ModuleWaterProperties - ERR11");
}

// Lays a base of the default value in water and null elsewhere, then lets the method write over
// it. CONSTANT needs nothing more than the base. The instance must already hold the WaterPoints3D
// view, which this routine reads but does not borrow.
void Read_New_Concentration(WaterPropertiesHandle WaterPropertiesID, Array3D<float>& Field, std::string_view Method,
                            float DefaultValue) {
    WaterPropertiesInstance& me = *WaterPropertiesID;
    // The name is cut or filled with blanks to eight characters, so "FILE" becomes "FILE" with
    // four blanks and matches the padded words below. A name that matches none leaves the base
    // field; Construct_PropertyValues refuses unknown names beforehand.
    const std::string method = CutPad(Method, 8);
    // Cleared for each field, so that SourceLine cannot point into the file of an earlier property
    // when this one comes from another method.
    me.FieldSource.File.clear();
    me.FieldSource.BeginLine = 0;
    me.FieldSource.Direction = 1;
    ForCells(me.Size, [&](int i, int j, int k) {
        Field(i, j, k) = me.WaterPoints3D(i, j, k) == 1 ? DefaultValue : NullReal;
    });
    if (method == "BOXES   ") {
        BoxesConcentration(me, Field, DefaultValue);
    } else if (method == "FILE    ") {
        FileConcentration(me, Field);
    } else if (method == "LAYERS  ") {
        LayersConcentration(me, Field);
    }
}

// Sets land to null and looks for water cells without a value of 0 or more. If it finds none it
// returns; otherwise it fills them, writes the whole field to a new file and ends the run, so that
// the user decides whether to start again from the filled field.
void CheckFieldConsistence(WaterPropertiesHandle WaterPropertiesID, WaterProperty& NewProperty) {
    WaterPropertiesInstance& me = *WaterPropertiesID;
    const Size3D& w = me.WorkSize;
    Array3D<float>& c = NewProperty.Concentration;
    bool repaired = false;
    long long repairs = 0;
    std::string firstRepair;
    for (int i = w.ILB; i <= w.IUB; ++i)
        for (int j = w.JLB; j <= w.JUB; ++j)
            for (int k = w.KLB; k <= w.KUB; ++k) {
                if (me.WaterPoints3D(i, j, k) != 1) {
                    c(i, j, k) = NullReal;
                    continue;
                }
                // A NaN fails this comparison too and is therefore treated as a cell without data.
                if (c(i, j, k) >= 0.0f) continue;
                repaired = true;
                // The text is made before the value is replaced, so the closing message can show
                // what the first cell held.
                if (repairs++ == 0) firstRepair = CellText(me, i, j, k, c(i, j, k));
                float value = 0.0f;
                if (!RepairedValue(me, c, i, j, k, value)) {
                    WriteLine("In the cell - " + ListInteger(i) + " " + ListInteger(j) + " " + ListInteger(k) +
                              "  has no value to take.");
                    const std::string why = "the value of water cell " + std::to_string(i) + " " + std::to_string(j) +
                                            " " + std::to_string(k) + "; " + std::string(BelowZeroWhy) +
                                            ", and no water above it or beside it holds one to take";
                    // The file and line are noted when the field was read cell by cell. For the
                    // other methods the written message with the three cell numbers has to do.
                    if (const int line = SourceLine(me, i, j, k); line > 0) {
                        const std::string shown = ShortestReal4(c(i, j, k));
                        platform::NoteRead({.File = me.FieldSource.File,
                                            .Value = shown,
                                            .Line = line,
                                            .Problem = platform::ReadProblem::ValueRefused,
                                            .Why = why});
                    }
                    Stop("CheckFieldConsistence - WaterProperties - ERR05");
                }
                // Stored at once, so a cell visited later can take this value as that of a
                // neighbour. The result therefore depends on the order of the loops.
                c(i, j, k) = value;
            }
    if (!repaired) return;

    int unit = 0;
    int stat = 0;
    ED::UnitsManager(unit, 1, &stat);
    if (stat != SUCCESS_) ConsistenceStop("01");
    const std::string name = TrimRight(NewProperty.ID.Name);
    const std::string fileName = name + ".new";
    if (!platform::OpenUnit(unit, fileName, platform::FileStatus::Unknown, platform::FileAction::Write)) {
        // The unit number obtained above is returned before the fatal report, because no file was
        // opened on it.
        ED::UnitsManager(unit, 0, &stat);
        ConsistenceStop("02");
    }
    bool written = platform::WriteUnitLine(unit, " <ConcentrationBegin>");
    // Uses the labels, the nesting and the one value a line that FileConcentration reads with
    // UPWARDS_DOWNWARDS at 1. Land cells are written as null too, as the reader counts a line for
    // every working cell.
    for (int i = w.ILB; i <= w.IUB; ++i)
        for (int j = w.JLB; j <= w.JUB; ++j)
            for (int k = w.KLB; k <= w.KUB; ++k) written &= platform::WriteUnitLine(unit, ' ' + FormatE(c(i, j, k), 16, 9));
    written &= platform::WriteUnitLine(unit, " <ConcentrationEnd>");
    ED::UnitsManager(unit, 0, &stat);
    // The results of all the lines are gathered in written, so a failure on any of them is
    // reported after the unit has been returned, and the run is not told to use an incomplete
    // file.
    if (stat != SUCCESS_ || !written) ConsistenceStop("03");
    WriteLine((repairs == 1 ? std::string("1 water cell") : std::to_string(repairs) + " water cells") + " of " + name +
              " held a value below 0, which marks a cell without "
              "data (the first, " + firstRepair + "); each took the first value of 0 or more above it or the mean of "
              "its water neighbours");
    WriteLine("Was built a new concentration file more consistent with bathymetry for the property " + name);
    WriteLine("Run again with this new file " + fileName);
    // The run ends here even though the field in memory is now filled: it has to be started again
    // with the new file.
    ConsistenceStop("04");
}

namespace {

// A final state of another grid would fill this grid's cells from the wrong
// places: the file's fields must be of this run's size, and hold a value at
// every water cell of this run (the file leaves the land cells of its own
// grid without one).
void CheckFinalFileGrid(const WaterPropertiesInstance& me, const std::string& fieldName) {
    const std::string file = TrimRight(me.InitialFile);
    const std::vector<int> extents = ModuleHDFOutput::HDFDataSetExtents(file, fieldName);
    if (extents.empty()) return;  // the reading that follows names what is wrong
    const Size3D& s = me.Size;
    // The sizes include the border, because the file's fields are read over the full Size. For
    // bounds 0 to 11, 0 to 21 and 0 to 6 they are 12, 22 and 7, and the matching file gives its
    // extents as 22, 12, 7.
    const int I = s.IUB - s.ILB + 1, J = s.JUB - s.JLB + 1, K = s.KUB - s.KLB + 1;
    const auto size = [](int i, int j, int k) {
        return std::to_string(i) + " x " + std::to_string(j) + " x " + std::to_string(k);
    };
    // The library gives the extents slowest first: columns, rows, layers.
    const bool same = extents.size() == 3 && extents[0] == J && extents[1] == I && extents[2] == K;
    if (same) return;
    std::string held;
    // Three extents are put back into the order I, J, K for the message. Any other number of them
    // is listed as the file gives it, since no order can be assumed.
    if (extents.size() == 3) held = size(extents[1], extents[0], extents[2]);
    else
        for (int e : extents) held.append(held.empty() ? "" : " x ").append(std::to_string(e));
    platform::NoteRead({.File = file});
    Stop("Initial file " + file + ", named by EUL_INI, was written for another grid: its fields hold " + held +
         " values (I x J x K), this run's grid " + size(I, J, K));
}

// A water cell of this run that the file leaves without a value is land in
// the grid the file was written for.
void CheckFinalFileWater(const WaterPropertiesInstance& me, const WaterProperty& p) {
    // Without a borrowed map view the water cells are unknown, and the check is left out.
    if (me.WaterPoints3D.IsNull()) return;
    const Size3D& w = me.WorkSize;
    for (int k = w.KLB; k <= w.KUB; ++k)
        for (int j = w.JLB; j <= w.JUB; ++j)
            for (int i = w.ILB; i <= w.IUB; ++i) {
                // Looks for exactly the null value, which marks a cell without data. Another
                // negative value is not taken as a sign of a different grid.
                if (me.WaterPoints3D(i, j, k) != 1 || p.Concentration(i, j, k) != NullReal) continue;
                const std::string file = TrimRight(me.InitialFile);
                platform::NoteRead({.File = file});
                Stop("Initial file " + file + ", named by EUL_INI, was written for another grid: the cell " +
                     std::to_string(i) + " " + std::to_string(j) + " " + std::to_string(k) +
                     ", water in this run, is land in the file (it holds no " + Trim(p.ID.Name) + " there)");
            }
}

}  // namespace

// Checks the file's existence and grid, then reads the concentration and the boundary
// concentration into fields reset to null. It allocates neither, so both must have the full Size
// beforehand, as Construct_PropertyValues arranges.
void ReadOldConcBoundariesHDF(WaterPropertiesHandle WaterPropertiesID, WaterProperty& NewProperty) {
    WaterPropertiesInstance& me = *WaterPropertiesID;
    namespace HDF = ModuleHDFOutput;
    std::string fieldName;
    std::string boundaryName;
    HDF::GetHDFNames({.Field = &fieldName, .Boundary = &boundaryName});
    int firstCode = 0;
    HDF::GetHDFConstants(&firstCode);
    const std::string path = CutPad(me.InitialFile, TextWidth);
    if (!platform::FileExists(TrimRight(me.InitialFile))) {
        WriteLine("FATAL_ error ! The file " + path + " does not exist .");
        Stop("Subroutine ReadOldConcBoundariesHDF; Module ModuleWaterProperties. ERR01.");
    }
    const auto stop = [](std::string_view id) {
        Stop(std::string("Subroutine ReadOldConcBoundariesHDF; module ModuleWaterProperties. ERR").append(id).append("."));
    };
    // Done by file name before the file is opened for reading, so a file of another size is
    // refused before any of its values reach the fields.
    CheckFinalFileGrid(me, Trim(fieldName));
    int read = 0;
    HDF::GetHDFFileAccess(&read);
    HDF::HDFOutputObject* hdf = nullptr;
    int stat = 0;
    HDF::HDFOpenFile(hdf, hdf, TrimRight(me.InitialFile), read, &stat);
    if (stat != SUCCESS_) stop("03");
    // A stop closes the file; the object goes too once nothing holds it locked.
    ScopeExit close([&] {
        if (!hdf || !Unwinding()) return;
        // The file is closed first, without a report. The object is then ended if Ready finds it
        // idle; one that is still locked is left alone.
        HDF::HDFCloseFileQuietly(hdf);
        int ready = 0;
        HDF::Ready(hdf, ready);
        if (ready == IDLE_) HDF::HDFCloseFile(hdf);
    });
    const std::string group = Trim(NewProperty.ID.Name);
    // Both fields are emptied first, so that nothing from before the reading can be mistaken for a
    // value of the file.
    NewProperty.Concentration.Fill(NullReal);
    NewProperty.BoundaryConcentration.Fill(NullReal);
    const Size3D& s = me.Size;
    HDF::SetHDFOutputParameters(hdf,
                                {.VGroupName = group, .OutputNumber = 1, .DataCode = firstCode,
                                 .DataSetName = Trim(fieldName), .ILB = s.ILB, .IUB = s.IUB, .JLB = s.JLB,
                                 .JUB = s.JUB, .KLB = s.KLB, .KUB = s.KUB},
                                &stat);
    if (stat != SUCCESS_) stop("07");
    HDF::HDFReadScalar(hdf, {}, {}, NewProperty.Concentration, std::nullopt, &stat);
    if (stat != SUCCESS_) stop("05");
    // Checked right after the concentration is read, so a file of the same size but with other
    // land is refused before the boundary field is touched.
    CheckFinalFileWater(me, NewProperty);
    // Just the name of the data set changes; the group, output number and bounds given in the
    // first call are relied on to stay set for the second reading.
    HDF::SetHDFOutputParameters(hdf, {.DataSetName = Trim(boundaryName)}, &stat);
    if (stat != SUCCESS_) stop("06");
    HDF::HDFReadScalar(hdf, {}, {}, NewProperty.BoundaryConcentration, std::nullopt, &stat);
    if (stat != SUCCESS_) stop("02");
    // The run starts from these values: every one of them must be a number.
    for (const auto& [field, what, id] :
         {std::tuple{&NewProperty.Concentration, "concentration", "05"},
          std::tuple{&NewProperty.BoundaryConcentration, "boundary concentration", "02"}})
        if (FirstNonFiniteValue(field->Data(), field->Size())) {
            WriteLine("Initial file " + TrimRight(me.InitialFile) + ": the " + what + " of " + group +
                      " holds a value that is not a finite number");
            // Uses the code of the reading that brought in the field, so a value that is not
            // finite and a failed reading of the same field share a code. The message above tells
            // them apart.
            stop(id);
        }
    HDF::HDFCloseFile(hdf, &stat);
    if (stat != SUCCESS_) stop("03");
}

}  // namespace ModuleWaterProperties
