#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
#
# CI sets CORVEXA_WERROR=ON (a compiler warning fails the build) and
# CORVEXA_EXIGIR_FERRAMENTAS=1 (a test whose outside program is missing fails
# instead of being skipped).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# The fuzz targets' file drivers too (plain, with GCC), so that a change
# that breaks a fuzz target fails here and their seed corpora are replayed.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVEXA_WERROR="${CORVEXA_WERROR:-OFF}" -DCORVEXA_FUZZ=ON
cmake --build build -j"$(nproc)"
ctest --test-dir build --output-on-failure -j"$(nproc)"
