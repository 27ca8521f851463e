// ModuleEnterData: output-time lists read from a keyword line of offsets and an
// interval ("OUTPUT_TIME"), and the look-up of a date written as six numbers.
#pragma once

#include "foundation/Arrays.h"
#include "foundation/EnterDataReader.h"
#include "foundation/Time.h"

#include <string_view>

namespace ModuleEnterData {

// Largest number of values of an output-time line; later numbers are ignored.
inline constexpr int MaxOutputTimeValues = 240;

// Builds the output instants between StartTime and EndTime from the keyword's
// values: StartTime + each value but the last, then repeats of the last value
// up to EndTime, whose first instant at or after EndTime becomes EndTime. A
// single value x > 0 reads as 0 and x. With outputs on, OutPutTimes is
// allocated anew with bounds 1 to NumberOfOutPuts; with outputs off it is left
// as it was and NumberOfOutPuts is 0. STAT: the instance's Ready answer when
// it is neither idle nor read-locked (nothing done), else 0.
void GetOutPutTime(EnterDataHandle EnterDataID, const ModuleTime::DateTime& StartTime,
                   const ModuleTime::DateTime& EndTime, std::string_view keyword, int SearchType,
                   tidra::Array1D<ModuleTime::DateTime>& OutPutTimes, bool& OutPutsOn, int* NumberOfOutPuts = nullptr,
                   int* STAT = nullptr);
// An output-time line that gives no instant (an interval not above 0, or a
// first instant after EndTime) turns the output off; one whose later instants
// lie after EndTime keeps those before it and ends at EndTime. Either is
// warned, naming the line, the file, the keyword and its values.
// The work of GetOutPutTime, without the instance check and the read lock.
void OutPutTimeInternal(EnterDataHandle EnterDataID, const ModuleTime::DateTime& StartTime,
                        const ModuleTime::DateTime& EndTime, std::string_view keyword, int SearchType,
                        tidra::Array1D<ModuleTime::DateTime>& OutPutTimes, bool& OutPutsOn,
                        int* NumberOfOutPuts = nullptr);

// The outputs the run asks for: each output-time list that gives an instant
// counts one, and so does each other output that a module notes (a time
// series or statistics). None at the end of a run: it wrote no results.
void NoteOutputAsked();
int OutputsAsked();

// ReadTime: the value text holds year, month, day, hour, minute and second as
// six free-format reals. Value and Found are reset (all six fields -9.9e15,
// Found 0) before the instance check. STAT: 0; 4 when the six numbers do not
// read (Value keeps its markers); the Ready answer when the instance refuses.
void GetData(ModuleTime::DateTime& Value, EnterDataHandle EnterDataID, int& Found,
             const GetDataOptions<ModuleTime::DateTime>& Options = {}, int* STAT = nullptr);

}  // namespace ModuleEnterData
