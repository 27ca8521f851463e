// ModuleLagrangian: how much of the water of each monitoring box came from
// each origin.
#include "particles/ParticleOrigins.h"
#include "particles/ParticleSteps.h"

#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "hdf/HDF5.h"
#include "hdf/HDFOutput.h"
#include "time/TimeSerie.h"
#include "transport/BoxDif.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace ModuleLagrangian {

using namespace tidra;

namespace {

// The 3-D box map of the monitoring boxes, given back by Release or quietly
// when a stop leaves first.
class BoxMap {
public:
    BoxMap(LagrangianObject& Me, std::string_view failure) : box_(Me.ObjMonitorBox) {
        int stat = SUCCESS_;
        ModuleBoxDif::GetBoxes3D(box_, map_, &stat);
        if (stat != SUCCESS_) Stop(std::string(failure));
        // Set only after the map was really obtained, so a failed construction leaves nothing for
        // the destructor to give back.
        held_ = true;
    }
    ~BoxMap() {
        if (!held_) return;
        int ignored = SUCCESS_;
        ModuleBoxDif::UngetBoxDif3D(box_, map_, &ignored);
    }
    // A copy would give the same map back a second time.
    BoxMap(const BoxMap&) = delete;
    BoxMap& operator=(const BoxMap&) = delete;
    void Release(std::string_view failure) {
        // Cleared before the call, so that a stop raised below does not make the destructor return
        // the map again.
        held_ = false;
        int stat = SUCCESS_;
        ModuleBoxDif::UngetBoxDif3D(box_, map_, &stat);
        if (stat != SUCCESS_) Stop(std::string(failure));
    }
    const ModuleBoxDif::Boxes3DView& operator*() const { return map_; }

private:
    ModuleBoxDif::BoxDifObject* box_;
    ModuleBoxDif::Boxes3DView map_;
    bool held_ = false;
};

}  // namespace

// Sizes the monitor arrays and opens one time series per box. It does nothing when monitoring is
// off, and it must run before MonitorParticle, which relies on these sizes.
void ConstructMonitoring(LagrangianObject& Me) {
    MonitorArrays& m = Me.Monitor;
    if (!Me.State.Monitor) return;
    constexpr std::string_view ERR01 = "ConstructMonitoring - ModuleLagrangian - ERR01";
    int stat = SUCCESS_;
    int counted = 0;
    ModuleBoxDif::GetNumberOfBoxes(Me.ObjMonitorBox, &counted, nullptr, &stat);
    if (stat != SUCCESS_) Stop(std::string(ERR01));
    // A box file with layers numbers its 3-D boxes past the count: every box
    // of the map is monitored.
    int largest = 0;
    {
        BoxMap map(Me, ERR01);
        const ModuleBoxDif::Boxes3DView& boxes = *map;
        const Bounds<3>& b = boxes.GetBounds();
        for (int k = b.Lower[2]; k <= b.Upper[2]; ++k)
            for (int j = b.Lower[1]; j <= b.Upper[1]; ++j)
                for (int i = b.Lower[0]; i <= b.Upper[0]; ++i) largest = std::max(largest, boxes(i, j, k));
        map.Release(ERR01);
    }
    // The larger of the two counts wins: 4 boxes by count with 12 as the highest number in the map
    // give 12 monitored boxes.
    const int nBoxes = std::max(counted, largest);
    const int nOrigins = Me.nOrigins;
    m.nBoxes = nBoxes;
    m.InstBoxVolume.Allocate(Bounds<1>{{1}, {nBoxes}}, 0.0);
    m.IntgBoxVolume.Allocate(Bounds<1>{{1}, {nBoxes}}, 0.0);
    // The second index is the origin's ID, not its place in the list, so IDs must lie between 1
    // and nOrigins.
    m.InstVolumeByOrigin.Allocate(Bounds<2>{{1, 1}, {nBoxes, nOrigins}}, 0.0);
    m.IntgVolumeByOrigin.Allocate(Bounds<2>{{1, 1}, {nBoxes, nOrigins}}, 0.0);
    m.NumberOfCellsPerBox.Allocate(Bounds<1>{{1}, {nBoxes}}, 0);
    m.CellsFromOrigin.Allocate(Bounds<2>{{1, 1}, {nBoxes, nOrigins}}, 0);
    // One line holds the instantaneous box volume and its share per origin, then the same for the
    // integrated volumes. With 3 origins that is 8 values: slots 0 and 4 for the box, 1 to 3 and 5
    // to 7 for the origins.
    m.Line.assign(static_cast<std::size_t>(2 * nOrigins + 2), 0.0f);

    // The column names must follow the order in which MonitorParticle fills Line.
    std::vector<std::string> names;
    names.emplace_back("Inst. Volume");
    for (int n = 1; n <= nOrigins; ++n) names.push_back("Inst. VolFrOrigin_" + std::to_string(n));
    names.emplace_back("Intg. Volume");
    for (int n = 1; n <= nOrigins; ++n) names.push_back("Intg. VolFrOrigin_" + std::to_string(n));
    // Starting from null pointers lets KillMonitoring skip any series that was not opened. This
    // vector counts from 0, so box b uses entry b - 1.
    m.MonitorTimeSerie.assign(static_cast<std::size_t>(nBoxes), nullptr);
    const std::string dataFile = Trim(Me.Files.ConstructData);
    for (int b = 1; b <= nBoxes; ++b) {
        stat = SUCCESS_;
        ModuleTimeSerie::StartTimeSerie(m.MonitorTimeSerie[static_cast<std::size_t>(b - 1)], Me.ObjTime, dataFile,
                                        names, "LMB", std::nullopt, "MonitorBox_" + std::to_string(b), &stat);
        if (stat != SUCCESS_) Stop("ConstructMonitoring - ModuleLagrangian - ERR02");
    }
}

// Each call measures the instantaneous volumes afresh, adds them to the integrated ones and writes
// one line per box. The integrated volumes are plain sums over the calls, with no weighting by
// time step, so an extra call changes them.
void MonitorParticle(LagrangianObject& Me) {
    MonitorArrays& m = Me.Monitor;
    BoxMap map(Me, "MonitorParticle - ModuleLagrangian - ERR01");
    const ModuleBoxDif::Boxes3DView& boxes = *map;
    const auto& Open = Me.ExternalVar.OpenPoints3D;
    const auto& VolumeZ = Me.ExternalVar.VolumeZ;
    const Size3D& w = Me.WorkSize;

    m.InstBoxVolume.Fill(0.0);
    for (int k = w.KLB; k <= w.KUB; ++k)
        for (int j = w.JLB; j <= w.JUB; ++j)
            for (int i = w.ILB; i <= w.IUB; ++i) {
                const int b = boxes(i, j, k);
                // Numbers below 1 belong to no box. No upper test is made, because nBoxes was set
                // to at least the largest number in the map.
                if (b >= 1 && Open(i, j, k) == 1) m.InstBoxVolume(b) += VolumeZ(i, j, k);
            }
    for (int b = 1; b <= m.nBoxes; ++b) m.IntgBoxVolume(b) += m.InstBoxVolume(b);

    m.InstVolumeByOrigin.Fill(0.0);
    for (const Origin* o = Me.FirstOrigin; o; o = o->Next)
        for (const Particle* p = o->FirstPartic; p; p = p->Next) {
            const Position& at = p->Position;
            const int b = boxes(at.I, at.J, at.K);
            // The same open-cell test as for the box volume keeps the two comparable. A particle
            // counts with its whole volume in the cell of its position, even when it is bigger
            // than that cell.
            if (b >= 1 && Open(at.I, at.J, at.K) == 1) m.InstVolumeByOrigin(b, o->ID) += p->Volume;
        }
    for (const Origin* o = Me.FirstOrigin; o; o = o->Next)
        for (int b = 1; b <= m.nBoxes; ++b) m.IntgVolumeByOrigin(b, o->ID) += m.InstVolumeByOrigin(b, o->ID);

    const std::size_t nOrigins = static_cast<std::size_t>(Me.nOrigins);
    for (int b = 1; b <= m.nBoxes; ++b) {
        m.Line[0] = static_cast<float>(m.InstBoxVolume(b));
        m.Line[nOrigins + 1] = static_cast<float>(m.IntgBoxVolume(b));
        std::size_t n = 1;
        // The column follows the origin's place in the list while the volume is looked up by ID.
        // The bound on n keeps the writes inside Line.
        for (const Origin* o = Me.FirstOrigin; o && n <= nOrigins; o = o->Next, ++n) {
            m.Line[n] = static_cast<float>(m.InstVolumeByOrigin(b, o->ID));
            m.Line[nOrigins + 1 + n] = static_cast<float>(m.IntgVolumeByOrigin(b, o->ID));
        }
        int stat = SUCCESS_;
        ModuleTimeSerie::WriteTimeSerieLine(m.MonitorTimeSerie[static_cast<std::size_t>(b - 1)], m.Line, &stat);
        if (stat != SUCCESS_) Stop("MonitorParticle - ModuleLagrangian - ERR02");
    }
    map.Release("MonitorParticle - ModuleLagrangian - ERR03");
}

// Gives each cell of a box the percentage of the box volume that came from one origin: 25 out of
// 200 gives 12.5. It reads the volumes MonitorParticle left behind, and closed cells of a box get
// the value too.
void MonitorContribution(const LagrangianObject& Me, const ModuleBoxDif::Boxes3DView& Boxes, int OriginID,
                         bool Integrated, Array3D<float>& Field) {
    const MonitorArrays& m = Me.Monitor;
    const Array2D<double>& byOrigin = Integrated ? m.IntgVolumeByOrigin : m.InstVolumeByOrigin;
    const Array1D<double>& box = Integrated ? m.IntgBoxVolume : m.InstBoxVolume;
    const Size3D& s = Me.Size;
    Field.Fill(NullReal);
    for (int k = s.KLB; k <= s.KUB; ++k)
        for (int j = s.JLB; j <= s.JUB; ++j)
            for (int i = s.ILB; i <= s.IUB; ++i) {
                const int b = Boxes(i, j, k);
                // Cells outside the boxes, or in a box without volume, keep NullReal, which also
                // avoids dividing by zero.
                if (b < 1 || b > m.nBoxes || !(box(b) > 0.0)) continue;
                Field(i, j, k) = static_cast<float>(100.0 * byOrigin(b, OriginID) / box(b));
            }
}

// Hands out the open cells of each box to the origins in proportion to their volumes. With 10 open
// cells, a box volume of 200 and origins 1 and 2 holding 50 and 70, the quotas are 2 and 3: the
// first two cells get 1, the next three get 2 and the last five stay 0. Which cells an origin gets
// follows the loop order, not where its particles are.
void MonitorCellAttribution(LagrangianObject& Me, const ModuleBoxDif::Boxes3DView& Boxes, Array3D<float>& Field) {
    MonitorArrays& m = Me.Monitor;
    const auto& Open = Me.ExternalVar.OpenPoints3D;
    const Size3D& s = Me.Size;
    m.NumberOfCellsPerBox.Fill(0);
    for (int k = s.KLB; k <= s.KUB; ++k)
        for (int j = s.JLB; j <= s.JUB; ++j)
            for (int i = s.ILB; i <= s.IUB; ++i) {
                const int b = Boxes(i, j, k);
                if (b >= 1 && b <= m.nBoxes && Open(i, j, k) == 1) ++m.NumberOfCellsPerBox(b);
            }
    m.CellsFromOrigin.Fill(0);
    for (const Origin* o = Me.FirstOrigin; o; o = o->Next)
        for (int b = 1; b <= m.nBoxes; ++b) {
            if (!(m.InstBoxVolume(b) > 0.0)) continue;  // a box without water hands out no cell
            // Rounding down turns 2.5 cells into 2, so an origin too small for one whole cell does
            // not show.
            m.CellsFromOrigin(b, o->ID) = static_cast<int>(
                std::floor(m.NumberOfCellsPerBox(b) * m.InstVolumeByOrigin(b, o->ID) / m.InstBoxVolume(b)));
        }
    Field.Fill(NullReal);
    for (int k = s.KLB; k <= s.KUB; ++k)
        for (int j = s.JLB; j <= s.JUB; ++j)
            for (int i = s.ILB; i <= s.IUB; ++i) {
                const int b = Boxes(i, j, k);
                if (b < 1 || b > m.nBoxes || Open(i, j, k) != 1) continue;
                // Zero marks an open box cell given to no origin, as distinct from NullReal for
                // cells that take no part.
                Field(i, j, k) = 0.0f;
                for (const Origin* o = Me.FirstOrigin; o; o = o->Next) {
                    // A reference, because the quota is used up cell by cell; it is worked out
                    // anew on each call.
                    int& left = m.CellsFromOrigin(b, o->ID);
                    // An exhausted origin passes the cell on to the next one in the list.
                    // Otherwise the search ends here, so a cell gets at most one origin.
                    if (left == 0) continue;
                    if (left > 0) {
                        Field(i, j, k) = static_cast<float>(o->ID);
                        --left;
                    }
                    break;
                }
            }
}

void WriteMonitorOutput(LagrangianObject& Me) {
    Array3D<float> Field;
    // One field serves all the outputs, since both routines that fill it reset it to NullReal
    // first.
    Field.Allocate(BoundsOf(Me.Size), NullReal);
    BoxMap map(Me, "WriteMonitorOutput - ModuleLagrangian - ERR01");
    const ModuleBoxDif::Boxes3DView& boxes = *map;
    const Size3D& w = Me.WorkSize;
    // A failing HDF5 write leaves the run going.
    auto write = [&](int parentRef, const std::string& group, std::string_view name) {
        ModuleHDFOutput::HDFWriteParticleData(Me.ObjHDF4, parentRef, Me.NextOutput, name, "%", {}, {}, Field);
        int ignored = SUCCESS_;
        // The field spans Size, but the limits restrict the HDF5 output to WorkSize.
        ModuleHDF5::HDF5SetLimits(Me.ObjHDF5, w.ILB, w.IUB, w.JLB, w.JUB, w.KLB, w.KUB, &ignored);
        ModuleHDF5::HDF5WriteDataR4(Me.ObjHDF5, group, name, "%", {}, {}, Field, Me.NextOutput, &ignored);
    };
    // Both passes use volumes from the latest MonitorParticle call, so that step has to come
    // before the output.
    for (bool integrated : {false, true})
        for (const Origin* o = Me.FirstOrigin; o; o = o->Next) {
            MonitorContribution(Me, boxes, o->ID, integrated, Field);
            const std::string group = "/Results/" + TrimRight(o->Name) + (integrated ? "/IntgVolume" : "/InstVolume");
            write(o->VGroup, group, integrated ? "IntgVolumeContribution" : "InstVolumeContribution");
        }
    MonitorCellAttribution(Me, boxes, Field);
    write(Me.MonitorVGroup, "/Results/Monitor", "VolumeContributedByOrigin");
    map.Release("WriteMonitorOutput - ModuleLagrangian - ERR02");
}

void KillMonitoring(LagrangianObject& Me, std::string_view failure) {
    for (ModuleTimeSerie::TimeSerieInstance*& serie : Me.Monitor.MonitorTimeSerie) {
        // Skips entries that never got a series, so this also works after a construction that
        // stopped halfway.
        if (!serie) continue;
        int stat = SUCCESS_;
        ModuleTimeSerie::KillTimeSerie(serie, &stat);
        if (stat != SUCCESS_) Stop(std::string(failure));
    }
    // Emptying the vector makes a second call find nothing to close.
    Me.Monitor.MonitorTimeSerie.clear();
}

}  // namespace ModuleLagrangian
