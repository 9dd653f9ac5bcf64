#!/bin/sh
# The program lives beside its plug-in and private libraries.
exec "$(dirname "$(readlink -f "$0")")/../lib/kuvra/kuvra-host" "$@"
