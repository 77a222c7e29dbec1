# The Windows x86-64 build made on Linux by `make cross-windows` with the toolchain file
# windows/mingw-w64-x86_64.cmake: CPython 3.12's own headers read with our Windows configuration
# header (windows/include/pyconfig.h); an import library of python312.dll made from what the
# modules' objects import; the compiler's runtime linked in; the files named as the host loads
# them. Beside them, for windows/tests: a stand-in python312.dll exporting exactly what the
# modules import, and a loader that runs their init functions.

find_package(Python 3.12 EXACT COMPONENTS Interpreter REQUIRED)

# The interpreter's include folder holds CPython's headers and a pyconfig.h written for this machine.
# Python.h finds "pyconfig.h" beside itself before any include path, so the headers are copied
# without it, and without the internal headers, which no extension module includes.
execute_process(COMMAND ${Python_EXECUTABLE} -c "import sysconfig; print(sysconfig.get_path('include'))"
  OUTPUT_VARIABLE cpython_include OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
set(windows_cpython_include ${CMAKE_BINARY_DIR}/cpython-include)
file(REMOVE_RECURSE ${windows_cpython_include})
file(COPY ${cpython_include}/ DESTINATION ${windows_cpython_include}
  PATTERN pyconfig.h EXCLUDE
  PATTERN internal EXCLUDE)

add_library(quorvane_windows_python INTERFACE)
target_include_directories(quorvane_windows_python SYSTEM INTERFACE
  ${CMAKE_CURRENT_SOURCE_DIR}/windows/include ${windows_cpython_include})
# Without -static the compiler's own runtime (libstdc++, libgcc, winpthreads) would be DLLs the
# host does not have; Windows' own libraries stay DLLs either way.
target_link_options(quorvane_windows_python INTERFACE -static)

set(python_import_library ${CMAKE_BINARY_DIR}/import/libpython312.dll.a)
add_library(python312_import SHARED IMPORTED)
set_target_properties(python312_import PROPERTIES IMPORTED_IMPLIB ${python_import_library})
add_custom_target(python312_import_library DEPENDS ${python_import_library})

# Adds the module `name`, built from the sources that follow: `name.cp312-win_amd64.pyd`.
function(quorvane_add_windows_module name)
  add_library(${name}_objects OBJECT ${ARGN})
  target_link_libraries(${name}_objects PRIVATE quorvane_common quorvane_windows_python)
  add_library(${name} MODULE)
  target_link_libraries(${name} PRIVATE ${name}_objects quorvane_windows_python python312_import)
  add_dependencies(${name} python312_import_library)
  set_target_properties(${name} PROPERTIES
    PREFIX "" SUFFIX ".cp312-win_amd64.pyd" LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/modules)
  set_property(GLOBAL APPEND PROPERTY quorvane_windows_modules ${name})
endfunction()

# Once every module is added: the import library from their objects, the stand-in python312.dll,
# and the loader.
function(quorvane_add_windows_checks)
  get_property(modules GLOBAL PROPERTY quorvane_windows_modules)
  set(objects)
  foreach(module IN LISTS modules)
    list(APPEND objects $<TARGET_OBJECTS:${module}_objects>)
  endforeach()
  set(definition ${CMAKE_BINARY_DIR}/import/python312.def)
  set(stand_in_exports ${CMAKE_BINARY_DIR}/python/stand_in_exports.cpp)
  add_custom_command(OUTPUT ${definition} ${stand_in_exports}
    COMMAND ${Python_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/windows/python_imports.py
      --nm ${CMAKE_NM} --headers ${windows_cpython_include}
      --definition ${definition} --stand-in ${stand_in_exports} ${objects}
    DEPENDS ${objects} ${CMAKE_CURRENT_SOURCE_DIR}/windows/python_imports.py
    COMMENT "Finding what the modules import from python312.dll"
    COMMAND_EXPAND_LISTS VERBATIM)
  add_custom_command(OUTPUT ${python_import_library}
    COMMAND ${CMAKE_DLLTOOL} --input-def ${definition} --dllname python312.dll --output-lib ${python_import_library}
    DEPENDS ${definition}
    COMMENT "Making the import library of python312.dll"
    VERBATIM)

  add_library(python312_stand_in SHARED windows/stand_in/python.cpp ${stand_in_exports})
  target_include_directories(python312_stand_in PRIVATE windows/stand_in)
  target_compile_definitions(python312_stand_in PRIVATE Py_BUILD_CORE)
  target_link_libraries(python312_stand_in PRIVATE quorvane_common quorvane_windows_python)
  set_target_properties(python312_stand_in PROPERTIES
    PREFIX "" OUTPUT_NAME python312
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/python ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/python)

  add_executable(load_check windows/load_check.cpp)
  target_link_libraries(load_check PRIVATE quorvane_common quorvane_windows_python)
endfunction()
