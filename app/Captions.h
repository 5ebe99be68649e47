#pragma once
// The main window's captions in both languages, in the order they are applied. The
// English set differs from the one shown at start-up on the two query buttons.

#include <span>

enum class TCaptionSet { Design, StartUp, English, Japanese };

struct TCaption {
  const char* Control;  // object name of the control
  const char* Design;   // the text it has before any caption set is applied
  const char* StartUp;
  const char* English;
  const char* Japanese;

  const char* Text(TCaptionSet set) const {
    switch (set) {
      case TCaptionSet::Design: return Design;
      case TCaptionSet::StartUp: return StartUp;
      case TCaptionSet::English: return English;
      case TCaptionSet::Japanese: return Japanese;
    }
    return StartUp;
  }
};

std::span<const TCaption> MainWindowCaptions();

// The new-inquiry line of the log box in the current language.
const char* NewInquiryLine(bool japanese);
