// The final particle file and its reading as the initial file of the next
// run, with the oil state of oil origins; the hand-over of the old origins to
// the origins with OLD on.
#include "LagrangianOilFixture.h"

#include "foundation/Allocate.h"
#include "foundation/EnterDataInstance.h"
#include "particles/ParticleSteps.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;

std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
void PutBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}
// One framed record of the bytes given.
std::string Record(const void* data, std::size_t count) {
    const auto n = static_cast<std::int32_t>(count);
    std::string r(reinterpret_cast<const char*>(&n), 4);
    r.append(static_cast<const char*>(data), count);
    r.append(reinterpret_cast<const char*>(&n), 4);
    return r;
}
std::string Int(std::int32_t v) { return Record(&v, 4); }
std::string Text(const std::string& v) { return Record(CutPad(v, 128).data(), 128); }

class ModuleLagrangianFinalFile : public LagrangianOilTest {
protected:
    void SetUp() override {
        LagrangianOilTest::SetUp();
        Me.Files.Final = "final.ptf";
        Me.Files.Initial = "final.ptf";
        // A data file without old origins (the oil blocks of the old origins are none).
        WriteFile("none.dat", "DT_PARTIC : 600\n");
        int stat = -1;
        ModuleEnterData::ConstructEnterData("none.dat", Me.ObjEnterData, nullptr, 1, &stat);
    }
    void TearDown() override {
        while (Me.FirstOldOrigin) LG::DeleteOrigin(Me.FirstOldOrigin, Me.FirstOldOrigin, Me.nOldOrigins);
        LagrangianOilTest::TearDown();
    }
    void Carry(LG::Origin& o, const std::string& name) {
        LG::OriginProperty* p = nullptr;
        LG::AllocateNewProperty(p);
        p->Name = name;
        LG::InsertPropertyToList(Me, o, p, true);
    }
    // A particle whose every saved field differs.
    LG::Particle& Full(LG::Origin& o, float seed) {
        LG::Particle& p = AddParticle(o, Centre(2, 3, 2), seed);
        p.VolumeEmitted = seed + 0.5f;
        p.VolumeIncrement = seed - 0.25f;
        p.VolumeOil = seed / 3.0f;
        for (int n = 1; n <= o.nProperties; ++n) {
            p.Concentration(n) = seed * static_cast<float>(n);
            p.Mass(n) = seed / static_cast<float>(n);
        }
        p.RandomTimeX = 1.5f;
        p.RandomU = -0.125f;
        p.RandomW = 0.375f;
        return p;
    }
    // The old origins become the origins of the instance.
    void TakeOldOrigins() {
        Clear();
        Me.FirstOrigin = Me.FirstOldOrigin;
        Me.nOrigins = Me.nOldOrigins;
        Me.FirstOldOrigin = nullptr;
        Me.nOldOrigins = 0;
    }
};

TEST_F(ModuleLagrangianFinalFile, AnInstanceWithoutOrigins) {
    LG::WriteFinalPartic(Me);
    EXPECT_EQ(Bytes("final.ptf"), std::string("\x04\0\0\0\0\0\0\0\x04\0\0\0", 12));
    LG::ReadFinalPartic(Me);
    EXPECT_EQ(Me.FirstOldOrigin, nullptr);
    EXPECT_EQ(Me.nOldOrigins, 0);
}

TEST_F(ModuleLagrangianFinalFile, WriteThenReadIsBitIdentical) {
    LG::Origin& plain = AddOrigin(1, 2);
    Carry(plain, "age");
    Carry(plain, "oxygen");
    Full(plain, 2.0f);
    Full(plain, 3.0f);
    LG::Origin& oil = AddOilOrigin("OIL_EVAPORATION : 1\n");
    Carry(oil, "oil");
    Full(oil, 5.0f).Beached = true;
    oil.Oil.GridThickness(2, 3) = 0.25f;
    LG::Origin& bare = AddOrigin(1, 2);  // no property: empty arrays
    Full(bare, 7.0f);
    Full(bare, 8.0f);
    plain.ID = 1;
    oil.ID = 2;
    bare.ID = 3;
    int stat = -1;
    ModuleOil::OilActiveProcesses(oil.ObjOil, oil.Oil.GridThickness, 15.0f, 1025.0f, 100.0f, 600.0f, 1000.0f, &stat);
    LG::WriteFinalPartic(Me);
    const std::string first = Bytes("final.ptf");

    LG::ReadFinalPartic(Me);
    ASSERT_EQ(Me.nOldOrigins, 3);
    const LG::Origin& readOil = *Me.FirstOldOrigin->Next;
    EXPECT_TRUE(readOil.Old);
    EXPECT_TRUE(readOil.State.Oil);
    EXPECT_FALSE(Me.FirstOldOrigin->State.WQM);  // switches are not set by the reading
    ASSERT_NE(readOil.ObjOil, nullptr);
    EXPECT_NE(readOil.ObjOil, oil.ObjOil);
    EXPECT_EQ(readOil.ObjOil->VolInic, 100.0f);
    EXPECT_TRUE(readOil.FirstPartic->Beached);
    EXPECT_EQ(readOil.Oil.GridThickness(2, 3), 0.25f);
    const LG::Origin& readBare = *readOil.Next;
    EXPECT_EQ(readBare.nParticle, 2);
    EXPECT_FALSE(readBare.FirstPartic->Concentration.Allocated());
    EXPECT_FALSE(readBare.FirstPartic->Mass.Allocated());

    TakeOldOrigins();
    Me.Files.Final = "again.ptf";
    LG::WriteFinalPartic(Me);
    EXPECT_EQ(Bytes("again.ptf"), first);
}

// A final file the disk refuses (here a limit on the file size) stops naming
// it and the reason; the file there before keeps its bytes, no part of the
// new one is left.
TEST_F(ModuleLagrangianFinalFile, AFileTheDiskRefusesKeepsTheOneBefore) {
    LG::Origin& oil = AddOilOrigin();
    Carry(oil, "oil");
    LG::WriteFinalPartic(Me);
    const std::string before = Bytes("final.ptf");
    Full(AddOrigin(1, 2), 2.0f);
    {
        FileSizeLimit limit(64);
        EXPECT_STOP(LG::WriteFinalPartic(Me), "Cannot write " + (std::filesystem::current_path() / "final.ptf").string() +
                                                  ": File too large. The final file there before is kept as it was; "
                                                  "the result files of this run are whole.");
    }
    EXPECT_EQ(Bytes("final.ptf"), before);
    for (const auto& entry : std::filesystem::directory_iterator("."))
        EXPECT_EQ(entry.path().filename().string().find("final.ptf."), std::string::npos) << entry.path();
}

TEST_F(ModuleLagrangianFinalFile, OilRecordsAndIdentifiers) {
    LG::Origin& oil = AddOilOrigin();
    Carry(oil, "oil");
    oil.ID = 4;
    oil.Name = "spill";
    LG::Origin& plain = AddOrigin(1, 2);
    plain.ID = 7;
    LG::WriteFinalPartic(Me);
    const std::string bytes = Bytes("final.ptf");
    // Count, name, four header values, then the grid over the Size rows and columns.
    std::int32_t length = 0;
    std::memcpy(&length, bytes.data() + 12 + 136 + 4 * 12, 4);
    EXPECT_EQ(length, 6 * 7 * 4);
    // The non-oil origin: its five header records and nothing else.
    const std::size_t tail = 136 + 4 * 12;
    EXPECT_EQ(bytes.substr(bytes.size() - tail), Text("origin 2") + Int(7) + Int(0) + Int(0) + Int(0));
    LG::ReadFinalPartic(Me);
    ASSERT_EQ(Me.nOldOrigins, 2);
    EXPECT_EQ(Me.FirstOldOrigin->ID, 1);
    EXPECT_EQ(Me.FirstOldOrigin->Next->ID, 2);
    EXPECT_EQ(Me.FirstOldOrigin->Name, "spill");
}

TEST_F(ModuleLagrangianFinalFile, EveryReadingCheckHasItsText) {
    const std::string header = Text("a") + Int(1) + Int(0);  // a non-oil origin
    struct Case {
        std::string Bytes, Line, Stop;
    };
    const std::string err02 = "ReadFinalPartic - ModuleLagrangian - ERR02";
    const Case cases[] = {
        {"", " Initial particle file: end of file\n", err02},
        {Int(1) + header + Int(-1), " Initial particle file: invalid count -1\n", err02},
        {Int(-3), " Initial particle file: invalid count -3\n", err02},
        {Int(1) + Text("a") + Record("\1\0\0\0\0\0\0\0", 8), " Initial particle file: 8 bytes found, 4 expected\n",
         err02},
        {Int(1) + header + Int(0) + Int(1) + std::string("\x80\0\0\0ab", 6),
         " Initial particle file: 2 bytes found, 128 expected\n", err02},
        // A grid of other ranges than the reading run's.
        {Int(1) + Text("a") + Int(1) + Int(-1) + Int(0) + Int(0) + Record(std::string(4 * 5 * 6, '\0').data(), 120),
         " Initial particle file: 120 bytes found, 168 expected\n", err02},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Line);
        PutBytes("final.ptf", c.Bytes);
        CaptureOutput out;
        EXPECT_STOP(LG::ReadFinalPartic(Me), c.Stop);
        EXPECT_EQ(out.Out(), c.Line);
        while (Me.FirstOldOrigin) LG::DeleteOrigin(Me.FirstOldOrigin, Me.FirstOldOrigin, Me.nOldOrigins);
    }
    // A count too large for memory.
    PutBytes("final.ptf", Int(1) + header + Int(1) + Int(1 << 30));
    {
        ScopedAllocationCap cap(1 << 20);
        EXPECT_STOP(LG::ReadFinalPartic(Me), "ReadFinalPartic - ModuleLagrangian - ERR05");
    }
    // No file.
    Me.Files.Initial = "missing.ptf";
    CaptureOutput out;
    EXPECT_STOP(LG::ReadFinalPartic(Me), "ReadFinalPartic - ModuleLagrangian - ERR03");
    EXPECT_EQ(out.Out(), " Initial particle file not found : missing.ptf\n");
}

TEST_F(ModuleLagrangianFinalFile, AParticleOutsideTheGridIsRefused) {
    // The step indexes the fields with a particle's cell, so a file whose
    // cells lie outside this run's domain stops the reading.
    LG::Origin& o = AddOrigin(1, 2);
    for (const auto& [i, j, k] : {std::tuple{99, 3, 2}, std::tuple{2, 0, 2}, std::tuple{2, 3, 40}}) {
        SCOPED_TRACE(i * 10000 + j * 100 + k);
        LG::Particle& p = Full(o, 2.0f);
        p.Position.I = i;
        p.Position.J = j;
        p.Position.K = k;
        LG::WriteFinalPartic(Me);
        CaptureOutput out;
        EXPECT_STOP(LG::ReadFinalPartic(Me), "ReadFinalPartic - ModuleLagrangian - ERR02");
        const std::string cell = std::to_string(i) + " " + std::to_string(j) + " " + std::to_string(k);
        EXPECT_EQ(out.Out(), " Initial particle file: particle " + std::to_string(p.ID) + " lies outside the grid, cell " +
                                 cell + "\n"
                                 // the file, the key that named it and this run's cells
                                 " Initial particle file final.ptf, named by PARTIC_INI, does not fit this run's grid: "
                                 "its particle " + std::to_string(p.ID) + " of origin origin 1 lies in cell " + cell +
                                 ", outside the cells 1 to 4 x 1 to 5 x 1 to 3 (I x J x K)\n");
        while (Me.FirstOldOrigin) LG::DeleteOrigin(Me.FirstOldOrigin, Me.FirstOldOrigin, Me.nOldOrigins);
        p.Position = Centre(2, 3, 2);
    }
}

// A value the step cannot compute with stops the reading with the file, the
// particle and what is wrong: a non-finite position, volume, concentration or
// mass, or fractional cell coordinates beyond the grid.
TEST_F(ModuleLagrangianFinalFile, AParticleThatIsNotANumberIsRefused) {
    constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        std::function<void(LG::Particle&)> Spoil;
        std::string What;
    };
    const std::vector<Case> cases = {
        {[](LG::Particle& p) { p.Position.Z = NaN; }, "holds a non-finite Z"},
        {[](LG::Particle& p) { p.Position.X = std::numeric_limits<float>::infinity(); }, "holds a non-finite X"},
        {[](LG::Particle& p) { p.Volume = NaN; }, "holds a non-finite volume"},
        {[](LG::Particle& p) { p.Concentration(2) = NaN; }, "holds a non-finite concentration"},
        {[](LG::Particle& p) { p.Mass(1) = -std::numeric_limits<float>::infinity(); }, "holds a non-finite mass"},
        {[](LG::Particle& p) { p.Position.CellK = 1.0e9f; },
         "lies outside the grid, at cell coordinates 1.500000 2.500000 1000000000.000000"},
    };
    LG::Origin& o = AddOrigin(1, 2);
    Carry(o, "age");
    Carry(o, "oxygen");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        LG::Particle& p = Full(o, 2.0f);
        p.Position.CellI = 1.5f;
        p.Position.CellJ = 2.5f;
        p.Position.CellK = 1.5f;
        c.Spoil(p);
        LG::WriteFinalPartic(Me);
        CaptureOutput out;
        EXPECT_STOP(LG::ReadFinalPartic(Me), "ReadFinalPartic - ModuleLagrangian - ERR02");
        EXPECT_EQ(out.Out(), " Initial particle file final.ptf: particle " + std::to_string(p.ID) + " of origin " +
                                 TrimRight(o.Name) + " " + c.What + "\n");
        while (Me.FirstOldOrigin) LG::DeleteOrigin(Me.FirstOldOrigin, Me.FirstOldOrigin, Me.nOldOrigins);
        LG::Particle* spoiled = &p;
        LG::DeleteParticle(o, spoiled);
    }
}

// ---------------------------------------------------------------------------
// The hand-over.

class ModuleLagrangianMerge : public ModuleLagrangianFinalFile {
protected:
    LG::Origin& Old(const std::string& name, std::vector<int> ids) {
        LG::Origin* o = nullptr;
        LG::AllocateNewOrigin(o);
        o->Name = name;
        o->Old = true;
        LG::Origin** tail = &Me.FirstOldOrigin;
        while (*tail) tail = &(*tail)->Next;
        *tail = o;
        o->ID = ++Me.nOldOrigins;
        for (int id : ids) {
            LG::Particle* p = nullptr;
            int next = id;
            LG::AllocateNewParticle(p, 0, next);
            LG::InsertParticleToList(*o, p, false);
        }
        return *o;
    }
    // The first run: slicks of the names given, one particle each, into the final file.
    void WriteSlicks(std::initializer_list<const char*> names) {
        for (const char* name : names) {
            LG::Origin& o = AddOilOrigin();
            o.Name = name;
            Carry(o, "oil");
            AddParticle(o, Centre(2, 3, 3), 10.0f);
        }
        LG::WriteFinalPartic(Me);
        Clear();
    }
    // An origin block that continues the slick of that name with its own series.
    static std::string Continued(const std::string& name) {
        return OriginBlock("ORIGIN_NAME : " + name + "\n" + PointOrigin("OLD : 1\n") + Property("oil") +
                           "<<BeginOil>>\n" + kOilBase + "OIL_TIMESERIE : " + name + "\n<<EndOil>>\n");
    }
    // The data file read, left open for the initial file.
    void OpenDataFile(const std::string& blocks) {
        // A run that continues another: its file-name list names the initial file.
        WriteFile("nomfich.dat", "ROOT_SRT : res_\nPARTIC_INI : " + Trim(Me.Files.Initial) + "\n");
        WriteFile("particles.dat", "DT_OUTPUT_TIME : 60\n" + blocks);
        int stat = -1;
        ModuleEnterData::ConstructEnterData("particles.dat", Me.ObjEnterData, nullptr, 1, &stat);
        LG::ConstructOrigins(Me, false, &LG::ModelOriginSteps());
    }
    LG::Origin& New(const std::string& name, bool old) {
        LG::Origin& o = AddOrigin(1, 2);
        o.Name = name;
        o.Old = old;
        return o;
    }
};

TEST_F(ModuleLagrangianMerge, OldOriginsHandTheirParticlesOver) {
    LG::Origin& first = New("  a ", true);
    LG::Origin& second = New("a", true);
    LG::Origin& notOld = New("b", false);
    LG::Origin& alone = New("c", true);
    Old("a", {5, 9});
    Old("b", {1});
    LG::MergeOldWithNewOrigins(Me);
    EXPECT_EQ(first.nParticle, 2);
    EXPECT_EQ(first.FirstPartic->ID, 5);
    EXPECT_EQ(second.nParticle, 0);  // the partner was emptied by the first
    EXPECT_EQ(notOld.nParticle, 0);  // not Old: takes nothing
    EXPECT_EQ(alone.nParticle, 0);
    EXPECT_EQ(Me.FirstOldOrigin, nullptr);
    EXPECT_EQ(Me.nOldOrigins, 0);
    // Identifiers stay unique: the next emitted one follows the largest taken over.
    EXPECT_EQ(first.NextParticID, 10);
    first.FirstPartic->KillPartic = true;
    LG::PurgeParticles(Me);
    EXPECT_EQ(first.nParticle, 1);
    EXPECT_EQ(first.FirstPartic->ID, 9);
    LG::Particle* emitted = nullptr;
    LG::AllocateNewParticle(emitted, 0, first.NextParticID);
    EXPECT_EQ(emitted->ID, 10);
    delete emitted;
}

TEST_F(ModuleLagrangianMerge, PropertiesMustMatchAndOilMustComeWithTheOrigin) {
    LG::Origin& current = New("a", true);
    Carry(current, "age");
    Carry(Old("a", {1}), "oxygen");
    {
        CaptureOutput out;
        EXPECT_STOP(LG::MergeOldWithNewOrigins(Me), "MergeOldWithNewOrigins - ModuleLagrangian - ERR02");
        EXPECT_EQ(out.Out(),
                  " The Properties from the Old and Current Origin are different\n Old Origin Name: a\n");
    }
    Clear();
    while (Me.FirstOldOrigin) LG::DeleteOrigin(Me.FirstOldOrigin, Me.FirstOldOrigin, Me.nOldOrigins);

    // Two Old oil origins of one name: the second finds no oil state.
    LG::Origin& one = New("slick", true);
    LG::Origin& two = New("slick", true);
    for (LG::Origin* o : {&one, &two}) {
        o->State.Oil = true;
        Carry(*o, "oil");
    }
    LG::Origin& partner = Old("slick", {1});
    Carry(partner, "oil");
    StartOil(partner);
    ModuleOil::OilHandle slick = partner.ObjOil;
    CaptureOutput out;
    EXPECT_STOP(LG::MergeOldWithNewOrigins(Me), "MergeOldWithNewOrigins - ModuleLagrangian - ERR03");
    EXPECT_EQ(out.Out(), " No oil state in the initial particle file for Origin : slick\n");
    EXPECT_EQ(one.ObjOil, slick);
    EXPECT_EQ(partner.ObjOil, nullptr);
}

TEST_F(ModuleLagrangianMerge, ContinuedSlicksKeepTheirOwnSeries) {
    WriteSlicks({"north", "south", "east"});
    // The next run continues north and south, each with its own series.
    OpenDataFile(Continued("south") + Continued("north"));
    LG::ReadFinalPartic(Me);
    ModuleEnterData::KillEnterData(Me.ObjEnterData);
    ASSERT_EQ(Me.nOldOrigins, 3);
    const LG::Origin& east = *Me.FirstOldOrigin->Next->Next;
    EXPECT_FALSE(east.ObjOil->TimeSerieOn);  // no origin continues it: no series
    LG::MergeOldWithNewOrigins(Me);
    const LG::Origin& south = *Me.FirstOrigin;
    const LG::Origin& north = *south.Next;
    ASSERT_NE(north.ObjOil, nullptr);
    ASSERT_NE(south.ObjOil, nullptr);
    EXPECT_EQ(Trim(north.ObjOil->TimeSerieFile), "north");
    EXPECT_EQ(Trim(south.ObjOil->TimeSerieFile), "south");
    EXPECT_EQ(north.nParticle, 1);
    Clear();  // the slicks end, their series are written
    EXPECT_TRUE(std::filesystem::exists("res_north.sro"));
    EXPECT_TRUE(std::filesystem::exists("res_south.sro"));
}

TEST_F(ModuleLagrangianMerge, AFailingBlockOperationStops) {
    WriteSlicks({"north"});
    OpenDataFile(Continued("north"));
    // An origin the file does not hold before the partner: its block is not found.
    LG::Origin* stray = nullptr;
    LG::AllocateNewOrigin(stray);
    stray->Next = Me.FirstOrigin;
    Me.FirstOrigin = stray;
    ++Me.nOrigins;
    EXPECT_STOP(LG::ReadFinalPartic(Me), "ReadFinalPartic - ModuleLagrangian - ERR04");
    EXPECT_FALSE(Me.ObjEnterData->BlockLock);  // the block lock was given back
}

}  // namespace
