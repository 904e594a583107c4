# One static library per source folder, each compiled against an include root of its own that
# holds links to only the folders it may use, so an #include "higher/X.h" of a lower folder fails
# to compile. The layering (lowest first):
#   runtime <- import <- app <- app/ui
#   runtime <- sarvex/core <- sarvex/styles <- ... <- sarvex/drawingml <- app
# A new .cpp in a folder joins that folder's library; a new sarvex folder gets its library at
# the next build, as long as it is named in MORVAINE_SARVEX_FOLDERS.

# Sarvex folders in layering order: each sees core and every folder before it.
set(MORVAINE_SARVEX_FOLDERS core styles formula records workbook condfmt xls api xlsx drawing chart drawingml)

# The only sources that see one folder above their own: where a type owns an object of a higher
# folder's type (a sheet owns its conditional formats, a chart its XLSX chart part), its header
# forward-declares that type, and these .cpp files, which reach the owned object, include the higher
# folder's headers. Each compiles on its own (outside the batches of cmake/Unity.cmake) with one
# more include root that shows that folder only; the library links the higher one after it.
# Entries: source (below src/) = the higher folder.
set(MORVAINE_UPWARD_SOURCES
    sarvex/workbook/Sheet.cpp=sarvex/condfmt
    sarvex/workbook/SheetRange.cpp=sarvex/condfmt
    sarvex/chart/ChartDef.cpp=sarvex/drawingml
    sarvex/chart/ChartFactory.cpp=sarvex/drawingml
    sarvex/chart/ChartShapeProps.cpp=sarvex/drawingml
    sarvex/chart/VevChart.cpp=sarvex/drawingml)

set(MORVAINE_LAYER_ROOTS ${CMAKE_BINARY_DIR}/layers)
set(MORVAINE_LAYER_TARGETS "" CACHE INTERNAL "")
set(MORVAINE_LAYER_FOLDERS "" CACHE INTERNAL "")

# Links path -> the source folder src/<folder>. With EXCEPT, the link is a real folder holding a
# link to each entry but the named subfolders (which are layers of their own).
function(morvaine_link_folder root folder)
  cmake_parse_arguments(L "" "" "EXCEPT" ${ARGN})
  set(from ${PROJECT_SOURCE_DIR}/src/${folder})
  set(to ${root}/${folder})
  get_filename_component(parent ${to} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  if(NOT L_EXCEPT)
    file(CREATE_LINK ${from} ${to} SYMBOLIC)
    return()
  endif()
  file(MAKE_DIRECTORY ${to})
  # Watched, so that a new file in the folder gets its link before the next build compiles.
  file(GLOB entries CONFIGURE_DEPENDS LIST_DIRECTORIES true RELATIVE ${from} ${from}/*)
  foreach(e ${entries})
    if(NOT e IN_LIST L_EXCEPT)
      file(CREATE_LINK ${from}/${e} ${to}/${e} SYMBOLIC)
    endif()
  endforeach()
endfunction()

# morvaine_layer(TARGET FOLDER [SEES folder...] [EXCEPT subfolder...] [LINKS target...])
# Builds src/FOLDER (with its subfolders but those in EXCEPT) as the static library TARGET, whose
# include root shows FOLDER itself and the folders in SEES.
function(morvaine_layer name folder)
  cmake_parse_arguments(L "" "" "SEES;EXCEPT;LINKS" ${ARGN})
  set(dir ${PROJECT_SOURCE_DIR}/src/${folder})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  list(FILTER srcs EXCLUDE REGEX ".*/main\\.cpp$")
  foreach(sub ${L_EXCEPT})
    list(FILTER srcs EXCLUDE REGEX "^${dir}/${sub}/")
  endforeach()
  if(NOT srcs)
    set(srcs ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${name} STATIC ${srcs})

  set(root ${MORVAINE_LAYER_ROOTS}/${name})
  file(REMOVE_RECURSE ${root}) # removes the links only, never what they point to
  file(MAKE_DIRECTORY ${root})
  foreach(f ${L_SEES} ${folder})
    if(f STREQUAL folder)
      morvaine_link_folder(${root} ${f} EXCEPT ${L_EXCEPT})
    else()
      # A folder seen from above is seen whole but for its own nested layers.
      set(nested "")
      if(f STREQUAL "app" AND MORVAINE_SPLIT_APP_UI)
        set(nested ui)
      endif()
      morvaine_link_folder(${root} ${f} EXCEPT ${nested})
    endif()
  endforeach()
  target_include_directories(${name} PUBLIC ${root})
  if(L_LINKS)
    target_link_libraries(${name} PUBLIC ${L_LINKS})
  endif()
  foreach(entry ${MORVAINE_UPWARD_SOURCES})
    string(REPLACE "=" ";" entry ${entry})
    list(GET entry 0 src)
    list(GET entry 1 higher)
    cmake_path(GET src PARENT_PATH src_folder)
    if(NOT src_folder STREQUAL folder)
      continue()
    endif()
    if(NOT EXISTS ${PROJECT_SOURCE_DIR}/src/${src})
      message(FATAL_ERROR "cmake/Layers.cmake: ${src} is granted an upward include but does not exist")
    endif()
    string(REPLACE "/" "_" tag ${higher})
    set(upward_root ${MORVAINE_LAYER_ROOTS}/${name}__up_${tag})
    file(REMOVE_RECURSE ${upward_root})
    morvaine_link_folder(${upward_root} ${higher})
    set_property(SOURCE ${PROJECT_SOURCE_DIR}/src/${src} APPEND PROPERTY INCLUDE_DIRECTORIES ${upward_root})
    string(REPLACE "sarvex/" "sarvex_" higher_target ${higher})
    # The higher library, linked after this one, and both repeated so that each resolves the other.
    target_link_libraries(${name} INTERFACE "$<LINK_ONLY:${higher_target}>")
    set_property(TARGET ${name} PROPERTY LINK_INTERFACE_MULTIPLICITY 4)
  endforeach()
  set(MORVAINE_LAYER_TARGETS ${MORVAINE_LAYER_TARGETS} ${name} CACHE INTERNAL "")
  set(MORVAINE_LAYER_FOLDERS ${MORVAINE_LAYER_FOLDERS} ${folder} CACHE INTERNAL "")
  set_property(TARGET ${name} PROPERTY MORVAINE_FOLDER ${folder})
  set_property(TARGET ${name} PROPERTY MORVAINE_SEES ${L_SEES} ${folder})
endfunction()

# The sarvex folders that exist, in layering order, as libraries sarvex_<folder>; `sarvex` links
# them all. A folder missing from the order stops the configuration rather than being skipped.
function(morvaine_sarvex_layers)
  file(GLOB present CONFIGURE_DEPENDS LIST_DIRECTORIES true RELATIVE ${PROJECT_SOURCE_DIR}/src/sarvex
       ${PROJECT_SOURCE_DIR}/src/sarvex/*)
  foreach(p ${present})
    if(IS_DIRECTORY ${PROJECT_SOURCE_DIR}/src/sarvex/${p} AND NOT p IN_LIST MORVAINE_SARVEX_FOLDERS)
      message(FATAL_ERROR "src/sarvex/${p} has no place in the layering order (cmake/Layers.cmake)")
    elseif(NOT IS_DIRECTORY ${PROJECT_SOURCE_DIR}/src/sarvex/${p})
      message(FATAL_ERROR "src/sarvex/${p}: sarvex sources live in one of its folders")
    endif()
  endforeach()
  set(sees runtime)
  set(below morvaine_runtime ${MORVAINE_ZLIB})
  set(all "")
  foreach(f ${MORVAINE_SARVEX_FOLDERS})
    if(IS_DIRECTORY ${PROJECT_SOURCE_DIR}/src/sarvex/${f})
      morvaine_layer(sarvex_${f} sarvex/${f} SEES ${sees} LINKS ${below})
      list(APPEND sees sarvex/${f})
      set(below sarvex_${f})
      list(APPEND all sarvex_${f})
    endif()
  endforeach()
  add_library(sarvex INTERFACE)
  target_link_libraries(sarvex INTERFACE ${all})
endfunction()
