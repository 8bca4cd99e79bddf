/*
 * Ties the framework's lifecycle callbacks to the form. Start-up makes it the frame's current
 * form, and going to the background finds it there again, so no pointer to it is kept here. The
 * other event callbacks do nothing.
 */
#include "app/Zanifon_WQ.h"

#include "form/FMainForm.h"
#include "Osp/App/IAppFrame.h"
#include "Osp/Ui/Controls/Frame.h"

using namespace Osp::App;
using namespace Osp::System;
using namespace Osp::Ui::Controls;

Application* Zanifon_WQ::CreateInstance() { return new Zanifon_WQ(); }

Zanifon_WQ::Zanifon_WQ() {}

Zanifon_WQ::~Zanifon_WQ() {}

bool Zanifon_WQ::OnAppInitializing(AppRegistry&) {
  FMainForm* form = new FMainForm();
  form->Initialize();
  Frame* frame = GetAppFrame()->GetFrame();
  frame->AddControl(*form);
  frame->SetCurrentForm(*form);
  form->Draw();
  form->Show();
  return true;
}

bool Zanifon_WQ::OnAppTerminating(AppRegistry&, bool) { return true; }

void Zanifon_WQ::OnForeground() {}

void Zanifon_WQ::OnBackground() {
  // With no current form, or one of another type, the cast below gives null and nothing is
  // interrupted.
  Frame* frame = Application::GetInstance()->GetAppFrame()->GetFrame();
  // FMainForm is the only form this application ever installs.
  if (FMainForm* form = dynamic_cast<FMainForm*>(frame->GetCurrentForm())) form->AppInterupt();
}

void Zanifon_WQ::OnLowMemory() {}

void Zanifon_WQ::OnBatteryLevelChanged(BatteryLevel) {}

void Zanifon_WQ::OnScreenOn() {}

void Zanifon_WQ::OnScreenOff() {}
