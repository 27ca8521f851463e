// Construction of the water-quality model: the numbering of the variables,
// the check of the switches, the constants and the accessors.
#include "WaterQualityFixture.h"

#include "foundation/EnterDataBlocks.h"
#include "foundation/Format.h"
#include "platform/ReadContext.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

// Builds water-quality instances from small option files and checks what the construction leaves
// behind: variable numbers, work arrays, constants, messages and lock states. A test composes its
// file text from switch lines, starts an instance on the fixture's handle Wq, then looks at it
// through the getters or directly in its fields. Loops that build several instances kill the
// previous one first, since a start on a live handle joins that instance instead of reading the
// file again. Rejected input is expected to stop the start, leave the handle null and release the
// data file.
inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;

using ModuleWaterQualityStart = WaterQualityTest;

// The index fields in the order GetWQPropIndex hands them out.
std::vector<int> PropIndex(WQ::WaterQualityHandle h) {
    // The order of these eighteen slots is the argument order of the getter, not the order of the
    // numbers stored in them. An expected Index list has to follow the same argument order.
    std::vector<int> v(18, 0);
    int stat = -1;
    WQ::GetWQPropIndex(h, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9], &v[10], &v[11],
                       &v[12], &v[13], &v[14], &v[15], &v[16], &v[17], &stat);
    EXPECT_EQ(stat, SUCCESS_);
    return v;
}

// Marks a variable the chosen switches do not compute. In the tables below U stands for "has no
// number", which keeps it distinct from any real index, since those start at 1.
constexpr int U = NullInt;

TEST_F(ModuleWaterQualityStart, NumbersTheVariablesOfTheSwitches) {
    // N is the highest number given out, and Index lists the number of each variable in the
    // getter's argument order.
    struct Case {
        const char* Switches;
        int N;
        // Zoo, Larvae, Age, Phyto, NH4, NO3, NO2, DONre, DONnr, PON, O2, BOD, Bact, Cil, DOPre, DOPnr, POP, IP
        std::vector<int> Index;
    };
    // Numbers run without gaps through nitrogen, phosphorus, phytoplankton, zooplankton, larvae,
    // age, bacteria, ciliates, oxygen and BOD, and absent groups are skipped. With PHOSPHOR OXYGEN
    // BOD, POP takes 1, the two DOP forms 2 and 3, IP 4, O2 5 and BOD 6. Oxygen is numbered even
    // when OXYGEN is not given: AGE alone yields age 1 and O2 2, hence a size of 2.
    const Case cases[] = {
        {"NITROGEN PHOSPHOR PHYTO ZOO", 13, {12, U, U, 11, 1, 2, 3, 5, 6, 4, 13, U, U, U, 8, 9, 7, 10}},
        {"AGE", 2, {U, U, 1, U, U, U, U, U, U, U, 2, U, U, U, U, U, U, U}},
        {"PHOSPHOR OXYGEN BOD", 6, {U, U, U, U, U, U, U, U, U, U, 5, 6, U, U, 2, 3, 1, 4}},
        {"NITROGEN PHOSPHOR PHYTO ZOO LARVAE AGE OXYGEN BOD BACTERIA CILIATE",
         18,
         {12, 13, 14, 11, 1, 2, 3, 5, 6, 4, 17, 18, 15, 16, 8, 9, 7, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Switches);
        // The method is added here because the table is only about variables, while the option
        // check demands one of the three solution methods. IMPLICIT takes no number itself.
        Start(SwitchLines(c.Switches) + "IMPLICIT : 1\n");
        int lb = 0, ub = 0, stat = -1;
        WQ::GetWQSize(Wq, &lb, &ub, &stat);
        EXPECT_EQ(stat, SUCCESS_);
        EXPECT_EQ(lb, 1);
        EXPECT_EQ(ub, c.N);
        EXPECT_EQ(PropIndex(Wq), c.Index);
        // The kill must null the handle; with a live handle the next round would join this
        // instance and see the old numbering.
        WQ::Kill_WaterQuality(Wq, &stat);
        EXPECT_EQ(stat, SUCCESS_);
        EXPECT_EQ(Wq, nullptr);
    }
}

TEST_F(ModuleWaterQualityStart, OptionsComeOutInTheirOwnOrder) {
    // The switches are written in a different order from the getter's arguments on purpose, so the
    // result can only match if each flag is found by its keyword and not by its position in the
    // file.
    Start(SwitchLines("NITROGEN PHYTO ZOO OXYGEN BOD AGE LARVAE SEMIIMP"));
    bool v[13];
    int stat = -1;
    WQ::GetWQOptions(Wq, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9], &v[10], &v[11], &v[12],
                     &stat);
    EXPECT_EQ(stat, SUCCESS_);
    // ZOO, LARVAE, AGE, PHYTO, NITROGEN, PHOSPHOR, OXYGEN, BOD, BACTERIA, CILIATE, EXPLICIT, IMPLICIT, SEMIIMP
    const std::vector<bool> expected{true, true, true, true, true, false, true, true, false, false, false, false, true};
    EXPECT_EQ(std::vector<bool>(v, v + 13), expected);
    // Reading the options must not leave a reader registered, otherwise the instance would stay
    // read-locked after the call.
    EXPECT_EQ(Wq->Header.Readers, 0);
}

// Each rejected combination writes its lines, then the common two and what
// each option computes, and stops naming the first keyword of the first rule
// broken and the other keyword it weighs.
TEST_F(ModuleWaterQualityStart, RejectsInconsistentOptions) {
    // The leading space and the trailing one are part of the expected text, because the output
    // lines are compared whole and the WARN code is appended directly.
    const std::string w = " FUNCTION WQOptionsConsistencyVerif; Module ModuleWaterQuality. ";
    const std::string none = "none of the four is 1";
    const std::string method = "how the water quality is solved: none is 1";
    struct Case {
        const char* Switches;
        std::vector<std::string> Lines;  // between the empty lines; none: no message of its own
        std::string Named;               // the start of the line after the stop
        std::string Wants;               // in what the check wants
        std::string Other;               // the other keyword's part of the line
    };
    // Several rules can be broken at once, and the line after the stop names only the first. With
    // no switches at all both the nutrient rule and the method rule fail: the line starts with
    // NITROGEN, yet its wanted part also mentions EXPLICIT. The two cases about the method, one
    // with two methods and one with none, have no lines of their own and print only the common
    // part.
    const Case cases[] = {
        {"",
         {" It is just possible to simulate the Water Quality without nutrients.", " Or simple AGE or LARVAE",
          w + "WARN02."},
         "Keyword NITROGEN missing (", none + "; one of EXPLICIT", "; PHOSPHOR not given, in "},
        {"NITROGEN ZOO OXYGEN EXPLICIT",
         {" It is not possible to simulate the Water Quality with zooplankton", " and without phytoplankton.",
          w + "WARN01."},
         "Value of ZOO refused: 1 (", "ZOO : 1 needs PHYTO : 1", "; PHYTO not given, in "},
        // Without nutrients as well: zooplankton feeds on phytoplankton.
        {"ZOO AGE EXPLICIT",
         {" It is not possible to simulate the Water Quality with zooplankton", " and without phytoplankton.",
          w + "WARN01."},
         "Value of ZOO refused: 1 (", "ZOO : 1 needs PHYTO : 1", "; PHYTO not given, in "},
        {"NITROGEN PHYTO ZOO BACTERIA EXPLICIT", {" It is not possible to simulate Bacteria without Ciliate.", w + "WARN04."},
         "Value of BACTERIA refused: 1 (", "BACTERIA : 1 needs CILIATE : 1", "; CILIATE not given, in "},
        {"NITROGEN PHYTO ZOO CILIATE EXPLICIT", {" It is not possible to simulate Ciliate without Bacteria.", w + "WARN05."},
         "Value of CILIATE refused: 1 (", "CILIATE : 1 needs BACTERIA : 1", "; BACTERIA not given, in "},
        {"NITROGEN PHYTO BACTERIA CILIATE EXPLICIT",
         {" It is not possible to simulate Ciliate and Bacteria without Phytoplankton and Zooplankton.", w + "WARN05."},
         "Value of BACTERIA refused: 1 (", "need NITROGEN : 1, PHYTO : 1 and ZOO : 1", "; ZOO not given, in "},
        {"PHOSPHOR PHYTO ZOO BACTERIA CILIATE EXPLICIT",
         {" It is not possible to simulate Ciliate and Bacteria without Phytoplankton and Zooplankton.", w + "WARN05."},
         "Value of BACTERIA refused: 1 (", "need NITROGEN : 1, PHYTO : 1 and ZOO : 1", "; with ZOO : 1, in "},
        {"NITROGEN EXPLICIT IMPLICIT", {}, "Value of EXPLICIT refused: 1 (", "only one of EXPLICIT, IMPLICIT and SEMIIMP",
         "; with IMPLICIT : 1, in "},
        {"NITROGEN", {}, "Keyword EXPLICIT missing (", method, "; SEMIIMP not given, in "},
        {"NITROGEN BOD IMPLICIT",
         {" It is not possible to simulate the Water Quality with BOD and without Oxygen.", w + "WARN03."},
         "Value of BOD refused: 1 (", "BOD : 1 needs OXYGEN : 1", "; OXYGEN not given, in "},
        {"NITROGEN LARVAE IMPLICIT", {" It is not possible to simulate Larvae without Age.", w + "WARN06."},
         "Value of LARVAE refused: 1 (", "LARVAE : 1 needs AGE : 1", "; AGE not given, in "},
        {"LARVAE SEMIIMP", {" It is not possible to simulate Larvae without Age.", w + "WARN06."},
         "Value of LARVAE refused: 1 (", "LARVAE : 1 needs AGE : 1", "; AGE not given, in "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Switches);
        // No method is appended here, unlike in the numbering test, because the presence or
        // absence of a method is itself one of the things the table checks.
        WriteFile("wq.dat", SwitchLines(c.Switches));
        ED::EnterDataHandle file = nullptr;
        ED::ConstructEnterData("wq.dat", file);
        // Clearing after the file has been opened leaves only the lines written by the start
        // itself for the exact comparison below.
        Output().Clear();
        EXPECT_STOP(WQ::StartWaterQuality(Wq, Wq, file), "SUBROUTINE WQReadData; Module ModuleWaterQuality. ERR01");
        std::vector<std::string> expected;
        // A message of its own is framed by an empty line on each side, and the common part opens
        // with another, so two empty lines meet between them. Without such a message the output
        // begins with the single empty line of the common part.
        if (!c.Lines.empty()) {
            expected.push_back("");
            expected.insert(expected.end(), c.Lines.begin(), c.Lines.end());
            expected.push_back("");
        }
        expected.push_back("");
        expected.push_back(" The Water Quality Options were not consistent, verify file data.");
        // Then what each option computes, with its value.
        expected.push_back(" The properties that each option of the water quality computes (at 1), each a property "
                           "with SINKS_SOURCES : WQM:");
        // The padding lets the search below match whole words, including the first and last
        // switch. For "NITROGEN BOD IMPLICIT" the text becomes " NITROGEN BOD IMPLICIT ", in which
        // " BOD " is found and " OXYGEN " is not.
        const std::string switches = std::string(" ") + c.Switches + " ";
        // The expected list is built from the model's own option table, so a new option or
        // property shows up here without editing the test. What is checked is the layout and the 0
        // or 1 beside each option.
        for (const WQ::WQOptionProperties& o : WQ::WQPropertiesOfOptions()) {
            std::string properties;
            for (std::string_view name : o.Properties) properties += (properties.empty() ? "" : ", ") + std::string(name);
            const bool on = switches.find(" " + std::string(o.Option) + " ") != std::string::npos;
            // An entry with an empty option name holds what is computed regardless of the
            // switches. It prints as "always" with no value, so the flag found for it above is not
            // used.
            expected.push_back("   " + (o.Option.empty() ? std::string("always") : std::string(o.Option) + (on ? " : 1" : " : 0")) +
                               " - " + properties);
        }
        EXPECT_EQ(Output().OutLines(), expected);
        const std::string line = platform::ReadContextLine();
        // Searching backwards from position 0 can only match at the very start, which makes this a
        // prefix test. The other two parts may stand anywhere in the line.
        EXPECT_EQ(line.rfind(c.Named, 0), 0u) << line;
        EXPECT_NE(line.find(c.Wants), std::string::npos) << line;
        EXPECT_NE(line.find(c.Other), std::string::npos) << line;
        // The stop gave everything back.
        EXPECT_EQ(Wq, nullptr);
        // One user remains, the one from opening the file. A higher count would mean the stopped
        // start still held the file, and the kill below would then not be the last one.
        EXPECT_EQ(file->Header.Users, 1);
        ED::KillEnterData(file);
    }
    // A caller that knows the properties given: they are named, and those the
    // options at 1 need and lack.
    WriteFile("wq.dat", SwitchLines("PHYTO AGE"));
    ED::EnterDataHandle file = nullptr;
    ED::ConstructEnterData("wq.dat", file);
    Output().Clear();
    // The trailing blanks of the second name must disappear in the printed list. Age is left out
    // although AGE is 1, so it is the one property reported as needed and lacking, while
    // phytoplankton counts as given despite its padding.
    const std::vector<std::string> given{"oxygen", "phytoplankton      "};
    EXPECT_STOP(WQ::StartWaterQuality(Wq, Wq, file, std::nullopt, given),
                "SUBROUTINE WQReadData; Module ModuleWaterQuality. ERR01");
    const std::vector<std::string> lines = Output().OutLines();
    // Asserted rather than expected because the next lines index from the end and would read
    // outside a shorter vector.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], " The properties given with SINKS_SOURCES : WQM: oxygen, phytoplankton");
    EXPECT_EQ(lines.back(), " Needed by the options at 1 and not given: age");
    EXPECT_EQ(platform::ReadContextLine().rfind("Keyword EXPLICIT missing (", 0), 0u) << platform::ReadContextLine();
    ED::KillEnterData(file);
}

TEST_F(ModuleWaterQualityStart, AcceptsTheAdmittedCombinations) {
    // The list covers the edges of the rules: phosphorus without nitrogen, age and larvae without
    // any nutrient, zooplankton with phytoplankton but no nutrient, the bacteria and ciliate pair
    // with everything it needs, and BOD together with oxygen.
    for (const char* switches :
         {"NITROGEN PHOSPHOR PHYTO ZOO BACTERIA CILIATE OXYGEN EXPLICIT", "PHOSPHOR IMPLICIT", "AGE LARVAE EXPLICIT",
          "AGE PHYTO ZOO SEMIIMP", "NITROGEN OXYGEN BOD SEMIIMP"}) {
        SCOPED_TRACE(switches);
        Start(SwitchLines(switches));
        EXPECT_EQ(ReadyState(&Wq->Header), IDLE_);
        int stat = -1;
        WQ::Kill_WaterQuality(Wq, &stat);
    }
}

// The methods decide the work arrays and the solver.
TEST_F(ModuleWaterQualityStart, ExplicitHasNewMassAndNoSolver) {
    // AGE brings two variables, age and oxygen, so the matrix and the independent term are
    // expected to end at 2. The explicit method fills NewMass and needs neither the solver matrix
    // nor an LUD instance.
    Start(SwitchLines("AGE EXPLICIT"));
    EXPECT_TRUE(Wq->NewMass.Allocated());
    EXPECT_FALSE(Wq->SolverMatrix.Allocated());
    EXPECT_EQ(Wq->ObjLUD, nullptr);
    EXPECT_EQ(Wq->Matrix.UBound(1), 2);
    EXPECT_EQ(Wq->IndependentTerm.UBound(), 2);
    int stat = -1;
    // The explicit instance has to go first; otherwise the semi-implicit start would join it and
    // the new switches would never be read.
    WQ::Kill_WaterQuality(Wq, &stat);
    EXPECT_EQ(stat, SUCCESS_);
    Start(SwitchLines("AGE SEMIIMP"));
    EXPECT_FALSE(Wq->NewMass.Allocated());
    EXPECT_TRUE(Wq->SolverMatrix.Allocated());
    // The solver bounds are read through this pointer next, so a null must end the test here. The
    // solver's system range has to match the variable numbers, 1 to 2.
    ASSERT_NE(Wq->ObjLUD, nullptr);
    EXPECT_EQ(Wq->ObjLUD->SysLB, 1);
    EXPECT_EQ(Wq->ObjLUD->SysUB, 2);
}

TEST_F(ModuleWaterQualityStart, SecondStartJoinsWithoutReading) {
    Start(SwitchLines("AGE EXPLICIT"));
    // Remembers the address, so that the check after the second start can tell a join from a new
    // construction.
    WQ::WaterQualityHandle first = Wq;
    int stat = -1;
    WQ::StartWaterQuality(Wq, Wq, nullptr, std::nullopt, &stat);  // no file needed: nothing is read
    EXPECT_EQ(stat, SUCCESS_);
    EXPECT_EQ(Wq, first);
    EXPECT_EQ(Wq->Header.Users, 2);
    // A kill nulls only the handle it is given. Using a copy takes the user count from 2 to 1
    // while Wq keeps pointing at the living instance, whose count can still be read.
    WQ::WaterQualityHandle other = Wq;
    WQ::Kill_WaterQuality(other, &stat);
    EXPECT_EQ(stat, SUCCESS_);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(Wq->Header.Users, 1);
}

TEST_F(ModuleWaterQualityStart, MissingFileStops) {
    // The same null file that the joining start accepts is refused here, because Wq is null and
    // the options would have to be read.
    EXPECT_STOP(WQ::StartWaterQuality(Wq, Wq, nullptr),
                "Subroutine StartWaterQuality; module ModuleWaterQuality. ERR02.");
    EXPECT_EQ(Wq, nullptr);
}

// Accessors answer only an idle or read-locked instance.
TEST_F(ModuleWaterQualityStart, AccessorsGiveTheReadyCodeOfABusyInstance) {
    Start(SwitchLines("AGE EXPLICIT") + "DTSECONDS : 600\n");
    // The odd starting value of ub reveals whether a refused getter writes its output: under the
    // write lock it must still be -5.
    int ub = -5, stat = -1;
    float seconds = 0, days = 0;
    WQ::Write_Lock(Wq);
    // Outputs the caller does not want may be passed as null, as with the lower bound here.
    WQ::GetWQSize(Wq, nullptr, &ub, &stat);
    EXPECT_EQ(stat, WRITE_LOCKED_);
    EXPECT_EQ(ub, -5);
    WQ::Write_Unlock(Wq);
    WQ::Read_Lock(Wq);
    // A read lock does not bar the getter. The reader count stays at 1 afterwards, which shows
    // that the getter neither keeps a lock of its own nor drops the one held by the caller.
    WQ::GetWQTimeStep(Wq, &days, &seconds, &stat);
    EXPECT_EQ(stat, SUCCESS_);
    EXPECT_EQ(Wq->Header.Readers, 1);
    WQ::Read_Unlock(Wq);
    EXPECT_EQ(seconds, 600.0f);
    // The divisor is written as the same chain of float divisions, since another order could round
    // differently and the comparison is exact.
    EXPECT_EQ(days, 600.0f / 24.0f / 60.0f / 60.0f);
    // A null handle is answered with a status code and not with a stop, provided the caller passes
    // a status argument.
    WQ::WaterQualityHandle none = nullptr;
    WQ::GetWQTimeStep(none, &days, &seconds, &stat);
    EXPECT_EQ(stat, NOT_CONSTRUCTED_);
}

// ---------------------------------------------------------------------------
// Constants.

using ModuleWaterQualityConstants = WaterQualityTest;

// Every keyword of the table with a value of its own.
const std::vector<std::pair<std::string, float WQ::WQData::*>>& Keywords() {
    using D = WQ::WQData;
    // The order of this table matters. AllConstants writes the keywords in it and ReadKeywords
    // reports them in it, so the expected lists further down are compared word by word in the same
    // order. A new constant has to be inserted at the matching place in both; one left out here is
    // never noticed by the test of the switches. DTSECONDS is absent because its field is checked
    // separately.
    static const std::vector<std::pair<std::string, float D::*>> k{
        {"NSATCONS", &D::NSATCONS},     {"PHOTOIN", &D::PHOTOIN},       {"FREGSATC", &D::FREGSATC},
        {"FRATIONC", &D::FRATIONC},     {"ZRATIONC", &D::ZRATIONC},     {"NMINR", &D::NMINR},
        {"NOPREF", &D::NOPREF},         {"PHDECOMP", &D::PHDECOMP},     {"DENITREF", &D::DENITREF},
        {"NITRIREF", &D::NITRIREF},     {"TMINR", &D::TMINR},           {"NOPCOEF", &D::NOPCOEF},
        {"TDENCOEF", &D::TDENCOEF},     {"TNITCOEF", &D::TNITCOEF},     {"NITSATCO", &D::NITSATCO},
        {"DENSATCO", &D::DENSATCO},     {"FSOLEXCR", &D::FSOLEXCR},     {"FDISSDON", &D::FDISSDON},
        {"PLANK_OC_RAT", &D::PLANK_OC_RAT}, {"ZSOLEXCR", &D::ZSOLEXCR}, {"ZDISSDON", &D::ZDISSDON},
        {"NMINENR", &D::NMINENR},       {"TMINNR", &D::TMINNR},         {"PMINNR", &D::PMINNR},
        {"PMINNRCOEF", &D::PMINNRCOEF}, {"PMINR", &D::PMINR},           {"PMINRCOEF", &D::PMINRCOEF},
        {"PPARTMIN", &D::PPARTMIN},     {"TPPARTMINCOEF", &D::TPPARTMINCOEF}, {"FRATIOPC", &D::FRATIOPC},
        {"ZRATIOPC", &D::ZRATIOPC},     {"PSATCONS", &D::PSATCONS},     {"GROWMAXF", &D::GROWMAXF},
        {"FMORTMAX", &D::FMORTMAX},     {"TOPTFMIN", &D::TOPTFMIN},     {"TOPTFMAX", &D::TOPTFMAX},
        {"TFMIN", &D::TFMIN},           {"TFMAX", &D::TFMAX},           {"TFCONST1", &D::TFCONST1},
        {"TFCONST2", &D::TFCONST2},     {"TFCONST3", &D::TFCONST3},     {"TFCONST4", &D::TFCONST4},
        {"FMORTCON", &D::FMORTCON},     {"PHOTORES", &D::PHOTORES},     {"FENDREPC", &D::FENDREPC},
        {"EXCRCONS", &D::EXCRCONS},     {"ASS_EFIC", &D::ASS_EFIC},     {"TOPTZMIN", &D::TOPTZMIN},
        {"TOPTZMAX", &D::TOPTZMAX},     {"TZMIN", &D::TZMIN},           {"TZMAX", &D::TZMAX},
        {"TZCONST1", &D::TZCONST1},     {"TZCONST2", &D::TZCONST2},     {"TZCONST3", &D::TZCONST3},
        {"TZCONST4", &D::TZCONST4},     {"ZREFRESP", &D::ZREFRESP},     {"GRAZFITOMIN", &D::GRAZFITOMIN},
        {"GRAZCILMIN", &D::GRAZCILMIN}, {"ZEXCFAC", &D::ZEXCFAC},       {"ZEXCCONS", &D::ZEXCCONS},
        {"MORTZCOEF", &D::MORTZCOEF},   {"MINMORTZ", &D::MINMORTZ},     {"MAXMORTZ", &D::MAXMORTZ},
        {"INGCONSZ", &D::INGCONSZ},     {"EFFCAPHI", &D::EFFCAPHI},     {"EFFCAPCIL", &D::EFFCAPCIL},
        {"ZINGMAX", &D::ZINGMAX},       {"ZOPHYASS", &D::ZOPHYASS},     {"ZOCILASS", &D::ZOCILASS},
        {"PHYRATING", &D::PHYRATING},   {"GROWMAXZ", &D::GROWMAXZ},     {"IVLEVCON", &D::IVLEVCON},
        {"ZPREDMOR", &D::ZPREDMOR},     {"PHOTOSOC", &D::PHOTOSOC},     {"ZOCRATIO", &D::ZOCRATIO},
        {"NITONRAT", &D::NITONRAT},     {"PHOSOPRAT", &D::PHOSOPRAT},   {"ONMINRATIO", &D::ONMINRATIO},
        {"OPMINRATIO", &D::OPMINRATIO}, {"MINOXYGEN", &D::MINOXYGEN},   {"DENITRON", &D::DENITRON},
        {"BODCOEF", &D::BODCOEF},       {"BODREF", &D::BODREF},         {"BODOSSAT", &D::BODOSSAT},
        {"CRATIONC", &D::CRATIONC},     {"BRATIONC", &D::BRATIONC},     {"SRATIONC", &D::SRATIONC},
        {"NATMORB", &D::NATMORB},       {"BARESPCO", &D::BARESPCO},     {"BMAXUPTA", &D::BMAXUPTA},
        {"BMINUPTA", &D::BMINUPTA},     {"BACMINSUB", &D::BACMINSUB},   {"BACNCONS", &D::BACNCONS},
        {"TOPTBMIN", &D::TOPTBMIN},     {"TOPTBMAX", &D::TOPTBMAX},     {"TBMIN", &D::TBMIN},
        {"TBMAX", &D::TBMAX},           {"TBCONST1", &D::TBCONST1},     {"TBCONST2", &D::TBCONST2},
        {"TBCONST3", &D::TBCONST3},     {"TBCONST4", &D::TBCONST4},     {"GRAZBACMIN", &D::GRAZBACMIN},
        {"CREFRESP", &D::CREFRESP},     {"CEXCFAC", &D::CEXCFAC},       {"CEXCCONS", &D::CEXCCONS},
        {"MORTCICOEF", &D::MORTCICOEF}, {"MINMORTCI", &D::MINMORTCI},   {"MAXMORTCI", &D::MAXMORTCI},
        {"INGCONSC", &D::INGCONSC},     {"EFFCAPBA", &D::EFFCAPBA},     {"CINGMAX", &D::CINGMAX},
        {"CILBACASS", &D::CILBACASS},
    };
    return k;
}

std::string AllConstants() {
    std::string text = "DTSECONDS : 1800\n";
    // Each keyword gets a different value: 0.5 for NSATCONS, 0.75 for PHOTOIN, 1.0 for FREGSATC
    // and so on. None of them equals the null value that ReadKeywords takes for "not read".
    float value = 0.5f;
    for (const auto& [keyword, member] : Keywords()) {
        text += keyword + " : " + std::to_string(value) + "\n";
        value += 0.25f;
    }
    return text;
}

// The keywords whose fields took the file's values.
std::vector<std::string> ReadKeywords(const WQ::WQData& d) {
    // A field still holding NullReal was never assigned. This works only as long as construction
    // sets the constants to NullReal and leaves those of absent switches alone; a default assigned
    // regardless of its switch would be reported as read.
    std::vector<std::string> read;
    for (const auto& [keyword, member] : Keywords())
        if (d.*member != NullReal) read.push_back(keyword);
    return read;
}

std::vector<std::string> Words(const std::string& text) {
    // Splitting on whitespace makes the trailing blanks of the concatenated lists harmless.
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

TEST_F(ModuleWaterQualityConstants, AreReadUnderTheirSwitches) {
    // These pieces end in a blank so that joining them with + does not fuse the last keyword of
    // one with the first of the next.
    const std::string always = "NSATCONS PHOTOIN FREGSATC FRATIONC ";
    const std::string nitrogen =
        "ZRATIONC NMINR NOPREF PHDECOMP DENITREF NITRIREF TMINR NOPCOEF TDENCOEF TNITCOEF NITSATCO DENSATCO FSOLEXCR "
        "FDISSDON ";
    const std::string phosphor = "PMINNR PMINNRCOEF PMINR PMINRCOEF PPARTMIN TPPARTMINCOEF FRATIOPC ZRATIOPC ";
    const std::string phyto = "PSATCONS GROWMAXF FMORTMAX TOPTFMIN TOPTFMAX TFMIN TFMAX TFCONST1 TFCONST2 TFCONST3 "
                              "TFCONST4 FMORTCON PHOTORES FENDREPC EXCRCONS ";
    const std::string zoo = "TOPTZMIN TOPTZMAX TZMIN TZMAX TZCONST1 TZCONST2 TZCONST3 TZCONST4 ZREFRESP GRAZFITOMIN ";
    const std::string zooBacteria = "GRAZCILMIN ZEXCFAC ZEXCCONS MORTZCOEF MINMORTZ MAXMORTZ INGCONSZ EFFCAPHI "
                                    "EFFCAPCIL ZINGMAX ZOPHYASS ZOCILASS PHYRATING ";
    const std::string oxygen = "PHOTOSOC ZOCRATIO NITONRAT PHOSOPRAT ONMINRATIO OPMINRATIO MINOXYGEN DENITRON ";
    const std::string bacteria =
        "CRATIONC BRATIONC SRATIONC NATMORB BARESPCO BMAXUPTA BMINUPTA BACMINSUB BACNCONS TOPTBMIN TOPTBMAX TBMIN "
        "TBMAX TBCONST1 TBCONST2 TBCONST3 TBCONST4 GRAZBACMIN CREFRESP CEXCFAC CEXCCONS MORTCICOEF MINMORTCI "
        "MAXMORTCI INGCONSC EFFCAPBA CINGMAX CILBACASS ";
    struct Case {
        const char* Switches;
        std::string Read;  // in the order of Keywords()
    };
    // The bacteria switch replaces constants as well as adding them. Without it nitrogen brings
    // NMINENR and TMINNR, and zooplankton brings ASS_EFIC, GROWMAXZ, IVLEVCON and ZPREDMOR. With
    // it those give way to PLANK_OC_RAT, ZSOLEXCR and ZDISSDON and to the longer grazing list from
    // GRAZCILMIN to PHYRATING. ASS_EFIC stands before the zoo piece because the table has it
    // there.
    const std::vector<Case> cases{
        {"AGE LARVAE", always},
        // Without bacteria: the Ivlev grazing and the mineralisation of
        // dissolved non-refractory organic nitrogen.
        {"NITROGEN PHOSPHOR PHYTO ZOO OXYGEN",
         always + "ZRATIONC NMINR NOPREF PHDECOMP DENITREF NITRIREF TMINR NOPCOEF TDENCOEF TNITCOEF NITSATCO "
                  "DENSATCO FSOLEXCR FDISSDON NMINENR TMINNR " +
             phosphor + phyto + "ASS_EFIC " + zoo + "GROWMAXZ IVLEVCON ZPREDMOR " + oxygen},
        // With bacteria: the microbial loop; zooplankton mortality stands for predation.
        {"NITROGEN PHOSPHOR PHYTO ZOO BACTERIA CILIATE BOD OXYGEN",
         always + nitrogen + "PLANK_OC_RAT ZSOLEXCR ZDISSDON " + phosphor + phyto + zoo + zooBacteria + oxygen +
             "BODCOEF BODREF BODOSSAT " + bacteria},
        // The phosphorus cycle takes the decomposition split and the release fractions.
        {"PHOSPHOR", always + "PHDECOMP FSOLEXCR FDISSDON " + phosphor},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Switches);
        // The file carries the whole table of constants in every case, so a field left null is due
        // to its switch and not to a missing keyword.
        Start(SwitchLines(c.Switches) + "IMPLICIT : 1\n" + AllConstants());
        EXPECT_EQ(ReadKeywords(K()), Words(c.Read));
        EXPECT_EQ(K().DTSecond, 1800.0f);
        // Ciliates carry no phosphorus.
        EXPECT_EQ(Wq->CiliatePCRatio, 0.0f);
        int stat = -1;
        WQ::Kill_WaterQuality(Wq, &stat);
    }
}

TEST_F(ModuleWaterQualityConstants, MissingKeywordsTakeTheirDefaults) {
    Start(SwitchLines("NITROGEN PHOSPHOR PHYTO ZOO OXYGEN BOD IMPLICIT"));
    // The whole output is compared, so the other absent constants must take their defaults
    // silently; only the time step is reported, once by the constants reader and once as a counted
    // warning.
    const std::vector<std::string> expected{
        "",
        " Keyword DTSECONDS not found in Water quality data file.",
        " Subroutine WQReadFileConstants; Module ModuleWaterQuality. WRN01.",
        " Assumed  " + ListReal4(3600.0f) + " seconds ( " + ListReal4(1.0f) + " hour).",
        "",
        // counted with the run's warnings
        "",
        " WARNING; KEYWORD; Keyword DTSECONDS is not in the water quality data file: its time step is 3600 s.",
        "",
    };
    EXPECT_EQ(Output().OutLines(), expected);
    float days = 0, seconds = 0;
    int stat = -1;
    WQ::GetWQTimeStep(Wq, &days, &seconds, &stat);
    EXPECT_EQ(seconds, 3600.0f);
    EXPECT_EQ(days, 3600.0f / 24.0f / 60.0f / 60.0f);
    // The literals carry enough digits to reproduce the stored float exactly, for instance
    // 2.6666667f, which is why plain equality is used rather than a tolerance.
    const WQ::WQData& k = K();
    EXPECT_EQ(k.NSATCONS, 0.065f);
    EXPECT_EQ(k.PHOTOIN, 121.0f);
    EXPECT_EQ(k.PHDECOMP, 0.5f);
    EXPECT_EQ(k.PMINR, 0.0f);
    EXPECT_EQ(k.EXCRCONS, 0.08f);
    EXPECT_EQ(k.ZPREDMOR, 0.0077f);
    EXPECT_EQ(k.PHOTOSOC, 2.6666667f);
    EXPECT_EQ(k.NITONRAT, 3.4285715f);
    EXPECT_EQ(k.PHOSOPRAT, 2.064516f);
    EXPECT_EQ(k.DENITRON, 2.2857144f);
    EXPECT_EQ(k.OPMINRATIO, 127.27f);
    EXPECT_EQ(k.BODOSSAT, 0.5f);
}

TEST_F(ModuleWaterQualityConstants, ADayLongStepIsOneDay) {
    Start(SwitchLines("AGE EXPLICIT") + "DTSECONDS : 86400\n");
    // 86400 divided by 24, 60 and 60 gives 3600, 60 and then exactly 1, with no rounding. Because
    // the keyword is present, the notice about an assumed time step must not appear either.
    EXPECT_EQ(K().DTDay, 1.0f);
    EXPECT_EQ(Output().Out(), "");
}

TEST_F(ModuleWaterQualityConstants, UnreadableValuesStopWithTheirLabels) {
    const std::string s = "Subroutine WQReadFileConstants; Module ModuleWaterQuality. ";
    struct Case {
        const char* Switches;
        const char* Keyword;
        std::string Stop;
    };
    // The switches of a case must be ones under which its keyword is read, or the bad value would
    // go unseen: TMINNR and ZPREDMOR need the absence of BACTERIA, CRATIONC and BACMINSUB its
    // presence. The label alone does not identify the keyword, as ZRATIONC and CRATIONC share
    // ERR07, and PHOTOIN stops under the label of the light routine.
    const Case cases[] = {
        {"AGE", "DTSECONDS", s + "ERR01."},
        {"AGE", "PHOTOIN", "Subroutine WQInicLight; Module ModuleWaterQuality. ERR01."},
        {"AGE", "FRATIONC", s + "ERR04."},
        {"NITROGEN", "ZRATIONC", s + "ERR07."},
        {"NITROGEN", "TMINNR", s + "ERR10."},
        {"PHOSPHOR", "PHDECOMP", s + "ERR11."},
        {"PHOSPHOR", "PMINR", s + "ERR21."},
        {"NITROGEN OXYGEN", "MINOXYGEN", s + "ERR56a."},
        {"NITROGEN PHYTO ZOO BACTERIA CILIATE", "CRATIONC", s + "ERR07."},
        {"NITROGEN PHYTO ZOO", "ZPREDMOR", s + "ERR52."},
        {"NITROGEN PHYTO ZOO BACTERIA CILIATE", "BACMINSUB", s + "ERR65a1."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Keyword);
        // "1.5x" begins like a number but is not one, so accepting just the leading 1.5 would fail
        // the test. The other constants are left out and fall back on defaults, which do not stop
        // the start.
        WriteFile("wq.dat", SwitchLines(c.Switches) + "EXPLICIT : 1\n" + c.Keyword + " : 1.5x\n");
        ED::EnterDataHandle file = nullptr;
        ED::ConstructEnterData("wq.dat", file);
        EXPECT_STOP(WQ::StartWaterQuality(Wq, Wq, file), c.Stop);
        EXPECT_EQ(Wq, nullptr);
        ED::KillEnterData(file);
    }
}

// A particle origin hands its "<<BeginWaterQuality>>" block; the time step is
// searched in the whole file.
TEST_F(ModuleWaterQualityConstants, ReadsAnOriginsBlockAndTheTimeStepOfTheWholeFile) {
    // Decoys surround the wanted block: NITROGEN stands outside any block and must stay off, and
    // the second origin's GROWMAXF of 9 must not replace 1.75. The time step of 900 stands only in
    // that second origin, so it can be found only by a search of the whole file.
    WriteFile("particles.dat", "NITROGEN : 1\n"
                               "<BeginOrigin>\n"
                               "<<BeginWaterQuality>>\n" +
                                   SwitchLines("AGE PHYTO EXPLICIT") +
                                   "GROWMAXF : 1.75\n"
                                   "<<EndWaterQuality>>\n"
                                   "<EndOrigin>\n"
                                   "<BeginOrigin>\n"
                                   "<<BeginWaterQuality>>\n"
                                   "DTSECONDS : 900\n"
                                   "GROWMAXF : 9\n"
                                   "<<EndWaterQuality>>\n"
                                   "<EndOrigin>\n");
    ED::EnterDataHandle file = nullptr;
    ED::ConstructEnterData("particles.dat", file);
    int client = 0, stat = -1;
    bool found = false;
    // The outer block has to be extracted first, since the inner extraction searches within it.
    // Both assert on found, because a start without the block would test something else.
    ED::ExtractBlockFromBuffer(file, client, "<BeginOrigin>", "<EndOrigin>", found);
    ASSERT_TRUE(found);
    ED::ExtractBlockFromBlock(file, client, "<<BeginWaterQuality>>", "<<EndWaterQuality>>", found);
    ASSERT_TRUE(found);
    // FromBlockInBlock confines the search for options and constants to the inner block just
    // extracted.
    WQ::StartWaterQuality(Wq, Wq, file, ED::FromBlockInBlock, &stat);
    EXPECT_EQ(stat, SUCCESS_);
    EXPECT_FALSE(K().NITROGEN);
    EXPECT_TRUE(K().AGE);
    EXPECT_TRUE(K().PHYTO);
    EXPECT_EQ(K().GROWMAXF, 1.75f);
    EXPECT_EQ(K().DTSecond, 900.0f);
    // Empty output shows that the 900 was really found, as an assumed time step would have been
    // announced.
    EXPECT_EQ(Output().Out(), "");
    float seconds = 0;
    WQ::GetWQTimeStep(Wq, nullptr, &seconds, &stat);
    EXPECT_EQ(seconds, 900.0f);
    // Gives up the block held under this client number before the file itself is closed.
    ED::Block_Unlock(file, client, &stat);
    ED::KillEnterData(file);
}

// ---------------------------------------------------------------------------
// The rate-flux store.

using ModuleWaterQualityRateFlux = WaterQualityTest;

TEST_F(ModuleWaterQualityRateFlux, HoldsARowOfEntriesPerVariableAndTheDiagnostics) {
    // With these switches the model has its full set of 18 variables, so the store must hold 18
    // rows of 18 entries.
    Start(SwitchLines("NITROGEN PHOSPHOR PHYTO ZOO LARVAE AGE OXYGEN BOD BACTERIA CILIATE SEMIIMP"));
    Store(3);
    std::vector<int> rows;
    const WQ::RateFluxRow* previous = nullptr;
    // The rows are walked along Next while the previous address is kept, which checks the backward
    // links on the way. After the loop that address must equal the stored last row.
    for (const WQ::RateFluxRow* row = Wq->FirstRateFluxRow.get(); row; row = row->Next.get()) {
        EXPECT_EQ(row->Prev, previous);
        previous = row;
        rows.push_back(row->ID);
        std::vector<int> entries;
        for (const WQ::RateFluxEntry* e = row->FirstEntry.get(); e; e = e->Next.get()) {
            entries.push_back(e->ID);
            // The argument of Store, 3, comes back as the upper bound of each entry's field; the
            // fields start at 1 and are zeroed.
            EXPECT_EQ(e->Field.LBound(), 1);
            EXPECT_EQ(e->Field.UBound(), 3);
            EXPECT_EQ(e->Field(2), 0.0f);
        }
        // Asserted so that front and back below are not called on an empty vector.
        ASSERT_EQ(entries.size(), 18u);
        EXPECT_EQ(entries.front(), 1);
        EXPECT_EQ(entries.back(), 18);
        EXPECT_EQ(row->LastEntry->ID, 18);
    }
    EXPECT_EQ(Wq->LastRateFluxRow, previous);
    ASSERT_EQ(rows.size(), 18u);
    EXPECT_EQ(rows.front(), 1);
    EXPECT_EQ(rows.back(), 18);
    // The diagnostic identifiers 50 to 53 lie above the highest variable number, 18, so one lookup
    // argument can mean either an entry or a diagnostic without confusion.
    EXPECT_EQ(Wq->GrossProd->ID, 50);
    EXPECT_EQ(Wq->NutrientLim->ID, 51);
    EXPECT_EQ(Wq->LightLim->ID, 52);
    EXPECT_EQ(Wq->TemperatureLim->ID, 53);
}

TEST_F(ModuleWaterQualityRateFlux, LendsOnePairOrDiagnosticAtATime) {
    Start(SwitchLines("NITROGEN PHYTO EXPLICIT"));
    Store(2);
    // A value other than the initial zero, so that reading it back through the view proves which
    // field was lent.
    Wq->TemperatureLim->Field(2) = 0.25f;
    Array1DView<const float> view;
    int stat = -1;
    // Row 3 (nitrite), entry 1 (ammonia): the pair is found by row and entry.
    const WQ::RateFluxEntry* entry = Wq->FirstRateFluxRow->Next->Next->FirstEntry.get();
    // The entry comes first and the row second, so 1, 3 means entry 1 of row 3. Swapping them
    // would lend a different field of the same size.
    WQ::GetWQRateFlux(Wq, 1, 3, view, &stat);
    EXPECT_EQ(stat, SUCCESS_);
    // Equal addresses mean the store itself is lent, not a copy. That is why the instance stays
    // read-locked until the view is handed back, and why handing it back nulls the view.
    EXPECT_EQ(view.Data(), entry->Field.Data());
    EXPECT_EQ(ReadyState(&Wq->Header), READ_LOCKED_);
    WQ::UngetWQRateFlux(Wq, view, &stat);
    EXPECT_EQ(stat, SUCCESS_);
    EXPECT_TRUE(view.IsNull());
    // The diagnostic by its identifier, the second argument ignored.
    WQ::GetWQRateFlux(Wq, 53, 99, view, &stat);
    EXPECT_EQ(stat, SUCCESS_);
    EXPECT_EQ(view(2), 0.25f);
    WQ::UngetWQRateFlux(Wq, view, &stat);
    // No match: nothing lent, idle again.
    WQ::GetWQRateFlux(Wq, 1, 99, view, &stat);
    // A failed lookup must release the lock it worked under, since the caller has no view to
    // return and could not free the instance.
    EXPECT_EQ(stat, WQ::NO_RATE_FLUX_);
    EXPECT_TRUE(view.IsNull());
    EXPECT_EQ(ReadyState(&Wq->Header), IDLE_);
    WQ::UngetWQRateFlux(Wq, view, &stat);
    // Handing back when nothing is lent changes nothing useful and is answered with the state
    // found, IDLE_, instead of success.
    EXPECT_EQ(stat, IDLE_);
    WQ::Write_Lock(Wq);
    WQ::GetWQRateFlux(Wq, 1, 3, view, &stat);
    EXPECT_EQ(stat, WRITE_LOCKED_);
    WQ::Write_Unlock(Wq);
}

TEST_F(ModuleWaterQualityRateFlux, WithoutPhytoplanktonThereAreNoDiagnostics) {
    Start(SwitchLines("NITROGEN EXPLICIT"));
    Store();
    // The pointers to the diagnostics stay null without PHYTO, so asking for 53 must end in the
    // no-match code. Code that uses these pointers directly has to test them first.
    EXPECT_EQ(Wq->GrossProd, nullptr);
    Array1DView<const float> view;
    int stat = -1;
    WQ::GetWQRateFlux(Wq, 53, 1, view, &stat);
    EXPECT_EQ(stat, WQ::NO_RATE_FLUX_);
}

// ---------------------------------------------------------------------------
// Destruction.

using ModuleWaterQualityKill = WaterQualityTest;

TEST_F(ModuleWaterQualityKill, TheLastHolderFreesSolverAndStore) {
    for (const char* method : {"EXPLICIT", "IMPLICIT"}) {
        // Both methods are run because they own different things: the implicit instance holds an
        // LUD solver besides the store, the explicit one has only the store.
        SCOPED_TRACE(method);
        Start(SwitchLines("NITROGEN PHYTO") + method + " : 1\n");
        Store(4);
        ModuleLUD::LUDHandle lud = Wq->ObjLUD;
        // Confirms that the implicit round really has a solver to free; without this the kill
        // could succeed with nothing to release.
        EXPECT_EQ(lud != nullptr, std::string(method) == "IMPLICIT");
        int stat = -1;
        WQ::Kill_WaterQuality(Wq, &stat);
        EXPECT_EQ(stat, SUCCESS_);
        EXPECT_EQ(Wq, nullptr);
    }
    // An instance of a particle origin has no store.
    Start(SwitchLines("AGE IMPLICIT"));
    // Store was not called for this instance, so the kill has to cope with an empty rate-flux list
    // while still freeing the solver.
    int stat = -1;
    WQ::Kill_WaterQuality(Wq, &stat);
    EXPECT_EQ(stat, SUCCESS_);
    // The first kill nulled the handle, so a repeated one finds no instance and reports that by
    // its status.
    WQ::Kill_WaterQuality(Wq, &stat);
    EXPECT_EQ(stat, NOT_CONSTRUCTED_);
}

}  // namespace
