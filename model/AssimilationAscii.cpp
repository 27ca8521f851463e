// ModuleAssimilation: the program's own ASCII result-field files (format
// "TIDRA_ASCII"): a header describing the grid and the properties, then one
// block per instant with the date and the fields of the properties read.
#include "foundation/Allocate.h"
#include "foundation/EnterDataErrors.h"
#include "foundation/EnterDataReader.h"
#include "foundation/GlobalData.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "model/Assimilation.h"
#include "model/AssimilationInternal.h"
#include "platform/FileUnits.h"

#include <array>
#include <span>
#include <utility>

namespace ModuleAssimilation {

using namespace tidra;
namespace ED = ModuleEnterData;
namespace MT = ModuleTime;
using detail::Fail;

namespace {

bool Separator(char c) { return c == ' ' || c == '\t' || c == ',' || c == '\r'; }

// One free-format read from the file: starts on a new line, passes over lines
// without a number, takes values until it has them all and ignores whatever
// follows the last one on its line. False at the end of the file or on a word
// that is not a number.
template <class T>
bool ReadValues(int unit, std::span<T> values) {
    std::size_t got = 0;
    std::string line;
    while (got < values.size()) {
        if (!platform::ReadUnitLine(unit, line)) return false;
        std::size_t pos = 0;
        while (got < values.size()) {
            while (pos < line.size() && Separator(line[pos])) ++pos;
            if (pos >= line.size()) break;
            std::size_t end = pos;
            while (end < line.size() && !Separator(line[end])) ++end;
            if (!ED::ReadFreeFormat(std::string_view(line).substr(pos, end - pos), values.subspan(got, 1)))
                return false;
            ++got;
            pos = end;
        }
    }
    return true;
}

template <class T>
bool ReadOne(int unit, T& value) {
    return ReadValues(unit, std::span<T>(&value, 1));
}

// One text line cut to width characters (a shorter one is taken as padded).
bool ReadText(int unit, std::string& text, std::size_t width) {
    std::string line;
    if (!platform::ReadUnitLine(unit, line)) return false;
    text = CutPad(line, width);
    return true;
}

template <class A>
void PrepareSnapshots(A& next, A& previous, const auto& bounds, std::string_view routine) {
    if (!next.Allocated())
        AllocateOrStop(next, bounds, NullReal, AllocationStop::Report(ED::INTERNAL, detail::Message(routine, "01")));
    if (!previous.Allocated())
        AllocateOrStop(previous, bounds, NullReal,
                       AllocationStop::Report(ED::INTERNAL, detail::Message(routine, "02")));
    std::swap(next, previous);
}

}  // namespace

void ConstructTidraAsciiOutPut(AssimilationRecord& Me) {
    const std::string_view routine = "ConstructTidraAsciiOutPut";
    AsciiSourceRecord& a = Me.AsciiSource;
    MT::DateTime T;
    MT::AssignTime(T, Me.CurrentTime);
    const std::string name = TrimRight(a.FileName);
    if (!platform::FileExists(name)) Fail(routine, "01");
    int stat = 0, unit = 0;
    ED::UnitsManager(unit, 1, &stat);
    if (stat != SUCCESS_) Fail(routine, "02");
    if (!platform::OpenUnit(unit, name, platform::FileStatus::Old, platform::FileAction::Read)) Fail(routine, "03");
    a.Unit = unit;

    TidraAsciiOutPutHeader(Me);
    TidraAsciiOutPutFields(Me);
    TidraAsciiOutPutFields(Me);
    if (a.PreviousTime > T) Fail(routine, "04");
    // Each pass reads one more block of the file, so the loop ends with it.
    while (!(a.PreviousTime <= T && T <= a.NextTime)) TidraAsciiOutPutFields(Me);
}

void TidraAsciiOutPutHeader(AssimilationRecord& Me) {
    const std::string_view routine = "TidraAsciiOutPutHeader";
    AsciiSourceRecord& a = Me.AsciiSource;
    std::string title;
    if (!ReadText(a.Unit, title, 132)) Fail(routine, "01");
    if (!ReadText(a.Unit, title, 132)) Fail(routine, "02");
    std::array<int, 3> bounds{};
    if (!ReadValues(a.Unit, std::span<int>(bounds))) Fail(routine, "03");
    a.PropertiesNumber = bounds[2];
    if (bounds[0] != Me.WorkSize.IUB) Fail(routine, "04");
    if (bounds[1] != Me.WorkSize.JUB) Fail(routine, "05");
    std::array<float, 2> two{};
    if (!ReadValues(a.Unit, std::span<float>(two))) Fail(routine, "06");
    float v = 0.0f;
    for (int n = Me.WorkSize.JLB; n <= Me.WorkSize.JUB + 1; ++n)
        if (!ReadOne(a.Unit, v)) Fail(routine, "07");
    for (int n = Me.WorkSize.ILB; n <= Me.WorkSize.IUB + 1; ++n)
        if (!ReadOne(a.Unit, v)) Fail(routine, "08");

    const std::size_t count = a.PropertiesNumber > 0 ? static_cast<std::size_t>(a.PropertiesNumber) : 0;
    AllocateOrStop(a.PropertyIDs, count, 0, AllocationStop::Report(ED::INTERNAL, detail::Message(routine, "09")));
    for (std::size_t k = 0; k < count; ++k) {
        std::string line;
        if (!ReadText(a.Unit, line, 128)) Fail(routine, "10");
        int id = 0;
        if (!ModuleGlobalData::CheckPropertyName(TrimLeft(line), &id)) {
            WriteEmptyLine();
            WriteLine("The property name is not recognised by the model.");
            Fail(routine, "12");
        }
        a.PropertyIDs[k] = id;
    }
}

void TidraAsciiOutPutFields(AssimilationRecord& Me) {
    const std::string_view routine = "TidraAsciiOutPutFields";
    AsciiSourceRecord& a = Me.AsciiSource;
    std::array<int, 6> d{};
    if (!ReadValues(a.Unit, std::span<int>(d))) Fail(routine, "01");
    if (d[0] < 100) d[0] += 1900;
    MT::DateTime date;
    MT::SetDateInteger(date, d[0], d[1], d[2], d[3], d[4], d[5]);
    // The blocks come in date order; an earlier one would turn the interpolation round.
    if (date < a.NextTime) Fail(routine, "03");
    MT::AssignTime(a.PreviousTime, a.NextTime);
    MT::AssignTime(a.NextTime, date);

    for (int id : a.PropertyIDs) {
        AssimilationProperty* p = nullptr;
        int stat = 0;
        SearchProperty(Me, &p, nullptr, &id, false, &stat);
        if (stat == NOT_FOUND_ERR_) continue;
        if (stat != SUCCESS_) Fail(routine, "02");
        if (p->MainSource != FileSource || p->FileFormat != TidraAscii) continue;
        if (p->Dimension == 2)
            ReadTidraField2D(Me, p->NextField.Field2D, p->PreviousField.Field2D);
        else if (p->Dimension == 3)
            ReadTidraField3D(Me, p->NextField.Field3D, p->PreviousField.Field3D);
    }
}

void ReadTidraField2D(AssimilationRecord& Me, Array2D<float>& Next, Array2D<float>& Previous) {
    const std::string_view routine = "ReadTidraField2D";
    const Size3D& s = Me.Size;
    PrepareSnapshots(Next, Previous, BoundsOf(Size2D{s.ILB, s.IUB, s.JLB, s.JUB}), routine);
    const Size3D& w = Me.WorkSize;
    for (int i = w.ILB; i <= w.IUB; ++i)
        for (int j = w.JLB; j <= w.JUB; ++j)
            if (!ReadOne(Me.AsciiSource.Unit, Next(i, j))) Fail(routine, "03");
}

void ReadTidraField3D(AssimilationRecord& Me, Array3D<float>& Next, Array3D<float>& Previous) {
    const std::string_view routine = "ReadTidraField3D";
    PrepareSnapshots(Next, Previous, BoundsOf(Me.Size), routine);
    const Size3D& w = Me.WorkSize;
    for (int i = w.ILB; i <= w.IUB; ++i)
        for (int j = w.JLB; j <= w.JUB; ++j)
            for (int k = w.KLB; k <= w.KUB; ++k)
                if (!ReadOne(Me.AsciiSource.Unit, Next(i, j, k))) Fail(routine, "03");
}

void CloseTidraAscii(AssimilationRecord& Me) {
    int& unit = Me.AsciiSource.Unit;
    if (unit == AssimilationNullInt || !platform::IsUnitConnected(unit)) return;
    int stat = 0;
    ED::UnitsManager(unit, 0, &stat);
    unit = AssimilationNullInt;
}

}  // namespace ModuleAssimilation
