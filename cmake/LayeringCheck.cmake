cmake_policy(SET CMP0057 NEW)
# Run by ctest (see LayeringProbes.cmake): proves that the build refuses an include of a higher
# folder, and that no source reaches another folder by a path relative to its own.
# A header of the folder itself compiles in every folder library.
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${PROBES_PASS}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "A folder's own header does not compile in its library:\n${out}")
endif()

# Each include of a folder a library may not use fails with that header not found.
set(targets "")
foreach(p ${PROBES_FAIL})
  string(REPLACE "|" ";" p ${p})
  list(GET p 0 t)
  list(APPEND targets ${t})
endforeach()
list(LENGTH targets count)
message(STATUS "${count} forbidden includes probed")
if(count GREATER 0)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${targets} -- -k 0
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  set(bad "")
  foreach(p ${PROBES_FAIL})
    string(REPLACE "|" ";" p ${p})
    list(GET p 0 t)
    list(GET p 1 header)
    string(REPLACE "." "[.]" header_re ${header})
    # GCC's words, then clang's (the sanitizer build).
    if(NOT out MATCHES "${t}[.]cpp:[0-9]+:[0-9]+: fatal error: (${header_re}: No such file or directory|'${header_re}' file not found)")
      string(APPEND bad "  ${t} (#include \"${header}\")\n")
    endif()
  endforeach()
  if(bad)
    message(FATAL_ERROR "These includes of a higher folder were not refused:\n${bad}\nBuild output:\n${out}")
  endif()
endif()

# A path relative to the including file would get past the include roots: every include with a
# folder in it starts at a top folder of src/ and never climbs.
file(GLOB_RECURSE files ${SOURCE_DIR}/src/*.h ${SOURCE_DIR}/src/*.cpp)
file(GLOB tops LIST_DIRECTORIES true RELATIVE ${SOURCE_DIR}/src ${SOURCE_DIR}/src/*)
set(bad "")
foreach(f ${files})
  file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line ${lines})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" inc "${line}")
    if(inc MATCHES "/")
      string(REGEX REPLACE "/.*" "" first "${inc}")
      if(inc MATCHES "(^|/)[.][.]?/" OR NOT first IN_LIST tops)
        file(RELATIVE_PATH rel ${SOURCE_DIR} ${f})
        string(APPEND bad "  ${rel}: #include \"${inc}\"\n")
      endif()
    endif()
  endforeach()
endforeach()
if(bad)
  message(FATAL_ERROR "Includes by a path relative to the including file:\n${bad}")
endif()
