#pragma once
// The content tool behind `ardentix-bundle`: packing a glTF/GLB model and its description into a
// content bundle, printing what a bundle holds, and reading an on-device bundle cache.
#include "CacheCommand.h"
#include "InspectCommand.h"
#include "PackCommand.h"
