// What the result browser reads of a run's folders besides the result file
// itself: the file list "nomfich.dat" of the model that holds the run lock of
// the simulation's "exe" (RunWritingFile) and the HDF5 file beside the result
// (ReadableHDF5Instants). The list is the fuzzer's text, the lock held or not,
// and the HDF5 file either the fuzzer's bytes or one built through the HDF5
// library with a "/Time" group of so many instants, a "/Time" data set or no
// "/Time" at all.
#include "FuzzSupport.h"

#include "browser/Browser.h"
#include "platform/RunLock.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <hdf5.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

using namespace tidra::fuzz;
namespace fs = std::filesystem;

namespace {

enum class Beside { Bytes, TimeGroup, TimeDataSet, NoTime, None, kMaxValue = None };

// An HDF5 file at path: a "/Time" group of n data sets, a "/Time" data set,
// or neither.
void BuildHDF5(const std::string& path, Beside kind, int instants) {
    const hid_t file = H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
    Check(file >= 0, "the HDF5 file is made");
    const hsize_t six = 6;
    const auto set = [&](hid_t where, const char* name) {
        const hid_t space = H5Screate_simple(1, &six, nullptr);
        const hid_t id = H5Dcreate2(where, name, H5T_NATIVE_FLOAT, space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
        H5Dclose(id);
        H5Sclose(space);
    };
    if (kind == Beside::TimeGroup) {
        const hid_t time = H5Gcreate2(file, "/Time", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
        for (int n = 1; n <= instants; ++n) {
            char name[32];
            std::snprintf(name, sizeof name, "Time_%05d", n);
            set(time, name);
        }
        H5Gclose(time);
    } else if (kind == Beside::TimeDataSet) {
        set(file, "Time");
    } else {
        H5Gclose(H5Gcreate2(file, "/Grid", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT));
    }
    H5Fclose(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
        return true;
    }();
    (void)quiet;
    FuzzedDataProvider p(data, size);
    const bool locked = p.ConsumeBool();
    const bool named = p.ConsumeBool();  // a line of the list names the result as the program writes it
    const Beside beside = p.ConsumeEnum<Beside>();
    const int instants = p.ConsumeIntegralInRange(0, 20);
    const std::string hdf5Bytes = p.ConsumeRandomLengthString(4096);
    const std::string list = p.ConsumeRemainingBytesAsString();
    RunInput([&] {
        fs::create_directories("Sim/res");
        fs::create_directories("Sim/exe");
        const std::string result = fs::absolute("Sim/res/Result_1.hdf").string();
        {
            std::ofstream out("Sim/exe/nomfich.dat", std::ios::binary);
            out << list;
            if (named) out << "\nOUT_DESF                : ..\\res\\Result_1.hdf\n";
        }
        if (beside == Beside::Bytes) {
            std::ofstream(result + "5", std::ios::binary) << hdf5Bytes;
        } else if (beside != Beside::None) {
            BuildHDF5(result + "5", beside, instants);
        }
        platform::RunLockAttempt lock;
        if (locked) {
            lock = platform::TakeRunLock("Sim/exe");
            Check(lock.Lock.Held(), "the run lock is taken");
        }

        const std::optional<scanlet::RunWriting> writing = scanlet::RunWritingFile(result, "Sim\\res\\Result_1.hdf");
        Check(locked || !writing, "no run writes the file without the run lock");
        if (locked && named) Check(writing.has_value(), "the list that names the file tells its run writes it");
        if (writing) {
            Check(writing->Folder == "Sim\\exe", "the run's folder is said as the path was given");
            Check(writing->Pid == static_cast<long>(getpid()), "the lock's holder is said");
        }

        const std::optional<int> found = scanlet::ReadableHDF5Instants(result);
        switch (beside) {
        case Beside::TimeGroup: Check(found == instants, "the instants of /Time are counted"); break;
        case Beside::TimeDataSet:
        case Beside::NoTime: Check(found == -1, "a file without a /Time group can be read, with no instants"); break;
        case Beside::None: Check(!found, "a missing HDF5 file cannot be read"); break;
        case Beside::Bytes: Check(!found || *found >= -1, "an HDF5 file of the bytes is read or not"); break;
        }
        Check(!scanlet::StampOf(result).Exists, "the result itself is not there");
        lock.Lock.Release();
    });
    return 0;
}
