#!/usr/bin/python3
"""Plots the results of the example study that scripts/run-example.sh ran.

Usage: /usr/bin/python3 scripts/plot-example.py STUDY [FOLDER]

STUDY is the study folder that run-example.sh printed (the one holding "res").
Opens the HDF5 result files with xarray and saves two PNG pictures in FOLDER
(default: STUDY), printing their paths:
  waterlevel.png       the water level at one cell over both runs;
  surface-tracer.png   the outfall's coliforms in the surface layer at the last
                       instant of the child run, from the particle results.

Each result of an HDF5 file is a group (/Results/Waterlevel) of one data set
per output instant (Waterlevel_00001, ...), their dates in /Time (Time_00001,
... : year, month, day, hour, minute, second). The data sets have no dimension
scales, so xarray opens a group with the h5netcdf engine and phony_dims="sort";
a 2-D field has the dimensions (column, row), a 3-D one (layer, column, row),
layer 1 at the bottom. Land and dry cells hold -9.9e15.
"""

import os
import sys

import matplotlib

matplotlib.use("Agg")  # no display needed
import matplotlib.colors as colors  # noqa: E402
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402
import xarray as xr  # noqa: E402

# The cell whose water level is plotted (row, column), in the channel halfway up the estuary.
POINT = (10, 20)
FILL = -9.0e15  # values at or below it are the fill value of land and dry cells


def open_group(path, group):
    """One group of an HDF5 result file, as an xarray Dataset."""
    return xr.open_dataset(path, group=group, engine="h5netcdf", phony_dims="sort")


def times(path):
    """The dates of the output instants of a result file."""
    with open_group(path, "/Time") as ds:
        return np.array([np.datetime64("%04d-%02d-%02dT%02d:%02d:%02d" % tuple(int(v) for v in ds[name].values))
                         for name in sorted(ds.data_vars)])


def instants(path, group, dims):
    """The data sets of a result group stacked along time, with named
    dimensions numbered from 1, the fill value as NaN."""
    with open_group(path, group) as ds:
        names = sorted(ds.data_vars)
        fields = [ds[name].rename(dict(zip(ds[name].dims, dims))) for name in names]
        field = xr.concat(fields, dim="time").load()
    field = field.assign_coords(time=times(path)[:len(names)],
                                **{d: np.arange(1, field.sizes[d] + 1) for d in dims})
    return field.where(field > FILL)


def plot_level(results, out):
    row, column = POINT
    levels = []
    for n, path in results:
        level = instants(path, "/Results/Waterlevel", ("column", "row")).sel(row=row, column=column)
        levels.append((n, level))
    fig, ax = plt.subplots(figsize=(9, 4))
    for n, level in levels:
        ax.plot(level.time, level, marker=".", label="run %d" % n)
    ax.set_xlabel("time")
    ax.set_ylabel("water level (m)")
    ax.set_title("Water level at row %d, column %d" % (row, column))
    ax.grid(True, alpha=0.3)
    ax.legend()
    fig.autofmt_xdate()
    fig.tight_layout()
    path = os.path.join(out, "waterlevel.png")
    fig.savefig(path, dpi=100)
    plt.close(fig)
    return path


def plot_surface_tracer(particles, out):
    group = "/Results/Group_1/Data_3D/fecal coliforms"
    tracer = instants(particles, group, ("layer", "column", "row"))
    last = tracer.isel(time=-1)
    surface = last.isel(layer=-1)  # the top layer
    with open_group(particles, "/Grid") as grid:
        # The cell corners in km, (column, row) as the fields.
        x = grid["ConnectionX"].values / 1000.0
        y = grid["ConnectionY"].values / 1000.0
        water = grid["WaterPoints3D"].values[-1] == 1
    fig, ax = plt.subplots(figsize=(9, 6))
    ax.set_facecolor("tan")  # land
    values = np.ma.masked_where(~water | ~(surface.values > 0), surface.values)
    sea = np.ma.masked_where(~water, np.zeros_like(surface.values))
    ax.pcolormesh(x, y, sea, cmap=colors.ListedColormap(["lightsteelblue"]), shading="flat")
    if values.count():
        mesh = ax.pcolormesh(x, y, values, cmap="viridis", shading="flat",
                             norm=colors.LogNorm(vmin=max(values.min(), values.max() * 1e-6), vmax=values.max()))
        fig.colorbar(mesh, ax=ax, label="fecal coliforms (%s)" % tracer.attrs.get("Units", "").strip())
    row, column = POINT
    ax.plot((x[column - 1, row - 1] + x[column, row]) / 2, (y[column - 1, row - 1] + y[column, row]) / 2, "r+",
            markersize=12, label="water-level cell")
    ax.set_aspect("equal")
    ax.set_xlabel("x (km)")
    ax.set_ylabel("y (km)")
    ax.set_title("Surface layer, %s" % np.datetime_as_string(last.time.values, unit="m").replace("T", " "))
    ax.legend(loc="lower right")
    fig.tight_layout()
    path = os.path.join(out, "surface-tracer.png")
    fig.savefig(path, dpi=100)
    plt.close(fig)
    return path


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__.split("\n\n")[1])
    study = os.path.abspath(sys.argv[1])
    out = os.path.abspath(sys.argv[2]) if len(sys.argv) == 3 else study
    res = os.path.join(study, "res")
    results = [(n, os.path.join(res, "TransientHydrodynamics_%d.hdf5" % n)) for n in (1, 2)]
    results = [(n, p) for n, p in results if os.path.exists(p)]
    particles = os.path.join(res, "TransientParticle_%d.hdf5" % (results[-1][0] if results else 1))
    if not results or not os.path.exists(particles):
        sys.exit("plot-example.py: no HDF5 results in %s; run scripts/run-example.sh first" % res)
    os.makedirs(out, exist_ok=True)
    print(plot_level(results, out))
    print(plot_surface_tracer(particles, out))


if __name__ == "__main__":
    main()
