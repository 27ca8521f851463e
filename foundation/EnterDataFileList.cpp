/*
 * Resolves a keyword to a file name by loading the list file, looking the keyword up and
 * destroying the loaded list again, so nothing of it outlives a call. The list's path is one
 * string shared by the whole process, and changing it takes effect at the next look-up. When the
 * keyword is absent but a time and an extension were given, the name is composed from a root path
 * stored in the same list. A list that fails to load and a missing keyword are reported through
 * the status argument, while a missing root or an overlong composed name stops the program.
 */
#include "foundation/EnterDataFileList.h"

#include "foundation/EnterDataReader.h"
#include "foundation/EnterDataUse.h"
#include "foundation/Format.h"
#include "foundation/Runtime.h"
#include "foundation/Text.h"
#include "platform/ReadContext.h"

#include <cmath>

namespace ModuleEnterData {
namespace {

std::string StartPath() { return tidra::CutPad("nomfich.dat", NomfichPathLength); }

// The string is built on first use, so it is ready even if another static initialiser asks for it.
// NomfichPath hands out a reference to it, so a later change shows through references already
// taken.
std::string& Path() {
    static std::string path = StartPath();
    return path;
}

constexpr std::size_t RootLength = 1024;

// The list named a file: the name is kept for the notes on that file, and the
// look-up is what was read last.
void NoteNamed(std::string_view key, std::string_view list, const std::string& fileName) {
    const std::string name = tidra::Trim(fileName);
    platform::NoteFileName(key, list, name);
    platform::NoteRead({.File = list, .Keyword = key, .Value = name});
}

}  // namespace

const std::string& NomfichPath() { return Path(); }

void ResetNomfichPath() { Path() = StartPath(); }

void SetNomfichPath(std::string_view Directory) {
    // Trailing blanks go first, so a blank-padded "*" still counts as "keep the current path".
    const std::string directory = tidra::TrimRight(Directory);
    if (directory == "*") return;
    // The suffix takes 12 of the 128 characters, which leaves 116 for the directory before the cut
    // reaches the file name.
    Path() = tidra::CutPad(directory + "/nomfich.dat", NomfichPathLength);
}

void CreateName(std::string& FileName, std::size_t FileNameLength, std::string_view Root, std::string_view Extension,
                const ModuleTime::DateTime& Time) {
    float year = 0, month = 0, day = 0, hour = 0;
    ModuleTime::ExtractDate(Time, &year, &month, &day, &hour);
    double y = year;
    // Reduces the year to two digits: 2024 gives 2024 - 100 * 20 = 24, and 2000 gives 0.
    if (y > 100) y = y - 100.0 * std::trunc(y / 100.0);
    std::string stamp;
    for (double v : {y, static_cast<double>(month), static_cast<double>(day), static_cast<double>(hour)})
        stamp += tidra::FormatI(tidra::SaturatingInt(v), 2);
    // Numbers are right-aligned in two places, so 7 March 2024, 5 h reads "24 3 7 5" before this
    // loop and "24030705" after it.
    for (char& c : stamp)
        if (c == ' ') c = '0';
    // Nothing is put between root and stamp, so the root must bring its own separator or prefix:
    // "../res/run_" with "dat" gives "../res/run_24030705.dat".
    const std::string name = tidra::TrimRight(Root) + stamp + "." + tidra::TrimRight(Extension);
    // Tested before the padding, since CutPad would shorten the name silently; FileName is still
    // untouched when this stops.
    if (name.size() > FileNameLength) {
        tidra::WriteEmptyLine();
        tidra::WriteLine("Root too long. ");
        tidra::Stop("SUBROUTINE CreateName; Module ModuleEnterData. ERR01.");
    }
    FileName = tidra::CutPad(name, FileNameLength);
}

void ReadFileName(std::string_view Keyword, std::string& FileName, std::size_t FileNameLength,
                  std::optional<std::string_view> Message, const ModuleTime::DateTime* Time,
                  std::optional<std::string_view> Extension, int* STAT) {
    int status = tidra::UNDEFINED_ERR_;
    EnterDataHandle list = nullptr;
    // The list is released also when a stop unwinds through here.
    tidra::ScopeExit release([&] {
        if (!list) return;
        // The stop may have come while a lock was held, and the write lock taken by the kill
        // refuses a block-locked instance, so the lock state is reset first.
        list->Header = tidra::InstanceHeader{1, 0, false, false};
        list->BlockLock = false;
        int ignored = 0;
        KillEnterData(list, &ignored);
    });

    // The list's own reading is not what a stop is about: the answer is noted.
    std::optional<platform::QuietReads> quiet(std::in_place);
    const std::string listName = tidra::TrimRight(NomfichPath());
    int stat = 0;
    ConstructEnterData(listName, list, nullptr, 1, &stat);
    if (stat != tidra::SUCCESS_) {
        quiet.reset();
        platform::NoteRead({.File = listName,
                            .Problem = stat == tidra::FILE_NOT_FOUND_ERR_ ? platform::ReadProblem::FileMissing
                                                                          : platform::ReadProblem::FileUnreadable});
        release.Release();
        if (list) {
            int ignored = 0;
            KillEnterData(list, &ignored);
        }
        tidra::SetStat(STAT, stat == tidra::FILE_NOT_FOUND_ERR_ ? tidra::FILE_NOT_FOUND_ERR_ : tidra::UNDEFINED_ERR_);
        return;
    }

    // The program writes every key of its modules into each list, also those
    // of modules that a run leaves off.
    KnownKeywords(list, {"IN_BATIM",    "IN_TIDES",     "IN_MODEL",     "IN_DAD3D",   "IN_HYDRO_FILE", "DOMAIN",
                         "DISCHARG",    "IN_TURB",      "BOT_DAT",      "SURF_DAT",   "DISPQUAL",      "PARTIC_DATA",
                         "WQDATA",      "ASSIMILA_DAT", "SOIL_DATA",    "SED_DAT",    "CON_DAT",       "TURBINE_DATA",
                         "SQ_DATA",     "TURB_GOTM",    "ROOT",         "ROOT_SRT",   "IN_CNDI",       "BOT_INI",
                         "EUL_INI",     "PARTIC_INI",   "INI_SOIL",     "SED_INI",    "CON_INI",       "TURBINE_INI",
                         "TURB_INI",    "OUT_FIN",      "EUL_FIN",      "BOT_FIN",    "PARTIC_FIN",    "OUT_CONT_SOIL",
                         "SED_FIN",     "CON_FIN",      "TURBINE_FIN",  "TURB_FIN",   "SURF_HDF",      "OUT_DESF",
                         "BOT_HDF",     "EUL_HDF",      "PARTIC_HDF",   "ASSIMILA_HDF", "OUT_SOIL",    "SED_HDF",
                         "CON_HDF",     "TURBINE_HDF",  "TURB_HDF"});
    int found = 0;
    // The branches below follow found; stat is not consulted for the choice.
    GetData(FileName, FileNameLength, list, found, {.Description = Message, .Keyword = Keyword}, &stat);
    if (found) {
        status = tidra::SUCCESS_;
        quiet.reset();
        NoteNamed(Keyword, listName, FileName);
    } else if (Time && Extension) {
        std::string root;
        GetData(root, RootLength, list, found,
                {.Description = "Root path not found in nomfich.", .Keyword = "ROOT"}, &stat);
        if (!found)
            GetData(root, RootLength, list, found,
                    {.Description = "Root path not found in nomfich.", .Keyword = "RAIZ"}, &stat);
        if (!found) {
            quiet.reset();
            platform::NoteRead({.File = listName, .Keyword = "ROOT", .Found = false,
                                .Problem = platform::ReadProblem::KeyMissing});
            tidra::WriteEmptyLine();
            tidra::WriteLine("Keyword ROOT not found in nomfich.dat");
            tidra::Stop("SUBROUTINE ReadFileName; Module ModuleEnterData. ERR01");
        }
        CreateName(FileName, FileNameLength, root, *Extension, *Time);
        status = tidra::SUCCESS_;
        quiet.reset();
        NoteNamed(Keyword, listName, FileName);
    } else {
        status = tidra::KEYWORD_NOT_FOUND_ERR_;
        quiet.reset();
        platform::NoteRead({.File = listName, .Keyword = Keyword, .Found = false,
                            .Problem = platform::ReadProblem::KeyMissing});
    }

    // Disarmed before the kill, because the stop below would otherwise unwind through a second
    // release of the same list.
    release.Release();
    KillEnterData(list, &stat);
    if (stat != tidra::SUCCESS_) tidra::Stop("SUBROUTINE ReadFileName; Module ModuleEnterData. ERR02");
    tidra::SetStat(STAT, status);
}

}  // namespace ModuleEnterData
