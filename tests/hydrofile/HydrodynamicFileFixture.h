// A 2 x 3 one-layer model (clock, bathymetry, horizontal maps with and
// without a dry cell at (1, 2)) and block files written through the module's
// own writer, whose every value names its block, field and cell.
#pragma once

#include "hydrofile/HydrodynamicFile.h"

#include "foundation/EnterDataErrors.h"
#include "foundation/Text.h"
#include "grid/GridFixtures.h"
#include "platform/FileUnits.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace tidra::test {

namespace HF = ModuleHydrodynamicFile;
namespace MT = ModuleTime;

// The model's bounds: cells 1..2 x 1..3, one layer; arrays one wider.
inline Size3D HFWorkSize() { return Size3D{1, 2, 1, 3, 1, 1}; }
inline Size3D HFSize() { return Size3D{0, 3, 0, 4, 0, 2}; }

// Values of block b (0 for the header), so that any element names its block.
inline float LevelOf(int b, int i, int j) { return static_cast<float>(b * 100 + i * 10 + j) + 0.25f; }
inline double FluxOf(int field, int b, int i, int j, int k) {
    return field * 1.0e6 + b * 1000.0 + i * 100.0 + j * 10.0 + k + 0.125;
}
inline int FaceOf(int field, int b, int i, int j, int k) { return field * 100000 + b * 1000 + i * 100 + j * 10 + k; }

// The six model arrays of one instant.
struct ModelBlock {
    Array2D<float> Level{BoundsOf(Size2D{0, 3, 0, 4})};
    Array3D<double> FluxX{BoundsOf(HFSize())}, FluxY{BoundsOf(HFSize())}, Discharge{BoundsOf(HFSize())};
    Array3D<int> FacesU{BoundsOf(HFSize())}, FacesV{BoundsOf(HFSize())};

    explicit ModelBlock(int b) {
        const Size3D s = HFSize();
        for (int k = s.KLB; k <= s.KUB; ++k)
            for (int j = s.JLB; j <= s.JUB; ++j)
                for (int i = s.ILB; i <= s.IUB; ++i) {
                    Level(i, j) = LevelOf(b, i, j);
                    FluxX(i, j, k) = FluxOf(2, b, i, j, k);
                    FluxY(i, j, k) = FluxOf(3, b, i, j, k);
                    Discharge(i, j, k) = FluxOf(4, b, i, j, k);
                    FacesU(i, j, k) = FaceOf(5, b, i, j, k);
                    FacesV(i, j, k) = FaceOf(6, b, i, j, k);
                }
    }
    HF::BlockFields Fields() const { return {Level, FluxX, FluxY, Discharge, FacesU, FacesV}; }
};

// The block whose level at (1, 1) this is (-1 for a level no block wrote).
inline int BlockOf(float level11) { return level11 < 0.0f ? -1 : static_cast<int>(level11 - 11.25f) / 100; }

// Opens a reader on its file and reads the header (no playback set-up).
inline void OpenForReading(HF::HydrodynamicFileObject& o) {
    HF::AllocateVariablesInput(o);
    int stat = -1;
    ModuleEnterData::UnitsManager(o.InputUnit, 1, &stat);
    ASSERT_TRUE(platform::OpenUnit(o.InputUnit, TrimRight(o.IN_FIELD), platform::FileStatus::Old,
                                   platform::FileAction::Read, false, platform::FileForm::Unformatted));
    HF::ReadHeader(o);
}

class HydrodynamicFileTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        WetBathymetry = LoadBathymetry(BathymetryFile::Regular(2, 3, {10, 10, 10, 10, 10, 10}), "wet.dat");
        DryBathymetry = LoadBathymetry(BathymetryFile::Regular(2, 3, {10, -99, 10, 10, 10, 10}), "dry.dat");
        int stat = -1;
        ModuleHorizontalMap::ConstructHorizontalMap(WetMap, WetMap, WetBathymetry, Begin, &stat);
        ModuleHorizontalMap::ConstructHorizontalMap(DryMap, DryMap, DryBathymetry, Begin, &stat);
    }
    void TearDown() override {
        for (int unit : platform::ConnectedUnits()) platform::CloseUnit(unit);
        if (Clock) MT::KillComputeTime(Clock);
        ModuleHorizontalMap::KillHorizontalMap(WetMap);
        ModuleHorizontalMap::KillHorizontalMap(DryMap);
        ModuleBathymetry::DeassociateObjBathymetry(WetBathymetry);
        ModuleBathymetry::DeassociateObjBathymetry(DryBathymetry);
        TempDirTest::TearDown();
    }

    // The run's clock (one per test).
    void Run(const MT::DateTime& begin, const MT::DateTime& end, float dt) {
        if (Clock) MT::KillComputeTime(Clock);
        MT::StartComputeTime1(Clock, Clock, begin, end, dt, 1.0f, false);
    }

    // Writes a block file of `blocks` blocks, FileDT apart from Begin.
    void WriteFileOf(const std::string& path, int version, bool dry, float fileDT, int blocks,
                     const MT::DateTime* end = nullptr) {
        const float endSeconds = fileDT * static_cast<float>(blocks);
        Run(Begin, end ? *end : MT::TimePlusSeconds(Begin, endSeconds), fileDT);
        HF::HydrodynamicFileObject o = HF::DefaultHydrodynamicFile();
        o.OUTPUT = true;
        o.OUT_FIELD = path;
        o.OUT_FILE_VERSION = version;
        o.DT_HYDROFILE = fileDT;
        o.WindowWorkSize = HFWorkSize();
        o.ObjTime = Clock;
        o.ObjHorizontalMap = dry ? DryMap : WetMap;
        const ModelBlock header(0);
        const HF::BlockFields initial = header.Fields();
        HF::WriteHeader(o, &initial);
        for (int b = 1; b <= blocks; ++b) {
            ModelBlock m(b);
            o.OutWaterLevel = Array2DView<float>(m.Level);
            o.OutWaterFluxX = Array3DView<double>(m.FluxX);
            o.OutWaterFluxY = Array3DView<double>(m.FluxY);
            o.OutDischargeFlow = Array3DView<double>(m.Discharge);
            o.OutComputeFacesU = Array3DView<int>(m.FacesU);
            o.OutComputeFacesV = Array3DView<int>(m.FacesV);
            o.CurrentTime = MT::TimePlusSeconds(Begin, fileDT * static_cast<float>(b));
            HF::WriteBlock(o);
        }
        int stat = -1;
        ModuleEnterData::UnitsManager(o.OutputUnit, 0, &stat);
        EXPECT_EQ(stat, 0);
    }

    // An input record on the model, its clock and one of the maps.
    HF::HydrodynamicFileObject Reader(const std::string& path, int version, bool dry, int type = HF::M2_Tide_type,
                                      bool memory = false) {
        HF::HydrodynamicFileObject o = HF::DefaultHydrodynamicFile();
        o.INPUT = true;
        o.IN_FIELD = path;
        o.IN_FILE_VERSION = version;
        o.IN_FILE_TYPE = type;
        o.LOAD_TO_MEMORY = memory;
        o.Size = HFSize();
        o.WorkSize = HFWorkSize();
        o.ObjTime = Clock;
        o.ObjHorizontalMap = dry ? DryMap : WetMap;
        o.CurrentTime = Begin;
        o.DT = Clock ? Clock->DT : 3600.0f;
        return o;
    }

    MT::DateTime Begin = Date(2003, 1, 1);
    MT::ComputeTimeHandle Clock = nullptr;
    ModuleBathymetry::BathymetryHandle WetBathymetry = nullptr, DryBathymetry = nullptr;
    ModuleHorizontalMap::HorizontalMapHandle WetMap = nullptr, DryMap = nullptr;
};

// The framed records of a file: each record's data bytes.
inline std::vector<std::string> RecordsOf(const std::string& bytes) {
    std::vector<std::string> records;
    std::size_t at = 0;
    while (at + 4 <= bytes.size()) {
        std::int32_t lead = 0, trail = 0;
        std::memcpy(&lead, bytes.data() + at, 4);
        if (lead < 0 || at + 8 + static_cast<std::size_t>(lead) > bytes.size()) break;
        std::memcpy(&trail, bytes.data() + at + 4 + lead, 4);
        if (trail != lead) break;
        records.push_back(bytes.substr(at + 4, static_cast<std::size_t>(lead)));
        at += 8 + static_cast<std::size_t>(lead);
    }
    EXPECT_EQ(at, bytes.size()) << "the file is not a sequence of whole records";
    return records;
}

template <class T>
T ValueOf(const std::string& record) {
    T v{};
    EXPECT_EQ(record.size(), sizeof(T));
    if (record.size() == sizeof(T)) std::memcpy(&v, record.data(), sizeof(T));
    return v;
}

}  // namespace tidra::test

// ---------------------------------------------------------------------------
// A model for construction and recording: bathymetry, grid, horizontal map,
// geometry (sigma layers), 3-D map and clock, each held once by the test, a
// "nomfich.dat" naming the data file "hydro.dat", and the six fields of the
// model over its Size.

#include "geometry/Geometry.h"
#include "geometry/Map.h"
#include "hydrofile/HydroIntegration.h"

namespace tidra::test {

struct ModelFields {
    Array2D<float> Level;
    Array3D<double> FluxX, FluxY, Discharge;
    Array3D<int> FacesU, FacesV;
    Array3DView<const int> ViewU, ViewV;  // the model's compute-face references

    explicit ModelFields(const Size3D& s) {
        Level.Allocate(BoundsOf(Size2D{s.ILB, s.IUB, s.JLB, s.JUB}), 0.0f);
        for (auto* a : {&FluxX, &FluxY, &Discharge}) a->Allocate(BoundsOf(s), 0.0);
        for (auto* a : {&FacesU, &FacesV}) a->Allocate(BoundsOf(s), 0);
        ViewU = FacesU;
        ViewV = FacesV;
    }
    // Values of step t that name the step and the cell; faces open on even i + j.
    void Fill(int t) {
        const auto& b = FluxX.GetBounds();
        for (int k = b.Lower[2]; k <= b.Upper[2]; ++k)
            for (int j = b.Lower[1]; j <= b.Upper[1]; ++j)
                for (int i = b.Lower[0]; i <= b.Upper[0]; ++i) {
                    Level(i, j) = static_cast<float>(t) + 0.01f * static_cast<float>(i * 10 + j);
                    FluxX(i, j, k) = 1000.0 * t + 100.0 * i + 10.0 * j + k + 0.5;
                    FluxY(i, j, k) = -(1000.0 * t + 100.0 * i + 10.0 * j + k) - 0.25;
                    Discharge(i, j, k) = 0.001 * t + i + j;
                    FacesU(i, j, k) = (i + j) % 2 == 0 ? 1 : 0;
                    FacesV(i, j, k) = (i + j + t) % 2 == 0 ? 1 : 0;
                }
    }
};

class HydrodynamicFileModelTest : public TempDirTest {
protected:
    void TearDown() override {
        for (int unit : platform::ConnectedUnits()) platform::CloseUnit(unit);
        Destroy();
        TempDirTest::TearDown();
    }

    // The model on a bathymetry file, with the given sigma layers and clock.
    void Build(const BathymetryFile& bathymetry, int layers = 1, float dt = 600.0f, float span = 7200.0f,
               const std::string& name = "bathymetry.dat") {
        WriteFile(name, bathymetry.Text());
        BuildFrom(name, layers, dt, span);
    }
    // The model on a bathymetry file that exists.
    void BuildFrom(const std::string& name, int layers = 1, float dt = 600.0f, float span = 7200.0f) {
        int stat = -1;
        ModuleBathymetry::STARTBATIM(Bathymetry, Bathymetry, name, std::nullopt, std::nullopt, &stat);
        ASSERT_EQ(stat, 0);
        std::string thickness;
        for (int k = 0; k < layers; ++k) thickness += " " + std::to_string(1.0 / layers);
        WriteFile("domain.dat", "<begindomain>\nID : 1\nTYPE : SIGMA\nLAYERS : " + std::to_string(layers) +
                                    "\nLAYERTHICKNESS :" + thickness + "\nDOMAINDEPTH : -99\n<enddomain>\n");
        ModuleTime::StartComputeTime1(Clock, Clock, Begin, ModuleTime::TimePlusSeconds(Begin, span), dt, 1.0f, false,
                                      &stat);
        ModuleHorizontalGrid::ConstructHorizontalGrid(Grid, Grid, Bathymetry, &stat);
        ModuleHorizontalMap::ConstructHorizontalMap(HMap, HMap, Bathymetry, Begin, &stat);
        ModuleGeometry::ConstructGeometry(Geometry, Geometry, Bathymetry, Grid, HMap, Begin, "domain.dat", &stat);
        ModuleMap::ConstructMap(Map, Map, Geometry, Bathymetry, Grid, HMap, Clock, &stat);
        ASSERT_EQ(stat, 0);
        Size = Geometry->Size;
        WorkSize = Geometry->WorkSize;
        // Every cell of a water column is a water point and open.
        const Size3D& w = WorkSize;
        for (int k = w.KLB; k <= w.KUB; ++k)
            for (int j = w.JLB; j <= w.JUB; ++j)
                for (int i = w.ILB; i <= w.IUB; ++i) {
                    const int water = HMap->WaterPoints2D(i, j);
                    Map->WaterPoints3D(i, j, k) = water;
                    Map->OpenPoints3D(i, j, k) = water;
                }
    }
    void Destroy() {
        if (Map) ModuleMap::KillMap(Map);
        if (Geometry) ModuleGeometry::KillGeometry(Geometry);
        if (HMap) ModuleHorizontalMap::KillHorizontalMap(HMap);
        if (Grid) ModuleHorizontalGrid::KillHorizontalGrid(Grid);
        if (Bathymetry) ModuleBathymetry::DeassociateObjBathymetry(Bathymetry);
        if (Clock) ModuleTime::KillComputeTime(Clock);
    }
    // The user counts of the six model objects.
    std::vector<int> Users() const {
        return {Clock->Header.Users, Bathymetry->Header.Users, Grid->Header.Users,
                HMap->Header.Users,  Geometry->Header.Users,   Map->Header.Users};
    }
    // "nomfich.dat" and the data file.
    void Options(const std::string& body) {
        WriteFile("nomfich.dat", "IN_HYDRO_FILE : hydro.dat\n");
        WriteFile("hydro.dat", body);
    }
    void Start(HF::HydrodynamicFileHandle& h, int mode, ModelFields& f) {
        int stat = -1;
        HF::StartHydrodynamicFile(h, h, Bathymetry, Grid, Geometry, Map, HMap, Clock, mode, f.Level, f.FluxX, f.FluxY,
                                  f.Discharge, f.ViewU, f.ViewV, &stat);
        EXPECT_EQ(stat, 0);
    }
    // One recorded step at Begin + seconds.
    int Record(HF::HydrodynamicFileHandle h, const ModelFields& f, float seconds) {
        const ModuleTime::DateTime t = ModuleTime::TimePlusSeconds(Begin, seconds);
        int stat = -1;
        HF::ModifyHydrodynamicFileOutput(h, f.Level, f.FluxX, f.FluxY, f.Discharge, f.FacesU, f.FacesV, &t, &stat);
        return stat;
    }

    ModuleTime::DateTime Begin = Date(2005, 3, 1);
    ModuleTime::ComputeTimeHandle Clock = nullptr;
    ModuleBathymetry::BathymetryHandle Bathymetry = nullptr;
    ModuleHorizontalGrid::HorizontalGridHandle Grid = nullptr;
    ModuleHorizontalMap::HorizontalMapHandle HMap = nullptr;
    ModuleGeometry::GeometryHandle Geometry = nullptr;
    ModuleMap::MapHandle Map = nullptr;
    Size3D Size, WorkSize;
};

}  // namespace tidra::test
