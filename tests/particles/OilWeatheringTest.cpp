// The internal step: each weathering process against its formula, the
// removal of what is left, the windows of spraying and recovery, the
// emulsion's density and viscosity, and the guarded divisions.
#include "OilFixture.h"

#include "foundation/EnterDataErrors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

// Runs a slick through single internal steps and compares its rates, masses and volumes with the
// formulas worked out again in the test. Slick starts and activates an instance, Internal runs one
// step on it, and Advance moves the clock so that the next step falls due. An amount removed is
// the rate times the step length, 60 s unless a test sets another. Density, mass and viscosity are
// read before the step where the formula uses the values the step starts from. Some tests write
// state such as the water fraction straight into the instance, to reach it without the process
// that would produce it.
inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;

constexpr float g = 9.81f;

class ModuleOilWeathering : public OilTest {
protected:
    // A slick of 10 m3 over 1000 m2 at 15 deg C, its first active step done.
    OL::OilHandle Slick(const std::string& body, float volume = 10.0f, float area = 1000.0f) {
        OL::OilHandle h = Start(kOilBase + body);
        Activate(h, volume, area);
        return h;
    }
};

TEST_F(ModuleOilWeathering, ACallBeforeTheNextStepOnlyEndsTheFirstStep) {
    OL::OilHandle h = Slick("OIL_DISSOLUTION : 1\n");
    // With the next step due at Begin + 60 s and the clock still at Begin, the call comes too
    // early to compute anything.
    h->NextInternalComputeTime = ModuleTime::TimePlusSeconds(Begin, 60.0f);
    const float mass = h->MassOil;
    // Values no step would produce, so that an output written by mistake shows up.
    float volumeOut = 123.0f, water = -5.0f;
    int stat = -1;
    OL::OilInternalProcesses(h, 5, 1, 15, 1025, 0, water, 0, 0, 10, volumeOut, 1000, std::nullopt, 1, 5, &stat);
    EXPECT_EQ(stat, SUCCESS_);
    EXPECT_EQ(volumeOut, 123.0f);
    EXPECT_EQ(water, -5.0f);
    EXPECT_FALSE(h->FirstInternalStep);
    EXPECT_EQ(h->MassOil, mass);
    EXPECT_EQ(h->MDissolved, 0.0f);
    ModuleTime::DateTime null;
    ModuleTime::NullTime(null);
    EXPECT_EQ(h->CurrentTime, null);
}

TEST_F(ModuleOilWeathering, NotIdleReturnsTheState) {
    OL::OilHandle h = Slick("");
    // A read lock makes the instance busy. The call then reports the lock state and, unlike the
    // early call above, leaves FirstInternalStep set.
    OL::Read_Lock(h);
    float volumeOut = 1, water = 1;
    int stat = -1;
    OL::OilInternalProcesses(h, 5, 1, 15, 1025, 0, water, 0, 0, 10, volumeOut, 1000, std::nullopt, 1, 5, &stat);
    EXPECT_EQ(stat, READ_LOCKED_);
    EXPECT_TRUE(h->FirstInternalStep);
    OL::Read_Unlock(h);
}

TEST_F(ModuleOilWeathering, DissolutionDensityAndViscosityOfOneStep) {
    OL::OilHandle h = Slick("OIL_DISSOLUTION : 1\n");
    const float rho = h->Density, massIni = h->MassINI;
    // The API gravity formula 141.5 / (131.5 + API) at API 30, times 999, gives about 875.28
    // kg/m3.
    EXPECT_FLOAT_EQ(rho, 141358.5f / 161.5f);
    float water = -1;
    const float volumeOut = Internal(h, 10.0f, 1000.0f, Environment{}, &water);

    // The decay is taken at the end of the first step, 60 s, not at 0: exp(-0.1 / 60) is about
    // 0.99834, so the solubility is about 0.02995.
    const float solubility = 0.03f * std::exp(-0.1f * 60.0f / 3600.0f);
    // Over 1000 m2 this comes to about 8.32e-5 kg/s, or 0.005 kg in the step.
    const float mr = 2.7777778e-6f * 1000.0f * solubility;
    EXPECT_FLOAT_EQ(h->Solubility, solubility);
    EXPECT_FLOAT_EQ(h->MDissolvedRate, mr);
    EXPECT_FLOAT_EQ(h->VDissolvedRate, mr / rho);
    EXPECT_FLOAT_EQ(h->MassOil, massIni - mr * 60.0f);
    EXPECT_FLOAT_EQ(h->VolumeOil, 10.0f - mr / rho * 60.0f);
    EXPECT_FLOAT_EQ(h->MDissolved, mr * 60.0f);
    EXPECT_FLOAT_EQ(h->VDissolved, mr / rho * 60.0f);
    EXPECT_FLOAT_EQ(h->FMDissolved, mr * 60.0f / massIni);
    // The returned volume carries an extra 1e-10, which keeps it above 0 for an emptied slick;
    // near 10 m3 it is lost in float rounding.
    EXPECT_FLOAT_EQ(volumeOut, h->VolumeOil + 1e-10f);
    EXPECT_EQ(water, 0.0f);
    EXPECT_FLOAT_EQ(h->OilThickness, h->VolumeOil / 1000.0f);
    // Water at 15 deg C, no water, nothing evaporated.
    EXPECT_FLOAT_EQ(h->Density, h->Density15);
    EXPECT_FLOAT_EQ(h->Viscosity, h->ViscRef);
    // Dividing by 1000 turns cP into Pa s, and 1e6 turns m2/s into cSt: 100 cP at 875.28 kg/m3 is
    // about 114 cSt.
    EXPECT_FLOAT_EQ(h->KinematicViscosity, h->Viscosity / 1000.0f * 1e6f / h->Density);
    EXPECT_FALSE(h->FirstInternalStep);
    EXPECT_EQ(h->NextInternalComputeTime, ModuleTime::TimePlusSeconds(Begin, 60.0f));

    // The emulsion's density and viscosity at 20 deg C.
    Advance(60.0f);
    // Neither emulsification nor evaporation is switched on, so the step keeps these two values
    // and the formulas below can use them as they stand.
    h->VWaterContent = 0.3f;
    h->FMEvaporated = 0.1f;
    Environment warm;
    warm.Temperature = 20.0f;
    Internal(h, 10.0f, 1000.0f, warm);
    const float y = 0.3f;
    // Oil and water are mixed by volume: for a Density15 of 875.28 the oil share gives 0.996 * 0.7
    // * 1.018 * 875.28, about 621.2, the water 307.5, together about 928.7 kg/m3.
    EXPECT_FLOAT_EQ(h->Density,
                    (1.0f - 0.0008f * 5.0f) * (1.0f - y) * h->Density15 * (1.0f + 0.18f * 0.1f) + y * 1025.0f);
    // The effects add up in the exponent: 5 degrees of warming give about -0.296, a factor of
    // 0.74, and 30 percent water gives 0.75 / 0.805, about 0.932, a factor of 2.54.
    EXPECT_FLOAT_EQ(h->Viscosity,
                    h->ViscRef * std::exp(5000.0f * (1.0f / 293.15f - 1.0f / 288.15f) + 2.5f * y / (1.0f - 0.65f * y) +
                                          h->ViscosityC4 * 0.1f));
}

TEST_F(ModuleOilWeathering, ANegativeAreaTakesTheTheoreticalAreaAndNoAreaRunsNoProcess) {
    OL::OilHandle h = Slick("OIL_DISSOLUTION : 1\nOIL_MEC_CLEANUP : 1\nRECOVERY : 3600\nRECOVERY_DATAFORM : Rate\n");
    // An area of -1 makes the step use TeoricalArea, which is above 0 here, so dissolution still
    // runs.
    Internal(h, 10.0f, -1.0f);
    EXPECT_EQ(h->Area, h->TeoricalArea);
    EXPECT_GT(h->MDissolved, 0.0f);

    // A wholly beached slick.
    Advance(60.0f);
    // The area is again passed as -1, so this 0 becomes the slick's area.
    h->TeoricalArea = 0.0f;
    const float mass = h->MassOil, dissolved = h->MDissolved;
    const float volumeOut = Internal(h, 7.5f, -1.0f);
    EXPECT_EQ(volumeOut, 7.5f);
    EXPECT_EQ(h->MassOil, mass);
    EXPECT_EQ(h->MDissolved, dissolved);
    // Rates drop to 0 rather than keep the values of the previous step, while the accumulated
    // masses above stay as they were.
    for (float rate : {h->MDissolvedRate, h->VDissolvedRate, h->MOilRecoveredRate, h->VOilRecoveredRate,
                       h->VWaterContentRate, h->MEvaporatedRate})
        EXPECT_EQ(rate, 0.0f);
    // Volume over area would divide by 0 here; both thicknesses are set to 0 instead.
    EXPECT_EQ(h->OilThickness, 0.0f);
    EXPECT_EQ(h->EmulsionThickness, 0.0f);
    EXPECT_FLOAT_EQ(h->Density, h->Density15);
    EXPECT_FALSE(std::isnan(h->Viscosity));
}

TEST_F(ModuleOilWeathering, ARemovalLargerThanTheMassLeftEmptiesTheSlick) {
    // Spraying that takes everything in one second, then recovery.
    OL::OilHandle h = Slick("OIL_DISSOLUTION : 1\nOIL_CHEM_DISPERSION : 1\nP_AREA_SPRAYED : 100\nEFFICIENCY : 100\n"
                            "START_CHEM_DISPERSION : 2005 3 1 0 0 59\nEND_CHEM_DISPERSION : 2005 3 1 0 1 0\n"
                            "OIL_MEC_CLEANUP : 1\nRECOVERY : 3600\nRECOVERY_DATAFORM : Rate\n");
    // The step at Begin lies before the spraying window; the one 60 s later falls on the window's
    // end, which still counts as inside.
    Internal(h, 10.0f, 1000.0f);
    Advance(60.0f);
    const float rho = h->Density;
    const float dissolvedBefore = h->MDissolved;
    // The window lasts 1 s, so spraying everything in it means a rate that would take 60 times the
    // slick's mass in a 60 s step. The removal has to be held to what is left.
    const float volumeOut = Internal(h, 10.0f, 1000.0f);
    const float dissolved = h->MDissolved - dissolvedBefore;
    EXPECT_GT(dissolved, 0.0f);
    EXPECT_EQ(h->MassOil, 0.0f);
    EXPECT_EQ(h->VolumeOil, 0.0f);
    // Dissolution goes first within the step, so spraying gets the initial mass less all that has
    // dissolved.
    EXPECT_FLOAT_EQ(h->MChemDisp, h->MassINI - h->MDissolved);
    // The rate is cut down along with the mass, so that rate times step length still equals what
    // was removed.
    EXPECT_FLOAT_EQ(h->MChemDispersedRate, h->MChemDisp / 60.0f);
    EXPECT_FLOAT_EQ(h->VChemDisp, h->MChemDisp / rho);
    // The fractions add up to 1 only if no oil is removed twice or lost.
    EXPECT_FLOAT_EQ(h->FMChemDisp + h->FMDissolved, 1.0f);
    // Recovery came later in the step and found nothing.
    EXPECT_EQ(h->MOilRecovered, 0.0f);
    EXPECT_EQ(h->VOilRecovered, 0.0f);
    EXPECT_EQ(h->MOilRecoveredRate, 0.0f);
    EXPECT_EQ(volumeOut, 1e-10f);
}

TEST_F(ModuleOilWeathering, SprayingAndRecoveryActOnlyInsideTheirWindows) {
    const std::string window = "2005 3 1 0 1 0\n";  // Begin + 60
    const std::string end = "2005 3 1 0 3 0\n";     // Begin + 180
    OL::OilHandle h = Slick("OIL_CHEM_DISPERSION : 1\nP_AREA_SPRAYED : 50\nEFFICIENCY : 20\n"
                            "START_CHEM_DISPERSION : " + window + "END_CHEM_DISPERSION : " + end +
                            "OIL_MEC_CLEANUP : 1\nRECOVERY : 3600\nRECOVERY_DATAFORM : Rate\n"
                            "START_MEC_CLEANUP : " + window + "END_MEC_CLEANUP : " + end);
    // The start is excluded and the end included: the step at 60 s does nothing and the one at 180
    // s still acts. Two steps of 60 s thus cover the 120 s window exactly.
    const bool inside[] = {false, false, true, true, false};  // at 0, 60, 120, 180 and 240 s
    float sprayRate = 0.0f;
    for (int step = 0; step < 5; ++step) {
        SCOPED_TRACE(step);
        if (step > 0) Advance(60.0f);
        const float mass = h->MassOil, rho = h->Density, chem = h->MChemDisp;
        Internal(h, h->Volume > 0 ? h->Volume : 10.0f, 1000.0f);
        if (!inside[step]) {
            EXPECT_EQ(h->MChemDispersedRate, 0.0f);
            EXPECT_EQ(h->MOilRecoveredRate, 0.0f);
            EXPECT_EQ(h->MChemDisp, chem);
            continue;
        }
        if (step == 2) {
            // Half the area at 20 percent efficiency is a tenth of the mass, spread over the
            // window's 120 s: about 8753 kg gives about 7.3 kg/s.
            sprayRate = 0.5f * mass * 0.2f / 120.0f;
            EXPECT_FLOAT_EQ(h->MassChemDispStart, mass);
        }
        // The rate set at the window's first step holds while the slick loses mass.
        EXPECT_FLOAT_EQ(h->MChemDispersedRate, sprayRate);
        // 3600 litres per hour are 1 litre per second, or 1e-3 m3/s.
        EXPECT_FLOAT_EQ(h->VOilRecoveredRate, 1e-3f);
        EXPECT_FLOAT_EQ(h->MOilRecoveredRate, 1e-3f * rho);
    }
    EXPECT_FLOAT_EQ(h->MChemDisp, 2.0f * 60.0f * sprayRate);
    EXPECT_FLOAT_EQ(h->VOilRecovered, 2.0f * 60.0f * 1e-3f);
}

TEST_F(ModuleOilWeathering, RecoveryTakesOnlyTheOilShareOfTheEmulsion) {
    OL::OilHandle h = Slick("OIL_MEC_CLEANUP : 1\nRECOVERY : 3600\nRECOVERY_DATAFORM : Rate\n");
    Internal(h, 10.0f, 1000.0f);
    Advance(60.0f);
    h->VWaterContent = 0.5f;
    const float rho = h->Density;
    // 10 m3 of oil with half its volume water make 20 m3 of emulsion, so the recovered 1e-3 m3/s
    // holds only 5e-4 m3/s of oil.
    Internal(h, 20.0f, 1000.0f);
    EXPECT_FLOAT_EQ(h->VOilRecoveredRate, 5e-4f);
    EXPECT_FLOAT_EQ(h->MOilRecoveredRate, 5e-4f * rho);
}

TEST_F(ModuleOilWeathering, AnEmulsionDenserThanTheWaterStops) {
    // API 10 gives 141.5 / 141.5 * 999 = 999 kg/m3, denser than the water of 990 set below.
    OL::OilHandle h = Start("API : 10\nPOURPOINT : -10\nTEMPVISCREF : 15\nVISCREF : 100\n");
    Activate(h, 10.0f, 1000.0f);
    Environment fresh;
    fresh.WaterDensity = 990.0f;
    EXPECT_OIL_REPORT(Internal(h, 10.0f, 1000.0f, fresh), "INTERNAL",
                      "Subroutine OilInternalProcesses; Module ModuleOil. ERR02");
    int ready = 0;
    // The reported error must not leave the instance locked.
    OL::Ready(h, ready);
    EXPECT_EQ(ready, IDLE_);
}

TEST_F(ModuleOilWeathering, BreakingWavesDisperseAndSedimentOil) {
    const std::string both = "OIL_DISPERSION : 1\nOIL_SEDIMENTATION : 1\n";
    // The share of breaking waves grows with the wind above 4 m/s, so it is still 0 at exactly
    // 4.0; 3.9 shows that it does not turn negative below.
    for (float wind : {3.9f, 4.0f}) {
        OL::OilHandle h = Slick(both);
        Environment e;
        e.Wind = wind;
        Internal(h, 10.0f, 1000.0f, e);
        EXPECT_EQ(h->MDispersedRate, 0.0f) << wind;
        EXPECT_EQ(h->MSedimentedRate, 0.0f) << wind;
    }

    OL::OilHandle h = Slick(both);
    const float kinematic = h->KinematicViscosity;
    const float mass = h->MassOil, rho = h->Density;
    Environment e;
    e.Wind = 10.0f;
    // A wave height and period of 0 make the step derive both from the wind, as the 2.477 m and
    // 8.287 s below confirm.
    e.WaveHeight = 0.0f;
    e.WavePeriod = 0.0f;
    e.SPM = 0.05f;
    Internal(h, 10.0f, 1000.0f, e);
    const float H = 0.243f * 100.0f / g, Tw = 8.13f * 10.0f / g;
    EXPECT_NEAR(h->WaveHeight, 2.477f, 1e-3f);
    EXPECT_NEAR(h->WavePeriod, 8.287f, 1e-3f);
    const float delvigne = 2509.8f - 312.25f * std::log(kinematic);
    EXPECT_FLOAT_EQ(h->DelvigneCoef, delvigne);
    // Dissipated wave energy from the height over the square root of 2: about 104.9 for this wave.
    const float De = 0.0034f * 1025.0f * g * (H / 1.4142135f) * (H / 1.4142135f);
    // The 6 is the wind of 10 less the threshold of 4, which gives about 0.0232.
    const float Fwc = 0.032f * 6.0f / Tw;
    const float dispersed = delvigne * std::pow(De, 0.57f) * Fwc * 0.0007976676f * 6.5e-5f * 1000.0f;
    EXPECT_FLOAT_EQ(h->MDispersedRate, dispersed);
    const float Zm = 1.5f * H;
    // The oil entrained in the 60 s step is spread over the mixing depth Zm, about 3.72 m, to give
    // the concentration that meets the sediment.
    const float C = delvigne * std::pow(De, 0.57f) * Fwc * 0.001955391f * 0.00013f / Zm * 60.0f;
    const float eps = De / (Zm * Tw);
    const float sedimented = 1.3f * std::sqrt(eps / 0.001f) * 1e-4f * C * 0.05f * Zm * 1000.0f;
    EXPECT_FLOAT_EQ(h->MSedimentedRate, sedimented);
    EXPECT_FLOAT_EQ(h->MassOil, mass - dispersed * 60.0f - sedimented * 60.0f);
    EXPECT_FLOAT_EQ(h->VSedimented, sedimented / rho * 60.0f);

    // Above about 3100 cSt the Delvigne coefficient is 0.
    OL::OilHandle thick = Start("API : 30\nPOURPOINT : -10\nTEMPVISCREF : 15\nVISCREF : -1\nVISCCINREF : 4000\n" +
                                both);
    Activate(thick, 10.0f, 1000.0f);
    Internal(thick, 10.0f, 1000.0f, e);
    // At 4000 cSt the logarithmic formula would give about -80, and so a negative dispersion; it
    // is held at 0.
    EXPECT_EQ(thick->DelvigneCoef, 0.0f);
    EXPECT_EQ(thick->MDispersedRate, 0.0f);
}

TEST_F(ModuleOilWeathering, MackayDispersion) {
    OL::OilHandle h = Slick("OIL_DISPERSION : 1\nDISPERSIONMETHOD : Mackay\nOWINTERFACIALTENSION : 24\n");
    const float mass = h->MassOil, viscosity = h->Viscosity;
    Internal(h, 10.0f, 1000.0f);
    // 36 is (1 + wind) squared at 5 m/s. 10 m3 over 1000 m2 are 0.01 m thick, and the factor 100
    // turns this into 1 cm.
    const float expected =
        mass * 3.0555555e-5f * 36.0f / (1.0f + 50.0f * std::sqrt(viscosity) * (0.01f * 100.0f) * 24.0f);
    EXPECT_FLOAT_EQ(h->MDispersedRate, expected);
}

TEST_F(ModuleOilWeathering, FingasEvaporation) {
    const std::string fingas = "OIL_EVAPORATION : 1\nEVAPORATIONMETHOD : Fingas\n";
    Environment warm;
    warm.Temperature = 20.0f;
    // Logarithmic, from the mass distilled at 180 deg C: the first 163 s at a
    // steady rate, then decaying.
    for (const char* interval : {"60", "300"}) {
        OL::OilHandle h = Slick(fingas + "FINGAS_EVAP_EQTYPE : Logarithmic\nPERC_MASSDIST180 : 20\n" +
                                "DT_OIL_INTPROCESSES : " + interval + "\n");
        Internal(h, 10.0f, 1000.0f, warm);
        // 20 percent distilled and 5 degrees above 15 give 3.3 + 0.225 = 3.525 percent of the
        // initial mass.
        const float B = h->MassINI / 100.0f * (0.165f * 20.0f + 0.045f * 5.0f);
        EXPECT_FLOAT_EQ(h->TimeEvaporation, std::stof(interval));
        // 163.0969 s is e minutes, where a straight line from the origin touches B ln(t) with t in
        // minutes. A 60 s step lies before that point and takes the line's slope; a 300 s step
        // lies past it and starts from B / 60, with nothing evaporated yet.
        EXPECT_FLOAT_EQ(h->MEvaporatedRate, std::string(interval) == "60" ? B / 163.0969f : B / 60.0f) << interval;
    }
    // Square root, from empirical constants.
    OL::OilHandle h = Slick(fingas + "FINGAS_EVAP_EQTYPE : SquareRoot\nFINGAS_EVAP_EMP_DATA : 1\n"
                                     "FINGAS_EVAP_CONST1 : 2\nFINGAS_EVAP_CONST2 : 0.1\n");
    const float rho = h->Density;
    Internal(h, 10.0f, 1000.0f, warm);
    // The constants give 2 + 0.1 * 20 = 4 percent of the initial mass.
    const float B = h->MassINI / 100.0f * 4.0f;
    EXPECT_FLOAT_EQ(h->MEvaporatedRate, B * std::sqrt(1.0f) / 60.0f);
    EXPECT_FLOAT_EQ(h->VEvaporatedRate, h->MEvaporatedRate / rho);
    EXPECT_FLOAT_EQ(h->MEvaporated, B);
    Advance(60.0f);
    Internal(h, 10.0f, 1000.0f, warm);
    // From the second step on the rate follows from the mass already evaporated, here B, which
    // gives B / 120: the slope of B sqrt(t) at one minute and half the first rate.
    EXPECT_FLOAT_EQ(h->MEvaporatedRate, B * B / (120.0f * B));

    // Nothing evaporated by the first step: the law gives 0 afterwards.
    OL::OilHandle none = Slick(fingas + "FINGAS_EVAP_EQTYPE : SquareRoot\nFINGAS_EVAP_EMP_DATA : 1\n"
                                        "FINGAS_EVAP_CONST1 : 0\nFINGAS_EVAP_CONST2 : 0\n");
    // Both constants at 0 leave the evaporated mass at 0, the divisor of the later rate; the
    // second step must return 0 and not NaN.
    Internal(none, 10.0f, 1000.0f);
    Advance(60.0f);
    Internal(none, 10.0f, 1000.0f);
    EXPECT_EQ(none->MEvaporatedRate, 0.0f);
    EXPECT_EQ(none->MEvaporated, 0.0f);
}

TEST_F(ModuleOilWeathering, EvaporativeExposure) {
    // No EVAPORATIONMETHOD is given, so this also fixes which method is the default.
    OL::OilHandle h = Slick("OIL_EVAPORATION : 1\n");
    const float rho = h->Density;
    Environment e;
    e.Wind = 6.0f;
    Internal(h, 10.0f, 1000.0f, e);
    // K is about 0.00607 at a wind of 6; times area it yields a volume rate, which the density
    // before the step turns into mass.
    const float K = 0.0015f * std::pow(6.0f, 0.78f);
    const float rate = K * 1000.0f * std::exp(6.3f - 10.3f / 288.15f * h->IBP);
    EXPECT_FLOAT_EQ(h->VEvaporatedRate, rate);
    EXPECT_FLOAT_EQ(h->MEvaporatedRate, rate * rho);
    EXPECT_FLOAT_EQ(h->FMEvaporated, rate * rho * 60.0f / h->MassINI);
}

TEST_F(ModuleOilWeathering, EmulsificationStartsOnceEnoughHasEvaporated) {
    OL::OilHandle h = Slick("OIL_EMULSIFICATION : 1\nEMULSIFICATIONMETHOD : Mackay\nCEMULS : 20\n");
    // CEMULS is a percentage, so 0.19 lies just below the threshold and 0.2, in the second step,
    // exactly on it, where uptake already starts.
    h->FMEvaporated = 0.19f;
    float water = -1.0f;
    Internal(h, 10.0f, 1000.0f, Environment{}, &water);
    EXPECT_EQ(h->VWaterContentRate, 0.0f);
    EXPECT_EQ(water, 0.0f);

    Advance(60.0f);
    h->FMEvaporated = 0.2f;
    const float rho = h->Density;
    const float volumeOut = Internal(h, 10.0f, 1000.0f, Environment{}, &water);
    // 36 is again (1 + wind) squared, and 0.7 is the largest water fraction. With no water yet the
    // rate is 5.76e-5 per second, or 0.003456 after 60 s.
    const float rate = 1.6e-6f * 36.0f * (1.0f - 0.0f / 0.7f);
    EXPECT_FLOAT_EQ(h->VWaterContentRate, rate);
    EXPECT_FLOAT_EQ(h->MWaterContentRate, rate / (rho / 1025.0f));
    EXPECT_FLOAT_EQ(water, rate * 60.0f);
    EXPECT_FLOAT_EQ(h->MWaterContent, rate / (rho / 1025.0f) * 60.0f);
    // The oil keeps its 10 m3 and the water swells it: 10 / (1 - 0.003456) is about 10.035 m3.
    EXPECT_FLOAT_EQ(volumeOut, 10.0f / (1.0f - rate * 60.0f) + 1e-10f);
}

TEST_F(ModuleOilWeathering, RasmussenUptakeOverTwoSteps) {
    OL::OilHandle h =
        Slick("OIL_EMULSIFICATION : 1\nASPHALTENECONTENT : 2\nWAXCONTENT : 3\nMAXVWATERCONTENT : 60\n");
    // Both steps use the initial viscosity, in Pa s, and not the one that rises with the water
    // content.
    const float mu = h->ViscInic / 1000.0f;
    Internal(h, 10.0f, 1000.0f);
    const float first = 5e-7f / mu * 36.0f * 0.6f;
    EXPECT_FLOAT_EQ(h->VWaterContentRate, first);
    const float y = first * 60.0f;
    Advance(60.0f);
    Internal(h, 10.0f, 1000.0f);
    // Uptake shrinks as the water nears 0.6, and a release term sets in once there is water. Its 6
    // is asphaltenes times wax, 2 * 3, so either of them at 0 would divide by 0.
    EXPECT_FLOAT_EQ(h->VWaterContentRate, 5e-7f / mu * 36.0f * (0.6f - y) - 1.2e-5f * y / (6.0f * mu));
}

TEST_F(ModuleOilWeathering, UptakeIsGuardedAndTheWaterFractionBounded) {
    // The first three cases put a 0 into a divisor, the maximum water content, the asphaltenes or
    // the wax, and expect no uptake. The last has a rate of 36 per second, far beyond a full
    // slick, and expects the cap of 0.99, which keeps 1 - water above 0.
    const struct {
        std::string Body;
        float Water;  // after one step
    } cases[] = {
        {"EMULSIFICATIONMETHOD : Mackay\nMAXVWATERCONTENT : 0\n", 0.0f},
        {"ASPHALTENECONTENT : 0\nWAXCONTENT : 3\n", 0.0f},
        {"ASPHALTENECONTENT : 2\nWAXCONTENT : 0\n", 0.0f},
        {"EMULSIFICATIONMETHOD : Mackay\nEmulsParameter : 1\n", 0.99f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Body);
        OL::OilHandle h = Slick("OIL_EMULSIFICATION : 1\n" + c.Body);
        float water = -1.0f;
        const float volumeOut = Internal(h, 10.0f, 1000.0f, Environment{}, &water);
        EXPECT_EQ(water, c.Water);
        // At the cap 10 m3 of oil become 1000 m3 of emulsion.
        EXPECT_FLOAT_EQ(volumeOut, 10.0f / (1.0f - c.Water) + 1e-10f);
        EXPECT_TRUE(std::isfinite(h->Viscosity));
    }
}

TEST_F(ModuleOilWeathering, MassFractionsAreZeroWithoutInitialMass) {
    // No volume means no initial mass, so the dissolved fraction would be 0 / 0 without a guard.
    OL::OilHandle h = Slick("OIL_DISSOLUTION : 1\n", 0.0f, 100.0f);
    EXPECT_EQ(h->MassINI, 0.0f);
    Internal(h, 0.0f, 100.0f);
    EXPECT_EQ(h->FMDissolved, 0.0f);
    EXPECT_EQ(h->MassOil, 0.0f);
}

TEST_F(ModuleOilWeathering, PourPointWarningOncePerSlick) {
    OL::OilHandle h = Slick("", 10.0f, 1000.0f);
    // Set after the slick stands and above the water's 15 deg C, so that the first internal step
    // is the one that warns.
    h->PourPoint = 20.0f;
    Output().Clear();
    Internal(h, 10.0f, 1000.0f);
    EXPECT_EQ(Output().Out(), " Water Temperature is colder than Pour Point:\n Calculations may be unreliable\n"
                              // counted with the run's warnings
                              "\n WARNING; KEYWORD; The water temperature, 15, is colder than the oil's pour point, "
                              "20: the oil calculations may be unreliable.\n\n");
    EXPECT_EQ(ModuleEnterData::WarningCount(), 1);
    // The water is still colder than the pour point in this second step, yet nothing more is
    // written.
    Advance(60.0f);
    Output().Clear();
    Internal(h, 10.0f, 1000.0f);
    EXPECT_EQ(Output().Out(), "");

    // A slick that keeps its own pour point writes nothing, so the warning above came from the
    // raised value alone.
    OL::OilHandle warm = Slick("");
    Output().Clear();
    Internal(warm, 10.0f, 1000.0f);
    EXPECT_EQ(Output().Out(), "");
}

}  // namespace
