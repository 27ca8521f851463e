// ModuleEnterData: error reporting, the message log, the used-keyword log and
// the file units.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ModuleEnterData {

// Report magnitudes.
inline constexpr int FATAL = 1;
inline constexpr int WARNING = 2;
// Report types.
inline constexpr int INTERNAL = 1;
inline constexpr int OUT_OF_MEM = 2;
inline constexpr int KEYWORD = 3;

// Search types of a keyword look-up.
inline constexpr int FromFile = 1;
inline constexpr int FromBlock = 2;
inline constexpr int FromBlockInBlock = 3;

// Writes the report line to the message log (creating the logs first when
// needed), echoes it unless Screen is false, and stops on FATAL.
void ReportError(int ErrorMagnitude, int ErrorType, std::string_view SmallMessage, bool Screen = true);
// A note for the message log alone, written as a WARNING report is but not
// shown and not counted among the warnings: a key of "nomfich.dat" that a run
// may leave out (the final state of a father run, for a first run).
void ReportLogNote(int ErrorType, std::string_view SmallMessage);
// The warnings given since the program started: every WARNING report but the
// log's notes (the run's end tells the user how many there were).
int WarningCount();

void IniErrorFile(int* STAT = nullptr);

// Where the logs are made. By default (an empty folder) they are made in the
// current directory, each under the first number free there
// (Error_and_Messages_<n>.log, UsedKeyWords_<n>.dat), as a model run leaves
// them beside its files. A program that is no model run gives them a folder of
// their own instead: there they are one pair under fixed names,
// Error_and_Messages.log and UsedKeyWords.dat, so that they never pile up. The
// first making after this call starts the pair anew (the pair found there is
// kept as Error_and_Messages_previous.log and UsedKeyWords_previous.dat,
// replacing the older one), and a making after CloseLogsBetweenCommands
// appends to it. A relative folder is taken from the current directory of this
// call. Open logs are closed first.
void SetLogFolder(std::string_view Folder);
// The folder given to SetLogFolder, made absolute; empty by default.
std::string LogFolder();
// Closes the logs when they are in a folder of their own and no entry is being
// written, so that the program holds no log open between two commands: the
// next report or load opens the same pair again. Numbered logs stay open
// (making them again would take new numbers). Never stops.
void CloseLogsBetweenCommands() noexcept;
// Writes the text of a stop that ends the program into the message log
// (making the logs first when needed; after the numbered logs of the run were
// closed, appending to its message log, so that no second pair is made), after
// the lines that explained it on the console and before the stop's context
// line when it has one, and closes the logs. Never stops.
// Wherever the logs are closed, a numbered log that the system could not write
// and that holds nothing is removed.
void LogProgramStop(std::string_view StopText, std::string_view Context = {},
                    const std::vector<std::string>& Explanation = {}) noexcept;
void CloseErrorFile();
void KillErrorFile(int* STAT = nullptr);
// KillErrorFile at the end of a run whose results are all written: a log the
// system cannot write stops with the log, the system's reason and Kept (what
// stays readable, "The run ran to its end and ..."), then what the log holds.
void KillErrorFileAtRunEnd(std::string_view Kept, int* STAT = nullptr);
// Closes the logs' units and forgets the logs whatever their locks, as at the
// program's start, in the current directory (for the tests, which run many
// cases in one process; the model never calls it). Never stops.
void ResetErrorFiles() noexcept;
// A value of an option that selects a method by a code or a name selects
// none: the line after the stop that follows names the keyword (of the block
// Where, when given), its value as its last look-up read it, and the values
// Accepted ("1 to 9", "constant, estuary"). The caller stops with its own stop.
void NameRefusedChoice(std::string_view Keyword, std::string_view Accepted, std::string_view Where = {});
// A keyword that the file lacks stops the construction: the line after the
// stop that follows names it as missing (from the block Where, when given)
// and the file its last look-up searched.
void NameMissingKeyword(std::string_view Keyword, std::string_view Where = {});

void WriteMissingKeywordText(std::string_view Keyword, std::string_view Description, int* STAT = nullptr);
void LogUsedKeyword(std::string_view Keyword, int SearchType, std::string_view Client, std::string_view DefaultText,
                    bool MatchCase, std::string_view ValueText);

// Status of the message-log record.
void Ready(int& STAT);
void Write_Lock_ErrorFile();
void Write_Unlock_ErrorFile();
void Read_Lock_ErrorFile();
void Read_Unlock_ErrorFile();

// Names of the open logs (empty while there are none).
std::string MessageLogName();
std::string UsedKeywordLogName();

// File units: OPENCLOSE 1 finds the first free unit from 8 upward, 0 closes UNIT.
void UnitsManager(int& UNIT, int OPENCLOSE, int* STAT = nullptr);

}  // namespace ModuleEnterData
