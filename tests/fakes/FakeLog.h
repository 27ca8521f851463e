// The call log of a recording fake: the calls in the order they came, and the
// status a test scripts for an operation, by the operation's name. Beside each
// fake's own log, one sequence of the calls of every fake, in the order they
// came across modules.
#pragma once

#include "support/AllocationCount.h"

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

// Appends one call to the sequence; a fake's bookkeeping, left out of
// allocation counts.
inline void NoteInSequence(std::string_view module, std::string_view operation) {
    FakeBookkeeping bookkeeping;
    std::string entry;
    entry.reserve(module.size() + 1 + operation.size());
    entry.append(module).append(".").append(operation);
    CallSequence().push_back(std::move(entry));
}

}  // namespace tidra::test
