// The turbulence instance's construction: options, owned fields, starting
// fields of the models, horizontal mixing lengths and the corner viscosity.
#include "foundation/EnterDataErrors.h"
#include "turbulence/TurbulenceFixture.h"

#include "foundation/Allocate.h"
#include "foundation/EnterDataReader.h"
#include "platform/ReadContext.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tidra::test {
inline namespace TIDRA_FILE_ID {

using ::testing::HasSubstr;
using ModuleTurbulenceConstruction = TurbulenceTest;

// Every water cell of Size holds value, every land cell the null real; with
// surface, the interface above the top water cell of a column holds the value
// as well.
void ExpectWaterOnly(TurbulenceTest& t, const Array3D<float>& field, float value, const Size3D& s,
                     bool surface = false) {
    // The loops run over Size and not the work size, so the cells around the work area are checked
    // as well: one that is no water must still hold the null real.
    for (int k = s.KLB; k <= s.KUB; ++k)
        for (int j = s.JLB; j <= s.JUB; ++j)
            for (int i = s.ILB; i <= s.IUB; ++i) {
                // The top layer of Size lies above the last water layer, so a column's surface
                // interface is found there by looking one layer down. The strict comparisons leave
                // out the outermost rows and columns. Without surface this is false everywhere.
                const bool above = surface && k == s.KUB && t.Water(i, j, k - 1) && i > s.ILB && i < s.IUB &&
                                   j > s.JLB && j < s.JUB;
                // The conditional binds weaker than the or: water or the surface interface gives
                // value, and everything else gives the null real.
                ASSERT_EQ(field(i, j, k), t.Water(i, j, k) || above ? value : NullReal) << i << "," << j << "," << k;
            }
}

TEST_F(ModuleTurbulenceConstruction, ConstantModelsFillTheWaterCells) {
    struct Case {
        std::string Prandtl;
        float Viscosity, Diffusivity, PrandtlValue;
    };
    // The diffusivity is the viscosity times PRANDTL_0: 0.002 times 0.5 gives 0.001. Without the
    // keyword the factor is 1 and both fields are equal.
    for (const Case& c : {Case{"", 0.001f, 0.001f, 1.0f}, Case{"PRANDTL_0 : 0.5\n", 0.002f, 0.001f, 0.5f}}) {
        SCOPED_TRACE(c.Prandtl);
        TU::TurbulenceObject& t = Build("MODTURB : constant\nMODVISH : constant\nVISCOSITY_H : 5.0\nVISCOSITY_V : " +
                                        std::to_string(c.Viscosity) + "\n" + c.Prandtl);
        EXPECT_EQ(t.Options.MODTURB, 1);
        EXPECT_EQ(t.Options.MODVISH, 1);
        // Viscosity and diffusivity also live on the interface above the top water cell, so these
        // two are checked with surface; the fields below end at the water cells.
        ExpectWaterOnly(*this, t.VerticalViscosity, c.Viscosity, S(), true);
        ExpectWaterOnly(*this, t.VerticalDiffusivity, c.Diffusivity, S(), true);
        ExpectWaterOnly(*this, t.Prandtl, c.PrandtlValue, S());
        // The data does not give MIXLENGTH_V, so 10 is the length taken by default.
        ExpectWaterOnly(*this, t.MixingLengthVertical1, 10.0f, S());
        ExpectWaterOnly(*this, t.HorizontalViscosity, 5.0f, S());
        // These two arrays exist with the constant models, but construction writes nothing into
        // them.
        for (float v : t.MixingLengthVertical2) ASSERT_EQ(v, NullReal);
        for (float v : t.Richardson) ASSERT_EQ(v, NullReal);
        EXPECT_FALSE(t.VelocityModulus.Allocated());
        EXPECT_FALSE(t.MixedLayerDepth.Allocated());
        EXPECT_EQ(t.Background_Viscosity, 1.3e-6f);
        EXPECT_EQ(t.BottomRugosity, 0.004f);
        EXPECT_EQ(t.SurfaceRugosity, 0.02f);
        EXPECT_EQ(t.Header.Users, 1);
        EXPECT_EQ(ReadyState(&t.Header), IDLE_);
        // A constant viscosity reaches every corner of water at construction.
        const Size3D& w = W();
        for (int k = w.KLB; k <= w.KUB; ++k)
            for (int j = w.JLB; j <= w.JUB; ++j)
                for (int i = w.ILB; i <= w.IUB; ++i) {
                    // Corner (i, j) touches the cells (i, j), (i - 1, j), (i, j - 1) and (i - 1, j
                    // - 1). One water cell among them is enough, and since all water cells hold 5,
                    // any mean of them is 5 too. At the lower edges the neighbours lie outside the
                    // work size but inside Size.
                    const bool any = Water(i, j, k) || Water(i - 1, j, k) || Water(i, j - 1, k) || Water(i - 1, j - 1, k);
                    ASSERT_EQ(t.HorizontalViscosityCorner(i, j, k), any ? 5.0f : NullReal) << i << "," << j << "," << k;
                }
        // The instance has to go before the next case builds another one into the same handle.
        EXPECT_EQ(Kill(), 0);
    }
}

TEST_F(ModuleTurbulenceConstruction, MissingModelsAreConstantWithWarnings) {
    // Both viscosities are given because the constant models, which are taken by default, would
    // stop without them.
    Build("VISCOSITY_V : 0.001\nVISCOSITY_H : 5.0\n");
    EXPECT_EQ(Turb->Options.MODTURB, 1);
    EXPECT_EQ(Turb->Options.MODVISH, 1);
    const std::vector<std::string> lines = Output().OutLines();
    // The notices WRN01 and WRN02 for both keywords come first, and the two counted warnings
    // follow after them. The empty lines belong to the messages.
    const std::vector<std::string> expected{"",
                                            " Keyword MODTURB was not found in turbulence data file.",
                                            " Default option constant_ will be used.",
                                            " Subroutine TurbulenceOptions; module ModuleTurbulence. WRN01.",
                                            "",
                                            "",
                                            " Keyword MODVISH was not found in turbulence data file.",
                                            " Default option constant_ will be used.",
                                            " Subroutine TurbulenceOptions; module ModuleTurbulence. WRN02.",
                                            "",
                                            // each counted with the run's warnings, naming the file
                                            "",
                                            " WARNING; KEYWORD; Keyword MODTURB is not in the turbulence data file "
                                            "turb.dat: the vertical turbulence is constant_.",
                                            "",
                                            "",
                                            " WARNING; KEYWORD; Keyword MODVISH is not in the turbulence data file "
                                            "turb.dat: the horizontal turbulence is constant_.",
                                            ""};
    // The size is asserted first because the next line forms an iterator that many lines into the
    // output. Later lines of the construction are not compared.
    ASSERT_GE(lines.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + expected.size()), expected);
    // Four messages are printed but two are counted: the WRN notices do not add to the run's
    // warnings.
    EXPECT_EQ(ModuleEnterData::WarningCount(), 2);
}

TEST_F(ModuleTurbulenceConstruction, ModelNames) {
    // An empty Stop means the construction must succeed with the two codes given. Where a stop is
    // expected the codes are not looked at.
    struct Case {
        std::string Data;
        int ModTurb, ModVish;
        std::string Stop;
    };
    // Only a constant model needs its viscosity in the data, so the cases add these lines just
    // where they name one.
    const std::string vertical = "VISCOSITY_V : 0.001\n", horizontal = "VISCOSITY_H : 5.0\n";
    // Blanks before a name are skipped, but capitals matter and the whole rest of the line counts
    // as the name: "Constant" and "constant more" are both refused. So is file2d, which is written
    // with a capital D where it is accepted.
    const std::vector<Case> cases{
        {"MODTURB :    constant\nMODVISH : constant\n" + vertical + horizontal, 1, 1, ""},
        {"MODTURB : backhaus\nMODVISH : estuary\n", 5, 2, ""},
        {"MODTURB : pacanowski\nMODVISH : smagorinsky\n", 6, 3, ""},
        {"MODTURB : leendertsee\nMODVISH : constant\n" + horizontal, 4, 1, ""},
        {"MODTURB : nihoul\nMODVISH : constant\n" + horizontal, 7, 1, ""},
        {"MODTURB : Constant\n", 0, 0, "Subroutine TurbulenceOptions; module ModuleTurbulence. ERR02."},
        {"MODTURB : constant more\n", 0, 0, "Subroutine TurbulenceOptions; module ModuleTurbulence. ERR02."},
        {"MODTURB : constant\nMODVISH : file2d\n", 0, 0, "Subroutine TurbulenceOptions; module ModuleTurbulence. ERR04."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Data);
        Files(c.Data);
        if (!c.Stop.empty()) {
            EXPECT_STOP(Construct(), c.Stop);
            // A stopped construction leaves the handle null, so there is nothing to kill before
            // the next case.
            EXPECT_EQ(Turb, nullptr);
            continue;
        }
        ASSERT_EQ(Construct(), 0);
        EXPECT_EQ(Turb->Options.MODTURB, c.ModTurb);
        EXPECT_EQ(Turb->Options.MODVISH, c.ModVish);
        // Only backhaus keeps the velocity modulus.
        EXPECT_EQ(Turb->VelocityModulus.Allocated(), c.ModTurb == 5);
        // For backhaus and pacanowski the construction only provides the arrays: no cell has a
        // viscosity or a mixing length yet, not even a water cell.
        if (c.ModTurb == 5 || c.ModTurb == 6) {
            for (float v : Turb->VerticalViscosity) ASSERT_EQ(v, NullReal);
            for (float v : Turb->MixingLengthVertical1) ASSERT_EQ(v, NullReal);
        }
        EXPECT_EQ(Kill(), 0);
    }
}

TEST_F(ModuleTurbulenceConstruction, MixedLayerOptions) {
    // Off: none of its keywords is looked up, no array exists.
    Build(ConstantModels + "MLD_BOTTOM : 1\nMLD_METHOD : 3\nTKE_MLD : 1\nRICH_MLD : 2\n");
    // The search text MLD_ matches MLD_BOTTOM and MLD_METHOD but not the switch MLD itself, which
    // has to be looked up to learn that the depth is off.
    for (const std::string& line : UsedKeywords()) EXPECT_EQ(line.find("MLD_"), std::string::npos) << line;
    EXPECT_FALSE(Turb->MixedLayerDepth.Allocated());
    EXPECT_FALSE(Turb->BottomMixedLayerDepth.Allocated());
    EXPECT_EQ(Kill(), 0);

    // Method 1 without the closure becomes method 2 and reads RICH_MLD.
    Output().Clear();
    Build(ConstantModels + "MLD : 1\nMLD_BOTTOM : 1\nMLD_METHOD : 1\nTKE_MLD : 0.1\nRICH_MLD : 0.25\n");
    // The method actually used decides which limit is read. RICH_MLD takes 0.25 from the data,
    // while TKE_MLD stays at 0 although the file gives 0.1.
    EXPECT_EQ(Turb->Options.MLD_METHOD, 2);
    EXPECT_EQ(Turb->Options.RICH_MLD, 0.25f);
    EXPECT_EQ(Turb->Options.TKE_MLD, 0.0f);
    EXPECT_THAT(Output().Out(), HasSubstr("\n if MODTURB not turbulenceequation, MLD_Method cannot be set to TKE_MLD\n"
                                          " Method set to RICH_MLD\n\n"));
    // The depth has one value per column and spans the rows and columns of Size, the outer ones
    // included.
    EXPECT_EQ(Turb->MixedLayerDepth.GetBounds(), (Bounds<2>{{S().ILB, S().JLB}, {S().IUB, S().JUB}}));
    EXPECT_TRUE(Turb->BottomMixedLayerDepth.Allocated());
    EXPECT_EQ(Kill(), 0);

    // Unreadable values are reported.
    struct Case {
        std::string Data, Message;
    };
    // A limit is read only under its own method, so each case also sets up the method that reaches
    // its bad value. The last one needs the closure: without it method 1 would turn into 2 and
    // TKE_MLD would not be read at all.
    for (const Case& c : {Case{"MLD : 1\nMLD_METHOD : x\n", "Turbulence_Options - Turbulence - ERR10."},
                          Case{"MLD : 1\nMLD_METHOD : 2\nRICH_MLD : x\n", "Turbulence_Options - Turbulence - ERR12."},
                          Case{"MODTURB : turbulence_equation\nMLD : 1\nMLD_METHOD : 1\nTKE_MLD : x\n",
                               "Turbulence_Options - Turbulence - ERR11."}}) {
        SCOPED_TRACE(c.Data);
        Files(c.Data);
        EXPECT_FATAL_REPORT(Construct(), c.Message);
        EXPECT_EQ(Turb, nullptr);
    }
}

TEST_F(ModuleTurbulenceConstruction, StartingFieldStops) {
    struct Case {
        std::string Data;
        std::string Stop;
        std::string Lines;  // the screen lines before the stop
    };
    const std::string horizontal = "MODVISH : constant\nVISCOSITY_H : 5.0\n";
    // A missing value and an unreadable one stop with different numbers: for VISCOSITY_V these are
    // ERR05, with a hint on the screen, and ERR04 without one. HORCON is refused on both sides of
    // 0 to 1. NYQUIST and CONST_MIXING_LENGTH_HORIZONTAL exclude each other, so giving both stops
    // even though each value is readable.
    const std::vector<Case> cases{
        {"MODTURB : constant\n" + horizontal, "InicConstantVerticalModel - ModuleTurbulence - ERR05",
         "\n Initial Vertical Viscosity not defined\n Keyword - VISCOSITY_V\n"},
        {"MODTURB : constant\n" + horizontal + "VISCOSITY_V : x\n", "InicConstantVerticalModel - ModuleTurbulence - ERR04", ""},
        {"MODTURB : constant\nMODVISH : constant\n", "InicConstantHorizontalModel - ModuleTurbulence - ERR12",
         "\n Initial Horizontal Viscosity not defined\n Keyword - VISCOSITY_H\n"},
        {"MODTURB : constant\nMODVISH : constant\nVISCOSITY_H : x\n",
         "InicConstantHorizontalModel - ModuleTurbulence - ERR10", ""},
        {"MODTURB : backhaus\nMODVISH : smagorinsky\nHORCON : 1.01\n", "InicSmagorinskyModel - ModuleTurbulence - ERR02",
         "\n Keyword - HORCON\n Value must be between 0.0 and 1.0\n Actual value is     1.010000    \n"},
        {"MODTURB : backhaus\nMODVISH : smagorinsky\nHORCON : -0.1\n", "InicSmagorinskyModel - ModuleTurbulence - ERR02",
         "\n Keyword - HORCON\n Value must be between 0.0 and 1.0\n Actual value is   -0.1000000    \n"},
        {"MODTURB : backhaus\nMODVISH : smagorinsky\nHORCON : x\n", "InicSmagorinskyModel - ModuleTurbulence - ERR01", ""},
        {"MODTURB : backhaus\nMODVISH : estuary\nVISH_REF : x\n", "InicEstuarySmagorinskyModel - ModuleTurbulence - ERR01", ""},
        {"MODTURB : backhaus\nMODVISH : estuary\nVREF_VIS : x\n", "InicEstuaryModel - ModuleTurbulence - ERR01", ""},
        {"MODTURB : nihoul\nMIXLENGTH_MAX : x\n" + horizontal,
         "Subroutine InicNihoulLeendertseeModel; module ModuleTurbulence - ERR01", ""},
        {"MODTURB : backhaus\n" + horizontal + "NYQUIST : x\n", "InicMixingLengthHorizontal - ModuleTurbulence - ERR03", ""},
        {"MODTURB : backhaus\n" + horizontal + "NYQUIST : 3\nCONST_MIXING_LENGTH_HORIZONTAL : 5\n",
         "InicMixingLengthHorizontal - ModuleTurbulence - ERR01", ""},
        {"MODTURB : backhaus\nMODVISH : file2D\n", "InicFileHorizontalModel - ModuleTurbulence - ERR10", ""},
        {"MODTURB : backhaus\nMODVISH : file2D\nVISCOSITY_H_FILE : none.dat\n",
         "InicFileHorizontalModel - ModuleTurbulence - ERR04", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Data);
        Files(c.Data);
        // Earlier cases print some of the same lines, so the output is emptied to make sure that a
        // match comes from this case.
        Output().Clear();
        EXPECT_STOP(Construct(), c.Stop);
        EXPECT_EQ(Turb, nullptr);
        if (!c.Lines.empty()) { EXPECT_THAT(Output().Out(), HasSubstr(c.Lines)); }
        // The modules the construction joined are given back.
        EXPECT_EQ(Basin().Map->Header.Users, 1);
        // One basin serves all the cases. A stop in the middle of a construction must therefore
        // not leave the grid read locked for the next one.
        EXPECT_EQ(Basin().Grid->Header.Readers, 0);
    }
}

// Values the equations cannot take stop where they are read; the line after
// the stop names the keyword, its value, what is accepted and the file. 0 is
// no viscosity, no mixing length, no background.
TEST_F(ModuleTurbulenceConstruction, ValuesTheEquationsCannotTakeStop) {
    struct Case {
        std::string Data;
        std::string Stop;     // empty: the construction goes on
        std::string Context;  // the line after the stop, up to ", in "
    };
    const std::string horizontal = "MODVISH : constant\nVISCOSITY_H : 5.0\n";
    const std::string vertical = "MODTURB : constant\nVISCOSITY_V : 0.001\n";
    // The message repeats the value as the file has it: -1e-3 is not reformatted, and for a
    // keyword the remark stays, as in "-5 ! below". Most limits accept 0, but HREF_VIS and
    // VREF_VIS must be greater than 0.
    const std::vector<Case> cases{
        {vertical + "MODVISH : constant\nVISCOSITY_H : -10\n", "InicConstantHorizontalModel - ModuleTurbulence - ERR13",
         "Value of VISCOSITY_H refused: -10 (a horizontal viscosity of 0 m2/s or more is needed)"},
        {"MODTURB : constant\nVISCOSITY_V : -1e-3\n" + horizontal,
         "InicConstantVerticalModel - ModuleTurbulence - ERR08",
         "Value of VISCOSITY_V refused: -1e-3 (a vertical viscosity of 0 m2/s or more is needed)"},
        {vertical + "PRANDTL_0 : -1\n" + horizontal, "InicConstantVerticalModel - ModuleTurbulence - ERR07",
         "Value of PRANDTL_0 refused: -1 (a ratio of diffusivity to viscosity of 0 or more is needed)"},
        {vertical + "MIXLENGTH_V : -5 ! below\n" + horizontal, "InicConstantVerticalModel - ModuleTurbulence - ERR09",
         "Value of MIXLENGTH_V refused: -5 ! below (a mixing length of 0 m or more is needed)"},
        {"MODTURB : backhaus\nBackground_Viscosity : -1e-6\n" + horizontal,
         "InicVerticalModels - ModuleTurbulence - ERR06",
         "Value of Background_Viscosity refused: -1e-6 (a viscosity of 0 m2/s or more is needed)"},
        {"MODTURB : nihoul\nMIXLENGTH_MAX : -1\n" + horizontal,
         "Subroutine InicNihoulLeendertseeModel; module ModuleTurbulence - ERR02",
         "Value of MIXLENGTH_MAX refused: -1 (a mixing length of 0 m or more is needed)"},
        {"MODTURB : backhaus\nMODVISH : estuary\nVISH_REF : -50\n",
         "InicEstuarySmagorinskyModel - ModuleTurbulence - ERR02",
         "Value of VISH_REF refused: -50 (a reference viscosity of 0 m2/s or more is needed)"},
        {"MODTURB : backhaus\nMODVISH : estuary\nHREF_VIS : 0\n", "InicEstuaryModel - ModuleTurbulence - ERR02",
         "Value of HREF_VIS refused: 0 (a reference depth of more than 0 m is needed)"},
        {"MODTURB : backhaus\nMODVISH : estuary\nVREF_VIS : 0\n", "InicEstuaryModel - ModuleTurbulence - ERR03",
         "Value of VREF_VIS refused: 0 (a reference velocity of more than 0 m/s is needed)"},
        {"MODTURB : backhaus\n" + horizontal + "NYQUIST : -2\n", "InicMixingLengthHorizontal - ModuleTurbulence - ERR08",
         "Value of NYQUIST refused: -2 (a number of cell widths of 0 or more is needed)"},
        {"MODTURB : backhaus\n" + horizontal + "CONST_MIXING_LENGTH_HORIZONTAL : -5\n",
         "InicMixingLengthHorizontal - ModuleTurbulence - ERR07",
         "Value of CONST_MIXING_LENGTH_HORIZONTAL refused: -5 (a mixing length of 0 m or more is needed)"},
        // Values of 0 and a remark after the value (CR LF line ends): accepted.
        {"MODTURB : constant\r\nVISCOSITY_V : 0 ! none\r\nPRANDTL_0 : 0\r\nMIXLENGTH_V : 0\r\n"
         "MODVISH : constant\r\nVISCOSITY_H : 0 ! none\r\nBackground_Viscosity : 0\r\nNYQUIST : 0\r\n",
         "", ""},
        {"MODTURB : nihoul\nMIXLENGTH_MAX : 0\nMODVISH : estuary\nVISH_REF : 0\nHREF_VIS : 1e3\nVREF_VIS : 0.1\n", "",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Data);
        Files(c.Data);
        // These cases guard the other side of the limits: a value of 0 has to pass wherever it is
        // allowed, and neither a remark nor CR LF may spoil it.
        if (c.Stop.empty()) {
            Build(c.Data);
            EXPECT_EQ(Kill(), 0);
            continue;
        }
        // The stop is caught by hand because its context line has to be compared as well as its
        // text.
        try {
            Construct();
            ADD_FAILURE() << "no stop";
        } catch (const StopError& stop) {
            EXPECT_EQ(stop.Text(), c.Stop);
            // A search that may match only at position 0 tests the beginning of the line. What
            // follows ", in " names the file and is left out of the comparison.
            EXPECT_EQ(stop.Context().rfind(c.Context + ", in ", 0), 0u) << stop.Context();
        }
        EXPECT_EQ(Turb, nullptr);
    }
}

// A viscosity field below 0 stops naming its line, its value and the file.
TEST_F(ModuleTurbulenceConstruction, ViscosityFileBelowZeroStops) {
    // The fixture's basin is replaced by one of 3 rows and 2 columns, so that the six values in
    // the file fit its cells one to one.
    basin.emplace(BathymetryFile::Regular(3, 2, {1.5f, 1.5f, 1.5f, 1.5f, 1.5f, 1.5f}), FourLayers(),
                  Date(2003, 6, 1, 12));
    const std::string head = "MODTURB : backhaus\nMODVISH : file2D\nVISCOSITY_H_FILE : visc.dat\n";
    WriteFile("visc.dat", "<HorizontalViscosityBegin>\n11\n12\n-21 ! a hole\n22\n31\n32\n<HorizontalViscosityEnd>\n");
    Files(head);
    try {
        Construct();
        ADD_FAILURE() << "no stop";
    } catch (const StopError& stop) {
        EXPECT_EQ(stop.Text(), "InicFileHorizontalModel - ModuleTurbulence - ERR11");
        // Unlike the keyword messages, this one gives the bare value, without the remark that
        // follows it in the file.
        EXPECT_EQ(stop.Context().rfind("Line 4 refused: -21 (a horizontal viscosity of 0 m2/s or more is needed), in ", 0),
                  0u)
            << stop.Context();
    }
    EXPECT_EQ(Turb, nullptr);
    // The same field of 0 and remarks, with CR LF line ends, is taken.
    WriteFile("visc.dat", "<HorizontalViscosityBegin>\r\n11\r\n12\r\n0 ! none\r\n22\r\n31\r\n32\r\n"
                          "<HorizontalViscosityEnd>\r\n");
    Build(head);
    // The third value belongs to row 2, column 1, because the first two fill row 1. It is 0 here,
    // which is a viscosity and not a gap.
    EXPECT_EQ(Turb->HorizontalViscosity(2, 1, W().KUB), 0.0f);
}

TEST_F(ModuleTurbulenceConstruction, AFieldTooLargeForMemoryStops) {
    basin.emplace(40);  // a 3-D field larger than the record and the file buffers
    // MLD : 1 adds 2-D arrays to those the construction allocates, so requests of both sizes are
    // made under the cap.
    Files(ConstantModels + "MLD : 1\n");
    const Size3D& s = S();
    const auto cells2D = static_cast<std::size_t>((s.IUB - s.ILB + 1) * (s.JUB - s.JLB + 1));
    // This is the size of one 3-D field over the whole of Size. A cap one byte lower refuses such
    // a field, while a 2-D one, smaller by the number of layers, still fits.
    const std::size_t bytes3D = cells2D * static_cast<std::size_t>(s.KUB - s.KLB + 1) * sizeof(float);
    {
        // Room for the 2-D fields, none for a 3-D one.
        ScopedAllocationCap cap(bytes3D - 1);
        EXPECT_STOP(Construct(), "AllocateVariables - ModuleTurbulence - ERR01");
    }
    EXPECT_EQ(Turb, nullptr);
    // The map is back to the basin's own hold, so the failed allocation also gave up what the
    // construction had joined before it.
    EXPECT_EQ(Basin().Map->Header.Users, 1);
}

TEST_F(ModuleTurbulenceConstruction, VerticalCodesWithoutAModelStop) {
    Build(ConstantModels);
    // 2 and 3 are the codes of the horizontal models estuary and smagorinsky and mean nothing for
    // the vertical; 0 and 9 lie outside the list of 1 to 8.
    for (int code : {2, 3, 0, 9}) {
        // The code is written straight into the options, because a name that is not accepted in
        // the data file already stops while the options are read.
        Turb->Options.MODTURB = code;
        EXPECT_STOP(TU::InicVerticalModels(*Turb, Basin().Surface, Basin().Bottom),
                    "Subroutine InicVerticalModels; module ModuleTurbulence. ERR05");
    }
    // The code goes back to the constant model, with which the instance was built, before the
    // instance is given up.
    Turb->Options.MODTURB = 1;
}

TEST_F(ModuleTurbulenceConstruction, ParametersWithDefaultsWarn) {
    Build("MODTURB : nihoul\nMODVISH : estuary\n");
    // None of the four parameters is in the data, so these are the default values, the same as
    // those quoted in the warnings below.
    EXPECT_EQ(Turb->VISH_REF, 50.0f);
    EXPECT_EQ(Turb->HREF_VIS, 10.0f);
    EXPECT_EQ(Turb->VREF_VIS, 1.0f);
    EXPECT_EQ(Turb->MIXLENGTH_MAX, 100.0f);
    // The estuary model computes its viscosity later. Construction leaves the field at the null
    // real even in water.
    for (float v : Turb->HorizontalViscosity) ASSERT_EQ(v, NullReal);
    // The whole text is sought as one piece, which also fixes the order: the parameters of the
    // horizontal model come before MIXLENGTH_MAX of the vertical one, and each screen notice is
    // followed directly by its counted warning.
    EXPECT_THAT(Output().Out(),
                HasSubstr("\n Maximum Horizontal Viscosity not defined\n Keyword - VISH_REF\n Value set to     50.00000    \n"
                          " InicEstuarySmagorinskyModel - ModuleTurbulence - WRN01\n\n"
                          "\n WARNING; KEYWORD; Keyword VISH_REF is not in the turbulence data file turb.dat: the "
                          "run takes 50.\n\n"
                          "\n Reference depth not defined\n Keyword - HREF_VIS\n Value set to     10.00000    \n"
                          " InicEstuaryModel - ModuleTurbulence - WRN01\n\n"
                          "\n WARNING; KEYWORD; Keyword HREF_VIS is not in the turbulence data file turb.dat: the "
                          "run takes 10.\n\n"
                          "\n Keyword - VREF_VIS\n Value set to     1.000000    \n"
                          " InicEstuaryModel - ModuleTurbulence - WRN02\n\n"
                          "\n WARNING; KEYWORD; Keyword VREF_VIS is not in the turbulence data file turb.dat: the "
                          "run takes 1.\n\n"
                          "\n Maximum alowed mixing length not defined.\n Keyword - MIXLENGTH_MAX\n"
                          " value set to :     100.0000    \n"
                          " Subroutine InicNihoulLeendertseeModel; module ModuleTurbulence - WRN01\n\n"
                          "\n WARNING; KEYWORD; Keyword MIXLENGTH_MAX is not in the turbulence data file turb.dat: "
                          "the run takes 100.\n\n"));
    EXPECT_EQ(Kill(), 0);

    Output().Clear();
    Build("MODTURB : backhaus\nMODVISH : smagorinsky\nHORCON : 1.0\n");
    // The upper limit itself is allowed; the test of the stops refuses 1.01.
    EXPECT_EQ(Turb->HORCON, 1.0f);
    EXPECT_EQ(Kill(), 0);
    Build("MODTURB : backhaus\nMODVISH : smagorinsky\n");
    // Without the keyword the constant is 0.2, and the screen says so.
    EXPECT_EQ(Turb->HORCON, 0.2f);
    EXPECT_THAT(Output().Out(), HasSubstr("\n Keyword - HORCON\n Value set to    0.2000000    \n\n"));
}

TEST_F(ModuleTurbulenceConstruction, HorizontalMixingLengths) {
    struct Case {
        std::string Data;
        float Factor;    // of the grid spacings
        float Constant;  // when no factor
    };
    // A Factor of 0 tells the checks below to expect Constant instead. The first case gives
    // neither keyword and shows the default of 2 cell widths.
    for (const Case& c : {Case{"", 2.0f, 0}, Case{"NYQUIST : 3.0\n", 3.0f, 0},
                          Case{"CONST_MIXING_LENGTH_HORIZONTAL : 7.5\n", 0, 7.5f}}) {
        SCOPED_TRACE(c.Data);
        Build(ConstantModels + c.Data);
        EXPECT_TRUE(Turb->MixingLengthHorizontalDefined);
        const ModuleHorizontalGrid::HorizontalGridInstance& g = *Basin().Grid;
        const Size3D& s = S();
        for (int k = s.KLB; k <= s.KUB; ++k)
            for (int j = s.JLB; j <= s.JUB; ++j)
                for (int i = s.ILB; i <= s.IUB; ++i) {
                    // The first length follows the cell width along X and the second the width
                    // along Y: with NYQUIST 3, a cell 100 wide gets 300. The loops cover land as
                    // well, since these lengths are not limited to water cells.
                    ASSERT_EQ(Turb->MixingLengthHorizontal1(i, j, k), c.Factor != 0 ? c.Factor * g.CellWidthX(i, j) : c.Constant);
                    ASSERT_EQ(Turb->MixingLengthHorizontal2(i, j, k), c.Factor != 0 ? c.Factor * g.CellWidthY(i, j) : c.Constant);
                }
        // Construction reads the cell widths from the grid and has to give back the locks it took
        // for that.
        EXPECT_EQ(Basin().Grid->Header.Readers, 0);
        EXPECT_EQ(Kill(), 0);
    }
}

TEST_F(ModuleTurbulenceConstruction, ViscosityFileIsReadRowByRowJFastest) {
    // Three rows of two columns, all water.
    basin.emplace(BathymetryFile::Regular(3, 2, {1.5f, 1.5f, 1.5f, 1.5f, 1.5f, 1.5f}), FourLayers(),
                  Date(2003, 6, 1, 12));
    const std::string head = "MODTURB : backhaus\nMODVISH : file2D\nVISCOSITY_H_FILE : visc.dat\n";
    // Text before the begin marker is passed over. Each value spells its own cell as 10 times the
    // row plus the column, so 21 is row 2, column 1 and must come third, after both columns of row
    // 1.
    WriteFile("visc.dat", "some text\n<HorizontalViscosityBegin>\n11\n12\n21\n22\n31\n32\n<HorizontalViscosityEnd>\n");
    Build(head);
    const Size3D& w = W();
    // The expected numbers hold only for a grid of this shape, so the shape is asserted before the
    // cells are compared.
    ASSERT_EQ(w.IUB - w.ILB + 1, 3);
    ASSERT_EQ(w.JUB - w.JLB + 1, 2);
    // The file gives one plane, and that same plane must appear in the water cells of every layer
    // of the work size.
    for (int k = w.KLB; k <= w.KUB; ++k)
        for (int j = w.JLB; j <= w.JUB; ++j)
            for (int i = w.ILB; i <= w.IUB; ++i)
                ASSERT_EQ(Turb->HorizontalViscosity(i, j, k), Water(i, j, k) ? static_cast<float>(10 * i + j) : NullReal);
    // If no cell were water, the loop above would compare nothing but null reals and still pass;
    // this makes sure that a real value was compared.
    EXPECT_TRUE(Water(w.ILB, w.JLB, w.KUB));
    // The reader of the viscosity file is needed only during the construction and does not stay
    // with the instance.
    EXPECT_EQ(Turb->ObjEnterDataViscosity, nullptr);
    EXPECT_EQ(Kill(), 0);

    struct Case {
        std::string File, Stop, Lines;
    };
    // The second case has six values in the file but only three inside the block. Values after the
    // end marker do not count, so it is treated as too short, like the last case.
    const std::vector<Case> cases{
        {"11\n12\n", "InicFileHorizontalModel - ModuleTurbulence - ERR06",
         "\n Error reading file: visc.dat\n     Values should be detween labels:\n         <HorizontalViscosityBegin>\n"
         "             .\n             .\n             .\n         <HorizontalViscosityEnd>\n"},
        {"<HorizontalViscosityBegin>\n11\n12\n21\n<HorizontalViscosityEnd>\n31\n32\n",
         "InicFileHorizontalModel - ModuleTurbulence - ERR07", ""},
        // A begin marker without its end: the block look-up itself fails.
        {"<HorizontalViscosityBegin>\n11\n12\n21\n22\n31\n32\n", "InicFileHorizontalModel - ModuleTurbulence - ERR05", ""},
        // A value too few would leave a cell without one.
        {"<HorizontalViscosityBegin>\n11\n12\n21\n22\n31\n<HorizontalViscosityEnd>\n",
         "InicFileHorizontalModel - ModuleTurbulence - ERR07", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.File);
        WriteFile("visc.dat", c.File);
        Files(head);
        Output().Clear();
        EXPECT_STOP(Construct(), c.Stop);
        // The output is compared as a whole, so a case with empty Lines must print nothing at all.
        EXPECT_EQ(Output().Out(), c.Lines);
        EXPECT_EQ(Basin().Map->Header.Readers, 0);
    }
    // The context line still belongs to the last case of the loop, the block with 5 values where 3
    // rows of 2 columns need 6. A case added after it would change what is expected here.
    EXPECT_EQ(platform::ReadContextLine().rfind("Block <HorizontalViscosityBegin> at line 1 holds 5 values, 6 needed "
                                                "(one value a line for 3 rows x 2 columns of the grid, row after row), in ",
                                                0),
              0u)
        << platform::ReadContextLine();

    // Lines after the last value needed are not read: one warning says so.
    WriteFile("visc.dat", "<HorizontalViscosityBegin>\n11\n12\n21\n22\n31\n32\n41\n! remark\n<HorizontalViscosityEnd>\n");
    // The counter carries on from earlier constructions, so only the difference is checked. Two
    // lines are left over in the block, yet they give a single warning.
    const int warnings = ModuleEnterData::WarningCount();
    Build(head);
    EXPECT_EQ(ModuleEnterData::WarningCount(), warnings + 1);
    // The last cell of the grid keeps the sixth value: the surplus 41 must not move into it.
    EXPECT_EQ(Turb->HorizontalViscosity(w.IUB, w.JUB, w.KUB), 32.0f);
    EXPECT_EQ(Kill(), 0);
}

TEST_F(ModuleTurbulenceConstruction, CornersWeighFourWaterCellsAndAverageFewer) {
    Build(ConstantModels);
    TU::TurbulenceObject& t = *Turb;
    const Size3D& s = S();
    const int k = W().KUB;  // every water column reaches the surface layer
    const Bounds<2> b2{{s.ILB, s.JLB}, {s.IUB, s.JUB}};
    // The arrays span the whole of Size, since the corners also look at cells one row and one
    // column before their own.
    Array2D<float> widthJ(b2, 0.0f), edge(b2, 0.0f);
    for (int j = s.JLB; j <= s.JUB; ++j)
        for (int i = s.ILB; i <= s.IUB; ++i) {
            // Widths equal to the column number and edge lengths equal to the row number make the
            // weights differ from cell to cell, so a weight taken from the wrong neighbour changes
            // the result. Land gets 1000, far above any water value, so that a land cell slipping
            // into a mean is noticed.
            widthJ(i, j) = static_cast<float>(j);
            edge(i, j) = static_cast<float>(i);
            for (int kk = s.KLB; kk <= s.KUB; ++kk)
                t.HorizontalViscosity(i, j, kk) = Water(i, j, kk) ? static_cast<float>(10 * i + j) : 1000.0f;
        }
    // 7 is neither a cell value nor a mean expected below, so it marks the corners that the
    // routine leaves alone.
    t.HorizontalViscosityCorner.Fill(7.0f);
    // The made-up widths and edge lengths serve this one call. They are cleared right after it, so
    // that the instance does not go on with them.
    t.CellWidthJ = widthJ;
    t.EdgeLengthI = edge;
    // The weights work crosswise. At corner (3, 3), row 3 gives (32 * 3 + 33 * 2) / 5 = 32.4,
    // where column 2 takes the width of column 3 and the other way round. Row 2 gives 22.4
    // likewise. The rows are then joined with the edge lengths swapped: (32.4 * 2 + 22.4 * 3) / 5
    // = 26.4.
    TU::TurbulentViscosity_CellCorner(t);
    t.CellWidthJ.Clear();
    t.EdgeLengthI.Clear();
    // (2,2) (2,3) (3,2) (3,3) water: rows weighted by the widths along j,
    // then by the edge lengths.
    EXPECT_FLOAT_EQ(t.HorizontalViscosityCorner(3, 3, k), ((32 * 3 + 33 * 2) / 5.0f * 2 + (22 * 3 + 23 * 2) / 5.0f * 3) / 5);
    // With fewer than four water cells the weights are dropped and the plain mean is taken. Here
    // only (1, 2) and (2, 2) are water, which gives 17.
    EXPECT_FLOAT_EQ(t.HorizontalViscosityCorner(2, 2, k), (12 + 22) / 2.0f);      // two water cells
    // The fourth cell, (4, 1), is land; its 1000 is left out, and the mean of the other three is
    // 35.
    EXPECT_FLOAT_EQ(t.HorizontalViscosityCorner(4, 2, k), (31 + 32 + 42) / 3.0f);  // three
    // A corner without water is not written at all: it keeps its old value and is not set to the
    // null real.
    EXPECT_EQ(t.HorizontalViscosityCorner(1, 1, k), 7.0f);                         // none
    for (int kk = s.KLB; kk <= s.KUB; ++kk) {
        // The row and the column just past the work size are not computed, even where they touch
        // water cells inside it.
        for (int j = s.JLB; j <= s.JUB; ++j) ASSERT_EQ(t.HorizontalViscosityCorner(W().IUB + 1, j, kk), 7.0f);
        for (int i = s.ILB; i <= s.IUB; ++i) ASSERT_EQ(t.HorizontalViscosityCorner(i, W().JUB + 1, kk), 7.0f);
    }
    EXPECT_EQ(Basin().Map->Header.Readers, 0);
}

TEST_F(ModuleTurbulenceConstruction, ASecondConstructionJoinsWithoutReadingTheFile) {
    Build(ConstantModels);
    TU::TurbulenceHandle second = nullptr, third = nullptr;
    // With the data file gone, a construction that tried to read it could not succeed. The join
    // has to take everything from the instance that is already there.
    std::remove("turb.dat");
    EXPECT_EQ(ConstructInto(Turb, second), 0);
    EXPECT_EQ(second, Turb);
    // This is the other way to join. It counts a user just as the construction does, which makes
    // three with the first holder.
    TU::AssociateTurbulence(Turb, third);
    EXPECT_EQ(third, Turb);
    EXPECT_EQ(Turb->Header.Users, 3);
    // The first of three holders leaves the instance to the other two.
    EXPECT_EQ(Kill(), 0);
    // A kill empties only the handle it is given. The instance stays where it is, so the other two
    // handles remain valid.
    EXPECT_EQ(Turb, nullptr);
    EXPECT_EQ(second->Header.Users, 2);
    EXPECT_EQ(ReadyState(&second->Header), IDLE_);
    int stat = -1;
    TU::Kill_Turbulence(third, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(third, nullptr);
    // The last of the three handles ends the instance; from here on no copy of the pointer may be
    // used.
    TU::Kill_Turbulence(second, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(second, nullptr);
}

}  // namespace
}  // namespace tidra::test
