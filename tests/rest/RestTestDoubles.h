#pragma once
// Stand-ins for the HTTP side of the REST runtime: a request that records what it was given
// and a reply with a fixed status and body.

#include <memory>
#include <string>
#include <vector>

#include "rest/OpenApiRest.h"

class TRecordingRequest : public TRestRequest {
 public:
  std::shared_ptr<IRestResponse> Execute() override { return nullptr; }
  const std::string& Url() const { return FUrl; }
  const std::string& Method() const { return FMethod; }
  const std::vector<TNameValueList::TEntry>& Headers() const { return FHeaders.Entries(); }
  const std::vector<TNameValueList::TEntry>& QueryParams() const { return FQueryParams.Entries(); }
  const std::string& Body() const { return FBody; }
};

class TRecordingRequestFactory : public IRestRequestFactory {
 public:
  std::shared_ptr<IRestRequest> CreateRequest() override {
    return std::make_shared<TRecordingRequest>();
  }
};

class TStubResponse : public IRestResponse {
 public:
  TStubResponse(int32_t status, std::string body) : FStatus(status), FBody(std::move(body)) {}
  int32_t StatusCode() override { return FStatus; }
  std::string ContentAsString() override { return FBody; }
  std::vector<uint8_t> ContentAsBytes() override { return {FBody.begin(), FBody.end()}; }
  std::string GetHeader(const std::string&) override { return {}; }

 private:
  int32_t FStatus;
  std::string FBody;
};
