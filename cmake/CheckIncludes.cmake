# Run at every build (cmake -DROOT=<project root> -P CheckIncludes.cmake): the include rules that the
# include folders alone cannot enforce.
#  - No include climbs out of its folder ("../x.h", "./x.h"): a layer reaches another only through the
#    contract headers its build target is given.
#  - SDL is included only by the SDL backend, platform/host/sdl (and that backend's own test).
file(GLOB_RECURSE files RELATIVE "${ROOT}"
  "${ROOT}/app/*.h" "${ROOT}/app/*.cpp" "${ROOT}/effects/*.h" "${ROOT}/effects/*.cpp"
  "${ROOT}/form/*.h" "${ROOT}/form/*.cpp" "${ROOT}/graphics/*.h" "${ROOT}/graphics/*.cpp"
  "${ROOT}/platform/*.h" "${ROOT}/platform/*.cpp" "${ROOT}/tests/*.h" "${ROOT}/tests/*.cpp"
  "${ROOT}/bench/*.h" "${ROOT}/bench/*.cpp" "${ROOT}/tools/*.cpp")
set(problems "")
foreach(file ${files})
  file(STRINGS "${ROOT}/${file}" climbing REGEX "^[ \t]*#[ \t]*include[ \t]*\"\\.\\.?/")
  foreach(line ${climbing})
    string(APPEND problems "${file}: relative include across folders: ${line}\n")
  endforeach()
  # The backend's own test drives SDL's drivers directly.
  if(NOT file MATCHES "^platform/host/sdl/" AND NOT file MATCHES "^tests/sdl_backend_test.cpp$")
    file(STRINGS "${ROOT}/${file}" sdl REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]SDL")
    foreach(line ${sdl})
      string(APPEND problems "${file}: SDL is included only by platform/host/sdl: ${line}\n")
    endforeach()
  endif()
endforeach()
if(problems)
  message(FATAL_ERROR "Include rules broken:\n${problems}")
endif()
