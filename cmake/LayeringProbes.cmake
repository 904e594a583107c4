# Probes of the layering, built only by the test "Layering.UpwardIncludesFailToBuild": for every
# folder library, one tiny file including a header of its own folder (must compile) and one
# including a header of each folder it may not use (must fail, with that header not found).
set(probe_dir ${CMAKE_BINARY_DIR}/layering)
file(REMOVE_RECURSE ${probe_dir})
file(MAKE_DIRECTORY ${probe_dir})

# The first header directly in a folder, or "" when it has none yet.
function(morvaine_probe_header folder out)
  file(GLOB headers RELATIVE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/src/${folder}/*.h)
  list(SORT headers)
  list(LENGTH headers n)
  if(n EQUAL 0)
    set(${out} "" PARENT_SCOPE)
  else()
    list(GET headers 0 h)
    set(${out} ${h} PARENT_SCOPE)
  endif()
endfunction()

set(probes_pass "")
set(probes_fail "")
foreach(layer ${MORVAINE_LAYER_TARGETS})
  if(NOT TARGET ${layer})
    continue()
  endif()
  get_target_property(own ${layer} MORVAINE_FOLDER)
  get_target_property(sees ${layer} MORVAINE_SEES)
  foreach(folder ${MORVAINE_LAYER_FOLDERS})
    if(folder IN_LIST sees AND NOT folder STREQUAL own)
      continue()
    endif()
    morvaine_probe_header(${folder} header)
    if(NOT header)
      continue()
    endif()
    string(REPLACE "/" "_" tag ${folder})
    set(probe layering_probe_${layer}__${tag})
    file(WRITE ${probe_dir}/${probe}.cpp "#include \"${header}\"\n")
    add_library(${probe} OBJECT EXCLUDE_FROM_ALL ${probe_dir}/${probe}.cpp)
    target_link_libraries(${probe} PRIVATE ${layer})
    if(folder STREQUAL own)
      list(APPEND probes_pass ${probe})
    else()
      list(APPEND probes_fail "${probe}|${header}")
    endif()
  endforeach()
endforeach()

add_test(NAME Layering.UpwardIncludesFailToBuild
         COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
                 "-DPROBES_PASS=${probes_pass}" "-DPROBES_FAIL=${probes_fail}"
                 -P ${PROJECT_SOURCE_DIR}/cmake/LayeringCheck.cmake)
set_tests_properties(Layering.UpwardIncludesFailToBuild PROPERTIES RUN_SERIAL ON)
