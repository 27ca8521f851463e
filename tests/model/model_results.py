#!/usr/bin/env python3
"""The HDF5 results of a model run, opened with xarray as a user opens them.

Usage: model_results.py TIDRA_MODEL

Writes a small study (a basin of 8 x 12 cells open to the east, a tide, two
layers, results every 600 s for an hour, five particles let go at one point)
in a temporary folder, runs the model program there as a batch file does, then
opens the hydrodynamic, the water-property and the particle HDF5 result files with
xr.open_dataset, a group at a time (engine "h5netcdf" with phony_dims="sort":
the data sets have no dimension scales).

The water level has a data set per instant the options ask for, each with the
grid's shape, the units "m", and "Minimum" and "Maximum" attributes equal to
the extremes of the values written besides the fill value; land cells hold the fill value and water
cells finite levels that move. The salinity, in the
HDF5 twin of the water properties' HDF4 file, has a data set per instant on
the grid of two layers, with the water levels' dates; land holds the fill
value and the water about the 35 psu it started with. The particle positions have a list per instant
of the particle file, one value a particle, with the same attributes; the
particles start in the cell they were let go in and stay in the water.
"""

import os
import shutil
import subprocess
import sys
import tempfile

import numpy as np
import xarray as xr

ROWS, COLUMNS = 8, 12
CELL = 1000.0                # m, both ways
FILL = np.float32(-9.9e15)
ORIGIN = (4, 6)              # the particles' cell: row, column
PARTICLES = 5
LAYERS = 2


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
        f.write("<BeginXX>\n" + "\n".join(str(CELL * j) for j in range(COLUMNS + 1)) + "\n<EndXX>\n")
        f.write("<BeginYY>\n" + "\n".join(str(CELL * i) for i in range(ROWS + 1)) + "\n<EndYY>\n")
    with open(os.path.join(root, "Tides.dat"), "w") as f:
        f.write("<begingauge>\nNAME : Mouth\nLATITUDE : 38 30 0\nLONGITUDE : -9 -15 0\nGRID_I : 4\n"
                "GRID_J : %d\nREF_LEVEL : 0\nTIME_REF : 0\nM2 : 0.5 0.0\n<endgauge>\n" % COLUMNS)
    files = {
        "Model_1.dat": " Model data file. DO NOT EDIT\nSTART : 2000 1 1 0 0 0\nEND : 2000 1 1 1 0 0\nDT : 60\n"
                       "HYDRODYNAMIC : 1\nBOTTOM : 1\nSURFACE : 1\nGEOMETRY : 1\nWATERPROPERTIES : 1\n"
                       "TURBULENCE : 1\nLAGRANGEANE : 1\n",
        "Hydrodynamic_1.dat": "TIDE : 1\nOUTPUT_TIME : 0 600\n",
        "Geometry_1.dat": "MINIMUMDEPTH : 0.1\n<begindomain>\nID : 1\nTYPE : SIGMA\nLAYERS : 2\n"
                          "LAYERTHICKNESS : 0.5 0.5\nDOMAINDEPTH : -99\n<enddomain>\n",
        "Turbulence_1.dat": "VISCOSITY_V : 0.0010\nVISCOSITY_H : 100.0000\n",
        "Bottom_1.dat": "RUGOSITY : 0.0025\n",
        "Surface_1.dat": "ATM_PRESSURE : 1.0000\n",
        # Temperature and salinity carried by the flow, written every 600 s.
        "WaterProperties_1.dat": "REFERENCE_DENSITY : 1027.00\n" + "".join(
            "<beginproperty>\nNAME : %s\nUNITS : %s\nDEFAULTVALUE : %s\nADVECTION_DIFFUSION : 1\n"
            "OUTPUT_TIME : 0 600\n<endproperty>\n" % p for p in (("temperature", "C", "15"), ("salinity", "psu", "35"))),
        # Five particles let go at once in the middle of the cell of row 4,
        # column 6, 1 m deep: POSITION_CELLS takes the column first, and
        # counts cells from 0 at the grid's corner (column j spans j-1 to j).
        "Lagrangian_1.dat": "OUTPUT_TIME : 0 600\n<BeginOrigin>\nORIGIN_NAME : Outfall\nEMISSION_SPATIAL : Point\n"
                            "EMISSION_TEMPORAL : Instantaneous\nPOINT_VOLUME : 50\nNBR_PARTIC : %d\n"
                            "POSITION_CELLS : %g %g\nDEPTH_METERS : 1\nMOVEMENT : NotRandom\n<EndOrigin>\n" % (
                                PARTICLES, ORIGIN[1] - 0.5, ORIGIN[0] - 0.5),
    }
    for name, text in files.items():
        with open(os.path.join(root, "data", name), "w") as f:
            f.write(text)
    keys = [("IN_BATIM", os.path.join(root, "Bathymetry.dat")), ("IN_TIDES", os.path.join(root, "Tides.dat")),
            ("IN_MODEL", "..\\data\\Model_1.dat"), ("IN_DAD3D", "..\\data\\Hydrodynamic_1.dat"),
            ("DOMAIN", "..\\data\\Geometry_1.dat"), ("IN_TURB", "..\\data\\Turbulence_1.dat"),
            ("BOT_DAT", "..\\data\\Bottom_1.dat"), ("SURF_DAT", "..\\data\\Surface_1.dat"),
            ("DISPQUAL", "..\\data\\WaterProperties_1.dat"), ("PARTIC_DATA", "..\\data\\Lagrangian_1.dat"),
            ("ROOT", "..\\res\\"), ("ROOT_SRT", "..\\res\\Run1\\"),
            ("OUT_FIN", "..\\res\\FinalHydrodynamic_1.hyf"), ("EUL_FIN", "..\\res\\FinalWaterProperty_1.hdf"),
            ("BOT_FIN", "..\\res\\FinalBottom_1.hdf"), ("EUL_HDF", "..\\res\\TransientWaterProperties_1.hdf"),
            ("SURF_HDF", "..\\res\\TransientSurface_1.hdf"), ("OUT_DESF", "..\\res\\TransientHydrodynamics_1.hdf"),
            ("BOT_HDF", "..\\res\\TransientBottom_1.hdf"), ("PARTIC_HDF", "..\\res\\TransientParticle_1.hdf"),
            ("PARTIC_FIN", "..\\res\\FinalLagrangian_1.ptf")]
    os.makedirs(os.path.join(root, "res", "Run1"))
    with open(os.path.join(root, "data", "Nomfich_1.dat"), "w") as f:
        f.writelines("%-24s: %s\n" % key for key in keys)


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def open_group(path, group):
    """One group of an HDF5 result file: its data sets are the variables."""
    return xr.open_dataset(path, group=group, engine="h5netcdf", phony_dims="sort")


def text(value):
    return (value.decode() if isinstance(value, bytes) else str(value)).strip()


def instants(path, group, stem, count):
    """The data sets stem_00001 ... of a result group, checked to be the
    instants 1 to count in order, each with its units and extremes."""
    with open_group(path, group) as ds:
        names = sorted(ds.data_vars)
        check(names == ["%s_%05d" % (stem, n) for n in range(1, count + 1)], "%s holds %s" % (group, names))
        fields = []
        for name in names:
            data = ds[name].load()
            check(data.dtype == np.float32, "%s holds %s" % (name, data.dtype))
            # The extremes are those of the values written besides the fill value.
            computed = data.where(data != FILL)
            check(float(data.attrs["Minimum"]) == float(computed.min()),
                  "%s: Minimum %r, values down to %r" % (name, data.attrs["Minimum"], float(computed.min())))
            check(float(data.attrs["Maximum"]) == float(computed.max()),
                  "%s: Maximum %r, values up to %r" % (name, data.attrs["Maximum"], float(computed.max())))
            fields.append(data)
        return fields, [text(f.attrs["Units"]) for f in fields]


def times(path):
    with open_group(path, "/Time") as ds:
        return [np.datetime64("%04d-%02d-%02dT%02d:%02d:%02d" % tuple(int(v) for v in ds[name].values))
                for name in sorted(ds.data_vars)]


def check_levels(path):
    # An hour with results every 600 s: seven instants.
    fields, units = instants(path, "/Results/Waterlevel", "Waterlevel", 7)
    check(units == ["m"] * 7, "water-level units %s" % units)
    for field in fields:
        # HDF5 keeps the first index of the model (the row) fastest.
        check(field.shape == (COLUMNS, ROWS), "a water level has the shape %s" % (field.shape,))
    level = xr.concat([f.rename(dict(zip(f.dims, ("column", "row")))) for f in fields], dim="time")
    level = level.assign_coords(time=times(path), column=np.arange(1, COLUMNS + 1), row=np.arange(1, ROWS + 1))
    level = level.where(level != FILL)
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
    return level.sizes["time"], float(water.min()), float(water.max())


def check_salinity(path, hydrodynamic):
    """The water properties' HDF5 twin opened as the hydrodynamic file is: the
    salinity of every instant on the grid of two layers, its dates those of
    the hydrodynamic results."""
    fields, units = instants(path, "/Results/salinity", "salinity", 7)
    check(units == ["psu"] * 7, "salinity units %s" % units)
    check(times(path) == times(hydrodynamic), "the salinity's dates are not the water levels'")
    for field in fields:
        check(field.shape == (LAYERS, COLUMNS, ROWS), "a salinity field has the shape %s" % (field.shape,))
    salinity = fields[-1].rename(dict(zip(fields[-1].dims, ("layer", "column", "row"))))
    salinity = salinity.assign_coords(column=np.arange(1, COLUMNS + 1), row=np.arange(1, ROWS + 1))
    salinity = salinity.where(salinity > -9e15)
    land = (salinity.row == 1) | (salinity.row == ROWS) | (salinity.column == 1)
    check(bool(salinity.where(land).isnull().all()), "a land cell holds a salinity")
    water = salinity.where(~land, drop=True)
    check(bool((abs(water - 35) < 1).all()), "the salinity of the water is not near 35: %s" % water.values)
    return len(fields), float(water.min()), float(water.max())


def check_particles(path):
    count = len(times(path))
    check(count >= 6, "the particle file holds %d instants" % count)
    positions = {}
    for group, stem in (("X Pos", "X Position"), ("Y Pos", "Y Position"), ("Z Pos", "Z Position")):
        fields, units = instants(path, "/Results/Outfall/" + group, stem, count)
        check(units == ["m"] * count, "%s units %s" % (group, units))
        for field in fields:
            check(field.shape == (PARTICLES,), "%s lists %s" % (group, field.shape))
        positions[group] = np.stack([f.values for f in fields])
    x, y, z = positions["X Pos"], positions["Y Pos"], positions["Z Pos"]
    # Let go in the cell of the origin, and never out of the water.
    row, column = ORIGIN
    check(bool((np.floor(x[0] / CELL) + 1 == column).all() and (np.floor(y[0] / CELL) + 1 == row).all()),
          "the first positions (%s, %s) are not in row %d, column %d" % (x[0], y[0], row, column))
    water = (x > CELL) & (y > CELL) & (y < (ROWS - 1) * CELL) & (x < COLUMNS * CELL)
    check(bool(water.all()), "a particle left the water: %s, %s" % (x, y))
    check(bool((z > 0).all()), "a particle above the surface: %s" % z)
    return count, float(np.abs(x - x[0]).max())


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
        res = os.path.join(root, "res")
        count, low, high = check_levels(os.path.join(res, "TransientHydrodynamics_1.hdf5"))
        print("%d instants of %d x %d water levels; levels from %.4f to %.4f m" % (count, ROWS, COLUMNS, low, high))
        count, low, high = check_salinity(os.path.join(res, "TransientWaterProperties_1.hdf5"),
                                          os.path.join(res, "TransientHydrodynamics_1.hdf5"))
        print("%d instants of salinity on %d layers; from %.4f to %.4f psu" % (count, LAYERS, low, high))
        count, moved = check_particles(os.path.join(res, "TransientParticle_1.hdf5"))
        print("%d instants of %d particles, moved up to %.1f m along x" % (count, PARTICLES, moved))
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
