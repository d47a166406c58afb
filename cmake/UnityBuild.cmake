# Unity builds (CMAKE_UNITY_BUILD=ON, as the test script builds) compile a target's files a few at
# a time as one file, which parses the shared headers once for each batch. A file that includes
# Xlib's headers is compiled on its own: their macros (None, Status, Bool, Always...) would break
# the Qt headers of the files after it in a batch. A test's fixture in an anonymous namespace is
# as sound in a batch as alone; only GCC's warning for such types in included files would fire.
if(CMAKE_UNITY_BUILD)
  add_compile_options(-Wno-subobject-linkage)
endif()

function(lumivex_keep_x11_files_apart folder)
  get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    foreach(source IN LISTS sources)
      if(NOT source MATCHES "\\.cpp$")
        continue()
      endif()
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} OUTPUT_VARIABLE path)
      if(EXISTS ${path})
        file(STRINGS ${path} x11_includes REGEX "^#include <X11/")
        if(x11_includes)
          set_source_files_properties(${path} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
        endif()
      endif()
    endforeach()
  endforeach()
  get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
  foreach(subfolder IN LISTS subfolders)
    lumivex_keep_x11_files_apart(${subfolder})
  endforeach()
endfunction()
