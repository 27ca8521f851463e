#!/bin/sh
# Runs a command on the display that DISPLAY names, under the openbox window
# manager, as a user's desktop would: started in the background here, ended
# when the command ends. The tests wait for the manager themselves.
openbox --sm-disable >/dev/null 2>&1 &
manager=$!
"$@"
status=$?
kill "$manager" 2>/dev/null
wait "$manager" 2>/dev/null
exit $status
