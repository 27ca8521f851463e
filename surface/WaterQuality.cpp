// Construction of the water-quality model (switches, numbering, the check of
// their combination, constants, work arrays), its rate-flux store, accessors,
// destruction and locks.
#include "surface/WaterQuality.h"

#include "foundation/Allocate.h"
#include "foundation/EnterDataErrors.h"
#include "foundation/EnterDataReader.h"
#include "foundation/Format.h"
#include "foundation/GlobalData.h"
#include "foundation/OptionsReader.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "platform/ReadContext.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace ModuleWaterQuality {

using namespace tidra;
namespace ED = ModuleEnterData;

// The lock texts are a function-local static: built at the first call, then shared by reference
// for the rest of the run. The lock, getter and teardown helpers below take them from here, so
// that their messages carry this module's name.
const LockTexts& WaterQualityLocks() {
    static const LockTexts texts = MakeLockTexts({.Module = "ModuleWaterQuality"});
    return texts;
}

// Translates the state of the handle's header into STAT. StartWaterQuality compares the result
// with NOT_CONSTRUCTED_ to choose between building a new instance and joining the one already
// there.
void Ready(WaterQualityHandle ObjWaterQuality, int& STAT) { STAT = ReadyState(HeaderOf(ObjWaterQuality)); }
// The tidra:: prefix names the shared lock routine explicitly, since this wrapper and the three
// below carry the same names as the routines they forward to.
void Write_Lock(WaterQualityHandle ObjWaterQuality) { tidra::Write_Lock(HeaderOf(ObjWaterQuality), WaterQualityLocks()); }
void Write_Unlock(WaterQualityHandle ObjWaterQuality) {
    tidra::Write_Unlock(HeaderOf(ObjWaterQuality), WaterQualityLocks());
}
void Read_Lock(WaterQualityHandle ObjWaterQuality) { tidra::Read_Lock(HeaderOf(ObjWaterQuality), WaterQualityLocks()); }
void Read_Unlock(WaterQualityHandle ObjWaterQuality) {
    tidra::Read_Unlock(HeaderOf(ObjWaterQuality), WaterQualityLocks());
}

namespace {

// Module name handed to ReadOptions with each of the three groups of options, so that the reader
// knows on whose behalf it looks up keywords.
constexpr std::string_view Client = "ModuleWaterQuality";
using Row = OptionRow<WQData>;
using When = bool (*)(const WQData&);

// ---------------------------------------------------------------------------
// Switches.

Row Switch(std::string_view keyword, bool WQData::*member, std::string_view routine, std::string_view label,
           int searchType) {
    // The field is paired with false, so a process or method has to be asked for in the file. The
    // stop text is put together from the routine and the label: for NITROGEN it reads "Subroutine
    // WaterQualityOptions; Module ModuleWaterQuality. ERR01.".
    return {.Keyword = keyword,
            .Field = Into(member, false),
            .SearchType = searchType,
            .BadStatus = OptionStop::Plain("Subroutine " + std::string(routine) +
                                           "; Module ModuleWaterQuality. " + std::string(label))};
}

// Reads the process switches into me.Data. This has to come first in the construction: the
// numbering of the variables, the consistency check and the conditions of the constants all look
// at these flags.
void WaterQualityOptions(WaterQualityInstance& me, int searchType) {
    constexpr std::string_view r = "WaterQualityOptions";
    const std::vector<Row> rows{
        Switch("NITROGEN", &WQData::NITROGEN, r, "ERR01.", searchType),
        Switch("PHOSPHOR", &WQData::PHOSPHOR, r, "ERR02.", searchType),
        Switch("PHYTO", &WQData::PHYTO, r, "ERR03.", searchType),
        Switch("ZOO", &WQData::ZOO, r, "ERR04.", searchType),
        Switch("LARVAE", &WQData::LARVAE, r, "ERR07.", searchType),
        Switch("AGE", &WQData::AGE, r, "ERR077.", searchType),
        Switch("OXYGEN", &WQData::OXYGEN, r, "ERR05.", searchType),
        Switch("BOD", &WQData::BOD, r, "ERR06.", searchType),
        Switch("BACTERIA", &WQData::BACTERIA, r, "ERR07.", searchType),
        Switch("CILIATE", &WQData::CILIATE, r, "ERR08.", searchType),
    };
    ReadOptions(me.ObjEnterData, me.Data, std::span<const Row>(rows), {.Client = Client});
}

// Reads the three solution methods as independent flags. Nothing here keeps them exclusive;
// WQOptionsConsistencyVerif demands afterwards that exactly one is on, and AllocateVariables
// relies on that.
void WQReadCalcOptions(WaterQualityInstance& me, int searchType) {
    constexpr std::string_view r = "WQReadCalcOptions";
    const std::vector<Row> rows{
        Switch("EXPLICIT", &WQData::EXPLICIT, r, "ERR01.", searchType),
        Switch("IMPLICIT", &WQData::IMPLICIT, r, "ERR02.", searchType),
        Switch("SEMIIMP", &WQData::SEMIIMP, r, "ERR03.", searchType),
    };
    ReadOptions(me.ObjEnterData, me.Data, std::span<const Row>(rows), {.Client = Client});
}

// Consecutive index numbers, group by group, in the model's fixed order;
// oxygen is always numbered.
void NumberVariables(WaterQualityInstance& me) {
    const WQData& d = me.Data;
    WQPropertyIndex& x = me.PropertyIndex;
    // An empty range to start from, 1 to 0. As the numbers start at 1, PropUB is at the end both
    // the last number given and the count of variables, which Construct_WQRateFlux uses as a
    // cross-check.
    me.PropLB = 1;
    me.PropUB = 0;
    // Increments before storing, so each field gets the next free number. With NITROGEN alone the
    // six nitrogen forms get 1 to 6 and oxygen 7; with NITROGEN, PHOSPHOR and PHYTO the phosphorus
    // forms get 7 to 10, phytoplankton 11 and oxygen 12.
    const auto number = [&](std::initializer_list<int*> fields) {
        for (int* field : fields) *field = ++me.PropUB;
    };
    // The fields of a group that is switched off are not written at all. Code that walks over the
    // indices must therefore test them against PropLB and PropUB, as Construct_WQRateFlux does,
    // before using them as subscripts.
    if (d.NITROGEN)
        number({&x.Ammonia, &x.Nitrate, &x.Nitrite, &x.PartOrganicNitrogen, &x.DissOrganicNitrogenRefr,
                &x.DissOrganicNitrogenNonRefr});
    if (d.PHOSPHOR)
        number({&x.PartOrganicPhosphorus, &x.DissOrganicPhosphorusRefr, &x.DissOrganicPhosphorusNonRefr,
                &x.InorganicPhosphorus});
    if (d.PHYTO) number({&x.Phytoplankton});
    if (d.ZOO) number({&x.Zooplankton});
    if (d.LARVAE) number({&x.Larvae});
    if (d.AGE) number({&x.Age});
    if (d.BACTERIA) number({&x.Bacteria});
    if (d.CILIATE) number({&x.Ciliate});
    // This line has no condition, so PropUB is at least 1 and the matrices are not empty. BOD
    // comes after it, so its number is that of oxygen plus one.
    number({&x.Oxygen});
    if (d.BOD) number({&x.BOD});
    // The cell system has one equation per numbered variable, so its bounds equal the property
    // bounds. AllocateVariables and StartLUD take their dimensions from here.
    me.SizeLB = 1;
    me.SizeUB = me.PropUB;
}

// A rejected combination: an empty line, its lines, an empty line.
bool Reject(std::initializer_list<std::string_view> lines) {
    // The result is false by design: a caller writes the refusal and clears its ok flag in one
    // assignment.
    WriteEmptyLine();
    for (std::string_view line : lines) WriteLine(line);
    WriteEmptyLine();
    return false;
}

constexpr std::string_view Verif = "FUNCTION WQOptionsConsistencyVerif; Module ModuleWaterQuality. ";

// Joins the fixed prefix and a warning label into the last line of a refusal, such as "FUNCTION
// WQOptionsConsistencyVerif; Module ModuleWaterQuality. WARN01.".
std::string Label(std::string_view warning) { return std::string(Verif) + std::string(warning); }

// Tells whether the switches and the method can work together. The later checks run only while ok
// still holds, so one refusal at most is written here, whereas BrokenRules collects them all. The
// two hold the same rules in separate code: a rule added to one has to be added to the other, or
// the user is refused without the reason.
bool WQOptionsConsistencyVerif(const WQData& d) {
    bool ok = true;
    // Zooplankton feeds on phytoplankton, with or without nutrients.
    const auto zooWithoutPhyto = [&] {
        // Shared by the two branches below, as the same rule applies with nutrients and without
        // them.
        return Reject({"It is not possible to simulate the Water Quality with zooplankton", "and without phytoplankton.",
                       Label("WARN01.")});
    };
    // Without nutrients at least AGE or LARVAE must be on. Only when that holds is the zooplankton
    // rule looked at, so a file with ZOO alone gets WARN02 and not WARN01. LARVAE alone passes
    // this point and is refused by the last check, which wants AGE as well.
    if (!d.NITROGEN && !d.PHOSPHOR) {
        if (!d.AGE && !d.LARVAE)
            ok = Reject({"It is just possible to simulate the Water Quality without nutrients.",
                         "Or simple AGE or LARVAE", Label("WARN02.")});
        else if (d.ZOO && !d.PHYTO)
            ok = zooWithoutPhyto();
    } else if (d.ZOO && !d.PHYTO) {
        ok = zooWithoutPhyto();
    }
    if (ok) {
        // With nitrogen and zooplankton on, bacteria and ciliates must be both on or both off. In
        // the other case neither is accepted. As ZOO has already been found to need PHYTO, a set
        // with bacteria that passes has NITROGEN, PHYTO, ZOO and CILIATE on too.
        if (d.NITROGEN && d.ZOO) {
            if (d.BACTERIA && !d.CILIATE)
                ok = Reject({"It is not possible to simulate Bacteria without Ciliate.", Label("WARN04.")});
            else if (d.CILIATE && !d.BACTERIA)
                ok = Reject({"It is not possible to simulate Ciliate without Bacteria.", Label("WARN05.")});
        } else if (d.BACTERIA || d.CILIATE) {
            ok = Reject({"It is not possible to simulate Ciliate and Bacteria without Phytoplankton and Zooplankton.",
                         Label("WARN05.")});
        }
    }
    // Exactly one method must be on: the flags are added as 0 or 1, so none gives 0 and two give
    // 2, and both fail. This check writes nothing itself; the user learns the reason from
    // BrokenRules through ExplainOptions.
    if (ok) ok = int(d.EXPLICIT) + int(d.IMPLICIT) + int(d.SEMIIMP) == 1;
    // Oxygen has a number even when its switch is off, so this tests the OXYGEN switch and not the
    // index.
    if (ok && d.BOD && !d.OXYGEN)
        ok = Reject({"It is not possible to simulate the Water Quality with BOD and without Oxygen.", Label("WARN03.")});
    // The larvae grow with the age variable.
    if (ok && d.LARVAE && !d.AGE)
        ok = Reject({"It is not possible to simulate Larvae without Age.", Label("WARN06.")});
    return ok;
}

// ---------------------------------------------------------------------------
// Constants.

std::string Err(std::string_view label) {
    // Gives the stop texts of the constants their common beginning. Err("ERR02.") becomes
    // "Subroutine WQReadFileConstants; Module ModuleWaterQuality. ERR02.".
    return "Subroutine WQReadFileConstants; Module ModuleWaterQuality. " + std::string(label);
}

// Builds the row of one real constant. Unlike a switch it carries a condition, which ties the
// constant to the processes that use it. The stop text is taken by value and moved into the row,
// so the row does not depend on the caller's string.
Row Constant(std::string_view keyword, float WQData::*member, float value, std::string stop, When when,
             int searchType) {
    return {.Keyword = keyword,
            .Field = Into(member, value),
            .SearchType = searchType,
            .When = when,
            .BadStatus = OptionStop::Plain(std::move(stop))};
}

// The conditions from here to Bacteria are plain functions so that they fit the When pointer. They
// look at switches that are already read and checked. CILIATE has no condition of its own: the
// check lets it through only together with BACTERIA, so Bacteria stands for the pair.
bool Always(const WQData&) { return true; }
bool Nitrogen(const WQData& d) { return d.NITROGEN; }
// True in a run with phosphorus alone as well, so that the constants shared by both nutrient
// cycles do not depend on NITROGEN.
bool Nutrients(const WQData& d) { return d.NITROGEN || d.PHOSPHOR; }
bool NitrogenBacteria(const WQData& d) { return d.NITROGEN && d.BACTERIA; }
// The forms with and without bacteria exclude each other. With NITROGEN on, either the
// NitrogenBacteria rows or these apply, and the same split is made for zooplankton.
bool NitrogenNoBacteria(const WQData& d) { return d.NITROGEN && !d.BACTERIA; }
bool Phosphor(const WQData& d) { return d.PHOSPHOR; }
bool Phyto(const WQData& d) { return d.PHYTO; }
bool PhytoNoBacteria(const WQData& d) { return d.PHYTO && !d.BACTERIA; }
bool Zoo(const WQData& d) { return d.ZOO; }
bool ZooBacteria(const WQData& d) { return d.ZOO && d.BACTERIA; }
bool ZooNoBacteria(const WQData& d) { return d.ZOO && !d.BACTERIA; }
bool Oxygen(const WQData& d) { return d.OXYGEN; }
bool Bod(const WQData& d) { return d.BOD; }
bool Bacteria(const WQData& d) { return d.BACTERIA; }

// Runs as the After step of the DTSECONDS row. It prints the step held in d at that moment, so the
// default must be stored before it is called. A missing keyword is a warning and the construction
// goes on with the assumed step.
void WarnMissingTimeStep(WQData& d, const OptionLookup& lookup) {
    // Any value other than 0 means that the lookup found the keyword, and nothing is written.
    if (lookup.Found != 0) return;
    WriteEmptyLine();
    WriteLine("Keyword DTSECONDS not found in Water quality data file.");
    WriteLine("Subroutine WQReadFileConstants; Module ModuleWaterQuality. WRN01.");
    quality::WriteAssumedTimeStep(d.DTSecond);
    WriteEmptyLine();
    // Reports the same event through the reader's own channel, after the lines above, this time
    // with the number of seconds in the text.
    ED::ReportError(ED::WARNING, ED::KEYWORD,
                    "Keyword DTSECONDS is not in the water quality data file: its time step is " +
                        ShortestReal4(d.DTSecond) + " s");
}

// The time step (always from the whole file) and the constants of the
// switched-on processes, in the order of reading.
std::vector<Row> ConstantRows(int s) {
    using D = WQData;
    // Kept apart from the table below because it differs in two ways: its search range is fixed to
    // FromFile instead of s, and it has an After step. The default is 3600 s, one hour.
    std::vector<Row> rows{{.Keyword = "DTSECONDS",
                           .Field = Into(&D::DTSecond, 3600.0f),
                           .SearchType = ED::FromFile,
                           .BadStatus = OptionStop::Plain(Err("ERR01.")),
                           .After = WarnMissingTimeStep}};
    // One line of the table: what to look for, where to put it, the value without it, the stop
    // text and the condition. The member pointer lets a single loop fill different fields. Keyword
    // only views a string literal, so it outlives this function, while the stop text is an owned
    // string.
    struct C {
        std::string_view Keyword;
        float D::*Member;
        float Default;
        std::string Stop;
        When Read;
    };
    // The order of the lines is the order of reading. The positional initialisers must follow the
    // order of the fields in C. The quotients need their f suffixes: 32.0f / 12.0f gives about
    // 2.667, where the integers 32 / 12 would give 2. The stop text of PHOTOIN names another
    // routine, so it is written out instead of built by Err.
    const C constants[] = {
        {"NSATCONS", &D::NSATCONS, 0.065f, Err("ERR02."), Always},
        {"PHOTOIN", &D::PHOTOIN, 121.0f, "Subroutine WQInicLight; Module ModuleWaterQuality. ERR01.", Always},
        {"FREGSATC", &D::FREGSATC, 1.0f, Err("ERR03."), Always},
        {"FRATIONC", &D::FRATIONC, 0.18f, Err("ERR04."), Always},
        {"ZRATIONC", &D::ZRATIONC, 0.15f, Err("ERR07."), Nitrogen},
        {"NMINR", &D::NMINR, 0.01f, Err("ERR08."), Nitrogen},
        {"NOPREF", &D::NOPREF, 0.1f, Err("ERR10."), Nitrogen},
        // The decomposition split and the release fractions serve the
        // phosphorus cycle as well.
        {"PHDECOMP", &D::PHDECOMP, 0.5f, Err("ERR11."), Nutrients},
        {"DENITREF", &D::DENITREF, 0.01f, Err("ERR12."), Nitrogen},
        {"NITRIREF", &D::NITRIREF, 0.18f, Err("ERR13."), Nitrogen},
        {"TMINR", &D::TMINR, 1.02f, Err("ERR15."), Nitrogen},
        {"NOPCOEF", &D::NOPCOEF, 1.02f, Err("ERR16."), Nitrogen},
        {"TDENCOEF", &D::TDENCOEF, 1.045f, Err("ERR17."), Nitrogen},
        {"TNITCOEF", &D::TNITCOEF, 1.08f, Err("ERR18."), Nitrogen},
        {"NITSATCO", &D::NITSATCO, 2.0f, Err("ERR19."), Nitrogen},
        {"DENSATCO", &D::DENSATCO, 0.1f, Err("ERR20."), Nitrogen},
        {"FSOLEXCR", &D::FSOLEXCR, 0.25f, Err("ERR05."), Nutrients},
        {"FDISSDON", &D::FDISSDON, 0.25f, Err("ERR06."), Nutrients},
        {"PLANK_OC_RAT", &D::PLANK_OC_RAT, 2.6f, Err("ERR67a."), NitrogenBacteria},
        {"ZSOLEXCR", &D::ZSOLEXCR, 0.25f, Err("ERR21a."), NitrogenBacteria},
        {"ZDISSDON", &D::ZDISSDON, 0.25f, Err("ERR21e."), NitrogenBacteria},
        {"NMINENR", &D::NMINENR, 0.1f, Err("ERR09."), NitrogenNoBacteria},
        {"TMINNR", &D::TMINNR, 1.02f, Err("ERR10."), NitrogenNoBacteria},
        {"PMINNR", &D::PMINNR, 0.22f, Err("ERR21."), Phosphor},
        {"PMINNRCOEF", &D::PMINNRCOEF, 1.064f, Err("ERR22."), Phosphor},
        {"PMINR", &D::PMINR, 0.0f, Err("ERR21."), Phosphor},
        {"PMINRCOEF", &D::PMINRCOEF, 1.064f, Err("ERR22."), Phosphor},
        {"PPARTMIN", &D::PPARTMIN, 0.03f, Err("ERR21a."), Phosphor},
        {"TPPARTMINCOEF", &D::TPPARTMINCOEF, 1.08f, Err("ERR22a."), Phosphor},
        {"FRATIOPC", &D::FRATIOPC, 0.024f, Err("ERR23."), Phosphor},
        {"ZRATIOPC", &D::ZRATIOPC, 0.024f, Err("ERR24."), Phosphor},
        {"PSATCONS", &D::PSATCONS, 0.001f, Err("ERR25."), Phyto},
        {"GROWMAXF", &D::GROWMAXF, 2.4f, Err("ERR26."), Phyto},
        {"FMORTMAX", &D::FMORTMAX, 0.03f, Err("ERR27."), Phyto},
        {"TOPTFMIN", &D::TOPTFMIN, 25.0f, Err("ERR29."), Phyto},
        {"TOPTFMAX", &D::TOPTFMAX, 26.5f, Err("ERR30."), Phyto},
        {"TFMIN", &D::TFMIN, 4.0f, Err("ERR31."), Phyto},
        {"TFMAX", &D::TFMAX, 37.0f, Err("ERR32."), Phyto},
        {"TFCONST1", &D::TFCONST1, 0.05f, Err("ERR33."), Phyto},
        {"TFCONST2", &D::TFCONST2, 0.98f, Err("ERR34."), Phyto},
        {"TFCONST3", &D::TFCONST3, 0.98f, Err("ERR35."), Phyto},
        {"TFCONST4", &D::TFCONST4, 0.02f, Err("ERR36."), Phyto},
        {"FMORTCON", &D::FMORTCON, 0.3f, Err("ERR37."), Phyto},
        {"PHOTORES", &D::PHOTORES, 0.018f, Err("ERR38."), Phyto},
        {"FENDREPC", &D::FENDREPC, 0.0175f, Err("ERR40."), Phyto},
        {"EXCRCONS", &D::EXCRCONS, 0.08f, Err("ERR39."), Phyto},
        {"ASS_EFIC", &D::ASS_EFIC, 0.6f, Err("ERR28."), PhytoNoBacteria},
        {"TOPTZMIN", &D::TOPTZMIN, 24.8f, Err("ERR42."), Zoo},
        {"TOPTZMAX", &D::TOPTZMAX, 25.1f, Err("ERR43."), Zoo},
        {"TZMIN", &D::TZMIN, 5.0f, Err("ERR44."), Zoo},
        {"TZMAX", &D::TZMAX, 35.0f, Err("ERR45."), Zoo},
        {"TZCONST1", &D::TZCONST1, 0.05f, Err("ERR46."), Zoo},
        {"TZCONST2", &D::TZCONST2, 0.98f, Err("ERR47."), Zoo},
        {"TZCONST3", &D::TZCONST3, 0.98f, Err("ERR48."), Zoo},
        {"TZCONST4", &D::TZCONST4, 0.02f, Err("ERR49."), Zoo},
        {"ZREFRESP", &D::ZREFRESP, 0.036f, Err("ERR53."), Zoo},
        {"GRAZFITOMIN", &D::GRAZFITOMIN, 0.045f, Err("ERR50."), Zoo},
        {"GRAZCILMIN", &D::GRAZCILMIN, 0.045f, Err("ERR50."), ZooBacteria},
        {"ZEXCFAC", &D::ZEXCFAC, 0.0855f, Err("ERR53a."), ZooBacteria},
        {"ZEXCCONS", &D::ZEXCCONS, 1.0305f, Err("ERR53a."), ZooBacteria},
        {"MORTZCOEF", &D::MORTZCOEF, 0.0f, Err("ERR62a."), ZooBacteria},
        {"MINMORTZ", &D::MINMORTZ, 0.0f, Err("ERR62a."), ZooBacteria},
        {"MAXMORTZ", &D::MAXMORTZ, 0.04f, Err("ERR64."), ZooBacteria},
        {"INGCONSZ", &D::INGCONSZ, 0.85f, Err("ERR62b."), ZooBacteria},
        {"EFFCAPHI", &D::EFFCAPHI, 0.8f, Err("ERR62c."), ZooBacteria},
        {"EFFCAPCIL", &D::EFFCAPCIL, 0.2f, Err("ERR62d."), ZooBacteria},
        {"ZINGMAX", &D::ZINGMAX, 0.25f, Err("ERR62e."), ZooBacteria},
        {"ZOPHYASS", &D::ZOPHYASS, 0.7f, Err("ERR62f."), ZooBacteria},
        {"ZOCILASS", &D::ZOCILASS, 0.5f, Err("ERR62g."), ZooBacteria},
        {"PHYRATING", &D::PHYRATING, 0.5f, Err("ERR62g."), ZooBacteria},
        {"GROWMAXZ", &D::GROWMAXZ, 0.16f, Err("ERR41."), ZooNoBacteria},
        {"IVLEVCON", &D::IVLEVCON, 1.6f, Err("ERR51."), ZooNoBacteria},
        {"ZPREDMOR", &D::ZPREDMOR, 0.0077f, Err("ERR52."), ZooNoBacteria},
        {"PHOTOSOC", &D::PHOTOSOC, 32.0f / 12.0f, Err("ERR54."), Oxygen},
        {"ZOCRATIO", &D::ZOCRATIO, 32.0f / 12.0f, Err("ERR55."), Oxygen},
        {"NITONRAT", &D::NITONRAT, 48.0f / 14.0f, Err("ERR56."), Oxygen},
        {"PHOSOPRAT", &D::PHOSOPRAT, 64.0f / 31.0f, Err("ERR57a."), Oxygen},
        {"ONMINRATIO", &D::ONMINRATIO, 32.0f / 14.0f, Err("ERR56a."), Oxygen},
        {"OPMINRATIO", &D::OPMINRATIO, 127.27f, Err("ERR56a."), Oxygen},
        {"MINOXYGEN", &D::MINOXYGEN, 0.0001f, Err("ERR56a."), Oxygen},
        {"DENITRON", &D::DENITRON, 32.0f / 14.0f, Err("ERR60."), Oxygen},
        {"BODCOEF", &D::BODCOEF, 1.047f, Err("ERR57."), Bod},
        {"BODREF", &D::BODREF, 0.18f, Err("ERR58."), Bod},
        {"BODOSSAT", &D::BODOSSAT, 0.5f, Err("ERR59."), Bod},
        {"CRATIONC", &D::CRATIONC, 0.21f, Err("ERR07."), Bacteria},
        {"BRATIONC", &D::BRATIONC, 0.2f, Err("ERR07b."), Bacteria},
        {"SRATIONC", &D::SRATIONC, 0.252f, Err("ERR07c."), Bacteria},
        {"NATMORB", &D::NATMORB, 0.1f, Err("ERR68a."), Bacteria},
        {"BARESPCO", &D::BARESPCO, 2.5f, Err("ERR68b."), Bacteria},
        {"BMAXUPTA", &D::BMAXUPTA, 0.25f, Err("ERR65a."), Bacteria},
        {"BMINUPTA", &D::BMINUPTA, 0.2f, Err("ERR65a."), Bacteria},
        {"BACMINSUB", &D::BACMINSUB, 0.01f, Err("ERR65a1."), Bacteria},
        {"BACNCONS", &D::BACNCONS, 0.0008f, Err("ERR65b."), Bacteria},
        {"TOPTBMIN", &D::TOPTBMIN, 24.8f, Err("ERR63."), Bacteria},
        {"TOPTBMAX", &D::TOPTBMAX, 25.1f, Err("ERR64."), Bacteria},
        {"TBMIN", &D::TBMIN, 5.0f, Err("ERR65."), Bacteria},
        {"TBMAX", &D::TBMAX, 35.0f, Err("ERR66."), Bacteria},
        {"TBCONST1", &D::TBCONST1, 0.05f, Err("ERR67."), Bacteria},
        {"TBCONST2", &D::TBCONST2, 0.98f, Err("ERR68."), Bacteria},
        {"TBCONST3", &D::TBCONST3, 0.98f, Err("ERR69."), Bacteria},
        {"TBCONST4", &D::TBCONST4, 0.02f, Err("ERR70."), Bacteria},
        {"GRAZBACMIN", &D::GRAZBACMIN, 0.045f, Err("ERR50a."), Bacteria},
        {"CREFRESP", &D::CREFRESP, 0.036f, Err("ERR53."), Bacteria},
        {"CEXCFAC", &D::CEXCFAC, 0.08f, Err("ERR53a."), Bacteria},
        {"CEXCCONS", &D::CEXCCONS, 1.0305f, Err("ERR53a."), Bacteria},
        {"MORTCICOEF", &D::MORTCICOEF, 0.0f, Err("ERR62a."), Bacteria},
        {"MINMORTCI", &D::MINMORTCI, 0.0f, Err("ERR62a."), Bacteria},
        {"MAXMORTCI", &D::MAXMORTCI, 0.044f, Err("ERR64."), Bacteria},
        {"INGCONSC", &D::INGCONSC, 0.85f, Err("ERR62b."), Bacteria},
        {"EFFCAPBA", &D::EFFCAPBA, 0.2f, Err("ERR62d."), Bacteria},
        {"CINGMAX", &D::CINGMAX, 0.25f, Err("ERR62e."), Bacteria},
        {"CILBACASS", &D::CILBACASS, 0.5f, Err("ERR62g."), Bacteria},
    };
    // Turns each line into a row with the caller's search range. The table is const, so the stop
    // text is copied here and the rows stay valid after the table is gone.
    for (const C& c : constants) rows.push_back(Constant(c.Keyword, c.Member, c.Default, c.Stop, c.Read, s));
    return rows;
}

// Must run after the switches are read and checked, since the conditions of the rows depend on
// them. The rows are held in a local vector because ReadOptions gets only a view of them.
void WQReadFileConstants(WaterQualityInstance& me, int searchType) {
    const std::vector<Row> rows = ConstantRows(searchType);
    ReadOptions(me.ObjEnterData, me.Data, std::span<const Row>(rows), {.Client = Client});
    WQData& d = me.Data;
    // Derived from the step just read, so it has to follow ReadOptions. For 3600 s the divisions
    // give 150, then 2.5, then about 0.0417 day. A later change of DTSecond would need this line
    // again.
    d.DTDay = d.DTSecond / 24.0f / 60.0f / 60.0f;
    // Ciliates are built from bacteria, which take up no phosphorus, and
    // release none: they carry none.
    me.CiliatePCRatio = 0.0f;
}

// ---------------------------------------------------------------------------
// Options that do not fit together: what the user is told.

// The keyword of a check and the other keyword it weighs, and what it wants.
struct Refusal {
    // These two view string literals, so a Refusal can be copied and returned without care for
    // their lifetime. Why is owned because ExplainOptions joins several of them.
    std::string_view Keyword, With;
    std::string Why;
};

// Every rule of WQOptionsConsistencyVerif that the options break, in its order.
std::vector<Refusal> BrokenRules(const WQData& d) {
    // Unlike the check, this does not stop at the first broken rule. ZOO alone, without any
    // method, gives three entries: no nutrients, no phytoplankton, no method. The order matters,
    // because ExplainOptions names the keywords of the first entry.
    std::vector<Refusal> broken;
    if (!d.NITROGEN && !d.PHOSPHOR && !d.AGE && !d.LARVAE)
        broken.push_back({"NITROGEN", "PHOSPHOR",
                          "the water quality computes the nutrients, NITROGEN : 1 or PHOSPHOR : 1, or without them "
                          "the age, AGE : 1, or the larvae, LARVAE : 1 with AGE : 1: none of the four is 1"});
    if (d.ZOO && !d.PHYTO) broken.push_back({"ZOO", "PHYTO", "the zooplankton feeds on phytoplankton: ZOO : 1 needs PHYTO : 1"});
    // The same split as in the check. When NITROGEN or ZOO is off, a single entry covers both
    // groups; it names BACTERIA if that is on and CILIATE otherwise, so the keyword shown is one
    // that the user has set.
    if (d.NITROGEN && d.ZOO) {
        if (d.BACTERIA && !d.CILIATE)
            broken.push_back({"BACTERIA", "CILIATE", "BACTERIA : 1 needs CILIATE : 1"});
        else if (d.CILIATE && !d.BACTERIA)
            broken.push_back({"CILIATE", "BACTERIA", "CILIATE : 1 needs BACTERIA : 1"});
    } else if (d.BACTERIA || d.CILIATE) {
        broken.push_back({d.BACTERIA ? "BACTERIA" : "CILIATE", "ZOO",
                          "the bacteria and the ciliates need NITROGEN : 1, PHYTO : 1 and ZOO : 1"});
    }
    const int methods = int(d.EXPLICIT) + int(d.IMPLICIT) + int(d.SEMIIMP);
    if (methods == 0)
        broken.push_back({"EXPLICIT", "SEMIIMP",
                          "one of EXPLICIT, IMPLICIT and SEMIIMP at 1 chooses how the water quality is solved: none "
                          "is 1"});
    // Picks two keywords that are both on. If EXPLICIT is off while at least two methods are on,
    // those are IMPLICIT and SEMIIMP. If SEMIIMP is off, they are EXPLICIT and IMPLICIT. With all
    // three on, EXPLICIT and SEMIIMP are named.
    if (methods > 1)
        broken.push_back({d.EXPLICIT ? "EXPLICIT" : "IMPLICIT", d.SEMIIMP ? "SEMIIMP" : "IMPLICIT",
                          "only one of EXPLICIT, IMPLICIT and SEMIIMP can be 1"});
    if (d.BOD && !d.OXYGEN) broken.push_back({"BOD", "OXYGEN", "BOD : 1 needs OXYGEN : 1"});
    if (d.LARVAE && !d.AGE) broken.push_back({"LARVAE", "AGE", "LARVAE : 1 needs AGE : 1"});
    return broken;
}

// Puts ", " between the names by testing whether the text is still empty, so there is no separator
// at either end. An empty list gives an empty text, which is why ExplainOptions writes "none"
// itself.
std::string Joined(std::span<const std::string_view> names) {
    std::string text;
    for (std::string_view name : names) text += (text.empty() ? "" : ", ") + std::string(name);
    return text;
}

// Writes what each option computes, and (when the caller knows them) the
// properties given and those that the options at 1 need and lack; names the
// first keyword of the first rule broken, the others in what it wants.
void ExplainOptions(const WaterQualityInstance& me, std::span<const std::string> given) {
    // Only informs: it writes lines and notes the subject, and leaves the stop to WQReadData. It
    // can be called before any constant is read, as it uses the switches alone.
    const WQData& d = me.Data;
    WriteLine("The properties that each option of the water quality computes (at 1), each a property with "
              "SINKS_SOURCES : WQM:");
    std::vector<std::string_view> missing;
    for (const WQOptionProperties& o : WQPropertiesOfOptions()) {
        // The heading shows the option with its present value, giving a line such as "  BOD : 1 -
        // biochemical oxygen demand". An entry without an option name is headed "always".
        const std::string head = o.Option.empty() ? std::string("always") : std::string(o.Option) +
                                                                             (WQOptionOn(d, o.Option) ? " : 1" : " : 0");
        WriteLine("  " + head + " - " + Joined(o.Properties));
        // An option that is off is still listed, but its properties are not needed, so they cannot
        // count as missing.
        if (!WQOptionOn(d, o.Option)) continue;
        // A given name counts when it equals the table's name exactly once trimmed, so a
        // difference in case or hyphen makes it missing. If the caller gave no names, everything
        // needed lands in missing, but then the list is not printed.
        for (std::string_view name : o.Properties)
            if (std::none_of(given.begin(), given.end(), [&](const std::string& g) { return Trim(g) == name; }))
                missing.push_back(name);
    }
    // An empty list is taken as "the caller does not know", and both lines are left out rather
    // than claiming that every property is lacking.
    if (!given.empty()) {
        std::vector<std::string> trimmed;
        // The trimmed strings are collected first and viewed afterwards. Taking views while the
        // vector still grows could leave them pointing at moved strings.
        for (const std::string& g : given) trimmed.push_back(Trim(g));
        const std::vector<std::string_view> names(trimmed.begin(), trimmed.end());
        WriteLine("The properties given with SINKS_SOURCES : WQM: " + Joined(names));
        WriteLine("Needed by the options at 1 and not given: " + (missing.empty() ? std::string("none") : Joined(missing)));
    }
    const std::vector<Refusal> broken = BrokenRules(d);
    // Without a broken rule there is no keyword to name, and front() below would be read from an
    // empty vector.
    if (broken.empty()) return;
    std::string why;
    // All the reasons go into one text, separated by "; ", although only the keywords of the first
    // rule are named as the subject.
    for (const Refusal& r : broken) why += (why.empty() ? "" : "; ") + r.Why;
    // The handle may be null, and then the file name is left empty instead of being read through
    // it.
    const std::string file = me.ObjEnterData ? TrimRight(me.ObjEnterData->FileName) : std::string();
    // Both keywords belong to the same options file, so one name serves File and WithFile.
    platform::NoteSubject({.Keyword = broken.front().Keyword,
                           .File = file,
                           .Why = why,
                           .With = broken.front().With,
                           .WithFile = file});
}

// The order is fixed. The switches come before the numbering that depends on them, the methods
// before the check that counts them, and the check before the constants whose conditions assume a
// consistent set. searchType applies to everything read here except DTSECONDS.
void WQReadData(WaterQualityInstance& me, int searchType, std::span<const std::string> given) {
    WaterQualityOptions(me, searchType);
    NumberVariables(me);
    WQReadCalcOptions(me, searchType);
    // Stop is relied on not to return, so constants are not read for a refused set. The
    // explanation must be written before it.
    if (!WQOptionsConsistencyVerif(me.Data)) {
        WriteEmptyLine();
        WriteLine("The Water Quality Options were not consistent, verify file data.");
        ExplainOptions(me, given);
        Stop("SUBROUTINE WQReadData; Module ModuleWaterQuality. ERR01");
    }
    WQReadFileConstants(me, searchType);
}

// The cell system: the matrix as assembled, the right-hand side, the
// solver's copy of the matrix (implicit methods) and the new concentrations
// (explicit method).
void AllocateVariables(WaterQualityInstance& me) {
    // The bounds come from NumberVariables, so this cannot run before WQReadData. With seven
    // variables the vectors hold 7 values and each matrix 49.
    const Bounds<1> n{{me.SizeLB}, {me.SizeUB}};
    const Bounds<2> nn{{me.SizeLB, me.SizeLB}, {me.SizeUB, me.SizeUB}};
    const AllocationStop runtime = AllocationStop::Plain("Allocation would exceed memory limit");
    std::vector<AllocationRow> rows;
    rows.emplace_back(me.Matrix, nn, 0.0, runtime);
    rows.emplace_back(me.IndependentTerm, n, 0.0f, runtime);
    // Only one of the two arrays is made, as the check has left exactly one method on. IMPLICIT
    // and SEMIIMP both take the else branch and get the solver's copy.
    if (me.Data.EXPLICIT)
        rows.emplace_back(me.NewMass, n, 0.0f,
                          AllocationStop::Plain("Subroutine AllocateVariables; module ModuleWaterQuality. ERR01."));
    else
        rows.emplace_back(me.SolverMatrix, nn, 0.0, runtime);
    // The rows are collected first and handed over together, so that the helper sees the whole
    // request in one call.
    AllocateOrStop(std::span<const AllocationRow>(rows));
}

// Gives up what a construction that stops has taken, quietly.
void Discard(WaterQualityHandle me) noexcept {
    // Runs while a stop is unwinding, and the function is noexcept: an exception that got out
    // would end the program, so it is swallowed here. Both handles are tested because the stop may
    // come before either was taken.
    try {
        if (me->ObjEnterData) ED::DeassociateAppEnterData(me->ObjEnterData);
        if (me->ObjLUD) ModuleLUD::KillLUD(me->ObjLUD);
    } catch (...) {
    }
    // Placed after the try block so that the instance is freed even when a release above throws.
    delete me;
}

}  // namespace

// ---------------------------------------------------------------------------

void StartWaterQuality(WaterQualityHandle& ObjWaterQuality, WaterQualityHandle& WaterQualityID,
                       ED::EnterDataHandle EnterDataID, std::optional<int> ExtractType, int* STAT) {
    // The form for callers that have no list of properties. It passes an empty one, and the
    // explanation of a refused set then leaves out the lists of given and missing names.
    StartWaterQuality(ObjWaterQuality, WaterQualityID, EnterDataID, ExtractType, {}, STAT);
}

namespace {

// These names are compared with the user's property names letter by letter, so their spelling is
// part of the input format. The arrays have static storage because the table below only refers to
// them. The nitrogen and phosphorus names stand in the order in which NumberVariables numbers
// them.
constexpr std::string_view NitrogenProperties[] = {
    "ammonia", "nitrate", "nitrite", "particulate organic nitrogen", "dissolved refractory organic nitrogen",
    "dissolved non-refractory organic nitrogen"};
constexpr std::string_view PhosphorusProperties[] = {
    "particulate organic phosphorus", "dissolved refractory organic phosphorus",
    "dissolved non-refractory organic phosphorus", "inorganic phosphorus"};
constexpr std::string_view PhytoplanktonProperties[] = {"phytoplankton"};
constexpr std::string_view ZooplanktonProperties[] = {"zooplankton"};
constexpr std::string_view LarvaeProperties[] = {"larvae"};
constexpr std::string_view AgeProperties[] = {"age"};
constexpr std::string_view BODProperties[] = {"biochemical oxygen demand"};
constexpr std::string_view BacteriaProperties[] = {"bacteria"};
constexpr std::string_view CiliateProperties[] = {"ciliate"};
constexpr std::string_view OxygenProperties[] = {"oxygen"};
// Ties the switches to the properties they compute. An option added here also needs its line in
// WQOptionOn, or it is shown as 0 and its properties are never reported as missing. What
// NumberVariables numbers for a switch has to agree with its entry.
const WQOptionProperties OptionProperties[] = {
    {"NITROGEN", NitrogenProperties}, {"PHOSPHOR", PhosphorusProperties}, {"PHYTO", PhytoplanktonProperties},
    {"ZOO", ZooplanktonProperties},   {"LARVAE", LarvaeProperties},       {"AGE", AgeProperties},
    {"BOD", BODProperties},           {"BACTERIA", BacteriaProperties},   {"CILIATE", CiliateProperties},
    {"", OxygenProperties}};

}  // namespace

// Gives a view of the constant table, without a copy; the view stays good for the whole run.
std::span<const WQOptionProperties> WQPropertiesOfOptions() { return OptionProperties; }

// Finds the flag that belongs to an option name of the table. The comparison is exact and in
// capitals.
bool WQOptionOn(const WQData& Data, std::string_view Option) {
    if (Option == "NITROGEN") return Data.NITROGEN;
    if (Option == "PHOSPHOR") return Data.PHOSPHOR;
    if (Option == "PHYTO") return Data.PHYTO;
    if (Option == "ZOO") return Data.ZOO;
    if (Option == "LARVAE") return Data.LARVAE;
    if (Option == "AGE") return Data.AGE;
    if (Option == "BOD") return Data.BOD;
    if (Option == "BACTERIA") return Data.BACTERIA;
    if (Option == "CILIATE") return Data.CILIATE;
    // An entry without an option name counts as on, which matches the "always" heading in
    // ExplainOptions. A name not listed above, EXPLICIT for instance, gives false without any
    // message.
    return Option.empty();
}

// Builds the instance on the first call and joins it on later ones. While it is being built the
// write lock is held and a scope guard stands ready, so a stop at any step leaves the caller with
// null handles and not with half an instance.
void StartWaterQuality(WaterQualityHandle& ObjWaterQuality, WaterQualityHandle& WaterQualityID,
                       ED::EnterDataHandle EnterDataID, std::optional<int> ExtractType,
                       std::span<const std::string> GivenProperties, int* STAT) {
    int ready = 0;
    Ready(ObjWaterQuality, ready);
    // The instance exists already, so the caller is only associated with it. EnterDataID,
    // ExtractType and the list of properties are not looked at, and the options of the first
    // construction stay in force.
    if (ready != NOT_CONSTRUCTED_) {
        AssociateAppHolder(ObjWaterQuality, WaterQualityID);
        SetStat(STAT, SUCCESS_);
        return;
    }
    WaterQualityHandle me = nullptr;
    AllocateOrStop(1, sizeof(WaterQualityInstance),
                   AllocationStop::Plain("Subroutine StartWaterQuality; module ModuleWaterQuality. ERR04."),
                   [&] { me = new WaterQualityInstance(); });
    ObjWaterQuality = me;
    // Set up as soon as the handle is published. Clearing both handles after Discard matters
    // because they would otherwise point at freed memory, and the next start would take them for a
    // built instance.
    ScopeExit discard([&] {
        Discard(me);
        ObjWaterQuality = nullptr;
        WaterQualityID = nullptr;
    });
    // The count goes from 0 to 1 by the end of this block, the one user being the caller that
    // constructs. The write lock taken in between lasts until the instance is complete.
    me->Header.Users = 0;
    Write_Lock(me);
    WaterQualityID = me;
    ++me->Header.Users;

    int stat = SUCCESS_;
    // WQReadData reads through this handle, so the association must come first. It is given up
    // again below once everything is read.
    ED::AssociateEnterData(EnterDataID, me->ObjEnterData, &stat);
    if (stat != SUCCESS_) Stop("Subroutine StartWaterQuality; module ModuleWaterQuality. ERR02.");
    // Without a given ExtractType the whole file is searched.
    WQReadData(*me, ExtractType.value_or(ED::FromFile), GivenProperties);
    AllocateVariables(*me);
    // The explicit method solves no system and needs no LU solver. The solver takes its size from
    // the numbering, so this too must follow WQReadData.
    if (!me->Data.EXPLICIT) {
        ModuleLUD::StartLUD(me->ObjLUD, me->ObjLUD, me->SizeLB, me->SizeUB, me->PropLB, me->PropUB, &stat);
        if (stat != SUCCESS_) Stop("Subroutine StartWaterQuality; module ModuleWaterQuality. ERR01.");
    }
    // The options are all in me.Data by now, and the instance gives up its hold on the reader
    // instead of keeping it for the whole run.
    ED::KillEnterData(me->ObjEnterData, &stat);
    if (stat != SUCCESS_) Stop("Subroutine StartWaterQuality; module ModuleWaterQuality. ERR03.");
    Write_Unlock(me);
    // From here on the instance belongs to the handles. Releasing the guard earlier would leak the
    // instance if one of the steps above stopped; leaving it out would destroy the finished
    // instance on return.
    discard.Release();
    SetStat(STAT, SUCCESS_);
}

// Creates the store of rate fluxes for the cells ArrayLB to ArrayUB. The handle is dereferenced
// without a state check, so it must be a constructed instance. Its numbering decides which rows
// exist.
void Construct_WQRateFlux(WaterQualityHandle ObjWaterQuality, int ArrayLB, int ArrayUB, int& STAT) {
    WaterQualityInstance& me = *ObjWaterQuality;
    // The numbered variables.
    const WQPropertyIndex& x = me.PropertyIndex;
    // There are 18 variables and the numbers start at 1, so 19 places let the number itself be the
    // subscript; place 0 stays unused.
    std::array<bool, 19> active{};
    int count = 0;
    for (int index : {x.Zooplankton, x.Larvae, x.Age, x.Phytoplankton, x.Bacteria, x.Ciliate, x.Ammonia, x.Nitrate,
                      x.Nitrite, x.DissOrganicNitrogenRefr, x.DissOrganicNitrogenNonRefr, x.PartOrganicNitrogen,
                      x.Oxygen, x.BOD, x.DissOrganicPhosphorusRefr, x.DissOrganicPhosphorusNonRefr,
                      x.PartOrganicPhosphorus, x.InorganicPhosphorus}) {
        // An index outside the numbered range belongs to a group that is off and is passed over. A
        // number seen before is not counted again, so count is the number of different variables
        // in use.
        if (index >= me.PropLB && index <= me.PropUB && index < static_cast<int>(active.size()) && !active[index]) {
            active[index] = true;
            ++count;
        }
    }
    const Bounds<1> cells{{ArrayLB}, {ArrayUB}};
    // Four more fields that describe phytoplankton growth, made only when it is simulated.
    // Otherwise their pointers stay null, which GetWQRateFlux allows for.
    if (me.Data.PHYTO) {
        const auto field = [&](std::unique_ptr<RateFluxField>& f, std::string_view name, const char* label) {
            const AllocationStop stop = AllocationStop::Plain(
                "Subroutine Construct_WQRateFlux; Module ModuleWaterQuality. " + std::string(label));
            AllocateOrStop(1, sizeof(RateFluxField), stop, [&] { f = std::make_unique<RateFluxField>(); });
            // The ID is looked up from the name and stored with the field. GetWQRateFlux finds the
            // field by this ID, so it has to be set before the field is asked for.
            ModuleGlobalData::CheckPropertyName(name, &f->ID);
            // The cells start at NullReal and not at zero, so a value that has not been computed
            // can be told from a rate of zero.
            AllocateOrStop(f->Field, cells, NullReal, stop);
        };
        field(me.GrossProd, "grossprod", "ERR01c.");
        field(me.TemperatureLim, "temperaturelim", "ERR02c.");
        field(me.NutrientLim, "nutrientlim", "ERR02c.");
        field(me.LightLim, "lightlim", "ERR02c.");
    }
    // PropUB is the count of numbered variables, so equality proves that each number from 1 to
    // PropUB was met once. With NITROGEN alone both are 7. A variable numbered but absent from the
    // list above ends here.
    if (count != me.PropUB) Stop("SubRoutine Construct_WQRateFlux Module WQuality - err01");

    // The span leaves out place 0, so its first element belongs to PropLB. With bounds 1 and 7 it
    // covers active[1] to active[7], seven elements. PropLB is passed along so that positions can
    // be turned back into property numbers.
    quality::AppendRateFluxRows(
        me.FirstRateFluxRow, me.LastRateFluxRow,
        std::span<const bool>(active).subspan(static_cast<std::size_t>(me.PropLB),
                                              static_cast<std::size_t>(me.PropUB - me.PropLB + 1)),
        me.PropLB, cells,
        AllocationStop::Plain("Subroutine Construct_WQRateFlux; Module ModuleWaterQuality. ERR01c."),
        AllocationStop::Plain("Subroutine Construct_WQRateFlux; Module ModuleWaterQuality. ERR01d."));
    STAT = SUCCESS_;
}

// Hands out the bounds of the cell system under the read lock. Each output is optional, and a null
// pointer is passed over.
void GetWQSize(WaterQualityHandle ObjWaterQuality, int* SizeLB, int* SizeUB, int* STAT) {
    CopyUnderReadLock(HeaderOf(ObjWaterQuality), WaterQualityLocks(), STAT, [&] {
        if (SizeLB) *SizeLB = ObjWaterQuality->SizeLB;
        if (SizeUB) *SizeUB = ObjWaterQuality->SizeUB;
    });
}

void GetWQOptions(WaterQualityHandle ObjWaterQuality, bool* ZOO, bool* LARVAE, bool* AGE, bool* PHYTO, bool* NITROGEN,
                  bool* PHOSPHOR, bool* OXYGEN, bool* BOD, bool* BACTERIA, bool* CILIATE, bool* EXPLICIT,
                  bool* IMPLICIT, bool* SEMIIMP, int* STAT) {
    // The switches are paired with their outputs inside the lock, so all values come from the same
    // state. A caller passes null for each one it does not want.
    CopyUnderReadLock(HeaderOf(ObjWaterQuality), WaterQualityLocks(), STAT, [&] {
        const WQData& d = ObjWaterQuality->Data;
        const std::pair<bool*, bool> copies[] = {
            {ZOO, d.ZOO},           {LARVAE, d.LARVAE},     {AGE, d.AGE},           {PHYTO, d.PHYTO},
            {NITROGEN, d.NITROGEN}, {PHOSPHOR, d.PHOSPHOR}, {OXYGEN, d.OXYGEN},     {BOD, d.BOD},
            {BACTERIA, d.BACTERIA}, {CILIATE, d.CILIATE},   {EXPLICIT, d.EXPLICIT}, {IMPLICIT, d.IMPLICIT},
            {SEMIIMP, d.SEMIIMP}};
        for (const auto& [out, value] : copies)
            if (out) *out = value;
    });
}

void GetWQPropIndex(WaterQualityHandle ObjWaterQuality, int* Zooplankton, int* Larvae, int* Age, int* Phytoplankton,
                    int* Ammonia, int* Nitrate, int* Nitrite, int* DissOrganicNitrogenRefr,
                    int* DissOrganicNitrogenNonRefr, int* PartOrganicNitrogen, int* Oxygen, int* BOD, int* Bacteria,
                    int* Ciliate, int* DissOrganicPhosphorusRefr, int* DissOrganicPhosphorusNonRefr,
                    int* PartOrganicPhosphorus, int* InorganicPhosphorus, int* STAT) {
    // Hands out the numbers given by NumberVariables. The index of a group that is off was not
    // assigned there, so callers should first ask GetWQOptions which groups are on.
    CopyUnderReadLock(HeaderOf(ObjWaterQuality), WaterQualityLocks(), STAT, [&] {
        const WQPropertyIndex& x = ObjWaterQuality->PropertyIndex;
        HandOutCodes({{Zooplankton, x.Zooplankton},
                      {Larvae, x.Larvae},
                      {Age, x.Age},
                      {Phytoplankton, x.Phytoplankton},
                      {Ammonia, x.Ammonia},
                      {Nitrate, x.Nitrate},
                      {Nitrite, x.Nitrite},
                      {DissOrganicNitrogenRefr, x.DissOrganicNitrogenRefr},
                      {DissOrganicNitrogenNonRefr, x.DissOrganicNitrogenNonRefr},
                      {PartOrganicNitrogen, x.PartOrganicNitrogen},
                      {Oxygen, x.Oxygen},
                      {BOD, x.BOD},
                      {Bacteria, x.Bacteria},
                      {Ciliate, x.Ciliate},
                      {DissOrganicPhosphorusRefr, x.DissOrganicPhosphorusRefr},
                      {DissOrganicPhosphorusNonRefr, x.DissOrganicPhosphorusNonRefr},
                      {PartOrganicPhosphorus, x.PartOrganicPhosphorus},
                      {InorganicPhosphorus, x.InorganicPhosphorus}});
    });
}

// The same step in two units: with the default, 3600 s and about 0.0417 day.
void GetWQTimeStep(WaterQualityHandle ObjWaterQuality, float* DTDay, float* DTSecond, int* STAT) {
    CopyUnderReadLock(HeaderOf(ObjWaterQuality), WaterQualityLocks(), STAT, [&] {
        if (DTDay) *DTDay = ObjWaterQuality->Data.DTDay;
        if (DTSecond) *DTSecond = ObjWaterQuality->Data.DTSecond;
    });
}

// Lends a view of a stored rate, without copying the cells. On success the read lock stays held,
// and the caller must return the view through UngetWQRateFlux, or later write locks on the
// instance find it still in use.
void GetWQRateFlux(WaterQualityHandle ObjWaterQuality, int FirstProp, int SecondProp,
                   Array1DView<const float>& RateFlux, int* STAT) {
    if (!Enter(Gate::Accessor, HeaderOf(ObjWaterQuality), STAT)) return;
    WaterQualityInstance& me = *ObjWaterQuality;
    Read_Lock(ObjWaterQuality);
    // The rows between two variables are searched first, by both numbers. The return leaves the
    // lock in place on purpose, as the view points into the instance.
    if (const RateFluxEntry* entry = quality::FindRateFlux(me.FirstRateFluxRow.get(), FirstProp, SecondProp)) {
        RateFlux = entry->Field;
        SetStat(STAT, SUCCESS_);
        return;
    }
    // The growth fields have no second variable, so FirstProp is compared with the ID of the field
    // and SecondProp is ignored. Null pointers mean that phytoplankton is off.
    for (const auto* field : {me.GrossProd.get(), me.TemperatureLim.get(), me.NutrientLim.get(), me.LightLim.get()}) {
        if (field && field->ID == FirstProp) {
            RateFlux = field->Field;
            SetStat(STAT, SUCCESS_);
            return;
        }
    }
    // Nothing is lent in this case, so the lock is given back here. RateFlux keeps what it held
    // before the call.
    Read_Unlock(ObjWaterQuality);
    SetStat(STAT, NO_RATE_FLUX_);
}

// The counterpart of a successful GetWQRateFlux: it takes the view back and ends the read lock
// left open there. It must not follow a call that returned NO_RATE_FLUX_, which has already
// unlocked.
void UngetWQRateFlux(WaterQualityHandle ObjWaterQuality, Array1DView<const float>& RateFlux, int* STAT) {
    GiveBackView(HeaderOf(ObjWaterQuality), RateFlux, STAT, WaterQualityLocks());
}

// The lambda is the teardown that KillHolder is given. The write lock it takes is not released,
// because the lock goes away with the instance.
void Kill_WaterQuality(WaterQualityHandle& ObjWaterQuality, int* STAT) {
    KillHolder(ObjWaterQuality, WaterQualityLocks(), STAT, [](WaterQualityHandle& me) {
        Write_Lock(me);
        me->Header.Users = 0;
        bool exists = false;
        // Asks the solver itself instead of testing EXPLICIT, since a solver was started for the
        // implicit methods only.
        ModuleLUD::GetLUDStatus(me->ObjLUD, &exists);
        if (exists) {
            int stat = SUCCESS_;
            ModuleLUD::KillLUD(me->ObjLUD, &stat);
            if (stat != SUCCESS_) Stop("Subroutine KillWaterQuality; module ModuleWaterQuality. ERR01.");
        }
        // All four arrays are given up without asking which method was used, although NewMass and
        // SolverMatrix do not exist together.
        me->IndependentTerm.Deallocate();
        me->Matrix.Deallocate();
        me->SolverMatrix.Deallocate();
        me->NewMass.Deallocate();
        quality::FreeRateFlux(me->FirstRateFluxRow, me->LastRateFluxRow);
        // Resetting a null pointer does nothing, so this also holds for a run without
        // phytoplankton.
        for (auto* field : {&me->GrossProd, &me->TemperatureLim, &me->NutrientLim, &me->LightLim}) field->reset();
        delete me;
    });
}

}  // namespace ModuleWaterQuality
