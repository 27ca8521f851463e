// A property name that a reader of the model program does not know, written
// by a user in one of the example study's data files (examples/estuary):
// each reader stops with its own stop, lists the names it accepts, and names
// on the line after the stop the keyword, the name given, the nearest name
// accepted and the file.
#include "foundation/Text.h"
#include "ModelProgramExampleFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tidra::test {
inline namespace TIDRA_FILE_ID {

struct NameCase {
    std::string Name = {};
    std::string File = {};  // in the study's data folder
    // The text replaced, and the text put in its place; an empty From: To is
    // added at the end of the file.
    std::string From = {}, To = {};
    std::string Stop = {};    // the stop's line on the console
    std::string Logged = {};  // its line in the log, when not the same
    std::string Fix = {};   // the line after it, less ", in " and the file
    std::string Key = {};   // the file-name list's key that names the file
    std::vector<std::string> Console = {};  // the head of the list of names accepted
};
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.Name; }

const std::string Listed = " the names accepted are listed above)";
const std::string GlobalHead = " The property names accepted:\n  temperature, salinity, phytoplankton,";

const NameCase Cases[] = {
    {.Name = "Surface",
     .File = "Surface_1.dat",
     .To = "<beginproperty>\nNAME : wind velocty\nUNITS : m/s\nDEFAULTVALUE : 0\n<endproperty>\n",
     .Stop = "Program stop anormaly. See Log file.",
     .Logged = "FATAL      KEYWORD    Construct_ID - ModuleSurface - ERR03.",
     .Fix = "Value of NAME refused: wind velocty (did you mean wind velocity?" + Listed,
     .Key = "SURF_DAT",
     .Console = {" The property names accepted:\n  turbulent kinetic energy, wind stress, wind velocity,"}},
    {.Name = "BottomProperty",
     .File = "Bottom_1.dat",
     .To = "<beginproperty>\nNAME : oxygem\nUNITS : mg/l\nDEFAULTVALUE : 0\n<endproperty>\n",
     .Stop = "The property name is not recognised - Subroutine Construct_ID; Module ModuleBottom. ERR03",
     .Fix = "Value of NAME refused: oxygem (did you mean oxygen?" + Listed,
     .Key = "BOT_DAT",
     .Console = {GlobalHead}},
    {.Name = "BottomRate",
     .File = "Bottom_1.dat",
     .To = "<beginmineralrate>\nFIRSTPROP : amonia\nSECONDPROP : nitrate\nNAME : r\n<endmineralrate>\n",
     .Stop = "Subroutine Construct_MineralRateID; Module ModuleBottom. ERR03.",
     .Fix = "Value of FIRSTPROP refused: amonia (did you mean ammonia?" + Listed,
     .Key = "BOT_DAT",
     .Console = {" The first property name is not recognised by the model.\n" + GlobalHead}},
    {.Name = "Discharge",
     .File = "Discharges_1.dat",
     .From = "NAME : generic property",
     .To = "NAME : generic propety",
     .Stop = "Construct_Property_ID - ModuleDischarges - ERR02",
     .Fix = "Value of NAME refused: generic propety (did you mean generic property?" + Listed,
     .Key = "DISCHARG",
     .Console = {" The following property isnt recognized by the model :generic propety\n" + GlobalHead}},
    {.Name = "Particles",
     .File = "Lagrangian_1.dat",
     .From = "NAME              : fecal coliforms",
     .To = "NAME              : fecal coliform",
     .Stop = "InsertPropertyToList - ModuleLagrangian - ERR01",
     .Fix = "Value of NAME refused: fecal coliform (did you mean fecal coliforms?" + Listed,
     .Key = "PARTIC_DATA",
     .Console = {" Unknow Property : fecal coliform\n" + GlobalHead}},
    {.Name = "WaterPropertyRate",
     .File = "WaterProperties_1.dat",
     .To = "<beginwqrate>\nFIRSTPROP : salinity\nSECONDPROP : temprature\nNAME : r\n<endwqrate>\n",
     .Stop = "Subroutine Construct_WqRateID; Module ModuleWaterProperties. ERR04.",
     .Fix = "Value of SECONDPROP refused: temprature (did you mean temperature?" + Listed,
     .Key = "DISPQUAL",
     .Console = {" The Second property name is not recognised by the model.\n" + GlobalHead}},
};

class ModelProgramPropertyNames : public ExampleStudyTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(ModelProgramPropertyNames, ListTheNamesAccepted) {
    const NameCase& c = GetParam();
    const fs::path file = Study() / "data" / c.File;
    ASSERT_TRUE(Change(file, c.From, c.To));
    const ProgramRun run = RunFirstStopping();
    const std::string log = ReadFile(Exe() / "Error_and_Messages_1.log");

    for (const std::string& head : c.Console) EXPECT_NE(run.Console.find(head), std::string::npos) << run.Console;
    EXPECT_EQ(run.Console.find("INTERNAL"), std::string::npos) << run.Console;
    EXPECT_EQ(log.find("INTERNAL"), std::string::npos) << log;
    // The console and the log end with the stop and what to fix, the names
    // accepted before them in the log.
    ExpectStopAtEnd(run, log, c.Stop, c.Logged, c.Fix + ", in " + file.string() + Named(Exe().string(), c.Key));
    EXPECT_NE(log.find("The property names accepted:"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(Refused, ModelProgramPropertyNames, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return info.param.Name; });

}  // namespace
}  // namespace tidra::test
