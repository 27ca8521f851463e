// Steps of the consolidation model: the caller's fluff and dry density, the
// views a step hands out, and a bed of one column of two layers 1 m thick
// under a cell of 10 m by 10 m as the other grid.
#pragma once

#include "ConsolidationFakeBoxes.h"

namespace tidra::test::consolidation {

class ConsolidationStepFixture : public ConsolidationFixture {
protected:
    Array2D<float> FlufExternal;
    Array3D<float> Density;
    Array2DView<const float> Consolidated;
    Array2DView<const double> TopFlux;
    float StepDT = -1.0f;

    // The one-column bed in place of the test grid, without fluff.
    void OneColumn() {
        WriteFile("bathymetry.dat", BathymetryFile::Regular(1, 1, {10}, 10.0f, 10.0f).Text());
        WriteFile("domain.dat", DomainBlock("ID : 1\nTYPE : FIXSEDIMENT\nLAYERS : 2\nLAYERTHICKNESS : 0.5 0.5\n"
                                            "TOTALTHICKNESS : 2\n"));
        FlufMass.Fill(0.0f);
    }
    // Builds the instance and the caller's fields over its bounds: the fluff
    // the instance already holds (so none arrives) and the dry density.
    void BuildForSteps(const std::string& data, float density = 2000.0f) {
        Build(data);
        const Size3D& s = Me().Size;
        FlufExternal.Allocate(BoundsOf(Size2D{s.ILB, s.IUB, s.JLB, s.JUB}), 0.0f);
        for (int j = s.JLB; j <= s.JUB; ++j)
            for (int i = s.ILB; i <= s.IUB; ++i) FlufExternal(i, j) = FlufMass(i, j);
        Density.Allocate(BoundsOf(s), density);
    }
    // One call at the model time now; its status.
    int Step(const ModuleTime::DateTime& now) {
        Clock->CurrentTime = now;
        int stat = -1;
        ModifyConsolidation(Consolidation, StepDT, FlufExternal, Consolidated, TopFlux, Density, &stat);
        return stat;
    }
    static ModuleTime::DateTime At(float seconds) { return ModuleTime::TimePlusSeconds(Begin(), seconds); }
};

}  // namespace tidra::test::consolidation
