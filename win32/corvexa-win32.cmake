# The 32-bit Windows DLL, Corvexa.dll: the same stages as on Linux, with the
# desktop, printing, e-mail, logo decoding and font lookup of Windows in place
# of the GTK module, CUPS, libcurl, gdk-pixbuf and the Linux font folders. The
# PDF comes from cairo (no HarfBuzz subsetter is built for Windows). Included
# from the top-level CMakeLists.txt when WIN32; tests and tools are not built.
set(CORVEXA_WIN32_DEPS "${CMAKE_SOURCE_DIR}/build-win32-deps" CACHE PATH
    "Prefix of the static i686 libraries built by win32/build-deps.sh")
if(NOT EXISTS "${CORVEXA_WIN32_DEPS}/lib/libcairo.a")
  message(FATAL_ERROR "No cairo in ${CORVEXA_WIN32_DEPS}: run win32/build-deps.sh first")
endif()

# Windows 7 API level; stdcall hosts only keep the stack 4-byte aligned.
# localtime_r and M_PI from the runtime's headers in strict C++ mode.
target_compile_definitions(corvexa_opcoes INTERFACE WINVER=0x0601 _WIN32_WINNT=0x0601 CAIRO_WIN32_STATIC_BUILD
                                                    _POSIX_THREAD_SAFE_FUNCTIONS _USE_MATH_DEFINES)
target_compile_options(corvexa_opcoes INTERFACE -mstackrealign)

add_library(corvexa_win32_deps INTERFACE)
target_include_directories(corvexa_win32_deps INTERFACE
    ${CORVEXA_WIN32_DEPS}/include ${CORVEXA_WIN32_DEPS}/include/cairo ${CORVEXA_WIN32_DEPS}/include/freetype2
    # POSIX locale queries answered from the Windows locale.
    ${CMAKE_CURRENT_SOURCE_DIR}/win32/compat)
target_link_directories(corvexa_win32_deps INTERFACE ${CORVEXA_WIN32_DEPS}/lib)
target_link_libraries(corvexa_win32_deps INTERFACE
    cairo pixman-1 freetype png16 jpeg z
    gdiplus shlwapi comdlg32 comctl32 shell32 ole32 winspool gdi32 msimg32 user32 ssp)

# Every target of the DLL builds on them (their headers, the compat folder);
# the stages themselves are declared in src/, for both systems.
target_link_libraries(corvexa_opcoes INTERFACE corvexa_win32_deps)
foreach(_uso fontes render platform job)
  add_library(corvexa_ext_${_uso} INTERFACE)
  target_link_libraries(corvexa_ext_${_uso} INTERFACE corvexa_win32_deps)
endforeach()
