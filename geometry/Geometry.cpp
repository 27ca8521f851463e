// Construction of the geometry: the domain file, the layer numbering, the
// bathymetry check, the arrays and the bottom-layer indices.
#include "geometry/Geometry.h"

#include "foundation/Allocate.h"
#include "foundation/Construction.h"
#include "foundation/Format.h"
#include "foundation/ModuleEnterData.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "grid/GridInternal.h"
#include "platform/ReadContext.h"

#include <climits>
#include <sstream>
#include <vector>

namespace ModuleGeometry {

using namespace tidra;
namespace BAT = ModuleBathymetry;
namespace HG = ModuleHorizontalGrid;
namespace HM = ModuleHorizontalMap;
namespace ED = ModuleEnterData;

// True for the domains whose LayerThickness is in metres; for the others it is a share of the
// column or of TOTALTHICKNESS. A LAGRANGIAN domain can fall on either side, so its
// InitializationMethod must be set before this is asked. ReadDomain, ComputeLayers,
// VerifyBathymetry and ConstructKFloor branch on the answer, so a new domain type has to be placed
// here first.
bool HasAbsoluteThickness(const DomainRecord& d) {
    return d.DomainType == CARTESIAN || d.DomainType == HARMONIC ||
           (d.DomainType == LAGRANGIAN && d.InitializationMethod == CARTESIAN);
}

namespace {

// The TYPE of a domain with absolute thicknesses, as the data file writes it.
const char* DomainTypeName(int type) {
    // Whatever is neither CARTESIAN nor HARMONIC comes out as LAGRANGIAN, so the answer is right
    // only for a domain that HasAbsoluteThickness accepts.
    return type == CARTESIAN ? "CARTESIAN" : type == HARMONIC ? "HARMONIC" : "LAGRANGIAN (initialised as CARTESIAN)";
}

// The list owns its records. Both ends are reset after the deletes, so the instance can take a new
// list through AddDomain, which looks at FirstDomain to tell whether the list is empty.
void FreeDomains(GeometryInstance& g) {
    DomainRecord* d = g.FirstDomain;
    while (d) {
        // The link is read before the delete, because the record that holds it is gone afterwards.
        DomainRecord* next = d->Next;
        delete d;
        d = next;
    }
    g.FirstDomain = g.LastDomain = nullptr;
}

// A number as a stop shows it.
std::string Shown(float value) {
    // The stream's default format gives at most six significant digits, so 0.05f shows as 0.05 and
    // not with the tail of its binary value.
    std::ostringstream text;
    text << value;
    return text.str();
}

// The TYPE keyword's word for a domain type.
std::string TypeName(int type) {
    switch (type) {
        case FIXSPACING: return "FIXSPACING";
        case SIGMA: return "SIGMA";
        case LAGRANGIAN: return "LAGRANGIAN";
        case CARTESIAN: return "CARTESIAN";
        case HARMONIC: return "HARMONIC";
        case FIXSEDIMENT: return "FIXSEDIMENT";
        // A code outside the list is shown as its number, so a message can still be made for it.
        default: return std::to_string(type);
    }
}

// A domain's layer thicknesses as the stop shows them, bottom layer first.
std::string ThicknessValues(const DomainRecord& d) {
    // Reads LowerLayer and UpperLayer, so it can be called only after ComputeLayers has numbered
    // the domain. Three layers of 0.2, 0.3 and 0.5 give "0.2 0.3 0.5", without a blank in front.
    std::ostringstream value;
    for (int l = d.LowerLayer; l <= d.UpperLayer; ++l) value << (l > d.LowerLayer ? " " : "") << d.LayerThickness(l);
    return value.str();
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction.

void ConstructGeometry(GeometryHandle& ObjGeometry, GeometryHandle& Holder, BAT::BathymetryHandle& ObjBathymetry,
                       HG::HorizontalGridHandle& ObjHorizontalGrid, HM::HorizontalMapHandle& ObjHorizontalMap,
                       const ModuleTime::DateTime& ActualTime, std::optional<std::string_view> DomainFile, int* STAT) {
    // A handle that names an object gets one holder more.
    if (ObjGeometry) {
        // In this case the time and the domain file passed in are ignored: the existing geometry
        // is shared as it stands.
        AssociateAppHolder(ObjGeometry, Holder);
        SetStat(STAT, SUCCESS_);
        return;
    }

    GeometryHandle geometry = new GeometryInstance();
    // A stop while the object is built leaves nothing half-built behind.
    InstanceStart start(geometry, ObjGeometry, Holder, [](GeometryHandle& g) {
        // The releases run against the order of construction: map, grid, bathymetry, then the
        // instance's own domains and the instance itself. The instance goes last because the
        // handles and the list live inside it.
        ReleaseQuietly(g->ObjHorizontalMap, [](HM::HorizontalMapHandle& h, int* s) { HM::KillHorizontalMap(h, s); });
        ReleaseQuietly(g->ObjHorizontalGrid, [](HG::HorizontalGridHandle& h, int* s) { HG::KillHorizontalGrid(h, s); });
        grid_detail::ReleaseBathymetryQuietly(g->ObjBathymetry);
        FreeDomains(*g);
        delete g;
    });
    // The write lock taken here has its counterpart in the Finish call at the end, after the
    // layers and the bottom indices have been computed.
    start.HandOut([](GeometryHandle g) { Write_Lock(g); });

    ModuleTime::AssignTime(geometry->ActualTime, ActualTime);

    int stat = 0;
    // The bathymetry comes first because the horizontal grid and the horizontal map are both
    // constructed on the handle this call leaves in the instance.
    BAT::STARTBATIM(ObjBathymetry, geometry->ObjBathymetry, std::nullopt, std::nullopt, std::nullopt, &stat);
    if (stat != SUCCESS_) Stop("ConstructGeometry - ModuleGeometry - ERR02");

    geometry->ObjHorizontalGrid = nullptr;
    HG::ConstructHorizontalGrid(ObjHorizontalGrid, geometry->ObjHorizontalGrid, geometry->ObjBathymetry, &stat);
    if (stat != SUCCESS_) Stop("ConstructGeometry - ModuleGeometry - ERR03");
    HM::ConstructHorizontalMap(ObjHorizontalMap, geometry->ObjHorizontalMap, geometry->ObjBathymetry, ActualTime,
                               &stat);
    if (stat != SUCCESS_) Stop("ConstructGeometry - ModuleGeometry - ERR04");

    // The order matters: ConstructKFloor needs the domain list, the layer numbers and the
    // allocated KFloor arrays, and ConstructGlobalVariables provides them.
    ConstructGlobalVariables(*geometry, DomainFile);
    ConstructKFloor(*geometry);

    start.Finish([](GeometryHandle g) { Write_Unlock(g); });
    SetStat(STAT, SUCCESS_);
}

// Takes the horizontal extents from the bathymetry, reads the domains, numbers their layers,
// checks the depths against them and then allocates the arrays. It ends in a stop on a failure,
// and also when the depths had to be changed and a new bathymetry file was written.
void ConstructGlobalVariables(GeometryInstance& g, std::optional<std::string_view> DomainFile) {
    // An earlier list is dropped first; otherwise AddDomain would sort the new records in among
    // the old ones.
    FreeDomains(g);

    int stat = 0;
    int sizeILB = 0, sizeIUB = 0, sizeJLB = 0, sizeJUB = 0, workILB = 0, workIUB = 0, workJLB = 0, workJUB = 0;
    // The arguments go both lower bounds first, then both upper bounds (ILB, JLB, IUB, JUB), which
    // is not the order of the declarations above. They are plain integers, so a swap would compile
    // without complaint.
    BAT::GetGridSize(g.ObjBathymetry, &sizeILB, &sizeJLB, &sizeIUB, &sizeJUB, &workILB, &workJLB, &workIUB, &workJUB,
                     &stat);
    if (stat != SUCCESS_) Stop("ConstructGlobalVariables - ModuleGeometry - ERR02");
    g.Size.ILB = sizeILB;
    g.Size.IUB = sizeIUB;
    g.Size.JLB = sizeJLB;
    g.Size.JUB = sizeJUB;
    g.WorkSize.ILB = workILB;
    g.WorkSize.IUB = workIUB;
    g.WorkSize.JLB = workJLB;
    g.WorkSize.JUB = workJUB;

    // A name given by the caller takes precedence; without one, the DOMAIN entry of the file-name
    // list is required.
    if (DomainFile) {
        g.DomainFile = CutPad(*DomainFile, PathLength);
    } else {
        ED::ReadFileName("DOMAIN", g.DomainFile, PathLength, "File of the domain properties.", nullptr, std::nullopt,
                         &stat);
        if (stat != SUCCESS_) Stop("ConstructGlobalVariables - ModuleGeometry - ERR03");
    }

    // The length of this string sets the width of the text that GetDomainsFromFile puts into it,
    // and the padding is trimmed off before the stop shows it.
    std::string message(PathLength, ' ');
    if (GetDomainsFromFile(g, message) != SUCCESS_) StopAfterMessage(TrimRight(message));
    // The computations need at least one domain.
    if (!g.FirstDomain) Stop("ConstructGlobalVariables - ModuleGeometry - ERR04");

    // ComputeLayers has to run first: it sets the layer range that VerifyBathymetry walks through
    // and the vertical bounds that AllocateVariables uses. The arrays come last, since
    // VerifyBathymetry may end the run.
    ComputeLayers(g);
    VerifyBathymetry(g);
    AllocateVariables(g);
}

void AllocateVariables(GeometryInstance& g) {
    // The arrays cover Size and not WorkSize, so in the vertical they reach one layer beyond the
    // computed ones on both sides: three layers give indices 0 to 4.
    const Bounds<3> b3 = BoundsOf(g.Size);
    const Bounds<2> b2 = BoundsOf(Size2D{g.Size.ILB, g.Size.IUB, g.Size.JLB, g.Size.JUB});
    // Every array starts with a null value, the volumes in double precision. For the KFloor arrays
    // this is more than tidiness: ConstructKFloor leaves land cells and closed faces untouched and
    // takes NullInt to mean that there is no bottom layer.
    const double fill8 = static_cast<double>(NullReal);
    auto stop = [](const char* text) { return AllocationStop::Plain(text); };
    AllocateOrStop({
        AllocationRow(g.CellVolume, b3, fill8, stop("AllocateVariables - ModuleGeometry - ERR01")),
        AllocationRow(g.FaceVolumeU, b3, fill8, stop("AllocateVariables - ModuleGeometry - ERR02")),
        AllocationRow(g.FaceVolumeV, b3, fill8, stop("AllocateVariables - ModuleGeometry - ERR03")),
        AllocationRow(g.CellVolumeOld, b3, fill8, stop("AllocateVariables - ModuleGeometry - ERR04")),
        AllocationRow(g.FaceAreaU, b3, NullReal, stop("AllocateVariables - ModuleGeometry - ERR05")),
        AllocationRow(g.FaceAreaV, b3, NullReal, stop("AllocateVariables - ModuleGeometry - ERR06")),
        AllocationRow(g.SZZ, b3, NullReal, stop("AllocateVariables - ModuleGeometry - ERR07")),
        AllocationRow(g.CenterDistance, b3, NullReal, stop("AllocateVariables - ModuleGeometry - ERR08")),
        AllocationRow(g.CellThickness, b3, NullReal, stop("AllocateVariables - ModuleGeometry - ERR09")),
        AllocationRow(g.FaceThicknessU, b3, NullReal, stop("AllocateVariables - ModuleGeometry - ERR09a")),
        AllocationRow(g.FaceThicknessV, b3, NullReal, stop("AllocateVariables - ModuleGeometry - ERR09b")),
        AllocationRow(g.InitialSZZ, b3, NullReal, stop("AllocateVariables - ModuleGeometry - ERR09c")),
        AllocationRow(g.CellCenterZ, b3, NullReal, stop("AllocateVariables - ModuleGeometry - ERR09d")),
        AllocationRow(g.KFloorZ, b2, NullInt, stop("AllocateVariables - ModuleGeometry - ERR10")),
        AllocationRow(g.KFloorU, b2, NullInt, stop("AllocateVariables - ModuleGeometry - ERR11")),
        AllocationRow(g.KFloorV, b2, NullInt, stop("AllocateVariables - ModuleGeometry - ERR12")),
        AllocationRow(g.KFloorDomain, b2, NullInt, stop("AllocateVariables - ModuleGeometry - ERR13")),
        AllocationRow(g.WaterColumnCell, b2, NullReal, stop("AllocateVariables - ModuleGeometry - ERR14")),
        AllocationRow(g.WaterColumnFaceU, b2, NullReal, stop("AllocateVariables - ModuleGeometry - ERR15")),
        AllocationRow(g.WaterColumnFaceV, b2, NullReal, stop("AllocateVariables - ModuleGeometry - ERR16")),
    });
}

// Finds for each water cell the domain and the layer in which its bottom lies, then derives the
// bottom layer of the faces from the two cells beside them. Layers are numbered from the bottom up
// while depths grow downwards, so a higher KFloorZ means a shallower bottom. Needs numbered layers
// and depths that VerifyBathymetry has passed.
void ConstructKFloor(GeometryInstance& g) {
    int stat = 0;
    LentView<Array2DView<const float>> depth(HeaderOf(g.ObjBathymetry), [&](Array2DView<const float>& view) {
        BAT::UngetBathymetry2D(g.ObjBathymetry, view, &stat);
        if (stat != SUCCESS_) Stop("Subroutine ConstructKFloor; Module ModuleGeometry. ERR01.");
    });
    depth.Take([&](Array2DView<const float>& view) {
        BAT::GetBathymetry(g.ObjBathymetry, view, &stat);
        if (stat != SUCCESS_) Stop("ConstructKFloor - ModuleGeometry - ERR01");
    });
    LentView<HM::MapView> water(HeaderOf(g.ObjHorizontalMap), [&](HM::MapView& view) {
        HM::UngetHorizontalMap(g.ObjHorizontalMap, view, &stat);
        if (stat != SUCCESS_) Stop("Subroutine ConstructKFloor; Module ModuleGeometry. ERR02.");
    });
    water.Take([&](HM::MapView& view) {
        HM::GetWaterPoints2D(g.ObjHorizontalMap, view, &stat);
        if (stat != SUCCESS_) Stop("ConstructKFloor - ModuleGeometry - ERR02");
    });

    const Size3D& w = g.WorkSize;
    DomainRecord* first = g.FirstDomain;
    constexpr float Tolerance = 0.0001f;
    for (int j = w.JLB; j <= w.JUB; ++j)
        for (int i = w.ILB; i <= w.IUB; ++i) {
            // Cells that are not water keep the NullInt of the allocation, which the face loops
            // below test for.
            if ((*water)(i, j) != 1) continue;
            const float h = (*depth)(i, j);

            // The domain that holds the bottom.
            int id = g.LastDomain->ID;
            // The last domain, the top one, is the answer when nothing else fits. A fixed domain
            // in first place lies on the bottom by definition, so its cells need no comparison of
            // depths.
            if (first->DomainType == FIXSPACING || first->DomainType == FIXSEDIMENT) {
                id = first->ID;
            } else {
                // DomainDepth is the depth of a domain's top and the list runs from the deepest
                // domain up, so the first top that lies above the bottom decides. With tops at 10
                // and -99, a bottom at 25 m falls in domain 1 and one at 6 m in domain 2. A bottom
                // at exactly 10 m goes to domain 2, because the comparison is strict.
                for (DomainRecord* d = first; d; d = d->Next)
                    if (d->DomainDepth < h) {
                        id = d->ID;
                        break;
                    }
            }
            g.KFloorDomain(i, j) = id;

            DomainRecord* D = first;
            while (D && D->ID != id) D = D->Next;
            if (!D) continue;
            if (!HasAbsoluteThickness(*D)) {
                // Relative layers share out whatever column there is, so none of them is cut off
                // by the bottom and the lowest one is the floor.
                g.KFloorZ(i, j) = D->LowerLayer;
                continue;
            }
            // The layer that contains the bottom, from the top of the domain down.
            float T = D == g.LastDomain ? 0.0f : D->DomainDepth;
            // T is the depth of the top of the layer being looked at. In the top domain it starts
            // from 0, the reference level, and the DOMAINDEPTH of that domain is not used.
            const float m = D->MinInitialLayerThickness;
            int found = NullInt;
            // With layers 1 to 3 of 1 m each, a minimum share of 0.05 and a bottom at 1.5 m, layer
            // 3 reaches down to 1 m and does not fit; T becomes 1, and layer 2, from 1.05 to 2 m,
            // is taken.
            for (int k = D->UpperLayer; k >= D->LowerLayer; --k) {
                const float L = D->LayerThickness(k);
                // The bottom layer must hold at least the share m of its reference thickness. A
                // depth between T and T + m * L would fit no layer, but VerifyBathymetry has moved
                // such depths up to T, where the layer above ends and accepts them. The tolerance
                // absorbs the rounding of the summed thicknesses.
                if (T + m * L - Tolerance <= h && h <= T + L + Tolerance) {
                    found = k;
                    break;
                }
                T = T + L;
            }
            if (found != NullInt) {
                g.KFloorZ(i, j) = found;
            } else if (h > T && D->NumberOfLayers > 0) {
                // Below the last layer: the summed 4-byte thicknesses may fall
                // short of the domain's extent by their rounding.
                if (h - T <= 1.0e-5f * h) {
                    // The slack grows with the depth: at 100 m it is 0.001 m, ten times the fixed
                    // tolerance of the search above.
                    g.KFloorZ(i, j) = D->LowerLayer;
                } else {
                    // The cell and its depth are printed before the stop, so that the place in the
                    // bathymetry can be found.
                    Out() << ' ' << ListInteger(i) << ' ' << ListInteger(j) << ' ' << ListReal4(h) << '\n';
                    // The thicknesses of such a domain are metres, not
                    // fractions of the column: say how far they reach.
                    std::ostringstream why;
                    why << "the layers of a " << DomainTypeName(D->DomainType)
                        << " domain are metres thick; they reach " << T << " m below "
                        << (D == g.LastDomain ? "the reference level" : "the domain's top") << ", the bottom of cell I = "
                        << i << ", J = " << j << " lies " << h << " m deep";
                    const std::string where = "domain " + std::to_string(D->ID);
                    platform::NoteSubject({.Keyword = "LAYERTHICKNESS", .Where = where, .Why = why.str()});
                    Stop("ConstructKFloor - ModuleGeometry - ERR03");
                }
            } else {
                // Reached when no layer matched and the bottom is not below the layers, as for a
                // cell at or above the reference level: with a depth of -0.3 m even the top layer
                // fails the lower limit. Such a cell gets the top layer as its floor.
                g.KFloorZ(i, j) = D->UpperLayer;
            }
        }

    // A U face lies between the cells j - 1 and j, so the loop starts one column in. The face
    // takes the higher floor of the two, since below it one side is ground: floors 1 and 3 give 3.
    // Beside a cell without a floor the face stays NullInt.
    for (int j = w.JLB + 1; j <= w.JUB; ++j)
        for (int i = w.ILB; i <= w.IUB; ++i)
            if (g.KFloorZ(i, j) > NullInt && g.KFloorZ(i, j - 1) > NullInt)
                g.KFloorU(i, j) = std::max(g.KFloorZ(i, j), g.KFloorZ(i, j - 1));
    // The same for the V faces, which lie between the cells i - 1 and i.
    for (int j = w.JLB; j <= w.JUB; ++j)
        for (int i = w.ILB + 1; i <= w.IUB; ++i)
            if (g.KFloorZ(i, j) > NullInt && g.KFloorZ(i - 1, j) > NullInt)
                g.KFloorV(i, j) = std::max(g.KFloorZ(i, j), g.KFloorZ(i - 1, j));

    // Both views are given back explicitly, so that a failing return reaches the stop in its
    // lambda while this function is still running.
    depth.GiveBack();
    water.GiveBack();
}

// ---------------------------------------------------------------------------
// The domain file.

namespace {

constexpr std::string_view Client = "ModuleGeometry";

// The look-ups of one domain block. A keyword without a default that the
// block lacks is named as missing for the stop that may follow.
struct BlockReader {
    // The reader works on whichever block the file currently stands in, so it has to be used
    // between a successful block search and the unlock or rewind that follows.
    ED::EnterDataHandle ed;
    std::string Where = {};  // "domain 2", once its ID is read

    int Missing(int found, std::string_view keyword, bool hasDefault) const {
        // A count of 0 matters only for a keyword without a default; with one, the value has been
        // supplied and nothing is missing.
        if (found == 0 && !hasDefault) ED::NameMissingKeyword(keyword, Where);
        return found;
    }

    // Returns how many values were found, so 0 means that the keyword is absent even when a
    // default has filled the value. The status is handed out separately, which lets a caller tell
    // an absent keyword from a value that could not be read. The search covers the current block
    // unless FromFile is passed.
    template <class T>
    int Read(T& value, std::string_view keyword, std::optional<T> fallback = std::nullopt, int search = ED::FromBlock,
             int* status = nullptr) {
        int found = 0, stat = 0;
        ED::GetData(value, ed, found,
                    ED::GetDataOptions<T>{.SearchType = search, .Keyword = keyword, .Default = fallback,
                                          .Client = Client},
                    &stat);
        if (status) *status = stat;
        return Missing(found, keyword, fallback.has_value());
    }
    int ReadWord(std::string& value, std::string_view keyword, std::optional<std::string_view> fallback) {
        int found = 0, stat = 0;
        ED::GetData(value, PathLength, ed, found,
                    ED::GetDataOptions<std::string_view>{.SearchType = ED::FromBlock, .Keyword = keyword,
                                                         .Default = fallback, .Client = Client},
                    &stat);
        // TypeCode and the test of INITIALIZATION_METHOD compare whole words, so blanks left
        // around the word would make a valid choice fail.
        value = Trim(value);
        return Missing(found, keyword, fallback.has_value());
    }
    // Returns the number of values found, which may be smaller than the span. It names the keyword
    // as missing only when there are none, so the caller has to compare the count with what it
    // needs.
    int ReadVector(std::span<float> values, std::string_view keyword) {
        int found = 0, stat = 0;
        ED::GetData(values, ed, found,
                    ED::GetDataOptions<float>{.SearchType = ED::FromBlock, .Keyword = keyword, .Client = Client},
                    &stat);
        return Missing(found, keyword, false);
    }
};

// The comparison is exact, upper case included. An unknown word gives NullInt, which ReadDomain
// turns into a refusal that lists the valid words.
int TypeCode(const std::string& word) {
    if (word == "FIXSPACING") return FIXSPACING;
    if (word == "SIGMA") return SIGMA;
    if (word == "LAGRANGIAN") return LAGRANGIAN;
    if (word == "CARTESIAN") return CARTESIAN;
    if (word == "HARMONIC") return HARMONIC;
    if (word == "FIXSEDIMENT") return FIXSEDIMENT;
    return NullInt;
}

// Reads the block the reader stands in into a new record with the given ID and
// the layers after c. Empty result on success, else the failure's text.
std::string ReadDomain(GeometryInstance& g, BlockReader& r, int id, int& c, DomainRecord*& out) {
    // The record belongs to this pointer until the end, so each early return with a failure text
    // frees it. It is released to the caller only once everything has been read.
    auto record = std::make_unique<DomainRecord>();
    DomainRecord& d = *record;
    d.ID = id;

    std::string word;
    // An empty word cannot stand for absence here, so the count found decides whether TYPE was
    // given.
    if (r.ReadWord(word, "TYPE", std::nullopt) == 0) return "Domain type not defined";
    d.DomainType = TypeCode(word);
    if (d.DomainType == NullInt) {
        ED::NameRefusedChoice("TYPE", "FIXSPACING, SIGMA, LAGRANGIAN, CARTESIAN, HARMONIC, FIXSEDIMENT",
                              "domain " + std::to_string(id));
        return "Domain Type Invalid";
    }

    int layers = 0;
    int layersRead = 0;
    if (r.Read(layers, "LAYERS", std::optional<int>(), ED::FromBlock, &layersRead) == 0)
        return "Number of Layers not defined";
    // The upper limit keeps the running total c + layers at or below INT_MAX / 2, so neither this
    // sum nor the total + 1 in ComputeLayers can overflow.
    if (layers <= 0 || layers > INT_MAX / 2 - c) {
        // A value that did not read is named as such by the reader.
        if (layersRead == SUCCESS_)
            platform::NoteSubject({.Keyword = "LAYERS", .Where = r.Where, .Why = "a number of layers above 0"});
        return "Number of Layers not defined";
    }
    d.NumberOfLayers = layers;
    c += layers;
    // The array is indexed by the layer's number in the whole geometry, not within the domain.
    // With three layers already read and two in this block, c has become 5 and the bounds are 4 to
    // 5. ComputeLayers checks these bounds against the numbers it gives out itself.
    if (!TryAllocate(d.LayerThickness, Bounds<1>{{c - layers + 1}, {c}}, NullReal)) return "Number of Layers not defined";

    int equidistant = 0;
    r.Read(equidistant, "EQUIDISTANT", std::optional<int>(0));
    d.Equidistant = equidistant;
    // With EQUIDISTANT set to anything but 0, LAYERTHICKNESS is not read and the thicknesses are
    // filled in at the end of this function.
    if (equidistant == 0) {
        std::vector<float> work;
        // The size comes straight from the file, so a count too large for memory becomes an
        // ordinary read failure.
        if (!TryAllocation(static_cast<std::size_t>(layers), sizeof(float), [&] { work.assign(layers, NullReal); }))
            return "Number of Layers not defined";
        const int given = r.ReadVector(work, "LAYERTHICKNESS");
        if (given < layers) {
            // A line cut at the reader's maximum length also yields too few values. It is told
            // apart here, because counting the values in the file would otherwise seem to
            // contradict the message.
            const bool cut = ED::KeywordLineCut("LAYERTHICKNESS", r.ed, ED::FromBlock);
            // A line that holds values, but too few for the layers: the count
            // found and the count needed (a missing line is named as missing).
            if (given > 0) {
                const std::string why =
                    std::to_string(given) + (given == 1 ? " value, " : " values, ") + std::to_string(layers) +
                    " needed: a thickness for each of the LAYERS : " + std::to_string(layers) +
                    ", bottom layer first" +
                    (cut ? "; the line is longer than " + std::to_string(ED::LineLength) + " characters and was cut"
                         : "");
                platform::NoteSubject({.Keyword = "LAYERTHICKNESS", .Where = r.Where, .Why = why});
            }
            if (cut)
                return "Layer Thickness not defined: the LAYERTHICKNESS line is longer than " +
                       std::to_string(ED::LineLength) + " characters and was cut";
            return "Layer Thickness not defined";
        }
        // The file gives the bottom layer first and the lowest number is the bottom layer, so the
        // order is kept: with c = 5 and two layers, work[0] goes to layer 4 and work[1] to layer
        // 5.
        for (int k = 0; k < layers; ++k) d.LayerThickness(c - layers + 1 + k) = work[k];
    }

    if (d.DomainType == SIGMA || d.DomainType == LAGRANGIAN) r.Read(d.ToleranceDepth, "TOLERANCEDEPTH", std::optional<float>(0.05f));

    // A fixed domain is measured up from the bottom and has no DOMAINDEPTH; for the other types
    // the depth of their top is required, as AddDomain sorts by it.
    if (d.DomainType == FIXSPACING || d.DomainType == FIXSEDIMENT) {
        if (r.Read(d.TotalThickness, "TOTALTHICKNESS") == 0) return "Total Thickness not defined";
    } else {
        if (r.Read(d.DomainDepth, "DOMAINDEPTH") == 0) return "Domain Depth not defined";
    }

    // These values are read before the questions about absolute thickness below, because
    // InitializationMethod decides the answer for a LAGRANGIAN domain.
    if (d.DomainType == LAGRANGIAN) {
        r.Read(d.MinEvolveLayerThickness, "MINEVOLVELAYERTHICKNESS", std::optional<float>(0.0f));
        r.Read(d.GridMovementDump, "GRIDMOVEMENTDUMP", std::optional<float>(0.0f));
        r.Read(d.DisplacementLimit, "DISPLACEMENT_LIMIT", std::optional<float>(1000.0f));
        std::string method;
        r.ReadWord(method, "INITIALIZATION_METHOD", "SIGMA");
        if (method == "SIGMA")
            d.InitializationMethod = SIGMA;
        else if (method == "CARTESIAN")
            d.InitializationMethod = CARTESIAN;
        else {
            ED::NameRefusedChoice("INITIALIZATION_METHOD", "SIGMA, CARTESIAN", "domain " + std::to_string(id));
            return "Initialization Method invalid";
        }
    }

    if (HasAbsoluteThickness(d))
        r.Read(d.MinInitialLayerThickness, "MININITIALLAYERTHICKNESS", std::optional<float>(0.05f));

    // Relative layers get equal shares, 0.25 each for four. Absolute layers divide the greatest
    // depth of the bathymetry: 12 m over four layers gives 3 m each.
    if (equidistant != 0) {
        float thickness = 1.0f / static_cast<float>(layers);
        if (HasAbsoluteThickness(d)) {
            float maximum = 0.0f;
            int stat = 0;
            BAT::GetMaximumDepth(g.ObjBathymetry, maximum, &stat);
            if (stat != SUCCESS_) return "Maximum depth not obtained. GetDomainsFromFile. Geometry";
            thickness = maximum / static_cast<float>(layers);
        }
        d.LayerThickness.Fill(thickness);
    }

    out = record.release();
    return {};
}

}  // namespace

// Reads the domain blocks in the order of their IDs, wherever they stand in the file, links them
// through AddDomain, then reads the keywords that hold for the whole file. On failure it returns
// DOMAIN_READ_ERR_ with the reason in Message, padded or cut to the length Message came with, or
// to PathLength if it was empty. Domains linked before a failure stay in the list for the caller
// to free.
int GetDomainsFromFile(GeometryInstance& g, std::string& Message) {
    const std::size_t width = Message.empty() ? PathLength : Message.size();
    auto fail = [&](std::string_view text) {
        Message = CutPad(text, width);
        return DOMAIN_READ_ERR_;
    };

    ED::EnterDataHandle ed = nullptr;
    int stat = 0;
    ED::ConstructEnterData(TrimRight(g.DomainFile), ed, nullptr, 1, &stat);
    if (stat != SUCCESS_ || !ed) return fail("GetDomainsFromFile - Geometry - ERR01");

    int client = 0;
    bool locked = false;
    // Every return releases the block lock and the keyword file. A block
    // search that fails with a status keeps the lock it took, so the lock is
    // judged by the file's own flag.
    ScopeExit release([&] {
        if (ed && ed->BlockLock) {
            int s = 0;
            ED::Block_Unlock(ed, ed->BlockClientNumber, &s);
        }
        if (ed) {
            int s = 0;
            ED::KillEnterData(ed, &s);
        }
    });

    // n is the ID looked for next and c the number of layers in the domains read so far.
    BlockReader reader{ed};
    int n = 1;
    int c = 0;
    for (;;) {
        bool found = false;
        bool taken = false;
        for (;;) {
            bool block = false;
            // The inner loop walks through the blocks until one carries the ID n. For blocks with
            // the IDs 2 and 1 in that order, the first round passes over 2 and takes 1, the second
            // takes 2, and the third finds no ID 3 and ends the reading.
            ED::ExtractBlockFromBuffer(ed, client, "<begindomain>", "<enddomain>", block, nullptr, nullptr, &stat);
            if (stat != SUCCESS_) return fail("GetDomainsFromFile - Geometry - ERR02");
            locked = true;
            if (!block) break;
            found = true;
            int id = 0;
            // Cleared first, so that a missing ID is not reported under the name of the domain
            // read before it.
            reader.Where.clear();
            if (reader.Read(id, "ID") == 0) return fail("Domain ID not defined");
            if (id != n) continue;
            reader.Where = "domain " + std::to_string(id);
            DomainRecord* d = nullptr;
            const std::string failure = ReadDomain(g, reader, n, c, d);
            if (!failure.empty()) return fail(failure);
            // From here the list owns the record.
            AddDomain(g, d);
            ++n;
            ED::Block_Unlock(ed, client);
            locked = false;
            // The next ID may stand in an earlier block, so its search has to start at the top of
            // the file again.
            ED::RewindBuffer(ed);
            taken = true;
            break;
        }
        // Either the file holds no blocks or none of them has the ID n, so the sequence of domains
        // is complete.
        if (!found || !taken) break;
    }

    // The search that came back without a block still holds the lock; it is released before the
    // buffer is rewound and searched as a whole.
    if (locked) {
        ED::Block_Unlock(ed, client);
        locked = false;
    }
    ED::RewindBuffer(ed);
    BlockReader whole{ed};
    whole.Read(g.MinimumDepth, "MINIMUMDEPTH", std::optional<float>(0.1f), ED::FromFile);
    // The water a cell must hold to be computed: a depth, 0 or more.
    if (!(g.MinimumDepth >= 0.0f)) {
        platform::NoteSubject({.Keyword = "MINIMUMDEPTH", .Why = "a water column of 0 m or more is needed"});
        return fail("Minimum water column invalid");
    }
    whole.Read(g.FacesOption, "FACES_OPTION", std::optional<int>(1), ED::FromFile);
    if (g.FacesOption != 1 && g.FacesOption != 2) {
        ED::NameRefusedChoice("FACES_OPTION", "1 or 2");
        return fail("Faces Option invalid");
    }

    // The file is closed here by hand because the guard drops the status of its own close, while a
    // failure at this point must be reported.
    release.Release();
    ED::KillEnterData(ed, &stat);
    if (stat != SUCCESS_) return fail("GetDomainsFromFile - Geometry - ERR010");

    // Layer numbers follow the list; the thickness arrays were numbered in the
    // order of the IDs, so the two orders must agree.
    int expected = 1;
    // AddDomain sorts by depth, while ReadDomain numbered the thickness arrays by ID. If domain 1
    // has its top at 5 m and domain 2 at 10 m, domain 2 comes first in the list, its ID differs
    // from the expected 1, and the file is refused.
    for (DomainRecord* d = g.FirstDomain; d; d = d->Next, ++expected) {
        if (d->ID == expected) continue;
        const std::string where = "domain " + std::to_string(d->ID);
        // AddDomain puts this type at the front whatever its ID, so here the type is the reason
        // for the wrong order and not a depth.
        if (d->DomainType == FIXSPACING) {
            platform::NoteSubject({.Keyword = "TYPE", .Value = "FIXSPACING", .Where = where,
                                   .Why = "only domain 1, the bottom one, can be of the type FIXSPACING"});
            return fail("Domain ID order differs from domain depth order");
        }
        const std::string value = Shown(d->DomainDepth);
        platform::NoteSubject({.Keyword = "DOMAINDEPTH",
                               .Value = std::string_view(value),
                               .Where = where,
                               .Why = "the domains are numbered from the bottom up: a domain's DOMAINDEPTH is less "
                                      "than that of the domain below it (ID one less), -99 for the top one"});
        return fail("Domain ID order differs from domain depth order");
    }
    return SUCCESS_;
}

// Links D into the list, which owns it from then on. The order is from the bottom up: FIXSPACING
// domains first, then falling DomainDepth, so LastDomain is the one nearest the surface. The links
// D came with are discarded.
void AddDomain(GeometryInstance& g, DomainRecord* D) {
    D->Next = D->Prev = nullptr;
    // LastDomain needs no change here, since the new record gets a successor.
    auto insertBefore = [&](DomainRecord* at) {
        D->Next = at;
        D->Prev = at->Prev;
        if (at->Prev)
            at->Prev->Next = D;
        else
            g.FirstDomain = D;
        at->Prev = D;
    };
    if (!g.FirstDomain) {
        g.FirstDomain = g.LastDomain = D;
        return;
    }
    if (D->DomainType == FIXSPACING) {
        insertBefore(g.FirstDomain);
        return;
    }
    // Passes the FIXSPACING domains, then those whose top is as deep as the new one's or deeper;
    // equal depths therefore keep the order of insertion. With tops at 20 and 5, a new top at 10
    // goes between them and one at -99 goes to the end.
    DomainRecord* cur = g.FirstDomain;
    while (cur && cur->DomainType == FIXSPACING) cur = cur->Next;
    while (cur && D->DomainDepth <= cur->DomainDepth) cur = cur->Next;
    if (cur) {
        insertBefore(cur);
    } else {
        D->Prev = g.LastDomain;
        g.LastDomain->Next = D;
        g.LastDomain = D;
    }
}

// Makes a record with default values, no layers and no thickness array. It belongs to the caller
// until AddDomain links it.
DomainRecord* CreateDomain() {
    auto* d = new DomainRecord();
    d->DomainType = SIGMA;
    d->NumberOfLayers = 0;
    d->ToleranceDepth = 0.05f;
    d->MinInitialLayerThickness = 1.0f;
    d->MinEvolveLayerThickness = 0.0f;
    d->GridMovementDump = 0.0f;
    d->InitializationMethod = SIGMA;
    return d;
}


// Numbers the layers through all domains from the bottom up, sets the vertical bounds, corrects
// small errors in the sum of relative thicknesses and refuses combinations the geometry cannot
// handle. The thickness arrays must already be filled under the same numbers.
void ComputeLayers(GeometryInstance& g) {
    int total = 0;
    for (DomainRecord* d = g.FirstDomain; d; d = d->Next) total += d->NumberOfLayers;
    g.WorkSize.KUB = total;
    g.WorkSize.KLB = 1;
    // Size has one layer more than WorkSize at both ends; AllocateVariables allocates to these
    // bounds.
    g.Size.KLB = 0;
    g.Size.KUB = total + 1;

    auto verify = [](std::string_view first, std::string_view second, const DomainRecord& d, std::string_view stop) {
        WriteLine(first);
        if (!second.empty()) WriteLine(second);
        WriteLine("Verify domain number :", d.ID);
        Stop(stop);
    };
    auto verifyLayer = [](std::string_view first, std::string_view second, const DomainRecord& d,
                          std::string_view stop) {
        WriteLine(first);
        WriteLine(second);
        WriteLine("Verify domain number :", d.ID);
        WriteLine("Layer                :", d.LowerLayer);
        Stop(stop);
    };

    int c = 0;
    for (DomainRecord* d = g.FirstDomain; d; d = d->Next) {
        // The numbers run on from domain to domain: domains of three and two layers get 1 to 3 and
        // 4 to 5.
        d->LowerLayer = c + 1;
        d->UpperLayer = c + d->NumberOfLayers;
        c = d->UpperLayer;
        // These numbers follow the list, while the thickness arrays were dimensioned when they
        // were read. Reading a layer outside its array is ruled out here, before the loops below
        // index by layer number. A domain without layers has nothing to cover.
        const bool covered = d->NumberOfLayers <= 0 ||
                             (d->LayerThickness.Allocated() && d->LayerThickness.LBound() <= d->LowerLayer &&
                              d->LayerThickness.UBound() >= d->UpperLayer);
        if (!covered) {
            WriteLine("Layers incorrectly defined - Domain number ", d->ID);
            Stop("ComputeLayers - ModuleGeometry - ERR01.");
        }

        if (!HasAbsoluteThickness(*d)) {
            // Relative thicknesses share the domain's column (or TOTALTHICKNESS)
            // out among its layers: a share of 0 or below leaves a layer of no
            // thickness, whatever the sum.
            for (int k = d->LowerLayer; k <= d->UpperLayer; ++k) {
                // Only a value above 0 passes, so a NaN is caught here too, before it can spoil
                // the sum below.
                if (d->LayerThickness(k) > 0.0f) continue;
                std::ostringstream why;
                const bool fixed = d->DomainType == FIXSPACING || d->DomainType == FIXSEDIMENT;
                why << "the layers take fractions of " << (fixed ? "TOTALTHICKNESS" : "the domain's water column")
                    << ", bottom layer first: each above 0; layer " << k - d->LowerLayer + 1
                    << " would have no thickness";
                const std::string where = "domain " + std::to_string(d->ID);
                const std::string shown = ThicknessValues(*d), wants = why.str();
                platform::NoteSubject(
                    {.Keyword = "LAYERTHICKNESS", .Value = std::string_view(shown), .Where = where, .Why = wants});
                verify("The relative thickness of every layer of a domain must be greater than zero", {}, *d,
                       "ComputeLayers - ModuleGeometry - ERR08.");
            }
            float s = 0.0f;
            for (int k = d->LowerLayer; k <= d->UpperLayer; ++k) s += d->LayerThickness(k);
            const float diff = 1.0f - s;
            // Three shares of 0.3 sum to 0.9 and are refused. Three of 0.333 sum to 0.999 and are
            // accepted, since the difference of 0.001 is within the limit.
            if (std::abs(diff) > 0.01f) {
                const bool fixed = d->DomainType == FIXSPACING || d->DomainType == FIXSEDIMENT;
                std::ostringstream why;
                why << "fractions of " << (fixed ? "TOTALTHICKNESS" : "the domain's water column")
                    << ", bottom layer first, that sum to 1 within 0.01: these sum to " << s;
                const std::string where = "domain " + std::to_string(d->ID), wants = why.str();
                const std::string shown = ThicknessValues(*d);
                platform::NoteSubject({.Keyword = "LAYERTHICKNESS",
                                       .Value = std::string_view(shown),
                                       .Where = where,
                                       .Why = wants});
                WriteLine("Layers incorrectly defined - Domain number ", d->ID);
                Stop("ComputeLayers - ModuleGeometry - ERR01.");
            }
            // The remaining difference is spread evenly over the layers, so that the shares fill
            // the column: for three shares of 0.333 each grows by about 0.00033. Below one
            // millionth it is left as rounding.
            if (std::abs(diff) > 0.000001f)
                for (int k = d->LowerLayer; k <= d->UpperLayer; ++k)
                    d->LayerThickness(k) += diff / static_cast<float>(d->NumberOfLayers);
        }
        // The checks of a domain's own keywords name the keyword, the domain and its value.
        const auto subject = [&](std::string_view keyword, const std::string& value, const std::string& why) {
            const std::string where = "domain " + std::to_string(d->ID);
            platform::NoteSubject({.Keyword = keyword, .Value = std::string_view(value), .Where = where, .Why = why});
        };
        const std::string type = TypeName(d->DomainType);
        // GetDomainsFromFile refuses this when it compares the orders; the test here also covers a
        // list that was put together through AddDomain directly.
        if (d->ID != 1 && d->DomainType == FIXSPACING) {
            subject("TYPE", type, "only domain 1, the bottom one, can be of the type FIXSPACING");
            verify("Just the first domain can be of the type FixSpacing", {}, *d, "ComputeLayers - ModuleGeometry - ERR02.");
        }
        if (d->ID != 1 && d->DomainType == FIXSEDIMENT) {
            subject("TYPE", type, "only domain 1 can be of the type FIXSEDIMENT, and then the only domain");
            verify("Just the first domain can be of the type FixSediment and it cant coexist with other domains", {}, *d,
                   "ComputeLayers - ModuleGeometry - ERR02a.");
        }
        // The two fixed types were refused above for a domain other than the first, so with the
        // three tests below SIGMA is the one type left over a fixed domain.
        if (d->ID > 1 && (g.FirstDomain->DomainType == FIXSPACING || g.FirstDomain->DomainType == FIXSEDIMENT)) {
            const std::string over = "domain 1 is of the type " + TypeName(g.FirstDomain->DomainType) +
                                     ": a domain above it can be of the type SIGMA only";
            if (d->DomainType == CARTESIAN) {
                subject("TYPE", type, over);
                verify("A Cartesian domain type cant overlay a Fixspacing domain", {}, *d,
                       "ComputeLayers - ModuleGeometry - ERR03.");
            }
            if (d->DomainType == HARMONIC) {
                subject("TYPE", type, over);
                verify("A Harmonic domain type cant overlay a Fixspacing or FixSediment domain", {}, *d,
                       "ComputeLayers - ModuleGeometry - ERR03a.");
            }
            if (d->DomainType == LAGRANGIAN) {
                subject("TYPE", type, over);
                verify("A Largragian domain type cant overlay a Fixspacing or FixSediment domain", {}, *d,
                       "ComputeLayers - ModuleGeometry - ERR04.");
            }
        }
        if (d->DomainType == LAGRANGIAN && d->MinEvolveLayerThickness > 0.5f) {
            subject("MINEVOLVELAYERTHICKNESS", Shown(d->MinEvolveLayerThickness),
                    "a share of the initial layer thickness: at most 0.5");
            verifyLayer("The MinimalThickness of the layers should not be greater then 50% of",
                        "of the initial layer thickness.", *d, "ComputeLayers - ModuleGeometry - ERR05.");
        }
        // VerifyBathymetry and ConstructKFloor multiply the layer thickness by this share to get
        // the thinnest bottom cell: 0.01 of a 2 m layer is 0.02 m. The default of 0.05 passes.
        if (HasAbsoluteThickness(*d) && d->MinInitialLayerThickness < 0.01f) {
            subject("MININITIALLAYERTHICKNESS", Shown(d->MinInitialLayerThickness),
                    "a share of the reference layer thickness: at least 0.01");
            verifyLayer("The MinimalThickness of the layers should not be smaller then 1% of",
                        "of the reference layer thickness", *d, "ComputeLayers - ModuleGeometry - ERR06.");
        }
        // Fixed layers share out TOTALTHICKNESS above the bottom: without a
        // positive thickness every layer is empty and no cell holds water.
        if ((d->DomainType == FIXSPACING || d->DomainType == FIXSEDIMENT) && !(d->TotalThickness > 0.0f)) {
            const std::string where = "domain " + std::to_string(d->ID);
            platform::NoteSubject({.Keyword = "TOTALTHICKNESS",
                                   .Where = where,
                                   .Why = "the metres above the bottom that the fixed layers share: a number above 0"});
            verify("The Total Thickness of a FixSpacing or FixSediment domain must be greater than zero", {}, *d,
                   "ComputeLayers - ModuleGeometry - ERR07.");
        }
    }
}

// ---------------------------------------------------------------------------
// The bathymetry check.

void VerifyBathymetry(GeometryInstance& g) {
    // Moves depths that would leave a sliver of water at the bottom up to the boundary above it.
    // The view is writable, so the bathymetry's own array is changed. If a change matters, the
    // depths are written to a new file and the run stops; otherwise the function returns and
    // construction goes on. FIXSPACING and FIXSEDIMENT domains move nothing.
    int stat = 0;
    LentView<Array2DView<float>> depth(HeaderOf(g.ObjBathymetry), [&](Array2DView<float>& view) {
        BAT::UngetBathymetry2D(g.ObjBathymetry, view, &stat);
        if (stat != SUCCESS_) Stop("VerifyBathymetry - ModuleGeometry - ERR09");
    });
    depth.Take([&](Array2DView<float>& view) {
        BAT::GetBathymetryWritable(g.ObjBathymetry, view, &stat);
        if (stat != SUCCESS_) Stop("VerifyBathymetry - ModuleGeometry - ERR01");
    });
    Array2DView<float>& h = depth.Get();
    const Size3D& w = g.WorkSize;
    bool newBathymetry = false;
    // The first domain that moved a depth, and the keyword that made it move.
    const DomainRecord* moved = nullptr;
    const char* movedBy = "";

    for (DomainRecord* d = g.FirstDomain; d; d = d->Next) {
        // Domains with relative layers have no fixed layer boundaries, so only the top of the
        // domain is checked for them.
        const bool sigmaLike = d->DomainType == SIGMA || (d->DomainType == LAGRANGIAN && d->InitializationMethod == SIGMA);
        if (sigmaLike) {
            // The top domain ends at the water surface, with no domain above that could take over
            // a thin cell. Being the last in the list, it also ends the loop.
            if (d == g.LastDomain) break;
            const float top = d->DomainDepth;
            const float bottom = d->DomainDepth + d->ToleranceDepth;
            for (int j = w.JLB; j <= w.JUB; ++j)
                for (int i = w.ILB; i <= w.IUB; ++i)
                    if (top < h(i, j) && h(i, j) < bottom) {
                        // Printed before the assignment below, while the cell still holds its old
                        // depth.
                        Out() << ' ' << ListReal4(h(i, j)) << ' ' << ListReal4(d->DomainDepth) << ' '
                              << ListReal4(d->ToleranceDepth) << '\n';
                        h(i, j) = d->DomainDepth;
                        newBathymetry = true;
                        // Only the first domain that causes a change is kept for the final
                        // message; changing its keyword may not be enough if others moved depths
                        // as well.
                        if (!moved) moved = d, movedBy = "TOLERANCEDEPTH";
                    }
        } else if (HasAbsoluteThickness(*d)) {
            // T and m follow the same walk from the top layer down as in ConstructKFloor; the two
            // have to agree, or cells would remain there without a bottom layer.
            float T = d == g.LastDomain ? 0.0f : d->DomainDepth;
            const float m = d->MinInitialLayerThickness;
            for (int k = d->UpperLayer; k >= d->LowerLayer; --k) {
                const float L = d->LayerThickness(k);
                // For a layer of 1 m that starts at 1 m with a share of 0.05 the limit is 1.05 m:
                // a depth of 1.03 m is moved to 1 m, one of 1.06 m stays.
                const float limit = T + m * L;
                for (int j = w.JLB; j <= w.JUB; ++j)
                    for (int i = w.ILB; i <= w.IUB; ++i)
                        if (T < h(i, j) && h(i, j) < limit) {
                            // A depth within a millimetre of the boundary is still moved, but does
                            // not call for a new file: the run goes on with the corrected value.
                            if (h(i, j) - T > 0.001f) {
                                newBathymetry = true;
                                if (!moved) moved = d, movedBy = "MININITIALLAYERTHICKNESS";
                            }
                            h(i, j) = T;
                        }
                T = T + L;
            }
        }
    }

    // The usual way out: the depths fit the layers, apart from shifts of at most a millimetre
    // already made in memory.
    if (!newBathymetry) {
        depth.GiveBack();
        return;
    }

    Array1DView<const float> xx, yy;
    // From here on the grid's axes and its georeference are collected, because the new file must
    // describe the same grid with nothing changed but the depths.
    LentView<Array1DView<const float>> lentXX(HeaderOf(g.ObjBathymetry), [&](Array1DView<const float>& v) {
        BAT::UngetBathymetry1D(g.ObjBathymetry, v, &stat);
    });
    lentXX.Take([&](Array1DView<const float>& v) {
        BAT::GetGridXX(g.ObjBathymetry, v, &stat);
        if (stat != SUCCESS_) Stop("VerifyBathymetry - ModuleGeometry - ERR02");
    });
    LentView<Array1DView<const float>> lentYY(HeaderOf(g.ObjBathymetry), [&](Array1DView<const float>& v) {
        BAT::UngetBathymetry1D(g.ObjBathymetry, v, &stat);
    });
    lentYY.Take([&](Array1DView<const float>& v) {
        BAT::GetGridYY(g.ObjBathymetry, v, &stat);
        if (stat != SUCCESS_) Stop("VerifyBathymetry - ModuleGeometry - ERR03");
    });
    int coordType = 0, zone = 0;
    float angle = 0.0f, latitude = 0.0f, longitude = 0.0f, originX = 0.0f, originY = 0.0f;
    BAT::GetCoordType(g.ObjBathymetry, coordType, &stat);
    if (stat != SUCCESS_) Stop("VerifyBathymetry - ModuleGeometry - ERR04");
    BAT::GetGridAngle(g.ObjBathymetry, angle, &stat);
    if (stat != SUCCESS_) Stop("VerifyBathymetry - ModuleGeometry - ERR05");
    BAT::GetLatitudeLongitude(g.ObjBathymetry, &latitude, &longitude, &stat);
    if (stat != SUCCESS_) Stop("VerifyBathymetry - ModuleGeometry - ERR06");
    BAT::GetGridZone(g.ObjBathymetry, zone, &stat);
    if (stat != SUCCESS_) Stop("VerifyBathymetry - ModuleGeometry - ERR07");
    BAT::GetGridOrigin(g.ObjBathymetry, originX, originY, &stat);
    if (stat != SUCCESS_) Stop("VerifyBathymetry - ModuleGeometry - ERR08");
    std::string file;
    BAT::GetBathymetryFile(g.ObjBathymetry, nullptr, &file);

    // The new name is the old one with an underscore and a letter: bathymetry.dat leads to
    // bathymetry.dat_A, then bathymetry.dat_B.
    const std::string base = TrimRight(file) + "_";
    std::string name;
    // Set to a failure so that the loop starts. Each unsuccessful write moves on to the next
    // letter, and after Z the stop below reports that no file could be written.
    stat = BAT::FILE_EXISTS_ERR_;
    for (char letter = 'A'; letter <= 'Z' && stat != SUCCESS_; ++letter) {
        name = base + letter;
        // The view h already holds the moved depths; the range written is the work area, without
        // the border cells.
        BAT::WRITBAT_FRM(name, Array2DView<const float>(h), *lentXX, *lentYY, "***", "***", w.ILB, w.IUB, w.JLB,
                         w.JUB, coordType, originX, originY, zone, angle, latitude, longitude, nullptr, &stat);
    }
    if (stat != SUCCESS_) Stop("VerifyBathymetry - ModuleGeometry - ERR10");

    WriteLine("A new Bathymetry has been created, which consists with the geometry");
    WriteLine("Modify the file Nomfich.dat and Re-run the model");
    if (moved) {
        const std::string where = "domain " + std::to_string(moved->ID);
        // The keyword tells which of the two rules moved the depths, and the explanation is worded
        // to match it.
        const std::string moves = std::string_view(movedBy) == "TOLERANCEDEPTH"
                                      ? "depths less than it below the domain's top were moved to that top"
                                      : "depths less than that fraction of a layer below its top were moved to that top";
        const std::string why = moves + ", into the new bathymetry " + name +
                                ": name that file by IN_BATIM in the file-name list, or change " + movedBy;
        platform::NoteSubject({.Keyword = movedBy, .Where = where, .Why = why});
    }
    // The run ends here even though the file was written: the user has to name the new bathymetry
    // or change the keyword before the model can be built.
    StopAfterMessage("New Bathymetry file : " + name);
}

}  // namespace ModuleGeometry
