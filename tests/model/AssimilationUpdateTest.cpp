// The lazy update of a property when it is asked for (the ASCII file, the
// column source, the perturbation), its HDF and time-series output, the
// accessors and releases and the end of the object.
#include "AssimilationTestFixture.h"

#include "foundation/Text.h"
#include "platform/FileUnits.h"

#include "hdf/HDFOutputTestReader.h"

#include <cmath>
#include <filesystem>
#include <sstream>

// Checks the assimilation object from outside: a test writes its input files, builds the object,
// moves the clock and asks for a field or coefficient, and the asking is what brings the property
// up to date and writes output that is due. Moving the clock alone changes no field, so the order
// clock, then request, then check matters. A lent view counts as a reader until it is given back,
// and the last kill stops while one is still out. The output tests therefore release their views,
// kill the object to close its files and only then read them.
inline namespace TIDRA_FILE_ID {

using namespace tidra::test::assimilation;
using tidra::NullReal;
using tidra::test::Date;
using tidra::test::WriteFile;
using View2D = tidra::Array2DView<const float>;
using View3D = tidra::Array3DView<const float>;

// A "TIDRA_ASCII" file with temperature (2-D) blocks every hour from the begin
// time, block n holding Base + 100 n + 10 i + j.
std::string HourlyFile(int blocks, float base = 0.0f) {
    // Header lines, the property name, then one date line and 16 values per block. With base 0.3,
    // block 1 holds 0.3 + 100 + 20 + 3 = 123.3 in cell (2, 3), so a value tells both its hour and
    // its cell.
    std::ostringstream s;
    // Nine significant digits bring a float back unchanged from text; with the default six, the
    // exact comparisons on values such as 123.3f could fail.
    s.precision(9);
    s << "t1\nt2\n4 4 1\n0 0\n";
    for (int n = 0; n < 10; ++n) s << n << "\n";
    s << "temperature\n";
    for (int n = 0; n < blocks; ++n) {
        s << "2003 6 1 " << n << " 0 0\n";
        for (int i = 1; i <= 4; ++i)
            for (int j = 1; j <= 4; ++j) s << base + 100.0f * n + 10 * i + j << "\n";
    }
    return s.str();
}

// The block names no FILE_FORMAT, so these tests rest on the default format being the one
// HourlyFile writes. Extra lines land inside the same property block.
std::string AsciiProp(const std::string& more = "") {
    return Prop(
        "NAME : temperature\nUNITS : C\nDIMENSION : 2\nIN_TIME : VARIABLE\nMAIN_SOURCE : FILE\n"
        "FILENAME : result.txt\nIN_SPACE_COEF : CONSTANT\nDEFAULT_COEF : 60\n" +
        more);
}

// Identifiers as the accessors take them, not positions: Nth(n) counts along the property list in
// the order of the data file. The two agree for temperature and salinity only because the tests
// declare them first and second.
constexpr int Temperature = 1, Salinity = 2, Oxygen = 16;

class ModuleAssimilationUpdate : public AssimilationFixture {
protected:
    // The 2-D field of a property, lent and given back.
    float Field(int id, int i, int j) {
        View2D view;
        int stat = -1;
        GetAssimilationField(Assimilation, id, &view, nullptr, nullptr, &stat);
        EXPECT_EQ(stat, 0);
        // The value is copied before the release, because the release clears the view.
        const float v = view(i, j);
        UngetAssimilation2D(Assimilation, view, &stat);
        EXPECT_EQ(stat, 0);
        return v;
    }
};

// The clock passes 0 h, 1 h, 1.5 h and 3.75 h. On a block's date the value must be equal to the
// last bit; between blocks it is compared within float rounding.
TEST_F(ModuleAssimilationUpdate, TheFieldIsTheSnapshotAtEitherEndAndInterpolatedBetween) {
    WriteFile("result.txt", HourlyFile(6, 0.3f));
    Build(AsciiProp());
    EXPECT_EQ(Field(Temperature, 2, 3), 23.3f);
    Hours(1);
    EXPECT_EQ(Field(Temperature, 2, 3), 123.3f);
    Hours(0.5f);
    EXPECT_FLOAT_EQ(Field(Temperature, 2, 3), 173.3f);
    EXPECT_EQ(Assimilation->AsciiSource.NextTime, Date(2003, 6, 1, 2));
    // A call several blocks ahead reads on until the newest block is at or after the time.
    Hours(2.25f);
    // At 3.75 h the blocks on either side are those of 3 h and 4 h: 323.3 + 0.75 * 100 = 398.3.
    // The blocks of 2 h and 3 h had to be read on the way.
    EXPECT_FLOAT_EQ(Field(Temperature, 2, 3), 398.3f);
    EXPECT_EQ(Assimilation->AsciiSource.PreviousTime, Date(2003, 6, 1, 3));
    EXPECT_EQ(Assimilation->AsciiSource.NextTime, Date(2003, 6, 1, 4));
    // Index 0 lies outside the 4 x 4 cells that the file gives, so the null value stays there.
    EXPECT_EQ(Nth(1).Field2D(0, 0), NullReal);
}

TEST_F(ModuleAssimilationUpdate, TwoBlocksOfOneDateGiveTheLaterField) {
    std::string file = HourlyFile(3);
    // Both strings have 14 characters, so only the date of block 1 changes. The file then holds 11
    // and 111 at 0 h and 211 at 2 h for cell (1, 1).
    file.replace(file.find("2003 6 1 1 0 0"), 14, "2003 6 1 0 0 0");
    WriteFile("result.txt", file);
    Build(AsciiProp());
    EXPECT_EQ(Field(Temperature, 1, 1), 111.0f);
    Hours(1);
    // Halfway from 0 h to 2 h, starting from the later of the two blocks at 0 h: 111 + 0.5 * 100 =
    // 161. Starting from the first block would give 111 here.
    EXPECT_EQ(Field(Temperature, 1, 1), 161.0f);
}

TEST_F(ModuleAssimilationUpdate, TheSnapshotsAreExactAtTheirDatesWhateverTheValues) {
    for (float v : {0.1f, 1.0f / 3.0f, 123.456f, -7.77f, 9.9e-5f}) {
        float value = 0.0f;
        // The arguments are the wanted time, then the earlier date and value, then the later date
        // and value. Equality is exact on purpose: a formula that is right on paper, such as a +
        // (b - a) * 1, can miss b by a rounding error.
        InterpolateValueInTime(Date(2003, 6, 1, 1), Date(2003, 6, 1, 1), v, Date(2003, 6, 1, 4), 2 * v, value);
        EXPECT_EQ(value, v);
        InterpolateValueInTime(Date(2003, 6, 1, 4), Date(2003, 6, 1, 1), 2 * v, Date(2003, 6, 1, 4), v, value);
        EXPECT_EQ(value, v);
    }
    float value = 0.0f;
    // Both dates are the same, so the interval has no length and a plain interpolation would
    // divide by zero. The later value is the one expected, which is what two blocks of one date
    // rely on.
    InterpolateValueInTime(Date(2003, 6, 1, 1), Date(2003, 6, 1, 1), 1.0f, Date(2003, 6, 1, 1), 5.0f, value);
    EXPECT_EQ(value, 5.0f);
}

TEST_F(ModuleAssimilationUpdate, AColumnSourceFillsTheWholeField) {
    WriteFile("serie.dat",
              "TIME_UNITS : SECONDS\nSERIE_INITIAL_DATA : 2003 6 1 0 0 0\n<BeginTimeSerie>\n"
              "0 10 1\n7200 30 3\n86400 50 5\n<EndTimeSerie>\n");
    Build(
        Prop("NAME : temperature\nUNITS : C\nDIMENSION : 3\nIN_TIME : VARIABLE\nMAIN_SOURCE : FILE\n"
             "FILE_FORMAT : ASCII_COL\nFILENAME : serie.dat\nDATA_COLUMN : 2\nIN_SPACE_COEF : CONSTANT\n"));
    Hours(1);
    View3D view;
    int stat = -1;
    GetAssimilationField(Assimilation, Temperature, nullptr, &view, nullptr, &stat);
    ASSERT_EQ(stat, 0);
    // Column 2 goes from 10 at 0 s to 30 at 7200 s, so 3600 s gives 20. Cell (0, 0, 0) has it too:
    // one number fills the array, borders included, unlike the grid file.
    EXPECT_EQ(view(2, 2, 1), 20.0f);
    EXPECT_EQ(view(0, 0, 0), 20.0f);
    UngetAssimilation3D(Assimilation, view, &stat);
    // The column step on its own, and the reader started again.
    Hours(0.5f);
    // The steps below are called directly and not through an accessor, so the object's own time is
    // set from the clock first. At 1.5 h the result is 10 + 20 * 0.75 = 25.
    ModuleTime::GetComputeCurrentTime(Clock, Assimilation->CurrentTime);
    ConstructASCIIColumn(*Assimilation);
    ModifyASCIIColumn(*Assimilation, Nth(1));
    EXPECT_EQ(Nth(1).Field3D(1, 1, 1), 25.0f);
}

TEST_F(ModuleAssimilationUpdate, ThePerturbationStaysWithinHalfTheAmplitude) {
    // A fixed seed makes the run repeatable. An amplitude of 2 allows numbers from -1 to 1.
    tidra::SeedRandom(7);
    Build(Prop(Constant("temperature", 2, "RANDOM_COMPONENT : 2\n")) +
          Prop(Constant("salinity", 3, "RANDOM_COMPONENT : 2\n")));
    // Starting from 0 means that a first number other than 0 already counts as a change.
    float previous = 0.0f;
    bool changed = false;
    for (int h = 0; h < 6; ++h) {
        const float v = Field(Temperature, 2, 2);
        const float r = Nth(1).LastRandom;
        EXPECT_LE(std::fabs(r), 1.0f);
        // The sum holds in every hour, so the number of the hour before must be gone from the
        // field: the second hour gives 15 + r2, not 15 + r1 + r2. The tolerance leaves room for
        // rounding.
        EXPECT_NEAR(v, 15.0f + r, 1e-5f);
        EXPECT_NEAR(Nth(1).Field2D(4, 1), 15.0f + r, 1e-5f);
        EXPECT_EQ(Nth(1).Field2D(0, 0), 15.0f);  // outside the computed cells
        // A second call at one clock time does not update again.
        EXPECT_EQ(Field(Temperature, 2, 2), v);
        EXPECT_EQ(Nth(1).LastRandom, r);
        changed = changed || r != previous;
        previous = r;

        View3D view;
        GetAssimilationField(Assimilation, Salinity, nullptr, &view);
        // The 3-D field is expected to stay at 15, although a number is drawn for this property as
        // well, as the last check of the test shows.
        EXPECT_EQ(view(2, 2, 2), 15.0f);
        UngetAssimilation3D(Assimilation, view);
        Hours(1);
    }
    EXPECT_TRUE(changed);
    EXPECT_NE(Nth(2).LastRandom, 0.0f);
}

TEST_F(ModuleAssimilationUpdate, ARebuiltFieldTakesOnlyTheNewPerturbation) {
    tidra::SeedRandom(3);
    WriteFile("result.txt", HourlyFile(3));
    Build(AsciiProp("RANDOM_COMPONENT : 4\n"));
    for (int h = 0; h < 3; ++h) {
        const float v = Field(Temperature, 2, 3);
        // The field is built again from the file each hour, so the base is 23, 123 and 223 and
        // only the current number is added. Taking the previous number out of a fresh field would
        // break the equality.
        EXPECT_EQ(v, 100.0f * h + 23.0f + Nth(1).LastRandom);
        Hours(1);
    }
}

TEST_F(ModuleAssimilationUpdate, AccessorsLendTheRankOfTheProperty) {
    Build(Prop(Constant("temperature", 2, "COLD_RELAX_PERIOD : 900\n")) + Prop(Constant("salinity", 3)));
    View2D v2;
    View3D v3;
    float cold = 0.0f;
    int stat = -1;
    // A 3-D view asked of a 2-D property: nothing is lent and no reader is counted, yet the
    // relaxation period is still handed back.
    GetAssimilationField(Assimilation, Temperature, nullptr, &v3, &cold, &stat);
    EXPECT_EQ(stat, NOT_ASSOCIATE_);
    EXPECT_EQ(v3.Data(), nullptr);
    EXPECT_EQ(Assimilation->Header.Readers, 0);
    EXPECT_EQ(cold, 900.0f);

    // With both views asked for, the one of the right rank is lent and counted although the status
    // is not 0. A caller who sees NOT_ASSOCIATE_ may therefore still have a view to release.
    GetAssimilationField(Assimilation, Temperature, &v2, &v3, nullptr, &stat);
    EXPECT_EQ(stat, NOT_ASSOCIATE_);
    EXPECT_EQ(v2.Data(), Nth(1).Field2D.Data());
    EXPECT_EQ(Assimilation->Header.Readers, 1);
    int ready = 0;
    Ready(Assimilation, ready);
    EXPECT_EQ(ready, tidra::READ_LOCKED_);

    GetAssimilationCoef(Assimilation, Salinity, nullptr, &v3, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(v3(1, 1, 1), 3600.0f);
    EXPECT_EQ(Assimilation->Header.Readers, 2);
    GetAssimilationCoef(Assimilation, Salinity, &v2, nullptr, &stat);
    EXPECT_EQ(stat, NOT_ASSOCIATE_);

    // Oxygen is a known identifier but has no block in this data file; the failed search leaves
    // the count of readers at 2.
    GetAssimilationCoef(Assimilation, Oxygen, &v2, &v3, &stat);
    EXPECT_EQ(stat, NOT_FOUND_ERR_);
    EXPECT_EQ(Assimilation->Header.Readers, 2);

    UngetAssimilation3D(Assimilation, v3, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(v3.Data(), nullptr);
    UngetAssimilation2D(Assimilation, v2, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(Assimilation->Header.Readers, 0);

    // Idle: a release changes nothing.
    UngetAssimilation2D(Assimilation, v2, &stat);
    EXPECT_EQ(stat, tidra::IDLE_);
    // The further form of the release.
    GetAssimilationField(Assimilation, Temperature, &v2);
    UngetAssimilation(Assimilation, v2, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(Assimilation->Header.Readers, 0);

    // The lock is set by hand to see a request refused, and must be cleared again for the requests
    // that follow.
    Assimilation->Header.WriteLock = true;
    GetAssimilationField(Assimilation, Temperature, &v2, nullptr, nullptr, &stat);
    EXPECT_EQ(stat, tidra::WRITE_LOCKED_);
    Assimilation->Header.WriteLock = false;

    int ilb = 0, kub = 0;
    GetAssimilationSize(Assimilation, &ilb, nullptr, nullptr, nullptr, nullptr, &kub, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(ilb, Assimilation->Size.ILB);
    EXPECT_EQ(kub, Assimilation->Size.KUB);
    bool exists = false, readLocked = true, writeLocked = true;
    GetAssimilationStatus(Assimilation, &exists, &readLocked, &writeLocked);
    EXPECT_TRUE(exists);
    EXPECT_FALSE(readLocked);
    EXPECT_FALSE(writeLocked);
    GetAssimilationStatus(nullptr, &exists);
    EXPECT_FALSE(exists);
}

TEST_F(ModuleAssimilationUpdate, AFieldNothingFillsIsNeverLent) {
    // Neither source puts values in the field: temperature expects them from a model and salinity
    // from a hydrodynamic file. Asking for either must end in the fatal report without leaving a
    // reader counted, while the coefficient of temperature can still be lent.
    Build(Prop("NAME : temperature\nUNITS : C\nDIMENSION : 2\nIN_TIME : VARIABLE\nMAIN_SOURCE : MODEL\n"
               "IN_SPACE_COEF : CONSTANT\nDEFAULT_COEF : 7\n") +
          Prop("NAME : salinity\nUNITS : C\nDIMENSION : 2\nIN_TIME : VARIABLE\nMAIN_SOURCE : FILE\n"
               "FILE_FORMAT : HYDRODYNAMIC_FILE\nFILENAME : hydro.hdf\nIN_SPACE_COEF : CONSTANT\n") +
          Prop("NAME : oxygen\nUNITS : C\nDIMENSION : 2\nIN_SPACE_COEF : CONSTANT\n"));
    View2D view;
    for (int id : {Temperature, Salinity})
        EXPECT_FATAL_REPORT(GetAssimilationField(Assimilation, id, &view),
                            "GetAssimilationField - ModuleAssimilation - ERR01");
    EXPECT_EQ(Assimilation->Header.Readers, 0);
    int stat = -1;
    GetAssimilationCoef(Assimilation, Temperature, &view, nullptr, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(view(2, 2), 7.0f);
    UngetAssimilation2D(Assimilation, view);
    // The oxygen block gives neither IN_TIME nor DEFAULTVALUE; its field is lent without a stop
    // and holds the null value.
    EXPECT_EQ(Field(Oxygen, 2, 2), NullReal);
}

TEST_F(ModuleAssimilationUpdate, SearchByNameChecksTheIdentifier) {
    Build(Prop(Constant("temperature", 2)) + Prop(Constant("salinity", 2)));
    AssimilationProperty* p = nullptr;
    int stat = -1;
    // Blanks around the name must not matter in the search.
    const std::string name = "   salinity   ";
    SearchProperty(*Assimilation, &p, &name, nullptr, false, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(p, &Nth(2));
    const std::string other = "oxygen";
    SearchProperty(*Assimilation, &p, &other, nullptr, false, &stat);
    EXPECT_EQ(stat, NOT_FOUND_ERR_);
    // With neither a name nor an identifier there is nothing to match, so the answer is not found
    // rather than a stop.
    SearchProperty(*Assimilation, &p, nullptr, nullptr, false, &stat);
    EXPECT_EQ(stat, NOT_FOUND_ERR_);
    // The name finds salinity but the identifier is that of temperature; the contradiction is
    // reported and stops the run.
    const int wrong = Temperature;
    EXPECT_STOP(SearchProperty(*Assimilation, &p, &name, &wrong, false, &stat),
                "SearchProperty - ModuleAssimilation - ERR01");
    EXPECT_NE(Output().Out().find("\n The property Name is not consistent with the ID number\n"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Output.

using ModuleAssimilationOutput = ModuleAssimilationUpdate;

// The names of the data sets of the instants, in file order.
std::vector<std::string> DataSetNames(const std::string& path) {
    tidra::test::hdf4::File file(path);
    std::vector<std::string> names;
    for (int n = 0; n < file.DataSetCount(); ++n) {
        const std::string name = file.DataSetAt(n).Name;
        // Keeps the numbered sets such as temperature_1 and drops names without an underscore or
        // beginning with POS. File order is kept, so comparing the list also checks the order of
        // writing.
        if (name.find('_') != std::string::npos && name.rfind("POS", 0) != 0) names.push_back(name);
    }
    return names;
}

// Outputs fall due every hour from 1 h, but the requests come at 3, 6 and 9 h. Each request writes
// one output even when several are due, so the next one after three requests is number 4.
TEST_F(ModuleAssimilationOutput, OneInstantIsWrittenPerCall) {
    Build(Prop(Constant("temperature", 2, "OUTPUT_TIME : 3600 3600\n")));
    for (int h = 0; h < 3; ++h) {
        Hours(3);
        Field(Temperature, 1, 1);
    }
    EXPECT_EQ(Nth(1).NextOutPut, 4);
    Kill();
    const std::vector<std::string> written = DataSetNames("assimilation.hdf");
    // The kill writes the output due at the last time (4 h, at 9 h), in the instant of 9 h.
    EXPECT_EQ(written, (std::vector<std::string>{"CotaCentro_1", "Instante_1", "temperature_1", "CotaCentro_2",
                                                 "Instante_2", "temperature_2", "CotaCentro_3", "Instante_3",
                                                 "temperature_3", "temperature_4"}));
    tidra::test::hdf4::File file("assimilation.hdf");
    for (int n = 0; n < file.DataSetCount(); ++n) {
        const tidra::test::hdf4::DataSet d = file.DataSetAt(n);
        if (d.Name == "Instante_1") {
            // An instant carries the time of the request that wrote it, not the time it was due:
            // output 1 was due at 1 h and is dated 3 h.
            EXPECT_EQ(d.Values, (std::vector<float>{2003, 6, 1, 3, 0, 0}));
        } else if (d.Name == "Instante_3") {
            EXPECT_EQ(d.Values, (std::vector<float>{2003, 6, 1, 9, 0, 0}));
        } else if (d.Name == "temperature_2") {
            EXPECT_EQ(d.Values.front(), 15.0f);
        }
    }
    const std::string listing = tidra::test::CommandOutput("hdp dumpvg assimilation.hdf 2>&1");
    EXPECT_NE(listing.find("Instante_3"), std::string::npos) << listing;
}

TEST_F(ModuleAssimilationOutput, TwoPropertiesShareTheDepthsAndTheInstant) {
    Build(Prop(Constant("temperature", 2, "OUTPUT_TIME : 3600 3600\n")) +
          Prop(Constant("salinity", 3, "OUTPUT_TIME : 3600 3600\n")) +
          Prop(Constant("oxygen", 2, "OUTPUT_TIME : 3600 3600\n")));
    Hours(1);
    Field(Temperature, 1, 1);
    View3D view;
    GetAssimilationCoef(Assimilation, Salinity, nullptr, &view);
    UngetAssimilation3D(Assimilation, view);
    // The second holder leaves; the last one's kill writes what is due (oxygen) and closes the file.
    AssimilationHandle second = nullptr;
    // The object now has two holders, so the first kill only lowers the count and the file stays
    // open until the second.
    AssociateObjAssimilation(Assimilation, second);
    int stat = -1;
    KillAssimilation(second, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(Assimilation->Header.Users, 1);
    Kill(&stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(Assimilation, nullptr);
    const std::vector<std::string> written = DataSetNames("assimilation.hdf");
    // Three properties write at 1 h, but the depths and the instant appear once, ahead of the
    // first property.
    EXPECT_EQ(written,
              (std::vector<std::string>{"CotaCentro_1", "Instante_1", "temperature_1", "salinity_1", "oxygen_1"}));
    // The last kill cleared the handle, so one more reports an object that is not constructed and
    // does nothing else.
    KillAssimilation(Assimilation, &stat);
    EXPECT_EQ(stat, tidra::NOT_CONSTRUCTED_);
}

TEST_F(ModuleAssimilationOutput, TheFinalOutputCanBeWrittenOnItsOwn) {
    Build(Prop(Constant("temperature", 2, "OUTPUT_TIME : 3600 3600\n")));
    Hours(1);
    // No field was asked for after the clock moved, so the object's time has to be set here for
    // output 1, due at 1 h, to count as due.
    ModuleTime::GetComputeCurrentTime(Clock, Assimilation->CurrentTime);
    EndAssimilationOutput(*Assimilation);
    EXPECT_EQ(Assimilation->ObjHDF, nullptr);
    EXPECT_EQ(Nth(1).NextOutPut, 2);
    std::vector<std::string> names = DataSetNames("assimilation.hdf");
    EXPECT_NE(std::find(names.begin(), names.end(), "temperature_1"), names.end());
}

TEST_F(ModuleAssimilationOutput, TimeSeriesAreWrittenWithTheirExtension) {
    Build(Prop(Constant("temperature", 2, "TIME_SERIE : 1\n")) + Prop(Constant("salinity", 3)) +
          "<BeginTimeSerie>\nLOCALIZATION_I : 2\nLOCALIZATION_J : 2\nLOCALIZATION_K : 1\n<EndTimeSerie>\n"
          "DT_OUTPUT_TIME : 3600\n");
    ASSERT_NE(Assimilation->ObjTimeSerie, nullptr);
    // A view of the map still on loan after the build would show here as a reader.
    EXPECT_EQ(Assimilation->ObjMap->Header.Readers, 0);
    for (int h = 0; h < 3; ++h) {
        Hours(1);
        Field(Temperature, 1, 1);
    }
    Kill();
    // The name joins ROOT, "run", with the I, J and K of the location, 2, 2 and 1.
    ASSERT_TRUE(std::filesystem::exists("run2_2_1.srs"));
    const std::string text = tidra::test::ReadFile("run2_2_1.srs");
    EXPECT_NE(text.find("temperature"), std::string::npos) << text;
    // This is 15 in the file's number format, 0.15 times 10 to the power 2.
    EXPECT_NE(text.find("0.150000000000E+002"), std::string::npos) << text;
}

TEST_F(ModuleAssimilationOutput, TheLastKillWhileAViewIsLentStops) {
    Build(Prop(Constant("temperature", 2)));
    View2D view;
    GetAssimilationField(Assimilation, Temperature, &view);
    // The kill needs the write lock, which cannot be had while a reader is counted. The object
    // outlives the stop, so the view can still be given back afterwards.
    EXPECT_STOP(KillAssimilation(Assimilation), "Subroutine Write_Lock; module ModuleAssimilation. ERR01.");
    UngetAssimilation2D(Assimilation, view);
}

}  // namespace
