#include "platform/UiDispatch.h"
