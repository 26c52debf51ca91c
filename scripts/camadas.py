#!/usr/bin/python3
"""The layers of the code, checked as written.

    camadas.py BUILD

- A folder of src/ (a stage, the library in src/api, the GTK module in
  src/gtk) includes only its own headers and those of the folders it is
  declared to build on, directly or through them (BUILD/camadas.txt, written
  by CMake from the folders' CMakeLists.txt): a lower stage never includes a
  higher one. Every source is read, those of the other system too.
- The tools (tools/) include only the public headers and their own.
- The built danfe, when there, holds no symbol of the stages: it is a host of
  the public library and nothing else.

Exit status 1, with one line per fault, when a rule is broken.
"""
import os
import re
import subprocess
import sys

RAIZ = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
FONTES = (".cpp", ".h", ".hpp", ".c")


def camadas(build):
    declaradas = {}
    with open(os.path.join(build, "camadas.txt")) as f:
        for linha in f:
            if ":" in linha:
                nome, deps = linha.split(":", 1)
                declaradas[nome.strip()] = deps.split()
    # What each folder may include: itself and everything below it.
    fecho = {}

    def abaixo(nome, vistos=()):
        if nome in fecho:
            return fecho[nome]
        if nome in vistos:
            sys.exit("camadas: dependência circular em %s" % nome)
        r = {nome}
        for d in declaradas.get(nome, []):
            r |= abaixo(d, vistos + (nome,))
        fecho[nome] = r
        return r

    for n in declaradas:
        abaixo(n)
    return fecho


def arquivos(pasta):
    for raiz, _, nomes in os.walk(pasta):
        for n in sorted(nomes):
            if n.endswith(FONTES):
                yield os.path.join(raiz, n)


def includes(caminho):
    with open(caminho, encoding="utf-8", errors="replace") as f:
        return INCLUDE.findall(f.read())


def main(build):
    fecho = camadas(build)
    pastas = set(os.listdir(os.path.join(RAIZ, "src")))
    faltas = []
    for pasta in sorted(pastas):
        if pasta not in fecho:
            if os.path.isdir(os.path.join(RAIZ, "src", pasta)):
                faltas.append("src/%s: nenhuma camada declarada" % pasta)
            continue
        for arq in arquivos(os.path.join(RAIZ, "src", pasta)):
            rel = os.path.relpath(arq, RAIZ)
            for inc in includes(arq):
                alvo = inc.split("/")[0] if "/" in inc else None
                if alvo in pastas and alvo not in fecho[pasta]:
                    faltas.append("%s: inclui %s, de uma camada acima de %s" % (rel, inc, pasta))
    proprios = {os.path.basename(a) for a in arquivos(os.path.join(RAIZ, "tools"))}
    for arq in arquivos(os.path.join(RAIZ, "tools")):
        for inc in includes(arq):
            if not (inc == "corvexa.h" or inc.startswith("corvexa/") or inc in proprios):
                faltas.append("%s: inclui %s, que não é cabeçalho público" % (os.path.relpath(arq, RAIZ), inc))
    danfe = os.path.join(build, "danfe")
    if os.path.exists(danfe):
        simbolos = subprocess.run(["nm", "-C", danfe], capture_output=True, text=True, check=True).stdout
        # The stages' namespaces: their folders' names, and base's own.
        nomes = sorted({p for p in fecho if p != "api"} | {"texto", "memoria", "limites"})
        internos = re.compile(r"corvexa::(%s)::" % "|".join(nomes))
        for linha in simbolos.splitlines():
            if internos.search(linha):
                faltas.append("danfe: símbolo de uma etapa interna: %s" % linha.strip())
    for f in faltas:
        print("FALHA: " + f)
    print("camadas: %d pastas conferidas, %d faltas" % (len(fecho), len(faltas)))
    return 1 if faltas else 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1]))
