/*
 * Packs the C arguments, pArgv[0] included, into a list, runs the application and turns its result
 * into an exit code.
 */
#include "app/Zanifon_WQEntry.h"

#include "app/Zanifon_WQ.h"
#include "Osp/App/Application.h"
#include "Osp/Base/Collection/ArrayList.h"
#include "Osp/Base/String.h"

using namespace Osp::App;
using namespace Osp::Base;
using namespace Osp::Base::Collection;

extern "C" __attribute__((visibility("default"))) int OspMain(int argc, char* pArgv[]) {
  ArrayList* args = new ArrayList();
  args->Construct(10);
  for (int i = 0; i < argc; ++i) args->Add(new String(pArgv[i]));

  result r = Application::Execute(Zanifon_WQ::CreateInstance, args, APP_ATTR_NORMAL);

  // Passing true also deletes the Strings allocated above.
  args->RemoveAll(true);
  delete args;
  return static_cast<int>(static_cast<unsigned>(r) & 0xFFFF);
}
