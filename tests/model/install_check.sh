#!/bin/sh
# The installation: cmake --install into a fresh prefix, which is then moved as
# a whole. Every program is in bin and the result browser in lib; tidra finds
# it through its RUNPATH relative to itself, so the moved tidra starts (and
# ends at once without a display); the moved tidra_model, started where there
# is no file-name list, stops with the driver's text and, on the last line,
# the list it did not find.
# Usage: install_check.sh CMAKE BUILD_DIR
set -eu
cmake=$1
build=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$cmake" --install "$build" --prefix "$tmp/installed" > "$tmp/install.log"
for program in tidra tidra_model tidra_batch tidra_notepad; do
  [ -x "$tmp/installed/bin/$program" ] || { echo "no bin/$program"; exit 1; }
done
[ -f "$tmp/installed/lib/libscanlet.so" ] || { echo "no lib/libscanlet.so"; exit 1; }
readelf -d "$tmp/installed/bin/tidra" | grep -q 'RUNPATH.*\[\$ORIGIN/\.\./lib\]' || {
  echo "tidra's RUNPATH is not \$ORIGIN/../lib:"; readelf -d "$tmp/installed/bin/tidra" | grep -i path; exit 1; }
mv "$tmp/installed" "$tmp/moved"
mkdir "$tmp/run"
cd "$tmp/run"
env -u DISPLAY -u WAYLAND_DISPLAY ASAN_OPTIONS=detect_leaks=0 "$tmp/moved/bin/tidra" > tidra.txt 2>&1 || {
  echo "the moved tidra did not start:"; cat tidra.txt; exit 1; }
if "$tmp/moved/bin/tidra_model" > model.txt 2>&1; then echo "tidra_model ran without a file-name list"; exit 1; fi
[ "$(tail -n 2 model.txt)" = " Construct_Model - ModuleModel - ERR02a
 File not found: $(pwd -P)/nomfich.dat" ] || {
  echo "tidra_model's last lines:"; tail -n 3 model.txt; exit 1; }
echo "installed, moved and started"
