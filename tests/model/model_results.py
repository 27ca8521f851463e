#!/usr/bin/env python3
"""The HDF5 results of a model run, opened with the common Python tools.

Usage: model_results.py TIDRA_MODEL

Writes a small study (a basin of 8 x 12 cells open to the east, a tide, two
layers, results every 600 s for an hour) in a temporary folder, runs the
model program there as a batch file does, then opens the HDF5 result file
with h5py and reads the water level of every instant into an xarray
DataArray: the instants the options ask for, each with the grid's shape, the
units "m", and "Minimum" and "Maximum" attributes equal to the extremes of the
values written besides the fill value; land cells hold the fill value and
water cells finite levels that move.
"""

import os
import shutil
import subprocess
import sys
import tempfile

import h5py
import numpy as np
import xarray as xr

ROWS, COLUMNS = 8, 12
FILL = np.float32(-9.9e15)


def write_study(root):
    for sub in ("data", "exe", "res"):
        os.makedirs(os.path.join(root, sub))
    depths = []
    for i in range(1, ROWS + 1):
        for j in range(1, COLUMNS + 1):
            land = i in (1, ROWS) or j == 1
            depths.append("-99" if land else repr(5.0 + 0.25 * j))
    with open(os.path.join(root, "Bathymetry.dat"), "w") as f:
        f.write("Test bathymetry\n\nILB_IUB    : 1 %d\nJLB_JUB    : 1 %d\nCOORD_TIP  : 5\n" % (ROWS, COLUMNS))
        f.write("ORIGIN     : 0 0\nGRID_ANGLE : 0\nLATITUDE   : 38.5\nLONGITUDE  : -9.25\n\n")
        f.write("<BeginBathymetry>\n" + "\n".join(depths) + "\n<EndBathymetry>\n")
        f.write("<BeginXX>\n" + "\n".join(str(1000 * j) for j in range(COLUMNS + 1)) + "\n<EndXX>\n")
        f.write("<BeginYY>\n" + "\n".join(str(1000 * i) for i in range(ROWS + 1)) + "\n<EndYY>\n")
    with open(os.path.join(root, "Tides.dat"), "w") as f:
        f.write("<begingauge>\nNAME : Mouth\nLATITUDE : 38 30 0\nLONGITUDE : -9 -15 0\nGRID_I : 4\n"
                "GRID_J : %d\nREF_LEVEL : 0\nTIME_REF : 0\nM2 : 0.5 0.0\n<endgauge>\n" % COLUMNS)
    files = {
        "Model_1.dat": " Model data file. DO NOT EDIT\nSTART : 2000 1 1 0 0 0\nEND : 2000 1 1 1 0 0\nDT : 60\n"
                       "HYDRODYNAMIC : 1\nBOTTOM : 1\nSURFACE : 1\nGEOMETRY : 1\nWATERPROPERTIES : 1\n"
                       "TURBULENCE : 1\n",
        "Hydrodynamic_1.dat": "TIDE : 1\nOUTPUT_TIME : 0 600\n",
        "Geometry_1.dat": "MINIMUMDEPTH : 0.1\n<begindomain>\nID : 1\nTYPE : SIGMA\nLAYERS : 2\n"
                          "LAYERTHICKNESS : 0.5 0.5\nDOMAINDEPTH : -99\n<enddomain>\n",
        "Turbulence_1.dat": "VISCOSITY_V : 0.0010\nVISCOSITY_H : 100.0000\n",
        "Bottom_1.dat": "RUGOSITY : 0.0025\n",
        "Surface_1.dat": "ATM_PRESSURE : 1.0000\n",
        "WaterProperties_1.dat": "REFERENCE_DENSITY : 1027.00\n",
    }
    for name, text in files.items():
        with open(os.path.join(root, "data", name), "w") as f:
            f.write(text)
    keys = [("IN_BATIM", os.path.join(root, "Bathymetry.dat")), ("IN_TIDES", os.path.join(root, "Tides.dat")),
            ("IN_MODEL", "..\\data\\Model_1.dat"), ("IN_DAD3D", "..\\data\\Hydrodynamic_1.dat"),
            ("DOMAIN", "..\\data\\Geometry_1.dat"), ("IN_TURB", "..\\data\\Turbulence_1.dat"),
            ("BOT_DAT", "..\\data\\Bottom_1.dat"), ("SURF_DAT", "..\\data\\Surface_1.dat"),
            ("DISPQUAL", "..\\data\\WaterProperties_1.dat"), ("ROOT", "..\\res\\"), ("ROOT_SRT", "..\\res\\Run1\\"),
            ("OUT_FIN", "..\\res\\FinalHydrodynamic_1.hyf"), ("EUL_FIN", "..\\res\\FinalWaterProperty_1.hdf"),
            ("BOT_FIN", "..\\res\\FinalBottom_1.hdf"), ("EUL_HDF", "..\\res\\TransientWaterProperties_1.hdf"),
            ("SURF_HDF", "..\\res\\TransientSurface_1.hdf"), ("OUT_DESF", "..\\res\\TransientHydrodynamics_1.hdf"),
            ("BOT_HDF", "..\\res\\TransientBottom_1.hdf")]
    os.makedirs(os.path.join(root, "res", "Run1"))
    with open(os.path.join(root, "data", "Nomfich_1.dat"), "w") as f:
        f.writelines("%-24s: %s\n" % key for key in keys)


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def main():
    program = os.path.abspath(sys.argv[1])
    root = tempfile.mkdtemp(prefix="tidra-results-")
    try:
        write_study(root)
        exe = os.path.join(root, "exe")
        shutil.copy(os.path.join(root, "data", "Nomfich_1.dat"), os.path.join(exe, "nomfich.dat"))
        run = subprocess.run([program], cwd=exe, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, text=True)
        check(run.returncode == 0, "tidra_model ended with %d:\n%s" % (run.returncode, run.stdout))

        path = os.path.join(root, "res", "TransientHydrodynamics_1.hdf5")
        with h5py.File(path, "r") as f:
            group = f["/Results/Waterlevel"]
            names = sorted(group)
            # An hour with results every 600 s: seven instants.
            check(len(names) == 7, "instants: %s" % names)
            levels, times = [], []
            for n, name in enumerate(names, start=1):
                check(name == "Waterlevel_%05d" % n, "instant %d is named %s" % (n, name))
                data = group[name]
                # HDF5 keeps the first index of the model (the row) fastest.
                check(data.shape == (COLUMNS, ROWS), "%s has the shape %s" % (name, data.shape))
                check(data.dtype == np.float32, "%s holds %s" % (name, data.dtype))
                units = data.attrs["Units"]
                units = units.decode() if isinstance(units, bytes) else str(units)
                check(units.strip() == "m", "%s has the units %r" % (name, units))
                values = data[()]
                computed = values[values != FILL]
                check(np.float32(data.attrs["Minimum"]) == computed.min(),
                      "%s: Minimum %r, values down to %r" % (name, data.attrs["Minimum"], computed.min()))
                check(np.float32(data.attrs["Maximum"]) == computed.max(),
                      "%s: Maximum %r, values up to %r" % (name, data.attrs["Maximum"], computed.max()))
                levels.append(values)
                times.append(np.datetime64("%04d-%02d-%02dT%02d:%02d:%02d" % tuple(
                    int(v) for v in f["/Time/Time_%05d" % n][()])))

        level = xr.DataArray(np.stack(levels), dims=("time", "column", "row"),
                             coords={"time": times, "column": np.arange(1, COLUMNS + 1),
                                     "row": np.arange(1, ROWS + 1)},
                             attrs={"units": "m"}).where(lambda v: v != FILL)
        check(bool((np.diff(level.time.values) > np.timedelta64(0, "s")).all()), "times do not grow")
        # Land (the first and last rows and the first column) holds the fill
        # value at every instant; every water cell a finite level.
        land = (level.row == 1) | (level.row == ROWS) | (level.column == 1)
        check(bool(level.where(land).isnull().all()), "a land cell holds a level")
        water = level.where(~land, drop=True)
        check(bool(np.isfinite(water).all()), "a water cell has no finite level")
        # The tide moves the level.
        span = float(water.max("time").max() - water.min("time").min())
        check(span > 1e-3, "the level moved only by %g m" % span)
        print("%d instants of %d x %d water levels; levels from %.4f to %.4f m" % (
            level.sizes["time"], ROWS, COLUMNS, float(water.min()), float(water.max())))
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
