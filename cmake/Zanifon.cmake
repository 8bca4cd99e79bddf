# The layers of the program, each a build target whose users see only its contract headers.
#
# Every project include names a path from the project root ("effects/dsp/velPitchShift.h",
# "platform/host/Host.h"), apart from the framework API, which is included as "Osp/..." from
# platform/include. No target gets the project root as an include folder. Instead each layer has two
# staging folders in the build tree:
#   layers/<target>/public  the contract headers named in HEADERS, each as a link at its project path;
#                           what every target that links the layer sees
#   layers/<target>/own     the layer's whole folder(s), as links; what the layer's own sources and its
#                           own tests (through <target>_internals) see
# So an include of another layer's internal header, or of a layer that a target does not link, names a
# file that is in none of its include folders and fails to compile. Climbing out of a folder with a
# relative include ("../form/FMainForm.h") would bypass this, and is refused by zanifon_check_includes.

set(ZANIFON_LAYER_ROOT "${CMAKE_BINARY_DIR}/layers")

# Links `project_path` (relative to the project root) into `stage` at `logical_path`, once.
function(_zanifon_stage_as stage logical_path project_path)
  set(link "${stage}/${logical_path}")
  if(NOT EXISTS "${ZANIFON_SOURCE_DIR}/${project_path}")
    message(FATAL_ERROR "${project_path}: no such file or folder to stage")
  endif()
  # A folder already staged whole brings everything below it.
  set(above "${link}")
  while(NOT above STREQUAL stage)
    if(IS_SYMLINK "${above}")
      return()
    endif()
    get_filename_component(above "${above}" DIRECTORY)
  endwhile()
  get_filename_component(parent "${link}" DIRECTORY)
  file(MAKE_DIRECTORY "${parent}")
  file(CREATE_LINK "${ZANIFON_SOURCE_DIR}/${project_path}" "${link}" SYMBOLIC)
endfunction()

function(_zanifon_stage stage project_path)
  _zanifon_stage_as("${stage}" "${project_path}" "${project_path}")
endfunction()

# zanifon_layer(<target>
#   [MODULE | INTERFACE]
#   FOLDERS <folder>...      the layer's folders, relative to the project root; their *.cpp files (not
#                            recursive) are its sources
#   [EXCLUDE <file>...]      sources of those folders that belong to another target
#   [HEADERS <file>...]      contract headers, relative to the project root
#   [HEADERS_AS <include path>=<project path>...]  a contract header or folder included under
#                            another path (the framework API's "Osp/...")
#   [INCLUDE_DIRS <dir>...]  physical public include folders (the framework API)
#   [LINK <target>...]       what the layer stands on and its users see too
#   [PRIVATE_LINK <target>...] what only the layer's own code uses)
function(zanifon_layer name)
  cmake_parse_arguments(L "MODULE;INTERFACE" "" "FOLDERS;EXCLUDE;HEADERS;HEADERS_AS;INCLUDE_DIRS;LINK;PRIVATE_LINK" ${ARGN})
  set(public "${ZANIFON_LAYER_ROOT}/${name}/public")
  set(own "${ZANIFON_LAYER_ROOT}/${name}/own")
  file(MAKE_DIRECTORY "${public}" "${own}")
  foreach(header ${L_HEADERS})
    _zanifon_stage("${public}" "${header}")
  endforeach()
  foreach(pair ${L_HEADERS_AS})
    string(REPLACE "=" ";" parts "${pair}")
    list(GET parts 0 logical)
    list(GET parts 1 physical)
    _zanifon_stage_as("${public}" "${logical}" "${physical}")
  endforeach()
  set(sources "")
  foreach(folder ${L_FOLDERS})
    _zanifon_stage("${own}" "${folder}")
    file(GLOB found CONFIGURE_DEPENDS "${ZANIFON_SOURCE_DIR}/${folder}/*.cpp")
    list(APPEND sources ${found})
  endforeach()
  foreach(ex ${L_EXCLUDE})
    list(FILTER sources EXCLUDE REGEX "/${ex}$")
  endforeach()

  if(L_INTERFACE OR NOT sources)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${public}" ${L_INCLUDE_DIRS})
    target_link_libraries(${name} INTERFACE ${L_LINK})
  else()
    if(L_MODULE)
      add_library(${name} MODULE ${sources})
    else()
      add_library(${name} STATIC ${sources})
    endif()
    target_include_directories(${name} PUBLIC "${public}" ${L_INCLUDE_DIRS} PRIVATE "${own}")
    target_link_libraries(${name} PUBLIC ${L_LINK} PRIVATE ${L_PRIVATE_LINK})
    target_compile_definitions(${name} PRIVATE ZANIFON_SOURCE_DIR="${ZANIFON_SOURCE_DIR}"
      ZANIFON_VERSION="${PROJECT_VERSION}")
    add_dependencies(${name} zanifon_check_includes)
  endif()

  # The layer's own tests may look inside it.
  add_library(${name}_internals INTERFACE)
  target_include_directories(${name}_internals INTERFACE "${own}")
  target_link_libraries(${name}_internals INTERFACE ${name} ${L_PRIVATE_LINK})
endfunction()
