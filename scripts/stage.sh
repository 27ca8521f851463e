# Sourced by the CI scripts. `stage <name> <command...>` runs the command; when
# TIDRA_STAGE_TIMES names a file, it appends "<name> <wall> <user> <sys>" (in
# seconds) to it, for scripts/ci-times.sh.
stage() {
  local name=$1
  shift
  if [ -n "${TIDRA_STAGE_TIMES:-}" ]; then
    local TIMEFORMAT="$name %R %U %S"
    { time "$@" 2>&3; } 3>&2 2>>"$TIDRA_STAGE_TIMES"
  else
    "$@"
  fi
}
