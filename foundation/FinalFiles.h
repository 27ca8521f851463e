// The final files a run leaves for the run that continues it (its state when
// it ends). Each is known to be writable while the modules are built, is
// written whole beside the final file there before and takes its place only
// when every byte of it is on the disk: a run that cannot write one stops,
// naming the file and the system's reason, and leaves the old one as it was.
// The model program holds them as one set (HoldFinalFiles): none takes its
// place until all are whole, so that a child run never starts from the final
// files of two runs (platform/HeldFiles.h tells how a kill in the middle of
// the commit is completed by the next run).
#pragma once

#include <string>
#include <string_view>

namespace tidra {

// From now on final files are held beside their places until committed; the
// sets a killed commit left in the current folder are completed first.
void HoldFinalFiles();
// Puts every held final file in its place and ends the hold; a failure stops
// the run, naming the file, the system's reason and what stays readable.
void CommitFinalFiles();
// Removes the held final files and ends the hold: the final files of the run
// before are all kept as they were.
void DiscardFinalFiles() noexcept;

// While the modules are built: a final file can be made in the place named,
// else the run stops before it computes, naming the file and the reason.
void CheckFinalFile(std::string_view file);

// What stays readable when the final file named is not written.
std::string FinalFileKept(std::string_view file);

// The stop for a final file that could not be made, written or put in place,
// from what the file units saw last (platform::LastUnitFailure).
[[noreturn]] void StopFinalFile(std::string_view file);

// Whether a write or flush failed on the unit since it was opened or, once it
// is closed, whether its close was the last failure of a unit.
bool UnitWriteFailed(int unit);

// The stop for a result file written through a unit (a series, the energy
// file, the recorded hydrodynamics) that refused a write, flush or close: the
// file, the system's reason as the unit saw it, and what stays readable.
[[noreturn]] void StopUnitWriteFailure(int unit, std::string_view file, std::string_view kept);

// A final file that a library writes by its name (an HDF file): Path() is the
// name to write it under, Put() puts it in place once the library has closed
// it (a failure stops the run); a stop before that removes it.
class WholeFinalFile {
public:
    explicit WholeFinalFile(std::string_view place);
    ~WholeFinalFile();
    WholeFinalFile(const WholeFinalFile&) = delete;
    WholeFinalFile& operator=(const WholeFinalFile&) = delete;
    const std::string& Path() const { return written_; }
    void Put();

private:
    std::string place_, written_;
    bool put_ = false;
};

}  // namespace tidra
