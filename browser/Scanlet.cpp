#include "browser/Scanlet.h"

namespace scanlet {
namespace {
std::vector<ScanletCall>& Calls() {
    static std::vector<ScanletCall> calls;
    return calls;
}
}  // namespace

const std::vector<ScanletCall>& RecordedScanletCalls() { return Calls(); }
void ClearRecordedScanletCalls() { Calls().clear(); }

}  // namespace scanlet

extern "C" platform::HWND Scanlet(platform::HWND* ParentWindow, platform::HWND* PlotWindow,
                        const char* FileName, int FileNameLength,
                        const char* Caption1, int Caption1Length,
                        const char* Caption2, int Caption2Length) {
    auto text = [](const char* s, int n) { return (s && n > 0) ? std::string(s, static_cast<size_t>(n)) : std::string(); };
    scanlet::ScanletCall call;
    call.ParentWindow = ParentWindow ? *ParentWindow : nullptr;
    call.PlotWindow = PlotWindow ? *PlotWindow : nullptr;
    call.FileName = text(FileName, FileNameLength);
    call.Caption1 = text(Caption1, Caption1Length);
    call.Caption2 = text(Caption2, Caption2Length);
    scanlet::Calls().push_back(call);
    return nullptr;
}
