#!/usr/bin/env python3
"""The example study of examples/estuary, run and plotted as the README says,
with runs of 20 minutes.

Usage: example_study.py TIDRA_MODEL

Runs scripts/run-example.sh on the built tidra_model in a temporary folder,
then scripts/plot-example.py on the study it printed: both end with 0, and the
plot script leaves the two PNG pictures it names. The HDF5 results are then
opened with xr.open_dataset: each run wrote its water levels and particles
every 600 s; the child run starts where its father ended, with its particles
(a run that took none over would have let go only the outfall's first ten),
and the outfall's coliforms are in the water.
"""

import os
import shutil
import subprocess
import sys
import tempfile

import numpy as np
import xarray as xr

REPO = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
MINUTES = 20
FILL = -9.0e15
PNG = b"\x89PNG\r\n\x1a\n"


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def open_group(path, group):
    return xr.open_dataset(path, group=group, engine="h5netcdf", phony_dims="sort")


def fields(path, group):
    with open_group(path, group) as ds:
        return [ds[name].load() for name in sorted(ds.data_vars)]


def times(path):
    return [np.datetime64("%04d-%02d-%02dT%02d:%02d:%02d" % tuple(int(v) for v in t.values))
            for t in fields(path, "/Time")]


def run(command, **kwargs):
    done = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          text=True, **kwargs)
    check(done.returncode == 0, "%s ended with %d:\n%s" % (" ".join(command), done.returncode, done.stdout))
    return done.stdout


def main():
    program = os.path.abspath(sys.argv[1])
    folder = tempfile.mkdtemp(prefix="tidra-example-")
    try:
        out = run(["bash", os.path.join(REPO, "scripts", "run-example.sh"), "--model", program,
                   "--minutes", str(MINUTES), folder])
        study = os.path.join(folder, "estuary")
        check("The study and its results: %s\n" % study in out, "run-example.sh printed:\n" + out)

        out = run(["/usr/bin/python3", os.path.join(REPO, "scripts", "plot-example.py"), study])
        pictures = out.split()
        check([os.path.basename(p) for p in pictures] == ["waterlevel.png", "surface-tracer.png"],
              "plot-example.py printed:\n" + out)
        for picture in pictures:
            with open(picture, "rb") as f:
                head = f.read(24)
            width, height = int.from_bytes(head[16:20], "big"), int.from_bytes(head[20:24], "big")
            check(head.startswith(PNG) and width >= 400 and height >= 300,
                  "%s is no picture (%r)" % (picture, head))

        res = os.path.join(study, "res")
        hydro = [os.path.join(res, "TransientHydrodynamics_%d.hdf5" % n) for n in (1, 2)]
        particles = [os.path.join(res, "TransientParticle_%d.hdf5" % n) for n in (1, 2)]
        # Results every 600 s: each run wrote three instants, and the child's
        # follow its father's.
        for path in hydro + particles:
            check(len(times(path)) == MINUTES // 10 + 1, "%s holds the instants %s" % (path, times(path)))
        for files in (hydro, particles):
            first, second = times(files[0]), times(files[1])
            check(first[-1] < second[0] <= first[-1] + np.timedelta64(60, "s"),
                  "run 2 starts at %s, run 1 ends at %s" % (second[0], first[-1]))

        # The water level goes on from the father's: half a minute later, it
        # moved by millimetres in each water cell.
        before, after = fields(hydro[0], "/Results/Waterlevel")[-1], fields(hydro[1], "/Results/Waterlevel")[0]
        water = before.values > FILL
        check(bool((water == (after.values > FILL)).all()), "the water cells changed")
        jump = float(np.abs(after.values[water] - before.values[water]).max())
        check(jump < 0.02, "the level jumped by %g m from run 1 to run 2" % jump)

        # The child takes its father's particles over: as many particles, a
        # minute further on.
        for group in ("X Pos", "Y Pos"):
            before = fields(particles[0], "/Results/Outfall/" + group)[-1].values
            after = fields(particles[1], "/Results/Outfall/" + group)[0].values
            check(before.shape == after.shape and before.size == 30,
                  "%s: %d particles at the end of run 1, %d at the start of run 2" % (group, before.size, after.size))
            moved = float(np.abs(after - before).max())
            check(moved < 100.0, "%s: a particle moved by %g m in a minute" % (group, moved))

        # The coliforms of the particles on the grid: in a few water cells, no
        # land cell.
        last = fields(particles[1], "/Results/Group_1/Data_3D/fecal coliforms")[-1]
        with open_group(particles[1], "/Grid") as grid:
            wet = grid["WaterPoints3D"].values == 1
        check(wet.shape == last.shape, "the water points have the shape %s" % (wet.shape,))
        values = last.values
        check(bool((values[~wet] <= FILL).all()), "a land cell holds coliforms")
        check(bool((values[wet] > 0).any()) and bool((values[wet] >= 0).all()),
              "coliforms from %g to %g" % (values[wet].min(), values[wet].max()))
        print("the example ran for 2 x %d minutes and was plotted; %d cells hold coliforms, up to %.0f %s" % (
            MINUTES, int((values[wet] > 0).sum()), float(values[wet].max()), str(last.attrs["Units"]).strip()))
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
