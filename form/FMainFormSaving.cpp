// Saving: the save command writes `processed` to the working file "/Home/sound.wav" and opens the save
// popup with a free name; the popup's buttons copy that file into the phone's or the card's sound folder
// under the entered name and register it with the content database.
//
// Nothing reaches a folder the user sees unless the working file was written, flushed and closed whole,
// and the copy into the media folder is all or nothing, so a failed save never leaves a partial file
// under a name the user chose.

#include "form/FMainForm.h"

#include "form/ActionIds.h"
#include "form/PopupControls.h"
#include "form/SaveFileName.h"
#include "effects/io/WavFile.h"
#include "Osp/Base/Integer.h"
#include "Osp/Content/AudioContentInfo.h"
#include "Osp/Content/ContentManager.h"
#include "Osp/Content/ContentManagerUtil.h"
#include "Osp/Io/File.h"
#include "Osp/Io/Storage.h"
#include "Osp/Ui/Controls/Button.h"
#include "Osp/Ui/Controls/EditField.h"
#include "Osp/Ui/Controls/Popup.h"

using namespace Osp::Base;
using namespace Osp::Content;
using namespace Osp::Io;
using namespace Osp::Ui;
using namespace Osp::Ui::Controls;

namespace {

const char kWorkingFile[] = "/Home/sound.wav";
const char kCardFolder[] = "/Storagecard/Media/Sounds";
const char kPhoneSounds[] = "/Media/Sounds/";
const char kCardSounds[] = "/Storagecard/Media/Sounds/";
const char kNamePrefix[] = "zanifon_";
const char kExtension[] = ".wav";

/// Each block of the WAV file goes straight to the open working file.
class FileSink : public WavBlockSink {
 public:
  explicit FileSink(File& file) : file_(file) {}
  result Write(ByteBuffer& block) override { return file_.Write(block); }

 private:
  File& file_;
};

/// Opens the working file and writes the whole WAV file into it; the file stays open for the caller to
/// flush and close. Any failure of opening or writing is returned.
result WriteWorkingFile(File& file, Osp::Base::Buffer<double>& processed) {
  result r = file.Construct(kWorkingFile, "w", false);
  if (IsFailed(r)) return r;
  FileSink sink(file);
  return WriteWavFile(processed, sink);
}

String DefaultName(int k) {
  String name(kNamePrefix);
  name.Append(Integer::ToString(k));
  return name;
}

}  // namespace

void FMainForm::SaveCommand(const Control& source) {
  if (!hasRecording) {
    ShowMessage("No recording", "Record sound first!");
    return;
  }
  if (isPlaying) OnActionPerformed(source, ActionId::kPlay);

  // The working file stays open through the name search; it is flushed and closed before the popup
  // opens, so that a write, flush or close that failed stops the save here.
  File file;
  result written = WriteWorkingFile(file, *processed);

  const bool cardFolder = File::IsFileExist(kCardFolder);
  int k = 1;
  for (; k <= 99; ++k) {
    String name = DefaultName(k);
    name.Append(kExtension);
    bool taken = File::IsFileExist(String(kPhoneSounds) + name) ||
                 (cardFolder && File::IsFileExist(String(kCardSounds) + name));
    if (!taken) break;
  }

  if (!IsFailed(written)) written = file.Flush();
  result closed = file.Close();
  if (IsFailed(written) || IsFailed(closed)) {
    // A partial working file would only mislead: it goes, and the popup stays closed.
    File::Remove(kWorkingFile);
    ShowMessage("Error", "Error saving file! Maybe out of disk space.");
    return;
  }

  if (Button* toCard = PopupControl<Button>(savePopup, SavePopup::kToCard)) toCard->SetEnabled(cardFolder);
  if (EditField* field = PopupControl<EditField>(savePopup, SavePopup::kName)) {
    field->SetText(DefaultName(k));
    field->RequestRedraw(true);
  }
  savePopup->SetShowState(true);
  savePopup->Show();
}

void FMainForm::SaveClose() {
  savePopup->SetShowState(false);
  RequestRedraw(true);
}

void FMainForm::SaveAs(bool toCard) {
  EditField* field = PopupControl<EditField>(savePopup, SavePopup::kName);
  String name = field ? field->GetText() : String();
  name.Trim();
  if (name.IsEmpty()) {
    ShowMessage("Invalid filename", "Please enter file name!");
    return;
  }
  String problem;
  if (!CheckSaveFileName(name, problem)) {
    ShowMessage("Invalid filename", problem);
    return;
  }

  String path(toCard ? kCardSounds : kPhoneSounds);
  path.Append(name);
  path.Append(kExtension);
  if (File::IsFileExist(path)) {
    ShowMessage("File name exists", "File with that filename already exists!");
    return;
  }

  ContentManager contentManager;
  contentManager.Construct();
  if (IsFailed(ContentManagerUtil::CopyToMediaDirectory(kWorkingFile, path))) {
    ShowMessage("Error", "Error saving file! Maybe out of disk space.");
    return;
  }

  // The file is saved whatever the database says: its row, with the metadata, is one write that
  // either happens whole or not at all.
  AudioContentInfo info;
  info.Construct(path, "", false);
  info.SetAuthor("Zanifon");
  info.SetDescription("Zanifon app");
  info.SetKeyword("Zanifon");
  contentManager.CreateContent(info);

  savePopup->SetShowState(false);
  RequestRedraw(true);

  // Where the person finds the file on this machine, not the system's own path.
  String text("File saved to:\n");
  text.Append(Storage::DisplayPath(path));
  ShowMessage("Saved", text);
}
