#!/usr/bin/env bash
# Runs the example study of examples/estuary: a run of twelve hours and the
# child run that continues it for twelve more. The study is copied to a
# scratch folder (a new one under ${TMPDIR:-/tmp}, or the folder given), the
# file-name list "nomfich.dat" of each run is written there as Create Nomfichs
# and the batch runner do, and tidra_model runs in its "exe" folder; the script
# prints where the results are and how many warnings each run gave, with the
# message log that holds them. Unless --model names a built tidra_model, it
# installs what is needed and builds build/release/model/tidra_model first, as
# scripts/run.sh does.
#
# Usage: scripts/run-example.sh [--model PROGRAM] [--minutes M] [FOLDER]
#   --model PROGRAM  the tidra_model to run (no install, no build)
#   --minutes M      each run lasts M minutes instead of twelve hours (a quick check)
#   FOLDER           where the study goes (made if missing; must not hold one yet)
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)

model=""
minutes=""
folder=""
while [ $# -gt 0 ]; do
  case "$1" in
    --model) model=${2:?--model needs a program}; shift 2 ;;
    --minutes) minutes=${2:?--minutes needs a number}; shift 2 ;;
    -h|--help) sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "run-example.sh: unknown option $1" >&2; exit 2 ;;
    *) folder=$1; shift ;;
  esac
done
if [ -n "$minutes" ] && ! [[ "$minutes" =~ ^[1-9][0-9]*$ && "$minutes" -le 720 ]]; then
  echo "run-example.sh: --minutes takes a whole number of minutes from 1 to 720" >&2
  exit 2
fi

if [ -z "$model" ]; then
  (
    cd "$repo"
    scripts/install-deps.sh
    scripts/build-release.sh tidra_model
  )
  model=$repo/build/release/model/tidra_model
fi
[ -f "$model" ] && [ -x "$model" ] || { echo "run-example.sh: no program at $model" >&2; exit 2; }
model=$(cd "$(dirname "$model")" && pwd)/$(basename "$model")

if [ -z "$folder" ]; then
  folder=$(mktemp -d "${TMPDIR:-/tmp}/tidra-example.XXXXXX")
fi
mkdir -p "$folder"
simulation=$(cd "$folder" && pwd)/estuary
if [ -e "$simulation" ]; then
  echo "run-example.sh: $simulation exists already; name another folder" >&2
  exit 2
fi
cp -r "$repo/examples/estuary" "$simulation"
mkdir -p "$simulation/exe" "$simulation/res/Run1" "$simulation/res/Run2"

# A shortened study: the first run ends after the minutes given, and the
# child starts there and lasts as long.
if [ -n "$minutes" ]; then
  clock() { printf '2000 1 %d %d %d 0' $((1 + $1 / 1440)) $(($1 % 1440 / 60)) $(($1 % 60)); }
  sed -i "s/^END : .*/END : $(clock "$minutes")/" "$simulation/data/Model_1.dat"
  sed -i -e "s/^START : .*/START : $(clock "$minutes")/" -e "s/^END : .*/END : $(clock $((2 * minutes)))/" \
    "$simulation/data/Model_2.dat"
fi

# The file-name list of run n (its father f, 0 for none), keyed as the program's
# Create Nomfichs writes it: the bathymetry and tides by their full path, the
# data files and results relative to "exe".
write_nomfich() {
  local n=$1 f=$2
  key() { printf '%-24s: %s\n' "$1" "$2"; }
  {
    key IN_BATIM "$simulation/Bathymetry.dat"
    key IN_TIDES "$simulation/Tides.dat"
    key IN_MODEL "..\\data\\Model_$n.dat"
    key IN_DAD3D "..\\data\\Hydrodynamic_$n.dat"
    key DOMAIN "..\\data\\Geometry_$n.dat"
    key DISCHARG "..\\data\\Discharges_$n.dat"
    key IN_TURB "..\\data\\Turbulence_$n.dat"
    key BOT_DAT "..\\data\\Bottom_$n.dat"
    key SURF_DAT "..\\data\\Surface_$n.dat"
    key DISPQUAL "..\\data\\WaterProperties_$n.dat"
    key PARTIC_DATA "..\\data\\Lagrangian_$n.dat"
    key TURB_GOTM "..\\data\\gotmturb_$n.inp"
    key ROOT "..\\res\\"
    key ROOT_SRT "..\\res\\Run$n\\"
    if [ "$f" -gt 0 ]; then
      key IN_CNDI "..\\res\\FinalHydrodynamic_$f.hyf"
      key BOT_INI "..\\res\\FinalBottom_$f.hdf"
      key EUL_INI "..\\res\\FinalWaterProperty_$f.hdf"
      key PARTIC_INI "..\\res\\FinalLagrangian_$f.ptf"
      key TURB_INI "..\\res\\FinalTurbulence_$f.tbf"
    fi
    key OUT_FIN "..\\res\\FinalHydrodynamic_$n.hyf"
    key EUL_FIN "..\\res\\FinalWaterProperty_$n.hdf"
    key BOT_FIN "..\\res\\FinalBottom_$n.hdf"
    key PARTIC_FIN "..\\res\\FinalLagrangian_$n.ptf"
    key TURB_FIN "..\\res\\FinalTurbulence_$n.tbf"
    key SURF_HDF "..\\res\\TransientSurface_$n.hdf"
    key OUT_DESF "..\\res\\TransientHydrodynamics_$n.hdf"
    key BOT_HDF "..\\res\\TransientBottom_$n.hdf"
    key EUL_HDF "..\\res\\TransientWaterProperties_$n.hdf"
    key PARTIC_HDF "..\\res\\TransientParticle_$n.hdf"
    key TURB_HDF "..\\res\\TransientTurbulence_$n.hdf"
  } > "$simulation/data/Nomfich_$n.dat"
}

# A small basin gains nothing from more threads; they sleep while they wait.
export OMP_NUM_THREADS=${OMP_NUM_THREADS:-2}
export OMP_WAIT_POLICY=${OMP_WAIT_POLICY:-passive}
for run in "1 0" "2 1"; do
  read -r n f <<< "$run"
  write_nomfich "$n" "$f"
  cp "$simulation/data/Nomfich_$n.dat" "$simulation/exe/nomfich.dat"
  echo "Run $n: $(grep -h '^START\|^END' "$simulation/data/Model_$n.dat" | tr '\n' ' ')"
  if ! (cd "$simulation/exe" && "$model" > "console_$n.txt" 2>&1 < /dev/null); then
    echo "run-example.sh: run $n stopped; the end of its console ($simulation/exe/console_$n.txt):" >&2
    tail -n 15 "$simulation/exe/console_$n.txt" >&2
    exit 1
  fi
done

echo "The study and its results: $simulation"
echo "  results of run 1 and of its child run 2: $simulation/res"
echo "  (each Transient<Module>_<n>.hdf has its HDF5 twin, Transient<Module>_<n>.hdf5)"
echo "Plot them: /usr/bin/python3 $repo/scripts/plot-example.py $simulation"
# The warnings of each run, from the last line of its console: a run that
# gave some names its message log and its console.
for n in 1 2; do
  console=$simulation/exe/console_$n.txt
  said=$(grep '^ The run gave ' "$console" | tail -n 1 || true)
  if [[ $said =~ ^\ The\ run\ gave\ no\ warning ]]; then
    echo "Warnings of run $n: none"
  elif [[ $said =~ ^\ The\ run\ gave\ ([0-9]+)\ warnings?:.*\ message\ log\ (.*)\.$ ]]; then
    echo "Warnings of run $n: ${BASH_REMATCH[1]}, in ${BASH_REMATCH[2]} and in its console $console"
  else
    echo "Warnings of run $n: see its console $console"
  fi
done
