#include "main/json.h"
