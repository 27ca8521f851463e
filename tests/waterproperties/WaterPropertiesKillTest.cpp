// The final-state file and the freeing of the derived fields.
#include "WaterPropertiesFixtures.h"

#include "foundation/Text.h"

#include <bit>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Fills fields with known values, writes them with the final-state writer, reads them back with
// the continuation reader and compares bit patterns. Further tests check the stop on a file that
// cannot be created and that three kill routines together free five derived arrays. Each test uses
// the fixture's instance W and relative file names in its own folder.
inline namespace TIDRA_FILE_ID {

using namespace ModuleWaterProperties;
using namespace tidra;
using namespace tidra::test;

class ModuleWaterPropertiesFinal : public WaterPropertiesTest {};

// Integers are compared instead of floats, so a NaN equals itself and 0.0 differs from -0.0. The
// bounds are inclusive.
std::vector<std::uint32_t> Bits(const Array3D<float>& field, const Size3D& s) {
    std::vector<std::uint32_t> bits;
    for (int k = s.KLB; k <= s.KUB; ++k)
        for (int j = s.JLB; j <= s.JUB; ++j)
            for (int i = s.ILB; i <= s.IUB; ++i) bits.push_back(std::bit_cast<std::uint32_t>(field(i, j, k)));
    return bits;
}

TEST_F(ModuleWaterPropertiesFinal, FinalFileGivesBothFieldsBackBitForBit) {
    const Size3D& s = W->Size;
    std::vector<WaterProperty*> written;
    for (const char* name : {"salinity", "temperature", "nitrate"}) {
        WaterProperty& p = AddProperty(name, "mg/l");
        p.BoundaryConcentration.Allocate(BoundsOf(s), 0.0f);
        // The start is 0.1, 0.2 and 0.3 for the three properties, so fields exchanged between
        // properties would show.
        float v = 0.1f * static_cast<float>(written.size() + 1);
        for (int k = s.KLB; k <= s.KUB; ++k)
            for (int j = s.JLB; j <= s.JUB; ++j)
                for (int i = s.ILB; i <= s.IUB; ++i) {
                    // Steps of one third have no exact binary form, so any rounding in the file
                    // would change the bits; the negated boundary value tells the two fields
                    // apart.
                    p.Concentration(i, j, k) = v += 1.0f / 3.0f;
                    p.BoundaryConcentration(i, j, k) = -v;
                }
        // Set after the loops, so one cell of the concentration holds the null value while its
        // boundary cell keeps an ordinary one.
        p.Concentration(s.ILB, s.JLB, s.KLB) = NullReal;
        written.push_back(&p);
    }
    W->FinalFile = CutPad("final.hdf", 128);
    // The writer has to replace an existing file that is not even HDF.
    WriteFile("final.hdf", "an older file");
    Write_Final_WaterProperties_HDF(W);

    const std::string groups = CommandOutput("hdp dumpvg final.hdf 2>&1");
    for (const char* name : {"salinity", "temperature", "nitrate"})
        EXPECT_NE(groups.find(std::string("name = ") + name + "; class = Scalar;"), std::string::npos) << name;

    W->InitialFile = W->FinalFile;
    for (WaterProperty* p : written) {
        SCOPED_TRACE(p->ID.Name);
        const std::vector<std::uint32_t> field = Bits(p->Concentration, s);
        const std::vector<std::uint32_t> boundary = Bits(p->BoundaryConcentration, s);
        ReadOldConcBoundariesHDF(W, *p);
        EXPECT_EQ(Bits(p->Concentration, s), field);
        EXPECT_EQ(Bits(p->BoundaryConcentration, s), boundary);
    }
}

TEST_F(ModuleWaterPropertiesFinal, FinalFileThatCannotBeCreatedStops) {
    AddProperty("salinity");
    W->FinalFile = CutPad("no/such/dir/final.hdf", 128);
    // The output module stops on the file and the system's reason before it
    // could answer a status.
    EXPECT_STOP(Write_Final_WaterProperties_HDF(W), "Cannot create " + std::filesystem::current_path().string() +
                                                        "/no/such/dir/final.hdf: No such file or directory.");
}

TEST_F(ModuleWaterPropertiesFinal, DerivedFieldsAreFreed) {
    for (Array3D<float>* f :
         {&W->Density, &W->SPMField, &W->ShortWaveRadiation, &W->ShortWaveExtinction, &W->LongWaveRadiation})
        f->Allocate(BoundsOf(W->Size), 1.0f);
    KillDensity(W);
    KillSPM(W);
    KillTopRadiation(W);
    // Checked after all three calls, so this shows what they free together, not which call frees
    // which array.
    for (Array3D<float>* f :
         {&W->Density, &W->SPMField, &W->ShortWaveRadiation, &W->ShortWaveExtinction, &W->LongWaveRadiation})
        EXPECT_FALSE(f->Allocated());
}

}  // namespace
