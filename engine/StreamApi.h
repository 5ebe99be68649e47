#pragma once
// Streamed requests (server-sent events) to the Responses API and to Chat Completions,
// sent by the engine itself on the platform HTTP client. Each call blocks until the
// request has completed or failed; the callbacks run on the calling thread, one at a
// time, in the order of the events. The status code is not looked at: an error reply is
// read like a stream, which gives no fragment and then the end.
//
// A transport failure, a reply larger than HttpClient::MaxBodyBytes, or an error raised by
// a callback ends the request and reaches the caller; the end callback has then been
// called only if an event had already ended the answer.

#include <string>

#include "engine/SSEReader.h"

// POST <root>responses with `ResponsesBodyJson` as it stands. The model name is taken for
// symmetry with StreamChatCompletion and not used: the body already names the model.
void StreamResponses(const std::string& ApiKey, const std::string& Model,
                     const std::string& ResponsesBodyJson, const TDeltaProc& OnDelta,
                     const TNoArgProc& OnDone);

// POST <root>chat/completions for the messages array `MessagesJson` (as
// TChatter40::MessagesJson writes it), with "stream" true and "temperature" 0.2.
void StreamChatCompletion(const std::string& ApiKey, const std::string& Model,
                          const std::string& MessagesJson, const TDeltaProc& OnDelta,
                          const TNoArgProc& OnDone);
