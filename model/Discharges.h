// ModuleDischarges: the point discharges of a model. Each discharge has a grid
// cell, a water flow (constant, from a time series or over a weir), optional
// outflow velocities and a list of water properties with their
// concentrations. The discharges data file is read into a list of records;
// the accessors hand out the values at a given time.
#pragma once

#include "foundation/Arrays.h"
#include "foundation/EnterDataInstance.h"
#include "foundation/Instance.h"
#include "foundation/Text.h"
#include "foundation/Time.h"
#include "grid/Bathymetry.h"
#include "time/TimeSerie.h"

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ModuleDischarges {

// Width of names, descriptions, units and paths.
inline constexpr std::size_t TextLength = 128;
// Integer marker of the record templates.
inline constexpr int NullInteger = -9999999;

// Status codes of the module besides the shared ones.
inline constexpr int CODE_15_ = 15;
inline constexpr int NAME_ID_MISMATCH_ERR_ = 17;
inline constexpr int NOT_FOUND_ERR_ = 18;

// Modes of Construct_DischargeList: the model opens the time series; any
// other mode (the editor passes 2) does not.
inline constexpr int ModelMode = 1;
inline constexpr int EditorMode = 2;

struct DischargeProperty {
    int ID = NullInteger;
    std::string Name = tidra::Blanks(TextLength);
    std::string Description = tidra::Blanks(TextLength);
    std::string Units = tidra::Blanks(TextLength);
    bool FromSeries = false;
    bool CONSTANT_CONC = false;
    int TIME_SERIE_COLUMN = 0;
    float DEFAULTVALUE = tidra::NullReal;
    // The line of the data file that begins its block, from 1 (0: none read).
    int BlockLine = 0;
    DischargeProperty* Next = nullptr;
    DischargeProperty* Previous = nullptr;
};

struct Discharge {
    int ID = NullInteger;
    std::string Name = tidra::Blanks(TextLength);
    std::string Description = tidra::Blanks(TextLength);
    std::array<int, 3> GEOGRAFIC_X{NullInteger, NullInteger, NullInteger};
    std::array<int, 3> GEOGRAFIC_Y{NullInteger, NullInteger, NullInteger};
    float PORTUGUESE_MILITAR_X = tidra::NullReal;
    float PORTUGUESE_MILITAR_Y = tidra::NullReal;
    float UTM_X = tidra::NullReal;
    float UTM_Y = tidra::NullReal;
    float DISCHARGE_DEPTH = tidra::NullReal;
    int I_CELL = NullInteger;
    int J_CELL = NullInteger;
    int K_CELL = NullInteger;
    bool ALTERNATIVE_LOCATIONS = false;
    int NumberOfProperties = NullInteger;
    bool DEPTHBYGRID = false;
    std::string DATA_BASE_FILE = tidra::Blanks(TextLength);
    bool UseDataBase = false;
    ModuleTimeSerie::TimeSerieHandle TimeSerie = nullptr;
    bool FlowFromSeries = false;
    int FLOW_COLUMN = 0;
    float DEFAULT_FLOW_VALUE = tidra::NullReal;
    bool UFromSeries = false;
    bool VFromSeries = false;
    int U_COLUMN = 0;
    int V_COLUMN = 0;
    float DefaultU = tidra::NullReal;
    float DefaultV = tidra::NullReal;
    bool FLOW_OVER = false;
    float WEIR_LENGTH = 0.0f;
    float WEIR_COEF = 0.0f;
    float CREST_HEIGTH = 0.0f;
    DischargeProperty* FirstProperty = nullptr;
    DischargeProperty* LastProperty = nullptr;
    // The line of the data file that begins its block, from 1 (0: none read).
    int BlockLine = 0;
    Discharge* Next = nullptr;
    Discharge* Previous = nullptr;
};

struct DischargesRecord {
    ModuleEnterData::EnterDataHandle ObjEnterData = nullptr;
    ModuleBathymetry::BathymetryHandle ObjBathymetry = nullptr;
    ModuleTime::ComputeTimeHandle ObjTime = nullptr;
    tidra::InstanceHeader Header;  // users, readers, write-lock flag, read-lock flag
    std::string DataFile = tidra::Blanks(TextLength);
    int NumberOfDischarges = NullInteger;
    Discharge* FirstDischarge = nullptr;
    Discharge* LastDischarge = nullptr;
};
using DischargesHandle = DischargesRecord*;
using WaterPointsView = tidra::Array3DView<const int>;

// ---------------------------------------------------------------------------
// Construction and the data file.

// Joins the object behind ObjDischarges (NewObjDischarges receives it, one
// user more), or builds one from the file named by "DISCHARG" in the file-name
// list into both handles. The two handles may be the same variable.
void Construct_Discharges(DischargesHandle& ObjDischarges, DischargesHandle& NewObjDischarges,
                          ModuleTime::ComputeTimeHandle ObjTime, ModuleBathymetry::BathymetryHandle ObjBathymetry,
                          int* STAT = nullptr);
// Reads every block between the markers into the list of the record, whose
// ObjEnterData holds an open reader. Mode 1 opens the time series of the
// discharges; any other mode opens none (the record needs no clock then).
void Construct_DischargeList(DischargesRecord& Discharges, std::string_view BlockBegin, std::string_view BlockEnd,
                             int Mode);
void Read_Discharges_Data_File_Name(DischargesRecord& Discharges);

// Readers of the current discharge block.
void Construct_Discharge(DischargesRecord& Discharges, Discharge& NewDischarge, int ID);
void ConstDischargeLoc(DischargesRecord& Discharges, Discharge& NewDischarge);
void Read_DataBaseFile(DischargesRecord& Discharges, Discharge& NewDischarge, int Mode);
void Construct_FlowValues(DischargesRecord& Discharges, Discharge& NewDischarge);
void Construct_VelocityValues(DischargesRecord& Discharges, Discharge& NewDischarge);
void Construct_PropertyList(DischargesRecord& Discharges, Discharge& NewDischarge, int ClientNumber);
void Construct_Property_ID(DischargesRecord& Discharges, DischargeProperty& NewProperty);
void Construct_PropertyValues(DischargesRecord& Discharges, Discharge& NewDischarge, DischargeProperty& NewProperty);

// One record from the current block (inner block), not linked.
void Construct_OneDischarge(DischargesRecord& Discharges, Discharge*& NewDischarge, int ID, int ClientNumber,
                            int Mode);
void Construct_OneProperty(DischargesRecord& Discharges, Discharge& NewDischarge, DischargeProperty*& NewProperty);
// Appends a record (the list takes it over) and counts it.
void Add_Discharge(DischargesRecord& Discharges, Discharge* NewDischarge);
void Add_Property(Discharge& NewDischarge, DischargeProperty* NewProperty);

void PrintDischargesSummary(const DischargesRecord& Discharges);

// Names the discharges whose cells the model cannot take, once the grid's
// water points and layers are known: a layer outside KLB..KUB stops (as a
// row or column outside the grid stops at construction), a land cell is a
// warning in the message log and on the console and the run goes on. A
// discharge with ALTERNATIVE_LOCATIONS walks to water and is not named.
void CheckDischargeCells(DischargesHandle ObjDischarges, const WaterPointsView& WaterPoints3D, int KLB, int KUB);

// A water property of the run, as the discharges give it.
struct RunProperty {
    std::string_view Name;
    bool Discharged = false;  // its DISCHARGES is on: the discharges bring it
};
// Warns, once the run's water properties (from PropertiesFile) are known, of
// what the discharges would bring them without a word: a discharge that can
// bring water and has no property block for a discharged property brings it
// at 0, and a property block for a property that the run does not have or
// does not discharge is not taken. Each warning names the discharge's block
// by its line and the data file.
void CheckDischargeProperties(DischargesHandle ObjDischarges, std::span<const RunProperty> Properties,
                              std::string_view PropertiesFile);
// What those warnings say of a discharge property of the name given (trimmed)
// that the run does not take: "<name>, which ...: the run does not take it";
// empty when the run takes it.
std::string PropertyNotTaken(std::string_view Name, std::span<const RunProperty> Properties,
                             std::string_view PropertiesFile);
// What they say of a discharge that can bring water and gives the properties
// named (trimmed): "has no property block for <names>: its water brings ... at
// 0"; empty when it gives every property the run discharges.
std::string PropertyBlocksMissing(std::span<const std::string> Given, std::span<const RunProperty> Properties);

// ---------------------------------------------------------------------------
// Accessors: only on an idle or read-locked object (otherwise the Ready code
// and nothing done), under a read lock; status 0.

void GetDischargesNumber(DischargesHandle ObjDischarges, int& NumberOfDischarges, int* STAT = nullptr);
// The discharge's cell; given the caller's water points, a dry cell of a
// discharge with ALTERNATIVE_LOCATIONS gives the end of a walk towards deeper
// water instead.
void GetDischargesGridLocalization(DischargesHandle ObjDischarges, int DischargeIDNumber, int& Igrid, int& JGrid,
                                   int& KGrid, const WaterPointsView* WaterPoints3D = nullptr, int* STAT = nullptr);
// SurfaceElevation is the water level at the discharge, in the reference of CREST_HEIGTH.
void GetDischargeWaterFlow(DischargesHandle ObjDischarges, const ModuleTime::DateTime& TimeX, int DischargeIDNumber,
                           float SurfaceElevation, float& Flow, int* STAT = nullptr);
void GetDischargeFlowVelocity(DischargesHandle ObjDischarges, const ModuleTime::DateTime& TimeX,
                              int DischargeIDNumber, float* VelocityU = nullptr, float* VelocityV = nullptr,
                              int* STAT = nullptr);
// Status 18 (output unchanged) when the discharge carries no such property.
void GetDischargeConcentration(DischargesHandle ObjDischarges, const ModuleTime::DateTime& TimeX,
                               int DischargeIDNumber, float& Concentration,
                               std::optional<int> PropertyIDNumber = std::nullopt,
                               std::optional<std::string_view> PropertyName = std::nullopt, int* STAT = nullptr);

// Searches: status 0 found, 18 not found; a name and a number that disagree stop.
void Search_Discharge(const DischargesRecord& Discharges, Discharge*& DischargeX, int& STAT,
                      std::optional<std::string_view> DischargeName = std::nullopt,
                      std::optional<int> DischargeIDNumber = std::nullopt);
void Search_Property(const Discharge& DischargeX, DischargeProperty*& PropertyX, int& STAT,
                     std::optional<std::string_view> PropertyName = std::nullopt,
                     std::optional<int> PropertyIDNumber = std::nullopt);

// Linear interpolation between two instants (the later value when they coincide).
float InterpolateValueInTime(const ModuleTime::DateTime& ActualTime, const ModuleTime::DateTime& Time1, float Value1,
                             const ModuleTime::DateTime& Time2, float Value2);

// -99, 0, 1, 2, 12, 9, 7, 8, 15 and 18 in this order.
void GetDischargeStatusCodes(int* UNDEFINED_ERR = nullptr, int* SUCCESS = nullptr, int* NOT_CONSTRUCTED = nullptr,
                             int* CODE_2 = nullptr, int* NO_USERS = nullptr, int* IDLE = nullptr,
                             int* READ_LOCKED = nullptr, int* WRITE_LOCKED = nullptr, int* CODE_15 = nullptr,
                             int* NOT_FOUND = nullptr);
void GetDischargesStatus(DischargesHandle ObjDischarges, bool* Exists = nullptr, bool* ReadLocked = nullptr,
                         bool* WriteLocked = nullptr);

// ---------------------------------------------------------------------------
// Holders and removal.

// One user less; the last destroys the object. Status 0, 1 without object, 12 without users.
void Kill_Discharges(DischargesHandle& ObjDischarges, int* STAT = nullptr);
// Unlinks and frees one discharge of the record's list; DischargeX is cleared.
void RemoveDischarge(DischargesRecord& Discharges, Discharge*& DischargeX);
void AssociateDischarges(DischargesHandle ObjDischarges, DischargesHandle& NewObjDischarges, int* STAT = nullptr);
void DeassociateAppDischarges(DischargesHandle& ObjDischarges);

// ---------------------------------------------------------------------------
// Status and locks.
const tidra::LockTexts& DischargesLocks();
void Ready(DischargesHandle ObjDischarges, int& ready);
void Write_Lock(DischargesHandle ObjDischarges);
void Write_Unlock(DischargesHandle ObjDischarges);
void Read_Lock(DischargesHandle ObjDischarges);
void Read_Unlock(DischargesHandle ObjDischarges);

}  // namespace ModuleDischarges
