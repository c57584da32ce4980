#!/usr/bin/env bash
# Runs a test program in a Wine session of its own: its own prefix (made once, as the run's is),
# its own wineserver, on the run's display. A test that ends the desktop shell runs there. Wine
# lets no second explorer take over a desktop while any process is still on it, and the session's
# rpcss goes on handing out the ended shell's objects, so in the run's own session the tests after
# it would find no shell. This session is ended whatever happens, and takes the ended shell with it.
#
# Usage: own_wine_session.sh <prefix folder> <program> [arguments...]
set -u
export WINEPREFIX
WINEPREFIX="$(realpath -m "$1")"
shift
source "$(dirname "$0")/../../scripts/wine-env.sh"
nelvar_prepare_prefix || exit 1
trap 'wineserver -k 2>/dev/null' EXIT
trap 'exit 143' TERM INT
# Its server lingers a minute at most after its last program, should this script itself be killed.
wineserver -p60 2>/dev/null || true
nelvar_start_wineserver
export NELVAR_OWN_WINE_SESSION=1
"$@"
