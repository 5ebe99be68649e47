#include "platform/Environment.h"
