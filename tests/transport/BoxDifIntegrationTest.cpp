// The sums over the boxes: amounts and transports of a property on box maps
// the test paints, the 4-byte sums, the rates, the gate of the calls and the
// calls' freedom from allocation.
#include "BoxDifFixtures.h"

#include "support/AllocationCount.h"

namespace tidra::test {
inline namespace TIDRA_FILE_ID {

using BD::BoxDifHandle;

// Five boxes of one layer each: M is 5. The tests paint the maps themselves.
std::string FiveBoxes() {
    // The rectangles matter only for their number: StartFive wipes the maps built from them, and
    // what stays is an instance sized for boxes 1 to 5 plus box 0.
    return KeywordBoxFile(
        {Rectangle(1, 1, 2, 2), Rectangle(3, 1, 4, 2), Rectangle(5, 1, 6, 2), Rectangle(7, 1, 8, 2), Rectangle(1, 7, 2, 8)});
}

// One cell of Boxes3D (row I, column J, layer K) and the box number painted on it. Box 0 is a real
// box here; a cell outside every box holds NullInt instead.
struct Cell {
    int I, J, K, Box;
};
// The axis a face is crossed along: X faces part columns J-1 and J, Y faces rows I-1 and I, Z
// faces layers K-1 and K.
enum class Face { X, Y, Z };
// A transport through the lower-index face of cell (I, J, K). A positive value runs towards that
// cell, so an X value of 3 at (3, 4, 5) goes from column 3 to column 4.
struct FaceFlux {
    Face Direction;
    int I, J, K;
    double Value;
};
struct Amount {
    int I, J, K;
    double Value;
};
// An expected element of BoxMatrix. With A equal to B it is the amount held in the box, otherwise
// the net transport from A to B; a transport therefore needs two entries of opposite sign, as (2,
// 5) = 4 and (5, 2) = -4.
struct Entry {
    int A, B;
    float Value;
};

// Holds one box instance and the flux, amount and rate arrays handed to it. A test calls StartFive
// first, because that sizes the arrays, then paints box numbers and sets values, runs a call and
// reads the result from the instance's own fields. Painting by hand keeps the expected sums
// independent of how box files are turned into maps.
class ModuleBoxDifIntegration : public BoxDifTest {
protected:
    // The instance goes before the base class releases the grid modules it shares. The handle is
    // null when no instance was started.
    void TearDown() override {
        if (h) BD::KillBoxDif(h);
        BoxDifTest::TearDown();
    }
    // An instance over five boxes whose maps hold no box until painted.
    void StartFive(const BoxStart& s = {}) {
        h = StartOn(FiveBoxes(), s);
        ASSERT_NE(h, nullptr);
        h->Boxes2D.Fill(BD::NullInt);
        h->Boxes3D.Fill(BD::NullInt);
        // The arrays take the bounds of the 3-D map, which reach past the 8 x 8 domain, so that
        // faces and cells at row 9 or column 9 can be set too.
        const Bounds<3> b = h->Boxes3D.GetBounds();
        for (Array3D<double>* a : {&fluxX, &fluxY, &fluxZ, &field}) a->Allocate(b, 0.0);
        const Bounds<2> b2{{b.Lower[0], b.Lower[1]}, {b.Upper[0], b.Upper[1]}};
        for (Array2D<double>* a : {&fluxX2D, &fluxY2D, &field2D}) a->Allocate(b2, 0.0);
        rate3D.Allocate(b, 0.0f);
        rate2D.Allocate(b2, 0.0f);
    }
    // Adds to what is already painted; a test that reuses the instance has to refill the map with
    // NullInt first.
    void Paint(const std::vector<Cell>& cells) {
        for (const Cell& c : cells) h->Boxes3D(c.I, c.J, c.K) = c.Box;
    }
    // Overwrites only the listed faces and cells; values from an earlier Set stay until the arrays
    // are refilled.
    void Set(const std::vector<FaceFlux>& faces, const std::vector<Amount>& amounts) {
        for (const FaceFlux& f : faces) {
            Array3D<double>& a = f.Direction == Face::X ? fluxX : f.Direction == Face::Y ? fluxY : fluxZ;
            a(f.I, f.J, f.K) = f.Value;
        }
        for (const Amount& a : amounts) field(a.I, a.J, a.K) = a.Value;
    }
    void Integrate(std::string_view name = "water", int* STAT = nullptr) {
        BD::BoxDif3D(h, fluxX, fluxY, fluxZ, name, field, STAT);
    }
    // The matrix with the entries listed and 0 elsewhere.
    Array2D<float> Expected(const std::vector<Entry>& entries) const {
        // Taking the bounds of BoxMatrix brings in row and column 0, and the zero fill makes any
        // element the instance should have left alone count as a mismatch.
        Array2D<float> m(h->BoxMatrix.GetBounds(), 0.0f);
        for (const Entry& e : entries) m(e.A, e.B) = e.Value;
        return m;
    }
    // Flattens a matrix so that gtest compares it element by element, exactly and without
    // tolerance. The bounds are not compared.
    static std::vector<float> Values(const Array2D<float>& m) { return {m.begin(), m.end()}; }

    BoxDifHandle h = nullptr;
    Array3D<double> fluxX, fluxY, fluxZ, field;
    Array2D<double> fluxX2D, fluxY2D, field2D;
    Array3D<float> rate3D;
    Array2D<float> rate2D;
};

// Runs every case on one instance, so each pass must first undo what the one before left in the
// map, the arrays and Hmin.
TEST_F(ModuleBoxDifIntegration, AmountsAndTransportsOfPaintedBoxes) {
    struct Case {
        const char* Name;
        std::vector<Cell> Cells;
        std::vector<FaceFlux> Faces;
        std::vector<Amount> Amounts;
        std::vector<Entry> Matrix;
        float Hmin = 1.0f;
    };
    // In the first case the X value 3 at (3, 4, 5) leaves box 2 for box 5, and -1 at (5, 4, 5)
    // from box 5 to box 2 counts as 1 the other way: (2, 5) = 3 + 1 = 4. The diagonal of box 2 is
    // 10 + 0.5 = 10.5. In the cases around Hmin, the cell on the lower-index side decides whether
    // a face counts.
    const std::vector<Case> cases{
        // +3 where box 5 lies east of box 2, -1 where it lies west of it.
        {"faces met from both sides",
         {{3, 3, 5, 2}, {3, 4, 5, 5}, {5, 3, 5, 5}, {5, 4, 5, 2}},
         {{Face::X, 3, 4, 5, 3.0}, {Face::X, 5, 4, 5, -1.0}},
         {{3, 3, 5, 10.0}, {5, 4, 5, 0.5}, {3, 4, 5, 7.0}},
         {{2, 5, 4.0f}, {5, 2, -4.0f}, {2, 2, 10.5f}, {5, 5, 7.0f}}},
        {"two cells of one box exchange nothing",
         {{2, 6, 5, 3}, {2, 7, 5, 3}},
         {{Face::X, 2, 7, 5, 9.0}},
         {{2, 6, 5, 1.0}, {2, 7, 5, 2.0}},
         {{3, 3, 3.0f}}},
        {"the environment box takes row and column 0",
         {{6, 6, 5, 1}, {6, 7, 5, 0}, {7, 6, 5, 0}},
         {{Face::X, 6, 7, 5, 2.0}, {Face::Y, 7, 6, 5, 5.0}},
         {{6, 7, 5, 1.5}, {7, 6, 5, 1.0}},
         {{1, 0, 7.0f}, {0, 1, -7.0f}, {0, 0, 2.5f}}},
        {"cells outside every box add nothing",
         {{6, 6, 5, 1}},
         {{Face::X, 6, 7, 5, 2.0}, {Face::Y, 7, 6, 5, 5.0}},
         {{6, 6, 5, 4.0}, {6, 7, 5, 8.0}},
         {{1, 1, 4.0f}}},
        // The land cell (4, 4) has no water column: a counted neighbour at a
        // lower index still counts the face towards it.
        {"a cell below Hmin",
         {{4, 3, 5, 1}, {4, 4, 5, 2}, {4, 5, 5, 3}},
         {{Face::X, 4, 4, 5, 3.0}, {Face::X, 4, 5, 5, 7.0}},
         {{4, 4, 5, 6.0}, {4, 5, 5, 1.0}},
         {{1, 2, 3.0f}, {2, 1, -3.0f}, {3, 3, 1.0f}}},
        // Columns 1 to 4 (depths 5 and 10) are below an Hmin of 20.
        {"shallow columns below Hmin",
         {{2, 4, 5, 1}, {2, 5, 5, 2}},
         {{Face::X, 2, 5, 5, 3.0}},
         {{2, 4, 5, 6.0}, {2, 5, 5, 1.0}},
         {{2, 2, 1.0f}},
         20.0f},
        // The same cells with an Hmin of exactly their water column of 10.
        {"a column exactly at Hmin",
         {{2, 4, 5, 1}, {2, 5, 5, 2}},
         {{Face::X, 2, 5, 5, 3.0}},
         {{2, 4, 5, 6.0}, {2, 5, 5, 1.0}},
         {{1, 1, 6.0f}, {1, 2, 3.0f}, {2, 1, -3.0f}, {2, 2, 1.0f}},
         10.0f},
        // Beyond the computed domain a face counts only towards a box number.
        {"neighbours beyond the last row and column",
         {{8, 8, 5, 1}, {9, 8, 5, 2}},
         {{Face::Y, 9, 8, 5, 6.0}, {Face::X, 8, 9, 5, 4.0}},
         {{9, 8, 5, 100.0}},
         {{1, 2, 6.0f}, {2, 1, -6.0f}}},
        {"vertical faces",
         {{6, 6, 4, 3}, {6, 6, 5, 4}},
         {{Face::Z, 6, 6, 5, 2.0}, {Face::Z, 6, 6, 6, 9.0}},
         {},
         {{3, 4, 2.0f}, {4, 3, -2.0f}}},
    };
    StartFive();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        h->Boxes3D.Fill(BD::NullInt);
        for (Array3D<double>* a : {&fluxX, &fluxY, &fluxZ, &field}) a->Fill(0.0);
        // Set directly on the instance, which saves a restart per case and brings the default of 1
        // back after the cases with 20 and 10.
        h->Hmin = c.Hmin;
        Paint(c.Cells);
        Set(c.Faces, c.Amounts);
        // Starts at -1 so that a 0 afterwards can only have come from the call.
        int stat = -1;
        Integrate("water", &stat);
        EXPECT_EQ(stat, 0);
        EXPECT_EQ(Values(h->BoxMatrix), Values(Expected(c.Matrix)));
    }
    // These two check what the Hmin cases rest on: the land cell lies below an Hmin of 1, and
    // column 4 has a water column of exactly 10, which must count as deep enough.
    EXPECT_LT(grid_.Geometry->WaterColumnCell(4, 4), 1.0f);
    EXPECT_EQ(grid_.Geometry->WaterColumnCell(2, 4), 10.0f);
}

// A 4-byte float has no value between 16777216 and 16777218, so adding 1 to 16777216 rounds back
// to it. The large amount sits in the lowest column to be summed first; the two ones added
// together beforehand would give 16777218 and hide the difference.
TEST_F(ModuleBoxDifIntegration, SumsAreKeptInFourBytes) {
    StartFive();
    Paint({{2, 3, 5, 1}, {2, 4, 5, 1}, {2, 5, 5, 1}});
    Set({}, {{2, 3, 5, 16777216.0}, {2, 4, 5, 1.0}, {2, 5, 5, 1.0}});
    Integrate();
    EXPECT_EQ(h->BoxMatrix(1, 1), 16777216.0f);
    // The rates sum in eight bytes.
    for (const Cell& c : std::vector<Cell>{{2, 3, 5, 1}, {2, 4, 5, 1}, {2, 5, 5, 1}}) rate3D(c.I, c.J, c.K) = 1.0f;
    // Replaces the 1 the loop has just put there, so the rates are the same three numbers as the
    // amounts: 16777216 + 1 + 1.
    rate3D(2, 3, 5) = 16777216.0f;
    BD::BoxDifWqRate3D(h, "NH4", rate3D);
    EXPECT_EQ(h->BoxRates(1), 16777218.0);
}

TEST_F(ModuleBoxDifIntegration, EachCallHoldsItsOwnResultNameAndTime) {
    StartFive();
    Paint({{2, 3, 5, 1}, {2, 4, 5, 0}});
    Set({{Face::X, 2, 4, 5, 2.0}}, {{2, 3, 5, 3.0}, {2, 4, 5, 5.0}});
    Integrate("  salt ");
    // The blanks around the name passed in are gone, and the stored name is padded to 128
    // characters.
    EXPECT_EQ(h->PropertyName, CutPad("salt", 128));
    field(2, 3, 5) = 4.0;
    Integrate("heat");
    // Nothing accumulates: the second call's result alone, under its name.
    EXPECT_EQ(h->BoxMatrix(1, 1), 4.0f);
    // The flux array was not touched between the calls, so a matrix that accumulated would show 4
    // here, and 7 on the diagonal.
    EXPECT_EQ(h->BoxMatrix(1, 0), 2.0f);
    EXPECT_EQ(h->PropertyName, CutPad("heat", 128));
    EXPECT_EQ(h->LastTime, GeometryTime());
    // The current time is set back to null once the call ends; only LastTime keeps the moment of
    // the integration.
    EXPECT_EQ(h->CurrentTime.Year, ModuleTime::NullTimeValue);
    // The views were the call's only, and the water column is back.
    EXPECT_EQ(h->FluxX.Data(), nullptr);
    EXPECT_EQ(h->Field3D.Data(), nullptr);
    EXPECT_EQ(h->WaterColumn.Data(), nullptr);
    // A reader left on the geometry would mean the call did not give back the water column it
    // borrowed.
    EXPECT_EQ(grid_.Geometry->Header.Readers, 0);

    // A rate call a step later keeps the matrix and the property's name, and
    // moves the time of the last integration.
    const Array2D<float> matrix = h->BoxMatrix;
    // Moves the shared clock by hand; without the step, an unchanged LastTime could not be told
    // from an updated one.
    grid_.Clock->CurrentTime = ModuleTime::TimePlusSeconds(GeometryTime(), 60.0);
    rate3D(2, 3, 5) = 2.0f;
    rate3D(2, 4, 5) = 3.0f;
    rate3D(2, 5, 5) = 99.0f;  // in no box
    BD::BoxDifWqRate3D(h, " NH4", rate3D);
    EXPECT_EQ(Values(h->BoxMatrix), Values(matrix));
    EXPECT_EQ(h->PropertyName, CutPad("heat", 128));
    EXPECT_EQ(h->RateName, CutPad("NH4", 128));
    EXPECT_EQ(h->LastTime, grid_.Clock->CurrentTime);
    // Box 0's rate is summed too.
    EXPECT_EQ(h->BoxRates(0), 3.0);
    EXPECT_EQ(h->BoxRates(1), 2.0);
    // Box 2 has no painted cell, and the 99 set in an unpainted cell must not turn up in it.
    EXPECT_EQ(h->BoxRates(2), 0.0);
    EXPECT_EQ(h->Rate3D.Data(), nullptr);
}

TEST_F(ModuleBoxDifIntegration, TwoDimensionalCallsUseTheTwoDimensionalMap) {
    StartFive();
    // The 3-D map says otherwise: the 2-D calls must not read it.
    Paint({{3, 3, 5, 4}, {3, 4, 5, 4}, {4, 3, 5, 4}});
    h->Boxes2D(3, 3) = 1;
    h->Boxes2D(3, 4) = 2;
    h->Boxes2D(4, 3) = 3;
    fluxX2D(3, 4) = 2.0;
    fluxY2D(4, 3) = -1.0;
    field2D(3, 3) = 5.0;
    field2D(4, 3) = 6.0;
    rate2D(3, 3) = 1.5f;
    rate2D(3, 4) = 2.5f;
    int stat = -1;
    BD::BoxDif2D(h, fluxX2D, fluxY2D, "BoxArea", field2D, &stat);
    EXPECT_EQ(stat, 0);
    // Cell (3, 3) of box 1 meets box 2 across the X face (2) and box 3 across the Y face (-1,
    // hence +1 from 3 to 1). Reading the 3-D map would instead put 5 + 6 = 11 on the diagonal of
    // box 4.
    EXPECT_EQ(Values(h->BoxMatrix), Values(Expected({{1, 2, 2.0f}, {2, 1, -2.0f}, {1, 3, -1.0f}, {3, 1, 1.0f},
                                                      {1, 1, 5.0f}, {3, 3, 6.0f}})));
    EXPECT_EQ(h->PropertyName, CutPad("BoxArea", 128));
    BD::BoxDifWqRate2D(h, "Mineralization", rate2D, &stat);
    EXPECT_EQ(stat, 0);
    EXPECT_EQ(h->BoxRates(1), 1.5);
    EXPECT_EQ(h->BoxRates(2), 2.5);
    // All the cells with a rate belong to box 4 in the 3-D map, so reading that map would give 1.5
    // + 2.5 = 4 here.
    EXPECT_EQ(h->BoxRates(4), 0.0);
    EXPECT_EQ(h->FluxX2D.Data(), nullptr);
    EXPECT_EQ(h->Rate2D.Data(), nullptr);
}

// Each kind of call is tried on a null handle and on a write-locked instance; both must be refused
// through the status, with the earlier result left in place.
TEST_F(ModuleBoxDifIntegration, CallsOnAnInstanceThatIsNotIdleChangeNothing) {
    StartFive();
    Paint({{2, 3, 5, 1}});
    Set({}, {{2, 3, 5, 3.0}});
    Integrate("salt");
    const ModuleTime::DateTime last = h->LastTime;
    // The later clock and the new amount of 8 make a call that slipped through visible: LastTime
    // would move and the diagonal would no longer be 3.
    grid_.Clock->CurrentTime = ModuleTime::TimePlusSeconds(GeometryTime(), 60.0);
    field(2, 3, 5) = 8.0;
    struct Case {
        const char* Name;
        // Takes the handle as an argument so that the same call serves both attempts; the lambda
        // picks the status to expect by whether the handle is null.
        std::function<void(BoxDifHandle)> Call;
    };
    const std::vector<Case> calls{
        {"BoxDif3D", [&](BoxDifHandle b) {
             int s = -1;
             BD::BoxDif3D(b, fluxX, fluxY, fluxZ, "heat", field, &s);
             EXPECT_EQ(s, b ? WRITE_LOCKED_ : NOT_CONSTRUCTED_);
         }},
        {"BoxDif2D", [&](BoxDifHandle b) {
             int s = -1;
             BD::BoxDif2D(b, fluxX2D, fluxY2D, "heat", field2D, &s);
             EXPECT_EQ(s, b ? WRITE_LOCKED_ : NOT_CONSTRUCTED_);
         }},
        {"BoxDifWqRate3D", [&](BoxDifHandle b) {
             int s = -1;
             BD::BoxDifWqRate3D(b, "NH4", rate3D, &s);
             EXPECT_EQ(s, b ? WRITE_LOCKED_ : NOT_CONSTRUCTED_);
         }},
        {"BoxDifWqRate2D", [&](BoxDifHandle b) {
             int s = -1;
             BD::BoxDifWqRate2D(b, "NH4", rate2D, &s);
             EXPECT_EQ(s, b ? WRITE_LOCKED_ : NOT_CONSTRUCTED_);
         }},
    };
    for (const Case& c : calls) {
        SCOPED_TRACE(c.Name);
        c.Call(nullptr);
        BD::Write_Lock(h);
        c.Call(h);
        // Unlocked within the pass, so the next case again starts from an idle instance.
        BD::Write_Unlock(h);
        EXPECT_EQ(h->BoxMatrix(1, 1), 3.0f);
        EXPECT_EQ(h->PropertyName, CutPad("salt", 128));
        // No rate call has gone through on this instance, so the name is still blank.
        EXPECT_TRUE(IsBlank(h->RateName));
        EXPECT_EQ(h->LastTime, last);
    }
}

TEST_F(ModuleBoxDifIntegration, OneCallOfEachKindAllocatesNothing) {
    StartFive();
    Paint({{2, 3, 5, 1}, {2, 4, 5, 2}});
    Set({{Face::X, 2, 4, 5, 1.0}}, {{2, 3, 5, 1.0}});
    // Made outside the count, so only a repeated integration has to be free of allocation. The
    // rate call below has no such first run.
    Integrate("a first call");
    {
        AllocationCount count;
        // The name is too long for the in-object buffer of the usual std::string implementations,
        // so a temporary string made from it would show up as an allocation.
        Integrate("a property name longer than sixteen characters");
        EXPECT_EQ(count.Stop(), 0);
    }
    {
        AllocationCount count;
        BD::BoxDifWqRate3D(h, "a rate name longer than sixteen characters", rate3D);
        EXPECT_EQ(count.Stop(), 0);
    }
    EXPECT_EQ(h->BoxMatrix(1, 2), 1.0f);
}

}  // namespace
}  // namespace tidra::test
