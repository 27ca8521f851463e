// The points file of the points-and-boxes stand-in (editors/Depthkit.cpp), as
// the point pickers read it: the count of its points, then the points into
// arrays of that size and of one less.
#include "FuzzSupport.h"

#include "editors/Depthkit.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace tidra::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = WriteInput("points.dat", data, size);
    RunInput([&] {
        const int count = Depthkit::GetNumberOfDefinedPoints(path + "   ");
        Check(count >= 0, "a negative number of points");
        Check(count == Depthkit::GetNumberOfDefinedPoints(path), "two counts of one file differ");
        for (int n : {count, std::max(count - 1, 0)}) {
            const std::size_t k = static_cast<std::size_t>(std::min(n, 4096));
            std::vector<int> id(k, -7), i(k, -7), j(k, -7);
            std::vector<float> x(k, -7.0f), y(k, -7.0f);
            std::vector<std::string> name(k, "unset");
            Depthkit::GetDefinedPoints(path, id, i, j, x, y, name, 40);
            for (std::size_t p = 0; p < k; ++p) {
                Check(name[p].size() == 40, "a point name not cut or padded to its width");
                Check(name[p] != "unset", "a point the count promised was not given");
            }
        }
    });
    return 0;
}
