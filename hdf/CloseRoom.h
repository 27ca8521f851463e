// Room kept on the disk for closing the result files. The HDF4 library writes
// the list of a file's data sets only when the file is closed, and the HDF5
// library crashes when it closes a file on a full disk: a file that could not
// be closed would be lost whole. Each open result file therefore keeps a share
// of room on its file system, held by a file of no name (it has none in any
// folder, and the system takes it back when the program ends, however it
// ends). The share goes back just before the file closes, and every share goes
// back when a write fails, so that every file can be closed with what it holds.
#pragma once

#include <cstdint>
#include <string_view>

namespace tidra {

// Keeps Bytes of room for closing File on the file system of its folder, the
// share of Owner (one share per owner, replaced by the next call). False when
// the room cannot be had because the disk is full (or a quota is reached);
// Error then receives the system's reason. A file system that keeps no room
// (read-only, no such folder) is no failure: the writes will say why.
// Upcoming: the bytes of a write to come, which the disk must have besides
// the room (they are not kept: the write takes them).
bool KeepCloseRoom(const void* Owner, std::string_view File, std::uint64_t Bytes, int* Error = nullptr,
                   std::uint64_t Upcoming = 0);
// What the program can give back to a full disk before the room is refused:
// called once when a share cannot be had; true when it freed something, and
// the share is then asked for again.
void SetRoomGiver(bool (*Giver)());
// The share of Owner back to the disk (none kept is no failure).
void GiveCloseRoom(const void* Owner) noexcept;
// Every share back: a write failed, every file is about to be closed.
void GiveAllCloseRoom() noexcept;
// Whether a write failed since the program started (the shares were given back).
bool CloseRoomGiven() noexcept;
// Every share back and rooms kept again from now on, as at the program's
// start (for a test program's cases).
void ResetCloseRoom() noexcept;

}  // namespace tidra
