# The version every build states, worked out once here from the project's
# version and the clone it is built from:
# - at a release tag (v1.0.0), the plain release: 1.0.0;
# - any other commit: 1.0.0+git<N>.<hash>, N the commits since the last
#   release tag (or since the first commit), so that a later build always
#   carries a greater version (a package manager then takes it as an upgrade);
# - without git, or outside a clone (a source archive): the plain release.
#
# Sets ODDEVEN_FULL_VERSION and ODDEVEN_APP_ID, and the interface library
# oddeven_identity that hands both to the code as ODDEVEN_VERSION and
# ODDEVEN_APP_ID.

set(ODDEVEN_APP_ID org.oddeven.oddeven)
set(ODDEVEN_FULL_VERSION ${PROJECT_VERSION})

find_package(Git QUIET)
if(GIT_FOUND AND EXISTS ${PROJECT_SOURCE_DIR}/.git)
    execute_process(
        COMMAND ${GIT_EXECUTABLE} describe --tags --long --match "v[0-9]*" --abbrev=7
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
        OUTPUT_VARIABLE described
        OUTPUT_STRIP_TRAILING_WHITESPACE
        ERROR_QUIET
        RESULT_VARIABLE no_tag)
    if(no_tag EQUAL 0 AND described MATCHES "^v(.+)-([0-9]+)-g([0-9a-f]+)$")
        set(released ${CMAKE_MATCH_1})
        set(since ${CMAKE_MATCH_2})
        set(hash ${CMAKE_MATCH_3})
    else()
        set(released ${PROJECT_VERSION})
        execute_process(
            COMMAND ${GIT_EXECUTABLE} rev-list --count HEAD
            WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
            OUTPUT_VARIABLE since
            OUTPUT_STRIP_TRAILING_WHITESPACE
            ERROR_QUIET)
        execute_process(
            COMMAND ${GIT_EXECUTABLE} rev-parse --short=7 HEAD
            WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
            OUTPUT_VARIABLE hash
            OUTPUT_STRIP_TRAILING_WHITESPACE
            ERROR_QUIET)
    endif()
    if(since STREQUAL "0")
        set(ODDEVEN_FULL_VERSION ${released})
    elseif(since MATCHES "^[0-9]+$" AND hash MATCHES "^[0-9a-f]+$")
        set(ODDEVEN_FULL_VERSION ${released}+git${since}.${hash})
    endif()
endif()
message(STATUS "oddeven version: ${ODDEVEN_FULL_VERSION}")

add_library(oddeven_identity INTERFACE)
target_compile_definitions(oddeven_identity INTERFACE
    ODDEVEN_VERSION="${ODDEVEN_FULL_VERSION}" ODDEVEN_APP_ID="${ODDEVEN_APP_ID}")
