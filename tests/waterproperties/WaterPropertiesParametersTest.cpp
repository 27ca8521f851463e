// The process parameters of a property block (transport, settling, arsenic)
// and the assimilation data of a property.
#include "WaterPropertiesBlockFixtures.h"

#include "foundation/EnterDataErrors.h"

#include <gmock/gmock.h>

// Feeds blocks of keyword text to the parameter readers and checks the values stored in a
// property, the warnings printed and the stop given for bad input. A test opens a block, makes a
// property whose concentration differs from cell to cell, and calls a reader on it. The block is
// not an argument of the reader, so OpenBlock has to come first. The assimilation tests also write
// source and coefficient files, whose number of values must match the work domain.
inline namespace TIDRA_FILE_ID {

using namespace ModuleWaterProperties;
using namespace tidra;
using namespace tidra::test;

class ModuleWaterPropertiesParameters : public PropertyBlocksTest {
protected:
    void TearDown() override {
        if (W->ObjEnterData2) ModuleEnterData::KillEnterData(W->ObjEnterData2);
        PropertyBlocksTest::TearDown();
    }
    // A property whose concentration is 100 i + 10 j + k over Size.
    WaterProperty NewProperty() {
        // The values differ from cell to cell, so a misplaced copy shows: (2, 3, 1) holds 231. The
        // boundary concentration starts as NullReal, which makes cells that a reader did not fill
        // stand out.
        WaterProperty p;
        p.Concentration.Allocate(BoundsOf(W->Size), 0.0f);
        p.BoundaryConcentration.Allocate(BoundsOf(W->Size), NullReal);
        const Size3D& s = W->Size;
        for (int k = s.KLB; k <= s.KUB; ++k)
            for (int j = s.JLB; j <= s.JUB; ++j)
                for (int i = s.ILB; i <= s.IUB; ++i) p.Concentration(i, j, k) = 100.0f * i + 10.0f * j + k;
        return p;
    }
};

TEST_F(ModuleWaterPropertiesParameters, TransportDefaults) {
    OpenBlock("NAME : salinity\n");
    WaterProperty p = NewProperty();
    Read_Advec_Difus_Parameters(W, p);
    const AdvectionDiffusionParameters& a = p.AdvDiff;
    EXPECT_EQ(a.DecayTime, 0.0f);
    EXPECT_EQ(a.BoundaryCondition, 1);
    EXPECT_EQ(a.SchmidtNumberH, 1.0f);
    EXPECT_EQ(a.SchmidtCoefV, 1.0f);
    EXPECT_EQ(a.SchmidtBackgroundV, 1.0e-8f);
    EXPECT_EQ(a.AdvectionUpDC, 1.0f);
    EXPECT_EQ(a.AdvectionVImpExp, 0.0f);
    EXPECT_EQ(a.DiffusionVImpExp, 0.0f);
    EXPECT_EQ(a.AdvectionHImpExp, 1.0f);
    EXPECT_EQ(a.DiffusionHImpExp, 1.0f);
    EXPECT_EQ(a.ImplicitDirection, 1.0f);
    EXPECT_FALSE(a.NullDif);
    EXPECT_FALSE(a.NumericStability);
    EXPECT_FALSE(a.BoundaryValues.Allocated());
    EXPECT_EQ(Output().Out(), "");
}

TEST_F(ModuleWaterPropertiesParameters, OlderKeywordsWarnAndAreIgnoredBesideTheNewOnes) {
    OpenBlock("CONVECTION_UP_DC : 0.5\nADVECTION_V_IMP_EXP : 0.25\nCONVECTION_V_IMP_EXP : 0.75\n"
              "CONVECTION_H_IMP_EXP : 0\nBOUNDARY_CONDITION : 5\nNULLDIF : 1\nDECAY_TIME : 3600\n");
    WaterProperty p = NewProperty();
    // CONVECTION_UP_DC and CONVECTION_H_IMP_EXP have no newer counterpart in the block, so their
    // values are taken, with a warning. For the vertical weight both keywords are present: the new
    // one gives 0.25, and the 0.75 of the old one is passed over without a message. The values
    // differ from the defaults, so a keyword left unread would show.
    Read_Advec_Difus_Parameters(W, p);
    EXPECT_EQ(p.AdvDiff.AdvectionUpDC, 0.5f);
    EXPECT_EQ(p.AdvDiff.AdvectionVImpExp, 0.25f);
    EXPECT_EQ(p.AdvDiff.AdvectionHImpExp, 0.0f);
    EXPECT_EQ(p.AdvDiff.BoundaryCondition, 5);
    EXPECT_TRUE(p.AdvDiff.NullDif);
    EXPECT_EQ(p.AdvDiff.DecayTime, 3600.0f);
    const std::string out = Output().Out();
    EXPECT_THAT(out, testing::HasSubstr("Change keyword CONVECTION_UP_DC to ADVECTION_UP_DC; ModuleWaterProperties"));
    EXPECT_THAT(out, testing::HasSubstr("Change keyword CONVECTION_H_IMP_EXP to ADVECTION_H_IMP_EXP"));
    EXPECT_THAT(out, testing::Not(testing::HasSubstr("CONVECTION_V_IMP_EXP")));
}

TEST_F(ModuleWaterPropertiesParameters, FixedBoundaryValuesHoldTheInitialFieldInsideTheWorkDomain) {
    OpenBlock("BOUNDARY_CONDITION : 6\n");
    WaterProperty p = NewProperty();
    Read_Advec_Difus_Parameters(W, p);
    const Array3D<float>& b = p.AdvDiff.BoundaryValues;
    ASSERT_EQ(b.GetBounds(), BoundsOf(W->Size));
    const Size3D& w = W->WorkSize;
    const Size3D& s = W->Size;
    for (int k = s.KLB; k <= s.KUB; ++k)
        for (int j = s.JLB; j <= s.JUB; ++j)
            for (int i = s.ILB; i <= s.IUB; ++i) {
                const bool inside = i >= w.ILB && i <= w.IUB && j >= w.JLB && j <= w.JUB && k >= w.KLB && k <= w.KUB;
                if (inside) {
                    EXPECT_EQ(b(i, j, k), p.Concentration(i, j, k));
                } else {
                    // Cells outside the work domain do not take the concentration. They are
                    // compared by bits, so just this one pattern passes; it is the same one that
                    // an ignored keyword leaves in the settling test.
                    EXPECT_EQ(Bits(b(i, j, k)), 0xDA0CAFFDu) << i << " " << j << " " << k;
                }
            }
}

TEST_F(ModuleWaterPropertiesParameters, SettlingAndArsenic) {
    OpenBlock("WS_VALUE : 1.0e-4\nSALTINTVALUE : 9\nARSENIC_COEF : 2\nARSENIC_RATE : 0.5\n");
    WaterProperty p = NewProperty();
    Read_FreeVert_Parameters(W, p);
    Read_Arsenic_Parameters(W, p);
    const FreeVerticalParameters& f = p.FreeVert;
    EXPECT_TRUE(f.WSConstant);
    EXPECT_EQ(f.WSValue, 1.0e-4f);
    EXPECT_EQ(f.CHS, 4.0f);
    EXPECT_EQ(f.KL, 0.006f);
    EXPECT_EQ(f.KL1, 0.1f);
    EXPECT_EQ(f.M, 1.0f);
    EXPECT_EQ(f.ML, 4.65f);
    EXPECT_EQ(f.ImpExpAdv, 0.0f);
    EXPECT_FALSE(f.SaltInt);
    EXPECT_EQ(Bits(f.SaltIntValue), 0xDA0CAFFDu);  // SALTINTVALUE ignored
    EXPECT_EQ(p.Arsenic.Partition, 0.3f);
    EXPECT_EQ(p.Arsenic.Rate, 0.5f);
    EXPECT_FALSE(p.Arsenic.Sal);
    EXPECT_EQ(Bits(p.Arsenic.Coef), 0xDA0CAFFDu);  // ARSENIC_COEF ignored

    // With the switches on and no values given, the defaults come in: 3 for SALTINTVALUE and
    // -14.505 for ARSENIC_COEF. In the first block both values were given but the switches were
    // off, so neither was used. The older FREEVERT_IMPEXP_CONV stands alone here, so its 1
    // replaces the default of 0.
    OpenBlock("SALTINT : 1\nARSENIC_SAL : 1\nFREEVERT_IMPEXP_CONV : 1\n");
    WaterProperty q = NewProperty();
    Read_FreeVert_Parameters(W, q);
    Read_Arsenic_Parameters(W, q);
    EXPECT_FALSE(q.FreeVert.WSConstant);
    EXPECT_EQ(q.FreeVert.SaltIntValue, 3.0f);
    EXPECT_EQ(q.FreeVert.ImpExpAdv, 1.0f);
    EXPECT_EQ(q.Arsenic.Coef, -14.505f);
    EXPECT_THAT(Output().Out(),
                testing::HasSubstr("Change keyword FREEVERT_IMPEXP_CONV to FREEVERT_IMPEXP_ADV; ModuleWaterProperties"));
}

// Each row: the block, the reader, and the stop it gives.
struct ParameterStop {
    const char* Body;
    void (*Reader)(WaterPropertiesHandle, WaterProperty&);
    const char* Text;
    // Tells which of the two stop checks applies. Rows that leave it out expect a plain stop, the
    // others a fatal report.
    bool Report = false;
};

// The test library finds this through the type's namespace, so it has to stay in the same one.
// Without it a failing row would be shown as raw bytes.
void PrintTo(const ParameterStop& c, std::ostream* os) { *os << c.Body; }

class ModuleWaterPropertiesParameterStops : public ModuleWaterPropertiesParameters,
                                            public testing::WithParamInterface<ParameterStop> {};

TEST_P(ModuleWaterPropertiesParameterStops, StopsWithItsText) {
    const ParameterStop& c = GetParam();
    OpenBlock(c.Body);
    WaterProperty p = NewProperty();
    if (c.Report) {
        EXPECT_FATAL_REPORT(c.Reader(W, p), c.Text);
    } else {
        EXPECT_STOP(c.Reader(W, p), c.Text);
    }
}

// Boundary conditions 0 and 9 lie on either side of the accepted 1, 5 and 6. SALTINTVALUE and
// ARSENIC_COEF are ignored while their switches are off, so those rows turn the switch on before
// the bad value. An older keyword is read where the new one is missing, and CONVECTION_UP_DC has
// an error number of its own.
INSTANTIATE_TEST_SUITE_P(
    Parameters, ModuleWaterPropertiesParameterStops,
    testing::Values(
        ParameterStop{"BOUNDARY_CONDITION : 9\n", Read_Advec_Difus_Parameters,
                      "Read_Advec_Difus_Parameters; ModuleWaterProperties. ERR11.", true},
        ParameterStop{"BOUNDARY_CONDITION : 0\n", Read_Advec_Difus_Parameters,
                      "Read_Advec_Difus_Parameters; ModuleWaterProperties. ERR11.", true},
        ParameterStop{"SCHMIDT_NUMBER_H : x\n", Read_Advec_Difus_Parameters,
                      "Read_Advec_Difus_Parameters; ModuleWaterProperties. ERR02.", true},
        ParameterStop{"CONVECTION_UP_DC : x\n", Read_Advec_Difus_Parameters,
                      "Read_Advec_Difus_Parameters; ModuleWaterProperties. ERR05a.", true},
        // Diffusivities and a relaxation time below 0, weights outside 0 to 1.
        ParameterStop{"SCHMIDT_NUMBER_H : -1\n", Read_Advec_Difus_Parameters,
                      "Read_Advec_Difus_Parameters; ModuleWaterProperties. ERR02a.", true},
        ParameterStop{"SCHMIDT_COEF_V : -0.5\n", Read_Advec_Difus_Parameters,
                      "Read_Advec_Difus_Parameters; ModuleWaterProperties. ERR03a.", true},
        ParameterStop{"SCHMIDT_BACKGROUND_V : -1e-8\n", Read_Advec_Difus_Parameters,
                      "Read_Advec_Difus_Parameters; ModuleWaterProperties. ERR04a.", true},
        ParameterStop{"ADVECTION_UP_DC : 1.5\n", Read_Advec_Difus_Parameters,
                      "Read_Advec_Difus_Parameters; ModuleWaterProperties. ERR05b.", true},
        ParameterStop{"ADVECTION_V_IMP_EXP : -0.1\n", Read_Advec_Difus_Parameters,
                      "Read_Advec_Difus_Parameters; ModuleWaterProperties. ERR06b.", true},
        ParameterStop{"DIFFUSION_V_IMP_EXP : 2\n", Read_Advec_Difus_Parameters,
                      "Read_Advec_Difus_Parameters; ModuleWaterProperties. ERR07a.", true},
        ParameterStop{"DECAY_TIME : -3600 ! an hour\n", Read_Advec_Difus_Parameters,
                      "Read_Advec_Difus_Parameters; ModuleWaterProperties. ERR09a.", true},
        ParameterStop{"CHS : x\n", Read_FreeVert_Parameters,
                      "Subroutine Read_FreeVert_Parameters; Module ModuleWaterProperties. ERR01."},
        ParameterStop{"SALTINT : 1\nSALTINTVALUE : x\n", Read_FreeVert_Parameters,
                      " Subroutine Read_FreeVert_Parameters; Module ModuleWaterProperties. ERR01b."},
        ParameterStop{"KL : x\n", Read_FreeVert_Parameters,
                      " Subroutine Read_FreeVert_Parameters; Module ModuleWaterProperties. ERR02."},
        ParameterStop{"ML : x\n", Read_FreeVert_Parameters,
                      "Subroutine Read_FreeVert_Parameters; Module ModuleWaterProperties. ERR03."},
        ParameterStop{"M : x\n", Read_FreeVert_Parameters,
                      "ubroutine Read_FreeVert_Parameters; Module ModuleWaterProperties. ERR04."},
        ParameterStop{"FREEVERT_IMPEXP_CONV : x\n", Read_FreeVert_Parameters,
                      "Subroutine Read_FreeVert_Parameters; Module ModuleWaterProperties. ERR14a."},
        ParameterStop{"ARSENIC_SAL : 1\nARSENIC_COEF : x\n", Read_Arsenic_Parameters,
                      "Subroutine Read_Arsenic_Parameters; Module ModuleWaterProperties. ERR04."}));

TEST_F(ModuleWaterPropertiesParameters, AssimilationFromFilesAndLayers) {
    // 4 x 3 work columns of 3 layers: 36 source values, 12 coefficient lines.
    std::string source = "<ConcentrationBegin>\n";
    for (int n = 1; n <= 36; ++n) source += std::to_string(n) + "\n";
    WriteFile("source.dat", source + "<ConcentrationEnd>\n");
    // The line before the opening mark must be skipped. Line n holds 1000 n, so a value tells
    // which line it came from.
    std::string coefs = "header line\n<AssimilationBegin>\n";
    for (int n = 1; n <= 12; ++n) coefs += std::to_string(1000 * n) + "\n";
    WriteFile("coef.dat", coefs + "<AssimilationEnd>\n");
    OpenBlock("ASSIMILATION_FIELD : source.dat\nASSIMILATION_FILE : coef.dat\n");
    WaterProperty p = NewProperty();
    ConstructDataAssimilation(W, p);
    EXPECT_EQ(W->ObjEnterData2, nullptr);
    // The file runs through the layers first, then j, then i: cell (i, j, k) takes value ((i - 1)
    // * 3 + (j - 1)) * 3 + k. So (1, 2, 1) takes 3 + 1 = 4 and (4, 3, 3) takes 11 * 3 + 3 = 36.
    EXPECT_EQ(p.BoundaryConcentration(1, 1, 1), 1.0f);
    EXPECT_EQ(p.BoundaryConcentration(1, 1, 3), 3.0f);
    EXPECT_EQ(p.BoundaryConcentration(1, 2, 1), 4.0f);
    EXPECT_EQ(p.BoundaryConcentration(4, 3, 3), 36.0f);
    EXPECT_EQ(p.AssimilationCoefField(1, 1, 1), 1000.0f);
    EXPECT_EQ(p.AssimilationCoefField(1, 1, 3), 1000.0f);
    EXPECT_EQ(p.AssimilationCoefField(1, 2, 2), 2000.0f);
    EXPECT_EQ(p.AssimilationCoefField(4, 3, 2), 12000.0f);
    EXPECT_EQ(p.AssimilationCoefField(0, 0, 0), 0.0f);
    // Both members refer to the same storage, so a change made through one is seen through the
    // other.
    EXPECT_EQ(p.AssimilationCoef.Data(), p.AssimilationCoefField.Data());

    OpenBlock("ASSIMILATION_SOURCE : INITIAL\nASSIMILATION_TYPE : LAYERS\nASSIMILATION_LAYERS : 10 20 30\n");
    WaterProperty q = NewProperty();
    ConstructDataAssimilation(W, q);
    // The INITIAL source reaches cells outside the work domain too: (0, 4, 2) holds 42, the value
    // NewProperty put there.
    EXPECT_EQ(q.BoundaryConcentration(0, 4, 2), q.Concentration(0, 4, 2));
    // Layer k takes the k-th number of the list, whichever the column: 30 for layer 3, 10 for
    // layer 1.
    EXPECT_EQ(q.AssimilationCoefField(2, 3, 3), 30.0f);
    EXPECT_EQ(q.AssimilationCoefField(4, 1, 1), 10.0f);
}

TEST_F(ModuleWaterPropertiesParameters, AssimilationStops) {
    WriteFile("empty.dat", "nothing here\n");
    // 4 x 3 work columns of 3 layers: a value fewer than the 36 cells, and than the 12 columns.
    std::string source = "<ConcentrationBegin>\n", coefs = "<AssimilationBegin>\n";
    for (int n = 1; n <= 35; ++n) source += std::to_string(n) + "\n";
    for (int n = 1; n <= 11; ++n) coefs += std::to_string(n) + "\n";
    WriteFile("source.dat", source + "<ConcentrationEnd>\n");
    WriteFile("coef.dat", coefs + "<AssimilationEnd>\n");
    // Blocks with the INITIAL source get past the source step, so their stop comes from the
    // coefficients. Two layer values for 3 layers, 35 source values for 36 cells and 11
    // coefficients for 12 columns each fall one short. Out is a further text looked for in the
    // printed output.
    const struct {
        const char* Body;
        const char* Text;
        const char* Out;
    } cases[] = {
        {"ASSIMILATION_SOURCE : ELSEWHERE\n", "ConstructDataAssimilation - WaterProperties - ERR22", ""},
        {"ASSIMILATION_TYPE : FILE2D\n", "ConstructDataAssimilation - WaterProperties - ERR02", ""},
        {"ASSIMILATION_FIELD : empty.dat\n", "ConstructDataAssimilation - WaterProperties - ERR05",
         "Error reading file: empty.dat"},
        {"ASSIMILATION_SOURCE : INITIAL\nASSIMILATION_TYPE : LAYERS\nASSIMILATION_LAYERS : 1 2\n",
         "ConstructDataAssimilation - WaterProperties - ERR20", "Error reading Assimilation factor define in layers."},
        {"ASSIMILATION_SOURCE : INITIAL\nASSIMILATION_TYPE : FILE1D\n",
         "ConstructDataAssimilation - WaterProperties - ERR21", ""},
        {"ASSIMILATION_FIELD : source.dat\n", "ConstructDataAssimilation - WaterProperties - ERR06", ""},
        {"ASSIMILATION_SOURCE : INITIAL\nASSIMILATION_FILE : coef.dat\n",
         "ConstructDataAssimilation - WaterProperties - ERR15a", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Body);
        OpenBlock(c.Body);
        WaterProperty p = NewProperty();
        // Drops what earlier cases printed, so that their text cannot satisfy this one.
        Output().Clear();
        EXPECT_FATAL_REPORT(ConstructDataAssimilation(W, p), c.Text);
        EXPECT_THAT(Output().Out(), testing::HasSubstr(c.Out));
        // The data-file reader must be closed on the way to a stop too, as the next case uses the
        // same instance.
        EXPECT_EQ(W->ObjEnterData2, nullptr);
    }
}

}  // namespace
