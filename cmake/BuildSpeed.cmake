# What makes a build quicker without changing what it builds: ccache when it is installed (never
# required), the fastest linker at hand (mold, then lld, else the system's ld).

# A precompiled header made with other macros than a file's is quietly skipped for the headers
# themselves (GCC's own fallback), instead of failing the build through -Winvalid-pch.
set(CMAKE_CXX_COMPILE_OPTIONS_USE_PCH -include <PCH_HEADER>)
find_program(LUMIVEX_CCACHE ccache)
if(LUMIVEX_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${LUMIVEX_CCACHE})
  message(STATUS "Compiling through ${LUMIVEX_CCACHE}")
endif()

if(NOT LUMIVEX_LINKER)
  foreach(linker mold lld)
    find_program(found ld.${linker})
    if(found)
      include(CheckLinkerFlag)
      check_linker_flag(CXX -fuse-ld=${linker} LUMIVEX_HAS_${linker})
      if(LUMIVEX_HAS_${linker})
        set(LUMIVEX_LINKER ${linker})
        break()
      endif()
    endif()
    unset(found CACHE)
  endforeach()
endif()
if(LUMIVEX_LINKER)
  add_link_options(-fuse-ld=${LUMIVEX_LINKER})
  message(STATUS "Linking with ${LUMIVEX_LINKER}")
endif()
