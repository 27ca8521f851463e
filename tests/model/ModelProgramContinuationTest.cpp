// A child run reads what its father left: a final-state file whose value is
// not a number, or whose particle lies beyond the grid, stops the child with 1
// and a line that names the file and what is wrong, before any step; the
// unspoilt files let the child run to its end. The final files a run leaves
// are written whole or not at all: a full disk while they are written, or a
// final file that cannot be replaced, stops the run naming the file and the
// reason, and the final files of the run before keep their bytes; a run
// killed while it put them in place leaves a set that the child completes.
#include "ModelProgramExampleFixture.h"
#include "ModelProgramFixture.h"

#include "foundation/Text.h"
#include "support/FullDisk.h"

#include <mfhdf.h>
#include <sys/mount.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace tidra::test {
inline namespace TIDRA_FILE_ID {

class ModelProgramContinuation : public TempDirTest {};

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

std::string Key(const std::string& key, const std::string& value) { return CutPad(key, 24) + ": " + value + "\n"; }

const std::string ClosureDefaults = "&turbulence\n/\n&turb_parameters\n/\n&keps\n/\n&my\n/\n&stabfunc\n/\n&iw\n/\n";

// The 4-byte value at a byte offset of a file replaced.
void Poke(const fs::path& file, std::streamoff at, float value) {
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    ASSERT_TRUE(f.good()) << file;
    f.seekp(at);
    f.write(reinterpret_cast<const char*>(&value), sizeof value);
    ASSERT_TRUE(f.good()) << file;
}

// The first value of every data set of an HDF4 file named name replaced.
void PokeHDF4(const fs::path& file, const std::string& name, float value) {
    const int32 sd = SDstart(file.c_str(), DFACC_WRITE);
    ASSERT_GE(sd, 0) << file;
    int32 sets = 0, attributes = 0;
    SDfileinfo(sd, &sets, &attributes);
    int poked = 0;
    std::string names;
    for (int32 n = 0; n < sets; ++n) {
        const int32 set = SDselect(sd, n);
        char found[H4_MAX_NC_NAME] = {};
        int32 rank = 0, type = 0, count = 0;
        int32 dims[H4_MAX_VAR_DIMS] = {};
        SDgetinfo(set, found, &rank, dims, &type, &count);
        names.append(" \"").append(found).append("\" ").append(std::to_string(type));
        if (name == found && type == DFNT_FLOAT32) {
            // A compressed data set is rewritten whole.
            std::vector<int32> start(static_cast<std::size_t>(rank), 0);
            std::size_t values = 1;
            for (int32 d = 0; d < rank; ++d) values *= static_cast<std::size_t>(dims[d]);
            std::vector<float> all(values);
            if (SDreaddata(set, start.data(), nullptr, dims, all.data()) == 0 && !all.empty()) {
                all.front() = value;
                if (SDwritedata(set, start.data(), nullptr, dims, all.data()) == 0) ++poked;
            }
        }
        SDendaccess(set);
    }
    SDend(sd);
    ASSERT_GT(poked, 0) << name << " in " << file << ", which holds" << names;
}

// A father of ten minutes whose every module leaves a final state: water
// properties, the turbulence closure, a bottom with a cohesive mass, and
// particles; the child starts from all of them.
struct Chain {
    explicit Chain(const fs::path& dir, const BathymetryFile& bathymetry = OpenBasin(6, 8),
                   const std::string& particleCell = "3.5 4.5")
        : Study(dir / "Bay", bathymetry, TideGauge(3, 8, 0.5f)) {
        for (int n = 1; n <= 2; ++n) {
            const bool child = n == 2;
            const std::string old = child ? "OLD : 1\n" : "";
            RunOptions r{.Number = n,
                         .Father = child ? 1 : 0,
                         .Start = child ? "2000 1 1 0 10 0" : "2000 1 1 0 0 0",
                         .End = child ? "2000 1 1 0 20 0" : "2000 1 1 0 10 0",
                         .WaterProperties = "REFERENCE_DENSITY : 1027.00\n<beginproperty>\nNAME : cohesive sediment\n"
                                            "UNITS : mg/l\nDEFAULTVALUE : 10\nADVECTION_DIFFUSION : 1\n"
                                            "BOTTOM_FLUXES : 1\n" + old + "<endproperty>\n",
                         .Model = "LAGRANGEANE : 1\n",
                         .Turbulence = "MODTURB : turbulence_equation\nMODVISH : constant\nVISCOSITY_H : 5\n" +
                                       std::string(child ? "CONTINUOUS : 1\n" : ""),
                         .Closure = ClosureDefaults,
                         .Particles = "DT_PARTIC : 60\n<BeginOrigin>\nORIGIN_NAME : outfall\nEMISSION_SPATIAL : Point\n"
                                      "EMISSION_TEMPORAL : Instantaneous\nPOINT_VOLUME : 30\nNBR_PARTIC : 3\n"
                                      "POSITION_CELLS : " + particleCell +
                                      "\nDEPTH_METERS : 2\nMOVEMENT : SullivanAllen\n"
                                      "VARVELHX : 0.2\nVARVELH : 0.05\nTURB_V : Constant\n" + old + "<EndOrigin>\n"};
            Study.WriteRun(r);
            WriteFile(Study.Data("Bottom_" + std::to_string(n) + ".dat"),
                      "RUGOSITY : 0.0025\nFLUFLAYER : 1\n<beginproperty>\nNAME : cohesive sediment\nUNITS : kg/m2\n"
                      "MASS_LIMITATION : 1\nDEFAULTVALUE : 1\n" + std::string(child ? "MA_OLD : 1\n" : "") +
                      "<endproperty>\n");
        }
        const fs::path list = Study.Data("Nomfich_2.dat");
        WriteFile(list, ReadFile(list) + Key("PARTIC_INI", "..\\res\\FinalParticles_1.fin"));
    }
    Simulation Study;
};

struct SpoiltFile {
    const char* Name;
    const char* File;                                  // of the father, in "res"
    std::function<void(const fs::path&)> Spoil;
    std::string Line;  // on the child's console
};

TEST_F(ModelProgramContinuation, ASpoiltFinalStateStopsTheChildWithTheFile) {
    Chain chain(Dir());
    const Simulation& s = chain.Study;
    const ProgramRun father = RunModel(s, 1);
    ASSERT_EQ(father.ExitCode, 0) << father.Console;
    {
        const ProgramRun child = RunModel(s, 2);
        ASSERT_EQ(child.ExitCode, 0) << child.Console;
    }
    const std::string res = "..\\res\\";
    // Offsets of framed records: a 4-byte length before and after each.
    const std::vector<SpoiltFile> cases = {
        {"Hydrodynamic", "FinalHydrodynamic_1.hyf",
         [](const fs::path& f) { Poke(f, (4 + 24 + 4) + 3 * (4 + 4 + 4) + 4, NaN); },  // the first level
         "Final-state file " + res + "FinalHydrodynamic_1.hyf record 5: value 1 is not a finite number"},
        {"WaterProperties", "FinalWaterProperty_1.hdf", [](const fs::path& f) { PokeHDF4(f, "Field", NaN); },
         "Initial file " + res + "FinalWaterProperty_1.hdf: the concentration of cohesive sediment holds a value "
         "that is not a finite number"},
        {"Bottom", "FinalBottom_1.hdf", [](const fs::path& f) { PokeHDF4(f, "Field", NaN); },
         "Initial file " + res + "FinalBottom_1.hdf: Mass_cohesive sediment holds a value that is not a finite "
         "number"},
        {"Turbulence", "FinalTurbulence_1.fin", [](const fs::path& f) { Poke(f, 4 + 24 + 4 + 4, NaN); },
         "Turbulence final file " + res + "FinalTurbulence_1.fin record 2: value 1 is not a finite number"},
        {"ParticleZ", "FinalParticles_1.fin",
         [](const fs::path& f) { Poke(f, 12 + 136 + 4 * 12 + 4 * 12 + 5 * 12 + 4, NaN); },
         "Initial particle file " + res + "FinalParticles_1.fin: particle 1 of origin outfall holds a non-finite Z"},
        {"ParticleBeyondTheGrid", "FinalParticles_1.fin",
         [](const fs::path& f) { Poke(f, 12 + 136 + 4 * 12 + 4 * 12 + 4, 40.0f); },  // cell I
         "Initial particle file " + res + "FinalParticles_1.fin: particle 1 of origin outfall lies outside the grid"},
    };
    for (const SpoiltFile& c : cases) {
        SCOPED_TRACE(c.Name);
        const fs::path file = s.Res(c.File), kept = s.Res(std::string(c.File) + ".kept");
        fs::copy_file(file, kept, fs::copy_options::overwrite_existing);
        c.Spoil(file);
        const ProgramRun child = RunModel(s, 2);
        EXPECT_EQ(child.ExitCode, 1) << child.Console;
        EXPECT_NE(child.Console.find(c.Line), std::string::npos) << child.Console;
        fs::copy_file(kept, file, fs::copy_options::overwrite_existing);
    }
}

// ---------------------------------------------------------------------------
// What a stop in the final files says while they are held as one set.
const std::string SetKept =
    "No final file of this run takes its place: the final files of the run before are all kept as they were; the "
    "result files of this run are whole.";

// The final files of the example study's first run, in a folder of their own
// ("final", beside "res") on which a test may mount a small file system.
class ModelProgramFinalFiles : public ExampleStudyTest {
protected:
    // Run 1's final files named in "final" (made, empty), its results in "res".
    void FinalFilesApart() {
        fs::create_directory(Study() / "final");
        ASSERT_TRUE(Change(Study() / "data" / "Nomfich_1.dat", "..\\res\\Final", "..\\final\\Final", true));
    }
    // The files of a folder with their bytes.
    static std::map<std::string, std::string> Files(const fs::path& folder) {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::directory_iterator(folder)) files[entry.path().filename().string()] = ReadFile(entry.path());
        return files;
    }
    // The stop's line, once on the console and once in the message log.
    void ExpectStop(const ProgramRun& run, const std::string& line) const {
        EXPECT_EQ(run.ExitCode, 1) << run.Console;
        EXPECT_EQ(Occurrences(run.Console, " " + line + "\n"), 1u) << line << "\n" << run.Console;
        EXPECT_EQ(Occurrences(MessageLog(), line + "\n"), 1u) << line << "\n" << MessageLog();
    }
    // Run 1 to its end with its final files in "final", on a small file
    // system of their own (Disk, unmounted when the case ends); before
    // receives the five final files it left, with their bytes.
    void CompleteRunOnAFinalDisk(std::map<std::string, std::string>& before) {
        if (::geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs takes root";
        FinalFilesApart();
        Disk.emplace(Study() / "final", 64 * 1024 * 1024);
        if (!Disk->Mounted()) GTEST_SKIP() << "no tmpfs could be mounted: " << std::strerror(errno);
        const ProgramRun complete = RunFirst();
        ASSERT_EQ(complete.ExitCode, 0) << complete.Console;
        before = Files(Study() / "final");
        ASSERT_EQ(before.size(), 5u);
    }
    void TearDown() override {
        Disk.reset();
        ExampleStudyTest::TearDown();
    }
    std::optional<SmallDisk> Disk;
};

// The final files written on a file system that fills while the final
// hydrodynamic file is written (a tmpfs of the room the final files take and
// half that file more, since each is written beside the old one before it
// takes its place): the run ends with 1 and the message names the file and
// the reason; every final file of the complete run before keeps its bytes,
// and no part of a new one is left.
TEST_F(ModelProgramFinalFiles, AFullDiskKeepsTheFinalFilesOfTheRunBefore) {
    std::map<std::string, std::string> before;
    CompleteRunOnAFinalDisk(before);
    if (IsSkipped() || HasFatalFailure()) return;
    const std::string hydro = "FinalHydrodynamic_1.hyf";
    ASSERT_TRUE(Disk->Resize(Disk->Used() + before.at(hydro).size() / 2));

    const ProgramRun full = RunFirstStopping();
    ExpectStop(full, "Cannot write " + (Study() / "final" / hydro).string() + ": No space left on device. " + SetKept);
    EXPECT_TRUE(Files(Study() / "final") == before) << "a final file changed, or a new one is left";
}

// A longer rerun over a complete run, whose final files all differ from
// those of the run before, on a file system that fills in the last of them:
// none of the rerun's takes its place, and the set of the run before is left
// whole, byte for byte.
TEST_F(ModelProgramFinalFiles, AFullDiskInTheLastFinalFileKeepsTheWholeSetOfTheRunBefore) {
    std::map<std::string, std::string> before;
    CompleteRunOnAFinalDisk(before);
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(Change(Study() / "data" / "Model_1.dat", "END : 2000 1 1 0 2 0", "END : 2000 1 1 0 4 0"));
    std::size_t set = 0;
    for (const auto& [name, bytes] : before) set += bytes.size();
    const std::string last = "FinalTurbulence_1.tbf";
    ASSERT_TRUE(Disk->Resize(Disk->Used() + set - before.at(last).size() / 2));

    const ProgramRun full = RunFirstStopping();
    ExpectStop(full, "Cannot write " + (Study() / "final" / last).string() + ": No space left on device. " + SetKept);
    EXPECT_TRUE(Files(Study() / "final") == before) << "a final file changed, or a new one is left";
}

// A final file that cannot be replaced (read-only: a file mounted read-only
// over itself, as root may write any file it may not mount; else its mode) or
// a folder that takes no file stops the run while the modules are built,
// naming the file and the reason, before anything is computed.
TEST_F(ModelProgramFinalFiles, AFinalFileThatCannotBeReplacedStopsBeforeTheRun) {
    const fs::path readOnly = Study() / "res" / "FinalHydrodynamic_1.hyf";
    const std::string bytes = ReadFile(readOnly);
    ASSERT_FALSE(bytes.empty());
    bool bound = false;
    if (::geteuid() == 0) {
        bound = ::mount(readOnly.c_str(), readOnly.c_str(), nullptr, MS_BIND, nullptr) == 0;
        if (bound && ::mount(nullptr, readOnly.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
            ::umount(readOnly.c_str());
            bound = false;
        }
        if (!bound) GTEST_SKIP() << "the file cannot be mounted read-only: " << std::strerror(errno);
    } else {
        fs::permissions(readOnly, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    }
    const ProgramRun run = RunFirstStopping();
    if (bound) ::umount(readOnly.c_str());
    ExpectStop(run, "Cannot write " + readOnly.string() + ": " + std::strerror(bound ? EROFS : EACCES) +
                        ". The run stops before it computes; the final file there is kept as it was.");
    EXPECT_EQ(run.Console.find("End of the run"), std::string::npos) << run.Console;
    EXPECT_EQ(ReadFile(readOnly), bytes);

    ASSERT_TRUE(Change(Study() / "data" / "Nomfich_1.dat", "..\\res\\FinalTurbulence_1", "..\\gone\\FinalTurbulence_1"));
    const ProgramRun gone = RunFirstStopping();
    ExpectStop(gone, "Cannot write " + (Study() / "gone" / "FinalTurbulence_1.tbf").string() +
                         ": No such file or directory. The run stops before it computes.");
    EXPECT_EQ(gone.Console.find("End of the run"), std::string::npos) << gone.Console;
}

// A run killed in the middle of the commit of its final files left one in
// place, the others beside their places (the run before's still there) and
// the list of the set: the child completes the set before it reads, and
// ends with the final files a child of the whole set leaves. What a killed
// run left beside the files the child makes goes; another run's leftover in
// the results folder stays.
TEST_F(ModelProgramFinalFiles, AKilledCommitIsCompletedBeforeTheChildReads) {
    const auto runChild = [&] {
        fs::copy_file(Study() / "data" / "Nomfich_2.dat", Exe() / "nomfich.dat", fs::copy_options::overwrite_existing);
        return RunIn(Exe(), TIDRA_MODEL_PROGRAM);
    };
    const std::vector<std::string> set = {"FinalWaterProperty_1.hdf", "FinalBottom_1.hdf", "FinalLagrangian_1.ptf",
                                          "FinalHydrodynamic_1.hyf", "FinalTurbulence_1.tbf"};
    const fs::path res = Study() / "res";
    std::map<std::string, std::string> child;
    for (const std::string& name : set) {
        const std::string second = name.substr(0, name.size() - 5) + "2" + name.substr(name.size() - 4);
        child[second] = ReadFile(res / second);
    }
    std::string list;
    for (const std::string& name : set) list += name + "\n";
    WriteFile(res / (set[0] + ".tidra-set"), list + "end\n");
    for (std::size_t n = 1; n < set.size(); ++n) {
        fs::rename(res / set[n], res / (set[n] + ".tidra-part"));
        WriteFile(res / set[n], "the run before's");
    }
    const std::vector<std::string> leftovers = {"FinalHydrodynamic_2.hyf.tidra-part",
                                                "TransientHydrodynamics_2.hdf.tidra-new",
                                                "TransientHydrodynamics_2.hdf.tidra-work"};
    for (const std::string& name : leftovers) WriteFile(res / name, "left by a kill");
    WriteFile(res / "FinalHydrodynamic_7.hyf.tidra-part", "another run's");

    const ProgramRun run = runChild();
    ASSERT_EQ(run.ExitCode, 0) << run.Console;
    for (const auto& [name, bytes] : child) EXPECT_TRUE(ReadFile(res / name) == bytes) << name;
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(res))
        if (entry.path().filename().string().find(".tidra-") != std::string::npos)
            left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"FinalHydrodynamic_7.hyf.tidra-part"});
}

// The basin of OpenBasin whose rows `landRows` are land too.
BathymetryFile Basin(int rows, int columns, std::vector<int> landRows) {
    std::vector<float> depths;
    for (int i = 1; i <= rows; ++i)
        for (int j = 1; j <= columns; ++j) {
            const bool land = i == 1 || i == rows || j == 1 ||
                              std::find(landRows.begin(), landRows.end(), i) != landRows.end();
            depths.push_back(land ? -99.0f : 5.0f + 0.25f * static_cast<float>(j));
        }
    return BathymetryFile::Regular(rows, columns, depths, 1000.0f, 1000.0f);
}

struct OtherGridCase {
    const char* Name;
    int Father;        // of the fathers below
    const char* File;  // of the father, in "res"
    std::string Line;  // on the child's console
};

// A child starts only from final states of its own grid: a file its father
// left on a grid of one row less, or whose water differs by a land row, or
// whose particle lies on this run's land, stops the child, naming the key of
// the file-name list, the file and both grids; its own father's files let it
// run.
TEST_F(ModelProgramContinuation, AFinalStateOfAnotherGridStopsTheChild) {
    // The child's basin holds a land row, 3, between rows of water.
    Chain chain(Dir() / "own", Basin(7, 8, {3}));
    const Simulation& s = chain.Study;
    const Chain rows(Dir() / "rows", Basin(6, 8, {3}));                 // a row less
    const Chain land(Dir() / "land", Basin(7, 8, {5}), "3.5 5.5");      // land where the child has water
    const Chain water(Dir() / "water", Basin(7, 8, {}), "3.5 2.5");     // water where the child has land
    const std::vector<const Simulation*> fathers = {&rows.Study, &land.Study, &water.Study};
    for (const Simulation* f : {&s, fathers[0], fathers[1], fathers[2]}) {
        const ProgramRun father = RunModel(*f, 1);
        SCOPED_TRACE(f->Root().string());
        ASSERT_EQ(father.ExitCode, 0) << father.Console;
    }
    {
        const ProgramRun child = RunModel(s, 2);
        ASSERT_EQ(child.ExitCode, 0) << child.Console;
    }
    const std::string res = "..\\res\\";
    const std::vector<OtherGridCase> cases = {
        {"Hydrodynamic", 0, "FinalHydrodynamic_1.hyf",
         "Final-state file " + res + "FinalHydrodynamic_1.hyf, named by IN_CNDI, is of another grid: its water "
         "level holds 80 values, this run's grid 9 x 10 = 90 (I x J)"},
        {"HydrodynamicLandRow", 1, "FinalHydrodynamic_1.hyf",
         "Final-state file " + res + "FinalHydrodynamic_1.hyf, named by IN_CNDI, is of another grid: the cell 5 2 1, "
         "water in this run, is land in the file (its geometry gives it no thickness)"},
        {"WaterProperties", 0, "FinalWaterProperty_1.hdf",
         "Initial file " + res + "FinalWaterProperty_1.hdf, named by EUL_INI, was written for another grid: its "
         "fields hold 8 x 10 x 4 values (I x J x K), this run's grid 9 x 10 x 4"},
        {"WaterPropertiesLandRow", 1, "FinalWaterProperty_1.hdf",
         "Initial file " + res + "FinalWaterProperty_1.hdf, named by EUL_INI, was written for another grid: the "
         "cell 5 2 1, water in this run, is land in the file (it holds no cohesive sediment there)"},
        {"Bottom", 0, "FinalBottom_1.hdf",
         "Initial file " + res + "FinalBottom_1.hdf, named by BOT_INI, was written for another grid: its fields "
         "hold 6 x 8 values (I x J), this run's grid 7 x 8"},
        {"Turbulence", 0, "FinalTurbulence_1.fin",
         "Turbulence final file " + res + "FinalTurbulence_1.fin, named by TURB_INI, is of another grid: its "
         "fields hold 320 values, this run's grid 9 x 10 x 4 = 360 (I x J x K)"},
        {"Particles", 2, "FinalParticles_1.fin",
         "Initial particle file " + res + "FinalParticles_1.fin, named by PARTIC_INI, does not fit this run's "
         "grid: its particle 1 of origin outfall lies in cell 3 4 2, which is land in this run"},
    };
    for (const OtherGridCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const fs::path file = s.Res(c.File), kept = s.Res(std::string(c.File) + ".kept");
        fs::copy_file(file, kept, fs::copy_options::overwrite_existing);
        fs::copy_file(fathers[static_cast<std::size_t>(c.Father)]->Res(c.File), file,
                      fs::copy_options::overwrite_existing);
        const ProgramRun child = RunStopping(s, 2);
        EXPECT_EQ(child.ExitCode, 1) << child.Console;
        EXPECT_NE(child.Console.find(" " + c.Line + "\n"), std::string::npos) << child.Console;
        fs::copy_file(kept, file, fs::copy_options::overwrite_existing);
    }
}

}  // namespace
}  // namespace tidra::test
