#include "hdf/CloseRoom.h"

#include "platform/FileUnits.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace tidra {

namespace {

// The room kept on one file system: a file of no name and its length, and
// what the disk was found to have besides it for the writes to come (taken
// once for many writes, and spent by each).
struct Room {
    int Descriptor = -1;
    std::uint64_t Length = 0;
    std::uint64_t Shares = 0;
    std::uint64_t Ahead = 0;
};

// Room is taken in steps, so that a write of the results seldom asks the disk.
constexpr std::uint64_t Step = 64 * 1024;
// The room for writes to come is asked for this much at a time: growing the
// room and giving it back costs the file system two changes of its journal,
// too many to make at each data set. Near a full disk each write asks for its
// own room alone.
constexpr std::uint64_t AheadStep = 16 * 1024 * 1024;
// A disk with this much free besides what is asked for is roomy.
constexpr std::uint64_t Roomy = 64 * 1024 * 1024;

// An owner's share, and the file it was asked for (the file system of its
// folder is asked for again only for another file).
struct Share {
    dev_t Device = 0;
    std::uint64_t Bytes = 0;
    std::string File;
};

struct Rooms {
    std::map<dev_t, Room> ByDevice;
    std::map<const void*, Share> ByOwner;
    bool Given = false;
};

Rooms& State() {
    static Rooms rooms;
    return rooms;
}

bool (*g_giver)() = nullptr;

// The folder of a file as this system names it ("." for a bare name).
std::string FolderOf(std::string_view file) {
    const std::filesystem::path path(platform::NativePath(file));
    const std::filesystem::path folder = path.parent_path();
    return folder.empty() ? std::string(".") : folder.string();
}

// A file of no name in the folder: made without one where the file system
// allows it, else made and removed at once. -1 when none can be made.
int NamelessFile(const std::string& folder, int& error) {
    int fd = -1;
#ifdef O_TMPFILE
    fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
#endif
    std::string name = folder + "/.tidra-room-XXXXXX";
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    ::unlink(name.c_str());
    return fd;
}

// The bytes the disk has free besides the room (none when it does not say).
std::uint64_t FreeBeside(const Room& room) {
    struct statvfs disk {};
    return ::fstatvfs(room.Descriptor, &disk) == 0 ? static_cast<std::uint64_t>(disk.f_bavail) * disk.f_frsize : 0;
}

// Whether the disk has Bytes free besides the room and a good deal more.
bool DiskRoomy(const Room& room, std::uint64_t bytes) { return FreeBeside(room) >= bytes + Roomy; }

// The room's length set to cover its shares; the error of the disk when it
// cannot grow. On a roomy disk the room grows a step more than it must and
// keeps its length when shares go back (Exact: it gives them back all the
// same), so that it changes seldom: each change costs the file system a
// change of its journal.
int Fit(Room& room, bool exact = false) {
    const std::uint64_t wanted = (room.Shares + Step - 1) / Step * Step;
    if (wanted > room.Length) {
        const std::uint64_t length = !exact && DiskRoomy(room, wanted - room.Length + Step) ? wanted + Step : wanted;
        // Only a file system that gives room without writing it keeps some:
        // elsewhere the room would cost a write of its length.
        if (::fallocate(room.Descriptor, 0, 0, static_cast<off_t>(length)) != 0) {
            const int error = errno;
            if (error == EOPNOTSUPP || error == ENOSYS) return 0;
            // What a file system took before it found the disk full goes back.
            [[maybe_unused]] const int back = ::ftruncate(room.Descriptor, static_cast<off_t>(room.Length));
            return error;
        }
        room.Length = length;
    } else if (wanted < room.Length && (exact || !DiskRoomy(room, room.Length - wanted))) {
        if (::ftruncate(room.Descriptor, static_cast<off_t>(wanted)) == 0) room.Length = wanted;
    }
    return 0;
}

bool DiskFull(int error) { return error == ENOSPC || error == EDQUOT; }

// Whether the disk has Bytes besides the room, by the room's length grown
// for them and given back at once; the error of the disk when it has not.
int Try(Room& room, std::uint64_t bytes) {
    room.Shares += bytes;
    const int error = Fit(room);
    room.Shares -= bytes;
    Fit(room, true);
    return error;
}

// Room for a write of Bytes to come besides the room kept: from what an
// earlier try found, while the disk still shows it free, else tried now (for
// many writes at once where the disk has it, else for this one).
int RoomAhead(Room& room, std::uint64_t bytes) {
    if (bytes == 0) return 0;
    if (bytes <= room.Ahead && FreeBeside(room) >= bytes + Step) {
        room.Ahead -= bytes;
        return 0;
    }
    room.Ahead = 0;
    // (A disk that shows too little is not asked for more than the write.)
    const std::uint64_t ahead = DiskRoomy(room, AheadStep) ? std::max(bytes, AheadStep) : bytes;
    int error = Try(room, ahead);
    if (error == 0) {
        room.Ahead = ahead - bytes;
        return 0;
    }
    if (ahead > bytes && (DiskFull(error) || error == EFBIG)) error = Try(room, bytes);
    return error;
}

void Forget(const void* owner) {
    Rooms& rooms = State();
    const auto share = rooms.ByOwner.find(owner);
    if (share == rooms.ByOwner.end()) return;
    const auto room = rooms.ByDevice.find(share->second.Device);
    if (room != rooms.ByDevice.end()) {
        room->second.Shares -= share->second.Bytes;
        // A file system where no result file is open keeps no room, and the
        // program holds nothing open in its folders.
        if (room->second.Shares == 0) {
            ::close(room->second.Descriptor);
            rooms.ByDevice.erase(room);
        } else {
            Fit(room->second);
        }
    }
    rooms.ByOwner.erase(share);
}

}  // namespace

bool KeepCloseRoom(const void* Owner, std::string_view File, std::uint64_t Bytes, int* Error,
                   std::uint64_t Upcoming) {
    Rooms& rooms = State();
    // Once a write failed, every file is being closed: none keeps room again.
    if (rooms.Given) return true;
    auto known = rooms.ByOwner.find(Owner);
    if (known == rooms.ByOwner.end() || known->second.File != File) {
        struct stat info {};
        if (::stat(FolderOf(File).c_str(), &info) != 0) return true;
        if (known != rooms.ByOwner.end() && known->second.Device != info.st_dev) {
            Forget(Owner);
            known = rooms.ByOwner.end();
        }
        if (known == rooms.ByOwner.end()) known = rooms.ByOwner.emplace(Owner, Share{info.st_dev, 0, {}}).first;
        known->second.File.assign(File);
    }
    Share& share = known->second;
    Room& room = rooms.ByDevice[share.Device];
    if (room.Descriptor < 0) {
        int error = 0;
        room.Descriptor = NamelessFile(FolderOf(share.File), error);
        if (room.Descriptor < 0) {
            rooms.ByDevice.erase(share.Device);
            rooms.ByOwner.erase(known);
            if (DiskFull(error)) {
                if (Error) *Error = error;
                return false;
            }
            return true;
        }
        room.Shares += share.Bytes;  // the owner's share, now kept here
    }
    const std::uint64_t before = share.Bytes;
    room.Shares = room.Shares - before + Bytes;
    share.Bytes = Bytes;
    int error = Fit(room);
    if (error == 0) error = RoomAhead(room, Upcoming);
    if ((DiskFull(error) || error == EFBIG) && g_giver && g_giver()) {
        error = Fit(room);
        if (error == 0) error = RoomAhead(room, Upcoming);
    }
    if (error == 0) return true;
    // The larger share cannot be had: the one before stays.
    room.Shares = room.Shares - Bytes + before;
    share.Bytes = before;
    Fit(room);
    if (!DiskFull(error) && error != EFBIG) return true;
    if (Error) *Error = error;
    return false;
}

void SetRoomGiver(bool (*Giver)()) { g_giver = Giver; }

void GiveCloseRoom(const void* Owner) noexcept { Forget(Owner); }

void GiveAllCloseRoom() noexcept {
    Rooms& rooms = State();
    rooms.Given = true;
    for (auto& [device, room] : rooms.ByDevice)
        if (room.Descriptor >= 0) ::close(room.Descriptor);
    rooms.ByDevice.clear();
    rooms.ByOwner.clear();
}

bool CloseRoomGiven() noexcept { return State().Given; }

void ResetCloseRoom() noexcept {
    GiveAllCloseRoom();
    State().Given = false;
}

}  // namespace tidra
