#pragma once
// Readers of a streamed reply (server-sent events). The HTTP client writes the reply body
// into RespStream() and calls ReceiveData() after each chunk; the reader splits the new
// text into lines, hands the payload of every "data:" line to HandlePayload, and passes
// the answer's fragments and its end to the caller's callbacks. TSSEReader5 reads events
// of the Responses API, TSSEReader chunks of Chat Completions; they differ only in
// HandlePayload. A reader serves one request.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class JsonValue;

// One fragment of the answer, as it arrives.
using TDeltaProc = std::function<void(const std::string& Text)>;
// The end of the answer.
using TNoArgProc = std::function<void()>;

class TSSEReaderBase {
 public:
  // Either callback may be empty.
  TSSEReaderBase(TDeltaProc AOnDelta, TNoArgProc AOnDone);
  TSSEReaderBase(const TSSEReaderBase&) = delete;
  TSSEReaderBase& operator=(const TSSEReaderBase&) = delete;
  virtual ~TSSEReaderBase() = default;

  // The reply body as received so far.
  std::string& RespStream() { return FRespStream; }

  // Decodes the bytes of RespStream() not decoded yet and handles every complete line.
  // A character whose bytes are not all there yet is left for the next call.
  void ReceiveData();
  // Handles the lines that are complete once the request is over, then ends the answer.
  // Text after the last line feed is never handled.
  void Flush();

 protected:
  // The payload as a JSON object. Ends the answer at "[DONE]"; gives nullptr then and for
  // a payload that is no JSON object, which the readers ignore.
  std::unique_ptr<JsonValue> EventOf(const std::string& P);
  void GiveFragment(const std::string& Text) const;
  // Calls the end callback, at most once per reader.
  void EndAnswer();

 private:
  // One event payload: the trimmed, non-empty text after "data:".
  virtual void HandlePayload(const std::string& P) = 0;
  // Handles the lines of FBuffer; its first `SearchFrom` characters hold no line feed.
  void HandleCompleteLines(std::size_t SearchFrom);

  std::string FRespStream;
  std::int64_t FLastPos = 0;  // bytes of FRespStream already decoded
  std::string FBuffer;        // decoded text after the last line feed handled
  TDeltaProc FOnDelta;
  TNoArgProc FOnDone;
  bool FDoneCalled = false;
};

// Responses API events.
class TSSEReader5 : public TSSEReaderBase {
 public:
  using TSSEReaderBase::TSSEReaderBase;

 private:
  void HandlePayload(const std::string& P) override;
};

// Chat Completions chunks.
class TSSEReader : public TSSEReaderBase {
 public:
  using TSSEReaderBase::TSSEReaderBase;

 private:
  void HandlePayload(const std::string& P) override;
};
