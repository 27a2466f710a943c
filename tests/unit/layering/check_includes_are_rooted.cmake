# cmake -P check_includes_are_rooted.cmake -DSOURCE_DIR=...: every quoted include of the
# project's code names a header from an include root ("core/…", "gui/…", a folder's own
# header, a test helper), never by climbing folders with "../": such a path works only
# from where it was written, and goes around the rule of what each area may include.

set(offenders)
foreach(tree src tests bench fuzz tools)
    file(GLOB_RECURSE sources ${SOURCE_DIR}/${tree}/*.cpp ${SOURCE_DIR}/${tree}/*.h)
    foreach(source IN LISTS sources)
        file(STRINGS ${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]+\"\\.\\.?/")
        if(lines)
            file(RELATIVE_PATH rel ${SOURCE_DIR} ${source})
            list(APPEND offenders "${rel}: ${lines}")
        endif()
    endforeach()
endforeach()
if(offenders)
    list(JOIN offenders "\n" text)
    message(FATAL_ERROR "Includes that climb folders:\n${text}")
endif()
message(STATUS "No include climbs folders")
