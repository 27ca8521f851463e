// ModuleLagrangian: the origins of a particle model and what the option
// editor shares with the model run: the origin, property and particle lists,
// the particle data file reader, the emission words, the origin groups, the
// position conversions and the origins' water-quality and oil blocks.
#pragma once

#include "particles/LagrangianRecord.h"

#include <optional>
#include <string>

namespace ModuleLagrangian {

// ---------------------------------------------------------------------------
// Lists.

// A new origin from the template, with empty lists and NextParticID 1.
void AllocateNewOrigin(Origin*& NewOrigin);
// Unlinks Member from the list at Head, kills its oil and water-quality
// instances, deletes its properties and particles and frees it; Member
// becomes null, Count one less (Head null when it reaches 0).
void DeleteOrigin(Origin*& Head, Origin*& Member, int& Count);
void AllocateNewProperty(OriginProperty*& NewProperty);
// Identifies the property by its name in the global property list and
// appends it to the origin; SetStates sets the switches its identifier calls for.
void InsertPropertyToList(LagrangianObject& Me, Origin& NewOrigin, OriginProperty* NewProperty, bool SetStates);
void DeleteProperty(Origin& CurrentOrigin, OriginProperty*& Property);
// A new particle from the template; it takes ParticleID, which goes up by one.
void AllocateNewParticle(Particle*& NewParticle, int nProperties, int& ParticleID);
void InsertParticleToList(Origin& CurrentOrigin, Particle* NewParticle, bool SetConcentrations);
void DeleteParticle(Origin& CurrentOrigin, Particle*& Member);

// How DeleteOrigin ends the sub-models of an origin; set by the code that
// starts them, so that the option editor links no sub-model.
struct SubModelKills {
    void (*KillOil)(Origin& O, int* STAT) = nullptr;
    void (*KillWaterQuality)(Origin& O, int* STAT) = nullptr;
};
void SetSubModelKills(const SubModelKills& Kills);

// ---------------------------------------------------------------------------
// The particle data file.

// What the model run adds to the reader: the checks and constructions that
// need the model's modules. The option editor passes none.
struct OriginModelSteps {
    // Opens a box file into Box; STAT 0 on success.
    void (*StartBox)(LagrangianObject& Me, ModuleBoxDif::BoxDifObject*& Box, const std::string& File, int* STAT) =
        nullptr;
    // Whether the model's water properties hold a property of that name.
    bool (*WaterPropertyExists)(LagrangianObject& Me, const std::string& Name, int* STAT) = nullptr;
    void (*ConstructParticWQM)(LagrangianObject& Me, Origin& NewOrigin, int ClientNumber) = nullptr;
    void (*ConstructParticOil)(LagrangianObject& Me, Origin& NewOrigin, int ClientNumber) = nullptr;
};
// The steps of a model run.
const OriginModelSteps& ModelOriginSteps();

// What the model takes of an origin's values, for the reader and the option
// editor alike: a value it refuses names its keyword and what is accepted.
struct RefusedValue {
    const char* Keyword = "";
    const char* Why = "";   // what is accepted, as the model's stop says it
    float Value = 0.0f;     // the value refused
    bool Integer = false;   // the keyword holds an integer
};
// The first value of the origin's own keywords, in the order the reader
// reads them, that the model stops on; none when it takes them all. Only the
// values that the origin's block holds as the option editor writes it are
// judged (DT_EMIT with its switch, VOLFAC with TVOL200, the thickness of a
// Thickness accident, ...): the others stand at the model's own defaults.
std::optional<RefusedValue> FirstRefusedValue(const Origin& O);
// The first value of the property that the model stops on: T90 of fecal
// coliforms, a concentration below 0 of an amount of matter.
std::optional<RefusedValue> FirstRefusedValue(const OriginProperty& P);

// A depth in metres of an origin that the model takes as one just above the
// bottom of its cell, and the words of its warning (from "DEPTH_METERS").
bool DepthBelowBottom(float Z, float Bottom);
std::string BelowBottomText(float Z, float Bottom, int I, int J);
// The words of the model's stop on an origin whose cell is not a water point,
// outside the grid or on land.
inline constexpr const char* InvalidLocationText = "Invalid Location defined for ";
inline constexpr const char* NotWaterPointText = "Is not a WaterPoint";
// The model's lines on an accident of the Fay method without oil, and on a
// box origin whose INCRP is not above 0 (the origin's name follows the last).
inline constexpr const char* FayWithoutOilLines =
    "The Fay Method can only be used with Oil Accident\nUse ACCIDENT_METHOD : Thickness\nor intialize the oil property";
inline constexpr const char* IncrpNotPositiveText = "INCRP must be positive for Origin : ";
// Why the model refuses a Box origin when the file names no box file.
inline constexpr const char* BoxNeedsBoxFileText =
    "a Box emission needs the box file that PARTIC_BOX names at the top of the file";

// Reads the global keywords and the origin blocks of the open data file
// (ObjEnterData). The model run (Editor false) gives its steps in Model.
void ConstructOrigins(LagrangianObject& Me, bool Editor, const OriginModelSteps* Model = nullptr);
// Allocates OverlayU and OverlayV over Size when OverlayVelocity is on.
void AllocateOverlayVelocity(LagrangianObject& Me);

// The emission words of an origin into its codes, with their checks.
void ConstructEmissionType(LagrangianObject& Me, Origin& NewOrigin, std::string_view EmissionSpatial,
                           std::string_view EmissionTemporal, bool Editor);

// ---------------------------------------------------------------------------
// Groups.

// True when both origins carry the same property names in the same order.
bool SameOriginProperties(const Origin& OriginA, const Origin& OriginB);
// Builds the group table; stops when a group mixes property lists.
void VerifyOriginProperties(LagrangianObject& Me);
// Hands the particles and oil state of the old origins to the origins with
// OLD on of the same name, then deletes the old origins.
void MergeOldWithNewOrigins(LagrangianObject& Me);

// ---------------------------------------------------------------------------
// The final particle file (Files.Final) and the initial one (Files.Initial,
// read into the old origins).
void WriteFinalPartic(LagrangianObject& Me);
void ReadFinalPartic(LagrangianObject& Me);

// ---------------------------------------------------------------------------
// Position conversions over the particle grid and the lent geometry.
// The column spans of a geographic particle grid, from XX_IE.
void ConstructColumnSpans(LagrangianObject& Me);
void PositionXYToCells(const LagrangianObject& Me, Position& P);
void PositionCellsToXY(const LagrangianObject& Me, Position& P);
void PositionCellsToIJ(Position& P);
void PositionZToCellK(const LagrangianObject& Me, Position& P);
void PositionCellKToZ(const LagrangianObject& Me, Position& P);
void PositionCellKToK(Position& P);

// ---------------------------------------------------------------------------
// The water-quality and oil blocks of an origin: the model run starts the
// sub-model, the option editor keeps the lines.
void ConstructParticWQM(LagrangianObject& Me, Origin& NewOrigin, int ClientNumber);
void ReadOriginWaterQualityLines(LagrangianObject& Me, Origin& NewOrigin, int ClientNumber);
void ConstructParticOil(LagrangianObject& Me, Origin& NewOrigin, int ClientNumber);
void ReadOriginOilLines(LagrangianObject& Me, Origin& NewOrigin, int ClientNumber);

// A line of those blocks as the editor keeps it: moved left and blank-padded
// to TextLength characters. A longer line is kept whole, up to the width the
// model reads: cut to TextLength it could lose its value, and the file the
// editor writes back would stop the run or read another number.
std::string SubModelLine(std::string_view text);

}  // namespace ModuleLagrangian
