# Formatting with clang-format and the tree's .clang-format:
#   cmake --build build --target format         rewrites every source file in place
#   cmake --build build --target format-check   fails, naming each file and line, on any drift
# The file list is gathered when the target runs, not at configure time, so files added since
# are covered without configuring again. This file is also the script the targets run
# (cmake -P), which keeps the list of folders in one place.

set(SKYLOFT_FORMAT_DIRS base app shell widgets portal rdp automation bench tests)
set(SKYLOFT_FORMAT_PATTERNS *.cpp *.h)

if(CMAKE_SCRIPT_MODE_FILE)
    set(files)
    foreach(dir ${SKYLOFT_FORMAT_DIRS})
        foreach(pattern ${SKYLOFT_FORMAT_PATTERNS})
            file(GLOB_RECURSE found LIST_DIRECTORIES false "${SOURCE_DIR}/${dir}/${pattern}")
            list(APPEND files ${found})
        endforeach()
    endforeach()
    list(SORT files)
    list(LENGTH files count)
    if(count EQUAL 0)
        message(FATAL_ERROR "clang-format: no source files under ${SOURCE_DIR}")
    endif()
    # Versions differ on some constructs, so only the tree's version may rewrite or judge it.
    # Another one (Debian 13 has no clang-format 14) still formats, but the check says it did not
    # run rather than fail on drift the tree's version does not see.
    execute_process(COMMAND "${CLANG_FORMAT}" --version OUTPUT_VARIABLE version_text)
    string(REGEX MATCH "version ([0-9]+)" _ "${version_text}")
    set(major "${CMAKE_MATCH_1}")
    if(major STREQUAL "")
        message(FATAL_ERROR "clang-format: no version in the output of ${CLANG_FORMAT} --version")
    endif()
    if(NOT major STREQUAL VERSION)
        if(MODE STREQUAL "check")
            message(STATUS "clang-format: NOT CHECKED, ${CLANG_FORMAT} is version ${major}, "
                           "the tree is kept in version ${VERSION}")
            return()
        endif()
        message(FATAL_ERROR "clang-format: ${CLANG_FORMAT} is version ${major}; the tree is "
                            "kept in version ${VERSION} and another would rewrite lines it left")
    endif()
    if(MODE STREQUAL "check")
        execute_process(COMMAND "${CLANG_FORMAT}" --style=file --dry-run --Werror ${files}
                        WORKING_DIRECTORY "${SOURCE_DIR}" RESULT_VARIABLE rc)
        if(NOT rc EQUAL 0)
            message(FATAL_ERROR "clang-format: the files above differ from .clang-format; "
                                "cmake --build <build> --target format rewrites them")
        endif()
        message(STATUS "clang-format: ${count} files follow .clang-format")
    else()
        execute_process(COMMAND "${CLANG_FORMAT}" --style=file -i ${files}
                        WORKING_DIRECTORY "${SOURCE_DIR}" RESULT_VARIABLE rc)
        if(NOT rc EQUAL 0)
            message(FATAL_ERROR "clang-format failed (${rc})")
        endif()
        message(STATUS "clang-format: formatted ${count} files")
    endif()
    return()
endif()

# Debian 12's clang-format.
set(SKYLOFT_CLANG_FORMAT_VERSION 14)
find_program(SKYLOFT_CLANG_FORMAT NAMES clang-format-${SKYLOFT_CLANG_FORMAT_VERSION} clang-format
             DOC "clang-format used by the format and format-check targets")
if(NOT SKYLOFT_CLANG_FORMAT)
    message(STATUS "clang-format not found: no format and format-check targets")
    return()
endif()
foreach(mode format check)
    set(target format)
    if(mode STREQUAL "check")
        set(target format-check)
    endif()
    add_custom_target(${target}
        COMMAND "${CMAKE_COMMAND}" -DCLANG_FORMAT=${SKYLOFT_CLANG_FORMAT} -DMODE=${mode}
                -DVERSION=${SKYLOFT_CLANG_FORMAT_VERSION}
                -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -P "${CMAKE_CURRENT_LIST_FILE}"
        WORKING_DIRECTORY "${CMAKE_SOURCE_DIR}"
        COMMENT "clang-format (${target})"
        VERBATIM)
endforeach()
