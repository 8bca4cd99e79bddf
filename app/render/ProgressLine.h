#pragma once
// The progress of `zanifon render` on stderr: one line, rewritten in place, shown only when asked for
// (stderr is a terminal) and cleared again before anything else is printed.

class ProgressLine {
 public:
  /// `program` prefixes the line and must outlive the object.
  ProgressLine(const char* program, bool on) : program_(program), on_(on) {}
  ~ProgressLine() { Clear(); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  /// "<program>: <stage> <percent>%"; `fraction` is clamped to 0..1. Nothing is written when neither
  /// the stage (compared by address) nor the whole percent changed.
  void Show(const char* stage, double fraction);
  /// Erases the line, if one is shown.
  void Clear();
  /// Whether the line is shown at all.
  bool On() const { return on_; }

 private:
  const char* program_;
  bool on_;
  bool shown_ = false;
  const char* lastStage_ = nullptr;
  int lastPercent_ = -1;
};
