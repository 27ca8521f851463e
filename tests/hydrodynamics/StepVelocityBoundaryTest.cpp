// The open-boundary velocity operators of a sweep on a hand-filled record.
#include "StepVelocityFixture.h"

inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;
using namespace ModuleHydrodynamic;

class ModuleHydrodynamicBoundaryVelocity : public VelocityRecordTest {
protected:
    // A line of four cells along the sweep (faces 2 to 4 computed), the
    // velocity 0.1 n on face n.
    void Line(int direction) {
        if (direction == 1)
            Make(1, 4, 1);
        else
            Make(4, 1, 1);
        Along(direction);
        for (int n = 0; n <= 5; ++n) V(n) = 0.1f * static_cast<float>(n);
    }
    float& V(int n, int line = 1) { return h.Velocity(Face(n, line)[0], Face(n, line)[1], 1); }
    Array3D<int>& Compute() { return h.Direction == 1 ? cfU : cfV; }
    Array3D<int>& Normal() { return h.Direction == 1 ? inU : inV; }
    Array3D<int>& Tangential() { return h.Direction == 1 ? itU : itV; }
    void Set(Array3D<int>& mask, int n, int value, int line = 1) {
        mask(Face(n, line)[0], Face(n, line)[1], 1) = value;
    }
};

TEST_F(ModuleHydrodynamicBoundaryVelocity, NormalFacesFromTheirNeighboursAlongTheSweep) {
    struct Case {
        int closed;  // the neighbour face (2 or 4) that is not computed, 0 none, 6 both
        float expected;
    };
    for (int direction : {1, 2})
        for (const Case c : {Case{0, 0.6f}, Case{2, 0.4f}, Case{4, 0.2f}, Case{6, 0.0f}}) {
            SCOPED_TRACE(::testing::Message() << "dir " << direction << " closed " << c.closed);
            Line(direction);
            Set(Normal(), 3, 1);
            if (c.closed == 2 || c.closed == 6) Set(Compute(), 2, 0);
            if (c.closed == 4 || c.closed == 6) Set(Compute(), 4, 0);
            VelNormalOB(h, h.Velocity);
            EXPECT_FLOAT_EQ(V(3), c.expected);
            EXPECT_EQ(V(2), 0.2f);
            EXPECT_EQ(V(4), 0.4f);
        }
}

TEST_F(ModuleHydrodynamicBoundaryVelocity, NormalFacesAtBothEndsOfALine) {
    for (int direction : {1, 2}) {
        SCOPED_TRACE(direction);
        // The first face has no computed face behind it; the last face of the
        // line takes the face behind it when that one is computed, else 0.
        Line(direction);
        Set(Normal(), 1, 1);
        Set(Normal(), 5, 1);
        VelNormalOB(h, h.Velocity);
        EXPECT_EQ(V(1), 0.2f);
        EXPECT_EQ(V(5), 0.4f);
        Line(direction);
        Set(Normal(), 5, 1);
        Set(Compute(), 4, 0);
        VelNormalOB(h, h.Velocity);
        EXPECT_EQ(V(5), 0.0f);

        // VELNORMALBOUNDARY 1: the imposed faces are closed, the last one too.
        Line(direction);
        h.VELNORMALBOUNDARY = 1;
        Set(Normal(), 3, 1);
        Set(Normal(), 5, 1);
        VelNormalOB(h, h.Velocity);
        EXPECT_EQ(V(3), 0.0f);
        EXPECT_EQ(V(5), 0.0f);
        EXPECT_EQ(V(4), 0.4f);
    }
}

TEST_F(ModuleHydrodynamicBoundaryVelocity, TangentialFacesFromTheirNeighboursAcross) {
    struct Case {
        int closed;  // the neighbour line (1 or 3) whose face is not computed, 0 none, 4 both
        float expected;
    };
    for (int direction : {1, 2})
        for (const Case c : {Case{0, 0.5f}, Case{1, 0.8f}, Case{3, 0.2f}, Case{4, 0.0f}}) {
            SCOPED_TRACE(::testing::Message() << "dir " << direction << " closed " << c.closed);
            // Three lines of four cells; face 3 of the middle line imposed.
            if (direction == 1)
                Make(3, 4, 1);
            else
                Make(4, 3, 1);
            Along(direction);
            V(3, 1) = 0.2f;
            V(3, 3) = 0.8f;
            V(3, 2) = 9.0f;
            V(5, 2) = 9.0f;
            Set(Tangential(), 3, 1, 2);
            Set(Tangential(), 5, 1, 2);  // the last face of the line is never changed
            if (c.closed == 1 || c.closed == 4) Set(Compute(), 3, 0, 1);
            if (c.closed == 3 || c.closed == 4) Set(Compute(), 3, 0, 3);
            VelTangentialOB(h, h.Velocity);
            EXPECT_FLOAT_EQ(V(3, 2), c.expected);
            EXPECT_EQ(V(5, 2), 9.0f);

            h.VELTANGENTIALBOUNDARY = 1;
            V(3, 2) = 9.0f;
            VelTangentialOB(h, h.Velocity);
            EXPECT_EQ(V(3, 2), 0.0f);
            EXPECT_EQ(V(5, 2), 9.0f);
            EXPECT_EQ(V(3, 1), 0.2f);
        }
}

TEST_F(ModuleHydrodynamicBoundaryVelocity, FatherVelocitiesOnTheImposedFaces) {
    for (int direction : {1, 2}) {
        SCOPED_TRACE(direction);
        Line(direction);
        h.SUBMODEL = true;
        h.FatherValuesSet = true;
        auto& father = direction == 1 ? h.SubVelocityU : h.SubVelocityV;
        father.Fill(-0.7f);
        Set(Normal(), 1, 1);
        Set(Normal(), 5, 1);
        Set(Tangential(), 3, 1);
        Set(Tangential(), 4, 1);
        VelSubModelNormalOB(h, h.Velocity);
        EXPECT_EQ(V(1), -0.7f);
        EXPECT_EQ(V(5), -0.7f);  // the last face of the line too
        EXPECT_EQ(V(3), 0.3f);
        VelSubModelTangentialOB(h, h.Velocity);
        EXPECT_EQ(V(3), -0.7f);
        EXPECT_EQ(V(2), 0.2f);

        Set(Tangential(), 5, 1);
        V(5) = 0.5f;
        VelSubModelTangentialOB(h, h.Velocity);
        EXPECT_EQ(V(5), 0.5f);  // not the last face

        h.FatherValuesSet = false;
        // The first boundary update of a son without its father's values stops.
        EXPECT_FATAL_REPORT(BoundaryVelocities(h), "VelSubModelNormalOB - Hydrodynamic - ERR01");
        EXPECT_FATAL_REPORT(VelSubModelTangentialOB(h, h.Velocity), "VelSubModelTangentialOB - Hydrodynamic - ERR01");
    }
}

}  // namespace
