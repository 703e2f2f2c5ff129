# Fails when the staging prefix STAGE holds one of the headers in ABSENT ("|"-separated, below
# include/quorvane), whose code the installed libraries of this platform do not hold.
string(REPLACE "|" ";" absent "${ABSENT}")
foreach(header IN LISTS absent)
  if(EXISTS "${STAGE}/include/quorvane/${header}")
    message(FATAL_ERROR "installed without its code: include/quorvane/${header}")
  endif()
endforeach()
file(GLOB_RECURSE installed RELATIVE "${STAGE}/include/quorvane" "${STAGE}/include/quorvane/*.h")
list(LENGTH installed count)
if(count EQUAL 0)
  message(FATAL_ERROR "no headers installed below ${STAGE}/include/quorvane")
endif()
