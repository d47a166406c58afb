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
endfunction()
