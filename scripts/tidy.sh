#!/usr/bin/env bash
# clang-tidy, with the checks of .clang-tidy, over every source of src/ and
# tools/ that the Linux build compiles; any finding fails the run. Reads the
# compile database of BUILD (default build, as scripts/test.sh leaves it).
#
#   scripts/tidy.sh [BUILD]
set -euo pipefail
cd "$(dirname "$0")/.."
b=${1:-build}
[[ -f $b/compile_commands.json ]] || { echo "tidy: sem $b/compile_commands.json (configure com cmake antes)" >&2; exit 1; }
command -v clang-tidy > /dev/null || { echo "tidy: clang-tidy em falta (scripts/install-deps.sh)" >&2; exit 1; }
mkdir -p "$b/tidy"
# GCC's -fno-gnu-unique is no option clang knows; a file compiled twice (the
# tool's, for its two links) is checked once.
python3 - "$b" "$PWD" <<'PY'
import json, sys
b, raiz = sys.argv[1], sys.argv[2]
comandos = json.load(open(b + "/compile_commands.json"))
for c in comandos:
    c["command"] = c["command"].replace(" -fno-gnu-unique", "")
json.dump(comandos, open(b + "/tidy/compile_commands.json", "w"), indent=1)
arquivos = sorted({c["file"] for c in comandos if c["file"].startswith((raiz + "/src/", raiz + "/tools/"))})
open(b + "/tidy/arquivos", "w").write("".join(a + "\n" for a in arquivos))
PY
echo "tidy: $(wc -l < "$b/tidy/arquivos") arquivos"
# The count of what was found in system headers and left out is no news.
xargs -P"$(nproc)" -n1 clang-tidy -p "$b/tidy" --quiet --warnings-as-errors='*' < "$b/tidy/arquivos" \
  2> >(grep -Ev '^[0-9]+ warnings? generated\.$' >&2)
echo "tidy: nada encontrado"
