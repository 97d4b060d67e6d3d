#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for a bounded time.
set -euo pipefail
echo "fuzz: no targets yet"
