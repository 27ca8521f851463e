/*
 * Controls access to instances through the header each one carries, with its read and write flags,
 * reader count and user count. ReadyState turns the flags into a status code, and Enter compares
 * that code with what a kind of call allows. The lock routines check the same flags before
 * changing them and end in LockStop when a rule is broken, using texts that MakeLockTexts prepares
 * for each module. The scoped guards release their lock on leaving a block, but switch to the
 * quiet routines while a stop is unwinding. An instance has either one writer or any number of
 * readers, never both.
 */
#include "foundation/Instance.h"

#include "foundation/Runtime.h"

#include <exception>


namespace tidra {

// Pads to two digits: 7 gives "ERR07", 12 gives "ERR12". A negative number gets no zero, so -1
// gives "ERR-1".
std::string ErrText(int number) {
    std::string text = number >= 0 && number < 10 ? "ERR0" : "ERR";
    return text + std::to_string(number);
}

// The answer uses the module's own codes, so compare it with the same set. A null header counts as
// not constructed.
int ReadyState(const InstanceHeader* header, const StateCodes& codes) {
    if (!header) return codes.NotConstructed;
    int answer = codes.Idle;
    if (header->ReadLock)
        answer = codes.ReadLocked;
    else if (header->WriteLock)
        answer = codes.WriteLocked;
    // Both flags together break the lock rules, so this overrides the ReadLocked answer chosen
    // above.
    if (header->ReadLock && header->WriteLock) answer = UNDEFINED_ERR_;
    return answer;
}

// Each output is optional. Without an instance both lock answers are false, so only Exists tells a
// missing instance from an unlocked one.
void LockFlags(const InstanceHeader* header, bool* Exists, bool* ReadLocked, bool* WriteLocked) {
    if (Exists) *Exists = header != nullptr;
    if (ReadLocked) *ReadLocked = header && header->ReadLock;
    if (WriteLocked) *WriteLocked = header && header->WriteLock;
}

void HandOutCodes(std::initializer_list<std::pair<int*, int>> codes) {
    for (const auto& [place, value] : codes) SetStat(place, value);
}

void HandOutStandardCodes(int* UNDEFINED_ERR, int* SUCCESS, int* NOT_CONSTRUCTED, int* CODE_2, int* READ_LOCKED,
                          int* WRITE_LOCKED, int* IDLE, int* NO_USERS) {
    HandOutCodes({{UNDEFINED_ERR, UNDEFINED_ERR_},
                  {SUCCESS, SUCCESS_},
                  {NOT_CONSTRUCTED, NOT_CONSTRUCTED_},
                  {CODE_2, 2},
                  {READ_LOCKED, READ_LOCKED_},
                  {WRITE_LOCKED, WRITE_LOCKED_},
                  {IDLE, IDLE_},
                  {NO_USERS, NO_USERS_ERR_}});
}

// STAT is written only on refusal, with the state that caused it; after an accepted entry the
// caller must set it. A read-locked instance passes Accessor, Release, Holder and Block but not
// Modify, which then hands back the ReadLocked code.
bool Enter(Gate gate, const InstanceHeader* header, int* STAT, const StateCodes& codes) {
    const int answer = ReadyState(header, codes);
    bool accepted = false;
    switch (gate) {
        case Gate::Accessor: accepted = answer == codes.Idle || answer == codes.ReadLocked; break;
        case Gate::Release: accepted = answer == codes.ReadLocked; break;
        case Gate::Modify: accepted = answer == codes.Idle; break;
        case Gate::Holder: accepted = answer != codes.NotConstructed; break;
        case Gate::Block: accepted = answer != codes.NotConstructed && answer != codes.WriteLocked; break;
        case Gate::Construct: accepted = answer == codes.NotConstructed; break;
    }
    if (!accepted) SetStat(STAT, answer);
    return accepted;
}

std::string FormatStop(std::string_view form, std::string_view routine, std::string_view module, int number) {
    std::string text;
    // Drops the "ERR" prefix and keeps the padded number, so a form has to supply any "ERR" of its
    // own.
    std::string nn = ErrText(number).substr(3);
    for (std::size_t i = 0; i < form.size();) {
        // Tries one placeholder at position i; on a match it appends the value and moves i past
        // the placeholder, otherwise it changes nothing. Inserted values are not scanned again,
        // and braces around an unknown word are copied as they stand. With number 1, "{routine},
        // ERR{nn}" becomes the routine's name followed by ", ERR01".
        auto put = [&](std::string_view field, std::string_view value) {
            if (form.substr(i, field.size()) != field) return false;
            text += value;
            i += field.size();
            return true;
        };
        if (put("{routine}", routine) || put("{module}", module) || put("{nn}", nn)) continue;
        text += form[i++];
    }
    return text;
}

LockTexts MakeLockTexts(const LockTemplate& t) {
    LockTexts texts;
    // An empty explanation leaves only the stop text, with no empty line and no error word before
    // it. Numbers repeat within a routine: a missing instance and a read-locked one both give 1
    // for the write lock, so the explanation is what tells them apart.
    auto set = [&](LockCheck check, std::string_view routine, std::string_view explanation, int number) {
        LockFailure& f = texts[check];
        f.EmptyLineFirst = !explanation.empty();
        f.Explanation = explanation.empty() ? std::string() : std::string(t.ErrorWord).append(explanation);
        f.StopText = FormatStop(t.StopForm, routine, t.Module, number);
    };
    set(LockCheck::WriteLockNoInstance, t.WriteLock, {}, 1);
    set(LockCheck::WriteLockWriteLocked, t.WriteLock, " Trying to WRITE_LOCK when it is already WRITE_LOCK.", 2);
    set(LockCheck::WriteLockReadLocked, t.WriteLock, " Trying to WRITE_LOCK when it is READ_LOCK. ", 1);
    set(LockCheck::WriteLockBlockLocked, t.WriteLock, {}, 3);
    set(LockCheck::WriteUnlockNoInstance, t.WriteUnlock, {}, 2);
    set(LockCheck::WriteUnlockNotWriteLocked, t.WriteUnlock, " Number of writers. ", 2);
    set(LockCheck::WriteUnlockReadLocked, t.WriteUnlock,
        std::string(" Object silmultaniously WRITE_LOCK and READ_LOCK.").append(t.WriteUnlockTail), 1);
    set(LockCheck::ReadLockNoInstance, t.ReadLock, {}, 1);
    set(LockCheck::ReadLockWriteLocked, t.ReadLock, " Trying to read when object is WRITE_LOCK.", 1);
    set(LockCheck::ReadUnlockNoInstance, t.ReadUnlock, {}, 2);
    set(LockCheck::ReadUnlockNotReadLocked, t.ReadUnlock, " Number of readers.  ", 2);
    set(LockCheck::ReadUnlockWriteLocked, t.ReadUnlock, " Trying to read when object is WRITE_LOCK.", 1);
    set(LockCheck::ReadUnlockNegativeReaders, t.ReadUnlock, " Negative number of readers. ", 2);
    set(LockCheck::DeassociateNegativeUsers, t.Deassociate, " Negative number of users.", 2);
    texts[LockCheck::DeassociateNoInstance] = {};  // most modules do nothing there
    return texts;
}

void LockStop(const LockFailure& failure, LockRaise raise) {
    // While a stop unwinds, the releases that run find the locks its
    // constructions still hold (the kill of an instance whose construction was
    // cut short finds it write-locked). That is the stop's consequence, not a
    // fault of its own: nothing is written and no report made (a fatal report
    // would close the logs under the stop being reported); the plain stop
    // raised here is the release's to swallow.
    if (Unwinding()) Stop(failure.StopText);
    if (failure.EmptyLineFirst) WriteEmptyLine();
    if (!failure.Explanation.empty()) WriteLine(failure.Explanation);
    // Without a handler the plain Stop ends the call. The explanation is written before either way
    // of stopping, since neither returns here.
    if (!raise) Stop(failure.StopText);
    raise(failure.StopText);
    std::terminate();  // raise never returns
}

namespace {
// A routine given no instance: stops, or returns quietly where the module's
// table has no text for it.
bool Missing(InstanceHeader* header, const LockFailure& failure) {
    if (header) return false;
    if (!failure.StopText.empty()) LockStop(failure);
    return true;
}
}  // namespace

void Write_Lock(InstanceHeader* h, const LockTexts& t, bool blockLocked, LockRaise raise) {
    // Where the module has no text for this case the call returns without taking a lock, and the
    // caller gets no sign of it.
    if (Missing(h, t[LockCheck::WriteLockNoInstance])) return;
    // Either flag alone stops the call in any order. Testing the read flag first matters only when
    // both are set: it decides which of the two failures is reported.
    if (t.WriteLockTestsReadFirst && h->ReadLock) LockStop(t[LockCheck::WriteLockReadLocked], raise);
    if (h->WriteLock) LockStop(t[LockCheck::WriteLockWriteLocked], raise);
    if (h->ReadLock) LockStop(t[LockCheck::WriteLockReadLocked], raise);
    if (blockLocked) LockStop(t[LockCheck::WriteLockBlockLocked], raise);
    // Reached only with no reader, no writer and no locked block, which makes the write lock
    // exclusive. It is a flag and not a count, so it cannot be taken twice.
    h->WriteLock = true;
}

void Write_Unlock(InstanceHeader* h, const LockTexts& t, LockRaise raise) {
    if (Missing(h, t[LockCheck::WriteUnlockNoInstance])) return;
    if (!h->WriteLock) LockStop(t[LockCheck::WriteUnlockNotWriteLocked], raise);
    if (h->ReadLock) LockStop(t[LockCheck::WriteUnlockReadLocked], raise);
    h->WriteLock = false;
}

void Read_Lock(InstanceHeader* h, const LockTexts& t, LockRaise raise) {
    if (Missing(h, t[LockCheck::ReadLockNoInstance])) return;
    if (h->WriteLock) LockStop(t[LockCheck::ReadLockWriteLocked], raise);
    h->ReadLock = true;
    // Each reader adds one, and the flag stays set until the last has left: two Read_Lock calls
    // need two Read_Unlock calls.
    ++h->Readers;
}

void Read_Unlock(InstanceHeader* h, const LockTexts& t, LockRaise raise) {
    if (Missing(h, t[LockCheck::ReadUnlockNoInstance])) return;
    if (!h->ReadLock) LockStop(t[LockCheck::ReadUnlockNotReadLocked], raise);
    if (h->WriteLock) LockStop(t[LockCheck::ReadUnlockWriteLocked], raise);
    --h->Readers;
    // With Readers at 2 the flag stays, at 1 it is cleared. If the flag was set while the count
    // was already 0, the count becomes -1, the flag is left set and the next test stops.
    if (h->Readers == 0) h->ReadLock = false;
    if (h->Readers < 0) LockStop(t[LockCheck::ReadUnlockNegativeReaders], raise);
}

void DropReadLockQuietly(InstanceHeader* h) noexcept {
    // Does nothing where Read_Unlock would stop, because it runs during unwinding and must not
    // raise anything.
    if (!h || !h->ReadLock || h->WriteLock) return;
    // A count that would fall below zero is put back to 0 together with the flag, so the header is
    // left consistent.
    if (--h->Readers <= 0) {
        h->Readers = 0;
        h->ReadLock = false;
    }
}

void DropWriteLockQuietly(InstanceHeader* h) noexcept {
    if (h) h->WriteLock = false;
}

// noexcept(false) is needed because destructors are noexcept by default, and a stop thrown by
// Read_Unlock would then terminate the program.
ScopedReadLock::~ScopedReadLock() noexcept(false) {
    // While a stop unwinds, a second stop must not escape a destructor.
    if (Unwinding()) {
        DropReadLockQuietly(header_);
        return;
    }
    Read_Unlock(header_, texts_);
}

ScopedWriteLock::~ScopedWriteLock() noexcept(false) {
    // Nothing is left to do after an explicit Release, so the lock can be given up before the
    // block ends.
    if (!held_) return;
    if (Unwinding()) {
        DropWriteLockQuietly(header_);
        held_ = false;
        return;
    }
    Release();
}

void ScopedWriteLock::Release() {
    if (!held_) return;
    // Cleared before the unlock, so if Write_Unlock stops, the destructor that runs during the
    // unwinding does not release a second time.
    held_ = false;
    Write_Unlock(header_, texts_);
}

void DeassociateUsers(InstanceHeader& h, const LockTexts& texts) {
    // The count drops before the test: a release with Users at 0 gives -1 and stops, while one at
    // 1 leaves 0 and passes.
    --h.Users;
    if (h.Users < 0) LockStop(texts[LockCheck::DeassociateNegativeUsers]);
}

// Only classifies and changes nothing; the caller acts on the answer. Users at 2 means others
// still hold the instance, 1 means the caller is the last, and 0 or less counts as no users.
KillStep KillStepOf(const InstanceHeader* h) {
    if (!h) return KillStep::NoInstance;
    if (h->Users > 1) return KillStep::OtherHolders;
    if (h->Users == 1) return KillStep::LastHolder;
    return KillStep::NoUsers;
}

}  // namespace tidra
