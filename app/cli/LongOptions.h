#pragma once
// GNU-style long options, as every zanifon command line reads them: "--name value" or "--name=value",
// the value required and not empty.

#include <cstring>
#include <string>

/// Whether `arg` is the option `name` ("--root"), alone or with "=value".
inline bool IsLongOption(const std::string& arg, const char* name) {
  const std::size_t n = std::strlen(name);
  return arg.compare(0, n, name) == 0 && (arg.size() == n || arg[n] == '=');
}

/// The value of the long option `name` in `arg` ("--name=value") or in the next argument
/// ("--name value", advancing `i` past it). False with a one-line `error` (no program name) when it
/// is missing or empty.
inline bool TakeLongOptionValue(const std::string& arg, const char* name, int argc, char** argv, int& i,
                                std::string& value, std::string& error) {
  const std::string prefix = std::string(name) + "=";
  if (arg.compare(0, prefix.size(), prefix) == 0) {
    value = arg.substr(prefix.size());
  } else if (i + 1 < argc) {
    value = argv[++i];
  } else {
    error = "option '" + std::string(name) + "' requires an argument";
    return false;
  }
  if (value.empty()) {
    error = "option '" + std::string(name) + "' requires a non-empty argument";
    return false;
  }
  return true;
}
