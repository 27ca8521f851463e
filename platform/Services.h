// File, directory and process services of the program. Paths may be
// written with "\" or "/"; both reach the same file.
#pragma once

#include "platform/BasicTypes.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Files and directories; each returns false (and changes nothing) on failure.
BOOL CopyFile(LPCSTR source, LPCSTR target, BOOL failIfExists);  // refuses to overwrite when asked
BOOL DeleteFile(LPCSTR name);
BOOL CreateDirectory(LPCSTR name, void* security);  // fails when it exists
BOOL RemoveDirectory(LPCSTR name);
BOOL SetCurrentDirectory(LPCSTR name);
DWORD GetCurrentDirectory(DWORD size, LPSTR buffer);  // length written, or the size needed when too small
std::string CurrentDirectory();
// The full path of a name, resolved against the current directory; "." and
// ".." parts are folded. Returns the length, or the size needed when too small.
DWORD GetFullPathName(LPCSTR name, DWORD size, LPSTR buffer, LPSTR* filePart);
std::string FullPathName(std::string_view name);
bool DirectoryExists(std::string_view name);

// Processes: started from an argument vector, never through a shell.
struct ProcessOptions {
    bool NewConsole = false;        // CREATE_NEW_CONSOLE
    bool InheritHandles = false;
    std::string WorkingDirectory;   // empty: the current directory
    // Not empty: the process reads nothing (its input is empty) and its
    // output and errors go to this file, made anew.
    std::string TranscriptFile{};
    // Called once with the exit code when the process is seen to have ended
    // (by the exit-code query or the collection of ended processes).
    std::function<void(DWORD exitCode)> OnEnd{};
};
struct ProcessLaunch {
    std::vector<std::string> Arguments;
    ProcessOptions Options;
    std::string WorkingDirectory;  // as resolved at the start
    HANDLE Process = nullptr;
    bool Started = false;
};
// The folder of the program's helpers (tidra_notepad, tidra_batch): the
// running program's own folder, where the build and an installation put them
// beside tidra, so that a program moved with its helpers starts its own; empty
// when the system does not tell the program's file. A program built elsewhere
// (a test program) sets the folder of the build's tidra instead (an empty
// folder goes back to the program's own).
std::string HelperFolder();
void SetHelperFolder(const std::string& folder);
// A helper's path in that folder (the bare name, looked up on the search
// path, when the folder is not known).
std::string HelperProgram(const std::string& name);
// The program a started name runs: "notepad" is our Notepad stand-in
// (tidra_notepad in the helpers' folder), "Solutex" the program named by
// $TIDRA_SOLUTEX (Solutex on the search path when unset or empty); any other
// name stays itself.
std::string ProgramForName(const std::string& name);
// Starts the program named by the first argument (mapped by ProgramForName,
// then looked up on the search path); returns the process handle, nullptr when
// it could not be started. The program gets the other arguments with every
// "\" turned into "/" (they are paths as project files write them, and flags
// without backslashes); the launch record keeps the arguments as given.
HANDLE StartProcess(const std::vector<std::string>& arguments, const ProcessOptions& options);
BOOL GetExitCodeProcess(HANDLE process, DWORD* code);  // STILL_ACTIVE while it runs
// Ends a started process that still runs, with the processes it started and
// that still run (the editor a Notepad stand-in waits for): each is asked to
// end, and what has not ended after a few seconds is killed. Returns once the
// process has ended and was collected, its exit code then exitCode; FALSE
// when the handle names no process. A process that had ended keeps its code.
BOOL TerminateProcess(HANDLE process, UINT exitCode);
// Collects the exit of every started process that has ended, so that none
// lingers as a zombie; their exit codes stay to be asked for.
void ReapEndedProcesses();
// Whether a program can be started by that name (a path, or a name found on
// the search path), as an executable file.
bool ProgramAvailable(const std::string& name);
BOOL CloseHandle(HANDLE handle);
const std::vector<ProcessLaunch>& ProcessLaunches();
// Test mode: processes are recorded, not started; each one runs until the test
// ends it. Off by default.
void SetFakeProcesses(bool fake);
void EndFakeProcess(HANDLE process, DWORD exitCode);
// Test hook: the next start fails.
void FailNextProcessStart();

// Forgets the records kept for tests and the recorded processes, and leaves
// the test mode (processes are started again).
void ResetServiceRecords();

}  // namespace platform
