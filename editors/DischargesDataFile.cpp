// The discharges data file as the editor writes it.
#include "editors/DataFileWriting.h"
#include "editors/DischargesEditor.h"
#include "editors/ModuleDialogTools.h"
#include "foundation/EnterDataWriters.h"
#include "foundation/Format.h"
#include "foundation/Instance.h"
#include "foundation/Text.h"

#include <cmath>

namespace DischargesEditor {

using namespace ModuleDischarges;
using namespace ModuleEnterData;

namespace {

bool IsSet(float value) { return value != tidra::NullReal; }

bool IsSet(int value) { return value != tidra::NullInt && value != NullInteger; }

bool IsSet(const std::array<int, 3>& values) {
    for (int v : values)
        if (IsSet(v)) return true;
    return false;
}

void WriteReal(int unit, std::string_view key, float value) {
    ModuleDialogTools::WriteKeptReal(unit, key, value, DischargeRealFormat(value));
}

std::string RealText(float value) { return tidra::Trim(tidra::FormatEdit(DischargeRealFormat(value), value)); }

void WriteDischarge(int unit, const Discharge& d) {
    for (int n = 0; n < 3; ++n) WriteTextLine(unit, "");
    WriteTextLine(unit, "<begindischarge>");
    WriteDataLineString(unit, "NAME", std::string_view(d.Name));
    WriteDataLineString(unit, "DESCRIPTION", std::string_view(d.Description));
    WriteDataLineInteger(unit, "I_CELL", d.I_CELL);
    WriteDataLineInteger(unit, "J_CELL", d.J_CELL);
    WriteDataLineLogical(unit, "DEPTHBYGRID", d.DEPTHBYGRID);
    WriteDataLineInteger(unit, "K_CELL", d.K_CELL);
    // What a loaded discharge carried besides the editor's own fields.
    if (IsSet(d.UTM_X)) WriteReal(unit, "UTM_X", d.UTM_X);
    if (IsSet(d.UTM_Y)) WriteReal(unit, "UTM_Y", d.UTM_Y);
    if (IsSet(d.GEOGRAFIC_X)) WriteDataLineIntegerVector(unit, "GEOGRAFIC_X", d.GEOGRAFIC_X);
    if (IsSet(d.GEOGRAFIC_Y)) WriteDataLineIntegerVector(unit, "GEOGRAFIC_Y", d.GEOGRAFIC_Y);
    if (IsSet(d.PORTUGUESE_MILITAR_X)) WriteReal(unit, "PORTUGUESE_MILITAR_X", d.PORTUGUESE_MILITAR_X);
    if (IsSet(d.PORTUGUESE_MILITAR_Y)) WriteReal(unit, "PORTUGUESE_MILITAR_Y", d.PORTUGUESE_MILITAR_Y);
    if (IsSet(d.DISCHARGE_DEPTH) && (!d.DEPTHBYGRID || d.DISCHARGE_DEPTH != 0.0f))
        WriteReal(unit, "DISCHARGE_DEPTH", d.DISCHARGE_DEPTH);
    WriteDataLineLogical(unit, "ALTERNATIVE_LOCATIONS", d.ALTERNATIVE_LOCATIONS);
    if (d.UseDataBase) {
        WriteDataLineString(unit, "DATA_BASE_FILE", std::string_view(d.DATA_BASE_FILE));
        if (d.FlowFromSeries) WriteDataLineInteger(unit, "FLOW_COLUMN", d.FLOW_COLUMN);
        if (d.UFromSeries) WriteDataLineInteger(unit, "U_COLUMN", d.U_COLUMN);
        if (d.VFromSeries) WriteDataLineInteger(unit, "V_COLUMN", d.V_COLUMN);
    }
    // The model takes the default flow whenever no flow column is read.
    if (!d.UseDataBase || !d.FlowFromSeries) WriteReal(unit, "DEFAULT_FLOW_VALUE", d.DEFAULT_FLOW_VALUE);
    if (d.FLOW_OVER) {
        WriteDataLineLogical(unit, "FLOW_OVER", true);
        WriteReal(unit, "WEIR_LENGTH", d.WEIR_LENGTH);
        WriteReal(unit, "WEIR_COEF", d.WEIR_COEF);
        WriteReal(unit, "CREST_HEIGTH", d.CREST_HEIGTH);
    }
    if (IsSet(d.DefaultU) && IsSet(d.DefaultV) && (d.DefaultU != 0.0f || d.DefaultV != 0.0f))
        WriteDataLineString(unit, "DEFAULT_VELOCITY_VALUE",
                            std::string_view(RealText(d.DefaultU) + " " + RealText(d.DefaultV)));
    for (const DischargeProperty* p = d.FirstProperty; p; p = p->Next) {
        WriteTextLine(unit, "");
        WriteTextLine(unit, "<<beginproperty>>");
        WriteDataLineString(unit, "NAME", std::string_view(p->Name));
        WriteDataLineString(unit, "UNITS", std::string_view(p->Units));
        WriteDataLineString(unit, "DESCRIPTION", std::string_view(p->Description));
        WriteDataLineLogical(unit, "CONSTANT_CONC", p->CONSTANT_CONC);
        // The model reads the column whenever it is present and the default
        // value whenever no column is. A variable property whose file gave no
        // column holds the reader's missing value: written, it would read
        // back as a column.
        if (p->CONSTANT_CONC || !p->FromSeries) WriteReal(unit, "DEFAULTVALUE", p->DEFAULTVALUE);
        if (p->FromSeries || (!p->CONSTANT_CONC && IsSet(p->TIME_SERIE_COLUMN)))
            WriteDataLineInteger(unit, "TIME_SERIE_COLUMN", p->TIME_SERIE_COLUMN);
        WriteTextLine(unit, "<<endproperty>>");
        WriteTextLine(unit, "");
    }
    WriteTextLine(unit, "<enddischarge>");
}

}  // namespace

std::string DischargeRealFormat(float value) { return ModuleDialogTools::FittingFixedFormat(value, 10, 4); }

void WriteDischargesDataFile(const DischargesRecord& record, const std::string& path) {
    ModuleDialogTools::WriteDataFile(tidra::TrimRight(path), [&](int unit) {
        WriteTextLine(unit, " Discharges data file. DO NOT EDIT");
        for (const Discharge* d = record.FirstDischarge; d; d = d->Next) WriteDischarge(unit, *d);
    });
}

void WriteDischargesDataFile() {
    const DischargesDialogState* state = CurrentDischargesState();
    if (!state || !state->WorkingObject) return;
    WriteDischargesDataFile(*state->WorkingObject, state->FileName);
}

}  // namespace DischargesEditor
