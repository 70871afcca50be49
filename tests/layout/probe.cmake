# Builds one probe of tests/layout and checks that it does what its case says:
#   cmake -DBUILD_DIR=... -DTARGET=... -DHEADER=... -DOUTCOME=compiles|refused -P probe.cmake
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${TARGET}
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(OUTCOME STREQUAL "compiles")
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${TARGET}: \"${HEADER}\" should compile:\n${output}")
  endif()
elseif(status EQUAL 0)
  message(FATAL_ERROR "${TARGET}: \"${HEADER}\" compiled, though the probe does not link its part")
else()
  # Refused for want of the header, not for any other failure.
  string(FIND "${output}" "${HEADER}: No such file or directory" gcc)
  string(FIND "${output}" "'${HEADER}' file not found" clang)
  if(gcc EQUAL -1 AND clang EQUAL -1)
    message(FATAL_ERROR "${TARGET} failed, but not for want of \"${HEADER}\":\n${output}")
  endif()
endif()
