// Shared test helpers: asserting a stop with its exact text, capturing the
// diagnostic streams, running a test in its own temporary directory, files,
// outside commands and dates.
#pragma once

#include "foundation/Runtime.h"
#include "foundation/Time.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace tidra::test {

// Runs the statement; passes when it stops with exactly the text expected.
#define EXPECT_STOP(statement, expectedText)                                                     \
    do {                                                                                         \
        bool tidraStopped_ = false;                                                              \
        try {                                                                                    \
            statement;                                                                           \
        } catch (const ::tidra::StopError& tidraStop_) {                                         \
            tidraStopped_ = true;                                                                \
            EXPECT_EQ(tidraStop_.Text(), std::string(expectedText));                            \
        }                                                                                        \
        EXPECT_TRUE(tidraStopped_) << "expected a stop with \"" << (expectedText) << "\"";      \
    } while (0)

// Like EXPECT_STOP for a fatal report: the stop text and the reported message.
#define EXPECT_FATAL_REPORT(statement, expectedMessage)                                          \
    do {                                                                                         \
        bool tidraStopped_ = false;                                                              \
        try {                                                                                    \
            statement;                                                                           \
        } catch (const ::tidra::StopError& tidraStop_) {                                         \
            tidraStopped_ = true;                                                                \
            EXPECT_EQ(tidraStop_.Kind(), ::tidra::StopKind::Fatal);                              \
            EXPECT_EQ(tidraStop_.Text(), std::string("Program stop anormaly. See Log file."));  \
            EXPECT_EQ(tidraStop_.Reported(), std::string(expectedMessage));                      \
        }                                                                                        \
        EXPECT_TRUE(tidraStopped_) << "expected a fatal report of \"" << (expectedMessage) << "\""; \
    } while (0)

// Captures what the model writes on its standard output and standard error.
class CaptureOutput {
public:
    CaptureOutput() { SetStreams(&out_, &err_); }
    ~CaptureOutput() { SetStreams(nullptr, nullptr); }
    std::string Out() const { return out_.str(); }
    std::string Err() const { return err_.str(); }
    // The standard output split into lines (without their line ends).
    std::vector<std::string> OutLines() const;
    void Clear() {
        out_.str({});
        err_.str({});
    }

private:
    std::ostringstream out_;
    std::ostringstream err_;
};

// Every test of a fixture derived from this runs in a fresh current directory,
// removed afterwards, with the streams captured.
class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    const std::filesystem::path& Dir() const { return dir_; }
    CaptureOutput& Output() { return *capture_; }

private:
    std::filesystem::path dir_;
    std::filesystem::path previous_;
    std::unique_ptr<CaptureOutput> capture_;
};

// Writes a file (bytes as given).
void WriteFile(const std::filesystem::path& path, std::string_view content);
// Reads a whole file after flushing every open unit; empty when missing.
std::string ReadFile(const std::filesystem::path& path);
// The file's lines without their line ends.
std::vector<std::string> ReadLines(const std::filesystem::path& path);
// Splits text into lines (a final line end adds no empty line).
std::vector<std::string> SplitLines(const std::string& text);

// Runs a command through the shell and returns its standard output (empty when it cannot start).
std::string CommandOutput(const std::string& command);

// A date and time from its six fields.
ModuleTime::DateTime Date(float y, float mo, float d, float h = 0, float mi = 0, float s = 0);

// A limit on the size of any file the test's process writes (RLIMIT_FSIZE,
// with SIGXFSZ ignored so that a write past it fails with EFBIG, "File too
// large"), as a full disk refuses a write; the limit before is put back at
// the end of the scope.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &before_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = before_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &before_);
        std::signal(SIGXFSZ, previous_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit before_{};
    void (*previous_)(int) = SIG_DFL;
};

}  // namespace tidra::test
