# Installs the build BUILD (configuration CONFIG) into a fresh staging prefix STAGE: what an
# earlier install left there must not pass for part of this one.
file(REMOVE_RECURSE "${STAGE}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${STAGE}" --config "${CONFIG}"
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "install into ${STAGE} failed: ${result}")
endif()
