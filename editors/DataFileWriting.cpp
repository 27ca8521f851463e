#include "editors/DataFileWriting.h"

#include "foundation/EnterDataErrors.h"
#include "foundation/EnterDataReader.h"
#include "foundation/EnterDataWriters.h"
#include "foundation/Format.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "platform/FileUnits.h"

#include <cmath>
#include <span>

namespace ModuleDialogTools {

void WriteDataFile(const std::string& path, const std::function<void(int unit)>& write) {
    const std::string failure = "Cant write file " + path;
    int unit = 0;
    int stat = 0;
    ModuleEnterData::UnitsManager(unit, 1, &stat);
    if (stat != 0) tidra::Stop(failure);
    if (!platform::OpenUnit(unit, path, platform::FileStatus::Replace, platform::FileAction::Write)) tidra::Stop(failure);
    try {
        write(unit);
    } catch (const tidra::StopError&) {
        platform::CloseUnit(unit);
        tidra::Stop(failure);
    }
    ModuleEnterData::UnitsManager(unit, 0, &stat);
    if (stat != 0) tidra::Stop(failure);
}

bool ReadsBackAs(std::string_view text, float value) {
    float back = 0.0f;
    return ModuleEnterData::ReadFreeFormat(tidra::Trim(std::string(text)), std::span<float>(&back, 1)) &&
           back == value;
}

void WriteKeptReal(int unit, std::string_view key, float value, std::optional<std::string_view> format) {
    const std::string text = format ? tidra::FormatEdit(*format, value) : ModuleEnterData::FormatRealByMagnitude(value);
    if (!std::isfinite(value) || ReadsBackAs(text, value))
        return ModuleEnterData::WriteDataLineReal(unit, key, value, format);
    ModuleEnterData::WriteDataLineString(unit, key, std::string_view(tidra::ShortestReal4(value)));
}

void WriteKeptRealVector(int unit, std::string_view key, std::span<const float> values) {
    bool kept = true;
    for (float v : values) kept = kept && ReadsBackAs(ModuleEnterData::FormatRealByMagnitude(v), v);
    if (kept) return ModuleEnterData::WriteDataLineRealVector(unit, key, values);
    std::string text;
    for (float v : values) text.append(" ").append(tidra::ShortestReal4(v));
    ModuleEnterData::WriteDataLineString(unit, key, std::string_view(text));
}

}  // namespace ModuleDialogTools
