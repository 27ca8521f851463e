// Framed binary records on unformatted units.
#include "foundation/BinaryRecords.h"
#include "platform/FileUnits.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;

class BinaryRecords : public TempDirTest {};

std::string Framed(const std::string& payload) {
    const std::int32_t n = static_cast<std::int32_t>(payload.size());
    const std::string length(reinterpret_cast<const char*>(&n), 4);
    return length + payload + length;
}

TEST_F(BinaryRecords, EachRecordIsFramedByItsLength) {
    ASSERT_TRUE(platform::OpenUnit(40, "records.bin", platform::FileStatus::Replace, platform::FileAction::Write));
    EXPECT_TRUE(WriteValueRecord(40, 1.5f));
    EXPECT_TRUE(WriteValueRecord(40, -2.25));
    platform::CloseUnit(40);
    const float f = 1.5f;
    const double d = -2.25;
    EXPECT_EQ(ReadFile("records.bin"), Framed(std::string(reinterpret_cast<const char*>(&f), 4)) +
                                           Framed(std::string(reinterpret_cast<const char*>(&d), 8)));

    ASSERT_TRUE(platform::OpenUnit(40, "records.bin", platform::FileStatus::Old, platform::FileAction::Read));
    float f2 = 0;
    double d2 = 0;
    EXPECT_EQ(ReadValueRecord(40, f2), RecordRead::Ok);
    EXPECT_EQ(ReadValueRecord(40, d2), RecordRead::Ok);
    EXPECT_EQ(f2, f);
    EXPECT_EQ(d2, d);
    EXPECT_EQ(ReadValueRecord(40, f2), RecordRead::End);
    platform::CloseUnit(40);
}

TEST_F(BinaryRecords, RefusesRecordsOfAnotherLengthOrBrokenFrames) {
    std::string trailerDiffers = Framed("abcd");
    trailerDiffers[trailerDiffers.size() - 4] = 5;
    // found: the bytes the record was seen to hold.
    struct Case {
        std::string bytes;
        RecordRead result;
        long long found;
    } cases[] = {
        {Framed("abcd"), RecordRead::Ok, 4},
        {Framed("abcdefgh"), RecordRead::LengthMismatch, 8},
        {Framed("abcd").substr(0, 6), RecordRead::Broken, 2},
        {Framed("abcd").substr(0, 10), RecordRead::Broken, 0},
        {trailerDiffers, RecordRead::Broken, 5},
        {std::string("\x01\x00", 2), RecordRead::Broken, 0},
        {std::string("\xff\xff\xff\xff", 4), RecordRead::Broken, -1},
        {"", RecordRead::End, 0},
    };
    for (const Case& c : cases) {
        WriteFile("case.bin", c.bytes);
        ASSERT_TRUE(platform::OpenUnit(41, "case.bin", platform::FileStatus::Old, platform::FileAction::Read));
        float value = 0;
        long long found = -99;
        EXPECT_EQ(ReadRecord(41, &value, sizeof value, &found), c.result) << c.bytes.size();
        EXPECT_EQ(found, c.found) << c.bytes.size();
        platform::CloseUnit(41);
    }
}

}  // namespace
