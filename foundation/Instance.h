// The instance convention shared by every module: status codes, the instance
// header (users, readers, lock flags), the status query and the lock template.
#pragma once

#include <string_view>

namespace tidra {

// Shared status codes (modules add their own from 15 upward).
inline constexpr int SUCCESS_ = 0;
inline constexpr int UNDEFINED_ERR_ = -99;
inline constexpr int NOT_CONSTRUCTED_ = 1;
inline constexpr int FILE_NOT_FOUND_ERR_ = 3;
inline constexpr int VALUE_READ_ERR_ = 4;
inline constexpr int BLOCK_END_ERR_ = 5;
inline constexpr int KEYWORD_NOT_FOUND_ERR_ = 6;
inline constexpr int READ_LOCKED_ = 7;
inline constexpr int WRITE_LOCKED_ = 8;
inline constexpr int IDLE_ = 9;
inline constexpr int BLOCK_LOCKED_ERR_ = 10;
inline constexpr int NO_BLOCK_LOCK_ERR_ = 11;
inline constexpr int NO_USERS_ERR_ = 12;
inline constexpr int CLIENT_MISMATCH_ERR_ = 13;
inline constexpr int UNIT_CLOSE_ERR_ = 14;

// Marker of an integer that nothing supplied.
inline constexpr int NullInt = -999999;
// Marker of a 4-byte real that nothing supplied.
inline constexpr float NullReal = -9.9e15f;

// Sets an optional status argument.
inline void SetStat(int* STAT, int value) {
    if (STAT) *STAT = value;
}

struct InstanceHeader {
    int Users = 0;
    int Readers = 0;
    bool WriteLock = false;
    bool ReadLock = false;
};

// The answers of a status query; the clock numbers them apart.
struct StateCodes {
    int NotConstructed = NOT_CONSTRUCTED_;
    int ReadLocked = READ_LOCKED_;
    int WriteLocked = WRITE_LOCKED_;
    int Idle = IDLE_;
};

// Status of an instance: not constructed (null), read-locked, write-locked,
// idle, or -99 when both flags are set.
int ReadyState(const InstanceHeader* header, const StateCodes& codes = StateCodes{});

// The routine names that a module's lock texts carry.
struct LockNames {
    std::string_view Module;
    std::string_view WriteLock = "Write_Lock";
    std::string_view WriteUnlock = "Write_Unlock";
    std::string_view ReadLock = "Read_Lock";
    std::string_view ReadUnlock = "Read_Unlock";
    // The words that open every explanatory line ("FATAL_ error." in some modules).
    std::string_view ErrorWord = "Fatal error.";
};

// The four locks of the module template. Misuse writes an empty line and one
// explanatory line and stops with "Subroutine <routine>; module <module>. ERRnn.".
void Write_Lock(InstanceHeader& header, const LockNames& names);
void Write_Unlock(InstanceHeader& header, const LockNames& names);
void Read_Lock(InstanceHeader& header, const LockNames& names);
void Read_Unlock(InstanceHeader& header, const LockNames& names);

// The deassociate step of the template: users drops by one; a negative count
// writes an empty line and "<errorWord> Negative number of users." and stops
// with stopText.
void DeassociateUsers(InstanceHeader& header, std::string_view stopText, std::string_view errorWord = "Fatal error.");

// Holds one read lock for the span of a call; released also while a stop unwinds.
class ScopedReadLock {
public:
    ScopedReadLock(InstanceHeader& header, const LockNames& names) : header_(header), names_(names) {
        Read_Lock(header_, names_);
    }
    ~ScopedReadLock() noexcept(false);
    ScopedReadLock(const ScopedReadLock&) = delete;
    ScopedReadLock& operator=(const ScopedReadLock&) = delete;

private:
    InstanceHeader& header_;
    LockNames names_;
};

}  // namespace tidra
