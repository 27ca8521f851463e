// Shared set-up of the closure tests: parameter files written to the test's
// own directory and read by the closure's reader, and a column of nlev layers
// with its inputs.
#pragma once

#include "turbulence/GOTM.h"

#include "platform/FileUnits.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tidra::test {

// The six groups in order, each holding the items given for it (none: the
// group is empty and every key keeps its initial value).
inline std::string NamelistText(const std::map<std::string, std::string>& items = {}) {
    std::string text = "! closure parameters\n";
    for (const char* group : {"turbulence", "turb_parameters", "keps", "my", "stabfunc", "iw"}) {
        const auto it = items.find(group);
        text += std::string("&") + group + "\n";
        if (it != items.end()) text += "  " + it->second + "\n";
        text += "/\n\n";
    }
    return text;
}

inline std::unique_ptr<ModuleGOTM::GOTMParameters> ReadParameterText(const std::string& text,
                                                                      const std::string& name = "gotm.inp") {
    WriteFile(name, text);
    std::unique_ptr<ModuleGOTM::GOTMParameters> parameters;
    ModuleGOTM::init_turbulence_parameters(parameters, 1, name);
    return parameters;
}

inline std::unique_ptr<ModuleGOTM::GOTMParameters> ReadParameters(const std::map<std::string, std::string>& items = {}) {
    return ReadParameterText(NamelistText(items));
}

// A closure over 0..nlev on a column of equal layers, with the column inputs.
struct ClosureColumn {
    ClosureColumn(const ModuleGOTM::GOTMParameters& parameters, int layers, double depth)
        : nlev(layers), Depth(depth), h(layers + 1, depth / layers), NN(layers + 1, 0.0), SS(layers + 1, 0.0),
          P(layers + 1, 0.0), B(layers + 1, 0.0) {
        ModuleGOTM::InitTurbulence(closure, parameters, 0, nlev);
        h[0] = -9.9e15;  // never read
    }
    const ModuleGOTM::ColumnVariables& v() const { return closure.Variables; }
    void Step(double dt = 10.0, double us = 0.01, double ub = 0.005, double z0s = 0.1, double z0b = 0.01) {
        ModuleGOTM::DoTurbulenceColumn(closure, nlev, dt, Depth, us, ub, z0s, z0b, h, NN, SS, P, B);
    }
    // Height of interface i above the bottom.
    double Height(int i) const {
        double d = 0;
        for (int m = 1; m <= i; ++m) d += h[m];
        return d;
    }

    ModuleGOTM::GOTMClosure closure;
    int nlev;
    double Depth;
    std::vector<double> h, NN, SS, P, B;
};

// The closure tests write their files in a directory of their own and capture the streams.
class GOTMTest : public TempDirTest {};

}  // namespace tidra::test
