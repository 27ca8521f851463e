// A model run by the driver on the real hydrodynamics, with the recording
// fakes of the bottom, open boundary, surface and water properties cleared
// before and after each test.
#pragma once

#include "ModelRunFixture.h"

#include "fakes/ModuleBottom/BottomFake.h"
#include "fakes/ModuleOpenBoundary/OpenBoundaryFake.h"
#include "fakes/ModuleSurface/SurfaceFake.h"
#include "fakes/ModuleWaterProperties/WaterPropertiesFake.h"
#include "foundation/EnterDataFileList.h"

namespace tidra::test {

class ModelRunWithFakesFixture : public ModelRunFixture {
protected:
    void SetUp() override {
        ModelRunFixture::SetUp();
        ModuleBottom::fake::Reset();
        ModuleOpenBoundary::fake::Reset();
        ModuleSurface::fake::Reset();
        ModuleWaterProperties::fake::Reset();
    }
    void TearDown() override {
        KillTree();
        ModuleBottom::fake::Reset();
        ModuleEnterData::SetNomfichPath("*");
        ModelRunFixture::TearDown();
    }
};

}  // namespace tidra::test
