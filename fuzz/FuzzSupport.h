// What every fuzz target shares: one scratch directory for the inputs, the
// run of one input (streams captured, console answers scripted, the
// allocation cap on, a stop taken as an expected outcome) and the checks made
// after it. A failed check aborts, so libFuzzer keeps the input.
#pragma once

#include "foundation/Instance.h"
#include "foundation/Runtime.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tidra::fuzz {

// The cap on one allocation while an input runs: a size that a file claims
// beyond it takes the reader's own allocation stop.
inline constexpr std::size_t FuzzAllocationCap = 64u << 20;

// The absolute path of the scratch directory, made at the first call.
const std::string& ScratchDir();
// Writes bytes to name in the scratch directory; returns its absolute path.
std::string WriteInput(std::string_view name, std::string_view bytes);
inline std::string WriteInput(std::string_view name, const std::uint8_t* data, std::size_t size) {
    return WriteInput(name, std::string_view(reinterpret_cast<const char*>(data), size));
}
inline std::string_view Bytes(const std::uint8_t* data, std::size_t size) {
    return std::string_view(reinterpret_cast<const char*>(data), size);
}

// Splits an input at the first line "@@CONSOLE@@": the file's bytes before it,
// the console answers after it (none when the line is missing).
std::pair<std::string_view, std::string_view> SplitConsole(std::string_view input);

// Runs one input: the diagnostic streams go to a string, the console reads
// console, allocations above FuzzAllocationCap fail, the current directory is
// the scratch directory (and is put back), and a tidra::StopError ends the
// input quietly. Afterwards no file unit may stay connected, and the scratch
// directory is emptied. Returns true when the input ended in a stop.
bool RunInput(const std::function<void()>& body, std::string_view console = {});

// Aborts with what when ok is false.
void Check(bool ok, std::string_view what);
// No reader and no lock left on an instance (null: nothing to check).
void CheckIdle(const InstanceHeader* header, std::string_view what);

// Runs a release step that must not stop; a stop in it is a fault.
void Release(std::string_view what, const std::function<void()>& step);

// The seeds mode of the targets that write their own seeds: with
// TIDRA_FUZZ_SEEDS=<directory> in the environment, the seeds that seeds()
// gives (file name, bytes) are written to that directory and the process ends.
void WriteSeedsWhenAsked(const std::function<std::vector<std::pair<std::string, std::string>>()>& seeds);

}  // namespace tidra::fuzz
