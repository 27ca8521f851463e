// ModuleBottom: the status and the locks of an instance, its holders, the
// fields and values it lends, the queries, the property search, the rate
// lists and the two name tests.
#include "bottom/BottomRecord.h"

#include "foundation/Text.h"

#include <array>

namespace ModuleBottom {

using namespace tidra;

DateTime NullDate() { return DateTime{}; }

// The instance owns the nodes of its three lists through raw pointers, so they are freed here and
// nowhere else in this source. A node must therefore sit on one list only, and no pointer to it
// may outlive the instance.
BottomObject::~BottomObject() {
    // std::exchange moves p on to the next node and hands back the old one, so Next is read before
    // delete frees the node that holds it. An empty list skips the loop.
    for (BottomProperty* p = FirstProperty; p;) delete std::exchange(p, p->Next);
    for (MineralRate* r = FirstMineralRate; r;) delete std::exchange(r, r->Next);
    for (BenthicRate* r = FirstBenthicRate; r;) delete std::exchange(r, r->Next);
}

// The texts are built on the first call and kept for the rest of the run, so the reference stays
// valid. Each lock, release and value accessor below passes this same set.
const LockTexts& BottomLocks() {
    static const LockTexts texts = MakeLockTexts(
        LockTemplate{.Module = "ModuleBottom", .Deassociate = "DeassociateAppBottom", .WriteUnlockTail = "  "});
    return texts;
}

// ---------------------------------------------------------------------------
// Status, locks and holders.

void Ready(BottomHandle ObjBottom, int& ready) { ready = ReadyState(HeaderOf(ObjBottom)); }
// The tidra:: qualifier matters in these four wrappers: a plain Write_Lock finds the one-argument
// wrapper of this namespace before the shared two-argument function.
void Write_Lock(BottomHandle ObjBottom) { tidra::Write_Lock(HeaderOf(ObjBottom), BottomLocks()); }
void Write_Unlock(BottomHandle ObjBottom) { tidra::Write_Unlock(HeaderOf(ObjBottom), BottomLocks()); }
void Read_Lock(BottomHandle ObjBottom) { tidra::Read_Lock(HeaderOf(ObjBottom), BottomLocks()); }
void Read_Unlock(BottomHandle ObjBottom) { tidra::Read_Unlock(HeaderOf(ObjBottom), BottomLocks()); }

void AssociateAppBottom(BottomHandle ObjBottom, BottomHandle& NewObjBottom) {
    AssociateAppHolder(ObjBottom, NewObjBottom);
}

void DeassociateAppBottom(BottomHandle& ObjBottom) { DeassociateHolder(ObjBottom, BottomLocks()); }

// ---------------------------------------------------------------------------
// Lending accessors.

namespace {

// Points the view at an array of the instance under a read lock of its own;
// an array the instance does not have is not lent (-99, no lock).
template <class T>
void LendArray(BottomHandle b, const Array2D<T>& field, tidra::Array2DView<const T>& view, int* STAT) {
    // Tested before the lock is taken, so a caller that gets -99 has nothing to give back.
    if (!field.Allocated()) {
        SetStat(STAT, UNDEFINED_ERR_);
        return;
    }
    // This lock is still held on return, and it covers the view for as long as the caller keeps
    // it. Each successful loan needs its own release, through UngetBottom2D or UngetBottom2Dreal8
    // according to the element type.
    Read_Lock(b);
    view = field;
    SetStat(STAT, SUCCESS_);
}

// Lends the array that choose picks once the instance is known to be there.
template <class T, class Choose>
void Lend(BottomHandle b, tidra::Array2DView<const T>& view, int* STAT, Choose&& choose) {
    // The gate has to come first, because choose is handed *b and a null handle must not get that
    // far.
    if (!Enter(Gate::Accessor, HeaderOf(b), STAT)) return;
    LendArray(b, choose(*b), view, STAT);
}

// Lends an array of a named property (or, for the critical shear stress of
// deposition, of the instance once the name is found).
template <class Choose>
void LendOfProperty(BottomHandle b, std::string_view name, View2D& view, int* STAT, Choose&& choose) {
    if (!Enter(Gate::Accessor, HeaderOf(b), STAT)) return;
    BottomProperty* p = nullptr;
    // The search reports into a local variable, so that its three outcomes can be told apart
    // before STAT and the view are touched.
    int found = UNDEFINED_ERR_;
    SearchBottomProperty(b, name, p, &found);
    // The search leaves this code only when its loop never ran, which past the gate means an empty
    // property list.
    if (found == UNDEFINED_ERR_) {
        SetStat(STAT, UNDEFINED_ERR_);
        return;
    }
    if (found != SUCCESS_) {
        view.Clear();
        SetStat(STAT, found);
        return;
    }
    // A name that was found can still end in -99 here, when the property lacks the chosen array.
    // The view then keeps its old contents, unlike the cleared view of an unknown name.
    LendArray(b, choose(*b, *p), view, STAT);
}

}  // namespace

void GetBottomShearStress(BottomHandle ObjBottom, View2D& ShearStress, int* STAT) {
    // The "-> auto&" is needed in all these selectors. Without it the lambda would return a copy
    // of the array, and the view would point into a temporary that is gone when Lend returns.
    Lend(ObjBottom, ShearStress, STAT, [](BottomObject& b) -> auto& { return b.ShearStress; });
}

void GetBottomShearVelocity(BottomHandle ObjBottom, View2D& ShearVelocity, int* STAT) {
    Lend(ObjBottom, ShearVelocity, STAT, [](BottomObject& b) -> auto& { return b.ShearVelocity; });
}

void GetFlufPorosity(BottomHandle ObjBottom, View2D& FlufPorosity, int* STAT) {
    Lend(ObjBottom, FlufPorosity, STAT, [](BottomObject& b) -> auto& { return b.FlufPorosity.Field; });
}

void GetBottomWaterColumn(BottomHandle ObjBottom, View2D& BottomWaterColumn, int* STAT) {
    Lend(ObjBottom, BottomWaterColumn, STAT, [](BottomObject& b) -> auto& { return b.BWCThickness; });
}

void GetBottomWaterFluxes(BottomHandle ObjBottom, View2D8& BottomWaterFluxes, int* STAT) {
    Lend(ObjBottom, BottomWaterFluxes, STAT, [](BottomObject& b) -> auto& { return b.BottomWaterFluxes; });
}

void GetBottomRugosityField(BottomHandle ObjBottom, View2D& RugosityField, int* STAT) {
    Lend(ObjBottom, RugosityField, STAT, [](BottomObject& b) -> auto& { return b.Rugosity; });
}

void GetCriticalShearDeposition(BottomHandle ObjBottom, std::string_view PropertyName,
                                View2D& CriticalShearDeposition, int* STAT) {
    LendOfProperty(ObjBottom, PropertyName, CriticalShearDeposition, STAT,
                   [](BottomObject& b, BottomProperty&) -> auto& { return b.CriticalShearDeposition.Field; });
}

void GetBottomMass(BottomHandle ObjBottom, std::string_view PropertyName, View2D& Mass, int* STAT) {
    LendOfProperty(ObjBottom, PropertyName, Mass, STAT,
                   [](BottomObject&, BottomProperty& p) -> auto& { return p.Mass.Field; });
}

void GetBottomFluxes(BottomHandle ObjBottom, std::string_view PropertyName, View2D& Fluxes, int* STAT) {
    LendOfProperty(ObjBottom, PropertyName, Fluxes, STAT,
                   [](BottomObject&, BottomProperty& p) -> auto& { return p.ErosionFlux; });
}

// What is lent is the property's DepositionFlux, not the Mass field that GetBottomMass lends.
void GetBottomDepositedMass(BottomHandle ObjBottom, std::string_view PropertyName, View2D& DepositedMass,
                            int* STAT) {
    LendOfProperty(ObjBottom, PropertyName, DepositedMass, STAT,
                   [](BottomObject&, BottomProperty& p) -> auto& { return p.DepositionFlux; });
}

void GetBottomDissolvedFlux(BottomHandle ObjBottom, std::string_view PropertyName, View2D& DissolvedFlux,
                            int* STAT) {
    LendOfProperty(ObjBottom, PropertyName, DissolvedFlux, STAT,
                   [](BottomObject&, BottomProperty& p) -> auto& { return p.AuxiliaryField; });
}

// ---------------------------------------------------------------------------
// Value accessors and releases.

void GetBottomRugosity(BottomHandle ObjBottom, float& Rugosity, int* STAT) {
    // ObjBottom is dereferenced inside the lambda, so only when CopyUnderReadLock calls it. The
    // caller receives a copy and has nothing to release. This is the single RugosityValue, not the
    // Rugosity array of GetBottomRugosityField.
    CopyUnderReadLock(HeaderOf(ObjBottom), BottomLocks(), STAT, [&] { Rugosity = ObjBottom->RugosityValue; });
}

void GetBottomManningOption(BottomHandle ObjBottom, bool& Manning, int* STAT) {
    CopyUnderReadLock(HeaderOf(ObjBottom), BottomLocks(), STAT, [&] { Manning = ObjBottom->Manning; });
}

void UngetBottom2D(BottomHandle ObjBottom, View2D& View, int* STAT) {
    GiveBackView(HeaderOf(ObjBottom), View, STAT, BottomLocks());
}

// Releases views of doubles; among the accessors here only GetBottomWaterFluxes lends one.
void UngetBottom2Dreal8(BottomHandle ObjBottom, View2D8& View, int* STAT) {
    GiveBackView(HeaderOf(ObjBottom), View, STAT, BottomLocks());
}

// ---------------------------------------------------------------------------
// Queries.

void GetBottomOptions(BottomHandle ObjBottom, bool& BenthicModelOn, bool& Nitrogen, bool& Phosphorus, bool& Oxygen,
                      bool& Bacteria) {
    // Testing b first turns a null handle into false for each answer. The four switches are
    // reported as stored, not combined with BenthicModelOn, so a caller who needs both must test
    // both.
    const BottomObject* b = ObjBottom;
    BenthicModelOn = b && b->BenthicModelOn;
    Nitrogen = b && b->BenthicModel.Nitrogen;
    Phosphorus = b && b->BenthicModel.Phosphor;
    Oxygen = b && b->BenthicModel.Oxygen;
    Bacteria = b && b->BenthicModel.Bacteria;
}

void GetBottomWaterFluxesOption(BottomHandle ObjBottom, bool& BottomWaterFluxesOn) {
    BottomWaterFluxesOn = ObjBottom && ObjBottom->BottomWaterFluxesOn;
}

void GetBottomStatus(BottomHandle ObjBottom, bool* Exists, bool* ReadLocked, bool* WriteLocked) {
    LockFlags(HeaderOf(ObjBottom), Exists, ReadLocked, WriteLocked);
}

// ---------------------------------------------------------------------------
// The property search and the rate lists.

void SearchBottomProperty(BottomHandle ObjBottom, std::string_view Name, BottomProperty*& PropertyX, int* STAT) {
    // STAT follows the walk. With properties A and B, a search for B gives -99, then 5 after A,
    // then 0; a search for C ends at 5 with PropertyX null. Without an instance or properties the
    // -99 stands.
    SetStat(STAT, UNDEFINED_ERR_);
    PropertyX = ObjBottom ? ObjBottom->FirstProperty : nullptr;
    const std::string_view wanted = Stripped(Name);
    while (PropertyX) {
        if (Stripped(PropertyX->ID.Name) == wanted) {
            SetStat(STAT, SUCCESS_);
            return;
        }
        SetStat(STAT, BLOCK_END_ERR_);  // 5: not this one
        PropertyX = PropertyX->Next;
    }
}

namespace {

// Appends a node at the tail of a doubly linked list; its IDNumber becomes the count.
template <class Node>
void Append(std::unique_ptr<Node> node, Node*& first, Node*& last, int& count) {
    // The list takes ownership from the unique_ptr here, and the destructor of BottomObject
    // deletes the node later.
    Node* n = node.release();
    if (!first) {
        first = n;
        // The count is set, not incremented, so numbering starts at 1 whatever it held before.
        // Three nodes appended in turn get IDNumber 1, 2 and 3.
        count = 1;
    } else {
        n->Prev = last;
        last->Next = n;
        ++count;
    }
    // The tail moves only after linking, since Prev and Next above need the old one.
    last = n;
    n->ID.IDNumber = count;
}

}  // namespace

// Neither this nor Add_BenthicRate checks the handle or takes a lock: the instance and the node
// must both exist.
void Add_MineralRate(BottomHandle ObjBottom, std::unique_ptr<MineralRate> NewMineralRate) {
    BottomObject& b = *ObjBottom;
    Append(std::move(NewMineralRate), b.FirstMineralRate, b.LastMineralRate, b.MineralRatesNumber);
}

void Add_BenthicRate(BottomHandle ObjBottom, std::unique_ptr<BenthicRate> NewBenthicRate) {
    BottomObject& b = *ObjBottom;
    Append(std::move(NewBenthicRate), b.FirstBenthicRate, b.LastBenthicRate, b.BenthicRatesNumber);
}

// ---------------------------------------------------------------------------
// Name tests.

namespace {

// Equal as texts of NameLength characters, blank-padded (nothing allocated).
bool SameName(std::string_view a, std::string_view b) {
    // Cuts the text to NameLength characters, then drops trailing blanks, which compares like
    // padding but without a buffer. "ammonia" equals "ammonia  " but not " ammonia", and case
    // counts. An all-blank text becomes empty.
    auto padded = [](std::string_view t) {
        t = t.substr(0, NameLength);
        const auto last = t.find_last_not_of(' ');
        return last == std::string_view::npos ? std::string_view{} : t.substr(0, last + 1);
    };
    return padded(a) == padded(b);
}

}  // namespace

bool CheckParticulateBottomProperty(std::string_view Name) {
    // The size must equal the number of names: spare entries would be empty views, and a blank
    // name would match them. Spelling is compared as it stands, so "particulated ammonia" is known
    // and "particulate ammonia" is not.
    static constexpr std::array<std::string_view, 14> particulate{
        "cohesive sediment",
        "particulated refractory organic nitrogen",
        "particulated refractory organic carbon",
        "particulate organic carbon",
        "heterotrophic microorganism nitrogen",
        "heterotrophic microorganism carbon",
        "autotrophic microorganism nitrogen",
        "autotrophic microorganism carbon",
        "anaerobic microorganism nitrogen",
        "anaerobic microorganism carbon",
        "particulated ammonia",
        "particulate arsenic",
        "particulate organic nitrogen",
        "particulate organic phosphorus",
    };
    for (std::string_view known : particulate)
        if (SameName(Name, known)) return true;
    return false;
}

// The order counts: organic nitrogen into ammonia is accepted, ammonia into organic nitrogen is
// not.
bool IsMineralizationPair(std::string_view FirstName, std::string_view SecondName) {
    return (SameName(FirstName, "particulate organic nitrogen") && SameName(SecondName, "ammonia")) ||
           (SameName(FirstName, "particulate organic phosphorus") && SameName(SecondName, "inorganic phosphorus"));
}

}  // namespace ModuleBottom
