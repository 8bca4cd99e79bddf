#pragma once
// The start-up check of the application's resources, run by the command line before the application
// starts, so that a broken installation is reported in one line instead of a blank or silent screen.

#include <string>

/// Checks that "/Res/sprite.png" holds a PNG image (its structure and checksums up to the end of its
/// image data, without decoding it: the form decodes it when it first draws, and a sheet that still
/// does not decode then leaves the screen without its artwork, DrawingClass.h), "/Res/carrier.raw" can be read, the form layout
/// "IDF_FMAINFORM" and the popup layouts "IDP_POPUP1" to "IDP_POPUP3" parse and hold every control the
/// form looks up, and the text font is installed. Empty when all is well; otherwise one line naming the
/// first resource missing or unreadable and what is wrong with it. Storage must be configured first.
std::string CheckResources();

/// What a run will use of the resources.
enum class ResourceUse {
  /// The window: everything CheckResources() checks.
  Window,
  /// `zanifon render`, which draws nothing: no font is needed, and the sprite sheet (never decoded,
  /// since nothing is drawn) need only be there and begin as a PNG file; the carrier sound and the
  /// layouts are checked as for the window.
  Render,
};

/// CheckResources() for what `use` needs; the same messages.
std::string CheckResources(ResourceUse use);
