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

    // Opens a reader on its file and reads the header (no playback set-up).
    void OpenForReading(HF::HydrodynamicFileObject& o) {
        HF::AllocateVariablesInput(o);
        int stat = -1;
        ModuleEnterData::UnitsManager(o.InputUnit, 1, &stat);
        ASSERT_TRUE(platform::OpenUnit(o.InputUnit, TrimRight(o.IN_FIELD), platform::FileStatus::Old,
                                       platform::FileAction::Read, false, platform::FileForm::Unformatted));
        HF::ReadHeader(o);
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
