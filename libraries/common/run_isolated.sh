#!/bin/sh
# Runs a client of the libraries in a folder of its own, so that two test runs at once (two
# clones' suites side by side) share nothing: a settings folder (VARNOK_CONFIG_DIR) of its
# own and, with --beside, a copy of the program whose folder takes the files the library
# keeps beside the program. The folder goes when the client ends; its exit status is kept.
#   run_isolated.sh [--beside] PROGRAM ARGUMENTS...
set -u
beside=0
if [ "${1:-}" = "--beside" ]; then
  beside=1
  shift
fi
dir=$(mktemp -d "${TMPDIR:-/tmp}/varnok-client-XXXXXX") || exit 1
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/cfg" || exit 1
program=$1
shift
if [ "$beside" = 1 ]; then
  cp "$program" "$dir/" || exit 1
  program="$dir/$(basename "$program")"
fi
VARNOK_CONFIG_DIR="$dir/cfg" "$program" "$@"
