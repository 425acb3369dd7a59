# Checks that PROGRAM (mirotype.exe) carries its application manifest as resource 1 of
# type RT_MANIFEST (24), the one Windows reads at start, and that the manifest declares
# the program long-path aware. Run as: cmake -DPROGRAM=... -DOBJDUMP=... -P this file.
if(NOT EXISTS "${PROGRAM}")
    message(FATAL_ERROR "no program at ${PROGRAM}")
endif()
execute_process(COMMAND ${OBJDUMP} -p ${PROGRAM} OUTPUT_VARIABLE headers RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "${OBJDUMP} could not read ${PROGRAM}")
endif()
# The resource tree as objdump prints it, each line after its offset: a type's entry
# (three spaces in) points at its name table, whose first entry (five spaces in) is the
# resource's number. RT_MANIFEST's must be 1.
string(REGEX MATCH "\n[0-9a-f]+   Entry: ID: 0x000018, Value: 0x80*([0-9a-f]+)" type "${headers}")
if(NOT type)
    message(FATAL_ERROR "no RT_MANIFEST resource in ${PROGRAM}")
endif()
string(REGEX MATCH "\n0*${CMAKE_MATCH_1}    Name Table[^\n]*\n[0-9a-f]+     Entry: ID: 0x0*([0-9a-f]+)"
    name "${headers}")
if(NOT CMAKE_MATCH_1 STREQUAL "1")
    message(FATAL_ERROR "the manifest of ${PROGRAM} is not resource 1: ${name}")
endif()
file(STRINGS ${PROGRAM} aware REGEX "<longPathAware[^>]*>true</longPathAware>")
if(NOT aware)
    message(FATAL_ERROR "the manifest of ${PROGRAM} does not declare longPathAware true")
endif()
message(STATUS "${PROGRAM}: manifest with longPathAware true")
