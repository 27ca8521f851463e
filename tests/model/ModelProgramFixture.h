// Studies run by the model program tidra_model as a user runs them: a
// simulation folder with its "data", "exe" and "res" directories, the run's
// data files and file-name list in "data" as the program writes them, the
// model started in "exe" on a copy of the list. The results are read back
// through the HDF5 library.
#pragma once

#include "grid/GridFixtures.h"
#include "foundation/Text.h"
#include "support/TestSupport.h"

#include "hdf/HDFOutputTestReader.h"

#include <hdf5.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tidra::test {

namespace fs = std::filesystem;

// A rectangular basin, land on three sides and open to the east (the last
// column), deepening towards the open side.
inline BathymetryFile OpenBasin(int rows, int columns, float cell = 1000.0f) {
    std::vector<float> depths;
    for (int i = 1; i <= rows; ++i)
        for (int j = 1; j <= columns; ++j)
            depths.push_back(i == 1 || i == rows || j == 1 ? -99.0f : 5.0f + 0.25f * static_cast<float>(j));
    return BathymetryFile::Regular(rows, columns, depths, cell, cell);
}

// A rectangular basin of the same depths closed on every side.
inline BathymetryFile ClosedBasin(int rows, int columns, float cell = 1000.0f) {
    std::vector<float> depths;
    for (int i = 1; i <= rows; ++i)
        for (int j = 1; j <= columns; ++j)
            depths.push_back(i == 1 || i == rows || j == 1 || j == columns ? -99.0f
                                                                            : 5.0f + 0.25f * static_cast<float>(j));
    return BathymetryFile::Regular(rows, columns, depths, cell, cell);
}

// A tide gauge of one M2 wave of the amplitude given at a cell.
inline std::string TideGauge(int i, int j, float amplitude) {
    return "<begingauge>\nNAME : Mouth\nLATITUDE : 38 30 0\nLONGITUDE : -9 -15 0\nGRID_I : " + std::to_string(i) +
           "\nGRID_J : " + std::to_string(j) + "\nREF_LEVEL : 0\nTIME_REF : 0\nM2 : " + std::to_string(amplitude) +
           " 0.0\n<endgauge>\n";
}

// One run's options.
struct RunOptions {
    int Number = 1;
    int Father = 0;                           // the run it continues, 0 for none
    std::string Start = "2000 1 1 0 0 0";     // START of the model data file
    std::string End = "2000 1 1 1 0 0";       // END
    int DT = 60;
    std::string Hydrodynamic = "TIDE : 1\n";  // the hydrodynamic data file, less the output times
    std::string OutputTimes = "0 600";        // OUTPUT_TIME
    int Layers = 2;
    std::string WaterProperties = "REFERENCE_DENSITY : 1027.00\n";  // the water-property data file
    std::string Model{};  // further keywords of the model data file ("LAGRANGEANE : 1\n")
    std::string Turbulence = "VISCOSITY_V : 0.0010\nVISCOSITY_H : 100.0000\n";  // the turbulence data file
    // The column closure's parameter file "gotmturb_<n>.inp", named by
    // TURB_GOTM when given; a child run then starts the closure from its
    // father's TURB_FIN (TURB_INI).
    std::optional<std::string> Closure{};
    std::string Surface = "ATM_PRESSURE : 1.0000\n";  // the surface data file
    // Data files named in the list when given: discharges (DISCHARG),
    // particles (PARTIC_DATA, with the particles' result and final files)
    // and water quality (WQDATA).
    std::string Discharges{}, Particles{}, WaterQuality{};
    // Further files of the run in "data" (name, text), as the data files name
    // them ("..\data\<name>" from "exe").
    std::vector<std::pair<std::string, std::string>> DataFiles{};
};

// The bits of a field, so that equal means equal to the last bit (and a NaN
// equals itself).
inline std::vector<std::uint32_t> Bits(const std::vector<float>& values) {
    std::vector<std::uint32_t> bits(values.size());
    std::memcpy(bits.data(), values.data(), values.size() * sizeof(float));
    return bits;
}

// The simulation folder <dir>/<name> with its three directories.
class Simulation {
public:
    Simulation(fs::path dir, const BathymetryFile& bathymetry, const std::string& tides) : root_(std::move(dir)) {
        for (const char* sub : {"data", "exe", "res"}) fs::create_directories(root_ / sub);
        WriteFile(root_ / "Bathymetry.dat", bathymetry.Text());
        WriteFile(root_ / "Tides.dat", tides);
    }
    const fs::path& Root() const { return root_; }
    fs::path Data(const std::string& file) const { return root_ / "data" / file; }
    fs::path Res(const std::string& file) const { return root_ / "res" / file; }
    fs::path Exe() const { return root_ / "exe"; }

    // The run's data files, with the file-name list "Nomfich_<n>.dat" that
    // Create Nomfichs writes (the keys the modules of a hydrodynamic run read).
    // Its paths start with base, the simulation folder seen from the directory
    // the model runs in: "..\" from its "exe".
    void WriteRun(const RunOptions& r, const std::string& base = "..\\") const {
        const std::string n = std::to_string(r.Number);
        WriteFile(Data("Model_" + n + ".dat"),
                  " Model data file. DO NOT EDIT\nSTART : " + r.Start + "\nEND : " + r.End + "\nDT : " +
                      std::to_string(r.DT) +
                      "\nHYDRODYNAMIC : 1\nBOTTOM : 1\nSURFACE : 1\nGEOMETRY : 1\nWATERPROPERTIES : 1\n"
                      "TURBULENCE : 1\n" + r.Model);
        std::string hydro = r.Hydrodynamic + "OUTPUT_TIME : " + r.OutputTimes + "\n";
        if (r.Father) hydro += "CONTINUOUS : 1\n";
        WriteFile(Data("Hydrodynamic_" + n + ".dat"), hydro);
        std::string thickness;
        for (int k = 0; k < r.Layers; ++k) thickness.append(" ").append(std::to_string(1.0 / r.Layers));
        WriteFile(Data("Geometry_" + n + ".dat"), "MINIMUMDEPTH : 0.1\n<begindomain>\nID : 1\nTYPE : SIGMA\nLAYERS : " +
                                                      std::to_string(r.Layers) + "\nLAYERTHICKNESS :" + thickness +
                                                      "\nDOMAINDEPTH : -99\n<enddomain>\n");
        WriteFile(Data("Turbulence_" + n + ".dat"), r.Turbulence);
        WriteFile(Data("Bottom_" + n + ".dat"), "RUGOSITY : 0.0025\n");
        WriteFile(Data("Surface_" + n + ".dat"), r.Surface);
        WriteFile(Data("WaterProperties_" + n + ".dat"), r.WaterProperties);
        for (const auto& [name, text] : r.DataFiles) WriteFile(Data(name), text);
        auto key = [](const std::string& k, const std::string& v) { return CutPad(k, 24) + ": " + v + "\n"; };
        std::string list = key("IN_BATIM", (root_ / "Bathymetry.dat").string()) +
                           key("IN_TIDES", (root_ / "Tides.dat").string());
        for (const auto& [k, file] : std::vector<std::pair<std::string, std::string>>{
                 {"IN_MODEL", "Model_"}, {"IN_DAD3D", "Hydrodynamic_"}, {"DOMAIN", "Geometry_"},
                 {"IN_TURB", "Turbulence_"}, {"BOT_DAT", "Bottom_"}, {"SURF_DAT", "Surface_"},
                 {"DISPQUAL", "WaterProperties_"}})
            list += key(k, base + "data\\" + file + n + ".dat");
        const std::string res = base + "res\\";
        list += key("ROOT", res) + key("ROOT_SRT", res + "Run" + n + "\\");
        fs::create_directories(root_ / "res" / ("Run" + n));
        if (r.Father) {
            const std::string f = std::to_string(r.Father);
            list += key("IN_CNDI", res + "FinalHydrodynamic_" + f + ".hyf") +
                    key("BOT_INI", res + "FinalBottom_" + f + ".hdf") +
                    key("EUL_INI", res + "FinalWaterProperty_" + f + ".hdf");
            if (r.Closure) list += key("TURB_INI", res + "FinalTurbulence_" + f + ".fin");
        }
        // The files of the options given.
        const std::pair<const std::string*, std::vector<std::pair<std::string, std::string>>> named[] = {
            {&r.Discharges, {{"DISCHARG", base + "data\\Discharges_" + n + ".dat"}}},
            {&r.Particles,
             {{"PARTIC_DATA", base + "data\\Particles_" + n + ".dat"},
              {"PARTIC_HDF", res + "TransientParticles_" + n + ".hdf"},
              {"PARTIC_FIN", res + "FinalParticles_" + n + ".fin"}}},
            {&r.WaterQuality, {{"WQDATA", base + "data\\WaterQuality_" + n + ".dat"}}}};
        for (const auto& [text, keys] : named) {
            if (text->empty()) continue;
            WriteFile(Data(keys.front().second.substr(keys.front().second.rfind('\\') + 1)), *text);
            for (const auto& [k, v] : keys) list += key(k, v);
        }
        if (r.Closure) {
            WriteFile(Data("gotmturb_" + n + ".inp"), *r.Closure);
            list += key("TURB_GOTM", base + "data\\gotmturb_" + n + ".inp");
        }
        list += key("OUT_FIN", res + "FinalHydrodynamic_" + n + ".hyf") +
                key("EUL_FIN", res + "FinalWaterProperty_" + n + ".hdf") +
                key("BOT_FIN", res + "FinalBottom_" + n + ".hdf") +
                key("SURF_HDF", res + "TransientSurface_" + n + ".hdf") +
                key("OUT_DESF", res + "TransientHydrodynamics_" + n + ".hdf") +
                key("BOT_HDF", res + "TransientBottom_" + n + ".hdf") +
                key("EUL_HDF", res + "TransientWaterProperties_" + n + ".hdf") +
                key("TURB_HDF", res + "TransientTurbulence_" + n + ".hdf") +
                key("TURB_FIN", res + "FinalTurbulence_" + n + ".fin");
        WriteFile(Data("Nomfich_" + n + ".dat"), list);
    }

    // The HDF5 result file of run n.
    fs::path Results5(int n) const { return Res("TransientHydrodynamics_" + std::to_string(n) + ".hdf5"); }
    fs::path Results4(int n) const { return Res("TransientHydrodynamics_" + std::to_string(n) + ".hdf"); }

private:
    fs::path root_;
};

// The data sets of an HDF4 result file named stem_<n> (an instant of one
// result), by n.
inline std::map<int, hdf4::DataSet> Instants4(const fs::path& file, const std::string& stem) {
    std::map<int, hdf4::DataSet> instants;
    hdf4::File f(file.string());
    for (int32 n = 0; n < f.DataSetCount(); ++n) {
        hdf4::DataSet d = f.DataSetAt(n);
        const std::string prefix = stem + "_";
        if (d.Name.rfind(prefix, 0) == 0 && d.Name.find_first_not_of("0123456789", prefix.size()) == std::string::npos)
            instants[std::stoi(d.Name.substr(prefix.size()))] = std::move(d);
    }
    return instants;
}

// Lines of a text without the blank ones at its end.
inline std::vector<std::string> Trimmed(std::vector<std::string> lines) {
    while (!lines.empty() && lines.back().find_first_not_of(' ') == std::string::npos) lines.pop_back();
    return lines;
}

// How many times `what` is in a text.
inline std::size_t Occurrences(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// What the model program did: its exit code and its console.
struct ProgramRun {
    int ExitCode = -1;
    std::string Console;
    std::vector<std::string> Lines() const { return SplitLines(Console); }
    std::string LastLine() const {
        const auto lines = Trimmed(Lines());
        return lines.empty() ? std::string() : lines.back();
    }
};

// Runs a program in a directory, as the batch runner starts it; the console
// (standard output and error) is kept in "console.txt" there.
inline ProgramRun RunIn(const fs::path& dir, const std::string& program, const std::string& arguments = {}) {
    ProgramRun run;
    const std::string code = CommandOutput("cd '" + dir.string() + "' && '" + program + "' " + arguments +
                                           " > console.txt 2>&1 </dev/null; echo $?");
    run.ExitCode = code.empty() ? -1 : std::stoi(code);
    run.Console = ReadFile(dir / "console.txt");
    return run;
}

// Runs the model program on run n of the simulation, as the batch file does.
inline ProgramRun RunModel(const Simulation& s, int n) {
    fs::copy_file(s.Data("Nomfich_" + std::to_string(n) + ".dat"), s.Exe() / "nomfich.dat",
                  fs::copy_options::overwrite_existing);
    return RunIn(s.Exe(), TIDRA_MODEL_PROGRAM);
}

// ---------------------------------------------------------------------------
// A study changed as a user changes it, then run to its stop.

// Replaces the first `from` of a file by `to`; the text must be there.
inline void Replace(const fs::path& file, const std::string& from, const std::string& to) {
    std::string text = ReadFile(file);
    const auto at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from << " not in " << file;
    text.replace(at, from.size(), to);
    WriteFile(file, text);
}

inline void Append(const fs::path& file, const std::string& text) { WriteFile(file, ReadFile(file) + text); }

// A line of the file-name list.
inline std::string Key(const std::string& key, const std::string& value) {
    return CutPad(key, 24) + ": " + value + "\n";
}

// A discharge at a water cell fed by a series file of flows (column 2).
inline void AddDischarge(const Simulation& s) {
    Replace(s.Data("Model_1.dat"), "TURBULENCE : 1\n", "TURBULENCE : 1\nDISCHARGES : 1\n");
    Append(s.Data("Hydrodynamic_1.dat"), "WATER_DISCHARGES : 1\n");
    Append(s.Data("Nomfich_1.dat"), Key("DISCHARG", "..\\data\\Discharges_1.dat"));
    WriteFile(s.Data("Discharges_1.dat"), "<begindischarge>\nNAME : River\nI_CELL : 3\nJ_CELL : 3\nK_CELL : 1\n"
                                          "DATA_BASE_FILE : ..\\data\\River.srw\nFLOW_COLUMN : 2\n<enddischarge>\n");
    WriteFile(s.Data("River.srw"), "TIME_UNITS : SECONDS\nSERIE_INITIAL_DATA : 2000 1 1 0 0 0\n<BeginTimeSerie>\n"
                                   "0 10\n1800 20\n3600 15\n7200 15\n<EndTimeSerie>\n");
}

// Three particles let go at once in the middle of the basin.
inline void AddParticles(const Simulation& s) {
    Replace(s.Data("Model_1.dat"), "TURBULENCE : 1\n", "TURBULENCE : 1\nLAGRANGEANE : 1\n");
    Append(s.Data("Nomfich_1.dat"), Key("PARTIC_DATA", "..\\data\\Particles_1.dat") +
                                        Key("PARTIC_HDF", "..\\res\\TransientParticles_1.hdf") +
                                        Key("PARTIC_FIN", "..\\res\\FinalParticles_1.fin"));
    WriteFile(s.Data("Particles_1.dat"),
              "DT_PARTIC : 60\nOUTPUT_TIME : 0 600\n<BeginOrigin>\nORIGIN_NAME : outfall\nEMISSION_SPATIAL : Point\n"
              "EMISSION_TEMPORAL : Instantaneous\nPOINT_VOLUME : 30\nNBR_PARTIC : 3\nPOSITION_CELLS : 3.5 4.5\n"
              "DEPTH_METERS : 2\nMOVEMENT : SullivanAllen\nVARVELHX : 0.2\nVARVELH : 0.05\nTURB_V : Constant\n"
              "<EndOrigin>\n");
}

// Runs the model program on run n as RunModel does. A stop during the
// construction leaves the instances it cut short (still write-locked, so no
// kill runs on them) to the end of the process, which follows at once: the
// leak checker of a sanitizer build is told not to count them.
// The model program started in exe on the file-name list there, so; the
// environment given (NAME=value ...) is set for it too.
inline ProgramRun RunStoppingIn(const fs::path& exe, const std::string& environment = {}) {
    ProgramRun run;
    const std::string code = CommandOutput("cd '" + exe.string() +
                                           "' && ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" " +
                                           (environment.empty() ? std::string() : environment + " ") + "'" +
                                           TIDRA_MODEL_PROGRAM + "' > console.txt 2>&1 </dev/null; echo $?");
    run.ExitCode = code.empty() ? -1 : std::stoi(code);
    run.Console = ReadFile(exe / "console.txt");
    return run;
}
inline ProgramRun RunStopping(const Simulation& s, int n) {
    fs::copy_file(s.Data("Nomfich_" + std::to_string(n) + ".dat"), s.Exe() / "nomfich.dat",
                  fs::copy_options::overwrite_existing);
    return RunStoppingIn(s.Exe());
}

// The console's line of a stop reported in the message log.
inline const std::string Fatal = "Program stop anormaly. See Log file.";

// Where a stop names the list that named the file: ", named by KEY in
// <exe>/nomfich.dat".
inline std::string Named(const std::string& exe, const std::string& key) {
    return ", named by " + key + " in " + exe + "/nomfich.dat";
}

// HDF5 results read straight through the library.
struct Field {
    std::vector<hsize_t> Dims;
    std::vector<float> Values;
    float Minimum = 0.0f, Maximum = 0.0f;
    std::string Units;
};

class Results5 {
public:
    explicit Results5(const fs::path& file) { file_ = H5Fopen(file.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT); }
    ~Results5() {
        if (file_ >= 0) H5Fclose(file_);
    }
    Results5(const Results5&) = delete;
    Results5& operator=(const Results5&) = delete;
    bool Open() const { return file_ >= 0; }

    // The number of members of a group (instants of a result).
    int Count(const std::string& group) const {
        H5G_info_t info{};
        if (file_ < 0 || H5Gget_info_by_name(file_, group.c_str(), &info, H5P_DEFAULT) < 0) return -1;
        return static_cast<int>(info.nlinks);
    }
    bool Exists(const std::string& path) const { return file_ >= 0 && H5Lexists(file_, path.c_str(), H5P_DEFAULT) > 0; }

    // The data set of instant n (from 1) of a result group, "Waterlevel" in
    // "/Results/Waterlevel/Waterlevel_00001".
    Field Instant(const std::string& group, const std::string& stem, int n) const {
        char number[8];
        std::snprintf(number, sizeof number, "%05d", n);
        return Read(group + "/" + stem + "_" + number);
    }

    Field Read(const std::string& path) const {
        Field f;
        if (!Exists(path)) {
            ADD_FAILURE() << "no data set " << path;
            return f;
        }
        hid_t set = H5Dopen2(file_, path.c_str(), H5P_DEFAULT);
        hid_t space = H5Dget_space(set);
        f.Dims.resize(static_cast<std::size_t>(H5Sget_simple_extent_ndims(space)));
        H5Sget_simple_extent_dims(space, f.Dims.data(), nullptr);
        std::size_t count = 1;
        for (hsize_t d : f.Dims) count *= static_cast<std::size_t>(d);
        f.Values.resize(count);
        H5Dread(set, H5T_NATIVE_FLOAT, H5S_ALL, H5S_ALL, H5P_DEFAULT, f.Values.data());
        H5Sclose(space);
        for (const auto& [name, target] : {std::pair{"Minimum", &f.Minimum}, std::pair{"Maximum", &f.Maximum}})
            if (H5Aexists(set, name) > 0) {
                hid_t a = H5Aopen(set, name, H5P_DEFAULT);
                H5Aread(a, H5T_NATIVE_FLOAT, target);
                H5Aclose(a);
            }
        if (H5Aexists(set, "Units") > 0) {
            hid_t a = H5Aopen(set, "Units", H5P_DEFAULT);
            hid_t type = H5Aget_type(a);
            std::string text(H5Tget_size(type), ' ');
            H5Aread(a, type, text.data());
            H5Tclose(type);
            H5Aclose(a);
            f.Units = TrimRight(text);
        }
        H5Dclose(set);
        return f;
    }

private:
    hid_t file_ = -1;
};

}  // namespace tidra::test
