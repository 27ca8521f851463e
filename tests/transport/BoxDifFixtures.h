// The model grid of the box tests and their box files: an 8 x 8 bathymetry
// (depths 5, 10, 50 and 60 by pairs of columns, one land cell at row 4,
// column 4) of five Cartesian layers, held by the test as a box instance's
// holder holds it, and writers of box files in both layouts.
#pragma once

#include "transport/BoxDifRecord.h"

#include "geometry/GeometryFixtures.h"
#include "support/TestSupport.h"

#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace tidra::test {

namespace BD = ModuleBoxDif;

// Depth of a cell of the test grid.
inline float BoxGridDepth(int i, int j) {
    if (i == 4 && j == 4) return -99.0f;
    static const float byPair[4] = {5.0f, 10.0f, 50.0f, 60.0f};
    return byPair[(j - 1) / 2];
}

// The 8 x 8 grid: columns 100 m wide (grid lines 0, 100, ... 800), rows 50 m
// (0, 50, ... 400).
inline BathymetryFile BoxBathymetry() {
    std::vector<float> depths;
    for (int i = 1; i <= 8; ++i)
        for (int j = 1; j <= 8; ++j) depths.push_back(BoxGridDepth(i, j));
    return BathymetryFile::Regular(8, 8, depths);
}

// Five Cartesian layers of 12 m.
inline std::string FiveLayers() {
    return DomainBlock("ID : 1\nTYPE : CARTESIAN\nLAYERS : 5\nLAYERTHICKNESS : 12 12 12 12 12\nDOMAINDEPTH : -99\n");
}

// The modules a holder of a box instance shares with it; the test holds one
// hold on each and gives them up at the end.
struct BoxGrid {
    ModuleTime::ComputeTimeHandle Clock = nullptr;
    ModuleBathymetry::BathymetryHandle Bathymetry = nullptr;
    ModuleHorizontalGrid::HorizontalGridHandle Grid = nullptr;
    ModuleHorizontalMap::HorizontalMapHandle HorizontalMap = nullptr;
    ModuleGeometry::GeometryHandle Geometry = nullptr;
    ModuleMap::MapHandle Map = nullptr;

    void Build(const BathymetryFile& bathymetry = BoxBathymetry(), const std::string& domains = FiveLayers()) {
        Bathymetry = LoadBathymetry(bathymetry);
        WriteFile("domain.dat", domains);
        int stat = -1;
        ModuleHorizontalGrid::ConstructHorizontalGrid(Grid, Grid, Bathymetry, &stat);
        ASSERT_EQ(stat, 0);
        ModuleHorizontalMap::ConstructHorizontalMap(HorizontalMap, HorizontalMap, Bathymetry, GeometryTime(), &stat);
        ASSERT_EQ(stat, 0);
        ModuleGeometry::ConstructGeometry(Geometry, Geometry, Bathymetry, Grid, HorizontalMap, GeometryTime(),
                                          "domain.dat", &stat);
        ASSERT_EQ(stat, 0);
        // Still water: the water column of a cell is its depth.
        ModuleGeometry::ComputeInitialGeometry(Geometry, WaterPoints3D(*Geometry), Surface(*Geometry, 0.0f), false,
                                               GeometryTime(), &stat);
        ASSERT_EQ(stat, 0);
        Clock = BuildClock();
        ModuleMap::ConstructMap(Map, Map, Geometry, Bathymetry, Grid, HorizontalMap, Clock, &stat);
        ASSERT_EQ(stat, 0);
    }

    void Release() {
        if (Map) ModuleMap::KillMap(Map);
        if (Geometry) ModuleGeometry::KillGeometry(Geometry);
        if (HorizontalMap) ModuleHorizontalMap::KillHorizontalMap(HorizontalMap);
        if (Grid) ModuleHorizontalGrid::KillHorizontalGrid(Grid);
        if (Bathymetry) ModuleBathymetry::DeassociateObjBathymetry(Bathymetry);
        if (Clock) ModuleTime::KillComputeTime(Clock);
    }

    // The user counts of the six modules, in the order of the box instance's releases.
    std::vector<int> Users() const {
        return {Clock->Header.Users,         Bathymetry->Header.Users, Geometry->Header.Users,
                HorizontalMap->Header.Users, Grid->Header.Users,       Map->Header.Users};
    }
};

// What a holder gives StartBoxDif besides its grid.
struct BoxStart {
    std::optional<float> Hmin = 1.0f;
    std::optional<std::string> BoxFileName = std::string("boxes.dat");
    std::optional<std::string> OutputFileName{};
    const BD::NameList* RateNames = nullptr;
    std::optional<bool> ExternalFluxes{};
    const BD::NameList* PropertyNames = nullptr;
};

// A box file in the keyword layout: global lines, then one polygon block per box.
struct Polygon {
    std::vector<std::pair<double, double>> Corners;  // (x, y) per corner line
    std::optional<std::vector<std::pair<int, int>>> Layers;  // a layer block with these lines
    std::string Extra;  // further lines inside the polygon block (HLIMI)

    std::string Text() const {
        std::ostringstream s;
        s << "<beginpolygon>\n" << Extra << "<<beginvertix>>\n";
        for (const auto& [x, y] : Corners) s << x << " " << y << "\n";
        s << "<<endvertix>>\n";
        if (Layers) {
            s << "<<beginverticallayer>>\n";
            for (const auto& [first, last] : *Layers) s << first << " " << last << "\n";
            s << "<<endverticallayer>>\n";
        }
        s << "<endpolygon>\n";
        return s.str();
    }
};

// The polygon with a layer block of these (first, last) lines.
inline Polygon WithLayers(Polygon p, std::vector<std::pair<int, int>> layers) {
    p.Layers = std::move(layers);
    return p;
}

inline std::string KeywordBoxFile(const std::vector<Polygon>& polygons, const std::string& head = "TYPE : 1\n") {
    std::string text = head;
    for (const Polygon& p : polygons) text += p.Text();
    return text;
}

// A rectangle of grid indices, corners in the order given by clockwise.
inline Polygon Rectangle(int j1, int i1, int j2, int i2, bool counterClockwise = true) {
    Polygon p;
    if (counterClockwise)
        p.Corners = {{j1, i1}, {j2, i1}, {j2, i2}, {j1, i2}};
    else
        p.Corners = {{j1, i1}, {j1, i2}, {j2, i2}, {j2, i1}};
    return p;
}

// A box file in the old layout: the head, then "@n : 1" and the corner lines
// of each box, then "&" and the tail.
inline std::string OldBoxFile(const std::vector<std::vector<std::pair<double, double>>>& boxes,
                              const std::string& head = "", const std::string& tail = "") {
    std::ostringstream s;
    s << head;
    for (std::size_t n = 0; n < boxes.size(); ++n) {
        s << "@" << n + 1 << " : 1\n";
        for (const auto& [x, y] : boxes[n]) s << x << " " << y << "\n";
    }
    s << "&\n" << tail;
    return s.str();
}

// Rows 1 to 8 of a 2-D map: '.' outside every box, else the box number (1 to 9, then letters).
inline std::vector<std::string> Picture(const Array2DView<const int>& map) {
    std::vector<std::string> rows;
    for (int i = 1; i <= 8; ++i) {
        std::string row;
        for (int j = 1; j <= 8; ++j) {
            const int b = map(i, j);
            row += b == BD::NullInt ? '.' : b < 10 ? static_cast<char>('0' + b) : static_cast<char>('a' + b - 10);
        }
        rows.push_back(row);
    }
    return rows;
}

// One layer of a 3-D map, as Picture draws it.
inline std::vector<std::string> Picture(const Array3DView<const int>& map, int k) {
    Array2D<int> layer(Bounds<2>{{1, 1}, {8, 8}}, BD::NullInt);
    for (int j = 1; j <= 8; ++j)
        for (int i = 1; i <= 8; ++i) layer(i, j) = map(i, j, k);
    return Picture(Array2DView<const int>(layer));
}

// The test's grid; every test kills the box instances it starts.
class BoxDifTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        grid_.Build(Bathymetry(), FiveLayers());
    }
    void TearDown() override {
        grid_.Release();
        TempDirTest::TearDown();
    }
    virtual BathymetryFile Bathymetry() const { return BoxBathymetry(); }

    void Start(BD::BoxDifHandle& handle, const BoxStart& s = {}, int* STAT = nullptr) {
        std::optional<std::string_view> file, output;
        if (s.BoxFileName) file = *s.BoxFileName;
        if (s.OutputFileName) output = *s.OutputFileName;
        BD::StartBoxDif(handle, handle, grid_.Bathymetry, grid_.Geometry, grid_.Clock, grid_.Map, grid_.HorizontalMap,
                        grid_.Grid, s.Hmin, file, output, s.PropertyNames, s.RateNames, s.ExternalFluxes, STAT);
    }
    // Writes the box file and starts an instance on it.
    BD::BoxDifHandle StartOn(const std::string& boxFile, const BoxStart& s = {}) {
        WriteFile("boxes.dat", boxFile);
        BD::BoxDifHandle handle = nullptr;
        Start(handle, s);
        return handle;
    }
    // Starts on the box file, expecting the stop; the screen lines before it.
    std::vector<std::string> StopsOn(const std::string& boxFile, const std::string& stopText, const BoxStart& s = {}) {
        WriteFile("boxes.dat", boxFile);
        Output().Clear();
        BD::BoxDifHandle handle = nullptr;
        EXPECT_STOP(Start(handle, s), stopText);
        EXPECT_EQ(handle, nullptr);
        return Output().OutLines();
    }
    // The 2-D map of a file, drawn.
    std::vector<std::string> Map2D(const std::string& boxFile, const BoxStart& s = {}) {
        BD::BoxDifHandle h = StartOn(boxFile, s);
        std::vector<std::string> picture;
        if (h) picture = Picture(Array2DView<const int>(h->Boxes2D));
        BD::KillBoxDif(h);
        return picture;
    }

    BoxGrid grid_;
};

}  // namespace tidra::test
