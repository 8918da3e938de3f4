# Builds one probe target and checks how it went:
#   cmake -DBUILD_DIR=... -DTARGET=... -DREFUSED=<header or empty> -P check_probe.cmake
# With REFUSED, the build must fail because that header is not found; without,
# it must succeed.
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${TARGET}
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(REFUSED)
  string(FIND "${output}" "${REFUSED}" at)
  if(status EQUAL 0)
    message(FATAL_ERROR "${TARGET} compiled, but its layer must not see ${REFUSED}")
  elseif(at EQUAL -1 OR NOT output MATCHES "No such file or directory|file not found")
    message(FATAL_ERROR "${TARGET} failed for another reason than ${REFUSED}:\n${output}")
  endif()
elseif(NOT status EQUAL 0)
  message(FATAL_ERROR "${TARGET} should compile:\n${output}")
endif()
