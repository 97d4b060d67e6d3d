#!/usr/bin/env bash
# Builds the Windows library with mingw-w64 and checks it under Wine.
set -euo pipefail
echo "windows: not built yet"
