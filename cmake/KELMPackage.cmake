# The installed package: what `cmake --install` puts under its prefix and the
# CMake package a game finds there with find_package(KELM CONFIG).
#
#   include/kelm/            the public headers (the platform layer's own
#                            system-named ones natively in include/kelm/platform/)
#   lib/                     the static libraries, libLumo.so (Windows: its import library)
#   bin/                     lumo, the script tool (Windows: lumo.exe and Lumo.dll)
#   lib/cmake/KELM/          KELMConfig.cmake, its version file, the targets, kelm_add_game
#                            (KELMGame.cmake) with the Windows resources it may add
#                            (KELMResources.cmake), the mingw toolchain file
#
# Inside the tree the same targets have the same KELM:: names, so code that
# links them reads alike in and out of the tree.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(KELM_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/kelm)
set(KELM_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/KELM)

# `cmake --install` of a build that made only some programs (scripts/demo.sh
# makes the demo and its tools) would stop at the first library it lacks:
# before anything is copied, this check names what is missing and the target
# that builds it, kelm-package.
install(CODE "include(\"${PROJECT_BINARY_DIR}/KELMInstallCheck.cmake\")")

# kelm_install(TARGET NAME [FOLDER_HEADERS [EXCEPT header...]] [HEADERS header...] [HEADER_DIR subfolder])
# Exports TARGET as KELM::NAME and installs it with its headers in
# include/kelm (or a subfolder of it): those named, or with FOLDER_HEADERS
# every header of the calling folder but those after EXCEPT (the internals of
# the folder's own sources), so a header added later goes along.
function(kelm_install target name)
  cmake_parse_arguments(K "FOLDER_HEADERS" "HEADER_DIR" "HEADERS;EXCEPT" ${ARGN})
  set_target_properties(${target} PROPERTIES EXPORT_NAME ${name})
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    add_executable(KELM::${name} ALIAS ${target})
  else()
    add_library(KELM::${name} ALIAS ${target})
  endif()
  install(TARGETS ${target} EXPORT KELMTargets)
  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    set_property(GLOBAL APPEND PROPERTY KELM_PACKAGE_TARGETS ${target})
  endif()
  set(headers ${K_HEADERS})
  if(K_FOLDER_HEADERS)
    file(GLOB folder_headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    foreach(internal IN LISTS K_EXCEPT)
      list(REMOVE_ITEM folder_headers ${CMAKE_CURRENT_SOURCE_DIR}/${internal})
    endforeach()
    list(APPEND headers ${folder_headers})
  endif()
  if(headers)
    set(destination ${KELM_INSTALL_INCLUDEDIR})
    if(K_HEADER_DIR)
      string(APPEND destination /${K_HEADER_DIR})
    endif()
    install(FILES ${headers} DESTINATION ${destination})
  endif()
endfunction()

# Once every library is defined: KELM::framework, the export set, the config
# and version files.
function(kelm_install_package)
  # What every game links: the tree and the four standard managers with
  # their Windows classes (natively over the platform layer, which the
  # libraries bring).
  add_library(kelm_framework INTERFACE)
  target_link_libraries(kelm_framework INTERFACE
    kelm_core kelm_winhost kelm_display kelm_input kelm_sound kelm_music)
  # A game's Japanese literals must reach the ANSI functions as the
  # framework's do, in code page 932 (the tree's own targets get it from the
  # top CMakeLists.txt). Only g++ converts; clang keeps UTF-8.
  # The headers are C++17.
  target_compile_features(kelm_framework INTERFACE cxx_std_17)
  target_compile_options(kelm_framework INTERFACE
    $<INSTALL_INTERFACE:$<$<COMPILE_LANG_AND_ID:CXX,GNU>:-finput-charset=UTF-8;-fexec-charset=CP932>>)
  if(KELM_WINDOWS)
    # The headers are compiled as the libraries were.
    target_compile_definitions(kelm_framework INTERFACE NOMINMAX WIN32_LEAN_AND_MEAN)
  else()
    target_link_libraries(kelm_framework INTERFACE kelm_platform)
  endif()
  kelm_install(kelm_framework framework)

  get_property(targets GLOBAL PROPERTY KELM_PACKAGE_TARGETS)
  add_custom_target(kelm-package DEPENDS ${targets})
  set(files)
  foreach(target IN LISTS targets)
    string(APPEND files " \"$<TARGET_FILE:${target}>\"")
  endforeach()
  file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/KELMInstallCheck.cmake CONTENT
"set(_kelm_missing)
foreach(_kelm_file IN ITEMS${files})
  if(NOT EXISTS \"\${_kelm_file}\")
    string(APPEND _kelm_missing \"\n  \${_kelm_file}\")
  endif()
endforeach()
if(_kelm_missing)
  message(FATAL_ERROR \"The package is not built yet; these are missing:\${_kelm_missing}\\n\"
                      \"Build it first: cmake --build ${PROJECT_BINARY_DIR} --target kelm-package\")
endif()
")

  install(EXPORT KELMTargets NAMESPACE KELM:: DESTINATION ${KELM_INSTALL_CMAKEDIR})
  configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/KELMConfig.cmake.in
    ${PROJECT_BINARY_DIR}/KELMConfig.cmake
    INSTALL_DESTINATION ${KELM_INSTALL_CMAKEDIR})
  # A 32-bit package refuses a 64-bit project and the other way round.
  write_basic_package_version_file(${PROJECT_BINARY_DIR}/KELMConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
  # CMake itself says only "(64bit)" or "(32bit)" of a package for the other
  # target; this says which prefix to take instead.
  if(KELM_WINDOWS)
    set(package_target "32-bit Windows")
  else()
    set(package_target "native ${CMAKE_SYSTEM_NAME}")
  endif()
  file(APPEND ${PROJECT_BINARY_DIR}/KELMConfigVersion.cmake "
if(PACKAGE_VERSION_UNSUITABLE)
  message(STATUS \"\${CMAKE_CURRENT_LIST_DIR} holds KELM for ${package_target}, not for this build: \"
                 \"each target's KELM is installed in a prefix of its own; point CMAKE_PREFIX_PATH at this one's\")
endif()
")
  # The toolchain file goes along, so a game cross-compiles the way the
  # package was built.
  install(FILES ${PROJECT_BINARY_DIR}/KELMConfig.cmake ${PROJECT_BINARY_DIR}/KELMConfigVersion.cmake
                ${PROJECT_SOURCE_DIR}/cmake/mingw-i686.cmake ${PROJECT_SOURCE_DIR}/cmake/KELMGame.cmake
                ${PROJECT_SOURCE_DIR}/cmake/KELMResources.cmake ${PROJECT_SOURCE_DIR}/cmake/windows_resources.rc.in
          DESTINATION ${KELM_INSTALL_CMAKEDIR})
endfunction()
