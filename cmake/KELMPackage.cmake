# The installed package: what `cmake --install` puts under its prefix and the
# CMake package a game finds there with find_package(KELM CONFIG).
#
#   include/kelm/            the public headers (the platform layer's own
#                            system-named ones natively in include/kelm/platform/)
#   lib/                     the static libraries, libLumo.so (Windows: its import library)
#   bin/                     lumo, the script tool (Windows: lumo.exe and Lumo.dll)
#   lib/cmake/KELM/          KELMConfig.cmake, its version file, the targets, the mingw toolchain file
#
# Inside the tree the same targets have the same KELM:: names, so code that
# links them reads alike in and out of the tree.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(KELM_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/kelm)
set(KELM_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/KELM)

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
  if(KELM_WINDOWS)
    # The headers are compiled as the libraries were.
    target_compile_definitions(kelm_framework INTERFACE NOMINMAX WIN32_LEAN_AND_MEAN)
  else()
    target_link_libraries(kelm_framework INTERFACE kelm_platform)
  endif()
  kelm_install(kelm_framework framework)

  install(EXPORT KELMTargets NAMESPACE KELM:: DESTINATION ${KELM_INSTALL_CMAKEDIR})
  configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/KELMConfig.cmake.in
    ${PROJECT_BINARY_DIR}/KELMConfig.cmake
    INSTALL_DESTINATION ${KELM_INSTALL_CMAKEDIR})
  # A 32-bit package refuses a 64-bit project and the other way round.
  write_basic_package_version_file(${PROJECT_BINARY_DIR}/KELMConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
  # The toolchain file goes along, so a game cross-compiles the way the
  # package was built.
  install(FILES ${PROJECT_BINARY_DIR}/KELMConfig.cmake ${PROJECT_BINARY_DIR}/KELMConfigVersion.cmake
                ${PROJECT_SOURCE_DIR}/cmake/mingw-i686.cmake
          DESTINATION ${KELM_INSTALL_CMAKEDIR})
endfunction()
