// Construction of the sediment-quality model: switches and numbering, the
// method and process checks, the time step, the rate and microorganism
// blocks, the accessors, the rate-flux store and destruction.
#include "SedimentQualityFixture.h"

#include "support/InstanceContract.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

// Drives construction of a sediment-quality model from a data file and checks what the start
// leaves behind. Tests that should succeed go through Start, which writes the text to sq.dat,
// opens it, builds the model and closes the file again. Tests that should stop open the file
// themselves, so they can check afterwards that the handle is still null and the file has one
// user. The later tests cover the rate-flux store, the accessors under a lock and the count of
// holders. At the end the module's lock and holder routines are handed to the shared
// InstanceContract suite through a small adapter.
inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;

// Adds nothing to the fixture; GoogleTest takes the suite name from the class name.
class ModuleSedimentQualityOptions : public SedimentQualityTest {};

// Carbon first, then nitrogen, oxygen last; the sizes and the groups' carbon
// follow the numbering, and every accessor reports through its outputs.
TEST_F(ModuleSedimentQualityOptions, BothGroupsAreNumberedCarbonFirst) {
    Start(SQFile());
    std::array<int, 14> index{};
    // No valid index is -1, so an output the accessor failed to write would show in the
    // comparison.
    index.fill(-1);
    int stat = -1;
    SQ::GetSedimentQualityPropIndex(Sq, &index[0], &index[1], &index[2], &index[3], &index[4], &index[5], &index[6],
                                    &index[7], &index[8], &index[9], &index[10], &index[11], &index[12], &index[13],
                                    &stat);
    EXPECT_EQ(stat, SUCCESS_);
    // HeterotrophicN, HeterotrophicC, AutotrophicN, AutotrophicC, AnaerobicN, AnaerobicC, LabileOrganicC,
    // LabileOrganicN, RefractoryOrganicC, RefractoryOrganicN, Ammonia, Nitrate, NitrogenGas, Oxygen.
    EXPECT_EQ(index, (std::array<int, 14>{6, 1, 7, 2, 8, 3, 4, 9, 5, 10, 11, 12, 13, 14}));
    // A group's population index is the number of its carbon variable, not of its nitrogen one:
    // the heterotrophs have carbon 1 and nitrogen 6, and 1 is expected here.
    EXPECT_EQ(Sq->Heterotrophs.PopulationIndex, 1);
    EXPECT_EQ(Sq->Autotrophs.PopulationIndex, 2);
    EXPECT_EQ(Sq->Anaerobic.PopulationIndex, 3);
    int lb = 0, ub = 0;
    SQ::GetSedimentQualitySize(Sq, &lb, &ub, &stat);
    EXPECT_EQ(lb, 1);
    EXPECT_EQ(ub, 14);
    EXPECT_EQ(Sq->PropLB, 1);
    EXPECT_EQ(Sq->PropUB, 14);

    // Every flag starts as the opposite of its expected value, so a flag that is left unwritten
    // fails the comparison.
    std::array<bool, 6> options{false, true, false, false, true, true};
    SQ::GetSedimentQualityOptions(Sq, &options[0], &options[1], &options[2], &options[3], &options[4], &options[5],
                                  &stat);
    EXPECT_EQ(options, (std::array<bool, 6>{true, false, true, true, false, false}));
    float day = 0, seconds = 0;
    SQ::GetDTSedimentQuality(Sq, &day, &seconds, &stat);
    EXPECT_EQ(seconds, 3600.0f);
    // 3600 s is 1/24 of a day, about 0.0417. The float comparison is exact, so the expected value
    // is spelled as a chain of divisions; a differently rounded form such as 3600 / 86400 could
    // differ in the last bit.
    EXPECT_EQ(day, 3600.0f / 24.0f / 60.0f / 60.0f);
    EXPECT_EQ(Sq->Header.Users, 1);
    EXPECT_EQ(Sq->ObjLUD, nullptr);  // the explicit method needs no solver
    EXPECT_TRUE(Sq->NewMass.Allocated());
    // DTSECONDS is given in this file, so the warning about an assumed time step must not appear.
    EXPECT_EQ(Output().Out(), "");

    // Only the outputs given are written.
    int ammonia = -1, oxygen = -1;
    // Ammonia is the 11th output and oxygen the 14th, which here are also their numbers. The
    // status argument is left out as well.
    SQ::GetSedimentQualityPropIndex(Sq, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, nullptr, &ammonia, nullptr, nullptr, &oxygen);
    EXPECT_EQ(ammonia, 11);
    EXPECT_EQ(oxygen, 14);
}

// A file with only the switches: the time step is assumed with its warning,
// the microorganism blocks are missing and stop with the first marker.
TEST_F(ModuleSedimentQualityOptions, MissingTimeStepWarnsAndAMissingMicroorganismBlockStops) {
    // The microorganism blocks have to be present for this start to succeed, while all nine rate
    // blocks may be absent.
    Start("CARBON : 1\nNITROGEN : 1\nEXPLICIT : 1\n" + SQMicroorgBlocks());
    // The whole output is compared, so both messages must come once and in this order. The
    // adjacent literals around the inner comment are joined before any + is applied, which makes
    // the blank lines between the messages part of one string.
    EXPECT_EQ(Output().Out(),
              "\n Subroutine ReadFileConstants; Module ModuleSedimentQuality. WRN01.\n Assumed  " +
                  ListReal4(3600.0f) + " seconds ( " + ListReal4(1.0f) + " hour).\n\n"
                  // counted with the run's warnings
                  "\n WARNING; KEYWORD; Keyword DTSECONDS is not in the sediment quality data file: its time step "
                  "is 3600 s.\n\n");
    EXPECT_EQ(Sq->DTDay, 3600.0f / 24.0f / 60.0f / 60.0f);
    // Absent rate blocks keep the default record: the process is off.
    for (const SQ::ProcessRate* rate : {&Sq->Labil_OM_C_Rate, &Sq->AmmoniaToNitrate_Rate, &Sq->Anaerobic_Rate}) {
        EXPECT_EQ(rate->AE, NullReal);
        EXPECT_EQ(rate->Acoef, NullReal);
        EXPECT_EQ(rate->Temperature, NullReal);
    }
    int stat = -1;
    // The handle must be null before the loop: a start on a live handle only adds a holder and
    // would not build from the new file.
    SQ::Kill_SedimentQuality(Sq, &stat);

    for (const char* group : {"Heterotrophs", "Autotrophs", "Anaerobic"}) {
        SCOPED_TRACE(group);
        std::string text = SQFile();
        const std::string begin = "<begin_" + std::string(group) + ">\n";
        const std::string end = "<end_" + std::string(group) + ">\n";
        // The closing > in the marker keeps <begin_Heterotrophs_Rate> from matching. The erase
        // runs from the begin marker through the end marker: with the block at 100 and its
        // 19-character end marker at 220, 220 + 19 - 100 = 139 characters go.
        const auto from = text.rfind(begin);
        text.erase(from, text.find(end, from) + end.size() - from);
        WriteFile("sq.dat", text);
        ED::EnterDataHandle file = nullptr;
        ED::ConstructEnterData("sq.dat", file);
        // Drops the text of the previous round, since the check below looks at the very start of
        // the output.
        Output().Clear();
        EXPECT_FATAL_REPORT(SQ::StartSedimentQuality(Sq, Sq, file),
                            "ReadFileConstants - ModuleSedimentQuality - ERR02");
        // rfind with position 0 can only match at the start, so this is a "begins with" test;
        // whatever follows the line is not compared.
        EXPECT_EQ(Output().Out().rfind("\n Microorganism block not found: <begin_" + std::string(group) + ">\n", 0),
                  0u);
        // A stopped start must leave nothing held: no instance behind the handle, no extra user on
        // the file and no block still locked in it.
        EXPECT_EQ(Sq, nullptr);
        EXPECT_EQ(file->Header.Users, 1);
        EXPECT_FALSE(file->BlockLock);
        ED::KillEnterData(file);
    }
}

// Switch combinations that are refused, with their lines and stops.
TEST_F(ModuleSedimentQualityOptions, RefusedSwitchesStop) {
    const std::string groups = "\n The SedimentQuality model needs both CARBON and NITROGEN.\n";
    const std::string methods = "\n The SedimentQuality Options were not consistent, verify file data.\n";
    // Each case refused for its groups names exactly one method, and each refused for its method
    // names both groups, so only one of the two checks can be the cause of a stop.
    const struct {
        const char* Switches;
        std::string Lines;
        const char* Stop;
    } cases[] = {
        {"NITROGEN EXPLICIT", groups, "Subroutine ReadData; ModuleSedimentQuality. ERR04."},
        {"CARBON IMPLICIT", groups, "Subroutine ReadData; ModuleSedimentQuality. ERR04."},
        {"SEMIIMP", groups, "Subroutine ReadData; ModuleSedimentQuality. ERR04."},
        {"CARBON NITROGEN EXPLICIT IMPLICIT", methods, "Subroutine ReadData; ModuleSedimentQuality. ERR02."},
        {"CARBON NITROGEN", methods, "Subroutine ReadData; ModuleSedimentQuality. ERR02."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Switches);
        std::string text;
        std::string words = c.Switches;
        // Turns the words into keyword lines. For "CARBON IMPLICIT" the first word ends at 6 and
        // the next starts at 7; no blank follows it, so min gives the length 15, and at = 16 ends
        // the loop. Without min, npos + 1 would wrap to 0 and the loop would start over for ever.
        for (std::size_t at = 0; at < words.size();) {
            const std::size_t end = std::min(words.find(' ', at), words.size());
            text += words.substr(at, end - at) + " : 1\n";
            at = end + 1;
        }
        // The time step and all blocks are valid, which leaves the switches as the only reason to
        // stop.
        WriteFile("sq.dat", text + "DTSECONDS : 60\n" + SQRateBlocks() + SQMicroorgBlocks());
        ED::EnterDataHandle file = nullptr;
        ED::ConstructEnterData("sq.dat", file);
        Output().Clear();
        EXPECT_STOP(SQ::StartSedimentQuality(Sq, Sq, file), c.Stop);
        EXPECT_EQ(Output().Out(), c.Lines);
        EXPECT_EQ(Sq, nullptr);
        EXPECT_EQ(file->Header.Users, 1);
        ED::KillEnterData(file);
    }
}

// A switch that is not 0 or 1 ends in the keyword reader's stop.
TEST_F(ModuleSedimentQualityOptions, UnreadableSwitchStops) {
    // The value 2 is refused while the switch is being read, so the stop carries the name of the
    // reader's module and not that of the model.
    WriteFile("sq.dat", "NITROGEN : 2\n");
    ED::EnterDataHandle file = nullptr;
    ED::ConstructEnterData("sq.dat", file);
    EXPECT_STOP(SQ::StartSedimentQuality(Sq, Sq, file),
                "Subroutine GetData (ReadLogical_New); module ModuleEnterData. ERR03.");
    EXPECT_EQ(Sq, nullptr);
    ED::KillEnterData(file);
}

// Each block is looked for after the one found before it: a block placed
// above an earlier one that was found is not read.
TEST_F(ModuleSedimentQualityOptions, BlocksAreSearchedInTheirOrder) {
    const std::string rates = SQRateBlocks();
    // Must equal the block written by SQRateBlocks character for character. Otherwise find returns
    // npos and the erase below throws.
    const std::string refractory = SQBlock("RefractOM_C_Rate", "AE : 0.5\nAcoef : 4e-12\nTemperature : 25\n");
    std::string swapped = rates;
    swapped.erase(swapped.find(refractory), refractory.size());
    swapped.insert(0, refractory);
    Start("CARBON : 1\nNITROGEN : 1\nEXPLICIT : 1\n" + swapped + SQMicroorgBlocks());
    // The labile block is searched first and found below the moved one, so the search for the
    // refractory block starts past it and misses. The last rate block is still read, which shows
    // that a miss does not end the search for the later blocks.
    EXPECT_EQ(Sq->RefractOM_C_Rate.Acoef, NullReal);
    EXPECT_EQ(Sq->Labil_OM_C_Rate.Acoef, 2e-11f);
    EXPECT_EQ(Sq->NitrateImobilization_Rate.Acoef, 1e-11f);
    int stat = -1;
    SQ::Kill_SedimentQuality(Sq, &stat);

    Start(SQFile());
    EXPECT_EQ(Sq->RefractOM_C_Rate.AE, 0.5f);
    EXPECT_EQ(Sq->RefractOM_C_Rate.Acoef, 4e-12f);
    EXPECT_EQ(Sq->RefractOM_C_Rate.Temperature, 25.0f);
    EXPECT_EQ(Sq->Anaerobic.CNRatio, 7.0f);
    EXPECT_EQ(Sq->Anaerobic.PopulationCarbonRatio, 1.5f);
    EXPECT_EQ(Sq->Anaerobic.CarbonEfficiency, 0.3f);
    EXPECT_EQ(Sq->Anaerobic.NitrogenEfficiency, 0.2f);
    EXPECT_EQ(Sq->Anaerobic.MinimumPopulation, 0.01f);
}

// A begin marker without its end marker, and values that do not read.
TEST_F(ModuleSedimentQualityOptions, BrokenBlocksStop) {
    // Within a block the error number follows the keyword's place, as with Acoef, the second
    // keyword, and ERR02. Most cases leave out the keywords and rate blocks that come earlier, so
    // they also rely on absent ones being passed over. In the second case the ended Heterotrophs
    // block lets reading go on to the unended Autotrophs block.
    const struct {
        std::string Text;
        const char* Report;
    } cases[] = {
        {"<begin_Labil_OM_C_Rate>\nAE : 1\n", "ReadFileConstants - ModuleSedimentQuality - ERR01"},
        {SQRateBlocks() + SQBlock("Heterotrophs", "CN_RATIO : 8\n") + "<begin_Autotrophs>\nCN_RATIO : 1\n",
         "ReadFileConstants - ModuleSedimentQuality - ERR01"},
        {SQBlock("Labil_OM_C_Rate", "AE : x\n"), "ConstructRate - ModuleSedimentQuality - ERR01"},
        {SQBlock("Labil_OM_C_Rate", "Acoef : x\n"), "ConstructRate - ModuleSedimentQuality - ERR02"},
        {SQBlock("NitrateToNgas_Rate", "Temperature : x\n"), "ConstructRate - ModuleSedimentQuality - ERR03"},
        {SQBlock("Heterotrophs", "CN_RATIO : x\n"), "ConstructMicroorg - ModuleSedimentQuality - ERR01"},
        {SQBlock("Heterotrophs", "POPULATION_CARBON_RATIO : x\n"), "ConstructMicroorg - ModuleSedimentQuality - ERR02"},
        {SQBlock("Heterotrophs", "CARBON_EFICIENCY : x\n"), "ConstructMicroorg - ModuleSedimentQuality - ERR03"},
        {SQBlock("Heterotrophs", "NITROGEN_EFICIENCY : x\n"), "ConstructMicroorg - ModuleSedimentQuality - ERR04"},
        {SQBlock("Heterotrophs", "MINIMUM_POPULATION : x\n"), "ConstructMicroorg - ModuleSedimentQuality - ERR05"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Report);
        WriteFile("sq.dat", "CARBON : 1\nNITROGEN : 1\nIMPLICIT : 1\nDTSECONDS : 60\n" + c.Text);
        ED::EnterDataHandle file = nullptr;
        ED::ConstructEnterData("sq.dat", file);
        Output().Clear();
        EXPECT_FATAL_REPORT(SQ::StartSedimentQuality(Sq, Sq, file), c.Report);
        // Only the two cases with an unended block stop in ReadFileConstants. They must also print
        // the extraction line, and the cases with an unreadable value must not.
        const bool unended = std::string(c.Report).starts_with("ReadFileConstants");
        EXPECT_EQ(Output().Out().find("\n Error calling ExtractBlockFromBuffer. \n") != std::string::npos, unended);
        EXPECT_EQ(Sq, nullptr);
        EXPECT_EQ(file->Header.Users, 1);
        // The unreadable values are met while a block is being read, so this checks that the block
        // is released on that path too.
        EXPECT_FALSE(file->BlockLock);
        ED::KillEnterData(file);
    }
}

// The store holds one row per variable and one zeroed entry per variable in
// every row; a pair is lent under a read lock, a pair outside it is refused.
TEST_F(ModuleSedimentQualityOptions, RateFluxStoreLendsItsPairs) {
    Start(SQFile("IMPLICIT"));
    Store(3);
    int rows = 0;
    // IDs are compared with a running count, so rows and entries must be linked in the order 1, 2,
    // 3 and so on, without gaps. With 14 variables this makes 14 x 14 entries, each with a field
    // over cells 1..3.
    for (const SQ::RateFluxRow* row = Sq->FirstRateFluxRow.get(); row; row = row->Next.get()) {
        EXPECT_EQ(row->ID, ++rows);
        int entries = 0;
        for (const SQ::RateFluxEntry* entry = row->FirstEntry.get(); entry; entry = entry->Next.get()) {
            EXPECT_EQ(entry->ID, ++entries);
            EXPECT_EQ(entry->Field.LBound(), 1);
            EXPECT_EQ(entry->Field.UBound(), 3);
            for (float v : entry->Field) EXPECT_EQ(v, 0.0f);
        }
        EXPECT_EQ(entries, 14);
    }
    EXPECT_EQ(rows, 14);
    EXPECT_EQ(Sq->LastRateFluxRow->ID, 14);

    Sq->FirstRateFluxRow->Next->FirstEntry->Next->Next->Field(2) = 4.0f;  // row 2, entry 3
    Array1DView<const float> rate;
    int stat = -1;
    // The entry number comes before the row number: 3, 2 lends entry 3 of row 2, where the 4 was
    // stored. Swapped arguments would reach a field that is still zero.
    SQ::GetSedimentQualityRateFlux(Sq, 3, 2, rate, &stat);
    EXPECT_EQ(stat, SUCCESS_);
    EXPECT_EQ(rate(2), 4.0f);
    int ready = 0;
    SQ::Ready(Sq, ready);
    // The read lock outlasts the call and is held until the view is handed back, which also makes
    // the view null.
    EXPECT_EQ(ready, READ_LOCKED_);
    SQ::UngetSedimentQualityRateFlux(Sq, rate, &stat);
    EXPECT_EQ(stat, SUCCESS_);
    EXPECT_TRUE(rate.IsNull());
    // With 14 variables 15 is out of range. The refusal must not leave a read lock behind, hence
    // the check for the idle state.
    SQ::GetSedimentQualityRateFlux(Sq, 15, 2, rate, &stat);
    EXPECT_EQ(stat, SQ::NO_RATE_FLUX_);
    SQ::Ready(Sq, ready);
    EXPECT_EQ(ready, IDLE_);
    // Nothing is lent at this point, so the call answers with the instance's state instead of
    // success.
    SQ::UngetSedimentQualityRateFlux(Sq, rate, &stat);
    EXPECT_EQ(stat, IDLE_);
}

// Accessors of an instance that is not idle give its state and copy nothing.
TEST_F(ModuleSedimentQualityOptions, AccessorsOfABusyInstanceGiveItsState) {
    Start(SQFile());
    // The lock is taken directly to put the instance in a state in which the accessors have to
    // refuse.
    SQ::Write_Lock(Sq);
    int ub = -1, stat = -1, index = -1;
    float seconds = -1;
    bool carbon = false;
    Array1DView<const float> rate;
    SQ::GetSedimentQualitySize(Sq, nullptr, &ub, &stat);
    EXPECT_EQ(stat, WRITE_LOCKED_);
    // Reset before each call, so that a status left over from the previous accessor cannot pass
    // for this one's.
    stat = -1;
    SQ::GetSedimentQualityOptions(Sq, nullptr, nullptr, &carbon, nullptr, nullptr, nullptr, &stat);
    EXPECT_EQ(stat, WRITE_LOCKED_);
    stat = -1;
    SQ::GetSedimentQualityPropIndex(Sq, &index, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &stat);
    EXPECT_EQ(stat, WRITE_LOCKED_);
    stat = -1;
    SQ::GetDTSedimentQuality(Sq, nullptr, &seconds, &stat);
    EXPECT_EQ(stat, WRITE_LOCKED_);
    stat = -1;
    SQ::GetSedimentQualityRateFlux(Sq, 1, 1, rate, &stat);
    EXPECT_EQ(stat, WRITE_LOCKED_);
    EXPECT_EQ(ub, -1);
    EXPECT_FALSE(carbon);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(seconds, -1.0f);
    // TearDown kills until the handle is null, so the instance is made idle again first.
    SQ::Write_Unlock(Sq);
    SQ::SedimentQualityHandle none = nullptr;
    SQ::GetSedimentQualitySize(none, nullptr, &ub, &stat);
    EXPECT_EQ(stat, NOT_CONSTRUCTED_);
}

// The last kill gives up the solver and the store; a further start only
// adds a holder; a deassociate below zero stops.
TEST_F(ModuleSedimentQualityOptions, HoldersSolverAndStore) {
    Start(SQFile("SEMIIMP"));
    Store(2);
    ModuleLUD::LUDHandle solver = nullptr;
    // The test takes a hold of its own, which makes two users with the model's. It keeps the
    // solver alive after the model is gone, so its count can still be read then.
    ModuleLUD::AssociateObjLUD(Sq->ObjLUD, solver);
    ASSERT_NE(solver, nullptr);
    EXPECT_EQ(solver->Header.Users, 2);
    EXPECT_TRUE(Sq->SolverMatrix.Allocated());

    SQ::SedimentQualityHandle second = Sq;
    int stat = -1;
    // A null file is enough here, because a start on a live handle only raises the count of
    // holders from 1 to 2.
    SQ::StartSedimentQuality(second, second, nullptr, &stat);
    EXPECT_EQ(stat, SUCCESS_);
    EXPECT_EQ(second, Sq);
    EXPECT_EQ(Sq->Header.Users, 2);
    // One of two holders leaves: its own handle becomes null, while Sq and the model's hold on the
    // solver stay as they were.
    SQ::Kill_SedimentQuality(second, &stat);
    EXPECT_EQ(stat, SUCCESS_);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(solver->Header.Users, 2);
    SQ::Kill_SedimentQuality(Sq, &stat);
    EXPECT_EQ(stat, SUCCESS_);
    EXPECT_EQ(Sq, nullptr);
    EXPECT_EQ(solver->Header.Users, 1);  // the model's hold on the solver is gone
    // Gives up the test's own hold, the last one left.
    ModuleLUD::KillLUD(solver);

    Start(SQFile());
    SQ::SedimentQualityHandle extra = Sq;
    // The count is forced to 0 so that the next deassociate takes it below zero.
    Sq->Header.Users = 0;
    Output().Clear();
    EXPECT_STOP(SQ::DeassociateObjSedimentQuality(extra),
                "Subroutine DeassociateObjSedimentQuality; module ModuleSedimentQuality. ERR02.");
    EXPECT_EQ(Output().Out(), "\n Fatal error. Negative number of users.\n");
    // Repairs the count after the stop. From 2, one deassociate leaves 1, which is the holder that
    // TearDown then kills.
    Sq->Header.Users = 2;
    SQ::DeassociateObjSedimentQuality(extra);
    EXPECT_EQ(extra, nullptr);
    EXPECT_EQ(Sq->Header.Users, 1);
}

// Adapter that lets the generic contract tests run on this module. The template arguments pass the
// routines that fit as they are; the static functions supply what is particular to the module: how
// to add a holder, build an instance and deassociate, and the texts of the lock errors.
struct SedimentQualityContract
    : tidra::test::ModuleRoutines<SQ::SedimentQualityHandle, SQ::Ready, SQ::Kill_SedimentQuality, SQ::Write_Lock,
                                  SQ::Write_Unlock, SQ::Read_Lock, SQ::Read_Unlock, SQ::SedimentQualityLocks> {
    // A further holder is a second start on the same handle.
    static bool Associate(Handle h, Handle& n, int* STAT) {
        // A start on a null handle would try to construct an instance, here without a file. The
        // null case is therefore answered before the start is reached.
        if (!h) {
            SetStat(STAT, NOT_CONSTRUCTED_);
            return true;
        }
        // The copy comes first because the start needs the live handle as input to add a holder
        // instead of building a second instance.
        n = h;
        SQ::StartSedimentQuality(n, n, nullptr, STAT);
        return true;
    }
    // Builds an instance with a rate-flux store over cells 1..2. The file can be closed before
    // returning because the model keeps no hold on it after the start.
    static Handle Construct() {
        WriteFile("sq.dat", SQFile("IMPLICIT", "60"));
        ED::EnterDataHandle file = nullptr;
        ED::ConstructEnterData("sq.dat", file);
        Handle h = nullptr;
        SQ::StartSedimentQuality(h, h, file);
        int stat = 0;
        SQ::Construct_SQRateFlux(h, 1, 2, stat);
        ED::KillEnterData(file);
        return h;
    }
    static bool Deassociate(Handle& h) {
        SQ::DeassociateObjSedimentQuality(h);
        return true;
    }
    // Stop and message are both needed to tell the cases apart: Read_Unlock uses ERR02 for two
    // different messages, while Read_Lock and Read_Unlock share one message under different stops.
    // Trailing blanks and odd spellings belong to the quoted texts and should not be tidied.
    static std::vector<QuotedLockText> Quoted() {
        const std::string m = "; module ModuleSedimentQuality. ";
        return {
            {LockCheck::WriteLockWriteLocked, "Subroutine Write_Lock" + m + "ERR02.",
             "Fatal error. Trying to WRITE_LOCK when it is already WRITE_LOCK."},
            {LockCheck::WriteLockReadLocked, "Subroutine Write_Lock" + m + "ERR01.",
             "Fatal error. Trying to WRITE_LOCK when it is READ_LOCK. "},
            {LockCheck::WriteUnlockNotWriteLocked, "Subroutine Write_Unlock" + m + "ERR02.",
             "Fatal error. Number of writers. "},
            {LockCheck::WriteUnlockReadLocked, "Subroutine Write_Unlock" + m + "ERR01.",
             "Fatal error. Object silmultaniously WRITE_LOCK and READ_LOCK."},
            {LockCheck::ReadLockWriteLocked, "Subroutine Read_Lock" + m + "ERR01.",
             "Fatal error. Trying to read when object is WRITE_LOCK."},
            {LockCheck::ReadUnlockNotReadLocked, "Subroutine Read_Unlock" + m + "ERR02.",
             "Fatal error. Number of readers.  "},
            {LockCheck::ReadUnlockWriteLocked, "Subroutine Read_Unlock" + m + "ERR01.",
             "Fatal error. Trying to read when object is WRITE_LOCK."},
            {LockCheck::ReadUnlockNegativeReaders, "Subroutine Read_Unlock" + m + "ERR02.",
             "Fatal error. Negative number of readers. "},
            {LockCheck::DeassociateNegativeUsers, "Subroutine DeassociateObjSedimentQuality" + m + "ERR02.",
             "Fatal error. Negative number of users."},
        };
    }
};

}  // namespace

namespace tidra::test {
// Runs every test of the InstanceContract pattern on the adapter. The adapter sits in an inline
// namespace at global scope, so its name is found from here without qualification.
INSTANTIATE_TYPED_TEST_SUITE_P(ModuleSedimentQuality, InstanceContract, SedimentQualityContract);
}
