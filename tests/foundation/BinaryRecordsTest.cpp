// Framed binary records on unformatted units.
#include "foundation/BinaryRecords.h"
#include "platform/FileUnits.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

inline namespace TIDRA_FILE_ID {

using namespace tidra;
using namespace tidra::test;

class BinaryRecords : public TempDirTest {};

// Builds the expected bytes without the code under test: a 4-byte length in the machine's byte
// order, the payload, and the same length again. "abcd" becomes 12 bytes.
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
    // The file must hold 12 bytes for the float and 16 for the double, with nothing before,
    // between or after them.
    EXPECT_EQ(ReadFile("records.bin"), Framed(std::string(reinterpret_cast<const char*>(&f), 4)) +
                                           Framed(std::string(reinterpret_cast<const char*>(&d), 8)));

    ASSERT_TRUE(platform::OpenUnit(40, "records.bin", platform::FileStatus::Old, platform::FileAction::Read));
    float f2 = 0;
    double d2 = 0;
    EXPECT_EQ(ReadValueRecord(40, f2), RecordRead::Ok);
    EXPECT_EQ(ReadValueRecord(40, d2), RecordRead::Ok);
    EXPECT_EQ(f2, f);
    EXPECT_EQ(d2, d);
    // Running out exactly between records is End; the next test shows that running out inside one
    // is Broken.
    EXPECT_EQ(ReadValueRecord(40, f2), RecordRead::End);
    platform::CloseUnit(40);
}

TEST_F(BinaryRecords, RefusesRecordsOfAnotherLengthOrBrokenFrames) {
    std::string trailerDiffers = Framed("abcd");
    // Changes the first byte of the trailing length, so on a little-endian machine it reads 5
    // while the leading one still says 4.
    trailerDiffers[trailerDiffers.size() - 4] = 5;
    // found: the bytes the record was seen to hold.
    struct Case {
        std::string bytes;
        RecordRead result;
        // For a broken record the figure depends on where it broke. Six bytes are a length and 2
        // payload bytes, giving 2; ten bytes end inside the trailing length, giving 0; a negative
        // length is passed on as it is, -1.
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
        // A start value that no case expects, so the check below also proves that found is set on
        // every outcome, End included.
        long long found = -99;
        EXPECT_EQ(ReadRecord(41, &value, sizeof value, &found), c.result) << c.bytes.size();
        EXPECT_EQ(found, c.found) << c.bytes.size();
        platform::CloseUnit(41);
    }
}

// Records of one value each, gathered into large writes, are the bytes of
// writing them one by one, across many buffers and of mixed types.
TEST_F(BinaryRecords, GatheredRecordsAreTheBytesOfOneByOne) {
    // One generator feeds both ways of writing, so the files can differ only through the writer.
    // Floats, doubles and ints are mixed to give records of 12 and 16 bytes.
    const auto write = [](int unit, auto add) {
        for (int n = 0; n < 3000; ++n) {
            add(unit, static_cast<float>(n) * 0.5f);
            add(unit, -static_cast<double>(n));
            if (n % 7 == 0) add(unit, n);
        }
    };
    ASSERT_TRUE(platform::OpenUnit(40, "one.bin", platform::FileStatus::Replace, platform::FileAction::Write));
    write(40, [](int unit, const auto& v) { ASSERT_TRUE(WriteValueRecord(unit, v)); });
    platform::CloseUnit(40);
    ASSERT_TRUE(platform::OpenUnit(40, "gathered.bin", platform::FileStatus::Replace, platform::FileAction::Write));
    RecordWriter records(40);
    write(40, [&](int, const auto& v) { ASSERT_TRUE(records.Add(v)); });
    // Add may still hold records in memory, so Flush has to come before the unit is closed.
    EXPECT_TRUE(records.Flush());
    platform::CloseUnit(40);
    // Guards the comparison against running on too little data: 3000 * 28 + 429 * 12 = 89148
    // bytes, well above 49152.
    EXPECT_GT(ReadFile("one.bin").size(), 16384u * 3);
    EXPECT_EQ(ReadFile("gathered.bin"), ReadFile("one.bin"));

    // A unit that refuses the write: false from then on.
    RecordWriter refused(49);
    // Unit 49 is not open, yet the first Add succeeds because it only gathers. The failure shows
    // at Flush, and later calls to Add keep reporting it.
    EXPECT_TRUE(refused.Add(1.0f));
    EXPECT_FALSE(refused.Flush());
    EXPECT_FALSE(refused.Add(2.0f));
}

// Read a buffer at a time, records give what reading them one by one gives,
// wherever a record is broken, and the reader never takes what follows its
// records.
TEST_F(BinaryRecords, RecordsReadABufferAtATimeAreReadAsOneByOne) {
    constexpr int count = 3000;  // several buffers of 12-byte records
    std::string good;
    for (int n = 0; n < count; ++n) {
        const float v = static_cast<float>(n);
        good += Framed(std::string(reinterpret_cast<const char*>(&v), 4));
    }
    // Takes the bytes by value, so each case damages its own copy and good stays whole.
    const auto at = [](std::string bytes, std::size_t place, char c) {
        bytes[place] = c;
        return bytes;
    };
    struct Case {
        const char* what;
        // Each record has its leading length at offset 0, the value at 4 and the trailing length
        // at 8. Cutting at 12 * 1500 + 7 therefore leaves 3 bytes of a value, and place 12 * 17 +
        // 3 is the top byte of a little-endian length, where 0xff makes it negative.
        std::string bytes;
    } cases[] = {
        {"whole, and a record after", good + Framed("later record")},
        {"cut inside a record", good.substr(0, 12 * 1500 + 7)},
        {"cut inside a leading length", good.substr(0, 12 * 2000 + 2)},
        {"cut at a record boundary", good.substr(0, 12 * 1365)},
        {"a length of another size", at(good, 12 * 1366, 8)},
        {"a negative length", at(good, 12 * 17 + 3, '\xff')},
        {"a trailing length that differs", at(good, 12 * 2730 + 8, 5)},
        {"empty", ""},
    };
    for (const Case& c : cases) {
        WriteFile("case.bin", c.bytes);
        std::vector<std::pair<RecordRead, float>> one, buffered;
        ASSERT_TRUE(platform::OpenUnit(41, "case.bin", platform::FileStatus::Old, platform::FileAction::Read));
        for (int n = 0; n <= count; ++n) {
            float v = -1.0f;
            // After count records End is supplied without touching the unit, as the buffered
            // reader is expected to stop at its own count even when more data follows.
            const RecordRead r = n < count ? ReadValueRecord(41, v) : RecordRead::End;
            one.emplace_back(r, r == RecordRead::Ok ? v : -1.0f);  // a value read in part is no value
            if (r != RecordRead::Ok) break;
        }
        platform::CloseUnit(41);
        ASSERT_TRUE(platform::OpenUnit(41, "case.bin", platform::FileStatus::Old, platform::FileAction::Read));
        {
            // The reader is told how many records belong to it, and its scope ends before the unit
            // is read directly again.
            ValueRecordReader<float> records(41, count);
            for (int n = 0; n <= count; ++n) {
                float v = -1.0f;
                const RecordRead r = records.Next(v);
                buffered.emplace_back(r, r == RecordRead::Ok ? v : -1.0f);
                if (r != RecordRead::Ok) break;
            }
            float v = 0.0f;
            // Once a read has ended or failed, asking again must repeat that result and not try
            // the unit anew.
            EXPECT_EQ(records.Next(v), buffered.back().first) << c.what << ": the same again";
        }
        EXPECT_TRUE(buffered == one) << c.what << ": " << buffered.size() << " results against " << one.size();
        // Only the first case is longer than good. Reading its extra record shows that the
        // buffered reader left the unit placed right after its 3000 records.
        if (c.bytes.size() > good.size()) {
            char after[12] = {};
            EXPECT_EQ(ReadRecord(41, after, sizeof after), RecordRead::Ok) << c.what;
            EXPECT_EQ(std::string(after, 12), "later record");
        }
        platform::CloseUnit(41);
    }
}

}  // namespace
