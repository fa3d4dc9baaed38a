# Build conventions shared by every target of the tree.

add_compile_options(-Wall -Wextra)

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

# tarn_library(name SOURCES ... [INCLUDE dir...] [PRIVATE_INCLUDE dir...] [LINK libs])
# The shared library lib<name>.so that programs link, and beside it the same
# code as an archive, <name>_static, for programs that start statically.
function(tarn_library name)
  cmake_parse_arguments(A "" "" "SOURCES;INCLUDE;PRIVATE_INCLUDE;LINK" ${ARGN})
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

# tarn_program(name SOURCES ... [LINK libs] [FAST_START])
# FAST_START links the program wholly statically, with the archive twins of
# its libraries: a command the front end runs for every configuration line
# then starts as fast as a static program can. Sanitizer builds link
# dynamically.
function(tarn_program name)
  cmake_parse_arguments(A "FAST_START" "" "SOURCES;LINK" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  if(A_FAST_START AND NOT TARN_SANITIZE)
    tarn_static_names(libs ${A_LINK})
    target_link_libraries(${name} PRIVATE tarn_lean ${libs})
    target_link_options(${name} PRIVATE -static)
  else()
    target_link_libraries(${name} PRIVATE tarn_lean ${A_LINK})
    if(NOT TARN_SANITIZE)
      target_link_options(${name} PRIVATE -static-libstdc++ -static-libgcc)
    endif()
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
