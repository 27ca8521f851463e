// The hydrodynamic options editor: the HYDRODYNAMIC_DIALOG tab dialog over one
// run's hydrodynamic data file, with its Numerical Options, Boundary
// Conditions and Output pages.
#pragma once

#include "editors/DischargesEditor.h"
#include "editors/HydrodynamicFile.h"
#include "platform/Window.h"

#include <string>

namespace HydrodynamicEditor {

enum HydrodynamicControl { IDC_HYDRODYNAMIC_TABS = 1011 };

inline constexpr const char* WindContinuousText =
    "WIND 2 cannot be used with \"Continous\": uncheck one of them";
inline constexpr const char* TooManyPointsText = "At most 1000 time-series points are allowed";

// Where a time series' points come from, said when the simulation defines none:
// its points file, one "<BeginPoint>" ... "<EndPoint>" block a point.
std::string NoDefinedPointsText(const std::string& pointsFile);
// Said on OK when Time Series is ticked and no point is listed (OK saves so).
std::string NoSeriesPointText(const std::string& pointsFile);

// The files of the run that the editor checks its options against; a file
// not given, missing or unreadable leaves its check undone.
struct HydrodynamicRunFiles {
    std::string ModelFile{};     // the run's model data file: its start and end
    std::string GeometryFile{};  // the run's geometry data file: its layers
    std::string Bathymetry{};    // the simulation's bathymetry: its grid and water cells
};

// Why the model stops on a time-series point of the run (what it says of
// the point, and why in the run's files); empty when it takes the point, or
// when the run's files do not tell.
std::string TimeSeriePointRefusal(const TimeSeriePoint& point, const DischargesEditor::DischargeCellBounds& run);

// Edits the data file (the editor defaults when it is missing or cannot be
// opened). A file the option reader rejects stops before the dialog opens. On
// OK the file is rewritten; a file that cannot be written is reported and the
// dialog stays open. Cancel writes nothing. With the run's files, a time-series
// point takes a layer of the run's geometry, a point the model stops on is
// refused when it is added and on OK, and an HDF Output whose first
// instant lies after the run's end is said when the file is saved (it is
// saved so: the model warns of it and writes no hydrodynamic results).
void HydrodynamicDialog(platform::HINSTANCE instance, platform::HWND parent, const std::string& dataFile,
                        const std::string& pointsFile, const HydrodynamicRunFiles& run = {});

// What the editor says of a first instant of the HDF Output after the run's
// end (the model's own words); empty when it is not after the end, or when
// the model file gives no run to check it against.
std::string FirstInstantAfterEndText(int firstInstant, int interval, const std::string& modelFile);

platform::INT_PTR HydrodynamicDlgProc(platform::HWND dialog, platform::UINT message, platform::WPARAM wParam,
                                      platform::LPARAM lParam);
platform::INT_PTR HydrodynamicNumericalOptionsPageProc(platform::HWND page, platform::UINT message,
                                                       platform::WPARAM wParam, platform::LPARAM lParam);
platform::INT_PTR HydrodynamicBoundaryConditionsPageProc(platform::HWND page, platform::UINT message,
                                                         platform::WPARAM wParam, platform::LPARAM lParam);
platform::INT_PTR HydrodynamicOutputPageProc(platform::HWND page, platform::UINT message, platform::WPARAM wParam,
                                             platform::LPARAM lParam);
void SaveHydrodynamicNumericalPage(platform::HWND page);
void SaveHydrodynamicBoundaryPage(platform::HWND page);
void SaveHydrodynamicOutputPage(platform::HWND page);
void EnableInitialElevation(platform::HWND page);
// Asks for a relaxation coefficient file; a chosen name is shown in control
// 1026 (no keyword is written from it).
void GetRelaxationFileName(platform::HWND page, std::string& path, int& confirmed);
void EnableHydrodynamicOutputControls(platform::HWND page);
void AddTimeSeriePoint(platform::HWND page);
void DeleteTimeSeriePoints(platform::HWND page);
platform::INT_PTR HydrodynamicPointListDlgProc(platform::HWND dialog, platform::UINT message,
                                               platform::WPARAM wParam, platform::LPARAM lParam);
platform::INT_PTR HydrodynamicPointKDlgProc(platform::HWND dialog, platform::UINT message, platform::WPARAM wParam,
                                            platform::LPARAM lParam);

}  // namespace HydrodynamicEditor
