// The instance contract of the model: holders, kill codes, status answers and
// the lock texts of ModuleModel, on a single model built from its files.
#include "ModelDriverFixture.h"

#include "support/InstanceContract.h"

// Binds ModuleModel to the typed InstanceContract suite: the lock and kill routines go in as
// template arguments, the rest as static functions of one struct. Construct builds a model from
// files on disk, AssociateApp and Deassociate take and give back a user, and Quoted supplies the
// stop texts expected for misuse of locks and users. The struct keeps no state, so each handle
// belongs to its caller.
inline namespace TIDRA_FILE_ID {

using namespace tidra;
using tidra::test::QuotedLockText;
namespace MM = ModuleModel;

struct ModelContract : tidra::test::ModuleRoutines<MM::ModelHandle, MM::Ready, MM::KillModel, MM::Write_Lock,
                                                   MM::Write_Unlock, MM::Read_Lock, MM::Read_Unlock, MM::ModelLocks> {
    static void AssociateApp(Handle h, Handle& n) { MM::AssociateModel(h, n); }
    // A single model in the test's directory, its modules faked above the geometry.
    static Handle Construct() {
        // The files must exist before Construct_Model reads them. One hour at 600 s is exactly 6
        // steps, so the run-period check accepts it.
        tidra::test::model_driver::ModelDriverFixture::WriteModel(".", "", tidra::test::model_driver::Times +
                                                                               "DT : 600\n");
        Handle model = nullptr;
        Handle none = nullptr;
        int stat = -1;
        // A null handle asks for a new instance, and the null father makes it a top model.
        MM::Construct_Model(model, model, none, &stat);
        EXPECT_EQ(stat, SUCCESS_);
        return model;
    }
    static bool Deassociate(Handle& h) {
        // This call reports no status, so the adapter answers true whenever it returns without a
        // stop.
        MM::DeassociateObjModel(h);
        return true;
    }
    static std::vector<QuotedLockText> Quoted() {
        // The texts are matched as written, with their spelling and trailing blanks. Both
        // reader-count failures of Read_Unlock carry ERR02, so only the second text tells them
        // apart.
        return {
            {LockCheck::WriteLockReadLocked, "Subroutine Write_Lock; module ModuleModel. ERR01.",
             "Fatal error. Trying to WRITE_LOCK when it is READ_LOCK. "},
            {LockCheck::WriteLockWriteLocked, "Subroutine Write_Lock; module ModuleModel. ERR02.",
             "Fatal error. Trying to WRITE_LOCK when it is already WRITE_LOCK."},
            {LockCheck::WriteUnlockReadLocked, "Subroutine Write_Unlock; module ModuleModel. ERR01.",
             "Fatal error. Object silmultaniously WRITE_LOCK and READ_LOCK.  "},
            {LockCheck::WriteUnlockNotWriteLocked, "Subroutine Write_Unlock; module ModuleModel. ERR02.",
             "Fatal error. Number of writers. "},
            {LockCheck::ReadLockWriteLocked, "Subroutine Read_Lock; module ModuleModel. ERR01.",
             "Fatal error. Trying to read when object is WRITE_LOCK."},
            {LockCheck::ReadUnlockWriteLocked, "Subroutine Read_Unlock; module ModuleModel. ERR01.",
             "Fatal error. Trying to read when object is WRITE_LOCK."},
            {LockCheck::ReadUnlockNotReadLocked, "Subroutine Read_Unlock; module ModuleModel. ERR02.",
             "Fatal error. Number of readers.  "},
            {LockCheck::ReadUnlockNegativeReaders, "Subroutine Read_Unlock; module ModuleModel. ERR02.",
             "Fatal error. Negative number of readers. "},
            {LockCheck::DeassociateNegativeUsers, "Subroutine DeassociateObjModel; module ModuleModel. ERR02.",
             "Fatal error. Negative number of users."},
        };
    }
};

}  // namespace

namespace tidra::test {
INSTANTIATE_TYPED_TEST_SUITE_P(ModuleModel, InstanceContract, ModelContract);
}  // namespace tidra::test
