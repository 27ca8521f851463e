/*
 * Carries out a StopSpec: None returns to the caller, Plain throws from Stop, and Report goes to
 * ReportError as fatal.
 */
#include "foundation/StopSpec.h"

#include "foundation/EnterDataErrors.h"
#include "foundation/Runtime.h"

namespace tidra {

void Raise(const StopSpec& stop) {
    switch (stop.Kind) {
        case StopSpec::Form::None: return;
        case StopSpec::Form::Plain: Stop(stop.Text);
        case StopSpec::Form::Report: ModuleEnterData::ReportError(ModuleEnterData::FATAL, stop.ErrorType, stop.Text);
    }
}

}  // namespace tidra
