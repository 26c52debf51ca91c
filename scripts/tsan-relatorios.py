#!/usr/bin/python3
"""Sorts the reports of a ThreadSanitizer run into ours and the system's.

    tsan-relatorios.py LOG [LOG ...]

LOG: files written with TSAN_OPTIONS=log_path=... (one per process).

cairo, pixman, fontconfig, FreeType and GLib are not built with TSan. Where
they hand memory between threads through atomics of their own (cairo's pools
of freed objects, for one), TSan does not see those atomics and reports the
memcpy that cairo makes into a recycled block as racing with the malloc that
made it on another thread. Such a report says nothing about our code, and it
comes and goes from run to run.

So a data race is let through only when every racing access has, as its first
frame outside the sanitizer's own runtime, one of those libraries. Everything
else fails the run: a race with one access of our own code on top (even if
the other is in cairo), a stack TSan could not restore, and every other kind
of report (use after free, lock order, leaked thread ...). Each report let
through is still named on one line.

Exit status: 0 when no report is ours, 1 otherwise.
"""
import os
import re
import sys

# Uninstrumented libraries of the system that the render path runs through.
SISTEMA = re.compile(r"^lib(cairo|pixman-1|fontconfig|freetype|glib-2\.0|gobject-2\.0|gio-2\.0|harfbuzz|png16|expat|z)"
                     r"\.so(\.[0-9]+)*$")
RUNTIME = re.compile(r"^libtsan\.so(\.[0-9]+)*$")

ACESSO = re.compile(r"^  (Previous )?(atomic )?(read|write)\b.* of size \d+ at ", re.IGNORECASE)
QUADRO = re.compile(r"^    #\d+ .*\((?P<modulo>[^()\s]+)\+0x[0-9a-f]+\)\s*$")


def relatorios(texto):
    """The reports of a log, each as its list of lines."""
    atual = None
    for linha in texto.splitlines():
        if linha.startswith("WARNING: ThreadSanitizer:"):
            atual = [linha]
        elif atual is not None:
            if linha.startswith("=================="):
                yield atual
                atual = None
            else:
                atual.append(linha)
    if atual is not None:
        yield atual


def acessos(linhas):
    """For each racing access, the module of its first frame outside the
    runtime, or None when its stack names no such frame."""
    resultado = []
    dentro = False
    for linha in linhas:
        if ACESSO.match(linha):
            resultado.append(None)
            dentro = True
        elif dentro and linha.startswith("    "):
            m = QUADRO.match(linha)
            if m and resultado[-1] is None:
                modulo = os.path.basename(m.group("modulo"))
                if not RUNTIME.match(modulo):
                    resultado[-1] = modulo
        else:
            dentro = False
    return resultado


def do_sistema(linhas):
    if "ThreadSanitizer: data race" not in linhas[0]:
        return False
    modulos = acessos(linhas)
    return len(modulos) >= 2 and all(m is not None and SISTEMA.match(m) for m in modulos)


def main(arquivos):
    nossos = 0
    for arquivo in arquivos:
        with open(arquivo, encoding="utf-8", errors="replace") as f:
            texto = f.read()
        for rel in relatorios(texto):
            if do_sistema(rel):
                print("tsan: ignorada uma corrida dentro de bibliotecas do sistema sem instrumentação (%s): %s"
                      % (" x ".join(acessos(rel)), os.path.basename(arquivo)))
            else:
                nossos += 1
                print("\n".join(rel))
                print("==================")
    if nossos:
        print("tsan: %d relatório(s) do nosso código" % nossos)
    return 1 if nossos else 0


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1:]))
