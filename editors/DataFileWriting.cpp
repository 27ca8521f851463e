#include "editors/DataFileWriting.h"

#include "foundation/EnterDataErrors.h"
#include "foundation/Runtime.h"
#include "platform/FileUnits.h"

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

}  // namespace ModuleDialogTools
