// ModuleGlobalData: the program's one list of property names and their
// identifiers, built into the program on the first look-up.
#pragma once

#include "foundation/Arrays.h"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace ModuleGlobalData {

// Width of a property name.
inline constexpr std::size_t PropertyNameLength = 128;

struct PropList {
    int Count = 0;                          // 0 until built, then the number of entries
    tidra::Array1D<int> IDNumber;           // 1 to Count
    tidra::Array1D<std::string> Name;       // 1 to Count, 128 characters each, blank-padded
};

// The list as it stands (for inspection; it is built by the look-ups).
const PropList& PropertyList();

// True when the name is in the list; the identifier, when asked for, then
// receives the entry's identifier (it is not written otherwise). Trailing blanks
// never matter; case and leading blanks do.
bool CheckPropertyName(std::string_view PropertyName, int* Number = nullptr);

// Sets STAT to UNDEFINED_ERR_, then, when an entry has this identifier, writes its
// name cut or blank-padded to NameLength characters into PropertyName and sets
// STAT to SUCCESS_. An unknown identifier leaves PropertyName as it was.
// NameLength is the width of the caller's field (128 for a property name).
void GetPropertyName(int Number, std::string& PropertyName, std::size_t NameLength, int& STAT);

// The name of the list nearest to PropertyName (ModuleEnterData::NearestNames:
// letters compared without case, a letter changed, added, dropped or two
// neighbours swapped counting one each), when it is within one letter (names
// of up to four letters) or two; every nearest name when several are as near
// ("A or B"); empty when none is. Names, when given, is the list searched in
// place of the program's (a module that accepts fewer names).
std::string NearestPropertyName(std::string_view PropertyName, std::span<const std::string_view> Names = {});

// A property name that the list does not hold stops a construction: writes
// the names accepted to the standard output (lines that explain the stop) and
// names, on the line after the stop, Keyword, the name given, the nearest name
// of the list, the block (Where, when given: "rate 2") and the file of the
// last look-up of Keyword. Names, when given, are the names accepted in place
// of the program's list. The caller stops with its own stop.
void NameRefusedPropertyName(std::string_view Keyword, std::string_view PropertyName, std::string_view Where = {},
                             std::span<const std::string_view> Names = {});

// Builds the list on its first call; later calls return at once.
void ConstructPropList();

// Appends the pair as entry Counter + 1 and increases Counter; with EndFlag
// true it only frees its work copies.
void AddPropList(int Number, std::string_view PropertyName, int& Counter, const bool* EndFlag = nullptr);

// Forgets the list and the append's state, as at the program's start (for the
// tests, which run many cases in one process; the model never calls it).
void ResetPropList();

}  // namespace ModuleGlobalData
