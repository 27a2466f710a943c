# cmake -P check_include.cmake: compiles a source that includes one header of
# core/HEADERS_OF, with only the include folder of one area (AREA_INCLUDES).
# EXPECT=compiles: it must compile. EXPECT=refused: it must fail, and fail because the
# header is not found from there (not for some other error).

file(GLOB headers RELATIVE ${CORE_DIR} ${CORE_DIR}/${HEADERS_OF}/*.h)
if(NOT headers)
    message(FATAL_ERROR "core/${HEADERS_OF} has no header to try")
endif()
list(SORT headers)
list(GET headers 0 headers) # one is enough to prove the folder is in or out of reach

set(headers core/${headers})
set(source "#include \"${headers}\"\n")
string(REPLACE "|" ";" qt_includes "${QT_INCLUDES}")
set(flags -std=c++20 -fPIC -fsyntax-only -x c++ -I${AREA_INCLUDES})
foreach(dir IN LISTS qt_includes)
    list(APPEND flags -isystem ${dir})
endforeach()

get_filename_component(area ${AREA_INCLUDES} NAME)
set(probe ${CMAKE_CURRENT_BINARY_DIR}/layering_${area}_includes_${HEADERS_OF}.cpp)
file(WRITE ${probe} "${source}")
execute_process(COMMAND ${COMPILER} ${flags} ${probe}
    RESULT_VARIABLE result ERROR_VARIABLE errors OUTPUT_QUIET)
file(REMOVE ${probe})

if(EXPECT STREQUAL "compiles")
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "core/${area} cannot compile ${headers}:\n${errors}")
    endif()
    message(STATUS "core/${area} compiles ${headers}")
elseif(result EQUAL 0)
    message(FATAL_ERROR "core/${area} could include ${headers}, which it may not use")
elseif(NOT errors MATCHES "${headers}: No such file or directory")
    message(FATAL_ERROR "core/${area} failed on ${headers} for another reason than its reach:\n${errors}")
else()
    message(STATUS "core/${area} cannot include ${headers}, as it should")
endif()
