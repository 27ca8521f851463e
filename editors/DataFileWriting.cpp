/*
 * Replaces data files by way of a scratch file and writes reals so that they keep their value.
 * WriteDataFile lends the caller's function an open unit, and that function puts its lines there.
 * WriteKeptReal and WriteKeptRealVector serve such functions: they test the usual text with
 * ReadsBackAs and turn to the shortest text when it would change the number.
 */
#include "editors/DataFileWriting.h"

#include "foundation/EnterDataErrors.h"
#include "foundation/EnterDataReader.h"
#include "foundation/EnterDataWriters.h"
#include "foundation/Format.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "platform/FileUnits.h"
#include "platform/NotepadText.h"

#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <span>

namespace ModuleDialogTools {

void WriteDataFile(const std::string& path, const std::function<void(int unit)>& write) {
    const std::string failure = "Cant write file " + path;
    // The lines are written to a scratch file first and then into the data
    // file as a whole, in place (its links, owner and mode stay): a full disk
    // or a failed line leaves the file as it was, never cut.
    const char* tmp = std::getenv("TMPDIR");
    std::string scratch = std::string(tmp && *tmp ? tmp : "/tmp") + "/tidra-edit-XXXXXX";
    // Fills in the X's within scratch itself, so scratch holds the real name from here on. The
    // descriptor is not needed, as the unit opens the file by name.
    const int fd = ::mkstemp(scratch.data());
    if (fd < 0) tidra::Stop(failure);
    ::close(fd);
    // Removes the scratch file on every way out, a stop included.
    tidra::ScopeExit forget([&] { ::unlink(scratch.c_str()); });
    int unit = 0;
    int stat = 0;
    ModuleEnterData::UnitsManager(unit, 1, &stat);
    if (stat != 0) tidra::Stop(failure);
    if (!platform::OpenUnit(unit, scratch, platform::FileStatus::Replace, platform::FileAction::Write)) {
        ModuleEnterData::UnitsManager(unit, 0, &stat);
        tidra::Stop(failure);
    }
    try {
        write(unit);
    } catch (const tidra::StopError&) {
        platform::CloseUnit(unit);
        tidra::Stop(failure);
    }
    // The unit is given back before the scratch file is read, so that the lines written on it are
    // complete there.
    ModuleEnterData::UnitsManager(unit, 0, &stat);
    std::string bytes;
    if (stat != 0 || !platform::ReadWholeFile(scratch, bytes)) tidra::Stop(failure);
    if (platform::WriteFileInPlace(platform::NativePath(path), bytes)) tidra::Stop(failure);
}

// The comparison is exact, so a NaN never passes.
bool ReadsBackAs(std::string_view text, float value) {
    float back = 0.0f;
    return ModuleEnterData::ReadFreeFormat(tidra::Trim(std::string(text)), std::span<float>(&back, 1)) &&
           back == value;
}

void WriteKeptReal(int unit, std::string_view key, float value, std::optional<std::string_view> format) {
    const std::string text = format ? tidra::FormatEdit(*format, value) : ModuleEnterData::FormatRealByMagnitude(value);
    // Values that are not finite go to the usual writer untested. With three decimals 1.23456
    // becomes 1.235, which reads back as another number, so the line gets 1.23456 instead.
    if (!std::isfinite(value) || ReadsBackAs(text, value))
        return ModuleEnterData::WriteDataLineReal(unit, key, value, format);
    ModuleEnterData::WriteDataLineString(unit, key, std::string_view(tidra::ShortestReal4(value)));
}

void WriteKeptRealVector(int unit, std::string_view key, std::span<const float> values) {
    bool kept = true;
    // One value that fails moves the whole vector to shortest texts.
    for (float v : values) kept = kept && ReadsBackAs(ModuleEnterData::FormatRealByMagnitude(v), v);
    if (kept) return ModuleEnterData::WriteDataLineRealVector(unit, key, values);
    std::string text;
    for (float v : values) text.append(" ").append(tidra::ShortestReal4(v));
    ModuleEnterData::WriteDataLineString(unit, key, std::string_view(text));
}

}  // namespace ModuleDialogTools
