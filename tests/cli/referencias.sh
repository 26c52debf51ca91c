#!/bin/bash
# The DANFE of every bundled sample, in both layouts, compared with the
# references in tests/fixtures/referencias/: the PDF byte for byte (its
# creation date aside) and its text (pdftotext -layout), the display list
# (danfe paginas) and each page as PNG at 100 dpi. A change to the layouts,
# the engine or the devices that moves anything shows here.
#
#   referencias.sh BUILD RAIZ            compares
#   referencias.sh BUILD RAIZ --gerar    writes the references anew (review the diff!)
set -euo pipefail
export LC_ALL=C  # the thousands separator follows the locale
build=$1 raiz=$2 modo=${3:-}
danfe=$build/danfe
refs=$raiz/tests/fixtures/referencias
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
command -v pdftotext > /dev/null || { echo "FALHA: pdftotext em falta (poppler-utils)" >&2; exit 1; }

resumo=$tmp/resumo
: > "$resumo"
for xml in "$raiz"/samples/nfe-exemplo.xml "$raiz"/samples/reais/*.xml; do
    nome=$(basename "$xml" .xml)
    for layout in retrato paisagem; do
        caso=$nome.$layout
        d=$tmp/$caso
        mkdir -p "$d/png"
        "$danfe" pdf --"$layout" "$xml" -o "$d/danfe.pdf" > /dev/null
        "$danfe" paginas --"$layout" "$xml" > "$d/paginas.json"
        "$danfe" png --"$layout" --dpi 100 "$xml" -o "$d/png/" > /dev/null
        LC_ALL=C sed 's#/CreationDate *([^)]*)#/CreationDate()#' "$d/danfe.pdf" > "$d/sem-data.pdf"
        pdftotext -layout "$d/danfe.pdf" "$d/texto.txt"
        cp "$d/texto.txt" "$tmp/$caso.txt"
        {
            echo "$caso.pdf $(sha256sum < "$d/sem-data.pdf" | cut -c1-64)"
            echo "$caso.json $(sha256sum < "$d/paginas.json" | cut -c1-64)"
            # nota.png, nota-2.png, ...: page 1, 2, ...
            n=$(ls "$d/png" | wc -l)
            for ((p = 1; p <= n; p++)); do
                png=$d/png/$nome.png
                ((p == 1)) || png=$d/png/$nome-$p.png
                echo "$caso.png$p $(sha256sum < "$png" | cut -c1-64)"
            done
        } >> "$resumo"
    done
done

if [[ $modo == --gerar ]]; then
    rm -rf "$refs"
    mkdir -p "$refs"
    cp "$resumo" "$refs/sha256"
    cp "$tmp"/*.txt "$refs/"
    echo "referências gravadas em $refs"
    exit 0
fi

falhas=0
for txt in "$tmp"/*.txt; do
    if ! diff -u "$refs/$(basename "$txt")" "$txt" > "$tmp/diff" 2>&1; then
        echo "FALHA: texto do PDF mudou: $(basename "$txt" .txt)" >&2
        head -40 "$tmp/diff" >&2
        falhas=$((falhas + 1))
    fi
done
if ! diff -u "$refs/sha256" "$resumo" > "$tmp/diff"; then
    echo "FALHA: saídas diferentes das referências:" >&2
    grep '^[-+][^-+]' "$tmp/diff" >&2
    falhas=$((falhas + 1))
fi
[[ $falhas == 0 ]] && echo "$(wc -l < "$resumo") saídas iguais às referências"
[[ $falhas == 0 ]]
