# A game on KELM in one call, the same in the tree and out of it (the
# installed package includes this file):
#
#   kelm_add_game(NAME SOURCES source... [ASSETS file...] [SCRIPTS file...]
#                 [LIBRARIES library...] [RUN_DIR folder] [ICON file.ico [DESCRIPTION text]])
#
# makes the program NAME for the target being built: a Windows GUI program
# (WinMain) for Windows, natively a program whose main() is the platform
# layer's, which calls the same WinMain. It links the framework and the script
# sessions (and LIBRARIES) and fills its run folder, RUN_DIR (by default
# `run` in the current build folder), with the program, Lumo's library, the
# ASSETS (pictures, sounds, music) and the SCRIPTS (Lumo files); the program
# works in that folder, however it is started. The game's texts are compiled
# into code page 932, as the framework's are. With ICON the Windows program
# shows that icon in Explorer and carries version information, DESCRIPTION
# (NAME by default) and the project's version (kelm_windows_resources,
# KELMResources.cmake); natively ICON does nothing.
#
#   kelm_add_game_test(NAME GAME game SOURCES source... [LIBRARIES library...] [LABELS label...])
#
# makes a GoogleTest program NAME of the test SOURCES and the game's own
# SOURCES (its WinMain is then a plain function a test may call; main() is
# GoogleTest's), linked with the test host's control API, in a folder of its
# own that holds the game's files as its run folder does, and adds it to
# CTest. Only native builds have the test host: for Windows it does nothing,
# so one CMakeLists.txt serves both targets.

# The files of a run folder: copied whenever one changes, not only when the
# program is linked again.
function(_kelm_fill_run_folder target folder)
  set(copies)
  foreach(file IN LISTS ARGN)
    get_filename_component(file_name "${file}" NAME)
    add_custom_command(OUTPUT ${folder}/${file_name}
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${file} ${folder}/${file_name}
      DEPENDS ${file}
      VERBATIM)
    list(APPEND copies ${folder}/${file_name})
  endforeach()
  add_custom_target(${target}_run_files DEPENDS ${copies})
  add_dependencies(${target} ${target}_run_files)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${folder})
  # Lumo's library goes along wherever it is a file of its own: Lumo.dll,
  # which Windows looks for beside the program, and natively libLumo.so,
  # which the program finds there through its run path.
  get_target_property(lumo_type KELM::Lumo TYPE)
  if(lumo_type STREQUAL "SHARED_LIBRARY")
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:KELM::Lumo> ${folder}
      VERBATIM)
    if(NOT KELM_WINDOWS)
      set_target_properties(${target} PROPERTIES BUILD_RPATH "$ORIGIN")
    endif()
  endif()
endfunction()

function(_kelm_absolute_paths out)
  set(paths)
  foreach(path IN LISTS ARGN)
    if(path MATCHES "^\\$<")
      list(APPEND paths "${path}")
    else()
      get_filename_component(path "${path}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
      list(APPEND paths "${path}")
    endif()
  endforeach()
  set(${out} "${paths}" PARENT_SCOPE)
endfunction()

function(kelm_add_game name)
  cmake_parse_arguments(G "" "RUN_DIR;ICON;DESCRIPTION" "SOURCES;ASSETS;SCRIPTS;LIBRARIES" ${ARGN})
  if(G_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "kelm_add_game(${name}): unknown arguments ${G_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT G_SOURCES)
    message(FATAL_ERROR "kelm_add_game(${name}): no SOURCES (one of them defines WinMain)")
  endif()
  if(NOT G_RUN_DIR)
    set(G_RUN_DIR ${CMAKE_CURRENT_BINARY_DIR}/run)
  endif()
  _kelm_absolute_paths(sources ${G_SOURCES})
  _kelm_absolute_paths(files ${G_ASSETS} ${G_SCRIPTS})

  if(KELM_WINDOWS)
    add_executable(${name} WIN32 ${sources})
  else()
    add_executable(${name} ${sources})
    target_link_libraries(${name} PRIVATE KELM::platform_main)
  endif()
  target_link_libraries(${name} PRIVATE ${G_LIBRARIES} KELM::framework KELM::script)
  _kelm_fill_run_folder(${name} ${G_RUN_DIR} ${files})
  if(G_ICON)
    if(NOT G_DESCRIPTION)
      set(G_DESCRIPTION ${name})
    endif()
    get_filename_component(icon "${G_ICON}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    kelm_windows_resources(${name} ICON ${icon} DESCRIPTION "${G_DESCRIPTION}")
  endif()
  # For the game's tests.
  set_target_properties(${name} PROPERTIES KELM_GAME_SOURCES "${sources}" KELM_GAME_FILES "${files}"
                                           KELM_GAME_LIBRARIES "${G_LIBRARIES}")
endfunction()

function(kelm_add_game_test name)
  cmake_parse_arguments(T "" "GAME" "SOURCES;LIBRARIES;LABELS" ${ARGN})
  if(T_UNPARSED_ARGUMENTS OR NOT T_GAME OR NOT T_SOURCES)
    message(FATAL_ERROR "usage: kelm_add_game_test(NAME GAME game SOURCES source... [LIBRARIES library...] [LABELS label...])")
  endif()
  if(NOT TARGET KELM::platform_testing)
    return()
  endif()
  if(NOT TARGET GTest::gtest_main)
    find_package(GTest REQUIRED)
  endif()
  get_target_property(game_sources ${T_GAME} KELM_GAME_SOURCES)
  get_target_property(game_files ${T_GAME} KELM_GAME_FILES)
  get_target_property(game_libraries ${T_GAME} KELM_GAME_LIBRARIES)
  if(NOT game_sources)
    message(FATAL_ERROR "kelm_add_game_test(${name}): ${T_GAME} is no game of kelm_add_game")
  endif()
  _kelm_absolute_paths(sources ${T_SOURCES})
  add_executable(${name} ${sources} ${game_sources})
  target_link_libraries(${name} PRIVATE ${T_LIBRARIES} ${game_libraries} KELM::framework KELM::script
                                        KELM::platform_testing GTest::gtest GTest::gtest_main)
  set(folder ${CMAKE_CURRENT_BINARY_DIR}/${name}_run)
  if(NOT game_files)
    set(game_files)
  endif()
  _kelm_fill_run_folder(${name} ${folder} ${game_files})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES WORKING_DIRECTORY ${folder})
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()
