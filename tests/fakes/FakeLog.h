// The call log of a recording fake: the calls in the order they came, and the
// status a test scripts for an operation, by the operation's name. Beside each
// fake's own log, one sequence of the calls of every fake, in the order they
// came across modules.
#pragma once

#include "foundation/Instance.h"
#include "support/AllocationCount.h"
#include "support/ProcessState.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tidra::test {

template <class Call>
struct FakeLog {
    std::vector<Call> Calls;
    std::map<std::string, int> FailWith;

    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const Call& c : Calls) names.push_back(c.Operation);
        return names;
    }

    // Notes a call: here, and in the sequence of all fakes as
    // "<module>.<operation>". Gives the status the test scripted for the
    // operation, or null where it answers as it would.
    const int* Note(std::string_view module, Call call);
};

// The one log of a fake's calls of this kind.
template <class Call>
FakeLog<Call>& LogOf() {
    static FakeLog<Call> log;
    return log;
}

// The calls of all recording fakes of the program in the order they came,
// each as "<Module>.<Operation>" ("ModuleTurbulence.ConstructTurbulence",
// "ModuleHydrodynamic.output.Open_HDF4_OutPut_File"). A test clears it with
// ClearCallSequence.
inline std::vector<std::string>& CallSequence() {
    static std::vector<std::string> sequence;
    return sequence;
}
inline void ClearCallSequence() { CallSequence().clear(); }
// Every case of a test program starts with an empty sequence.
inline const bool CallSequenceResetAfterEachCase = AddProcessReset(ClearCallSequence);

// Appends one call to the sequence; a fake's bookkeeping, left out of
// allocation counts.
inline void NoteInSequence(std::string_view module, std::string_view operation) {
    FakeBookkeeping bookkeeping;
    std::string entry;
    entry.reserve(module.size() + 1 + operation.size());
    entry.append(module).append(".").append(operation);
    CallSequence().push_back(std::move(entry));
}

template <class Call>
const int* FakeLog<Call>::Note(std::string_view module, Call call) {
    FakeBookkeeping bookkeeping;
    const std::string name = call.Operation;
    NoteInSequence(module, name);
    Calls.push_back(std::move(call));
    auto it = FailWith.find(name);
    return it == FailWith.end() ? nullptr : &it->second;
}

// Notes a call in the one log of its kind; false, STAT set to the status
// the test scripted, where the operation is to fail.
template <class Call>
bool NoteCall(std::string_view module, Call call, int* STAT) {
    const int* status = LogOf<Call>().Note(module, std::move(call));
    if (status) tidra::SetStat(STAT, *status);
    return status == nullptr;
}

}  // namespace tidra::test
