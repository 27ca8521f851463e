#!/usr/bin/env python3
"""The map of layers: which library may include which.

Every source file belongs to one library: the one whose pattern matches its
path most closely (the longest matching pattern wins, so "hdf/*TreeView.*"
takes the tree fillers out of "hdf/*"). A file may include the headers of its
own library and of the libraries it may use, directly or through them.
An #include "folder/File.h" that points anywhere else fails the check.

Usage: scripts/check-layers.py [ROOT]    (ROOT: the checkout, by default)
"""

import fnmatch
import os
import re
import sys

# Lowest layer first. Rows of libraries not built yet follow the order of
# building; the issue that builds one corrects its row.
# A header that a lower library calls through before the library that
# implements it exists (turbulence, surface, the hydrodynamic step and output)
# is a row of its own or belongs to its caller's row.
#
# library           files                                      may use
LAYERS = """
platform_files      platform/FileUnits.*,platform/ReadContext.*,platform/Services.*,platform/BasicTypes.h,platform/BatchRunner.*,platform/RunLock.*,platform/PendingFiles.*,platform/HeldFiles.* -
platform_windows    platform/*                                 platform_files
scripted_user       platform/ScriptedUser.*                    platform_windows
display             platform/display/*                         platform_windows
foundation          foundation/*                               platform_files

time                time/*                                     foundation
grid                grid/*                                     foundation
geometry            geometry/*                                 grid
hdf                 hdf/*                                      foundation
hdf_tree            hdf/*TreeView.*                            hdf platform_windows
statistic           hdf/Statistic*                             hdf geometry time

lud                 transport/LUD*                             foundation
hydrofile           hydrofile/*                                time grid geometry
tides               hydrofile/Toga*,hydrofile/Gauge*           time grid geometry
openboundary        hydrofile/OpenBoundary*                    tides
tidepreview         hydrofile/TidePreview*                     tides
boxfluxes           transport/BoxDif*                          time grid geometry hdf
bottom              bottom/*                                   boxfluxes statistic
model_data          model/*                                    hydrofile hdf
discharges          model/Discharge*                           time grid geometry
assimilation        model/Assimilation*                        time grid geometry hdf boxfluxes
turbulence_seam     turbulence/Turbulence.h                    time grid
surface_seam        surface/Surface.h                          time grid
hydro_state         hydrodynamics/*,hydrodynamics/HydrodynamicStep.h,hydrodynamics/HydrodynamicOutput.h model_data bottom lud discharges assimilation turbulence_seam surface_seam openboundary tidepreview statistic
hydro_step          hydrodynamics/*Step*                       hydro_state
hydro_output        hydrodynamics/*Output*                     hydro_step
transport           transport/AdvectionDiffusion*              geometry
settling            transport/FreeVerticalMovement*            hydro_state bottom
surface             surface/*                                  transport settling
quality             surface/WaterQuality*,surface/SedimentQuality*,surface/Interface* lud geometry
turbulence          turbulence/*                               surface
waterproperties     waterproperties/*,waterproperties/WaterPropertiesProcesses.h hydro_output turbulence quality
waterproperties_processes waterproperties/*Processes*            waterproperties
particles           particles/*                                waterproperties
soil                sediments/soil/*                           boxfluxes
sediment_hydrodynamics sediments/*                            soil
sediment_properties sediments/properties/*                     sediment_hydrodynamics transport quality
model_driver        model/ModelDriver*                         particles sediment_properties
model_program       model/ModelProgram*                        model_driver

editors             editors/*                                  platform_windows model_data hydrofile hydro_state particles
browser             browser/*                                  hdf_tree editors
app                 app/*                                      browser model_driver display
"""

# Folders that hold no library: tests may include anything, and what the
# build writes is not checked.
SKIPPED = {"tests", "bench", "fuzz", "build", "resources", "scripts", "cmake", ".git", ".ci"}
SOURCE = re.compile(r".*\.(h|hpp|cpp|cc|inc)$")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def read_layers(text):
    libraries = {}
    for line in text.strip().splitlines():
        if not line.strip():
            continue
        name, patterns, *uses = line.split()
        libraries[name] = (patterns.split(","), [u for u in uses if u != "-"])
    for name, (_, uses) in libraries.items():
        for used in uses:
            if used not in libraries:
                sys.exit(f"check-layers: {name} uses {used}, which has no row")
    return libraries


def reachable(libraries):
    """Each library with every library it may use, directly or not; fails on a cycle."""
    closure = {}

    def walk(name, path):
        if name in path:
            sys.exit("check-layers: the map has a cycle: " + " -> ".join(path + [name]))
        if name not in closure:
            found = set()
            for used in libraries[name][1]:
                found |= {used} | walk(used, path + [name])
            closure[name] = found
        return closure[name]

    for name in libraries:
        walk(name, [])
    return closure


def library_of(path, libraries):
    best, best_length = None, -1
    for name, (patterns, _) in libraries.items():
        for pattern in patterns:
            if fnmatch.fnmatchcase(path, pattern) and len(pattern) > best_length:
                best, best_length = name, len(pattern)
    return best


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    libraries = read_layers(LAYERS)
    may_use = reachable(libraries)
    problems = []
    checked = 0
    for folder, dirs, files in os.walk(root):
        rel_folder = os.path.relpath(folder, root)
        if rel_folder == ".":
            dirs[:] = [d for d in dirs if d not in SKIPPED and not d.startswith("build")]
            continue
        for file in sorted(files):
            if not SOURCE.match(file):
                continue
            path = os.path.join(rel_folder, file).replace(os.sep, "/")
            owner = library_of(path, libraries)
            if owner is None:
                problems.append(f"{path}: belongs to no library of the map in scripts/check-layers.py")
                continue
            checked += 1
            with open(os.path.join(folder, file), encoding="latin-1") as source:
                for number, line in enumerate(source, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    included = match.group(1)
                    if "/" not in included:
                        included = os.path.dirname(path) + "/" + included
                    target = library_of(included, libraries)
                    if target is None or target == owner or target in may_use[owner]:
                        continue
                    problems.append(f'{path}:{number}: {owner} may not include "{match.group(1)}" ({target})')
    for problem in problems:
        print(problem)
    if problems:
        print(f"check-layers: {len(problems)} include(s) against the map of layers")
        return 1
    print(f"check-layers: the includes of {checked} files follow the map of {len(libraries)} libraries")
    return 0


if __name__ == "__main__":
    sys.exit(main())
