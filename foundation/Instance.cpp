#include "foundation/Instance.h"

#include "foundation/Runtime.h"

#include <exception>
#include <string>

namespace tidra {

int ReadyState(const InstanceHeader* header, const StateCodes& codes) {
    if (!header) return codes.NotConstructed;
    int answer = codes.Idle;
    if (header->ReadLock)
        answer = codes.ReadLocked;
    else if (header->WriteLock)
        answer = codes.WriteLocked;
    if (header->ReadLock && header->WriteLock) answer = UNDEFINED_ERR_;
    return answer;
}

namespace {
[[noreturn]] void LockStop(std::string_view explanation, std::string_view routine, const LockNames& names,
                           int number) {
    WriteEmptyLine();
    WriteLine(std::string(names.ErrorWord).append(explanation));
    std::string text = "Subroutine ";
    text += routine;
    text += "; module ";
    text += names.Module;
    text += number < 10 ? ". ERR0" : ". ERR";
    text += std::to_string(number);
    text += ".";
    Stop(text);
}
}  // namespace

void Write_Lock(InstanceHeader& h, const LockNames& n) {
    if (h.WriteLock)
        LockStop(" Trying to WRITE_LOCK when it is already WRITE_LOCK.", n.WriteLock, n, 2);
    if (h.ReadLock) LockStop(" Trying to WRITE_LOCK when it is READ_LOCK. ", n.WriteLock, n, 1);
    h.WriteLock = true;
}

void Write_Unlock(InstanceHeader& h, const LockNames& n) {
    if (!h.WriteLock) LockStop(" Number of writers. ", n.WriteUnlock, n, 2);
    if (h.ReadLock) LockStop(" Object silmultaniously WRITE_LOCK and READ_LOCK.", n.WriteUnlock, n, 1);
    h.WriteLock = false;
}

void Read_Lock(InstanceHeader& h, const LockNames& n) {
    if (h.WriteLock) LockStop(" Trying to read when object is WRITE_LOCK.", n.ReadLock, n, 1);
    h.ReadLock = true;
    ++h.Readers;
}

void Read_Unlock(InstanceHeader& h, const LockNames& n) {
    if (!h.ReadLock) LockStop(" Number of readers.  ", n.ReadUnlock, n, 2);
    if (h.WriteLock) LockStop(" Trying to read when object is WRITE_LOCK.", n.ReadUnlock, n, 1);
    --h.Readers;
    if (h.Readers == 0) h.ReadLock = false;
    if (h.Readers < 0) LockStop(" Negative number of readers. ", n.ReadUnlock, n, 2);
}

void DeassociateUsers(InstanceHeader& h, std::string_view stopText, std::string_view errorWord) {
    --h.Users;
    if (h.Users < 0) {
        WriteEmptyLine();
        WriteLine(std::string(errorWord).append(" Negative number of users."));
        Stop(stopText);
    }
}

ScopedReadLock::~ScopedReadLock() noexcept(false) {
    // While a stop unwinds, a second stop must not escape a destructor.
    if (std::uncaught_exceptions() > 0) {
        if (header_.ReadLock && !header_.WriteLock) {
            if (--header_.Readers <= 0) {
                header_.Readers = 0;
                header_.ReadLock = false;
            }
        }
        return;
    }
    Read_Unlock(header_, names_);
}

}  // namespace tidra
