#include "app/layers/CNUVROUserCall.h"

void CNUVROUserCall::HangUpCall(bool, bool) {}

void CNUVROUserCall::CloseCallDialog() {}

void CNUVROUserCall::OnPopupMessageResult(int result) { CNUVROMeeting::OnPopupMessageResult(result); }
