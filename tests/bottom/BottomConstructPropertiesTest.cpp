// The bottom properties of the data file and the initial values of the 2-D
// characteristics: constant, by boxes, from a field file and from the final
// state of an earlier run.
#include "BottomConstructFixture.h"

#include "foundation/EnterDataInstance.h"
#include "foundation/EnterDataReader.h"
#include "foundation/Text.h"

#include <algorithm>
#include "hdf/HDFOutput.h"
#include "transport/BoxDifFixtures.h"

#include <functional>

inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;

// The lines before the names accepted, which a refused property name lists
// after the module's own lines.
std::vector<std::string> BeforeNamesAccepted(std::vector<std::string> lines) {
    lines.erase(std::find(lines.begin(), lines.end(), " The property names accepted:"), lines.end());
    return lines;
}
// A refused name's own lines are followed by the names accepted.
bool ListsNamesAccepted(const std::vector<std::string>& lines) {
    return std::find(lines.begin(), lines.end(), " The property names accepted:") != lines.end();
}

const std::string kFluf = std::string(kRugosity) + "FLUFLAYER : 1\n";

std::string Block(const std::string& body) { return "<beginproperty>\n" + body + "<endproperty>\n"; }

// ---------------------------------------------------------------------------
// Properties.

using ModuleBottomProperties = BottomConstructTest;

// Two blocks in file order with their defaults: the cohesive sediment with a
// mass (below MASS_MIN raised in the water columns only) and its copy before
// erosion, the salinity without a mass limit.
TEST_F(ModuleBottomProperties, ListInFileOrderWithDefaults) {
    WriteFile("benthic.dat", "NITROGEN : 1\n");
    MB::BottomObject& b = Build(kFluf + "BENTHIC_MODEL : benthic.dat\n" + Block("NAME : cohesive sediment\nMASS_MIN : 0.5\nMA_DEFAULTVALUE : 0.1\n") +
                                Block("NAME : salinity\nMASS_LIMITATION : 0\nSINKS_SOURCES : BENTHIC\n"
                                      "DT_INTERVAL : 90\nOUTPUT_TIME : 0 3600\n"));
    ASSERT_EQ(b.PropertiesNumber, 2);
    MB::BottomProperty& c = *b.FirstProperty;
    MB::BottomProperty& s = *b.LastProperty;
    EXPECT_EQ(c.Next, &s);
    EXPECT_EQ(s.Prev, &c);
    EXPECT_EQ(Trim(c.ID.Name), "cohesive sediment");
    EXPECT_EQ(s.ID.IDNumber, c.ID.IDNumber + 1);
    EXPECT_EQ(Trim(c.ID.Units), "kg/m2");
    EXPECT_EQ(Trim(c.ID.Description), "No description was given.");
    EXPECT_EQ(Trim(c.SinksSources), "NO");
    EXPECT_EQ(c.DTInterval, 60.0f);
    EXPECT_EQ(s.DTInterval, 90.0f);
    EXPECT_TRUE(c.Particulate);
    EXPECT_FALSE(s.Particulate);
    EXPECT_EQ(c.LastCompute, b.ActualTime);
    EXPECT_FALSE(c.OutPutON);
    EXPECT_TRUE(s.OutPutON);
    EXPECT_EQ(s.NextOutPut, 1);

    const Size3D sz = b.Size, w = b.WorkSize;
    EXPECT_EQ(c.MassMin, 0.5f);
    EXPECT_EQ(c.Mass.DefaultValue, 0.1f);
    EXPECT_EQ(c.Mass.Field(3, 3), 0.5f);             // water: raised to MASS_MIN
    EXPECT_EQ(c.Mass.Field(w.ILB, w.JLB), 0.1f);     // land of the frame
    EXPECT_EQ(c.Mass.Field(sz.ILB, sz.JLB), NullReal);  // beyond WorkSize
    ASSERT_TRUE(c.MassBeforeErosion.Allocated());
    EXPECT_EQ(c.MassBeforeErosion(3, 3), 0.5f);
    EXPECT_EQ(c.ErosionFlux(3, 3), NullReal);
    EXPECT_EQ(c.AuxiliaryField(3, 3), 0.0f);

    // No mass limit: no mass field and MassMin unset, while BENTHIC still
    // switches the benthic model on.
    EXPECT_FALSE(s.Mass.Field.Allocated());
    EXPECT_FALSE(s.BenthicFlux.Allocated());
    EXPECT_EQ(s.MassMin, NullReal);
    EXPECT_TRUE(b.BenthicModelOn);
    EXPECT_FALSE(b.BenthicModel.MacroAlgaeProperty);
}

TEST_F(ModuleBottomProperties, SinksAndSources) {
    WriteFile("benthic.dat", "MACROALGAE : 1\nNITROGEN : 1\n");
    MB::BottomObject& b = Build(kFluf + "BENTHIC_MODEL : benthic.dat\n" + Block("NAME : particulate organic nitrogen\nSINKS_SOURCES : MINERALIZATION\n") +
                                Block("NAME : macroalgae\nSINKS_SOURCES : BENTHIC\n") +
                                Block("NAME : ammonia\nSINKS_SOURCES : mineralization\n"));
    MB::BottomProperty& pon = *b.FirstProperty;
    MB::BottomProperty& algae = *pon.Next;
    MB::BottomProperty& ammonia = *b.LastProperty;
    ASSERT_TRUE(pon.Mineralization.Allocated());
    EXPECT_EQ(pon.Mineralization(3, 3), 0.0f);
    EXPECT_TRUE(b.BenthicModelOn);
    EXPECT_TRUE(b.BenthicModel.MacroAlgaeProperty);
    EXPECT_EQ(algae.BenthicField(3, 3), NullReal);
    EXPECT_EQ(algae.BenthicFlux(3, 3), NullReal);
    EXPECT_FALSE(ammonia.Mineralization.Allocated());
}

// Two instances in one run, each in its own directory: the numbering of
// the properties goes on.
TEST_F(ModuleBottomProperties, NumberingGoesOnAcrossInstances) {
    const std::filesystem::path top = std::filesystem::current_path();
    for (const char* dir : {"first", "second"}) {
        std::filesystem::create_directories(std::filesystem::path(dir) / "res");
        std::filesystem::current_path(dir);
        // The HDF4 library knows an open file by its name: the result files differ.
        WriteFile("nomfich.dat", "ROOT : res/\nBOT_DAT : bottom.dat\nBOT_HDF : " + std::string(dir) + ".hdf\n");
        Others.push_back(nullptr);
        EXPECT_EQ(Construct(Others.back(), kFluf + Block("NAME : ammonia\n") + Block("NAME : nitrate\n")), 0);
        std::filesystem::current_path(top);
    }
    EXPECT_EQ(Others[1]->FirstProperty->ID.IDNumber, Others[0]->LastProperty->ID.IDNumber + 1);
    // The final-state files are written where each instance was built.
    for (MB::BottomHandle& b : Others) b->FinalFile = CutPad((top / "final.bof").string(), MB::NameLength);
}

TEST_F(ModuleBottomProperties, Stops) {
    const struct {
        std::string Data;
        std::vector<std::string> Lines;
        std::string Text;
    } cases[] = {
        {kFluf + "<beginproperty>\nNAME : ammonia\n", {}, "Subroutine Construct_PropertyList; Module ModuleBottom. ERR02"},
        {kRugosity + Block("NAME : ammonia\n"),
         {" Model is running without a fluf layer.", " Verify your options"},
         "Subroutine Construct_MassRestrictions; Module ModuleBottom. ERR02."},
        {kRugosity + Block("NAME : ammonia\nMASS_LIMITATION : 0\nSINKS_SOURCES : MINERALIZATION\n"),
         {" Fluf layer must be defined - Verify your options"},
         "Subroutine Construct_Evolution; ModuleBottom. ERR03."},
        {kFluf + Block("NAME : ammonia\nDT_INTERVAL : 30\n"), {},
         " Erro no passo temporal - Construct_Evolution - Module ModuleBottom. ERR06."},
        {kFluf + Block("NAME : salinity\nPARTICULATE : 1\n"),
         {" This property can not be use in the PARTICULATE computing " + CutPad("salinity", 128)},
         "Subroutine Construct_Property; ModuleBottom. ERR10."},
        {kFluf + Block("UNITS : g\n"), {},
         "Property without name - Subroutine Construct_ID; Module ModuleBottom. ERR02."},
        {kFluf + Block("NAME : no such property\n"), {},
         "The property name is not recognised - Subroutine Construct_ID; Module ModuleBottom. ERR03"},
        // A stop in the mass keywords, while the water points are lent.
        {kFluf + Block("NAME : ammonia\nMA_INITIALIZATION_METHOD : FILE\n"), {},
         "Subroutine Read_New_Bottom_Properties_HDF; Module ModuleBottom. ERR11."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        Output().Clear();
        EXPECT_STOP(Construct(Bottom, c.Data), c.Text);
        EXPECT_EQ(BeforeNamesAccepted(Output().OutLines()), c.Lines);
        EXPECT_EQ(ListsNamesAccepted(Output().OutLines()), c.Text.starts_with("The property name is not recognised"));
        EXPECT_EQ(Bottom, nullptr);
        EXPECT_EQ(Map->Header.Readers, 0);
    }
    // Accepted: the model step itself, one and a half of it, and a cohesive
    // sediment that is not particulate.
    MB::BottomObject& b = Build(kFluf + Block("NAME : ammonia\nDT_INTERVAL : 60\n") +
                                Block("NAME : nitrate\nDT_INTERVAL : 90\n") +
                                Block("NAME : cohesive sediment\nPARTICULATE : 0\n"));
    EXPECT_FALSE(b.LastProperty->Particulate);
}

// ---------------------------------------------------------------------------
// Initial values of the characteristics.

using ModuleBottomCharacteristics = BottomConstructTest;

// Three boxes: the cells of box 2 take the second value, the cells outside
// every box the default; the box instance is gone, so a second field may use
// boxes again; leading blanks before the method are dropped.
TEST_F(ModuleBottomCharacteristics, Boxes) {
    WriteFile("boxes.dat", KeywordBoxFile({Rectangle(2, 2, 3, 3), Rectangle(4, 2, 5, 4), Rectangle(2, 4, 3, 5)}));
    MB::BottomObject& b = Build(std::string(kRugosity) +
                                "CSE_INITIALIZATION_METHOD :    BOXES\nCSE_FILENAME : boxes.dat\n"
                                "CSE_BOXES_PROP : 1 2 3\nCSE_DEFAULTVALUE : 9\n"
                                "CSD_INITIALIZATION_METHOD : BOXES\nCSD_FILENAME : boxes.dat\nCSD_BOXES_PROP : 4 5 6\n");
    EXPECT_EQ(b.ObjBoxDif, nullptr);
    EXPECT_EQ(b.CriticalShearErosion.Field(2, 2), 1.0f);
    EXPECT_EQ(b.CriticalShearErosion.Field(2, 4), 2.0f);
    EXPECT_EQ(b.CriticalShearErosion.Field(4, 3), 3.0f);
    EXPECT_EQ(b.CriticalShearErosion.Field(3, 4), 2.0f);
    EXPECT_EQ(b.CriticalShearErosion.Field(1, 6), 9.0f);  // outside every box
    EXPECT_EQ(b.CriticalShearErosion.Field(0, 0), NullReal);
    EXPECT_EQ(b.CriticalShearDeposition.Field(2, 4), 5.0f);
    EXPECT_EQ(b.CriticalShearDeposition.Field(1, 6), 0.1f);
}

TEST_F(ModuleBottomCharacteristics, MethodAndBoxStops) {
    WriteFile("boxes.dat", KeywordBoxFile({Rectangle(2, 2, 3, 3), Rectangle(4, 2, 5, 4), Rectangle(2, 4, 3, 5)}));
    const std::string boxes = std::string(kRugosity) + "CSE_INITIALIZATION_METHOD : BOXES\nCSE_FILENAME : boxes.dat\n";
    const std::vector<std::string> count{"", " Error calling GetData.  ", " Number of box values is incorrect. "};
    const std::string err05 = "Subroutine Read_New_Bottom_Properties_HDF; module ModuleBottom. ERR05.";
    const struct {
        std::string Data;
        std::vector<std::string> Lines;
        std::string Text;
    } cases[] = {
        {boxes + "CSE_BOXES_PROP : 1 2\n", count, err05},
        {boxes + "CSE_BOXES_PROP : 1 2 3 4\n", count, err05},
        {boxes, {"", " Error do not have the box concentrations.  "},
         "Subroutine Read_New_Bottom_Properties_HDF; module ModuleBottom. ERR07."},
        {std::string(kRugosity) + "CSE_INITIALIZATION_METHOD : BOXES\n", {},
         "Error dont have the file box - Module BottomProperties"},
        {std::string(kRugosity) + "CSE_INITIALIZATION_METHOD : boxes\n", {" Unknown initialization method boxes"},
         "Subroutine Construct_2D_Characteristics; Module ModuleBottom. ERR04."},
        {std::string(kRugosity) + "CSE_INITIALIZATION_METHOD : FILE\n", {},
         "Subroutine Read_New_Bottom_Properties_HDF; Module ModuleBottom. ERR11."},
        {std::string(kRugosity) + "CSE_INITIALIZATION_METHOD : FILE\nCSE_FILENAME : missing.dat\n", {},
         "Subroutine Read_New_Bottom_Properties_HDF; Module ModuleBottom. ERR13."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Data);
        Output().Clear();
        EXPECT_STOP(Construct(Bottom, c.Data), c.Text);
        EXPECT_EQ(Output().OutLines(), c.Lines);
        EXPECT_EQ(Bottom, nullptr);
    }
}

// A field file on a 10 x 20 grid: two header lines and 200 values, J outer;
// only the first value of a line counts.
class ModuleBottomFieldFile : public BottomConstructTest {
protected:
    void SetUp() override {
        Rows = 10;
        Cols = 20;
        BottomConstructTest::SetUp();
    }
    static std::string FieldFile(int values, const std::string& first = "1") {
        std::string text = "header one\nheader two\n" + first + "\n";
        for (int n = 2; n <= values; ++n) text += std::to_string(n) + "\n";
        return text;
    }
    const std::string Data = std::string(kRugosity) + "ME_INITIALIZATION_METHOD : FILE\nME_FILENAME : field.txt\n";
};

TEST_F(ModuleBottomFieldFile, ValuesJOuter) {
    WriteFile("field.txt", FieldFile(200, "1.5 2.5") + "999\n");
    MB::BottomObject& b = Build(Data);
    const Size3D w = b.WorkSize;
    ASSERT_EQ(w.IUB - w.ILB + 1, 10);
    ASSERT_EQ(w.JUB - w.JLB + 1, 20);
    EXPECT_EQ(b.ErosionRate.Field(w.ILB, w.JLB), 1.5f);
    EXPECT_EQ(b.ErosionRate.Field(w.ILB + 1, w.JLB), 2.0f);
    EXPECT_EQ(b.ErosionRate.Field(w.ILB, w.JLB + 1), 11.0f);
    EXPECT_EQ(b.ErosionRate.Field(w.IUB, w.JUB), 200.0f);
    EXPECT_EQ(b.ErosionRate.Field(b.Size.ILB, b.Size.JLB), NullReal);
}

TEST_F(ModuleBottomFieldFile, ShortOrBadFileStops) {
    const std::string err15 = "Subroutine Read_New_Bottom_Properties_HDF; Module ModuleBottom. ERR15.";
    for (const std::string& file : {FieldFile(199), FieldFile(200, "abc"), std::string("one header\n")}) {
        SCOPED_TRACE(file.substr(0, 30));
        WriteFile("field.txt", file);
        EXPECT_STOP(Construct(Bottom, Data), err15);
        EXPECT_EQ(Bottom, nullptr);
    }
}

// Continued runs: OLD reads the final state that an earlier instance wrote
// when it was killed, ignoring the method keywords; the dry density, which
// no final state holds, from a file written through the HDF layer.
TEST_F(ModuleBottomCharacteristics, OldFieldsFromTheFinalState) {
    WriteFile("nomfich.dat", "ROOT : res/\nBOT_DAT : bottom.dat\nBOT_HDF : first.hdf\nBOT_FIN : initial.bof\n");
    Build(kFluf + "CSE_DEFAULTVALUE : 0.7\n" + Block("NAME : cohesive sediment\nMA_DEFAULTVALUE : 3\n"));
    Kill(Bottom);

    WriteFile("nomfich.dat", BottomNomfich());
    MB::BottomObject& b = Build(kFluf + "CSE_OLD : 1\nCSE_INITIALIZATION_METHOD : FILE\n" +
                                Block("NAME : cohesive sediment\nMA_OLD : 1\nMA_DEFAULTVALUE : 5\n"));
    const Size3D s = b.Size, w = b.WorkSize;
    EXPECT_TRUE(b.CriticalShearErosion.Old);
    EXPECT_EQ(b.CriticalShearErosion.Field(w.IUB, w.JUB), 0.7f);
    EXPECT_EQ(b.CriticalShearErosion.Field(s.IUB, s.JUB), NullReal);
    const MB::BottomProperty& c = *b.FirstProperty;
    EXPECT_EQ(c.Mass.Field(3, 3), 3.0f);
    EXPECT_EQ(c.Mass.Field(w.ILB, w.JLB), 3.0f);
    EXPECT_EQ(c.Mass.Field(s.ILB, s.JLB), NullReal);
    Kill(Bottom);

    // A final state holds no dry density: the HDF layer stops on the group it lacks.
    EXPECT_STOP(Construct(Bottom, kFluf + "SD_OLD : 1\n"), "HDFReadScalar - ModuleHDFOutput - ERR00");
    EXPECT_EQ(Bottom, nullptr);
}

TEST_F(ModuleBottomCharacteristics, OldDryDensityFromAFileOfTheHDFLayer) {
    const Size3D w = Map->ObjGeometry->WorkSize;
    Array2D<float> density;
    density.Allocate(Bounds<2>{{w.ILB, w.JLB}, {w.IUB, w.JUB}}, 0.0f);
    for (int j = w.JLB; j <= w.JUB; ++j)
        for (int i = w.ILB; i <= w.IUB; ++i) density(i, j) = 1000.0f + static_cast<float>(10 * i + j);
    ModuleHDFOutput::HDFOutputObject* hdf = nullptr;
    int create = 0, stat = -1;
    ModuleHDFOutput::GetHDFFileAccess(nullptr, nullptr, &create);
    ModuleHDFOutput::HDFOpenFile(hdf, hdf, "initial.bof", create, &stat);
    ModuleHDFOutput::SetHDFOutputParameters(hdf,
                                            {.VGroupName = "Sediment_DryDensity", .VGroupClass = "Scalar",
                                             .OutputNumber = 1, .DataCode = 0, .DataSetName = "Field",
                                             .Units = "kg/m3", .FillValue = NullReal, .ILB = w.ILB, .IUB = w.IUB,
                                             .JLB = w.JLB, .JUB = w.JUB},
                                            &stat);
    ModuleHDFOutput::HDFWriteScalar2D(hdf, density, &stat);
    ModuleHDFOutput::HDFCloseFile(hdf, &stat);
    ASSERT_EQ(stat, 0);

    MB::BottomObject& b = Build(kFluf + "SD_OLD : 1\n");
    for (int j = w.JLB; j <= w.JUB; ++j)
        for (int i = w.ILB; i <= w.IUB; ++i) ASSERT_EQ(b.SedimentDryDensity.Field(i, j), density(i, j));
}

// Without BOT_INI the initial file is the miss marker, which the HDF layer
// cannot open.
TEST_F(ModuleBottomCharacteristics, OldWithoutInitialFileStopsInTheHDFLayer) {
    WriteFile("nomfich.dat", "ROOT : res/\nBOT_DAT : bottom.dat\n");
    bool stopped = false;
    try {
        Construct(Bottom, std::string(kRugosity) + "CSE_OLD : 1\n");
    } catch (const StopError& e) {
        stopped = true;
        EXPECT_EQ(e.Text().find("Construct_2D"), std::string::npos) << e.Text();
        EXPECT_EQ(e.Text().find("read_Old"), std::string::npos) << e.Text();
    }
    EXPECT_TRUE(stopped);
    EXPECT_EQ(Bottom, nullptr);
}

}  // namespace

inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;

// A block search refused because another reader holds the block lock stops
// the list in order.
TEST_F(ModuleBottomProperties, BlockLockHeldElsewhereStops) {
    WriteFile("bottom.dat", "<beginproperty>\nNAME : ammonia\n<endproperty>\n");
    MB::BottomObject b;
    int stat = -1;
    ModuleEnterData::ConstructEnterData("bottom.dat", b.ObjEnterData, nullptr, 1, &stat);
    ASSERT_EQ(stat, 0);
    ModuleEnterData::Block_Lock(b.ObjEnterData);
    EXPECT_STOP(MB::Construct_PropertyList(b, CutPad("<beginproperty>", 128), CutPad("<endproperty>", 128)),
                "Subroutine Construct_PropertyList; Module ModuleBottom. ERR03.");
    b.ObjEnterData->BlockLock = false;
    ModuleEnterData::KillEnterData(b.ObjEnterData);
}

}  // namespace
