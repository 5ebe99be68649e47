#include "engine/SSEReader.h"

#include <algorithm>
#include <utility>

#include "platform/Text.h"

namespace {

constexpr std::string_view DataField = "data:";

bool IsContinuationByte(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The number of bytes at the end of `bytes` that begin a well-formed UTF-8 sequence
// whose last bytes have not arrived yet; 0 when the text ends on a character boundary
// or in bytes that can never become a character.
std::size_t IncompleteUtf8Tail(std::string_view bytes) {
  for (std::size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
    const auto lead = static_cast<unsigned char>(bytes[bytes.size() - back]);
    if (IsContinuationByte(lead)) continue;  // the sequence starts further back
    const std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                               : lead >= 0xE0 && lead <= 0xEF ? 3
                               : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                              : 0;
    if (length <= back) return 0;  // complete, or no start byte at all
    if (back >= 2) {
      // The second byte is narrower after these starts (no overlong forms, no
      // surrogates, nothing above U+10FFFF).
      const auto second = static_cast<unsigned char>(bytes[bytes.size() - back + 1]);
      const bool fits = lead == 0xE0   ? second >= 0xA0
                        : lead == 0xED ? second <= 0x9F
                        : lead == 0xF0 ? second >= 0x90
                        : lead == 0xF4 ? second <= 0x8F
                                       : true;
      if (!fits) return 0;
    }
    return back;
  }
  return 0;
}

}  // namespace

TSSEReaderBase::TSSEReaderBase(TDeltaProc AOnDelta, TNoArgProc AOnDone)
    : FOnDelta(std::move(AOnDelta)), FOnDone(std::move(AOnDone)) {}

void TSSEReaderBase::ReceiveData() {
  const auto size = static_cast<std::int64_t>(FRespStream.size());
  if (size <= FLastPos) return;
  std::string_view fresh(FRespStream);
  fresh.remove_prefix(static_cast<std::size_t>(FLastPos));
  // A character cut in two by the server's chunks is decoded once all of it is here.
  fresh.remove_suffix(IncompleteUtf8Tail(fresh));
  FLastPos += static_cast<std::int64_t>(fresh.size());
  // The text kept from before holds no line feed: only the new text is searched, so a
  // long line that arrives in many chunks is not scanned again for every one of them.
  const std::size_t unsearched = FBuffer.size();
  FBuffer += SanitizeUtf8(fresh);
  HandleCompleteLines(unsearched);
}

void TSSEReaderBase::Flush() {
  ReceiveData();
  EndAnswer();
}

void TSSEReaderBase::GiveFragment(const std::string& Text) const {
  if (FOnDelta) FOnDelta(Text);
}

void TSSEReaderBase::EndAnswer() {
  if (FDoneCalled || !FOnDone) return;
  FDoneCalled = true;
  FOnDone();
}

void TSSEReaderBase::HandleCompleteLines(std::size_t SearchFrom) {
  std::size_t start = 0;
  for (std::size_t lineFeed;
       (lineFeed = FBuffer.find('\n', std::max(start, SearchFrom))) != std::string::npos;
       start = lineFeed + 1) {
    std::string_view line(FBuffer.data() + start, lineFeed - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    const std::string trimmed = Trim(line);
    // Empty lines, event names, identifiers and comments carry nothing for us.
    if (!trimmed.starts_with(DataField)) continue;
    const std::string payload = Trim(std::string_view(trimmed).substr(DataField.size()));
    if (!payload.empty()) HandlePayload(payload);
  }
  FBuffer.erase(0, start);
}
