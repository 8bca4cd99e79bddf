# End to end: the real window build under Xvfb, clicked with xdotool, SDL's disk audio driver as the
# microphone and loudspeaker (window_e2e.sh). Skipped (77) where xvfb-run, xdotool, espeak-ng or sox
# are missing; installed by tools/setup-deps.sh --test.
add_test(NAME e2e_window_record_high_pitch_save
  COMMAND bash "${CMAKE_CURRENT_SOURCE_DIR}/e2e/window_e2e.sh" "$<TARGET_FILE:zanifon>")
set_tests_properties(e2e_window_record_high_pitch_save PROPERTIES
  SKIP_RETURN_CODE 77 TIMEOUT 120 LABELS e2e RESOURCE_LOCK x_display)

# The window's standard error with unusable sound devices: the libraries' lines only with --verbose
# (window_quiet_e2e.sh). Skipped (77) without xvfb-run or xdotool.
add_test(NAME e2e_window_quiet_stderr
  COMMAND bash "${CMAKE_CURRENT_SOURCE_DIR}/e2e/window_quiet_e2e.sh" "$<TARGET_FILE:zanifon>")
set_tests_properties(e2e_window_quiet_stderr PROPERTIES
  SKIP_RETURN_CODE 77 TIMEOUT 120 LABELS e2e RESOURCE_LOCK x_display)
