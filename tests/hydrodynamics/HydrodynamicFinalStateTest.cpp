// The final-state file: what a run writes when it ends and a continuing run
// reads back, over a real geometry and clock.
#include "HydrodynamicRunFixture.h"

#include "foundation/Format.h"
#include "platform/FileUnits.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

// Runs the writer and the reader of the final-state file against each other: known patterns are
// written, the memory is overwritten with others, and the bytes read back are compared. One
// record, Hydro, mostly plays both parts, first the father that writes father.fin, then the child
// that reads it with other options, another clock or a changed file. Options recreates the arrays
// and so comes before Scramble, and a state to compare with must be captured before the next
// Scramble. ThroughGeometry and the record sizes let the tests cut or alter the file at an exact
// byte.
inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;
using namespace ModuleHydrodynamic;

const std::string Err = "Read_Final_Hydrodynamic_File; ModuleHydrodynamic. ";

// A copy of an array's bytes, to compare bit for bit.
template <class A>
std::string Bytes(const A& a) {
    // Comparing bytes also tells -0 from 0 and lets identical NaNs match, which a comparison of
    // values would not.
    return std::string(reinterpret_cast<const char*>(a.Data()), a.Size() * sizeof(*a.Data()));
}
// Distinct values in every element.
template <class A>
void Pattern(A& a, double seed) {
    auto* p = a.Data();
    // Quarter steps are exact in float at the seeds used here, so no two elements round to the
    // same value. Seeds one apart give the same series shifted by four elements, so arrays
    // exchanged by mistake still differ.
    for (std::size_t n = 0; n < a.Size(); ++n) p[n] = static_cast<std::remove_reference_t<decltype(*p)>>(seed + 0.25 * n);
}

// A file that cannot be opened gives an empty string, not an error.
std::string ReadAll(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
void WriteAll(const std::string& name, const std::string& bytes) {
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // a reader opens it.
    std::ofstream(name, std::ios::binary | std::ios::trunc) << bytes;
}

class ModuleHydrodynamicFinalState : public HydrodynamicRunTest {
protected:
    // Both names point to one file, so whatever the writer leaves is what the reader picks up.
    void SetUp() override {
        HydrodynamicRunTest::SetUp();
        Hydro.FinalValuesFile = "father.fin";
        Hydro.InitialValuesFile = "father.fin";
        Hydro.Direction = 1;
    }
    // Options of the run; the arrays they need are created anew.
    void Options(bool residual, int radiation) {
        Hydro.BAROCLINIC_RADIATION = 0;  // its fields are the test's own
        DeallocateVariables(Hydro);
        // Changed between the two calls, so the release still sees the switch with which the
        // arrays were made.
        Hydro.RESIDUAL = residual;
        Hydro.BAROCLINIC_RADIATION = 0;
        AllocateVariables(Hydro);
        // Set only after AllocateVariables, which therefore runs with radiation off and leaves the
        // six fields to the loop below. The loop fills them with NullReal, and the radiation test
        // relies on that fill.
        Hydro.BAROCLINIC_RADIATION = radiation;
        for (Array3D<float>* a : Radiation())
            if (radiation) a->Allocate(BoundsOf(Hydro.Size), NullReal);
            else a->Deallocate();
    }
    // State appends the fields in this order, so when allocated they are its last six entries.
    std::vector<Array3D<float>*> Radiation() {
        return {&Hydro.BaroclinicVelocityUOld, &Hydro.BaroclinicVelocityVOld, &Hydro.BaroclinicVelocityU,
                &Hydro.BaroclinicVelocityV,    &Hydro.BaroclinicVelocityW,    &Hydro.BaroclinicVelocityWOld};
    }
    // The bytes of every field the file holds (those allocated), the geometry's included.
    std::vector<std::string> State() {
        const ModuleGeometry::GeometryInstance& g = *map->ObjGeometry;
        // These twelve stand at indexes 0 to 11 whatever the options; the tests cut the vector at
        // 12 to leave out the rest.
        std::vector<std::string> s{Bytes(Hydro.WaterLevel),  Bytes(Hydro.VelocityUOld), Bytes(Hydro.VelocityVOld),
                                   Bytes(Hydro.VelocityU),   Bytes(Hydro.VelocityV),    Bytes(Hydro.WaterFluxX),
                                   Bytes(Hydro.WaterFluxY),  Bytes(Hydro.WaterFluxZ),   Bytes(g.SZZ),
                                   Bytes(g.InitialSZZ),      Bytes(g.CellThickness),    Bytes(g.CellVolumeOld)};
        // With residuals on, indexes 12 to 19 follow: the level at 12, the velocities at 13 to 15,
        // the fluxes at 16 and 17, ResidualDistance3 at 18 and the time, as text, at 19.
        if (Hydro.RESIDUAL)
            for (std::string b : {Bytes(Hydro.ResidualWaterLevel), Bytes(Hydro.ResidualVelocityU),
                                  Bytes(Hydro.ResidualVelocityV), Bytes(Hydro.ResidualVelocityW),
                                  Bytes(Hydro.ResidualFluxX), Bytes(Hydro.ResidualFluxY),
                                  Bytes(Hydro.ResidualDistance3), std::to_string(Hydro.ResidualTime)})
                s.push_back(b);
        for (Array3D<float>* a : Radiation())
            if (a->Allocated()) s.push_back(Bytes(*a));
        return s;
    }
    // Distinct values everywhere, seeded apart for the writer and the reader.
    void Scramble(double seed) {
        ModuleGeometry::GeometryInstance& g = *map->ObjGeometry;
        Pattern(Hydro.WaterLevel, seed + 1);
        // Not part of State. It gets a pattern of its own so that a test can see the reader set it
        // from the level.
        Pattern(Hydro.WaterLevelOld, seed + 2);
        Pattern(Hydro.VelocityUOld, seed + 3);
        Pattern(Hydro.VelocityVOld, seed + 4);
        Pattern(Hydro.VelocityU, seed + 5);
        Pattern(Hydro.VelocityV, seed + 6);
        Pattern(Hydro.WaterFluxX, seed + 7);
        Pattern(Hydro.WaterFluxY, seed + 8);
        Pattern(Hydro.WaterFluxZ, seed + 9);
        Pattern(g.SZZ, seed + 10);
        Pattern(g.InitialSZZ, seed + 11);
        Pattern(g.CellThickness, seed + 12);
        Pattern(g.CellVolumeOld, seed + 13);
        if (Hydro.RESIDUAL) {
            Hydro.ResidualTime = static_cast<float>(seed + 14);
            Pattern(Hydro.ResidualWaterLevel, seed + 15);
            Pattern(Hydro.ResidualVelocityU, seed + 16);
            Pattern(Hydro.ResidualVelocityV, seed + 17);
            Pattern(Hydro.ResidualVelocityW, seed + 18);
            Pattern(Hydro.ResidualFluxX, seed + 19);
            Pattern(Hydro.ResidualFluxY, seed + 20);
            Pattern(Hydro.ResidualDistance3, seed + 21);
        }
        // Uses seeds 22 to 27 at most, which stay clear of 30 and 31 for the drag below.
        double s = seed + 22;
        for (Array3D<float>* a : Radiation())
            if (a->Allocated()) Pattern(*a, s++);
        Pattern(Hydro.ChezyZ, seed + 30);
        Pattern(Hydro.ChezyUV, seed + 31);
        // Cleared here so that a true value after a read can only come from the reader.
        Hydro.ChezyFromFinalFile = false;
    }
    // The drag coefficients, which the file holds last.
    std::vector<std::string> Drag() { return {Bytes(Hydro.ChezyZ), Bytes(Hydro.ChezyUV)}; }
    // Writes the father's file with the options given.
    void Father(bool residual, int radiation, int direction = 1) {
        Options(residual, radiation);
        Scramble(1000);
        Hydro.Direction = direction;
        Write_Final_Hydrodynamic_File(Hydro);
    }
    // Counted from Size, not WorkSize, because the records hold the arrays whole.
    std::size_t N2() const { return BoundsOf(Size2D{Hydro.Size.ILB, Hydro.Size.IUB, Hydro.Size.JLB, Hydro.Size.JUB}).Count(); }
    std::size_t N3() const { return BoundsOf(Hydro.Size).Count(); }
    // The length of the file up to the end of the geometry records.
    std::size_t ThroughGeometry(bool residual) const {
        // Each record carries a 4-byte length before and after its data, hence the 8 added to
        // each. The four small records take 4 * 8 + 24 + 12 = 68 bytes; the level, four float
        // fields and three double fields follow.
        std::size_t n = 4 * 8 + 24 + 4 + 4 + 4 + (4 * N2() + 8) + 4 * (4 * N3() + 8) + 3 * (8 * N3() + 8);
        // The residual time, level, three velocities and two fluxes. ResidualDistance3 is not
        // counted, as it comes after the geometry.
        if (residual) n += (4 + 8) + (4 * N2() + 8) + 3 * (4 * N3() + 8) + 2 * (8 * N3() + 8);
        // The geometry writes each value as a record of its own: three of 4 bytes and one of 8
        // make 3 * 12 + 16 = 52 bytes per element.
        return n + N3() * (3 * (4 + 8) + (8 + 8));
    }
};

TEST_F(ModuleHydrodynamicFinalState, WriteThenReadIsBitIdentical) {
    Father(true, 1, 2);
    const std::vector<std::string> written = State();
    // The first four records: time, scheme, residual switch, direction.
    const std::string file = ReadAll("father.fin");
    // Builds a record as the file should hold it, with the length on both sides: a 4-byte value
    // becomes 12 bytes.
    auto frame = [](const void* p, std::int32_t n) {
        std::string r(reinterpret_cast<const char*>(&n), 4);
        r.append(static_cast<const char*>(p), n);
        return r + std::string(reinterpret_cast<const char*>(&n), 4);
    };
    const float date[6] = {2003, 6, 1, 0, 0, 0};
    const float scheme = 2.0f;
    // A switch that is on is stored as the integer -1.
    const std::int32_t yes = -1, direction = 2;
    EXPECT_EQ(file.substr(0, 32 + 12 + 12 + 12),
              frame(date, 24) + frame(&scheme, 4) + frame(&yes, 4) + frame(&direction, 4));
    // After the geometry come ResidualDistance3, the radiation switch in 12 bytes, the six
    // radiation fields and the two drag arrays.
    EXPECT_EQ(file.size(), ThroughGeometry(true) + (4 * N3() + 8) + 12 + 6 * (4 * N3() + 8) + 2 * (4 * N2() + 8));
    const std::vector<std::string> drag = Drag();

    Scramble(5000);
    // Differs from the 2 that was written, so the check below can only pass if the file's
    // direction was taken over.
    Hydro.Direction = 1;
    Read_Final_Hydrodynamic_File(Hydro);
    EXPECT_EQ(State(), written);
    EXPECT_EQ(Drag(), drag);
    EXPECT_TRUE(Hydro.ChezyFromFinalFile);
    // The file holds a single water level, and the reader gives it to both time levels.
    EXPECT_EQ(Bytes(Hydro.WaterLevelOld), Bytes(Hydro.WaterLevel));
    EXPECT_EQ(Hydro.Direction, 2);
    EXPECT_FALSE(platform::IsFileOpen("father.fin"));
}

TEST_F(ModuleHydrodynamicFinalState, TimeAndSchemeChecks) {
    Clock(Date(2003, 6, 1, 12, 0, 0));
    Father(false, 0);
    // A start 0.005 s off is accepted and one 0.02 s off, below, is refused, so the tolerance lies
    // between the two.
    Clock(Date(2003, 6, 1, 12, 0, 0.005f));
    Read_Final_Hydrodynamic_File(Hydro);

    struct Case {
        ModuleTime::DateTime Begin;
        float Error;
    };
    // The error is the date in the file minus the start of this run: a start one day late gives
    // -86400 s, one day early +86400 s.
    for (const Case& c : {Case{Date(2003, 6, 1, 12, 0, 0.02f), -0.02f}, Case{Date(2003, 6, 2, 12, 0, 0), -86400.0f},
                          Case{Date(2003, 5, 31, 12, 0, 0), 86400.0f}}) {
        Clock(c.Begin);
        Output().Clear();
        EXPECT_FATAL_REPORT(Read_Final_Hydrodynamic_File(Hydro), Err + "ERR05.");
        std::vector<std::string> lines = Output().OutLines();
        // Only the first four lines are compared; what the fatal report prints after them is left
        // out.
        lines.resize(4);
        EXPECT_EQ(lines, (std::vector<std::string>{
                             " The end time of the previous run is different from the start time of this run",
                             " Date in the file",
                             " " + ListReal4(2003) + " " + ListReal4(6) + " " + ListReal4(1) + " " + ListReal4(12) +
                                 " " + ListReal4(0) + " " + ListReal4(0),
                             " DT_error " + ListReal4(c.Error)}));
    }
    EXPECT_FALSE(platform::IsFileOpen("father.fin"));

    // The clock must match again, or the date check would stop the read before the scheme is
    // looked at.
    Clock(Date(2003, 6, 1, 12, 0, 0));
    Hydro.DISCRETIZATION = 1.0f;
    Output().Clear();
    EXPECT_FATAL_REPORT(Read_Final_Hydrodynamic_File(Hydro), Err + "ERR06.");
    EXPECT_EQ(Output().OutLines().at(0), " previous run time discretization is different from this one");
    Hydro.DISCRETIZATION = 2.0f;

    // The father was written without residuals, so there are no means for such a run to start
    // from.
    Hydro.EVOLUTION = Residual_hydrodynamic;
    Output().Clear();
    EXPECT_FATAL_REPORT(Read_Final_Hydrodynamic_File(Hydro), Err + "ERR07.");
    EXPECT_EQ(Output().OutLines().at(0),
              " Can not have a residual evolution with out a initial file with residual values");

    Hydro.InitialValuesFile = "";
    EXPECT_FATAL_REPORT(Read_Final_Hydrodynamic_File(Hydro), Err + "ERR01.");
    Hydro.InitialValuesFile = "missing.fin";
    EXPECT_FATAL_REPORT(Read_Final_Hydrodynamic_File(Hydro), Err + "ERR01.");
}

TEST_F(ModuleHydrodynamicFinalState, ResidualCases) {
    // Father with residuals, child without: the warning, all eight residual
    // records skipped, the radiation switch read after them.
    Father(true, 1);
    const std::vector<std::string> father = State();
    Options(false, 1);
    Scramble(7000);
    Output().Clear();
    Read_Final_Hydrodynamic_File(Hydro);
    EXPECT_EQ(Output().Out(), "\n\n\n"
                              " Warning: YOU HAVE STOPPED THE RESIDUAL CALCULATION, \n"
                              " In the run before this one you have compute residual currents, \n"
                              " In this run you dont want to compute residual currents ? \n" +
                                  std::string(24, ' ') + "\n"
                                  " SUBROUTINE Read_Final_Hydrodynamic_File; Module ModuleHydrodynamic. WRN01.\n"
                                  "\n\n\n"
                                  // counted with the run's warnings
                                  "\n WARNING; KEYWORD; The final state this run starts from holds residual values "
                                  "and RESIDUAL is off: the residual calculation stops here.\n\n");
    // The father's state has 12 + 8 + 6 = 26 entries. The child keeps the first twelve and the six
    // radiation fields, which come out right only if the reader skipped exactly the eight residual
    // records.
    std::vector<std::string> expected(father.begin(), father.begin() + 12);
    expected.insert(expected.end(), father.end() - 6, father.end());
    EXPECT_EQ(State(), expected);

    // Both with residuals and a residual evolution: the run starts from the means.
    Options(true, 1);
    Scramble(9000);
    Hydro.EVOLUTION = Residual_hydrodynamic;
    Read_Final_Hydrodynamic_File(Hydro);
    EXPECT_EQ(State()[12], father[12]);  // the residual level as written
    EXPECT_EQ(Bytes(Hydro.WaterLevel), Bytes(Hydro.ResidualWaterLevel));
    EXPECT_EQ(Bytes(Hydro.WaterLevelOld), Bytes(Hydro.ResidualWaterLevel));
    EXPECT_EQ(Bytes(Hydro.VelocityU), Bytes(Hydro.ResidualVelocityU));
    EXPECT_EQ(Bytes(Hydro.VelocityUOld), Bytes(Hydro.ResidualVelocityU));
    EXPECT_EQ(Bytes(Hydro.VelocityV), Bytes(Hydro.ResidualVelocityV));
    EXPECT_EQ(Bytes(Hydro.VelocityVOld), Bytes(Hydro.ResidualVelocityV));
    EXPECT_EQ(Bytes(Hydro.WaterFluxX), Bytes(Hydro.ResidualFluxX));
    EXPECT_EQ(Bytes(Hydro.WaterFluxY), Bytes(Hydro.ResidualFluxY));
    // The vertical flux is not replaced by a mean, unlike the level, the velocities and the
    // horizontal fluxes.
    EXPECT_EQ(Bytes(Hydro.WaterFluxZ), father[7]);  // record 12 as written

    // Father without residuals, child with them: the means start from zero.
    Hydro.EVOLUTION = Solve_Equations;
    Father(false, 0);
    Options(true, 0);
    // Fills the residual fields with non-zero values first, so the zeros found below must come
    // from the reader.
    Scramble(11000);
    Read_Final_Hydrodynamic_File(Hydro);
    EXPECT_EQ(Hydro.ResidualTime, 0.0f);
    EXPECT_EQ(Bytes(Hydro.ResidualDistance3), Bytes(Array3D<float>(BoundsOf(Hydro.Size), 0.0f)));
    EXPECT_EQ(Bytes(Hydro.ResidualFluxY), Bytes(Array3D<double>(BoundsOf(Hydro.Size), 0.0)));
    EXPECT_EQ(Bytes(Hydro.ResidualWaterLevel), Bytes(Array2D<float>(Hydro.WaterLevel.GetBounds(), 0.0f)));
}

TEST_F(ModuleHydrodynamicFinalState, RadiationSwitchAndEndOfFile) {
    // Father without radiation, child with it: the six fields keep their fill.
    Father(false, 0);
    Options(false, 1);
    // No Scramble comes before this read, so the fields still hold the NullReal that Options gave
    // them.
    Read_Final_Hydrodynamic_File(Hydro);
    for (Array3D<float>* a : Radiation()) EXPECT_EQ(Bytes(*a), Bytes(Array3D<float>(BoundsOf(Hydro.Size), NullReal)));
    // Father with radiation, child without: the six fields after record 21
    // passed over, the drag coefficients read after them.
    Father(false, 2);
    const std::vector<std::string> father = State(), drag = Drag();
    Options(false, 0);
    Scramble(3000);
    Read_Final_Hydrodynamic_File(Hydro);
    EXPECT_EQ(State(), std::vector<std::string>(father.begin(), father.begin() + 12));
    // The drag follows the radiation fields in the file, so it matches only if all six were passed
    // over at their right length.
    EXPECT_EQ(Drag(), drag);

    // A file that ends after the geometry records.
    Father(true, 1);
    const std::vector<std::string> full = State();
    // Cuts off ResidualDistance3, the radiation switch, the radiation fields and the drag.
    WriteAll("father.fin", ReadAll("father.fin").substr(0, ThroughGeometry(true)));
    Scramble(4000);
    Read_Final_Hydrodynamic_File(Hydro);
    const std::vector<std::string> read = State();
    // Entries 0 to 17 come from records before the cut. The reader takes an end at this point as
    // normal and stops with no error.
    for (std::size_t n = 0; n < 18; ++n) EXPECT_EQ(read[n], full[n]) << n;
    EXPECT_NE(read[18], full[18]);  // ResidualDistance3 keeps its value
    EXPECT_FALSE(Hydro.ChezyFromFinalFile);  // the construction computes the drag
    EXPECT_FALSE(platform::IsFileOpen("father.fin"));
}

TEST_F(ModuleHydrodynamicFinalState, DamagedFilesAreReportedWithTheirRecord) {
    Father(false, 0);
    const std::string file = ReadAll("father.fin");
    // The offset of record 5, the water level: four records of framing and 36 bytes of data come
    // before it, 68 bytes in all.
    const std::size_t record5 = 4 * 8 + 24 + 12;
    struct Case {
        std::string Bytes;
        std::string Line;
    };
    std::string longer = file;
    const std::int32_t bigger = static_cast<std::int32_t>(4 * N2() + 4);
    // Overwrites the leading length alone, so the record claims one value more than the grid has.
    std::memcpy(&longer[record5], &bigger, 4);
    std::string direction = file;
    const std::int32_t seven = 7;
    // The direction record fills bytes 56 to 67, so its value starts at 60, between the two
    // lengths.
    std::memcpy(&direction[record5 - 8], &seven, 4);
    std::string trailer = file;
    // Hits the lowest byte of the closing length. A multiple of four has its last bit clear, so
    // the change adds exactly 1, the number expected in the message below.
    trailer[record5 + 4 + 4 * N2()] ^= 1;
    const std::string expected = std::to_string(4 * N2()) + " expected";
    for (const Case& c : {
             Case{"", "Final-state file record 1: end of file"},
             Case{file.substr(0, 10), "Final-state file record 1: 6 bytes found, 24 expected"},
             Case{file.substr(0, record5), "Final-state file record 5: end of file"},
             Case{file.substr(0, record5 + 2), "Final-state file record 5: 0 bytes found, " + expected},
             Case{file.substr(0, record5 + 4 + 60), "Final-state file record 5: 60 bytes found, " + expected},
             Case{longer, "Final-state file record 5: " + std::to_string(bigger) + " bytes found, " + expected},
             Case{trailer, "Final-state file record 5: " + std::to_string(4 * N2() + 1) + " bytes found, " + expected},
             Case{direction, "Final-state file record 4: direction 7, expected 1 or 2"},
             Case{file.substr(0, ThroughGeometry(false) - 1), ""},  // inside the geometry's last record
         }) {
        SCOPED_TRACE(c.Line);
        WriteAll("father.fin", c.Bytes);
        Output().Clear();
        // An empty Line marks the case cut inside the geometry's records, where the stop comes
        // from the geometry's own reader and not from the record check.
        if (c.Line.empty()) {
            EXPECT_STOP(Read_Final_Hydrodynamic_File(Hydro), "ReadGeometry - ModuleGeometry - ERR01");
        } else {
            EXPECT_FATAL_REPORT(Read_Final_Hydrodynamic_File(Hydro), Err + "ERR16.");
            EXPECT_EQ(Output().OutLines().at(0), " " + c.Line);
        }
        EXPECT_FALSE(platform::IsFileOpen("father.fin"));
    }
}

TEST_F(ModuleHydrodynamicFinalState, ChildGridOfAnotherSizeStopsAtRecordFive) {
    Father(false, 0);
    // One row more and one row fewer, so the record is once too short and once too long for the
    // child.
    for (int rows : {1, -1}) {
        SCOPED_TRACE(rows);
        // A second record with just what the read needs. It borrows the clock and the geometry of
        // Hydro, which the fixture goes on using.
        HydrodynamicObject child;
        child.Size = Hydro.Size;
        child.Size.IUB += rows;
        // Has to equal the scheme in the file, or the read would stop with ERR06 before it reaches
        // the water level.
        child.DISCRETIZATION = 2.0f;
        child.TimeID = Hydro.TimeID;
        child.GeometryID = Hydro.GeometryID;
        child.InitialValuesFile = "father.fin";
        AllocateVariables(child);
        const std::size_t n = BoundsOf(Size2D{child.Size.ILB, child.Size.IUB, child.Size.JLB, child.Size.JUB}).Count();
        Output().Clear();
        EXPECT_FATAL_REPORT(Read_Final_Hydrodynamic_File(child), Err + "ERR16.");
        EXPECT_EQ(Output().OutLines().at(0), " Final-state file record 5: " + std::to_string(4 * N2()) +
                                                 " bytes found, " + std::to_string(4 * n) + " expected");
        // The next line names the file, the key that named it and both grids.
        EXPECT_EQ(Output().OutLines().at(1), " Final-state file father.fin, named by IN_CNDI, is of another grid: its "
                                             "water level holds " + std::to_string(N2()) + " values, this run's grid " +
                                                 std::to_string(child.Size.IUB - child.Size.ILB + 1) + " x " +
                                                 std::to_string(child.Size.JUB - child.Size.JLB + 1) + " = " +
                                                 std::to_string(n) + " (I x J)");
    }
}

// A file the disk refuses part way (here a limit on the file size, in the
// first records or in the geometry's) stops naming the file and the reason;
// the final file there before keeps its bytes and no part of the new one is
// left; so does a stop of the geometry while the file is written.
TEST_F(ModuleHydrodynamicFinalState, AFileTheDiskRefusesKeepsTheOneBefore) {
    Father(true, 1);
    const std::string before = ReadAll("father.fin");
    // Makes sure that both limits below fall inside the file, so that each write is really cut
    // short.
    ASSERT_GT(before.size(), ThroughGeometry(true));
    auto files = [] {
        std::vector<std::string> names;
        // Matches by the beginning of the name, so a partial file with something added to
        // father.fin would be found too.
        for (const auto& e : std::filesystem::directory_iterator("."))
            if (e.path().filename().string().rfind("father.fin", 0) == 0) names.push_back(e.path().filename().string());
        return names;
    };
    // The new state differs from the one on disk, so any overwriting would show in the comparison.
    Scramble(7000);
    const std::string stop = "Cannot write " + (std::filesystem::current_path() / "father.fin").string() +
                             ": File too large. The final file there before is kept as it was; the result files of "
                             "this run are whole.";
    // The second limit lies 100 bytes before the end of the geometry records, so the geometry is
    // already being written when the disk refuses.
    for (const std::size_t limit : {std::size_t{4096}, ThroughGeometry(true) - 100}) {
        SCOPED_TRACE(limit);
        {
            // The limit ends with this block, before the directory and the old file are looked at.
            FileSizeLimit small(limit);
            EXPECT_STOP(Write_Final_Hydrodynamic_File(Hydro), stop);
        }
        EXPECT_EQ(ReadAll("father.fin"), before);
        EXPECT_EQ(files(), std::vector<std::string>{"father.fin"});
        EXPECT_FALSE(platform::IsFileOpen("father.fin"));
    }
    ModuleGeometry::View2DReal4 column;
    // A borrowed view keeps the geometry from being idle, which brings the write to a stop by a
    // way other than the disk.
    ModuleGeometry::GetGeometryWaterColumn(map->ObjGeometry, &column);
    EXPECT_STOP(Write_Final_Hydrodynamic_File(Hydro),
                "Subroutine Write_Final_Hydrodynamic_File; Module ModuleHydrodynamic. ERR03.");
    ModuleGeometry::UngetGeometry2Dreal4(map->ObjGeometry, column);
    EXPECT_EQ(ReadAll("father.fin"), before);
    EXPECT_EQ(files(), std::vector<std::string>{"father.fin"});
}

TEST_F(ModuleHydrodynamicFinalState, WriterStopsWhileAGeometryViewIsLent) {
    ModuleGeometry::View2DReal4 column;
    ModuleGeometry::GetGeometryWaterColumn(map->ObjGeometry, &column);
    EXPECT_STOP(Write_Final_Hydrodynamic_File(Hydro),
                "Subroutine Write_Final_Hydrodynamic_File; Module ModuleHydrodynamic. ERR03.");
    ModuleGeometry::UngetGeometry2Dreal4(map->ObjGeometry, column);
    EXPECT_FALSE(platform::IsFileOpen("father.fin"));
    // Reading stops in the same way while the geometry is not idle.
    Write_Final_Hydrodynamic_File(Hydro);
    ModuleGeometry::GetGeometryWaterColumn(map->ObjGeometry, &column);
    EXPECT_FATAL_REPORT(Read_Final_Hydrodynamic_File(Hydro), Err + "ERR14.");
    // Returned so that the geometry has no reader left when the fixture is torn down.
    ModuleGeometry::UngetGeometry2Dreal4(map->ObjGeometry, column);
}

}  // namespace
