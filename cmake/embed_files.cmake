# Files built into the program as byte arrays, served as machine::MemoryFile.
#
# Included from CMakeLists.txt:
#   veska_embed_files(TARGET lib FUNCTION ns::Name FILES a b ...)
# makes a static library `lib` whose source, written at build time from the files, defines
#   std::span<const machine::MemoryFile> ns::Name();
# holding each file under its own name (no path). The source is written again whenever one of
# the files changes.
#
# Run as a script (cmake -P) it writes that source: -DOUTPUT=... -DFUNCTION=... -DFILES=a|b.

if(CMAKE_SCRIPT_MODE_FILE)
  string(REPLACE "|" ";" FILES "${FILES}")
  string(REGEX MATCH "^(.*)::([^:]+)$" qualified "${FUNCTION}")
  set(namespace "${CMAKE_MATCH_1}")
  set(name "${CMAKE_MATCH_2}")
  set(text "// Written by cmake/embed_files.cmake at build time; edits are lost.\n")
  string(APPEND text "#include <cstdint>\n#include <span>\n\n#include \"machine/memory_file.h\"\n\n")
  string(APPEND text "namespace ${namespace} {\nnamespace {\n\n")
  set(entries "")
  set(index 0)
  foreach(file IN LISTS FILES)
    get_filename_component(file_name "${file}" NAME)
    file(READ "${file}" hex HEX)
    string(LENGTH "${hex}" hex_length)
    if(hex_length EQUAL 0)
      message(FATAL_ERROR "embed_files: ${file} is empty")
    endif()
    # Sixteen bytes a line.
    string(REPEAT "[0-9a-f]" 32 line_pattern)
    string(REGEX REPLACE "${line_pattern}" "\\0\n    " bytes "${hex}")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${bytes}")
    string(APPEND text "constexpr uint8_t kFile${index}[] = {\n    ${bytes}\n};\n\n")
    string(APPEND entries "      {\"${file_name}\", kFile${index}},\n")
    math(EXPR index "${index} + 1")
  endforeach()
  string(APPEND text "}  // namespace\n\n")
  string(APPEND text "std::span<const machine::MemoryFile> ${name}() {\n")
  string(APPEND text "  static constexpr machine::MemoryFile files[] = {\n${entries}  };\n")
  string(APPEND text "  return files;\n}\n\n}  // namespace ${namespace}\n")
  file(WRITE "${OUTPUT}" "${text}")
  return()
endif()

set(VESKA_EMBED_SCRIPT "${CMAKE_CURRENT_LIST_FILE}")

function(veska_embed_files)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "TARGET;FUNCTION" "FILES")
  set(output "${CMAKE_CURRENT_BINARY_DIR}/${arg_TARGET}.cpp")
  # A list would split the command's argument; the script splits it again at "|".
  list(JOIN arg_FILES "|" files)
  add_custom_command(
    OUTPUT "${output}"
    COMMAND "${CMAKE_COMMAND}" "-DOUTPUT=${output}" "-DFUNCTION=${arg_FUNCTION}"
            "-DFILES=${files}" -P "${VESKA_EMBED_SCRIPT}"
    DEPENDS ${arg_FILES} "${VESKA_EMBED_SCRIPT}"
    COMMENT "Building ${arg_FILES} into ${arg_TARGET}"
    VERBATIM)
  add_library(${arg_TARGET} STATIC "${output}")
  # Loadable modules may link it too.
  set_target_properties(${arg_TARGET} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_include_directories(${arg_TARGET} PUBLIC "${PROJECT_SOURCE_DIR}/src")
endfunction()
