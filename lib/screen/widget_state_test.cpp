#include "screen/widget_state.h"
