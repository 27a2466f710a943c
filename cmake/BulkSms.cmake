# Helpers shared by the project's CMakeLists files.

# Adds every folder below DIR that holds a CMakeLists.txt (the topmost one on each
# path), in name order, so each area owns its own build file.
function(bulksms_add_subdirectories dir)
    file(GLOB children LIST_DIRECTORIES true "${CMAKE_SOURCE_DIR}/${dir}/*")
    list(SORT children)
    foreach(child IN LISTS children)
        if(NOT IS_DIRECTORY "${child}")
            continue()
        endif()
        if(EXISTS "${child}/CMakeLists.txt")
            add_subdirectory("${child}")
        else()
            file(RELATIVE_PATH rel "${CMAKE_SOURCE_DIR}" "${child}")
            bulksms_add_subdirectories("${rel}")
        endif()
    endforeach()
endfunction()

# bulksms_gtest(NAME test_x SOURCES a.cpp ... [LIBS lib ...] [LABELS l ...])
# A GoogleTest executable whose cases ctest lists one by one.
function(bulksms_gtest)
    cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE bulksms_core GTest::gtest GTest::gtest_main ${T_LIBS})
    # The tree's paths come from a generated header rather than the command line, so
    # that only the files naming them differ between two checkouts and the compiler
    # cache serves the rest of a second checkout's build.
    file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/test_paths/bulksms_test_paths.h" CONTENT
        "#pragma once\n#define BULKSMS_SOURCE_DIR \"${CMAKE_SOURCE_DIR}\"\n#define BULKSMS_BINARY_DIR \"${CMAKE_BINARY_DIR}\"\n")
    target_include_directories(${T_NAME} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support ${CMAKE_BINARY_DIR}/test_paths)
    gtest_discover_tests(${T_NAME} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
        PROPERTIES LABELS "${T_LABELS}" ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# bulksms_qtest(NAME test_x [SOURCES more.cpp ...] [LIBS lib ...] [LABELS l ...])
# A Qt Test program for the windows (test_x.cpp beside the CMakeLists), run offscreen
# with a data folder of its own in the build tree.
function(bulksms_qtest)
    cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${T_NAME} ${T_NAME}.cpp ${T_SOURCES} ${CMAKE_SOURCE_DIR}/tests/support/gui_test_support.h)
    target_link_libraries(${T_NAME} PRIVATE bulksms_gui Qt6::Test ${T_LIBS})
    target_include_directories(${T_NAME} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
    set_target_properties(${T_NAME} PROPERTIES AUTOMOC ON)
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
    set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}"
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;BULKSMS_DATA_DIR=${CMAKE_CURRENT_BINARY_DIR}/data_${T_NAME}")
endfunction()

# bulksms_fuzzer(NAME fuzz_x SOURCES a.cpp ... [LIBS ...]): a libFuzzer target (fuzz builds only).
# ctest of the test build runs every fuzz_* executable it finds for a few seconds
# (tests/fuzz), with seeds from fuzz/corpus/<name> when that folder exists.
function(bulksms_fuzzer)
    cmake_parse_arguments(F "" "NAME" "SOURCES;LIBS" ${ARGN})
    add_executable(${F_NAME} ${F_SOURCES})
    target_link_libraries(${F_NAME} PRIVATE bulksms_core ${F_LIBS})
    target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
endfunction()
