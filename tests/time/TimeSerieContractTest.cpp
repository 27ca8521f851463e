// The instance contract of a time series. Its kill is not the shared holder
// rule (a series with other holders warns and stays), so only the status,
// lock and no-user parts of the contract apply; the kill has its own tests.
#include "time/TimeSerie.h"
#include "time/TimeSerieInternal.h"
#include "support/InstanceContract.h"

#include <gtest/gtest.h>

inline namespace TIDRA_FILE_ID {

using namespace tidra;
using tidra::test::QuotedLockText;
namespace TS = ModuleTimeSerie;

const LockTexts& SerieLocks() { return TS::detail::Locks(); }

struct TimeSerieContract
    : tidra::test::ModuleRoutines<TS::TimeSerieHandle, TS::Ready, TS::KillTimeSerie, TS::Write_Lock, TS::Write_Unlock,
                                  TS::Read_Lock, TS::Read_Unlock, SerieLocks> {
    static Handle Construct() {
        tidra::test::WriteFile("Series.dat",
                               "<BeginTimeSerie>\nLOCALIZATION_I : 1\nLOCALIZATION_J : 1\nLOCALIZATION_K : 1\n"
                               "<EndTimeSerie>\n");
        Handle serie = nullptr;
        int stat = -1;
        TS::ConstructTimeSerieList(serie, "Series.dat", stat);
        return serie;
    }
    static bool Deassociate(Handle& h) {
        TS::DeassociateAppTimeSerie(h);
        return true;
    }
    static std::vector<QuotedLockText> Quoted() {
        return {
            {LockCheck::WriteLockReadLocked, "Subroutine Write_Lock; module ModuleTimeSerie. ERR01."},
            {LockCheck::ReadUnlockNotReadLocked, "Subroutine Read_Unlock; module ModuleTimeSerie. ERR02."},
            {LockCheck::DeassociateNegativeUsers, "Subroutine DeassociateAppTimeSerie; module ModuleTimeSerie. ERR02.",
             "Fatal error. Negative number of users."},
            // Without an instance the lock routines do nothing.
            {LockCheck::WriteLockNoInstance, ""},
            {LockCheck::ReadUnlockNoInstance, ""},
        };
    }
};

}  // namespace

namespace tidra::test {
using ContractTimeSerie = TimeSerieContract;
INSTANTIATE_TYPED_TEST_SUITE_P(ModuleTimeSerie, InstanceContract, ContractTimeSerie);
}  // namespace tidra::test
