#include "app/layers/CNUVROBroadcast.h"

void CNUVROBroadcast::CloseBroadcastDialog() {}
