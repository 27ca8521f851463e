/*
 * Manages the life of a loaded keyword file: the raw memory of its buffers, its locks and the
 * handles that share it. The lock and holder routines bind general ones to this type, with a
 * single table of messages built on first use. An ordinary kill passes KillEnterData1 along as the
 * destroy step, which takes the write lock, closes the use record and deletes the instance.
 * DropReaderQuietly is the route for clean-up that must not throw.
 */
#include "foundation/EnterDataInstance.h"

#include "foundation/Allocate.h"
#include "foundation/Construction.h"
#include "foundation/EnterDataErrors.h"
#include "foundation/EnterDataReader.h"
#include "foundation/EnterDataUse.h"
#include "foundation/Runtime.h"

#include <cstdlib>
#include <new>
#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace ModuleEnterData {
using namespace tidra;

namespace {
constexpr std::size_t HugePage = std::size_t(2) << 20;
}  // namespace

void* AllocatePages(std::size_t bytes) {
    // An empty array thus holds null, which FreePages accepts because free ignores null.
    if (bytes == 0) return nullptr;
    void* pointer = nullptr;
    // The sizes come from the file being loaded; a failure is reported as such.
    const auto onFail =
        AllocationStop::Report(OUT_OF_MEM, "ConstructEnterData - ModuleEnterData - not enough memory for the file");
    AllocateOrStop(bytes, 1, onFail, [&] {
        if (bytes >= 2 * HugePage) {
            // aligned_alloc wants a multiple of the alignment, so the size is rounded up: 5 MiB
            // becomes 6 MiB with pages of 2 MiB.
            const std::size_t rounded = (bytes + HugePage - 1) / HugePage * HugePage;
            pointer = std::aligned_alloc(HugePage, rounded);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
            // Only a hint to the kernel; the memory is usable whatever it answers, so the result
            // is ignored.
            if (pointer) ::madvise(pointer, rounded, MADV_HUGEPAGE);
#endif
        }
        // Serves the requests under 4 MiB and also those whose aligned request failed.
        if (!pointer) pointer = std::malloc(bytes);
        if (!pointer) throw std::bad_alloc();
    });
    return pointer;
}

// Memory from malloc and from aligned_alloc is released alike, so the caller need not know which
// it got.
void FreePages(void* pointer) noexcept { std::free(pointer); }

void Ready(EnterDataHandle EnterDataID, int& STAT) { STAT = ReadyState(HeaderOf(EnterDataID)); }

// The keyword file's lock routines carry their own names; of them only
// Write_Unlock_EnterData explains itself, and Write_Lock_EnterData also
// refuses while a block lock is held.
const LockTexts& EnterDataLocks() {
    static const LockTexts texts = [] {
        LockTexts t = MakeLockTexts({.Module = "ModuleEnterData",
                                     .WriteLock = "Write_Lock_EnterData",
                                     .WriteUnlock = "Write_Unlock_EnterData",
                                     .ReadLock = "Read_Lock_EnterData",
                                     .ReadUnlock = "Read_Unlock_EnterData",
                                     .Deassociate = "DeassociateAppEnterData"});
        // All texts are cleared first and the two exceptions filled in afterwards; the other order
        // would wipe them.
        for (LockFailure& f : t.Failures) {
            f.EmptyLineFirst = false;
            f.Explanation.clear();
        }
        t[LockCheck::WriteUnlockNotWriteLocked].EmptyLineFirst = true;
        t[LockCheck::WriteUnlockNotWriteLocked].Explanation = "Fatal error. Number of writers.";
        t[LockCheck::WriteUnlockReadLocked].EmptyLineFirst = true;
        t[LockCheck::WriteUnlockReadLocked].Explanation = "Fatal error. Object silmultaniously WRITE_LOCK and READ_LOCK. ";
        return t;
    }();
    return texts;
}

void Write_Lock_EnterData(EnterDataHandle id) {
    tidra::Write_Lock(HeaderOf(id), EnterDataLocks(), id && id->BlockLock);
}
void Write_Unlock_EnterData(EnterDataHandle id) { tidra::Write_Unlock(HeaderOf(id), EnterDataLocks()); }
void Read_Lock_EnterData(EnterDataHandle id) { tidra::Read_Lock(HeaderOf(id), EnterDataLocks()); }
void Read_Unlock_EnterData(EnterDataHandle id) { tidra::Read_Unlock(HeaderOf(id), EnterDataLocks()); }

void AssociateEnterData(EnterDataHandle EnterDataID, EnterDataHandle& NewID, int* STAT) {
    AssociateHolder(EnterDataID, NewID, STAT);
}

void AssociateAppEnterData(EnterDataHandle EnterDataID, EnterDataHandle& NewID) {
    AssociateAppHolder(EnterDataID, NewID);
}

void DeassociateAppEnterData(EnterDataHandle& EnterDataID) { DeassociateHolder(EnterDataID, EnterDataLocks()); }

void KillEnterData1(EnterDataHandle& EnterDataID) {
    Write_Lock_EnterData(EnterDataID);
    // Must precede the delete, since it reads the instance.
    detail::NoteClosed(*EnterDataID);
    EnterDataID->Header.Users = 0;
    delete EnterDataID;
    EnterDataID = nullptr;
}

void KillEnterData(EnterDataHandle& EnterDataID, int* STAT) {
    KillHolder(EnterDataID, EnterDataLocks(), STAT, KillEnterData1);
}

void DropReaderQuietly(EnterDataHandle& EnterDataID) noexcept {
    if (!EnterDataID) return;
    try {
        int stat = 0;
        // The write lock taken by the kill refuses while a block lock is held, so that lock is
        // given up first.
        if (EnterDataID->BlockLock) Block_Unlock(EnterDataID, EnterDataID->BlockClientNumber, &stat);
        KillEnterData(EnterDataID, &stat);
    } catch (...) {
    }
    if (EnterDataID) detail::NoteClosed(*EnterDataID);
    // Removes what a failed kill left behind; after a successful one the handle is null and the
    // delete does nothing.
    delete EnterDataID;
    EnterDataID = nullptr;
}

}  // namespace ModuleEnterData
