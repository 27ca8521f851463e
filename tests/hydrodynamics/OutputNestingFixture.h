// A father model and a son nested in it, each built by StartHydrodynamic1 in
// its own directory (its own file-name list) on the real clock, bathymetry,
// grid, maps and geometry, the son's grid linked to the father's. The modules
// the instances start are the recording fakes of the test program.
#pragma once

#include "HydrodynamicModelFixture.h"

#include "fakes/ModuleBoxDif/BoxDifFake.h"
#include "foundation/EnterDataFileList.h"
#include "hydrodynamics/HydrodynamicOutput.h"

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace tidra::test {

struct NestedLayout {
    std::string Dir;
    int Rows = 4;
    int Columns = 4;
    int Layers = 1;
    // Sigma thickness fractions from the bottom layer up; empty: equal.
    std::vector<float> Thicknesses;
    float Depth = 10.0f;
    float DX = 100.0f;
    float DY = 100.0f;
    float OriginX = 0.0f;
    float OriginY = 0.0f;
    std::string Options;
    float DT = 60.0f;
    ModuleTime::DateTime Begin = Date(2003, 6, 2);
    ModuleTime::DateTime End = Date(2003, 6, 3);
    float MinimumDepth = 0.1f;
};

// Runs a step at the first line the model writes while it lives: a way into
// the middle of an exchange, at its first "Point [i,j,k] not covered" line,
// after everything is borrowed and before anything is given back.
class AtFirstLine {
public:
    explicit AtFirstLine(std::function<void()> step)
        : buffer_(std::move(step)), out_(&buffer_), previousOut_(&tidra::Out()), previousErr_(&tidra::Err()) {
        SetStreams(&out_, &err_);
    }
    ~AtFirstLine() { SetStreams(previousOut_, previousErr_); }
    AtFirstLine(const AtFirstLine&) = delete;
    AtFirstLine& operator=(const AtFirstLine&) = delete;
    bool Ran() const { return buffer_.Ran; }

private:
    struct Buffer : std::stringbuf {
        explicit Buffer(std::function<void()> s) : step(std::move(s)) {}
        std::function<void()> step;
        bool Ran = false;
        void Run() {
            if (Ran) return;
            Ran = true;
            step();
        }
        std::streamsize xsputn(const char* s, std::streamsize n) override {
            Run();
            return std::stringbuf::xsputn(s, n);
        }
        int_type overflow(int_type c) override {
            Run();
            return std::stringbuf::overflow(c);
        }
    } buffer_;
    std::ostream out_;
    std::ostringstream err_;
    std::ostream* previousOut_;
    std::ostream* previousErr_;
};

class NestingTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        ModuleBoxDif::fake::Reset();
        HydrodynamicModel::ResetModuleFakes();
    }
    void TearDown() override {
        for (auto* m : {&son, &father}) {
            if (!m->Hydro) continue;
            ModuleEnterData::SetNomfichPath(m == &son ? sonDir : fatherDir);
            m->Hydro->Header = tidra::InstanceHeader{m->Hydro->Header.Users, 0, false, false};
            ModuleHydrodynamic::KillHydrodynamic(m->Hydro);
            m->Release();
        }
        ModuleEnterData::SetNomfichPath("*");
        TempDirTest::TearDown();
    }

    // Writes the model's files into its directory and builds it there.
    void Build(HydrodynamicModel& m, const NestedLayout& layout) {
        std::filesystem::create_directories(layout.Dir);
        const std::string d = layout.Dir + "/";
        WriteFile(d + "nomfich.dat", HydrodynamicModel::FileNameList(d));
        const std::vector<float> depths(static_cast<std::size_t>(layout.Rows * layout.Columns), layout.Depth);
        BathymetryFile b = BathymetryFile::Regular(layout.Rows, layout.Columns, depths, layout.DX, layout.DY);
        b.OriginX = layout.OriginX;
        b.OriginY = layout.OriginY;
        WriteFile(d + "bathymetry.dat", b.Text());
        WriteFile(d + "domain.dat", "MINIMUMDEPTH : " + std::to_string(layout.MinimumDepth) + "\n" +
                                        SigmaDomain(layout.Layers, layout.Thicknesses));
        WriteFile(d + "hydrodynamic.dat", layout.Options);
        ModuleEnterData::SetNomfichPath(layout.Dir);
        m.Build(layout.Begin, layout.End, layout.DT);
        int started = -1;
        m.Start(&started);
        ASSERT_EQ(started, SUCCESS_);
    }

    // A father of 6 x 6 cells of 100 m and a son of 4 x 4 cells of 50 m along
    // X and 25 m along Y inside the father's interior; the edges of both are
    // open boundaries.
    void BuildPair(NestedLayout f, NestedLayout s) {
        f.Dir = fatherDir;
        f.Rows = f.Columns = 6;
        s.Dir = sonDir;
        s.Rows = s.Columns = 4;
        s.DX = 50.0f;
        s.DY = 25.0f;
        s.OriginX = s.OriginY = 150.0f;
        s.Options = "SUBMODEL : 1\n" + s.Options;
        Build(father, f);
        if (HasFatalFailure()) return;
        Build(son, s);
        if (HasFatalFailure()) return;
        int stat = -1;
        ModuleHorizontalGrid::ConstructFatherGrid(son.Grid, father.Grid, std::nullopt, std::nullopt, std::nullopt,
                                                  std::nullopt, std::nullopt, &stat);
        ASSERT_EQ(stat, SUCCESS_);
    }

    ModuleHydrodynamic::HydrodynamicObject& F() { return *father.Hydro; }
    ModuleHydrodynamic::HydrodynamicObject& S() { return *son.Hydro; }

    // Uniform father fields: level, velocities U and V (every face and layer).
    void FatherFields(float level, float u, float v) {
        F().WaterLevel.Fill(level);
        F().VelocityU.Fill(u);
        F().VelocityV.Fill(v);
    }
    void Update(bool first, int* STAT = nullptr) {
        int stat = -1;
        ModuleHydrodynamic::UpdateSubModel(son.Hydro, father.Hydro, first, STAT ? STAT : &stat);
        if (!STAT) {
            ASSERT_EQ(stat, SUCCESS_);
        }
    }
    // One father value at a time made missing (the null value): without
    // MISSING_NULL, actualize(First) stops with routine + the row's text; with
    // it, the row's result takes its substitute.
    struct MissingValue {
        float* Value;
        float* Result;
        float Substitute;
        bool First;
        const char* Text;
    };
    template <class Actualize>
    void ExpectEachMissingValue(const std::vector<MissingValue>& rows, const std::string& routine,
                                Actualize actualize) {
        ModuleHydrodynamic::HydrodynamicObject& s = S();
        for (const MissingValue& row : rows) {
            SCOPED_TRACE(row.Text);
            const float kept = *row.Value;
            *row.Value = -9.9e15f;
            s.MISSING_NULL = false;
            EXPECT_FATAL_REPORT(actualize(row.First), routine + row.Text);
            s.MISSING_NULL = true;
            actualize(row.First);
            EXPECT_FLOAT_EQ(*row.Result, row.Substitute);
            *row.Value = kept;
        }
    }
    // The son's clock at Begin + seconds.
    void SonAt(float seconds) {
        son.Time->CurrentTime = ModuleTime::TimePlusSeconds(son.Time->BeginTime, seconds);
    }

    const std::string fatherDir = "father";
    const std::string sonDir = "son";
    HydrodynamicModel father, son;
};

}  // namespace tidra::test
