// ModuleAssimilation: the lazy update of a property when it is asked for, its
// HDF and time-series output, the accessors and releases, and the end of the
// object.
#include "foundation/EnterDataErrors.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "model/Assimilation.h"
#include "model/AssimilationInternal.h"

#include <array>

namespace ModuleAssimilation {

using namespace tidra;
namespace ED = ModuleEnterData;
namespace MT = ModuleTime;
namespace BAT = ModuleBathymetry;
namespace HG = ModuleHorizontalGrid;
namespace HM = ModuleHorizontalMap;
namespace GEO = ModuleGeometry;
namespace MAP = ModuleMap;
namespace HDF = ModuleHDFOutput;
namespace TS = ModuleTimeSerie;
using detail::Fail;

namespace {

// The quotient of two weights in 8-byte reals, rounded once; the later value
// when the two instants coincide.
float Weighted(float earlier, double toLater, float later, double fromEarlier) {
    // The sum is the whole span between the two instants, as the time asked for cancels out. Each
    // value is weighted by the distance to the opposite instant, so the nearer one counts more: 10
    // and 20 with 900 s to the later and 2700 s from the earlier give (10 * 900 + 20 * 2700) /
    // 3600 = 17.5.
    const double sum = toLater + fromEarlier;
    if (sum == 0.0) return later;
    return static_cast<float>((static_cast<double>(earlier) * toLater + static_cast<double>(later) * fromEarlier) /
                              sum);
}

// A field that no reader fills: a time-variable property without a file it can read.
bool Unfilled(const AssimilationProperty& p) {
    // These two formats are the ones ModifyAssimilation reads, so a reader added there has to be
    // added here too, or GetAssimilationField stops for its properties. A property that does not
    // vary in time is never counted as unfilled.
    return p.InTimeType == VariableInTime &&
           !(p.MainSource == FileSource && (p.FileFormat == TidraAscii || p.FileFormat == AsciiColumn));
}

// Lends the array of the property's rank; the status tells whether the other rank was asked for.
template <class V2, class V3>
void Lend(AssimilationHandle me, int dimension, V2* view2D, const Array2D<float>& a2, V3* view3D,
          const Array3D<float>& a3, int* STAT) {
    // This status stands when the caller gives no pointer for the property's rank; nothing is lent
    // and no lock is taken then.
    int status = NOT_ASSOCIATE_;
    if (dimension == 2 && view2D) {
        // The lock is taken before the view is handed out and stays until one of the Unget
        // routines gives the view back. With pointers for both ranks the status is NOT_ASSOCIATE_,
        // yet the view of the right rank is lent and locked all the same.
        Read_Lock(me);
        *view2D = V2(a2);
        status = view3D ? NOT_ASSOCIATE_ : SUCCESS_;
    } else if (dimension == 3 && view3D) {
        Read_Lock(me);
        *view3D = V3(a3);
        status = view2D ? NOT_ASSOCIATE_ : SUCCESS_;
    }
    SetStat(STAT, status);
}

}  // namespace

// ---------------------------------------------------------------------------
// Search and update.

void SearchProperty(AssimilationRecord& Me, AssimilationProperty** Property, const std::string* Name, const int* ID,
                    bool Update, int* STAT) {
    // The name leads when it is given and the ID is then used only as a cross-check; the ID
    // searches by itself only without a name. With neither, the result is NOT_FOUND_ERR_. The
    // first match in list order wins.
    AssimilationProperty* found = nullptr;
    if (Name) {
        const std::string wanted = TrimRight(TrimLeft(*Name));
        for (AssimilationProperty* p = Me.FirstProperty; p && !found; p = p->Next)
            if (TrimRight(p->ID.Name) == wanted) found = p;
    } else if (ID) {
        for (AssimilationProperty* p = Me.FirstProperty; p && !found; p = p->Next)
            if (p->ID.IDNumber == *ID) found = p;
    }
    // A property that is not found is reported by status and leaves *Property as it was, whereas a
    // name and an ID that disagree end the run.
    if (!found) {
        SetStat(STAT, NOT_FOUND_ERR_);
        return;
    }
    if (Name && ID && found->ID.IDNumber != *ID) {
        WriteEmptyLine();
        WriteLine("The property Name is not consistent with the ID number");
        Stop("SearchProperty - ModuleAssimilation - ERR01");
    }
    if (Property) {
        *Property = found;
        // The update needs the caller's Property pointer: a search without one only tells whether
        // the property exists, whatever Update says.
        if (Update) ModifyAssimilation(Me, *found);
    }
    SetStat(STAT, SUCCESS_);
}

// Brings one property up to the current time when it is asked for. The source field is rebuilt
// first, then the perturbation is added, then the instant is marked, and last the outputs see the
// finished field.
void ModifyAssimilation(AssimilationRecord& Me, AssimilationProperty& p) {
    int stat = 0;
    // The time is stored in the record because the readers, the interpolation and both outputs
    // take it from there and not from an argument.
    MT::GetComputeCurrentTime(Me.ObjTime, Me.CurrentTime, &stat);
    if (stat != SUCCESS_) Fail("ModifyAssimilation", "01");
    // A second request at the same instant skips the block, so every caller within a step gets the
    // same field and the same random draw.
    if (Me.CurrentTime > p.LastUpdate) {
        // A field rebuilt from its source holds no perturbation of the last update.
        bool rebuilt = false;
        if (p.MainSource == FileSource && p.FileFormat == TidraAscii) {
            ModifyASCIIOutPut(Me, p);
            rebuilt = true;
        } else if (p.MainSource == FileSource && p.FileFormat == AsciiColumn) {
            ModifyASCIIColumn(Me, p);
            rebuilt = true;
        }
        if (p.RandomOn) {
            // One draw serves the whole field, so the perturbation shifts it uniformly and keeps
            // its gradients. A draw of 0.75 with an amplitude of 2 gives 0.25 * 2 = 0.5.
            const float r = static_cast<float>(UniformRandom() - 0.5) * p.RandomAmplitude;
            if (p.Dimension == 2) {
                const Size3D& w = Me.WorkSize;
                for (int j = w.JLB; j <= w.JUB; ++j)
                    for (int i = w.ILB; i <= w.IUB; ++i) {
                        // A field that was not rebuilt still carries the previous shift, which is
                        // taken off first so that shifts do not pile up. With a base of 5, a last
                        // shift of 0.3 and a new one of -0.1, the cell goes from 5.3 to 5.0 to
                        // 4.9.
                        if (!rebuilt) p.Field2D(i, j) -= p.LastRandom;
                        p.Field2D(i, j) += r;
                    }
            }
            p.LastRandom = r;
        }
        MT::AssignTime(p.LastUpdate, Me.CurrentTime);
    }
    // Both outputs are called even when the field was already up to date; each keeps its own
    // record of what has been written and decides by that.
    OutPutResultsHDF(Me, p);
    OutPut_TimeSeries(Me, p);
}

// The two instants belong to the record and not to the property. Once one property has moved the
// reading on, the next one asked for at the same time finds the loop condition false and only
// interpolates.
void ModifyASCIIOutPut(AssimilationRecord& Me, AssimilationProperty& p) {
    // Blocks are read until the newest is at or after the time (each read
    // takes one more block of the file).
    while (Me.CurrentTime > Me.AsciiSource.NextTime) TidraAsciiOutPutFields(Me);
    InterpolateSnapshots(Me, p);
}

// Here a is the time left to the next snapshot and b the time gone since the previous one.
// Weighted pairs them crosswise, so at the next instant a is 0 and the next field comes out
// unchanged.
void InterpolateSnapshots(AssimilationRecord& Me, AssimilationProperty& p) {
    const double a = Me.AsciiSource.NextTime - Me.CurrentTime;
    const double b = Me.CurrentTime - Me.AsciiSource.PreviousTime;
    if (p.Dimension == 2) {
        // The loops run over the full bounds of the array, unlike the perturbation, which covers
        // the work window only. The snapshot fields are indexed with the same bounds and so must
        // span at least these.
        const Bounds<2> bounds = p.Field2D.GetBounds();
        for (int j = bounds.Lower[1]; j <= bounds.Upper[1]; ++j)
            for (int i = bounds.Lower[0]; i <= bounds.Upper[0]; ++i)
                p.Field2D(i, j) = Weighted(p.PreviousField.Field2D(i, j), a, p.NextField.Field2D(i, j), b);
    } else if (p.Dimension == 3) {
        const Bounds<3> bounds = p.Field3D.GetBounds();
        for (int k = bounds.Lower[2]; k <= bounds.Upper[2]; ++k)
            for (int j = bounds.Lower[1]; j <= bounds.Upper[1]; ++j)
                for (int i = bounds.Lower[0]; i <= bounds.Upper[0]; ++i)
                    p.Field3D(i, j, k) = Weighted(p.PreviousField.Field3D(i, j, k), a, p.NextField.Field3D(i, j, k), b);
    }
}

// Time is expected to lie between Time1 and Time2. Outside them one weight turns negative and the
// result is an extrapolation.
void InterpolateValueInTime(const DateTime& Time, const DateTime& Time1, float Value1, const DateTime& Time2,
                            float Value2, float& Value) {
    Value = Weighted(Value1, Time2 - Time, Value2, Time - Time1);
}

void ModifyASCIIColumn(AssimilationRecord& Me, AssimilationProperty& p) {
    DateTime t1, t2;
    float y1 = 0.0f, y2 = 0.0f;
    bool cyclic = false;
    int stat = 0;
    TS::GetTimeSerieValue(Me.ColumnSource.ObjTimeSerieInput, Me.CurrentTime, p.DataColumn, t1, y1, t2, y2, cyclic,
                          &stat);
    if (stat != SUCCESS_) Stop("ModifyASCIIColumn - ModuleAssimilation - ERR01.");
    // For a cyclic answer y1 is used as it stands and the two instants are left out of account;
    // otherwise the value is interpolated between the two records.
    float value = y1;
    if (!cyclic) InterpolateValueInTime(Me.CurrentTime, t1, y1, t2, y2, value);
    // The column gives one number per instant, so the whole array takes it, cells outside the work
    // window included.
    if (p.Dimension == 2)
        p.Field2D.Fill(value);
    else if (p.Dimension == 3)
        p.Field3D.Fill(value);
}

// ---------------------------------------------------------------------------
// Output.

void OutPutResultsHDF(AssimilationRecord& Me, AssimilationProperty& p) {
    auto stop = [](const char* code) {
        Stop(std::string("Subroutine OutPutResultsHDF; Module ModuleAssimilation. ERR").append(code).append("."));
    };
    int stat = 0;
    // The release routine is handed over with the holder, so the bathymetry is given back by the
    // same object that borrowed it. It captures stat by reference, which is why stat is declared
    // first.
    LentView<Array2DView<const float>> depth(HeaderOf(Me.ObjBathymetry), [&](Array2DView<const float>& view) {
        BAT::UngetBathymetry2D(Me.ObjBathymetry, view, &stat);
        if (stat != SUCCESS_) Stop("OutPutResultsHDF; ModuleAssimilation. ERR11.");
    });
    depth.Take([&](Array2DView<const float>& view) {
        BAT::GetBathymetry(Me.ObjBathymetry, view, &stat);
        if (stat != SUCCESS_) stop("01");
    });
    std::string scalar, instant, notDefined, cota;
    HDF::GetHDFNames({.Scalar = &scalar, .Instant = &instant, .NotDefined = &notDefined, .CotaCentro = &cota});

    // Outputs are numbered from 1, and the number serves both as index into OutTime and as the
    // output number in the file.
    const int n = p.NextOutPut;
    // The range tests come before OutTime(n) so that it is not read past the last output. At most
    // one output is written per call: if several due times have gone by, each call takes one, with
    // the field as it is then.
    if (p.OutputOn && n >= 1 && n <= p.OutputNumber && Me.CurrentTime >= p.OutTime(n)) {
        float f[6] = {};
        MT::ExtractDate(Me.CurrentTime, &f[0], &f[1], &f[2], &f[3], &f[4], &f[5]);
        // ExtractDate delivers the date parts as reals, while HDFWriteInstant is given integers.
        std::array<int, 6> date{};
        for (int d = 0; d < 6; ++d) date[d] = SaturatingInt(static_cast<double>(f[d]));

        // Depth and instant are common to all properties, so the first property written at a given
        // time writes them and moves LastOutputTime on; those that follow at that time skip the
        // block.
        if (Me.LastOutputTime < Me.CurrentTime) {
            HDF::SetHDFOutputParameters(Me.ObjHDF,
                                        {.VGroupName = cota,
                                         .VGroupClass = scalar,
                                         .OutputNumber = n,
                                         .DataSetName = notDefined,
                                         .Units = "meters",
                                         .FillValue = NullReal},
                                        &stat);
            if (stat != SUCCESS_) stop("02");
            HDF::HDFWriteScalar2D(Me.ObjHDF, *depth, &stat);
            if (stat != SUCCESS_) stop("03");
            HDF::SetHDFOutputParameters(Me.ObjHDF,
                                        {.VGroupName = instant,
                                         .VGroupClass = scalar,
                                         .OutputNumber = n,
                                         .DataSetName = notDefined,
                                         .Units = "data",
                                         .FillValue = NullReal},
                                        &stat);
            if (stat != SUCCESS_) stop("04");
            HDF::HDFWriteInstant(Me.ObjHDF, 0.0f, date);
            MT::AssignTime(Me.LastOutputTime, Me.CurrentTime);
        }
        HDF::SetHDFOutputParameters(Me.ObjHDF,
                                    {.VGroupName = TrimRight(p.ID.Name),
                                     .OutputNumber = n,
                                     .DataSetName = notDefined,
                                     .Units = TrimRight(p.ID.Units),
                                     .FillValue = NullReal},
                                    &stat);
        if (stat != SUCCESS_) stop("05");
        HDF::SetHDFOutputParameters(Me.ObjHDF, {.VGroupClass = scalar}, &stat);
        if (stat != SUCCESS_) stop("06");
        if (p.Dimension == 2) {
            HDF::HDFWriteScalar2D(Me.ObjHDF, p.Field2D, &stat);
            if (stat != SUCCESS_) stop("08");
        } else if (p.Dimension == 3) {
            HDF::HDFWriteScalar3D(Me.ObjHDF, p.Field3D, &stat);
            if (stat != SUCCESS_) stop("09");
        } else {
            stop("10");
        }
        // The counter moves on only after the write has succeeded, since every failure above stops
        // the run.
        p.NextOutPut = n + 1;
    }
    depth.GiveBack();
}

void OutPut_TimeSeries(AssimilationRecord& Me, AssimilationProperty& p) {
    // This routine is reached on every request, so the property keeps the time of its last record
    // to avoid writing the same instant twice.
    if (!(Me.CurrentTime > p.LastTimeSerieOutput)) return;
    if (p.TimeSerieOn) {
        int stat = 0;
        if (p.Dimension == 2) {
            TS::WriteTimeSerie(Me.ObjTimeSerie, Array2DView<const float>(p.Field2D), 0, 0, 0, &stat);
            if (stat != SUCCESS_) Stop("OutPut_TimeSeries - ModuleAssimilation - ERR02");
        } else {
            TS::WriteTimeSerie(Me.ObjTimeSerie, Array3DView<const float>(p.Field3D), 0, 0, 0, &stat);
            if (stat != SUCCESS_) Stop("OutPut_TimeSeries - ModuleAssimilation - ERR03");
        }
    }
    MT::AssignTime(p.LastTimeSerieOutput, Me.CurrentTime);
}

// ---------------------------------------------------------------------------
// Accessors and releases.

void GetAssimilationField(AssimilationHandle ObjAssimilation, int ID, Array2DView<const float>* Field2D,
                          Array3DView<const float>* Field3D, float* ColdRelaxPeriod, int* STAT) {
    if (!Enter(Gate::Accessor, HeaderOf(ObjAssimilation), STAT)) return;
    AssimilationRecord& Me = *ObjAssimilation;
    AssimilationProperty* p = nullptr;
    int stat = 0;
    // The search is done without an update so that the unfilled test comes first; an update would
    // already send the field to the outputs.
    SearchProperty(Me, &p, nullptr, &ID, false, &stat);
    if (stat != SUCCESS_) {
        SetStat(STAT, stat);
        return;
    }
    if (Unfilled(*p)) Fail("GetAssimilationField", "01");
    ModifyAssimilation(Me, *p);
    // The period is handed over before the field is lent, so the caller gets it even when Lend
    // reports NOT_ASSOCIATE_.
    if (ColdRelaxPeriod) *ColdRelaxPeriod = p->ColdRelaxPeriod;
    Lend(ObjAssimilation, p->Dimension, Field2D, p->Field2D, Field3D, p->Field3D, STAT);
}

void GetAssimilationCoef(AssimilationHandle ObjAssimilation, int ID, Array2DView<const float>* Coef2D,
                         Array3DView<const float>* Coef3D, int* STAT) {
    if (!Enter(Gate::Accessor, HeaderOf(ObjAssimilation), STAT)) return;
    AssimilationRecord& Me = *ObjAssimilation;
    AssimilationProperty* p = nullptr;
    int stat = 0;
    // Asking for the coefficients also updates the property and runs its outputs.
    // ModifyAssimilation does not change the coefficients themselves.
    SearchProperty(Me, &p, nullptr, &ID, true, &stat);
    if (stat != SUCCESS_) {
        SetStat(STAT, stat);
        return;
    }
    Lend(ObjAssimilation, p->Dimension, Coef2D, p->Coef2D, Coef3D, p->Coef3D, STAT);
}

void UngetAssimilation2D(AssimilationHandle ObjAssimilation, Array2DView<const float>& View, int* STAT) {
    GiveBackView(HeaderOf(ObjAssimilation), View, STAT, AssimilationLocks());
}

void UngetAssimilation3D(AssimilationHandle ObjAssimilation, Array3DView<const float>& View, int* STAT) {
    GiveBackView(HeaderOf(ObjAssimilation), View, STAT, AssimilationLocks());
}

void UngetAssimilation(AssimilationHandle ObjAssimilation, Array2DView<const float>& View, int* STAT) {
    GiveBackView(HeaderOf(ObjAssimilation), View, STAT, AssimilationLocks());
}

void GetAssimilationSize(AssimilationHandle ObjAssimilation, int* ILB, int* IUB, int* JLB, int* JUB, int* KLB, int* KUB,
                         int* STAT) {
    // The bounds are copied out, so there is nothing to give back afterwards. Each pointer may be
    // null, and the values are those of Size and not of WorkSize.
    CopyUnderReadLock(HeaderOf(ObjAssimilation), AssimilationLocks(), STAT, [&] {
        const Size3D& s = ObjAssimilation->Size;
        if (ILB) *ILB = s.ILB;
        if (IUB) *IUB = s.IUB;
        if (JLB) *JLB = s.JLB;
        if (JUB) *JUB = s.JUB;
        if (KLB) *KLB = s.KLB;
        if (KUB) *KUB = s.KUB;
    });
}

void GetAssimilationStatus(AssimilationHandle ObjAssimilation, bool* Exists, bool* ReadLocked, bool* WriteLocked) {
    LockFlags(HeaderOf(ObjAssimilation), Exists, ReadLocked, WriteLocked);
}

// ---------------------------------------------------------------------------
// Holders and the end.

void AssociateObjAssimilation(AssimilationHandle ObjAssimilation, AssimilationHandle& NewObjAssimilation) {
    AssociateAppHolder(ObjAssimilation, NewObjAssimilation);
}

void DeassociateObjAssimilation(AssimilationHandle& ObjAssimilation) {
    DeassociateHolder(ObjAssimilation, AssimilationLocks());
}

void EndAssimilationOutput(AssimilationRecord& Me) {
    // This last pass writes an output that is due but not yet written, at the time left in the
    // record by the latest update, as the clock is not read again. Outputs already written are
    // skipped through NextOutPut. The file can be closed only after the loop.
    for (AssimilationProperty* p = Me.FirstProperty; p; p = p->Next) OutPutResultsHDF(Me, *p);
    HDF::HDFCloseFile(Me.ObjHDF);
}

void DeAllocateVariables(AssimilationRecord& Me) {
    AssimilationProperty* p = Me.FirstProperty;
    while (p) {
        // The link is read before the delete, as it lives inside the property being freed.
        AssimilationProperty* next = p->Next;
        delete p;
        p = next;
    }
    // Both ends of the list and the count are reset together, so the record does not keep pointers
    // to freed properties.
    Me.FirstProperty = Me.LastProperty = nullptr;
    Me.PropertiesNumber = AssimilationNullInt;
}

void KillAssimilation(AssimilationHandle& ObjAssimilation, int* STAT) {
    KillHolder(ObjAssimilation, AssimilationLocks(), STAT, [](AssimilationHandle& me) {
        Write_Lock(me);
        AssimilationRecord& Me = *me;
        Me.Header.Users = 0;
        // The final output comes before the releases because it still needs the property fields,
        // the bathymetry and the open HDF file.
        EndAssimilationOutput(Me);
        int stat = 0;
        // The time series object exists only if one was set up, so a null handle is passed over.
        if (Me.ObjTimeSerie) {
            TS::KillTimeSerie(Me.ObjTimeSerie, &stat);
            if (stat != SUCCESS_) Stop("KillAssimilation - ModuleAssimilation - ERR00");
        }
        if (Me.ColumnSource.ObjTimeSerieInput) TS::KillTimeSerie(Me.ColumnSource.ObjTimeSerieInput, &stat);
        CloseTidraAscii(Me);
        DeAllocateVariables(Me);
        MT::KillComputeTime(Me.ObjTime, &stat);
        if (stat != SUCCESS_) Fail("KillAssimilation", "01");
        BAT::DeassociateObjBathymetry(Me.ObjBathymetry, &stat);
        if (stat != SUCCESS_) Fail("KillAssimilation", "02");
        HG::KillHorizontalGrid(Me.ObjHorizontalGrid, &stat);
        if (stat != SUCCESS_) Fail("KillAssimilation", "04");
        HM::KillHorizontalMap(Me.ObjHorizontalMap, &stat);
        if (stat != SUCCESS_) Fail("KillAssimilation", "05");
        GEO::KillGeometry(Me.ObjGeometry, &stat);
        if (stat != SUCCESS_) Fail("KillAssimilation", "06");
        MAP::KillMap(Me.ObjMap, &stat);
        if (stat != SUCCESS_) Fail("KillAssimilation", "07");
        delete me;
        // The handle arrives by reference, so clearing it keeps its holder from pointing at the
        // deleted record.
        me = nullptr;
    });
}

}  // namespace ModuleAssimilation
