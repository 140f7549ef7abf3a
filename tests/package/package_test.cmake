# Installs a build of KELM into a folder of its own and builds the guide's
# first game (docs/guide/bounce, its files as they are) out of the tree
# against it, with the commands the guide gives, finding the package
# through CMAKE_PREFIX_PATH as a game's author does.
#
#   native:  the game's own tests pass on the test host (ctest in its build
#            folder); the program, started from another folder with a
#            setting out of range, ends with its line in code page 932 in
#            error.log beside it; the installed lumo runs.
#   windows: the game is cross-built with the package's own toolchain file
#            and linked: a 32-bit GUI program with its resources (the icon)
#            that imports Lumo.dll, which lies beside it with the game's
#            files, and no C++ runtime DLL.
#
#   cmake -DMODE=native|windows -DBUILD=<build tree> -DWORK=<folder> -DGAME=<game source>
#         [-DCXX=… -DCXX_FLAGS=… -DLINKER_FLAGS=… -DBUILD_TYPE=…] -P package_test.cmake
cmake_minimum_required(VERSION 3.25)

if(NOT EXISTS "${BUILD}/CMakeCache.txt")
  # Matched by the test's SKIP_REGULAR_EXPRESSION.
  message("package test skipped: no build in ${BUILD} (KELM_WINDOWS_BUILD_DIR names the windows-i686 build)")
  return()
endif()

set(prefix "${WORK}/install")
set(game "${WORK}/game")
set(run "${game}/run")
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

# Runs a command in WORK (or the folder after IN); a status other than 0 (or
# the one after STATUS) ends the test with what it printed.
function(run what)
  cmake_parse_arguments(R "" "IN;STATUS" "" ${ARGN})
  if(NOT R_IN)
    set(R_IN "${WORK}")
  endif()
  if(NOT R_STATUS)
    set(R_STATUS 0)
  endif()
  execute_process(COMMAND ${R_UNPARSED_ARGUMENTS} WORKING_DIRECTORY "${R_IN}" RESULT_VARIABLE status
                  OUTPUT_VARIABLE output ERROR_VARIABLE output TIMEOUT 240)
  if(NOT status STREQUAL "${R_STATUS}")
    message(FATAL_ERROR "${what} failed (${status}):\n${output}")
  endif()
  set(output "${output}" PARENT_SCOPE)
endfunction()

run("cmake --install" ${CMAKE_COMMAND} --install "${BUILD}" --prefix "${prefix}")
file(GLOB_RECURSE config "${prefix}/KELMConfig.cmake")
if(NOT config)
  message(FATAL_ERROR "installing ${BUILD} gave no CMake package: configure and build it again from this source")
endif()
get_filename_component(config_dir "${config}" DIRECTORY)

set(configure ${CMAKE_COMMAND} -S "${GAME}" -B "${game}" -G Ninja "-DCMAKE_PREFIX_PATH=${prefix}")
if(MODE STREQUAL "windows")
  list(APPEND configure "-DCMAKE_TOOLCHAIN_FILE=${config_dir}/mingw-i686.cmake" -DCMAKE_BUILD_TYPE=Release)
else()
  # The build's own compiler and flags: a sanitizer build's libraries need
  # the sanitizers' run time in the game too.
  list(APPEND configure "-DCMAKE_CXX_COMPILER=${CXX}" "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}"
       "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}" "-DCMAKE_BUILD_TYPE=${BUILD_TYPE}")
endif()
run("configuring the game" ${configure})
file(STRINGS "${game}/CMakeCache.txt" found REGEX "^KELM_DIR:")
if(NOT found STREQUAL "KELM_DIR:PATH=${config_dir}")
  message(FATAL_ERROR "expected the package from ${prefix}, found ${found}")
endif()
run("building the game" ${CMAKE_COMMAND} --build "${game}")

if(MODE STREQUAL "windows")
  file(STRINGS "${game}/CMakeCache.txt" objdump REGEX "^CMAKE_OBJDUMP:")
  string(REGEX REPLACE "^[^=]*=" "" objdump "${objdump}")
  run("reading the program's headers" "${objdump}" -p "${run}/Bounce.exe")
  # Its icon and version information are resources of the program.
  set(expected "file format pei-i386" "(PE32)" "(Windows GUI)" "DLL Name: Lumo.dll"
      "The .rsrc Resource Directory section")
  foreach(text IN LISTS expected)
    string(FIND "${output}" "${text}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "expected \"${text}\" in the headers of Bounce.exe:\n${output}")
    endif()
  endforeach()
  string(REGEX MATCHALL "DLL Name: [^\n]*" imports "${output}")
  foreach(import IN LISTS imports)
    if(import MATCHES "libstdc|libgcc|libwinpthread")
      message(FATAL_ERROR "the C++ run time should be linked in, but Bounce.exe imports ${import}")
    endif()
  endforeach()
  foreach(file Lumo.dll bounce.lsc bounce.wav)
    if(NOT EXISTS "${run}/${file}")
      message(FATAL_ERROR "no ${file} beside Bounce.exe in its run folder")
    endif()
  endforeach()
  return()
endif()

run("the game's tests" ${CMAKE_CTEST_COMMAND} --test-dir "${game}" --output-on-failure --no-tests=error)

# A copy of the run folder, so that its libLumo.so is the one beside the
# program; started from another folder, the program works in its own.
set(copy "${WORK}/copy")
set(elsewhere "${WORK}/elsewhere")
file(COPY "${run}/" DESTINATION "${copy}")
file(MAKE_DIRECTORY "${elsewhere}")
file(WRITE "${copy}/bounce.lsc" "(define speed 40)\n(define colour '(255 224 64))\n")
# Its failed start ends with status 1.
run("the game" ${CMAKE_COMMAND} -E env KELM_HOST=test "${copy}/Bounce" IN "${elsewhere}" STATUS 1)
if(EXISTS "${elsewhere}/error.log")
  message(FATAL_ERROR "error.log was written in the folder the program was started from")
endif()
if(NOT EXISTS "${copy}/error.log")
  message(FATAL_ERROR "the game ended without writing error.log beside itself")
endif()
# "bounce.lsc の speed は 1 から 16 までです" and a newline, in code page 932.
set(expected "626f756e63652e6c73632082cc2073706565642082cd20312082a982e72031362082dc82c582c582b70a")
file(READ "${copy}/error.log" logged HEX)
if(NOT logged STREQUAL expected)
  message(FATAL_ERROR "expected error.log to hold the game's CP932 line (${expected}), got ${logged}")
endif()

file(WRITE "${WORK}/answer.lsc" "(display (* 6 7))\n")
run("the installed lumo" "${prefix}/bin/lumo" "${WORK}/answer.lsc")
if(NOT output STREQUAL "42")
  message(FATAL_ERROR "expected the installed lumo to print 42, got \"${output}\"")
endif()
