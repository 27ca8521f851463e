// ModuleHDFOutput: creating and nesting V groups, the file identifiers, and
// the browser's item record.
#include "foundation/Instance.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "hdf/HDFOutput.h"
#include "hdf/HDFOutputInternal.h"

#include <mfhdf.h>

#include <algorithm>
#include <cstring>

namespace ModuleHDFOutput {

using namespace tidra;
using detail::AttachedVGroup;

// Makes one group, which costs one reference number and no data set, so a count already at
// MaxFileReferences refuses it. The name goes through Trim before it is stored.
void HDFCreateVG(HDFOutputObject*& ObjHDF, std::string_view Name, int& VGroupRef, std::optional<int> ParentRef,
                 int* STAT) {
    if (!Enter(Gate::Modify, HeaderOf(ObjHDF), STAT)) return;
    HDFOutputObject& o = *ObjHDF;
    ScopedWriteLock lock(HeaderOf(ObjHDF), HDFOutputLocks());
    // A file that holds no more makes no group: the reference is 0.
    if (!detail::Admits(o, {1, 0})) {
        // STAT still reports success here, so a reference of 0 is the caller's only sign that no
        // group was made.
        VGroupRef = 0;
        SetStat(STAT, SUCCESS_);
        return;
    }

    // A failed creation shows as the failure to name the group.
    AttachedVGroup group(Vattach(o.FileID, -1, "w"));
    // Counted as soon as the group is attached, so that the next Admits starts from a total that
    // includes it.
    detail::CountGroup(o);
    if (Vsetname(group.Id(), Trim(Name).c_str()) != 0) Stop("HDFCreateVG - ModuleHDFOutPut - Error 1");
    VGroupRef = VQueryref(group.Id());

    if (ParentRef) {
        // Vinsert takes the identifiers of two attached groups, so the new group stays attached
        // until it has been linked.
        AttachedVGroup parent(Vattach(o.FileID, *ParentRef, "w"));
        if (Vinsert(parent.Id(), group.Id()) == -1) Stop("HDFCreateVG - ModuleHDFOutPut - Error 2");
        if (parent.Detach() != 0) Stop("HDFCreateVG - ModuleHDFOutPut - Error 3");
    }
    if (group.Detach() != 0) Stop("HDFCreateVG - ModuleHDFOutPut - Error 4");

    lock.Release();
    SetStat(STAT, SUCCESS_);
}

// Links two existing groups by reference number; the child is not attached.
void HDFInsertVGtoVG(HDFOutputObject*& ObjHDF, int ParentRef, int ChildRef, int* STAT) {
    if (!Enter(Gate::Modify, HeaderOf(ObjHDF), STAT)) return;
    HDFOutputObject& o = *ObjHDF;
    ScopedWriteLock lock(HeaderOf(ObjHDF), HDFOutputLocks());
    // A link makes no object, so the use asked for is empty. The call still refuses when the file
    // is closed or, outside a kept output, when a planned file is past its last instant.
    if (!detail::Admits(o, {})) {
        SetStat(STAT, SUCCESS_);
        return;
    }

    AttachedVGroup parent(Vattach(o.FileID, ParentRef, "w"));
    if (Vaddtagref(parent.Id(), DFTAG_VG, ChildRef) == -1) Stop("HDFInsertVGtoVG - ModuleHDFOutput - ERR01");
    if (parent.Detach() != 0) Stop("HDFInsertVGtoVG - ModuleHDFOutput - ERR02");

    lock.Release();
    SetStat(STAT, SUCCESS_);
}

void GetHDFFileID(HDFOutputObject*& ObjHDF, int* FileID, int* SDID, std::string* FileName, int* STAT) {
    if (!Enter(Gate::Modify, HeaderOf(ObjHDF), STAT)) return;
    const HDFOutputObject& o = *ObjHDF;
    ScopedWriteLock lock(HeaderOf(ObjHDF), HDFOutputLocks());
    if (FileID) *FileID = o.FileID;
    if (SDID) *SDID = o.SDID;
    // The length FileName has on entry serves as the width for CutPad; an empty string receives
    // the whole name.
    if (FileName) *FileName = FileName->empty() ? o.FileName : CutPad(o.FileName, FileName->size());
    lock.Release();
    SetStat(STAT, SUCCESS_);
}

// ---------------------------------------------------------------------------
// Item record.

HDFItemRecord BlankHDFItemRecord() {
    HDFItemRecord r;
    // Zeroing the whole record must come first, since it would wipe the blanks set below.
    std::memset(&r, 0, sizeof r);
    std::memset(r.FileName, ' ', sizeof r.FileName);
    std::memset(r.ItemName, ' ', sizeof r.ItemName);
    std::memset(r.AttrName, ' ', sizeof r.AttrName);
    std::memset(r.AttrText, ' ', sizeof r.AttrText);
    return r;
}

// Text longer than the field is cut and shorter text is followed by blanks; no terminating null is
// added. Text must not view Field itself, which is blanked before the copy.
void SetItemText(char (&Field)[ItemTextLength], std::string_view Text) {
    const std::size_t n = std::min<std::size_t>(Text.size(), ItemTextLength);
    std::memset(Field, ' ', ItemTextLength);
    std::memcpy(Field, Text.data(), n);
}

// Reads up to the first null, or the whole field when there is none, so blank-padded and
// null-terminated contents both work.
std::string ItemText(const char (&Field)[ItemTextLength]) {
    const char* end = std::find(Field, Field + ItemTextLength, '\0');
    return TrimRight(std::string_view(Field, static_cast<std::size_t>(end - Field)));
}

}  // namespace ModuleHDFOutput
