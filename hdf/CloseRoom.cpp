#include "hdf/CloseRoom.h"

#include "platform/FileUnits.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tidra {

namespace {

// The room kept on one file system: a file of no name and its length.
struct Room {
    int Descriptor = -1;
    std::uint64_t Length = 0;
    std::uint64_t Shares = 0;
};

// Room is taken in steps, so that a write of the results seldom asks the disk.
constexpr std::uint64_t Step = 64 * 1024;

struct Share {
    dev_t Device = 0;
    std::uint64_t Bytes = 0;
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

// The room's length set to cover its shares; the error of the disk when it
// cannot grow.
int Fit(Room& room) {
    const std::uint64_t wanted = (room.Shares + Step - 1) / Step * Step;
    if (wanted > room.Length) {
        // Only a file system that gives room without writing it keeps some:
        // elsewhere the room would cost a write of its length.
        if (::fallocate(room.Descriptor, 0, 0, static_cast<off_t>(wanted)) != 0)
            return errno == EOPNOTSUPP || errno == ENOSYS ? 0 : errno;
        room.Length = wanted;
    } else if (wanted < room.Length) {
        if (::ftruncate(room.Descriptor, static_cast<off_t>(wanted)) == 0) room.Length = wanted;
    }
    return 0;
}

bool DiskFull(int error) { return error == ENOSPC || error == EDQUOT; }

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

bool KeepCloseRoom(const void* Owner, std::string_view File, std::uint64_t Bytes, int* Error) {
    Rooms& rooms = State();
    // Once a write failed, every file is being closed: none keeps room again.
    if (rooms.Given) return true;
    const std::string folder = FolderOf(File);
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) return true;
    auto known = rooms.ByOwner.find(Owner);
    if (known != rooms.ByOwner.end() && known->second.Device != info.st_dev) {
        Forget(Owner);
        known = rooms.ByOwner.end();
    }
    if (known != rooms.ByOwner.end() && known->second.Bytes == Bytes) return true;
    Room& room = rooms.ByDevice[info.st_dev];
    if (room.Descriptor < 0) {
        int error = 0;
        room.Descriptor = NamelessFile(folder, error);
        if (room.Descriptor < 0) {
            rooms.ByDevice.erase(info.st_dev);
            if (DiskFull(error)) {
                if (Error) *Error = error;
                return false;
            }
            return true;
        }
    }
    Share& share = rooms.ByOwner[Owner];
    share.Device = info.st_dev;
    const std::uint64_t before = share.Bytes;
    room.Shares = room.Shares - before + Bytes;
    share.Bytes = Bytes;
    int error = Fit(room);
    if (error == 0) return true;
    if ((DiskFull(error) || error == EFBIG) && g_giver && g_giver()) error = Fit(room);
    if (error == 0) return true;
    // The larger share cannot be had: the one before stays.
    room.Shares = room.Shares - Bytes + before;
    share.Bytes = before;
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
