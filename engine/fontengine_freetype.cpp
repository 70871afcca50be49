#include "fontengine.h"
