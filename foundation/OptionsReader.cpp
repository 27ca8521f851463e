// The stops of an options table.
#include "foundation/OptionsReader.h"

#include "foundation/Runtime.h"

namespace tidra {

void RaiseOptionStop(const OptionStop& stop) {
    switch (stop.Kind) {
        case OptionStop::Form::None: return;
        case OptionStop::Form::Plain: Stop(stop.Text);
        case OptionStop::Form::Report: ModuleEnterData::ReportError(ModuleEnterData::FATAL, stop.ErrorType, stop.Text);
    }
}

}  // namespace tidra
