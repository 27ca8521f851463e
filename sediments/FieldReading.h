// What the field readers of the sediment modules share: the first number of a
// line of a field file, the unit of an open field file closed while a stop
// unwinds, and the values of a field given box by box: a box instance of the
// reader's own started on the box file, its map lent for the call and one
// value per box read from the data file, everything given back before the
// call returns.
#pragma once

#include "foundation/Arrays.h"
#include "grid/GridTypes.h"
#include "transport/BoxDif.h"

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tidra::sediment {

// The first number of a line (ended by a blank or a comma), as a free-format read takes it.
bool FirstNumber(std::string_view line, float& value);

// Closes the unit it is armed with while a stop unwinds; a unit that was
// never opened is not armed.
class OpenUnitGuard {
public:
    OpenUnitGuard() = default;
    ~OpenUnitGuard();
    OpenUnitGuard(const OpenUnitGuard&) = delete;
    OpenUnitGuard& operator=(const OpenUnitGuard&) = delete;
    void Arm(int unit) { unit_ = unit; }
    void Disarm() { unit_ = 0; }

private:
    int unit_ = 0;
};

// How a reader ends on a failure (a plain stop or a fatal report); never returns.
using Raise = void (*)(const std::string& text);

// The stops of a 2-D field file: no free unit, the file not opened, a value
// not read (after the line number and the file's name), the unit not closed.
struct FieldFileStops {
    std::string Unit, Open, Read, Close;
};

// The 2-D field file name: two header lines, then one value per line (blank
// lines passed over), rows fastest, over the rows and columns of window.
void ReadRowsFile(const std::string& name, const Size3D& window, Array2D<float>& field, const FieldFileStops& stops,
                  Raise raise);

// A 3-D field file: values one per line from the line after the begin marker
// of its first block; the markers and how the file's name is shown when the
// block is missing.
struct MarkedFile {
    std::string_view Begin, End;
    bool NameOnItsOwnLine = false;  // the name at 128 characters on a line of its own
};

// The stops of a 3-D field file, in the order they are met.
struct MarkedFileStops {
    std::string Open, BlockSearch, NoBlock, FullOrder, ProfileOrder, FullUpRead, FullDownRead, ProfileUpRead,
        ProfileDownRead, Unlock, Kill;
};

// Reads the field file path (as its keyword gave it) into field over window:
// a full field (rows outermost, then columns, the layers of a column
// innermost) or one vertical profile given to every column; order 1 lists the
// layers upwards, 2 downwards, anything else stops once the block is found. A
// value that cannot be read stops after the line number and the file's name.
void ReadMarkedFile(std::string_view path, int order, bool profile, const Size3D& window, Array3D<float>& field,
                    const MarkedFile& file, const MarkedFileStops& stops, Raise raise);

// The handles a box instance shares with the reader's owner.
struct BoxOwner {
    ModuleBoxDif::BoxDifHandle& Boxes;  // free on entry and on return
    ModuleBathymetry::BathymetryHandle& Bathymetry;
    ModuleGeometry::GeometryHandle& Geometry;
    ModuleTime::ComputeTimeHandle Time;
    ModuleMap::MapHandle& Map;
    ModuleHorizontalMap::HorizontalMapHandle& HorizontalMap;
    ModuleHorizontalGrid::HorizontalGridHandle& HorizontalGrid;
    std::optional<float> Hmin;  // as StartBoxDif takes it
};

// The stops of the box steps and the lines written before two of them.
struct BoxStops {
    std::string Start, Map, Count, WrongCount, LookUp, Absent, Unget, Kill;
    std::string_view CallLine;   // "Error calling GetData." and its blanks
    std::string_view CountLine;  // "Number of box values is incorrect..." (":" shows both counts after it)
    bool CountLines = false;     // the counts of boxes and of values follow the count line
    std::string_view AbsentLine;
};

// Starts the box instance on boxFile, lends its map of the View's rank and
// reads the values with readValues(values, found, stat) (one per box), then
// hands both to fill(map, values); gives everything back. A value count that
// is not the box count (stat 4), another failed look-up and no value found
// each end through raise after their lines.
template <class View>
void ReadBoxValues(const BoxOwner& owner, std::string_view boxFile, const BoxStops& stops, Raise raise,
                   const std::function<void(std::span<float>, int& found, int& stat)>& readValues,
                   const std::function<void(const View&, const std::vector<float>&)>& fill);

extern template void ReadBoxValues<ModuleBoxDif::Boxes2DView>(
    const BoxOwner&, std::string_view, const BoxStops&, Raise,
    const std::function<void(std::span<float>, int&, int&)>&,
    const std::function<void(const ModuleBoxDif::Boxes2DView&, const std::vector<float>&)>&);
extern template void ReadBoxValues<ModuleBoxDif::Boxes3DView>(
    const BoxOwner&, std::string_view, const BoxStops&, Raise,
    const std::function<void(std::span<float>, int&, int&)>&,
    const std::function<void(const ModuleBoxDif::Boxes3DView&, const std::vector<float>&)>&);

}  // namespace tidra::sediment
