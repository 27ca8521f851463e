#!/usr/bin/env python3
"""Runs scripts/check-layers.py over small trees made in a temporary directory:
includes that follow the map pass, and each that points the wrong way fails
with its file, line and the library it reached.

Usage: check_layers_test.py path/to/check-layers.py
"""

import os
import subprocess
import sys
import tempfile

SCRIPT = sys.argv[1]

# (what the case shows, {file: text}, expected: None to pass, else a text of the failure)
CASES = [
    ("a model library over the file layer and foundation",
     {"grid/X.cpp": '#include "grid/X.h"\n#include "foundation/Text.h"\n#include "platform/FileUnits.h"\n',
      "grid/X.h": "#pragma once\n"},
     None),
    ("a model library including a window header",
     {"grid/X.cpp": '#include "foundation/Text.h"\n#include "platform/Window.h"\n'},
     'grid/X.cpp:2: grid may not include "platform/Window.h" (platform_windows)'),
    ("the HDF tree filler may use windows",
     {"hdf/HDF4TreeView.cpp": '#include "hdf/HDF5.h"\n#include "platform/Controls.h"\n'},
     None),
    ("the HDF library may not",
     {"hdf/HDF5.cpp": '#include "platform/WindowTypes.h"\n'},
     'hdf/HDF5.cpp:1: hdf may not include "platform/WindowTypes.h" (platform_windows)'),
    ("foundation including upwards",
     {"foundation/Time.cpp": '#include "time/TimeSerie.h"\n'},
     'foundation/Time.cpp:1: foundation may not include "time/TimeSerie.h" (time)'),
    ("the file layer including the window system",
     {"platform/FileUnits.cpp": '#include "platform/WindowInternal.h"\n'},
     "platform_files may not include"),
    ("a program may not use the scripted user",
     {"app/MainWindow.cpp": '#include "platform/Window.h"\n  #  include "platform/ScriptedUser.h"\n'},
     'app/MainWindow.cpp:2: app may not include "platform/ScriptedUser.h" (scripted_user)'),
    ("the box fluxes under bottom, the settling over it",
     {"bottom/Bottom.cpp": '#include "transport/BoxDif.h"\n',
      "transport/FreeVerticalMovement.cpp": '#include "bottom/Bottom.h"\n'},
     None),
    ("the box fluxes may not use bottom",
     {"transport/BoxDif.cpp": '#include "bottom/Bottom.h"\n'},
     'transport/BoxDif.cpp:1: boxfluxes may not include "bottom/Bottom.h" (bottom)'),
    ("a header of the same folder named without its folder",
     {"grid/Y.cpp": '#include "Window.h"\n', "platform/Z.cpp": '#include "Window.h"\n'},
     None),
    ("tests may include anything",
     {"tests/grid/XTest.cpp": '#include "platform/ScriptedUser.h"\n#include "app/MainWindow.h"\n'},
     None),
    ("a source in a folder the map does not know",
     {"newfolder/New.cpp": "\n"},
     "newfolder/New.cpp: belongs to no library"),
]


def run(files):
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), "w") as out:
                out.write(text)
        done = subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True)
        return done.returncode, done.stdout + done.stderr


failures = 0
for what, files, expected in CASES:
    code, output = run(files)
    if expected is None:
        ok = code == 0
    else:
        ok = code != 0 and expected in output
    if not ok:
        failures += 1
        print(f"FAILED: {what}\n  expected {'a pass' if expected is None else expected!r}\n"
              f"  exit code {code}, output:\n{output}")
print(f"{len(CASES) - failures} of {len(CASES)} cases as expected")
sys.exit(1 if failures else 0)
