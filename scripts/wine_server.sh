#!/usr/bin/env bash
# Starts a wineserver for the prefix in WINEPREFIX (or the default one) that
# stays until `wineserver -k`, with Wine's background programs already running.
# A server started on demand quits a few seconds after its last program ends,
# and a program that starts just then fails with "wine client error". The first
# program of a server starts the background programs (services, winedevice),
# which keep that program's standard streams open while they run; a throwaway
# program with null streams starts them here, so that no later caller waits on
# them for the end of its output. -p starts nothing while a server runs: that
# server is kept, and quits on its own as before. Never fails.
wineserver -p </dev/null >/dev/null 2>&1 || true
wine cmd /c exit </dev/null >/dev/null 2>&1 || true
