#include "platform/Encoding.h"
