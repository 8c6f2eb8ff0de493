# The version every build states (cmake/VersionOf.cmake says how it is made),
# worked out when CMake configures, for the packages, and again at every
# build, for the programs: the header oddeven_version.h, which the interface
# library oddeven_identity hands to the code along with ODDEVEN_APP_ID.
#
# Sets ODDEVEN_FULL_VERSION (the version at configure time) and
# ODDEVEN_APP_ID.

set(ODDEVEN_APP_ID org.oddeven.oddeven)
set(ODDEVEN_VERSION_HEADER ${PROJECT_BINARY_DIR}/generated/oddeven_version.h)
set(version_command ${CMAKE_COMMAND}
    -DODDEVEN_SOURCE_DIR=${PROJECT_SOURCE_DIR}
    -DODDEVEN_RELEASE=${PROJECT_VERSION}
    -DODDEVEN_VERSION_HEADER=${ODDEVEN_VERSION_HEADER}
    -P ${CMAKE_CURRENT_LIST_DIR}/VersionOf.cmake)

execute_process(COMMAND ${version_command} COMMAND_ERROR_IS_FATAL ANY)
file(STRINGS ${ODDEVEN_VERSION_HEADER} defined REGEX "^#define ODDEVEN_VERSION \"")
string(REGEX REPLACE "^#define ODDEVEN_VERSION \"(.*)\"$" "\\1" ODDEVEN_FULL_VERSION "${defined}")
message(STATUS "oddeven version: ${ODDEVEN_FULL_VERSION}")

add_custom_target(oddeven_version ALL
    COMMAND ${version_command}
    BYPRODUCTS ${ODDEVEN_VERSION_HEADER}
    COMMENT "Checking the version against the clone"
    VERBATIM)

add_library(oddeven_identity INTERFACE)
target_include_directories(oddeven_identity INTERFACE ${PROJECT_BINARY_DIR}/generated)
target_compile_definitions(oddeven_identity INTERFACE ODDEVEN_APP_ID="${ODDEVEN_APP_ID}")
add_dependencies(oddeven_identity oddeven_version)
