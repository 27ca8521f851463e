// The closure parameter file, the closure memory and the column views.
#include "GOTMFixture.h"

#include "foundation/Allocate.h"

#include <cmath>

// Checks how closure parameters get from namelist text into a GOTMParameters, and how a closure
// sets up and rebinds its column arrays. The reading tests write a small parameter file, read it
// through init_turbulence_parameters and compare fields, the captured error stream or the stop.
// Several also check that the file unit is closed again, after a good read as well as after a
// stop. The last three tests take parameters from such a read, pass them to InitTurbulence and
// look at fills, bounds, a failed allocation and a step on arrays the caller owns. The parameters
// must stay alive as long as the closure, which keeps a pointer to them.
inline namespace TIDRA_FILE_ID {

using namespace ModuleGOTM;
using ModuleGOTMParameters = tidra::test::GOTMTest;
using tidra::test::ClosureColumn;
using tidra::test::NamelistText;
using tidra::test::ReadParameters;
using tidra::test::ReadParameterText;

// The whole error stream of a read that succeeds, compared for equality, so one added or reworded
// progress line fails several tests. A read that stops inside a group prints the first two lines
// and then its error in place of "done.".
const char* const ProgressLines = "   init_turbulence\n       reading turbulence namelists..\n       done.\n";

// Every key of the file, with a value unlike its initial one.
struct KeyValue {
    const char* Group;
    const char* Key;
    const char* Text;
    // Integers and logicals are held as double too, so one comparison serves the three types: 5
    // for an integer code, 1 or 0 for a logical.
    double Expected;
    // A pointer to the member that the key should set. The member's own type picks the
    // alternative, so a row needs no separate type tag.
    std::variant<int GOTMParameters::*, double GOTMParameters::*, bool GOTMParameters::*> Field;
};
using G = GOTMParameters;
// Text and Expected must be the same decimal, because the values are compared exactly, without a
// tolerance. The logicals are spelled both ways, .true. and T, .false. and F. Nothing ties this
// table to the struct, so a key added to the reader goes untested until it gets a row here.
const KeyValue AllKeys[] = {
    {"turbulence", "TURB_METHOD", "5", 5, &G::TURB_METHOD},
    {"turbulence", "TKE_METHOD", "3", 3, &G::TKE_METHOD},
    {"turbulence", "LEN_SCALE_METHOD", "9", 9, &G::LEN_SCALE_METHOD},
    {"turbulence", "STAB_METHOD", "7", 7, &G::STAB_METHOD},
    {"turbulence", "CRAIG_BANNER", ".true.", 1, &G::CRAIG_BANNER},
    {"turbulence", "LENGTH_LIM", ".false.", 0, &G::LENGTH_LIM},
    {"turbulence", "CONST_NUM", "1.5e-3", 1.5e-3, &G::CONST_NUM},
    {"turbulence", "CONST_NUH", "2.5e-3", 2.5e-3, &G::CONST_NUH},
    {"turbulence", "K_MIN", "1.0e-7", 1.0e-7, &G::K_MIN},
    {"turbulence", "L_MIN", "0.02", 0.02, &G::L_MIN},
    {"turbulence", "EPS_MIN", "1.0e-12", 1.0e-12, &G::EPS_MIN},
    {"turb_parameters", "KAPPA", "0.41", 0.41, &G::KAPPA},
    {"turb_parameters", "PRANDTL0", "0.74", 0.74, &G::PRANDTL0},
    {"turb_parameters", "CM0", "0.5477", 0.5477, &G::CM0},
    {"turb_parameters", "CM_CRAIG", "0.7", 0.7, &G::CM_CRAIG},
    {"turb_parameters", "CW", "80.0", 80.0, &G::CW},
    {"turb_parameters", "GALP", "0.56", 0.56, &G::GALP},
    {"keps", "CE1", "1.45", 1.45, &G::CE1},
    {"keps", "CE2", "1.9", 1.9, &G::CE2},
    {"keps", "CE3MINUS", "-0.4", -0.4, &G::CE3MINUS},
    {"keps", "CE3PLUS", "1.1", 1.1, &G::CE3PLUS},
    {"keps", "SIG_K", "1.3", 1.3, &G::SIG_K},
    {"keps", "FLUX_BDY", "T", 1, &G::FLUX_BDY},
    {"my", "SL", "0.25", 0.25, &G::SL},
    {"my", "E1", "1.9", 1.9, &G::E1},
    {"my", "E2", "1.4", 1.4, &G::E2},
    {"my", "E3", "5.0", 5.0, &G::E3},
    {"my", "MY_LENGTH", "2", 2, &G::MY_LENGTH},
    {"stabfunc", "A1", "0.93", 0.93, &G::A1},
    {"stabfunc", "A2", "0.75", 0.75, &G::A2},
    {"stabfunc", "B1", "16.7", 16.7, &G::B1},
    {"stabfunc", "B2", "10.2", 10.2, &G::B2},
    {"stabfunc", "C2", "0.6", 0.6, &G::C2},
    {"stabfunc", "C3", "0.3", 0.3, &G::C3},
    {"stabfunc", "QESMOOTH", "F", 0, &G::QESMOOTH},
    {"stabfunc", "QEGHMAX", "0.03", 0.03, &G::QEGHMAX},
    {"stabfunc", "QEGHMIN", "-0.3", -0.3, &G::QEGHMIN},
    {"stabfunc", "QEGHCRIT", "0.015", 0.015, &G::QEGHCRIT},
    {"iw", "IW_MODEL", "2", 2, &G::IW_MODEL},
    {"iw", "ALPHA", "0.5", 0.5, &G::ALPHA},
    {"iw", "KLIMIW", "2.0e-6", 2.0e-6, &G::KLIMIW},
    {"iw", "RICH_CR", "0.8", 0.8, &G::RICH_CR},
    {"iw", "NUMIW", "2.0e-4", 2.0e-4, &G::NUMIW},
    {"iw", "NUHIW", "6.0e-5", 6.0e-5, &G::NUHIW},
    {"iw", "NUMSHEAR", "4.0e-3", 4.0e-3, &G::NUMSHEAR},
};

// Asks the variant for each pointer type in turn; get_if gives null when another type is held.
// After int and double only bool is left, so the final std::get cannot throw for a row of the
// table.
double FieldValue(const GOTMParameters& p, const KeyValue& k) {
    if (auto* f = std::get_if<int G::*>(&k.Field)) return p.*(*f);
    if (auto* f = std::get_if<double G::*>(&k.Field)) return p.*(*f);
    return p.*std::get<bool G::*>(k.Field) ? 1 : 0;
}

// Joins the rows of each group into one item string and reads all six groups in one file. The map
// sorts its groups by name, but NamelistText writes them in the order the reader expects. The last
// item of a group also ends in a comma, so the reader has to accept a comma just before the
// closing slash.
TEST_F(ModuleGOTMParameters, ReadsEveryKeyOfEveryGroup) {
    std::map<std::string, std::string> items;
    for (const KeyValue& k : AllKeys) items[k.Group] += std::string(k.Key) + " = " + k.Text + ",\n  ";
    const auto p = ReadParameters(items);
    for (const KeyValue& k : AllKeys) EXPECT_EQ(FieldValue(*p, k), k.Expected) << k.Key;
    EXPECT_DOUBLE_EQ(p->DissipationFactor, 0.5477 * 0.5477 * 0.5477);
    // The factors come from the table above: 0.41 squared is 0.1681, CE2 - CE1 is 0.45 and CM0
    // squared is about 0.29998, which gives about 1.2453. This shows that derived constants follow
    // the values read, not the initial ones.
    EXPECT_DOUBLE_EQ(p->SigmaEps, 0.41 * 0.41 / ((1.9 - 1.45) * 0.5477 * 0.5477));
    EXPECT_EQ(Output().Err(), ProgressLines);
    EXPECT_FALSE(platform::IsUnitConnected(1));
}

// Reads a complete set of values, with items parted by commas in some groups and by blanks in
// others, and checks the constants derived from them. The expected figures are rounded to four
// decimals, hence the tolerance of half a unit in the last place. For SigmaEps: 0.4 squared over
// (1.92 - 1.44) times 0.527 squared is 0.16 / 0.13331, or 1.2002.
TEST_F(ModuleGOTMParameters, TableValuesGiveTheDerivedConstants) {
    const std::string text = R"(&turbulence
  turb_method=2, tke_method=2, len_scale_method=8, stab_method=3,
  craig_banner=.false., length_lim=.true., const_num=5.0e-4, const_nuh=5.0e-4,
  k_min=3.0e-6, l_min=0.01, eps_min=5.0e-10
/
&turb_parameters kappa=0.4 prandtl0=0.714 cm0=0.527 cm_craig=0.73 cw=100. galp=0.53 /
&keps ce1=1.44, ce2=1.92, ce3minus=-0.629, ce3plus=1.0, sig_k=1.0, flux_bdy=.false. /
&my sl=0.2, e1=1.8, e2=1.33, e3=1.8, my_length=1 /
&stabfunc a1=0.92 a2=0.74 b1=16.6 b2=10.1 c2=0.7 c3=0.2 qesmooth=.true. qeghmax=0.0233 qeghmin=-0.28 qeghcrit=0.02 /
&iw iw_model=0, alpha=0.0, klimiw=1e-6, rich_cr=0.7, numiw=1.e-4, nuhiw=5.e-5, numshear=5.e-3 /
)";
    const auto p = ReadParameterText(text);
    // Exact on purpose: a value that passed through single precision would come out as
    // 0.4000000059604645, which is what a key left out of the file holds.
    EXPECT_EQ(p->KAPPA, 0.4);  // read as an 8-byte real
    EXPECT_NEAR(p->C1, 0.0805, 5e-5);
    EXPECT_NEAR(p->DissipationFactor, 0.1464, 5e-5);
    EXPECT_NEAR(p->SigmaEps, 1.2002, 5e-5);
    EXPECT_NEAR(p->WaveDecayExponent, 2.2352, 5e-5);
    EXPECT_NEAR(p->SigmaEpsWave, 2.0136, 5e-5);
}

TEST_F(ModuleGOTMParameters, KeysLeftOutHoldTheirInitialValues) {
    // The initial values, widened from single precision.
    const auto initial = ReadParameters();
    // The nearest single-precision number to 0.4, written out as a double. Comparing with 0.4
    // would fail, so a change of the initial values to double precision shows up here.
    EXPECT_EQ(initial->KAPPA, 0.4000000059604645);
    EXPECT_EQ(initial->CONST_NUM, 0.0005000000237487257);
    EXPECT_EQ(initial->LEN_SCALE_METHOD, 8);
    EXPECT_TRUE(initial->QESMOOTH);
    // An earlier read that gave a key another value leaves no trace in a later one.
    ReadParameters({{"turb_parameters", "KAPPA=0.41"}, {"stabfunc", "QESMOOTH=F"}, {"turbulence", "TKE_METHOD=3"}});
    // Writes and reads an empty set of groups again. If the reader kept its values in static
    // storage between calls, KAPPA would still be 0.41 here and TKE_METHOD 3.
    const auto later = ReadParameters();
    EXPECT_EQ(later->KAPPA, 0.4000000059604645);
    EXPECT_TRUE(later->QESMOOTH);
    EXPECT_EQ(later->TKE_METHOD, 2);
}

// Packs the accepted spellings into one file: group and key names in any case, indented groups, CR
// LF and plain LF line ends, text outside groups, comments, a doubled comma, a leading plus, D
// exponents, logicals with or without their dots, and an empty group. A failure of one expectation
// points to the form used for that key.
TEST_F(ModuleGOTMParameters, AcceptsTheNamelistForms) {
    const std::string text =
        "Lines before the groups are skipped\r\n"
        "  &TURBULENCE Tke_Method = 3 ! a comment, even with = and / in it\r\n"
        "     LENGTH_LIM=F, CRAIG_BANNER = true,, K_MIN=1.0D-7\r\n"
        "     L_MIN=+2E-2 EPS_MIN=1.e-11 /  the rest of the line is ignored\r\n"
        "some text between groups\n"
        "&turb_parameters KAPPA=.41, CW=80 /\n"
        "&keps FLUX_BDY=.T. /\n"
        "&my /\n"
        "&stabfunc QESMOOTH=.false\n"
        "  QEGHMIN=-3.0d-1\n"
        "/\n"
        "&iw NUMSHEAR=4e-3 IW_MODEL=-2 /\n";
    const auto p = ReadParameterText(text);
    EXPECT_EQ(p->TKE_METHOD, 3);
    EXPECT_FALSE(p->LENGTH_LIM);
    EXPECT_TRUE(p->CRAIG_BANNER);
    EXPECT_EQ(p->K_MIN, 1.0e-7);
    EXPECT_EQ(p->L_MIN, 0.02);
    EXPECT_EQ(p->EPS_MIN, 1.0e-11);
    EXPECT_EQ(p->KAPPA, 0.41);
    EXPECT_EQ(p->CW, 80.0);
    EXPECT_TRUE(p->FLUX_BDY);
    EXPECT_FALSE(p->QESMOOTH);
    // Equality holds only if the decimal is converted as a whole. Multiplying 3.0 by 0.1 in
    // doubles would give 0.30000000000000004 instead.
    EXPECT_EQ(p->QEGHMIN, -0.3);
    EXPECT_EQ(p->NUMSHEAR, 4e-3);
    // A negative code passes because this key is not checked for range, unlike those in
    // RefusesCodesThatCorruptTheColumn.
    EXPECT_EQ(p->IW_MODEL, -2);
}

// A file that cannot be read names the group, stops with "init_turbulence"
// and leaves the unit closed.
TEST_F(ModuleGOTMParameters, UnreadableGroupsStop) {
    const std::string groups[] = {"turbulence", "turb_parameters", "keps", "my", "stabfunc", "iw"};
    std::string ordered;
    for (const auto& g : groups) ordered += "&" + g + " /\n";
    struct Case {
        std::string Text;
        const char* Group;
    };
    // Groups are searched for forwards only. In the first case the search for turb_parameters runs
    // past keps, so the following search for keps meets the end of the file and keps is the group
    // reported, although it is present. Among the values, 99999999999 does not fit a 32-bit
    // integer and 1e999 lies beyond the range of a double.
    const Case cases[] = {
        {"&turbulence /\n&keps /\n&turb_parameters /\n&my /\n&stabfunc /\n&iw /\n", "keps"},
        {NamelistText({{"keps", "CE4=1.0"}}), "keps"},                       // unknown key
        {NamelistText({{"turbulence", "STAB_METHOD=3.0"}}), "turbulence"},  // a real for an integer
        {NamelistText({{"keps", "FLUX_BDY=1"}}), "keps"},                   // a number for a logical
        {NamelistText({{"my", "SL=0.2x"}}), "my"},
        {NamelistText({{"my", "SL=1e999"}}), "my"},
        {NamelistText({{"iw", "ALPHA 0.5"}}), "iw"},  // no equals sign
        {NamelistText({{"iw", "ALPHA="}}), "iw"},
        {NamelistText({{"turbulence", "TKE_METHOD=99999999999"}}), "turbulence"},
        {"&turbulence /\n&turb_parameters /\n&keps /\n&my /\n&stabfunc KAPPA=1\n", "stabfunc"},  // ends in a group
        {"&turbulence /\n&turb_parameters /\n&keps /\n&my /\n", "stabfunc"},               // ends before it
        {"&turbulence /\n&turb_parameters /\n&keps /\n&my /\n! &stabfunc /\n", "stabfunc"},
        {"", "turbulence"},
    };
    // The captured stream is cleared for each case because the comparison covers all of it. Unit 3
    // is used here, where ReadParameterText uses 1, so the closing is seen to follow the unit
    // passed in.
    for (const Case& c : cases) {
        Output().Clear();
        tidra::test::WriteFile("bad.inp", c.Text);
        std::unique_ptr<GOTMParameters> p;
        EXPECT_STOP(init_turbulence_parameters(p, 3, "bad.inp"), "init_turbulence");
        EXPECT_EQ(Output().Err(), std::string("   init_turbulence\n       reading turbulence namelists..\n"
                                              "FATAL ERROR: I could not read \"") +
                                      c.Group + "\" namelist\n")
            << c.Text;
        // A stop leaves the caller's pointer null, so a half-filled parameter set can't be picked
        // up afterwards.
        EXPECT_FALSE(p);
        EXPECT_FALSE(platform::IsUnitConnected(3));
    }
}

// The line after the stop names the key that does not read, its value and
// the file; an unknown key is told the nearest key of its group.
TEST_F(ModuleGOTMParameters, AKeyThatDoesNotReadIsNamed) {
    // The hints depend on closeness: K_MNI is K_MIN with two letters swapped, CE4 is one character
    // away from both CE1 and CE2, so both are offered, and XYZZY resembles no key and gets no
    // suggestion. The last row is a number that reads well but is refused for its range.
    const struct {
        std::map<std::string, std::string> Items;
        std::string Context;
    } cases[] = {
        {{{"turbulence", "K_MNI=3.0E-6"}},
         "Value of K_MNI of namelist turbulence refused: 3.0E-6 (the group has no such key: did you mean K_MIN?)"},
        {{{"keps", "CE4=1.0"}},
         "Value of CE4 of namelist keps refused: 1.0 (the group has no such key: did you mean CE1 or CE2?)"},
        {{{"iw", "XYZZY=1"}}, "Value of XYZZY of namelist iw refused: 1 (the group has no such key)"},
        {{{"turbulence", "STAB_METHOD=3.0"}}, "Value of STAB_METHOD cannot be read: 3.0"},
        {{{"turbulence", "K_MIN=-1e-6"}}, "Value of K_MIN refused: -1e-6 (a lower bound of k of more than 0 is needed)"},
    };
    for (const auto& c : cases) {
        tidra::test::WriteFile("bad.inp", NamelistText(c.Items));
        std::unique_ptr<GOTMParameters> p;
        try {
            init_turbulence_parameters(p, 3, "bad.inp");
            // Reached only when the read returns normally; without it a case that fails to stop
            // would pass unnoticed.
            ADD_FAILURE() << c.Context << ": no stop";
        } catch (const tidra::StopError& stop) {
            EXPECT_EQ(stop.Text(), "init_turbulence");
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test. What follows ", in " contains the file, whose directory may vary, so the next
            // line looks for the bare name alone.
            EXPECT_EQ(stop.Context().rfind(c.Context + ", in ", 0), 0u) << stop.Context();
            EXPECT_NE(stop.Context().find("bad.inp"), std::string::npos) << stop.Context();
        }
    }
}

// The message gives "gotmturb.inp", not the path that was passed in. The "reading" line is absent
// because the open fails before any group is read.
TEST_F(ModuleGOTMParameters, MissingFileNamesTheConventionalName) {
    std::unique_ptr<GOTMParameters> p;
    EXPECT_STOP(init_turbulence_parameters(p, 1, "no/such/turbulence.dat"), "init_turbulence");
    EXPECT_EQ(Output().Err(), "   init_turbulence\nFATAL ERROR: I could not open \"gotmturb.inp\"\n");
}

TEST_F(ModuleGOTMParameters, RefusesCodesThatCorruptTheColumn) {
    struct Case {
        std::map<std::string, std::string> Items;
        const char* Line;  // empty: accepted
    };
    // Limits are tested on both sides, such as 12 and 13 for STAB_METHOD. MY_LENGTH matters only
    // with LEN_SCALE_METHOD=9: a value of 4 stops there but is accepted with 8. The lower bounds
    // are strict, so 0 is refused while 1.0E-12 passes, and the last row puts tabs around the
    // value.
    const Case cases[] = {
        {{{"turbulence", "STAB_METHOD=13"}}, "FATAL ERROR: STAB_METHOD must be 1 to 12 in \"gotm.inp\""},
        {{{"turbulence", "STAB_METHOD=0"}}, "FATAL ERROR: STAB_METHOD must be 1 to 12 in \"gotm.inp\""},
        {{{"turbulence", "STAB_METHOD=12"}}, ""},
        {{{"turbulence", "STAB_METHOD=2"}}, ""},  // stops in the first column step instead
        {{{"turbulence", "LEN_SCALE_METHOD=9"}, {"my", "MY_LENGTH=4"}},
         "FATAL ERROR: MY_LENGTH must be 1, 2 or 3 in \"gotm.inp\""},
        {{{"turbulence", "LEN_SCALE_METHOD=9"}, {"my", "MY_LENGTH=0"}},
         "FATAL ERROR: MY_LENGTH must be 1, 2 or 3 in \"gotm.inp\""},
        {{{"turbulence", "LEN_SCALE_METHOD=9"}, {"my", "MY_LENGTH=3"}}, ""},
        {{{"turbulence", "LEN_SCALE_METHOD=8"}, {"my", "MY_LENGTH=4"}}, ""},
        // Codes that select no method.
        {{{"turbulence", "LEN_SCALE_METHOD=99"}}, "FATAL ERROR: LEN_SCALE_METHOD must be 1 to 9 in \"gotm.inp\""},
        {{{"turbulence", "LEN_SCALE_METHOD=0"}}, "FATAL ERROR: LEN_SCALE_METHOD must be 1 to 9 in \"gotm.inp\""},
        {{{"turbulence", "LEN_SCALE_METHOD=1"}}, ""},
        {{{"turbulence", "TKE_METHOD=4"}}, "FATAL ERROR: TKE_METHOD must be 1, 2 or 3 in \"gotm.inp\""},
        {{{"turbulence", "TKE_METHOD=1"}}, ""},
        // Lower bounds and constants the closure divides by: above 0.
        {{{"turbulence", "K_MIN=-3.0E-6"}}, "FATAL ERROR: K_MIN must be more than 0 in \"gotm.inp\""},
        {{{"turbulence", "K_MIN=0"}}, "FATAL ERROR: K_MIN must be more than 0 in \"gotm.inp\""},
        {{{"turbulence", "L_MIN=0.0"}}, "FATAL ERROR: L_MIN must be more than 0 in \"gotm.inp\""},
        {{{"turbulence", "EPS_MIN=-1d-10"}}, "FATAL ERROR: EPS_MIN must be more than 0 in \"gotm.inp\""},
        {{{"turb_parameters", "KAPPA=0"}}, "FATAL ERROR: KAPPA must be more than 0 in \"gotm.inp\""},
        {{{"turb_parameters", "CM0=-0.527"}}, "FATAL ERROR: CM0 must be more than 0 in \"gotm.inp\""},
        {{{"keps", "SIG_K=0."}}, "FATAL ERROR: SIG_K must be more than 0 in \"gotm.inp\""},
        {{{"turbulence", "K_MIN=1.0E-12"}}, ""},
        {{{"turbulence", "K_MIN =\t1.0E-12\t"}}, ""},
    };
    for (const Case& c : cases) {
        Output().Clear();
        // An empty Line has the terminating null as its first character, which selects the branch
        // for an accepted file.
        if (*c.Line) {
            EXPECT_STOP(ReadParameters(c.Items), "init_turbulence");
            EXPECT_EQ(Output().Err(), std::string("   init_turbulence\n       reading turbulence namelists..\n") +
                                          c.Line + "\n");
        } else {
            EXPECT_TRUE(ReadParameters(c.Items));
            EXPECT_EQ(Output().Err(), ProgressLines);
        }
        EXPECT_FALSE(platform::IsUnitConnected(1));
    }
}

TEST_F(ModuleGOTMParameters, InitTurbulenceFillsEveryArray) {
    const auto p = ReadParameters();
    // Drops the progress lines of the read, so that the comparison below sees only what
    // InitTurbulence prints.
    Output().Clear();
    GOTMClosure c;
    // Starts at a value other than success, so the check below proves that the call has written
    // it.
    int stat = -1;
    InitTurbulence(c, *p, 0, 10, &stat);
    EXPECT_EQ(stat, tidra::SUCCESS_);
    EXPECT_EQ(Output().Err(), "       allocation memory GOTM..\n");
    EXPECT_EQ(c.Parameters, p.get());
    // The single-precision number nearest to -9.9e15, widened to double. It marks working arrays
    // that hold no result yet; the literal -9.9e15 would not compare equal.
    const double null = -9899999475269632.0;
    // Three kinds of fill: k, its old value, eps and L start at their lower bounds, the two
    // diffusivities at zero, and the remaining working arrays at the marker. An array added to the
    // closure needs a row here to be covered.
    const struct {
        const char* Name;
        tidra::Array1DView<const double> Array;
        double Fill;
    } rows[] = {
        {"tke", c.Variables.tke, p->K_MIN},   {"tkeo", c.tkeo, p->K_MIN},        {"eps", c.Variables.eps, p->EPS_MIN},
        {"L", c.Variables.L, p->L_MIN},       {"num", c.Variables.num, 0},       {"nuh", c.Variables.nuh, 0},
        {"cmue1", c.cmue1, null},             {"cmue2", c.cmue2, null},          {"xRF", c.xRF, null},
        {"an", c.an, null},                   {"as", c.as, null},                {"au", c.Tridiagonal.au, null},
        {"bu", c.Tridiagonal.bu, null},       {"cu", c.Tridiagonal.cu, null},    {"du", c.Tridiagonal.du, null},
        {"ru", c.Tridiagonal.ru, null},       {"qu", c.Tridiagonal.qu, null},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(r.Array.LBound(), 0) << r.Name;
        EXPECT_EQ(r.Array.UBound(), 10) << r.Name;
        for (double x : r.Array) EXPECT_EQ(x, r.Fill) << r.Name;
    }
}

TEST_F(ModuleGOTMParameters, InitTurbulenceStopsNamingTheArray) {
    const auto p = ReadParameters();
    GOTMClosure c;
    // Set after the parameters are read, so that only the closure's allocations meet the cap.
    // Bounds 0 to 1 << 20 give 1048577 elements, which is above the cap even before their size of
    // 8 bytes is counted. The name in the message shows that tke is the first array to fail.
    tidra::ScopedAllocationCap cap(1 << 20);
    EXPECT_STOP(InitTurbulence(c, *p, 0, 1 << 20), "init_turbulence: Error allocating (tke)");
}

TEST_F(ModuleGOTMParameters, StepWorksOnTheCallersArrays) {
    const auto p = ReadParameters();
    ClosureColumn col(*p, 4, 20.0);
    // Five arrays over the interfaces 0 to 4 of a four-layer column. They must not be resized once
    // views exist, since a view holds only the data pointer and the bounds.
    std::vector<std::vector<double>> caller(5, std::vector<double>(5));
    for (int m = 0; m <= 4; ++m) {
        caller[0][m] = 1e-4;  // k
        caller[1][m] = 0.5;   // L
        caller[2][m] = 1e-6;  // eps
        caller[3][m] = 1e-3;  // num
        caller[4][m] = 1e-3;  // nuh
    }
    const auto view = [&](int a) { return tidra::Array1DView<double>(caller[a].data(), tidra::Bounds<1>{{0}, {4}}); };
    // The order is k, L, eps, num, nuh. The five arguments share one type, so the compiler won't
    // notice a swap; the pointer comparisons below do.
    SetColumnVariables(col.closure, view(0), view(1), view(2), view(3), view(4));
    tidra::Array1DView<double> tke, L, eps, num, nuh;
    GetColumnVariables(col.closure, tke, L, eps, num, nuh);
    EXPECT_EQ(tke.Data(), caller[0].data());
    EXPECT_EQ(L.Data(), caller[1].data());
    EXPECT_EQ(eps.Data(), caller[2].data());
    EXPECT_EQ(num.Data(), caller[3].data());
    EXPECT_EQ(nuh.Data(), caller[4].data());
    // Gives the column some shear, while NN, P and B stay zero. The length has to remain nlev + 1.
    col.SS.assign(5, 1e-4);
    col.Step();
    // Index 2 is an interior interface, away from the boundary values. A change there shows that
    // the step wrote through the views into the caller's memory.
    EXPECT_NE(caller[0][2], 1e-4);
    EXPECT_NE(caller[3][2], 1e-3);
    // The 0.005 and 0.01 are the defaults of ub and z0b in ClosureColumn::Step and must change
    // with them; with KAPPA at 0.4 the product is about 2e-5. The comparison is exact, so even a
    // different order of multiplication could upset it.
    EXPECT_EQ(caller[3][0], p->KAPPA * 0.005 * 0.01);  // the bottom viscosity
    // The closure's own arrays are left as InitTurbulence made them.
    for (double x : col.closure.OwnTke) EXPECT_EQ(x, p->K_MIN);
}

}  // namespace
