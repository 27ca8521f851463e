// The water-quality and oil blocks of an origin: the model run starts the
// origin's models, the option editor keeps the lines of the blocks.
#include "LagrangianFixture.h"
#include "OilFixture.h"

#include "fakes/ModuleSurface/SurfaceFake.h"
#include "particles/Oil.h"
#include "particles/ParticleSteps.h"
#include "surface/WaterQuality.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Reads origin blocks that contain water-quality or oil sections and checks what each origin holds
// afterwards. A plain Read is the model run: it starts the water-quality model and demands that
// properties and model variables agree. Read with true is the option editor, which stores the
// sections' lines and starts no model. One test goes on to step a particle through
// PropertiesEvolution, and the last one builds an oil instance on real model objects and follows
// their user counts until the origin is deleted.
inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;

using ModuleLagrangianSubModels = LagrangianOriginsTest;

// Simulating age brings oxygen with it: an origin that carries age alone stops with ERR07, so the
// origins that are to start this model carry both.
const std::string kAgeModel = "<<BeginWaterQuality>>\nAGE : 1\nIMPLICIT : 1\nDTSECONDS : 60\n<<EndWaterQuality>>\n";

// Short kept lines are padded to LG::TextLength, so the padding is removed before they are
// compared with plain text.
std::vector<std::string> Trimmed(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const std::string& l : lines) out.push_back(TrimRight(l));
    return out;
}

TEST_F(ModuleLagrangianSubModels, AnOriginStartsItsWaterQualityModel) {
    // The first origin gives neither light keyword and shows the defaults 0.05 and 0.6. The second
    // gives one in the origin block and the other inside the water-quality block, and both are
    // found. Its DTSECONDS of 600 has no effect, as the first value in the file, 60, is used.
    Read(OriginBlock(PointOrigin() + Property("age") + Property("oxygen") + kAgeModel) +
         OriginBlock(PointOrigin("SW_EXTINCTION_COEF : 0.1\n") + Property("age") + Property("oxygen") +
                     "<<BeginWaterQuality>>\nAGE : 1\nIMPLICIT : 1\nDTSECONDS : 600\nSW_PERCENTAGE : 0.5\n"
                     "<<EndWaterQuality>>\n"));
    const LG::Origin& a = *Me.FirstOrigin;
    ASSERT_NE(a.ObjWaterQuality, nullptr);
    EXPECT_EQ(a.ObjWaterQuality->Header.Users, 1);
    EXPECT_FLOAT_EQ(a.WQM.SWExtinctionCoef, 0.05f);
    EXPECT_FLOAT_EQ(a.WQM.SWPercentage, 0.6f);
    EXPECT_EQ(a.WQM.DT, 60.0f);
    EXPECT_TRUE(ModuleTime::TimeEqual(a.WQM.NextCompute, Begin));
    const LG::Origin& b = *a.Next;
    EXPECT_NE(b.ObjWaterQuality, a.ObjWaterQuality);
    EXPECT_FLOAT_EQ(b.WQM.SWExtinctionCoef, 0.1f);  // over the whole origin block
    EXPECT_FLOAT_EQ(b.WQM.SWPercentage, 0.5f);
    EXPECT_EQ(b.WQM.DT, 60.0f);  // the model takes its time step from the whole file
    // Only the editor keeps the block's lines; the model run leaves them empty.
    EXPECT_TRUE(b.WQM.Lines.empty());
    // The origins' kill ends the models (the sanitizer sees what is left).
}

TEST_F(ModuleLagrangianSubModels, TheCarriedPropertiesMustMatchTheModelsVariables) {
    struct Case {
        std::string Properties;
        std::string Line;
        const char* Stop;
    };
    // The match is checked both ways: a carried property unknown to the model stops with ERR06,
    // and a model variable missing from the origin, here oxygen, stops with ERR07.
    const Case cases[] = {
        {Property("age") + Property("oxygen") + Property("phytoplankton"),
         " Property not simulated by the Water Quality model : phytoplankton\n",
         "ConstructParticWQM - ModuleLagrangian - ERR06"},
        {Property("age"), " Water Quality variable not carried by Origin : Q\n",
         "ConstructParticWQM - ModuleLagrangian - ERR07"},
    };
    for (const Case& c : cases) {
        Reset();
        CaptureOutput out;
        EXPECT_STOP(Read(OriginBlock("ORIGIN_NAME : Q\n" + PointOrigin() + c.Properties + kAgeModel)), c.Stop);
        EXPECT_EQ(out.Out(), c.Line);
    }
}

TEST_F(ModuleLagrangianSubModels, AMissingBlockStopsTheModelRunOnly) {
    struct Case {
        std::string Property, Line, Stop;
    };
    // The property decides which section is required: age asks for the water-quality block, oil
    // for the oil block.
    const Case cases[] = {
        {Property("age"), " Water Quality Section not defined for Origin : Q\n",
         "ConstructParticWQM - ModuleLagrangian - ERR04"},
        {Property("oil"), " Oil Section not defined for Origin : Q\n", "ConstructParticOil - ModuleLagrangian - ERR03"},
    };
    for (const Case& c : cases) {
        Reset();
        const std::string file = OriginBlock("ORIGIN_NAME : Q\n" + PointOrigin() + c.Property);
        {
            // The inner scope ends this capture before the editor's read starts its own, so the
            // second output can be checked as empty.
            CaptureOutput out;
            EXPECT_STOP(Read(file), c.Stop);
            EXPECT_EQ(out.Out(), c.Line);
        }
        // Clears what the stopped read left behind before the same file is read again.
        Reset();
        CaptureOutput out;
        Read(file, true);
        EXPECT_EQ(out.Out(), "");
        EXPECT_TRUE(Me.FirstOrigin->WQM.Lines.empty());
        EXPECT_TRUE(Me.FirstOrigin->Oil.Lines.empty());
        // Zero and not the default 0.6 seen in the model run: without a block the editor does not
        // read the water-quality options.
        EXPECT_EQ(Me.FirstOrigin->WQM.SWPercentage, 0.0f);
    }
}

TEST_F(ModuleLagrangianSubModels, TheOriginsModelStepsItsParticles) {
    Read(OriginBlock(PointOrigin() + Property("age") + Property("oxygen") + kAgeModel));
    LG::Origin& o = *Me.FirstOrigin;
    LG::Particle* p = nullptr;
    LG::AllocateNewParticle(p, o.nProperties, o.NextParticID);
    // The particle is placed by its cell indices alone, which is how the water, column and surface
    // values for the model are looked up.
    p->Position.I = 2;
    p->Position.J = 3;
    p->Position.K = 2;
    p->Volume = 1.0f;
    LG::InsertParticleToList(o, p, true);
    p->Concentration(1) = 1.0f;  // one day old
    p->Concentration(2) = 8.0f;
    // The water and the light at the particle.
    const Bounds<3> b3{{0, 0, 0}, {5, 6, 4}};
    Water.Concentrations[1].Allocate(b3, 15.0f);
    Water.Concentrations[2].Allocate(b3, 35.0f);
    // The column is a local array bound to the instance, so it has to live until
    // PropertiesEvolution has run.
    Array2D<float> column(Bounds<2>{{0, 0}, {5, 6}}, 30.0f);
    Me.ExternalVar.WaterColumn = column;
    ModuleSurface::fake::Reset();
    ModuleSurface::SurfaceHandle surface = ModuleSurface::fake::Make(Me.Size);
    // Property 6 is the surface field that the step passes to the model as short-wave radiation.
    ModuleSurface::fake::AddProperty(surface, 6, 1, 200.0f);
    Me.ObjSurface = surface;
    LG::PropertiesEvolution(Me);
    ModuleSurface::fake::Destroy(surface);
    // Age counts in days, so one step of 60 s adds 60 / 86400, about 0.000694. The tolerance of
    // 1e-6 is far smaller than that gain but leaves room for float rounding near 1.
    EXPECT_NEAR(p->Concentration(1), 1.0f + 60.0f / 86400.0f, 1e-6f);  // a minute older
    EXPECT_TRUE(ModuleTime::TimeEqual(o.WQM.NextCompute, ModuleTime::TimePlusSeconds(Begin, 60.0f)));
}

TEST_F(ModuleLagrangianSubModels, TheEditorKeepsTheLinesBetweenTheMarkers) {
    // A line longer than the lines' 128 characters keeps its value.
    const std::string wide = "API" + std::string(200, ' ') + ": 30";
    // The two blocks stand before, between and after the property blocks in no special order. The
    // empty line and the indented POURPOINT show what is kept: an empty line stays a line, while
    // leading blanks go.
    Read(OriginBlock(PointOrigin("THEORIC_AREA : 1\n") + "<<BeginOil>>\n" + wide + "\n\n   POURPOINT : -10\n<<EndOil>>\n" +
                     Property("oil") + Property("age") +
                     "<<BeginWaterQuality>>\nAGE : 1\n  DTSECONDS : 60  \nSW_PERCENTAGE : 0.4\n<<EndWaterQuality>>\n"),
         true);
    const LG::Origin& o = *Me.FirstOrigin;
    // The lines as the keyword reader keeps them: left-adjusted.
    EXPECT_EQ(Trimmed(o.WQM.Lines), (std::vector<std::string>{"AGE : 1", "DTSECONDS : 60", "SW_PERCENTAGE : 0.4"}));
    EXPECT_EQ(Trimmed(o.Oil.Lines), (std::vector<std::string>{wide, "", "POURPOINT : -10"}));
    // TextLength is a minimum width and not a limit: this short line is padded up to it, while the
    // wide oil line below keeps its full length.
    EXPECT_EQ(o.WQM.Lines[0].size(), LG::TextLength);
    EXPECT_EQ(o.Oil.Lines[0], wide);
    EXPECT_FLOAT_EQ(o.WQM.SWExtinctionCoef, 0.05f);
    EXPECT_FLOAT_EQ(o.WQM.SWPercentage, 0.4f);
    // Found in the block: written back with its lines, not as an origin line.
    EXPECT_FALSE(o.WQM.SWPercentageOutside);
    EXPECT_FALSE(o.WQM.SWExtinctionCoefOutside);
    EXPECT_TRUE(o.TheoricArea);
    // The origin carries both oil and age, yet the editor starts neither model.
    EXPECT_EQ(o.ObjOil, nullptr);
    EXPECT_EQ(o.ObjWaterQuality, nullptr);
}

// A property block inside the water-quality or oil block is one of that
// block's lines: the origin carries only its own property blocks, in the
// model run (phytoplankton would not match the age model) and in the editor.
TEST_F(ModuleLagrangianSubModels, PropertyBlocksInsideASubModelBlockBelongToThatBlock) {
    const std::string nested = Property("phytoplankton");
    // The argument adds an oil property block for the editor's read and is empty for the model
    // run. Keywords follow the nested block, and oxygen follows the end of the water-quality
    // block, so reading must carry on correctly past both.
    const auto file = [&](const std::string& oil) {
        return OriginBlock(PointOrigin() + Property("age") + "<<BeginWaterQuality>>\nAGE : 1\n" + nested +
                           "IMPLICIT : 1\nDTSECONDS : 60\n<<EndWaterQuality>>\n" + Property("oxygen") + oil +
                           "<<BeginOil>>\nAPI : 30\n" + nested + "<<EndOil>>\n");
    };
    const auto names = [&] {
        std::vector<std::string> all;
        for (const LG::OriginProperty* p = Me.FirstOrigin->FirstProperty; p; p = p->Next)
            all.push_back(TrimRight(p->Name));
        return all;
    };
    Read(file(""));
    EXPECT_EQ(names(), (std::vector<std::string>{"age", "oxygen"}));
    EXPECT_NE(Me.FirstOrigin->ObjWaterQuality, nullptr);

    Reset();
    Read(file(Property("oil")), true);
    EXPECT_EQ(names(), (std::vector<std::string>{"age", "oxygen", "oil"}));
    // The nested block as it should be stored, with its own markers: six lines that sit inside the
    // expected lines of both sections.
    const std::vector<std::string> lines{"<<BeginProperty>>", "NAME : phytoplankton", "UNITS : mg/l",
                                         "CONCENTRATION : 1", "AMBIENT_CONC : 0", "<<EndProperty>>"};
    // Built in file order: AGE, the six nested lines, then the two keywords after them, nine lines
    // in all.
    std::vector<std::string> quality{"AGE : 1"};
    quality.insert(quality.end(), lines.begin(), lines.end());
    quality.insert(quality.end(), {"IMPLICIT : 1", "DTSECONDS : 60"});
    EXPECT_EQ(Trimmed(Me.FirstOrigin->WQM.Lines), quality);
    std::vector<std::string> oil{"API : 30"};
    oil.insert(oil.end(), lines.begin(), lines.end());
    EXPECT_EQ(Trimmed(Me.FirstOrigin->Oil.Lines), oil);
}

TEST_F(ModuleLagrangianSubModels, AnOldOilOriginGetsAGridButNoOilInstance) {
    Read(OriginBlock(PointOrigin("OLD : 1\n") + Property("oil") + "<<BeginOil>>\nAPI : 30\n<<EndOil>>\n"));
    const LG::Origin& o = *Me.FirstOrigin;
    EXPECT_EQ(o.ObjOil, nullptr);
    EXPECT_FALSE(o.TheoricArea);
    // The grid is allocated although no instance exists, over the full size with its rim: 0 to 5
    // by 0 to 6.
    EXPECT_EQ(o.Oil.GridThickness.GetBounds(), (Bounds<2>{{0, 0}, {5, 6}}));
}

// A new oil origin on the real model objects: its oil instance joins them
// and the origin's deletion gives them back.
using ModuleLagrangianOilOrigin = OilTest;

TEST_F(ModuleLagrangianOilOrigin, StartsAndEndsItsOilInstance) {
    WriteFile("particles.dat", "<BeginOrigin>\nORIGIN_NAME : Slick\n<<BeginOil>>\n" + kOilBase + "<<EndOil>>\n"
                               "<EndOrigin>\n");
    LG::LagrangianObject me;
    me.ObjTime = Clock;
    me.ObjBathymetry = Bathymetry;
    me.ObjHorizontalGrid = Grid;
    me.ObjHorizontalMap = HMap;
    me.ObjGeometry = Geometry;
    me.ObjMap = Map;
    me.DT_Partic = DT;
    int stat = -1;
    ModuleGeometry::GetGeometrySize(Geometry, &me.Size.ILB, &me.Size.IUB, &me.Size.JLB, &me.Size.JUB, &me.Size.KLB,
                                    &me.Size.KUB, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &stat);
    ModuleEnterData::ConstructEnterData("particles.dat", me.ObjEnterData, nullptr, 1, &stat);
    ASSERT_EQ(stat, 0);
    int client = 0;
    bool found = false;
    // Sets the client number that identifies the extracted block. ConstructParticOil needs it to
    // search inside this origin, and Block_Unlock needs it to release the block.
    ModuleEnterData::ExtractBlockFromBuffer(me.ObjEnterData, client, "<BeginOrigin>", "<EndOrigin>", found);
    ASSERT_TRUE(found);
    // Taken before the oil instance exists, so the later checks measure only what that instance
    // adds and gives back.
    const std::vector<int> before = Users();
    LG::Origin* o = nullptr;
    LG::AllocateNewOrigin(o);
    o->Name = "Slick";
    LG::ConstructParticOil(me, *o, client);
    ModuleEnterData::Block_Unlock(me.ObjEnterData, client);
    // The input file is closed while the origin lives on; the checks after this show the options
    // already held by the instance.
    ModuleEnterData::KillEnterData(me.ObjEnterData);
    ASSERT_NE(o->ObjOil, nullptr);
    EXPECT_EQ(o->ObjOil->API, 30.0f);
    EXPECT_EQ(o->Oil.GridThickness.GetBounds(),
              (Bounds<2>{{me.Size.ILB, me.Size.JLB}, {me.Size.IUB, me.Size.JUB}}));
    // Each shared object gains exactly one user from the oil instance. Users() is called afresh
    // each time, so it reads the current counts.
    for (std::size_t n = 0; n < before.size(); ++n) EXPECT_EQ(Users()[n], before[n] + 1) << n;
    // The origin was built outside the list, so it is linked in by hand for DeleteOrigin to
    // remove.
    me.FirstOrigin = o;
    me.nOrigins = 1;
    LG::DeleteOrigin(me.FirstOrigin, me.FirstOrigin, me.nOrigins);
    EXPECT_EQ(Users(), before);
}

}  // namespace
