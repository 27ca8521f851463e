/*
 * Ends the run as a FailureStop record asks; no case needs a break, since Stop and a FATAL
 * ReportError do not return.
 */
#include "foundation/FailureStop.h"

#include "foundation/EnterDataErrors.h"
#include "foundation/Runtime.h"

namespace tidra {

void Raise(const FailureStop& stop) {
    switch (stop.Kind) {
        case FailureStop::Form::None: return;
        case FailureStop::Form::Plain: Stop(stop.Text);
        case FailureStop::Form::Report: ModuleEnterData::ReportError(ModuleEnterData::FATAL, stop.ErrorType, stop.Text);
    }
}

}  // namespace tidra
