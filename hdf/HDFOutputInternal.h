// Helpers shared by the source files of ModuleHDFOutput (not part of its interface).
#pragma once

#include "hdf/HDFOutput.h"

#include <optional>
#include <string>
#include <string_view>

namespace ModuleHDFOutput::detail {

// A text as the object stores it: leading blanks removed, cut or blank-padded.
std::string StoredText(std::string_view text, std::size_t width = TextLength);
// A stored text as the library receives it: without trailing blanks.
std::string LibraryText(std::string_view text);

// Stops with "istat error - <routine> - ModuleHDFOutPut - Error <number>".
[[noreturn]] void IstatStop(std::string_view routine, std::string_view number);
[[noreturn]] void IstatStop(std::string_view routine, int number);

// An output number as generated names carry it: in full, without blanks (the
// same text as a three-character field would hold whenever the number fits).
std::string OutputNumberText(int number);

// A V group attached for writing; detached quietly when a stop unwinds before
// the writer detaches it itself.
class AttachedVGroup {
public:
    AttachedVGroup() = default;
    explicit AttachedVGroup(int id) : id_(id) {}
    ~AttachedVGroup();
    AttachedVGroup(const AttachedVGroup&) = delete;
    AttachedVGroup& operator=(const AttachedVGroup&) = delete;
    void Reset(int id) { id_ = id; }
    int Id() const { return id_; }
    // Vdetach; returns the library's result.
    int Detach();

private:
    int id_ = -1;
};

// Inserts the data set written last into the group of reference GroupRef.
void InsertObj2VGByRef(HDFOutputObject& o, int Tag, int GroupRef);
// The scalar bodies; with a group reference the data set goes into that group
// instead of the first group named VGroupName.
void WriteScalar2DInto(HDFOutputObject*& ObjHDF, tidra::Array2DView<const float> Field, std::optional<int> GroupRef);
void WriteScalar3DInto(HDFOutputObject*& ObjHDF, tidra::Array3DView<const float> Field, std::optional<int> GroupRef);

}  // namespace ModuleHDFOutput::detail
