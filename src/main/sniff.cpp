#include "main/sniff.h"
