// ModuleBoxDif: the environment box and the box series set up at the end of a
// construction, and their destruction.
#include "transport/BoxDifRecord.h"

#include "foundation/Allocate.h"
#include "foundation/Format.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"

#include <span>
#include <string>

namespace ModuleBoxDif {

using namespace tidra;

namespace {

// Sets up and tears down the box series of an instance. InicEnvironmentBox first puts unboxed
// water cells in box 0; without it DiscoverBorderBoxes would find no pair that involves box 0
// through those cells. A start routine then kills the old list, borrows the 3-D water points and
// appends and starts one record per name. The first record of a list builds the column record, and
// later ones share it, so the column names and the line of values exist once per list. The kill
// routines free the records from the last back to the first.
const std::string SeriesStop = "Subroutine StartBoxTimeSerie; Module ModuleBoxDif. ";

AllocationStop ListStop(std::string_view routine, std::string_view code) {
    return AllocationStop::Plain("Subroutine " + std::string(routine) + "; Module ModuleBoxDif. " + std::string(code));
}

// The 3-D water points, lent for the set-up of a list of series.
class LentWaterPoints {
public:
    // The give-back step is stored here and the points are taken in the body. Both use the map
    // handle of the instance, so this object must not outlive b.
    explicit LentWaterPoints(BoxDifObject& b)
        : view_(HeaderOf(b.ObjMap), [&b](ModuleMap::MapView& v) {
              int stat = UNDEFINED_ERR_;
              ModuleMap::UngetMap3D(b.ObjMap, v, &stat);
              if (stat != SUCCESS_) Stop(SeriesStop + "ERR04.");
          }) {
        view_.Take([&b](ModuleMap::MapView& v) {
            int stat = UNDEFINED_ERR_;
            ModuleMap::GetWaterPoints3D(b.ObjMap, v, &stat);
            if (stat != SUCCESS_) Stop(SeriesStop + "ERR01.");
        });
    }
    const ModuleMap::MapView& operator*() const { return *view_; }
    void GiveBack() { view_.GiveBack(); }

private:
    LentView<ModuleMap::MapView> view_;
};

// A series file is named from its name: a name that would place it outside
// the output folder stops.
void CheckSerieName(std::string_view name) {
    // Both kinds of slash are refused, so "a/b" stops as "a\b" does.
    if (name.find_first_of("/\\") != std::string_view::npos) Stop(SeriesStop + "ERR05.");
}

// Appends a record named Name (trimmed) to a list.
TimeSerieList& Append(SerieListEnds& list, std::string_view Name) {
    // The raw pointer is taken before the move, because serie is empty once the list owns the
    // record.
    auto serie = std::make_unique<TimeSerieList>();
    serie->Name = CutPad(Trim(Name), NameLength);
    TimeSerieList* raw = serie.get();
    if (!list.First) {
        list.First = std::move(serie);
    } else {
        // Prior and Next must be linked while list.Last still names the old tail; moving Last
        // first would make the record its own predecessor.
        raw->Prior = list.Last;
        list.Last->Next = std::move(serie);
    }
    list.Last = raw;
    return *raw;
}

// A new column record, or the stop of its list.
std::shared_ptr<SerieColumns> NewColumns(const AllocationStop& onFail) {
    std::shared_ptr<SerieColumns> columns;
    // The record is made inside the callback, so that a failed allocation ends in the stop of the
    // calling list.
    AllocateOrStop(1, sizeof(SerieColumns), onFail, [&] { columns = std::make_shared<SerieColumns>(); });
    return columns;
}

// Starts the series of one record, its columns named by names.
void StartSerie(BoxDifObject& b, TimeSerieList& serie, Array1D<std::string>& names, std::string_view extension,
                const ModuleMap::MapView& waterPoints, std::string_view resultName, const std::string& stopText) {
    int stat = UNDEFINED_ERR_;
    // The names go over as a span on the shared column record, without a copy made here. The file
    // name is stripped of the padding it carries in the record.
    ModuleTimeSerie::StartTimeSerie(serie.ObjTimeSerie, b.ObjTime, TrimRight(b.FileName),
                                    std::span<std::string>(names.Data(), names.Size()), extension, waterPoints,
                                    resultName, &stat);
    if (stat != SUCCESS_) Stop(stopText);
}

}  // namespace

std::string BoxNumberText(int Box) { return Trim(FormatI(Box, 3)); }

// Takes the water points of both maps first and then changes only negative cells: a water cell at
// -999999 becomes 0, a cell of box 3 stays 3, and a cell that is not water keeps its negative
// mark. The 2-D and 3-D maps are judged by their own water points, so a bed cell can stay unboxed
// below a water column of box 0.
void InicEnvironmentBox(BoxDifObject& Me) {
    const std::string err = " sub. InicEnvironmentBox - ModuleBoxdif - Err.";
    LentView<ModuleHorizontalMap::MapView> points2D(HeaderOf(Me.ObjHorizontalMap), [&](ModuleHorizontalMap::MapView& v) {
        int stat = UNDEFINED_ERR_;
        ModuleHorizontalMap::UngetHorizontalMap(Me.ObjHorizontalMap, v, &stat);
        if (stat != SUCCESS_) Stop(err + "03");
    });
    points2D.Take([&](ModuleHorizontalMap::MapView& v) {
        int stat = UNDEFINED_ERR_;
        ModuleHorizontalMap::GetWaterPoints2D(Me.ObjHorizontalMap, v, &stat);
        if (stat != SUCCESS_) Stop(err + "01");
    });
    LentView<ModuleMap::MapView> points3D(HeaderOf(Me.ObjMap), [&](ModuleMap::MapView& v) {
        int stat = UNDEFINED_ERR_;
        ModuleMap::UngetMap3D(Me.ObjMap, v, &stat);
        if (stat != SUCCESS_) Stop(err + "04");
    });
    points3D.Take([&](ModuleMap::MapView& v) {
        int stat = UNDEFINED_ERR_;
        ModuleMap::GetWaterPoints3D(Me.ObjMap, v, &stat);
        if (stat != SUCCESS_) Stop(err + "02");
    });

    const Size3D& w = Me.WorkSize;
    for (int J = w.JLB; J <= w.JUB; ++J)
        for (int I = w.ILB; I <= w.IUB; ++I)
            if ((*points2D)(I, J) == 1 && Me.Boxes2D(I, J) < 0) Me.Boxes2D(I, J) = 0;
    for (int K = w.KLB; K <= w.KUB; ++K)
        for (int J = w.JLB; J <= w.JUB; ++J)
            for (int I = w.ILB; I <= w.IUB; ++I)
                if ((*points3D)(I, J, K) == 1 && Me.Boxes3D(I, J, K) < 0) Me.Boxes3D(I, J, K) = 0;

    points2D.GiveBack();
    points3D.GiveBack();
}

void StartBoxTimeSerie(BoxDifObject& Me, const NameList& PropertyNames) {
    // The old list must go first: NewTimeSerieList finds the column pairs anew only when the list
    // starts empty.
    KillTimeSerieList(Me.TimeSerieLists);
    LentWaterPoints waterPoints(Me);
    for (const std::string& name : PropertyNames) {
        // Checked before the append, so a refused name leaves no record without a started series.
        CheckSerieName(name);
        TimeSerieList& serie = NewTimeSerieList(Me, name);
        StartSerie(Me, serie, serie.Columns->FluxNames, "BXD", *waterPoints, name, SeriesStop + "ERR03.");
    }
    waterPoints.GiveBack();
}

void StartBoxWQRateTimeSerie(BoxDifObject& Me, const NameList& RateNames) {
    KillTimeSerieList(Me.WQRateLists);
    LentWaterPoints waterPoints(Me);
    for (int n = 1; n <= Me.NumberOfRates; ++n) {
        // The position is counted from the list's own lower bound: with bounds starting at 0, n =
        // 1 reads element 0.
        const std::string name = CutPad(Trim(RateNames(RateNames.LBound(1) + n - 1)), NameLength);
        CheckSerieName(name);
        TimeSerieList& serie = NewWQRateList(Me, name);
        StartSerie(Me, serie, serie.Columns->BoxNames, "BWQ", *waterPoints, name, SeriesStop + "ERR02.");
    }
    waterPoints.GiveBack();
}

TimeSerieList& NewTimeSerieList(BoxDifObject& Me, std::string_view Name) {
    TimeSerieList& serie = Append(Me.TimeSerieLists, Name);
    TimeSerieList& first = *Me.TimeSerieLists.First;
    // Append has already run, so for an empty list the first record is the new one and has no
    // columns yet. From the second record on, the columns of the first are found and shared.
    if (!first.Columns) {
        serie.Columns = NewColumns(ListStop("NewTimeSerieList", "ERR01"));
        DiscoverBorderBoxes(Me, serie);
    } else {
        serie.Columns = first.Columns;
    }
    return serie;
}

TimeSerieList& NewWQRateList(BoxDifObject& Me, std::string_view Name) {
    TimeSerieList& serie = Append(Me.WQRateLists, Name);
    TimeSerieList& first = *Me.WQRateLists.First;
    if (!first.Columns) {
        serie.Columns = NewColumns(ListStop("NewWQRateList", "ERR01"));
        NameBoxColumns(Me, serie);
    } else {
        serie.Columns = first.Columns;
    }
    AllocateOrStop(serie.Columns->Values, Bounds<1>{{1}, {Me.NumberOfBoxes3D}}, NullReal,
                   ListStop("NewTimeSerieList", "ERR04"));
    return serie;
}

// Finds which box pairs need a column by marking them in a matrix, counting the marks and then
// numbering them. A row of wet cells in boxes 1, 1, 2 marks (1,1), (1,2) and (2,2), which gives
// three columns: Flux_1_1, Flux_1_2 and Flux_2_2.
void DiscoverBorderBoxes(BoxDifObject& Me, TimeSerieList& Serie) {
    const std::string err = "Subroutine DiscoverBorderBoxes; Module ModuleBoxDif. ";
    // BoxMatrix serves as the scratch matrix, since it already spans box 0 to M in both indices.
    // Its former values are lost, and the marks are still in it on return.
    Array2D<float>& marks = Me.BoxMatrix;
    marks.Fill(0.0f);
    LentView<Array2DView<const float>> column(HeaderOf(Me.ObjGeometry), [&](Array2DView<const float>& v) {
        int stat = UNDEFINED_ERR_;
        ModuleGeometry::UngetGeometry2Dreal4(Me.ObjGeometry, v, &stat);
        if (stat != SUCCESS_) Stop(err + "ERR02");
    });
    column.Take([&](Array2DView<const float>& v) {
        int stat = UNDEFINED_ERR_;
        ModuleGeometry::GetGeometryWaterColumn(Me.ObjGeometry, &v, nullptr, nullptr, nullptr, &stat);
        if (stat != SUCCESS_) Stop(err + "ERR01");
    });
    const Array2DView<const float>& waterColumn = *column;
    const Array3D<int>& boxes = Me.Boxes3D;
    const Size3D& w = Me.WorkSize;
    for (int K = w.KLB; K <= w.KUB; ++K)
        for (int J = w.JLB; J <= w.JUB; ++J)
            for (int I = w.ILB; I <= w.IUB; ++I) {
                const int a = boxes(I, J, K);
                // Without a minimum depth Hmin is -9.9e15 and the depth test drops no cell.
                // Unfilled cells hold -999999 and fall under the second test.
                if (waterColumn(I, J) < Me.Hmin || a <= -55) continue;
                // Looking only towards higher indices meets a face between two cells once. At the
                // upper edge this reads one cell beyond WorkSize, so Boxes3D, which spans Size,
                // must reach that far.
                for (const int b : {boxes(I, J + 1, K), boxes(I + 1, J, K), boxes(I, J, K + 1)})
                    if (b > -55 && b != a) marks(a, b) = 1.0f;
                // The diagonal gives a box its own column, even where it has no neighbour.
                marks(a, a) = 1.0f;
            }

    float sum = 0.0f;
    for (const float mark : marks) sum += mark;
    // Marks are exactly 0 or 1, so the float sum is an exact count up to 2^24 pairs.
    const int N = static_cast<int>(sum);
    SerieColumns& c = *Serie.Columns;
    const Bounds<1> columns{{1}, {N}};
    AllocateOrStop(c.FluxNames, columns, std::string(), ListStop("NewTimeSerieList", "ERR02"));
    AllocateOrStop(c.Pairs, columns, BorderPair{}, ListStop("NewTimeSerieList", "ERR03"));
    AllocateOrStop(c.Values, columns, NullReal, ListStop("NewTimeSerieList", "ERR04"));

    int n = 0;
    // This order fixes the columns: Pairs(n) and FluxNames(n) must describe the same pair, because
    // the values are looked up through Pairs.
    for (int a = 0; a <= Me.NumberOfBoxes3D; ++a)
        for (int b = 0; b <= Me.NumberOfBoxes3D; ++b) {
            if (marks(a, b) != 1.0f) continue;
            ++n;
            c.Pairs(n) = BorderPair{.ToBox = b, .FromBox = a};
            c.FluxNames(n) = CutPad("Flux_" + BoxNumberText(a) + "_" + BoxNumberText(b), NameLength);
        }
    column.GiveBack();
}

void NameBoxColumns(BoxDifObject& Me, TimeSerieList& Serie) {
    SerieColumns& c = *Serie.Columns;
    AllocateOrStop(c.BoxNames, Bounds<1>{{1}, {Me.LastBox3D}}, std::string(),
                   ListStop("NewTimeSerieList", "ERR02a"));
    for (int n = 1; n <= Me.LastBox3D; ++n) c.BoxNames(n) = CutPad("Box_" + BoxNumberText(n), NameLength);
}

// An empty list passes through untouched. The columns are shared, so they are freed only when the
// last record holding them goes.
void KillTimeSerieList(SerieListEnds& List) {
    auto kill = [](TimeSerieList& serie, const char* code) {
        int stat = UNDEFINED_ERR_;
        ModuleTimeSerie::KillTimeSerie(serie.ObjTimeSerie, &stat);
        if (stat != SUCCESS_) Stop("KillTimeSerieList - ModuleBoxdif - " + std::string(code));
    };
    while (List.Last && List.Last->Prior) {
        kill(*List.Last, "ERR01");
        // Last steps back before the reset destroys the record it pointed to.
        List.Last = List.Last->Prior;
        List.Last->Next.reset();
    }
    if (List.First) kill(*List.First, "ERR02");
    List.First.reset();
    List.Last = nullptr;
}

void KillTimeSerieListQuietly(SerieListEnds& List) noexcept {
    // The series are released in a pass of their own, while the Next links are still whole.
    for (TimeSerieList* serie = List.First.get(); serie; serie = serie->Next.get())
        ReleaseQuietly(serie->ObjTimeSerie,
                       [](ModuleTimeSerie::TimeSerieHandle& h, int* s) { ModuleTimeSerie::KillTimeSerie(h, s); });
    // Unlinked from the last record back, so that no destructor recurses deeply.
    while (List.Last && List.Last->Prior) {
        List.Last = List.Last->Prior;
        List.Last->Next.reset();
    }
    List.First.reset();
    List.Last = nullptr;
}

}  // namespace ModuleBoxDif
