#pragma once
// The stand-in names the action codes of the shared table without a prefix.
#include "common/bridge/actions.h"

namespace android {
using bridge::Action;
using enum bridge::Action;
}  // namespace android
