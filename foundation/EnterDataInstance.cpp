#include "foundation/EnterDataInstance.h"

#include "foundation/Runtime.h"

#include <cstdlib>
#include <exception>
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
    if (bytes == 0) return nullptr;
    void* pointer = nullptr;
    if (bytes >= 2 * HugePage) {
        const std::size_t rounded = (bytes + HugePage - 1) / HugePage * HugePage;
        pointer = std::aligned_alloc(HugePage, rounded);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
        if (pointer) ::madvise(pointer, rounded, MADV_HUGEPAGE);
#endif
    }
    if (!pointer) pointer = std::malloc(bytes);
    if (!pointer) throw std::bad_alloc();
    return pointer;
}

void FreePages(void* pointer) noexcept { std::free(pointer); }

void Ready(EnterDataHandle EnterDataID, int& STAT) { STAT = ReadyState(EnterDataID ? &EnterDataID->Header : nullptr); }

// A lock routine called on no instance can only stop.
#define ENTERDATA_REQUIRE(id, text) \
    if (!(id)) Stop(text)

void Write_Lock_EnterData(EnterDataHandle id) {
    ENTERDATA_REQUIRE(id, "Subroutine Write_Lock_EnterData; module ModuleEnterData. ERR01.");
    if (id->Header.WriteLock) Stop("Subroutine Write_Lock_EnterData; module ModuleEnterData. ERR02.");
    if (id->Header.ReadLock) Stop("Subroutine Write_Lock_EnterData; module ModuleEnterData. ERR01.");
    if (id->BlockLock) Stop("Subroutine Write_Lock_EnterData; module ModuleEnterData. ERR03.");
    id->Header.WriteLock = true;
}

void Write_Unlock_EnterData(EnterDataHandle id) {
    ENTERDATA_REQUIRE(id, "Subroutine Write_Unlock_EnterData; module ModuleEnterData. ERR02.");
    if (!id->Header.WriteLock) {
        WriteEmptyLine();
        WriteLine("Fatal error. Number of writers.");
        Stop("Subroutine Write_Unlock_EnterData; module ModuleEnterData. ERR02.");
    }
    if (id->Header.ReadLock) {
        WriteEmptyLine();
        WriteLine("Fatal error. Object silmultaniously WRITE_LOCK and READ_LOCK. ");
        Stop("Subroutine Write_Unlock_EnterData; module ModuleEnterData. ERR01.");
    }
    id->Header.WriteLock = false;
}

void Read_Lock_EnterData(EnterDataHandle id) {
    ENTERDATA_REQUIRE(id, "Subroutine Read_Lock_EnterData; module ModuleEnterData. ERR01.");
    if (id->Header.WriteLock) Stop("Subroutine Read_Lock_EnterData; module ModuleEnterData. ERR01.");
    id->Header.ReadLock = true;
    ++id->Header.Readers;
}

void Read_Unlock_EnterData(EnterDataHandle id) {
    ENTERDATA_REQUIRE(id, "Subroutine Read_Unlock_EnterData; module ModuleEnterData. ERR02.");
    if (!id->Header.ReadLock) Stop("Subroutine Read_Unlock_EnterData; module ModuleEnterData. ERR02.");
    if (id->Header.WriteLock) Stop("Subroutine Read_Unlock_EnterData; module ModuleEnterData. ERR01.");
    --id->Header.Readers;
    if (id->Header.Readers == 0) id->Header.ReadLock = false;
    if (id->Header.Readers < 0) Stop("Subroutine Read_Unlock_EnterData; module ModuleEnterData. ERR02.");
}

#undef ENTERDATA_REQUIRE

EnterDataReadLock::~EnterDataReadLock() noexcept(false) {
    if (std::uncaught_exceptions() > 0) {
        // Unwinding from a stop: drop the lock quietly.
        if (id_ && id_->Header.ReadLock && --id_->Header.Readers <= 0) {
            id_->Header.Readers = 0;
            id_->Header.ReadLock = false;
        }
        return;
    }
    Read_Unlock_EnterData(id_);
}

void AssociateEnterData(EnterDataHandle EnterDataID, EnterDataHandle& NewID, int* STAT) {
    int ready = 0;
    Ready(EnterDataID, ready);
    if (ready == NOT_CONSTRUCTED_) {
        SetStat(STAT, NOT_CONSTRUCTED_);
        return;
    }
    AssociateAppEnterData(EnterDataID, NewID);
    SetStat(STAT, SUCCESS_);
}

void AssociateAppEnterData(EnterDataHandle EnterDataID, EnterDataHandle& NewID) {
    NewID = EnterDataID;
    if (EnterDataID) ++EnterDataID->Header.Users;
}

void DeassociateAppEnterData(EnterDataHandle& EnterDataID) {
    if (!EnterDataID) return;
    --EnterDataID->Header.Users;
    if (EnterDataID->Header.Users < 0) Stop("Subroutine DeassociateAppEnterData; module ModuleEnterData. ERR02.");
    EnterDataID = nullptr;
}

void KillEnterData1(EnterDataHandle& EnterDataID) {
    Write_Lock_EnterData(EnterDataID);
    EnterDataID->Header.Users = 0;
    delete EnterDataID;
    EnterDataID = nullptr;
}

void KillEnterData(EnterDataHandle& EnterDataID, int* STAT) {
    int ready = 0;
    Ready(EnterDataID, ready);
    if (ready == NOT_CONSTRUCTED_) {
        SetStat(STAT, NOT_CONSTRUCTED_);
        return;
    }
    const int users = EnterDataID->Header.Users;
    if (users > 1) {
        DeassociateAppEnterData(EnterDataID);
    } else if (users == 1) {
        KillEnterData1(EnterDataID);
    } else {
        SetStat(STAT, NO_USERS_ERR_);
        return;
    }
    SetStat(STAT, SUCCESS_);
}

}  // namespace ModuleEnterData
