// A model tree run by the driver in "run" under the test's directory, so that
// a tree's "..\<Model>" is a sibling of it: the driver's state and journal
// cleared before each test, the processor clock the test's own, and the tree
// killed after it whatever locks a stop left.
#pragma once

#include "foundation/Runtime.h"
#include "foundation/Time.h"
#include "model/ModelDriver.h"

#include "fakes/ModuleHydrodynamic/DriverJournal.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace tidra::test {

class ModelRunFixture : public TempDirTest {
protected:
    ModuleModel::ModelHandle Model = nullptr;
    ModuleModel::ModelHandle NoFather = nullptr;
    double Cpu = 0.0;  // the processor seconds the driver reads

    void SetUp() override {
        TempDirTest::SetUp();
        std::filesystem::create_directories(Dir() / "run");
        std::filesystem::current_path(Dir() / "run");
        ModuleModel::ResetModelTree();
        ModuleModel::ResetModelDriver();
        driver::ResetJournal();
        SetProcessorTimeSource([this] { return Cpu; });
    }
    void TearDown() override {
        KillTree();
        SetProcessorTimeSource(nullptr);
        TempDirTest::TearDown();
    }
    // Kills the tree, when there is one.
    void KillTree() {
        if (!Model) return;
        ForceIdle(Model);
        int stat = 0;
        ModuleModel::KillModel(Model, &stat);
    }
    // Clears the locks left by a stop in the whole tree.
    static void ForceIdle(ModuleModel::ModelHandle m) {
        if (!m) return;
        m->Header.WriteLock = m->Header.ReadLock = false;
        m->Header.Readers = 0;
        if (m->Header.Users < 1) m->Header.Users = 1;
        ForceIdle(m->Son);
        ForceIdle(m->Brother);
    }

    void Construct() {
        int stat = -1;
        ModuleModel::Construct_Model(Model, Model, NoFather, &stat);
        ASSERT_EQ(stat, 0);
    }
    static ModuleTime::DateTime ClockNow(ModuleModel::ModelHandle m) {
        ModuleTime::DateTime now;
        ModuleTime::GetComputeCurrentTime(m->ObjTime, now);
        return now;
    }
};

}  // namespace tidra::test
