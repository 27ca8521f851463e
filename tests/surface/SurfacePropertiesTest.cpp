// The property blocks of the surface data file: identifiers, settings, the
// values of properties constant in time (default, field file, boxes), the
// source settings of properties variable in time, and the failures of each.
#include "SurfaceFixture.h"

#include "foundation/EnterDataErrors.h"
#include "platform/FileUnits.h"

#include <filesystem>

namespace tidra::test {
// The tests write a surface.dat made of property blocks, start an instance on it and read the
// resulting list of properties directly, without going through the getters. Successful starts are
// checked cell by cell against the land mask of the fixture's grid. Failing starts go through
// StopsWith, which checks the fatal report and that nothing is left behind, so that many bad files
// can be tried in one test. Where the text on the screen matters, it is cut off at the report and
// compared whole.
inline namespace TIDRA_FILE_ID {

// Adds the check for data files on which the start must stop.
class ModuleSurfaceProperties : public SurfaceTest {
protected:
    // Starts on the data file expecting the fatal report; no instance is left
    // and the grid's modules have their holders back.
    void StopsWith(const std::string& data, const std::string& message) {
        // Taken before the start, so that the comparison at the end shows whether the stopped
        // construction returned every grid module it had taken. A holder left over would also
        // carry into the next case of the same test.
        const std::vector<int> before = grid_.Users();
        WriteFile("surface.dat", data);
        SU::SurfaceHandle h = nullptr;
        EXPECT_FATAL_REPORT(Start(h), message);
        // The handle must still be null, so the caller has nothing to kill after a stopped start.
        EXPECT_EQ(h, nullptr);
        EXPECT_EQ(grid_.Users(), before);
    }
};

// The screen before the echo of the fatal report.
std::string BeforeReport(const std::string& out) { return out.substr(0, out.find("\n FATAL;")); }
// Less the names accepted, which a refused name lists after its line.
std::string BeforeNamesAccepted(const std::string& out) {
    // Without that line the search gives npos and the whole text is returned, so the function can
    // be applied to every case.
    return out.substr(0, out.find(" The property names accepted:\n"));
}

// Every water cell of WorkSize holds water, every other cell land.
void ExpectWaterLand(const Array2D<float>& field, float water, float land = SU::NullReal) {
    // The loops take in the ring of cells around the computed ones, rows 0 and 5 and columns 0 and
    // 6, which must hold the land value as well.
    for (int j = 0; j <= 6; ++j)
        for (int i = 0; i <= 5; ++i) {
            // Water needs both conditions: inside rows 1 to 4 and columns 1 to 5, and not land in
            // the mask.
            const bool inWork = i >= 1 && i <= 4 && j >= 1 && j <= 5;
            EXPECT_EQ(field(i, j), inWork && !SurfaceLand(i, j) ? water : land) << i << "," << j;
        }
}

// Five blocks that differ in dimension and settings, to show what each setting fills in and what
// stands when it is left out.
TEST_F(ModuleSurfaceProperties, BlocksBuildTheListInFileOrder) {
    SU::SurfaceObject& s = StartOn(
        ConstantBlock("O2", "DEFAULTVALUE : 5\nDESCRIPTION : oxygen\n") +
        Block("NAME : wind stress\nUNITS : Pa\nDIMENSION : 2\nRANDOM_COMPONENT : 0.5\n") +
        ConstantBlock("solar radiation", "ALBEDO : 0.3\n") +
        ConstantBlock("wind velocity", "DIMENSION : 2\nDEFAULTVALUE : 1 2\nDEFINE_CDWIND : 1\nCDWIND : 0.002\n") +
        ConstantBlock("wind angle", "DEFAULTVALUE : 90\n"));
    EXPECT_EQ(s.PropertiesNumber, 5);
    const SU::SurfaceProperty& o2 = Property(SU::O2_);
    // The list owns its properties from FirstProperty on, while Prior and LastProperty merely
    // point into it. The checks on these links fix the order as that of the blocks in the file.
    EXPECT_EQ(s.FirstProperty.get(), &o2);
    EXPECT_EQ(TrimRight(o2.Units), "-");
    EXPECT_EQ(TrimRight(o2.Description), "oxygen");
    EXPECT_EQ(o2.TimeType, SU::TimeConstant);
    EXPECT_EQ(o2.SpaceType, SU::SpaceConstant);
    EXPECT_EQ(o2.Dimension, 1);
    EXPECT_FALSE(o2.HasRandomComponent);
    // A scalar property has only Field and a vector property only FieldX and FieldY; code that
    // reaches for the wrong one finds an array that is not allocated.
    EXPECT_FALSE(o2.FieldX.Allocated());
    // Construction does not count as a refresh: the time of the last one stays null until a
    // property is first brought up to date.
    EXPECT_EQ(o2.LastActualization.Year, ModuleTime::NullTimeValue);
    ExpectWaterLand(o2.Field, 5.0f);

    const SU::SurfaceProperty& stress = Property(SU::WindStress_);
    EXPECT_EQ(stress.Prior, &o2);
    EXPECT_EQ(TrimRight(stress.Description), "No description available.");
    EXPECT_FALSE(stress.Field.Allocated());
    // The block gives no DEFAULTVALUE, so both components are 0 on water rather than null.
    ExpectWaterLand(stress.FieldX, 0.0f);
    ExpectWaterLand(stress.FieldY, 0.0f);
    EXPECT_TRUE(stress.HasRandomComponent);
    EXPECT_EQ(stress.RandomComponent, 0.5f);
    EXPECT_EQ(stress.RandomValueX, 0.0f);

    // The albedo and the wind drag are given in a property's block but kept in the instance.
    EXPECT_EQ(s.Albedo, 0.3f);
    EXPECT_TRUE(s.DefineCDWind);
    EXPECT_EQ(s.CDWind, 0.002f);
    ExpectWaterLand(Property(SU::WindVelocity_).FieldY, 2.0f);
    // The angle from which the wind blows turned to the grid's direction.
    ExpectWaterLand(Property(SU::WindAngle_).Field, 180.0f);
    EXPECT_EQ(s.LastProperty, &Property(SU::WindAngle_));
}

// Nitrate is found under the identifier of air temperature and dissolved arsenic under that of
// wave height. One name of a pair alone is accepted and keeps its own name; both names in one file
// stop the start with ERR07, as the failures below show.
TEST_F(ModuleSurfaceProperties, PairsOfSharedIdentifiersServeBothNamesAlone) {
    StartOn(ConstantBlock("nitrate", "DEFAULTVALUE : 2\n") + ConstantBlock("dissolved arsenic"));
    EXPECT_EQ(TrimRight(Property(SU::AirTemperature_).Name), "nitrate");
    EXPECT_EQ(TrimRight(Property(SU::WaveHeight_).Name), "dissolved arsenic");
}

// Each case holds a data file, the fatal message it must stop with and the text expected on the
// screen before that message. An empty Screen means that nothing may be printed before the report.
TEST_F(ModuleSurfaceProperties, BlockFailures) {
    struct Case {
        std::string Name, Data, Message, Screen;
    };
    const std::string unknown = "\n The property name is not recognised by the model.\n";
    // Some cases fix the order of the checks or a default. A bad IN_SPACE is reported ahead of a
    // bad IN_TIME, since the case with both gives ERR04 and not ERR12. The European-centre case
    // gives no FILE_FORMAT, so that format is the one assumed. One instance takes one file of each
    // format, and a second property naming another file of the same format stops the start.
    const std::vector<Case> cases = {
        {"capitalised name", ConstantBlock("Wind stress"), "Construct_ID - ModuleSurface - ERR03", unknown},
        {"no name", Block("UNITS : -\n"), "Construct_ID - ModuleSurface - ERR02", ""},
        {"no units", Block("NAME : O2\n"), "Construct_ID - ModuleSurface - ERR04", ""},
        {"nitrate after air temperature", ConstantBlock("air temperature") + ConstantBlock("nitrate"),
         "Construct_ID - ModuleSurface - ERR07",
         "\n Surface properties air temperature and nitrate cannot be used together.\n"},
        {"air temperature after nitrate", ConstantBlock("nitrate") + ConstantBlock("air temperature"),
         "Construct_ID - ModuleSurface - ERR07",
         "\n Surface properties nitrate and air temperature cannot be used together.\n"},
        {"arsenic after wave height", ConstantBlock("wave height") + ConstantBlock("dissolved arsenic"),
         "Construct_ID - ModuleSurface - ERR07",
         "\n Surface properties wave height and dissolved arsenic cannot be used together.\n"},
        {"wave height after arsenic", ConstantBlock("dissolved arsenic") + ConstantBlock("wave height"),
         "Construct_ID - ModuleSurface - ERR07",
         "\n Surface properties dissolved arsenic and wave height cannot be used together.\n"},
        {"lower-case IN_TIME", ConstantBlock("O2", "IN_TIME : constant\nTIME_SERIE : 1\n"),
         "ConstructPropertyValues - ModuleSurface - ERR12", ""},
        {"lower-case IN_TIME and a bad IN_SPACE", ConstantBlock("O2", "IN_TIME : constant\nIN_SPACE : Boxes\n"),
         "ConstructPropertyValues - ModuleSurface - ERR04", ""},
        {"dimension 3", ConstantBlock("O2", "DIMENSION : 3\n"), "ConstructPropertyValues - ModuleSurface - ERR11", ""},
        {"one default of a vector", ConstantBlock("wind stress", "DIMENSION : 2\nDEFAULTVALUE : 1\n"),
         "ConstructPropertyValues - ModuleSurface - ERR07", ""},
        {"vector wind angle", ConstantBlock("wind angle", "DIMENSION : 2\n"),
         "ConstructPropertyValues - ModuleSurface - ERR16", ""},
        {"statistics without a file", ConstantBlock("O2", "STATISTICS : 1\n"),
         "ConstructSurfStatistics - Surface - ERR02", ""},
        {"ramp period units 3", ConstantBlock("O2", "RAMP : 1\nRAMP_PERIOD_UNITS : 3\n"),
         "ConstructSurfRAMP - ModuleSurface ERR07", ""},
        // Values the equations cannot take.
        {"albedo above 1", ConstantBlock("solar radiation", "ALBEDO : 1.2\n"),
         "ConstructPropertyValues - ModuleSurface - ERR13a", ""},
        {"wind drag below 0",
         ConstantBlock("wind velocity", "DIMENSION : 2\nDEFAULTVALUE : 1 2\nDEFINE_CDWIND : 1\nCDWIND : -0.002\n"),
         "ConstructPropertyValues - ModuleSurface - ERR15a", ""},
        {"ramp period 0", ConstantBlock("O2", "RAMP : 1\nRAMP_PERIOD_UNITS : 2\nRAMP_PERIOD : 0\n"),
         "ConstructSurfRAMP - ModuleSurface ERR08", ""},
        {"bad main source", Block("NAME : O2\nUNITS : -\nIN_TIME : VARIABLE\nMAIN_SOURCE : file\n"),
         "TimeVariableProperty - ModuleSurface - ERR02", ""},
        {"bad file format", Block("NAME : O2\nUNITS : -\nIN_TIME : VARIABLE\nFILE_FORMAT : MM5\nFILENAME : a\n"),
         "TimeVariableProperty - ModuleSurface - ERR04", ""},
        {"file source without a file", Block("NAME : O2\nUNITS : -\nIN_TIME : VARIABLE\nFILE_FORMAT : ASCII_COL\n"),
         "TimeVariableProperty - ModuleSurface - ERR06", ""},
        {"two European-centre files",
         Block("NAME : O2\nUNITS : -\nIN_TIME : VARIABLE\nFILENAME : a.dat\n") +
             Block("NAME : N2\nUNITS : -\nIN_TIME : VARIABLE\nFILENAME : b.dat\n"),
         "ConstructFilesFormat - ModuleSurface - ERR01", ""},
        {"two ASCII files",
         Block("NAME : O2\nUNITS : -\nIN_TIME : VARIABLE\nFILE_FORMAT : ASCII_COL\nFILENAME : a.dat\n") +
             Block("NAME : N2\nUNITS : -\nIN_TIME : VARIABLE\nFILE_FORMAT : ASCII_COL\nFILENAME : b.dat\n"),
         "ConstructFilesFormat - ModuleSurface - ERR02", ""},
        {"unclosed block", "<beginproperty>\nNAME : O2\nUNITS : -\n",
         "ConstructPropertyList - ModuleSurface - ERR02", "\n Error calling ExtractBlockFromBuffer. \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Cleared for each case, otherwise the text of the case before would be compared again.
        Output().Clear();
        StopsWith(c.Data, c.Message);
        // Both the report and the list of accepted names are cut off, which leaves just the lines
        // that belong to the failure.
        EXPECT_EQ(BeforeNamesAccepted(BeforeReport(Output().Out())), c.Screen);
        const bool listed =
            Output().Out().find(" The property names accepted:\n  turbulent kinetic energy, wind stress,") != std::string::npos;
        // The list of names must appear for the unrecognised name and must not appear for any
        // other failure.
        EXPECT_EQ(listed, c.Screen == unknown) << Output().Out();
    }
}

// The file holds one line for each cell, with the column index running fastest. The eighth line is
// thus row 2, column 3, with 23 in the scalar file and "2 3" in the vector file.
TEST_F(ModuleSurfaceProperties, FieldFileFillsWorkSizeRowBySlowestRow) {
    std::string scalar = "<ValueBegin>\n", vector = "<ValueBegin>\n";
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 5; ++j) {
            scalar += std::to_string(10 * i + j) + "\n";
            vector += std::to_string(i) + " " + std::to_string(j) + "\n";
        }
    // The line ahead of the first label and the whole second block have to be ignored: only the
    // first block between labels gives values.
    WriteFile("scalar.dat", "first lines\n" + scalar + "<ValueEnd>\n<ValueBegin>\n7\n<ValueEnd>\n");
    WriteFile("vector.dat", vector + "<ValueEnd>\n");
    StartOn(ConstantBlock("O2", "IN_SPACE : FILE\nFILENAME : scalar.dat\n") +
            ConstantBlock("wind stress", "DIMENSION : 2\nIN_SPACE : FILE\nFILENAME : vector.dat\n"));
    const SU::SurfaceProperty& o2 = Property(SU::O2_);
    const SU::SurfaceProperty& stress = Property(SU::WindStress_);
    // Unlike a default or box values, a field file is not masked by land, so the loop compares all
    // 20 cells without asking SurfaceLand.
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 5; ++j) {
            // Land cells take the file's values too.
            EXPECT_EQ(o2.Field(i, j), static_cast<float>(10 * i + j));
            EXPECT_EQ(stress.FieldX(i, j), static_cast<float>(i));
            EXPECT_EQ(stress.FieldY(i, j), static_cast<float>(j));
        }
    // Two opposite corners outside the computed cells, which the file does not reach, stay null.
    EXPECT_EQ(o2.Field(0, 0), SU::NullReal);
    EXPECT_EQ(o2.Field(5, 6), SU::NullReal);
    // The reader of the field file is released once the values are taken.
    EXPECT_EQ(surface_->ObjEnterDataField, nullptr);
}

// A missing file, a file without labels and a block with a wrong number of values are told apart
// as ERR14, ERR16 and ERR17.
TEST_F(ModuleSurfaceProperties, FieldFileFailures) {
    WriteFile("none.dat", "1\n2\n");
    StopsWith(ConstantBlock("O2", "IN_SPACE : FILE\nFILENAME : none.dat\n"),
              "TimeConstantProperty - ModuleSurface - ERR16");
    EXPECT_EQ(BeforeReport(Output().Out()), "\n Error reading file: none.dat\n     Values should be detween labels:\n"
                              "         <ValueBegin>\n             .\n             .\n             .\n"
                              "         <ValueEnd>\n");
    std::string two = "<ValueBegin>\n";
    // The number of lines is right, 20 for 4 rows by 5 columns, but the eighth has two values
    // where a scalar needs one. The count of values on a line is thus checked as well as the count
    // of lines.
    for (int n = 0; n < 20; ++n) two += n == 7 ? "1 2\n" : "1\n";
    WriteFile("two.dat", two + "<ValueEnd>\n");
    StopsWith(ConstantBlock("O2", "IN_SPACE : FILE\nFILENAME : two.dat\n"),
              "TimeConstantProperty - ModuleSurface - ERR17");
    WriteFile("short.dat", "<ValueBegin>\n1\n<ValueEnd>\n");
    StopsWith(ConstantBlock("O2", "IN_SPACE : FILE\nFILENAME : short.dat\n"),
              "TimeConstantProperty - ModuleSurface - ERR17");
    // A value too few would leave a cell without one.
    std::string fewer = "<ValueBegin>\n";
    // Starts at 1, so the file has 19 values, one short of the 20 cells.
    for (int n = 1; n < 20; ++n) fewer += "1\n";
    WriteFile("fewer.dat", fewer + "<ValueEnd>\n");
    StopsWith(ConstantBlock("O2", "IN_SPACE : FILE\nFILENAME : fewer.dat\n"),
              "TimeConstantProperty - ModuleSurface - ERR17");
    StopsWith(ConstantBlock("O2", "IN_SPACE : FILE\nFILENAME : missing.dat\n"),
              "TimeConstantProperty - ModuleSurface - ERR14");
}

// Boxes 1 (rows 1 to 2, columns 1 to 2) and 2 (rows 3 to 4, columns 4 to 5).
std::string TwoBoxes() { return KeywordBoxFile({Rectangle(1, 1, 2, 2), Rectangle(4, 3, 5, 4)}); }

// The value of a water cell comes from its box, or from the default when it lies in neither box;
// land stays null even inside a box.
TEST_F(ModuleSurfaceProperties, BoxesGiveEachBoxItsValueAndTheRestTheDefault) {
    WriteFile("boxes.dat", TwoBoxes());
    // Both properties name the same box file, so the first must have finished with it before the
    // second reads it: a box file still open stops the start with ERR03.
    StartOn(ConstantBlock("O2", "DEFAULTVALUE : -1\nIN_SPACE : BOXES\nFILENAME : boxes.dat\nBOXESVALUE : 10 20\n") +
            ConstantBlock("wind stress", "DIMENSION : 2\nDEFAULTVALUE : 7 8\nIN_SPACE : BOXES\n"
                                         "FILENAME : boxes.dat\nBOXESVALUE_X : 1 2\nBOXESVALUE_Y : 3 4\n"));
    const SU::SurfaceProperty& o2 = Property(SU::O2_);
    const SU::SurfaceProperty& stress = Property(SU::WindStress_);
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 5; ++j) {
            SCOPED_TRACE(std::to_string(i) + "," + std::to_string(j));
            // The boxes as row and column ranges. Cell (1, 1) lies in box 1, cell (4, 5) in box 2,
            // and a cell such as (3, 1) in neither, which gives 0.
            const int box = (i <= 2 && j <= 2) ? 1 : (i >= 3 && j >= 4) ? 2 : 0;
            if (SurfaceLand(i, j)) {
                EXPECT_EQ(o2.Field(i, j), SU::NullReal);
                // Land is settled before the box number is looked at.
                continue;
            }
            EXPECT_EQ(o2.Field(i, j), box == 1 ? 10.0f : box == 2 ? 20.0f : -1.0f);
            EXPECT_EQ(stress.FieldX(i, j), box == 1 ? 1.0f : box == 2 ? 2.0f : 7.0f);
            EXPECT_EQ(stress.FieldY(i, j), box == 1 ? 3.0f : box == 2 ? 4.0f : 8.0f);
        }
    // The boxes serve only during construction, and the instance keeps no hold on them.
    EXPECT_EQ(surface_->ObjBoxDif, nullptr);
}

// The number of values must equal the number of boxes in the file, and a wrong number is a
// different failure from no values at all.
TEST_F(ModuleSurfaceProperties, BoxFailures) {
    WriteFile("boxes.dat", TwoBoxes());
    const std::string box = "IN_SPACE : BOXES\nFILENAME : boxes.dat\n";
    // One value for the two boxes of the file; the screen names both counts.
    StopsWith(ConstantBlock("O2", box + "BOXESVALUE : 10\n"), "TimeConstantProperty - ModuleSurface - ERR07");
    EXPECT_EQ(BeforeReport(Output().Out()), "\n Error calling GetData.  \n Number of box values is incorrect:\n"
                              "     BoxesNumber = 2\n     BoxesData   = 1\n");
    Output().Clear();
    // Without BOXESVALUE the default does not stand in for the boxes: the start stops with ERR09.
    StopsWith(ConstantBlock("O2", box), "TimeConstantProperty - ModuleSurface - ERR09");
    EXPECT_EQ(BeforeReport(Output().Out()), "\n Error do not have the box Fields.  \n");
    // No file name is given here, which is reported separately from a file that cannot be used.
    StopsWith(ConstantBlock("O2", "IN_SPACE : BOXES\n"), "TimeConstantProperty - ModuleSurface - ERR02");
    // A box file that a unit holds open.
    int unit = 0;
    ModuleEnterData::UnitsManager(unit, 1);
    // An ASSERT, because the case below means nothing unless the file is really held open.
    ASSERT_TRUE(platform::OpenUnit(unit, "boxes.dat", platform::FileStatus::Old, platform::FileAction::Read));
    Output().Clear();
    // The two values match the two boxes, so the open unit is the only thing left to stop this
    // start.
    StopsWith(ConstantBlock("O2", box + "BOXESVALUE : 1 2\n"), "TimeConstantProperty - ModuleSurface - ERR03");
    EXPECT_EQ(BeforeReport(Output().Out()), "\n BoxFileName = boxes.dat\n Already opened.\n");
    // Gives back the unit number taken above.
    ModuleEnterData::UnitsManager(unit, 0);
}

// One property fed by a model and three that share one column file, each with its own columns.
TEST_F(ModuleSurfaceProperties, TimeVariableSourcesKeepTheirSettings) {
    // The time counts as column 1, so DATA_COLUMN 2 is the first value after it.
    WriteFile("meteo.dat", "TIME_UNITS : HOURS\nSERIE_INITIAL_DATA : 2003 6 1 0 0 0\n<BeginTimeSerie>\n"
                           "0 1 2 3 4\n48 1 2 3 4\n<EndTimeSerie>\n");
    // The trailing blanks after one of the file names must not make it a second file, which would
    // stop the start with ERR02 of ConstructFilesFormat.
    SU::SurfaceObject& s = StartOn(
        Block("NAME : sensible heat\nUNITS : W\nIN_TIME : VARIABLE\nMAIN_SOURCE : MODEL\nFILE_FORMAT : bad\n") +
        Block("NAME : air temperature\nUNITS : C\nIN_TIME : VARIABLE\nFILE_FORMAT : ASCII_COL\n"
              "FILENAME : meteo.dat\nDATA_COLUMN : 2\n") +
        Block("NAME : wind velocity\nUNITS : m/s\nDIMENSION : 2\nIN_TIME : VARIABLE\nFILE_FORMAT : ASCII_COL\n"
              "FILENAME : meteo.dat   \nDATA_COLUMN_X : 3\nDATA_COLUMN_Y : 4\n") +
        Block("NAME : wind stress\nUNITS : Pa\nDIMENSION : 2\nIN_TIME : VARIABLE\nFILE_FORMAT : ASCII_COL\n"
              "FILENAME : meteo.dat\nDATA_COLUMN_X : 4\n"));
    const SU::SurfaceProperty& heat = Property(SU::SensibleHeat_);
    EXPECT_EQ(heat.MainSource, SU::SourceModel);
    // With the source MODEL the file settings are not looked at: the bad FILE_FORMAT raises no
    // failure and the format stays null.
    EXPECT_EQ(heat.FileFormat, SU::NullInt);
    EXPECT_TRUE(IsBlank(heat.FileName));
    // No value has come in yet, so water cells are null like the land.
    ExpectWaterLand(heat.Field, SU::NullReal);
    const SU::SurfaceProperty& air = Property(SU::AirTemperature_);
    EXPECT_EQ(air.FileFormat, SU::FormatASCIIColumn);
    EXPECT_EQ(air.DataColumn, 2);
    EXPECT_EQ(Property(SU::WindVelocity_).DataColumnY, 4);
    // A vector may leave out the column of Y; the start accepts this and the column stays null.
    EXPECT_EQ(Property(SU::WindStress_).DataColumnY, tidra::NullInt);
    // The format flags, the file name and the series object belong to the instance, which is how
    // the three properties share one open series.
    EXPECT_TRUE(s.ASCIIOn);
    EXPECT_FALSE(s.EUCenterOn);
    EXPECT_EQ(TrimRight(s.ASCIIFileName), "meteo.dat");
    EXPECT_NE(s.ObjASCIITimeSerie, nullptr);
}

// The ramp needs the constructed values later on, so they are kept apart from the field that is
// refreshed.
TEST_F(ModuleSurfaceProperties, RampKeepsACopyOfTheConstructedField) {
    StartOn(ConstantBlock("O2", "DEFAULTVALUE : 4\nRAMP : 1\nRAMP_PERIOD_UNITS : 2\nRAMP_PERIOD : 3600\n") +
            ConstantBlock("wind stress", "DIMENSION : 2\nDEFAULTVALUE : 1 2\nRAMP : 1\n"));
    const SU::SurfaceProperty& o2 = Property(SU::O2_);
    EXPECT_TRUE(o2.Ramp);
    EXPECT_EQ(o2.RampPeriodUnits, 2);
    EXPECT_EQ(o2.RampPeriod, 3600.0f);
    // The copy is taken after the default is filled in, land included: 4 on water and null
    // elsewhere.
    ExpectWaterLand(o2.RampField, 4.0f);
    const SU::SurfaceProperty& stress = Property(SU::WindStress_);
    // With RAMP alone in the block, both the units and the period fall back to 1.
    EXPECT_EQ(stress.RampPeriodUnits, 1);
    EXPECT_EQ(stress.RampPeriod, 1.0f);
    ExpectWaterLand(stress.RampFieldY, 2.0f);
    // The copies follow the dimension just as the fields do: a vector has no scalar copy.
    EXPECT_FALSE(stress.RampField.Allocated());
}

}  // namespace
}  // namespace tidra::test
