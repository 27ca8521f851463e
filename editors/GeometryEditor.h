// The geometry options editor: the domain list of a run's geometry data file
// over a private working copy of the geometry object, the writer of that file
// and its copy for a new run.
#pragma once

#include "editors/ModuleDialogTools.h"
#include "geometry/Geometry.h"
#include "platform/WindowTypes.h"

#include <string>

namespace GeometryEditor {

// The one geometry editor (or copy) in progress.
struct GeometryDialogState {
    ModuleGeometry::GeometryHandle WorkingObject = nullptr;  // owned
    std::string Unused = std::string(256, ' ');
    ModuleGeometry::DomainRecord* CurrentDomain = nullptr;
    ModuleDialogTools::ToolTipFields ToolTips;
};

GeometryDialogState* CurrentGeometryState();

enum GeometryListControl {
    IDC_DOMAIN_LIST = 1010, IDC_ADD_DOMAIN = 1032, IDC_MODIFY_DOMAIN = 1034, IDC_CLEAR_DOMAIN = 1033,
    IDC_CLEAR_ALL_DOMAINS = 1031, IDC_MINIMUM_DEPTH = 1035
};

enum GeometryDomainControl {
    IDC_SIGMA = 1003, IDC_CARTESIAN = 1002, IDC_LAGRANGIAN = 1004, IDC_FIXED = 1005, IDC_LAYERS = 1015,
    IDC_LAYER_LIST = 1020, IDC_DOMAIN_DEPTH = 1017, IDC_TOTAL_THICKNESS = 1019, IDC_ADVANCED = 1006
};
enum GeometryAdvancedControl {
    IDC_TOLERANCE_DEPTH = 1021, IDC_MIN_INITIAL_THICKNESS = 1022, IDC_GRID_MOVEMENT_DUMP = 1025,
    IDC_MIN_EVOLVE_THICKNESS = 1026, IDC_INIT_SIGMA = 1023, IDC_INIT_CARTESIAN = 1024, IDC_NEW_LAYER = 1037
};

inline constexpr const char* ReadFailureCaption = "Read Domain File Failure";
inline constexpr const char* LongPathText = "The file name is longer than 128 characters: ";
// A fixed-spacing domain's Total Thickness that is not above 0.
inline constexpr const char* TotalThicknessRefusedText =
    "The Total Thickness of a FixSpacing or FixSediment domain must be greater than zero";
// A layer row or a new layer's thickness that is not above 0: such a layer
// would hold nothing, and the model refuses the domain.
inline constexpr const char* LayerThicknessRefusedText = "The thickness of every layer must be greater than zero";
inline constexpr const char* MinimumDepthText =
    "The minimum water column is a depth in metres: 0 or more (only cells holding at least that much water are "
    "computed)";
inline constexpr const char* DomainNote = " A Domain Depth of -99 equals the suface";

// Edits the geometry data file at path; writes it on OK. A path longer than
// the object's file name is refused with a message.
void GeometryDialog(platform::HINSTANCE instance, platform::HWND parent, const std::string& path);
platform::INT_PTR GeometryListDlgProc(platform::HWND dialog, platform::UINT message, platform::WPARAM wParam,
                                      platform::LPARAM lParam);
platform::INT_PTR GeometryDomainDlgProc(platform::HWND dialog, platform::UINT message, platform::WPARAM wParam,
                                        platform::LPARAM lParam);
platform::INT_PTR GeometryAdvancedDlgProc(platform::HWND dialog, platform::UINT message, platform::WPARAM wParam,
                                          platform::LPARAM lParam);
// The creation parameter is the address of the thickness shown; OK ends with
// the address of the value entered.
platform::INT_PTR GeometryNewLayerDlgProc(platform::HWND dialog, platform::UINT message, platform::WPARAM wParam,
                                          platform::LPARAM lParam);
// Makes the interface-depth or the total-thickness edit editable for the type
// and shows its value.
void SetDomainTypeFields(platform::HWND dialog, int type);
// Refills the domain list from the working copy and renumbers the domains
// (the surface domain gets the number of domains, the bottom one 1).
void FillDomainList(platform::HWND dialog);
// The list's "Type" text of a domain type code.
std::string DomainTypeText(int type);

// Writes the working copy of the current state to path; stops with "Cant
// write file <path>" when it cannot.
void WriteGeometryDataFile(const std::string& path);
// Writes target from source (read when it exists); a source the domain reader
// rejects is copied as far as it was read, like the editor opens it.
void CopyGeometryDataFile(const std::string& source, const std::string& target);

}  // namespace GeometryEditor
