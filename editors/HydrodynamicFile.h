// The hydrodynamic data file as the program writes it: the editor state it is
// written from, its loading from a file or the editor defaults, the writer and
// the copy that Insert Run makes.
#pragma once

#include "hydrodynamics/Hydrodynamic.h"
#include "platform/WindowTypes.h"

#include <array>
#include <memory>
#include <string>

namespace HydrodynamicEditor {

inline constexpr int MaxTimeSeriePoints = 1000;

struct TimeSeriePoint {
    int I = 0, J = 0, K = 0;
};

// One open hydrodynamic editor or one copy; one at a time.
struct HydrodynamicDialogState {
    std::unique_ptr<ModuleHydrodynamic::HydrodynamicObject> WorkingObject;
    std::string FileName = std::string(256, ' ');
    std::string PointsFile = std::string(256, ' ');
    platform::HINSTANCE Instance = nullptr;
    int PickedI = 0, PickedJ = 0, PickedK = 0;
    int PointCount = 0;
    int SeriesInterval = 0;  // stays 0 when the file gives no DT_OUTPUT_TIME
    std::array<TimeSeriePoint, MaxTimeSeriePoints> Points{};
};

// The state of the editor or copy in progress; none outside them.
HydrodynamicDialogState* CurrentHydrodynamicState();

// Creates the state for the file and fills it: from the file when it exists
// and opens as a keyword file, else from the editor defaults. The state is
// cleared again when the returned owner ends. A stop of the option reader
// frees what the load took.
class HydrodynamicStateScope {
public:
    explicit HydrodynamicStateScope(const std::string& fileName);
    ~HydrodynamicStateScope();
    HydrodynamicStateScope(const HydrodynamicStateScope&) = delete;
    HydrodynamicStateScope& operator=(const HydrodynamicStateScope&) = delete;
    HydrodynamicDialogState& State() { return *state_; }
    // Reads the file into the state (defaults when it cannot be opened).
    void Load();

private:
    std::unique_ptr<HydrodynamicDialogState> state_;
};

void SetHydrodynamicDefaults(ModuleHydrodynamic::HydrodynamicObject& WorkingObject);
void ReadHydrodynamicTimeSeriePoints();
// Writes the current state to its FileName; stops with "Cant write file
// <path>" when it cannot, and refuses an initial elevation that "(f8.3)"
// cannot show.
void WriteHydrodynamicDataFile();
// Writes target from source, CONTINUOUS on for ChildFlag 1; nothing when the
// source does not exist. A stop of the reader or the writer leaves the target
// unwritten. A child copy with WIND 2 is written and the conflict shown over Owner.
void CopyHydrodynamicDataFile(const std::string& Source, const std::string& Target, int ChildFlag,
                              platform::HWND Owner = nullptr);

}  // namespace HydrodynamicEditor
