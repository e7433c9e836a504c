# Test: lintian finds no error and no warning in the one package in DIR.
# cmake -DLINTIAN=<lintian> -DDIR=<folder> -P LintPackage.cmake
file(GLOB debs "${DIR}/*.deb")
list(LENGTH debs count)
if(NOT count EQUAL 1)
    message(FATAL_ERROR "expected one package in ${DIR}, found ${count}")
endif()
execute_process(COMMAND "${LINTIAN}" --fail-on error,warning --display-info ${debs} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "lintian found errors or warnings (${result})")
endif()
