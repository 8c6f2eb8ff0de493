# The version of the tree in ODDEVEN_SOURCE_DIR, whose release (the project's
# version) is ODDEVEN_RELEASE, put in ODDEVEN_FULL_VERSION:
# - at a release tag (v1.0.0), the plain release: 1.0.0;
# - any other commit: 1.0.0+git<N>.<hash>, N the commits since the last
#   release tag (or since the first commit), so that a later build always
#   carries a greater version (a package manager then takes it as an upgrade);
# - with changes to tracked files not yet committed, ".dirty" (or "+dirty" at
#   a tag) after that, so a build of them never passes for the commit;
# - without git, or outside a clone (a source archive): the plain release.
#
# Run as a script (cmake -P) at configure time and at every build, it writes
# ODDEVEN_VERSION_HEADER with ODDEVEN_VERSION (the version as text) and
# ODDEVEN_VERSION_NUMBERS (four numbers, as Windows resources want them), and
# touches it only when they change: a build after a commit or a pull states
# the new version, and a build with nothing new rebuilds nothing.

set(ODDEVEN_FULL_VERSION ${ODDEVEN_RELEASE})
set(since "")
set(hash "")
set(dirty "")

find_package(Git QUIET)
if(GIT_FOUND AND EXISTS ${ODDEVEN_SOURCE_DIR}/.git)
    execute_process(
        COMMAND ${GIT_EXECUTABLE} describe --tags --long --match "v[0-9]*" --abbrev=7
        WORKING_DIRECTORY ${ODDEVEN_SOURCE_DIR}
        OUTPUT_VARIABLE described
        OUTPUT_STRIP_TRAILING_WHITESPACE
        ERROR_QUIET
        RESULT_VARIABLE no_tag)
    if(no_tag EQUAL 0 AND described MATCHES "^v(.+)-([0-9]+)-g([0-9a-f]+)$")
        set(ODDEVEN_FULL_VERSION ${CMAKE_MATCH_1})
        set(since ${CMAKE_MATCH_2})
        set(hash ${CMAKE_MATCH_3})
    else()
        execute_process(
            COMMAND ${GIT_EXECUTABLE} rev-list --count HEAD
            WORKING_DIRECTORY ${ODDEVEN_SOURCE_DIR}
            OUTPUT_VARIABLE since
            OUTPUT_STRIP_TRAILING_WHITESPACE
            ERROR_QUIET)
        execute_process(
            COMMAND ${GIT_EXECUTABLE} rev-parse --short=7 HEAD
            WORKING_DIRECTORY ${ODDEVEN_SOURCE_DIR}
            OUTPUT_VARIABLE hash
            OUTPUT_STRIP_TRAILING_WHITESPACE
            ERROR_QUIET)
    endif()
    # git status refreshes the index first, so a file only touched (its
    # content unchanged) is not taken for a change.
    execute_process(
        COMMAND ${GIT_EXECUTABLE} status --porcelain --untracked-files=no
        WORKING_DIRECTORY ${ODDEVEN_SOURCE_DIR}
        OUTPUT_VARIABLE changes
        ERROR_QUIET
        RESULT_VARIABLE status_failed)
    if(status_failed EQUAL 0 AND NOT changes STREQUAL "")
        set(dirty dirty)
    endif()
endif()

set(build_number 0)
if(since MATCHES "^[1-9][0-9]*$" AND hash MATCHES "^[0-9a-f]+$")
    set(ODDEVEN_FULL_VERSION ${ODDEVEN_FULL_VERSION}+git${since}.${hash})
    set(build_number ${since})
    if(dirty)
        set(ODDEVEN_FULL_VERSION ${ODDEVEN_FULL_VERSION}.${dirty})
    endif()
elseif(dirty)
    set(ODDEVEN_FULL_VERSION ${ODDEVEN_FULL_VERSION}+${dirty})
endif()

string(REGEX MATCH "^([0-9]+)\\.([0-9]+)\\.([0-9]+)" numbers ${ODDEVEN_FULL_VERSION})
set(numbers "${CMAKE_MATCH_1},${CMAKE_MATCH_2},${CMAKE_MATCH_3},${build_number}")
string(CONCAT header "// Made at build time from the clone; not to be edited.\n"
    "#pragma once\n"
    "#define ODDEVEN_VERSION \"${ODDEVEN_FULL_VERSION}\"\n"
    "#define ODDEVEN_VERSION_NUMBERS ${numbers}\n")
set(old "")
if(EXISTS ${ODDEVEN_VERSION_HEADER})
    file(READ ${ODDEVEN_VERSION_HEADER} old)
endif()
if(NOT old STREQUAL header)
    file(WRITE ${ODDEVEN_VERSION_HEADER} "${header}")
endif()
