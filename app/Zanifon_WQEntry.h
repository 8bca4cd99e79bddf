#pragma once
// The application's entry routine, called once by whoever starts the application (the desktop main
// after it has installed a host and configured the storage places).

/// Runs the whole application with the arguments as a list of Strings, in order; returns the low 16
/// bits of the runner's result (0 after a normal end).
extern "C" int OspMain(int argc, char* pArgv[]);
