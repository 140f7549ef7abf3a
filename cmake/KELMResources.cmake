# What makes a game's program one of ours in Explorer: its icon and its
# version information, compiled by the toolchain's windres; and the
# generators that run on the build machine during the build (the icons',
# a game's pictures and sounds).
if(WIN32)
  enable_language(RC)
endif()

# kelm_build_tool(NAME SOURCE): a one-file C++ program that runs during the
# build. Sets NAME_COMMAND (what a custom command runs) and NAME_DEPENDS
# (what that command depends on). Natively it is a target of this build; a
# cross build compiles it with the build machine's own compiler.
function(kelm_build_tool name source)
  if(CMAKE_CROSSCOMPILING)
    find_program(KELM_HOST_CXX NAMES c++ g++ clang++ REQUIRED
                 DOC "The build machine's C++ compiler, for the generators that run during the build")
    set(program ${CMAKE_CURRENT_BINARY_DIR}/${name}_host)
    add_custom_command(OUTPUT ${program}
      COMMAND ${KELM_HOST_CXX} -std=c++17 -O1 -MD -MF ${program}.d -o ${program} ${source}
      DEPENDS ${source}
      DEPFILE ${program}.d
      COMMENT "Building ${name} for the build machine"
      VERBATIM)
    set(${name}_COMMAND ${program} PARENT_SCOPE)
    set(${name}_DEPENDS ${program} PARENT_SCOPE)
  else()
    add_executable(${name} ${source})
    set(${name}_COMMAND $<TARGET_FILE:${name}> PARENT_SCOPE)
    set(${name}_DEPENDS ${name} PARENT_SCOPE)
  endif()
endfunction()

# kelm_windows_resources(TARGET ICON file.ico DESCRIPTION text [DEPENDS target...])
# Gives the Windows program TARGET the icon (its first icon, which Explorer
# shows) and a version resource: company and product "KELM", the
# description, the project's version, TARGET.exe as its original name.
# DEPENDS names the targets that make the icon. Natively it does nothing.
set(KELM_RESOURCES_TEMPLATE ${CMAKE_CURRENT_LIST_DIR}/windows_resources.rc.in)
function(kelm_windows_resources target)
  if(NOT WIN32)
    return()
  endif()
  cmake_parse_arguments(R "" "ICON;DESCRIPTION" "DEPENDS" ${ARGN})
  if(NOT R_ICON OR NOT R_DESCRIPTION)
    message(FATAL_ERROR "kelm_windows_resources(${target}) needs an ICON and a DESCRIPTION")
  endif()
  set(KELM_RC_NAME ${target})
  set(KELM_RC_ICON ${R_ICON})
  set(KELM_RC_DESCRIPTION ${R_DESCRIPTION})
  # Four numbers in the fixed part, the version as written in the strings.
  foreach(part MAJOR MINOR PATCH TWEAK)
    set(KELM_RC_${part} 0)
    if(NOT "${PROJECT_VERSION_${part}}" STREQUAL "")
      set(KELM_RC_${part} ${PROJECT_VERSION_${part}})
    endif()
  endforeach()
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.rc)
  configure_file(${KELM_RESOURCES_TEMPLATE} ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  # windres reads the icon; CMake does not see it in the script.
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${R_ICON})
  if(R_DEPENDS)
    add_dependencies(${target} ${R_DEPENDS})
  endif()
endfunction()
