// One typed test of the instance contract that every module follows: holders
// share one object, the kill codes, the status answers and every misuse of
// the locks with the module's own texts.
//
// A module's tests instantiate it with a traits type:
//
//   struct HorizontalMapContract {
//       using Handle = ModuleHorizontalMap::HorizontalMapHandle;  // or an integer identifier
//       static Handle Construct();                   // a new instance with one holder
//       static void Kill(Handle&, int* STAT);
//       static bool Associate(Handle, Handle&, int* STAT);  // false: the module has none
//       static void AssociateApp(Handle, Handle&);   // optional: the unchecked associate
//       static bool Deassociate(Handle&);            // false: the module has none
//       static tidra::InstanceHeader* Header(Handle);   // null for no instance
//       static int Ready(Handle);
//       static void WriteLock(Handle);               // the module's own lock routines
//       static void WriteUnlock(Handle);
//       static void ReadLock(Handle);
//       static void ReadUnlock(Handle);
//       static Handle None();                        // a handle that names no instance
//       static const tidra::LockTexts& Texts();      // the module's table
//       static tidra::StateCodes Codes();            // its status answers
//       // Texts the module must produce, as its documentation quotes them.
//       static std::vector<tidra::test::QuotedLockText> Quoted();
//   };
//   INSTANTIATE_TYPED_TEST_SUITE_P(ModuleHorizontalMap, InstanceContract, HorizontalMapContract);
#pragma once

#include "foundation/Instance.h"
#include "foundation/Runtime.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tidra::test {

// A stop text (and, when given, the explaining line) quoted for one check.
struct QuotedLockText {
    LockCheck Check;
    std::string Stop;
    std::string Explanation = {};
};

// The routine part of a module's traits, from its handle type and routines
// (modules whose handle is a pointer). A module's traits derive from it and
// add Construct, Deassociate, Quoted and, where it has one, Associate.
template <class H, void (*ReadyOf)(H, int&), void (*KillOf)(H&, int*), void (*WriteLockOf)(H),
          void (*WriteUnlockOf)(H), void (*ReadLockOf)(H), void (*ReadUnlockOf)(H), const LockTexts& (*LocksOf)()>
struct ModuleRoutines {
    using Handle = H;
    static void Kill(Handle& h, int* STAT) { KillOf(h, STAT); }
    static bool Associate(Handle, Handle&, int*) { return false; }
    static InstanceHeader* Header(Handle h) { return HeaderOf(h); }
    static int Ready(Handle h) {
        int ready = 0;
        ReadyOf(h, ready);
        return ready;
    }
    static void WriteLock(Handle h) { WriteLockOf(h); }
    static void WriteUnlock(Handle h) { WriteUnlockOf(h); }
    static void ReadLock(Handle h) { ReadLockOf(h); }
    static void ReadUnlock(Handle h) { ReadUnlockOf(h); }
    static Handle None() { return nullptr; }
    static const LockTexts& Texts() { return LocksOf(); }
    static StateCodes Codes() { return {}; }
};

template <class Traits>
class InstanceContract : public TempDirTest {
protected:
    using Handle = typename Traits::Handle;

    // The lines a lock failure writes before its stop.
    static std::string LinesOf(const LockFailure& f) {
        std::string lines;
        if (f.EmptyLineFirst) lines += "\n";
        if (!f.Explanation.empty()) lines += " " + f.Explanation + "\n";
        return lines;
    }

    // Expects call to stop with the failure's lines and text. A module whose
    // lock failures end in a fatal report (traits say
    // `static constexpr bool LocksReportFatally = true;`) has the text as the
    // reported message, and the report's own lines after the failure's.
    void ExpectLockStop(const std::function<void()>& call, const LockFailure& failure) {
        this->Output().Clear();
        if constexpr (requires { Traits::LocksReportFatally; }) {
            EXPECT_FATAL_REPORT(call(), failure.StopText);
            EXPECT_EQ(this->Output().Out().substr(0, LinesOf(failure).size()), LinesOf(failure));
        } else {
            EXPECT_STOP(call(), failure.StopText);
            EXPECT_EQ(this->Output().Out(), LinesOf(failure));
        }
    }

    // Runs call on an instance whose header is set up by prepare; expects the
    // failure's lines and stop, then kills the instance with a clean header.
    void ExpectFailure(LockCheck check, const std::function<void(InstanceHeader&)>& prepare,
                       const std::function<void(Handle)>& call) {
        const LockFailure& failure = Traits::Texts()[check];
        Handle handle = Traits::Construct();
        InstanceHeader* header = Traits::Header(handle);
        ASSERT_NE(header, nullptr);
        const InstanceHeader saved = *header;
        prepare(*header);
        SCOPED_TRACE("check " + std::to_string(static_cast<int>(check)));
        ExpectLockStop([&] { call(handle); }, failure);
        *header = saved;
        int stat = -1;
        Traits::Kill(handle, &stat);
        EXPECT_EQ(stat, SUCCESS_);
    }
};

TYPED_TEST_SUITE_P(InstanceContract);

TYPED_TEST_P(InstanceContract, HoldersShareOneObjectAndKillReleasesOneHolder) {
    using T = TypeParam;
    const StateCodes codes = T::Codes();
    typename T::Handle first = T::Construct();
    EXPECT_EQ(T::Header(first)->Users, 1);
    EXPECT_EQ(T::Ready(first), codes.Idle);

    typename T::Handle second = T::None();
    int stat = -1;
    if (T::Associate(first, second, &stat)) {
        EXPECT_EQ(stat, SUCCESS_);
        EXPECT_EQ(T::Header(second), T::Header(first));
        EXPECT_EQ(T::Header(first)->Users, 2);
        stat = -1;
        T::Kill(second, &stat);
        EXPECT_EQ(stat, SUCCESS_);
        EXPECT_EQ(T::Header(second), nullptr);
        EXPECT_EQ(T::Header(first)->Users, 1);
        EXPECT_EQ(T::Ready(first), codes.Idle);
        // Associating no instance leaves the new handle alone.
        typename T::Handle none = T::None();
        typename T::Handle untouched = first;
        stat = -1;
        T::Associate(none, untouched, &stat);
        EXPECT_EQ(stat, codes.NotConstructed);
        EXPECT_EQ(T::Header(untouched), T::Header(first));
    }
    stat = -1;
    T::Kill(first, &stat);
    EXPECT_EQ(stat, SUCCESS_);
    EXPECT_EQ(T::Header(first), nullptr);
    EXPECT_EQ(T::Ready(first), codes.NotConstructed);
    stat = -1;
    T::Kill(first, &stat);
    EXPECT_EQ(stat, codes.NotConstructed);
}

// Modules whose kill frees an instance without users say so with
// `static constexpr bool KillFreesWithoutUsers = true;`.
template <class T>
constexpr bool KillRefusesWithoutUsers() {
    if constexpr (requires { T::KillFreesWithoutUsers; })
        return !T::KillFreesWithoutUsers;
    else
        return true;
}

// The unchecked associate, where a module has one:
// `static void AssociateApp(Handle, Handle&);`.
TYPED_TEST_P(InstanceContract, UncheckedAssociateAddsAHolder) {
    using T = TypeParam;
    using H = typename T::Handle;
    if constexpr (!requires(H h, H& n) { T::AssociateApp(h, n); }) {
        GTEST_SKIP() << "the module has no unchecked associate";
    } else {
        H first = T::Construct();
        H second = T::None();
        T::AssociateApp(first, second);
        EXPECT_EQ(T::Header(second), T::Header(first));
        EXPECT_EQ(T::Header(first)->Users, 2);
        H none = T::None();
        H other = T::None();
        T::AssociateApp(none, other);  // nothing to count
        EXPECT_EQ(T::Header(other), nullptr);
        int stat = -1;
        T::Kill(second, &stat);
        EXPECT_EQ(stat, SUCCESS_);
        EXPECT_EQ(T::Header(first)->Users, 1);
        T::Kill(first, &stat);
        EXPECT_EQ(stat, SUCCESS_);
    }
}

// The last holder's kill takes the write lock, so a view still lent stops it
// with the module's text, and nothing is freed.
TYPED_TEST_P(InstanceContract, LastKillWhileAViewIsLentStops) {
    using T = TypeParam;
    typename T::Handle handle = T::Construct();
    T::ReadLock(handle);
    const LockFailure& failure = T::Texts()[LockCheck::WriteLockReadLocked];
    int stat = -1;
    this->ExpectLockStop([&] { T::Kill(handle, &stat); }, failure);
    ASSERT_NE(T::Header(handle), nullptr);
    EXPECT_EQ(T::Header(handle)->Users, 1);
    T::ReadUnlock(handle);
    T::Kill(handle, &stat);
    EXPECT_EQ(stat, SUCCESS_);
}

TYPED_TEST_P(InstanceContract, KillWithoutUsersChangesNothing) {
    using T = TypeParam;
    if constexpr (!KillRefusesWithoutUsers<T>()) GTEST_SKIP() << "the module's kill frees it";
    typename T::Handle handle = T::Construct();
    T::Header(handle)->Users = 0;
    int stat = -1;
    T::Kill(handle, &stat);
    EXPECT_EQ(stat, T::Codes().NoUsers);
    ASSERT_NE(T::Header(handle), nullptr);
    T::Header(handle)->Users = 1;
    T::Kill(handle, &stat);
    EXPECT_EQ(stat, SUCCESS_);
}

TYPED_TEST_P(InstanceContract, ReadyFollowsTheLocks) {
    using T = TypeParam;
    const StateCodes codes = T::Codes();
    typename T::Handle handle = T::Construct();
    T::ReadLock(handle);
    T::ReadLock(handle);
    EXPECT_EQ(T::Ready(handle), codes.ReadLocked);
    T::ReadUnlock(handle);
    EXPECT_EQ(T::Ready(handle), codes.ReadLocked);
    T::ReadUnlock(handle);
    EXPECT_EQ(T::Ready(handle), codes.Idle);
    T::WriteLock(handle);
    EXPECT_EQ(T::Ready(handle), codes.WriteLocked);
    T::Header(handle)->ReadLock = true;
    EXPECT_EQ(T::Ready(handle), UNDEFINED_ERR_);
    T::Header(handle)->ReadLock = false;
    T::WriteUnlock(handle);
    EXPECT_EQ(T::Ready(handle), codes.Idle);
    int stat = -1;
    T::Kill(handle, &stat);
    EXPECT_EQ(stat, SUCCESS_);
}

TYPED_TEST_P(InstanceContract, LockMisuseStopsWithTheModulesTexts) {
    using T = TypeParam;
    using H = typename T::Handle;
    auto set = [](bool write, bool read, int readers) {
        return [=](InstanceHeader& h) {
            h.WriteLock = write;
            h.ReadLock = read;
            h.Readers = readers;
        };
    };
    this->ExpectFailure(LockCheck::WriteLockWriteLocked, set(true, false, 0), [](H h) { T::WriteLock(h); });
    this->ExpectFailure(LockCheck::WriteLockReadLocked, set(false, true, 1), [](H h) { T::WriteLock(h); });
    this->ExpectFailure(LockCheck::WriteUnlockNotWriteLocked, set(false, false, 0), [](H h) { T::WriteUnlock(h); });
    this->ExpectFailure(LockCheck::WriteUnlockReadLocked, set(true, true, 1), [](H h) { T::WriteUnlock(h); });
    this->ExpectFailure(LockCheck::ReadLockWriteLocked, set(true, false, 0), [](H h) { T::ReadLock(h); });
    this->ExpectFailure(LockCheck::ReadUnlockNotReadLocked, set(false, false, 0), [](H h) { T::ReadUnlock(h); });
    this->ExpectFailure(LockCheck::ReadUnlockWriteLocked, set(true, true, 1), [](H h) { T::ReadUnlock(h); });
    this->ExpectFailure(LockCheck::ReadUnlockNegativeReaders, set(false, true, 0), [](H h) { T::ReadUnlock(h); });
    H probe = T::Construct();
    H spare = T::None();
    const bool deassociates = T::Deassociate(spare);
    int stat = 0;
    T::Kill(probe, &stat);
    if (deassociates)
        this->ExpectFailure(LockCheck::DeassociateNegativeUsers,
                            [](InstanceHeader& h) { h.Users = 0; },
                            [](H h) { T::Deassociate(h); });
}

TYPED_TEST_P(InstanceContract, LockRoutinesGivenNoInstance) {
    using T = TypeParam;
    const LockTexts& texts = T::Texts();
    const std::vector<std::pair<LockCheck, std::function<void()>>> calls{
        {LockCheck::WriteLockNoInstance, [] { T::WriteLock(T::None()); }},
        {LockCheck::WriteUnlockNoInstance, [] { T::WriteUnlock(T::None()); }},
        {LockCheck::ReadLockNoInstance, [] { T::ReadLock(T::None()); }},
        {LockCheck::ReadUnlockNoInstance, [] { T::ReadUnlock(T::None()); }},
    };
    for (const auto& [check, call] : calls) {
        const LockFailure& failure = texts[check];
        this->Output().Clear();
        if (failure.StopText.empty()) {
            call();  // the module's routines do nothing without an instance
        } else {
            EXPECT_STOP(call(), failure.StopText);
        }
        EXPECT_EQ(this->Output().Out(), this->LinesOf(failure));
    }
}

TYPED_TEST_P(InstanceContract, TableHoldsTheQuotedTexts) {
    using T = TypeParam;
    for (const QuotedLockText& quoted : T::Quoted()) {
        const LockFailure& failure = T::Texts()[quoted.Check];
        EXPECT_EQ(failure.StopText, quoted.Stop) << "check " << static_cast<int>(quoted.Check);
        if (!quoted.Explanation.empty()) {
            EXPECT_EQ(failure.Explanation, quoted.Explanation);
        }
    }
}

REGISTER_TYPED_TEST_SUITE_P(InstanceContract, HoldersShareOneObjectAndKillReleasesOneHolder,
                            UncheckedAssociateAddsAHolder, LastKillWhileAViewIsLentStops,
                            KillWithoutUsersChangesNothing, ReadyFollowsTheLocks,
                            LockMisuseStopsWithTheModulesTexts, LockRoutinesGivenNoInstance,
                            TableHoldsTheQuotedTexts);

}  // namespace tidra::test
