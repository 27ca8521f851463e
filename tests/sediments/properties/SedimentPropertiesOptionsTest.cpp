// The options of a property block: the process switches and the property's
// time step, the transport and partition parameters, the outputs, and the
// check of a property exchanged with the water column.
#include "SedimentPropertiesListFixture.h"

#include <algorithm>

// Reads property blocks that turn processes, transport, partition and outputs on, and compares the
// record built, the stop text and two log files with expected ones. Most cases go through the
// fixture's Only, which empties the lists and reads one block anew, so a record it returned is
// valid until the next call. The used-keyword log shows which options were sought and in what
// order, which tells a skipped option from one left at its default. A few cases call single
// construction steps directly, on a record that is in no list.
inline namespace TIDRA_FILE_ID {

using namespace tidra::test::sediment;
using tidra::test::ReadFile;
using ::testing::HasSubstr;
using ::testing::Not;

// Adds the two logs to the list fixture. They are read from file at each call, so a string kept
// from an earlier call does not show what later reads added.
class ModuleSedimentPropertiesOptions : public SedimentListFixture {
protected:
    // Where each keyword first shows in the used-keyword log (npos: absent).
    std::vector<std::size_t> Positions(std::initializer_list<const char*> keywords) const {
        // The blank after the keyword keeps a short one from matching the start of a longer one.
        // npos is the largest size_t, so when the positions are sorted and the last is not npos,
        // none of the keywords is absent.
        const std::string log = UsedKeywords();
        std::vector<std::size_t> at;
        for (const char* k : keywords) at.push_back(log.find(std::string(k) + " "));
        return at;
    }
    std::string MessageLog() const { return ReadFile(ModuleEnterData::MessageLogName()); }
};

std::string EvolutionStop(const std::string& code) {
    return "Subroutine Construct_Evolution; Module ModuleSedimentProperties. ERR" + code + ".";
}
// A code may carry a letter: 05 belongs to a new keyword and 05a to its older form.
std::string AdvDifStop(const std::string& code) {
    return "Subroutine Read_Advec_Difus_Parameters;ModuleSedimentProperties. ERR" + code + ".";
}

// ---------------------------------------------------------------------------
// Evolution and time step.

TEST_F(ModuleSedimentPropertiesOptions, APropertyWithoutProcessesHasNoTimeStep) {
    // With no process on, the property does not vary and its time step is not even sought, so a
    // text that is no number does not stop the read.
    const SedimentProperty& p = Only(Property("oxygen", "SED_DTINTERVAL : not a number\nSINKS_SOURCES : NO\n"));
    EXPECT_FALSE(p.Variable);
    EXPECT_TRUE(p.NoSinksSources);
    EXPECT_FALSE(p.Partition || p.SQM || p.AdvectionDiffusion || p.Bioturbation || p.SedInterface ||
                 p.DataAssimilation);
    EXPECT_EQ(p.DTInterval, NullReal);
    for (int f = 0; f < 6; ++f) EXPECT_EQ(p.NextCompute[f], -9999999.0f);
    for (int f = 0; f < 6; ++f) EXPECT_EQ(p.LastCompute[f], NullReal);
    EXPECT_THAT(UsedKeywords(), Not(HasSubstr("SED_DTINTERVAL")));
}

TEST_F(ModuleSedimentPropertiesOptions, SwitchesAndSinksSources) {
    // The words are compared with case: partition in small letters and anything turn neither
    // process on. The property still counts as variable and as having sinks and sources, because
    // the word is not NO. The rows with PARTITION name a partner, as a partition without one
    // stops.
    const struct {
        const char* Body;
        bool Partition, SQM;
    } cases[] = {
        {"ADVECTION_DIFFUSION : 1\n", false, false},
        {"BIOTURBATION : 1\n", false, false},
        {"SED_INTERFACE : 1\n", false, false},
        {"DATA_ASSIMILATION : 1\n", false, false},
        {"SINKS_SOURCES : partition\n", false, false},
        {"SINKS_SOURCES : anything\n", false, false},
        {"SINKS_SOURCES : SQM\n", false, true},
        {"SINKS_SOURCES : PARTITION\nPARTITION_COUPLE : oxygen\n", true, false},
        {"SINKS_SOURCES : PARTITION+SQM\nPARTITION_COUPLE : oxygen\n", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Body);
        const SedimentProperty& p = Only(Property("oxygen", c.Body));
        EXPECT_TRUE(p.Variable);
        EXPECT_EQ(p.Partition, c.Partition);
        EXPECT_EQ(p.SQM, c.SQM);
        EXPECT_EQ(p.NoSinksSources, std::string(c.Body).find("SINKS") == std::string::npos);
        // Partition parameters are read for a partition only.
        EXPECT_EQ(p.Fraction.Field3D.Allocated(), c.Partition);
        EXPECT_EQ(tidra::TrimRight(p.PartitionCouple), c.Partition ? "oxygen" : "");
        // Without a step of its own the property takes the instance's.
        EXPECT_EQ(p.DTInterval, 300.0f);
        EXPECT_EQ(p.NextCompute, Me().ActualTime);
    }
}

// 200 is below 300: 08. 450 / 300 = 1.5 is not whole: 09. 900 / 300 = 3 passes, but in a run of
// 1000 s 1000 / 900 is not whole: 010. A step of 300 passes in that same run although 1000 / 300
// is not whole either, so a step equal to the instance's is not held against the run.
TEST_F(ModuleSedimentPropertiesOptions, TheTimeStepIsAWholeMultipleOfTheInstancesAndOfTheRun) {
    const std::string multiple =
        "\n Property time step must be a multiple of SedimentProperties time step\n"
        " divided by two. Please review your input data.\n";
    const struct {
        float DT;
        double Run;
        const char* Step;
        std::string Stop, Lines;
    } cases[] = {
        {300.0f, 86400.0, "900", "", ""},
        {300.0f, 86400.0, "300", "", ""},
        {300.0f, 1000.0, "300", "", ""},
        {300.0f, 86400.0, "450", EvolutionStop("09"), multiple},
        {300.0f, 86400.0, "200", EvolutionStop("08"),
         "\n Property time step is smaller then SedimentProperties time step.\n"},
        {300.0f, 1000.0, "900", EvolutionStop("010"),
         "\n Property time step is not a multiple of SedimentProperties time step.\n"},
        // The quotient of the two 4-byte values is taken in 8 bytes: 0.3 / 0.1 is not 3.
        {0.1f, 86400.0, "0.3", EvolutionStop("09"), multiple},
        {300.0f, 86400.0, "x", "Subroutine Construct_Evolution; ModuleSedimentProperties. ERR07.", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Step) + " " + std::to_string(c.Run));
        // Step and run must be set before the block is read, as the check uses both. In the row
        // with 0.1 the stored values are about 0.300000012 and 0.1000000015, whose quotient is
        // about 3.00000007; rounded to 4 bytes it would be 3 and pass.
        Clock(c.DT, c.Run);
        const std::string block = Property("oxygen", std::string("BIOTURBATION : 1\nSED_DTINTERVAL : ") + c.Step + "\n");
        Output().Clear();
        if (c.Stop.empty()) {
            const SedimentProperty& p = Only(block);
            EXPECT_EQ(p.DTInterval, std::stof(c.Step));
            EXPECT_EQ(p.NextCompute, Me().ActualTime);
        } else {
            EXPECT_STOP(Only(block), c.Stop);
        }
        EXPECT_EQ(Output().Out(), c.Lines);
    }
}

// ---------------------------------------------------------------------------
// Transport.

TEST_F(ModuleSedimentPropertiesOptions, TransportDefaultsWithoutAnyKeyword) {
    // These are the reader's defaults and not the values of an unread record: BoundaryCondition
    // and DiffusionHImpExp are 1 here and 0 where transport is off.
    const SedimentProperty& p = Only(Property("oxygen", "ADVECTION_DIFFUSION : 1\n"));
    const AdvectionDiffusionParameters& a = p.AdvDiffParameters;
    for (float v : {p.BioDiffusivity, p.MolDiffusivity, a.SchmidtBackgroundV, a.AdvectionVImpExp, a.DiffusionVImpExp,
                    a.DecayTime})
        EXPECT_EQ(v, 0.0f);
    for (float v : {a.SchmidtNumberH, a.SchmidtCoefV, a.AdvectionUpDC, a.AdvectionHImpExp, a.DiffusionHImpExp,
                    a.ImplicitDirection})
        EXPECT_EQ(v, 1.0f);
    EXPECT_EQ(a.BoundaryCondition, 1);
    EXPECT_FALSE(a.NullDif);
    EXPECT_FALSE(a.NumericStability);
    for (const tidra::Array3D<float>* f :
         {&p.DiffusivityV, &p.DiffusivityH, &p.TurbulentDiffusivityH, &p.TurbulentDiffusivityV}) {
        EXPECT_EQ(f->GetBounds(), tidra::BoundsOf(Me().Size));
        EXPECT_TRUE(AllEqual(*f, 0.0f));
    }
    // The fluxes hold 8-byte values. AllEqual takes one element type from both arguments, so the
    // literal must be 0.0 here and 0.0f above.
    EXPECT_TRUE(AllEqual(p.DiffusiveFlux, 0.0));
    EXPECT_TRUE(AllEqual(p.AdvectiveFlux, 0.0));
    EXPECT_EQ(p.DiffRate.DefaultValue, 0.0f);
    EXPECT_FALSE(p.DiffRate.Old);
    for (int j = 1; j <= 2; ++j)
        for (int i = 1; i <= 2; ++i) EXPECT_EQ(p.DiffRate.Field2D(i, j), 0.0f);
    EXPECT_EQ(p.DiffRate.Field2D(0, 0), NullReal);
    EXPECT_THAT(MessageLog(), Not(HasSubstr("Change keyword")));
    // Read in this order; each older form is sought after its absent new one.
    const std::vector<std::size_t> at = Positions(
        {"DATA_ASSIMILATION", "BIODIFFUSIVITY", "MOL_DIFFUSIVITY", "ADV_DIF_NUM_STABILITY", "SCHMIDT_NUMBER_H",
         "SCHMIDT_COEF_V", "SCHMIDT_BACKGROUND_V", "ADVECTION_UP_DC", "CONVECTION_UP_DC", "ADVECTION_V_IMP_EXP",
         "CONVECTION_V_IMP_EXP", "DIFFUSION_V_IMP_EXP", "NULLDIF", "DECAY_TIME", "BOUNDARY_CONDITION",
         "ADVECTION_H_IMP_EXP", "CONVECTION_H_IMP_EXP", "DFR_DEFAULTVALUE", "DFR_OLD", "DFR_INITIALIZATION_METHOD",
         "SED_DTINTERVAL"});
    // The absent keywords are in the log too, because it records what was sought.
    // DATA_ASSIMILATION and SED_DTINTERVAL at the ends place the transport read between the
    // process switches and the time step.
    EXPECT_TRUE(std::is_sorted(at.begin(), at.end()));
    EXPECT_NE(at.back(), std::string::npos);
}

TEST_F(ModuleSedimentPropertiesOptions, OlderKeywordsOnlyWithoutTheNewOnes) {
    // Two older forms stand alone and are taken with a warning. The horizontal factor is given in
    // both forms, and the new one wins with 0: its presence counts and not its value, otherwise
    // 0.75 would be used.
    const SedimentProperty& old = Only(Property(
        "oxygen", "ADVECTION_DIFFUSION : 1\nCONVECTION_UP_DC : 0.5\nCONVECTION_V_IMP_EXP : 0.25\n"
                  "ADVECTION_H_IMP_EXP : 0\nCONVECTION_H_IMP_EXP : 0.75\nBOUNDARY_CONDITION : 8\n"));
    EXPECT_EQ(old.AdvDiffParameters.AdvectionUpDC, 0.5f);
    EXPECT_EQ(old.AdvDiffParameters.AdvectionVImpExp, 0.25f);
    EXPECT_EQ(old.AdvDiffParameters.AdvectionHImpExp, 0.0f);
    EXPECT_EQ(old.AdvDiffParameters.BoundaryCondition, 8);
    const std::string log = MessageLog();
    EXPECT_THAT(log, HasSubstr("Change keyword CONVECTION_UP_DC to ADVECTION_UP_DC; ModuleSedimentProperties"));
    EXPECT_THAT(log, HasSubstr("Change keyword CONVECTION_V_IMP_EXP to ADVECTION_V_IMP_EXP; ModuleSedimentProperties"));
    // Beside its new form an older keyword is not even sought.
    EXPECT_THAT(log, Not(HasSubstr("CONVECTION_H_IMP_EXP")));
    EXPECT_THAT(UsedKeywords(), Not(HasSubstr("CONVECTION_H_IMP_EXP")));

    // Reading anew deletes the record behind old, which must not be used below.
    const SedimentProperty& both =
        Only(Property("oxygen", "ADVECTION_DIFFUSION : 1\nADVECTION_UP_DC : 0.8\nCONVECTION_UP_DC : 0.5\n"));
    EXPECT_EQ(both.AdvDiffParameters.AdvectionUpDC, 0.8f);
    const std::string after = MessageLog();
    const std::string warning = "CONVECTION_UP_DC to";
    // Equal first and last positions mean one occurrence. The first read wrote it, as checked
    // above, so the second read added none.
    EXPECT_EQ(after.find(warning), after.rfind(warning));  // still the first property's one
}

TEST_F(ModuleSedimentPropertiesOptions, TransportValuesThatStop) {
    // Some keywords share a code: 01 serves both diffusivities, 05 two advection factors. The
    // boundary condition runs from 1 to 8: x cannot be read and stops with 09, while 0 and 9 are
    // read and then refused with 10.
    const struct {
        const char* Body;
        std::string Stop;
    } cases[] = {
        {"BIODIFFUSIVITY : x\n", AdvDifStop("01")},
        {"MOL_DIFFUSIVITY : x\n", AdvDifStop("01")},
        {"SCHMIDT_NUMBER_H : x\n", AdvDifStop("02")},
        {"ADVECTION_UP_DC : x\n", AdvDifStop("05")},
        {"ADVECTION_V_IMP_EXP : x\n", AdvDifStop("05")},
        {"CONVECTION_UP_DC : x\n", AdvDifStop("05a")},
        {"CONVECTION_V_IMP_EXP : x\n", AdvDifStop("05a")},
        {"DECAY_TIME : x\n", AdvDifStop("08")},
        {"BOUNDARY_CONDITION : x\n", AdvDifStop("09")},
        {"BOUNDARY_CONDITION : 0\n", AdvDifStop("10")},
        {"BOUNDARY_CONDITION : 9\n", AdvDifStop("10")},
        {"ADVECTION_H_IMP_EXP : x\n", AdvDifStop("11")},
        {"CONVECTION_H_IMP_EXP : x\n", AdvDifStop("11a")},
        {"DFR_INITIALIZATION_METHOD : SOMEHOW\n",
         "Subroutine Construct_2D_Characteristics; ModuleSedimentProperties. ERR04."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Body);
        EXPECT_STOP(Only(Property("oxygen", std::string("ADVECTION_DIFFUSION : 1\n") + c.Body)), c.Stop);
    }
}

TEST_F(ModuleSedimentPropertiesOptions, NoTransportNoTransportFields) {
    // 99 would stop with ERR10 if it were read. Transport is off, so its keywords are not sought,
    // its arrays stay unallocated and its factors stay 0.
    const SedimentProperty& p = Only(Property("oxygen", "BIOTURBATION : 1\nBOUNDARY_CONDITION : 99\n"));
    EXPECT_FALSE(p.DiffusivityV.Allocated());
    EXPECT_FALSE(p.DiffusiveFlux.Allocated());
    EXPECT_FALSE(p.DiffRate.Field2D.Allocated());
    EXPECT_EQ(p.AdvDiffParameters.BoundaryCondition, 0);
    EXPECT_EQ(p.AdvDiffParameters.DiffusionHImpExp, 0.0f);
    EXPECT_THAT(UsedKeywords(), Not(HasSubstr("BOUNDARY_CONDITION")));
}

// ---------------------------------------------------------------------------
// Partition.

TEST_F(ModuleSedimentPropertiesOptions, AFractionOfZeroFollowsTheIsotherm) {
    // A missing fraction and one written as 0 must act alike: 0 marks a partition that varies and
    // sends the reader on to KS, NU and BE.
    for (const char* fraction : {"", "FRA_DEFAULTVALUE : 0.0\n"}) {
        SCOPED_TRACE(fraction);
        // The list has no ammonia and yet nothing stops: reading the block does not look the
        // partner up.
        const SedimentProperty& p = Only(Property(
            "oxygen", std::string("SINKS_SOURCES : PARTITION\nPARTITION_COUPLE : ammonia\n") + fraction));
        EXPECT_TRUE(p.VariablePartition);
        EXPECT_EQ(p.PartitionRate, 1.0f);
        const struct {
            const tidra::Characteristic3D* Field;
            float Default;
        } fields[] = {{&p.Fraction, 0.0f}, {&p.KS, 1.0f}, {&p.NU, 0.0f}, {&p.BE, 1.0f}};
        for (const auto& f : fields) {
            EXPECT_EQ(f.Field->DefaultValue, f.Default);
            EXPECT_FALSE(f.Field->Old);
            for (int k = 0; k <= 4; ++k)
                for (int j = 0; j <= 3; ++j)
                    for (int i = 0; i <= 3; ++i)
                        EXPECT_EQ(f.Field->Field3D(i, j, k), Water(i, j, k) ? f.Default : NullReal);
        }
        const std::vector<std::size_t> at =
            Positions({"FRA_DEFAULTVALUE", "KS_DEFAULTVALUE", "NU_DEFAULTVALUE", "BE_DEFAULTVALUE", "PARTITION_RATE",
                       "PARTITION_COUPLE", "SED_DTINTERVAL"});
        EXPECT_TRUE(std::is_sorted(at.begin(), at.end()));
        EXPECT_NE(at.back(), std::string::npos);
    }
}

TEST_F(ModuleSedimentPropertiesOptions, AFixedFractionReadsNoIsotherm) {
    // A fraction of 0.3 is fixed, so the unreadable KS_DEFAULTVALUE is passed over. A
    // PARTITION_RATE of 0 is kept as given and does not fall back to the default of 1.
    const SedimentProperty& p =
        Only(Property("oxygen", "SINKS_SOURCES : PARTITION\nFRA_DEFAULTVALUE : 0.3\nKS_DEFAULTVALUE : x\n"
                                "PARTITION_RATE : 0.0\nPARTITION_COUPLE : ammonia\n"));
    EXPECT_FALSE(p.VariablePartition);
    EXPECT_EQ(p.Fraction.DefaultValue, 0.3f);
    EXPECT_EQ(p.Fraction.Field3D(1, 1, 1), 0.3f);
    EXPECT_FALSE(p.KS.Field3D.Allocated());
    EXPECT_FALSE(p.NU.Field3D.Allocated());
    EXPECT_FALSE(p.BE.Field3D.Allocated());
    EXPECT_EQ(p.PartitionRate, 0.0f);
    const std::string log = UsedKeywords();
    for (const char* prefix : {" KS_", " NU_", " BE_"}) EXPECT_THAT(log, Not(HasSubstr(prefix))) << prefix;
    EXPECT_THAT(log, HasSubstr("FRA_DEFAULTVALUE"));
}

TEST_F(ModuleSedimentPropertiesOptions, PartitionStops) {
    const struct {
        const char* Body;
        std::string Stop;
    } cases[] = {
        {"PARTITION_RATE : x\nPARTITION_COUPLE : ammonia\n",
         "Subroutine Read_Partition_Parameters;ModuleSedimentProperties. ERR05."},
        {"PARTITION_RATE : 0.5\n", "Subroutine Read_Partition_Parameters; ModuleSedimentProperties. ERR07."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Body);
        EXPECT_STOP(Only(Property("oxygen", std::string("SINKS_SOURCES : PARTITION\n") + c.Body)), c.Stop);
    }
    // A missing partner is found after the fraction and the isotherm were built.
    OpenBlock(Property("oxygen"));
    // A record of the case's own can be inspected after the stop. The block has no partition
    // keyword, so the fraction defaults to 0 and the isotherm fields, BE among them, are built
    // before the partner is missed.
    SedimentProperty p;
    EXPECT_STOP(Read_Partition_Parameters(Me(), p),
                "Subroutine Read_Partition_Parameters; ModuleSedimentProperties. ERR07.");
    EXPECT_TRUE(p.VariablePartition);
    EXPECT_TRUE(p.BE.Field3D.Allocated());
}

// ---------------------------------------------------------------------------
// Output.

TEST_F(ModuleSedimentPropertiesOptions, OutputInstantsAndSeries) {
    // The last block is there for the instance switch: its BOX_TIME_SERIE of 0 comes after the 1
    // of temperature and must not undo it.
    ReadProperties(Property("oxygen") + Property("salinity", "OUTPUT_TIME : 0 3600\nTIME_SERIE : 1\n") +
                   Property("temperature", "BOX_TIME_SERIE : 1\n") + Property("oxygen", "BOX_TIME_SERIE : 0\n"));
    const SedimentProperty& none = *Me().FirstProperty;
    EXPECT_FALSE(none.OutputHDF);
    EXPECT_EQ(none.NextOutPut, 0);
    EXPECT_FALSE(none.TimeSerie);
    EXPECT_FALSE(none.BoxTimeSerie);
    const SedimentProperty& some = *none.Next;
    EXPECT_TRUE(some.OutputHDF);
    EXPECT_EQ(some.NextOutPut, 1);
    EXPECT_TRUE(some.TimeSerie);
    // A run of 86400 s with an output each 3600 s has 24 intervals and so 25 instants, from the
    // start to the end of the run. Asserted, since the lines below index up to 25.
    ASSERT_EQ(some.OutTime.UBound(), 25);
    EXPECT_EQ(some.OutTime(1), Me().ActualTime);
    EXPECT_EQ(some.OutTime(25), Me().EndTime);
    EXPECT_TRUE(some.Next->BoxTimeSerie);
    // Once set by one property the instance switch stays on.
    EXPECT_TRUE(Me().BoxTimeSerie);
}

// The raised write lock makes the data file unusable for a reader. The steps are called one by one
// so that each meets it in its own look-up; in a walk the first stop would hide the others.
// Construct_OutPut ends in a fatal report and not in a stop, hence the other macro.
TEST_F(ModuleSedimentPropertiesOptions, LookUpsOnAFileThatIsNotReady) {
    OpenBlock(Property("oxygen"));
    SedimentProperty p;
    Me().ObjEnterData->Header.WriteLock = true;
    EXPECT_STOP(Construct_State(Me(), p), "Subroutine Construct_State;  ModuleSedimentProperties. ERR01.");
    EXPECT_STOP(Construct_Evolution(Me(), p), "Subroutine Construct_Evolution;ModuleSedimentProperties. ERR01.");
    EXPECT_FATAL_REPORT(Construct_OutPut(Me(), p), "Construct_OutPut - ModuleSedimentProperties - ERR01");
    Me().ObjEnterData->Header.WriteLock = false;
}

// ---------------------------------------------------------------------------
// A property exchanged with the water column.

TEST_F(ModuleSedimentPropertiesOptions, AnInterfacePropertyMustBeAWaterProperty) {
    SedimentProperty p;
    // The leading blanks are deliberate: outer blanks must not count, here or in the list of water
    // names.
    p.ID.Name = tidra::CutPad("  oxygen", 128);
    const auto names = [&](std::vector<std::string> list, int count) {
        // An empty list gives the bounds 1 to 0 and no element. count is passed apart from the
        // length, to show that it limits the search and not the array.
        Me().WaterPropertyNames.Allocate(tidra::Bounds<1>{{1}, {static_cast<int>(list.size())}}, "");
        for (std::size_t n = 0; n < list.size(); ++n) Me().WaterPropertyNames(static_cast<int>(n) + 1) = list[n];
        Me().WaterPropertiesNumber = count;
    };
    const std::string stop =
        "Sub Check_SedInterface; Module SedimentProperties - Property not present in Module WaterProperties";
    names({"salinity", "   oxygen"}, 2);
    Check_SedInterface(Me(), p);
    names({"salinity", "oxygen  "}, 2);
    Check_SedInterface(Me(), p);
    names({"salinity", "Oxygen"}, 2);
    EXPECT_STOP(Check_SedInterface(Me(), p), stop);
    // oxygen is in the array but past the count of 1, so it must not be found.
    names({"salinity", "oxygen"}, 1);
    EXPECT_STOP(Check_SedInterface(Me(), p), stop);
    names({}, 0);
    EXPECT_STOP(Check_SedInterface(Me(), p), stop);
}

}  // namespace
