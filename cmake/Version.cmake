# The program version has one home: project(... VERSION ...) in the top-level
# CMakeLists.txt. This writes it into a header that every program includes for
# its --version and the About box; the package takes the same value.
set(CORVENT_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/CorventVersion.h.in
               ${CORVENT_GENERATED_DIR}/CorventVersion.h @ONLY)
include_directories(${CORVENT_GENERATED_DIR})
