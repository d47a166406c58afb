# Compiler settings shared by every target of our own.
# Floating-point contraction stays off so that filters and the model give the
# same bytes whatever instructions the compiler picks. Frame pointers stay in, so that
# the fault handler of the error reports can walk the stack in a release build.
function(lumivex_target_settings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual -ffp-contract=off
    -fno-omit-frame-pointer)
  if(LUMIVEX_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(LUMIVEX_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC's bounds warnings misfire on sanitizer-instrumented code (Qt's shared empty arrays).
    target_compile_options(${target} PRIVATE -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread)
  endif()
endfunction()

function(lumivex_library name)
  add_library(${name} STATIC ${ARGN})
  lumivex_target_settings(${name})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  lumivex_use_pch(${name})
endfunction()

# The headers that nearly every file of ours pulls in, precompiled once for each kind of target
# and reused by the others: one for the libraries (position-independent code), one for the test
# programs (position-independent executables, with GoogleTest). GCC takes a precompiled header
# only where every macro defined when it was made is defined alike, so the hosts link no more
# than what every user has: Qt's Gui module (QT_CORE_LIB, QT_GUI_LIB) and threads (_REENTRANT);
# the Widgets headers are named with their module and found from Qt's base include folder.
# Elsewhere GCC quietly reads the headers themselves.
set(LUMIVEX_PCH_HEADERS
  <QtCore/QObject> <QtCore/QString> <QtCore/QStringList> <QtCore/QList> <QtCore/QByteArray>
  <QtCore/QDateTime> <QtCore/QFile> <QtCore/QDir> <QtGui/QImage> <QtGui/QColor> <QtGui/QPainter>
  <QtWidgets/QWidget> <QtWidgets/QDialog> <QtWidgets/QLabel>
  <functional> <memory> <vector> <string> <algorithm>)

function(lumivex_pch_host name kind)
  if(kind STREQUAL "library")
    add_library(${name} STATIC ${PROJECT_SOURCE_DIR}/cmake/pch_host.cpp)
  else()
    add_executable(${name} ${PROJECT_SOURCE_DIR}/cmake/pch_host.cpp)
  endif()
  lumivex_target_settings(${name})
  target_link_libraries(${name} PRIVATE Qt6::Gui Threads::Threads ${ARGN})
  target_precompile_headers(${name} PRIVATE ${LUMIVEX_PCH_HEADERS} ${LUMIVEX_PCH_EXTRA_${kind}})
  if(kind STREQUAL "test")
    target_compile_options(${name} PRIVATE ${LUMIVEX_TEST_COMPILE_OPTIONS}) # as the tests that reuse it
  endif()
endfunction()

# Test programs are compiled for a quick build, not for speed or a debugger: without tracking
# where variables live, and in the optimised build at -O1 with line tables only. That takes a
# third of the time of -O2 with full debug information; what they test is compiled as shipped.
set(LUMIVEX_TEST_COMPILE_OPTIONS -fno-var-tracking $<$<CONFIG:RelWithDebInfo>:-O1 -g1>)

# Our libraries take the library set.
function(lumivex_use_pch target)
  if(LUMIVEX_PCH)
    target_precompile_headers(${target} REUSE_FROM lumivex_pch_library)
  endif()
endfunction()
