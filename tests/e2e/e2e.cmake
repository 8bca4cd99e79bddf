# End to end: the real window build under Xvfb, clicked with xdotool, SDL's disk audio driver as the
# microphone and loudspeaker (window_e2e.sh): a high-pitch save to the phone and a robot-voice save to
# a memory card folder, each file checked with sox, aubio and sqlite3, and screenshots of the window
# compared with the headless snapshots (window_shot_compare). Skipped (77) where a tool is missing;
# tools/setup-deps.sh --test installs them all. Screenshots of a failed run go to
# <build>/tests/e2e-failures/.
add_executable(window_shot_compare e2e/window_shot_compare.cpp)
target_link_libraries(window_shot_compare PRIVATE zanifon_test_png)

add_test(NAME e2e_window_record_high_pitch_save
  COMMAND bash "${CMAKE_CURRENT_SOURCE_DIR}/e2e/window_e2e.sh" "$<TARGET_FILE:zanifon>"
    "$<TARGET_FILE:window_shot_compare>" "${CMAKE_BINARY_DIR}/tests/e2e-failures")
set_tests_properties(e2e_window_record_high_pitch_save PROPERTIES
  SKIP_RETURN_CODE 77 TIMEOUT 120 LABELS e2e RESOURCE_LOCK x_display)

# The window's standard error with unusable sound devices: the libraries' lines only with --verbose
# (window_quiet_e2e.sh). Skipped (77) without xvfb-run or xdotool.
add_test(NAME e2e_window_quiet_stderr
  COMMAND bash "${CMAKE_CURRENT_SOURCE_DIR}/e2e/window_quiet_e2e.sh" "$<TARGET_FILE:zanifon>")
set_tests_properties(e2e_window_quiet_stderr PROPERTIES
  SKIP_RETURN_CODE 77 TIMEOUT 120 LABELS e2e RESOURCE_LOCK x_display)

# One window per storage root: a second start raises the first and ends (window_raise_e2e.sh).
add_test(NAME e2e_window_second_start_raises_the_first
  COMMAND bash "${CMAKE_CURRENT_SOURCE_DIR}/e2e/window_raise_e2e.sh" "$<TARGET_FILE:zanifon>")
set_tests_properties(e2e_window_second_start_raises_the_first PROPERTIES
  SKIP_RETURN_CODE 77 TIMEOUT 120 LABELS e2e RESOURCE_LOCK x_display)
