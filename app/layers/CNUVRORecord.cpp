#include "app/layers/CNUVRORecord.h"

bool CNUVRORecord::StartRecord() { return false; }

void CNUVRORecord::StopRecord() {}

void CNUVRORecord::WriteWindowMarker(int, DWORD, DWORD, int, int) {}
