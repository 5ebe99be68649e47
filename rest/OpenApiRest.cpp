#include "rest/OpenApiRest.h"

std::shared_ptr<IRestRequestFactory> DefaultRequestFactory;

TCustomRestConfig::TCustomRestConfig() : FRequestFactory(DefaultRequestFactory) {}
