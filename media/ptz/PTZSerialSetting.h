#pragma once
// Where COM ports live on this machine: [serial] port_pattern in "data\nuvro.ini", a device
// path with "%u" for the port index ("/dev/ttyS%u" when missing or unusable, so COM1 is
// /dev/ttyS0; "/dev/ttyUSB%u" for USB adapters). Read at the point of use. Any thread.

#include <string>

std::string ReadSerialPortPattern();
