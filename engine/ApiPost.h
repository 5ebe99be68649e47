#pragma once
// The engine's own POSTs to the OpenAI API, sent on the platform HTTP client beside the
// OpenAI API client: the client with the engine's timeouts, and a request under the API
// root that carries the key and a JSON body. Callers add their own headers after these.

#include <string>
#include <string_view>

#include "platform/HttpClient.h"

// A client that waits 60 s for the connection and 240 s for the reply.
HttpClient MakeApiHttpClient();

// POST <root>`Path` with "Authorization", "Content-Type" application/json and "Accept"
// `Accept`, in this order, and `BodyJson` as the body.
HttpRequest MakeApiPost(std::string_view Path, const std::string& ApiKey, std::string_view Accept,
                        std::string BodyJson);
