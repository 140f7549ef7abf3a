# Installs a build of KELM into a folder of its own and builds the tiny game
# out of the tree against it, finding the package through CMAKE_PREFIX_PATH
# as a game's author does.
#
#   native:  the game runs on the test host (KELM_HOST=test) and ends itself,
#            its own test on the control API passes, the installed lumo runs.
#   windows: the game is cross-built with the package's own toolchain file
#            and linked: a 32-bit GUI program that imports Lumo.dll, which
#            lies beside it, and no C++ runtime DLL.
#
#   cmake -DMODE=native|windows -DBUILD=<build tree> -DWORK=<folder> -DGAME=<tiny game source>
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

# Runs a command in WORK (or the folder after IN); a failure ends the test with
# what it printed.
function(run what)
  cmake_parse_arguments(R "" "IN" "" ${ARGN})
  if(NOT R_IN)
    set(R_IN "${WORK}")
  endif()
  execute_process(COMMAND ${R_UNPARSED_ARGUMENTS} WORKING_DIRECTORY "${R_IN}" RESULT_VARIABLE status
                  OUTPUT_VARIABLE output ERROR_VARIABLE output TIMEOUT 240)
  if(NOT status STREQUAL "0")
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
run("configuring the tiny game" ${configure})
file(STRINGS "${game}/CMakeCache.txt" found REGEX "^KELM_DIR:")
if(NOT found STREQUAL "KELM_DIR:PATH=${config_dir}")
  message(FATAL_ERROR "expected the package from ${prefix}, found ${found}")
endif()
run("building the tiny game" ${CMAKE_COMMAND} --build "${game}")

if(MODE STREQUAL "windows")
  file(STRINGS "${game}/CMakeCache.txt" objdump REGEX "^CMAKE_OBJDUMP:")
  string(REGEX REPLACE "^[^=]*=" "" objdump "${objdump}")
  run("reading the program's headers" "${objdump}" -p "${run}/tiny_game.exe")
  set(expected "file format pei-i386" "(PE32)" "(Windows GUI)" "DLL Name: Lumo.dll")
  foreach(text IN LISTS expected)
    string(FIND "${output}" "${text}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "expected \"${text}\" in the headers of tiny_game.exe:\n${output}")
    endif()
  endforeach()
  string(REGEX MATCHALL "DLL Name: [^\n]*" imports "${output}")
  foreach(import IN LISTS imports)
    if(import MATCHES "libstdc|libgcc|libwinpthread")
      message(FATAL_ERROR "the C++ run time should be linked in, but tiny_game.exe imports ${import}")
    endif()
  endforeach()
  if(NOT EXISTS "${run}/Lumo.dll")
    message(FATAL_ERROR "no Lumo.dll beside tiny_game.exe")
  endif()
  return()
endif()

# Started from another folder, the program works in its own.
run("the tiny game" ${CMAKE_COMMAND} -E env KELM_HOST=test "${run}/tiny_game")
if(EXISTS "${run}/error.log")
  file(READ "${run}/error.log" logged)
  message(FATAL_ERROR "the tiny game logged an error: ${logged}")
endif()
if(NOT EXISTS "${run}/tiny_game.txt")
  message(FATAL_ERROR "the tiny game ended without writing tiny_game.txt beside itself")
endif()
file(READ "${run}/tiny_game.txt" report)
if(NOT report STREQUAL "frames 30\n")
  message(FATAL_ERROR "expected tiny_game.txt to read \"frames 30\", got \"${report}\"")
endif()

run("the tiny game's test" "${run}/tiny_game_test" IN "${run}")

file(WRITE "${WORK}/answer.lsc" "(display (* 6 7))\n")
run("the installed lumo" "${prefix}/bin/lumo" "${WORK}/answer.lsc")
if(NOT output STREQUAL "42")
  message(FATAL_ERROR "expected the installed lumo to print 42, got \"${output}\"")
endif()
