// The shared instance kit: lock texts as data, entry gates, scoped locks,
// lent views and the holder steps.
#include "foundation/Construction.h"
#include "foundation/Instance.h"
#include "foundation/Runtime.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

inline namespace TIDRA_FILE_ID {

using namespace tidra;
using tidra::test::TempDirTest;

class InstanceKit : public TempDirTest {};

TEST_F(InstanceKit, TemplateExpressesEveryShapeOfStopText) {
    // A null Explanation means that only the stop text of that row is compared.
    struct Case {
        LockTemplate Template;
        LockCheck Check;
        const char* Stop;
        const char* Explanation;
    };
    // The first row sets only the module name and so pins the default wording. In the second, the
    // form "{routine} - {module} - ERR{nn}" with the routine spelled Write_UnLock gives
    // "Write_UnLock - ModuleStatistic - ERR02", and ErrorWord replaces the opening words of the
    // explanation. The check determines the number, so a template never states it.
    const Case cases[] = {
        {{.Module = "ModuleGeometry"}, LockCheck::ReadLockWriteLocked,
         "Subroutine Read_Lock; module ModuleGeometry. ERR01.", "Fatal error. Trying to read when object is WRITE_LOCK."},
        {{.Module = "ModuleStatistic", .StopForm = "{routine} - {module} - ERR{nn}", .WriteUnlock = "Write_UnLock",
          .ErrorWord = "FATAL_ error."},
         LockCheck::WriteUnlockNotWriteLocked, "Write_UnLock - ModuleStatistic - ERR02", "FATAL_ error. Number of writers. "},
        {{.Module = "ModuleHydroIntegration", .StopForm = "Subroutine {routine}; Module {module}. ERR{nn}"},
         LockCheck::WriteUnlockReadLocked, "Subroutine Write_Unlock; Module ModuleHydroIntegration. ERR01",
         "Fatal error. Object silmultaniously WRITE_LOCK and READ_LOCK."},
        {{.Module = "ModuleHDFOutput", .StopForm = "Subroutine {routine}; {module}. ERR{nn}."},
         LockCheck::WriteUnlockReadLocked, "Subroutine Write_Unlock; ModuleHDFOutput. ERR01.", nullptr},
        {{.Module = "ModuleHorizontalMap", .Deassociate = "DeassociateAppHorizontalMap"},
         LockCheck::DeassociateNegativeUsers, "Subroutine DeassociateAppHorizontalMap; module ModuleHorizontalMap. ERR02.",
         "Fatal error. Negative number of users."},
    };
    for (const Case& c : cases) {
        const LockTexts texts = MakeLockTexts(c.Template);
        EXPECT_EQ(texts[c.Check].StopText, c.Stop);
        if (c.Explanation) {
            EXPECT_EQ(texts[c.Check].Explanation, c.Explanation);
        }
        EXPECT_TRUE(texts[c.Check].EmptyLineFirst);
    }
    // A module overrides single entries, e.g. the two trailing blanks of some tables.
    LockTexts texts = MakeLockTexts({.Module = "ModuleOpenBoundary"});
    texts[LockCheck::WriteUnlockReadLocked].Explanation += "  ";
    Output().Clear();
    // Both locks are set at once, a state the lock routines refuse to create, because only then
    // does the write unlock reach its ERR01 check.
    InstanceHeader h{.Users = 1, .Readers = 1, .WriteLock = true, .ReadLock = true};
    EXPECT_STOP(Write_Unlock(h, texts), "Subroutine Write_Unlock; module ModuleOpenBoundary. ERR01.");
    // The written form is an empty line, one leading blank, then the explanation with its two
    // added blanks kept.
    EXPECT_EQ(Output().Out(), "\n Fatal error. Object silmultaniously WRITE_LOCK and READ_LOCK.  \n");
    EXPECT_EQ(ErrText(7), "ERR07");
    EXPECT_EQ(ErrText(15), "ERR15");
}

TEST_F(InstanceKit, GatesAcceptTheStatesOfTheirKind) {
    InstanceHeader idle{.Users = 1};
    InstanceHeader read{.Users = 1, .Readers = 1, .ReadLock = true};
    InstanceHeader write{.Users = 1, .WriteLock = true};
    struct Row {
        Gate Kind;
        const InstanceHeader* Header;
        bool Accepted;
        int Stat;  // when refused
    };
    // The refusal code names the state that was met: 1 for no instance, 7 for read-locked, 8 for
    // write-locked, 9 for idle. A release wants a read lock, a modification wants an idle object,
    // and a holder may enter even under a write lock. Construct turns the rule round: it accepts a
    // null header and refuses an existing instance.
    const Row rows[] = {
        {Gate::Accessor, &idle, true, 0},   {Gate::Accessor, &read, true, 0},
        {Gate::Accessor, &write, false, 8}, {Gate::Accessor, nullptr, false, 1},
        {Gate::Release, &read, true, 0},    {Gate::Release, &idle, false, 9},
        {Gate::Modify, &idle, true, 0},     {Gate::Modify, &read, false, 7},
        {Gate::Holder, &write, true, 0},    {Gate::Holder, nullptr, false, 1},
        {Gate::Block, &read, true, 0},      {Gate::Block, &write, false, 8},
        {Gate::Construct, nullptr, true, 0}, {Gate::Construct, &idle, false, 9},
    };
    for (const Row& r : rows) {
        // Enter writes the status only when it refuses, so -1 must survive an accepted entry.
        // Callers set their own success value.
        int stat = -1;
        EXPECT_EQ(Enter(r.Kind, r.Header, &stat), r.Accepted);
        EXPECT_EQ(stat, r.Accepted ? -1 : r.Stat);
    }
    // The clock numbers its answers apart.
    const StateCodes clock{.NotConstructed = 1, .ReadLocked = 5, .WriteLocked = 6, .Idle = 4};
    int stat = -1;
    // The same refusal gave 7 with the default codes and gives 5 here, so the codes change the
    // answer but not the decision.
    EXPECT_FALSE(Enter(Gate::Modify, &read, &stat, clock));
    EXPECT_EQ(stat, 5);
    EXPECT_TRUE(Enter(Gate::Modify, &idle, &stat, clock));
}

TEST_F(InstanceKit, ScopedLocksGiveBackWithChecksOrQuietlyWhileAStopUnwinds) {
    const LockTexts texts = MakeLockTexts({.Module = "ModuleKit"});
    InstanceHeader h{.Users = 1};
    {
        ScopedWriteLock lock(h, texts);
        EXPECT_TRUE(h.WriteLock);
        // After an early release the destructor must do nothing. A second unlock would find the
        // object not write-locked and stop.
        lock.Release();
        EXPECT_FALSE(h.WriteLock);
    }
    EXPECT_FALSE(h.WriteLock);
    {
        ScopedWriteLock lock(h, texts);
    }
    EXPECT_FALSE(h.WriteLock);
    try {
        ScopedWriteLock write(h, texts);
        Stop("inside");
    } catch (const StopError&) {
    }
    EXPECT_FALSE(h.WriteLock);
    try {
        ScopedReadLock a(h, texts);
        // Read locks nest: two holders bring Readers to 2, and unwinding destroys b and then a, so
        // ReadLock may drop only when the count is back at 0.
        ScopedReadLock b(h, texts);
        Stop("inside");
    } catch (const StopError&) {
    }
    EXPECT_FALSE(h.ReadLock);
    EXPECT_EQ(h.Readers, 0);
    // A write lock that is already held stops in the constructor.
    h.WriteLock = true;
    EXPECT_STOP(ScopedWriteLock again(h, texts), "Subroutine Write_Lock; module ModuleKit. ERR02.");
    // A constructor that throws leaves no object to destroy, so the failed second lock cannot
    // release the one already held.
    EXPECT_TRUE(h.WriteLock);
}

// A lock fault met while a stop unwinds (the kill of an instance whose
// construction the stop cut short finds it write-locked) writes nothing and
// makes no report; the release that met it gets a plain stop to swallow. Met
// in the ordinary course, the same fault explains itself and stops.
TEST_F(InstanceKit, LockFaultWhileAStopUnwindsIsQuiet) {
    const LockTexts texts = MakeLockTexts({.Module = "ModuleKit"});
    const std::string err02 = "Subroutine Write_Lock; module ModuleKit. ERR02.";
    // Being static, the counter can be reached from the lambda without a capture.
    static int reports = 0;
    const LockRaise report = [](const std::string& text) {
        ++reports;
        FatalStop("Program stop anormaly. See Log file.", text);
    };
    InstanceHeader h{.Users = 1, .WriteLock = true};
    std::vector<std::string> metInRelease;
    try {
        // The body runs from a destructor while the stop thrown below is unwinding. Both faults
        // must be caught inside it, since an exception leaving a destructor during unwinding ends
        // the program.
        ScopeExit release([&] {
            // Both ways of raising are tried, the default one and one that reports. Either must
            // come down to a plain stop with the ERR02 text, hence two equal entries in the list.
            for (const LockRaise raise : {LockRaise{nullptr}, report}) {
                try {
                    Write_Lock(&h, texts, false, raise);
                } catch (const StopError& e) {
                    metInRelease.push_back(e.Text());
                }
            }
        });
        Stop("the cause");
    } catch (const StopError& e) {
        EXPECT_EQ(e.Text(), "the cause");
    }
    EXPECT_EQ(metInRelease, (std::vector<std::string>{err02, err02}));
    EXPECT_EQ(reports, 0);
    EXPECT_EQ(Output().Out(), "");

    // The header and the fault are the same as before, but no stop is unwinding now, so the
    // explanation is written.
    EXPECT_STOP(Write_Lock(&h, texts), err02);
    EXPECT_EQ(Output().Out(), "\n Fatal error. Trying to WRITE_LOCK when it is already WRITE_LOCK.\n");
}

TEST_F(InstanceKit, LentViewGoesBackThroughUngetOrQuietly) {
    const LockTexts texts = MakeLockTexts({.Module = "ModuleLender"});
    InstanceHeader lender{.Users = 1};
    int value = 42;
    int ungets = 0;
    // Like a module's accessor, this takes a read lock on the lender and then points the view at
    // its data. The matching unget undoes both, and the counter tells whether it was called.
    auto lend = [&](const int*& view) {
        Read_Lock(lender, texts);
        view = &value;
    };
    auto unget = [&](const int*& view) {
        ++ungets;
        view = nullptr;
        Read_Unlock(lender, texts);
    };
    {
        // The view is given the lender's header besides the unget routine, because it has two ways
        // of giving back: through unget at a normal end of scope, or directly on the header while
        // a stop unwinds.
        LentView<const int*> v(&lender, unget);
        v.Take(lend);
        EXPECT_EQ(**v, 42);
        EXPECT_TRUE(lender.ReadLock);
    }
    EXPECT_EQ(ungets, 1);
    EXPECT_FALSE(lender.ReadLock);
    try {
        LentView<const int*> v(&lender, unget);
        v.Take(lend);
        Stop("while borrowing");
    } catch (const StopError&) {
    }
    // The count stays at 1: during unwinding the unget routine is bypassed, yet the read lock and
    // the reader count are still given back.
    EXPECT_EQ(ungets, 1);
    EXPECT_FALSE(lender.ReadLock);
    EXPECT_EQ(lender.Readers, 0);
    // An accessor that stops leaves nothing held.
    try {
        LentView<const int*> v(&lender, unget);
        // This accessor stops before it locks anything, so the view has nothing to return. Calling
        // unget here would unlock a lender that is not read-locked.
        v.Take([](const int*&) { Stop("refused"); });
    } catch (const StopError&) {
    }
    EXPECT_EQ(ungets, 1);
}

// A minimal record for the holder steps, which reach the user count and locks through its Header.
struct Thing {
    InstanceHeader Header;
    int Destroyed = 0;
};

TEST_F(InstanceKit, HolderStepsFollowTheKillRule) {
    const LockTexts texts = MakeLockTexts({.Module = "ModuleThing", .Deassociate = "DeassociateThing"});
    Thing* first = new Thing{.Header = {.Users = 1}};
    Thing* second = nullptr;
    int stat = -1;
    // Associating makes second point at the same instance and raises its users from 1 to 2, so the
    // first kill below clears only that handle and destroys nothing.
    AssociateHolder(first, second, &stat);
    EXPECT_EQ(stat, SUCCESS_);
    EXPECT_EQ(first->Header.Users, 2);
    int destroyed = 0;
    // The callback deletes the record but leaves the pointer as it is; the null handle seen after
    // the last kill is the work of KillHolder.
    auto destroy = [&](Thing*& t) {
        ++destroyed;
        delete t;
    };
    KillHolder(second, texts, &stat, destroy);
    EXPECT_EQ(stat, SUCCESS_);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(destroyed, 0);
    // The count is forced to 0 to reach the no-users answer. The kill then refuses and leaves the
    // handle set, so the instance can still be killed properly once its count is back at 1.
    first->Header.Users = 0;
    KillHolder(first, texts, &stat, destroy);
    EXPECT_EQ(stat, NO_USERS_ERR_);
    ASSERT_NE(first, nullptr);
    first->Header.Users = 1;
    KillHolder(first, texts, &stat, destroy);
    EXPECT_EQ(stat, SUCCESS_);
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(destroyed, 1);
    // Killing a null handle is answered with a status instead of a stop, and the destroy callback
    // is not called again.
    KillHolder(first, texts, &stat, destroy);
    EXPECT_EQ(stat, NOT_CONSTRUCTED_);

    // This record lives on the stack, which works because the deassociation stops on the bad count
    // before anything could be freed.
    Thing lone{.Header = {.Users = 0}};
    Thing* handle = &lone;
    EXPECT_STOP(DeassociateHolder(handle, texts), "Subroutine DeassociateThing; module ModuleThing. ERR02.");
}

// A new instance is handed out under its write lock with one user; a stop
// before it is finished discards it and clears the holder's handles, and of
// the neighbour handles only those that were null at the start.
TEST_F(InstanceKit, StartedInstanceIsDiscardedWhenItsConstructionStops) {
    const LockTexts texts = MakeLockTexts({.Module = "ModuleThing"});
    const auto lock = [&](Thing* t) { Write_Lock(&t->Header, texts); };
    const auto unlock = [&](Thing* t) { Write_Unlock(&t->Header, texts); };
    Thing neighbour;
    for (const bool stops : {true, false}) {
        SCOPED_TRACE(stops);
        Thing* handle = nullptr;
        Thing* newHandle = nullptr;
        Thing* given = &neighbour;
        Thing* built = nullptr;
        int discarded = 0;
        const auto construct = [&] {
            Thing* record = new Thing;
            // It notes which of the two handles are null now, so it has to come before the
            // construction sets any of them. It is also declared ahead of start: locals are
            // destroyed in reverse order, and the discard callback of start still uses it.
            const MadeHere made(given, built);
            // The callback runs only if the construction is left before Finish. It frees the
            // record and then clears the neighbour handles; clearing sets pointers to null and
            // does not delete what they point to.
            InstanceStart start(record, handle, newHandle, [&](Thing*& r) {
                ++discarded;
                delete r;
                r = nullptr;
                made.Clear();
            });
            // Both handles are set before the construction is complete, so the write lock is what
            // keeps others out in the meantime.
            Thing& me = start.HandOut(lock);
            EXPECT_EQ(handle, &me);
            EXPECT_EQ(newHandle, &me);
            EXPECT_EQ(me.Header.Users, 1);
            EXPECT_TRUE(me.Header.WriteLock);
            // built was null at the start and given was not, so after a stop built must be null
            // again while given still points to the neighbour.
            built = &neighbour;  // a neighbour built for the holder
            if (stops) Stop("stopped");
            // Finish gives back the write lock and ends the duty to discard, so the instance
            // outlives this scope and the test deletes it itself.
            start.Finish(unlock);
        };
        if (stops) {
            EXPECT_STOP(construct(), "stopped");
            EXPECT_EQ(handle, nullptr);
            EXPECT_EQ(built, nullptr);
        } else {
            construct();
            ASSERT_NE(handle, nullptr);
            EXPECT_FALSE(handle->Header.WriteLock);
            EXPECT_EQ(built, &neighbour);
            delete handle;
        }
        EXPECT_EQ(newHandle, handle);
        EXPECT_EQ(given, &neighbour);
        EXPECT_EQ(discarded, stops ? 1 : 0);
    }
}

}  // namespace
