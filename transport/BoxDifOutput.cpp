// ModuleBoxDif: the box HDF file: the two box maps written once at
// construction, and the box matrix of the last integration at each output
// instant of the holder.
#include "transport/BoxDifRecord.h"

#include "foundation/Allocate.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"

#include <algorithm>
#include <string>

namespace ModuleBoxDif {

using namespace tidra;

namespace {

// Status of an output whose integration is not of the clock's time.
constexpr int NotCurrentTime = 19;
// Status of an output of an instance without a box HDF file.
constexpr int NoHdfFile = 20;

// What every box data set shares: the class, the data code and the name that
// lets the HDF output name the data set by its group and instant.
struct BoxDataSetKind {
    std::string Scalar;
    std::string NotDefined;
    int Code = 0;
};

BoxDataSetKind DataSetKind() {
    BoxDataSetKind kind;
    ModuleHDFOutput::GetHDFNames({.Scalar = &kind.Scalar, .NotDefined = &kind.NotDefined});
    ModuleHDFOutput::GetHDFConstants(&kind.Code);
    return kind;
}

// Sets the parameters of one box data set; no units.
void SetBoxDataSet(BoxDifObject& b, const BoxDataSetKind& kind, std::string_view group, int instant,
                   ModuleHDFOutput::HDFOutputParameters limits, const std::string& stopText) {
    limits.VGroupName = Trim(group);
    limits.VGroupClass = Trim(kind.Scalar);
    limits.OutputNumber = instant;
    limits.DataCode = kind.Code;
    limits.DataSetName = Trim(kind.NotDefined);
    limits.FillValue = NullReal;
    int stat = UNDEFINED_ERR_;
    ModuleHDFOutput::SetHDFOutputParameters(b.ObjHDF, limits, &stat);
    if (stat != SUCCESS_) Stop(stopText);
}

}  // namespace

void WriteBoxes(BoxDifObject& Me) {
    const std::string err = "Subroutine WriteBoxes; Module ModuleBoxDif. ";
    const std::string setErr = "SUBROUTINE WriteBoxes; Module ModuleBoxDif. ";
    const Size3D& w = Me.WorkSize;
    const BoxDataSetKind kind = DataSetKind();

    Array2D<float> map2D;
    AllocateOrStop(map2D, Bounds<2>{{w.ILB, w.JLB}, {w.IUB, w.JUB}}, 0.0f, AllocationStop::Plain(err + "ERR05"));
    for (int J = w.JLB; J <= w.JUB; ++J)
        for (int I = w.ILB; I <= w.IUB; ++I) map2D(I, J) = static_cast<float>(Me.Boxes2D(I, J));
    SetBoxDataSet(Me, kind, "Boxes_2D", 1, {.ILB = w.ILB, .IUB = w.IUB, .JLB = w.JLB, .JUB = w.JUB},
                  setErr + "ERR01.");
    int stat = UNDEFINED_ERR_;
    ModuleHDFOutput::HDFWriteScalar2D(Me.ObjHDF, map2D, &stat);
    if (stat != SUCCESS_) Stop(err + "ERR02");
    map2D.Deallocate();

    Array3D<float> map3D;
    AllocateOrStop(map3D, Bounds<3>{{w.ILB, w.JLB, w.KLB}, {w.IUB, w.JUB, w.KUB}}, 0.0f,
                   AllocationStop::Plain(err + "ERR06"));
    for (int K = w.KLB; K <= w.KUB; ++K)
        for (int J = w.JLB; J <= w.JUB; ++J)
            for (int I = w.ILB; I <= w.IUB; ++I) map3D(I, J, K) = static_cast<float>(Me.Boxes3D(I, J, K));
    SetBoxDataSet(Me, kind, "Boxes_3D", 1,
                  {.ILB = w.ILB, .IUB = w.IUB, .JLB = w.JLB, .JUB = w.JUB, .KLB = w.KLB, .KUB = w.KUB},
                  setErr + "ERR03.");
    stat = UNDEFINED_ERR_;
    ModuleHDFOutput::HDFWriteScalar3D(Me.ObjHDF, map3D, &stat);
    if (stat != SUCCESS_) Stop(err + "ERR04");
}

void BoxDifOutPut(BoxDifHandle ObjBoxDif, int OutputNumber, int* STAT) {
    int ready = 0;
    Ready(ObjBoxDif, ready);
    if (ready != IDLE_) {
        SetStat(STAT, ready);
        return;
    }
    BoxDifObject& b = *ObjBoxDif;
    ScopedWriteLock lock(b.Header, BoxDifLocks());
    const BoxDataSetKind kind = DataSetKind();
    int stat = UNDEFINED_ERR_;
    ModuleTime::GetComputeCurrentTime(b.ObjTime, b.CurrentTime, &stat);
    if (stat != SUCCESS_) Stop("Subroutine BoxDifOutPut; Module ModuleBoxDif. ERR01");

    int status = SUCCESS_;
    if (ModuleTime::TimeNotEqual(b.CurrentTime, b.LastTime)) {
        status = NotCurrentTime;
    } else if (!b.ObjHDF) {
        status = NoHdfFile;
    } else {
        const int L = b.ExternalFluxes ? 0 : 1;
        const int M = std::max(b.NumberOfBoxes2D, b.NumberOfBoxes3D);
        SetBoxDataSet(b, kind, b.PropertyName, OutputNumber, {.ILB = L, .IUB = M, .JLB = L, .JUB = M},
                      "SUBROUTINE BoxDifOutPut; Module ModuleBoxDif. ERR03.");
        stat = UNDEFINED_ERR_;
        ModuleHDFOutput::HDFWriteScalar2D(b.ObjHDF, b.BoxMatrix, &stat);
        if (stat != SUCCESS_) Stop("Subroutine BoxDifOutPut; Module ModuleBoxDif. ERR02");
    }
    ModuleTime::NullTime(b.CurrentTime);
    lock.Release();
    SetStat(STAT, status);
}

}  // namespace ModuleBoxDif
