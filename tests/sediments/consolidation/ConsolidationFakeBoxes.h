// The consolidation tests over the recording fake of the box module: the
// fake starts and ends every test empty.
#pragma once

#include "ConsolidationFixture.h"

#include "fakes/ModuleBoxDif/BoxDifFake.h"

namespace tidra::test::consolidation {

class ConsolidationFixture : public ConsolidationFixtureBase {
protected:
    void SetUp() override {
        ModuleBoxDif::fake::Reset();
        ConsolidationFixtureBase::SetUp();
    }
    void TearDown() override {
        ConsolidationFixtureBase::TearDown();
        for (ModuleBoxDif::BoxDifHandle b : ModuleBoxDif::fake::Live()) ModuleBoxDif::fake::Destroy(b);
        ModuleBoxDif::fake::Reset();
    }
};

}  // namespace tidra::test::consolidation
