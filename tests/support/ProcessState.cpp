#include "support/ProcessState.h"

#include "foundation/ConsoleInput.h"
#include "foundation/EnterDataErrors.h"
#include "foundation/EnterDataFileList.h"
#include "foundation/GlobalData.h"
#include "foundation/Runtime.h"
#include "platform/FileUnits.h"
#include "platform/ReadContext.h"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

// The state of libraries that only some test programs link: a weak reference
// is null in a program that does not link the library (and so has none of its
// state), and does not pull the library in.
namespace platform {
[[gnu::weak]] void ResetWindowSystem();
[[gnu::weak]] void ResetServiceRecords();
[[gnu::weak]] void DiscardPendingFiles() noexcept;
}  // namespace platform
namespace ModuleModel {
[[gnu::weak]] void ResetModelTree();
[[gnu::weak]] void ResetModelDriver();
}  // namespace ModuleModel
namespace ModuleBottom {
[[gnu::weak]] void ResetProgramState();
}  // namespace ModuleBottom
namespace Usconvco {
[[gnu::weak]] void ResetPackageState();
}  // namespace Usconvco
namespace ModuleGOTM {
[[gnu::weak]] void ResetWaveBreakingWarning();
}  // namespace ModuleGOTM
namespace tidra {
[[gnu::weak]] void ResetCloseRoom() noexcept;
}  // namespace tidra

namespace tidra::test {
namespace fs = std::filesystem;

namespace {
fs::path g_startDirectory;
std::map<std::string, std::string> g_startEnvironment;

std::map<std::string, std::string> Environment() {
    std::map<std::string, std::string> variables;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string text = *entry;
        const auto equals = text.find('=');
        if (equals != std::string::npos) variables[text.substr(0, equals)] = text.substr(equals + 1);
    }
    return variables;
}

// The variables as they were at the start (a case sets VISUAL, TERMINAL, ...).
void RestoreEnvironment() {
    for (const auto& [name, value] : Environment()) {
        auto it = g_startEnvironment.find(name);
        if (it == g_startEnvironment.end())
            unsetenv(name.c_str());
        else if (it->second != value)
            setenv(name.c_str(), it->second.c_str(), 1);
    }
    for (const auto& [name, value] : g_startEnvironment)
        if (!std::getenv(name.c_str())) setenv(name.c_str(), value.c_str(), 1);
}

std::vector<std::function<void()>>& ProgramSteps() {
    static std::vector<std::function<void()>> steps;
    return steps;
}
}  // namespace

bool AddProcessReset(std::function<void()> step) {
    ProgramSteps().push_back(std::move(step));
    return true;
}

void RememberProcessState() {
    std::error_code ec;
    g_startDirectory = fs::current_path(ec);
    g_startEnvironment = Environment();
}

void ResetProcessState() {
    const auto& steps = ProgramSteps();
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) (*it)();
    if (platform::ResetWindowSystem) platform::ResetWindowSystem();
    if (platform::ResetServiceRecords) platform::ResetServiceRecords();
    // A case that held a run's new files and stopped leaves no hold behind.
    if (platform::DiscardPendingFiles) platform::DiscardPendingFiles();
    if (ModuleModel::ResetModelTree) ModuleModel::ResetModelTree();
    if (ModuleModel::ResetModelDriver) ModuleModel::ResetModelDriver();
    if (ModuleBottom::ResetProgramState) ModuleBottom::ResetProgramState();
    if (Usconvco::ResetPackageState) Usconvco::ResetPackageState();
    if (ModuleGOTM::ResetWaveBreakingWarning) ModuleGOTM::ResetWaveBreakingWarning();
    // A case whose write failed leaves the next its room to close files in.
    if (tidra::ResetCloseRoom) tidra::ResetCloseRoom();
    // The logs first: they know their units.
    ModuleEnterData::ResetErrorFiles();
    for (int unit : platform::ConnectedUnits()) platform::CloseUnit(unit);
    platform::ResetReadContext();
    ModuleGlobalData::ResetPropList();
    ModuleEnterData::ResetNomfichPath();
    SetStreams(nullptr, nullptr);
    SetConsoleInput(nullptr);
    SetProcessorTimeSource({});
    SetLocalTimeSource({});
    SetRandomSource({});
    RestoreEnvironment();
    std::error_code ec;
    if (!g_startDirectory.empty()) fs::current_path(g_startDirectory, ec);
}

}  // namespace tidra::test
