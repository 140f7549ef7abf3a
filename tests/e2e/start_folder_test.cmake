# The program started from another folder works in its own: it reads its
# pictures there and writes error.log there, none in the folder it was
# started from. Its copy lacks Tortoise2.bmp, so the run ends at once with
# that line, after Tortoise1.bmp was found, with status 1 and the line on
# standard error too.
#
#   cmake -DPROGRAM=<run folder>/Ambleton -DWORK=<folder> -P start_folder_test.cmake
cmake_minimum_required(VERSION 3.25)
get_filename_component(run_dir "${PROGRAM}" DIRECTORY)
get_filename_component(name "${PROGRAM}" NAME)
set(program_dir "${WORK}/program")
set(elsewhere "${WORK}/elsewhere")
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}" "${elsewhere}")
file(COPY "${run_dir}/" DESTINATION "${program_dir}")
file(REMOVE "${program_dir}/Tortoise2.bmp" "${program_dir}/error.log")

execute_process(COMMAND ${CMAKE_COMMAND} -E env KELM_HOST=test "${program_dir}/${name}"
                WORKING_DIRECTORY "${elsewhere}" RESULT_VARIABLE status ERROR_VARIABLE said TIMEOUT 60)
if(NOT status STREQUAL "1")
  message(FATAL_ERROR "expected exit status 1 after a failed start, got ${status}")
endif()
string(FIND "${said}" "ファイルが見つかりません: Tortoise2.bmp" at)
if(at EQUAL -1)
  message(FATAL_ERROR "expected the failure on standard error in UTF-8, got: ${said}")
endif()
if(EXISTS "${elsewhere}/error.log")
  file(READ "${elsewhere}/error.log" misplaced)
  message(FATAL_ERROR "error.log was written in the folder the program was started from: ${misplaced}")
endif()
if(NOT EXISTS "${program_dir}/error.log")
  message(FATAL_ERROR "no error.log beside the program")
endif()
# "ファイルが見つかりません: Tortoise2.bmp" and a newline, in code page 932.
set(expected "837483408343838b82aa8ca982c282a982e882dc82b982f13a20546f72746f697365322e626d700a")
file(READ "${program_dir}/error.log" logged HEX)
if(NOT logged STREQUAL expected)
  message(FATAL_ERROR "expected error.log to hold the CP932 line for the missing Tortoise2.bmp (${expected}), got ${logged}")
endif()

