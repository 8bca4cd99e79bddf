#pragma once
// The real app on a headless session for a benchmark: storage places below a fresh temporary root,
// the app started from a fresh start, and everything removed again at the end of the scope.

#include <string>

#include "Osp/Io/Storage.h"
#include "Osp/Ui/Controls/Form.h"
#include "app/Zanifon_WQ.h"
#include "platform/harness/AppSession.h"
#include "support/TempFolder.h"

class BenchApp {
 public:
  /// `unwatched`: no frames are drawn (as in `zanifon render`).
  explicit BenchApp(bool unwatched) : made_(folder_.Make("bench")), session_(Places(), unwatched) {
    if (made_ && session_.Start(&Zanifon_WQ::CreateInstance) == Osp::Base::E_SUCCESS) form_ = session_.CurrentForm();
  }

  /// False when the app could not be started; the benchmark should skip.
  bool Started() const { return form_ != nullptr; }
  harness::HeadlessApp& App() { return session_.App(); }
  Osp::Ui::Controls::Form& Form() { return *form_; }
  /// Raises a command as the form's own buttons do, then runs until idle.
  void Command(int actionId) { session_.Raise(actionId); }

 private:
  Osp::Io::StorageConfig Places() const {
    Osp::Io::StorageConfig config;
    config.resourceDir = std::string(ZANIFON_SOURCE_DIR) + "/res";
    config.rootDir = folder_.Path();
    return config;
  }

  TempFolder folder_;  // outlives the session, which is ended first
  bool made_;
  harness::AppSession session_;
  Osp::Ui::Controls::Form* form_ = nullptr;
};
