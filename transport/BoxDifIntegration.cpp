// ModuleBoxDif: the integrations over the boxes (amounts and transports of a
// property, sums of a rate) and the lines they give the box series.
#include "transport/BoxDifRecord.h"

#include "foundation/Runtime.h"

#include <algorithm>
#include <span>
#include <string>

namespace ModuleBoxDif {

using namespace tidra;

namespace {

// The stop texts of one public integration.
struct FrameTexts {
    const char* Time;      // the clock's time not obtained
    const char* Lend;      // the water column not lent
    const char* GiveBack;  // the water column not given back
};

// The name of a call, left-adjusted, trailing blanks removed and blank-padded
// or cut to the field's width, written into the field's own storage.
void StoreName(std::string& field, std::string_view name) {
    const std::size_t first = name.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        name = {};
    } else {
        name = name.substr(first, name.find_last_not_of(' ') - first + 1);
    }
    field.assign(name.substr(0, std::min(name.size(), NameLength)));
    field.resize(NameLength, ' ');
}

// Whether a left-adjusted, blank-padded name equals another, trailing blanks ignored.
bool SameName(std::string_view a, std::string_view b) {
    auto trimmed = [](std::string_view s) {
        const std::size_t last = s.find_last_not_of(' ');
        return last == std::string_view::npos ? std::string_view{} : s.substr(0, last + 1);
    };
    return trimmed(a) == trimmed(b);
}

// The frame of a public integration: on an idle instance, under the write
// lock, with the clock's time and the water column lent for the call;
// setViews points the views at the caller's arrays, work sums and writes the
// series line, clearViews clears the views again.
template <class SetViews, class Work, class ClearViews>
void Integrate(BoxDifHandle ObjBoxDif, int* STAT, const FrameTexts& texts, std::string BoxDifObject::*nameField,
               std::string_view name, SetViews&& setViews, Work&& work, ClearViews&& clearViews) {
    Gated(Gate::Modify, HeaderOf(ObjBoxDif), STAT, [&] {
        BoxDifObject& b = *ObjBoxDif;
        ScopedWriteLock lock(b.Header, BoxDifLocks());
        int stat = UNDEFINED_ERR_;
        ModuleTime::GetComputeCurrentTime(b.ObjTime, b.CurrentTime, &stat);
        if (stat != SUCCESS_) Stop(texts.Time);
        LentView<Array2DView<const float>> column(HeaderOf(b.ObjGeometry), [&b, &texts](Array2DView<const float>& v) {
            int s = UNDEFINED_ERR_;
            ModuleGeometry::UngetGeometry2Dreal4(b.ObjGeometry, v, &s);
            if (s != SUCCESS_) Stop(texts.GiveBack);
        });
        column.Take([&b, &texts](Array2DView<const float>& v) {
            int s = UNDEFINED_ERR_;
            ModuleGeometry::GetGeometryWaterColumn(b.ObjGeometry, &v, nullptr, nullptr, nullptr, &s);
            if (s != SUCCESS_) Stop(texts.Lend);
        });
        // The caller's arrays and the water column are the call's only.
        ScopeExit clear([&] {
            b.WaterColumn.Clear();
            clearViews(b);
        });
        b.WaterColumn = *column;
        StoreName(b.*nameField, name);
        setViews(b);
        work(b);
        b.WaterColumn.Clear();
        column.GiveBack();
        clearViews(b);
        b.LastTime = b.CurrentTime;
        ModuleTime::NullTime(b.CurrentTime);
        lock.Release();
    });
}

const FrameTexts BoxDif3DTexts{"Subroutine BoxDif3D; Module ModuleBoxDif. ERR01",
                               "Subroutine BoxDif3D; Module ModuleBoxDif. ERR01",
                               "Subroutine BoxDif3D; Module ModuleBoxDif. ERR02"};
const FrameTexts BoxDif2DTexts{"Subroutine BoxDif2D; Module ModuleBoxDif. ERR01",
                               "Subroutine BoxDif2D; Module ModuleBoxDif. ERR02",
                               "Subroutine BoxDif2D; Module ModuleBoxDif. ERR03"};
const FrameTexts Rate3DTexts{"Subroutine BoxDifWqRate3D; Module ModuleBoxDif. ERR01",
                             "Subroutine BoxDifWqRate3D; Module ModuleBoxDif. ERR02",
                             "Subroutine BoxDifWqRate3D; Module ModuleBoxDif. ERR03"};
const FrameTexts Rate2DTexts{"Subroutine BoxDifWqRate2D; Module ModuleBoxDif. ERR01",
                             "Subroutine BoxDifWqRate2D; Module ModuleBoxDif. ERR02",
                             "Subroutine BoxDifWqRate2D; Module ModuleBoxDif. ERR03"};

// The property line and the rate line, when their series exist.
void PropertySeriesLine(BoxDifObject& b) {
    if (b.TimeSerieLists.First) TimeSerieOutput(b);
}
void RateSeriesLine(BoxDifObject& b) {
    if (b.WQRateLists.First) WQRateTimeSerieOutput(b);
}

// Adds an 8-byte value to a 4-byte sum, the sum rounded back to 4 bytes.
void AddTo(float& sum, double value) { sum = static_cast<float>(static_cast<double>(sum) + value); }

// A transport from box a to a neighbouring box n through one face, and its
// negative the other way.
void AddTransport(Array2D<float>& matrix, int a, int n, double flux) {
    if (n <= -55 || n == a) return;
    AddTo(matrix(a, n), flux);
    matrix(n, a) = -matrix(a, n);
}

// Writes one line to the first series of a list named like the call, then
// fills the line with the fill value again.
void WriteSeriesLine(const SerieListEnds& list, std::string_view name, const char* routine) {
    for (TimeSerieList* serie = list.First.get(); serie; serie = serie->Next.get()) {
        if (!SameName(serie->Name, name)) continue;
        Array1D<float>& values = serie->Columns->Values;
        int stat = UNDEFINED_ERR_;
        ModuleTimeSerie::WriteTimeSerieLine(serie->ObjTimeSerie, std::span<const float>(values.Data(), values.Size()),
                                            &stat);
        if (stat != SUCCESS_) Stop(std::string("Subroutine ") + routine + "; Module ModuleBoxDif. ERR01");
        values.Fill(NullReal);
        return;
    }
    Stop(std::string("Subroutine ") + routine + "; Module ModuleBoxDif. ERR02");
}

}  // namespace

void BoxDif3D(BoxDifHandle ObjBoxDif, Array3DView<const double> FluxX, Array3DView<const double> FluxY,
              Array3DView<const double> FluxZ, std::string_view Name, Array3DView<const double> Field3D, int* STAT) {
    Integrate(
        ObjBoxDif, STAT, BoxDif3DTexts, &BoxDifObject::PropertyName, Name,
        [&](BoxDifObject& b) {
            b.FluxX = FluxX;
            b.FluxY = FluxY;
            b.FluxZ = FluxZ;
            b.Field3D = Field3D;
        },
        [](BoxDifObject& b) {
            ComputeBoxFluxes3D(b);
            PropertySeriesLine(b);
        },
        [](BoxDifObject& b) {
            b.FluxX.Clear();
            b.FluxY.Clear();
            b.FluxZ.Clear();
            b.Field3D.Clear();
        });
}

void BoxDif2D(BoxDifHandle ObjBoxDif, Array2DView<const double> FluxX2D, Array2DView<const double> FluxY2D,
              std::string_view Name, Array2DView<const double> Field2D, int* STAT) {
    Integrate(
        ObjBoxDif, STAT, BoxDif2DTexts, &BoxDifObject::PropertyName, Name,
        [&](BoxDifObject& b) {
            b.FluxX2D = FluxX2D;
            b.FluxY2D = FluxY2D;
            b.Field2D = Field2D;
        },
        [](BoxDifObject& b) {
            ComputeBoxFluxes2D(b);
            PropertySeriesLine(b);
        },
        [](BoxDifObject& b) {
            b.FluxX2D.Clear();
            b.FluxY2D.Clear();
            b.Field2D.Clear();
        });
}

void BoxDifWqRate3D(BoxDifHandle ObjBoxDif, std::string_view RateName, Array3DView<const float> Rate3D, int* STAT) {
    Integrate(
        ObjBoxDif, STAT, Rate3DTexts, &BoxDifObject::RateName, RateName,
        [&](BoxDifObject& b) { b.Rate3D = Rate3D; },
        [](BoxDifObject& b) {
            ComputeBoxRates3D(b);
            RateSeriesLine(b);
        },
        [](BoxDifObject& b) { b.Rate3D.Clear(); });
}

void BoxDifWqRate2D(BoxDifHandle ObjBoxDif, std::string_view RateName, Array2DView<const float> Rate2D, int* STAT) {
    Integrate(
        ObjBoxDif, STAT, Rate2DTexts, &BoxDifObject::RateName, RateName,
        [&](BoxDifObject& b) { b.Rate2D = Rate2D; },
        [](BoxDifObject& b) {
            ComputeBoxRates2D(b);
            RateSeriesLine(b);
        },
        [](BoxDifObject& b) { b.Rate2D.Clear(); });
}

void ComputeBoxFluxes3D(BoxDifObject& Me) {
    Array2D<float>& matrix = Me.BoxMatrix;
    matrix.Fill(0.0f);
    const Array3D<int>& boxes = Me.Boxes3D;
    const Size3D& w = Me.WorkSize;
    for (int K = w.KLB; K <= w.KUB; ++K)
        for (int J = w.JLB; J <= w.JUB; ++J)
            for (int I = w.ILB; I <= w.IUB; ++I) {
                const int a = boxes(I, J, K);
                if (Me.WaterColumn(I, J) < Me.Hmin || a <= -55) continue;
                AddTransport(matrix, a, boxes(I, J + 1, K), Me.FluxX(I, J + 1, K));
                AddTransport(matrix, a, boxes(I + 1, J, K), Me.FluxY(I + 1, J, K));
                AddTransport(matrix, a, boxes(I, J, K + 1), Me.FluxZ(I, J, K + 1));
                AddTo(matrix(a, a), Me.Field3D(I, J, K));
            }
}

void ComputeBoxFluxes2D(BoxDifObject& Me) {
    Array2D<float>& matrix = Me.BoxMatrix;
    matrix.Fill(0.0f);
    const Array2D<int>& boxes = Me.Boxes2D;
    const Size3D& w = Me.WorkSize;
    for (int J = w.JLB; J <= w.JUB; ++J)
        for (int I = w.ILB; I <= w.IUB; ++I) {
            const int a = boxes(I, J);
            if (Me.WaterColumn(I, J) < Me.Hmin || a <= -55) continue;
            AddTransport(matrix, a, boxes(I, J + 1), Me.FluxX2D(I, J + 1));
            AddTransport(matrix, a, boxes(I + 1, J), Me.FluxY2D(I + 1, J));
            AddTo(matrix(a, a), Me.Field2D(I, J));
        }
}

void ComputeBoxRates3D(BoxDifObject& Me) {
    Me.BoxRates.Fill(0.0);
    const Size3D& w = Me.WorkSize;
    for (int K = w.KLB; K <= w.KUB; ++K)
        for (int J = w.JLB; J <= w.JUB; ++J)
            for (int I = w.ILB; I <= w.IUB; ++I) {
                const int a = Me.Boxes3D(I, J, K);
                if (Me.WaterColumn(I, J) < Me.Hmin || a <= -55) continue;
                Me.BoxRates(a) += Me.Rate3D(I, J, K);
            }
}

void ComputeBoxRates2D(BoxDifObject& Me) {
    Me.BoxRates.Fill(0.0);
    const Size3D& w = Me.WorkSize;
    for (int J = w.JLB; J <= w.JUB; ++J)
        for (int I = w.ILB; I <= w.IUB; ++I) {
            const int a = Me.Boxes2D(I, J);
            if (Me.WaterColumn(I, J) < Me.Hmin || a <= -55) continue;
            Me.BoxRates(a) += Me.Rate2D(I, J);
        }
}

void TimeSerieOutput(BoxDifObject& Me) {
    SerieColumns& c = *Me.TimeSerieLists.First->Columns;
    for (int n = 1; n <= static_cast<int>(c.Pairs.Size()); ++n)
        c.Values(n) = Me.BoxMatrix(c.Pairs(n).FromBox, c.Pairs(n).ToBox);
    WriteSeriesLine(Me.TimeSerieLists, Me.PropertyName, "TimeSerieOutput");
}

void WQRateTimeSerieOutput(BoxDifObject& Me) {
    SerieColumns& c = *Me.WQRateLists.First->Columns;
    // The environment box (0) has no rate column.
    const int last = std::min(Me.LastBox3D, static_cast<int>(c.Values.Size()));
    for (int n = 1; n <= last; ++n) c.Values(n) = static_cast<float>(Me.BoxRates(n));
    WriteSeriesLine(Me.WQRateLists, Me.RateName, "WQRateTimeSerieOutput");
}

}  // namespace ModuleBoxDif
