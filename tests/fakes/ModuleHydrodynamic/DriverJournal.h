// The one journal of the model driver's calls into the modules it drives,
// shared by the recording fakes of hydrodynamics (state, step, output),
// turbulence, water properties and particles, so that a test sees the calls
// of one step in their order across modules. Header only: every fake that
// includes it writes into the same journal.
#pragma once

#include "support/AllocationCount.h"
#include "support/ProcessState.h"

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tidra::test::driver {

// The calls in order, each as "Name#n" where n numbers the instance of its
// module in order of construction ("UpdateSubModel#2(first)").
inline std::vector<std::string>& Journal() {
    static std::vector<std::string> journal;
    return journal;
}
// Called with every entry as it is written (a test reads the clock there).
inline std::function<void(const std::string&)>& OnCall() {
    static std::function<void(const std::string&)> hook;
    return hook;
}
// A call named here (by its name without the instance) answers with the status given.
inline std::map<std::string, int>& FailWith() {
    static std::map<std::string, int> fail;
    return fail;
}
// The proposal that the hydrodynamic step hands back (the null real by default).
inline float& ProposedDT() {
    static float dt = -9.9e15f;
    return dt;
}

// Writing the journal is the fakes' bookkeeping, left out of allocation counts.
inline void Note(const std::string& entry) {
    FakeBookkeeping bookkeeping;
    Journal().push_back(entry);
    if (OnCall()) OnCall()(entry);
}
// Writes the entry; false, with the scripted status in STAT, when the call is to fail.
inline bool NoteCall(std::string_view name, int instance, int* STAT, std::string_view detail = {}) {
    FakeBookkeeping bookkeeping;
    std::string entry(name);
    entry.append("#").append(std::to_string(instance)).append(detail);
    Note(entry);
    auto it = FailWith().find(std::string(name));
    if (it == FailWith().end()) return true;
    if (STAT) *STAT = it->second;
    return false;
}
inline void ResetJournal() {
    Journal().clear();
    OnCall() = nullptr;
    FailWith().clear();
    ProposedDT() = -9.9e15f;
}
// Every case of a test program starts with an empty journal.
inline const bool JournalResetAfterEachCase = AddProcessReset(ResetJournal);

}  // namespace tidra::test::driver
