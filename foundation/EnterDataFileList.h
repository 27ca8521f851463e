// ModuleEnterData: the run's file-name list ("nomfich.dat"), a keyword data
// file in which each keyword names one file of the run.
#pragma once

#include "foundation/Time.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ModuleEnterData {

// Width of the file-list path.
inline constexpr std::size_t NomfichPathLength = 128;

// The path of the file list, blank-padded to 128 characters; "nomfich.dat" at start.
const std::string& NomfichPath();

// The directory without its trailing blanks followed by "/nomfich.dat", cut or
// blank-padded to 128 characters; "*" keeps the current path.
void SetNomfichPath(std::string_view Directory);
// The path as at the program's start (for the tests, which run many cases in
// one process; the model never calls it).
void ResetNomfichPath();

// Looks Keyword up in the file list (loaded afresh on every call) and puts the
// stored path, blank-padded to FileNameLength characters, into FileName. When
// the keyword is missing and both Time and Extension are given, a dated name is
// built from the "ROOT" (else "RAIZ") path. Message is logged when the keyword
// is missing. STAT: 0; 3 no file list (FileName untouched); 6 keyword missing
// ("************" in FileName); -99 the list failed to load otherwise.
void ReadFileName(std::string_view Keyword, std::string& FileName, std::size_t FileNameLength,
                  std::optional<std::string_view> Message = std::nullopt,
                  const ModuleTime::DateTime* Time = nullptr,
                  std::optional<std::string_view> Extension = std::nullopt, int* STAT = nullptr);

// FileName := Root (trailing blanks dropped), YYMMDDHH of Time, ".", Extension
// (trailing blanks dropped), blank-padded to FileNameLength characters.
void CreateName(std::string& FileName, std::size_t FileNameLength, std::string_view Root,
                std::string_view Extension, const ModuleTime::DateTime& Time);

}  // namespace ModuleEnterData
