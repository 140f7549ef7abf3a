# Checks that the guide quotes its code as it stands: every fenced block whose
# opening line names a file ("```cpp docs/guide/first_game.cpp", the path from
# the repository's top) holds exactly that file's text, every C++ block names
# its file, and (with SNIPPETS) every snippet file there is quoted, and (with
# GAME) every text file of the game's folder, its CMakeLists.txt too.
#   cmake -DGUIDE=docs/guide.md -DROOT=. [-DSNIPPETS=docs/guide] [-DGAME=docs/guide/bounce] -P check_quotes.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT GUIDE OR NOT ROOT)
  message(FATAL_ERROR "usage: cmake -DGUIDE=file.md -DROOT=dir [-DSNIPPETS=dir] -P check_quotes.cmake")
endif()
file(READ "${GUIDE}" guide)
set(failures "")

# Blocks are compared as whole strings (file texts hold semicolons, which a
# CMake list would split on); only the opening lines become a list.
string(REGEX MATCHALL "\n```cpp\n" unnamed "\n${guide}")
list(LENGTH unnamed unnamed_count)
if(unnamed_count GREATER 0)
  string(APPEND failures "  ${unnamed_count} C++ block(s) name no file: open each with ```cpp PATH\n")
endif()

string(REGEX MATCHALL "\n```[A-Za-z0-9+]+ [^\n]+\n" openings "\n${guide}")
set(quoted "")
foreach(opening IN LISTS openings)
  string(STRIP "${opening}" opening)
  string(REGEX REPLACE "^```[A-Za-z0-9+]+ " "" path "${opening}")
  list(APPEND quoted "${path}")
  if(NOT EXISTS "${ROOT}/${path}")
    string(APPEND failures "  ${path}: quoted, but there is no such file\n")
    continue()
  endif()
  file(READ "${ROOT}/${path}" text)
  string(FIND "\n${guide}" "\n${opening}\n${text}```\n" at)
  if(at EQUAL -1)
    string(APPEND failures "  ${path}: the guide's block differs from the file (copy the file into it whole)\n")
  endif()
endforeach()

if(SNIPPETS)
  file(GLOB snippets RELATIVE "${ROOT}" "${SNIPPETS}/*.cpp" "${SNIPPETS}/*.h" "${SNIPPETS}/*.lsc")
  foreach(snippet IN LISTS snippets)
    if(NOT snippet IN_LIST quoted)
      string(APPEND failures "  ${snippet}: a snippet the guide does not quote\n")
    endif()
  endforeach()
endif()

if(GAME)
  file(GLOB game_files RELATIVE "${ROOT}" "${GAME}/*")
  foreach(file IN LISTS game_files)
    # Its sounds and pictures are no text to quote.
    if(NOT file MATCHES "[.](wav|bmp|mid|ico)$" AND NOT file IN_LIST quoted)
      string(APPEND failures "  ${file}: a file of the game the guide does not quote\n")
    endif()
  endforeach()
endif()

if(failures)
  message(FATAL_ERROR "${GUIDE} is out of step with its code:\n${failures}")
endif()
list(LENGTH openings count)
message(STATUS "${count} quoted file(s) match")
