# cmake -DIN=page.in -DOUT=page -DHEADER=oddeven_version.h -P FillVersion.cmake
# writes IN to OUT with @ODDEVEN_FULL_VERSION@ filled in from the version
# header, at build time, so that what a page states is the version built.
file(STRINGS ${HEADER} defined REGEX "^#define ODDEVEN_VERSION \"")
string(REGEX REPLACE "^#define ODDEVEN_VERSION \"(.*)\"$" "\\1" ODDEVEN_FULL_VERSION "${defined}")
configure_file(${IN} ${OUT} @ONLY)
