// Character counts and cuts of UTF-8 texts, for the limits that the device
// code and its stores put on texts (characters, not bytes): the shared
// helpers of common/util.
#pragma once

#include "Utf8.h"
