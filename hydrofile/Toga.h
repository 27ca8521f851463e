// ModuleToga: harmonic tide prediction at one tide gauge. From the mean
// longitudes of the sun and the moon at a date it forms the speed, the
// astronomical argument and the nodal corrections of 146 tidal constituents
// (45 main ones with their satellites, 101 shallow-water sums of main ones) and
// sums the gauge's constituents into a water level.
#pragma once

#include "foundation/Instance.h"
#include "foundation/Time.h"

#include <array>
#include <span>
#include <string>
#include <string_view>

namespace ModuleToga {

// Sizes of the constant tables.
inline constexpr int NConstituents = 146;
inline constexpr int NMainConstituents = 45;
inline constexpr int NSatellites = 170;
inline constexpr int NShallowConstituents = 101;
inline constexpr int NShallowComponents = 251;
// Width of a constituent name.
inline constexpr std::size_t NameLength = 5;

// A main constituent: its Doodson numbers (coefficients of tau, s, h, p, N'
// and p'), its phase offset in cycles and the number of its satellite entries.
struct MainConstituent {
    std::string_view Name;
    int Tau, S, H, P, NP, PP;
    float Phase;
    int Satellites;
};
// A satellite entry: coefficients of p, N' and p', phase (cycles), amplitude
// ratio and latitude code (0 none, 1 diurnal factor, 2 semidiurnal factor).
struct Satellite {
    int P, NP, PP;
    float Phase;
    float Ratio;
    int Code;
};
// A shallow-water constituent: its components are ComponentCount entries of
// the component table from First on (0-based).
struct ShallowConstituent {
    std::string_view Name;
    int First;
    int ComponentCount;
};
struct ShallowComponent {
    float Coefficient;
    std::string_view Name;
};

// The constant tables, in table order.
const std::array<MainConstituent, NMainConstituents>& MainConstituents();
const std::array<Satellite, NSatellites>& Satellites();
const std::array<ShallowConstituent, NShallowConstituents>& ShallowConstituents();
const std::array<ShallowComponent, NShallowComponents>& ShallowComponents();
// The 146 names: the main constituents, then the shallow-water ones.
const std::array<std::string_view, NConstituents>& ConstituentNames();

// Null value of the 8-byte astronomical fields.
inline constexpr double NullAstro = static_cast<double>(-9.9e15f);

struct TogaObject {
    tidra::InstanceHeader Header;  // users, readers, write-lock flag, read-lock flag
    // Rates of s, h, p, N' and p', cycles per 365 days.
    double DS = NullAstro, DH = NullAstro, DP = NullAstro, DNP = NullAstro, DPP = NullAstro;
    double D1 = NullAstro;   // days from 1899-12-31 12:00 to the start instant
    double HH = NullAstro;   // hours of the start instant within its day
    double TAU = NullAstro;  // mean lunar time, cycles
    double KH = NullAstro;   // start instant, hours (day number x 24)
    // Mean longitudes, cycles: sun, moon, lunar perigee, solar perigee, -node.
    double H = NullAstro, S = NullAstro, P = NullAstro, PP = NullAstro, NP = NullAstro;
    // The gauge's constituents (the first NumberOfNames places are used).
    int NumberOfNames = 0;
    std::array<std::string, NConstituents> Name{};
    std::array<int, NConstituents> Index{};  // 1-based table positions
    std::array<float, NConstituents> GaugeFreq{};
    std::array<float, NConstituents> Coef{};
    std::array<float, NConstituents> Current{};
    std::array<float, NConstituents> Previous{};
    // Every table constituent, by table position (index 0 is position 1).
    std::array<float, NConstituents> V{};
    std::array<float, NConstituents> U{};
    std::array<float, NConstituents> F{};
    std::array<float, NConstituents> FREQ{};
    // The day number and latitude whose arguments V, U, F and FREQ hold.
    bool AstroKnown = false;
    int AstroDay = 0;
    float AstroLatitude = 0.0f;
};
using TogaHandle = TogaObject*;

// Builds the predictor for the gauge's constituents (n names of 5 characters,
// matched with case), or joins the one behind ObjToga. The handles may be the
// same variable.
void ConstructToga(TogaHandle& ObjToga, TogaHandle& TogaID, int n, std::span<const std::string> Names,
                   int* STAT = nullptr);

// The water level at Date: ReferenceLevel plus the n constituents (amplitudes
// and phases in cycles, in the order of the names), the hour of the date less
// TimeOffset hours. Status 1 (level untouched) without a predictor.
void TogaLevel(TogaHandle ObjToga, float& Level, float Latitude, float TimeOffset, float ReferenceLevel, int n,
               std::span<const float> Amplitudes, std::span<const float> Phases, const ModuleTime::DateTime& Date,
               int* STAT = nullptr);

// Speeds, arguments and nodal corrections of every constituent for the start
// instant KH at the latitude (degrees).
void ASTRO(TogaObject& Toga, float Latitude);
// The mean longitudes and their rates from D1.
void MeanLongitudes(TogaObject& Toga);

// A holder gives up its handle; the last one frees the predictor. Status 1
// without a predictor, 12 without users.
void KillToga(TogaHandle& ObjToga, int* STAT = nullptr);
void AssociateToga(TogaHandle ObjToga, TogaHandle& NewObjToga);
void DeassociateAppToga(TogaHandle& ObjToga);

const tidra::LockTexts& TogaLocks();
void Ready(TogaHandle ObjToga, int& ready);
void Write_Lock(TogaHandle ObjToga);
void Write_Unlock(TogaHandle ObjToga);
void Read_Lock(TogaHandle ObjToga);
void Read_Unlock(TogaHandle ObjToga);

}  // namespace ModuleToga
