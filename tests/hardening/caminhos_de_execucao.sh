#!/bin/bash
# Every program and shared library under the folders given (a build tree, an
# installed prefix) may name in its run path (DT_RUNPATH or DT_RPATH) only
# absolute folders or folders under $ORIGIN. An empty element or a relative
# one is searched from the current folder: a library planted where the
# program is started would be loaded and run.
#   caminhos_de_execucao.sh PASTA...
set -euo pipefail
falhas=0
vistos=0
while IFS= read -r -d '' f; do
    # ELF files only: the magic bytes, before readelf is asked anything.
    [ "$(head -c 4 "$f" | od -An -c | tr -d ' ')" = '177ELF' ] || continue
    vistos=$((vistos + 1))
    caminhos=$(readelf -d "$f" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]$/\2/p')
    while IFS= read -r caminho; do
        [ -n "$caminho" ] || continue
        # Each element, the empty ones too (a leading, doubled or trailing
        # ":"): read drops one empty field at the end, the ":" added here.
        IFS=: read -r -a elementos <<<"$caminho:"
        for e in "${elementos[@]}"; do
            case "$e" in
                /* | '$ORIGIN' | '$ORIGIN/'*) ;;
                *) echo "FALHA: $f: run path [$caminho] tem o elemento '$e', lido a partir da pasta atual" >&2
                   falhas=$((falhas + 1)) ;;
            esac
        done
    done <<<"$caminhos"
done < <(find "$@" -path '*/CMakeFiles' -prune -o -type f \( -perm -u+x -o -name '*.so*' \) -print0)
[ "$vistos" -gt 0 ] || { echo "FALHA: nenhum programa ou biblioteca em $*" >&2; exit 1; }
echo "$vistos programas e bibliotecas lidos, $falhas elementos inseguros"
[ "$falhas" -eq 0 ]
