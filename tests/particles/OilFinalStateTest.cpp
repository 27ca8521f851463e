// The slick's state in the final particle file: written, then read into a
// continued instance bit for bit, for every conditional row; the reader's
// refusals of a file that does not hold what it asks for.
#include "OilFixture.h"

#include "foundation/BinaryRecords.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

// Saves slicks to an unformatted file and restores them. A slick is started from keywords,
// weathered, written with WriteFinalOil, and read into a second slick started from the same
// keywords with the continuous flag set. SavedRows lists the fields of both for comparison and
// RecordsOf cuts the raw file into records, so the restored values and the file layout are checked
// apart from each other. The last test feeds the reader altered copies of a good file.
inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;

// The values of the saved rows that are present for this slick, by name.
using Saved = std::vector<std::pair<std::string, std::vector<std::uint32_t>>>;

// Lists the rows in file order, under the conditions in which each is saved, so that row n here is
// record n in the file. A field that is saved but not listed goes unchecked in value, yet still
// shifts the record counts expected below. The conditions read the object itself, so slicks with
// different options give different lists.
Saved SavedRows(const OL::OilObject& o) {
    Saved rows;
    // Bits are compared rather than floats: as floats, 0 and -0 would pass as equal and a NaN
    // would differ from itself.
    auto real = [&](const char* name, float v) { rows.push_back({name, {std::bit_cast<std::uint32_t>(v)}}); };
    auto integer = [&](const char* name, int v) { rows.push_back({name, {static_cast<std::uint32_t>(v)}}); };
    auto logical = [&](const char* name, bool v) { rows.push_back({name, {v ? 1u : 0u}}); };
    // An array that is not allocated gives a row with no words, so it differs from an allocated
    // array of zeros.
    auto array = [&](const char* name, const Array1D<float>& a) {
        std::vector<std::uint32_t> bits;
        if (a.Allocated())
            for (std::size_t n = 0; n < a.Size(); ++n) bits.push_back(std::bit_cast<std::uint32_t>(a.Data()[n]));
        rows.push_back({name, bits});
    };
#define REAL(f) real(#f, o.f)
    integer("OilType", o.OilType);
    REAL(API);
    REAL(PourPoint);
    logical("FirstActiveStep", o.FirstActiveStep);
    logical("FirstInternalStep", o.FirstInternalStep);
    REAL(DTOilInternalProcesses);
    REAL(MassOil);
    REAL(MassINI);
    REAL(VolumeOil);
    REAL(VolInic);
    REAL(Density);
    REAL(Density15);
    REAL(ViscRef);
    REAL(TempViscRef);
    REAL(Viscosity);
    REAL(KinematicViscosity);
    REAL(ViscInic);
    REAL(ViscosityC4);
    REAL(FayAreaCoefOld);
    REAL(TeoricalArea);
    REAL(OilThickness);
    REAL(EmulsionThickness);
    REAL(MinThickness);
    logical("OilBeaching", o.OilBeaching);
    logical("OilSpreading", o.OilSpreading);
    if (o.OilSpreading) {
        integer("SpreadingMethod", o.SpreadingMethod);
        if (o.SpreadingMethod == OL::Fay) REAL(FayVelocityCoefOld);
        if (o.SpreadingMethod == OL::ThicknessGradient) REAL(UserCoefVelMancha);
    }
    logical("OilEvaporation", o.OilEvaporation);
    REAL(MEvaporated);
    REAL(VEvaporated);
    REAL(FMEvaporated);
    if (o.OilEvaporation) {
        integer("EvaporationMethod", o.EvaporationMethod);
        if (o.EvaporationMethod == OL::PseudoComponents) {
            integer("NbrPC", o.NbrPC);
            array("PCVolume", o.PCVolume);
            array("PCMolarVolume", o.PCMolarVolume);
            array("PCMolecularWeight", o.PCMolecularWeight);
            array("PCVaporPressure", o.PCVaporPressure);
        }
        if (o.EvaporationMethod == OL::EvaporativeExposure) {
            REAL(IBP);
            REAL(BPGradient);
        }
        if (o.EvaporationMethod == OL::Fingas) {
            integer("FingasEvapEqType", o.FingasEvapEqType);
            if (o.FingasEvapEqType == OL::Logarithmic) REAL(TimeEvaporation);
            logical("FingasEvapEmpData", o.FingasEvapEmpData);
            if (o.FingasEvapEmpData) {
                REAL(FingasEvapConst1);
                REAL(FingasEvapConst2);
            } else {
                REAL(PercMassDist180);
            }
        }
    }
    logical("OilDispersion", o.OilDispersion);
    REAL(MDispersed);
    REAL(VDispersed);
    REAL(FMDispersed);
    if (o.OilDispersion) {
        integer("DispersionMethod", o.DispersionMethod);
        if (o.DispersionMethod == OL::Mackay) REAL(OWInterfacialTension);
    }
    logical("OilSedimentation", o.OilSedimentation);
    REAL(MSedimented);
    REAL(VSedimented);
    REAL(FMSedimented);
    logical("OilEmulsification", o.OilEmulsification);
    REAL(MWaterContent);
    REAL(VWaterContent);
    if (o.OilEmulsification) {
        integer("EmulsificationMethod", o.EmulsificationMethod);
        REAL(CEmuls);
        REAL(MaxVWaterContent);
        if (o.EmulsificationMethod == OL::Rasmussen) {
            REAL(AsphalteneContent);
            REAL(WaxContent);
        }
        if (o.EmulsificationMethod == OL::Mackay) REAL(EmulsParameterValue);
    }
    logical("OilDissolution", o.OilDissolution);
    REAL(MDissolved);
    REAL(VDissolved);
    REAL(FMDissolved);
    if (o.OilDissolution) REAL(Solubility);
    logical("OilChemDispersion", o.OilChemDispersion);
    REAL(MChemDisp);
    REAL(VChemDisp);
    REAL(FMChemDisp);
    logical("OilMecCleanup", o.OilMecCleanup);
    REAL(MOilRecovered);
    REAL(VOilRecovered);
    REAL(FMOilRecovered);
    REAL(VEmulsionRecoveryRate);
#undef REAL
    return rows;
}

// The framed records of a file: each record's bytes.
std::vector<std::string> RecordsOf(const std::string& bytes) {
    // A record is a 4-byte length, its bytes and 4 more bytes, so a float takes 12 bytes on disk
    // and an empty record 8. The loop steps by the leading length alone; the check after it fails
    // if the last record runs past the end or bytes are left over.
    std::vector<std::string> records;
    std::size_t at = 0;
    while (at + 8 <= bytes.size()) {
        std::int32_t lead = 0;
        std::memcpy(&lead, bytes.data() + at, 4);
        records.push_back(bytes.substr(at + 4, static_cast<std::size_t>(lead)));
        at += 8 + static_cast<std::size_t>(lead);
    }
    EXPECT_EQ(at, bytes.size());
    return records;
}

class ModuleOilFinalState : public OilTest {
protected:
    int Open(const std::string& name, bool write) {
        int unit = 0, stat = -1;
        ED::UnitsManager(unit, 1, &stat);
        EXPECT_TRUE(platform::OpenUnit(unit, name, write ? platform::FileStatus::Replace : platform::FileStatus::Old,
                                       write ? platform::FileAction::Write : platform::FileAction::Read, false,
                                       platform::FileForm::Unformatted));
        return unit;
    }
    void Write(OL::OilHandle h, const std::string& name = "final.bin") {
        const int unit = Open(name, true);
        OL::WriteFinalOil(h, unit);
        platform::CloseUnit(unit);
    }
    OL::OilHandle Continue(const std::string& body, const std::string& name = "final.bin") {
        OL::OilHandle h = Start(body, true);
        const int unit = Open(name, false);
        // Closes the unit on a return and on an exception alike, so a refused file does not stay
        // connected.
        ScopeExit close([&] { platform::CloseUnit(unit); });
        OL::ReadFinalOil(h, unit);
        return h;
    }
    // A slick weathered over two steps of each kind.
    OL::OilHandle Weathered(const std::string& body) {
        OL::OilHandle h = Start(body);
        // The area is given only at the first active step, which sets the start values. The second
        // internal step takes the volume the slick itself holds by then, in place of the 10 m3 of
        // the start.
        Activate(h, 10.0f, 1000.0f);
        Internal(h, 10.0f, 1000.0f);
        Advance(60.0f);
        Activate(h, 10.0f);
        Internal(h, h->Volume, 1000.0f);
        return h;
    }
};

TEST_F(ModuleOilFinalState, EveryConditionalRowTravelsBitForBit) {
    const std::string fingas = "OIL_EVAPORATION : 1\nEVAPORATIONMETHOD : Fingas\n";
    // Probe: a record that holds the field named, when given.
    using Field = float OL::OilObject::*;
    // Records is the 53 rows saved for each slick plus those its options add. Spreading adds the
    // method and one coefficient, giving 55; PseudoComponents adds its method, the component count
    // and four arrays, giving 61. Probe counts from 0: 25 rows come before the spreading method,
    // so the method is record 25 and the coefficient record 26.
    const struct {
        std::string Body;
        std::size_t Records;
        std::size_t Probe = 0;
        Field Holds = nullptr;
    } cases[] = {
        {"", 55, 26, &OL::OilObject::UserCoefVelMancha},
        {"SPREADINGMETHOD : Fay\n", 55, 26, &OL::OilObject::FayVelocityCoefOld},
        {"OIL_SPREADING : 0\n", 53},
        {"OIL_EVAPORATION : 1\nEVAPORATIONMETHOD : PseudoComponents\n", 61},
        {"OIL_EVAPORATION : 1\n", 58},
        {fingas + "FINGAS_EVAP_EQTYPE : Logarithmic\nFINGAS_EVAP_EMP_DATA : 1\nFINGAS_EVAP_CONST1 : 2\n"
                  "FINGAS_EVAP_CONST2 : 0.1\n",
         61},
        {fingas + "FINGAS_EVAP_EQTYPE : SquareRoot\nPERC_MASSDIST180 : 15\n", 59, 34,
         &OL::OilObject::PercMassDist180},
        {fingas + "FINGAS_EVAP_EQTYPE : Logarithmic\nPERC_MASSDIST180 : 15\n", 60},
        {"OIL_DISPERSION : 1\nDISPERSIONMETHOD : Mackay\nOWINTERFACIALTENSION : 24\n", 57},
        {"OIL_DISPERSION : 1\n", 56},
        {"OIL_EMULSIFICATION : 1\nASPHALTENECONTENT : 2\nWAXCONTENT : 3\n", 60},
        {"OIL_EMULSIFICATION : 1\nEMULSIFICATIONMETHOD : Mackay\n", 59},
        {"OIL_DISSOLUTION : 1\nOIL_SEDIMENTATION : 1\nOIL_BEACHING : 1\nOIL_CHEM_DISPERSION : 1\n"
         "P_AREA_SPRAYED : 50\nEFFICIENCY : 20\nOIL_MEC_CLEANUP : 1\nRECOVERY : 3600\nRECOVERY_DATAFORM : Rate\n",
         56},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Body);
        OL::OilHandle written = Weathered(kOilBase + c.Body);
        Write(written);
        const std::vector<std::string> records = RecordsOf(ReadFile("final.bin"));
        EXPECT_EQ(records.size(), c.Records);
        // Ties a record's place to its field, which a count cannot do: both spreading methods give
        // 55 records.
        if (c.Holds) {
            float value = 0.0f;
            ASSERT_EQ(records.at(c.Probe).size(), 4u);
            std::memcpy(&value, records.at(c.Probe).data(), 4);
            EXPECT_EQ(value, (*written).*c.Holds);
        }
        OL::OilHandle read = Continue(kOilBase + c.Body);
        const Saved expected = SavedRows(*written);
        const Saved got = SavedRows(*read);
        // Asserted first because the loop indexes both lists. A row's name is compared along with
        // its bits.
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t n = 0; n < got.size(); ++n) EXPECT_EQ(got[n], expected[n]) << expected[n].first;
        // Logicals are words of all bits set or none.
        std::int32_t beaching = 1;
        // OilBeaching is the 24th row, so record 23. The last case sets OIL_BEACHING and expects
        // -1, whose 32 bits are all set; the 1 and 0 in SavedRows serve its own lists only.
        ASSERT_EQ(records.at(23).size(), 4u);
        std::memcpy(&beaching, records.at(23).data(), 4);
        EXPECT_EQ(beaching, written->OilBeaching ? -1 : 0);
        Kill(written);
        Kill(read);
    }
}

TEST_F(ModuleOilFinalState, AContinuedPseudoComponentSlickRunsOn) {
    const std::string body = kOilBase + "OIL_EVAPORATION : 1\nEVAPORATIONMETHOD : PseudoComponents\nOIL_DISSOLUTION : 1\n";
    OL::OilHandle written = Weathered(body);
    ASSERT_EQ(written->NbrPC, 5);
    Write(written);
    // The four arrays follow their count, one record each.
    const std::vector<std::string> saved = RecordsOf(ReadFile("final.bin"));
    // Record 31 is the method and 32 the component count, so the arrays are 33 to 36, each with
    // five floats in 20 bytes.
    for (std::size_t n = 33; n < 37; ++n) EXPECT_EQ(saved.at(n).size(), 5u * 4u) << n;
    OL::OilHandle read = Continue(body);
    ASSERT_EQ(read->NbrPC, 5);
    ASSERT_TRUE(read->PCVEvaporatedRate.Allocated());
    // The rates are not saved rows: the continued slick has the array, set to 0, until its own
    // step fills it. The initial volumes are not saved either and stay unallocated.
    EXPECT_EQ(read->PCVEvaporatedRate(5), 0.0f);
    EXPECT_FALSE(read->PCVolInic.Allocated());
    Advance(60.0f);
    const float mass = read->MassOil;
    // No active step comes first, since the start values were restored with the rest.
    Internal(read, 10.0f, 1000.0f);
    EXPECT_LT(read->MassOil, mass);
    EXPECT_GT(read->PCVEvaporatedRate(1), 0.0f);

    // A slick that never ran an internal step saves no components; its
    // continuation builds them at its first step.
    OL::OilHandle fresh = Start(body);
    Write(fresh, "fresh.bin");
    const std::vector<std::string> records = RecordsOf(ReadFile("fresh.bin"));
    // 55 rows with the default spreading, 6 for the pseudo components and 1 for the solubility
    // make 62. The layout depends on the options, not on what has been computed, so the count is
    // written as NullInt and the arrays as records of length 0.
    ASSERT_EQ(records.size(), 62u);
    const std::string nbr = records.at(32);
    EXPECT_EQ(nbr, std::string(reinterpret_cast<const char*>(&NullInt), 4));
    for (int n = 33; n < 37; ++n) EXPECT_TRUE(records.at(static_cast<std::size_t>(n)).empty()) << n;
    OL::OilHandle again = Continue(body, "fresh.bin");
    // The null count and the empty records leave the arrays unallocated, and the restored flag
    // still marks the first internal step as one to come.
    EXPECT_FALSE(again->PCVolume.Allocated());
    EXPECT_TRUE(again->FirstInternalStep);
    Activate(again, 10.0f, 1000.0f);
    Internal(again, 10.0f, 1000.0f);
    EXPECT_EQ(again->NbrPC, 5);
    EXPECT_TRUE(again->PCVolume.Allocated());
}

TEST_F(ModuleOilFinalState, TheReaderRefusesRecordsOfAnotherLengthAndAnEarlyEnd) {
    OL::OilHandle written = Weathered(kOilBase);
    Write(written);
    // The first three records hold one 4-byte value each, 12 bytes with their framing, so the cuts
    // below fall at bytes 12, 24 and 36.
    const std::string bytes = ReadFile("final.bin");
    // The file cut after the first three records.
    WriteFile("short.bin", bytes.substr(0, 3 * 12));
    Output().Clear();
    EXPECT_OIL_REPORT(Continue(kOilBase, "short.bin"), "INTERNAL", "Subroutine ReadFinalOil; Module ModuleOil. ERR01");
    EXPECT_NE(Output().Out().find(" Initial particle file: end of file\n"), std::string::npos) << Output().Out();

    // The second record holds 8 bytes.
    const double wide = 30.0;
    std::string second(4, '\0');
    const std::int32_t eight = 8;
    std::memcpy(second.data(), &eight, 4);
    // The leading length is copied behind the value to close the record, which is then 16 bytes
    // long instead of 12. The value, 30, is the one kOilBase gives for API, so the record differs
    // from a good one in its length and not in its number.
    second += std::string(reinterpret_cast<const char*>(&wide), 8) + second.substr(0, 4);
    WriteFile("wide.bin", bytes.substr(0, 12) + second + bytes.substr(24));
    EXPECT_OIL_REPORT(Continue(kOilBase, "wide.bin"), "INTERNAL", "Subroutine ReadFinalOil; Module ModuleOil. ERR01");
    EXPECT_NE(Output().Out().find(" Initial particle file: 8 bytes found, 4 expected\n"), std::string::npos)
        << Output().Out();
}

}  // namespace
