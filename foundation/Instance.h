// The instance convention shared by every module: status codes, the instance
// header (users, readers, lock flags), the status query, the entry gates of
// the public operations, the lock routines driven by each module's table of
// texts, the scoped locks, lent views and the holder steps (associate,
// deassociate, kill).
#pragma once

#include <array>
#include <cstddef>
#include <exception>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "foundation/Runtime.h"

namespace tidra {

// Shared status codes (modules add their own from 15 upward).
inline constexpr int SUCCESS_ = 0;
inline constexpr int UNDEFINED_ERR_ = -99;
inline constexpr int NOT_CONSTRUCTED_ = 1;
inline constexpr int FILE_NOT_FOUND_ERR_ = 3;
inline constexpr int VALUE_READ_ERR_ = 4;
inline constexpr int BLOCK_END_ERR_ = 5;
inline constexpr int KEYWORD_NOT_FOUND_ERR_ = 6;
inline constexpr int READ_LOCKED_ = 7;
inline constexpr int WRITE_LOCKED_ = 8;
inline constexpr int IDLE_ = 9;
inline constexpr int BLOCK_LOCKED_ERR_ = 10;
inline constexpr int NO_BLOCK_LOCK_ERR_ = 11;
inline constexpr int NO_USERS_ERR_ = 12;
inline constexpr int CLIENT_MISMATCH_ERR_ = 13;
inline constexpr int UNIT_CLOSE_ERR_ = 14;

// Marker of an integer that nothing supplied.
inline constexpr int NullInt = -999999;
// Marker of a 4-byte real that nothing supplied.
inline constexpr float NullReal = -9.9e15f;

// Sets an optional status argument.
inline void SetStat(int* STAT, int value) {
    if (STAT) *STAT = value;
}

// "ERR01", "ERR12": the numbered part of a stop text.
std::string ErrText(int number);

struct InstanceHeader {
    int Users = 0;
    int Readers = 0;
    bool WriteLock = false;
    bool ReadLock = false;
};

// The header of an instance behind a handle, or null for no instance.
template <class T>
InstanceHeader* HeaderOf(T* handle) {
    return handle ? &handle->Header : nullptr;
}

// The answers of a status query; the clock numbers them apart.
struct StateCodes {
    int NotConstructed = NOT_CONSTRUCTED_;
    int ReadLocked = READ_LOCKED_;
    int WriteLocked = WRITE_LOCKED_;
    int Idle = IDLE_;
    int NoUsers = NO_USERS_ERR_;  // a kill that finds no user left
};

// Status of an instance: not constructed (null), read-locked, write-locked,
// idle, or -99 when both flags are set.
int ReadyState(const InstanceHeader* header, const StateCodes& codes = StateCodes{});

// ---------------------------------------------------------------------------
// Entry gates: which states each kind of public operation accepts.
//   Accessor  idle or read-locked (copies a value out or lends an array)
//   Release   read-locked         (gives back a lent array)
//   Modify    idle                (changes the instance)
//   Holder    any constructed     (associate, kill)
//   Block     constructed and not write-locked (the block walk of a keyword file)
//   Construct a free handle           (a constructor that builds anew)
enum class Gate { Accessor, Release, Modify, Holder, Block, Construct };

// True when the operation may go on. Otherwise the status gets the state
// answer (for a holder operation: not constructed) and nothing is to be done.
bool Enter(Gate gate, const InstanceHeader* header, int* STAT, const StateCodes& codes = StateCodes{});

// The state query of the status routines: whether an instance exists and
// which lock flags it holds; each answer only where asked for.
void LockFlags(const InstanceHeader* header, bool* Exists, bool* ReadLocked, bool* WriteLocked);

// Hands out a module's status codes: each (place, value) pair sets its
// place where one is given.
void HandOutCodes(std::initializer_list<std::pair<int*, int>> codes);
// The status codes most modules hand out: -99, 0, 1, 2, 7, 8, 9 and 12, in
// this order.
void HandOutStandardCodes(int* UNDEFINED_ERR, int* SUCCESS, int* NOT_CONSTRUCTED, int* CODE_2, int* READ_LOCKED,
                          int* WRITE_LOCKED, int* IDLE, int* NO_USERS);

// ---------------------------------------------------------------------------
// Lock texts as data. Every check of the lock routines has its own failure:
// an optional empty line, an optional explaining line (written with the
// free-form blank) and the stop text.
enum class LockCheck : int {
    WriteLockNoInstance,
    WriteLockWriteLocked,
    WriteLockReadLocked,
    WriteLockBlockLocked,  // keyword files only: a block lock is held
    WriteUnlockNoInstance,
    WriteUnlockNotWriteLocked,
    WriteUnlockReadLocked,
    ReadLockNoInstance,
    ReadLockWriteLocked,
    ReadUnlockNoInstance,
    ReadUnlockNotReadLocked,
    ReadUnlockWriteLocked,
    ReadUnlockNegativeReaders,
    DeassociateNoInstance,  // the deassociate step given no instance
    DeassociateNegativeUsers,
};
inline constexpr std::size_t LockCheckCount = static_cast<std::size_t>(LockCheck::DeassociateNegativeUsers) + 1;

struct LockFailure {
    bool EmptyLineFirst = false;
    std::string Explanation;  // nothing written when empty
    std::string StopText;     // a lock routine given no instance returns quietly when empty
};

struct LockTexts {
    std::array<LockFailure, LockCheckCount> Failures{};
    // Write_Lock tests the read flag before the write flag.
    bool WriteLockTestsReadFirst = false;

    const LockFailure& operator[](LockCheck c) const { return Failures[static_cast<std::size_t>(c)]; }
    LockFailure& operator[](LockCheck c) { return Failures[static_cast<std::size_t>(c)]; }
};

// The common shape of a module's lock texts. StopForm names the parts of a
// stop text: {routine}, {module} and {nn} (the two-digit number), e.g.
// "Subroutine {routine}; module {module}. ERR{nn}." or "{routine} - {module} - ERR{nn}".
struct LockTemplate {
    std::string_view Module;
    std::string_view StopForm = "Subroutine {routine}; module {module}. ERR{nn}.";
    std::string_view WriteLock = "Write_Lock";
    std::string_view WriteUnlock = "Write_Unlock";
    std::string_view ReadLock = "Read_Lock";
    std::string_view ReadUnlock = "Read_Unlock";
    // The routine that gives up one holder (its negative-users stop is ERR02).
    std::string_view Deassociate = "Deassociate";
    // The words that open every explaining line ("FATAL_ error." in some modules).
    std::string_view ErrorWord = "Fatal error.";
    // What follows Write_Unlock's "silmultaniously" line (two blanks in some modules).
    std::string_view WriteUnlockTail = "";
};

// A stop text of the form with its parts filled in.
std::string FormatStop(std::string_view form, std::string_view routine, std::string_view module, int number);

// The texts of the shared lock template: each failure with an empty line
// first and its explaining line; ERR01/ERR02 as the template numbers them.
// A routine given no instance stops with its ERR01 (locks) or ERR02 (unlocks)
// text without explaining lines. Modules override single entries.
LockTexts MakeLockTexts(const LockTemplate& t);

// How a module whose lock failures end in a fatal report rather than a plain
// stop ends them: raise(stop text), which must not return.
using LockRaise = void (*)(const std::string& text);

// Writes the failure's lines and stops with its text, or, given raise, hands
// the text to it. While a stop unwinds, it writes nothing and stops plainly.
[[noreturn]] void LockStop(const LockFailure& failure, LockRaise raise = nullptr);

// The four lock routines. A null header is a routine given no instance (a
// plain stop, or nothing, whatever raise); every other failure ends through
// raise when one is given.
void Write_Lock(InstanceHeader* header, const LockTexts& texts, bool blockLocked = false, LockRaise raise = nullptr);
void Write_Unlock(InstanceHeader* header, const LockTexts& texts, LockRaise raise = nullptr);
void Read_Lock(InstanceHeader* header, const LockTexts& texts, LockRaise raise = nullptr);
void Read_Unlock(InstanceHeader* header, const LockTexts& texts, LockRaise raise = nullptr);
inline void Write_Lock(InstanceHeader& header, const LockTexts& texts, bool blockLocked = false) {
    Write_Lock(&header, texts, blockLocked);
}
inline void Write_Unlock(InstanceHeader& header, const LockTexts& texts) { Write_Unlock(&header, texts); }
inline void Read_Lock(InstanceHeader& header, const LockTexts& texts) { Read_Lock(&header, texts); }
inline void Read_Unlock(InstanceHeader& header, const LockTexts& texts) { Read_Unlock(&header, texts); }

// Releases for a stop that unwinds: no checks, no texts, never a second stop.
void DropReadLockQuietly(InstanceHeader* header) noexcept;
void DropWriteLockQuietly(InstanceHeader* header) noexcept;

// True while a stop unwinds the calling code.
inline bool Unwinding() noexcept { return std::uncaught_exceptions() > 0; }

// Holds one read lock for the span of a call; released with the checks at
// the end of the scope, or quietly while a stop unwinds.
class ScopedReadLock {
public:
    ScopedReadLock(InstanceHeader* header, const LockTexts& texts) : header_(header), texts_(texts) {
        Read_Lock(header_, texts_);
    }
    ScopedReadLock(InstanceHeader& header, const LockTexts& texts) : ScopedReadLock(&header, texts) {}
    ~ScopedReadLock() noexcept(false);
    ScopedReadLock(const ScopedReadLock&) = delete;
    ScopedReadLock& operator=(const ScopedReadLock&) = delete;

private:
    InstanceHeader* header_;
    const LockTexts& texts_;
};

// Holds the write lock while an operation changes an instance. Release()
// gives it back with the checks at the point the operation chooses; at the
// end of the scope it is given back with the checks, or quietly while a stop
// unwinds.
class ScopedWriteLock {
public:
    ScopedWriteLock(InstanceHeader* header, const LockTexts& texts, bool blockLocked = false)
        : header_(header), texts_(texts) {
        Write_Lock(header_, texts_, blockLocked);
        held_ = header_ != nullptr;
    }
    ScopedWriteLock(InstanceHeader& header, const LockTexts& texts) : ScopedWriteLock(&header, texts) {}
    ~ScopedWriteLock() noexcept(false);
    ScopedWriteLock(const ScopedWriteLock&) = delete;
    ScopedWriteLock& operator=(const ScopedWriteLock&) = delete;
    void Release();
    // Forget the lock without touching it (the instance was destroyed under it).
    void Disown() noexcept { held_ = false; }

private:
    InstanceHeader* header_;
    const LockTexts& texts_;
    bool held_ = false;
};

// A view lent by another module's accessor. The lender's Unget gives it back
// (GiveBack, or the end of the scope); while a stop unwinds, the read lock it
// took is dropped quietly and the view cleared.
template <class View>
class LentView {
public:
    // lender: header of the lending instance; giveBack(view) calls the
    // lender's Unget and stops on a failure as the borrowing module says.
    LentView(InstanceHeader* lender, std::function<void(View&)> giveBack)
        : lender_(lender), giveBack_(std::move(giveBack)) {}
    ~LentView() noexcept(false) {
        if (!held_) return;
        if (Unwinding()) {
            DropReadLockQuietly(lender_);
            held_ = false;
            return;
        }
        GiveBack();
    }
    LentView(const LentView&) = delete;
    LentView& operator=(const LentView&) = delete;

    // take(view) calls the lender's accessor and stops on a failure; the view
    // is held from then on.
    template <class Accessor>
    void Take(Accessor&& take) {
        std::forward<Accessor>(take)(view_);
        held_ = true;
    }
    void GiveBack() {
        if (!held_) return;
        held_ = false;
        giveBack_(view_);
    }
    bool Held() const { return held_; }
    const View& operator*() const { return view_; }
    const View* operator->() const { return &view_; }
    View& Get() { return view_; }

private:
    InstanceHeader* lender_;
    std::function<void(View&)> giveBack_;
    View view_{};
    bool held_ = false;
};

// ---------------------------------------------------------------------------
// Frames of the gated operations.

// Runs an operation's work when the gate lets the call in; the status is 0
// after it. Otherwise the status is the state answer and nothing is done.
template <class F>
void Gated(Gate gate, const InstanceHeader* header, int* STAT, F&& work, const StateCodes& codes = StateCodes{}) {
    if (!Enter(gate, header, STAT, codes)) return;
    std::forward<F>(work)();
    SetStat(STAT, SUCCESS_);
}

// An accessor that copies values out: through the accessor gate, the copy
// runs under a read lock that is given back before the call returns.
template <class F>
void CopyUnderReadLock(InstanceHeader* header, const LockTexts& texts, int* STAT, F&& copy,
                       const StateCodes& codes = StateCodes{}) {
    Gated(Gate::Accessor, header, STAT, [&] {
        ScopedReadLock lock(header, texts);
        std::forward<F>(copy)();
    }, codes);
}

// The release of a lent view: only on a read-locked instance, where the view
// is cleared and one read lock given back.
template <class View>
void GiveBackView(InstanceHeader* header, View& view, int* STAT, const LockTexts& texts,
                  const StateCodes& codes = StateCodes{}) {
    Gated(Gate::Release, header, STAT, [&] {
        view.Clear();
        Read_Unlock(header, texts);
    }, codes);
}

// ---------------------------------------------------------------------------
// Holder steps.

// Gives up a hold quietly while a stop unwinds a construction: the last
// holder of an idle instance destroys it through kill(handle, &stat), whose
// own failure is swallowed; otherwise one user less. The handle is cleared.
template <class T, class Kill>
void ReleaseQuietly(T*& handle, Kill&& kill) noexcept {
    InstanceHeader* header = HeaderOf(handle);
    if (!header) return;
    if (header->Users == 1 && ReadyState(header) == IDLE_) {
        try {
            int stat = 0;
            kill(handle, &stat);
        } catch (...) {
        }
    } else {
        --header->Users;
    }
    handle = nullptr;
}

// Checked associate: no instance gives not constructed and leaves newHandle
// alone; otherwise newHandle names the instance and users grows by one,
// whatever locks are held.
template <class T>
void AssociateHolder(T* handle, T*& newHandle, int* STAT = nullptr, const StateCodes& codes = StateCodes{}) {
    if (!handle) {
        SetStat(STAT, codes.NotConstructed);
        return;
    }
    newHandle = handle;
    ++handle->Header.Users;
    SetStat(STAT, SUCCESS_);
}

// Associate without any check.
template <class T>
void AssociateAppHolder(T* handle, T*& newHandle) {
    newHandle = handle;
    if (handle) ++handle->Header.Users;
}

// Users drops by one; below 0 stops with the deassociate failure.
void DeassociateUsers(InstanceHeader& header, const LockTexts& texts);

// The deassociate step: one holder less, its handle cleared. Given no
// instance it stops with the module's text, or does nothing where it has none.
template <class T>
void DeassociateHolder(T*& handle, const LockTexts& texts) {
    if (!handle) {
        if (!texts[LockCheck::DeassociateNoInstance].StopText.empty()) LockStop(texts[LockCheck::DeassociateNoInstance]);
        return;
    }
    DeassociateUsers(handle->Header, texts);
    handle = nullptr;
}

// What a kill does for the holder of an instance.
enum class KillStep { NoInstance, OtherHolders, LastHolder, NoUsers };
KillStep KillStepOf(const InstanceHeader* header);

// The kill rule: no instance, status not constructed; other holders left,
// this holder's handle is given up; the last holder destroys the instance
// (destroy(handle) frees it); no users left, status 12 (or the module's
// own code) and nothing changes.
template <class T, class Destroy>
void KillHolder(T*& handle, const LockTexts& texts, int* STAT, Destroy&& destroy,
                const StateCodes& codes = StateCodes{}) {
    switch (KillStepOf(HeaderOf(handle))) {
        case KillStep::NoInstance: SetStat(STAT, codes.NotConstructed); return;
        case KillStep::NoUsers: SetStat(STAT, codes.NoUsers); return;
        case KillStep::OtherHolders: DeassociateHolder(handle, texts); break;
        case KillStep::LastHolder:
            std::forward<Destroy>(destroy)(handle);
            handle = nullptr;
            break;
    }
    SetStat(STAT, SUCCESS_);
}

}  // namespace tidra
