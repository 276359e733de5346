#!/usr/bin/env bash
# Runs a Windows program under the Wine that tools/setup.sh chose.
exec "${ZAPUSK_WINE:?run through tools/test.sh or tools/run.sh}" "$@"
