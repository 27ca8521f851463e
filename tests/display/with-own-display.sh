#!/bin/sh
# Runs a command on a virtual display of its own, whatever else runs beside it:
# the Xvfb server chooses a free display number itself when it starts (it
# takes the number's lock, so two servers started together never share one)
# and tells it through -displayfd; clients are let in by a cookie of this run
# alone, in an authority file of its own. The server and its folder are gone
# when the command ends, with the command's exit status.
#
#   with-own-display.sh SCREEN COMMAND...   (SCREEN as Xvfb's -screen 0, e.g. 1280x1024x24)
set -u
screen=$1
shift
dir=$(mktemp -d "${TMPDIR:-/tmp}/tidra-display.XXXXXX") || exit 1
server=
cleanup() {
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
  fi
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
trap 'exit 129' HUP

export XAUTHORITY="$dir/authority"
cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
# The server takes every cookie of the file, whatever display it is written
# for; the clients' entry follows once the number is known.
xauth -q -f "$XAUTHORITY" add :0 MIT-MAGIC-COOKIE-1 "$cookie" 2>/dev/null || exit 1
mkfifo "$dir/number" || exit 1
Xvfb -displayfd 3 -auth "$XAUTHORITY" -nolisten tcp -screen 0 "$screen" 3>"$dir/number" \
  >"$dir/server.log" 2>&1 &
server=$!
# The server writes the number once it takes connections; a server that
# fails closes the pipe without a word.
number=
read -r number <"$dir/number"
case "$number" in
  ''|*[!0-9]*)
    echo "with-own-display.sh: the virtual display did not start:" >&2
    cat "$dir/server.log" >&2
    exit 1 ;;
esac
xauth -q -f "$XAUTHORITY" add ":$number" MIT-MAGIC-COOKIE-1 "$cookie" || exit 1
export DISPLAY=":$number"
"$@"
status=$?
exit $status
