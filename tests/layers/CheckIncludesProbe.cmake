# cmake -DCHECK=<CheckIncludes.cmake> -DWORK=<scratch folder> -P CheckIncludesProbe.cmake
# The include check must refuse a relative include that climbs out of its folder and an SDL include
# outside the SDL backend, each named with its file, and pass a tree that keeps the rules.
file(REMOVE_RECURSE "${WORK}")
file(WRITE "${WORK}/good/effects/render/A.cpp" "#include \"effects/dsp/velPitchShift.h\"\n")
file(WRITE "${WORK}/good/platform/host/sdl/B.cpp" "#include <SDL.h>\n")
file(WRITE "${WORK}/bad/effects/render/A.cpp" "#include \"../../form/FMainForm.h\"\n")
file(WRITE "${WORK}/bad/platform/src/graphics/B.cpp" "#include <SDL_image.h>\n")
execute_process(COMMAND "${CMAKE_COMMAND}" -DROOT=${WORK}/good -P "${CHECK}" RESULT_VARIABLE good OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT good EQUAL 0)
  message(FATAL_ERROR "a tree that keeps the rules was refused:\n${out}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -DROOT=${WORK}/bad -P "${CHECK}" RESULT_VARIABLE bad OUTPUT_VARIABLE out ERROR_VARIABLE out)
string(REPLACE "\n" " " flat "${out}")
if(bad EQUAL 0 OR NOT flat MATCHES "effects/render/A.cpp: relative include across folders"
   OR NOT flat MATCHES "platform/src/graphics/B.cpp: SDL is included only by")
  message(FATAL_ERROR "the broken tree was not refused as it should be (${bad}):\n${out}")
endif()
file(REMOVE_RECURSE "${WORK}")
