// The particle data file as the editor writes it.
#include "editors/DataFileWriting.h"
#include "editors/ParticleEditor.h"
#include "foundation/EnterDataWriters.h"
#include "foundation/GlobalData.h"
#include "foundation/Text.h"

#include <array>

namespace ParticleEditor {

using namespace ModuleLagrangian;
using namespace ModuleEnterData;

namespace {

// Must equal the number that CheckPropertyName gives for this property, since WriteProperty
// decides by it whether T90 is written.
constexpr int FecalColiformsID = 25;

// A box file name the model takes for none.
bool IsBoxFile(const std::string& file) {
    // True for a name worth writing: once trimmed, it is neither blank nor the row of asterisks.
    const std::string name = tidra::Trim(file);
    return !name.empty() && name != "************";
}

// A time the reader takes back: every field given. The model gives an
// emission period's missing end its own begin or end of the run.
bool IsSet(const ModuleTime::DateTime& time) {
    // Either marker in a single field is enough to reject the whole time, so a date that lacks
    // just its seconds is not written.
    for (int k = 0; k < 6; ++k)
        if (time[k] == tidra::NullReal || time[k] == ModuleTime::NullTimeValue) return false;
    return true;
}

void WriteText(int unit, std::string_view key, const std::string& value) {
    WriteDataLineString(unit, key, std::string_view(value));
}

// Puts two values under one keyword; their order is part of the format, so callers must keep it.
void WritePair(int unit, std::string_view key, float first, float second) {
    const std::array<float, 2> values{first, second};
    ModuleDialogTools::WriteKeptRealVector(unit, key, values);
}

// Keywords with a Given flag are written only when it is set, so a value that was not given stays
// absent from the file and is not replaced by whatever the field holds.
void WriteGlobals(int unit, const LagrangianObject& me, const std::string& beachingProbLine) {
    if (me.DT_PARTIC_Given) ModuleDialogTools::WriteKeptReal(unit, "DT_PARTIC", me.DT_Partic);
    if (me.ParticBoxGiven) WriteText(unit, "PARTIC_BOX", me.Files.ParticBox);
    if (me.OUTPUT_TIME_Given) WritePair(unit, "OUTPUT_TIME", me.OutputTimeStart, me.OutputTimeStep);
    // Any type other than 1 is written as 2.
    WriteDataLineInteger(unit, "OUTPUT_CONC", me.OutputConcType == 1 ? 1 : 2);
    // What the loaded file held besides the editor's own fields.
    if (me.MonitorBoxGiven && IsBoxFile(me.Files.MonitorBox)) WriteText(unit, "MONITOR_BOX", me.Files.MonitorBox);
    if (me.State.AssociateBeachProb) {
        WriteDataLineLogical(unit, "ASSOCIATE_BEACH_PROB", true);
        ModuleDialogTools::WriteKeptReal(unit, "BEACHING_LIMIT", me.BeachingLimit);
        ModuleDialogTools::WriteKeptReal(unit, "DEFAULT_BEACHING_PROB", me.DefaultBeachingProb);
        if (IsBoxFile(me.Files.BeachingBox)) WriteText(unit, "BEACHING_BOX_FILENAME", me.Files.BeachingBox);
        // This line is written as it was handed in, keyword included, without being taken apart.
        if (!beachingProbLine.empty()) WriteTextLine(unit, beachingProbLine);
    }
    // Written only when true; a file without the keyword stands for false.
    if (me.OverlayVelocity) WriteDataLineLogical(unit, "OVERLAY_VELOCITY", true);
}

void WriteProperty(int unit, const OriginProperty& p) {
    WriteTextLine(unit, "<<BeginProperty>>");
    WriteText(unit, "NAME", p.Name);
    WriteText(unit, "UNITS", p.Units);
    ModuleDialogTools::WriteKeptReal(unit, "CONCENTRATION", p.Concentration);
    ModuleDialogTools::WriteKeptReal(unit, "MIN_CONCENTRATION", p.MinConcentration);
    if (p.HaveAmbientConcentration) ModuleDialogTools::WriteKeptReal(unit, "AMBIENT_CONC", p.AmbientConcentration);
    int id = 0;
    // T90 goes out only when the name is a known property and its number matches; for other
    // properties the value in p.T90 is dropped.
    if (ModuleGlobalData::CheckPropertyName(tidra::Trim(p.Name), &id) && id == FecalColiformsID)
        ModuleDialogTools::WriteKeptReal(unit, "T90", p.T90);
    if (p.Statistics) {
        WriteDataLineLogical(unit, "STATISTICS", true);
        WriteText(unit, "STATISTICS_FILE", p.StatisticsFile);
    }
    WriteTextLine(unit, "<<EndProperty>>");
}

void WriteLines(int unit, const std::vector<std::string>& lines, std::string_view begin, std::string_view end) {
    // Without lines the begin and end marks are left out too, so the file gets no empty block.
    if (lines.empty()) return;
    WriteTextLine(unit, begin);
    for (const std::string& line : lines) WriteTextLine(unit, line);
    WriteTextLine(unit, end);
}

// Writes one origin block, where the emission choices decide which keywords appear.
// EmissionSpatial 1, 2 and 3 are Point, Accident and Box, EmissionTemporal 1 and 2 are Continuous
// and Instantaneous; another value leaves its keyword out. A continuous point origin, for example,
// gets FLOW, NBR_PARTIC and a position, but neither POINT_VOLUME nor the box keywords.
void WriteOrigin(int unit, const Origin& o) {
    const Movement& m = o.Movement;
    const bool point = o.EmissionSpatial == 1;
    const bool accident = o.EmissionSpatial == 2;
    const bool box = o.EmissionSpatial == 3;
    const bool continuous = o.EmissionTemporal == 1;
    WriteTextLine(unit, "");
    WriteTextLine(unit, "<BeginOrigin>");
    WriteText(unit, "ORIGIN_NAME", o.Name);
    WriteDataLineLogical(unit, "OLD", o.Old);
    WriteDataLineInteger(unit, "GROUP_ID", o.GroupID);
    if (point || accident || box)
        WriteText(unit, "EMISSION_SPATIAL", point ? "Point" : accident ? "Accident" : "Box");
    if (o.EmissionTemporal == 1 || o.EmissionTemporal == 2)
        WriteText(unit, "EMISSION_TEMPORAL", continuous ? "Continuous" : "Instantaneous");
    if (continuous && o.DT_EmitGiven) ModuleDialogTools::WriteKeptReal(unit, "DT_EMIT", o.DT_Emit);
    if (continuous && o.EmissionTimesGiven) {
        // Start and stop are tested separately, so an emission with a known start and an open end
        // still keeps its start.
        if (IsSet(o.StartEmission)) WriteDataLineTime(unit, "START_PARTIC_EMIT", o.StartEmission);
        if (IsSet(o.StopEmission)) WriteDataLineTime(unit, "STOP_PARTIC_EMIT", o.StopEmission);
    }
    if (continuous && point) ModuleDialogTools::WriteKeptReal(unit, "FLOW", o.Flow);
    // Counts as not continuous whatever differs from 1, an unset choice included. A box has
    // neither FLOW nor POINT_VOLUME; its volume goes out as BOXVOLINIC further down.
    if (!continuous && (point || accident)) ModuleDialogTools::WriteKeptReal(unit, "POINT_VOLUME", o.PointVolume);
    if (o.State.VolumeTvol200) {
        ModuleDialogTools::WriteKeptReal(unit, "TVOL200", m.Tvol200);
        WriteDataLineLogical(unit, "SPLIT_PART", m.SplitPart);
        ModuleDialogTools::WriteKeptReal(unit, "VOLFAC", m.VolFac);
        if (m.VolumeIncrease == 1 || m.VolumeIncrease == 2)
            WriteText(unit, "VOLUME_INCREASE", m.VolumeIncrease == 1 ? "Velocity" : "Double");
    }
    if (accident) WriteDataLineInteger(unit, "ACCIDENT_METHOD", o.AccidentMethod);
    WriteDataLineLogical(unit, "FLOAT", m.Float);
    // The reader asks for a thickness of every Thickness accident and of a floating box.
    if ((accident && o.AccidentMethod == 2) || (box && m.Float))
        ModuleDialogTools::WriteKeptReal(unit, "THICKNESS_METERS", m.ThicknessMeters);
    if (m.MovType == 1 || m.MovType == 2) WriteText(unit, "MOVEMENT", m.MovType == 1 ? "SullivanAllen" : "NotRandom");
    // The velocity variances belong to the SullivanAllen movement alone. The vertical pair is
    // written just for Constant turbulence; with Profile only the TURB_V keyword goes out.
    if (m.MovType == 1) {
        ModuleDialogTools::WriteKeptReal(unit, "VARVELHX", m.VarVelHX);
        ModuleDialogTools::WriteKeptReal(unit, "VARVELH", m.VarVelH);
        if (m.TurbV == 1 || m.TurbV == 2) WriteText(unit, "TURB_V", m.TurbV == 1 ? "Constant" : "Profile");
        if (m.TurbV == 1) {
            ModuleDialogTools::WriteKeptReal(unit, "VARVELVX", m.VarVelVX);
            ModuleDialogTools::WriteKeptReal(unit, "VARVELV", m.VarVelV);
        }
    }
    WriteDataLineLogical(unit, "ADVECTION", m.Advection);
    WriteDataLineInteger(unit, "TRAJECTORY_STEPS", m.TrajectorySteps);
    if (m.Float) ModuleDialogTools::WriteKeptReal(unit, "WINDCOEF", m.WindCoef);
    if (o.State.Sedimentation) {
        if (m.SedimentationType == 1) {
            WriteText(unit, "SEDIMENTATION", "Stokes");
            ModuleDialogTools::WriteKeptReal(unit, "D50", m.D50);
        } else if (m.SedimentationType == 2) {
            WriteText(unit, "SEDIMENTATION", "Imposed");
            ModuleDialogTools::WriteKeptReal(unit, "SED_VELOCITY", m.SedVelocity);
        }
        // Written for either kind of sedimentation, and also when the type is neither 1 nor 2, in
        // which case it is the one sedimentation keyword in the block.
        ModuleDialogTools::WriteKeptReal(unit, "MIN_SED_VELOCITY", m.MinSedVelocity);
    }
    if (point || accident) {
        WriteDataLineInteger(unit, "NBR_PARTIC", o.NbrPartic);
        const Position& p = o.Position;
        // A position is kept in the form it was given in, cells or metres, never both. In cells J
        // comes before I, matching the X, Y order of the metres.
        if (p.CellsGiven)
            WritePair(unit, "POSITION_CELLS", p.CellJ, p.CellI);
        else
            WritePair(unit, "POSITION_METERS", p.X, p.Y);
        // A floating origin gets no depth keyword.
        if (!m.Float) {
            if (p.DepthCellsGiven)
                ModuleDialogTools::WriteKeptReal(unit, "DEPTH_CELLS", p.CellK);
            else
                ModuleDialogTools::WriteKeptReal(unit, "DEPTH_METERS", p.Z);
        }
    }
    if (box) {
        WriteDataLineInteger(unit, "INCRP", o.Incrp);
        ModuleDialogTools::WriteKeptReal(unit, "BOXVOLINIC", o.BoxVolInic);
        WriteDataLineInteger(unit, "BOX_NUMBER", o.BoxNumber);
    }
    // Properties are written in list order, each in its own block inside the origin.
    for (const OriginProperty* p = o.FirstProperty; p; p = p->Next) WriteProperty(unit, *p);
    if (o.State.Oil && o.TheoricArea) WriteDataLineLogical(unit, "THEORIC_AREA", true);
    // Light options read from the origin's own lines go back there, before
    // the block, so that they are found first again.
    if (o.WQM.SWExtinctionCoefOutside) ModuleDialogTools::WriteKeptReal(unit, "SW_EXTINCTION_COEF", o.WQM.SWExtinctionCoef);
    if (o.WQM.SWPercentageOutside) ModuleDialogTools::WriteKeptReal(unit, "SW_PERCENTAGE", o.WQM.SWPercentage);
    // The water quality and oil lines go back verbatim, so these blocks are not rebuilt from
    // single fields.
    WriteLines(unit, o.WQM.Lines, "<<BeginWaterQuality>>", "<<EndWaterQuality>>");
    WriteLines(unit, o.Oil.Lines, "<<BeginOil>>", "<<EndOil>>");
    WriteTextLine(unit, "<EndOrigin>");
}

}  // namespace

void WriteLagrangianDataFile(const LagrangianObject& object, const std::string& path,
                             const std::string& beachingProbLine) {
    // The path loses its trailing blanks before it is opened. WriteDataFile supplies the unit to
    // the function given here, which writes the global keywords first and then the origins in list
    // order.
    ModuleDialogTools::WriteDataFile(tidra::TrimRight(path), [&](int unit) {
        WriteGlobals(unit, object, beachingProbLine);
        for (const Origin* o = object.FirstOrigin; o; o = o->Next) WriteOrigin(unit, *o);
    });
}

void WriteLagrangianDataFile() {
    const LagrangianDialogState* state = CurrentLagrangianState();
    // Without an open editor state or a working object nothing is written, and the caller is not
    // told.
    if (!state || !state->WorkingObject) return;
    WriteLagrangianDataFile(*state->WorkingObject, state->FileName, state->BeachingProbLine);
}

}  // namespace ParticleEditor
