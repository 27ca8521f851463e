// A model run by the driver with its particle model: the real hydrodynamics,
// turbulence and particle module, the other modules the hydrodynamics starts
// and the water properties their recording fakes. Particles emitted at the
// start move for a few steps, both result files and the final particle file
// are left, and a second run takes the particles over.
#include "ModelRunWithFakesFixture.h"

#include "particles/LagrangianRecord.h"

#include "fakes/ModuleBottom/BottomFake.h"
#include "fakes/ModuleOpenBoundary/OpenBoundaryFake.h"
#include "fakes/ModuleSurface/SurfaceFake.h"
#include "fakes/ModuleWaterProperties/WaterPropertiesFake.h"
#include "foundation/EnterDataFileList.h"
#include "foundation/Text.h"
#include "geometry/GeometryFixtures.h"
#include "grid/GridFixtures.h"
#include "hdf/HDFOutputTestReader.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

inline namespace TIDRA_FILE_ID {

using namespace ModuleModel;
using tidra::test::BathymetryFile;
using tidra::test::Date;
using tidra::test::DomainBlock;
using tidra::test::WriteFile;

constexpr float DT = 60.0f;
constexpr int Steps = 6;

class ModuleLagrangianModelRun : public tidra::test::ModelRunWithFakesFixture {
protected:

    // "..\Basin": 5 x 5 cells of 100 m, 10 m deep, two sigma layers, the
    // turbulence file with horizontal mixing lengths, and three particles
    // that walk at random from the centre (taken over from the last run's
    // final file when old).
    void Write(const std::string& start, const std::string& end, bool old) {
        WriteFile("tree.dat", "Model tree\nheader\n+..\\Basin\n");
        const std::string dir = "../Basin", p = "..\\Basin\\";
        std::filesystem::create_directories(dir);
        std::string files;
        for (const char* key : {"IN_MODEL : model.dat", "IN_BATIM : bathymetry.dat", "DOMAIN : domain.dat",
                                "IN_DAD3D : hydrodynamic.dat", "IN_TURB : turbulence.dat", "TURB_HDF : turb",
                                "PARTIC_DATA : particles.dat", "PARTIC_HDF : particles.hdf",
                                "PARTIC_FIN : particles.fin", "PARTIC_INI : particles.ini", "ROOT : run_"}) {
            const std::string line = key;
            const std::size_t colon = line.find(": ") + 2;
            files += line.substr(0, colon) + p + line.substr(colon) + "\n";
        }
        WriteFile(dir + "/nomfich.dat", files);
        WriteFile(dir + "/model.dat", " Model data file. DO NOT EDIT\nSTART : " + start + "\nEND : " + end +
                                          "\nDT : " + std::to_string(static_cast<int>(DT)) + "\nLAGRANGEANE : 1\n");
        WriteFile(dir + "/bathymetry.dat",
                  BathymetryFile::Regular(5, 5, std::vector<float>(25, 10.0f), 100.0f, 100.0f).Text());
        WriteFile(dir + "/domain.dat",
                  "MINIMUMDEPTH : 0.1\n" +
                      DomainBlock("ID : 1\nTYPE : SIGMA\nLAYERS : 2\nLAYERTHICKNESS : 0.5 0.5\nDOMAINDEPTH : -99\n"));
        WriteFile(dir + "/hydrodynamic.dat", "TIDE : 0\n");
        WriteFile(dir + "/turbulence.dat", "MODTURB : pacanowski\nMODVISH : constant\nVISCOSITY_H : 5\n"
                                           "CONST_MIXING_LENGTH_HORIZONTAL : 10\n");
        WriteFile(dir + "/particles.dat",
                  std::string("DT_PARTIC : 60\nOUTPUT_TIME : 0 60\n<BeginOrigin>\nORIGIN_NAME : outfall\n") +
                      (old ? "OLD : 1\n" : "") +
                      "EMISSION_SPATIAL : Point\nEMISSION_TEMPORAL : Instantaneous\nPOINT_VOLUME : 30\n"
                      "NBR_PARTIC : 3\nPOSITION_CELLS : 3.5 3.5\nDEPTH_METERS : 2\nMOVEMENT : SullivanAllen\n"
                      "VARVELHX : 0.2\nVARVELH : 0.05\nTURB_V : Constant\n<EndOrigin>\n");
    }
    void Run(const ModuleTime::DateTime& begin) {
        for (int n = 1; n <= Steps; ++n) {
            int stat = -1;
            // With the default double splitting the clock moves by half of DT a step.
            Run_Model(Model, ModuleTime::TimePlusSeconds(begin, static_cast<float>(n - 1) * DT / 2.0f), &stat);
            ASSERT_EQ(stat, 0) << n;
        }
    }
    static std::vector<float> Xs(const ModuleLagrangian::Origin& o) {
        std::vector<float> x;
        for (const ModuleLagrangian::Particle* p = o.FirstPartic; p; p = p->Next) x.push_back(p->Position.X);
        return x;
    }
};

TEST_F(ModuleLagrangianModelRun, ParticlesRunAndTheNextRunContinues) {
    Write("2000 1 1 0 0 0", "2000 1 1 0 3 0", false);
    Construct();
    if (HasFatalFailure()) return;
    ModuleLagrangian::LagrangianHandle particles = Model->ObjLagrangian;
    ASSERT_NE(particles, nullptr);
    const ModuleLagrangian::Origin& outfall = *particles->FirstOrigin;
    ASSERT_EQ(outfall.nParticle, 3);
    const std::vector<float> emitted = Xs(outfall);
    Run(Date(2000, 1, 1));
    if (HasFatalFailure()) return;
    // The particles walked, and every particle step wrote an instant.
    ASSERT_EQ(outfall.nParticle, 3);
    const std::vector<float> walked = Xs(outfall);
    EXPECT_NE(walked, emitted);
    EXPECT_EQ(particles->NextOutput, 4);
    KillTree();
    Model = nullptr;

    // Both result files closed and readable, the final file written.
    const std::string tree = tidra::test::CommandOutput("h5dump -n ../Basin/particles.hdf5 2>&1");
    for (const char* set : {"/Time/Time_00003", "/Results/outfall/X Pos/X Position_00003"})
        EXPECT_NE(tree.find(set), std::string::npos) << set << tree;
    // A single origin: no group particle list.
    EXPECT_EQ(tree.find("/Results/Group_1/Data_1D/X Pos/X Position_00001"), std::string::npos);
    {
        tidra::test::hdf4::File file("../Basin/particles.hdf");
        EXPECT_TRUE(file.FindGroup("outfall"));
    }
    ASSERT_TRUE(std::filesystem::exists("../Basin/particles.fin"));

    // The next run starts where this one ended, from its particles.
    std::filesystem::copy_file("../Basin/particles.fin", "../Basin/particles.ini");
    ModuleModel::ResetModelTree();
    ModuleModel::ResetModelDriver();
    Write("2000 1 1 0 3 0", "2000 1 1 0 6 0", true);
    Construct();
    if (HasFatalFailure()) return;
    ASSERT_NE(Model->ObjLagrangian, nullptr);
    const ModuleLagrangian::Origin& taken = *Model->ObjLagrangian->FirstOrigin;
    EXPECT_EQ(taken.nParticle, 3);
    EXPECT_EQ(Xs(taken), walked);
    Run(Date(2000, 1, 1, 0, 3));
}

}  // namespace
