// The block file byte for byte, its reader on good, mismatched, truncated and
// failing files, the block arrays and the block store.
#include "HydrodynamicFileFixture.h"

#include "foundation/Allocate.h"

#include <cmath>
#include <filesystem>

inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;

using ModuleHydrodynamicFileFormat = HydrodynamicFileTest;
using ModuleHydrodynamicFileArrays = HydrodynamicFileTest;

// Byte counts of a header and one block on the 2 x 3 one-layer grid.
struct SizeCase {
    int Version;
    bool Dry;
    std::size_t Header, Block;
    std::size_t FieldRecords;  // records of one field section
};

TEST_F(ModuleHydrodynamicFileFormat, HeaderAndBlockByteCountsAndRecordOrder) {
    const SizeCase cases[] = {
        {1, false, 720, 700, 46},
        {1, true, 720, 700, 46},  // version 1 holds every element, dry or not
        {2, false, 792, 700, 46},
        {2, true, 708, 616, 40},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "version " << c.Version << (c.Dry ? " dry" : " wet"));
        WriteFileOf("h.hyd", c.Version, c.Dry, 3600.0f, 2);
        const std::string bytes = ReadFile("h.hyd");
        EXPECT_EQ(bytes.size(), c.Header + 2 * c.Block);

        const std::vector<std::string> r = RecordsOf(bytes);
        const std::size_t points = c.Version > 1 ? 6 : 0;
        ASSERT_EQ(r.size(), 3 + points + c.FieldRecords + 2 * (c.FieldRecords + 3));
        EXPECT_EQ(ValueOf<float>(r[0]), 3600.0f);
        ASSERT_EQ(r[1].size(), 24u);
        float begin[6];
        std::memcpy(begin, r[1].data(), 24);
        EXPECT_EQ(std::vector<float>(begin, begin + 6), (std::vector<float>{2003, 1, 1, 0, 0, 0}));
        // Water points, j outer and i inner.
        std::vector<int> map;
        for (std::size_t n = 0; n < points; ++n) map.push_back(ValueOf<int>(r[3 + n]));
        if (points) {
            EXPECT_EQ(map, (std::vector<int>{1, 1, c.Dry ? 0 : 1, 1, 1, 1}));
        }

        // The second block: marks, stamp and the levels in file order.
        const std::size_t block2 = 3 + points + c.FieldRecords + c.FieldRecords + 3;
        EXPECT_EQ(ValueOf<int>(r[block2]), 456);
        float stamp[6];
        std::memcpy(stamp, r[block2 + 1].data(), 24);
        EXPECT_EQ(stamp[3], 2.0f);  // 02:00
        EXPECT_EQ(ValueOf<int>(r[block2 + 2 + c.FieldRecords]), 654);
        std::vector<float> levels;
        for (int j = 1; j <= 3; ++j)
            for (int i = 1; i <= 2; ++i)
                if (!(c.Dry && c.Version == 2 && i == 1 && j == 2)) levels.push_back(LevelOf(2, i, j));
        for (std::size_t n = 0; n < levels.size(); ++n)
            EXPECT_EQ(ValueOf<float>(r[block2 + 2 + n]), levels[n]) << "level " << n;
        // The X fluxes follow: 8-byte records; with the dry cell, face j = 2 of
        // row 1 is missing and face j = 3 of row 1 is there.
        const std::size_t fx = block2 + 2 + levels.size();
        std::vector<double> fluxes;
        for (int j = 1; j <= 4; ++j)
            for (int i = 1; i <= 2; ++i)
                if (!(c.Dry && c.Version == 2 && i == 1 && j == 2)) fluxes.push_back(FluxOf(2, 2, i, j, 1));
        for (std::size_t n = 0; n < fluxes.size(); ++n) EXPECT_EQ(ValueOf<double>(r[fx + n]), fluxes[n]);
    }
}

TEST_F(ModuleHydrodynamicFileFormat, VersionsReadBackBitIdenticalAndAbsentElementsKeepTheirStart) {
    for (int version : {1, 2}) {
        SCOPED_TRACE(version);
        WriteFileOf("h.hyd", version, true, 3600.0f, 2);
        HF::HydrodynamicFileObject o = Reader("h.hyd", version, true);
        OpenForReading(o);
        EXPECT_EQ(o.FileDT, 3600.0f);
        EXPECT_EQ(o.FileBeginTime, Date(2003, 1, 1));
        EXPECT_EQ(o.FileEndTime, Date(2003, 1, 1, 2));
        HF::ReadsBlock(o);
        HF::ReadsBlock(o);
        const ModelBlock header(0), block2(2);
        const Size3D w = HFWorkSize();
        for (int j = w.JLB; j <= w.JUB + 1; ++j)
            for (int i = w.ILB; i <= w.IUB + 1; ++i) {
                const bool cell = i <= w.IUB && j <= w.JUB;
                const bool absent = version == 2 && i == 1 && j == 2;
                // X faces run to JUB + 1, Y faces to IUB + 1.
                const bool xFace = i <= w.IUB, yFace = j <= w.JUB;
                const bool xAbsent = version == 2 && i == 1 && j == 2;
                const bool yAbsent = version == 2 && std::min(i, 2) == 1 && j == 2;
                if (cell) {
                    EXPECT_EQ(o.InitialWaterLevel(i, j), absent ? NullReal : header.Level(i, j));
                    EXPECT_EQ(o.WaterLevel(i, j), absent ? NullReal : block2.Level(i, j));
                    EXPECT_EQ(o.DischargeFlow(i, j, 1), absent ? 0.0 : block2.Discharge(i, j, 1));
                    EXPECT_EQ(o.FileWaterPoints2D(i, j), version == 2 ? (absent ? 0 : 1) : 0);
                }
                if (xFace) {
                    EXPECT_EQ(o.WaterFluxX(i, j, 1), xAbsent ? 0.0 : block2.FluxX(i, j, 1)) << i << "," << j;
                    EXPECT_EQ(o.ComputeFacesU(i, j, 1), xAbsent ? 0 : block2.FacesU(i, j, 1));
                }
                if (yFace) {
                    EXPECT_EQ(o.WaterFluxY(i, j, 1), yAbsent ? 0.0 : block2.FluxY(i, j, 1)) << i << "," << j;
                    EXPECT_EQ(o.ComputeFacesV(i, j, 1), yAbsent ? 0 : block2.FacesV(i, j, 1));
                    EXPECT_EQ(o.InitialComputeFacesV(i, j, 1), yAbsent ? 0 : header.FacesV(i, j, 1));
                }
            }
        // The frame outside the domain and its faces stays at the start values.
        EXPECT_EQ(o.WaterLevel(0, 0), NullReal);
        EXPECT_EQ(o.WaterFluxX(0, 1, 1), 0.0);
        EXPECT_EQ(o.WaterFluxX(1, 1, 0), 0.0);
        // A block past the end.
        EXPECT_STOP(HF::ReadsBlock(o), "ReadsBlock - ModuleHydrodynamicFile - ERR01");
        // Reading the header again leaves the file before block 1.
        HF::ReadHeader(o);
        HF::ReadsBlock(o);
        EXPECT_EQ(o.WaterLevel(2, 3), LevelOf(1, 2, 3));
        platform::CloseUnit(o.InputUnit);
    }
}

TEST_F(ModuleHydrodynamicFileFormat, MismatchedVersionsAndCorruptMarksStop) {
    WriteFileOf("v2.hyd", 2, false, 3600.0f, 1);
    {
        HF::HydrodynamicFileObject o = Reader("v2.hyd", 1, false);
        EXPECT_STOP(OpenForReading(o), "ReadHeader - ModuleHydrodynamicFile - ERR07.");
        platform::CloseUnit(o.InputUnit);
    }
    // A wrong end mark: the last record of the file.
    std::string bytes = ReadFile("v2.hyd");
    const int wrong = 655;
    std::memcpy(bytes.data() + bytes.size() - 8, &wrong, 4);
    WriteFile("bad-end.hyd", bytes);
    {
        HF::HydrodynamicFileObject o = Reader("bad-end.hyd", 2, false);
        OpenForReading(o);
        EXPECT_STOP(HF::ReadsBlock(o), "ReadsBlock - ModuleHydrodynamicFile - ERR02");
        platform::CloseUnit(o.InputUnit);
    }
    // A version-1 file read as version 2 takes its levels for water points,
    // none of them 1: the header selects nothing and the first block mark
    // meets a flux.
    WriteFileOf("v1.hyd", 1, false, 3600.0f, 1);
    {
        HF::HydrodynamicFileObject o = Reader("v1.hyd", 2, false);
        OpenForReading(o);
        EXPECT_STOP(HF::ReadsBlock(o), "ReadsBlock - ModuleHydrodynamicFile - ERR01");
        platform::CloseUnit(o.InputUnit);
    }
}

// Every cut of a file, and a length field made huge, ends in one of the
// reader's own stops: nothing read past the data, nothing allocated from it.
TEST_F(ModuleHydrodynamicFileFormat, TruncatedOrHostileFilesStopCleanly) {
    WriteFileOf("whole.hyd", 2, true, 3600.0f, 2);
    const std::string whole = ReadFile("whole.hyd");
    std::vector<std::string> cases;
    for (std::size_t cut = 0; cut < whole.size(); cut += 3) cases.push_back(whole.substr(0, cut));
    std::string huge = whole;
    const std::int32_t big = 0x7ffffff0;
    std::memcpy(huge.data() + 708 + 12, &big, 4);  // the second block's time record
    cases.push_back(huge);
    for (std::size_t n = 0; n < cases.size(); ++n) {
        WriteFile("cut.hyd", cases[n]);
        HF::HydrodynamicFileObject o = Reader("cut.hyd", 2, true);
        bool stopped = false;
        try {
            OpenForReading(o);
            for (int b = 0; b < 3; ++b) HF::ReadsBlock(o);
        } catch (const StopError& e) {
            stopped = true;
            const std::string t = e.Text();
            EXPECT_TRUE(t.rfind("ReadHeader - ModuleHydrodynamicFile - ERR", 0) == 0 ||
                        t.rfind("ReadsBlock - ModuleHydrodynamicFile - ERR0", 0) == 0)
                << t;
        }
        EXPECT_TRUE(stopped) << "case " << n;
        platform::CloseUnit(o.InputUnit);
    }
}

// A file the disk refuses (/dev/full) stops naming it, the system's reason and
// what the file holds; one that cannot be made stops with its text.
TEST_F(ModuleHydrodynamicFileFormat, WriteFailuresStopNamingTheFileAndTheReason) {
    Run(Begin, Date(2003, 1, 2), 3600.0f);
    HF::HydrodynamicFileObject o = HF::DefaultHydrodynamicFile();
    o.OUT_FIELD = "/dev/full";
    o.DT_HYDROFILE = 3600.0f;
    o.WindowWorkSize = HFWorkSize();
    o.ObjTime = Clock;
    o.ObjHorizontalMap = WetMap;
    const ModelBlock m(0);
    const HF::BlockFields fields = m.Fields();
    EXPECT_STOP(HF::WriteHeader(o, &fields), "Cannot write /dev/full: No space left on device. The file holds no block.");
    // The map lent for the header went back while the stop unwound.
    EXPECT_EQ(WetMap->Header.Readers, 0);
    platform::CloseUnit(o.OutputUnit);

    o.OUT_FIELD = "none/such/dir/h.hyd";
    EXPECT_FATAL_REPORT(HF::WriteHeader(o, &fields), "WriteHeader - ModuleHydrodynamicFile - ERR02");

    // A block whose unit refuses it.
    o.OUT_FIELD = "good.hyd";
    HF::WriteHeader(o, &fields);
    platform::CloseUnit(o.OutputUnit);
    ASSERT_TRUE(platform::OpenUnit(o.OutputUnit, "/dev/full", platform::FileStatus::Old, platform::FileAction::Write,
                                   false, platform::FileForm::Unformatted));
    ModelBlock b(1);
    o.OutWaterLevel = b.Level;
    o.OutWaterFluxX = b.FluxX;
    o.OutWaterFluxY = b.FluxY;
    o.OutDischargeFlow = b.Discharge;
    o.OutComputeFacesU = b.FacesU;
    o.OutComputeFacesV = b.FacesV;
    o.CurrentTime = Date(2003, 1, 1, 1);
    EXPECT_STOP(HF::WriteBlock(o), "Cannot write /dev/full: No space left on device. The file holds the blocks "
                                   "written before this one.");
    EXPECT_EQ(WetMap->Header.Readers, 0);
}

TEST_F(ModuleHydrodynamicFileFormat, IntegratedBlockIsWrittenOverItsOwnGridAndMap) {
    Run(Begin, Date(2003, 1, 2), 3600.0f);
    HF::HydrodynamicFileObject o = HF::DefaultHydrodynamicFile();
    o.OUT_FIELD = "int.hyd";
    o.DT_HYDROFILE = 3600.0f;
    o.SPACE_INTEGRATION = true;
    o.IntegratedSize = Size3D{0, 2, 0, 3, 0, 2};
    o.IntegratedWorkSize = Size3D{1, 1, 1, 2, 1, 1};
    o.ObjTime = Clock;
    HF::AllocateVariablesOutput(o);
    o.IntegratedWaterPoints2D(1, 1) = 1;  // (1, 2) is land
    HF::WriteHeader(o, nullptr);
    HF::WriteBlock(o);
    platform::CloseUnit(o.OutputUnit);
    const std::vector<std::string> r = RecordsOf(ReadFile("int.hyd"));
    // Header: 3 records, 2 points and fields of 1, 1, 2, 1, 1, 2 elements (the
    // X faces j = 2 and j = 3 both belong to the land cell at JUB).
    const std::size_t fields = 1 + 1 + 2 + 1 + 1 + 2;
    EXPECT_EQ(r.size(), 3 + 2 + fields + (fields + 3));
    EXPECT_EQ(ValueOf<float>(r[5]), NullReal);
}

// ---------------------------------------------------------------------------
// Arrays.

TEST_F(ModuleHydrodynamicFileArrays, InputArraysStartAtTheirFillsOverSize) {
    HF::HydrodynamicFileObject o = Reader("x", 2, false);
    HF::AllocateVariablesInput(o);
    EXPECT_EQ(o.WaterLevel.GetBounds(), BoundsOf(Size2D{0, 3, 0, 4}));
    EXPECT_EQ(o.WaterFluxY.GetBounds(), BoundsOf(HFSize()));
    EXPECT_EQ(o.InitialWaterLevel(3, 4), -9899999475269632.0f);
    EXPECT_EQ(o.WaterLevel(0, 0), NullReal);
    for (const Array3D<double>* a : {&o.WaterFluxX, &o.WaterFluxY, &o.DischargeFlow, &o.InitialWaterFluxX,
                                     &o.InitialWaterFluxY, &o.InitialDischargeFlow})
        for (std::size_t n = 0; n < a->Size(); ++n) ASSERT_EQ(a->Data()[n], 0.0);
    for (const Array3D<int>* a :
         {&o.ComputeFacesU, &o.ComputeFacesV, &o.InitialComputeFacesU, &o.InitialComputeFacesV})
        EXPECT_EQ(std::count(a->Data(), a->Data() + a->Size(), 0), static_cast<long>(a->Size()));
    EXPECT_EQ(o.FileWaterPoints2D(2, 3), 0);

    ScopedAllocationCap cap(64);
    EXPECT_STOP(HF::AllocateVariablesInput(o), "AllocateVariablesInput - ModuleHydrodynamicFile - ERR01.");
}

TEST_F(ModuleHydrodynamicFileArrays, OutputArraysOnlyWithSpaceIntegration) {
    HF::HydrodynamicFileObject o = HF::DefaultHydrodynamicFile();
    o.IntegratedSize = Size3D{0, 3, 0, 4, 0, 2};
    HF::AllocateVariablesOutput(o);
    EXPECT_FALSE(o.IntegratedWaterLevel.Allocated());
    EXPECT_FALSE(o.IntegrationRowStart.Allocated());

    o.SPACE_INTEGRATION = true;
    HF::AllocateVariablesOutput(o);
    EXPECT_EQ(o.IntegrationRowStart.GetBounds(), (Bounds<1>{{0}, {3}}));
    EXPECT_EQ(o.IntegrationColumnStart.GetBounds(), (Bounds<1>{{0}, {4}}));
    EXPECT_EQ(o.IntegrationRowStart(2), -999999);
    EXPECT_EQ(o.IntegrationColumnStart(4), -999999);
    EXPECT_EQ(o.IntegratedBathymetry(1, 1), NullReal);
    EXPECT_EQ(o.IntegratedWaterLevel(3, 4), NullReal);
    EXPECT_EQ(o.IntegratedWaterFluxX(0, 0, 0), -9899999475269632.0);
    EXPECT_EQ(o.IntegratedDischargeFlow(3, 4, 2), -9899999475269632.0);
    EXPECT_EQ(o.IntegratedComputeFacesV(1, 1, 1), 0);
    EXPECT_EQ(o.IntegratedWaterPoints2D(1, 1), 0);

    ScopedAllocationCap cap(32);
    EXPECT_STOP(HF::AllocateVariablesOutput(o), "AllocateVariablesOutput - ModuleHydrodynamicFile - ERR08a.");
}

TEST_F(ModuleHydrodynamicFileArrays, StoreHoldsTheHeaderAndTheBlocksARunReads) {
    // A one-day file at 3600 s: a one-day run stores 24 blocks after the
    // header (N = 25); a run of no length stores the header alone (N = 1).
    WriteFileOf("day.hyd", 2, true, 3600.0f, 24);
    struct Case {
        float RunHours;
        std::size_t Stored;
    };
    for (const Case c : {Case{24.0f, 25}, Case{23.5f, 25}, Case{0.0f, 1}, Case{48.0f, 25}}) {
        SCOPED_TRACE(c.RunHours);
        Run(Begin, MT::TimePlusSeconds(Begin, c.RunHours * 3600.0f), 3600.0f);
        HF::HydrodynamicFileObject o = Reader("day.hyd", 2, true, HF::BeginEnd_type, true);
        OpenForReading(o);
        HF::StartEncoding(o);
        EXPECT_EQ(o.StoredBlocks.size(), c.Stored);
        EXPECT_EQ(o.CurrentStoredBlock, 2);
        // Entries hold the elements the file holds: 5 levels with the dry cell.
        EXPECT_EQ(o.StoredBlocks[0].WaterLevel.size(), 5u);
        EXPECT_EQ(o.StoredBlocks[0].WaterFluxY.size(), 8u);
        EXPECT_EQ(o.StoredBlocks.back().WaterLevel[0], LevelOf(static_cast<int>(c.Stored) - 1, 1, 1));
        platform::CloseUnit(o.InputUnit);
    }
    // A clock that ends before it begins leaves no block to store.
    Run(Begin, MT::TimePlusSeconds(Begin, -7200.0f), 3600.0f);
    HF::HydrodynamicFileObject o = Reader("day.hyd", 2, true, HF::BeginEnd_type, true);
    OpenForReading(o);
    EXPECT_FATAL_REPORT(HF::StartEncoding(o), "StartEncoding - ModuleHydrodynamicFile - ERR02");
    o.ObjTime = nullptr;
    EXPECT_STOP(HF::StartEncoding(o), "StartEncoding - ModuleHydrodynamicFile - ERR01");
}

TEST_F(ModuleHydrodynamicFileArrays, M2StoreKeepsOneCycleAndAPartBlockStops) {
    WriteFileOf("m2.hyd", 2, false, 3600.0f, 14);
    HF::HydrodynamicFileObject o = Reader("m2.hyd", 2, false, HF::M2_Tide_type, true);
    OpenForReading(o);
    HF::StartEncoding(o);
    EXPECT_EQ(o.StoredBlocks.size(), 14u);  // header and blocks 1 to 13
    platform::CloseUnit(o.InputUnit);

    // A file cut inside its third block.
    const std::string bytes = ReadFile("m2.hyd");
    WriteFile("part.hyd", bytes.substr(0, 792 + 2 * 700 + 100));
    HF::HydrodynamicFileObject p = Reader("part.hyd", 2, false, HF::M2_Tide_type, true);
    OpenForReading(p);
    EXPECT_STOP(HF::StartEncoding(p), "ReadsBlock - ModuleHydrodynamicFile - ERR03");
}

}  // namespace
