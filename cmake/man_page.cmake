# Writes veska.1: the hand-kept page (docs/veska.1.in) with the option and command sections
# that the program prints from its own command-line definitions, so they list what --help
# lists. Run with cmake -P: -DPROGRAM=... -DTEMPLATE=... -DOUTPUT=... -DVERSION=...
execute_process(COMMAND "${PROGRAM}" --man-page-sections
  OUTPUT_VARIABLE sections RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR sections STREQUAL "")
  message(FATAL_ERROR "man page: ${PROGRAM} --man-page-sections failed (${result})")
endif()
file(READ "${TEMPLATE}" page)
string(STRIP "${sections}" sections)
string(REPLACE "@SECTIONS@" "${sections}" page "${page}")
string(REPLACE "@VERSION@" "${VERSION}" page "${page}")
file(WRITE "${OUTPUT}" "${page}")
