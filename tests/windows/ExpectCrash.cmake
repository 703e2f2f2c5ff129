# Runs the crash probe under the emulator and fails unless it ran and its crash failed:
# cmake -DEMULATOR=<a|b|c> -DPROGRAM=<exe> -P ExpectCrash.cmake
string(REPLACE "|" ";" EMULATOR "${EMULATOR}")
execute_process(COMMAND ${EMULATOR} ${PROGRAM} RESULT_VARIABLE Result OUTPUT_VARIABLE Out
                ERROR_VARIABLE Err TIMEOUT 120)
if(NOT Out MATCHES "crashing now")
  message(FATAL_ERROR "the probe did not run (${Result}): ${Out}${Err}")
endif()
if(Result EQUAL 0)
  message(FATAL_ERROR "a crashing program ended with exit code 0")
endif()
message(STATUS "the crash ended with: ${Result}")
