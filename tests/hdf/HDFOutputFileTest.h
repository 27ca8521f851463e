// A fixture whose tests each write one new HDF4 result file in their own directory.
#pragma once

#include "hdf/HDFOutput.h"
#include "support/TestSupport.h"

namespace tidra::test {

class HDFOutputFileTest : public TempDirTest {
protected:
    explicit HDFOutputFileTest(const char* fileName) : fileName_(fileName) {}
    void SetUp() override {
        TempDirTest::SetUp();
        int create = 0;
        ModuleHDFOutput::GetHDFFileAccess(nullptr, nullptr, &create);
        ModuleHDFOutput::HDFOpenFile(obj, obj, fileName_, create);
    }
    void TearDown() override {
        if (obj) ModuleHDFOutput::HDFCloseFile(obj);
        TempDirTest::TearDown();
    }
    void Close() { ModuleHDFOutput::HDFCloseFile(obj); }

    ModuleHDFOutput::HDFOutputObject* obj = nullptr;

private:
    const char* fileName_;
};

}  // namespace tidra::test
