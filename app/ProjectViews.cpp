// Not built yet: no views exist, so there is nothing to fill.
#include "app/ProjectViews.h"

namespace tidra::app {

void CreateProjectViews(platform::HWND) {}
void FillOptionList() {}

}  // namespace tidra::app
