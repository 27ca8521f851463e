// ModuleHydrodynamic: the system energy. At a fixed interval one record of
// the kinetic and potential energy, mass, volume and mean level of a box of
// cells is buffered; the buffer goes to the energy file in blocks of 1000.
#include "hydrodynamics/Hydrodynamic.h"
#include "hydrodynamics/HydrodynamicOutput.h"

#include "foundation/Allocate.h"
#include "foundation/EnterDataErrors.h"
#include "foundation/EnterDataReader.h"
#include "foundation/FinalFiles.h"
#include "foundation/Format.h"
#include "foundation/ResultPath.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "platform/FileUnits.h"

#include <array>
#include <span>
#include <string>

namespace ModuleHydrodynamic {

using namespace tidra;
using ModuleEnterData::FATAL;
using ModuleEnterData::INTERNAL;
using ModuleEnterData::KEYWORD;
using ModuleEnterData::ReportError;

namespace {

// Turns the model state into a time series of energy records. ConstructEnergy has to run first: it
// settles the box, opens the output unit, allocates the record columns and the work arrays and
// sets the time of the first record. ComputeSystemEnergy returns at once until the record time is
// reached; then it centres the velocities, sums over the box and stores one row. WriteEnergyBuffer
// empties the stored rows to the unit and also accepts a part-filled buffer. The line count in the
// instance is the state those two share.
constexpr std::string_view Client = "ModuleHydrodynamic";
constexpr int BufferLines = 1000;
constexpr float Gravity = 9.81f;

void Fatal(int type, const std::string& code) { ReportError(FATAL, type, "ConstructEnergy - Hydrodynamic - " + code); }

// The box of cells: six values or the computed domain. A box outside the
// arrays (I and J beyond Size, K beyond WorkSize) is refused.
void ReadEnergyWindow(HydrodynamicObject& h) {
    std::array<int, 6> values{};
    int found = 0;
    int stat = -1;
    ModuleEnterData::GetData(std::span<int>(values), h.EnterDataID, found,
                             {.Keyword = "ENERGY_WINDOW", .Client = Client}, &stat);
    if (found == 0) {
        h.EnergyWindow = h.WorkSize;
        return;
    }
    // Fewer or more than six values come back as a value-count status.
    if (stat == VALUE_READ_ERR_ || found != 6) Fatal(KEYWORD, "ERR03");
    // Reached with six values found, so what is left is another kind of read failure. Testing this
    // first would give a wrong value count the code ERR02 instead of ERR03.
    if (stat != SUCCESS_) Fatal(KEYWORD, "ERR02");
    const Size3D window{values[0], values[1], values[2], values[3], values[4], values[5]};
    const Size3D& s = h.Size;
    const Size3D& w = h.WorkSize;
    // Just the outer side of each limit is tested. A box whose lower limit lies above its upper
    // one passes and gives empty loops: its sums stay 0 and the mean level is -99.
    if (window.ILB < s.ILB || window.IUB > s.IUB || window.JLB < s.JLB || window.JUB > s.JUB ||
        window.KLB < w.KLB || window.KUB > w.KUB)
        Fatal(KEYWORD, "ERR22");
    h.EnergyWindow = window;
}

// The kinetic energy of the centre velocities over the water cells of the box.
double KineticEnergy(const HydrodynamicObject& h, const Array3D<float>& x, const Array3D<float>& y,
                     const Array3D<float>& z) {
    // The volume goes through float first, as in ComputeSystemEnergy, so both work with the same
    // cell mass. A cell of 1000 kg moving at (0.3, 0.4, 0) m/s adds 0.5 * 1000 * 0.25 = 125 J.
    double energy = 0.0;
    const Size3D& b = h.EnergyWindow;
    for (int k = b.KLB; k <= b.KUB; ++k)
        for (int j = b.JLB; j <= b.JUB; ++j)
            for (int i = b.ILB; i <= b.IUB; ++i) {
                if (h.ExternalMap.WaterPoints(i, j, k) != 1) continue;
                const double volume = static_cast<float>(h.ExternalGeometry.CellVolume(i, j, k));
                const double mass = volume * h.Density(i, j, k);
                const double u = x(i, j, k), v = y(i, j, k), w = z(i, j, k);
                energy += 0.5 * mass * (w * w + u * u + v * v);
            }
    return energy;
}

// Turns one buffered row into fixed-width text: columns 1 to 6 are the date, 7 to 13 and 15 have
// exponents, and 14, the mean level, is a plain decimal. Columns and rows both count from 1.
std::string EnergyLine(const std::array<tidra::Array1D<float>, 15>& buffer, int line) {
    auto column = [&](int c) -> double { return buffer[static_cast<std::size_t>(c - 1)](line); };
    std::string text;
    auto spaced = [&text](const std::string& field) { text.append(" ").append(field); };
    spaced(FormatF(column(1), 5, 0));
    for (int c = 2; c <= 5; ++c) spaced(FormatF(column(c), 4, 0));
    text += FormatF(column(6), 4, 0);
    for (int c = 7; c <= 13; ++c) spaced(FormatE(column(c), 14, 8));
    spaced(FormatF(column(14), 12, 6));
    spaced(FormatE(column(15), 14, 8));
    return text;
}

}  // namespace

void ConstructEnergy(HydrodynamicObject& HydrodynamicID) {
    HydrodynamicObject& h = HydrodynamicID;
    ReadEnergyWindow(h);

    int stat = -1;
    ModuleEnterData::UnitsManager(h.EnergyUnit, 1, &stat);
    if (stat != SUCCESS_) Fatal(INTERNAL, "ERR05");
    if (!platform::OpenUnit(h.EnergyUnit, NewResultPath(Trim(h.EnergyFile)), platform::FileStatus::Replace,
                            platform::FileAction::Write))
        Fatal(INTERNAL, "ERR23");

    h.EnergyLineCount = 0;
    // Columns in their allocation order, each with the text of its position.
    static constexpr int order[] = {1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 13, 14, 15, 9, 10};
    // n fixes the error number while order[n] picks the column: n = 8 allocates column 11 and
    // would report ERR14, n = 13 allocates column 9 and would report ERR19.
    for (int n = 0; n < 15; ++n)
        AllocateOrStop(h.EnergyBuffer[static_cast<std::size_t>(order[n] - 1)], Bounds<1>{{1}, {BufferLines}}, 0.0f,
                       AllocationStop::Report(INTERNAL, "ConstructEnergy - Hydrodynamic - ERR" +
                                                            std::to_string(6 + n)));

    // The work arrays span the whole of Size, not just the box, so the same i, j, k address them
    // and the model arrays.
    const Bounds<3> size = BoundsOf(h.Size);
    for (std::size_t n = 0; n < h.EnergyCentred.size(); ++n)
        AllocateOrStop(h.EnergyCentred[n], size, 0.0f,
                       AllocationStop::Plain(n < 2 ? "ComputeSystemEnergy - ModuleHydrodynamic - ERR01"
                                                   : "ComputeSystemEnergy - ModuleHydrodynamic - ERR02"));

    int found = 0;
    ModuleEnterData::GetData(h.ENERGY_DT, h.EnterDataID, found,
                             {.Keyword = "ENERGY_DT", .Default = 600.0f, .Client = Client}, &stat);
    if (stat != SUCCESS_) Fatal(KEYWORD, "ERR21");
    h.NextEnergyTime = h.BeginTime;
}

void ComputeSystemEnergy(HydrodynamicObject& HydrodynamicID) {
    HydrodynamicObject& h = HydrodynamicID;
    if (h.CurrentTime < h.NextEnergyTime) return;
    // The due time moves by one interval, not to the current time, so records keep to BeginTime +
    // n * ENERGY_DT. With 600 s and calls at 0, 700 and 1200 s, rows due at 0, 600 and 1200 s are
    // stored. One call stores at most one row.
    h.NextEnergyTime = h.NextEnergyTime + h.ENERGY_DT;

    // Each record starts from zero centre velocities, as from new arrays.
    auto& [x, y, z] = h.EnergyCentred;
    for (Array3D<float>* a : {&x, &y, &z}) a->Fill(0.0f);
    CenterVelocity(h, x, y, 0);
    CentreInterfaceValues(h.EnergyWindow, h.VelocityW, z);

    double volume = 0.0, mass = 0.0, potential = 0.0, openVolume = 0.0, levelSum = 0.0, area = 0.0;
    const Size3D& b = h.EnergyWindow;
    const GeometryViews& g = h.ExternalGeometry;
    for (int k = b.KLB; k <= b.KUB; ++k)
        for (int j = b.JLB; j <= b.JUB; ++j)
            for (int i = b.ILB; i <= b.IUB; ++i) {
                if (h.ExternalMap.WaterPoints(i, j, k) != 1) continue;
                const double v = static_cast<float>(g.CellVolume(i, j, k));
                const double m = v * h.Density(i, j, k);
                volume += v;
                mass += m;
                // SZZ is used as a depth growing downwards: half a thickness is added to reach the
                // cell centre, and the term is subtracted. SZZ 2 and thickness 1 put the centre at
                // 2.5, which gives -24.525 J per kg.
                potential -= m * Gravity * (g.SZZ(i, j, k) + 0.5 * g.CellThickness(i, j, k));
                if (h.ExternalMap.OpenPoints(i, j, k) == 1) {
                    openVolume += v;
                    // The level belongs to the column, so it is counted once, in the top layer of
                    // the box, weighted by cell area. Areas 100 and 300 with levels 1 and 2 give
                    // 700 / 400 = 1.75.
                    if (k == b.KUB) {
                        const double a = static_cast<double>(h.ExternalGrid.CellWidthX(i, j)) *
                                         h.ExternalGrid.CellWidthY(i, j);
                        levelSum += a * h.WaterLevel(i, j);
                        area += a;
                    }
                }
            }
    // Has to come before the baroclinic part, which reuses x, y and z for its own velocities.
    const double kinetic = KineticEnergy(h, x, y, z);
    double baroclinic = 0.0;
    if (h.BAROCLINIC_RADIATION != 0) {
        CenterVelocity(h, x, y, 4);
        CentreInterfaceValues(h.EnergyWindow, h.BaroclinicVelocityW, z);
        baroclinic = KineticEnergy(h, x, y, z);
    }

    std::array<float, 6> date{};
    ModuleTime::ExtractDate(h.CurrentTime, &date[0], &date[1], &date[2], &date[3], &date[4], &date[5]);
    // The record holds 4-byte values: the first record's differences are 0.
    const float ke = static_cast<float>(kinetic);
    const float pe = static_cast<float>(potential);
    if (h.FirstEnergyLine) {
        h.InitialKineticEnergy = ke;
        h.InitialPotentialEnergy = pe;
        h.FirstEnergyLine = false;
    }
    // A box without water has no energy per unit mass.
    const double perMass = mass > 0.0 ? 1.0 / mass : 0.0;
    const double dke = static_cast<double>(ke) - h.InitialKineticEnergy;
    const double dpe = static_cast<double>(pe) - h.InitialPotentialEnergy;
    // The order here is the column order: values[0] goes to column 7 and values[8] to column 15. A
    // mean level of -99 marks a box without an open cell in its top layer.
    const std::array<double, 9> values{kinetic,
                                       dpe,
                                       dke * perMass,
                                       dpe * perMass,
                                       mass,
                                       volume,
                                       openVolume,
                                       area > 0.0 ? levelSum / area : -99.0,
                                       baroclinic};
    // The count is raised before it serves as the row index because rows start at 1. Row 1000
    // triggers the write, and the next record is row 1 again.
    const int line = ++h.EnergyLineCount;
    for (std::size_t c = 0; c < 6; ++c) h.EnergyBuffer[c](line) = date[c];
    for (std::size_t c = 0; c < values.size(); ++c) h.EnergyBuffer[6 + c](line) = static_cast<float>(values[c]);
    if (h.EnergyLineCount >= BufferLines) WriteEnergyBuffer(h);
}

void WriteEnergyBuffer(HydrodynamicObject& HydrodynamicID) {
    HydrodynamicObject& h = HydrodynamicID;
    // A count of 0 writes nothing. Resetting the count afterwards is what frees the buffer: the
    // old values stay in the columns until new rows overwrite them.
    for (int line = 1; line <= h.EnergyLineCount; ++line)
        if (!platform::WriteUnitLine(h.EnergyUnit, EnergyLine(h.EnergyBuffer, line)))
            StopUnitWriteFailure(h.EnergyUnit, platform::UnitFileName(h.EnergyUnit),
                                 "The file holds the lines written before.");
    h.EnergyLineCount = 0;
}

}  // namespace ModuleHydrodynamic
