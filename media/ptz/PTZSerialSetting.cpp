/*
 * Reads one ini string into a 512-byte stack buffer and returns it as an owned string.
 */
#include "media/ptz/PTZSerialSetting.h"

#include "libs/mevik/core/MevikIni.h"
#include "platform/SerialPort.h"

std::string ReadSerialPortPattern() {
    char value[512];
    ReadIniString("serial", "port_pattern", kDefaultSerialPortPattern, value, sizeof value,
                  "data\\nuvro.ini");
    return value;
}
