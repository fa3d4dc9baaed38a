# Build conventions shared by every target of the tree.

add_compile_options(-Wall -Wextra)
# Every function and object in a section of its own, so that a program linked
# statically keeps only what it reaches (tarn_program FAST_START).
add_compile_options(-ffunction-sections -fdata-sections)

if(TARN_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Production code is lean C++: no exceptions, no RTTI, no iostreams and no
# operator new, so that programs and libraries start without loading the C++
# runtime. Programs link what little they might pull in statically; libraries
# drop unused dependencies.
add_library(tarn_lean INTERFACE)
target_compile_options(tarn_lean INTERFACE
  $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti -fno-threadsafe-statics>)
target_link_options(tarn_lean INTERFACE -Wl,--as-needed)

# Installation. Every program, library and Tcl extension made with the
# functions below is installed by convention, from the folder that defines
# it: under platform/ it belongs to the "standins" component (the simulated
# appliance's stand-ins, a package of their own), under a tests/, bench/ or
# fuzz/ folder it is not installed, and anywhere else it belongs to the
# "system" component. Programs go to TARN_BINDIR, shared libraries to
# TARN_LIBDIR and Tcl extensions to TARN_TCL_LIBDIR/<name>/; NO_INSTALL
# leaves a target out, DESTINATION (programs) puts it elsewhere.
# `cmake --install BUILD --component system` (DESTDIR honoured) installs the
# system's files; BUILD/install/<component>.files lists each component's,
# and BUILD/install/version holds the tree's version (project() at the top).
set(TARN_BINDIR /usr/kelp/bin CACHE PATH "Where the appliance keeps its programs")
set(TARN_LIBDIR /usr/kelp/lib CACHE PATH "Where the appliance keeps its shared libraries")
set(CMAKE_INSTALL_RPATH ${TARN_LIBDIR})
# No path of the build machine in what is installed: __FILE__ names sources
# from the top of the tree.
add_compile_options(-fmacro-prefix-map=${CMAKE_SOURCE_DIR}/=)

# tarn_install_component(out): the component of targets defined in the
# current folder ("" when they are not installed).
function(tarn_install_component out)
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(c system)
  if("/${rel}/" MATCHES "^/platform/")
    set(c standins)
  endif()
  if("/${rel}/" MATCHES "/(tests|bench|fuzz)/")
    set(c "")
  endif()
  set(${out} "${c}" PARENT_SCOPE)
endfunction()

# tarn_install(target destination file... ): installs `target` (its
# component from its folder) into `destination`, where it lands as the
# given files (for the component's list). An empty component installs
# nothing.
function(tarn_install target destination)
  tarn_install_component(c)
  if(NOT c)
    return()
  endif()
  install(TARGETS ${target}
    RUNTIME DESTINATION ${destination} COMPONENT ${c}
    LIBRARY DESTINATION ${destination} COMPONENT ${c})
  foreach(f ${ARGN})
    set_property(GLOBAL APPEND PROPERTY TARN_INSTALLED_${c} ${destination}/${f})
  endforeach()
endfunction()

# tarn_install_files(destination file... [PROGRAMS]): installs files of the
# current folder (scripts the system or a stand-in ships) into
# `destination`, in the current folder's component; PROGRAMS makes them
# executable.
function(tarn_install_files destination)
  cmake_parse_arguments(A "PROGRAMS" "" "" ${ARGN})
  tarn_install_component(c)
  if(NOT c)
    return()
  endif()
  if(A_PROGRAMS)
    install(PROGRAMS ${A_UNPARSED_ARGUMENTS} DESTINATION ${destination} COMPONENT ${c})
  else()
    install(FILES ${A_UNPARSED_ARGUMENTS} DESTINATION ${destination} COMPONENT ${c})
  endif()
  foreach(f ${A_UNPARSED_ARGUMENTS})
    get_filename_component(n ${f} NAME)
    set_property(GLOBAL APPEND PROPERTY TARN_INSTALLED_${c} ${destination}/${n})
  endforeach()
endfunction()

# Writes BUILD/install/<component>.files, the sorted list of what each
# component installs, and BUILD/install/version, once every folder has been
# read.
function(tarn_write_install_lists)
  foreach(c system standins)
    get_property(files GLOBAL PROPERTY TARN_INSTALLED_${c})
    list(SORT files)
    string(REPLACE ";" "\n" text "${files}")
    if(text)
      string(APPEND text "\n")
    endif()
    file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/install/${c}.files CONTENT "${text}")
  endforeach()
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/install/version CONTENT "${CMAKE_PROJECT_VERSION}\n")
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL tarn_write_install_lists)

# tarn_library(name SOURCES ... [INCLUDE dir...] [PRIVATE_INCLUDE dir...] [LINK libs]
#              [NO_INSTALL])
# The shared library lib<name>.so that programs link, and beside it the same
# code as an archive, <name>_static, for programs that start statically.
# The shared library installs into TARN_LIBDIR (see Installation above).
function(tarn_library name)
  cmake_parse_arguments(A "NO_INSTALL" "" "SOURCES;INCLUDE;PRIVATE_INCLUDE;LINK" ${ARGN})
  add_library(${name} SHARED ${A_SOURCES})
  add_library(${name}_static STATIC ${A_SOURCES})
  tarn_static_names(static_link ${A_LINK})
  foreach(t ${name} ${name}_static)
    set_target_properties(${t} PROPERTIES PREFIX "lib" OUTPUT_NAME ${name}
      C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden)
    target_include_directories(${t} PUBLIC ${A_INCLUDE} PRIVATE ${A_PRIVATE_INCLUDE})
    target_link_libraries(${t} PRIVATE tarn_lean)
  endforeach()
  target_link_libraries(${name} PRIVATE ${A_LINK})
  target_link_libraries(${name}_static PUBLIC ${static_link})
  if(NOT A_NO_INSTALL)
    tarn_install(${name} ${TARN_LIBDIR} lib${name}.so)
  endif()
endfunction()

# The archive twins of the given libraries, where they have one.
function(tarn_static_names out)
  set(r)
  foreach(l ${ARGN})
    if(TARGET ${l}_static)
      list(APPEND r ${l}_static)
    else()
      list(APPEND r ${l})
    endif()
  endforeach()
  set(${out} ${r} PARENT_SCOPE)
endfunction()

# tarn_program(name SOURCES ... [LINK libs] [FAST_START] [NO_INSTALL]
#              [DESTINATION dir])
# FAST_START links the program wholly statically, with the archive twins of
# its libraries: a command the front end runs for every configuration line
# then starts as fast as a static program can. Sanitizer builds link
# dynamically. The program installs into TARN_BINDIR, or DESTINATION (see
# Installation above).
function(tarn_program name)
  cmake_parse_arguments(A "FAST_START;NO_INSTALL" "DESTINATION" "SOURCES;LINK" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  if(A_FAST_START AND NOT TARN_SANITIZE)
    tarn_static_names(libs ${A_LINK})
    target_link_libraries(${name} PRIVATE tarn_lean ${libs} tarn_lean_runtime)
    target_link_options(${name} PRIVATE -static -Wl,--gc-sections)
    # A static program loads no library: no search path, built or installed.
    set_target_properties(${name} PROPERTIES SKIP_BUILD_RPATH ON INSTALL_RPATH "")
  else()
    target_link_libraries(${name} PRIVATE tarn_lean ${A_LINK})
    if(NOT TARN_SANITIZE)
      target_link_options(${name} PRIVATE -static-libstdc++ -static-libgcc)
    endif()
  endif()
  if(NOT A_DESTINATION)
    set(A_DESTINATION ${TARN_BINDIR})
  endif()
  if(NOT A_NO_INSTALL)
    tarn_install(${name} ${A_DESTINATION} ${name})
  endif()
endfunction()

# The emulator that runs target programs when the build is a cross build.
if(CMAKE_CROSSCOMPILING AND CMAKE_CROSSCOMPILING_EMULATOR)
  string(REPLACE ";" " " TARN_EMULATOR "${CMAKE_CROSSCOMPILING_EMULATOR}")
else()
  set(TARN_EMULATOR "")
endif()

# tarn_test(name COMMAND exe args... [NEEDS_TCL] [USERNS])
# Every test runs inside its own sandbox (private IPC, mount, network and PID
# namespaces with fresh /tmp, /run, /var/log and /usr/kelp), so tests keep the
# system's real SysV keys and paths and run side by side. TARN_BIN points at
# the build tree and TARN_EMULATOR at the emulator for target programs.
# USERNS adds a user namespace, where the kernel refuses to change the clock:
# for tests of programs that could set or slew it.
function(tarn_test name)
  cmake_parse_arguments(A "NEEDS_TCL;USERNS" "" "COMMAND" ${ARGN})
  if(A_NEEDS_TCL AND NOT TARN_WITH_TCL)
    return()
  endif()
  list(GET A_COMMAND 0 first)
  list(REMOVE_AT A_COMMAND 0)
  if(TARGET ${first})
    set(first $<TARGET_FILE:${first}>)
    if(CMAKE_CROSSCOMPILING_EMULATOR)
      set(first ${CMAKE_CROSSCOMPILING_EMULATOR} ${first})
    endif()
  endif()
  add_test(NAME ${name} COMMAND ${CMAKE_SOURCE_DIR}/tests/sandbox ${first} ${A_COMMAND})
  set(env "TARN_BIN=${CMAKE_BINARY_DIR}/bin;TARN_EMULATOR=${TARN_EMULATOR};TARN_SRC=${CMAKE_SOURCE_DIR}")
  if(A_USERNS)
    list(APPEND env "TARN_SANDBOX_USERNS=1")
  endif()
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}")
endfunction()

set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)

# Tcl. The appliance's front end and daemons use Tcl 8.4; here we build
# against Debian's Tcl 8.6 development package (tcl8.6-dev). Everything below
# exists only when TARN_WITH_TCL is ON; the cross build turns it off, so a
# folder that uses these pieces checks TARN_WITH_TCL first.
#
#   tarn_tcl_stubs    compile and link flags of an extension: the Tcl headers,
#                     USE_TCL_STUBS and the stubs library. An extension built
#                     so calls Tcl only through the table of the interpreter
#                     that loads it, so it loads into 8.4 and 8.6 alike.
#   tarn_tcl_embed    for programs that create an interpreter of their own:
#                     the Tcl headers and the full Tcl library.
#   TARN_TCLSH        the tclsh8.6 that tests and the main job run.
#   TARN_TCL_LIBDIR   where the appliance keeps its Tcl libraries; each
#                     extension installs into a folder of its own below it.
set(TARN_TCL_LIBDIR /usr/kelp/lib/tcl CACHE PATH "Where the appliance keeps its Tcl libraries")
if(TARN_WITH_TCL)
  find_path(TARN_TCL_INCLUDE_DIR tcl.h PATH_SUFFIXES tcl8.6)
  find_library(TARN_TCL_STUB_LIBRARY NAMES tclstub8.6)
  find_library(TARN_TCL_LIBRARY NAMES tcl8.6)
  find_program(TARN_TCLSH NAMES tclsh8.6)
  foreach(v TARN_TCL_INCLUDE_DIR TARN_TCL_STUB_LIBRARY TARN_TCL_LIBRARY TARN_TCLSH)
    if(NOT ${v})
      message(FATAL_ERROR "Tcl 8.6 not found (${v}): install tcl8.6-dev and tcl8.6 "
        "(scripts/setup native), or configure with -DTARN_WITH_TCL=OFF")
    endif()
  endforeach()

  add_library(tarn_tcl_stubs INTERFACE)
  target_include_directories(tarn_tcl_stubs SYSTEM INTERFACE ${TARN_TCL_INCLUDE_DIR})
  target_compile_definitions(tarn_tcl_stubs INTERFACE USE_TCL_STUBS)
  target_link_libraries(tarn_tcl_stubs INTERFACE ${TARN_TCL_STUB_LIBRARY})

  add_library(tarn_tcl_embed INTERFACE)
  target_include_directories(tarn_tcl_embed SYSTEM INTERFACE ${TARN_TCL_INCLUDE_DIR})
  target_link_libraries(tarn_tcl_embed INTERFACE ${TARN_TCL_LIBRARY})

  # What a sanitizer build must load into tclsh before an instrumented
  # extension: tclsh itself is not built with the sanitizers.
  set(TARN_TCL_PRELOAD "")
  if(TARN_SANITIZE)
    foreach(rt libasan.so libubsan.so)
      execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${rt}
        OUTPUT_VARIABLE p OUTPUT_STRIP_TRAILING_WHITESPACE)
      list(APPEND TARN_TCL_PRELOAD ${p})
    endforeach()
    string(REPLACE ";" ":" TARN_TCL_PRELOAD "${TARN_TCL_PRELOAD}")
  endif()
endif()

# tarn_tcl_stub_library(name OUTPUT_DIRECTORY dir SOURCES ... [LINK libs])
# A shared library lib<name>.so in dir that calls Tcl only through the stubs
# table of the interpreter it is handed (it calls Tcl_InitStubs first), so it
# works in the appliance's 8.4 interpreter as in 8.6. It has no undefined
# symbols, and a Tcl library among its dependencies fails the build. Tcl
# extensions are built on it, and so is a library that a daemon loads and
# hands its interpreter.
function(tarn_tcl_stub_library name)
  cmake_parse_arguments(A "" "OUTPUT_DIRECTORY" "SOURCES;LINK" ${ARGN})
  add_library(${name} SHARED ${A_SOURCES})
  set_target_properties(${name} PROPERTIES PREFIX "lib" LIBRARY_OUTPUT_DIRECTORY ${A_OUTPUT_DIRECTORY}
    C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden)
  target_link_libraries(${name} PRIVATE tarn_lean tarn_tcl_stubs ${A_LINK})
  target_link_options(${name} PRIVATE -Wl,-z,defs)
  # A Tcl library among its dependencies would pull a second Tcl into the
  # appliance's 8.4 interpreter: refuse it.
  add_custom_command(TARGET ${name} POST_BUILD VERBATIM
    COMMAND sh -c "if readelf -d \"$1\" | grep -q 'NEEDED.*libtcl'; then echo \"$1 must reach Tcl through the stubs only\" >&2; exit 1; fi"
      tarn_tcl_stub_library $<TARGET_FILE:${name}>)
endfunction()

# tarn_tcl_extension(name SOURCES ... [LINK libs] [PACKAGE pkg VERSION ver]
#                    [PREFIX prefix] [NO_INSTALL])
# The Tcl extension lib<name>.so, built against the stubs. Its entry point is
# <prefix>_Init (PREFIX defaults to PACKAGE), so `load lib<name>.so <prefix>`
# loads it. With PACKAGE, the sources see TARN_TCL_PACKAGE and
# TARN_TCL_VERSION for their Tcl_PkgProvide, and a pkgIndex.tcl beside the
# library makes `package require pkg` load it. The build puts both in
# lib/tcl/<name>/ of the build tree (a TCLLIBPATH of lib/tcl finds them);
# installing puts them in TARN_TCL_LIBDIR/<name>/ (see Installation
# above). An extension has no undefined symbols: every Tcl call goes through
# the stubs table.
function(tarn_tcl_extension name)
  cmake_parse_arguments(A "NO_INSTALL" "PACKAGE;VERSION;PREFIX" "SOURCES;LINK" ${ARGN})
  if(NOT TARN_WITH_TCL)
    return()
  endif()
  if(NOT A_PREFIX)
    set(A_PREFIX ${A_PACKAGE})
  endif()
  if(NOT A_PREFIX)
    message(FATAL_ERROR "tarn_tcl_extension(${name}): give PACKAGE or PREFIX")
  endif()
  set(dir ${CMAKE_BINARY_DIR}/lib/tcl/${name})
  tarn_tcl_stub_library(${name} OUTPUT_DIRECTORY ${dir} SOURCES ${A_SOURCES} LINK ${A_LINK})
  if(NOT A_NO_INSTALL)
    tarn_install(${name} ${TARN_TCL_LIBDIR}/${name} lib${name}.so)
  endif()
  if(A_PACKAGE)
    if(NOT A_VERSION)
      message(FATAL_ERROR "tarn_tcl_extension(${name}): PACKAGE needs a VERSION")
    endif()
    target_compile_definitions(${name} PRIVATE
      TARN_TCL_PACKAGE="${A_PACKAGE}" TARN_TCL_VERSION="${A_VERSION}")
    file(CONFIGURE OUTPUT ${dir}/pkgIndex.tcl CONTENT
"# Package index of ${name}: `package require ${A_PACKAGE}` loads the library
# beside this file.
if {![package vsatisfies [package provide Tcl] 8.4]} {return}
package ifneeded ${A_PACKAGE} ${A_VERSION} [list load [file join $dir lib${name}.so] ${A_PREFIX}]
" @ONLY)
    if(NOT A_NO_INSTALL)
      tarn_install_files(${TARN_TCL_LIBDIR}/${name} ${dir}/pkgIndex.tcl)
    endif()
  endif()
endfunction()

# tarn_tcl_test(name SCRIPT file.test)
# Runs a tcltest file through tclsh8.6 in the sandbox. The script finds the
# build's extensions through TCLLIBPATH (package require) and
# TARN_TCL_LIBDIR (load), and exits non-zero when a test failed.
function(tarn_tcl_test name)
  cmake_parse_arguments(A "" "SCRIPT" "" ${ARGN})
  if(NOT TARN_WITH_TCL)
    return()
  endif()
  tarn_test(${name} NEEDS_TCL COMMAND ${TARN_TCLSH} ${A_SCRIPT})
  set(env TCLLIBPATH=${CMAKE_BINARY_DIR}/lib/tcl TARN_TCL_LIBDIR=${CMAKE_BINARY_DIR}/lib/tcl)
  if(TARN_TCL_PRELOAD)
    # Leak checking stays off: what is left at exit belongs to tclsh and its
    # threads, which the leak checker cannot stop here.
    list(APPEND env LD_PRELOAD=${TARN_TCL_PRELOAD}
      ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=1)
  endif()
  set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT ${env})
endfunction()
