# The stages of the pipeline, declared the same way for the Linux library and
# the Windows DLL: each stage is a folder of src/ with a CMakeLists.txt that
# names its sources, the stages it builds on and the outside libraries it
# needs. Files in a stage's linux/ or windows/ folder build only for that
# system; everything else builds for both.
#
#   corvexa_estagio(<nome>
#       FONTES   a.cpp b.cpp           (both systems)
#       LINUX    linux/c.cpp           (the Linux library only)
#       WINDOWS  windows/c.cpp         (the Windows DLL only)
#       DEPENDE  <stages below it>
#       EXTERNAS <targets of outside libraries>)
#
# A stage sees only its own headers and those of the stages it depends on
# (and theirs): its include folder holds a link to each of those folders of
# src/ and no other, so a lower stage cannot include a higher one. The
# declared layers are written to <build>/camadas.txt for scripts/camadas.py.

# Warnings and the like, for every target of the project (stages, library,
# tools, tests) rather than global flags.
add_library(corvexa_opcoes INTERFACE)
target_compile_options(corvexa_opcoes INTERFACE -Wall -Wextra $<$<BOOL:${CORVEXA_WERROR}>:-Werror>)


# The include folder of `nome` for `alvo`: a link to each folder of src/
# named, and nothing else.
function(corvexa_escopo alvo tipo nome)
  set(_escopo ${CMAKE_BINARY_DIR}/escopos/${nome})
  file(REMOVE_RECURSE ${_escopo})
  file(MAKE_DIRECTORY ${_escopo})
  foreach(_e IN LISTS ARGN)
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${_e} ${_escopo}/${_e} SYMBOLIC)
  endforeach()
  target_include_directories(${alvo} ${tipo} ${_escopo})
endfunction()

function(corvexa_estagio nome)
  cmake_parse_arguments(E "" "" "FONTES;LINUX;WINDOWS;DEPENDE;EXTERNAS" ${ARGN})
  set(_fontes ${E_FONTES})
  if(WIN32)
    list(APPEND _fontes ${E_WINDOWS})
  else()
    list(APPEND _fontes ${E_LINUX})
  endif()
  list(TRANSFORM _fontes PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
  add_library(corvexa_${nome} STATIC ${_fontes})

  corvexa_escopo(corvexa_${nome} PUBLIC ${nome} ${nome} ${E_DEPENDE})
  target_include_directories(corvexa_${nome} PUBLIC ${PROJECT_SOURCE_DIR}/include)
  foreach(_e IN LISTS E_DEPENDE)
    target_link_libraries(corvexa_${nome} PUBLIC corvexa_${_e})
  endforeach()
  target_link_libraries(corvexa_${nome} PUBLIC ${E_EXTERNAS} PRIVATE corvexa_opcoes)

  corvexa_camada(${nome} ${E_DEPENDE})
endfunction()

# Records what a folder of src/ builds on, for scripts/camadas.py.
function(corvexa_camada nome)
  list(JOIN ARGN " " _deps)
  set_property(GLOBAL APPEND_STRING PROPERTY CORVEXA_CAMADAS "${nome}: ${_deps}\n")
  get_property(_camadas GLOBAL PROPERTY CORVEXA_CAMADAS)
  file(WRITE ${CMAKE_BINARY_DIR}/camadas.txt "${_camadas}")
endfunction()
